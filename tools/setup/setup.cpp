// tqsetup: the setup program of the package on the emulated machine.
//
//   tqsetup [--bin <dir>] [--printer <name>] [--port <port>]
//
// Copies the package's files from the build's bin folder into the printer
// driver folder and the colour folder of the machine (WINEMU_ROOT), under
// the names the installer registers, and the direct-print tool's folder
// (bin/directprint: pagesend.ini and the prepared print files it names)
// into the tool's program folder, then calls the installer library's
// InstallDrivers and InstallPrinter. Message boxes the installer shows are
// printed on stderr. The arguments are UTF-8 text whose characters all have
// a place in the machine's code page 1252 (see cmdline_text.h). Exit
// status: 0 installed, 1 failed, 2 bad arguments.
#include <filesystem>
#include <string>
#include <vector>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "cmdline_args.h"
#include "cmdline_machine.h"
#include "cmdline_text.h"
#include "devset_api.h"
#include "pagesend_install.h"
#include "uiemu.h"
#include "windows.h"
#include "winemu.h"
#include "winspool.h"

namespace {

namespace fs = std::filesystem;

enum Place { DRIVER_DIR, COLOR_DIR };

struct PackageFile {
    const char *built;     // name in the bin folder (found without regard to case)
    const char *installed; // name the installer registers
    Place place;
};

const PackageFile kFiles[] = {
    {"TQTAVRN2.DLL", "Tqtavrn2.dll", DRIVER_DIR}, {"TQCMMN2.dll", "Tqcmmn2.dll", DRIVER_DIR},
    {"TQSET01.INI", "Tqset01.ini", DRIVER_DIR},   {"TQ11PCT.bin", "Tq11pct.bin", DRIVER_DIR},
    {"TQ12PC.bin", "Tq12pc.bin", DRIVER_DIR},     {"TQI11B01.cmm", "Tqi11b01.cmm", DRIVER_DIR},
    {"TQOCMY1.cmm", "Tqocmy1.cmm", DRIVER_DIR},   {"TQOCMYKT.cmm", "Tqocmykt.cmm", DRIVER_DIR},
    {"TQOCMYKC.cmm", "Tqocmykc.cmm", DRIVER_DIR}, {"TQOCMYKP.cmm", "Tqocmykp.cmm", DRIVER_DIR},
    {"tqsrgb.icm", "tqsrgb.icm", COLOR_DIR},
};

const char kUsage[] =
    "usage: tqsetup [--bin DIR] [--printer NAME] [--port PORT]\n"
    "Copies the package from DIR (default: the folder tqsetup is in) into the\n"
    "emulated machine and installs the printer NAME (default \"Quorvalen QR-T5072\",\n"
    "at most 255 characters) on PORT (default LPT1:). The machine is the folder\n"
    "WINEMU_ROOT names (not set: ./winemu); it is made when it is not there.\n"
    "Exit status: 0 installed, 1 failed, 2 bad arguments.\n";

// The registry keeps a printer's settings under a key named after it, and
// a key name holds at most 255 characters.
const size_t kMaxPrinterName = 255;

std::string ProgramDirectory()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The file of that name in the folder, found without regard to case: its
// host path in code page 1252, for the machine's calls.
bool FindBuilt(const std::string &dir, const char *name, std::string &path)
{
    std::error_code ec;
    std::string why;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && strcasecmp(e.path().filename().c_str(), name) == 0) {
            return CmdLine_ToAnsi(e.path().c_str(), &path, &why);
        }
    }
    return false;
}

bool IsNt5OrLater()
{
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    return GetVersionExA(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion >= 5;
}

// The folders the installer names: the printer driver folder, and the
// colour folder of the system directory the installer registers the
// profile from.
bool Destinations(std::string &driverDir, std::string &colorDir)
{
    char dir[MAX_PATH];
    DWORD cb = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>("Windows NT x86"), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof(dir), &cb)) {
        fprintf(stderr, "tqsetup: no printer driver folder (error %u)\n", unsigned(GetLastError()));
        return false;
    }
    driverDir = dir;
    UINT n = GetSystemDirectoryA(dir, sizeof(dir));
    if (n == 0 || n >= sizeof(dir)) {
        fprintf(stderr, "tqsetup: no system folder (error %u)\n", unsigned(GetLastError()));
        return false;
    }
    colorDir = std::string(dir) + (IsNt5OrLater() ? "\\spool\\drivers\\Color" : "\\Color");
    CreateDirectoryA(colorDir.c_str(), nullptr);
    return true;
}

