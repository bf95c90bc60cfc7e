// The headless window system: controls by id, their state, messages and
// the queue, message boxes, broadcasts and string resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uiemu.h"
#include "windows.h"

namespace {

// Fixture that resets the emulated UI before and after each test, so windows, queued messages and
// recorded boxes from one test cannot reach the next.
class WindowTest : public ::testing::Test {
protected:
    HWND hDlg = nullptr;
    void SetUp() override
    {
        EmuUiReset();
        hDlg = EmuCreateTestDialog("Dialog");
        // ASSERT in SetUp stops the test body from running with a null dialog.
        ASSERT_NE(hDlg, nullptr);
    }
    void TearDown() override { EmuUiReset(); }
};

TEST_F(WindowTest, ControlsAreFoundByIdAndKeepTheirState)
{
    // EmuAddControl takes the parent, class name, control id, initial text and style. The note has
    // no WS_VISIBLE, so it starts hidden.
    HWND hEdit = EmuAddControl(hDlg, "Edit", 10, "text", WS_VISIBLE);
    HWND hNote = EmuAddControl(hDlg, "STATIC", 11, "note", 0);
    ASSERT_NE(hEdit, nullptr);
    EXPECT_EQ(GetDlgItem(hDlg, 10), hEdit);
    // Id 12 was never added, so the lookup gives null rather than another control.
    EXPECT_EQ(GetDlgItem(hDlg, 12), nullptr);
    EXPECT_EQ(GetDlgCtrlID(hNote), 11);
    EXPECT_EQ(GetParent(hNote), hDlg);

    EXPECT_FALSE(IsWindowVisible(hNote));
    // ShowWindow returns the previous visibility, so FALSE means the note was hidden before this
    // call.
    EXPECT_FALSE(ShowWindow(hNote, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hNote));
    ShowWindow(hDlg, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hNote)); // hidden with its dialog

    // EnableWindow returns whether the window was disabled before the call: FALSE on the first
    // disable, TRUE when re-enabling.
    EXPECT_FALSE(EnableWindow(hEdit, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hEdit));
    EXPECT_TRUE(EnableWindow(hEdit, TRUE));

    EXPECT_TRUE(SetDlgItemTextA(hDlg, 10, "Office"));
    // A 4-byte buffer holds three characters of "Office" plus the terminator. The return value
    // counts the copied characters, while GetWindowTextLengthA still reports all 6.
    char buf[4];
    EXPECT_EQ(GetWindowTextA(hEdit, buf, sizeof(buf)), 3);
    EXPECT_STREQ(buf, "Off");
    EXPECT_EQ(GetWindowTextLengthA(hEdit), 6);

    // SetFocus returns the window that held the focus before, which is none here.
    EXPECT_EQ(SetFocus(hEdit), nullptr);
    EXPECT_EQ(GetFocus(), hEdit);
    EnableWindow(hEdit, FALSE); // a disabled window loses the focus
    EXPECT_EQ(GetFocus(), nullptr);

    // Destroying the dialog also destroys its children, so the edit handle stops being valid.
    EXPECT_TRUE(DestroyWindow(hDlg));
    EXPECT_FALSE(IsWindow(hEdit));
}

TEST_F(WindowTest, EditSelectionAndTyping)
{
    HWND hEdit = EmuAddControl(hDlg, "EDIT", 10, "Office", WS_VISIBLE);
    // Both values are seeded with 9 so the test shows that EM_GETSEL overwrote them.
    DWORD s = 9, e = 9;
    // Start 0 and end -1 select all the text. EM_GETSEL returns the start in the low word and the
    // end in the high word: 0 and 6 for "Office".
    SendMessageA(hEdit, EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageA(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e)),
              MAKELONG(0, 6));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 6u);
    // 'L' replaces the whole selection, 'x' goes in after it, and backspace removes the character
    // before the caret, leaving "L".
    SendMessageA(hEdit, WM_CHAR, 'L', 0);
    SendMessageA(hEdit, WM_CHAR, 'x', 0);
    SendMessageA(hEdit, WM_CHAR, '\b', 0);
    char buf[16];
    GetWindowTextA(hEdit, buf, sizeof(buf));
    EXPECT_STREQ(buf, "L");
    SendMessageA(hEdit, EM_SETSEL, 4, 2);
    SendMessageA(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1u); // clamped to the text and ordered
    EXPECT_EQ(e, 1u);
}

