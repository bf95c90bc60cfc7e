// Screen metrics and window geometry of the headless window system. Nothing
// is drawn, but windows keep their rectangles, so that programs can size,
// move and centre them as on a screen.
#include <map>

#include "ui_internal.h"

namespace ui {
namespace {

// The classic metrics of a 1024 x 768 screen at 96 dots per inch.
const std::map<int, int> kDefaultMetrics = {
    {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16},
    {SM_CYCAPTION, 19},  {SM_CXBORDER, 1},   {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},  {SM_CXICON, 32},    {SM_CYICON, 32},    {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},   {SM_CXFRAME, 4},    {SM_CYFRAME, 4},    {SM_CXSMICON, 16},
    {SM_CYSMICON, 16},
};

std::map<int, int> g_metrics = kDefaultMetrics;

// Screen position of the client area's upper-left corner.
POINT ClientOrigin(const Window *w)
{
    POINT pt{0, 0};
    for (; w; w = FindWindowRec(w->parent)) {
        RECT in = NonClientInsets(w);
        pt.x += w->rc.left + in.left;
        pt.y += w->rc.top + in.top;
    }
    return pt;
}

} // namespace

void ResetMetrics()
{
    g_metrics = kDefaultMetrics;
}

// Frame widths: a dialog frame for WS_DLGFRAME (part of WS_CAPTION) and for
// dialogs with DS_MODALFRAME, a sizing frame for WS_THICKFRAME, a line for
// WS_BORDER; the caption on top for WS_CAPTION, and the vertical scroll bar
// of WS_VSCROLL on the right. DS_ styles count for dialog windows only, as
// controls use the same low style bits for their own meanings.
RECT NonClientInsets(const Window *w)
{
    RECT in{0, 0, 0, 0};
    if (!w) {
        return in;
    }
    int fx = 0, fy = 0;
    if (w->style & WS_THICKFRAME) {
        fx = GetSystemMetrics(SM_CXFRAME);
        fy = GetSystemMetrics(SM_CYFRAME);
    } else if ((w->style & WS_DLGFRAME) || (w->dialog && (w->style & DS_MODALFRAME))) {
        fx = GetSystemMetrics(SM_CXDLGFRAME);
        fy = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (w->style & WS_BORDER) {
        fx = GetSystemMetrics(SM_CXBORDER);
        fy = GetSystemMetrics(SM_CYBORDER);
    }
    in.left = in.right = fx;
    in.top = in.bottom = fy;
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        in.top += GetSystemMetrics(SM_CYCAPTION);
    }
    if (w->style & WS_VSCROLL) {
        in.right += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (w->style & WS_HSCROLL) {
        in.bottom += GetSystemMetrics(SM_CYHSCROLL);
    }
    return in;
}

} // namespace ui

using namespace ui;

void EmuSetSystemMetric(int nIndex, int nValue)
{
    g_metrics[nIndex] = nValue;
}

int WINAPI GetSystemMetrics(int nIndex)
{
    auto it = g_metrics.find(nIndex);
    return it == g_metrics.end() ? 0 : it->second;
}

BOOL WINAPI IsRectEmpty(const RECT *lprc)
{
    return lprc == nullptr || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window *w = FindWindowRec(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT in = NonClientInsets(w);
    LONG cx = (w->rc.right - w->rc.left) - in.left - in.right;
    LONG cy = (w->rc.bottom - w->rc.top) - in.top - in.bottom;
    *lpRect = RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Window *w = FindWindowRec(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT org = ClientOrigin(FindWindowRec(w->parent));
    *lpRect = RECT{w->rc.left + org.x, w->rc.top + org.y, w->rc.right + org.x, w->rc.bottom + org.y};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    Window *w = FindWindowRec(hWnd);
    if (!w || !lpPoint) {
        return FALSE;
    }
    POINT org = ClientOrigin(w);
    lpPoint->x += org.x;
    lpPoint->y += org.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    Window *w = FindWindowRec(hWnd);
    if (!w || !lpPoint) {
        return FALSE;
    }
    POINT org = ClientOrigin(w);
    lpPoint->x -= org.x;
    lpPoint->y -= org.y;
    return TRUE;
}

// Moves and sizes a window (there is no z-order to keep). The window hears
// WM_MOVE with its client area's new position and WM_SIZE with its new
// client size, when they change.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT old = w->rc;
    RECT rc = old;
    if (!(uFlags & SWP_NOMOVE)) {
        rc.right += X - rc.left;
        rc.bottom += Y - rc.top;
        rc.left = X;
        rc.top = Y;
    }
    if (!(uFlags & SWP_NOSIZE)) {
        rc.right = rc.left + (cx > 0 ? cx : 0);
        rc.bottom = rc.top + (cy > 0 ? cy : 0);
    }
    w->rc = rc;
    if (rc.left != old.left || rc.top != old.top) {
        RECT in = NonClientInsets(w);
        SendMessageA(hWnd, WM_MOVE, 0, MAKELONG(WORD(rc.left + in.left), WORD(rc.top + in.top)));
    }
    if ((w = FindWindowRec(hWnd)) != nullptr &&
        (rc.right - rc.left != old.right - old.left || rc.bottom - rc.top != old.bottom - old.top)) {
        RECT client;
        GetClientRect(hWnd, &client);
        SendMessageA(hWnd, WM_SIZE, 0, MAKELONG(WORD(client.right), WORD(client.bottom)));
    }
    if (FindWindowRec(hWnd)) {
        if (uFlags & SWP_SHOWWINDOW) {
            ShowWindow(hWnd, SW_SHOWNA);
        } else if (uFlags & SWP_HIDEWINDOW) {
            ShowWindow(hWnd, SW_HIDE);
        }
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI IsIconic(HWND hWnd)
{
    Window *w = FindWindowRec(hWnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}
