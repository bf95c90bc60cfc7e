// Host rendering of a page (render modes 1 and 2): every band is drawn into
// the band bitmap by the raster back end, converted to C, M, Y and K,
// screened into four planes of one or two bits a pixel, compressed and sent
// as plane records. Render mode 1 sends every band as two half-height bands.
#include <cstring>

#include "color.h"
#include "compress.h"
#include "halftone.h"
#include "raster.h"
#include "sorter.h"
#include "trace.h"

// ---- buffers ----------------------------------------------------------------------------------

namespace {

// Room for one compressed plane: the cap and the row record that may pass it
// before the encoder stops.
inline SIZE_T PlaneArea(DWORD dwRowBytes, DWORD dwCap) { return (SIZE_T)dwCap + COMP_ROW_RECORD_MAX(dwRowBytes); }

// The buffers serve every page of a job, so they have the size of the
// largest page geometry: a band of either resolution holds the same number
// of pixels, and a two-bit plane of either resolution the same bytes.
const SIZE_T kBandBytes = (SIZE_T)HOSTBAND_WIDTH_600 * HOSTBAND_HEIGHT_600 * 4;
static_assert((SIZE_T)HOSTBAND_WIDTH_1200 * HOSTBAND_HEIGHT_1200 * 4 == kBandBytes, "band sizes");
inline DWORD PlaneRowBytes(DWORD dwWidth, BOOL bTwoBit) { return 4 * ((dwWidth * (bTwoBit ? 2 : 1) + 31) / 32); }
const SIZE_T kPlaneBytes = (SIZE_T)HOSTBAND_HEIGHT_600 * 4 * ((HOSTBAND_WIDTH_600 * 2 + 31) / 32);
static_assert((SIZE_T)HOSTBAND_HEIGHT_1200 * 4 * ((HOSTBAND_WIDTH_1200 * 2 + 31) / 32) == kPlaneBytes, "plane sizes");
// Every sub-band plane has the same raw size, so the same cap.
const DWORD kSubBandPlane = HOSTBAND_HEIGHT_600 * 4 * ((HOSTBAND_WIDTH_600 + 31) / 32);
const SIZE_T kPackedBytes = HOSTBAND_PLANES * PlaneArea(4 * ((HOSTBAND_WIDTH_1200 * 2 + 31) / 32), kSubBandPlane / 8);

// Band geometry of the page in the context; TRUE when it differs from what
// the state held.
BOOL HostBand_SetGeometry(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    WORD wWidth = HOSTBAND_WIDTH_600, wHeight = HOSTBAND_HEIGHT_600;
    if (lpCtx->page.wXResolution == BAND_XRES_1200) {
        wWidth = HOSTBAND_WIDTH_1200;
        wHeight = HOSTBAND_HEIGHT_1200;
    }
    const DWORD dwRowBytes = PlaneRowBytes(wWidth, lpHost->bTwoBit);
    BOOL bChanged = wWidth != lpHost->wBandWidth || wHeight != lpHost->wBandHeight ||
                    dwRowBytes != lpHost->dwPlaneRowBytes;
    lpHost->wBandWidth = wWidth;
    lpHost->wBandHeight = wHeight;
    lpHost->dwPlaneRowBytes = dwRowBytes;
    return bChanged;
}

void PlaneSlots(HostBandState *lpHost, BYTE **apSlots[HOSTBAND_PLANES])
{
    apSlots[0] = &lpHost->lpPlaneC;
    apSlots[1] = &lpHost->lpPlaneM;
    apSlots[2] = &lpHost->lpPlaneY;
    apSlots[3] = &lpHost->lpPlaneK;
}

} // namespace

