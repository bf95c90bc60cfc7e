// InstallDrivers on every Windows kind: the file set, the description the
// spooler receives, the colour profile; and the failures of each step.
#include "installer_fixture.h"

namespace {

std::string Joined(std::initializer_list<const char *> names)
{
    std::string s;
    for (const char *n : names) {
        s += n;
        s += '\0';
    }
    return s + '\0';
}

const std::string kList9x = Joined({"TQBPM01.EXE", "TQCMM01.DLL", "TQMFSP01.DLL", "TQPSP01.DLL", "TQSORT01.DLL",
                                    "TQTP1601.DLL", "TQTP3201.DLL", "TQUI01.DLL", "TQ11PCT.bin", "TQ12PC.bin",
                                    "Tqset01.ini", "TQTAVR01.DRV", "TQHELP01.hlp", "TQI11B01.cmm", "TQOCMY1.cmm",
                                    "TQOCMYKC.cmm", "TQOCMYKP.cmm", "TQOCMYKT.cmm", "Color\\TQSRGB.icm"});
const std::string kListNt4 = Joined({"Tqtavrn1.dll", "Tquin1.dll", "Tq11pct.bin", "Tq12pc.bin", "Tqset01.ini",
                                     "Tqhelpn1.hlp", "Tqi11b01.cmm", "Tqocmy1.cmm", "Tqocmykc.cmm", "Tqocmykp.cmm",
                                     "Tqocmykt.cmm", "tq_file2.sys"});
const std::string kListW2k = Joined({"Tqtavrn2.dll", "Tquin2.dll", "Tq11pct.bin", "Tq12pc.bin", "Tqset01.ini",
                                     "Tqhelpn1.hlp", "Tqcmmn2.dll", "Tqi11b01.cmm", "Tqocmy1.cmm", "Tqocmykc.cmm",
                                     "Tqocmykp.cmm", "Tqocmykt.cmm"});

enum FileSet { SET_9X, SET_NT4, SET_W2K };

struct KindCase {
    const char *label;
    SystemVersion version;
    WINDOWS_KIND kind;
    DWORD level;
    DWORD cVersion;
    const char *environment; // nullptr: none
    FileSet set;
    bool profileRegistered;
};

const KindCase kKinds[] = {
    {"Windows95", kWin95, 2, 3, 0x400, "Windows 4.0", SET_9X, true},
    {"Windows98", kWin98, 6, 3, 0x400, "Windows 4.0", SET_9X, true},
    {"WindowsMe", kWinMe, 6, 3, 0x400, "Windows 4.0", SET_9X, true},
    {"Win32s", kWin32s, 1, 3, 0, nullptr, SET_W2K, false},
    {"NT351", kNT351, 4, 3, 0, nullptr, SET_W2K, false},
    {"NT4", kNT4, 5, 3, 2, "Windows NT x86", SET_NT4, false},
    {"Windows2000", kWin2000, 7, 6, 3, "Windows NT x86", SET_W2K, true},
    {"WindowsXP", kWinXP, 7, 6, 3, "Windows NT x86", SET_W2K, true},
    {"Vista", kVista, 7, 6, 3, "Windows NT x86", SET_W2K, false},
    {"NoVersion", kNoVersion, 0, 3, 0, nullptr, SET_W2K, false},
    {"OtherPlatform", kWinCE, 0, 3, 0, nullptr, SET_W2K, false},
};

class RegistrationTest : public InstallerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RegistrationTest, RegistersTheFileSetOfTheKind)
{
    const KindCase &c = GetParam();
    SetVersion(c.version);
    PlacePackage(c.version);
    EXPECT_EQ(GetWindowsKind(), c.kind);

    ASSERT_TRUE(InstallDrivers(hWnd, 0x12345678));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
    ASSERT_EQ(SpyDrivers().size(), 1u);
    const SpyDriverInfo &d = SpyDrivers()[0];
    EXPECT_EQ(d.level, c.level);
    EXPECT_EQ(d.cVersion, c.cVersion);
    EXPECT_EQ(d.environment.has_value(), c.environment != nullptr);
    if (c.environment) {
        EXPECT_EQ(*d.environment, c.environment);
    }
    EXPECT_EQ(d.name, "Quorvalen QR-T5072");
    EXPECT_EQ(d.monitorName, std::nullopt);
    EXPECT_EQ(d.defaultDataType, "RAW");

