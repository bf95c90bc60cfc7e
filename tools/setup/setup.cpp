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
// printed on stderr, with what their numbers say in words. The arguments
// are UTF-8 text whose characters all have a place in the machine's code
// page 1252 (see cmdline_text.h). Exit status: 0 installed, 1 failed, 2 bad
// arguments.
//
// What can be checked before the machine is changed is checked first: every
// file of the package in the bin folder, the port among the machine's ports.
// A setup that fails after it began to copy puts back what it changed as
// long as the driver is not registered; once it is (the installer has no
// step that takes a driver away again) it says what it left.
#include <filesystem>
#include <iterator>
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
    const char *what;
};

// Every file the installer names for the driver of Windows 2000 and later,
// and the colour profile it registers. The printer's user-interface library
// and the help file are made outside this project; the build puts stand-ins
// for them into the bin folder.
const PackageFile kFiles[] = {
    {"TQTAVRN2.DLL", "Tqtavrn2.dll", DRIVER_DIR, "the driver library"},
    {"TQUIN2.DLL", "Tquin2.dll", DRIVER_DIR, "the printer's user-interface library"},
    {"TQHELPN1.HLP", "Tqhelpn1.hlp", DRIVER_DIR, "the help file"},
    {"TQCMMN2.dll", "Tqcmmn2.dll", DRIVER_DIR, "the colour library"},
    {"TQSET01.INI", "Tqset01.ini", DRIVER_DIR, "the settings file"},
    {"TQ11PCT.bin", "Tq11pct.bin", DRIVER_DIR, "a halftone threshold file"},
    {"TQ12PC.bin", "Tq12pc.bin", DRIVER_DIR, "a halftone threshold file"},
    {"TQI11B01.cmm", "Tqi11b01.cmm", DRIVER_DIR, "the input colour profile"},
    {"TQOCMY1.cmm", "Tqocmy1.cmm", DRIVER_DIR, "an output colour profile"},
    {"TQOCMYKT.cmm", "Tqocmykt.cmm", DRIVER_DIR, "an output colour profile"},
    {"TQOCMYKC.cmm", "Tqocmykc.cmm", DRIVER_DIR, "an output colour profile"},
    {"TQOCMYKP.cmm", "Tqocmykp.cmm", DRIVER_DIR, "an output colour profile"},
    {"tqsrgb.icm", "tqsrgb.icm", COLOR_DIR, "the colour profile the installer registers"},
};
const char kInstaller[] = "devset.dll";
const char kDriverName[] = "Quorvalen QR-T5072";

const char kUsage[] =
    "usage: tqsetup [--bin DIR] [--printer NAME] [--port PORT]\n"
    "Copies the package from DIR (default: the folder tqsetup is in) into the\n"
    "emulated machine and installs the printer NAME (default \"Quorvalen QR-T5072\",\n"
    "at most 255 characters, without a comma, an exclamation mark or a backslash)\n"
    "on PORT (default LPT1:), one of the machine's ports. The machine is the folder\n"
    "WINEMU_ROOT names (not set: ./winemu); it is made when it is not there.\n"
    "A setup that fails leaves the machine as it was, or says what it left.\n"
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

std::string Shown(const std::string &ansi) { return CmdLine_AnsiToUtf8(ansi); }

// What this setup changed on the machine, so that it can be put back: the
// folders it made and the files it copied, with what a replaced file held.
class Changes {
public:
    // Makes the folder when it is not there.
    void MakeFolder(const std::string &winPath)
    {
        if (CreateDirectoryA(winPath.c_str(), nullptr)) {
            m_folders.push_back(winPath);
        }
    }

    // CopyFileA, remembering the target as it was.
    bool Copy(const std::string &source, const std::string &target)
    {
        Copied c{target, false, {}};
        c.existed = ReadWhole(target, c.contents);
        if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            return false;
        }
        m_copied.push_back(c);
        return true;
    }

    // Puts back every file and folder; names on stderr what it could not.
    // True when the machine is as it was.
    bool Undo()
    {
        bool whole = true;
        for (auto c = m_copied.rbegin(); c != m_copied.rend(); ++c) {
            bool ok = true;
            if (c->existed) {
                ok = WriteWhole(c->target, c->contents);
            } else {
                ok = DeleteFileA(c->target.c_str());
            }
            if (!ok) {
                fprintf(stderr, "tqsetup: cannot put %s back as it was\n", Shown(c->target).c_str());
                whole = false;
            }
        }
        for (auto f = m_folders.rbegin(); f != m_folders.rend(); ++f) {
            if (!RemoveDirectoryA(f->c_str())) {
                fprintf(stderr, "tqsetup: cannot remove the folder %s it made\n", Shown(*f).c_str());
                whole = false;
            }
        }
        m_copied.clear();
        m_folders.clear();
        return whole;
    }

