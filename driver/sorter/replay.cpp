// The page-language replay of a page, the band-weight table and test pages.
#include <cstring>

#include "overlay.h"
#include "sorter.h"
#include "trace.h"

typedef LONG (*SorterCommandHandler)(SorterContext *lpCtx, const BandCommand *lpCmd);

static LONG Sorter_ReplayImage(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    Sorter_SelectImageConverter(lpCtx, lpCmd->image.bImageType);
    return Dlc_StretchImage(lpCtx, lpCmd, lpCtx->wBandNumber);
}

// Handlers of the drawing commands; glyph placements (0x80 and above) go to
// Dlc_Glyph, band ends are handled by the loop, other codes are skipped.
static const struct {
    BYTE bCode;
    SorterCommandHandler pfnHandler;
} s_aReplayHandlers[] = {
    {BANDCMD_COLOR, Dlc_SetBrush},      {BANDCMD_IMAGE, Sorter_ReplayImage},
    {BANDCMD_CHAIN, Dlc_PixelChain},    {BANDCMD_DELTASPANS, Dlc_DeltaSpans},
    {BANDCMD_RAWSPANS, Dlc_SpanList},   {BANDCMD_COLUMNRUNS, Dlc_ColumnRuns},
    {BANDCMD_RECT, Dlc_Rect},
};

static SorterCommandHandler Sorter_FindHandler(BYTE bCode)
{
    if (bCode >= BANDCMD_GLYPH)
        return Dlc_Glyph;
    for (size_t i = 0; i < sizeof(s_aReplayHandlers) / sizeof(s_aReplayHandlers[0]); i++) {
        if (s_aReplayHandlers[i].bCode == bCode)
            return s_aReplayHandlers[i].pfnHandler;
    }
    return NULL;
}

BOOL Sorter_ReplayPage(SorterContext *lpCtx)
{
    BandCommand cmd;

    Sorter_ResetReaders(lpCtx);
    Dlc_BeginPage(lpCtx);
    Dlc_BeginBand(lpCtx);
    while (Sorter_NextCommand(lpCtx, &cmd)) {
        BYTE bCode = cmd.ab[0];
        if (bCode == BANDCMD_BANDEND) {
            BYTE bEnd = cmd.bandEnd.bHeavy ? 0x1F : 0x1E;
            Out_Write(lpCtx, &bEnd, 1, OUT_RECORD_END);
            lpCtx->dwCurrentColor = 0xFFFFFFFF;
            lpCtx->bCurrentRop = 0;
            lpCtx->wBandNumber++;
            // Records behind the page's last band are not the page's.
            if (lpCtx->wBandNumber >= lpCtx->wPageBands)
                break;
            Dlc_BeginBand(lpCtx);
            continue;
        }
        SorterCommandHandler pfnHandler = Sorter_FindHandler(bCode);
        if (pfnHandler != NULL && pfnHandler(lpCtx, &cmd) == 0) {
            // The page ends here, its stream well formed, and is not printed whole.
            lpCtx->dwFailure |= SORTER_FAIL_PAGE;
            break;
        }
    }
    Dlc_EndPage(lpCtx);
    return (lpCtx->dwFailure & SORTER_FAIL_PAGE) ? FALSE : TRUE;
}

// Reads a band table (head and entries) from the command file into
// lpEntries; FALSE when it does not start with the mark or is cut short.
static BOOL Sorter_ReadBandTable(HFILE hFile, BYTE *pbEntries, BandTableEntry *lpEntries)
{
    BandTableHead head;
    if (hFile == 0 || _hread(hFile, &head, sizeof(head)) != (LONG)sizeof(head) || head.bMark != BANDTABLE_MARK)
        return FALSE;
    LONG lBytes = (LONG)head.bEntries * (LONG)sizeof(BandTableEntry);
    if (_hread(hFile, lpEntries, lBytes) != lBytes)
        return FALSE;
    *pbEntries = head.bEntries;
    return TRUE;
}

// Band table entries a page of the context's PageInfo has.
static DWORD Sorter_ExpectedBandEntries(const SorterContext *lpCtx)
{
    DWORD dwExpected = lpCtx->wPageBands;
    if (lpCtx->page.wRenderMode == RENDERMODE_HOST2BIT)
        dwExpected *= 2;
    return dwExpected;
}

