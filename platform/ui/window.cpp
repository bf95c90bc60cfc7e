// Windows, classes, messages and the message queue of the headless window
// system.
#include <algorithm>
#include <cstring>
#include <deque>

#include "ui_internal.h"

namespace ui {
namespace {

// Class names are lowered only for A to Z, so class lookup folds ASCII letters and nothing else.
std::map<std::string, WndClass> g_classes; // key: class name in lower case
// Owns every Window record. Handles start at 0x10010 and step by 4, so iterating the map visits
// windows in creation order.
std::map<uintptr_t, std::unique_ptr<Window>> g_windows;
uintptr_t g_nextHandle = 0x10010;
HWND g_focus = nullptr;
// Posted messages in FIFO order. A quit request is kept apart in g_quitPending, so WM_QUIT is
// handed out only after every matching queued message.
std::deque<MSG> g_queue;
bool g_quitPending = false;
int g_quitCode = 0;
// Called by GetMessageA when nothing matches. A false return ends the message loop.
EMU_IDLE_HANDLER g_idle = nullptr;
void *g_idleContext = nullptr;

std::string Lower(const char *s)
{
    std::string r(s ? s : "");
    for (auto &c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return r;
}

// Adds the built-in classes lazily. The presence of "listbox" marks that they exist, so later
// calls return at once; ResetWindows keeps system classes, so the marker survives a reset. Class
// lookups call this first, so registering a name such as "Edit" collides with the built-in class.
void EnsureSystemClasses()
{
    if (g_classes.count("listbox")) {
        return;
    }
    struct {
        const char *name;
        WNDPROC proc;
        int cbWndExtra;
    } const builtin[] = {
        {"LISTBOX", ListBoxProc, 0}, {"EDIT", EditProc, 0},
        {"BUTTON", ButtonProc, 0},   {"STATIC", StaticProc, 0},
        {"#32770", DialogClassProc, DLGWINDOWEXTRA},
    };
    for (const auto &b : builtin) {
        WndClass c;
        c.name = b.name;
        c.proc = b.proc;
        c.cbWndExtra = b.cbWndExtra;
        c.system = true;
        g_classes[Lower(b.name)] = c;
    }
}

// The walk starts at hChild itself, so a window counts as its own descendant. Disabling or
// destroying the focused window therefore clears focus as well.
bool IsDescendant(HWND hChild, HWND hAncestor)
{
    for (Window *w = FindWindowRec(hChild); w; w = FindWindowRec(w->parent)) {
        if (w->hWnd == hAncestor) {
            return true;
        }
    }
    return false;
}

// A null hWnd matches any window, and a 0 to 0 filter matches any message. Otherwise the range is
// inclusive, so lo equal to hi selects that single message.
bool Matches(const MSG &m, HWND hWnd, UINT lo, UINT hi)
{
    if (hWnd && m.hwnd != hWnd) {
        return false;
    }
    if (lo == 0 && hi == 0) {
        return true;
    }
    return m.message >= lo && m.message <= hi;
}

// Returns the first matching message in posting order. A pending quit is returned only when no
// queued message matches, whatever the filter is. Peeking without removal leaves both the message
// and the quit pending.
bool TakeMessage(LPMSG pMsg, HWND hWnd, UINT lo, UINT hi, bool remove)
{
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (Matches(*it, hWnd, lo, hi)) {
            *pMsg = *it;
            if (remove) {
                g_queue.erase(it);
            }
            return true;
        }
    }
    if (g_quitPending) {
        *pMsg = MSG{};
        pMsg->message = WM_QUIT;
        pMsg->wParam = WPARAM(g_quitCode);
        if (remove) {
            g_quitPending = false;
        }
        return true;
    }
    return false;
}

// A slot must fit inside the window's extra bytes. With 8 extra bytes and an 8-byte LONG_PTR,
// index 0 passes and index 4 fails because 4 + 8 > 8. Callers only test the result for null and
// move bytes with memcpy.
LONG_PTR *ExtraSlot(Window *w, int nIndex, size_t cb)
{
    if (nIndex < 0 || size_t(nIndex) + cb > w->extra.size()) {
        return nullptr;
    }
    return reinterpret_cast<LONG_PTR *>(w->extra.data() + nIndex);
}

} // namespace

Window *FindWindowRec(HWND hWnd)
{
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hWnd));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Searches direct children only, in the order they were added, and returns the first that has the
// id. Handles that no longer resolve are skipped.
HWND ChildById(const Window *w, int id)
{
    for (HWND k : w->children) {
        Window *c = FindWindowRec(k);
        if (c && c->id == id) {
            return k;
        }
    }
    return nullptr;
}

