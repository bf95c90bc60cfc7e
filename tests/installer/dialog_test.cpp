// The setup dialog's helpers: the port list, whether a name is taken, and
// the proposed free name.
#include "installer_fixture.h"

namespace {

const int kList = 1001, kEdit = 1002, kNote = 1003, kButton = 1004;

class DialogTest : public InstallerTest {
public:
    HWND hList = nullptr, hEdit = nullptr, hNote = nullptr, hButton = nullptr;

    void SetUp() override
    {
        InstallerTest::SetUp();
        // The note starts hidden (no WS_VISIBLE), the button starts disabled and the edit holds
        // "typed", so each test can see whether a helper showed, enabled or overwrote them.
        hList = EmuAddControl(hWnd, "LISTBOX", kList, "", WS_VISIBLE);
        hEdit = EmuAddControl(hWnd, "EDIT", kEdit, "typed", WS_VISIBLE);
        hNote = EmuAddControl(hWnd, "STATIC", kNote, "That name is taken", 0);
        hButton = EmuAddControl(hWnd, "BUTTON", kButton, "Keep", WS_VISIBLE | WS_DISABLED);
    }

    static void SetPorts(std::initializer_list<std::pair<const char *, const char *>> ports)
    {
        // The expectations below rely on only the ports given here being present, so the existing
        // set is removed before adding.
        EmuRemovePort(nullptr);
        for (auto &p : ports) {
            // Every port is a file port writing to the same host file; only the name and
            // description differ, and a failing name is printed with the assertion.
            ASSERT_TRUE(EmuAddFilePort(p.first, "C:\\ports\\out.prn", p.second)) << p.first;
        }
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> v;
        LRESULT n = SendMessageA(hList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // LB_GETTEXTLEN gives the length without the terminator; the string's own terminating
            // slot takes the null that LB_GETTEXT writes.
            std::string s(size_t(SendMessageA(hList, LB_GETTEXTLEN, WPARAM(i), 0)), '\0');
            SendMessageA(hList, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
            v.push_back(s);
        }
        return v;
    }

    std::string EditText() const
    {
        // One more than the length leaves room for the terminator; resize then keeps only the
        // count that GetWindowTextA returns.
        std::string s(size_t(GetWindowTextLengthA(hEdit)) + 1, '\0');
        s.resize(size_t(GetWindowTextA(hEdit, s.data(), int(s.size()))));
        return s;
    }
};

TEST_F(DialogTest, PortListSkipsComZeroToNineAndSelectsCaseBlind)
{
    // COM1: is one of the hidden COM-digit-colon names, while COM10: has two digits and is kept;
    // the stale entry checks that the list is emptied before it is filled.
    SetPorts({{"COM1:", "Serial"}, {"COM10:", "Serial"}, {"LPT1:", "Printer Port"}});
    SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale entry"));

    // Entries read "name (description)", and the selection ignores case: "lpt1:" picks LPT1:,
    // which is at index 1 once COM1: is skipped.
    EXPECT_TRUE(SetAvailablePorts(hWnd, kList, "lpt1:"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM10: (Serial)", "LPT1: (Printer Port)"}));
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), 1);
    // Redraw must be back on afterwards, and no message box may appear.
    EXPECT_TRUE(EmuIsRedrawEnabled(hList));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(DialogTest, PortListKeepsNamesOutsideTheComPattern)
{
    // Only an upper-case COM with one digit from 0 to 9 and a colon is hidden: com1:, COM1 with no
    // colon and COMX: stay, while COM0: and COM9: go.
    SetPorts({{"com1:", "lower"}, {"COM0:", "zero"}, {"COM9:", "nine"}, {"COM1", "no colon"}, {"COMX:", "letter"}});
    // The current port "COM1" matches the entry COM1 at index 1, not com1:, which has a colon.
    EXPECT_TRUE(SetAvailablePorts(hWnd, kList, "COM1"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"com1: (lower)", "COM1 (no colon)", "COMX: (letter)"}));
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(DialogTest, CurrentPortMissingGivesNoSelection)
{
    SetPorts({{"LPT1:", "Printer Port"}, {"FILE:", "Print to File"}});
    // The result is FALSE when the current port is not listed, yet every port is still added and
    // nothing is selected; a null current port also gives FALSE.
    EXPECT_FALSE(SetAvailablePorts(hWnd, kList, "LPT7:"));
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_FALSE(SetAvailablePorts(hWnd, kList, nullptr));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(DialogTest, LongPortEntriesAreCutToTheBuffer)
{
    // The description is cut so that "LPT1: (" (7 characters), 251 d's and ")" make 259, with the
    // closing parenthesis kept; the 301-character name is cut to its first 259 characters with no
    // description, and it is still selected at index 1.
    std::string longDesc(400, 'd');
    std::string longName = "NET" + std::string(297, 'n') + ":";
    SetPorts({{"LPT1:", longDesc.c_str()}, {longName.c_str(), "Network"}, {"LPT2:", "Printer Port"}});

    EXPECT_TRUE(SetAvailablePorts(hWnd, kList, longName.c_str()));
    std::vector<std::string> e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], "LPT1: (" + std::string(251, 'd') + ")");
    EXPECT_EQ(e[0].size(), 259u);
    EXPECT_EQ(e[1], longName.substr(0, 259));
    EXPECT_EQ(e[2], "LPT2: (Printer Port)");
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(DialogTest, RedrawComesBackOnAfterARefusedEntry)
{
    // With adding entries made to fail, the function gives FALSE but must still turn redraw back
    // on, and the list stays empty.
    EmuUiFailAfter(EMU_UI_FAULT_LISTBOX_ADD, 0, 1);
    EXPECT_FALSE(SetAvailablePorts(hWnd, kList, "LPT1:"));
    EXPECT_TRUE(EmuIsRedrawEnabled(hList));
    EXPECT_EQ(Entries().size(), 0u);
}

TEST_F(DialogTest, NameUsedComparesWithoutCase)
{
    // With no printer installed the answer is FALSE and no error box is shown.
    EXPECT_FALSE(bIsNameUsed(hWnd, "Office")); // no printer at all
    EXPECT_EQ(EmuMessageBoxCount(), 0u);

    InstallDriversOn(kWin2000);
    AddQueue("Office");
    // A name counts only as a whole-name match that ignores case: a prefix, or a longer name that
    // contains it, is not used.
    EXPECT_TRUE(bIsNameUsed(hWnd, "OFFICE"));
    EXPECT_TRUE(bIsNameUsed(hWnd, "office"));
    EXPECT_FALSE(bIsNameUsed(hWnd, "Offic"));
    EXPECT_FALSE(bIsNameUsed(hWnd, "Office (Copy 2)"));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(DialogTest, TakenNameProposesTheNextCopy)
{
    InstallDriversOn(kWin2000);
    AddQueue("Office");
    AddQueue("Office (Copy 2)");

    // Office and Office (Copy 2) are both taken, so the proposal skips to Copy 3.
    EXPECT_TRUE(SetPrinterName(hWnd, "Office", kEdit, kNote, kButton));
    EXPECT_EQ(EditText(), "Office (Copy 3)");
    EXPECT_TRUE(IsWindowVisible(hNote));
    EXPECT_TRUE(IsWindowEnabled(hButton));
    EXPECT_EQ(GetFocus(), hEdit);
    // Start and end begin at values that EM_GETSEL must overwrite; 0 to 15 means the whole
    // 15-character proposal is selected.
    DWORD start = 1, end = 0;
    SendMessageA(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 15u);
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(DialogTest, FreeNameIsShownAsItIs)
{
    InstallDriversOn(kWin2000);
    AddQueue("Office");
    EXPECT_TRUE(SetPrinterName(hWnd, "Laser", kEdit, kNote, kButton));
    EXPECT_EQ(EditText(), "Laser");
    // A free name leaves the note hidden and the button disabled as SetUp made them; the five
    // letters are all selected.
    EXPECT_FALSE(IsWindowVisible(hNote));
    EXPECT_FALSE(IsWindowEnabled(hButton));
    EXPECT_EQ(GetFocus(), hEdit);
    DWORD start = 1, end = 0;
    SendMessageA(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
}

// A taken name that leaves no room for the copy suffix in the 516-byte name
// buffer gives FALSE; the controls are shown and enabled, the edit keeps
// its text, and nothing is written past the buffer.
struct LongNameCase {
    // Length of the taken name that is asked for, and whether a copy name is expected.
    size_t length;
    bool proposed;
};

class LongWantedNameTest : public DialogTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(LongWantedNameTest, CopySuffixMustFit)
{
    const LongNameCase &c = GetParam();
    InstallDriversOn(kWin2000);
    // 506 W's plus " (Copy 2)" (9 characters) plus the terminator fill the 516 bytes exactly; 507
    // needs 517, so every length from 507 up gives FALSE.
    std::string wanted(c.length, 'W');
    AddQueue(wanted);

    EXPECT_EQ(SetPrinterName(hWnd, wanted.c_str(), kEdit, kNote, kButton), c.proposed ? TRUE : FALSE);
    // On FALSE the edit keeps "typed" from SetUp; in both outcomes the note is shown and the
    // button enabled.
    EXPECT_EQ(EditText(), c.proposed ? wanted + " (Copy 2)" : "typed");
    EXPECT_TRUE(IsWindowVisible(hNote));
    EXPECT_TRUE(IsWindowEnabled(hButton));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

// The cases straddle the limit at 506 and 507 and reach the buffer size and beyond; each test is
// named by its length.
INSTANTIATE_TEST_SUITE_P(Lengths, LongWantedNameTest,
                         ::testing::Values(LongNameCase{506, true}, LongNameCase{507, false},
                                           LongNameCase{508, false}, LongNameCase{515, false},
                                           LongNameCase{516, false}, LongNameCase{600, false}),
                         [](const auto &info) { return std::to_string(info.param.length); });

} // namespace