BOOL HostBand_AllocBuffers(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (lpHost->bBuffersReady)
        return FALSE;
    HostBand_SetGeometry(lpCtx);
    // Nothing is zero-filled: the band bitmap is cleared to white and the
    // planes to zero before their first use.
    BYTE **apSlots[HOSTBAND_PLANES];
    PlaneSlots(lpHost, apSlots);
    lpHost->lpBandPixels = (DWORD *)LocalAlloc(LMEM_FIXED, kBandBytes);
    BOOL bOk = lpHost->lpBandPixels != NULL;
    for (int i = 0; i < HOSTBAND_PLANES; i++) {
        *apSlots[i] = bOk ? (BYTE *)LocalAlloc(LMEM_FIXED, kPlaneBytes) : NULL;
        bOk = bOk && *apSlots[i] != NULL;
    }
    lpHost->lpRowCmyk = bOk ? (BYTE *)LocalAlloc(LMEM_FIXED, (SIZE_T)HOSTBAND_WIDTH_1200 * 4 * 2) : NULL;
    bOk = bOk && lpHost->lpRowCmyk != NULL;
    lpHost->lpRunInks = bOk ? (DWORD *)(lpHost->lpRowCmyk + (SIZE_T)HOSTBAND_WIDTH_1200 * 4) : NULL;
    lpHost->lpPacked = bOk ? (BYTE *)LocalAlloc(LMEM_FIXED, kPackedBytes) : NULL;
    bOk = bOk && lpHost->lpPacked != NULL;
    lpHost->bBuffersReady = TRUE;
    lpHost->bPixelsUnknown = TRUE;
    lpHost->bPlanesUnknown = TRUE;
    if (!bOk) {
        Trace("HostBand_AllocBuffers: Could not allocate memory _%lu_\n",
              (unsigned long)(kBandBytes + 4 * kPlaneBytes + kPackedBytes));
        HostBand_FreeBuffers(lpCtx);
        return FALSE;
    }
    return TRUE;
}

BOOL HostBand_PrepareBuffers(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!lpHost->bBuffersReady)
        return HostBand_AllocBuffers(lpCtx);
    // Another geometry: the drawn and inked maps no longer say where the
    // pixels and bits lie.
    if (HostBand_SetGeometry(lpCtx)) {
        lpHost->bPixelsUnknown = TRUE;
        lpHost->bPlanesUnknown = TRUE;
    }
    return TRUE;
}

LONG HostBand_FreeBuffers(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!lpHost->bBuffersReady)
        return -1;
    void *apBuffers[] = {lpHost->lpBandPixels, lpHost->lpPlaneC, lpHost->lpPlaneM, lpHost->lpPlaneY,
                         lpHost->lpPlaneK,     lpHost->lpRowCmyk, lpHost->lpPacked};
    for (void *p : apBuffers) {
        if (p != NULL)
            LocalFree(p);
    }
    lpHost->lpBandPixels = NULL;
    lpHost->lpPlaneC = lpHost->lpPlaneM = lpHost->lpPlaneY = lpHost->lpPlaneK = NULL;
    lpHost->lpRowCmyk = lpHost->lpPacked = NULL;
    lpHost->lpRunInks = NULL;
    lpHost->bBuffersReady = FALSE;
    return 1;
}

namespace {

// Calls fn(first block, blocks) for every run of set bits among the first
// dwBlocks bits of a row's map.
template <typename Fn> void ForEachRun(const HostBandBlocks &blocks, DWORD dwBlocks, Fn fn)
{
    DWORD b = 0;
    while (b < dwBlocks) {
        ULONGLONG qw = blocks[b / 64] >> (b % 64);
        if (qw == 0) {
            b = (b / 64 + 1) * 64;
            continue;
        }
        b += (DWORD)__builtin_ctzll(qw);
        if (b >= dwBlocks)
            break;
        DWORD e = b;
        while (e < dwBlocks && (blocks[e / 64] >> (e % 64) & 1))
            e++;
        fn(b, e - b);
        b = e;
    }
}

inline BOOL AnySet(const HostBandBlocks &blocks)
{
    ULONGLONG qw = 0;
    for (int w = 0; w < HOSTBAND_BLOCK_WORDS; w++)
        qw |= blocks[w];
    return qw != 0;
}

inline void ClearBlocks(HostBandBlocks &blocks)
{
    for (int w = 0; w < HOSTBAND_BLOCK_WORDS; w++)
        blocks[w] = 0;
}

// The first dwBlocks blocks of a row.
inline void AllBlocks(HostBandBlocks &blocks, DWORD dwBlocks)
{
    ClearBlocks(blocks);
    for (DWORD w = 0; w * 64 < dwBlocks; w++)
        blocks[w] = dwBlocks - w * 64 >= 64 ? ~0ull : (1ull << (dwBlocks - w * 64)) - 1;
}

inline DWORD BlockCount(const HostBandState *lpHost)
{
    return (lpHost->wBandWidth + HOSTBAND_BLOCK_PIXELS - 1) / HOSTBAND_BLOCK_PIXELS;
}

} // namespace

