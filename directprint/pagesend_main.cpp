// pagesend's main window: the modeless dialog SAMPLER, its message loop and
// its dialog procedure.
#include "pagesend.h"
#include "wingdi.h"

HINSTANCE g_hPagesendInstance;

static const char g_szClassName[] = "Sampler";

ATOM RegisterDialogClass(HINSTANCE hInstance)
{
    WNDCLASSA wc;
    wc.style = 0;
    wc.lpfnWndProc = MainDlgProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_PAGESEND));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = g_szClassName;
    return RegisterClassA(&wc);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    if (hPrevInstance == NULL && !RegisterDialogClass(hInstance)) {
        return 0;
    }
    g_hPagesendInstance = hInstance;
    HWND hDlg = CreateDialogParamA(hInstance, IDD_SAMPLER, NULL, MainDlgProc, 0);
    if (hDlg == NULL) {
        // Without its window the program has nothing to wait for.
        return 0;
    }
    ShowWindow(hDlg, nCmdShow);
    UpdateWindow(hDlg);

    MSG msg;
    msg.wParam = 0;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (!IsDialogMessageA(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return (int)msg.wParam;
}

BOOL IsLetterCountry(void)
{
    UINT uCountry = GetProfileIntA("intl", "icountry", 1);
    return uCountry <= 2 || (uCountry >= 50 && uCountry <= 59) || (uCountry >= 500 && uCountry <= 599);
}

BOOL CenterDialog(HWND hDlg)
{
    int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    int cyCaption = GetSystemMetrics(SM_CYCAPTION);
    if (cxScreen <= 0 || cyScreen <= 0 || cyCaption < 0) {
        return FALSE;
    }
    RECT rc;
    GetClientRect(hDlg, &rc);
    int cx = rc.right - rc.left;
    int cy = rc.bottom - rc.top;
    int x = cx < cxScreen ? (cxScreen - cx) / 2 : 0;
    int y = cy + cyCaption < cyScreen ? (cyScreen - cy - cyCaption) / 2 : 0;
    SetWindowPos(hDlg, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

// Letter and A4 mean nothing for envelopes.
static void EnableSizeButtons(HWND hDlg)
{
    BOOL bEnable = IsDlgButtonChecked(hDlg, IDC_MEDIA_ENVELOPE) != BST_CHECKED;
    EnableWindow(GetDlgItem(hDlg, IDC_LETTER), bEnable);
    EnableWindow(GetDlgItem(hDlg, IDC_A4), bEnable);
}

INT_PTR CALLBACK MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        if (g_hPagesendInstance == NULL) {
            g_hPagesendInstance = (HINSTANCE)GetWindowLongPtrA(hDlg, GWLP_HINSTANCE);
        }
        InitCommonControls();
        LoadSettings(hDlg);
        FillPrinterList(hDlg);
        CheckRadioButton(hDlg, IDC_LETTER, IDC_A4, IsLetterCountry() ? IDC_LETTER : IDC_A4);
        // An index outside 0-7 checks no media button.
        int iMedia = g_DirectPrintSettings.iSelectedMedia;
        CheckRadioButton(hDlg, IDC_MEDIA_FIRST, IDC_MEDIA_LAST,
                         iMedia >= 0 && iMedia < MEDIA_COUNT ? IDC_MEDIA_FIRST + iMedia : 0);
        EnableSizeButtons(hDlg);
        CenterDialog(hDlg);
        return FALSE;
    }

    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDC_PRINT) {
            PrintSelectedFile(hDlg);
            return TRUE;
        }
        if (id == IDCANCEL || id == IDC_EXIT) {
            SaveSettings(hDlg);
            DestroyWindow(hDlg);
            return TRUE;
        }
        if (id == IDC_PRINTERLIST && HIWORD(wParam) == LBN_SELCHANGE) {
            ShowSelectedPort(hDlg);
            return FALSE;
        }
        if (id >= IDC_MEDIA_FIRST && id <= IDC_MEDIA_LAST) {
            EnableSizeButtons(hDlg);
            return FALSE;
        }
        return FALSE;
    }

    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(hDlg, SW_MINIMIZE);
            return TRUE;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            ShowWindow(hDlg, SW_RESTORE);
            return TRUE;
        }
        return FALSE;

    case WM_WININICHANGE:
        FillPrinterList(hDlg);
        return FALSE;

    case WM_DESTROY:
        PostQuitMessage(0);
        return FALSE;
    }
    return FALSE;
}
