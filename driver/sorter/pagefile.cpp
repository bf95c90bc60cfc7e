// Reading the page files: the command file record by record, payloads from
// the side files at their offsets or sequentially. During the overlay pass
// the overlay's copies of the five files are read instead.
#include <cstring>

#include "sorter.h"
#include "trace.h"

// A path field of 128 bytes is usable only when it ends inside the field.
static BOOL Sorter_PathUsable(LPCSTR pszPath)
{
    return pszPath[0] != '\0' && memchr(pszPath, '\0', PAGEFILE_PATH_SIZE) != NULL;
}

BOOL Sorter_OpenPageFiles(SorterContext *lpCtx, const PageInfo *lpPageInfo)
{
    int i;
    for (i = 0; i < PAGEFILE_COUNT; i++) {
        const char *pszPath = lpPageInfo->aszPagePath[i];
        HFILE hFile = Sorter_PathUsable(pszPath) ? _lopen(pszPath, OF_READ) : HFILE_ERROR;
        if (hFile == HFILE_ERROR) {
            Trace("Sorter_OpenPageFiles: Could not open '%.127s'\n", pszPath);
            Sorter_ClosePageFiles(lpCtx);
            return FALSE;
        }
        lpCtx->ahPageFile[i] = hFile;
    }
    for (i = 0; i < PAGEFILE_COUNT; i++)
        _llseek(lpCtx->ahPageFile[i], PAGEFILE_TITLE_SIZE, FILE_BEGIN);
    Sorter_ResetReaders(lpCtx);
    // The windows serve every page of the job; without memory for them the
    // page cannot be replayed.
    if (lpCtx->lpReaderWindows == NULL) {
        const SIZE_T cbWindows = (SIZE_T)2 * PAGEFILE_COUNT * PAGEFILE_WINDOW_SIZE;
        lpCtx->lpReaderWindows = (BYTE *)LocalAlloc(LMEM_FIXED, cbWindows);
        if (lpCtx->lpReaderWindows == NULL) {
            Trace("Sorter_OpenPageFiles: Could not allocate memory _%lu_\n", (unsigned long)cbWindows);
            Sorter_ClosePageFiles(lpCtx);
            return FALSE;
        }
        for (i = 0; i < PAGEFILE_COUNT; i++) {
            lpCtx->aPageReader[i].lpWindow = lpCtx->lpReaderWindows + (SIZE_T)(2 * i) * PAGEFILE_WINDOW_SIZE;
            lpCtx->aOverlayReader[i].lpWindow = lpCtx->lpReaderWindows + (SIZE_T)(2 * i + 1) * PAGEFILE_WINDOW_SIZE;
        }
    }
    if (Sorter_OverlayActive(lpCtx)) {
        for (i = 0; i < PAGEFILE_COUNT; i++) {
            if (lpCtx->ahOverlayFile[i] != 0)
                _llseek(lpCtx->ahOverlayFile[i], PAGEFILE_TITLE_SIZE, FILE_BEGIN);
        }
    }
    return TRUE;
}

void Sorter_ClosePageFiles(SorterContext *lpCtx)
{
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        if (lpCtx->ahPageFile[i] != 0) {
            _lclose(lpCtx->ahPageFile[i]);
            lpCtx->ahPageFile[i] = 0;
        }
    }
}

void Sorter_DeletePageFiles(SorterContext *lpCtx, const PageInfo *lpPageInfo)
{
    char szPath[PAGEFILE_PATH_SIZE];
    Sorter_ClosePageFiles(lpCtx);
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        // The PageInfo may be the context's own copy; take the path first.
        if (!Sorter_PathUsable(lpPageInfo->aszPagePath[i]))
            continue;
        memcpy(szPath, lpPageInfo->aszPagePath[i], PAGEFILE_PATH_SIZE);
        Sorter_DeleteFile(lpCtx, szPath);
    }
}

// The file that a payload code selects: page-file order index, or -1.
static int Sorter_PayloadFile(BYTE bCode)
{
    switch (bCode) {
    case BANDCMD_COLOR:
        return PAGEFILE_OBJ;
    case BANDCMD_IMAGE:
        return PAGEFILE_BBT;
    case BANDCMD_CHAIN:
    case BANDCMD_DELTASPANS:
    case BANDCMD_RAWSPANS:
    case BANDCMD_COLUMNRUNS:
        return PAGEFILE_GRA;
    case BANDCMD_GLYPH:
        return PAGEFILE_FNT;
    default:
        return -1;
    }
}

