// The band store: opening and closing the job, the five page files of each
// sheet, recording band commands and side data, and the command file written
// at the end of the sheet.
#include "bandstore.h"

#include <cstring>

#include "ini.h"
#include "pdev.h"
#include "sorter_api.h"
#include "trace.h"
#include "util.h"

// Prefix and title of each page file, in band-store order.
static const struct {
    // Handed to DLCMF_GetTempFileName in DLCMF_StartPage when the sheet's page file of this slot
    // is named.
    LPCSTR pszPrefix;
    // Written as the first PAGEFILE_TITLE_SIZE bytes of each page file, so adwFileEnd of every
    // file starts at that size.
    LPCSTR pszTitle;
} s_aPageFiles[BANDFILE_COUNT] = {
    {PAGEFILE_PREFIX_CMD, PAGEFILE_TITLE_CMD}, {PAGEFILE_PREFIX_OBJ, PAGEFILE_TITLE_OBJ},
    {PAGEFILE_PREFIX_BBT, PAGEFILE_TITLE_BBT}, {PAGEFILE_PREFIX_GRA, PAGEFILE_TITLE_GRA},
    {PAGEFILE_PREFIX_FNT, PAGEFILE_TITLE_FNT},
};

// The largest offset a payload may end at: offsets are kept in 31 bits.
#define DLCMF_MAX_FILE_END 0x7FFFFFFFu

// ---- small helpers ----------------------------------------------------------------------------

DWORD DLCMF_AddSaturated(DWORD dwValue, unsigned long long ullAdd)
{
    // The sum is taken in 64 bits so it cannot wrap: 0xFFFFFFF0 plus 0x20 gives 0x100000010, which
    // is clamped to 0xFFFFFFFF rather than wrapping to 0x10.
    unsigned long long ull = (unsigned long long)dwValue + ullAdd;
    return ull > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)ull;
}

static BOOL DLCMF_IsGrey(DWORD dwColor)
{
    // Only the low three bytes are compared and the top byte is ignored, so 0x00808080 and
    // 0x05808080 both count as grey.
    BYTE r = (BYTE)dwColor, g = (BYTE)(dwColor >> 8), b = (BYTE)(dwColor >> 16);
    return r == g && g == b;
}

