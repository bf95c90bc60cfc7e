// Raster back end, vector commands: pixel chains, delta spans, span tables,
// column runs and rectangles drawn into the host band bitmap with the ROP2
// operation of the current ROP3, in the current colour or brush pattern.
#include "raster.h"

#include "color.h"
#include "color_simd.h"
#include "sorter.h"
#include "trace.h"

namespace {

inline int S16(const BYTE *p) { return (SHORT)(WORD)(p[0] | (p[1] << 8)); }
inline DWORD U16(const BYTE *p) { return (DWORD)p[0] | ((DWORD)p[1] << 8); }

// One command's drawing: the band, the operation chosen for the command and
// its colour or pattern.
struct RunPainter {
    HostBandState *lpHost;         // its drawn map records what is painted
    DWORD *lpBand;
    LONG lWidth;
    LONG lHeight;
    const RastPattern *lpPattern;  // NULL: solid
    DWORD dwColor;
    Rop2SolidFn pfnSolid;
    Rop2PatternFn pfnPattern;
};

// The level of the mixes: the colour state's, as for the other kernels of the page.
DWORD RopLevel(const SorterContext *lpCtx)
{
    return Simd_Level(lpCtx->lpColorState != NULL ? lpCtx->lpColorState->dwSimdCap : SIMD_BEST);
}

void SolidPainter(RunPainter *p, SorterContext *lpCtx, DWORD *lpBand, WORD wBandWidth, DWORD dwColor, int iMix)
{
    p->lpHost = &lpCtx->host;
    p->lpBand = lpBand;
    p->lWidth = wBandWidth;
    p->lHeight = lpCtx->host.wBandHeight;
    p->lpPattern = NULL;
    p->dwColor = dwColor;
    p->pfnSolid = Rop2_SolidTableAt(RopLevel(lpCtx))[iMix & (ROP2_COUNT - 1)];
    p->pfnPattern = NULL;
}

void PatternPainter(RunPainter *p, SorterContext *lpCtx, DWORD *lpBand, WORD wBandWidth,
                    const RastPattern *lpPattern, int iMix)
{
    p->lpHost = &lpCtx->host;
    p->lpBand = lpBand;
    p->lWidth = wBandWidth;
    p->lHeight = lpCtx->host.wBandHeight;
    p->lpPattern = lpPattern;
    p->dwColor = 0;
    p->pfnSolid = NULL;
    p->pfnPattern = Rop2_PatternTableAt(RopLevel(lpCtx))[iMix & (ROP2_COUNT - 1)];
}

// The run [x1, x2) of band row y, cut to the band; a reversed or empty run
// draws nothing.
void PaintRun(const RunPainter *p, LONG x1, LONG x2, LONG y)
{
    if (y < 0 || y >= p->lHeight)
        return;
    if (x1 < 0)
        x1 = 0;
    if (x2 > p->lWidth)
        x2 = p->lWidth;
    if (x1 >= x2)
        return;
    HostBand_MarkDrawn(p->lpHost, y, x1, x2);
    DWORD *lpPixels = p->lpBand + (SIZE_T)y * (SIZE_T)p->lWidth + (SIZE_T)x1;
    // Shapes are drawn row after row: the same columns of the rows below
    // are asked for while this one is drawn.
    __builtin_prefetch(lpPixels + 2 * (SIZE_T)p->lWidth, 1);
    if (p->lpPattern != NULL) {
        Rop2PatternArgs args = {lpPixels, (*p->lpPattern)[y % HOSTBAND_PATTERN_SIDE], (WORD)(x2 - x1), (WORD)x1};
        p->pfnPattern(&args);
    } else {
        Rop2SolidArgs args = {lpPixels, p->dwColor, (DWORD)(x2 - x1)};
        p->pfnSolid(&args);
    }
}

int CurrentMix(const SorterContext *lpCtx) { return Rop2_MixIndex(lpCtx->bCurrentRop); }

// Reads a graph payload of dwBytes into the payload buffer; longer ones than
// the buffer are refused.
BOOL ReadPayload(SorterContext *lpCtx, BYTE bCode, DWORD dwOffset, DWORD dwBytes)
{
    if (dwBytes > SORTER_PAYLOAD_SIZE) {
        Trace("Rast: payload of %u bytes for command %02X refused\n", dwBytes, bCode);
        return FALSE;
    }
    return Sorter_ReadRecordDataAt(lpCtx, bCode, dwOffset, lpCtx->abPayload, (LONG)dwBytes);
}

// Unit steps of the eight chain directions; dy -1 goes toward the band's top.
const int kChainDx[8] = {1, -1, 0, 1, -1, 0, 1, -1};
const int kChainDy[8] = {0, 0, -1, -1, -1, 1, 1, 1};

// Unit steps (d = +1 or -1, 16-bit coordinates that wrap) until a
// coordinate c outside [0, lLength) comes inside it.
DWORD StepsToEnter(LONG c, int d, LONG lLength)
{
    return d > 0 ? (WORD)(0 - c) : (WORD)(c - (lLength - 1));
}

void DeltaSpansOf(const RunPainter *p, const BYTE *lpPayload, DWORD dwLength, BYTE bY)
{
    if (dwLength < 4)
        return;
    int x1 = S16(lpPayload), x2 = S16(lpPayload + 2);
    int d1 = 0, d2 = 0;
    LONG y = bY;
    PaintRun(p, x1, x2, y);
    DWORD pos = 4;
    while (pos < dwLength && y < p->lHeight) {
        BYTE c = lpPayload[pos++];
        DWORD dwRows = 1;
        if (c < 0x80 || c > 0x8F) {
            int hi = c >> 4, lo = c & 0x0F;
            d1 = hi >= 8 ? hi - 16 : hi;
            d2 = lo >= 8 ? lo - 16 : lo;
        } else if (c == 0x80) {
            if (pos + 2 > dwLength)
                break;
            d1 = (signed char)lpPayload[pos];
            d2 = (signed char)lpPayload[pos + 1];
            pos += 2;
        } else if (c <= 0x8D) {
            dwRows = c & 0x0F;
        } else if (c == 0x8E) {
            if (pos + 1 > dwLength)
                break;
            dwRows = lpPayload[pos++];
        } else {
            if (pos + 4 > dwLength)
                break;
            d1 = S16(lpPayload + pos);
            d2 = S16(lpPayload + pos + 2);
            pos += 4;
        }
        // Rows only go down: those below the band are not drawn.
        for (DWORD r = 0; r < dwRows && y < p->lHeight; r++) {
            y++;
            x1 = (SHORT)(x1 + d1);
            x2 = (SHORT)(x2 + d2);
            PaintRun(p, x1, x2, y);
        }
    }
}

void SpanListOf(const RunPainter *p, const BYTE *lpPayload, const BandCmdRawSpans *lpSpans)
{
    const DWORD dwSpans = (DWORD)lpSpans->bSpansMinus1 + 1, dwRows = (DWORD)lpSpans->bRowsMinus1 + 1;
    const BYTE *q = lpPayload;
    for (DWORD r = 0; r < dwRows; r++) {
        for (DWORD s = 0; s < dwSpans; s++, q += 4)
            PaintRun(p, S16(q), S16(q + 2), (LONG)lpSpans->bY + (LONG)r);
    }
}

void ColumnRunsOf(const RunPainter *p, SorterContext *lpCtx, const BYTE *lpPayload, DWORD dwLength)
{
    if (dwLength < 8)
        return;
    const LONG lTop = (LONG)lpCtx->wBandNumber * p->lHeight;
    LONG x = (LONG)U16(lpPayload);
    const DWORD dwRuns = dwLength / 4 - 1;
    for (DWORD k = 0; k < dwRuns; k++, x--) {
        LONG lFrom = S16(lpPayload + 4 + 4 * k), lTo = S16(lpPayload + 6 + 4 * k);
        if (lFrom < lTop)
            lFrom = lTop;
        if (lTo > lTop + p->lHeight)
            lTo = lTop + p->lHeight;
        for (LONG y = lFrom; y < lTo; y++)
            PaintRun(p, x, x + 1, y - lTop);
    }
}

void RectOf(const RunPainter *p, const BandCmdRect *lpRect)
{
    const LONG x = lpRect->wX;
    for (LONG r = 0; r <= (LONG)lpRect->bRowsMinus1; r++)
        PaintRun(p, x, x + (LONG)lpRect->wWidth, (LONG)lpRect->bY + r);
}

} // namespace

