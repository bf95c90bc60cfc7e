// Dialogs of the headless window system: dialogs made from templates among
// a module's resources, the dialog manager's default handling and keyboard
// interface, window classes' data, icons and cursors.
#include <cstddef>
#include <cstring>
#include <map>
#include <utility>

#include "ui_internal.h"

namespace ui {
namespace {

std::map<std::pair<HINSTANCE, UINT>, HICON> g_icons; // module icons handed out
uintptr_t g_nextIcon = 0x30000;

// Handles of the system's own icons and cursors, fixed for the process.
const uintptr_t kSystemIconBase = 0x20000;
const uintptr_t kSystemCursorBase = 0x28000;

// x * num / den, rounded to the nearest integer as MulDiv does.
int MulDivRound(int x, int num, int den)
{
    long long p = (long long)x * num;
    long long h = den / 2;
    return int(p >= 0 ? (p + h) / den : (p - h) / den);
}

bool IsDescendantOf(HWND hWnd, HWND hAncestor)
{
    for (Window *w = FindWindowRec(hWnd); w; w = FindWindowRec(w->parent)) {
        if (w->hWnd == hAncestor) {
            return true;
        }
    }
    return false;
}

bool IsClass(const Window *w, const char *name)
{
    return w && CompareNoCase(w->className.c_str(), name) == 0;
}

bool IsPushButton(const Window *w)
{
    DWORD type = w ? (w->style & BS_TYPEMASK) : 0xFFFF;
    return IsClass(w, "BUTTON") && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// The template in the best language (ranked as string resources are).
const EMU_DIALOG_RESOURCE *FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpName)
{
    const EMU_RESOURCES *res = ModuleResources(hInstance);
    if (!res || !lpName || res->cbSize < offsetof(EMU_RESOURCES, cDialogs) + sizeof(UINT) || !res->pDialogs) {
        return nullptr;
    }
    const EMU_DIALOG_RESOURCE *best = nullptr;
    int bestRank = 0;
    for (UINT i = 0; i < res->cDialogs; ++i) {
        const EMU_DIALOG_RESOURCE &d = res->pDialogs[i];
        bool same = IS_INTRESOURCE(lpName) || IS_INTRESOURCE(d.pszName)
                        ? d.pszName == lpName
                        : CompareNoCase(d.pszName, lpName) == 0;
        if (!same) {
            continue;
        }
        int rank = LanguageRank(d.wLanguage);
        if (rank > bestRank) {
            best = &d;
            bestRank = rank;
        }
    }
    return best;
}

// Dialog base units of a template's font. Without DS_SETFONT the dialog
// uses the system font (GetDialogBaseUnits). An 8-point "MS Sans Serif"
// averages 6 x 13 pixels on a 96-dpi screen; other fonts and sizes are taken
// to scale with their point size.
void TemplateBaseUnits(const EMU_DIALOG_RESOURCE *t, int *pcx, int *pcy)
{
    if (!(t->dwStyle & DS_SETFONT)) {
        LONG units = GetDialogBaseUnits();
        *pcx = LOWORD(units);
        *pcy = HIWORD(units);
        return;
    }
    int points = t->wPointSize ? t->wPointSize : 8;
    *pcx = MulDivRound(points, 6, 8);
    *pcy = MulDivRound(points, 13, 8);
    if (*pcx < 1) {
        *pcx = 1;
    }
    if (*pcy < 1) {
        *pcy = 1;
    }
}

// A control that takes the focus from the keyboard: a visible, enabled tab
// stop (the dialog itself may not be shown yet).
bool TakesTab(const Window *c)
{
    return c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

HWND FirstTabStop(Window *dlg)
{
    for (HWND k : dlg->children) {
        if (TakesTab(FindWindowRec(k))) {
            return k;
        }
    }
    return nullptr;
}

// The next control after the focus that takes the Tab key, round the dialog.
void FocusNextTabStop(Window *dlg)
{
    const auto &kids = dlg->children;
    size_t n = kids.size();
    size_t at = n;
    for (size_t i = 0; i < n; ++i) {
        if (IsDescendantOf(GetFocus(), kids[i])) {
            at = i;
        }
    }
    for (size_t k = 1; k <= n; ++k) {
        size_t i = at == n ? k - 1 : (at + k) % n;
        if (TakesTab(FindWindowRec(kids[i]))) {
            SetFocus(kids[i]);
            return;
        }
    }
}

// A click on the dialog's control `id` as the keyboard makes it: WM_COMMAND
// BN_CLICKED from the control, unless the control exists and is disabled.
void ClickByKey(HWND hDlg, int id)
{
    Window *d = FindWindowRec(hDlg);
    HWND hCtl = d ? ChildById(d, id) : nullptr;
    if (hCtl && !IsWindowEnabled(hCtl)) {
        return;
    }
    SendMessageA(hDlg, WM_COMMAND, WPARAM(MAKELONG(WORD(id), BN_CLICKED)), reinterpret_cast<LPARAM>(hCtl));
}

int DefaultButtonId(HWND hDlg)
{
    LRESULT r = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
    return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
}

} // namespace

void ResetDialogs()
{
    g_icons.clear();
    g_nextIcon = 0x30000;
    ResetMetrics();
}

// Window procedure of the system dialog class "#32770".
LRESULT CALLBACK DialogClassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcA(hWnd, msg, wParam, lParam);
}

} // namespace ui

