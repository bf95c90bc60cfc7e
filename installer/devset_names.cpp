// The dialog helpers: the list of usable ports, whether a printer name is
// taken, and a free printer name with a copy suffix.
#include <string.h>

#include "devset.h"

// COM0: to COM9: exactly (COM10: and com1: are listed).
BOOL IsSkippedComPort(LPCSTR pszPortName)
{
    return pszPortName[0] == 'C' && pszPortName[1] == 'O' && pszPortName[2] == 'M' && pszPortName[3] >= '0' &&
           pszPortName[3] <= '9' && pszPortName[4] == ':' && pszPortName[5] == '\0';
}

// "name (description)". A text longer than the buffer loses the end of its
// description first (the closing parenthesis stays), then the end of the
// name. FALSE when the entry had to be cut.
BOOL BuildPortEntry(LPSTR pszEntry, UINT cbEntry, LPCSTR pszPortName, LPCSTR pszDescription)
{
    size_t cchMax = cbEntry - 1;
    size_t cchName = strlen(pszPortName);
    size_t cchDesc = strlen(pszDescription);
    if (cchName + 3 >= cchMax) {
        size_t cch = cchName < cchMax ? cchName : cchMax;
        memcpy(pszEntry, pszPortName, cch);
        pszEntry[cch] = '\0';
        return cchName + 3 + cchDesc <= cchMax;
    }
    BOOL bWhole = cchName + 3 + cchDesc <= cchMax;
    if (!bWhole) {
        cchDesc = cchMax - cchName - 3;
    }
    memcpy(pszEntry, pszPortName, cchName);
    memcpy(pszEntry + cchName, " (", 2);
    memcpy(pszEntry + cchName + 2, pszDescription, cchDesc);
    memcpy(pszEntry + cchName + 2 + cchDesc, ")", 2);
    return bWhole;
}

DEVSET_API BOOL WINAPI SetAvailablePorts(HWND hDlg, int idListBox, LPCSTR pszCurrentPort)
{
    DWORD cbNeeded = 0;
    DWORD cReturned = 0;
    if (EnumPortsA(NULL, 2, NULL, 0, &cbNeeded, &cReturned)) {
        ShowError(hDlg, STEP_PORTS_NONE, 0);
        return FALSE;
    }
    DWORD dwError = GetLastError();
    if (dwError != ERROR_INSUFFICIENT_BUFFER) {
        ShowError(hDlg, STEP_PORTS_SIZE, dwError);
        return FALSE;
    }
    LPBYTE pPorts = (LPBYTE)AllocLocked(cbNeeded);
    if (!pPorts) {
        ShowError(hDlg, STEP_PORTS_MEMORY, 0);
        return FALSE;
    }
    if (!EnumPortsA(NULL, 2, pPorts, cbNeeded, &cbNeeded, &cReturned)) {
        ShowError(hDlg, STEP_PORTS_ENUM, 0);
        FreeLocked(pPorts);
        return FALSE;
    }

    SendDlgItemMessageA(hDlg, idListBox, WM_SETREDRAW, FALSE, 0);
    SendDlgItemMessageA(hDlg, idListBox, LB_RESETCONTENT, 0, 0);
    BOOL bFound = FALSE;
    const PORT_INFO_2A *pInfo = (const PORT_INFO_2A *)pPorts;
    for (DWORD i = 0; i < cReturned; i++) {
        LPCSTR pszName = pInfo[i].pPortName ? pInfo[i].pPortName : "";
        if (IsSkippedComPort(pszName)) {
            continue;
        }
        char szEntry[PORT_ENTRY_SIZE];
        BuildPortEntry(szEntry, sizeof(szEntry), pszName, pInfo[i].pDescription ? pInfo[i].pDescription : "");
        LRESULT lIndex = SendDlgItemMessageA(hDlg, idListBox, LB_ADDSTRING, 0, (LPARAM)szEntry);
        if (lIndex == LB_ERR || lIndex == LB_ERRSPACE) {
            ShowError(hDlg, STEP_PORTS_LISTBOX, 0);
            bFound = FALSE;
            break;
        }
        if (!bFound && pszCurrentPort && lstrcmpiA(pszName, pszCurrentPort) == 0 &&
            SendDlgItemMessageA(hDlg, idListBox, LB_SETCURSEL, (WPARAM)lIndex, 0) != LB_ERR) {
            bFound = TRUE;
        }
    }
    SendDlgItemMessageA(hDlg, idListBox, WM_SETREDRAW, TRUE, 0);
    FreeLocked(pPorts);
    return bFound;
}

