// Driver data directory, clock source and ANSI/wide text conversions.
#include "util.h"

#include <climits>
#include <cstring>

#include <winspool.h>

LPSTR Util_GetDriverDirectory(LPSTR pszOut, int cbOut)
{
    if (pszOut == NULL || cbOut <= 0)
        return pszOut;
    memset(pszOut, 0, (size_t)cbOut);

    // The spooler is asked for at most cbOut bytes of wide text, so that a
    // directory that cannot fit the caller's buffer is refused by it.
    WCHAR awcDir[MAX_PATH + 1] = {};
    DWORD cbWide = (DWORD)cbOut;
    if (cbWide > MAX_PATH * sizeof(WCHAR))
        cbWide = MAX_PATH * sizeof(WCHAR);
    cbWide &= ~1u;
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(NULL, NULL, 1, (LPBYTE)awcDir, cbWide, &cbNeeded))
        return pszOut;

    size_t cbSubdir = sizeof(UTIL_DRIVER_SUBDIR) - 1;
    if (Util_WideToAnsi(pszOut, awcDir, cbOut) == NULL || strlen(pszOut) + cbSubdir >= (size_t)cbOut) {
        pszOut[0] = '\0';
        return pszOut;
    }
    strcat(pszOut, UTIL_DRIVER_SUBDIR);
    return pszOut;
}

BOOL Util_GetDriverFilePath(LPSTR pszOut, int cbOut, LPCSTR pszFileName)
{
    if (pszOut == NULL || cbOut <= 0)
        return FALSE;
    pszOut[0] = '\0';
    if (pszFileName == NULL || pszFileName[0] == '\0')
        return FALSE;

    CHAR szDir[MAX_PATH];
    Util_GetDriverDirectory(szDir, sizeof(szDir));
    size_t cchDir = strlen(szDir);
    size_t cchName = strlen(pszFileName);
    if (cchDir == 0 || cchDir + 1 + cchName >= (size_t)cbOut)
        return FALSE;
    memcpy(pszOut, szDir, cchDir);
    pszOut[cchDir] = '\\';
    memcpy(pszOut + cchDir + 1, pszFileName, cchName + 1);
    return TRUE;
}

DWORD Util_GetTickStub(void)
{
    return 255;
}

int Util_MultiByteToWide(LPWSTR pwszOut, int cbOut, int *pcbResult, LPCSTR pszIn, int cbIn)
{
    int cbWritten = 0;
    if (pwszOut != NULL && cbOut >= (int)sizeof(WCHAR) && pszIn != NULL && cbIn > 0)
        cbWritten = MultiByteToWideChar(GetACP(), 0, pszIn, cbIn, pwszOut, cbOut / (int)sizeof(WCHAR)) *
                    (int)sizeof(WCHAR);
    if (pcbResult != NULL)
        *pcbResult = cbWritten;
    return cbWritten;
}

int Util_WideToMultiByte(LPSTR pszOut, int cbOut, int *pcbResult, LPCWSTR pwszIn, int cbIn)
{
    int cbWritten = 0;
    if (pszOut != NULL && cbOut > 0 && pwszIn != NULL && cbIn >= (int)sizeof(WCHAR))
        cbWritten = WideCharToMultiByte(GetACP(), 0, pwszIn, cbIn / (int)sizeof(WCHAR), pszOut, cbOut, NULL, NULL);
    if (pcbResult != NULL)
        *pcbResult = cbWritten;
    return cbWritten;
}

LPWSTR Util_AnsiToWide(LPWSTR pwszOut, LPCSTR pszIn, int cchOut)
{
    if (pwszOut == NULL || cchOut <= 0 || cchOut > INT_MAX / (int)sizeof(WCHAR))
        return NULL;
    pwszOut[0] = 0;
    if (pszIn == NULL)
        return NULL;
    size_t cbIn = strlen(pszIn) + 1;
    if (cbIn > INT_MAX)
        return NULL;
    int cbOut = cchOut * (int)sizeof(WCHAR);
    if (Util_MultiByteToWide(pwszOut, cbOut, NULL, pszIn, (int)cbIn) > 0) {
        pwszOut[cchOut - 1] = 0;
        return pwszOut;
    }
    // It does not fit: keep the longest leading part that does, terminated.
    int cbPart = (int)cbIn - 1;
    if (cbPart > cchOut - 1)
        cbPart = cchOut - 1;
    int cbWritten = 0;
    while (cbPart > 0 &&
           Util_MultiByteToWide(pwszOut, (cchOut - 1) * (int)sizeof(WCHAR), &cbWritten, pszIn, cbPart) == 0)
        cbPart--;
    pwszOut[cbPart > 0 ? cbWritten / (int)sizeof(WCHAR) : 0] = 0;
    return NULL;
}

LPSTR Util_WideToAnsi(LPSTR pszOut, LPCWSTR pwszIn, int cbOut)
{
    if (pszOut == NULL || cbOut <= 0)
        return NULL;
    pszOut[0] = '\0';
    if (pwszIn == NULL)
        return NULL;
    size_t cchIn = 0;
    while (pwszIn[cchIn] != 0)
        cchIn++;
    cchIn++;
    if (cchIn > INT_MAX / sizeof(WCHAR))
        return NULL;
    if (Util_WideToMultiByte(pszOut, cbOut, NULL, pwszIn, (int)(cchIn * sizeof(WCHAR))) > 0) {
        pszOut[cbOut - 1] = '\0';
        return pszOut;
    }
    // It does not fit: keep the longest leading part that does, terminated.
    int cchPart = (int)cchIn - 1;
    if (cchPart > cbOut - 1)
        cchPart = cbOut - 1;
    int cbWritten = 0;
    while (cchPart > 0 &&
           Util_WideToMultiByte(pszOut, cbOut - 1, &cbWritten, pwszIn, cchPart * (int)sizeof(WCHAR)) == 0)
        cchPart--;
    pszOut[cchPart > 0 ? cbWritten : 0] = '\0';
    return NULL;
}