private:
    struct Copied {
        std::string target;
        bool existed;
        std::string contents;
    };
    std::vector<Copied> m_copied;
    std::vector<std::string> m_folders;

    // A machine file's contents, read through the machine's own calls, which
    // take only a regular file and never wait on a pipe. False when it is not
    // there or cannot be read.
    static bool ReadWhole(const std::string &winPath, std::string &data)
    {
        HANDLE h = CreateFileA(winPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        data.clear();
        char buf[65536];
        DWORD n = 0;
        BOOL ok;
        while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0) {
            data.append(buf, n);
        }
        CloseHandle(h);
        return ok;
    }

    // Writes a machine file whole; a link in its place is not followed.
    static bool WriteWhole(const std::string &winPath, const std::string &data)
    {
        HANDLE h = CreateFileA(winPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD n = 0;
        BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
        return CloseHandle(h) && ok;
    }
};

// The folders the installer names: the printer driver folder, and the
// colour folder of the system directory the installer registers the
// profile from.
bool Destinations(std::string &driverDir, std::string &colorDir)
{
    char dir[MAX_PATH];
    DWORD cb = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>("Windows NT x86"), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof(dir), &cb)) {
        fprintf(stderr, "tqsetup: no printer driver folder: %s\n", CmdLine_ErrorText(GetLastError()).c_str());
        return false;
    }
    driverDir = dir;
    UINT n = GetSystemDirectoryA(dir, sizeof(dir));
    if (n == 0 || n >= sizeof(dir)) {
        fprintf(stderr, "tqsetup: no system folder: %s\n", CmdLine_ErrorText(GetLastError()).c_str());
        return false;
    }
    colorDir = std::string(dir) + (IsNt5OrLater() ? "\\spool\\drivers\\Color" : "\\Color");
    return true;
}

bool CopyPackage(const std::vector<std::string> &sources, const std::string &driverDir, const std::string &colorDir,
                 Changes &changes)
{
    changes.MakeFolder(colorDir);
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        const PackageFile &f = kFiles[i];
        std::string target = (f.place == DRIVER_DIR ? driverDir : colorDir) + "\\" + f.installed;
        if (!changes.Copy(sources[i], target)) {
            fprintf(stderr, "tqsetup: cannot copy %s to %s: %s\n", Shown(sources[i]).c_str(), Shown(target).c_str(),
                    CmdLine_ErrorText(GetLastError()).c_str());
            return false;
        }
        printf("copied %s to %s\n", f.built, Shown(target).c_str());
    }
    return true;
}

// The direct-print tool's folder: every file of bin/directprint into the
// program folder, made when missing; copied tells whether any was. A build
// without the folder is reported and skipped.
bool CopyDirectPrint(const std::string &binDir, Changes &changes, bool &copied)
{
    std::string source = binDir + "/directprint";
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        fprintf(stderr, "tqsetup: directprint not found in %s, skipped\n", binDir.c_str());
        return true;
    }
    // Each folder of the path in turn; those that exist stay as they are.
    const std::string target = PAGESEND_INSTALL_DIR;
    for (size_t at = target.find('\\', 3);; at = target.find('\\', at + 1)) {
        changes.MakeFolder(target.substr(0, at));
        if (at == std::string::npos) {
            break;
        }
    }
    for (const fs::directory_entry &e : fs::directory_iterator(source, ec)) {
        std::string from, why;
        if (!e.is_regular_file(ec) || !CmdLine_ToAnsi(e.path().c_str(), &from, &why)) {
            continue;
        }
        std::string to = target + "\\" + from.substr(from.rfind('/') + 1);
        if (!changes.Copy(from, to)) {
            fprintf(stderr, "tqsetup: cannot copy %s to %s: %s\n", e.path().c_str(), Shown(to).c_str(),
                    CmdLine_ErrorText(GetLastError()).c_str());
            return false;
        }
        printf("copied directprint/%s to %s\n", e.path().filename().c_str(), Shown(to).c_str());
        copied = true;
    }
    return true;
}

// ---- the installer's messages ----------------------------------------------------------------

// The installer's message boxes show "Error: <step>, <system error>". The
// steps the setup program's two calls can fail in, in words.
const char *StepText(unsigned step)
{
    switch (step) {
    case 100: return "adding the port monitor";
    case 400: return "registering the driver";
    case 401:
    case 403: return "finding the system folder for the colour profile";
    case 402: return "making the colour profile's path";
    case 404: return "registering the colour profile";
    case 1000: return "making the list of the driver's files";
    case 500: return "creating the printer";
    case 501: return "making the printer's colour-profile key";
    case 502: return "setting the printer's colour-profile values";
    case 600:
    case 601: return "making a copy name for the printer";
    case 602: return "creating the printer under a copy name";
    case 603: return "finding a free copy name for the printer";
    default: return nullptr;
    }
}

