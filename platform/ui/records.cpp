// Message boxes, the broadcast log and the faults of the window system.
#include <cstring>
#include <deque>
#include <string>

#include "ui_internal.h"

namespace ui {
namespace {

// One MessageBoxA call as it was recorded. The strings are copies, so the caller's text and
// caption buffers are not needed after the call returns.
struct BoxRecord {
    HWND hWnd;
    std::string text;
    std::string caption;
    UINT uType;
};

// hasText tells a WM_WININICHANGE whose lParam held a string apart from every other message, whose
// lParam is kept only as a number.
struct BroadcastRecord {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool hasText;
    std::string text;
};

// Setup for one injected fault. FaultHit first counts down succeed, then counts down fail. With
// fail at -1 it never reaches 0, so the fault keeps firing once the successes are used up.
struct Fault {
    bool armed = false;
    int succeed = 0;
    int fail = 0; // -1: for ever
};

// deque: records keep their place, so handed-out strings stay valid.
std::deque<BoxRecord> g_boxes;
std::deque<BroadcastRecord> g_broadcasts;
EMU_MESSAGEBOX_HANDLER g_boxHandler = nullptr;
void *g_boxContext = nullptr;
// One entry per EmuUiFault value, indexed by the enum. EmuUiFailAfter arms an entry and FaultHit
// consumes it.
Fault g_faults[EMU_UI_FAULT_COUNT_];

// The answer MessageBoxA gives when no handler answers: the first button of the box's button set.
// For example, MB_YESNO gives IDYES and MB_OK gives IDOK.
int FirstButton(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

} // namespace

// Traced with succeed 2 and fail 1: calls one and two return false, call three returns true, and
// call four finds fail at 0, disarms the fault and returns false.
bool FaultHit(EmuUiFault fault)
{
    Fault &f = g_faults[fault];
    if (!f.armed) {
        return false;
    }
    if (f.succeed > 0) {
        --f.succeed;
        return false;
    }
    if (f.fail == 0) {
        f.armed = false;
        return false;
    }
    if (f.fail > 0) {
        --f.fail;
    }
    return true;
}

void RecordBroadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    BroadcastRecord r{message, wParam, lParam, false, {}};
    // lParam is read as a string only for WM_WININICHANGE. It is copied at once, so the log never
    // points into the sender's buffer.
    if (message == WM_WININICHANGE && lParam) {
        r.hasText = true;
        r.text = reinterpret_cast<const char *>(lParam);
    }
    g_broadcasts.push_back(std::move(r));
}

void ResetRecords()
{
    g_boxes.clear();
    g_broadcasts.clear();
    g_boxHandler = nullptr;
    g_boxContext = nullptr;
    for (auto &f : g_faults) {
        f = Fault{};
    }
}

} // namespace ui

using namespace ui;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A null text is recorded as empty and a null caption as "Error".
    g_boxes.push_back(BoxRecord{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType});
    EMU_MESSAGEBOX box;
    // Filling the box from the stored record means the handler sees pointers into the deque entry.
    // These stay valid until the boxes are cleared.
    EmuGetMessageBox(UINT(g_boxes.size() - 1), &box);
    // A handler result of 0 counts as no answer and falls back to the default button.
    int answer = g_boxHandler ? g_boxHandler(&box, g_boxContext) : 0;
    return answer ? answer : FirstButton(uType);
}

UINT EmuMessageBoxCount(void)
{
    return UINT(g_boxes.size());
}

BOOL EmuGetMessageBox(UINT index, EMU_MESSAGEBOX *pBox)
{
    if (!pBox || index >= g_boxes.size()) {
        return FALSE;
    }
    const BoxRecord &r = g_boxes[index];
    pBox->hWnd = r.hWnd;
    pBox->pszText = r.text.c_str();
    pBox->pszCaption = r.caption.c_str();
    pBox->uType = r.uType;
    return TRUE;
}

void EmuClearMessageBoxes(void)
{
    g_boxes.clear();
}

void EmuSetMessageBoxHandler(EMU_MESSAGEBOX_HANDLER pfn, void *pContext)
{
    g_boxHandler = pfn;
    g_boxContext = pContext;
}

UINT EmuBroadcastCount(void)
{
    return UINT(g_broadcasts.size());
}

BOOL EmuGetBroadcast(UINT index, EMU_BROADCAST *pBroadcast)
{
    if (!pBroadcast || index >= g_broadcasts.size()) {
        return FALSE;
    }
    const BroadcastRecord &r = g_broadcasts[index];
    pBroadcast->message = r.message;
    pBroadcast->wParam = r.wParam;
    pBroadcast->lParam = r.lParam;
    pBroadcast->pszText = r.hasText ? r.text.c_str() : nullptr;
    return TRUE;
}

void EmuClearBroadcasts(void)
{
    g_broadcasts.clear();
}

void EmuUiFailAfter(EmuUiFault fault, int nSucceed, int count)
{
    if (fault < 0 || fault >= EMU_UI_FAULT_COUNT_) {
        return;
    }
    // A count of 0 leaves the fault disarmed. A negative nSucceed is clamped to 0, so the fault
    // fires on the first call.
    g_faults[fault] = Fault{count != 0, nSucceed < 0 ? 0 : nSucceed, count};
}