int CopyPackage(const std::string &binDir)
{
    std::string driverDir, colorDir;
    if (!Destinations(driverDir, colorDir)) {
        return -1;
    }
    int copied = 0;
    for (const PackageFile &f : kFiles) {
        std::string source;
        if (!FindBuilt(binDir, f.built, source)) {
            fprintf(stderr, "tqsetup: %s not found in %s, skipped\n", f.built, binDir.c_str());
            continue;
        }
        std::string target = (f.place == DRIVER_DIR ? driverDir : colorDir) + "\\" + f.installed;
        if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            fprintf(stderr, "tqsetup: cannot copy %s to %s (error %u)\n", CmdLine_AnsiToUtf8(source).c_str(),
                    CmdLine_AnsiToUtf8(target).c_str(), unsigned(GetLastError()));
            return -1;
        }
        printf("copied %s to %s\n", f.built, CmdLine_AnsiToUtf8(target).c_str());
        ++copied;
    }
    return copied;
}

// The direct-print tool's folder: every file of bin/directprint into the
// program folder, made when missing. The number of files copied, -1 on a
// failure; a build without the folder is reported and skipped.
int CopyDirectPrint(const std::string &binDir)
{
    std::string source = binDir + "/directprint";
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        fprintf(stderr, "tqsetup: directprint not found in %s, skipped\n", binDir.c_str());
        return 0;
    }
    // Each folder of the path in turn; those that exist stay as they are.
    const std::string target = PAGESEND_INSTALL_DIR;
    for (size_t at = target.find('\\', 3); ; at = target.find('\\', at + 1)) {
        CreateDirectoryA(target.substr(0, at).c_str(), nullptr);
        if (at == std::string::npos) {
            break;
        }
    }
    int copied = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(source, ec)) {
        std::string from, why;
        if (!e.is_regular_file(ec) || !CmdLine_ToAnsi(e.path().c_str(), &from, &why)) {
            continue;
        }
        std::string to = target + "\\" + from.substr(from.rfind('/') + 1);
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
            fprintf(stderr, "tqsetup: cannot copy %s to %s (error %u)\n", e.path().c_str(),
                    CmdLine_AnsiToUtf8(to).c_str(), unsigned(GetLastError()));
            return -1;
        }
        printf("copied directprint/%s to %s\n", e.path().filename().c_str(), CmdLine_AnsiToUtf8(to).c_str());
        ++copied;
    }
    return copied;
}

int ShowBox(const EMU_MESSAGEBOX *box, void *)
{
    fprintf(stderr, "tqsetup: message box \"%s\": %s\n", CmdLine_AnsiToUtf8(box->pszCaption).c_str(),
            CmdLine_AnsiToUtf8(box->pszText).c_str());
    return 0;
}

std::vector<std::string> QueueNames()
{
    std::vector<std::string> names;
    DWORD cb = 0, n = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &cb, &n) || cb == 0) {
        return names;
    }
    std::vector<BYTE> buf(cb);
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), cb, &cb, &n)) {
        const auto *pi = reinterpret_cast<const PRINTER_INFO_5A *>(buf.data());
        for (DWORD i = 0; i < n; ++i) {
            names.push_back(pi[i].pPrinterName ? pi[i].pPrinterName : "");
        }
    }
    return names;
}

// The queues that are there now and were not in `before`.
std::vector<std::string> NewQueues(const std::vector<std::string> &before)
{
    std::vector<std::string> made;
    for (const std::string &name : QueueNames()) {
        bool old = false;
        for (const std::string &b : before) {
            old = old || b == name;
        }
        if (!old) {
            made.push_back(name);
        }
    }
    return made;
}

template <class F> F Export(HMODULE h, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(h, name)));
}

} // namespace

