#include "cmdline_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "cmdline_text.h"
#include "windows.h"
#include "winemu.h"
#include "winspool.h"

namespace {

const char kDefaultFolder[] = "winemu";

const char *Setting()
{
    const char *psz = getenv("WINEMU_ROOT");
    return psz != nullptr && *psz != '\0' ? psz : nullptr;
}

void TellNoPrinter(const char *pszProgram)
{
    fprintf(stderr,
            "%s: the machine at %s (%s) holds no printer; set WINEMU_ROOT to the folder tqsetup installed "
            "the package into\n",
            pszProgram, CmdLine_MachineFolder().c_str(), CmdLine_MachineOrigin().c_str());
}

bool EqualNoCase(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

} // namespace

std::string CmdLine_MachineFolder()
{
    const char *pszSetting = Setting();
    std::string folder = pszSetting != nullptr ? pszSetting : kDefaultFolder;
    if (folder[0] != '/') {
        char szCwd[4096];
        if (getcwd(szCwd, sizeof(szCwd)) != nullptr)
            folder = std::string(szCwd) + "/" + (folder.compare(0, 2, "./") == 0 ? folder.substr(2) : folder);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string CmdLine_MachineOrigin()
{
    const char *pszSetting = Setting();
    if (pszSetting == nullptr)
        return std::string("WINEMU_ROOT is not set, so the machine is ./") + kDefaultFolder;
    return std::string("WINEMU_ROOT=") + pszSetting;
}

std::string CmdLine_MachineProblem()
{
    std::string folder = CmdLine_MachineFolder();
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return "cannot reach " + part + ": " + strerror(errno);
            std::string parent = part.substr(0, std::max<size_t>(part.rfind('/'), 1));
            if (access(parent.c_str(), W_OK | X_OK) != 0)
                return "cannot make " + part + ": " + strerror(errno);
            return std::string();
        }
        if (!S_ISDIR(st.st_mode))
            return part + " is a file, not a folder";
        if (at == std::string::npos)
            break;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write in " + folder + ": " + strerror(errno);
    return std::string();
}

std::string CmdLine_ErrorText(DWORD dwError)
{
    static const struct {
        DWORD dwError;
        const char *pszText;
    } kTexts[] = {
        {ERROR_FILE_NOT_FOUND, "the file is not there"},
        {ERROR_PATH_NOT_FOUND, "the folder is not there"},
        {ERROR_ACCESS_DENIED, "access is denied"},
        {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ERROR_OUTOFMEMORY, "not enough memory"},
        {ERROR_WRITE_FAULT, "a file cannot be written"},
        {ERROR_READ_FAULT, "a file cannot be read"},
        {ERROR_SHARING_VIOLATION, "the file is in use"},
        {ERROR_FILE_EXISTS, "the file is there already"},
        {ERROR_INVALID_PARAMETER, "a value is not valid"},
        {ERROR_DISK_FULL, "the disk is full"},
        {ERROR_INSUFFICIENT_BUFFER, "a buffer is too small"},
        {ERROR_INVALID_NAME, "the name is not valid"},
        {ERROR_MOD_NOT_FOUND, "the library is not there or cannot be loaded"},
        {ERROR_PROC_NOT_FOUND, "the library lacks a function"},
        {ERROR_ALREADY_EXISTS, "it is there already"},
        {ERROR_BAD_EXE_FORMAT, "the file is no library"},
        {ERROR_FILENAME_EXCED_RANGE, "the path is too long"},
        {ERROR_BADKEY, "the registry key is not valid"},
        {ERROR_KEY_DELETED, "the registry key cannot be used"},
        {ERROR_UNKNOWN_PORT, "the machine has no such port"},
        {ERROR_UNKNOWN_PRINTER_DRIVER, "the printer's driver is not registered"},
        {ERROR_INVALID_PRINTER_NAME,
         "the printer name is not valid (empty, or with a comma, an exclamation mark or a backslash)"},
        {ERROR_PRINTER_ALREADY_EXISTS, "a printer of that name is there already"},
        {ERROR_INVALID_ENVIRONMENT, "the environment is unknown"},
        {ERROR_RESOURCE_NAME_NOT_FOUND, "a text of the program's resources is missing"},
    };
    for (const auto &t : kTexts)
        if (t.dwError == dwError)
            return std::string(t.pszText) + " (error " + std::to_string(dwError) + ")";
    return "error " + std::to_string(dwError);
}

bool CmdLine_OpenMachine(const char *pszProgram)
{
    std::string folder = CmdLine_MachineFolder();
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr,
                "%s: there is no machine at %s (%s); set WINEMU_ROOT to the folder tqsetup installed the "
                "package into\n",
                pszProgram, folder.c_str(), CmdLine_MachineOrigin().c_str());
        return false;
    }
    if (!EmuSetRoot(nullptr)) {
        std::string why = CmdLine_MachineProblem();
        fprintf(stderr, "%s: cannot open the machine at %s (%s): %s\n", pszProgram, folder.c_str(),
                CmdLine_MachineOrigin().c_str(),
                why.empty() ? CmdLine_ErrorText(GetLastError()).c_str() : why.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> CmdLine_PrinterNames()
{
    std::vector<std::string> names;
    DWORD cb = 0, n = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &cb, &n) || cb == 0)
        return names;
    std::vector<BYTE> buf(cb);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), cb, &cb, &n))
        return names;
    const auto *pInfo = reinterpret_cast<const PRINTER_INFO_5A *>(buf.data());
    for (DWORD i = 0; i < n; i++)
        names.push_back(pInfo[i].pPrinterName != nullptr ? pInfo[i].pPrinterName : "");
    return names;
}

bool CmdLine_CheckAnyPrinter(const char *pszProgram)
{
    if (!CmdLine_PrinterNames().empty())
        return true;
    TellNoPrinter(pszProgram);
    return false;
}

bool CmdLine_CheckPrinter(const char *pszProgram, const std::string &printer)
{
    std::vector<std::string> names = CmdLine_PrinterNames();
    if (names.empty()) {
        TellNoPrinter(pszProgram);
        return false;
    }
    std::string list;
    for (const std::string &name : names) {
        if (EqualNoCase(name, printer))
            return true;
        list += (list.empty() ? "\"" : ", \"") + CmdLine_AnsiToUtf8(name) + "\"";
    }
    fprintf(stderr, "%s: the machine at %s holds no printer \"%s\"; its printers: %s\n", pszProgram,
            CmdLine_MachineFolder().c_str(), CmdLine_AnsiToUtf8(printer).c_str(), list.c_str());
    return false;
}
