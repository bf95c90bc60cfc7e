// Control of the emulated window system. Not part of Windows: tests and
// tools use these calls to see what a person would have seen (message boxes,
// broadcasts), to build a dialog with controls by id, to choose the language
// of string resources and to make chosen calls fail on cue.
//
// The window system is single-threaded, like the user interface of one
// Windows thread: every window, the message queue and the records below
// belong to the process.
#pragma once

#include "windef.h"
#include "winuser.h"

// ---- resources of a module -----------------------------------------------------------
// A module (program or library) carries its resources as tables compiled
// into it and exports one function under the name EMU_RESOURCES_EXPORT that
// returns them. LoadStringA(hInstance, ...) finds the tables through
// GetProcAddress(hInstance, EMU_RESOURCES_EXPORT); a NULL hInstance means
// the program's own module (GetModuleHandleA(NULL)). EmuRegisterResources
// binds tables to a module handle directly, ahead of the exported function.
typedef struct EMU_STRING_RESOURCE {
    LANGID wLanguage; // MAKELANGID(...); LANG_NEUTRAL serves every language
    UINT uID;
    LPCSTR pszText;   // ANSI text in the machine's code page
} EMU_STRING_RESOURCE;

// A dialog template: the dialog window and its controls, as a resource
// compiler would lay them out. Positions and sizes are in dialog units
// (MapDialogRect): a horizontal unit is a quarter of the average character
// width of the dialog's font, a vertical unit an eighth of its height.
typedef struct EMU_DIALOG_ITEM {
    LPCSTR pszClass;  // "BUTTON", "EDIT", "STATIC", "LISTBOX" or a registered class
    LPCSTR pszText;   // NULL: no text
    int id;           // control id (-1 for controls the program never addresses)
    DWORD dwStyle;    // WS_CHILD is added
    DWORD dwExStyle;
    short x, y, cx, cy;
} EMU_DIALOG_ITEM;

typedef struct EMU_DIALOG_RESOURCE {
    LANGID wLanguage;     // chosen like strings (see EmuSetUiLanguage)
    LPCSTR pszName;       // template name, or MAKEINTRESOURCEA(id)
    DWORD dwStyle;        // DS_SETFONT: pszFont and wPointSize give the dialog font
    DWORD dwExStyle;
    short x, y, cx, cy;   // cx, cy: size of the client area
    LPCSTR pszCaption;
    LPCSTR pszClass;      // NULL: the system dialog class "#32770"
    LPCSTR pszFont;
    WORD wPointSize;
    const EMU_DIALOG_ITEM *pItems;
    UINT cItems;
} EMU_DIALOG_RESOURCE;

// An icon resource. The window system draws nothing, so an icon is its id
// and its size.
typedef struct EMU_ICON_RESOURCE {
    UINT uID;
    int cx, cy;
} EMU_ICON_RESOURCE;

typedef struct EMU_RESOURCES {
    DWORD cbSize;     // sizeof(EMU_RESOURCES): later fields are added at the end
    const EMU_STRING_RESOURCE *pStrings;
    UINT cStrings;
    const EMU_DIALOG_RESOURCE *pDialogs;
    UINT cDialogs;
    const EMU_ICON_RESOURCE *pIcons;
    UINT cIcons;
} EMU_RESOURCES;

#define EMU_RESOURCES_EXPORT "EmuModuleResources"
typedef const EMU_RESOURCES *(*EMU_RESOURCES_PROC)(void);