LONG HostBand_ClearBand(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!lpHost->bBuffersReady)
        return -1;
    const DWORD dwWidth = lpHost->wBandWidth;
    if (lpHost->bPixelsUnknown) {
        memset(lpHost->lpBandPixels, 0xFF, (SIZE_T)dwWidth * lpHost->wBandHeight * 4);
        memset(lpHost->aDrawn, 0, sizeof(lpHost->aDrawn));
        lpHost->bPixelsUnknown = FALSE;
    } else {
        const DWORD dwBlocks = BlockCount(lpHost);
        for (DWORD r = 0; r < lpHost->wBandHeight; r++) {
            if (!AnySet(lpHost->aDrawn[r]))
                continue;
            DWORD *lpRow = lpHost->lpBandPixels + (SIZE_T)r * dwWidth;
            ForEachRun(lpHost->aDrawn[r], dwBlocks, [&](DWORD b, DWORD n) {
                DWORD x0 = b * HOSTBAND_BLOCK_PIXELS, x1 = (b + n) * HOSTBAND_BLOCK_PIXELS;
                if (x1 > dwWidth)
                    x1 = dwWidth;
                memset(lpRow + x0, 0xFF, (SIZE_T)(x1 - x0) * 4);
            });
            ClearBlocks(lpHost->aDrawn[r]);
        }
    }
    if (Sorter_OverlayActive(lpCtx))
        lpCtx->bOverlayPass = 1;
    return 1;
}

// ---- converting and screening -------------------------------------------------------------------

namespace {

// Drawn runs closer than this many blocks are converted and screened as one:
// a few white pixels cost less than another call.
const DWORD kMergeGap = 2;

// The run map of a row: the drawn blocks with short gaps filled.
void MergeGaps(const HostBandBlocks &drawn, DWORD dwBlocks, HostBandBlocks &runs)
{
    ClearBlocks(runs);
    LONG lLastEnd = -1;
    ForEachRun(drawn, dwBlocks, [&](DWORD b, DWORD n) {
        DWORD from = b;
        if (lLastEnd >= 0 && b - (DWORD)lLastEnd <= kMergeGap)
            from = (DWORD)lLastEnd;
        for (DWORD k = from; k < b + n; k++)
            runs[k / 64] |= 1ull << (k % 64);
        lLastEnd = (LONG)(b + n);
    });
}

// Clears the bytes of blocks [b, b + n) in the four plane rows.
void ClearPlaneBlocks(BYTE *const apRow[HOSTBAND_PLANES], DWORD dwRowBytes, DWORD dwBlockBytes, DWORD b, DWORD n)
{
    DWORD dwFrom = b * dwBlockBytes, dwTo = (b + n) * dwBlockBytes;
    if (dwTo > dwRowBytes)
        dwTo = dwRowBytes;
    if (dwFrom >= dwTo)
        return;
    for (int i = 0; i < HOSTBAND_PLANES; i++)
        memset(apRow[i] + dwFrom, 0, dwTo - dwFrom);
}

} // namespace