const WndClass *FindClassRec(const char *name)
{
    EnsureSystemClasses();
    auto it = g_classes.find(Lower(name));
    return it == g_classes.end() ? nullptr : &it->second;
}

// Windows already in DestroyWindow are left out, so broadcasts do not reach a window that is being
// torn down.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> r;
    for (auto &[key, w] : g_windows) {
        if (!w->parent && !w->destroying) {
            r.push_back(w->hWnd);
        }
    }
    return r;
}

// Records are freed without WM_DESTROY or WM_NCDESTROY. Registered classes are dropped while
// built-in ones stay, so EnsureSystemClasses sees its marker and does not rebuild them.
void ResetWindows()
{
    g_windows.clear();
    for (auto it = g_classes.begin(); it != g_classes.end();) {
        it = it->second.system ? std::next(it) : g_classes.erase(it);
    }
    g_focus = nullptr;
    g_queue.clear();
    g_quitPending = false;
    g_quitCode = 0;
    g_idle = nullptr;
    g_idleContext = nullptr;
}

// fold maps lower case to upper case: a to z and 0xE0 to 0xFE, except 0xF7, move down by 0x20. The
// result is the difference of the first differing folded bytes, or 0 at a shared end. For "abc"
// against "ABD" that is 'C' minus 'D', which is -1.
int CompareNoCase(const char *a, const char *b)
{
    auto fold = [](unsigned char c) -> unsigned {
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            return c - 0x20u;
        }
        return c;
    };
    a = a ? a : "";
    b = b ? b : "";
    for (;; ++a, ++b) {
        unsigned ca = fold(static_cast<unsigned char>(*a));
        unsigned cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb || !ca) {
            return int(ca) - int(cb);
        }
    }
}

// The text is cut to the prefix length and then compared. For example, "Listbox1" with "LIST"
// gives "List", which equals "LIST", so the result is true. A text shorter than a non-empty prefix
// compares unequal, and an empty prefix always matches.
bool PrefixNoCase(const char *text, const char *prefix)
{
    size_t n = std::strlen(prefix ? prefix : "");
    std::string head(text ? text : "");
    head = head.substr(0, n);
    return CompareNoCase(head.c_str(), prefix) == 0;
}

} // namespace ui

using namespace ui;