static DWORD DLCMF_ReadU32(const BYTE *p)
{
    // Little-endian read of four bytes from any alignment, used on payload bytes that may not be
    // aligned.
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

BOOL DLCMF_IsWhiteColor(const PageColorState *lpState)
{
    // All three of rop, argument and color must match the white values; the test is made on the
    // sheet's first recorded color in DLCMF_PutCmd.
    return lpState->bRop == DLCMF_WHITE_ROP && lpState->bArg == DLCMF_WHITE_ARG &&
           lpState->dwColor == DLCMF_WHITE_COLOR;
}

void DLCMF_ResetColorState(BandStore *lpStore)
{
    // Runs at each sheet start, so the white-skip test in DLCMF_PutCmd and the xor-run marking in
    // DLCMF_PutColorCmd begin fresh for every sheet.
    memset(&lpStore->firstColor, 0, sizeof(lpStore->firstColor));
    lpStore->lCommandCount = 0;
    lpStore->lXorRunCount = 0;
    lpStore->lXorRunStep = 0;
}

// Bands of a page of the given printable height.
static WORD DLCMF_BandsOfHeight(const PDEV *pdev, WORD wHeight)
{
    // Integer division plus one: a height of 6600 with a band height of 128 gives 51 + 1 = 52
    // bands, and an exact multiple such as 6400 still gets one extra band, 51.
    return (WORD)(wHeight / GX_BandHeight(pdev) + 1);
}

WORD DLCMF_SheetBandCount(const PDEV *pdev)
{
    return DLCMF_BandsOfHeight(pdev, (WORD)pdev->sheetPaper.cyPrintable);
}

// The band table counts its entries in one byte.
static BOOL DLCMF_BandCountFits(const PDEV *pdev, WORD wCount)
{
    DWORD dwEntries = wCount;
    if (pdev->devmode.dmPrivate.renderMode == RENDERMODE_HOST2BIT)
        dwEntries *= 2;
    // In the host 2-bit mode each band takes two table entries (see DLCMF_WriteBandTableTwice), so
    // 70 bands count as 140; a count of zero is refused as well.
    return wCount > 0 && dwEntries <= BANDTABLE_MAX_ENTRIES;
}

BOOL DLCMF_IsPageOpen(const PDEV *pdev)
{
    return pdev->bandStore != NULL && pdev->bandStore->bPageOpen;
}

void DLCMF_FailJob(PDEV *pdev, DWORD dwReason)
{
    // Failures gather as bits and are not cleared here: once any bit is set, DLCMF_StartPage
    // refuses more sheets and DLCMF_EndJob returns 0.
    if (pdev->bandStore != NULL)
        pdev->bandStore->dwFailure |= dwReason;
}

void DLCMF_LoseDrawing(PDEV *pdev)
{
    Trace("DLCMF: drawing of sheet %lu was lost; the job fails\n",
          pdev->bandStore ? (unsigned long)pdev->bandStore->dwSheetCount : 0ul);
    DLCMF_FailJob(pdev, BANDSTORE_FAIL_DRAWING);
}

BOOL DLCMF_JobFailed(const PDEV *pdev)
{
    return pdev->bandStore != NULL && pdev->bandStore->dwFailure != 0;
}

static void DLCMF_FreeChain(BandRecord *lpBand)
{
    CommandBlock *lpBlock = lpBand->lpChainHead;
    while (lpBlock != NULL) {
        CommandBlock *lpNext = lpBlock->lpNext;
        LocalFree(lpBlock);
        lpBlock = lpNext;
    }
    // Head and tail are cleared together, so DLCMF_PutCmd sees an empty chain and starts a new
    // first block.
    lpBand->lpChainHead = NULL;
    lpBand->lpChainTail = NULL;
}

static void DLCMF_FreeChains(BandStore *lpStore)
{
    for (WORD i = 0; i < lpStore->wBandCount; i++)
        DLCMF_FreeChain(&lpStore->lpBands[i]);
}

// Closes the sheet's page files; what is held back for them is dropped.
static void DLCMF_ClosePageFiles(BandStore *lpStore)
{
    for (int i = 0; i < BANDFILE_COUNT; i++) {
        // Held bytes are dropped without being written; DLCMF_WriteCommandFile flushes every file
        // before it calls this.
        lpStore->adwHeld[i] = 0;
        if (lpStore->ahPageFile[i] != 0) {
            _lclose(lpStore->ahPageFile[i]);
            // Zero marks a closed file, and the write helpers refuse to write to one.
            lpStore->ahPageFile[i] = 0;
        }
    }
}

// Closes the page files and deletes every one that was made.
void DLCMF_DeletePageFiles(BandStore *lpStore)
{
    DLCMF_ClosePageFiles(lpStore);
    for (int i = 0; i < BANDFILE_COUNT; i++) {
        // Each path is deleted through the temp record and then emptied, so a second call finds no
        // name left to delete.
        TempRecord_DeleteFile(&lpStore->tempRecord, lpStore->aszPagePath[i]);
        lpStore->aszPagePath[i][0] = '\0';
    }
}

// Resizes the band records to wCount bands. Records that stay keep their
// values; new ones start empty; the chains of dropped bands are freed.
static BOOL DLCMF_ResizeBands(BandStore *lpStore, WORD wCount)
{
    // LPTR zero-fills the array, so new records start with no chain and zero counts.
    BandRecord *lpBands = (BandRecord *)LocalAlloc(LPTR, (SIZE_T)wCount * sizeof(BandRecord));
    if (lpBands == NULL) {
        Trace("DLCMF: Could not allocate memory _%ld_\n", (long)wCount * (long)sizeof(BandRecord));
        return FALSE;
    }
    // Shrinking from 52 bands to 40 copies records 0 to 39 and frees the chains of 40 to 51;
    // growing from 40 to 52 copies 40 records and starts the other 12 empty.
    WORD wKeep = wCount < lpStore->wBandCount ? wCount : lpStore->wBandCount;
    memcpy(lpBands, lpStore->lpBands, (size_t)wKeep * sizeof(BandRecord));
    for (WORD i = wKeep; i < lpStore->wBandCount; i++)
        DLCMF_FreeChain(&lpStore->lpBands[i]);
    for (WORD i = wKeep; i < wCount; i++)
        lpBands[i].dwLastColor = 0xFFFFFFFF;
    // Records are copied bytewise, so the kept chains now belong to the new array, and only the
    // old array itself is freed.
    LocalFree(lpStore->lpBands);
    lpStore->lpBands = lpBands;
    lpStore->wBandCount = wCount;
    // dwSize always equals the store header plus the current number of band records.
    lpStore->dwSize = sizeof(BandStore) + (DWORD)wCount * sizeof(BandRecord);
    return TRUE;
}

// Writes bytes to an open page file at its end. The first failure marks the
// job; after it nothing more is written.
static BOOL DLCMF_WriteThrough(BandStore *lpStore, int iFile, const void *lpData, DWORD dwBytes)
{
    // The write failure is sticky: after the first one, every later write is refused without
    // touching the file.
    if (lpStore->dwFailure & BANDSTORE_FAIL_WRITE)
        return FALSE;
    if (dwBytes == 0)
        return TRUE; // a write of 0 bytes would cut the file
    HFILE hFile = lpStore->ahPageFile[iFile];
    // A closed handle or a short write both count as a failure.
    if (hFile == 0 || _hwrite(hFile, (LPCSTR)lpData, (LONG)dwBytes) != (LONG)dwBytes) {
        Trace("DLCMF: Could not write %lu bytes to '%s'\n", (unsigned long)dwBytes, lpStore->aszPagePath[iFile]);
        lpStore->dwFailure |= BANDSTORE_FAIL_WRITE;
        return FALSE;
    }
    return TRUE;
}

// Writes what is held back for a page file.
static BOOL DLCMF_FlushPageFile(BandStore *lpStore, int iFile)
{
    DWORD dwHeld = lpStore->adwHeld[iFile];
    // The count is cleared before the write, so the buffer is empty afterwards even when the write
    // fails.
    lpStore->adwHeld[iFile] = 0;
    // The buffers of all page files lie in one block, with file i's buffer starting at i times
    // BANDSTORE_WRITE_BUFFER.
    return DLCMF_WriteThrough(lpStore, iFile, lpStore->lpWriteBuffers + (SIZE_T)iFile * BANDSTORE_WRITE_BUFFER,
                              dwHeld);
}

// Appends bytes to an open page file: held back while they fit its buffer,
// written at once when they are larger.
static BOOL DLCMF_WritePageFile(BandStore *lpStore, int iFile, const void *lpData, DWORD dwBytes)
{
    if (lpStore->dwFailure & BANDSTORE_FAIL_WRITE)
        return FALSE;
    // The new end is computed in 64 bits and checked against the 31-bit limit before any byte is
    // accepted.
    unsigned long long ullEnd = (unsigned long long)lpStore->adwFileEnd[iFile] + dwBytes;
    if (lpStore->ahPageFile[iFile] == 0 || ullEnd > DLCMF_MAX_FILE_END) {
        Trace("DLCMF: Could not write %lu bytes to '%s'\n", (unsigned long)dwBytes, lpStore->aszPagePath[iFile]);
        lpStore->dwFailure |= BANDSTORE_FAIL_WRITE;
        return FALSE;
    }
    // When the held bytes plus the new ones would overrun the buffer, the held bytes are written
    // first so file order is kept: with B-10 bytes held and 20 new, the B-10 go to disk and the 20
    // start an empty buffer.
    if (lpStore->adwHeld[iFile] + (unsigned long long)dwBytes > BANDSTORE_WRITE_BUFFER &&
        !DLCMF_FlushPageFile(lpStore, iFile))
        return FALSE;
    // A payload as large as the whole buffer goes straight to the file; the flush above has
    // already emptied the buffer, so it still lands after the earlier bytes.
    if (dwBytes >= BANDSTORE_WRITE_BUFFER) {
        if (!DLCMF_WriteThrough(lpStore, iFile, lpData, dwBytes))
            return FALSE;
    } else if (dwBytes != 0) {
        memcpy(lpStore->lpWriteBuffers + (SIZE_T)iFile * BANDSTORE_WRITE_BUFFER + lpStore->adwHeld[iFile], lpData,
               dwBytes);
        lpStore->adwHeld[iFile] += dwBytes;
    }
    // adwFileEnd counts every accepted byte, including bytes still held; DLCMF_PutData reads it
    // before the call to get the payload's offset.
    lpStore->adwFileEnd[iFile] = (DWORD)ullEnd;
    return TRUE;
}

// The store of the PDEV when a sheet is open and the band lies on it.
static BandStore *DLCMF_StoreForBand(PDEV *pdev, ULONG iBand)
{
    BandStore *lpStore = pdev->bandStore;
    // NULL when there is no store, no open sheet, or the band lies beyond the records; every
    // recording call goes through this test, so nothing is recorded outside a sheet.
    if (lpStore == NULL || !lpStore->bPageOpen || (WORD)iBand >= lpStore->wBandCount)
        return NULL;
    return lpStore;
}

// ---- the job ---------------------------------------------------------------------------------

BOOL DLCMF_ReadBandWeight(BandStore *lpStore, LPCSTR pszPath)
{
    static const struct {
        LPCSTR pszKey;
        // Byte offset of the target field within BandWeights; each value is stored there as a
        // DWORD.
        size_t offset;
        LONG lDefault;
    } aKeys[] = {
        {"COLOROP0", offsetof(BandWeights, dwColorOp0), BANDWEIGHT_DEFAULT_COLOROP0},
        {"COLOROP1", offsetof(BandWeights, dwColorOp1), BANDWEIGHT_DEFAULT_COLOROP1},
        {"BITMAPS0", offsetof(BandWeights, dwBitmaps0), BANDWEIGHT_DEFAULT_BITMAPS0},
        {"BITMAPS1", offsetof(BandWeights, dwBitmaps1), BANDWEIGHT_DEFAULT_BITMAPS1},
        {"GRAPHIC0", offsetof(BandWeights, dwGraphic0), BANDWEIGHT_DEFAULT_GRAPHIC0},
        {"GRAPHIC1", offsetof(BandWeights, dwGraphic1), BANDWEIGHT_DEFAULT_GRAPHIC1},
        {"RECTANG0", offsetof(BandWeights, dwRectang0), BANDWEIGHT_DEFAULT_RECTANG0},
        {"RECTANG1", offsetof(BandWeights, dwRectang1), BANDWEIGHT_DEFAULT_RECTANG1},
        {"TEXTCMD0", offsetof(BandWeights, dwTextCmd0), BANDWEIGHT_DEFAULT_TEXTCMD0},
        {"TEXTCMD1", offsetof(BandWeights, dwTextCmd1), BANDWEIGHT_DEFAULT_TEXTCMD1},
    };
    BOOL bNoMemory = FALSE;
    // With no path the reader stays NULL and INI_GetInt and INI_End receive NULL, so every weight
    // takes its default.
    IniReader *lpIni = (pszPath != NULL && pszPath[0] != '\0') ? INI_Begin(pszPath, &bNoMemory) : NULL;
    for (size_t i = 0; i < sizeof(aKeys) / sizeof(aKeys[0]); i++) {
        DWORD dwValue = (DWORD)INI_GetInt(lpIni, BANDWEIGHT_SECTION, aKeys[i].pszKey, aKeys[i].lDefault);
        memcpy((BYTE *)&lpStore->weights + aKeys[i].offset, &dwValue, sizeof(dwValue));
    }
    INI_End(lpIni);
    // FALSE only when INI_Begin set bNoMemory.
    return !bNoMemory;
}

// Starts the new overlay file: title and the job's JobInfo, marked as an
// overlay. The secure-print code is not kept in it. It is written beside the
// overlay file it will replace, under a temporary name, and takes that file's
// place only when the job ends with its page recorded (DLCMF_FinishOverlay);
// until then the old overlay stays as it was.
static BOOL DLCMF_CreateOverlay(BandStore *lpStore, const PDEV *pdev, const JobInfo *lpJobInfo)
{
    const CHAR *pszPath = pdev->devmode.dmPrivate.overlayPath;
    // The name lies in a fixed devmode array: without a terminator inside that array, or when it
    // is empty, the job has no usable overlay name.
    if (memchr(pszPath, '\0', sizeof(pdev->devmode.dmPrivate.overlayPath)) == NULL || pszPath[0] == '\0') {
        Trace("DLCMF_OpenJob: no overlay file name\n");
        return FALSE;
    }
    memcpy(lpStore->szOverlayPath, pszPath, PAGEFILE_PATH_SIZE);
    // A folder, device or read-only file in its place cannot be replaced.
    DWORD dwAttributes = GetFileAttributesA(lpStore->szOverlayPath);
    // A missing file is accepted, since the overlay is then simply made new.
    if (dwAttributes != INVALID_FILE_ATTRIBUTES &&
        (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY))) {
        Trace("DLCMF_OpenJob: Could not create file '%s'\n", lpStore->szOverlayPath);
        lpStore->szOverlayPath[0] = '\0';
        return FALSE;
    }
    CHAR szDir[PAGEFILE_PATH_SIZE];
    memcpy(szDir, lpStore->szOverlayPath, PAGEFILE_PATH_SIZE);
    CHAR *pszName = strrchr(szDir, '\\');
    CHAR *pszSlash = strrchr(szDir, '/');
    // The directory is cut at whichever separator comes last, backslash or slash: C:\ovl\a.ovl
    // gives C:\ovl, and a bare name gives the current directory.
    if (pszSlash != NULL && (pszName == NULL || pszSlash > pszName))
        pszName = pszSlash;
    if (pszName != NULL)
        *pszName = '\0';
    else
        strcpy(szDir, ".");
    HFILE hFile = HFILE_ERROR;
    // A name that begins with its only separator, as in \a.ovl, leaves an empty directory string,
    // so the root is used instead.
    if (TempRecord_MakeFile(&lpStore->tempRecord, pszName == szDir ? "\\" : szDir, OVERLAY_TEMP_PREFIX,
                            lpStore->szOverlayTemp, sizeof(lpStore->szOverlayTemp)) != NULL)
        hFile = _lcreat(lpStore->szOverlayTemp, 0);
    // A failure to name the file or a failure to create it both end here; the temp name is deleted
    // and both paths are cleared so no later step uses them.
    if (hFile == HFILE_ERROR) {
        Trace("DLCMF_OpenJob: Could not create file '%s'\n", lpStore->szOverlayPath);
        TempRecord_DeleteFile(&lpStore->tempRecord, lpStore->szOverlayTemp);
        lpStore->szOverlayTemp[0] = '\0';
        lpStore->szOverlayPath[0] = '\0';
        return FALSE;
    }
    JobInfo job;
    // Changes are made to a copy, so the caller's JobInfo stays as it was.
    memcpy(&job, lpJobInfo, sizeof(job));
    // Overwrites 19 bytes starting at byte 2 of the copy with the overlay mark; the static_assert
    // below keeps that length fixed.
    memcpy((BYTE *)&job + 2, OVERLAY_JOBINFO_TEXT, sizeof(OVERLAY_JOBINFO_TEXT));
    job.wSecurityCode = 0;
    static_assert(sizeof(OVERLAY_JOBINFO_TEXT) == 19, "overlay mark");
    // The handle is stored before writing, so DLCMF_DropOverlay closes it if either write fails.
    lpStore->hOverlayFile = hFile;
    if (_hwrite(hFile, OVERLAY_TITLE, PAGEFILE_TITLE_SIZE) != PAGEFILE_TITLE_SIZE ||
        _hwrite(hFile, (LPCSTR)&job, sizeof(job)) != (LONG)sizeof(job)) {
        DLCMF_DropOverlay(lpStore);
        lpStore->szOverlayPath[0] = '\0';
        return FALSE;
    }
    // DLCMF_FinishOverlay counts a page as recorded only once this position has moved past
    // OVERLAY_DIRECTORY_OFFSET.
    lpStore->dwOverlayPos = OVERLAY_DIRECTORY_OFFSET;
    return TRUE;
}

