// The machine the programs work on: the folder WINEMU_ROOT names, or the
// folder winemu in the working folder when WINEMU_ROOT is not set. The
// programs that use a machine tqsetup installed (tqprint, pagesend) open
// it through these calls, so that a machine that is not there, or holds
// no printer, is named in their messages with the way it was chosen,
// instead of an empty one being made at a mistyped path.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

// The folder of the machine as the platform will take it (absolute), and
// how it was chosen: "WINEMU_ROOT=<value>" or "WINEMU_ROOT is not set, so
// the machine is ./winemu".
std::string CmdLine_MachineFolder();
std::string CmdLine_MachineOrigin();

// Why the machine's folder cannot be used: a part of its path that is a
// file, a folder that cannot be made or written, with the system's reason
// ("/x/m is a file, not a folder", "cannot make /x/m: Permission denied").
// Empty when nothing is found wrong.
std::string CmdLine_MachineProblem();

// A Windows error code of the machine's calls in words, with its number:
// "the file is not there (error 2)".
std::string CmdLine_ErrorText(DWORD dwError);

// Opens the machine when its folder exists. Otherwise tells so on stderr,
// as "<program>: there is no machine at <folder> (<origin>); ...", makes
// nothing and returns false.
bool CmdLine_OpenMachine(const char *pszProgram);

// The names of the machine's printers, in code page 1252.
std::vector<std::string> CmdLine_PrinterNames();

// True when the machine holds a printer of that name (code page 1252,
// compared without regard to case). Otherwise tells on stderr that the
// machine holds no printer at all, naming WINEMU_ROOT, or which printers it
// holds, and returns false.
bool CmdLine_CheckPrinter(const char *pszProgram, const std::string &printer);

// True when the machine holds a printer; otherwise tells so on stderr as
// CmdLine_CheckPrinter does and returns false.
bool CmdLine_CheckAnyPrinter(const char *pszProgram);