BOOL HostBand_ScreenBand(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    ColorState *lpColor = lpCtx->lpColorState;
    HalftoneState *lpHt = lpCtx->lpHalftoneState;
    if (lpColor == NULL || lpHt == NULL) {
        Trace("HostBand: no colour set-up for the page\n");
        return FALSE;
    }
    Color_SelectRunConverter(lpColor, 5, lpCtx->bCurrentRop);
    const BOOL bTwoBit = lpHost->bTwoBit;
    const DWORD dwWidth = lpHost->wBandWidth, dwRowBytes = lpHost->dwPlaneRowBytes;
    const DWORD dwBlocks = BlockCount(lpHost);
    const DWORD dwBlockBytes = HOSTBAND_BLOCK_PIXELS / (bTwoBit ? 4 : 8);
    BYTE *const apPlanes[HOSTBAND_PLANES] = {lpHost->lpPlaneC, lpHost->lpPlaneM, lpHost->lpPlaneY,
                                             lpHost->lpPlaneK};
    if (lpHost->bPlanesUnknown) {
        for (int i = 0; i < HOSTBAND_PLANES; i++)
            memset(apPlanes[i], 0, (SIZE_T)lpHost->wBandHeight * dwRowBytes);
        memset(lpHost->aInked, 0, sizeof(lpHost->aInked));
        lpHost->bPlanesUnknown = FALSE;
    }
    // Without two-bit thresholds (a set that could not be held in memory)
    // the band is sent without ink and the page is not printed whole; its
    // pixels are still converted, so the library sees the same rows.
    const BOOL bScreen = Halftone_BeginScreen(lpHt, bTwoBit) || !bTwoBit;
    if (!bScreen) {
        Trace("***HALFTONE: no two-bit thresholds***\n");
        lpCtx->dwFailure |= SORTER_FAIL_PAGE;
    }

    // Undrawn pixels are white. They can be left out when white converts to
    // no ink, as the converter in force says for one white pixel (a library
    // that fails on it leaves nothing out).
    DWORD dwWhite = HOSTBAND_PIXEL_WHITE, dwInk = 0;
    const BOOL bEveryBlock = !lpColor->runConverter(lpColor, (BYTE *)&dwWhite, (BYTE *)&dwInk, 1, 1) || dwInk != 0;
    HostBandBlocks allBlocks;
    AllBlocks(allBlocks, dwBlocks);

    RunConverterFn pfnConvert = lpColor->runConverter;
    const DWORD dwFormulaLevel = bScreen ? Color_PlainFormulaLevel(lpColor) : 0;
    // Where a kernel screens runs, the library's inks are screened run by
    // run, without a row of C, M, Y and K between them.
    BOOL bRuns = bScreen && Halftone_RunScreenLevel(lpHt) && Color_TranslatesRuns(lpColor);
    ULONGLONG aqwStarts[(HOSTBAND_WIDTH_1200 + 63) / 64];
    const WORD wFirstRow = (WORD)(lpCtx->wBandNumber * lpHost->wBandHeight);
    for (DWORD r = 0; r < lpHost->wBandHeight; r++) {
        BYTE *const apRow[HOSTBAND_PLANES] = {apPlanes[0] + (SIZE_T)r * dwRowBytes,
                                              apPlanes[1] + (SIZE_T)r * dwRowBytes,
                                              apPlanes[2] + (SIZE_T)r * dwRowBytes,
                                              apPlanes[3] + (SIZE_T)r * dwRowBytes};
        HostBandBlocks runs;
        if (bEveryBlock) {
            memcpy(runs, allBlocks, sizeof(runs));
        } else {
            MergeGaps(lpHost->aDrawn[r], dwBlocks, runs);
        }
        // Bits of an earlier band outside this row's runs.
        HostBandBlocks stale;
        for (int w = 0; w < HOSTBAND_BLOCK_WORDS; w++)
            stale[w] = lpHost->aInked[r][w] & ~runs[w];
        ForEachRun(stale, dwBlocks, [&](DWORD b, DWORD n) { ClearPlaneBlocks(apRow, dwRowBytes, dwBlockBytes, b, n); });
        ForEachRun(runs, dwBlocks, [&](DWORD b, DWORD n) {
            DWORD x0 = b * HOSTBAND_BLOCK_PIXELS, x1 = (b + n) * HOSTBAND_BLOCK_PIXELS;
            if (x1 > dwWidth)
                x1 = dwWidth;
            BYTE *lpIn = (BYTE *)(lpHost->lpBandPixels + (SIZE_T)r * dwWidth + x0);
            // The plain formula is worked in with the screen where a kernel
            // does both; the rest of the run goes the long way.
            if (dwFormulaLevel != 0) {
                DWORD dwDone = Halftone_FormulaScreenSpan(lpHt, dwFormulaLevel, bTwoBit, lpIn, x1 - x0, x0,
                                                          (WORD)(wFirstRow + r), apRow);
                x0 += dwDone;
                lpIn += 4 * (SIZE_T)dwDone;
                if (x0 >= x1)
                    return;
            }
            const WORD wRow = (WORD)(wFirstRow + r);
            if (bRuns) {
                const DWORD n = x1 - x0;
                if (Color_RunInks(lpColor, lpIn, n, aqwStarts, lpHost->lpRunInks)) {
                    memset(lpIn, 0xFF, (SIZE_T)n * 4);
                    DWORD dwDone = Halftone_RunScreenSpan(lpHt, bTwoBit, aqwStarts, lpHost->lpRunInks, n, x0, wRow, apRow);
                    if (dwDone < n) {
                        Color_FillRuns(aqwStarts, lpHost->lpRunInks, dwDone, n, lpHost->lpRowCmyk);
                        Halftone_ScreenSpan(lpHt, bTwoBit, lpHost->lpRowCmyk, n - dwDone, x0 + dwDone, wRow, apRow);
                    }
                    return;
                }
                // The library failed: this span and the rest of the band go by formula.
                Trace("COLOR: TranslateRGBs failed at band row %u\n", r);
                bRuns = FALSE;
                pfnConvert = Color_RunFallback(lpColor);
            }
            // After the library failed on a row the band goes on by formula.
            if (!pfnConvert(lpColor, lpIn, lpHost->lpRowCmyk, (WORD)(x1 - x0), 1))
                pfnConvert = Color_RunFallback(lpColor);
            // The pixels are white again for the next band while they are at hand.
            memset(lpIn, 0xFF, (SIZE_T)(x1 - x0) * 4);
            if (bScreen)
                Halftone_ScreenSpan(lpHt, bTwoBit, lpHost->lpRowCmyk, x1 - x0, x0, wRow, apRow);
            else
                ClearPlaneBlocks(apRow, dwRowBytes, dwBlockBytes, b, n);
        });
        memcpy(lpHost->aInked[r], runs, sizeof(runs));
        ClearBlocks(lpHost->aDrawn[r]);
    }
    return TRUE;
}