void DLCMF_DropOverlay(BandStore *lpStore)
{
    if (lpStore->hOverlayFile != 0) {
        _lclose(lpStore->hOverlayFile);
        lpStore->hOverlayFile = 0;
    }
    // Deleting through the temp record keeps its list of names to sweep consistent.
    TempRecord_DeleteFile(&lpStore->tempRecord, lpStore->szOverlayTemp);
    lpStore->szOverlayTemp[0] = '\0';
}

// Ends the recording: an overlay whose page was recorded whole replaces the
// old overlay file in one step; otherwise the new file is removed and the old
// one stays. FALSE when a recorded overlay could not take its place.
static BOOL DLCMF_FinishOverlay(BandStore *lpStore, BOOL bAbandon)
{
    // The new overlay replaces the old one only when four things hold: the job was not abandoned,
    // it had no failure, the file is open and a page was recorded.
    BOOL bRecorded = !bAbandon && lpStore->dwFailure == 0 && lpStore->hOverlayFile != 0 &&
                     lpStore->dwOverlayPos > OVERLAY_DIRECTORY_OFFSET;
    if (!bRecorded) {
        DLCMF_DropOverlay(lpStore);
        return TRUE;
    }
    // The file is closed before the move; a failed close also keeps the overlay from taking its
    // place.
    BOOL bClosed = _lclose(lpStore->hOverlayFile) == 0;
    lpStore->hOverlayFile = 0;
    // MOVEFILE_REPLACE_EXISTING replaces the old overlay in one call, so a failure leaves the old
    // file untouched.
    if (!bClosed || !MoveFileExA(lpStore->szOverlayTemp, lpStore->szOverlayPath, MOVEFILE_REPLACE_EXISTING)) {
        Trace("DLCMF: Could not put the overlay in place of '%s'\n", lpStore->szOverlayPath);
        DLCMF_DropOverlay(lpStore);
        return FALSE;
    }
    // The temp name is now the overlay itself, so the temp record must stop tracking it and not
    // delete it.
    TempRecord_Forget(&lpStore->tempRecord, lpStore->szOverlayTemp);
    lpStore->szOverlayTemp[0] = '\0';
    return TRUE;
}