    std::string dir = DriverDirectory() + "\\";
    std::string profileName = "tqsrgb.icm";
    switch (c.set) {
    case SET_9X:
        EXPECT_EQ(d.driverPath, "Tqtavr01.drv");
        EXPECT_EQ(d.configFile, "Tqtavr01.drv");
        EXPECT_EQ(d.dataFile, "TQTAVR01.DRV");
        EXPECT_EQ(d.helpFile, "Tqhelp01.hlp");
        EXPECT_EQ(d.dependentFiles, kList9x);
        EXPECT_EQ(d.dependentFiles.size(), 242u);
        break;
    case SET_NT4:
        EXPECT_EQ(d.driverPath, dir + "Tqtavrn1.dll");
        EXPECT_EQ(d.configFile, dir + "Tquin1.dll");
        EXPECT_EQ(d.dataFile, dir + "Tqtavrn1.dll");
        EXPECT_EQ(d.helpFile, dir + "Tqhelpn1.hlp");
        EXPECT_EQ(d.dependentFiles, kListNt4);
        EXPECT_EQ(d.dependentFiles.size(), 150u);
        profileName = "";
        break;
    case SET_W2K:
        EXPECT_EQ(d.driverPath, dir + "Tqtavrn2.dll");
        EXPECT_EQ(d.configFile, dir + "Tquin2.dll");
        EXPECT_EQ(d.dataFile, dir + "Tqtavrn2.dll");
        EXPECT_EQ(d.helpFile, dir + "Tqhelpn1.hlp");
        EXPECT_EQ(d.dependentFiles, kListW2k);
        EXPECT_EQ(d.dependentFiles.size(), 149u);
        break;
    }
    if (c.level == 6) {
        EXPECT_EQ(d.previousNames, std::string(1, '\0'));
        EXPECT_EQ(d.dateLow | d.dateHigh, 0u);
        EXPECT_EQ(d.driverVersion, 0u);
        EXPECT_EQ(d.mfgName, "Quorvalen");
        EXPECT_EQ(d.oemUrl, DEVSET_OEM_URL);
        EXPECT_EQ(d.hardwareId, "lptenum\\QuorvalenQR-T50725D2E");
        EXPECT_EQ(d.provider, DEVSET_PROVIDER);
    }

    if (c.profileRegistered) {
        ASSERT_EQ(SpyIcmProfiles().size(), 1u);
        EXPECT_EQ(SpyIcmProfiles()[0], ProfileFolder(c.version) + "\\" + profileName);
    } else {
        EXPECT_TRUE(SpyIcmProfiles().empty());
    }
    EXPECT_EQ(UpdateICMRegKeyA(0, nullptr, const_cast<LPSTR>("tqsrgb.icm"), ICM_QUERYPROFILE) != FALSE,
              c.profileRegistered);

    // Registering again changes nothing and still succeeds.
    EXPECT_TRUE(InstallDrivers(hWnd, 0));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistrationTest, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(InstallerTest, RegisteredDriverServesANewQueue)
{
    InstallDriversOn(kWin2000);
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Office"), &h, nullptr));
    BYTE buf[2048];
    DWORD cb = 0;
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf, sizeof(buf), &cb));
    auto *di = reinterpret_cast<DRIVER_INFO_2W *>(buf);
    EXPECT_EQ(di->cVersion, 3u);
    EXPECT_EQ(std::u16string(di->pName), u"Quorvalen QR-T5072");
    ClosePrinter(h);
}