BOOL Sorter_PageBandTableFits(SorterContext *lpCtx)
{
    BandTableEntry *lpEntries = (BandTableEntry *)lpCtx->abIoBuffer;
    HFILE hFile = lpCtx->ahPageFile[PAGEFILE_CMD];
    BYTE bEntries = 0;
    BOOL bFits = Sorter_ReadBandTable(hFile, &bEntries, lpEntries) && bEntries == Sorter_ExpectedBandEntries(lpCtx);
    if (!bFits)
        Trace("Sorter: the command file has no band table of %u entries\n", Sorter_ExpectedBandEntries(lpCtx));
    return _llseek(hFile, PAGEFILE_TITLE_SIZE, FILE_BEGIN) == PAGEFILE_TITLE_SIZE && bFits;
}

BOOL Sorter_SendBandWeights(SorterContext *lpCtx, BOOL bOn)
{
    static_assert(2 * BANDTABLE_MAX_ENTRIES * sizeof(BandTableEntry) <= SORTER_IOBUFFER_SIZE, "band tables");
    BandTableEntry *lpPage = (BandTableEntry *)lpCtx->abIoBuffer;
    BandTableEntry *lpOverlay = lpPage + BANDTABLE_MAX_ENTRIES;
    BYTE bEntries = 0, bOverlayEntries = 0;

    if (!Sorter_ReadBandTable(lpCtx->ahPageFile[PAGEFILE_CMD], &bEntries, lpPage)) {
        Trace("Sorter_SendBandWeights: no band table\n");
        return FALSE;
    }
    // The table must describe the page that the PageInfo gives.
    DWORD dwExpected = Sorter_ExpectedBandEntries(lpCtx);
    if (bEntries != dwExpected) {
        Trace("Sorter_SendBandWeights: band table of %u entries for a page of %u\n", bEntries, dwExpected);
        return FALSE;
    }
    if (Sorter_OverlayActive(lpCtx)) {
        if (!Sorter_ReadBandTable(lpCtx->ahOverlayFile[PAGEFILE_CMD], &bOverlayEntries, lpOverlay)) {
            // The page cannot get its overlay: it goes out without it (its
            // stream well formed) and is not reported as printed.
            Trace("Sorter_SendBandWeights: overlay without band table, DISABLE overlay function\n");
            Overlay_Close(lpCtx);
            lpCtx->dwFailure |= SORTER_FAIL_PAGE;
            bOverlayEntries = 0;
        }
    }

    if (bOn) {
        BYTE abHead[2] = {BANDTABLE_MARK, bEntries};
        Out_Write(lpCtx, abHead, sizeof(abHead), OUT_RECORD_MORE);
        for (int i = 0; i < bEntries; i++) {
            BandTableEntry entry = lpPage[i];
            if (i < bOverlayEntries) {
                entry.dwCommands += lpOverlay[i].dwCommands;
                entry.dwDataBytes += lpOverlay[i].dwDataBytes;
                entry.dwWeight += lpOverlay[i].dwWeight;
            }
            Out_Write(lpCtx, &entry, sizeof(entry), OUT_RECORD_END);
        }
    }
    return TRUE;
}

BOOL Sorter_SendTestPage(SorterContext *lpCtx, const TestPageRecord *lpRecord)
{
    char szName[TESTPAGE_NAME_SIZE];

    // The name must end inside its area.
    if (memchr(lpRecord->szFileName, '\0', TESTPAGE_NAME_SIZE) == NULL) {
        Trace("***Could not open '%s'***\n", "(name without end)");
        return FALSE;
    }
    memcpy(szName, lpRecord->szFileName, TESTPAGE_NAME_SIZE);
    // Only a plain file is read: a pipe or a device could hold the job up.
    // A file that is not there is not sent, and the caller is told; one that
    // is there but cannot be opened or read whole fails the job, which
    // would otherwise reach the printer without it or with part of it.
    if (!Sorter_IsPlainFile(szName)) {
        Trace("***Could not open '%s'***\n", szName);
        return FALSE;
    }
    HFILE hFile = _lopen(szName, OF_READ);
    if (hFile == HFILE_ERROR) {
        Trace("***Could not open '%s'***\n", szName);
        lpCtx->dwFailure |= SORTER_FAIL_PAGE;
        return FALSE;
    }
    for (;;) {
        LONG lRead = _hread(hFile, lpCtx->abIoBuffer, SORTER_IOBUFFER_SIZE);
        if (lRead < 0) {
            Trace("***Could not read '%s'***\n", szName);
            lpCtx->dwFailure |= SORTER_FAIL_PAGE;
        }
        if (lRead <= 0)
            break;
        Spool_Write(lpCtx, lpCtx->abIoBuffer, (DWORD)lRead, SPOOL_MODE_HOLD);
    }
    _lclose(hFile);
    return lpCtx->dwFailure == 0;
}
