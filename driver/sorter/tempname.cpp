// Temporary files of the band store, the overlay copies, the collate capture
// and an overlay being recorded, and the record of a job's temporary files
// that lets the next job remove what a killed one left.
#include <cstring>

#include "bandfmt.h"
#include "overlay.h"
#include "pageinfo.h"
#include "sorter.h"
#include "temprecord.h"
#include "trace.h"
#include "util.h"

#define TEMPNAME_WIDE_MAX MAX_PATH
// Tries at unique numbers before a name is given up.
#define TEMPNAME_TRIES 0xFFFF

static_assert(sizeof(TEMPRECORD_TITLE) == TEMPRECORD_TITLE_SIZE, "record title size");

static const WCHAR s_wszRecordPrefix[] = u"" TEMPRECORD_PREFIX;
static const WCHAR s_wszRecordMask[] = u"" TEMPRECORD_PREFIX "*.TMP";

// The system's temporary directory, or a Windows directory given as ANSI.
static BOOL TempName_Directory(LPCSTR pszDir, LPWSTR pwszDir)
{
    if (pszDir != NULL)
        return Util_AnsiToWide(pwszDir, pszDir, TEMPNAME_WIDE_MAX) != NULL;
    DWORD cchDir = GetTempPathW(TEMPNAME_WIDE_MAX, pwszDir);
    if (cchDir == 0 || cchDir >= TEMPNAME_WIDE_MAX) {
        Trace("TempName: no temporary directory\n");
        return FALSE;
    }
    return TRUE;
}

// ---- the record ---------------------------------------------------------------------------------

// Writes a slot: the path and its NUL, or an empty slot.
static BOOL TempRecord_PutSlot(TempRecord *lpRecord, int iSlot, LPCSTR pszPath)
{
    CHAR achSlot[TEMPRECORD_SLOT_SIZE];
    DWORD cbPut = 1;
    achSlot[0] = '\0';
    if (pszPath != NULL) {
        cbPut = (DWORD)strlen(pszPath) + 1;
        memcpy(achSlot, pszPath, cbPut);
    }
    DWORD dwWritten = 0;
    LONG lAt = TEMPRECORD_TITLE_SIZE + iSlot * TEMPRECORD_SLOT_SIZE;
    return SetFilePointer(lpRecord->hRecord, lAt, NULL, FILE_BEGIN) == (DWORD)lAt &&
           WriteFile(lpRecord->hRecord, achSlot, cbPut, &dwWritten, NULL) && dwWritten == cbPut;
}

// Makes the record: a new file of the temporary-name service, opened again
// and held shared for reading. Another job's sweep may take a record that
// was just made before it is held; a new one is made then.
static BOOL TempRecord_Begin(TempRecord *lpRecord)
{
    WCHAR wszDir[TEMPNAME_WIDE_MAX];
    if (!TempName_Directory(NULL, wszDir))
        return FALSE;
    for (int iTry = 0; iTry < 4; iTry++) {
        UINT uNumber = GetTempFileNameW(wszDir, s_wszRecordPrefix, 0, lpRecord->wszPath);
        if (uNumber == 0)
            break;
        HANDLE hRecord = CreateFileW(lpRecord->wszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY, NULL);
        if (hRecord == INVALID_HANDLE_VALUE) {
            DeleteFileW(lpRecord->wszPath);
            continue;
        }
        DWORD dwWritten = 0;
        if (!WriteFile(hRecord, TEMPRECORD_TITLE, TEMPRECORD_TITLE_SIZE, &dwWritten, NULL) ||
            dwWritten != TEMPRECORD_TITLE_SIZE) {
            CloseHandle(hRecord);
            DeleteFileW(lpRecord->wszPath);
            break;
        }
        lpRecord->hRecord = hRecord;
        lpRecord->uNextNumber = uNumber + 1;
        return TRUE;
    }
    Trace("TempRecord: Could not make the job's record\n");
    lpRecord->wszPath[0] = 0;
    return FALSE;
}

// The prefixes of the files a job makes in the temporary directory: the
// page files (and the sorter's copies of an overlay) and the collate capture.
static const CHAR *const s_apszTempPrefixes[] = {
    PAGEFILE_PREFIX_CMD, PAGEFILE_PREFIX_OBJ, PAGEFILE_PREFIX_BBT, PAGEFILE_PREFIX_GRA, PAGEFILE_PREFIX_FNT,
    COLLATE_PREFIX,
};

