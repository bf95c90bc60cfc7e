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

// Case-blind compare of ANSI text (code page 1252 letters fold as ASCII
// and the Latin-1 letters above 0xC0).
int CompareNoCase(const char *a, const char *b);
bool PrefixNoCase(const char *text, const char *prefix);

} // namespace ui
