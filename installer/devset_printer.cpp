// InstallPrinter: the printer queue, its colour profile settings and the
// default-printer line of WIN.INI.
#include <string.h>

#include "devset.h"
#include "winreg.h"

#define PRINTERS_KEY "System\\CurrentControlSet\\Control\\Print\\Printers"
#define ICM_COPY_DIRECTORY "Color"
#define ICM_MODULE "mscms.dll"
#define WIN_SECTION "windows"
#define WIN_DEVICE_KEY "device"

static BOOL IsNameTaken(DWORD dwError)
{
    return dwError == ERROR_ALREADY_EXISTS || dwError == ERROR_PRINTER_ALREADY_EXISTS;
}

DEVSET_API BOOL WINAPI InstallPrinter(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszPortName)
{
    char szProfile[PROFILE_NAME_SIZE];
    WINDOWS_KIND wKind = GetWindowsKind();
    CopyText(szProfile, sizeof(szProfile), InstallConfig[IS_WIN9X_KIND(wKind) ? CFG_ICM_9X : CFG_ICM_W2K]);
    return CreatePrinter(hWnd, pszPrinterName, InstallConfig[CFG_DRIVER_NAME], pszPortName, szProfile);
}

// The profile name followed by two NULs, as the profile lists are stored.
// Returns the size of the list.
static DWORD ProfileList(BYTE abList[PROFILE_NAME_SIZE + 2], LPCSTR pszProfileName)
{
    DWORD cbList = (DWORD)strlen(pszProfileName) + 2;
    memset(abList, 0, PROFILE_NAME_SIZE + 2);
    memcpy(abList, pszProfileName, cbList - 2);
    return cbList;
}

// Printer data of a Windows 9x queue: "ICMProfile" and "Files", each the
// profile list. A failure is shown and the installation goes on.
static void SetProfileData9x(HWND hWnd, HANDLE hPrinter, LPCSTR pszProfileName)
{
    BYTE abData[PROFILE_NAME_SIZE + 2];
    DWORD cbData = ProfileList(abData, pszProfileName);
    if (SetPrinterDataA(hPrinter, (LPSTR) "ICMProfile", REG_BINARY, abData, cbData) != ERROR_SUCCESS) {
        MessageBoxA(hWnd, "Error adding ICM profile", "Error", MB_OK);
    }
    if (SetPrinterDataA(hPrinter, (LPSTR) "Files", REG_BINARY, abData, cbData) != ERROR_SUCCESS) {
        MessageBoxA(hWnd, "Error adding Files", "Error", MB_OK);
    }
}

// Registry of an NT 5 queue: Printers\<name>\CopyFiles\ICM with the
// directory, the profile and the colour module. A key that cannot be opened
// or created ends the step, a value that cannot be set is reported and the
// others are still tried; each failure is shown with its step code and the
// registry's error. FALSE when anything failed.
static BOOL SetProfileKeys(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszProfileName)
{
    LPCSTR apszKeys[4] = {PRINTERS_KEY, pszPrinterName, "CopyFiles", "ICM"};
    HKEY ahKeys[4];
    HKEY hParent = HKEY_LOCAL_MACHINE;
    BOOL bOk = TRUE;
    int nOpen = 0;
    for (; nOpen < 4; nOpen++) {
        DWORD dwDisposition = 0;
        LONG lError = RegCreateKeyExA(hParent, apszKeys[nOpen], 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL,
                                      &ahKeys[nOpen], &dwDisposition);
        if (lError != ERROR_SUCCESS) {
            ShowError(hWnd, STEP_PROFILE_KEY, (DWORD)lError);
            bOk = FALSE;
            break;
        }
        hParent = ahKeys[nOpen];
    }
    if (nOpen == 4) {
        BYTE abFiles[PROFILE_NAME_SIZE + 2];
        const struct {
            LPCSTR pszName;
            DWORD dwType;
            const BYTE *pbData;
            DWORD cbData;
        } aValues[3] = {
            {"Directory", REG_SZ, (const BYTE *)ICM_COPY_DIRECTORY, sizeof(ICM_COPY_DIRECTORY)},
            {"Files", REG_MULTI_SZ, abFiles, ProfileList(abFiles, pszProfileName)},
            {"Module", REG_SZ, (const BYTE *)ICM_MODULE, sizeof(ICM_MODULE)},
        };
        for (int i = 0; i < 3; i++) {
            LONG lError = RegSetValueExA(hParent, aValues[i].pszName, 0, aValues[i].dwType, aValues[i].pbData,
                                         aValues[i].cbData);
            if (lError != ERROR_SUCCESS) {
                ShowError(hWnd, STEP_PROFILE_VALUE, (DWORD)lError);
                bOk = FALSE;
            }
        }
    }
    while (nOpen > 0) {
        RegCloseKey(ahKeys[--nOpen]);
    }
    return bOk;
}