TEST_F(WindowTest, ListBoxItemsAndSelection)
{
    HWND hList = EmuAddControl(hDlg, "LISTBOX", 20, "", WS_VISIBLE);
    // On an unsorted list, LB_ADDSTRING appends and returns the new zero-based index.
    EXPECT_EQ(SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("LPT1: (Port)")), 0);
    EXPECT_EQ(SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("FILE: (File)")), 1);
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(hList, LB_SETCURSEL, 1, 0), 1);
    // Index 5 is past the two items, so the call fails and the selection stays at 1.
    EXPECT_EQ(SendMessageA(hList, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), 1);
    // Inserting at 0 moves "FILE: (File)" from index 1 to index 2, and the selection moves with
    // it.
    EXPECT_EQ(SendMessageA(hList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("COM10:")), 0);
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), 2); // follows its item
    // A start of -1 searches from the top. The exact match ignores case, and LB_FINDSTRING matches
    // a prefix ignoring case, so "lpt" finds "LPT1: (Port)", now at index 1.
    EXPECT_EQ(SendMessageA(hList, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("com10:")), 0);
    EXPECT_EQ(SendMessageA(hList, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("lpt")), 1);
    char buf[32];
    // LB_GETTEXT returns the length without the terminator: 12.
    EXPECT_EQ(SendMessageA(hList, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 12);
    EXPECT_STREQ(buf, "FILE: (File)");
    // Passing -1 clears the selection, but the call still returns LB_ERR.
    EXPECT_EQ(SendMessageA(hList, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(hList, LB_GETCURSEL, 0, 0), LB_ERR);

    SendMessageA(hList, WM_SETREDRAW, FALSE, 0);
    EXPECT_FALSE(EmuIsRedrawEnabled(hList));
    SendMessageA(hList, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(hList, LB_GETCOUNT, 0, 0), 0);

    // With the arguments 1 and 1, one add succeeds, the next one fails, and later adds succeed
    // again.
    EmuUiFailAfter(EMU_UI_FAULT_LISTBOX_ADD, 1, 1);
    EXPECT_EQ(SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 0);
    // The failed add stores nothing, so "c" takes index 1.
    EXPECT_EQ(SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b")), LB_ERRSPACE);
    EXPECT_EQ(SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("c")), 1);

    // LBS_SORT orders items without regard to case, so "C" lands after "a" and "b", at index 2.
    HWND hSorted = EmuAddControl(hDlg, "LISTBOX", 21, "", LBS_SORT);
    for (const char *s : {"b", "C", "a"}) {
        SendMessageA(hSorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    SendMessageA(hSorted, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "C");
}

// Window procedure that logs WM_COMMAND, WM_WININICHANGE and WM_USER in the order they arrive,
// then passes every message on to DefWindowProcA.
struct Recorder {
    static std::vector<std::string> log;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_COMMAND) {
            // The control id is in the low word and the notification code in the high word, so a
            // button click is logged as "command id/0".
            log.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
        } else if (m == WM_WININICHANGE) {
            log.push_back(std::string("ini ") + reinterpret_cast<const char *>(l));
        } else if (m == WM_USER) {
            log.push_back("user " + std::to_string(w));
            // The second user message posts a quit with code 7, which the loop test later reads
            // from msg.wParam.
            if (w == 2) {
                PostQuitMessage(7);
            }
        }
        return DefWindowProcA(h, m, w, l);
    }
};
// The log outlives a single test, so each test that uses it clears it first.
std::vector<std::string> Recorder::log;

TEST_F(WindowTest, RadioGroupsNotifyTheirParent)
{
    Recorder::log.clear();
    WNDCLASSA wc{};
    wc.lpszClassName = "RecDialog";
    wc.lpfnWndProc = Recorder::Proc;
    // 30 extra bytes hold a 4-byte value at offset 26 (bytes 26 to 29). Offset 27 would run past
    // byte 29, so that read returns 0.
    wc.cbWndExtra = 30;
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0); // once only
    // Class lookup ignores case, so "recdialog" finds "RecDialog".
    HWND hMain = CreateWindowExA(0, "recdialog", "", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hMain, nullptr);
    // SetWindowLongA returns the previous value, which is zero in fresh extra bytes.
    EXPECT_EQ(SetWindowLongA(hMain, 26, 0x1234), 0);
    EXPECT_EQ(GetWindowLongA(hMain, 26), 0x1234);
    EXPECT_EQ(GetWindowLongA(hMain, 27), 0); // past the extra bytes

    // WS_GROUP starts a group: r1 and r2 form one group, and r3 begins another.
    HWND r1 = EmuAddControl(hMain, "BUTTON", 1, "A", BS_AUTORADIOBUTTON | WS_GROUP);
    HWND r2 = EmuAddControl(hMain, "BUTTON", 2, "B", BS_AUTORADIOBUTTON);
    HWND r3 = EmuAddControl(hMain, "BUTTON", 3, "C", BS_AUTORADIOBUTTON | WS_GROUP);
    CheckRadioButton(hMain, 1, 2, 1);
    CheckDlgButton(hMain, 3, BST_CHECKED);
    // Clicking an auto radio button checks it, unchecks the rest of its group and sends WM_COMMAND
    // to the parent. CheckRadioButton and CheckDlgButton add nothing to the log.
    SendMessageA(r2, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(hMain, 1), UINT(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(hMain, 2), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(hMain, 3), UINT(BST_CHECKED)); // another group
    EnableWindow(r1, FALSE);
    SendMessageA(r1, BM_CLICK, 0, 0); // a disabled button ignores the click
    EXPECT_EQ(Recorder::log, std::vector<std::string>{"command 2/0"});
    (void)r3;
}

TEST_F(WindowTest, MessageLoopAndBroadcasts)
{
    Recorder::log.clear();
    WNDCLASSA wc{};
    wc.lpszClassName = "Rec";
    wc.lpfnWndProc = Recorder::Proc;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND hMain = CreateWindowExA(0, "Rec", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND hChild = CreateWindowExA(0, "Rec", "", WS_CHILD, 0, 0, 0, 0, hMain, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hMain && hChild);

    // The broadcast is delivered and also recorded. The send to an unknown handle fails and is not
    // recorded, so the count stays at 1.
    EXPECT_TRUE(SendNotifyMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows")));
    EXPECT_FALSE(SendNotifyMessageA(reinterpret_cast<HWND>(0x999), WM_NULL, 0, 0));
    ASSERT_EQ(EmuBroadcastCount(), 1u);
    EMU_BROADCAST b;
    ASSERT_TRUE(EmuGetBroadcast(0, &b));
    EXPECT_EQ(b.message, UINT(WM_WININICHANGE));
    EXPECT_STREQ(b.pszText, "windows");

    // Dispatching the second post queues the quit, but GetMessageA returns it only after the third
    // post has been handled.
    PostMessageA(hMain, WM_USER, 1, 0);
    PostMessageA(hMain, WM_USER, 2, 0);
    PostMessageA(hMain, WM_USER, 3, 0);
    MSG msg;
    int loops = 0;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++loops;
    }
    EXPECT_EQ(loops, 3); // the quit message waits for the queue to empty
    EXPECT_EQ(msg.wParam, 7u);
    // Only top-level windows receive the broadcast.
    EXPECT_EQ(Recorder::log, (std::vector<std::string>{"ini windows", "user 1", "user 2", "user 3"}));

    // An empty queue on a headless machine ends the loop.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    // Even the failing call fills msg with WM_QUIT.
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnswered)
{
    // By default an OK-only box answers IDOK and a yes/no box answers IDYES. A null caption is
    // recorded as "Error".
    EXPECT_EQ(MessageBoxA(hDlg, "Error: 500, 1796", nullptr, MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Really?", "Setup", MB_YESNO), IDYES);
    // The handler's answer replaces the default for every later box.
    EmuSetMessageBoxHandler([](const EMU_MESSAGEBOX *, void *) { return IDNO; }, nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Setup", MB_YESNO), IDNO);
    // Boxes answered by the handler are recorded too.
    ASSERT_EQ(EmuMessageBoxCount(), 3u);
    EMU_MESSAGEBOX box;
    ASSERT_TRUE(EmuGetMessageBox(0, &box));
    EXPECT_EQ(box.hWnd, hDlg);
    EXPECT_STREQ(box.pszText, "Error: 500, 1796");
    EXPECT_STREQ(box.pszCaption, "Error"); // the system's caption
    EXPECT_EQ(box.uType, UINT(MB_ICONEXCLAMATION));
    EXPECT_FALSE(EmuGetMessageBox(3, &box));
}

// Each row gives a language id, a string id and the text. Id 141 exists in two languages, 2 only
// as neutral, 3 only in French, and 4 is empty.
const EMU_STRING_RESOURCE kStrings[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), 141, "No Printer in this system"},
    {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 141, "Kein Drucker"},
    {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), 2, " (Copy %u)"},
    {MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT), 3, "Seulement"},
    {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), 4, ""},
};
// The header size, the string table and its count of 5. The last pointer and count are left null
// and zero.
const EMU_RESOURCES kResources = {sizeof(EMU_RESOURCES), kStrings, 5, nullptr, 0};

