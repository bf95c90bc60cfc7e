// Windows, messages, controls, message boxes and string resources of the
// emulated platform. The window system is headless: windows keep their class,
// id, text, style, state and children, and window procedures receive the
// messages, but nothing is drawn. Tests and tools look at and drive the
// windows through the documented calls and through uiemu.h.
#pragma once

#include "windef.h"

// ---- languages ---------------------------------------------------------------------------
#ifndef MAKELANGID
typedef WORD LANGID;
// The sublanguage goes above bit 10 and the primary language fills the low ten bits:
// MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT) is (1 << 10) | 0x09 = 0x0409.
#define MAKELANGID(p, s) ((LANGID)((((WORD)(s)) << 10) | (WORD)(p)))
// PRIMARYLANGID and SUBLANGID undo MAKELANGID: 0x0409 & 0x3ff is 0x09 and 0x0409 >> 10 is 1.
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0c
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#endif

// ---- error codes of the window system ---------------------------------------------------
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// ---- resources ------------------------------------------------------------------------------
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// An integer resource id is a pointer value below 0x10000, which IS_INTRESOURCE tests.
// MAKEINTRESOURCEA first cuts the id to a WORD, so MAKEINTRESOURCEA(0x12345) is the same as
// MAKEINTRESOURCEA(0x2345).
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- special window handles -------------------------------------------------------------------
#define HWND_BROADCAST ((HWND)(ULONG_PTR)0xffff)
// HWND_DESKTOP and HWND_TOP are both the null handle; which one is meant depends only on the call
// it is passed to.
#define HWND_DESKTOP ((HWND)0)

// ---- window messages --------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_SETTINGCHANGE WM_WININICHANGE
// WM_NCCREATE has the higher number but comes before WM_CREATE; both carry a CREATESTRUCTA pointer
// in lParam.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
// In WM_COMMAND from a control, the low word of wParam is the control id, the high word the
// notification code (BN_CLICKED, EN_CHANGE, LBN_SELCHANGE, ...) and lParam the control's handle.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
// Messages a window class defines for itself start at WM_USER; the dialog manager's DM_* messages
// below are numbered from it.
#define WM_USER 0x0400

// ---- window styles ----------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
// WS_POPUP and WS_CHILD are the top two bits; WS_OVERLAPPED is their absence, so it cannot be
// tested with &.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000), so testing for a caption needs
// (style & WS_CAPTION) == WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX share their bits with WS_GROUP and WS_TABSTOP; the style word
// alone cannot tell which is meant, only the kind of window can.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Adds up to 0x00CF0000: 0x00C00000 + 0x00080000 + 0x00040000 + 0x00020000 + 0x00010000.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

// Dialog, button, edit and list box styles reuse the same low bits: DS_MODALFRAME and
// ES_AUTOHSCROLL are both 0x80, so a low style bit means something only together with the window's
// class.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

// The most negative int, a value no real coordinate or size takes, so CreateWindowExA can tell
// that a default is wanted.
#define CW_USEDEFAULT ((int)0x80000000)

// ---- ShowWindow -------------------------------------------------------------------------------
#define SW_HIDE 0
// SW_NORMAL is another name for SW_SHOWNORMAL.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// ---- window data --------------------------------------------------------------------------------
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
// GetWindowLong indexes are negative; zero and up address the window's own extra bytes, sized by
// the class's cbWndExtra.
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// ---- list boxes ---------------------------------------------------------------------------------
#define LB_OKAY 0
// List box messages return LB_ERR or LB_ERRSPACE as a negative LRESULT, so a result must be
// checked before it is used as an index.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// Indexes taken and returned by these messages are zero-based.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
// LB_SETSEL selects in a list box that allows several selections, LB_SETCURSEL in one that allows
// only one.
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_FINDSTRING 0x018F
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
// LB_FINDSTRING matches a prefix; LB_FINDSTRINGEXACT the whole string.
#define LB_FINDSTRINGEXACT 0x01A2

#define LBS_NOTIFY 0x0001L
// With LBS_SORT, LB_ADDSTRING puts the string in sorted order, so the index it returns need not be
// the last one.
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L