// printer + "," + the second field of the old line + "," + port. FALSE when
// the line does not fit the buffer.
BOOL BuildDeviceLine(LPSTR pszLine, UINT cbLine, LPCSTR pszPrinterName, LPCSTR pszOldLine, LPCSTR pszPortName)
{
    char szMiddle[DEVICE_LINE_SIZE];
    szMiddle[0] = '\0';
    LPCSTR pszFirst = FindChar(pszOldLine, ',');
    if (pszFirst) {
        LPCSTR pszStart = pszFirst + 1;
        LPCSTR pszSecond = FindChar(pszStart, ',');
        size_t cchMiddle = pszSecond ? (size_t)(pszSecond - pszStart) : strlen(pszStart);
        if (cchMiddle >= sizeof(szMiddle)) {
            return FALSE;
        }
        memcpy(szMiddle, pszStart, cchMiddle);
        szMiddle[cchMiddle] = '\0';
    }
    pszLine[0] = '\0';
    if (!AppendText(pszLine, cbLine, pszPrinterName) || !AppendText(pszLine, cbLine, ",") ||
        !AppendText(pszLine, cbLine, szMiddle) || !AppendText(pszLine, cbLine, ",") ||
        !AppendText(pszLine, cbLine, pszPortName)) {
        pszLine[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

// Makes the new queue the default printer of WIN.INI. A line that does not
// fit is not written: a cut line would name another printer or port.
static void SetDefaultPrinterLine(LPCSTR pszPrinterName, LPCSTR pszPortName)
{
    char szOld[DEVICE_LINE_SIZE];
    char szLine[DEVICE_LINE_SIZE];
    GetProfileStringA(WIN_SECTION, WIN_DEVICE_KEY, "", szOld, sizeof(szOld));
    if (!BuildDeviceLine(szLine, sizeof(szLine), pszPrinterName, szOld, pszPortName)) {
        return;
    }
    WriteProfileStringA(WIN_SECTION, WIN_DEVICE_KEY, szLine);
    SendNotifyMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, (LPARAM)WIN_SECTION);
}

BOOL CreatePrinter(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszDriverName, LPCSTR pszPortName,
                   LPCSTR pszProfileName)
{
    PRINTER_INFO_2A pi;
    memset(&pi, 0, sizeof(pi));
    pi.pPrinterName = (LPSTR)pszPrinterName;
    pi.pPortName = (LPSTR)pszPortName;
    pi.pDriverName = (LPSTR)pszDriverName;
    pi.pPrintProcessor = (LPSTR)PRINT_PROCESSOR;
    pi.pDatatype = (LPSTR)DATATYPE_RAW;
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT;
    pi.Priority = 1;
    pi.DefaultPriority = 1;

    HANDLE hPrinter = AddPrinterA(NULL, 2, (LPBYTE)&pi);
    if (!hPrinter) {
        DWORD dwError = GetLastError();
        if (IsNameTaken(dwError)) {
            return AddPrinterUniqueName(hWnd, &pi, pszPrinterName);
        }
        ShowError(hWnd, STEP_ADD_PRINTER, dwError);
        return FALSE;
    }

    // The queue stays usable without its profile keys, so the installation
    // goes on after a failure there, but does not report success.
    BOOL bResult = TRUE;
    WINDOWS_KIND wKind = GetWindowsKind();
    if (IS_WIN9X_KIND(wKind)) {
        SetProfileData9x(hWnd, hPrinter, pszProfileName);
    } else if (wKind == WINKIND_NT5) {
        bResult = SetProfileKeys(hWnd, pszPrinterName, pszProfileName);
    }
    ClosePrinter(hPrinter);

    if (wKind == WINKIND_NT4 || wKind == WINKIND_NT5) {
        SetDefaultPrinterLine(pszPrinterName, pszPortName);
    }
    return bResult;
}

BOOL AddPrinterUniqueName(HWND hWnd, PRINTER_INFO_2A *pPrinterInfo, LPCSTR pszPrinterName)
{
    char szFormat[STRING_RES_SIZE];
    char szSuffix[MESSAGE_SIZE];
    if (!LoadStringA(g_hDevsetModule, IDS_COPY_SUFFIX, szFormat, sizeof(szFormat))) {
        ShowError(hWnd, STEP_UNIQUE_STRING, 0);
        return FALSE;
    }
    size_t cchName = strlen(pszPrinterName);
    UINT cbName = (UINT)(cchName + 257);
    LPSTR pszName = (LPSTR)AllocLocked(cbName);
    if (!pszName) {
        ShowError(hWnd, STEP_UNIQUE_MEMORY, 0);
        return FALSE;
    }
    memcpy(pszName, pszPrinterName, cchName + 1);
    pPrinterInfo->pPrinterName = pszName;

    BOOL bAdded = FALSE;
    UINT n = COPY_NUMBER_FIRST;
    for (; n <= COPY_NUMBER_LAST; n++) {
        // The suffix has room for 256 characters behind the name.
        wsprintfA(szSuffix, szFormat, n);
        szSuffix[cbName - cchName - 1] = '\0';
        memcpy(pszName + cchName, szSuffix, strlen(szSuffix) + 1);
        HANDLE hPrinter = AddPrinterA(NULL, 2, (LPBYTE)pPrinterInfo);
        if (hPrinter) {
            ClosePrinter(hPrinter);
            bAdded = TRUE;
            break;
        }
        DWORD dwError = GetLastError();
        if (!IsNameTaken(dwError)) {
            ShowError(hWnd, STEP_UNIQUE_ADD, dwError);
            break;
        }
    }
    if (n > COPY_NUMBER_LAST) {
        ShowError(hWnd, STEP_UNIQUE_EXHAUSTED, COPY_NUMBER_LAST + 1);
    }
    pPrinterInfo->pPrinterName = (LPSTR)pszPrinterName;
    FreeLocked(pszName);
    return bAdded;
}
