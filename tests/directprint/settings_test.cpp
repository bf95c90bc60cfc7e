// Settings and the dialog's life: pagesend.ini in the program's directory,
// the controls each mode shows, the media and paper checked at start, the
// media choice written on every way out, the whole program run through its
// message loop, centring and minimising.
#include "pagesend_fixture.h"

#include "wingdi.h"

namespace {

const char kMine[] = "[Default]\nPrinter=Quorvalen QR-T5072\n";

TEST_F(PagesendTest, ModesShowTheirControls)
{
    AddQueue("QR-T5072");
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        WriteIni(std::string(kMine) + "[File]\nFixedFile=fixed.prn\nAutoSelect=" + (automatic ? "1" : "0") + "\n");
        Open();
        for (int id : {IDC_SIZEGROUP, IDC_LETTER, IDC_A4})
            EXPECT_EQ(Visible(id), automatic) << id;
        for (int id : {IDC_FILEGROUP, IDC_FILELABEL, IDC_FILENAME})
            EXPECT_EQ(Visible(id), !automatic) << id;
        for (int id = IDC_MEDIA_FIRST; id <= IDC_MEDIA_LAST; ++id)
            EXPECT_TRUE(Visible(id)) << id;
        EXPECT_EQ(Text(IDC_FILENAME), automatic ? "" : "fixed.prn");
        DestroyWindow(hDlg);
    }
}

// Only the settings file in the program's own directory counts.
TEST_F(PagesendTest, SettingsComeFromTheProgramsDirectory)
{
    AddQueue("A");
    std::ofstream(machine.HostPath("C:\\pagesend.ini")) << kMine;
    Open();
    EXPECT_TRUE(ListItems().empty());
    DestroyWindow(hDlg);

    EmuSetModulePath("C:\\pagesend.exe");
    Open();
    EXPECT_EQ(ListItems(), std::vector<std::string>{"A"});
}

struct MediaCase {
    const char *value; // nullptr: no SelectedMedia key
    int checked;       // media button checked, 0: none
};

class SelectedMediaTest : public PagesendTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(SelectedMediaTest, ChecksTheStoredMediaButton)
{
    const MediaCase &c = GetParam();
    WriteIni(std::string("[Default]\n") + (c.value ? std::string("SelectedMedia=") + c.value + "\n" : ""));
    Open();
    for (int id = IDC_MEDIA_FIRST; id <= IDC_MEDIA_LAST; ++id)
        EXPECT_EQ(Checked(id), id == c.checked) << id;
    bool envelope = c.checked == IDC_MEDIA_ENVELOPE;
    EXPECT_EQ(Enabled(IDC_LETTER), !envelope);
    EXPECT_EQ(Enabled(IDC_A4), !envelope);

    // Choosing another media type enables the sizes again, the envelope disables them.
    Click(IDC_MEDIA_FIRST + 1);
    EXPECT_TRUE(Enabled(IDC_LETTER) && Enabled(IDC_A4));
    Click(IDC_MEDIA_ENVELOPE);
    EXPECT_FALSE(Enabled(IDC_LETTER) || Enabled(IDC_A4));
}

INSTANTIATE_TEST_SUITE_P(Values, SelectedMediaTest,
                         ::testing::Values(MediaCase{nullptr, IDC_MEDIA_FIRST}, MediaCase{"3", IDC_MEDIA_FIRST + 3},
                                           MediaCase{"6", IDC_MEDIA_ENVELOPE}, MediaCase{"7", IDC_MEDIA_LAST},
                                           MediaCase{"8", 0}, MediaCase{"9", 0}, MediaCase{"-1", 0},
                                           MediaCase{"4000000000", 0}));

struct CountryCase {
    const char *icountry; // nullptr: no key
    bool letter;
};

class CountryTest : public PagesendTest, public ::testing::WithParamInterface<CountryCase> {};

TEST_P(CountryTest, PreselectsThePaperOfTheCountry)
{
    if (GetParam().icountry)
        WriteProfileStringA("intl", "iCountry", GetParam().icountry);
    EXPECT_EQ(IsLetterCountry() != FALSE, GetParam().letter);
    Open();
    EXPECT_EQ(Checked(IDC_LETTER), GetParam().letter);
    EXPECT_EQ(Checked(IDC_A4), !GetParam().letter);
}

INSTANTIATE_TEST_SUITE_P(Codes, CountryTest,
                         ::testing::Values(CountryCase{nullptr, true}, CountryCase{"0", true}, CountryCase{"1", true},
                                           CountryCase{"2", true}, CountryCase{"3", false}, CountryCase{"49", false},
                                           CountryCase{"50", true}, CountryCase{"55", true}, CountryCase{"59", true},
                                           CountryCase{"60", false}, CountryCase{"499", false},
                                           CountryCase{"502", true}, CountryCase{"599", true},
                                           CountryCase{"600", false}));