static void DLCMF_FreeStore(PDEV *pdev)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL)
        return;
    // The overlay is dropped before TempRecord_End, so its temp name is still deleted through the
    // record.
    DLCMF_DropOverlay(lpStore);
    TempRecord_End(&lpStore->tempRecord);
    DLCMF_FreeChains(lpStore);
    LocalFree(lpStore->lpBands);
    if (lpStore->lpWriteBuffers != NULL)
        LocalFree(lpStore->lpWriteBuffers);
    LocalFree(lpStore);
    // Cleared so later calls find no job: DLCMF_EndJob returns 0 and DLCMF_StartPage returns
    // DLCMF_ERR_STATE.
    pdev->bandStore = NULL;
}

LONG DLCMF_OpenJob(PDEV *pdev)
{
    // What jobs killed on the way left in the temporary directory goes now.
    TempRecord_Sweep();

    // The band count is checked before anything is allocated, so a job whose sheet cannot fit a
    // band table never opens.
    WORD wCount = DLCMF_SheetBandCount(pdev);
    if (!DLCMF_BandCountFits(pdev, wCount)) {
        Trace("DLCMF_OpenJob: %u bands do not fit a band table\n", wCount);
        return DLCMF_ERR_STATE;
    }
    BandStore *lpStore = (BandStore *)LocalAlloc(LPTR, sizeof(BandStore));
    // The band array is allocated only when the store was, so a NULL here covers both failures.
    BandRecord *lpBands = lpStore ? (BandRecord *)LocalAlloc(LPTR, (SIZE_T)wCount * sizeof(BandRecord)) : NULL;
    if (lpBands == NULL) {
        Trace("DLCMF_OpenJob: Could not allocate memory _%ld_\n",
              (long)(sizeof(BandStore) + (size_t)wCount * sizeof(BandRecord)));
        if (lpStore != NULL)
            LocalFree(lpStore);
        return DLCMF_ERR_MEMORY;
    }
    lpStore->dwSize = sizeof(BandStore) + (DWORD)wCount * sizeof(BandRecord);
    lpStore->lpBands = lpBands;
    lpStore->wBandCount = wCount;
    // The store is attached before the overlay or sorter step, so DLCMF_FreeStore and
    // DLCMF_AbandonJob can find it when those steps fail.
    pdev->bandStore = lpStore;

    JobInfo job;
    DLCMF_MakeJobInfo(&job, pdev);
    // An overlay job records into a file and opens no sorter job; DLCMF_EndJob chooses its ending
    // by bRecordOverlay in the same way.
    if (pdev->devmode.dmPrivate.overlayMode == 1) {
        lpStore->bRecordOverlay = TRUE;
        if (!DLCMF_CreateOverlay(lpStore, pdev, &job)) {
            DLCMF_FreeStore(pdev);
            return DLCMF_ERR_FILE;
        }
    } else {
        lpStore->lpSorterJob = Sorter_ApiOpenJob(&job);
        if (lpStore->lpSorterJob == NULL) {
            Trace("DLCMF_OpenJob: the sorter refused the job\n");
            DLCMF_FreeStore(pdev);
            return DLCMF_ERR_STATE;
        }
    }

    CHAR szPath[MAX_PATH];
    Util_GetDriverFilePath(szPath, sizeof(szPath), INI_SETTINGS_FILE);
    if (!DLCMF_ReadBandWeight(lpStore, szPath)) {
        // Weights that cannot be known would describe the bands wrongly.
        lpStore->dwFailure |= BANDSTORE_FAIL_SETUP;
        // Abandoning goes through DLCMF_EndJob, which ends the overlay or sorter job and frees the
        // store.
        DLCMF_AbandonJob(pdev);
        return DLCMF_ERR_MEMORY;
    }
    return DLCMF_OK;
}

