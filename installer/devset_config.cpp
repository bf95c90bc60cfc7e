// The installer's fixed configuration, the Windows kind, the error report
// and small text helpers.
#include <string.h>

#include "devset.h"

HINSTANCE g_hDevsetModule = NULL;

const char *const InstallConfig[CFG_COUNT] = {
    "Quorvalen QR-T5072", // driver name
    "Tqtavr01.drv",       // Windows 9x driver and configuration file
    "Tqtavrn1.dll",       // NT 4 driver file
    "Tqtavrn2.dll",       // Windows 2000 driver file
    "Tquin1.dll",         // NT 4 configuration file
    "Tquin2.dll",         // Windows 2000 configuration file
    "QR-TS3000 on SCSI",  // first port monitor
    "",                   // first port monitor library
    "",                   // second port monitor, also the language monitor
    "",                   // second port monitor library
    "Tqhelp01.hlp",       // Windows 9x help file
    "Tqhelpn1.hlp",       // NT 4 help file
    "Tqhelpn1.hlp",       // Windows 2000 help file
    "tqsrgb.icm",         // Windows 9x ICM profile
    "",                   // NT 4 ICM profile
    "tqsrgb.icm",         // Windows 2000 ICM profile
    "TQTAVR01.DRV",       // Windows 9x data file
    "Tqtavrn1.dll",       // NT 4 data file
    "Tqtavrn2.dll",       // Windows 2000 data file
};

constexpr PackageFileRow PackageFileList9x[] = {
    "TQBPM01.EXE",  "TQCMM01.DLL",  "TQMFSP01.DLL", "TQPSP01.DLL",  "TQSORT01.DLL",
    "TQTP1601.DLL", "TQTP3201.DLL", "TQUI01.DLL",   "TQ11PCT.bin",  "TQ12PC.bin",
    "Tqset01.ini",  "TQTAVR01.DRV", "TQHELP01.hlp", "TQI11B01.cmm", "TQOCMY1.cmm",
    "TQOCMYKC.cmm", "TQOCMYKP.cmm", "TQOCMYKT.cmm", "Color\\TQSRGB.icm", "",
};

constexpr PackageFileRow PackageFileListNt4[] = {
    "Tqtavrn1.dll", "Tquin1.dll",   "Tq11pct.bin",  "Tq12pc.bin",   "Tqset01.ini",  "Tqhelpn1.hlp",
    "Tqi11b01.cmm", "Tqocmy1.cmm",  "Tqocmykc.cmm", "Tqocmykp.cmm", "Tqocmykt.cmm", "tq_file2.sys",
    "",
};

constexpr PackageFileRow PackageFileListW2k[] = {
    "Tqtavrn2.dll", "Tquin2.dll",   "Tq11pct.bin",  "Tq12pc.bin",   "Tqset01.ini",  "Tqhelpn1.hlp",
    "Tqcmmn2.dll",  "Tqi11b01.cmm", "Tqocmy1.cmm",  "Tqocmykc.cmm", "Tqocmykp.cmm", "Tqocmykt.cmm",
    "",
};

// The joined lists must fit their buffers with the closing NUL.
static constexpr UINT JoinedSize(const PackageFileRow *pRows)
{
    UINT cb = 1;
    for (; pRows[0][0] != '\0'; ++pRows) {
        UINT n = 0;
        while (pRows[0][n] != '\0') {
            ++n;
        }
        cb += n + 1;
    }
    return cb;
}
static_assert(JoinedSize(PackageFileList9x) <= DEPFILES_SIZE_9X, "9x file list fits its buffer");
static_assert(JoinedSize(PackageFileListNt4) <= DEPFILES_SIZE_NT, "NT 4 file list fits its buffer");
static_assert(JoinedSize(PackageFileListW2k) <= DEPFILES_SIZE_NT, "Windows 2000 file list fits its buffer");

DEVSET_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hDevsetModule = hInstance;
    }
    return TRUE;
}