using namespace ui;

// ---- dialogs -----------------------------------------------------------------------------------

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam)
{
    const EMU_DIALOG_RESOURCE *t = FindDialogTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (hWndParent && !FindWindowRec(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    int bx = 0, by = 0;
    TemplateBaseUnits(t, &bx, &by);
    DWORD style = t->dwStyle;
    bool child = (style & WS_CHILD) != 0;

    // The template gives the client area; the window takes its frame around it.
    Window probe;
    probe.style = style;
    probe.dialog = true;
    RECT in = NonClientInsets(&probe);
    int x = MulDivRound(t->x, bx, 4);
    int y = MulDivRound(t->y, by, 8);
    int cx = MulDivRound(t->cx, bx, 4) + in.left + in.right;
    int cy = MulDivRound(t->cy, by, 8) + in.top + in.bottom;
    if (hWndParent && !child && !(style & DS_ABSALIGN)) {
        POINT pt{0, 0};
        ClientToScreen(hWndParent, &pt);
        x += pt.x;
        y += pt.y;
    }
    const char *cls = t->pszClass ? t->pszClass : "#32770";
    HWND hDlg = CreateWindowExA(t->dwExStyle, cls, t->pszCaption, style & ~DWORD(WS_VISIBLE), x, y, cx, cy,
                                child ? hWndParent : nullptr, nullptr, hInstance, nullptr);
    if (!hDlg) {
        return nullptr;
    }
    Window *w = FindWindowRec(hDlg);
    w->dialog = true;
    w->baseUnitX = bx;
    w->baseUnitY = by;
    if (w->extra.size() < size_t(DWLP_USER) + sizeof(LONG_PTR)) {
        // A dialog's own class must leave DLGWINDOWEXTRA bytes for the dialog manager.
        DestroyWindow(hDlg);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetWindowLongPtrA(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(lpDialogFunc));

    for (UINT i = 0; i < t->cItems; ++i) {
        const EMU_DIALOG_ITEM &it = t->pItems[i];
        HWND hCtl = CreateWindowExA(it.dwExStyle, it.pszClass, it.pszText, it.dwStyle | WS_CHILD,
                                    MulDivRound(it.x, bx, 4), MulDivRound(it.y, by, 8), MulDivRound(it.cx, bx, 4),
                                    MulDivRound(it.cy, by, 8), hDlg, reinterpret_cast<HMENU>(INT_PTR(it.id)),
                                    hInstance, nullptr);
        if (!hCtl) {
            DWORD err = GetLastError();
            DestroyWindow(hDlg);
            SetLastError(err);
            return nullptr;
        }
    }

    HWND hFirst = FirstTabStop(w);
    LRESULT setFocus = SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), dwInitParam);
    if (!FindWindowRec(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (setFocus && hFirst && FindWindowRec(hFirst)) {
        SetFocus(hFirst);
    }
    if (style & WS_VISIBLE) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
    }
    return hDlg;
}

// The dialog procedure sees every message first; what it leaves (FALSE)
// gets the dialog manager's handling: the close box becomes a click on
// IDCANCEL, and DM_GETDEFID/DM_SETDEFID keep the default push button.
// For windows of the dialog class that were not made from a template this
// is the ordinary default handling.
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Window *w = FindWindowRec(hDlg);
    if (!w) {
        return 0;
    }
    if (!w->dialog) {
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
    if (proc) {
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(hDlg, Msg, wParam, lParam);
        if (!FindWindowRec(hDlg) || Msg == WM_INITDIALOG) {
            return r; // for WM_INITDIALOG: whether the system sets the focus
        }
        if (r) {
            switch (Msg) {
            case 0x002E: // WM_VKEYTOITEM
            case 0x002F: // WM_CHARTOITEM
            case 0x0037: // WM_QUERYDRAGICON
            case 0x0039: // WM_COMPAREITEM
                return r;
            }
            if (Msg >= 0x0132 && Msg <= 0x0138) { // WM_CTLCOLOR...
                return r;
            }
            return GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
        }
        w = FindWindowRec(hDlg);
    }
    switch (Msg) {
    case WM_CLOSE: {
        HWND hCancel = ChildById(w, IDCANCEL);
        if (hCancel && !IsWindowEnabled(hCancel)) {
            return 0;
        }
        PostMessageA(hDlg, WM_COMMAND, WPARAM(MAKELONG(IDCANCEL, BN_CLICKED)), reinterpret_cast<LPARAM>(hCancel));
        return 0;
    }
    case DM_SETDEFID:
        w->defId = int(LOWORD(wParam));
        return TRUE;
    case DM_GETDEFID: {
        if (w->defId) {
            return MAKELONG(WORD(w->defId), DC_HASDEFID);
        }
        for (HWND k : w->children) {
            Window *c = FindWindowRec(k);
            if (IsClass(c, "BUTTON") && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                return MAKELONG(WORD(c->id), DC_HASDEFID);
            }
        }
        return 0;
    }
    }
    return DefWindowProcA(hDlg, Msg, wParam, lParam);
}

// Takes the messages meant for the dialog or one of its controls and
// handles them as the dialog's keyboard interface: Esc clicks IDCANCEL,
// Enter the focused push button or else the default button, Tab moves the
// focus to the next control that takes it, Space clicks the focused button.
// Every other message for the dialog is dispatched here.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg)
{
    Window *d = FindWindowRec(hDlg);
    if (!d || !lpMsg || !lpMsg->hwnd || !IsDescendantOf(lpMsg->hwnd, hDlg)) {
        return FALSE;
    }
    if (lpMsg->message == WM_KEYDOWN) {
        Window *focus = IsDescendantOf(GetFocus(), hDlg) ? FindWindowRec(GetFocus()) : nullptr;
        switch (lpMsg->wParam) {
        case VK_ESCAPE:
            ClickByKey(hDlg, IDCANCEL);
            return TRUE;
        case VK_RETURN:
            ClickByKey(hDlg, IsPushButton(focus) && focus->parent == hDlg ? focus->id : DefaultButtonId(hDlg));
            return TRUE;
        case VK_TAB:
            FocusNextTabStop(d);
            return TRUE;
        case VK_SPACE:
            if (IsClass(focus, "BUTTON")) {
                SendMessageA(focus->hWnd, BM_CLICK, 0, 0);
                return TRUE;
            }
            break;
        }
    }
    DispatchMessageA(lpMsg);
    return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    Window *w = FindWindowRec(hDlg);
    if (!w || !w->dialog || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    lpRect->left = MulDivRound(lpRect->left, w->baseUnitX, 4);
    lpRect->right = MulDivRound(lpRect->right, w->baseUnitX, 4);
    lpRect->top = MulDivRound(lpRect->top, w->baseUnitY, 8);
    lpRect->bottom = MulDivRound(lpRect->bottom, w->baseUnitY, 8);
    return TRUE;
}

// The system font's average character: 8 x 16 pixels.
LONG WINAPI GetDialogBaseUnits(void)
{
    return MAKELONG(8, 16);
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName)
{
    for (HWND h : TopLevelWindows()) {
        Window *w = FindWindowRec(h);
        if (lpClassName && (IS_INTRESOURCE(lpClassName) || CompareNoCase(w->className.c_str(), lpClassName) != 0)) {
            continue;
        }
        if (lpWindowName && CompareNoCase(w->text.c_str(), lpWindowName) != 0) {
            continue;
        }
        return h;
    }
    return nullptr;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass)
{
    const WndClass *c = lpClassName && !IS_INTRESOURCE(lpClassName) ? FindClassRec(lpClassName) : nullptr;
    if (!c || !lpWndClass || (!c->system && c->hInstance != hInstance)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    lpWndClass->style = c->style;
    lpWndClass->lpfnWndProc = c->proc;
    lpWndClass->cbClsExtra = c->cbClsExtra;
    lpWndClass->cbWndExtra = c->cbWndExtra;
    lpWndClass->hInstance = c->system ? nullptr : c->hInstance;
    lpWndClass->hIcon = c->hIcon;
    lpWndClass->hCursor = c->hCursor;
    lpWndClass->hbrBackground = c->hbrBackground;
    lpWndClass->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
    lpWndClass->lpszClassName = lpClassName;
    return TRUE;
}

BOOL EmuSelectListItem(HWND hList, int index)
{
    Window *w = FindWindowRec(hList);
    if (!IsClass(w, "LISTBOX") || !IsWindowEnabled(hList) || index < 0 || size_t(index) >= w->items.size()) {
        return FALSE;
    }
    SendMessageA(hList, LB_SETCURSEL, WPARAM(index), 0);
    w = FindWindowRec(hList);
    if (w && (w->style & LBS_NOTIFY) && w->parent) {
        SendMessageA(w->parent, WM_COMMAND, WPARAM(MAKELONG(WORD(w->id), LBN_SELCHANGE)),
                     reinterpret_cast<LPARAM>(hList));
    }
    return TRUE;
}

// ---- icons and cursors ----------------------------------------------------------------------

// The same icon resource always gives the same handle, as shared icons do.
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!IS_INTRESOURCE(lpIconName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    UINT id = UINT(reinterpret_cast<ULONG_PTR>(lpIconName));
    if (!hInstance) {
        if (id < 32512 || id > 32517) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HICON>(kSystemIconBase + (id - 32512) * 4);
    }
    const EMU_RESOURCES *res = ModuleResources(hInstance);
    bool found = false;
    if (res && res->cbSize >= offsetof(EMU_RESOURCES, cIcons) + sizeof(UINT) && res->pIcons) {
        for (UINT i = 0; i < res->cIcons; ++i) {
            found = found || res->pIcons[i].uID == id;
        }
    }
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto key = std::make_pair(hInstance, id);
    auto it = g_icons.find(key);
    if (it != g_icons.end()) {
        return it->second;
    }
    HICON h = reinterpret_cast<HICON>(g_nextIcon);
    g_nextIcon += 4;
    g_icons[key] = h;
    return h;
}

// Only the system's cursors exist.
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    UINT id = IS_INTRESOURCE(lpCursorName) ? UINT(reinterpret_cast<ULONG_PTR>(lpCursorName)) : 0;
    if (hInstance || id < 32512 || id > 32515) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(kSystemCursorBase + (id - 32512) * 4);
}

void WINAPI InitCommonControls(void)
{
}
