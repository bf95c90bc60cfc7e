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

BOOL HostBand_AllocBuffers(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (lpHost->bBuffersReady)
        return FALSE;
    if (lpCtx->page.wXResolution == BAND_XRES_1200) {
        lpHost->wBandWidth = HOSTBAND_WIDTH_1200;
        lpHost->wBandHeight = HOSTBAND_HEIGHT_1200;
    } else {
        lpHost->wBandWidth = HOSTBAND_WIDTH_600;
        lpHost->wBandHeight = HOSTBAND_HEIGHT_600;
    }
    const DWORD dwBitsPerRow = (DWORD)lpHost->wBandWidth * (lpHost->bTwoBit ? 2 : 1);
    lpHost->dwPlaneRowBytes = 4 * ((dwBitsPerRow + 31) / 32);
    const SIZE_T cbPlane = (SIZE_T)lpHost->wBandHeight * lpHost->dwPlaneRowBytes;
    const SIZE_T cbBand = (SIZE_T)lpHost->wBandWidth * lpHost->wBandHeight * 4;

    lpHost->lpBandPixels = (DWORD *)LocalAlloc(LPTR, cbBand);
    BYTE **applPlanes[HOSTBAND_PLANES] = {&lpHost->lpPlaneC, &lpHost->lpPlaneM, &lpHost->lpPlaneY,
                                          &lpHost->lpPlaneK};
    BOOL bOk = lpHost->lpBandPixels != NULL;
    for (int i = 0; i < HOSTBAND_PLANES; i++) {
        *applPlanes[i] = bOk ? (BYTE *)LocalAlloc(LPTR, cbPlane) : NULL;
        bOk = bOk && *applPlanes[i] != NULL;
    }
    lpHost->bBuffersReady = TRUE;
    if (!bOk) {
        Trace("HostBand_AllocBuffers: Could not allocate memory _%lu_\n", (unsigned long)(cbBand + 4 * cbPlane));
        HostBand_FreeBuffers(lpCtx);
        return FALSE;
    }
    return TRUE;
}

LONG HostBand_FreeBuffers(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!lpHost->bBuffersReady)
        return -1;
    void *apBuffers[] = {lpHost->lpBandPixels, lpHost->lpPlaneC, lpHost->lpPlaneM, lpHost->lpPlaneY,
                         lpHost->lpPlaneK};
    for (void *p : apBuffers) {
        if (p != NULL)
            LocalFree(p);
    }
    lpHost->lpBandPixels = NULL;
    lpHost->lpPlaneC = lpHost->lpPlaneM = lpHost->lpPlaneY = lpHost->lpPlaneK = NULL;
    lpHost->bBuffersReady = FALSE;
    return 1;
}

LONG HostBand_ClearBand(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!lpHost->bBuffersReady)
        return -1;
    memset(lpHost->lpBandPixels, 0xFF, (SIZE_T)lpHost->wBandWidth * lpHost->wBandHeight * 4);
    if (Sorter_OverlayActive(lpCtx))
        lpCtx->bOverlayPass = 1;
    return 1;
}

// ---- screening --------------------------------------------------------------------------------

LONG HostBand_Screen1Bit(SorterContext *lpCtx, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM, BYTE *lpPlaneY,
                         BYTE *lpPlaneK)
{
    HostBandState *lpHost = &lpCtx->host;
    BYTE *const apPlanes[HALFTONE_INKS] = {lpPlaneC, lpPlaneM, lpPlaneY, lpPlaneK};
    Halftone_ScreenBand1Bit(lpCtx->lpHalftoneState, lpCmyk, apPlanes, lpHost->wBandWidth, lpHost->wBandHeight,
                            lpHost->dwPlaneRowBytes, (WORD)(lpCtx->wBandNumber * lpHost->wBandHeight));
    return 1;
}

LONG HostBand_Screen2Bit(SorterContext *lpCtx, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM, BYTE *lpPlaneY,
                         BYTE *lpPlaneK)
{
    HostBandState *lpHost = &lpCtx->host;
    BYTE *const apPlanes[HALFTONE_INKS] = {lpPlaneC, lpPlaneM, lpPlaneY, lpPlaneK};
    // Without two-bit thresholds the planes come back cleared: the band is sent without ink.
    Halftone_ScreenBand2Bit(lpCtx->lpHalftoneState, lpCmyk, apPlanes, lpHost->wBandWidth, lpHost->wBandHeight,
                            lpHost->dwPlaneRowBytes, (WORD)(lpCtx->wBandNumber * lpHost->wBandHeight));
    return 1;
}