static BOOL ReadVersion(OSVERSIONINFOA *pvi)
{
    memset(pvi, 0, sizeof(*pvi));
    pvi->dwOSVersionInfoSize = sizeof(*pvi);
    return GetVersionExA(pvi);
}

WINDOWS_KIND GetWindowsKind(void)
{
    OSVERSIONINFOA vi;
    if (!ReadVersion(&vi)) {
        return WINKIND_UNKNOWN;
    }
    switch (vi.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        return WINKIND_WIN32S;
    case VER_PLATFORM_WIN32_WINDOWS:
        return vi.dwMinorVersion < 10 ? WINKIND_WIN95 : WINKIND_WIN98;
    case VER_PLATFORM_WIN32_NT:
        if (vi.dwMajorVersion < 4) {
            return WINKIND_NT3;
        }
        return vi.dwMajorVersion == 4 ? WINKIND_NT4 : WINKIND_NT5;
    }
    return WINKIND_UNKNOWN;
}

BOOL IsIcmInstallSupported(void)
{
    OSVERSIONINFOA vi;
    if (!ReadVersion(&vi)) {
        return FALSE;
    }
    return (vi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && vi.dwMajorVersion == 4) ||
           (vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion == 5);
}

void ShowError(HWND hWnd, UINT uStep, DWORD dwError)
{
    char szFormat[STRING_RES_SIZE];
    char szMessage[MESSAGE_SIZE];
    if (dwError == 0) {
        dwError = GetLastError();
    }
    if (!LoadStringA(g_hDevsetModule, IDS_ERROR_FORMAT, szFormat, sizeof(szFormat))) {
        return;
    }
    wsprintfA(szMessage, szFormat, uStep, dwError);
    MessageBoxA(hWnd, szMessage, NULL, MB_ICONEXCLAMATION);
}

// Walks the text by characters of the ANSI code page, so that the trail
// byte of a double-byte character is never taken for the character.
LPCSTR FindChar(LPCSTR pszText, char ch)
{
    if (!pszText) {
        return NULL;
    }
    while (*pszText != '\0') {
        if (*pszText == ch) {
            return pszText;
        }
        pszText = CharNextA(pszText);
    }
    return NULL;
}

UINT JoinFileList(const PackageFileRow *pRows, LPSTR pszOut, UINT cbOut)
{
    UINT cbUsed = 0;
    for (; pRows[0][0] != '\0'; ++pRows) {
        UINT cbName = (UINT)strlen(pRows[0]) + 1;
        if (cbUsed + cbName >= cbOut) { // keep room for the closing NUL
            return 0;
        }
        memcpy(pszOut + cbUsed, pRows[0], cbName);
        cbUsed += cbName;
    }
    pszOut[cbUsed] = '\0';
    return cbUsed + 1;
}

BOOL CopyText(LPSTR pszBuffer, UINT cbBuffer, LPCSTR pszText)
{
    size_t cbText = strlen(pszText) + 1;
    if (cbText > cbBuffer) {
        return FALSE;
    }
    memcpy(pszBuffer, pszText, cbText);
    return TRUE;
}

BOOL AppendText(LPSTR pszBuffer, UINT cbBuffer, LPCSTR pszText)
{
    size_t cbUsed = strlen(pszBuffer);
    size_t cbText = strlen(pszText);
    if (cbUsed + cbText + 1 > cbBuffer) {
        return FALSE;
    }
    memcpy(pszBuffer + cbUsed, pszText, cbText + 1);
    return TRUE;
}

// Fixed blocks: the handle is the address, and locking gives it back.
LPVOID AllocLocked(SIZE_T cbSize)
{
    HGLOBAL hMem = GlobalAlloc(GPTR, cbSize);
    if (!hMem) {
        return NULL;
    }
    return GlobalLock(hMem);
}

void FreeLocked(LPVOID pMemory)
{
    if (pMemory) {
        GlobalFree((HGLOBAL)pMemory);
    }
}
