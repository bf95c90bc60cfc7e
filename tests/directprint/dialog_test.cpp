// The dialog SAMPLER in its three languages, and the window system's
// dialogs: templates, the dialog manager's keys and its default handling.
#include "pagesend_fixture.h"

// Tests two things: the SAMPLER dialog's templates and the emulated window system's dialog
// manager. The SAMPLER tests open the dialog in English, German, French and a language with no
// template of its own, and check each control's window procedure, text, style bits and place in
// dialog units against tables. The dialog-manager tests register a small resource table under a
// made-up module handle, then create dialogs from it. RecordingDlgProc writes the init parameter
// and every command id into globals, and the tests read those after feeding key messages through
// IsDialogMessageA. SetUp clears the commands before it creates each dialog, so each test sees
// only its own.
static bool operator==(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets gtest print a RECT as {left,top,right,bottom} when an EXPECT_EQ on two rects fails.
[[maybe_unused]] static std::ostream &operator<<(std::ostream &os, const RECT &r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Position of a control in the dialog's client area, in pixels.
RECT ControlRect(HWND hDlg, int id)
{
    RECT rc;
    GetWindowRect(GetDlgItem(hDlg, id), &rc);
    // GetWindowRect gives screen coordinates; both corners go through ScreenToClient so the result
    // is relative to the dialog's client area.
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ScreenToClient(hDlg, &tl);
    ScreenToClient(hDlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

// A template's place and size in pixels: position and size are each
// converted from dialog units, as the dialog manager does.
RECT Dlu(HWND hDlg, int x, int y, int cx, int cy)
{
    // MapDialogRect converts each of the four fields on its own, so the size rides in right and
    // bottom and is added back to the converted origin below. With 8 x 16 base units, (50, 40, 40,
    // 14) becomes left 100, top 80, width 80, height 28, that is {100, 80, 180, 108}.
    RECT rc{x, y, cx, cy};
    MapDialogRect(hDlg, &rc);
    return RECT{rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
}


TEST_F(PagesendTest, EnglishTemplate)
{
    Open();
    char sz[256];
    GetWindowTextA(hDlg, sz, sizeof(sz));
    EXPECT_STREQ(sz, "Print media test pattern");
    LONG style = GetWindowLongA(hDlg, GWL_STYLE);
    // Masked to these four bits, so other style bits may also be set.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
              LONG(WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));

    const struct {
        int id;
        const char *cls;
        const char *text; // nullptr: not checked (filled by the program)
        DWORD style;      // bits the control must have
        int x, y, cx, cy;
    } controls[] = {
        {IDC_PRINT, "BUTTON", "&Print", BS_DEFPUSHBUTTON, 182, 9, 62, 18},
        {IDC_EXIT, "BUTTON", "E&xit", BS_PUSHBUTTON, 182, 33, 62, 18},
        {IDC_PRINTERGROUP, "BUTTON", "&Target Printer", BS_GROUPBOX, 5, 3, 165, 82},
        {IDC_PRINTERLIST, "LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 13, 16, 147, 46},
        {IDC_STATIC, "STATIC", "Print pat&h:", SS_LEFT, 16, 69, 36, 10},
        {IDC_PORT, "EDIT", nullptr, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, 55, 67, 106, 13},
        {IDC_SIZEGROUP, "BUTTON", "Media size", BS_GROUPBOX, 5, 89, 79, 41},
        {IDC_LETTER, "BUTTON", "&Letter", BS_AUTORADIOBUTTON | WS_GROUP, 11, 98, 63, 11},
        {IDC_A4, "BUTTON", "&A4", BS_AUTORADIOBUTTON, 11, 113, 67, 12},
        {IDC_FILEGROUP, "BUTTON", "Select File", BS_GROUPBOX, 5, 140, 80, 34},
        {IDC_FILELABEL, "STATIC", "&File:", SS_LEFT, 13, 156, 14, 9},
        {IDC_FILENAME, "EDIT", nullptr, ES_AUTOHSCROLL | WS_BORDER, 35, 154, 27, 12},
        {1053, "BUTTON", "Auto (Plain Paper)", BS_AUTORADIOBUTTON | WS_GROUP, 105, 101, 120, 10},
        {1054, "BUTTON", "Auto (Transparency)", BS_AUTORADIOBUTTON, 105, 113, 120, 10},
        {1055, "BUTTON", "MPT Plain Paper", BS_AUTORADIOBUTTON, 105, 125, 120, 10},
        {1056, "BUTTON", "MPT Transparency", BS_AUTORADIOBUTTON, 105, 137, 120, 10},
        {1057, "BUTTON", "MPT Label", BS_AUTORADIOBUTTON, 105, 149, 120, 10},
        {1058, "BUTTON", "MPT Coated Paper", BS_AUTORADIOBUTTON, 105, 161, 120, 10},
        {1059, "BUTTON", "MPT Envelope", BS_AUTORADIOBUTTON, 105, 173, 120, 10},
        {1060, "BUTTON", "MPT Card", BS_AUTORADIOBUTTON, 105, 185, 120, 10},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.id);
        HWND h = GetDlgItem(hDlg, c.id);
        ASSERT_NE(h, nullptr);
        WNDCLASSA wc;
        // A null instance looks up the system class. Matching window procedures shows that the
        // control was made from that class.
        EXPECT_TRUE(GetClassInfoA(nullptr, c.cls, &wc));
        EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
        if (c.text) {
            EXPECT_EQ(Text(c.id), c.text);
        }
        DWORD s = DWORD(GetWindowLongA(h, GWL_STYLE));
        // A button's type is a value in the low bits, not a flag, and BS_PUSHBUTTON is zero, so
        // the type is compared whole under BS_TYPEMASK.
        if (std::string(c.cls) == "BUTTON") {
            EXPECT_EQ(s & BS_TYPEMASK, c.style & BS_TYPEMASK);
        }
        // The remaining expected bits must all be present; extra bits are allowed.
        EXPECT_EQ(s & c.style & ~BS_TYPEMASK, c.style & ~BS_TYPEMASK);
        EXPECT_EQ(ControlRect(hDlg, c.id), Dlu(hDlg, c.x, c.y, c.cx, c.cy));
    }
    // 1054 carries no WS_GROUP, so it stays in the group of radio buttons that 1053 starts.
    EXPECT_EQ(GetWindowLongA(GetDlgItem(hDlg, 1054), GWL_STYLE) & WS_GROUP, 0);
}

TEST_F(PagesendTest, TranslatedTemplates)
{
    const struct {
        LANGID lang;
        const char *title;
        std::vector<std::pair<int, const char *>> texts;
        int cy; // client height in dialog units
    } languages[] = {
        {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT),
         "Medientestseite drucken",
         {{IDC_PRINT, "&Drucken"}, {IDC_EXIT, "&Beenden"}, {IDC_PRINTERGROUP, "&Zieldrucker"},
          {IDC_STATIC, "Druck&pfad:"}, {IDC_SIZEGROUP, "Medienformat:"}, {IDC_LETTER, "US &Letter"},
          {IDC_A4, "&A4"}, {IDC_FILEGROUP, "&W\xE4hlen Sie eine Datei aus."}, {IDC_FILELABEL, "Da&tei:"},
          {1053, "Auto (Normalpapier)"}, {1054, "Auto (Folie)"}, {1055, "MZF Normalpapier"}, {1056, "MZF Folie"},
          {1057, "MZF Etikett"}, {1058, "MZF Beschichtetes Papier"}, {1059, "MZF Umschlag"}, {1060, "MZF Karte"}},
         207},
        {MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT),
         "Imprimer la trame de test du support",
         {{IDC_PRINT, "&Imprimer"}, {IDC_EXIT, "&Quitter "}, {IDC_PRINTERGROUP, "Imprimante &cible"},
          {IDC_STATIC, "C&hemin d'impression:"}, {IDC_SIZEGROUP, "Format du support"}, {IDC_LETTER, "&Lettre US"},
          {IDC_A4, "&A4"}, {IDC_FILEGROUP, "Fichier s\xE9lectionn\xE9"}, {IDC_FILELABEL, "&Fichier:"},
          {1053, "Auto (papier normal)"}, {1054, "Auto (transparent)"}, {1055, "Bac MF Papier normal"},
          {1056, "Bac MF Transparent"}, {1057, "Bac MF Etiquette"}, {1058, "Bac MF Papier couch\xE9"},
          {1059, "Bac MF Enveloppe"}, {1060, "Bac MF Carte"}},
         206},
        // A language without a template of its own gets the English one.
        {MAKELANGID(0x10, SUBLANG_DEFAULT), "Print media test pattern", {{IDC_PRINT, "&Print"}}, 207},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.title);
        // The language is set before Open, so the template is chosen for it.
        EmuSetUiLanguage(l.lang);
        Open();
        char sz[256];
        GetWindowTextA(hDlg, sz, sizeof(sz));
        EXPECT_STREQ(sz, l.title);
        for (const auto &[id, text] : l.texts)
            EXPECT_EQ(Text(id), text) << id;
        RECT client;
        GetClientRect(hDlg, &client);
        // Only the converted height is compared; the width argument has no effect on the bottom.
        EXPECT_EQ(client.bottom, Dlu(hDlg, 0, 0, 256, l.cy).bottom);
        // These controls have no text in the table, but they must still exist in every language.
        for (int id : {IDC_PORT, IDC_PRINTERLIST, IDC_FILENAME})
            EXPECT_NE(GetDlgItem(hDlg, id), nullptr) << id;
        // The dialog is destroyed so that the next language's Open builds a new one.
        DestroyWindow(hDlg);
    }
}

// ---- the window system's dialogs ---------------------------------------------------------

std::vector<int> g_commands;
LPARAM g_initParam;

// Returning TRUE from WM_INITDIALOG lets the dialog manager give the focus to the first control
// that takes it. Commands are recorded but not acted on, and every other message returns FALSE for
// default handling.
INT_PTR CALLBACK RecordingDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_initParam = lParam;
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Control 21 lacks WS_VISIBLE, so Tab must skip it. Control 10 is the template's default button.
const EMU_DIALOG_ITEM kItems[] = {
    {"EDIT", "", 20, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 4, 60, 12},
    {"BUTTON", "Hidden", 21, WS_TABSTOP | BS_PUSHBUTTON, 0, 4, 20, 40, 14},
    {"BUTTON", "OK", 10, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 40, 40, 14},
    {"BUTTON", "Other", 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 50, 40, 40, 14},
};
// The German template has only button 11, and the dialog's style below has no WS_VISIBLE.
const EMU_DIALOG_ITEM kGermanItems[] = {
    {"BUTTON", "Andere", 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 50, 40, 40, 14},
};
const EMU_DIALOG_RESOURCE kDialogs[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), "TEST", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 100, 60,
     "Test", nullptr, nullptr, 0, kItems, 4},
    {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), "TEST", WS_POPUP | WS_CAPTION, 0, 10, 10, 100, 60, "Probe", nullptr,
     nullptr, 0, kGermanItems, 1},
};
const EMU_RESOURCES kResources = {sizeof(EMU_RESOURCES), nullptr, 0, kDialogs, 2, nullptr, 0};