static BOOL TempRecord_IsHexDigit(CHAR c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A name the temporary-name service gives with the prefix: the prefix, one
// to four hexadecimal digits and ".TMP".
static BOOL TempRecord_IsTempName(LPCSTR pszName, LPCSTR pszPrefix)
{
    size_t cchPrefix = strlen(pszPrefix);
    CHAR szStart[8];
    if (strlen(pszName) <= cchPrefix || cchPrefix >= sizeof(szStart))
        return FALSE;
    memcpy(szStart, pszName, cchPrefix);
    szStart[cchPrefix] = '\0';
    if (lstrcmpiA(szStart, pszPrefix) != 0)
        return FALSE;
    LPCSTR p = pszName + cchPrefix;
    int cDigits = 0;
    while (TempRecord_IsHexDigit(*p) && cDigits <= 4) {
        p++;
        cDigits++;
    }
    return cDigits >= 1 && cDigits <= 4 && lstrcmpiA(p, ".TMP") == 0;
}

// An overlay being recorded, as its job left it: a file that is empty or
// begins with the overlay title (or as much of it as was written).
static BOOL TempRecord_IsOverlayBeingRecorded(LPCSTR pszPath)
{
    HFILE hFile = _lopen(pszPath, OF_READ);
    if (hFile == HFILE_ERROR)
        return FALSE;
    CHAR achTitle[PAGEFILE_TITLE_SIZE];
    LONG cbRead = _hread(hFile, achTitle, sizeof(achTitle));
    _lclose(hFile);
    return cbRead >= 0 && memcmp(achTitle, OVERLAY_TITLE, (size_t)cbRead) == 0;
}

static BOOL TempRecord_IsSeparator(CHAR c)
{
    return c == '\\' || c == '/';
}

// Whether a path leads to a plain file of the machine by real folders: a
// path on a drive ("C:\..."), every folder on the way a folder and no link
// (reparse point), and the file a plain file and no link either. A job names
// its files so; what a link leads to may lie anywhere.
static BOOL TempRecord_IsFileOfTheMachine(LPCSTR pszPath)
{
    CHAR szPart[TEMPRECORD_SLOT_SIZE];
    size_t cchPath = strlen(pszPath);
    CHAR chDrive = (CHAR)(pszPath[0] | 0x20);
    if (cchPath >= sizeof(szPart) || chDrive < 'a' || chDrive > 'z' || pszPath[1] != ':' ||
        !TempRecord_IsSeparator(pszPath[2]))
        return FALSE;
    memcpy(szPart, pszPath, cchPath + 1);
    for (size_t i = 3; i < cchPath; i++) {
        if (!TempRecord_IsSeparator(pszPath[i]) || TempRecord_IsSeparator(pszPath[i - 1]))
            continue;
        szPart[i] = '\0';
        DWORD dwFolder = GetFileAttributesA(szPart);
        szPart[i] = pszPath[i];
        if (dwFolder == INVALID_FILE_ATTRIBUTES || (dwFolder & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (dwFolder & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return FALSE;
    }
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           Sorter_IsPlainFile(pszPath);
}

// Whether a path a record of an ended job names can be one of the job's own
// files, and may be deleted: a file of a job's prefix in the temporary
// directory pszTempDir (as GetTempPathW gives it, ANSI), or an overlay being
// recorded beside its overlay file; either a plain file of the machine,
// reached by real folders. A record names only such files; one that names
// anything else (a host file, a pipe, a link, a file behind a linked folder)
// has been damaged, and what it names is left alone.
static BOOL TempRecord_MayRemove(LPCSTR pszTempDir, LPCSTR pszPath)
{
    LPCSTR pszName = pszPath;
    for (LPCSTR p = pszPath; *p != '\0'; p++)
        if (TempRecord_IsSeparator(*p))
            pszName = p + 1;
    if (TempRecord_IsTempName(pszName, OVERLAY_TEMP_PREFIX))
        return TempRecord_IsFileOfTheMachine(pszPath) && TempRecord_IsOverlayBeingRecorded(pszPath);
    size_t cchDir = strlen(pszTempDir);
    CHAR szDir[TEMPRECORD_SLOT_SIZE];
    if (cchDir == 0 || (size_t)(pszName - pszPath) != cchDir || cchDir >= sizeof(szDir))
        return FALSE;
    memcpy(szDir, pszPath, cchDir);
    szDir[cchDir] = '\0';
    if (lstrcmpiA(szDir, pszTempDir) != 0)
        return FALSE;
    for (const CHAR *pszPrefix : s_apszTempPrefixes)
        if (TempRecord_IsTempName(pszName, pszPrefix))
            return TempRecord_IsFileOfTheMachine(pszPath);
    return FALSE;
}

// Deletes what a record of an ended job names, and the record. A file that
// someone holds (a running job's record) or that is not a record is left,
// and so is a path that no job's file can have.
static void TempRecord_RemoveEnded(LPCSTR pszTempDir, LPCWSTR pwszPath)
{
    CHAR achTitle[TEMPRECORD_TITLE_SIZE];
    DWORD dwRead = 0;
    HANDLE hFile = CreateFileW(pwszPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    BOOL bRead = ReadFile(hFile, achTitle, sizeof(achTitle), &dwRead, NULL);
    CloseHandle(hFile);
    // An empty file is a record whose job ended before it wrote the title.
    if (!bRead || (dwRead != 0 && (dwRead != sizeof(achTitle) || memcmp(achTitle, TEMPRECORD_TITLE, dwRead) != 0)))
        return;

    // Held alone until it is deleted, so that nobody takes it up meanwhile.
    hFile = CreateFileW(pwszPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    CHAR achSlot[TEMPRECORD_SLOT_SIZE];
    if (ReadFile(hFile, achTitle, sizeof(achTitle), &dwRead, NULL)) {
        while (ReadFile(hFile, achSlot, sizeof(achSlot), &dwRead, NULL) && dwRead > 0) {
            if (achSlot[0] == '\0' || memchr(achSlot, '\0', dwRead) == NULL)
                continue;
            if (TempRecord_MayRemove(pszTempDir, achSlot)) {
                Trace("TempRecord: removing '%s' of an ended job\n", achSlot);
                DeleteFileA(achSlot);
            } else {
                Trace("TempRecord: '%s' is no file of a job, left\n", achSlot);
            }
        }
    }
    CloseHandle(hFile);
}

void TempRecord_Sweep(void)
{
    WCHAR wszDir[TEMPNAME_WIDE_MAX];
    WCHAR wszPath[TEMPNAME_WIDE_MAX];
    CHAR szDir[TEMPRECORD_SLOT_SIZE];
    if (!TempName_Directory(NULL, wszDir) || Util_WideToAnsi(szDir, wszDir, (int)sizeof(szDir)) == NULL)
        return;
    size_t cchDir = 0;
    while (wszDir[cchDir] != 0)
        cchDir++;
    if (cchDir + sizeof(s_wszRecordMask) / sizeof(WCHAR) > TEMPNAME_WIDE_MAX)
        return;
    memcpy(wszPath, wszDir, cchDir * sizeof(WCHAR));
    memcpy(wszPath + cchDir, s_wszRecordMask, sizeof(s_wszRecordMask));
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW(wszPath, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        size_t cchName = 0;
        while (found.cFileName[cchName] != 0)
            cchName++;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || cchDir + cchName >= TEMPNAME_WIDE_MAX)
            continue;
        memcpy(wszPath + cchDir, found.cFileName, (cchName + 1) * sizeof(WCHAR));
        TempRecord_RemoveEnded(szDir, wszPath);
    } while (FindNextFileW(hFind, &found));
    FindClose(hFind);
}

static int TempRecord_FindSlot(const TempRecord *lpRecord, LPCSTR pszPath)
{
    for (int i = 0; i < TEMPRECORD_SLOTS; i++)
        if (pszPath != NULL ? strcmp(lpRecord->aszSlot[i], pszPath) == 0 : lpRecord->aszSlot[i][0] == '\0')
            return i;
    return -1;
}

void TempRecord_Forget(TempRecord *lpRecord, LPCSTR pszPath)
{
    if (lpRecord == NULL || pszPath == NULL || pszPath[0] == '\0')
        return;
    int iSlot = TempRecord_FindSlot(lpRecord, pszPath);
    if (iSlot < 0)
        return;
    lpRecord->aszSlot[iSlot][0] = '\0';
    if (!TempRecord_PutSlot(lpRecord, iSlot, NULL))
        Trace("TempRecord: Could not clear slot %d\n", iSlot);
}

void TempRecord_DeleteFile(TempRecord *lpRecord, LPCSTR pszPath)
{
    OFSTRUCT of;
    if (pszPath == NULL || pszPath[0] == '\0')
        return;
    // Deleted first: a file still named by a record is found again.
    OpenFile(pszPath, &of, OF_DELETE);
    TempRecord_Forget(lpRecord, pszPath);
}

void TempRecord_End(TempRecord *lpRecord)
{
    if (lpRecord == NULL || lpRecord->hRecord == NULL)
        return;
    for (int i = 0; i < TEMPRECORD_SLOTS; i++) {
        if (lpRecord->aszSlot[i][0] != '\0') {
            CHAR szPath[TEMPRECORD_SLOT_SIZE];
            memcpy(szPath, lpRecord->aszSlot[i], sizeof(szPath));
            TempRecord_DeleteFile(lpRecord, szPath);
        }
    }
    CloseHandle(lpRecord->hRecord);
    DeleteFileW(lpRecord->wszPath);
    lpRecord->hRecord = NULL;
    lpRecord->wszPath[0] = 0;
}

// ---- making a file -------------------------------------------------------------------------------

// Without a record: the temporary-name service makes the file.
static LPSTR TempName_Unrecorded(LPCWSTR pwszDir, LPCSTR pszPrefix, LPSTR pszOut, UINT cbOut)
{
    WCHAR wszPrefix[8];
    WCHAR wszName[TEMPNAME_WIDE_MAX];
    if (Util_AnsiToWide(wszPrefix, pszPrefix, 8) == NULL)
        return NULL;
    if (GetTempFileNameW(pwszDir, wszPrefix, 0, wszName) == 0) {
        Trace("TempName: no temporary name for '%s'\n", pszPrefix);
        return NULL;
    }
    // The name must fit the caller's field whole; a cut name would be
    // another file. The file the service made for it goes again.
    if (Util_WideToAnsi(pszOut, wszName, (int)cbOut) == NULL) {
        Trace("TempName: temporary name too long\n");
        DeleteFileW(wszName);
        pszOut[0] = '\0';
        return NULL;
    }
    return pszOut;
}

// With a record: a name of a number not in use is written into a free slot,
// then the file is made (only if it still does not exist).
static LPSTR TempName_Recorded(TempRecord *lpRecord, LPCWSTR pwszDir, LPCSTR pszPrefix, LPSTR pszOut, UINT cbOut)
{
    WCHAR wszPrefix[8];
    WCHAR wszName[TEMPNAME_WIDE_MAX];
    if (Util_AnsiToWide(wszPrefix, pszPrefix, 8) == NULL)
        return NULL;
    if (lpRecord->hRecord == NULL && !TempRecord_Begin(lpRecord))
        return NULL;
    int iSlot = TempRecord_FindSlot(lpRecord, NULL);
    if (iSlot < 0) {
        Trace("TempRecord: no free slot for a '%s' file\n", pszPrefix);
        return NULL;
    }
    for (int iTry = 0; iTry < TEMPNAME_TRIES; iTry++) {
        UINT uNumber = lpRecord->uNextNumber & 0xFFFF;
        lpRecord->uNextNumber = uNumber + 1;
        if (uNumber == 0)
            continue;
        if (GetTempFileNameW(pwszDir, wszPrefix, uNumber, wszName) == 0) {
            Trace("TempName: no temporary name for '%s'\n", pszPrefix);
            return NULL;
        }
        if (Util_WideToAnsi(pszOut, wszName, (int)cbOut) == NULL) {
            Trace("TempName: temporary name too long\n");
            pszOut[0] = '\0';
            return NULL;
        }
        if (GetFileAttributesA(pszOut) != INVALID_FILE_ATTRIBUTES)
            continue;
        memcpy(lpRecord->aszSlot[iSlot], pszOut, strlen(pszOut) + 1);
        if (!TempRecord_PutSlot(lpRecord, iSlot, pszOut)) {
            Trace("TempRecord: Could not record '%s'\n", pszOut);
            TempRecord_Forget(lpRecord, pszOut);
            pszOut[0] = '\0';
            return NULL;
        }
        HANDLE hFile = CreateFileA(pszOut, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile != INVALID_HANDLE_VALUE) {
            CloseHandle(hFile);
            return pszOut;
        }
        DWORD dwError = GetLastError();
        TempRecord_Forget(lpRecord, pszOut);
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_SHARING_VIOLATION)
            break;
    }
    Trace("TempName: Could not make a '%s' file\n", pszPrefix);
    pszOut[0] = '\0';
    return NULL;
}

LPSTR TempRecord_MakeFile(TempRecord *lpRecord, LPCSTR pszDir, LPCSTR pszPrefix, LPSTR pszOut, UINT cbOut)
{
    WCHAR wszDir[TEMPNAME_WIDE_MAX];
    pszOut[0] = '\0';
    if (!TempName_Directory(pszDir, wszDir))
        return NULL;
    if (lpRecord == NULL)
        return TempName_Unrecorded(wszDir, pszPrefix, pszOut, cbOut);
    return TempName_Recorded(lpRecord, wszDir, pszPrefix, pszOut, cbOut);
}

LPSTR DLCMF_GetTempFileName(TempRecord *lpRecord, LPCSTR pszPrefix, LPSTR pszOut)
{
    return TempRecord_MakeFile(lpRecord, NULL, pszPrefix, pszOut, PAGEFILE_PATH_SIZE);
}