// "Already exists" from the spooler means registered, or a taken name.
TEST_F(InstallerTest, AlreadyExistsIsNoFailure)
{
    PlacePackage(kWin2000);
    SpyFail(SPY_ADDPRINTERDRIVER, 0, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(InstallDrivers(hWnd, 0));
    ASSERT_TRUE(InstallDrivers(hWnd, 0)); // now really registered
    SpyFail(SPY_ADDPRINTER, 0, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"Office (Copy 2)"});
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(InstallerTest, PortMonitorThatExistsCountsAsAdded)
{
    EXPECT_TRUE(AddPortMonitor(hWnd, "Test Monitor", "tqmon.dll"));
    EXPECT_TRUE(AddPortMonitor(hWnd, "Test Monitor", "tqmon.dll"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

// Every step code of a failed step, as the person sees it: the text, the
// system's caption, the exclamation icon, on the window given.
struct StepCase {
    const char *label;
    void (*arrange)(InstallerTest &);
    BOOL (*act)(HWND);
    const char *text; // nullptr: no message box
    bool prefixOnly;  // the second number is whatever the system left as last error
};

BOOL DoInstallDrivers(HWND h)
{
    return InstallDrivers(h, 0);
}

const StepCase kSteps[] = {
    {"MonitorRefused", nullptr, [](HWND h) { return AddPortMonitor(h, "", "tqmon.dll"); }, "Error: 100, 87"},
    {"DriverRefused", [](InstallerTest &) { SpyFail(SPY_ADDPRINTERDRIVER, 0, ERROR_ACCESS_DENIED); },
     DoInstallDrivers, "Error: 400, 5"},
    {"DriverDirectoryUnreadable", [](InstallerTest &) { SpyFail(SPY_GETDRIVERDIR, 2, ERROR_INVALID_ENVIRONMENT); },
     DoInstallDrivers, "Error: 400, 1805"},
    {"DriverPathTooLong", [](InstallerTest &) { SpyDriverDirectory("C:\\" + std::string(245, 'd')); },
     DoInstallDrivers, "Error: 400, 206"},
    {"SystemDirectorySize", [](InstallerTest &) { SpyFail(SPY_SYSDIR_SIZE, 0, ERROR_ACCESS_DENIED); },
     DoInstallDrivers, "Error: 401, 5"},
    {"ProfilePathMemory", [](InstallerTest &) { EmuFailAfter(EMU_FAULT_GLOBALALLOC, 1, 1); }, DoInstallDrivers,
     "Error: 402, 8"},
    {"SystemDirectoryRead", [](InstallerTest &) { SpyFail(SPY_SYSDIR_READ, 0, ERROR_ACCESS_DENIED); },
     DoInstallDrivers, "Error: 403, 5"},
    {"ProfileMissing", [](InstallerTest &t) { t.RemoveProfile(kWin2000); }, DoInstallDrivers,
     "Error: 404, 2"},
    {"ProfileRefused", [](InstallerTest &) { SpyFail(SPY_UPDATEICM, 0, ERROR_ACCESS_DENIED); }, DoInstallDrivers,
     "Error: 404, 5"},
    {"DriverFileMissing",
     [](InstallerTest &) {
         for (const char *file : {"Tquin2.dll", "3\\Tquin2.dll"}) {
             std::filesystem::remove(InstallerTest::InDriverDirectory(ENV_NT_X86, file));
         }
     },
     DoInstallDrivers, "Error: 400, 2"},
    {"FileListMemory", [](InstallerTest &) { EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1); }, DoInstallDrivers,
     "Error: 1000, 8"},
    {"UnknownPort", nullptr, [](HWND h) { return InstallPrinter(h, "Office", "NOPORT:"); }, "Error: 500, 1796"},
    {"EmptyPort", nullptr, [](HWND h) { return InstallPrinter(h, "Office", ""); }, "Error: 500, 1796"},
    {"EmptyPrinterName", nullptr, [](HWND h) { return InstallPrinter(h, "", "LPT1:"); }, "Error: 500, 1801"},
    {"CommaInPrinterName", nullptr, [](HWND h) { return InstallPrinter(h, "Office,2", "LPT1:"); },
     "Error: 500, 1801"},
    {"BackslashInPrinterName", nullptr, [](HWND h) { return InstallPrinter(h, "Office\\2", "LPT1:"); },
     "Error: 500, 1801"},
    {"CopySuffixMissing",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         EmuUiFailAfter(EMU_UI_FAULT_LOADSTRING, 0, 1);
     },
     [](HWND h) { return InstallPrinter(h, "Office", "LPT1:"); }, "Error: 600, 1814"},
    {"CopyNameMemory",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1);
     },
     [](HWND h) { return InstallPrinter(h, "Office", "LPT1:"); }, "Error: 601, 8"},
    {"CopyNameRefused",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         SpyFail(SPY_ADDPRINTER, 1, ERROR_ACCESS_DENIED);
     },
     [](HWND h) { return InstallPrinter(h, "Office", "LPT1:"); }, "Error: 602, 5"},
    {"PortSizeQuery", [](InstallerTest &) { SpyFail(SPY_ENUMPORTS_SIZE, 0, ERROR_ACCESS_DENIED); },
     [](HWND h) { return SetAvailablePorts(h, 1001, "LPT1:"); }, "Error: 700, 5"},
    {"PortListMemory", [](InstallerTest &) { EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1); },
     [](HWND h) { return SetAvailablePorts(h, 1001, "LPT1:"); }, "Error: 701, 8"},
    {"PortEnumeration", [](InstallerTest &) { SpyFail(SPY_ENUMPORTS, 0, ERROR_ACCESS_DENIED); },
     [](HWND h) { return SetAvailablePorts(h, 1001, "LPT1:"); }, "Error: 702, 5"},
    {"ListBoxFull", [](InstallerTest &) { EmuUiFailAfter(EMU_UI_FAULT_LISTBOX_ADD, 1, 1); },
     [](HWND h) { return SetAvailablePorts(h, 1001, "LPT1:"); }, "Error: 703, ", true},
    {"NoPorts", [](InstallerTest &) { EmuRemovePort(nullptr); },
     [](HWND h) { return SetAvailablePorts(h, 1001, "LPT1:"); }, "Error: 704, ", true},
    {"CopySuffixMissingInDialog",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         EmuUiFailAfter(EMU_UI_FAULT_LOADSTRING, 0, 1);
     },
     [](HWND h) { return SetPrinterName(h, "Office", 1002, 1003, 1004); }, "Error: 900, 1814"},
    {"PrinterSizeQuery", [](InstallerTest &) { SpyFail(SPY_ENUMPRINTERS_SIZE, 0, ERROR_ACCESS_DENIED); },
     [](HWND h) { return bIsNameUsed(h, "Office"); }, "Error: 1100, 5"},
    {"PrinterListMemory",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1);
     },
     [](HWND h) { return bIsNameUsed(h, "Office"); }, "Error: 1101, 8"},
    {"PrinterEnumeration",
     [](InstallerTest &) {
         InstallerTest::AddQueue("Office");
         SpyFail(SPY_ENUMPRINTERS, 0, ERROR_ACCESS_DENIED);
     },
     [](HWND h) { return bIsNameUsed(h, "Office"); }, "Error: 1102, 5"},
    {"ErrorTextMissing", [](InstallerTest &) { EmuUiFailAfter(EMU_UI_FAULT_LOADSTRING, 0, 1); },
     [](HWND h) { return InstallPrinter(h, "Office", "NOPORT:"); }, nullptr},
};

