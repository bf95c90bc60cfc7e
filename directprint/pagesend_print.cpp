// The printer list and the Print button of pagesend: which queues are
// offered, which file the choice names, and the raw job that carries the
// file's bytes to the queue.
#include <stdlib.h>

#include "pagesend.h"
#include "winspool.h"

#define ENUM_FLAGS (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)

static const char g_szAppCaption[] = "Direct Print Application";

int ShowStringMessage(HWND hDlg, UINT uID, LPCSTR pszDetail, LPCSTR pszCaption, UINT uType)
{
    char szText[1024];
    int cch = LoadStringA(g_hPagesendInstance, uID, szText, sizeof(szText));
    if (pszDetail) {
        // The detail is cut when the text would not fit.
        lstrcpynA(szText + cch, ": ", (int)sizeof(szText) - cch);
        cch = lstrlenA(szText);
        lstrcpynA(szText + cch, pszDetail, (int)sizeof(szText) - cch);
    }
    return MessageBoxA(hDlg, szText, pszCaption, uType);
}

// A spooler call failed: "Error in <call> Error code = <last error>".
static void ShowSpoolerError(HWND hDlg, LPCSTR pszCall, DWORD dwError)
{
    char szText[96];
    wsprintfA(szText, "Error in %s Error code = %d", pszCall, (int)dwError);
    MessageBoxA(hDlg, szText, NULL, MB_ICONERROR);
}

// One enumeration of the printers at a level: a size query, then the
// records into a heap buffer of that size. NULL when the second call fails.
static LPBYTE EnumPrinterLevel(DWORD dwLevel, DWORD *pcReturned)
{
    DWORD cbNeeded = 0;
    DWORD cReturned = 0;
    *pcReturned = 0;
    EnumPrintersA(ENUM_FLAGS, NULL, dwLevel, NULL, 0, &cbNeeded, &cReturned);
    LPBYTE pBuf = (LPBYTE)malloc(cbNeeded ? cbNeeded : 1);
    if (pBuf == NULL) {
        return NULL;
    }
    if (!EnumPrintersA(ENUM_FLAGS, NULL, dwLevel, pBuf, cbNeeded, &cbNeeded, &cReturned)) {
        free(pBuf);
        return NULL;
    }
    *pcReturned = cReturned;
    return pBuf;
}

// Text of a list item in a heap buffer of its size; NULL when there is none.
static LPSTR GetListItemText(HWND hList, int iItem)
{
    LRESULT cch = SendMessageA(hList, LB_GETTEXTLEN, (WPARAM)iItem, 0);
    if (cch < 0) {
        return NULL;
    }
    LPSTR psz = (LPSTR)malloc((size_t)cch + 1);
    if (psz == NULL) {
        return NULL;
    }
    if (SendMessageA(hList, LB_GETTEXT, (WPARAM)iItem, (LPARAM)psz) < 0) {
        free(psz);
        return NULL;
    }
    return psz;
}

// After a failed enumeration nothing is offered.
static BOOL FailPrinterList(HWND hDlg, UINT uID)
{
    ShowStringMessage(hDlg, uID, NULL, NULL, MB_ICONERROR);
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_RESETCONTENT, 0, 0);
    EnableWindow(GetDlgItem(hDlg, IDC_PRINT), FALSE);
    return FALSE;
}

BOOL FillPrinterList(HWND hDlg)
{
    const DirectPrintSettings *pSet = &g_DirectPrintSettings;
    HWND hList = GetDlgItem(hDlg, IDC_PRINTERLIST);
    DWORD cInfo1 = 0;
    DWORD cInfo2 = 0;

    LPBYTE pInfo1 = EnumPrinterLevel(1, &cInfo1);
    if (pInfo1 == NULL) {
        return FailPrinterList(hDlg, IDS_DRIVER_INFO_ERROR);
    }
    if (cInfo1 == 0) {
        free(pInfo1);
        return FailPrinterList(hDlg, IDS_NO_PRINTER);
    }
    LPBYTE pInfo2 = EnumPrinterLevel(2, &cInfo2);
    if (pInfo2 == NULL) {
        free(pInfo1);
        return FailPrinterList(hDlg, IDS_DRIVER_INFO_ERROR);
    }

    // Both levels list the same queues in the same order; a queue added or
    // removed between the two calls leaves one list longer, and only the
    // positions both lists have are used.
    const PRINTER_INFO_1A *aInfo1 = (const PRINTER_INFO_1A *)pInfo1;
    const PRINTER_INFO_2A *aInfo2 = (const PRINTER_INFO_2A *)pInfo2;
    DWORD cQueues = cInfo1 < cInfo2 ? cInfo1 : cInfo2;
    BOOL bMatched = FALSE;

    SendMessageA(hList, LB_RESETCONTENT, 0, 0);
    for (DWORD i = 0; i < cQueues; i++) {
        BOOL bMine = aInfo2[i].pDriverName != NULL && lstrcmpiA(aInfo2[i].pDriverName, pSet->szPrinter) == 0;
        if (!bMine && pSet->iOnlyMyPrinter) {
            continue;
        }
        LRESULT iItem = SendMessageA(hList, LB_ADDSTRING, 0, (LPARAM)(aInfo1[i].pName ? aInfo1[i].pName : ""));
        if (bMine && iItem >= 0) {
            SendMessageA(hList, LB_SETCURSEL, (WPARAM)iItem, 0);
            SetDlgItemTextA(hDlg, IDC_PORT, aInfo2[i].pPortName ? aInfo2[i].pPortName : "");
            bMatched = TRUE;
        }
    }
    LRESULT cItems = SendMessageA(hList, LB_GETCOUNT, 0, 0);
    if (!bMatched && cItems > 0) {
        SendMessageA(hList, LB_SETCURSEL, 0, 0);
        SetDlgItemTextA(hDlg, IDC_PORT, aInfo2[0].pPortName ? aInfo2[0].pPortName : "");
    }
    free(pInfo1);
    free(pInfo2);
    EnableWindow(GetDlgItem(hDlg, IDC_PRINT), cItems > 0);
    return TRUE;
}

