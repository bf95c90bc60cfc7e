// A fresh emulated machine for every test, the installer's string
// resources bound to its module handle, and a setup dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devset.h"
#include "emu_root.h"
#include "platform_spy.h"
#include "uiemu.h"
#include "winemu.h"
#include "winreg.h"
#include "winspool.h"

// Values handed to EmuSetVersion: the platform ID as GetVersionExA reports it (0 Win32s, 1 Windows
// 9x, 2 NT, 3 CE), then the major and minor version.
struct SystemVersion {
    DWORD platformId, major, minor;
};

// One system of every Windows kind.
inline const SystemVersion kWin95{1, 4, 0};
inline const SystemVersion kWin98{1, 4, 10};
inline const SystemVersion kWinMe{1, 4, 90};
inline const SystemVersion kWin32s{0, 1, 30};
inline const SystemVersion kNT351{2, 3, 51};
inline const SystemVersion kNT4{2, 4, 0};
inline const SystemVersion kWin2000{2, 5, 0};
inline const SystemVersion kWinXP{2, 5, 1};
inline const SystemVersion kVista{2, 6, 0};
inline const SystemVersion kNoVersion{0xFFFFFFFF, 0, 0}; // GetVersionExA fails
inline const SystemVersion kWinCE{3, 4, 0};

