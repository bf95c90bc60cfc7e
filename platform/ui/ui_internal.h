// Shared state of the headless window system (platform/ui only).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "windows.h"
#include "uiemu.h"

namespace ui {

struct ListItem {
    std::string text;
    LONG_PTR data = 0;
};

struct WndClass {
    std::string name;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    bool system = false;
    UINT style = 0;
    int cbClsExtra = 0;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    std::string menuName;
};

struct Window {
    HWND hWnd = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    HINSTANCE hInstance = nullptr;
    HWND parent = nullptr;
    std::vector<HWND> children;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    bool redraw = true;
    bool destroying = false;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    RECT rc{};        // window rectangle: screen, or the parent's client area for a child
    // dialog window made from a template (dialog.cpp)
    bool dialog = false;
    int defId = 0;    // DM_SETDEFID; 0: the BS_DEFPUSHBUTTON control
    int baseUnitX = 0;
    int baseUnitY = 0;

    // list box
    std::vector<ListItem> items;
    int curSel = -1;
    // edit control
    DWORD selStart = 0;
    DWORD selEnd = 0;
    DWORD limit = 30000;
    // button
    UINT check = BST_UNCHECKED;
};

// Windows by handle; handles grow with creation, so the map is in creation order.
Window *FindWindowRec(HWND hWnd);
// The first child of w with the control ID id; NULL when none has it.
HWND ChildById(const Window *w, int id);
// A registered or built-in class by name (case-blind); NULL when unknown.
const WndClass *FindClassRec(const char *name);
std::vector<HWND> TopLevelWindows();

// Built-in control classes.
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);

// Records and faults (records.cpp).
bool FaultHit(EmuUiFault fault);
void RecordBroadcast(UINT message, WPARAM wParam, LPARAM lParam);
void ResetRecords();
void ResetResources();
void ResetWindows();

// Dialogs, geometry, icons (dialog.cpp, geometry.cpp).
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
void ResetDialogs();
void ResetMetrics();
// The frame a window's style gives it around its client area.
RECT NonClientInsets(const Window *w);
// The resources of a module (bound tables or its exported function) and the
// rank of a resource's language against the user-interface language: 0 is
// no match, higher is better.
const EMU_RESOURCES *ModuleResources(HINSTANCE hInstance);
int LanguageRank(LANGID wLanguage);

// Case-blind compare of ANSI text (code page 1252 letters fold as ASCII
// and the Latin-1 letters above 0xC0).
int CompareNoCase(const char *a, const char *b);
bool PrefixNoCase(const char *text, const char *prefix);

} // namespace ui