void ShowSelectedPort(HWND hDlg)
{
    HWND hList = GetDlgItem(hDlg, IDC_PRINTERLIST);
    LRESULT iSel = SendMessageA(hList, LB_GETCURSEL, 0, 0);
    if (iSel == LB_ERR) {
        return;
    }
    LPSTR pszName = GetListItemText(hList, (int)iSel);
    if (pszName == NULL) {
        return;
    }
    DWORD cInfo2 = 0;
    LPBYTE pInfo2 = EnumPrinterLevel(2, &cInfo2);
    if (pInfo2 == NULL) {
        ShowStringMessage(hDlg, IDS_NO_PRINTER, NULL, NULL, MB_ICONERROR);
        free(pszName);
        return;
    }
    const PRINTER_INFO_2A *aInfo2 = (const PRINTER_INFO_2A *)pInfo2;
    for (DWORD i = 0; i < cInfo2; i++) {
        if (aInfo2[i].pPrinterName != NULL && lstrcmpiA(aInfo2[i].pPrinterName, pszName) == 0) {
            SetDlgItemTextA(hDlg, IDC_PORT, aInfo2[i].pPortName ? aInfo2[i].pPortName : "");
        }
    }
    free(pInfo2);
    free(pszName);
}

BOOL PrintSelectedFile(HWND hDlg)
{
    char szDir[MAX_PATH];
    char szPath[MAX_PATH];
    char szDocName[MAX_PATH];
    char szWanted[2 * MAX_PATH];

    if (!GetProgramDirectory(szDir, sizeof(szDir))) {
        szDir[0] = '\0';
    }
    if (g_DirectPrintSettings.iAutoSelect) {
        int iMedia = GetCheckedMedia(hDlg);
        BOOL bLetter = IsDlgButtonChecked(hDlg, IDC_LETTER) == BST_CHECKED;
        lstrcpynA(szDocName, GetMediaFileName(iMedia, bLetter), sizeof(szDocName));
    } else {
        GetDlgItemTextA(hDlg, IDC_FILENAME, szDocName, sizeof(szDocName));
        if (szDocName[0] == '\0') {
            ShowStringMessage(hDlg, IDS_INPUT_FILE_NAME, NULL, g_szAppCaption, MB_OK);
            return FALSE;
        }
    }
    if (!JoinPath(szPath, sizeof(szPath), szDir, szDocName)) {
        // Too long for a path: no such file can be opened.
        JoinPath(szWanted, sizeof(szWanted), szDir, szDocName);
        ShowStringMessage(hDlg, IDS_FILE_NOT_FOUND, szWanted, NULL, MB_ICONERROR);
        return FALSE;
    }

    HWND hList = GetDlgItem(hDlg, IDC_PRINTERLIST);
    LRESULT iSel = SendMessageA(hList, LB_GETCURSEL, 0, 0);
    if (iSel == LB_ERR) {
        ShowStringMessage(hDlg, IDS_NOT_SELECTED, NULL, g_szAppCaption, MB_OK);
        return FALSE;
    }
    LPSTR pszPrinter = GetListItemText(hList, (int)iSel);
    if (pszPrinter == NULL) {
        ShowStringMessage(hDlg, IDS_NOT_SELECTED, NULL, g_szAppCaption, MB_OK);
        return FALSE;
    }
    BOOL bSent = SendFileToPrinter(hDlg, pszPrinter, szPath, szDocName);
    free(pszPrinter);
    return bSent;
}

