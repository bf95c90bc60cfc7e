// InstallPrinter: the queue, its colour profile settings on each Windows
// kind, the default-printer line and the copy names of a taken name.
#include "installer_fixture.h"

namespace {

const std::string kProfileValue("tqsrgb.icm\0\0", 12);

TEST_F(InstallerTest, QueueHasTheInstallersFields)
{
    InstallDriversOn(kWin2000);
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT2:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);

    DWORD cb = 0, n = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &cb, &n);
    std::vector<BYTE> buf(cb);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), cb, &cb, &n));
    ASSERT_EQ(n, 1u);
    const auto *pi = reinterpret_cast<const PRINTER_INFO_2A *>(buf.data());
    EXPECT_STREQ(pi->pPrinterName, "Office");
    EXPECT_STREQ(pi->pPortName, "LPT2:");
    EXPECT_STREQ(pi->pDriverName, "Quorvalen QR-T5072");
    EXPECT_STREQ(pi->pPrintProcessor, "WinPrint");
    EXPECT_STREQ(pi->pDatatype, "RAW");
    EXPECT_EQ(pi->Attributes, 0x44u);
    EXPECT_EQ(pi->Priority, 1u);
    EXPECT_EQ(pi->DefaultPriority, 1u);
}

std::string PrinterData(const char *printer, const char *value, DWORD *pType)
{
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) {
        return "(no printer)";
    }
    BYTE data[512];
    DWORD cb = 0;
    DWORD rc = GetPrinterDataA(h, const_cast<LPSTR>(value), pType, data, sizeof(data), &cb);
    ClosePrinter(h);
    return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char *>(data), cb) : "(none)";
}

std::string IcmKeyValue(const std::string &printer, const char *value, DWORD *pType)
{
    std::string key = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + "\\CopyFiles\\ICM";
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return "(no key)";
    }
    BYTE data[512];
    DWORD cb = sizeof(data);
    LONG rc = RegQueryValueExA(h, value, nullptr, pType, data, &cb);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char *>(data), cb) : "(none)";
}

enum ProfilePlace { IN_PRINTER_DATA, IN_REGISTRY, NOWHERE };

struct ProfileCase {
    const char *label;
    SystemVersion version;
    ProfilePlace place;
    bool deviceLine;
};

const ProfileCase kProfileCases[] = {
    {"Windows95", kWin95, IN_PRINTER_DATA, false}, {"Windows98", kWin98, IN_PRINTER_DATA, false},
    {"NT351", kNT351, NOWHERE, false},            {"NT4", kNT4, NOWHERE, true},
    {"Windows2000", kWin2000, IN_REGISTRY, true}, {"Vista", kVista, IN_REGISTRY, true},
    {"NoVersion", kNoVersion, NOWHERE, false},
};