// Ends the job; an abandoned one sends nothing more to the printer.
static LONG DLCMF_EndJob(PDEV *pdev, BOOL bAbandon)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL)
        return 0;
    // A sheet still open here is not printed.
    DLCMF_DropPage(pdev);

    LONG lResult;
    // An overlay job is ended by DLCMF_FinishOverlay and never by the sorter calls, which only a
    // sorter job uses.
    if (lpStore->bRecordOverlay) {
        // A recording that fails anywhere leaves the old overlay as it was.
        lResult = DLCMF_FinishOverlay(lpStore, bAbandon) ? 1 : 0;
    } else {
        // A failed job sends nothing more: no trailer, no collated copies.
        if (bAbandon || lpStore->dwFailure != 0)
            lResult = Sorter_ApiAbandonJob(lpStore->lpSorterJob) ? 1 : 0;
        else
            lResult = Sorter_ApiCloseJob(lpStore->lpSorterJob) ? 1 : 0;
        // Cleared whichever call was made, since the sorter job is ended either way.
        lpStore->lpSorterJob = NULL;
    }
    // Any failure bit makes the result 0 even when the sorter or overlay step itself succeeded.
    if (lpStore->dwFailure != 0)
        lResult = 0;
    DLCMF_FreeStore(pdev);
    return lResult;
}

LONG DLCMF_CloseJob(PDEV *pdev, BOOL bSend)
{
    (void)bSend;
    // bSend is ignored: closing is always an ending that is not abandoned.
    return DLCMF_EndJob(pdev, FALSE);
}

LONG DLCMF_AbandonJob(PDEV *pdev)
{
    return DLCMF_EndJob(pdev, TRUE);
}

// ---- a sheet ------------------------------------------------------------------------------------

LONG DLCMF_StartPage(PDEV *pdev)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL)
        return DLCMF_ERR_STATE;
    // Any sheet still open is dropped first, its chains freed and its page files deleted, before
    // new files are made.
    DLCMF_DropPage(pdev);
    if (lpStore->dwFailure != 0) {
        Trace("DLCMF_StartPage: the job has failed, no more sheets\n");
        return DLCMF_ERR_FILE;
    }
    // A reset within the job may have changed the sheet's geometry.
    WORD wCount = DLCMF_SheetBandCount(pdev);
    // An unchanged band count skips the resize; a count that does not fit a table, or a failed
    // resize, fails the job.
    if (!DLCMF_BandCountFits(pdev, wCount) || (wCount != lpStore->wBandCount && !DLCMF_ResizeBands(lpStore, wCount))) {
        lpStore->dwFailure |= BANDSTORE_FAIL_SHEET;
        return DLCMF_ERR_FILE;
    }
    // The write buffers serve every sheet of the job.
    if (lpStore->lpWriteBuffers == NULL) {
        // LMEM_FIXED memory is not zeroed, but only bytes counted in adwHeld are ever read from
        // it.
        lpStore->lpWriteBuffers = (BYTE *)LocalAlloc(LMEM_FIXED, (SIZE_T)BANDFILE_COUNT * BANDSTORE_WRITE_BUFFER);
        if (lpStore->lpWriteBuffers == NULL) {
            Trace("DLCMF_StartPage: Could not allocate memory _%ld_\n",
                  (long)BANDFILE_COUNT * BANDSTORE_WRITE_BUFFER);
            lpStore->dwFailure |= BANDSTORE_FAIL_SHEET;
            return DLCMF_ERR_FILE;
        }
    }

    DLCMF_ResetColorState(lpStore);
    // Set to 1 at each sheet start; any color, ROP payload or bit-block payload that is not grey
    // clears it for the rest of the sheet.
    lpStore->dwGreyOnly = 1;

    for (int i = 0; i < BANDFILE_COUNT; i++) {
        // The name service makes the file, empty and for this user only; it is
        // opened in place, never deleted and made again.
        HFILE hFile = HFILE_ERROR;
        if (DLCMF_GetTempFileName(&lpStore->tempRecord, s_aPageFiles[i].pszPrefix, lpStore->aszPagePath[i]) != NULL)
            hFile = _lcreat(lpStore->aszPagePath[i], 0);
        // Either a failed create or a short title write fails the sheet.
        if (hFile == HFILE_ERROR ||
            _hwrite(hFile, s_aPageFiles[i].pszTitle, PAGEFILE_TITLE_SIZE) != PAGEFILE_TITLE_SIZE) {
            Trace("DLCMF_StartPage: Could not create file '%s'\n", lpStore->aszPagePath[i]);
            if (hFile != HFILE_ERROR)
                lpStore->ahPageFile[i] = hFile;
            DLCMF_DeletePageFiles(lpStore);
            lpStore->dwFailure |= BANDSTORE_FAIL_SHEET;
            return DLCMF_ERR_FILE;
        }
        lpStore->ahPageFile[i] = hFile;
        // Payload offsets in each file begin right after its title.
        lpStore->adwFileEnd[i] = PAGEFILE_TITLE_SIZE;
    }

    for (WORD i = 0; i < lpStore->wBandCount; i++) {
        // Chains are already empty here, emptied by DLCMF_DropPage, by DLCMF_WriteCommandFile or
        // by zero-filled allocation; only the counters are reset, and bLastRop and bLastArg keep
        // their values.
        lpStore->lpBands[i].dwLastColor = 0xFFFFFFFF;
        lpStore->lpBands[i].dwDataBytes = 0;
        lpStore->lpBands[i].dwRenderWeight = 0;
    }
    lpStore->bPageOpen = TRUE;
    // Counts every sheet started in the job; DLCMF_LoseDrawing reports it.
    lpStore->dwSheetCount++;
    return DLCMF_OK;
}

BOOL DLCMF_DropPage(PDEV *pdev)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL || !lpStore->bPageOpen)
        return FALSE;
    DLCMF_FreeChains(lpStore);
    DLCMF_DeletePageFiles(lpStore);
    lpStore->bPageOpen = FALSE;
    return TRUE;
}