// ---- sending ----------------------------------------------------------------------------------

namespace {

const BYTE kRopRecord[2] = {HOSTREC_ROP3, HOSTREC_ROP3_SRCCOPY};
const BYTE kBandEnd = HOSTREC_BANDEND;

// Sends one sub-band: the four planes, each from byte dwFirstByte of its
// buffer, compressed when they fit the cap, then the band end. The ROP
// record in front of it is the caller's.
void SendSubBand(SorterContext *lpCtx, DWORD dwFirstByte, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize,
                 DWORD dwCap)
{
    HostBandState *lpHost = &lpCtx->host;
    const BYTE *apPlanes[HOSTBAND_PLANES] = {lpHost->lpPlaneC + dwFirstByte, lpHost->lpPlaneM + dwFirstByte,
                                             lpHost->lpPlaneY + dwFirstByte, lpHost->lpPlaneK + dwFirstByte};
    BYTE *lpArea = lpHost->lpPacked;
    const SIZE_T cbArea = PlaneArea(dwRowBytes, dwCap);
    DWORD adwSize[HOSTBAND_PLANES];
    for (int i = 0; i < HOSTBAND_PLANES; i++) {
        adwSize[i] = Comp_CompressPlane(apPlanes[i], lpArea + i * cbArea, (WORD)dwRowBytes, (WORD)dwRows, dwCap);
        if (adwSize[i] == 0)
            adwSize[i] = HOSTREC_PLANE_RAW;
    }
    for (int i = 0; i < HOSTBAND_PLANES; i++) {
        BandPlaneRecord rec;
        memset(&rec, 0, sizeof(rec));
        rec.bOpcode = HOSTREC_PLANE;
        Dlc_PutU24(rec.abSize[i], adwSize[i]);
        Out_Write(lpCtx, &rec, sizeof(rec), OUT_RECORD_MORE);
        if (adwSize[i] == HOSTREC_PLANE_RAW)
            Out_Write(lpCtx, apPlanes[i], dwPlaneSize, OUT_RECORD_END);
        else
            Out_Write(lpCtx, lpArea + i * cbArea, adwSize[i], OUT_RECORD_END);
    }
    Out_Write(lpCtx, &kBandEnd, 1, OUT_RECORD_END);
}

} // namespace

BOOL HostBand_Send1Bit(SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap)
{
    if (lpCtx->lpColorState == NULL || lpCtx->lpHalftoneState == NULL) {
        Trace("HostBand: no colour set-up for the page\n");
        return FALSE;
    }
    Out_Write(lpCtx, kRopRecord, sizeof(kRopRecord), OUT_RECORD_END);
    HostBand_ScreenBand(lpCtx);
    SendSubBand(lpCtx, 0, dwRowBytes, dwRows, dwPlaneSize, dwCap);
    return TRUE;
}