int main(int argc, char **argv)
{
    std::string binDir = ProgramDirectory();
    std::string printer = "Quorvalen QR-T5072";
    std::string port = "LPT1:";
    if (CmdLine_WantsHelp(argc, argv)) {
        return CmdLine_Help(kUsage);
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a != "--bin" && a != "--printer" && a != "--port") {
            return CmdLine_Unknown("tqsetup", argv[i]);
        }
        if (i + 1 >= argc) {
            return CmdLine_MissingValue("tqsetup", argv[i]);
        }
        if (a == "--bin") {
            // A host folder: made absolute, since a relative path would be
            // read as a path of the emulated machine.
            std::error_code ec;
            binDir = fs::absolute(argv[++i], ec).string();
        } else if (a == "--printer") {
            if (!CmdLine_OptionToAnsi("tqsetup", "--printer", argv[++i], &printer)) {
                return CMDLINE_BAD_ARGUMENTS;
            }
            if (printer.empty() || printer.size() > kMaxPrinterName) {
                return CmdLine_ArgError("tqsetup", "--printer: a name of 1 to %zu characters (this one has %zu)",
                                        kMaxPrinterName, printer.size());
            }
        } else {
            if (!CmdLine_OptionToAnsi("tqsetup", "--port", argv[++i], &port)) {
                return CMDLINE_BAD_ARGUMENTS;
            }
        }
    }
    // The bin folder is read by host calls (UTF-8) and by the machine's
    // calls (code page 1252).
    std::string binAnsi;
    if (!CmdLine_OptionToAnsi("tqsetup", "--bin", binDir.c_str(), &binAnsi)) {
        return 2;
    }

    if (!EmuSetRoot(nullptr)) {
        fprintf(stderr, "tqsetup: cannot open the machine\n");
        return 1;
    }
    printf("machine: %s (%s)\n", EmuGetRoot(), CmdLine_MachineOrigin().c_str());
    if (CopyPackage(binDir) < 0 || CopyDirectPrint(binDir) < 0) {
        return 1;
    }

    std::string library = binAnsi + "/devset.dll";
    HMODULE hLib = LoadLibraryA(library.c_str());
    if (!hLib) {
        fprintf(stderr, "tqsetup: cannot load %s (error %u)\n", CmdLine_AnsiToUtf8(library).c_str(),
                unsigned(GetLastError()));
        return 1;
    }
    auto pInstallDrivers = Export<PFN_INSTALLDRIVERS>(hLib, DEVSET_EXPORT_INSTALLDRIVERS);
    auto pInstallPrinter = Export<PFN_INSTALLPRINTER>(hLib, DEVSET_EXPORT_INSTALLPRINTER);
    if (!pInstallDrivers || !pInstallPrinter) {
        fprintf(stderr, "tqsetup: %s lacks the installation steps\n", CmdLine_AnsiToUtf8(library).c_str());
        FreeLibrary(hLib);
        return 1;
    }

    EmuSetMessageBoxHandler(ShowBox, nullptr);
    HWND hWnd = CreateWindowExA(0, "#32770", "Printer Setup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 0,
                                nullptr, nullptr, nullptr, nullptr);
    int status = 1;
    std::vector<std::string> before = QueueNames();
    if (!pInstallDrivers(hWnd, 0)) {
        fprintf(stderr, "tqsetup: the driver was not registered\n");
    } else if (!pInstallPrinter(hWnd, printer.c_str(), port.c_str())) {
        // A step after the queue was made can fail (its colour-profile
        // keys): the queue is there, only not set up whole.
        std::vector<std::string> made = NewQueues(before);
        if (made.empty()) {
            fprintf(stderr, "tqsetup: the printer was not created\n");
        }
        for (const std::string &name : made) {
            fprintf(stderr, "tqsetup: printer \"%s\" was created on %s, but not all of its settings were made\n",
                    CmdLine_AnsiToUtf8(name).c_str(), CmdLine_AnsiToUtf8(port).c_str());
        }
    } else {
        // A taken name gets a copy suffix: report the queue that is new.
        for (const std::string &name : NewQueues(before)) {
            printf("installed printer \"%s\" on %s\n", CmdLine_AnsiToUtf8(name).c_str(),
                   CmdLine_AnsiToUtf8(port).c_str());
        }
        status = 0;
    }
    DestroyWindow(hWnd);
    FreeLibrary(hLib);
    return status;
}