// Band table head and entries in one write.
static BOOL DLCMF_PutBandTable(BandStore *lpStore, WORD wCount, BOOL bTwice, BOOL bWeights)
{
    // Sized for the largest table, so any count that passes the check below fits on the stack.
    BYTE abTable[sizeof(BandTableHead) + BANDTABLE_MAX_ENTRIES * sizeof(BandTableEntry)];
    DWORD dwEntries = bTwice ? 2u * wCount : wCount;
    // Either limit failing counts as a write failure, so the sheet ends with DLCMF_ERR_WRITE.
    if (dwEntries > BANDTABLE_MAX_ENTRIES || wCount > lpStore->wBandCount) {
        lpStore->dwFailure |= BANDSTORE_FAIL_WRITE;
        return FALSE;
    }
    // The entry count is kept in one byte of the head, which is why BandCountFits limits it.
    BandTableHead head = {BANDTABLE_MARK, (BYTE)dwEntries};
    memcpy(abTable, &head, sizeof(head));
    BYTE *lpOut = abTable + sizeof(head);
    for (WORD i = 0; i < wCount; i++) {
        const BandRecord *lpBand = &lpStore->lpBands[i];
        BandTableEntry entry;
        entry.dwCommands = 0;
        // A band's command count is the sum of its block counts, and the same sum is written in
        // its end record later.
        for (const CommandBlock *lpBlock = lpBand->lpChainHead; lpBlock != NULL; lpBlock = lpBlock->lpNext)
            entry.dwCommands += lpBlock->wCount;
        entry.dwDataBytes = lpBand->dwDataBytes;
        entry.dwWeight = bWeights ? lpBand->dwRenderWeight : 0;
        // In two-entry mode each band's entry is written twice: three bands give e0 e0 e1 e1 e2
        // e2.
        for (int k = bTwice ? 2 : 1; k > 0; k--) {
            memcpy(lpOut, &entry, sizeof(entry));
            lpOut += sizeof(entry);
        }
    }
    // Goes through the buffered path, so the table lies in the command file right after its title.
    return DLCMF_WritePageFile(lpStore, BANDFILE_CMD, abTable, (DWORD)(lpOut - abTable));
}

BOOL DLCMF_WriteBandTable(PDEV *pdev, BandStore *lpStore, WORD wCount)
{
    // Weights are written unless the mode is host 1-bit, in which case each entry's weight is 0.
    return DLCMF_PutBandTable(lpStore, wCount, FALSE, pdev->devmode.dmPrivate.renderMode != RENDERMODE_HOST1BIT);
}

BOOL DLCMF_WriteBandTableTwice(PDEV *pdev, BandStore *lpStore, WORD wCount)
{
    (void)pdev;
    // The doubled table always writes zero weights.
    return DLCMF_PutBandTable(lpStore, wCount, TRUE, FALSE);
}

LONG DLCMF_WriteCommandFile(PDEV *pdev, PageInfo *lpPageInfo)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL || !lpStore->bPageOpen)
        return DLCMF_ERR_STATE;

    // The driver ini flag turns on the n-up border flag in the devmode, so it stays set for later
    // sheets as well.
    if (pdev->driverIniFlags & DRIVERINI_1UPBORDER)
        pdev->devmode.dmPrivate.privateFlags |= PRIVFLAG_NUPBORDER;
    if ((pdev->devmode.dmPrivate.privateFlags & PRIVFLAG_NUPBORDER) && pdev->devmode.dmPrivate.nupBorder != 0)
        DLCMF_DrawNupBorder(pdev);

    DLCMF_MakePageInfo(lpPageInfo, lpStore, pdev);
    // The band count follows the PageInfo's page height, which may differ from the height seen at
    // DLCMF_StartPage.
    WORD wCount = DLCMF_BandsOfHeight(pdev, lpPageInfo->wPageHeight);
    WORD wRenderMode = pdev->devmode.dmPrivate.renderMode;

    // The table must describe the page that the PageInfo gives; a geometry
    // changed within the sheet is followed here.
    if (wCount != lpStore->wBandCount && (!DLCMF_BandCountFits(pdev, wCount) || !DLCMF_ResizeBands(lpStore, wCount)))
        lpStore->dwFailure |= BANDSTORE_FAIL_WRITE;
    else if (wRenderMode == RENDERMODE_HOST2BIT)
        DLCMF_WriteBandTableTwice(pdev, lpStore, wCount);
    else
        DLCMF_WriteBandTable(pdev, lpStore, wCount);

    // After the table, each band's commands follow in band order, then its end record; each chain
    // is freed once it has been written.
    for (WORD i = 0; i < lpStore->wBandCount; i++) {
        BandRecord *lpBand = &lpStore->lpBands[i];
        DWORD dwCommands = 0;
        for (CommandBlock *lpBlock = lpBand->lpChainHead; lpBlock != NULL; lpBlock = lpBlock->lpNext) {
            DLCMF_WritePageFile(lpStore, BANDFILE_CMD, lpBlock->aCommands, (DWORD)lpBlock->wCount * BANDCMD_SIZE);
            dwCommands += lpBlock->wCount;
        }
        DLCMF_FreeChain(lpBand);
        BandEndRecord end;
        end.bCode = BANDCMD_BANDEND;
        // The heavy flag is set only above BAND_HEAVY_WEIGHT, so a weight equal to that limit is
        // not heavy.
        end.bHeavy = lpBand->dwRenderWeight > BAND_HEAVY_WEIGHT ? 1 : 0;
        end.wCommands = (WORD)dwCommands;
        end.wDataBytes = (WORD)lpBand->dwDataBytes;
        end.wWeight = (WORD)lpBand->dwRenderWeight;
        DLCMF_WritePageFile(lpStore, BANDFILE_CMD, &end, sizeof(end));
    }
    // The command file ends with its end mark, written after the last band.
    DLCMF_WritePageFile(lpStore, BANDFILE_CMD, CMDFILE_END_MARK, CMDFILE_END_MARK_SIZE);
    // Every file is flushed before it is closed, because DLCMF_ClosePageFiles drops held bytes; a
    // write failure marks the job and stops later writes.
    for (int i = 0; i < BANDFILE_COUNT; i++)
        DLCMF_FlushPageFile(lpStore, i);
    DLCMF_ClosePageFiles(lpStore);
    // The sheet is closed here, so DLCMF_DropPage no longer deletes its files; they are left for
    // DLCMF_HandOver.
    lpStore->bPageOpen = FALSE;

    // A mode numerically above RENDERMODE_HOST1BIT is reported as RENDERMODE_PRINTER.
    lpPageInfo->wRenderMode = wRenderMode <= RENDERMODE_HOST1BIT ? wRenderMode : RENDERMODE_PRINTER;
    if (lpStore->dwFailure & BANDSTORE_FAIL_WRITE)
        return DLCMF_ERR_WRITE;
    // A sheet that lost drawing is not printed.
    return lpStore->dwFailure != 0 ? DLCMF_ERR_FAILED : DLCMF_OK;
}