BOOL HostBand_Send2Bit(SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap)
{
    if (lpCtx->lpColorState == NULL || lpCtx->lpHalftoneState == NULL) {
        Trace("HostBand: no colour set-up for the page\n");
        return FALSE;
    }
    Out_Write(lpCtx, kRopRecord, sizeof(kRopRecord), OUT_RECORD_END);
    HostBand_ScreenBand(lpCtx);
    SendSubBand(lpCtx, 0, dwRowBytes, dwRows, dwPlaneSize, dwCap);
    Out_Write(lpCtx, kRopRecord, sizeof(kRopRecord), OUT_RECORD_END);
    SendSubBand(lpCtx, dwPlaneSize, dwRowBytes, dwRows, dwPlaneSize, dwCap);
    return TRUE;
}

// ---- the page ---------------------------------------------------------------------------------

namespace {

LONG HostBand_Image(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    return Rast_StretchImage(lpCtx, lpCmd, lpCtx->wBandNumber, lpCtx->host.lpBandPixels);
}

typedef LONG (*HostBandHandler)(SorterContext *lpCtx, const BandCommand *lpCmd);

// Handlers of the drawing commands; glyph placements (0x80 and above) go to
// Rast_Glyph, band ends are handled by the loop, other codes are skipped.
const struct {
    BYTE bCode;
    HostBandHandler pfnHandler;
} s_aHostHandlers[] = {
    {BANDCMD_COLOR, Rast_SetBrush},      {BANDCMD_IMAGE, HostBand_Image},     {BANDCMD_CHAIN, Rast_PixelChain},
    {BANDCMD_DELTASPANS, Rast_DeltaSpans}, {BANDCMD_RAWSPANS, Rast_SpanList}, {BANDCMD_COLUMNRUNS, Rast_ColumnRuns},
    {BANDCMD_RECT, Rast_Rect},
};

HostBandHandler FindHandler(BYTE bCode)
{
    if (bCode >= BANDCMD_GLYPH)
        return Rast_Glyph;
    for (const auto &h : s_aHostHandlers) {
        if (h.bCode == bCode)
            return h.pfnHandler;
    }
    return NULL;
}

} // namespace

LONG HostBand_RenderPage(SorterContext *lpCtx, BOOL bTwoBit)
{
    HostBandState *lpHost = &lpCtx->host;
    lpHost->bTwoBit = bTwoBit ? TRUE : FALSE;
    if (!HostBand_PrepareBuffers(lpCtx))
        return 0;

    const DWORD dwRowBytes = lpHost->dwPlaneRowBytes;
    const DWORD dwRows = lpHost->wBandHeight / (bTwoBit ? 2u : 1u);
    const DWORD dwPlaneSize = dwRows * dwRowBytes;
    const DWORD dwCap = dwPlaneSize / 8;

    LONG lResult = 1;
    Sorter_ResetReaders(lpCtx);
    HostBand_ClearBand(lpCtx);
    lpCtx->bOverlayPass = Sorter_OverlayActive(lpCtx) ? 1 : 0;
    BOOL bDrawn = FALSE;
    BandCommand cmd;
    while (Sorter_NextCommand(lpCtx, &cmd)) {
        const BYTE bCode = cmd.ab[0];
        if (bCode == BANDCMD_BANDEND) {
            if (bDrawn) {
                BOOL bSent = bTwoBit ? HostBand_Send2Bit(lpCtx, dwRowBytes, dwRows, dwPlaneSize, dwCap)
                                     : HostBand_Send1Bit(lpCtx, dwRowBytes, dwRows, dwPlaneSize, dwCap);
                if (!bSent) {
                    lResult = 0;
                    break;
                }
                HostBand_ClearBand(lpCtx);
                bDrawn = FALSE;
                // Once the printer cannot be written to, nothing more goes out.
                if (lpCtx->dwFailure & SORTER_FAIL_SPOOL)
                    break;
            } else {
                Out_Write(lpCtx, &kBandEnd, 1, OUT_RECORD_END);
                if (bTwoBit)
                    Out_Write(lpCtx, &kBandEnd, 1, OUT_RECORD_END);
            }
            lpCtx->wBandNumber++;
            // Records behind the page's last band are not the page's.
            if (lpCtx->wBandNumber >= lpCtx->wPageBands)
                break;
            lpCtx->bOverlayPass = Sorter_OverlayActive(lpCtx) ? 1 : 0;
            continue;
        }
        HostBandHandler pfnHandler = FindHandler(bCode);
        if (pfnHandler == NULL)
            continue;
        bDrawn = TRUE;
        if (pfnHandler(lpCtx, &cmd) == 0) {
            lResult = 0;
            break;
        }
    }
    return lResult;
}