DEVSET_API BOOL WINAPI bIsNameUsed(HWND hWnd, LPCSTR pszPrinterName)
{
    DWORD cbNeeded = 0;
    DWORD cReturned = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, NULL, 5, NULL, 0, &cbNeeded, &cReturned)) {
        return FALSE; // no local printer
    }
    DWORD dwError = GetLastError();
    if (dwError != ERROR_INSUFFICIENT_BUFFER) {
        ShowError(hWnd, STEP_PRINTERS_SIZE, dwError);
        return FALSE;
    }
    LPBYTE pPrinters = (LPBYTE)AllocLocked(cbNeeded);
    if (!pPrinters) {
        ShowError(hWnd, STEP_PRINTERS_MEMORY, 0);
        return FALSE;
    }
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, NULL, 5, pPrinters, cbNeeded, &cbNeeded, &cReturned)) {
        ShowError(hWnd, STEP_PRINTERS_ENUM, 0);
        FreeLocked(pPrinters);
        return FALSE;
    }
    BOOL bUsed = FALSE;
    const PRINTER_INFO_5A *pInfo = (const PRINTER_INFO_5A *)pPrinters;
    for (DWORD i = 0; i < cReturned && !bUsed; i++) {
        if (pInfo[i].pPrinterName && pszPrinterName && lstrcmpiA(pInfo[i].pPrinterName, pszPrinterName) == 0) {
            bUsed = TRUE;
        }
    }
    FreeLocked(pPrinters);
    return bUsed;
}

BOOL AppendCopySuffix(HWND hWnd, LPSTR pszName, UINT cbName, UINT uNumber)
{
    char szFormat[STRING_RES_SIZE];
    char szSuffix[MESSAGE_SIZE];
    if (!LoadStringA(g_hDevsetModule, IDS_COPY_SUFFIX, szFormat, sizeof(szFormat))) {
        ShowError(hWnd, STEP_NAME_STRING, 0);
        return FALSE;
    }
    wsprintfA(szSuffix, szFormat, uNumber);
    return AppendText(pszName, cbName, szSuffix);
}

DEVSET_API BOOL WINAPI SetPrinterName(HWND hDlg, LPCSTR pszWantedName, int idEdit, int idShow, int idEnable)
{
    char szName[WANTED_NAME_SIZE];
    LPCSTR pszShow = pszWantedName;
    if (bIsNameUsed(hDlg, pszWantedName)) {
        ShowWindow(GetDlgItem(hDlg, idShow), SW_SHOW);
        EnableWindow(GetDlgItem(hDlg, idEnable), TRUE);
        memset(szName, 0, sizeof(szName));
        if (!pszWantedName || !CopyText(szName, sizeof(szName), pszWantedName)) {
            return FALSE; // no room for the name itself
        }
        size_t cchWanted = strlen(szName);
        pszShow = NULL;
        for (UINT n = COPY_NUMBER_FIRST; n <= COPY_NUMBER_LAST; n++) {
            if (!AppendCopySuffix(hDlg, szName, sizeof(szName), n)) {
                return FALSE;
            }
            if (!bIsNameUsed(hDlg, szName)) {
                pszShow = szName;
                break;
            }
            szName[cchWanted] = '\0';
        }
        if (!pszShow) {
            return FALSE;
        }
    }
    HWND hEdit = GetDlgItem(hDlg, idEdit);
    SetWindowTextA(hEdit, pszShow);
    SetFocus(hEdit);
    SendMessageA(hEdit, EM_SETSEL, 0, -1);
    return TRUE;
}