std::vector<unsigned> g_steps; // the step codes shown, in order

int ShowBox(const EMU_MESSAGEBOX *box, void *)
{
    std::string text = Shown(box->pszText);
    unsigned step = 0;
    unsigned long error = 0;
    int used = 0;
    std::string words;
    if (sscanf(box->pszText, "Error: %u, %lu%n", &step, &error, &used) == 2 && box->pszText[used] == '\0') {
        g_steps.push_back(step);
        const char *what = StepText(step);
        words = std::string(": ") + (what != nullptr ? what : "a step of the installer") + " failed: ";
        words += step == 603 ? "the names up to \"(Copy 255)\" are all taken"
                             : CmdLine_ErrorText(static_cast<DWORD>(error));
    }
    fprintf(stderr, "tqsetup: message box \"%s\": %s%s\n", Shown(box->pszCaption).c_str(), text.c_str(),
            words.c_str());
    return 0;
}

// ---- the machine -------------------------------------------------------------------------

std::vector<std::string> QueueNames() { return CmdLine_PrinterNames(); }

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

// True when the machine has the port (without regard to case); else its
// ports as a list for the message.
bool HasPort(const std::string &port, std::string &ports)
{
    DWORD cb = 0, n = 0;
    EnumPortsA(nullptr, 1, nullptr, 0, &cb, &n);
    std::vector<BYTE> buf(cb + 1);
    if (cb == 0 || !EnumPortsA(nullptr, 1, buf.data(), cb, &cb, &n)) {
        n = 0;
    }
    const auto *pi = reinterpret_cast<const PORT_INFO_1A *>(buf.data());
    for (DWORD i = 0; i < n; ++i) {
        if (pi[i].pName != nullptr && lstrcmpiA(pi[i].pName, port.c_str()) == 0) {
            return true;
        }
        ports += (i == 0 ? "" : ", ") + Shown(pi[i].pName != nullptr ? pi[i].pName : "");
    }
    if (ports.empty()) {
        ports = "none";
    }
    return false;
}

template <class F> F Export(HMODULE h, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(h, name)));
}

} // namespace

