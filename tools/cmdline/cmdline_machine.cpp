#include "cmdline_machine.h"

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
        fprintf(stderr, "%s: cannot open the machine at %s (%s)\n", pszProgram, folder.c_str(),
                CmdLine_MachineOrigin().c_str());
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