// Notification codes travel in the high word of wParam, so LBN_ERRSPACE arrives there as 0xFFFE.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// ---- edit controls ------------------------------------------------------------------------------
#define EM_GETSEL 0x00B0
// EM_SETSEL takes the start in wParam and the end in lParam; EM_GETSEL reports them the same way.
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
// EM_SETLIMITTEXT and EM_LIMITTEXT are the same message.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5

#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

// Sent to the parent as the high word of WM_COMMAND's wParam after the edit's text changed.
#define EN_CHANGE 0x0300

// ---- buttons ------------------------------------------------------------------------------------
#define BM_GETCHECK 0x00F0
// BM_SETCHECK takes one of the BST_* values in wParam; BST_INDETERMINATE applies to the
// three-state buttons only.
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
// Button types are numbers in the low four bits, not flags: BS_3STATE (5) has the bits of
// BS_RADIOBUTTON (4) and BS_DEFPUSHBUTTON (1), so the type is read as (style & BS_TYPEMASK) ==
// BS_3STATE, never with a single &.
#define BS_TYPEMASK 0x0000000FL

// BN_CLICKED is 0, so a click's WM_COMMAND wParam is the bare control id.
#define BN_CLICKED 0

// ---- statics ------------------------------------------------------------------------------------
#define SS_LEFT 0x00000000L

// ---- dialog command ids and message boxes ---------------------------------------------------
#define IDOK 1
// IDOK and IDCANCEL are both the ids of a dialog's OK and Cancel buttons and the values
// MessageBoxA returns for them.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
// MB_YESNO | MB_ICONQUESTION is 0x24: & MB_TYPEMASK gives the button set 0x4 and & MB_ICONMASK the
// icon 0x20.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L

// ---- messages in the queue -------------------------------------------------------------------------
#define PM_NOREMOVE 0x0000
// The wRemoveMsg of PeekMessageA: whether the message found is taken off the queue.
#define PM_REMOVE 0x0001

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns nonzero for a message it handled; a result that is not that flag goes
// in the DWLP_MSGRESULT slot of the dialog's window data.
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // time and pt record when and where the message was posted.
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // cbWndExtra reserves bytes in each window of the class, read and written with GetWindowLong
    // at non-negative indexes; a dialog class needs at least DLGWINDOWEXTRA.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

// The coordinates run cy, cx, y, x, the reverse of CreateWindowExA's X, Y, nWidth, nHeight.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

#ifdef __cplusplus
extern "C" {
#endif

// ---- classes and windows ---------------------------------------------------------------------------
ATOM WINAPI RegisterClassA(const WNDCLASSA *lpWndClass);
BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam);
// CreateWindowA is CreateWindowExA with an extended style of 0.
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, l)
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
HWND WINAPI GetParent(HWND hWnd);
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
int WINAPI GetDlgCtrlID(HWND hWnd);
// LONG is 32 bits, so pointer-sized values such as GWLP_WNDPROC or GWLP_USERDATA are kept whole
// only through GetWindowLongPtrA and SetWindowLongPtrA.
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// ---- messages ---------------------------------------------------------------------------------------
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// SendMessageA calls the window procedure and returns its result; PostMessageA only queues the
// message for GetMessageA or PeekMessageA.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
// GetMessageA returns FALSE once it takes WM_QUIT, which ends the usual loop of TranslateMessage
// and DispatchMessageA.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG *lpMsg);
// DispatchMessageA hands a message from the queue to the procedure of msg.hwnd.
LRESULT WINAPI DispatchMessageA(const MSG *lpMsg);

// ---- window state -----------------------------------------------------------------------------------
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI IsWindowVisible(HWND hWnd);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus(void);
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
// nMaxCount counts the terminating NUL, so a buffer of 5 holds at most four characters of text.
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthA(HWND hWnd);
BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and clears every other button with an id from nIDFirstButton to
// nIDLastButton.
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

// ---- message boxes and resources ---------------------------------------------------------------------
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// Copies at most cchBufferMax - 1 characters and a NUL; the result is the number of characters
// copied.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

#ifdef __cplusplus
}
#endif