// Exit, Esc and the close box all store the checked media button (0 when
// none is checked) and nothing else, and end the message loop.
TEST_F(PagesendTest, EveryWayOutStoresTheMedia)
{
    enum Way { EXIT, ESC, CLOSE_BOX };
    const struct {
        Way way;
        int click; // media button to click, -1: none
        const char *stored;
    } cases[] = {
        {EXIT, 5, "5"}, {ESC, 2, "2"}, {CLOSE_BOX, 7, "7"}, {EXIT, -1, "0"}, {ESC, 6, "6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "way " << c.way << " media " << c.click);
        WriteIni("[Default]\nSelectedMedia=9\nOnlyMyPrinter=1\n");
        Open();
        if (c.click >= 0)
            Click(IDC_MEDIA_FIRST + c.click);
        if (c.way == EXIT)
            Click(IDC_EXIT);
        else if (c.way == ESC)
            PostMessageA(hDlg, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        EXPECT_FALSE(IsWindow(hDlg));
        EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
                  UINT(std::atoi(c.stored)));
        EXPECT_EQ(GetPrivateProfileIntA("Default", "OnlyMyPrinter", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
                  1u);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, UINT(WM_QUIT));
    }
}

// Without a settings file, Exit makes one holding the media choice.
TEST_F(PagesendTest, ExitCreatesTheSettingsFile)
{
    Open();
    Click(IDC_MEDIA_FIRST + 4);
    Click(IDC_EXIT);
    EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
              4u);
}

int g_step;
BOOL PlayInput(void *pContext)
{
    HWND hDlg = FindWindowA("#32770", nullptr);
    switch (g_step++) {
    case 0:
        PostMessageA(GetDlgItem(hDlg, IDC_MEDIA_FIRST + 2), BM_CLICK, 0, 0);
        return TRUE;
    case 1:
        PostMessageA(hDlg, WM_KEYDOWN, VK_RETURN, 0); // Enter: Print
        return TRUE;
    case 2:
        PostMessageA(hDlg, WM_KEYDOWN, VK_ESCAPE, 0);
        return TRUE;
    }
    return FALSE;
}

// The program as a whole: class registration, the dialog, its message loop
// with the dialog keys, and the exit.
TEST_F(PagesendTest, ProgramRunsItsDialog)
{
    AddQueue("QR-T5072");
    WriteIni(std::string(kMine) + "[File]\nMP_Letter=mp.prn\nMP_A4=mp.prn\n");
    WriteProgramFile("mp.prn", Pattern(500));
    g_step = 0;
    EmuSetIdleHandler(PlayInput, nullptr);
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    EXPECT_EQ(WinMain(hInstance, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL), 0);
    EXPECT_EQ(g_step, 3);
    EXPECT_EQ(PortBytes("QR-T5072"), Pattern(500));
    EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
              2u);
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);

    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(hInstance, "Sampler", &wc));
    EXPECT_EQ(wc.cbWndExtra, 30);
    EXPECT_EQ(wc.lpfnWndProc, MainDlgProc);
    EXPECT_NE(wc.hIcon, nullptr);
    EXPECT_EQ(wc.hIcon, LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_PAGESEND)));
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

TEST_F(PagesendTest, ProgramEndsWhenItsClassCannotBeRegistered)
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(RegisterDialogClass(hInstance));
    EXPECT_EQ(WinMain(hInstance, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL), 0);
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(PagesendTest, DialogIsCentredOnTheScreen)
{
    Open();
    RECT client, window;
    GetClientRect(hDlg, &client);
    GetWindowRect(hDlg, &window);
    // 256 x 207 dialog units of an 8-point MS Sans Serif (6 x 13 pixels).
    EXPECT_EQ(client.right, 384);
    EXPECT_EQ(client.bottom, 336);
    EXPECT_EQ(window.left, (1024 - 384) / 2);
    EXPECT_EQ(window.top, (768 - 336 - 19) / 2);

    const struct {
        int cx, cy, caption;
        BOOL result;
        LONG left, top;
    } screens[] = {
        {800, 600, 19, TRUE, 208, 122},
        {300, 200, 19, TRUE, 0, 0},   // dialog larger than the screen
        {0, 600, 19, FALSE, 5, 5},    // unusable metrics: left where it was
        {800, -1, 19, FALSE, 5, 5},
        {800, 600, -1, FALSE, 5, 5},
    };
    for (const auto &s : screens) {
        SCOPED_TRACE(testing::Message() << s.cx << "x" << s.cy << " caption " << s.caption);
        SetWindowPos(hDlg, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        EmuSetSystemMetric(SM_CXSCREEN, s.cx);
        EmuSetSystemMetric(SM_CYSCREEN, s.cy);
        EmuSetSystemMetric(SM_CYCAPTION, s.caption);
        EXPECT_EQ(CenterDialog(hDlg), s.result);
        GetWindowRect(hDlg, &window);
        EXPECT_EQ(window.left, s.left);
        EXPECT_EQ(window.top, s.top);
    }
}

TEST_F(PagesendTest, MinimiseAndRestore)
{
    Open();
    ShowWindow(hDlg, SW_SHOWNORMAL);
    SendMessageA(hDlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hDlg));
    SendMessageA(hDlg, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hDlg));
    EXPECT_TRUE(IsWindowVisible(hDlg));
}

} // namespace