class ProfileSettingsTest : public InstallerTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileSettingsTest, ProfileIsRecordedWhereTheSystemExpectsIt)
{
    const ProfileCase &c = GetParam();
    InstallDriversOn(c.version);
    WriteProfileStringA("windows", "device", "Old,winspool,LPT1:");
    EmuClearBroadcasts();
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT2:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);

    DWORD type = 0;
    if (c.place == IN_PRINTER_DATA) {
        EXPECT_EQ(PrinterData("Office", "ICMProfile", &type), kProfileValue);
        EXPECT_EQ(type, DWORD(REG_BINARY));
        EXPECT_EQ(PrinterData("Office", "Files", &type), kProfileValue);
        EXPECT_EQ(type, DWORD(REG_BINARY));
    } else {
        EXPECT_EQ(PrinterData("Office", "ICMProfile", &type), "(none)");
        EXPECT_EQ(PrinterData("Office", "Files", &type), "(none)");
    }
    if (c.place == IN_REGISTRY) {
        EXPECT_EQ(IcmKeyValue("Office", "Directory", &type), std::string("Color", 6));
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(IcmKeyValue("Office", "Files", &type), kProfileValue);
        EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
        EXPECT_EQ(IcmKeyValue("Office", "Module", &type), std::string("mscms.dll", 10));
        EXPECT_EQ(type, DWORD(REG_SZ));
    } else {
        EXPECT_EQ(IcmKeyValue("Office", "Files", &type), "(no key)");
    }

    EXPECT_EQ(DeviceLine(), c.deviceLine ? "Office,winspool,LPT2:" : "Old,winspool,LPT1:");
    ASSERT_EQ(EmuBroadcastCount(), c.deviceLine ? 1u : 0u);
    if (c.deviceLine) {
        EMU_BROADCAST b;
        EmuGetBroadcast(0, &b);
        EXPECT_EQ(b.message, UINT(WM_WININICHANGE));
        EXPECT_EQ(b.wParam, 0u);
        EXPECT_STREQ(b.pszText, "windows");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProfileSettingsTest, ::testing::ValuesIn(kProfileCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(InstallerTest, PrinterDataFailuresAreShownAndInstallationGoesOn)
{
    InstallDriversOn(kWin98);
    SpyFail(SPY_SETPRINTERDATA, 0, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    SpyFail(SPY_SETPRINTERDATA, 0, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(InstallPrinter(hWnd, "Laser", "LPT1:"));
    SpyFail(SPY_SETPRINTERDATA, 1, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(InstallPrinter(hWnd, "Colour", "LPT1:"));

    ASSERT_EQ(EmuMessageBoxCount(), 3u);
    const char *expected[] = {"Error adding ICM profile", "Error adding ICM profile", "Error adding Files"};
    for (UINT i = 0; i < 3; ++i) {
        EMU_MESSAGEBOX box;
        EmuGetMessageBox(i, &box);
        EXPECT_STREQ(box.pszText, expected[i]);
        EXPECT_STREQ(box.pszCaption, "Error");
        EXPECT_EQ(box.uType, UINT(MB_OK));
    }
    DWORD type = 0;
    EXPECT_EQ(PrinterData("Office", "Files", &type), kProfileValue);
    EXPECT_EQ(PrinterData("Colour", "ICMProfile", &type), kProfileValue);
}

// A registry failure on the colour-profile keys of a Windows 2000 queue is
// shown with its step code and the registry's error, and InstallPrinter does
// not report success; the queue and its default-printer line are made all
// the same, and the values that could be set are there.
struct RegistryFaultCase {
    const char *label;
    EmuFault fault;
    int succeed;           // calls of the kind that succeed before the one that fails
    const char *message;
    const char *files;     // the "Files" value afterwards
    const char *directory; // the "Directory" value afterwards
};

const RegistryFaultCase kRegistryFaultCases[] = {
    {"PrintersKey", EMU_FAULT_REGCREATEKEY, 0, "Error: 501, 5", "(no key)", "(no key)"},
    {"PrinterKey", EMU_FAULT_REGCREATEKEY, 1, "Error: 501, 5", "(no key)", "(no key)"},
    {"CopyFilesKey", EMU_FAULT_REGCREATEKEY, 2, "Error: 501, 5", "(no key)", "(no key)"},
    {"IcmKey", EMU_FAULT_REGCREATEKEY, 3, "Error: 501, 5", "(no key)", "(no key)"},
    {"DirectoryValue", EMU_FAULT_REGSETVALUE, 0, "Error: 502, 5", "tqsrgb.icm", "(none)"},
    {"FilesValue", EMU_FAULT_REGSETVALUE, 1, "Error: 502, 5", "(none)", "Color"},
    {"ModuleValue", EMU_FAULT_REGSETVALUE, 2, "Error: 502, 5", "tqsrgb.icm", "Color"},
};

class RegistryFaultTest : public InstallerTest, public ::testing::WithParamInterface<RegistryFaultCase> {};

TEST_P(RegistryFaultTest, IsShownAndReported)
{
    const RegistryFaultCase &c = GetParam();
    InstallDriversOn(kWin2000);
    EmuFailAfter(c.fault, c.succeed, 1);
    EXPECT_FALSE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EmuClearFaults();
    ASSERT_EQ(EmuMessageBoxCount(), 1u);
    EMU_MESSAGEBOX box;
    EmuGetMessageBox(0, &box);
    EXPECT_STREQ(box.pszText, c.message);
    EXPECT_EQ(box.uType, UINT(MB_ICONEXCLAMATION));

    DWORD type = 0;
    std::string files = IcmKeyValue("Office", "Files", &type);
    if (files.size() > 2 && files.compare(files.size() - 2, 2, std::string(2, '\0')) == 0)
        files.resize(files.size() - 2);
    EXPECT_EQ(files, c.files);
    std::string directory = IcmKeyValue("Office", "Directory", &type);
    if (!directory.empty() && directory.back() == '\0')
        directory.pop_back();
    EXPECT_EQ(directory, c.directory);
    EXPECT_NE(PrinterData("Office", "Files", &type), "(no printer)");
    EXPECT_EQ(DeviceLine(), "Office,,LPT1:");
}

INSTANTIATE_TEST_SUITE_P(Steps, RegistryFaultTest, ::testing::ValuesIn(kRegistryFaultCases),
                         [](const auto &info) { return std::string(info.param.label); });

struct LineCase {
    const char *label;
    SystemVersion version;
    const char *oldLine; // nullptr: no entry
    size_t printerLength; // 0: "New"
    const char *expected; // nullptr: unchanged
};

const LineCase kLineCases[] = {
    {"KeepsTheMiddleField", kWin2000, "Old,winspool,LPT1:", 0, "New,winspool,LPT2:"},
    {"KeepsTheMiddleFieldOnNT4", kNT4, "Old,winspool,LPT1:", 0, "New,winspool,LPT2:"},
    {"NoOldEntry", kWin2000, nullptr, 0, "New,,LPT2:"},
    {"OldEntryWithoutComma", kWin2000, "Old", 0, "New,,LPT2:"},
    {"OldEntryWithOneComma", kWin2000, "Old,winspool", 0, "New,winspool,LPT2:"},
    {"NoLineOnWindows98", kWin98, "Old,winspool,LPT1:", 0, nullptr},
    {"NoLineOnWindows95", kWin95, nullptr, 0, nullptr},
    {"LongestNameThatFits", kWin2000, "Old,winspool,LPT1:", 244, ""},
    {"NameTooLongForTheLine", kWin2000, "Old,winspool,LPT1:", 245, nullptr},
    {"MiddleFieldTooLong", kWin2000, nullptr, 0, nullptr},
};

class DeviceLineTest : public InstallerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DeviceLineTest, DefaultPrinterLine)
{
    const LineCase &c = GetParam();
    InstallDriversOn(c.version);
    std::string old = c.oldLine ? c.oldLine : "";
    if (std::string(c.label) == "MiddleFieldTooLong") {
        old = "Old," + std::string(300, 'm');
    }
    if (!old.empty()) {
        WriteProfileStringA("windows", "device", old.c_str());
    }
    std::string before = DeviceLine();
    EmuClearBroadcasts();
    std::string printer = c.printerLength ? std::string(c.printerLength, 'P') : "New";

    ASSERT_TRUE(InstallPrinter(hWnd, printer.c_str(), "LPT2:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
    if (!c.expected) {
        EXPECT_EQ(DeviceLine(), before);
        EXPECT_EQ(EmuBroadcastCount(), 0u);
    } else {
        std::string expected = *c.expected ? c.expected : printer + ",winspool,LPT2:";
        EXPECT_EQ(DeviceLine(), expected);
        EXPECT_EQ(expected.size() <= 259, true);
        EXPECT_EQ(EmuBroadcastCount(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, DeviceLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(InstallerTest, BroadcastReachesOpenWindows)
{
    static int s_changes;
    static std::string s_section;
    s_changes = 0;
    WNDCLASSA wc{};
    wc.lpszClassName = "Listener";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_WININICHANGE) {
            ++s_changes;
            s_section = reinterpret_cast<const char *>(l);
        }
        return DefWindowProcA(h, m, w, l);
    };
    ASSERT_NE(RegisterClassA(&wc), 0);
    ASSERT_NE(CreateWindowExA(0, "Listener", "", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    InstallDriversOn(kWin2000);
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(s_changes, 1);
    EXPECT_EQ(s_section, "windows");
}

TEST_F(InstallerTest, TakenNameGetsTheFirstFreeCopyName)
{
    InstallDriversOn(kWin2000);
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    AddQueue("Office (Copy 3)");
    WriteProfileStringA("windows", "device", "Office,winspool,LPT1:");
    EmuClearBroadcasts();

    ASSERT_TRUE(InstallPrinter(hWnd, "OFFICE", "LPT2:"));
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT2:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
    EXPECT_EQ(QueueNames(),
              (std::vector<std::string>{"Office", "Office (Copy 3)", "OFFICE (Copy 2)", "Office (Copy 4)"}));
    // The copy-named queues get neither profile settings nor the default line.
    DWORD type = 0;
    EXPECT_EQ(IcmKeyValue("OFFICE (Copy 2)", "Files", &type), "(no key)");
    EXPECT_EQ(DeviceLine(), "Office,winspool,LPT1:");
    EXPECT_EQ(EmuBroadcastCount(), 0u);
}

TEST_F(InstallerTest, CopyNamesEndAt255)
{
    InstallDriversOn(kWin2000);
    std::vector<std::string> taken{"Office"};
    for (int n = 2; n <= 254; ++n) {
        taken.push_back("Office (Copy " + std::to_string(n) + ")");
    }
    SpyPretendPrinters(taken);
    EmuAddControl(hWnd, "EDIT", 1002, "typed", WS_VISIBLE);

    // n = 255 is still free.
    ASSERT_TRUE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
    SpyPretendPrinters({});
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"Office (Copy 255)"});

    taken.push_back("Office (Copy 255)");
    SpyReset();
    SpyPretendPrinters(taken);
    EXPECT_FALSE(InstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: 603, 256"});
    EXPECT_EQ(SpyCallCount(SPY_ADDPRINTER), 255);

    // The dialog finds no free name either; the edit keeps its text.
    EmuClearMessageBoxes();
    EXPECT_FALSE(SetPrinterName(hWnd, "Office", 1002, 0, 0));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
    char text[64];
    GetDlgItemTextA(hWnd, 1002, text, sizeof(text));
    EXPECT_STREQ(text, "typed");
}

} // namespace