// ---- readers ----------------------------------------------------------------------------------

void Sorter_ResetReaders(SorterContext *lpCtx)
{
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        lpCtx->aPageReader[i].hFile = 0;
        lpCtx->aOverlayReader[i].hFile = 0;
    }
}

void Sorter_FreeReaders(SorterContext *lpCtx)
{
    memset(lpCtx->aPageReader, 0, sizeof(lpCtx->aPageReader));
    memset(lpCtx->aOverlayReader, 0, sizeof(lpCtx->aOverlayReader));
    if (lpCtx->lpReaderWindows != NULL)
        LocalFree(lpCtx->lpReaderWindows);
    lpCtx->lpReaderWindows = NULL;
}

// The reader of a file of the pass being replayed, bound to its handle;
// NULL when the file is not open.
static PageFileReader *Sorter_ReaderOf(SorterContext *lpCtx, int iFile)
{
    HFILE hFile = lpCtx->bOverlayPass ? lpCtx->ahOverlayFile[iFile] : lpCtx->ahPageFile[iFile];
    if (hFile == 0)
        return NULL;
    PageFileReader *lpReader = lpCtx->bOverlayPass ? &lpCtx->aOverlayReader[iFile] : &lpCtx->aPageReader[iFile];
    if (lpReader->hFile != hFile) {
        LONG lPos = _llseek(hFile, 0, FILE_CURRENT);
        lpReader->hFile = hFile;
        lpReader->dwPos = lPos > 0 ? (DWORD)lPos : 0;
        lpReader->dwFill = 0;
        lpReader->dwServed = 0;
        lpReader->dwAhead = PAGEFILE_WINDOW_SIZE;
    }
    return lpReader;
}

// Reads lBytes at dwOffset (below 2 GiB); the sequential position moves
// behind them. Returns the bytes read, fewer at the file's end, or -1 when
// the first of them cannot be read.
static LONG Sorter_ReadAt(PageFileReader *lpReader, DWORD dwOffset, void *lpBuffer, LONG lBytes)
{
    BYTE *pbOut = (BYTE *)lpBuffer;
    LONG lGot = 0;
    if (lpReader->lpWindow == NULL || lBytes > PAGEFILE_WINDOW_SIZE) {
        if (_llseek(lpReader->hFile, (LONG)dwOffset, FILE_BEGIN) != (LONG)dwOffset)
            return -1;
        lGot = _hread(lpReader->hFile, pbOut, lBytes);
    } else {
        while (lGot < lBytes) {
            DWORD dwAt = dwOffset + (DWORD)lGot;
            if (dwAt >= lpReader->dwStart && dwAt - lpReader->dwStart < lpReader->dwFill) {
                DWORD dwIn = lpReader->dwFill - (dwAt - lpReader->dwStart);
                DWORD n = (DWORD)(lBytes - lGot) < dwIn ? (DWORD)(lBytes - lGot) : dwIn;
                memcpy(pbOut + lGot, lpReader->lpWindow + (dwAt - lpReader->dwStart), n);
                lGot += (LONG)n;
                lpReader->dwServed += n;
                continue;
            }
            // A window that served little of its bytes was filled for a jump:
            // the next fill asks for less, and grows again while fills pay.
            if (lpReader->dwFill != 0 && lpReader->dwServed < lpReader->dwFill / 8)
                lpReader->dwAhead = lpReader->dwAhead / 4 > PAGEFILE_WINDOW_MIN ? lpReader->dwAhead / 4
                                                                                : PAGEFILE_WINDOW_MIN;
            else if (lpReader->dwFill != 0)
                lpReader->dwAhead = PAGEFILE_WINDOW_SIZE;
            DWORD dwAsk = lpReader->dwAhead > (DWORD)(lBytes - lGot) ? lpReader->dwAhead : (DWORD)(lBytes - lGot);
            lpReader->dwFill = 0;
            lpReader->dwServed = 0;
            LONG lRead = -1;
            if (dwAt <= 0x7FFFFFFF && _llseek(lpReader->hFile, (LONG)dwAt, FILE_BEGIN) == (LONG)dwAt)
                lRead = _hread(lpReader->hFile, lpReader->lpWindow, (LONG)dwAsk);
            if (lRead <= 0) {
                if (lGot == 0)
                    lGot = lRead;
                break;
            }
            lpReader->dwStart = dwAt;
            lpReader->dwFill = (DWORD)lRead;
        }
    }
    if (lGot >= 0)
        lpReader->dwPos = dwOffset + (DWORD)lGot;
    return lGot;
}