// ---- drawers ------------------------------------------------------------------------------------

void Rast_DrawChain(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength, DWORD dwColor,
                    WORD wBandWidth, BYTE bY, int iMix)
{
    RunPainter painter;
    SolidPainter(&painter, lpCtx, lpBand, wBandWidth, dwColor, iMix);
    if (dwLength < 2)
        return;
    // Pen coordinates are 16-bit; pixels off the band are not plotted.
    SHORT x = (SHORT)U16(lpPayload), y = (SHORT)bY;
    PaintRun(&painter, x, x + 1, y);
    DWORD pos = 2;
    while (pos < dwLength) {
        BYTE c = lpPayload[pos++];
        const int dx = kChainDx[c >> 5], dy = kChainDy[c >> 5];
        const DWORD n = c & 0x1F;
        DWORD dwSteps = 0;
        int jx = 0, jy = 0;
        BOOL bJump = FALSE;
        if (n >= 1 && n <= 27) {
            dwSteps = n;
        } else if (n == 28) {
            if (pos + 1 > dwLength)
                break;
            dwSteps = lpPayload[pos++];
        } else if (n == 29) {
            if (pos + 2 > dwLength)
                break;
            dwSteps = U16(lpPayload + pos);
            pos += 2;
        } else if (n == 0) {
            if (pos + 1 > dwLength)
                break;
            BYTE b = lpPayload[pos++];
            jx = dx * (b >> 4);
            jy = dy * (b & 0x0F);
            bJump = TRUE;
        } else if (n == 30) {
            if (pos + 2 > dwLength)
                break;
            jx = dx * lpPayload[pos];
            jy = dy * lpPayload[pos + 1];
            pos += 2;
            bJump = TRUE;
        } else {
            if (pos + 3 > dwLength)
                break;
            jx = dx * (int)U16(lpPayload + pos);
            jy = dy * lpPayload[pos + 2];
            pos += 3;
            bJump = TRUE;
        }
        if (bJump) {
            x = (SHORT)(x + jx);
            y = (SHORT)(y + jy);
            PaintRun(&painter, x, x + 1, y);
            continue;
        }
        // Unit steps. Steps that stay off the band plot nothing and are
        // passed over at once up to where the pen comes back.
        while (dwSteps > 0) {
            const BOOL bOffX = x < 0 || x >= painter.lWidth, bOffY = y < 0 || y >= painter.lHeight;
            if ((bOffX && dx == 0) || (bOffY && dy == 0)) {
                x = (SHORT)(x + (LONG)dwSteps * dx);
                y = (SHORT)(y + (LONG)dwSteps * dy);
                break;
            }
            DWORD dwSkip = 0;
            if (bOffY)
                dwSkip = StepsToEnter(y, dy, painter.lHeight) - 1;
            else if (bOffX)
                dwSkip = StepsToEnter(x, dx, painter.lWidth) - 1;
            if (dwSkip > 0) {
                if (dwSkip > dwSteps)
                    dwSkip = dwSteps;
                x = (SHORT)(x + (LONG)dwSkip * dx);
                y = (SHORT)(y + (LONG)dwSkip * dy);
                dwSteps -= dwSkip;
                continue;
            }
            x = (SHORT)(x + dx);
            y = (SHORT)(y + dy);
            PaintRun(&painter, x, x + 1, y);
            dwSteps--;
        }
    }
}

