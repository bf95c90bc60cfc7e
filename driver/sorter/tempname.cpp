// Temporary file names of the band store, the overlay copies and the collate
// capture.
#include <cstring>

#include "bandfmt.h"
#include "pageinfo.h"
#include "trace.h"
#include "util.h"

#define TEMPNAME_WIDE_MAX 260

LPSTR DLCMF_GetTempFileName(LPCSTR pszPrefix, LPSTR pszOut)
{
    WCHAR wszPrefix[8];
    WCHAR wszDir[TEMPNAME_WIDE_MAX];
    WCHAR wszName[TEMPNAME_WIDE_MAX];

    pszOut[0] = '\0';
    if (Util_AnsiToWide(wszPrefix, pszPrefix, 8) == NULL)
        return NULL;
    DWORD cchDir = GetTempPathW(TEMPNAME_WIDE_MAX, wszDir);
    if (cchDir == 0 || cchDir >= TEMPNAME_WIDE_MAX) {
        Trace("DLCMF_GetTempFileName: no temporary directory\n");
        return NULL;
    }
    if (GetTempFileNameW(wszDir, wszPrefix, 0, wszName) == 0) {
        Trace("DLCMF_GetTempFileName: no temporary name for '%s'\n", pszPrefix);
        return NULL;
    }
    // The name must fit the 128-byte path fields whole; a cut name would be
    // another file. The file the service made for it goes again.
    if (Util_WideToAnsi(pszOut, wszName, PAGEFILE_PATH_SIZE) == NULL) {
        Trace("DLCMF_GetTempFileName: temporary name too long\n");
        DeleteFileW(wszName);
        pszOut[0] = '\0';
        return NULL;
    }
    return pszOut;
}