int main(int argc, char **argv)
{
    std::string binDir = ProgramDirectory();
    std::string printer = kDriverName;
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
            fs::file_status st = fs::status(argv[++i], ec);
            if (!fs::is_directory(st)) {
                return CmdLine_ArgError("tqsetup", "--bin \"%s\": %s", argv[i],
                                        fs::exists(st) ? "not a folder" : "no such folder");
            }
            binDir = fs::absolute(argv[i], ec).string();
        } else if (a == "--printer") {
            if (!CmdLine_OptionToAnsi("tqsetup", "--printer", argv[++i], &printer)) {
                return CMDLINE_BAD_ARGUMENTS;
            }
            if (printer.empty() || printer.size() > kMaxPrinterName) {
                return CmdLine_ArgError("tqsetup", "--printer: a name of 1 to %zu characters (this one has %zu)",
                                        kMaxPrinterName, printer.size());
            }
            // The spooler takes no queue name with these.
            if (printer.find_first_of(",!\\") != std::string::npos) {
                return CmdLine_ArgError("tqsetup",
                                        "--printer \"%s\": a printer name cannot hold a comma, an exclamation mark "
                                        "or a backslash",
                                        argv[i]);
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
        return CMDLINE_BAD_ARGUMENTS;
    }

    // The whole package must be there before anything is copied.
    std::vector<std::string> sources(std::size(kFiles));
    std::string missing, library;
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        if (!FindBuilt(binDir, kFiles[i].built, sources[i])) {
            missing += std::string(missing.empty() ? "" : ", ") + kFiles[i].built + " (" + kFiles[i].what + ")";
        }
    }
    if (!FindBuilt(binDir, kInstaller, library)) {
        missing += std::string(missing.empty() ? "" : ", ") + kInstaller + " (the installer library)";
    }
    if (!missing.empty()) {
        fprintf(stderr, "tqsetup: cannot copy the package: %s has no %s; nothing was installed\n", binDir.c_str(),
                missing.c_str());
        return 1;
    }

    std::error_code ec;
    bool machineWasThere = fs::is_directory(CmdLine_MachineFolder(), ec);
    if (!EmuSetRoot(nullptr)) {
        std::string why = CmdLine_MachineProblem();
        fprintf(stderr, "tqsetup: cannot open the machine at %s (%s): %s\n", CmdLine_MachineFolder().c_str(),
                CmdLine_MachineOrigin().c_str(), why.empty() ? CmdLine_ErrorText(GetLastError()).c_str() : why.c_str());
        return 1;
    }
    printf("machine: %s (%s)\n", EmuGetRoot(), CmdLine_MachineOrigin().c_str());
    const std::string nothing = machineWasThere
                                    ? "nothing was installed; the machine is as it was"
                                    : "nothing was installed; the machine was made for this setup and holds no file";

    std::string ports;
    if (!HasPort(port, ports)) {
        fprintf(stderr, "tqsetup: cannot create the printer: the machine has no port %s (its ports: %s); %s\n",
                Shown(port).c_str(), ports.c_str(), nothing.c_str());
        return 1;
    }

    Changes changes;
    std::string driverDir, colorDir;
    if (!Destinations(driverDir, colorDir)) {
        fprintf(stderr, "tqsetup: %s\n", nothing.c_str());
        return 1;
    }
    auto undo = [&](const char *what) {
        bool whole = changes.Undo();
        fprintf(stderr, "tqsetup: %s; %s\n", what,
                whole ? nothing.c_str() : "nothing was installed, but the files named above are not as they were");
        return 1;
    };
    bool directPrint = false;
    if (!CopyPackage(sources, driverDir, colorDir, changes) || !CopyDirectPrint(binDir, changes, directPrint)) {
        return undo("the package was not copied whole");
    }
    const std::string pagesend =
        directPrint ? std::string(", and the direct-print tool's files in ") + PAGESEND_INSTALL_DIR : std::string();

    HMODULE hLib = LoadLibraryA(library.c_str());
    if (!hLib) {
        fprintf(stderr, "tqsetup: cannot load %s: %s\n", Shown(library).c_str(),
                CmdLine_ErrorText(GetLastError()).c_str());
        return undo("the installer library cannot be used");
    }
    auto pInstallDrivers = Export<PFN_INSTALLDRIVERS>(hLib, DEVSET_EXPORT_INSTALLDRIVERS);
    auto pInstallPrinter = Export<PFN_INSTALLPRINTER>(hLib, DEVSET_EXPORT_INSTALLPRINTER);
    if (!pInstallDrivers || !pInstallPrinter) {
        fprintf(stderr, "tqsetup: %s lacks the installation steps\n", Shown(library).c_str());
        FreeLibrary(hLib);
        return undo("the installer library cannot be used");
    }

    EmuSetMessageBoxHandler(ShowBox, nullptr);
    HWND hWnd = CreateWindowExA(0, "#32770", "Printer Setup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 0,
                                nullptr, nullptr, nullptr, nullptr);
    // What stays once the driver is registered.
    const std::string left = "left on the machine: the driver \"" + std::string(kDriverName) +
                             "\", registered, with the package's files in " + Shown(driverDir) + " and " +
                             Shown(driverDir) + "\\3 and the colour profile in " + Shown(colorDir) + pagesend;
    int status = 1;
    std::vector<std::string> before = QueueNames();
    if (!pInstallDrivers(hWnd, 0)) {
        // The steps before the driver's registration, and the registration
        // itself, leave nothing; the colour profile's steps come after it.
        bool registered = false;
        for (unsigned step : g_steps) {
            registered = registered || (step >= 401 && step <= 404);
        }
        if (g_steps.empty()) {
            fprintf(stderr, "tqsetup: the driver's registration failed without a message, so the driver may be "
                            "registered; the package's files stay in %s and %s%s; no printer was made\n",
                    Shown(driverDir).c_str(), Shown(colorDir).c_str(), pagesend.c_str());
        } else if (!registered) {
            DestroyWindow(hWnd);
            FreeLibrary(hLib);
            return undo("the driver was not registered");
        } else {
            fprintf(stderr, "tqsetup: the driver was registered, but its colour profile was not; %s; no printer was "
                            "made\n",
                    left.c_str());
        }
    } else if (!pInstallPrinter(hWnd, printer.c_str(), port.c_str())) {
        // A step after the queue was made can fail (its colour-profile
        // keys): the queue is there, only not set up whole.
        std::vector<std::string> made = NewQueues(before);
        if (made.empty()) {
            fprintf(stderr, "tqsetup: the printer was not created; %s\n", left.c_str());
        }
        for (const std::string &name : made) {
            fprintf(stderr, "tqsetup: printer \"%s\" was created on %s, but not all of its settings were made\n",
                    Shown(name).c_str(), Shown(port).c_str());
        }
    } else {
        // A taken name gets a copy suffix: report the queue that is new.
        for (const std::string &name : NewQueues(before)) {
            printf("installed printer \"%s\" on %s\n", Shown(name).c_str(), Shown(port).c_str());
        }
        status = 0;
    }
    DestroyWindow(hWnd);
    FreeLibrary(hLib);
    return status;
}