class StepCodeTest : public InstallerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepCodeTest, FailureIsShownWithItsStepCode)
{
    const StepCase &c = GetParam();
    InstallDriversOn(kWin2000);
    EmuAddControl(hWnd, "LISTBOX", 1001, "", WS_VISIBLE);
    EmuAddControl(hWnd, "EDIT", 1002, "", WS_VISIBLE);
    EmuAddControl(hWnd, "STATIC", 1003, "", 0);
    EmuAddControl(hWnd, "BUTTON", 1004, "", WS_DISABLED);
    if (c.arrange) {
        c.arrange(*this);
    }

    EXPECT_FALSE(c.act(hWnd));

    if (!c.text) {
        EXPECT_EQ(EmuMessageBoxCount(), 0u);
        return;
    }
    ASSERT_EQ(EmuMessageBoxCount(), 1u);
    EMU_MESSAGEBOX box;
    EmuGetMessageBox(0, &box);
    if (c.prefixOnly) {
        EXPECT_EQ(std::string(box.pszText).rfind(c.text, 0), 0u) << box.pszText;
    } else {
        EXPECT_STREQ(box.pszText, c.text);
    }
    EXPECT_STREQ(box.pszCaption, "Error");
    EXPECT_EQ(box.uType, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.hWnd, hWnd);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepCodeTest, ::testing::ValuesIn(kSteps),
                         [](const auto &info) { return std::string(info.param.label); });

// A file of the set that the setup program did not copy: the spooler
// refuses the driver, the registration is the failed step, and a queue
// cannot be made on the driver.
TEST_F(InstallerTest, MissingDriverFileRegistersNothing)
{
    PlacePackage(kWin2000);
    std::filesystem::remove(InDriverDirectory(ENV_NT_X86, "Tqtavrn2.dll"));
    EXPECT_FALSE(InstallDrivers(hWnd, 0));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: 400, 2"});
    EXPECT_FALSE(std::filesystem::exists(InDriverDirectory(ENV_NT_X86, "3\\Tqtavrn2.dll")));
    EmuClearMessageBoxes();
    EXPECT_FALSE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: 500, 1797"});
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(InstallerTest, DriverDirectoryFailureRegistersNothing)
{
    PlacePackage(kWin2000);
    SpyFail(SPY_GETDRIVERDIR, 0, ERROR_INVALID_ENVIRONMENT);
    EXPECT_FALSE(InstallDrivers(hWnd, 0));
    EXPECT_EQ(SpyCallCount(SPY_ADDPRINTERDRIVER), 0);
}

TEST_F(InstallerTest, FailedProfileRegistrationKeepsTheDriver)
{
    SpyFail(SPY_UPDATEICM, 0, ERROR_ACCESS_DENIED);
    PlacePackage(kWin2000);
    EXPECT_FALSE(InstallDrivers(hWnd, 0));
    EmuClearMessageBoxes();
    // The driver is there: a queue can use it.
    EXPECT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

} // namespace
