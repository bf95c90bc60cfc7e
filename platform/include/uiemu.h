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

typedef struct EMU_RESOURCES {
    DWORD cbSize;     // sizeof(EMU_RESOURCES): later fields are added at the end
    const EMU_STRING_RESOURCE *pStrings;
    UINT cStrings;
    const void *pDialogs; // dialog templates (not used yet; NULL)
    UINT cDialogs;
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
// sets the language back to the default.
void EmuUiReset(void);

#ifdef __cplusplus
}
#endif
