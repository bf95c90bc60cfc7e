// The built library as the setup program uses it: loaded by path, the five
// steps looked up by name, its own string resources in its reports.
#include "installer_fixture.h"

namespace {

template <class F> F Proc(HMODULE h, const char *name)
{
    // GetProcAddress's result passes through a plain function-pointer type, so the conversion to F
    // is from one function pointer to another.
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(h, name)));
}

TEST_F(InstallerTest, ExportsWorkThroughTheLoadedLibrary)
{
    HMODULE hLib = LoadLibraryA(TAVREN_BIN_DIR "/devset.dll");
    ASSERT_NE(hLib, nullptr) << GetLastError();
    auto pInstallDrivers = Proc<PFN_INSTALLDRIVERS>(hLib, DEVSET_EXPORT_INSTALLDRIVERS);
    auto pInstallPrinter = Proc<PFN_INSTALLPRINTER>(hLib, DEVSET_EXPORT_INSTALLPRINTER);
    auto pSetPorts = Proc<PFN_SETAVAILABLEPORTS>(hLib, DEVSET_EXPORT_SETAVAILABLEPORTS);
    auto pNameUsed = Proc<PFN_BISNAMEUSED>(hLib, DEVSET_EXPORT_BISNAMEUSED);
    auto pSetName = Proc<PFN_SETPRINTERNAME>(hLib, DEVSET_EXPORT_SETPRINTERNAME);
    ASSERT_TRUE(pInstallDrivers && pInstallPrinter && pSetPorts && pNameUsed && pSetName);
    // Only the five named steps are looked up; an internal step such as CreatePrinter must not be
    // exported.
    EXPECT_EQ(GetProcAddress(hLib, "CreatePrinter"), nullptr); // internal steps stay inside

    // SetUp has already chosen Windows 2000, so placing the package is all that is needed before
    // InstallDrivers.
    PlacePackage(kWin2000);
    EXPECT_TRUE(pInstallDrivers(hWnd, 0));
    EXPECT_TRUE(pInstallPrinter(hWnd, "Office", "LPT1:"));
    EXPECT_TRUE(pNameUsed(hWnd, "Office"));

    HWND hEdit = EmuAddControl(hWnd, "EDIT", 1002, "", WS_VISIBLE);
    // The note and button IDs are 0 because only the edit exists here; Office is taken, so Copy 2
    // is proposed.
    EXPECT_TRUE(pSetName(hWnd, "Office", 1002, 0, 0));
    char text[64];
    GetWindowTextA(hEdit, text, sizeof(text));
    EXPECT_STREQ(text, "Office (Copy 2)");

    EmuAddControl(hWnd, "LISTBOX", 1001, "", WS_VISIBLE);
    EXPECT_TRUE(pSetPorts(hWnd, 1001, "LPT1:"));

    // An unknown port makes InstallPrinter fail with exactly one box, whose text comes from the
    // library's own string resources.
    EXPECT_FALSE(pInstallPrinter(hWnd, "Laser", "NOPORT:"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: 500, 1796"});
    EXPECT_TRUE(FreeLibrary(hLib));
}

} // namespace