class DialogTest : public ::testing::Test {
protected:
    // Only serves as the module handle under which the resources are registered and looked up.
    HINSTANCE hModule = reinterpret_cast<HINSTANCE>(uintptr_t(0x7000000));
    HWND hDlg = nullptr;
    void SetUp() override
    {
        EmuUiReset();
        EmuRegisterResources(hModule, &kResources);
        g_commands.clear();
        // "test" finds the resource named "TEST", so name lookup ignores case. 1234 comes back as
        // the WM_INITDIALOG lParam.
        hDlg = CreateDialogParamA(hModule, "test", nullptr, RecordingDlgProc, 1234);
        ASSERT_NE(hDlg, nullptr);
    }
    // Resets the emulated UI after each test as well as before, so the language set in a test does
    // not carry over.
    void TearDown() override { EmuUiReset(); }
    void Key(WPARAM vk)
    {
        MSG msg{};
        // Keys go to the focused control when there is one, as the queue would deliver them. Each
        // must be consumed by the dialog manager.
        msg.hwnd = GetFocus() ? GetFocus() : hDlg;
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        EXPECT_TRUE(IsDialogMessageA(hDlg, &msg));
    }
};

TEST_F(DialogTest, TemplateMakesTheDialog)
{
    EXPECT_EQ(g_initParam, 1234);
    EXPECT_TRUE(IsWindowVisible(hDlg)); // WS_VISIBLE in the template
    // WM_INITDIALOG returned TRUE: the first control that takes the focus has it.
    EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, 20));
    // No DS_SETFONT: the system font's 8 x 16 base units.
    RECT rc = ControlRect(hDlg, 11);
    EXPECT_EQ(rc, (RECT{100, 80, 180, 108}));
    RECT client, window;
    GetClientRect(hDlg, &client);
    GetWindowRect(hDlg, &window);
    EXPECT_EQ(client, (RECT{0, 0, 200, 120}));
    // 10,10 dialog units place the window at 20,20. The outer rect adds 6 pixels to the width and
    // 6 + 19 to the height of the 200 x 120 client.
    EXPECT_EQ(window, (RECT{20, 20, 20 + 200 + 6, 20 + 120 + 6 + 19}));

    EmuSetUiLanguage(MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
    HWND hGerman = CreateDialogParamA(hModule, "TEST", nullptr, RecordingDlgProc, 0);
    ASSERT_NE(hGerman, nullptr);
    // The German template has no WS_VISIBLE, so this dialog stays hidden.
    EXPECT_FALSE(IsWindowVisible(hGerman));
    char sz[64];
    GetDlgItemTextA(hGerman, 11, sz, sizeof(sz));
    EXPECT_STREQ(sz, "Andere");

    // A name with no dialog resource creates nothing and sets the last error.
    EXPECT_EQ(CreateDialogParamA(hModule, "NONE", nullptr, RecordingDlgProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(DialogTest, KeysAndDefaults)
{
    // Enter clicks the default push button, or the push button that has the focus.
    Key(VK_RETURN);
    // The focus starts on edit 20, so the first Enter went to default button 10. With 11 focused,
    // both Enter and Space click 11.
    SetFocus(GetDlgItem(hDlg, 11));
    Key(VK_RETURN);
    Key(VK_SPACE);
    EXPECT_EQ(g_commands, (std::vector<int>{10, 11, 11}));

    // Tab skips hidden and disabled controls and goes round.
    g_commands.clear();
    // From 11, the last control, Tab goes round to 20.
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, 20));
    EnableWindow(GetDlgItem(hDlg, 10), FALSE);
    // From 20, Tab skips hidden 21 and the now disabled 10.
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, 11));

    // A disabled default button takes no Enter; another default can be set.
    Key(VK_TAB);
    // Tab brought the focus back to edit 20, so Enter falls to default 10, which is disabled and
    // sends nothing.
    Key(VK_RETURN);
    EXPECT_TRUE(g_commands.empty());
    SendMessageA(hDlg, DM_SETDEFID, 11, 0);
    // The default id is in the low word and DC_HASDEFID in the high word. The Enter that follows
    // records 11.
    EXPECT_EQ(SendMessageA(hDlg, DM_GETDEFID, 0, 0), MAKELONG(11, DC_HASDEFID));
    Key(VK_RETURN);

    // Esc and the close box come as IDCANCEL; the close box's through the queue.
    Key(VK_ESCAPE);
    // SC_CLOSE only posts a message; IDCANCEL is recorded once that message is passed through
    // IsDialogMessageA.
    SendMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(g_commands, (std::vector<int>{11, IDCANCEL}));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(IsDialogMessageA(hDlg, &msg));
    EXPECT_EQ(g_commands, (std::vector<int>{11, IDCANCEL, IDCANCEL}));
    // The procedure only records IDCANCEL, so the dialog is not closed.
    EXPECT_TRUE(IsWindow(hDlg));

    // Messages for other windows are not the dialog's.
    HWND hOther = EmuCreateTestDialog("Other");
    msg = MSG{};
    msg.hwnd = hOther;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    // A message addressed to another window is left for its own dialog, even for Esc.
    EXPECT_FALSE(IsDialogMessageA(hDlg, &msg));
}

} // namespace