LONG DLCMF_EndPage(PDEV *pdev, BOOL bSend)
{
    PageInfo pageInfo;
    LONG lWritten = DLCMF_WriteCommandFile(pdev, &pageInfo);
    // DLCMF_ERR_STATE means no sheet was open, so there is nothing to hand over; every other
    // result, failures included, goes to DLCMF_HandOver with lWritten.
    if (lWritten == DLCMF_ERR_STATE)
        return DLCMF_ERR_STATE;
    return DLCMF_HandOver(pdev, &pageInfo, bSend, lWritten);
}

// ---- recording --------------------------------------------------------------------------------------

BOOL DLCMF_PutCmd(PDEV *pdev, ULONG iBand, const BandCommand *lpCmd, DWORD dwDataBytes, LONG lUnits)
{
    BandStore *lpStore = DLCMF_StoreForBand(pdev, iBand);
    if (lpStore == NULL || lpCmd == NULL)
        return FALSE;
    BandRecord *lpBand = &lpStore->lpBands[(WORD)iBand];

    // A new block is needed when the chain is empty or its tail holds BANDSTORE_BLOCK_COMMANDS;
    // LPTR zeroes its count and next link.
    if (lpBand->lpChainTail == NULL || lpBand->lpChainTail->wCount >= BANDSTORE_BLOCK_COMMANDS) {
        CommandBlock *lpBlock = (CommandBlock *)LocalAlloc(LPTR, sizeof(CommandBlock));
        if (lpBlock == NULL) {
            Trace("DLCMF_PutCmd: Could not allocate memory _%ld_\n", (long)sizeof(CommandBlock));
            // A command that cannot be kept fails the job rather than leaving the sheet silently
            // incomplete.
            DLCMF_LoseDrawing(pdev);
            return FALSE;
        }
        if (lpBand->lpChainTail == NULL)
            lpBand->lpChainHead = lpBlock;
        else
            lpBand->lpChainTail->lpNext = lpBlock;
        lpBand->lpChainTail = lpBlock;
    }

    const BandWeights *lpW = &lpStore->weights;
    // Each kind adds weight1 times units plus weight0: with dwGraphic1 3, 100 units and dwGraphic0
    // 10, the band gains 310.
    DWORD dwUnits = (DWORD)lUnits;
    unsigned long long ullWeight;
    // Counts the sheet's recorded commands; the first one decides whether white rectangles are
    // skipped.
    lpStore->lCommandCount++;
    switch (lpCmd->ab[0]) {
    case BANDCMD_COLOR:
        ullWeight = (unsigned long long)lpW->dwColorOp1 * dwUnits + lpW->dwColorOp0;
        // The sheet's first color is kept; when it is white the count goes back to 0, so the next
        // command is again treated as the first, while the white color command itself is still
        // recorded.
        if (lpStore->lCommandCount == 1) {
            lpStore->firstColor.bRop = lpCmd->color.bRop3;
            lpStore->firstColor.bArg = lpCmd->color.bArg;
            lpStore->firstColor.dwColor = lpCmd->color.dwColor;
            // White does not count as drawing.
            if (DLCMF_IsWhiteColor(&lpStore->firstColor))
                lpStore->lCommandCount--;
        }
        break;
    case BANDCMD_IMAGE:
        ullWeight = (unsigned long long)lpW->dwBitmaps1 * dwUnits + lpW->dwBitmaps0;
        break;
    case BANDCMD_CHAIN:
    case BANDCMD_DELTASPANS:
    case BANDCMD_RAWSPANS:
    case BANDCMD_COLUMNRUNS:
        ullWeight = (unsigned long long)lpW->dwGraphic1 * dwUnits + lpW->dwGraphic0;
        break;
    case BANDCMD_RECT:
        ullWeight = (unsigned long long)lpW->dwRectang1 * dwUnits + lpW->dwRectang0;
        // A white color at count 0 followed by a rectangle puts the count at 1 with a white first
        // color, so the rectangle is dropped and the count goes back to 0.
        if (lpStore->lCommandCount == 1 && DLCMF_IsWhiteColor(&lpStore->firstColor)) {
            // A white rectangle before anything was drawn on the sheet.
            lpStore->lCommandCount--;
            Trace("DLCMF: Skip white blank area(band:%d)...\n", (int)(WORD)iBand);
            // A skipped rectangle adds no weight, data bytes or command.
            return TRUE;
        }
        break;
    default:
        ullWeight = (unsigned long long)lpW->dwTextCmd1 * dwUnits + lpW->dwTextCmd0;
        break;
    }

    // The weight and data counts saturate at 0xFFFFFFFF rather than wrapping.
    lpBand->dwRenderWeight = DLCMF_AddSaturated(lpBand->dwRenderWeight, ullWeight);
    CommandBlock *lpTail = lpBand->lpChainTail;
    lpTail->aCommands[lpTail->wCount] = *lpCmd;
    lpTail->wCount++;
    lpBand->dwDataBytes = DLCMF_AddSaturated(lpBand->dwDataBytes, dwDataBytes);
    return TRUE;
}