void Rast_RectSolid(SorterContext *lpCtx, DWORD *lpBand, DWORD dwColor, WORD wBandWidth, const BandCmdRect *lpRect,
                    int iMix)
{
    RunPainter painter;
    SolidPainter(&painter, lpCtx, lpBand, wBandWidth, dwColor, iMix);
    RectOf(&painter, lpRect);
}

void Rast_RectPattern(SorterContext *lpCtx, DWORD *lpBand, const RastPattern *lpPattern, WORD wBandWidth,
                      const BandCmdRect *lpRect, int iMix)
{
    RunPainter painter;
    PatternPainter(&painter, lpCtx, lpBand, wBandWidth, lpPattern, iMix);
    RectOf(&painter, lpRect);
}

void Rast_DeltaSpansSolid(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                          DWORD dwColor, WORD wBandWidth, BYTE bY, int iMix)
{
    RunPainter painter;
    SolidPainter(&painter, lpCtx, lpBand, wBandWidth, dwColor, iMix);
    DeltaSpansOf(&painter, lpPayload, dwLength, bY);
}

void Rast_DeltaSpansPattern(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                            const RastPattern *lpPattern, WORD wBandWidth, BYTE bY, int iMix)
{
    RunPainter painter;
    PatternPainter(&painter, lpCtx, lpBand, wBandWidth, lpPattern, iMix);
    DeltaSpansOf(&painter, lpPayload, dwLength, bY);
}

void Rast_SpanListSolid(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwColor,
                        WORD wBandWidth, const BandCmdRawSpans *lpSpans, int iMix)
{
    RunPainter painter;
    SolidPainter(&painter, lpCtx, lpBand, wBandWidth, dwColor, iMix);
    SpanListOf(&painter, lpPayload, lpSpans);
}

