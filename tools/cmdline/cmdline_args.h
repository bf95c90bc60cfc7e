// The command line's own errors, worded alike by every program beside the
// package: an argument that cannot be taken is named with what is wrong
// with it, on one line of stderr, followed by where the usage is shown;
// the program then exits with status 2. --help (or -h) anywhere on the
// command line prints the usage on stdout and exits 0.
#pragma once

#include <cstddef>

// Exit status of a program whose arguments cannot be taken.
#define CMDLINE_BAD_ARGUMENTS 2

// True when --help or -h is among the arguments.
bool CmdLine_WantsHelp(int argc, char **argv);

// Prints the usage on stdout; returns 0, the status of --help.
int CmdLine_Help(const char *pszUsage);

// "<program>: <what>" and the pointer to --help on stderr; returns
// CMDLINE_BAD_ARGUMENTS. pszProgram may hold the command too ("tqprint
// describe"); the pointer names its first word.
int CmdLine_ArgError(const char *pszProgram, const char *pszFormat, ...) __attribute__((format(printf, 2, 3)));

// The command line of a program that takes one argument and no options:
// -1 when argv[1] is that argument, else the status to exit with, after
// printing the usage (--help, or no argument) or naming the extra one.
// pszWhat names the argument in that message ("argument", "folder").
int CmdLine_OneArgument(const char *pszProgram, const char *pszUsage, const char *pszWhat, int argc, char **argv);

// An argument that is no option of the program.
int CmdLine_Unknown(const char *pszProgram, const char *pszArg);

// An option given last, without its value.
int CmdLine_MissingValue(const char *pszProgram, const char *pszOption);

// The index of pszValue among the cNames names, or -1 after telling that the
// option takes only those.
int CmdLine_Choice(const char *pszProgram, const char *pszOption, const char *pszValue,
                   const char *const *apszNames, size_t cNames);
template <size_t N>
int CmdLine_Choice(const char *pszProgram, const char *pszOption, const char *pszValue,
                   const char *const (&apszNames)[N])
{
    return CmdLine_Choice(pszProgram, pszOption, pszValue, apszNames, N);
}

// A whole decimal number from lMin to lMax into *plValue; false after
// telling so.
bool CmdLine_Number(const char *pszProgram, const char *pszOption, const char *pszValue, long lMin, long lMax,
                    long *plValue);