#ifdef __cplusplus
extern "C" {
#endif

BOOL EmuRegisterResources(HINSTANCE hInstance, const EMU_RESOURCES *pResources);

// The user-interface language string resources are taken in (default
// MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)). A string is taken in the
// exact language, else in the same primary language, else the neutral
// entry, else the English one, else the first entry with that id.
void EmuSetUiLanguage(LANGID wLanguage);
LANGID EmuGetUiLanguage(void);

// ---- message boxes ---------------------------------------------------------------------
// Every MessageBoxA is recorded as a person would have seen it: the text,
// the caption shown (the system's "Error" when none is given) and the flags.
// Strings stay valid until EmuClearMessageBoxes or EmuUiReset.
typedef struct EMU_MESSAGEBOX {
    HWND hWnd;
    LPCSTR pszText;
    LPCSTR pszCaption;
    UINT uType;
} EMU_MESSAGEBOX;

UINT EmuMessageBoxCount(void);
BOOL EmuGetMessageBox(UINT index, EMU_MESSAGEBOX *pBox);
void EmuClearMessageBoxes(void);

// The person's answer. Without a handler (or when it returns 0) a box is
// answered with its first button (IDOK, IDABORT, IDYES or IDRETRY).
typedef int (*EMU_MESSAGEBOX_HANDLER)(const EMU_MESSAGEBOX *pBox, void *pContext);
void EmuSetMessageBoxHandler(EMU_MESSAGEBOX_HANDLER pfn, void *pContext);

// ---- broadcasts ------------------------------------------------------------------------------
// Every message sent or posted to HWND_BROADCAST, in order. pszText holds a
// copy of the string of WM_WININICHANGE (NULL when lParam was 0 or for other
// messages). Strings stay valid until EmuClearBroadcasts or EmuUiReset.
typedef struct EMU_BROADCAST {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LPCSTR pszText;
} EMU_BROADCAST;

UINT EmuBroadcastCount(void);
BOOL EmuGetBroadcast(UINT index, EMU_BROADCAST *pBroadcast);
void EmuClearBroadcasts(void);

// ---- windows for tests ---------------------------------------------------------------------------
// A visible top-level dialog window (class "#32770") without a procedure of
// its own, and controls on it by id: "LISTBOX", "EDIT", "BUTTON", "STATIC"
// or any registered class. The control is created WS_CHILD | dwStyle.
HWND EmuCreateTestDialog(LPCSTR pszCaption);
HWND EmuAddControl(HWND hDlg, LPCSTR pszClass, int id, LPCSTR pszText, DWORD dwStyle);

// Whether drawing of a window is on (WM_SETREDRAW; on when created).
BOOL EmuIsRedrawEnabled(HWND hWnd);

// A click on item `index` of a list box, as a person makes it: the item is
// selected and, for a list box with LBS_NOTIFY, the parent gets
// WM_COMMAND LBN_SELCHANGE. FALSE (nothing happens) when the list box is
// disabled or has no such item.
BOOL EmuSelectListItem(HWND hList, int index);

// ---- screen ---------------------------------------------------------------------------------
// The values GetSystemMetrics reports (defaults: a 1024 x 768 screen with
// the classic metrics: caption 19, dialog frame 3, border 1, frame 4,
// scroll bars 16, icons 32 and 16). Lets tests try unusual screens.
void EmuSetSystemMetric(int nIndex, int nValue);

// Called by GetMessageA when the queue is empty, to let a test or a front
// end supply the next input. When it returns FALSE (or there is no handler)
// and the queue is still empty, GetMessageA ends the loop as WM_QUIT with 0.
typedef BOOL (*EMU_IDLE_HANDLER)(void *pContext);
void EmuSetIdleHandler(EMU_IDLE_HANDLER pfn, void *pContext);

// ---- faults -------------------------------------------------------------------------------------
// EmuUiFailAfter(f, n, count): after n more successful calls of the kind f
// the next `count` calls fail (-1: every later call). LoadStringA then finds
// no string (0, ERROR_RESOURCE_NAME_NOT_FOUND); a list box refuses a new
// string with LB_ERRSPACE.
typedef enum EmuUiFault {
    EMU_UI_FAULT_LOADSTRING = 0,
    EMU_UI_FAULT_LISTBOX_ADD,
    EMU_UI_FAULT_COUNT_
} EmuUiFault;
void EmuUiFailAfter(EmuUiFault fault, int nSucceed, int count);

// Destroys every window, forgets the classes registered by programs, the
// queue, the records, the faults, the handlers and the bound resources, and
// sets the language and the system metrics back to the defaults.
void EmuUiReset(void);

#ifdef __cplusplus
}
#endif