// ---- sending ----------------------------------------------------------------------------------

namespace {

const BYTE kRopRecord[2] = {HOSTREC_ROP3, HOSTREC_ROP3_SRCCOPY};
const BYTE kBandEnd = HOSTREC_BANDEND;

// Room for one compressed plane in the band bitmap: the cap and the row
// record that may pass it before the encoder stops.
inline SIZE_T PlaneArea(DWORD dwRowBytes, DWORD dwCap) { return (SIZE_T)dwCap + COMP_ROW_RECORD_MAX(dwRowBytes); }

// Converts the band bitmap into a new CMYK band; NULL when it cannot be had.
BYTE *ConvertBand(SorterContext *lpCtx)
{
    HostBandState *lpHost = &lpCtx->host;
    if (lpCtx->lpColorState == NULL || lpCtx->lpHalftoneState == NULL) {
        Trace("HostBand: no colour set-up for the page\n");
        return NULL;
    }
    const SIZE_T cbBand = (SIZE_T)lpHost->wBandWidth * lpHost->wBandHeight * 4;
    BYTE *lpCmyk = (BYTE *)LocalAlloc(LPTR, cbBand);
    if (lpCmyk == NULL) {
        Trace("HostBand: Could not allocate memory _%lu_\n", (unsigned long)cbBand);
        return NULL;
    }
    Color_SelectRunConverter(lpCtx->lpColorState, 5, lpCtx->bCurrentRop);
    Color_ConvertRun(lpCtx->lpColorState, (BYTE *)lpHost->lpBandPixels, lpCmyk, lpHost->wBandWidth,
                     lpHost->wBandHeight);
    return lpCmyk;
}

// Sends one sub-band: the four planes, each from byte dwFirstByte of its
// buffer, compressed into the band bitmap when they fit the cap, then the
// band end. The ROP record in front of it is the caller's.
void SendSubBand(SorterContext *lpCtx, DWORD dwFirstByte, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize,
                 DWORD dwCap)
{
    HostBandState *lpHost = &lpCtx->host;
    const BYTE *apPlanes[HOSTBAND_PLANES] = {lpHost->lpPlaneC + dwFirstByte, lpHost->lpPlaneM + dwFirstByte,
                                             lpHost->lpPlaneY + dwFirstByte, lpHost->lpPlaneK + dwFirstByte};
    BYTE *lpArea = (BYTE *)lpHost->lpBandPixels;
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
    HostBandState *lpHost = &lpCtx->host;
    BYTE *lpCmyk = ConvertBand(lpCtx);
    if (lpCmyk == NULL)
        return FALSE;
    Out_Write(lpCtx, kRopRecord, sizeof(kRopRecord), OUT_RECORD_END);
    HostBand_Screen1Bit(lpCtx, lpCmyk, lpHost->lpPlaneC, lpHost->lpPlaneM, lpHost->lpPlaneY, lpHost->lpPlaneK);
    SendSubBand(lpCtx, 0, dwRowBytes, dwRows, dwPlaneSize, dwCap);
    LocalFree(lpCmyk);
    return TRUE;
}

BOOL HostBand_Send2Bit(SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap)
{
    HostBandState *lpHost = &lpCtx->host;
    BYTE *lpCmyk = ConvertBand(lpCtx);
    if (lpCmyk == NULL)
        return FALSE;
    Out_Write(lpCtx, kRopRecord, sizeof(kRopRecord), OUT_RECORD_END);
    HostBand_Screen2Bit(lpCtx, lpCmyk, lpHost->lpPlaneC, lpHost->lpPlaneM, lpHost->lpPlaneY, lpHost->lpPlaneK);
    LocalFree(lpCmyk);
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
    if (!HostBand_AllocBuffers(lpCtx))
        return 0;

    const DWORD dwRowBytes = lpHost->dwPlaneRowBytes;
    const DWORD dwRows = lpHost->wBandHeight / (bTwoBit ? 2u : 1u);
    const DWORD dwPlaneSize = dwRows * dwRowBytes;
    const DWORD dwCap = dwPlaneSize / 8;
    static_assert(4 * (HOSTBAND_HEIGHT_600 * 616 / 8 + COMP_ROW_RECORD_MAX(2464)) <=
                      (SIZE_T)HOSTBAND_WIDTH_600 * HOSTBAND_HEIGHT_600 * 4,
                  "compressed planes fit the band bitmap");

    LONG lResult = 1;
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
        if (pfnHandler(lpCtx, &cmd) == 0)
            break;
    }
    HostBand_FreeBuffers(lpCtx);
    return lResult;
}
