// Settings of pagesend: pagesend.ini in the program's directory, the file
// names it gives for each media type and paper size, and the media choice
// written back on exit.
#include "pagesend.h"

DirectPrintSettings g_DirectPrintSettings;

// The [File] keys, in the order they are read.
static const char *const g_apszMediaFileKey[MEDIA_FILE_COUNT] = {
    "A4",          "Letter",          "OHP_A4",       "OHP_Letter",       "MP_A4",
    "MP_Letter",   "MP_OHP_A4",       "MP_OHP_Letter", "MP_Label_A4",     "MP_Label_Letter",
    "MP_Coated_A4", "MP_Coated_Letter", "MP_Envelope", "MP_Card_A4",       "MP_Card_Letter",
};

// For each media button: the key (index above) with Letter checked and with A4.
// Envelopes have one file for both sizes.
static const struct {
    int iLetter;
    int iA4;
} g_aMediaKeys[MEDIA_COUNT] = {
    {1, 0},   // 1053 Auto (Plain Paper)
    {3, 2},   // 1054 Auto (Transparency)
    {5, 4},   // 1055 MPT Plain Paper
    {7, 6},   // 1056 MPT Transparency
    {9, 8},   // 1057 MPT Label
    {11, 10}, // 1058 MPT Coated Paper
    {12, 12}, // 1059 MPT Envelope
    {14, 13}, // 1060 MPT Card
};

BOOL GetProgramDirectory(LPSTR pszDir, DWORD cchDir)
{
    char szModule[MAX_PATH];
    DWORD cch = GetModuleFileNameA(NULL, szModule, sizeof(szModule));
    pszDir[0] = '\0';
    if (cch == 0 || cch >= sizeof(szModule)) {
        return FALSE;
    }
    int iCut = 0;
    for (int i = 0; szModule[i]; i++) {
        if (szModule[i] == '\\') {
            iCut = i + 1;
        }
    }
    if ((DWORD)iCut >= cchDir) {
        return FALSE;
    }
    lstrcpynA(pszDir, szModule, iCut + 1);
    return TRUE;
}

BOOL JoinPath(LPSTR pszOut, DWORD cchOut, LPCSTR pszDir, LPCSTR pszName)
{
    DWORD cchDir = (DWORD)lstrlenA(pszDir);
    DWORD cchName = (DWORD)lstrlenA(pszName);
    if (cchDir + cchName >= cchOut) {
        pszOut[0] = '\0';
        return FALSE;
    }
    lstrcpyA(pszOut, pszDir);
    lstrcpyA(pszOut + cchDir, pszName);
    return TRUE;
}

LPCSTR GetMediaFileName(int iMedia, BOOL bLetter)
{
    if (iMedia < 0 || iMedia >= MEDIA_COUNT) {
        return "";
    }
    return g_DirectPrintSettings.aszMediaFile[bLetter ? g_aMediaKeys[iMedia].iLetter : g_aMediaKeys[iMedia].iA4];
}

int GetCheckedMedia(HWND hDlg)
{
    for (int i = 0; i < MEDIA_COUNT; i++) {
        if (IsDlgButtonChecked(hDlg, IDC_MEDIA_FIRST + i) == BST_CHECKED) {
            return i;
        }
    }
    return -1;
}

// The settings file's path; FALSE when the program's directory is unknown
// or too long, and then every setting keeps its default.
static BOOL GetSettingsPath(LPSTR pszPath, DWORD cchPath)
{
    char szDir[MAX_PATH];
    return GetProgramDirectory(szDir, sizeof(szDir)) && JoinPath(pszPath, cchPath, szDir, PAGESEND_INI);
}

BOOL LoadSettings(HWND hDlg)
{
    DirectPrintSettings *pSet = &g_DirectPrintSettings;
    char szIni[MAX_PATH];
    char szFixedFile[MAX_PATH];
    if (GetSettingsPath(szIni, sizeof(szIni))) {
        GetPrivateProfileStringA("Default", "Printer", "", pSet->szPrinter, sizeof(pSet->szPrinter), szIni);
        GetPrivateProfileStringA("File", "FixedFile", "", szFixedFile, sizeof(szFixedFile), szIni);
        for (int i = 0; i < MEDIA_FILE_COUNT; i++) {
            GetPrivateProfileStringA("File", g_apszMediaFileKey[i], "", pSet->aszMediaFile[i], MEDIA_FILE_SIZE, szIni);
        }
        pSet->iOnlyMyPrinter = (int)GetPrivateProfileIntA("Default", "OnlyMyPrinter", 1, szIni);
        pSet->iAutoSelect = (int)GetPrivateProfileIntA("File", "AutoSelect", 1, szIni);
        pSet->iSelectedMedia = (int)GetPrivateProfileIntA("Default", "SelectedMedia", 0, szIni);
    } else {
        // No settings file can be named: every default applies.
        pSet->szPrinter[0] = '\0';
        szFixedFile[0] = '\0';
        for (int i = 0; i < MEDIA_FILE_COUNT; i++) {
            pSet->aszMediaFile[i][0] = '\0';
        }
        pSet->iOnlyMyPrinter = 1;
        pSet->iAutoSelect = 1;
        pSet->iSelectedMedia = 0;
    }

    if (pSet->iAutoSelect) {
        ShowWindow(GetDlgItem(hDlg, IDC_FILEGROUP), SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_FILELABEL), SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_FILENAME), SW_HIDE);
    } else {
        ShowWindow(GetDlgItem(hDlg, IDC_SIZEGROUP), SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_LETTER), SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_A4), SW_HIDE);
        SetDlgItemTextA(hDlg, IDC_FILENAME, szFixedFile);
    }
    return TRUE;
}

BOOL SaveSettings(HWND hDlg)
{
    char szIni[MAX_PATH];
    char szValue[16];
    int iMedia = GetCheckedMedia(hDlg);
    if (iMedia < 0) {
        iMedia = 0;
    }
    if (GetSettingsPath(szIni, sizeof(szIni))) {
        wsprintfA(szValue, "%d", iMedia);
        WritePrivateProfileStringA("Default", "SelectedMedia", szValue, szIni);
    }
    return TRUE;
}
