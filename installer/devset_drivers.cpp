// InstallDrivers: port monitors, driver registration with the dependent
// files, and the colour profile.
#include <string.h>

#include "devset.h"

// directory + "\" + file name of the printer driver directory, or FALSE
// (reported as a failed registration) when the directory cannot be read or
// the path does not fit.
static BOOL DriverFilePath(HWND hWnd, LPSTR pszPath, UINT cbPath, LPCSTR pszFile)
{
    char szDir[MAX_PATH];
    DWORD cbNeeded = 0;
    memset(szDir, 0, sizeof(szDir));
    if (!GetPrinterDriverDirectoryA(NULL, (LPSTR)ENV_NT_X86, 1, (LPBYTE)szDir, sizeof(szDir), &cbNeeded)) {
        ShowError(hWnd, STEP_ADD_DRIVER, GetLastError());
        return FALSE;
    }
    szDir[sizeof(szDir) - 1] = '\0';
    pszPath[0] = '\0';
    if (!AppendText(pszPath, cbPath, szDir) || !AppendText(pszPath, cbPath, "\\") ||
        !AppendText(pszPath, cbPath, pszFile)) {
        pszPath[0] = '\0';
        ShowError(hWnd, STEP_ADD_DRIVER, ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return TRUE;
}

DEVSET_API BOOL WINAPI InstallDrivers(HWND hWnd, DWORD dwReserved)
{
    static const int aMonitors[2][2] = {
        {CFG_MONITOR1_NAME, CFG_MONITOR1_DLL},
        {CFG_MONITOR2_NAME, CFG_MONITOR2_DLL},
    };
    for (int i = 0; i < 2; i++) {
        LPCSTR pszDll = InstallConfig[aMonitors[i][1]];
        if (pszDll[0] != '\0' && !AddPortMonitor(hWnd, InstallConfig[aMonitors[i][0]], pszDll)) {
            return FALSE;
        }
    }

    WINDOWS_KIND wKind = GetWindowsKind();
    BOOL bWin9x = IS_WIN9X_KIND(wKind);
    const PackageFileRow *pRows = bWin9x ? PackageFileList9x
                                         : (wKind == WINKIND_NT4 ? PackageFileListNt4 : PackageFileListW2k);
    UINT cbList = bWin9x ? DEPFILES_SIZE_9X : DEPFILES_SIZE_NT;
    LPSTR pszList = (LPSTR)AllocLocked(cbList);
    if (!pszList) {
        ShowError(hWnd, STEP_DEPFILES_MEMORY, 0);
        return FALSE;
    }
    JoinFileList(pRows, pszList, cbList);

    BOOL bResult;
    if (bWin9x) {
        bResult = AddDriver(hWnd, InstallConfig[CFG_DRIVER_NAME], InstallConfig[CFG_DRIVER_9X], pszList,
                            InstallConfig[CFG_MONITOR2_NAME], InstallConfig[CFG_ICM_9X],
                            InstallConfig[CFG_HELP_9X], InstallConfig[CFG_DATA_9X], InstallConfig[CFG_DRIVER_9X]);
    } else {
        BOOL bNt4 = wKind == WINKIND_NT4;
        char szDriver[MAX_PATH];
        char szConfig[MAX_PATH];
        char szHelp[MAX_PATH];
        char szData[MAX_PATH];
        bResult = DriverFilePath(hWnd, szDriver, sizeof(szDriver),
                                 InstallConfig[bNt4 ? CFG_DRIVER_NT4 : CFG_DRIVER_W2K]) &&
                  DriverFilePath(hWnd, szConfig, sizeof(szConfig),
                                 InstallConfig[bNt4 ? CFG_CONFIG_NT4 : CFG_CONFIG_W2K]) &&
                  DriverFilePath(hWnd, szHelp, sizeof(szHelp), InstallConfig[bNt4 ? CFG_HELP_NT4 : CFG_HELP_W2K]) &&
                  DriverFilePath(hWnd, szData, sizeof(szData), InstallConfig[bNt4 ? CFG_DATA_NT4 : CFG_DATA_W2K]);
        if (bResult) {
            bResult = AddDriver(hWnd, InstallConfig[CFG_DRIVER_NAME], szDriver, pszList,
                                InstallConfig[CFG_MONITOR2_NAME], InstallConfig[bNt4 ? CFG_ICM_NT4 : CFG_ICM_W2K],
                                szHelp, szData, szConfig);
        }
    }
    FreeLocked(pszList);
    return bResult;
}

BOOL AddPortMonitor(HWND hWnd, LPCSTR pszMonitorName, LPCSTR pszMonitorDll)
{
    MONITOR_INFO_2A mi;
    memset(&mi, 0, sizeof(mi));
    mi.pName = (LPSTR)pszMonitorName;
    mi.pEnvironment = (LPSTR)ENV_WIN40;
    mi.pDLLName = (LPSTR)pszMonitorDll;
    if (AddMonitorA(NULL, 2, (LPBYTE)&mi)) {
        return TRUE;
    }
    DWORD dwError = GetLastError();
    if (dwError == ERROR_ALREADY_EXISTS) {
        return TRUE;
    }
    ShowError(hWnd, STEP_ADD_MONITOR, dwError);
    return FALSE;
}

BOOL AddDriver(HWND hWnd, LPCSTR pszDriverName, LPCSTR pszDriverPath, LPCSTR pszDependentFiles,
               LPCSTR pszMonitorName, LPCSTR pszIcmProfile, LPCSTR pszHelpPath, LPCSTR pszDataPath,
               LPCSTR pszConfigPath)
{
    // DRIVER_INFO_3 is the leading part of DRIVER_INFO_6: one description
    // serves both levels.
    DRIVER_INFO_6A di;
    DWORD dwLevel = 3;
    WINDOWS_KIND wKind = GetWindowsKind();
    memset(&di, 0, sizeof(di));
    if (IS_WIN9X_KIND(wKind)) {
        di.cVersion = 0x400;
        di.pEnvironment = (LPSTR)ENV_WIN40;
    } else if (wKind == WINKIND_NT4) {
        di.cVersion = 2;
        di.pEnvironment = (LPSTR)ENV_NT_X86;
    } else if (wKind == WINKIND_NT5) {
        dwLevel = 6;
        di.cVersion = 3;
        di.pEnvironment = (LPSTR)ENV_NT_X86;
        di.pszzPreviousNames = (LPSTR) "\0";
        di.pszMfgName = (LPSTR)MANUFACTURER_NAME;
        di.pszOEMUrl = (LPSTR)DEVSET_OEM_URL;
        di.pszHardwareID = (LPSTR)HARDWARE_ID;
        di.pszProvider = (LPSTR)DEVSET_PROVIDER;
    }
    di.pName = (LPSTR)pszDriverName;
    di.pDriverPath = (LPSTR)pszDriverPath;
    di.pDataFile = (LPSTR)pszDataPath;
    di.pConfigFile = (LPSTR)pszConfigPath;
    di.pHelpFile = (LPSTR)pszHelpPath;
    di.pDependentFiles = (LPSTR)pszDependentFiles;
    di.pMonitorName = pszMonitorName[0] != '\0' ? (LPSTR)pszMonitorName : NULL;
    di.pDefaultDataType = (LPSTR)DATATYPE_RAW;

    if (!AddPrinterDriverA(NULL, dwLevel, (LPBYTE)&di)) {
        DWORD dwError = GetLastError();
        if (dwError != ERROR_ALREADY_EXISTS) {
            ShowError(hWnd, STEP_ADD_DRIVER, dwError);
            return FALSE;
        }
    }

    // <system directory>\<profile directory>\<profile name>
    UINT cchSystem = GetSystemDirectoryA(NULL, 0);
    if (cchSystem == 0) {
        ShowError(hWnd, STEP_SYSDIR_SIZE, 0);
        return FALSE;
    }
    LPCSTR pszProfileDir = wKind == WINKIND_NT5 ? PROFILE_DIR_NT5 : PROFILE_DIR_9X;
    SIZE_T cbPath = (SIZE_T)cchSystem + 1 + strlen(pszProfileDir) + 1 + strlen(pszIcmProfile) + 1;
    LPSTR pszPath = (LPSTR)AllocLocked(cbPath);
    if (!pszPath) {
        ShowError(hWnd, STEP_PROFILE_PATH_MEMORY, 0);
        return FALSE;
    }
    UINT cchRead = GetSystemDirectoryA(pszPath, cchSystem);
    if (cchRead == 0 || cchRead >= cchSystem) {
        ShowError(hWnd, STEP_SYSDIR_READ, 0);
        FreeLocked(pszPath);
        return FALSE;
    }
    AppendText(pszPath, (UINT)cbPath, "\\");
    AppendText(pszPath, (UINT)cbPath, pszProfileDir);
    AppendText(pszPath, (UINT)cbPath, "\\");
    AppendText(pszPath, (UINT)cbPath, pszIcmProfile);

    if (IsIcmInstallSupported() && !UpdateICMRegKeyA(0, NULL, pszPath, ICM_ADDPROFILE)) {
        ShowError(hWnd, STEP_PROFILE_REGISTER, 0);
        FreeLocked(pszPath);
        return FALSE;
    }
    FreeLocked(pszPath);
    return TRUE;
}
