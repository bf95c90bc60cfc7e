#include "cmdline_args.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool CmdLine_WantsHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

int CmdLine_Help(const char *pszUsage)
{
    fputs(pszUsage, stdout);
    return 0;
}

int CmdLine_ArgError(const char *pszProgram, const char *pszFormat, ...)
{
    std::string program = pszProgram;
    va_list args;
    va_start(args, pszFormat);
    fprintf(stderr, "%s: ", pszProgram);
    vfprintf(stderr, pszFormat, args);
    va_end(args);
    fprintf(stderr, "\n%s --help shows the usage\n", program.substr(0, program.find(' ')).c_str());
    return CMDLINE_BAD_ARGUMENTS;
}

int CmdLine_OneArgument(const char *pszProgram, const char *pszUsage, const char *pszWhat, int argc, char **argv)
{
    if (CmdLine_WantsHelp(argc, argv))
        return CmdLine_Help(pszUsage);
    if (argc < 2) {
        fputs(pszUsage, stderr);
        return CMDLINE_BAD_ARGUMENTS;
    }
    if (argc > 2)
        return CmdLine_ArgError(pszProgram, "one %s only (\"%s\" is one too many)", pszWhat, argv[2]);
    return -1;
}

int CmdLine_Unknown(const char *pszProgram, const char *pszArg)
{
    return CmdLine_ArgError(pszProgram, "unknown argument \"%s\"", pszArg);
}

int CmdLine_MissingValue(const char *pszProgram, const char *pszOption)
{
    return CmdLine_ArgError(pszProgram, "%s needs a value", pszOption);
}

int CmdLine_Choice(const char *pszProgram, const char *pszOption, const char *pszValue,
                   const char *const *apszNames, size_t cNames)
{
    std::string names;
    for (size_t i = 0; i < cNames; i++) {
        if (strcmp(pszValue, apszNames[i]) == 0)
            return (int)i;
        names += (i == 0 ? "" : i + 1 == cNames ? " or " : ", ") + std::string(apszNames[i]);
    }
    CmdLine_ArgError(pszProgram, "%s \"%s\": must be %s", pszOption, pszValue, names.c_str());
    return -1;
}

bool CmdLine_Number(const char *pszProgram, const char *pszOption, const char *pszValue, long lMin, long lMax,
                    long *plValue)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(pszValue, &end, 10);
    if (end != pszValue && *end == '\0' && errno == 0 && v >= lMin && v <= lMax) {
        *plValue = v;
        return true;
    }
    CmdLine_ArgError(pszProgram, "%s \"%s\": must be a whole number from %ld to %ld", pszOption, pszValue, lMin,
                     lMax);
    return false;
}