BOOL DLCMF_PutColorCmd(PDEV *pdev, ULONG iBand, BandCommand *lpCmd, DWORD dwDataBytes, LONG lUnits)
{
    BandStore *lpStore = DLCMF_StoreForBand(pdev, iBand);
    if (lpStore == NULL || lpCmd == NULL || lpCmd->ab[0] != BANDCMD_COLOR)
        return FALSE;
    // A unit count of -1 asks for no xor mark and is recorded as 0 units.
    BOOL bNoMark = lUnits == -1;
    if (bNoMark)
        lUnits = 0;
    BYTE bRop = lpCmd->color.bRop3;
    DWORD dwColor = lpCmd->color.dwColor;

    // Only plain colors, those with a zero top byte, are tested for grey; a brush value with a
    // nonzero top byte does not change the grey state.
    if (dwColor < 0x01000000u && !DLCMF_IsGrey(dwColor))
        lpStore->dwGreyOnly = 0;

    // XOR-run tracking: two NOT or XORPEN colors in a row give count 2 with step 1, and a
    // following non-xor black color is marked below, which sets step to -1, so each later xor
    // color counts the run down by one.
    if (bRop == DLCMF_ROP_NOT || bRop == DLCMF_ROP_XORPEN) {
        if (lpStore->lXorRunCount == 0)
            lpStore->lXorRunStep = 1;
        lpStore->lXorRunCount += lpStore->lXorRunStep;
    } else {
        lpStore->lXorRunStep = 0;
    }

    // Black means a plain 0, or a brush value (nonzero top byte) while drawState.dwColor0 is 0.
    BOOL bBlack = dwColor == 0 || (dwColor >= 0x01000000u && pdev->drawState.dwColor0 == 0);
    // A hatch on a transparent background keeps its argument: the mark would
    // paint its background.
    BOOL bTransparentHatch = (dwColor >> 24) == BRUSHREF_HATCH && lpCmd->color.bArg == COLORARG_TRANSPARENT;
    if (bBlack && lpStore->lXorRunCount > 0 && lpStore->lXorRunStep == 0 && !bNoMark && !bTransparentHatch) {
        lpCmd->color.bArg = COLORARG_XORMARK;
        lpStore->lXorRunStep = -1;
    } else if (lpStore->lXorRunStep == 0 && lpStore->lXorRunCount != 0) {
        lpStore->lXorRunCount = 0;
    }

    BandRecord *lpBand = &lpStore->lpBands[(WORD)iBand];
    BYTE bArg = lpCmd->color.bArg;
    // The comparison uses the argument after any xor mark, so a color repeating the band's last
    // recorded rop, argument and color is skipped and reported as success.
    if (bRop == lpBand->bLastRop && bArg == lpBand->bLastArg && dwColor == lpBand->dwLastColor)
        return TRUE;
    if (!DLCMF_PutCmd(pdev, iBand, lpCmd, dwDataBytes, lUnits))
        return FALSE;
    // Remembered only once recorded, so that a lost command is put again.
    lpBand->bLastRop = bRop;
    lpBand->bLastArg = bArg;
    lpBand->dwLastColor = dwColor;
    return TRUE;
}

// Appends a payload to a side file and counts it to the band.
static DWORD DLCMF_PutData(PDEV *pdev, ULONG iBand, int iFile, const void *lpData, DWORD dwBytes,
                           unsigned long long ullWeight)
{
    BandStore *lpStore = DLCMF_StoreForBand(pdev, iBand);
    // Null data with zero bytes is allowed: nothing is written and the current end is returned.
    if (lpStore == NULL || (lpData == NULL && dwBytes != 0))
        return 0;
    // The offset is read before the write, so it is where this payload starts; offsets begin after
    // the file's title, and 0 is the failure result.
    DWORD dwOffset = lpStore->adwFileEnd[iFile];
    if (!DLCMF_WritePageFile(lpStore, iFile, lpData, dwBytes))
        return 0;
    BandRecord *lpBand = &lpStore->lpBands[(WORD)iBand];
    lpBand->dwDataBytes = DLCMF_AddSaturated(lpBand->dwDataBytes, dwBytes);
    lpBand->dwRenderWeight = DLCMF_AddSaturated(lpBand->dwRenderWeight, ullWeight);
    return dwOffset;
}

DWORD DLCMF_PutColorRopData(PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes)
{
    BandStore *lpStore = DLCMF_StoreForBand(pdev, iBand);
    if (lpStore == NULL)
        return 0;
    const BYTE *pb = (const BYTE *)lpData;
    // The first two 32-bit colors of the payload are tested; a payload shorter than 8 bytes leaves
    // the grey state unchanged.
    if (pb != NULL && dwBytes >= 8 && (!DLCMF_IsGrey(DLCMF_ReadU32(pb)) || !DLCMF_IsGrey(DLCMF_ReadU32(pb + 4))))
        lpStore->dwGreyOnly = 0;
    return DLCMF_PutData(pdev, iBand, BANDFILE_OBJ, lpData, dwBytes, 0);
}

DWORD DLCMF_PutGraphData(PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes)
{
    // Graphic payloads weigh twice their size: 500 bytes add 1000.
    return DLCMF_PutData(pdev, iBand, BANDFILE_GRA, lpData, dwBytes, 2ull * dwBytes);
}

// Offsets of a BitBltRecord header that the grey test reads.
#define BITBLT_COLOR0_OFFSET offsetof(BitBltRecord, dwColor0)
#define BITBLT_COLOR1_OFFSET offsetof(BitBltRecord, dwColor1)
#define BITBLT_COLORCLASS_OFFSET offsetof(BitBltRecord, wColorClass)
// Only a header of this color class has its two colors tested; any other class clears the
// grey-only state.
#define BITBLT_COLORCLASS_TWO 2

DWORD DLCMF_PutBitBltData(PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes, BOOL bGreyCheck)
{
    BandStore *lpStore = DLCMF_StoreForBand(pdev, iBand);
    if (lpStore == NULL)
        return 0;
    if (bGreyCheck) {
        const BYTE *pb = (const BYTE *)lpData;
        BOOL bGrey = FALSE;
        // The class is read as a little-endian 16-bit value; a payload too short to hold it counts
        // as not grey.
        if (pb != NULL && dwBytes >= BITBLT_COLORCLASS_OFFSET + 2 &&
            (pb[BITBLT_COLORCLASS_OFFSET] | (pb[BITBLT_COLORCLASS_OFFSET + 1] << 8)) == BITBLT_COLORCLASS_TWO)
            bGrey = DLCMF_IsGrey(DLCMF_ReadU32(pb + BITBLT_COLOR0_OFFSET)) &&
                    DLCMF_IsGrey(DLCMF_ReadU32(pb + BITBLT_COLOR1_OFFSET));
        if (!bGrey)
            lpStore->dwGreyOnly = 0;
    }
    // The weight is bytes times dwBitmaps1 divided by 50: 1000 bytes with dwBitmaps1 of 5 add 100.
    unsigned long long ullWeight = (unsigned long long)dwBytes * lpStore->weights.dwBitmaps1 / 50;
    return DLCMF_PutData(pdev, iBand, BANDFILE_BBT, lpData, dwBytes, ullWeight);
}

DWORD DLCMF_PutFontData(PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes)
{
    // Font payloads add their bytes to the band's data count but no weight.
    return DLCMF_PutData(pdev, iBand, BANDFILE_FNT, lpData, dwBytes, 0);
}