// ---- dialogs, window geometry, icons and cursors -------------------------------------------------
// Virtual keys the dialog manager acts on.
#define VK_BACK 0x08
// The keys IsDialogMessageA acts on: Tab moves the focus, Return and Escape stand for the default
// button and IDCANCEL, Space presses a button.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

// WM_SYSCOMMAND commands (the low four bits of wParam are the system's own).
#define SC_SIZE 0xF000
// A handler compares (wParam & 0xFFF0) with these: wParam 0xF062 is still SC_CLOSE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// Dialog manager messages and window data of dialog windows.
#define DM_GETDEFID (WM_USER + 0)
// DM_SETDEFID names the default button by id; DM_GETDEFID's result carries DC_HASDEFID in its high
// word when one is set.
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define DWLP_MSGRESULT 0
// Byte offsets in the dialog's extra window data: with 8-byte LRESULT and DLGPROC, DWLP_DLGPROC is
// 8 and DWLP_USER 16, and 16 + 8 = 24 fits the 30 bytes; with 4-byte ones they are 4 and 8.
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DLGWINDOWEXTRA 30
static_assert(DWLP_USER + sizeof(LONG_PTR) <= DLGWINDOWEXTRA, "dialog window data fits the extra bytes");

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_NOIDLEMSG 0x100L
// DS_CONTROL makes a dialog that is placed as a child control inside another dialog.
#define DS_CONTROL 0x400L
#define DS_CENTER 0x800L

// SetWindowPos
#define HWND_TOP ((HWND)0)
// With SWP_NOSIZE the cx and cy of SetWindowPos are ignored, with SWP_NOMOVE its X and Y, and with
// SWP_NOZORDER hWndInsertAfter.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// GetSystemMetrics
#define SM_CXSCREEN 0
// Indexes for GetSystemMetrics; each names one size in pixels.
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXFRAME 32
#define SM_CYFRAME 33
// A fixed frame is the dialog frame by another name.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// Class styles.
#define CS_VREDRAW 0x0001
// Class styles go in WNDCLASSA.style, a different word from the window style.
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

// System icons and cursors (LoadIconA / LoadCursorA with a NULL instance).
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// System icon ids, valid with a NULL instance.
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_ERROR IDI_HAND
// Cursor ids reuse the icon numbers, IDC_ARROW and IDI_APPLICATION both being 32512; only the
// call, LoadCursorA or LoadIconA, tells them apart.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)

#ifdef __cplusplus
extern "C" {
#endif

// Dialogs from a template among the module's resources. A modeless dialog
// is returned after its procedure has had WM_INITDIALOG; it is shown then
// only when its template carries WS_VISIBLE.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
// CreateDialogA is CreateDialogParamA with an init parameter of 0.
#define CreateDialogA(i, t, p, f) CreateDialogParamA(i, t, p, f, 0)
// The window procedure of dialog windows: it calls the DLGPROC kept at DWLP_DLGPROC and handles
// what that leaves.
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns TRUE when it took the message as a dialog key and handled it; the message must then not
// be dispatched again.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
// Turns dialog units in lpRect into pixels from the dialog's font.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// The horizontal base unit is in the low word and the vertical in the high word.
LONG WINAPI GetDialogBaseUnits(void);
HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);

// Geometry. Window rectangles of child windows are kept relative to the
// client area of their parent; GetWindowRect reports screen coordinates.
int WINAPI GetSystemMetrics(int nIndex);
// TRUE when the rectangle has no area (right <= left or bottom <= top).
BOOL WINAPI IsRectEmpty(const RECT *lprc);
// A client rectangle always has left and top 0, so its right and bottom are the width and height.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
// MoveWindow sets position and size together, the same as SetWindowPos without SWP_NOMOVE or
// SWP_NOSIZE.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
// Adds the screen position of the window's client area to the point; ScreenToClient subtracts it.
BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL WINAPI IsIconic(HWND hWnd);

// Icons and cursors: the system's (NULL instance) or a module's icon resources.
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);

// The common-controls library's initialisation (commctrl.h on the real
// system). The controls used here are all built in, so there is nothing to do.
void WINAPI InitCommonControls(void);

#ifdef __cplusplus
}
#endif