TEST_F(WindowTest, StringsInTheChosenLanguage)
{
    // Only this handle has the table registered, so loads through 0x5000 find nothing.
    HINSTANCE hInst = reinterpret_cast<HINSTANCE>(0x4000);
    EmuRegisterResources(hInst, &kResources);
    char buf[64];
    // The return value is the length without the terminator: 25.
    EXPECT_EQ(LoadStringA(hInst, 141, buf, sizeof(buf)), 25);
    EXPECT_STREQ(buf, "No Printer in this system");
    // The sublanguage differs, but the German entry is chosen by its primary language.
    EmuSetUiLanguage(MAKELANGID(LANG_GERMAN, 0x02)); // Swiss German: same primary language
    EXPECT_EQ(LoadStringA(hInst, 141, buf, sizeof(buf)), 12);
    EXPECT_STREQ(buf, "Kein Drucker");
    // The neutral entry is returned with "%u" left as it is: 10 characters.
    EXPECT_EQ(LoadStringA(hInst, 2, buf, sizeof(buf)), 10);
    EXPECT_EQ(LoadStringA(hInst, 3, buf, sizeof(buf)), 9); // only in French: still found
    EXPECT_EQ(LoadStringA(hInst, 4, buf, sizeof(buf)), 0); // empty counts as missing
    // A missing id sets ERROR_RESOURCE_NAME_NOT_FOUND and leaves an empty string in buf.
    EXPECT_EQ(LoadStringA(hInst, 99, buf, sizeof(buf)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_STREQ(buf, "");

    // Five bytes hold four characters plus the terminator.
    EXPECT_EQ(LoadStringA(hInst, 141, buf, 5), 4); // cut to the buffer
    EXPECT_STREQ(buf, "Kein");
    // With 0 and 1, the first load fails and the next one succeeds.
    EmuUiFailAfter(EMU_UI_FAULT_LOADSTRING, 0, 1);
    EXPECT_EQ(LoadStringA(hInst, 141, buf, sizeof(buf)), 0);
    EXPECT_EQ(LoadStringA(hInst, 141, buf, sizeof(buf)), 12);
    EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(0x5000), 141, buf, sizeof(buf)), 0);
}

} // namespace