void Rast_SpanListPattern(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, const RastPattern *lpPattern,
                          WORD wBandWidth, const BandCmdRawSpans *lpSpans, int iMix)
{
    RunPainter painter;
    PatternPainter(&painter, lpCtx, lpBand, wBandWidth, lpPattern, iMix);
    SpanListOf(&painter, lpPayload, lpSpans);
}

void Rast_ColumnRunsSolid(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                          DWORD dwColor, WORD wBandWidth, int iMix)
{
    RunPainter painter;
    SolidPainter(&painter, lpCtx, lpBand, wBandWidth, dwColor, iMix);
    ColumnRunsOf(&painter, lpCtx, lpPayload, dwLength);
}

void Rast_ColumnRunsPattern(SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                            const RastPattern *lpPattern, WORD wBandWidth, int iMix)
{
    RunPainter painter;
    PatternPainter(&painter, lpCtx, lpBand, wBandWidth, lpPattern, iMix);
    ColumnRunsOf(&painter, lpCtx, lpPayload, dwLength);
}

// ---- handlers -----------------------------------------------------------------------------------

LONG Rast_PixelChain(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!ReadPayload(lpCtx, BANDCMD_CHAIN, lpCmd->graph.dwOffset, lpCmd->graph.wLength))
        return 0;
    // Chains are drawn in the colour word as a plain colour.
    Rast_DrawChain(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, lpCmd->graph.wLength, lpCtx->dwCurrentColor,
                   lpHost->wBandWidth, lpCmd->graph.bY, CurrentMix(lpCtx));
    return 1;
}

LONG Rast_DeltaSpans(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    HostBandState *lpHost = &lpCtx->host;
    if (!ReadPayload(lpCtx, BANDCMD_DELTASPANS, lpCmd->graph.dwOffset, lpCmd->graph.wLength))
        return 0;
    if (Dlc_IsBrushReference(lpCtx->dwCurrentColor))
        Rast_DeltaSpansPattern(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, lpCmd->graph.wLength,
                               &lpHost->adwPattern, lpHost->wBandWidth, lpCmd->graph.bY, CurrentMix(lpCtx));
    else
        Rast_DeltaSpansSolid(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, lpCmd->graph.wLength,
                             lpCtx->dwCurrentColor, lpHost->wBandWidth, lpCmd->graph.bY, CurrentMix(lpCtx));
    return 1;
}

LONG Rast_SpanList(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    HostBandState *lpHost = &lpCtx->host;
    const BandCmdRawSpans *lpSpans = &lpCmd->rawSpans;
    DWORD dwBytes = ((DWORD)lpSpans->bSpansMinus1 + 1) * ((DWORD)lpSpans->bRowsMinus1 + 1) * 4;
    if (!ReadPayload(lpCtx, BANDCMD_RAWSPANS, lpSpans->dwOffset, dwBytes))
        return 0;
    if (Dlc_IsBrushReference(lpCtx->dwCurrentColor))
        Rast_SpanListPattern(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, &lpHost->adwPattern,
                             lpHost->wBandWidth, lpSpans, CurrentMix(lpCtx));
    else
        Rast_SpanListSolid(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, lpCtx->dwCurrentColor,
                           lpHost->wBandWidth, lpSpans, CurrentMix(lpCtx));
    return 1;
}

LONG Rast_ColumnRuns(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    HostBandState *lpHost = &lpCtx->host;
    DWORD dwBytes = U16(lpCmd->ab + 2);
    if (!ReadPayload(lpCtx, BANDCMD_COLUMNRUNS, lpCmd->columnRuns.dwOffset, dwBytes))
        return 0;
    if (Dlc_IsBrushReference(lpCtx->dwCurrentColor))
        Rast_ColumnRunsPattern(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, dwBytes, &lpHost->adwPattern,
                               lpHost->wBandWidth, CurrentMix(lpCtx));
    else
        Rast_ColumnRunsSolid(lpCtx, lpHost->lpBandPixels, lpCtx->abPayload, dwBytes, lpCtx->dwCurrentColor,
                             lpHost->wBandWidth, CurrentMix(lpCtx));
    return 1;
}

LONG Rast_Rect(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    HostBandState *lpHost = &lpCtx->host;
    if (Dlc_IsBrushReference(lpCtx->dwCurrentColor))
        Rast_RectPattern(lpCtx, lpHost->lpBandPixels, &lpHost->adwPattern, lpHost->wBandWidth, &lpCmd->rect,
                         CurrentMix(lpCtx));
    else
        Rast_RectSolid(lpCtx, lpHost->lpBandPixels, lpCtx->dwCurrentColor, lpHost->wBandWidth, &lpCmd->rect,
                       CurrentMix(lpCtx));
    return 1;
}