// Hands all cb bytes to the job: the spooler may take fewer than offered,
// and the rest is offered again. FALSE when a call fails or takes nothing.
static BOOL WriteWholeChunk(HANDLE hPrinter, LPBYTE pData, DWORD cb)
{
    while (cb > 0) {
        DWORD cbWritten = 0;
        if (!WritePrinter(hPrinter, pData, cb, &cbWritten)) {
            return FALSE;
        }
        if (cbWritten == 0 || cbWritten > cb) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        pData += cbWritten;
        cb -= cbWritten;
    }
    return TRUE;
}

BOOL SendFileToPrinter(HWND hDlg, LPSTR pszPrinter, LPCSTR pszPath, LPSTR pszDocName)
{
    HGLOBAL hBuffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SEND_BUFFER_SIZE);
    LPBYTE pBuffer = hBuffer ? (LPBYTE)GlobalLock(hBuffer) : NULL;
    if (pBuffer == NULL) {
        if (hBuffer) {
            GlobalFree(hBuffer);
        }
        ShowStringMessage(hDlg, IDS_MEMORY_ERROR, NULL, NULL, MB_ICONERROR);
        return FALSE;
    }

    HANDLE hPrinter = NULL;
    if (!OpenPrinterA(pszPrinter, &hPrinter, NULL)) {
        ShowSpoolerError(hDlg, "OpenPrinter", GetLastError());
        GlobalUnlock(hBuffer);
        GlobalFree(hBuffer);
        return FALSE;
    }

    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        ShowStringMessage(hDlg, IDS_FILE_NOT_FOUND, pszPath, NULL, MB_ICONERROR);
        ClosePrinter(hPrinter);
        GlobalUnlock(hBuffer);
        GlobalFree(hBuffer);
        return FALSE;
    }

    DOC_INFO_1A docInfo;
    docInfo.pDocName = pszDocName;
    docInfo.pOutputFile = NULL;
    docInfo.pDatatype = NULL;
    if (StartDocPrinterA(hPrinter, 1, (LPBYTE)&docInfo) == 0) {
        ShowSpoolerError(hDlg, "StartDocPrinter", GetLastError());
        CloseHandle(hFile);
        ClosePrinter(hPrinter);
        GlobalUnlock(hBuffer);
        GlobalFree(hBuffer);
        return FALSE;
    }

    BOOL bSent = TRUE;
    BOOL bBroken = FALSE; // a read or a write failed on the way
    // The whole size, high word too: files of 4 GB and more go out whole.
    // A low word of all ones is a size when no error goes with it.
    DWORD dwSizeHigh = 0;
    DWORD dwSizeLow = GetFileSize(hFile, &dwSizeHigh);
    BOOL bNoSize = dwSizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR;
    ULONGLONG cbLeft = bNoSize ? 0 : ((ULONGLONG)dwSizeHigh << 32) | dwSizeLow;
    if (cbLeft == 0) {
        // Nothing to send: the empty job is ended.
        ShowStringMessage(hDlg, IDS_FILE_READ_ERROR, NULL, pszPath, MB_ICONERROR);
        bSent = FALSE;
        cbLeft = 0;
    }
    while (cbLeft > 0) {
        // Exactly the bytes read go out; a read that ends early is followed
        // by the next one, and one that gives nothing ends the job.
        DWORD cbChunk = cbLeft < SEND_CHUNK_SIZE ? (DWORD)cbLeft : SEND_CHUNK_SIZE;
        DWORD cbRead = 0;
        if (!ReadFile(hFile, pBuffer, cbChunk, &cbRead, NULL) || cbRead == 0 || cbRead > cbChunk) {
            ShowStringMessage(hDlg, IDS_FILE_READ_ERROR, NULL, pszPath, MB_ICONERROR);
            bSent = FALSE;
            bBroken = TRUE;
            break;
        }
        if (!WriteWholeChunk(hPrinter, pBuffer, cbRead)) {
            ShowSpoolerError(hDlg, "WritePrinter", GetLastError());
            bSent = FALSE;
            bBroken = TRUE;
            break;
        }
        cbLeft -= cbRead;
    }
    CloseHandle(hFile);
    if (bBroken) {
        // The file did not go out whole: the job is taken back, so that the
        // printer never gets part of it.
        AbortPrinter(hPrinter);
    } else if (!EndDocPrinter(hPrinter) && bSent) {
        ShowSpoolerError(hDlg, "EndDocPrinter", GetLastError());
        bSent = FALSE;
    }
    ClosePrinter(hPrinter);
    GlobalUnlock(hBuffer);
    GlobalFree(hBuffer);
    return bSent;
}
