// The built-in controls: list box, edit control, button and static text.
// They keep their state in the window record and answer the documented
// messages; user actions arrive as messages too (WM_CHAR for typing,
// BM_CLICK for a click).
#include <algorithm>
#include <cstring>

#include "ui_internal.h"

namespace ui {
namespace {

const char *Text(LPARAM lParam)
{
    return lParam ? reinterpret_cast<const char *>(lParam) : "";
}

void NotifyParent(Window *w, WORD code)
{
    if (w->parent) {
        SendMessageA(w->parent, WM_COMMAND, WPARAM(MAKELONG(WORD(w->id), code)), reinterpret_cast<LPARAM>(w->hWnd));
    }
}

LRESULT InsertItem(Window *w, int index, const char *text)
{
    if (FaultHit(EMU_UI_FAULT_LISTBOX_ADD)) {
        return LB_ERRSPACE;
    }
    int count = int(w->items.size());
    if (index < 0 || index > count) {
        index = count;
    }
    w->items.insert(w->items.begin() + index, ListItem{text, 0});
    if (w->curSel >= index) {
        ++w->curSel;
    }
    return index;
}

LRESULT FindItem(Window *w, WPARAM wStart, const char *text, bool exact)
{
    int count = int(w->items.size());
    int start = int(INT_PTR(wStart));
    if (start < -1 || start >= count) {
        start = -1;
    }
    for (int k = 1; k <= count; ++k) {
        int i = (start + k) % count;
        const char *item = w->items[size_t(i)].text.c_str();
        if (exact ? CompareNoCase(item, text) == 0 : PrefixNoCase(item, text)) {
            return i;
        }
    }
    return LB_ERR;
}

} // namespace

LRESULT CALLBACK ListBoxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        return LB_ERR;
    }
    int count = int(w->items.size());
    int index = int(INT_PTR(wParam));
    bool inRange = index >= 0 && index < count;
    switch (msg) {
    case LB_ADDSTRING: {
        const char *text = Text(lParam);
        int at = count;
        if (w->style & LBS_SORT) {
            at = 0;
            while (at < count && CompareNoCase(w->items[size_t(at)].text.c_str(), text) <= 0) {
                ++at;
            }
        }
        return InsertItem(w, at, text);
    }
    case LB_INSERTSTRING:
        if (index < -1 || index > count) {
            return LB_ERR;
        }
        return InsertItem(w, index, Text(lParam));
    case LB_DELETESTRING:
        if (!inRange) {
            return LB_ERR;
        }
        w->items.erase(w->items.begin() + index);
        if (w->curSel == index) {
            w->curSel = -1;
        } else if (w->curSel > index) {
            --w->curSel;
        }
        return LRESULT(w->items.size());
    case LB_RESETCONTENT:
        w->items.clear();
        w->curSel = -1;
        return 0;
    case LB_SETCURSEL:
        if (index == -1) {
            w->curSel = -1;
            return LB_ERR;
        }
        if (!inRange) {
            return LB_ERR;
        }
        w->curSel = index;
        return index;
    case LB_GETCURSEL:
        return w->curSel >= 0 ? w->curSel : LB_ERR;
    case LB_GETSEL:
        return inRange ? (index == w->curSel ? 1 : 0) : LB_ERR;
    case LB_GETTEXT: {
        if (!inRange || !lParam) {
            return LB_ERR;
        }
        const std::string &t = w->items[size_t(index)].text;
        std::memcpy(reinterpret_cast<char *>(lParam), t.c_str(), t.size() + 1);
        return LRESULT(t.size());
    }
    case LB_GETTEXTLEN:
        return inRange ? LRESULT(w->items[size_t(index)].text.size()) : LB_ERR;
    case LB_GETCOUNT:
        return count;
    case LB_FINDSTRING:
        return FindItem(w, wParam, Text(lParam), false);
    case LB_FINDSTRINGEXACT:
        return FindItem(w, wParam, Text(lParam), true);
    case LB_SELECTSTRING: {
        LRESULT i = FindItem(w, wParam, Text(lParam), false);
        if (i != LB_ERR) {
            w->curSel = int(i);
        }
        return i;
    }
    case LB_GETITEMDATA:
        return inRange ? w->items[size_t(index)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!inRange) {
            return LB_ERR;
        }
        w->items[size_t(index)].data = lParam;
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        return 0;
    }
    DWORD len = DWORD(w->text.size());
    switch (msg) {
    case WM_SETTEXT:
        w->text = Text(lParam);
        w->selStart = w->selEnd = 0;
        return TRUE;
    case EM_SETSEL: {
        LONG start = LONG(INT_PTR(wParam));
        LONG end = LONG(lParam);
        if (start == -1) { // no selection: keep the caret
            w->selStart = w->selEnd;
            return 0;
        }
        DWORD s = start < 0 ? len : std::min(DWORD(start), len);
        DWORD e = end < 0 ? len : std::min(DWORD(end), len);
        w->selStart = std::min(s, e);
        w->selEnd = std::max(s, e);
        return 0;
    }
    case EM_GETSEL:
        if (wParam) {
            *reinterpret_cast<DWORD *>(wParam) = w->selStart;
        }
        if (lParam) {
            *reinterpret_cast<DWORD *>(lParam) = w->selEnd;
        }
        return (w->selStart > 0xFFFF || w->selEnd > 0xFFFF) ? -1 : MAKELONG(w->selStart, w->selEnd);
    case EM_LIMITTEXT:
        w->limit = wParam ? DWORD(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return w->limit;
    case EM_SETREADONLY:
        if (wParam) {
            w->style |= ES_READONLY;
        } else {
            w->style &= ~DWORD(ES_READONLY);
        }
        return TRUE;
    case WM_CHAR: {
        // Typing replaces the selection; backspace removes it or the
        // character before the caret.
        if ((w->style & ES_READONLY) || (w->style & WS_DISABLED)) {
            return 0;
        }
        char c = char(wParam);
        std::string &t = w->text;
        if (c == '\b') {
            if (w->selStart == w->selEnd && w->selStart > 0) {
                --w->selStart;
            }
            t.erase(w->selStart, w->selEnd - w->selStart);
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            if (len - (w->selEnd - w->selStart) >= w->limit) {
                return 0;
            }
            t.replace(w->selStart, w->selEnd - w->selStart, 1, c);
            ++w->selStart;
        } else {
            return 0;
        }
        w->selEnd = w->selStart;
        NotifyParent(w, EN_CHANGE);
        return 0;
    }
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window *w = FindWindowRec(hWnd);
    if (!w) {
        return 0;
    }
    switch (msg) {
    case BM_GETCHECK:
        return w->check;
    case BM_SETCHECK:
        w->check = UINT(wParam);
        return 0;
    case BM_CLICK: {
        if (w->style & WS_DISABLED) {
            return 0;
        }
        DWORD type = w->style & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX) {
            w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        } else if (type == BS_AUTO3STATE) {
            w->check = (w->check + 1) % 3;
        } else if (type == BS_AUTORADIOBUTTON) {
            // Check this button and clear the other automatic radio buttons
            // of its group (siblings from a WS_GROUP control to the next).
            if (Window *p = FindWindowRec(w->parent)) {
                size_t at = size_t(std::find(p->children.begin(), p->children.end(), hWnd) - p->children.begin());
                size_t first = at;
                while (first > 0) {
                    Window *s = FindWindowRec(p->children[first]);
                    if (s && (s->style & WS_GROUP)) {
                        break;
                    }
                    --first;
                }
                for (size_t i = first; i < p->children.size(); ++i) {
                    Window *s = FindWindowRec(p->children[i]);
                    if (!s) {
                        continue;
                    }
                    if (i > first && (s->style & WS_GROUP)) {
                        break;
                    }
                    if (s->className == w->className && (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                        s->check = s == w ? BST_CHECKED : BST_UNCHECKED;
                    }
                }
            } else {
                w->check = BST_CHECKED;
            }
        }
        NotifyParent(w, BN_CLICKED);
        return 0;
    }
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

} // namespace ui