// ---- classes and windows -------------------------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA *lpWndClass)
{
    EnsureSystemClasses();
    // A class must have a name and a window procedure, and a non-negative cbWndExtra.
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc || lpWndClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = Lower(lpWndClass->lpszClassName);
    if (g_classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WndClass c;
    c.name = lpWndClass->lpszClassName;
    c.proc = lpWndClass->lpfnWndProc;
    c.cbWndExtra = lpWndClass->cbWndExtra;
    c.hInstance = lpWndClass->hInstance;
    c.style = lpWndClass->style;
    c.cbClsExtra = lpWndClass->cbClsExtra;
    c.hIcon = lpWndClass->hIcon;
    c.hCursor = lpWndClass->hCursor;
    c.hbrBackground = lpWndClass->hbrBackground;
    // A menu given as an integer resource is stored as an empty name.
    c.menuName = IS_INTRESOURCE(lpWndClass->lpszMenuName) ? "" : lpWndClass->lpszMenuName;
    g_classes[key] = c;
    // The atom is derived from the number of classes, built-ins included. The first class
    // registered after the five built-ins gives 0xC006.
    return ATOM(0xC000 + g_classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance)
{
    auto it = g_classes.find(Lower(lpClassName));
    // Built-in classes cannot be unregistered; they report the same error as an unknown name.
    if (it == g_classes.end() || it->second.system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    g_classes.erase(it);
    return TRUE;
}

// The record is inserted into the table and into the parent's child list before WM_NCCREATE. This
// lets handlers use the handle and FindWindowRec while the window is being created.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam)
{
    EnsureSystemClasses();
    auto cls = g_classes.find(Lower(lpClassName));
    if (cls == g_classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window *parent = nullptr;
    if (hWndParent) {
        parent = FindWindowRec(hWndParent);
        if (!parent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    auto w = std::make_unique<Window>();
    w->hWnd = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    w->className = cls->second.name;
    w->proc = cls->second.proc;
    w->hInstance = hInstance;
    w->parent = hWndParent;
    w->text = lpWindowName ? lpWindowName : "";
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    // The control ID comes from hMenu only for WS_CHILD windows; any other window gets id 0.
    w->id = (dwStyle & WS_CHILD) ? int(reinterpret_cast<INT_PTR>(hMenu)) : 0;
    w->extra.assign(size_t(cls->second.cbWndExtra), 0);
    // CW_USEDEFAULT becomes position 0. CW_USEDEFAULT and negative sizes become 0 width or height.
    // A child's rectangle is kept relative to its parent's client area.
    w->rc.left = X == CW_USEDEFAULT ? 0 : X;
    w->rc.top = Y == CW_USEDEFAULT ? 0 : Y;
    w->rc.right = w->rc.left + (nWidth == CW_USEDEFAULT || nWidth < 0 ? 0 : nWidth);
    w->rc.bottom = w->rc.top + (nHeight == CW_USEDEFAULT || nHeight < 0 ? 0 : nHeight);
    HWND h = w->hWnd;
    g_windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    if (parent) {
        parent->children.push_back(h);
    }

    CREATESTRUCTA cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.x = X;
    cs.y = Y;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    // Creation is aborted when WM_NCCREATE returns 0 or WM_CREATE returns -1. DestroyWindow then
    // sends the destroy messages and removes the record and its children.
    if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A handler may destroy the window during creation, in which case the caller gets NULL.
    return FindWindowRec(h) ? h : nullptr;
}

// The steps run in order: mark the window, drop focus inside it, send WM_DESTROY, destroy the
// children depth-first, send WM_NCDESTROY, then unlink and free it. The destroying flag turns a
// nested DestroyWindow on the same handle into a failure. The record is looked up again after each
// send because a handler may remove it.
BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->destroying = true;
    if (g_focus && IsDescendant(g_focus, hWnd)) {
        g_focus = nullptr;
    }
    SendMessageA(hWnd, WM_DESTROY, 0, 0);
    if ((w = FindWindowRec(hWnd)) != nullptr) {
        // The child list is copied because each child's destruction erases itself from
        // w->children.
        std::vector<HWND> kids = w->children;
        for (HWND k : kids) {
            DestroyWindow(k);
        }
    }
    SendMessageA(hWnd, WM_NCDESTROY, 0, 0);
    w = FindWindowRec(hWnd);
    if (!w) {
        return TRUE;
    }
    if (Window *p = FindWindowRec(w->parent)) {
        auto &c = p->children;
        c.erase(std::remove(c.begin(), c.end(), hWnd), c.end());
    }
    // Queued messages for this handle are dropped, so a later GetMessageA never dispatches to it.
    for (auto it = g_queue.begin(); it != g_queue.end();) {
        it = it->hwnd == hWnd ? g_queue.erase(it) : std::next(it);
    }
    g_windows.erase(reinterpret_cast<uintptr_t>(hWnd));
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    return FindWindowRec(hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    return w ? w->parent : nullptr;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    Window *d = FindWindowRec(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (HWND h = ChildById(d, nIDDlgItem)) {
        return h;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    return w ? w->id : 0;
}

// The named negative indexes map to record fields. Any other index, including a non-negative one,
// reads a LONG_PTR from the cbWndExtra bytes.
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->hInstance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    }
    LONG_PTR v = 0;
    if (!ExtraSlot(w, nIndex, sizeof v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The old value is read before the write. For GWLP_HWNDPARENT the parent is not changed and
    // the old value is only returned.
    LONG_PTR old = GetWindowLongPtrA(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(dwNewLong); return old;
    case GWLP_HINSTANCE: w->hInstance = reinterpret_cast<HINSTANCE>(dwNewLong); return old;
    case GWLP_HWNDPARENT: return old;
    case GWL_ID: w->id = int(dwNewLong); return old;
    case GWL_STYLE: w->style = DWORD(dwNewLong); return old;
    case GWL_EXSTYLE: w->exStyle = DWORD(dwNewLong); return old;
    case GWLP_USERDATA: w->userData = dwNewLong; return old;
    }
    if (!ExtraSlot(w, nIndex, sizeof dwNewLong)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    return old;
}

// A non-negative index reads a 4-byte LONG straight from the extra bytes. A negative index goes
// through the pointer-sized version and is truncated to LONG.
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex)
{
    Window *w = FindWindowRec(hWnd);
    if (w && nIndex >= 0) {
        LONG v = 0;
        if (size_t(nIndex) + sizeof v > w->extra.size()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    return LONG(GetWindowLongPtrA(hWnd, nIndex));
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong)
{
    Window *w = FindWindowRec(hWnd);
    if (w && nIndex >= 0) {
        // The old value is read before the bounds test. On an out-of-range index, GetWindowLongA
        // has already set ERROR_INVALID_PARAMETER.
        LONG old = GetWindowLongA(hWnd, nIndex);
        if (size_t(nIndex) + sizeof dwNewLong > w->extra.size()) {
            return 0;
        }
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return old;
    }
    return LONG(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

// ---- messages --------------------------------------------------------------------------------

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Only the messages listed below get default handling; every other message returns 0.
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        return 0;
    }
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) {
            return 0;
        }
        char *out = reinterpret_cast<char *>(lParam);
        // wParam is the buffer size including the terminator. With wParam 4 and the text "Hello",
        // the buffer gets "Hel" and the result is 3.
        size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    case WM_SETREDRAW:
        w->redraw = wParam != 0;
        return 0;
    // SC_CLOSE goes through WM_CLOSE rather than straight to DestroyWindow, so a window procedure
    // can refuse the close.
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before it is matched.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        }
        return 0;
    }
    return 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A broadcast is logged once and then sent to each top-level window, and it always returns 0.
    // The window list is taken before any send, so windows created or destroyed by handlers do not
    // disturb the loop.
    if (hWnd == HWND_BROADCAST) {
        RecordBroadcast(Msg, wParam, lParam);
        for (HWND h : TopLevelWindows()) {
            SendMessageA(h, Msg, wParam, lParam);
        }
        return 0;
    }
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The procedure is called directly on the caller's thread, so nested sends run before this
    // call returns.
    WNDPROC proc = w->proc;
    return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SendMessageA(h, Msg, wParam, lParam) : 0;
}

// Windows of this process all belong to the one thread, so a notification
// is delivered at once, like a sent message.
BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd != HWND_BROADCAST && !FindWindowRec(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SendMessageA(hWnd, Msg, wParam, lParam);
    return TRUE;
}

// A broadcast posts one message per current top-level window and is logged once, here rather than
// by each posting.
BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        RecordBroadcast(Msg, wParam, lParam);
        for (HWND h : TopLevelWindows()) {
            PostMessageA(h, Msg, wParam, lParam);
        }
        return TRUE;
    }
    // A null hWnd is accepted and queued as a message with no window; DispatchMessageA ignores
    // such messages.
    if (hWnd && !FindWindowRec(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    g_queue.push_back(m);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    // Posting quit again only replaces the exit code; WM_QUIT is still delivered once, by the
    // first call that removes it.
    g_quitPending = true;
    g_quitCode = nExitCode;
}

// Returns -1 for a null MSG, FALSE for WM_QUIT and TRUE otherwise. When nothing matches, the idle
// handler may post messages and return true to be asked again.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        if (TakeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        // No more input on a headless machine: the loop ends.
        if (!g_idle || !g_idle(g_idleContext)) {
            *lpMsg = MSG{};
            lpMsg->message = WM_QUIT;
            return FALSE;
        }
    }
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg) {
        return FALSE;
    }
    // A pending quit is reported here too, and PM_REMOVE consumes it.
    return TakeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG *lpMsg)
{
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG *lpMsg)
{
    // Messages posted with no window are not dispatched, and 0 is returned.
    if (!lpMsg || !lpMsg->hwnd) {
        return 0;
    }
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// ---- window state -------------------------------------------------------------------------------

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    // Any command other than SW_HIDE shows the window. The three minimise commands set
    // WS_MINIMIZE, while SW_RESTORE and SW_SHOWNORMAL clear it. WM_SHOWWINDOW is sent only when
    // visibility changes, and the result is the previous visibility.
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool was = (w->style & WS_VISIBLE) != 0;
    bool now = nCmdShow != SW_HIDE;
    if (now) {
        w->style |= WS_VISIBLE;
    } else {
        w->style &= ~DWORD(WS_VISIBLE);
    }
    if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE) {
        w->style |= WS_MINIMIZE;
    } else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) {
        w->style &= ~DWORD(WS_MINIMIZE);
    }
    if (was != now) {
        SendMessageA(hWnd, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
    }
    return was ? TRUE : FALSE;
}

// The window and every ancestor must carry WS_VISIBLE; a hidden parent hides all of its children.
BOOL WINAPI IsWindowVisible(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        return FALSE;
    }
    for (; w; w = FindWindowRec(w->parent)) {
        if (!(w->style & WS_VISIBLE)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd)
{
    return FindWindowRec(hWnd) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call. Disabling drops focus held by the
// window or any of its descendants. WM_ENABLE goes out only on a change: disabling an enabled
// window compares false against true and sends it.
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable) {
        w->style &= ~DWORD(WS_DISABLED);
    } else {
        w->style |= WS_DISABLED;
        if (g_focus && IsDescendant(g_focus, hWnd)) {
            SetFocus(nullptr);
        }
    }
    if (wasDisabled != !bEnable) {
        SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// g_focus changes before any message is sent, so handlers already see the new focus. The old
// window gets WM_KILLFOCUS only if it still exists. Setting the same handle again sends nothing.
HWND WINAPI SetFocus(HWND hWnd)
{
    if (hWnd && !FindWindowRec(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = g_focus;
    if (old == hWnd) {
        return old;
    }
    g_focus = hWnd;
    if (old && FindWindowRec(old)) {
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    if (hWnd) {
        SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetFocus(void)
{
    return g_focus;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString)
{
    if (!FindWindowRec(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0) {
        return 0;
    }
    // The buffer is emptied first, so a bad handle leaves an empty string behind.
    lpString[0] = '\0';
    if (!FindWindowRec(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return int(SendMessageA(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthA(HWND hWnd)
{
    return FindWindowRec(hWnd) ? int(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowTextA(h, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h) {
        // Even a missing control leaves an empty string in a usable buffer.
        if (lpString && cchMax > 0) {
            lpString[0] = '\0';
        }
        return 0;
    }
    return UINT(GetWindowTextA(h, lpString, cchMax));
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    if (!h) {
        return FALSE;
    }
    SendMessageA(h, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    return h ? UINT(SendMessageA(h, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    if (!FindWindowRec(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Every ID in the inclusive range that names a control is checked or unchecked; IDs with no
    // control are skipped. If the first ID is larger than the last, nothing changes.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (HWND h = GetDlgItem(hDlg, id)) {
            SendMessageA(h, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    return TRUE;
}

// ---- emulation controls -------------------------------------------------------------------------

HWND EmuCreateTestDialog(LPCSTR pszCaption)
{
    // A visible dialog-class window of zero size with a caption, not built from a template.
    return CreateWindowExA(0, "#32770", pszCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr, nullptr);
}

HWND EmuAddControl(HWND hDlg, LPCSTR pszClass, int id, LPCSTR pszText, DWORD dwStyle)
{
    // WS_CHILD is always added, so the control takes id from hMenu and becomes a child of hDlg.
    return CreateWindowExA(0, pszClass, pszText, WS_CHILD | dwStyle, 0, 0, 0, 0, hDlg,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
}

BOOL EmuIsRedrawEnabled(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    return w && w->redraw ? TRUE : FALSE;
}

void EmuSetIdleHandler(EMU_IDLE_HANDLER pfn, void *pContext)
{
    g_idle = pfn;
    g_idleContext = pContext;
}

void EmuUiReset(void)
{
    // Windows, dialog state, message box and broadcast records, faults, bound resources and the UI
    // language are all reset by these calls.
    ResetWindows();
    ResetDialogs();
    ResetRecords();
    ResetResources();
}