LONG Sorter_ReadRecord(SorterContext *lpCtx, BandCommand *lpRecord)
{
    PageFileReader *lpReader = Sorter_ReaderOf(lpCtx, PAGEFILE_CMD);
    if (lpReader == NULL)
        return 0;
    LONG lRead = Sorter_ReadAt(lpReader, lpReader->dwPos, lpRecord->ab, BANDCMD_SIZE);
    if (lRead < 0)
        return 0;
    // The end mark ends the stream even when bytes follow it.
    if (lRead >= CMDFILE_END_MARK_SIZE && memcmp(lpRecord->ab, CMDFILE_END_MARK, CMDFILE_END_MARK_SIZE) == 0)
        return lRead < BANDCMD_SIZE ? lRead : CMDFILE_END_MARK_SIZE;
    return lRead;
}

BOOL Sorter_NextCommand(SorterContext *lpCtx, BandCommand *lpCmd)
{
    for (;;) {
        LONG lRead = Sorter_ReadRecord(lpCtx, lpCmd);
        BOOL bRead = lRead >= BANDCMD_SIZE;
        // A stream ends at its end mark; one that ends anywhere else was cut
        // short (a read failed, the file was not written whole), and the
        // page does not go out whole.
        if (!bRead && !(lRead == CMDFILE_END_MARK_SIZE && memcmp(lpCmd->ab, CMDFILE_END_MARK, CMDFILE_END_MARK_SIZE) == 0)) {
            Trace("Sorter_NextCommand: a command stream ends without its end mark\n");
            lpCtx->dwFailure |= SORTER_FAIL_PAGE;
        }
        if (!lpCtx->bOverlayPass)
            return bRead;
        if (bRead && lpCmd->ab[0] != BANDCMD_BANDEND)
            return TRUE;
        lpCtx->bOverlayPass = 0;
    }
}

BOOL Sorter_ReadRecordDataAt(SorterContext *lpCtx, BYTE bCode, DWORD dwOffset, LPVOID lpBuffer, LONG lBytes)
{
    if (bCode == BANDCMD_RECT || bCode == BANDCMD_BANDEND)
        return TRUE;
    int iFile = Sorter_PayloadFile(bCode);
    if (iFile < 0 || lBytes < 0)
        return FALSE;
    PageFileReader *lpReader = Sorter_ReaderOf(lpCtx, iFile);
    LONG lRead = -1;
    if (lpReader != NULL && dwOffset <= 0x7FFFFFFF)
        lRead = Sorter_ReadAt(lpReader, dwOffset, lpBuffer, lBytes);
    // A payload that cannot be read whole (brush records too: read as zeros
    // they would print a wrong pattern) ends the page's replay.
    return lRead == lBytes;
}

BOOL Sorter_ReadBrush(SorterContext *lpCtx, DWORD dwBrush, BrushRecord *lpBrush)
{
    // Brush numbers are below 2^24, so the offset stays inside 32 bits.
    DWORD dwOffset = PAGEFILE_TITLE_SIZE + (dwBrush - 1) * (DWORD)sizeof(BrushRecord);
    return Sorter_ReadRecordDataAt(lpCtx, BANDCMD_COLOR, dwOffset, lpBrush, sizeof(*lpBrush));
}

BOOL Sorter_ReadRecordData(SorterContext *lpCtx, BYTE bCode, LPVOID lpBuffer, LONG lBytes)
{
    if (bCode == BANDCMD_BANDEND)
        return TRUE;
    int iFile = Sorter_PayloadFile(bCode);
    if (iFile < 0 || lBytes < 0)
        return FALSE;
    PageFileReader *lpReader = Sorter_ReaderOf(lpCtx, iFile);
    if (lpReader == NULL)
        return FALSE;
    return Sorter_ReadAt(lpReader, lpReader->dwPos, lpBuffer, lBytes) == lBytes;
}