class InstallerTest : public MachineTest {
public:
    // Any nonzero value: the installer only hands it to LoadStringA.
    HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x7150);
    std::filesystem::path root;
    HWND hWnd = nullptr;

    void SetUp() override
    {
        MachineTest::SetUp();
        // An ASSERT inside a function only returns from that function, so a fatal failure in the
        // base setup is checked here before anything else runs.
        ASSERT_FALSE(HasFatalFailure());
        root = m_root;
        // UI state, spy state and the version are reset here and again in TearDown, so no fault,
        // count, recorded call or version carries over between tests.
        EmuUiReset();
        SpyReset();
        SetVersion(kWin2000);
        // The installer is attached with the fixed module handle, and that handle is given the
        // installer's string resources so that its LoadStringA calls find them.
        DllMain(kModule, DLL_PROCESS_ATTACH, nullptr);
        EmuRegisterResources(kModule, EmuModuleResources());
        hWnd = EmuCreateTestDialog("Setup");
        ASSERT_NE(hWnd, nullptr);
    }

    void TearDown() override
    {
        EmuUiReset();
        SpyReset();
        SetVersion(kWin2000);
        MachineTest::TearDown();
    }

    static void SetVersion(const SystemVersion &v)
    {
        EmuSetVersion(v.platformId, v.major, v.minor, 1000);
    }

    static std::string SystemDirectory()
    {
        char dir[MAX_PATH];
        // This call resolves to the spy's definition, so it is counted and can be made to fail; a
        // failure returns 0, which gives an empty string.
        UINT n = GetSystemDirectoryA(dir, sizeof(dir));
        return std::string(dir, n);
    }

    static std::string DriverDirectory()
    {
        char dir[MAX_PATH];
        DWORD cb = 0;
        // This also goes through the spy, so a directory set with SpyDriverDirectory comes back
        // instead of the platform's.
        EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, (LPSTR) "Windows NT x86", 1, (LPBYTE)dir, sizeof(dir), &cb));
        return dir;
    }

    static std::string ProfileFolder(const SystemVersion &v)
    {
        // For example, kWin2000 (2, 5) gives the system directory plus \spool\drivers\Color, while
        // kNT4 (2, 4) and every 9x system give the system directory plus \Color.
        return SystemDirectory() + (v.platformId == 2 && v.major >= 5 ? "\\spool\\drivers\\Color" : "\\Color");
    }

    // The colour profile, where the setup program copies it for the system.
    void PlaceProfile(const SystemVersion &v)
    {
        char host[4096];
        // The emulated path is mapped to the host file that backs it.
        ASSERT_TRUE(EmuMapPathA((ProfileFolder(v) + "\\tqsrgb.icm").c_str(), host, sizeof(host)));
        std::filesystem::path file(host);
        std::filesystem::create_directories(file.parent_path());
        // The file is a 128-byte zero header holding only two four-letter tags, at offsets 12 and
        // 36.
        std::string header(128, '\0');
        header.replace(12, 4, "mntr");
        header.replace(36, 4, "acsp");
        std::ofstream(file, std::ios::binary) << header;
    }

    void RemoveProfile(const SystemVersion &v)
    {
        char host[4096];
        ASSERT_TRUE(EmuMapPathA((ProfileFolder(v) + "\\tqsrgb.icm").c_str(), host, sizeof(host)));
        std::filesystem::remove(host);
    }

    // The host path of a file in the driver directory of the environment.
    static std::string InDriverDirectory(const char *env, const std::string &file)
    {
        char dir[MAX_PATH], host[4096];
        DWORD cb = 0;
        EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(env), 1, (LPBYTE)dir, sizeof(dir), &cb));
        // The emulated driver directory is joined with the file name and then mapped to a host
        // path.
        EXPECT_TRUE(EmuMapPathA((std::string(dir) + "\\" + file).c_str(), host, sizeof(host)));
        return host;
    }

    // A stand-in for every file the installer names, where the setup
    // program copies them (the Windows 9x set in its driver directory, the
    // NT 4 and Windows 2000 sets in theirs), and the colour profile.
    void PlacePackage(const SystemVersion &v)
    {
        PlaceProfile(v);
        // Each set pairs an environment with the InstallConfig files and the package lists that
        // belong in its driver directory.
        struct Set {
            const char *env;
            std::vector<const char *> files;
            std::vector<const PackageFileRow *> lists;
        } sets[] = {
            {ENV_WIN40, {InstallConfig[CFG_DRIVER_9X], InstallConfig[CFG_HELP_9X], InstallConfig[CFG_DATA_9X]},
             {PackageFileList9x}},
            {ENV_NT_X86,
             {InstallConfig[CFG_DRIVER_NT4], InstallConfig[CFG_CONFIG_NT4], InstallConfig[CFG_HELP_NT4],
              InstallConfig[CFG_DRIVER_W2K], InstallConfig[CFG_CONFIG_W2K], InstallConfig[CFG_HELP_W2K]},
             {PackageFileListNt4, PackageFileListW2k}},
        };
        for (Set &set : sets) {
            for (const PackageFileRow *rows : set.lists) {
                // A package list ends at the row whose first character is '\0'.
                for (const PackageFileRow *row = rows; (*row)[0] != '\0'; ++row) {
                    set.files.push_back(*row);
                }
            }
            for (const char *file : set.files) {
                std::filesystem::path host = InDriverDirectory(set.env, file);
                std::filesystem::create_directories(host.parent_path());
                // A file that is already there is left alone, so a name listed twice, or a file a
                // test has placed itself, is written only once.
                if (!std::filesystem::exists(host)) {
                    // Each file holds a short text naming it.
                    std::ofstream(host, std::ios::binary) << "stand-in of " << file;
                }
            }
        }
    }

    // Registers the driver on the chosen system; the message boxes of the
    // registration are forgotten.
    void InstallDriversOn(const SystemVersion &v)
    {
        // The version is set before placing and registering, so InstallDrivers runs on the chosen
        // system.
        SetVersion(v);
        PlacePackage(v);
        // These ASSERTs only return from this helper; SpyReset then clears counts, faults and
        // recorded drivers, so the test sees only its own calls.
        ASSERT_TRUE(InstallDrivers(hWnd, 0));
        ASSERT_EQ(EmuMessageBoxCount(), 0u);
        SpyReset();
    }

    // A queue on the registered driver, made directly through the spooler.
    static void AddQueue(const std::string &name, const char *port = "LPT1:")
    {
        // The queue uses a fixed driver name, WinPrint and, unless another port is given, LPT1:;
        // AddPrinterA goes through the spy, so a pretended name is refused.
        PRINTER_INFO_2A pi{};
        pi.pPrinterName = const_cast<LPSTR>(name.c_str());
        pi.pPortName = const_cast<LPSTR>(port);
        pi.pDriverName = const_cast<LPSTR>("Quorvalen QR-T5072");
        pi.pPrintProcessor = const_cast<LPSTR>("WinPrint");
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        ASSERT_NE(h, nullptr) << name << " error " << GetLastError();
        ClosePrinter(h);
    }

    static std::vector<std::string> QueueNames()
    {
        DWORD cb = 0, n = 0;
        // The first call only asks for the size. The buffer gets one byte more so it is never
        // empty, and zero bytes needed gives an empty result.
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &cb, &n);
        std::vector<BYTE> buf(cb + 1);
        std::vector<std::string> names;
        if (cb && EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), cb, &cb, &n)) {
            auto *pi = reinterpret_cast<PRINTER_INFO_5A *>(buf.data());
            for (DWORD i = 0; i < n; ++i) {
                // When pretended queues are set, the spy answers level 5 with their names instead.
                names.push_back(pi[i].pPrinterName);
            }
        }
        return names;
    }

    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        // Texts of the recorded message boxes, in the order they were shown.
        for (UINT i = 0; i < EmuMessageBoxCount(); ++i) {
            EMU_MESSAGEBOX box;
            EmuGetMessageBox(i, &box);
            texts.push_back(box.pszText);
        }
        return texts;
    }

    static std::string DeviceLine()
    {
        char line[1024];
        // Gives "(none)" when the [windows] section has no device entry.
        GetProfileStringA("windows", "device", "(none)", line, sizeof(line));
        return line;
    }
};
