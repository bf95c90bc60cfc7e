// Raster back end, the commands that carry more than geometry: the colour
// and brush command, which sets the raster state and the expanded pattern,
// glyph placements, stamped from the font page file, and image commands,
// scaled row by row and combined with the band through the ROP3.
#include <cmath>
#include <cstring>

#include "raster.h"
#include "sorter.h"
#include "trace.h"

// ---- colour and brush -------------------------------------------------------------------------

void Rast_ExpandPattern(RastPattern *lpPattern, const BYTE abBits[128], DWORD dwSet, DWORD dwClear)
{
    for (int r = 0; r < HOSTBAND_PATTERN_SIDE; r++) {
        for (int c = 0; c < HOSTBAND_PATTERN_SIDE; c++) {
            BOOL bSet = (abBits[r * 4 + c / 8] >> (7 - c % 8)) & 1;
            (*lpPattern)[r][c] = bSet ? dwSet : dwClear;
        }
    }
}

LONG Rast_SetBrush(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    const DWORD dwColor = lpCmd->color.dwColor;
    lpCtx->dwCurrentColor = dwColor;
    lpCtx->bCurrentRop = lpCmd->color.bRop3;
    lpCtx->bCurrentArg = lpCmd->color.bArg;

    const DWORD dwType = dwColor >> 24;
    if (dwType < DLC_BRUSHTYPE_FIRST_PATTERN || dwType > DLC_BRUSHTYPE_LAST_PATTERN)
        return 1;
    const DWORD dwBrush = dwColor & DLC_BRUSH_NUMBER_MASK;
    if (dwBrush == 0) {
        Trace("Rast_SetBrush: pattern brush number 0\n");
        return 0;
    }
    BrushRecord brush;
    // Brush numbers are below 2^24, so the offset stays inside 32 bits.
    DWORD dwOffset = PAGEFILE_TITLE_SIZE + (dwBrush - 1) * (DWORD)sizeof(BrushRecord);
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_COLOR, dwOffset, &brush, sizeof(brush))) {
        Trace("Rast_SetBrush: brush %u cannot be read\n", dwBrush);
        return 0;
    }
    DWORD dwClear = brush.dwColor1;
    if (dwType == BRUSHREF_HATCH && lpCmd->color.bArg == COLORARG_TRANSPARENT)
        dwClear = HOSTBAND_PIXEL_TRANSPARENT;
    Rast_ExpandPattern(&lpCtx->host.adwPattern, brush.abPattern, brush.dwColor0, dwClear);
    return 1;
}

// ---- glyphs -----------------------------------------------------------------------------------

void Rast_DrawMonoBitmap(SorterContext *lpCtx, const BYTE *lpBits, DWORD dwRowBytes, WORD wRows, WORD wTop,
                         WORD wLeft, DWORD dwColor)
{
    HostBandState *lpHost = &lpCtx->host;
    const LONG lBandTop = (LONG)lpCtx->wBandNumber * lpHost->wBandHeight;
    LONG lFrom = wTop > lBandTop ? (LONG)wTop : lBandTop;
    LONG lTo = (LONG)wTop + wRows;
    if (lTo > lBandTop + lpHost->wBandHeight)
        lTo = lBandTop + lpHost->wBandHeight;
    // Every bit of a bitmap row is looked at; columns beyond the band are not drawn.
    DWORD dwBits = dwRowBytes * 8;
    if ((LONG)wLeft >= (LONG)lpHost->wBandWidth)
        return;
    if (dwBits > (DWORD)(lpHost->wBandWidth - wLeft))
        dwBits = (DWORD)(lpHost->wBandWidth - wLeft);
    for (LONG y = lFrom; y < lTo; y++) {
        const BYTE *lpRow = lpBits + (SIZE_T)(y - wTop) * dwRowBytes;
        DWORD *lpPixels = lpHost->lpBandPixels + (SIZE_T)(y - lBandTop) * lpHost->wBandWidth + wLeft;
        for (DWORD b = 0; b < dwBits; b += 8) {
            const BYTE bByte = lpRow[b >> 3];
            if (bByte == 0)
                continue;
            for (DWORD i = 0; i < 8 && b + i < dwBits; i++) {
                if (bByte & (0x80 >> i))
                    Rast_StorePixel(lpPixels + b + i, dwColor);
            }
        }
    }
}

LONG Rast_Glyph(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    const DWORD dwOffset = BandCmd_GlyphOffset(lpCmd);
    if (dwOffset == 0)
        return 1;
    GlyphRecordHeader hdr;
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_GLYPH, dwOffset, &hdr, sizeof(hdr)))
        return 0;
    const DWORD dwSize = hdr.abSize[0] | ((DWORD)hdr.abSize[1] << 8) | ((DWORD)hdr.abSize[2] << 16);
    const DWORD dwRowBytes = ((DWORD)hdr.wWidth + 7) / 8;
    // The bitmap must hold every row that is drawn.
    if ((ULONGLONG)hdr.wRows * dwRowBytes > dwSize) {
        Trace("Rast_Glyph: bitmap of %u bytes for %u x %u refused\n", dwSize, hdr.wWidth, hdr.wRows);
        return 0;
    }
    if (dwSize == 0)
        return 1;
    BYTE *lpBits = (BYTE *)LocalAlloc(LPTR, dwSize);
    if (lpBits == NULL) {
        Trace("Rast_Glyph: Can't allocate memory _%u_\n", dwSize);
        return 0;
    }
    LONG lResult = 0;
    if (Sorter_ReadRecordData(lpCtx, BANDCMD_GLYPH, lpBits, (LONG)dwSize)) {
        Rast_DrawMonoBitmap(lpCtx, lpBits, dwRowBytes, hdr.wRows, lpCmd->glyph.wY, lpCmd->glyph.wX,
                            lpCtx->dwCurrentColor);
        lResult = 1;
    }
    LocalFree(lpBits);
    return lResult;
}

// ---- images -----------------------------------------------------------------------------------

void Rast_ExpandMonoRow(const BYTE *lpBits, WORD wColumns, DWORD dwColor0, DWORD dwColor1, BYTE *lpOut)
{
    for (DWORD i = 0; i < wColumns; i++, lpOut += 3) {
        DWORD c = (lpBits[i >> 3] & (0x80 >> (i & 7))) ? dwColor1 : dwColor0;
        lpOut[0] = (BYTE)c;
        lpOut[1] = (BYTE)(c >> 8);
        lpOut[2] = (BYTE)(c >> 16);
    }
}

namespace {

inline DWORD Pixel(BYTE r, BYTE g, BYTE b) { return (DWORD)r | ((DWORD)g << 8) | ((DWORD)b << 16); }

struct RastImageKind;

// The work of one image command; every buffer belongs to the one call.
struct RastImageWork {
    const RastImageKind *lpKind;
    BitBltRecord hdr;
    DWORD dwOffset;          // of the record in the bbt file
    DWORD dwRowBytes;        // bytes of a stored row
    LONG lRowInBuffer;       // stored row in lpSource, -1 for none
    BYTE *lpHeader;          // the header block
    BYTE *lpSource;          // one stored row
    BYTE *lpExpanded;        // type 5: the stored row as 3-byte pixels
    DWORD *lpRow;            // one destination row
    DWORD *lpColumnOf;       // scaled types: stored column of every destination pixel
};

typedef DWORD (*RastRowBytesFn)(const BitBltRecord *lpHdr);
typedef void (*RastMakeRowFn)(const RastImageWork *lpWork, DWORD dwCount);

struct RastImageKind {
    LPCSTR pszHeaderFail;    // trace texts of a failed allocation: header block,
    LPCSTR pszRowFail;       // row buffers
    BOOL bScaled;            // rows and columns through the steps and starts
    RastRowBytesFn pfnRowBytes;
    RastMakeRowFn pfnMakeRow;
};

DWORD RowBytesMono(const BitBltRecord *lpHdr) { return ((DWORD)(lpHdr->wWidth + 15) / 16) * 2; }
DWORD RowBytesGrey(const BitBltRecord *lpHdr) { return lpHdr->wColumns; }
DWORD RowBytesRgb(const BitBltRecord *lpHdr) { return (DWORD)lpHdr->wColumns * 3; }
DWORD RowBytesMonoDib(const BitBltRecord *lpHdr) { return ((DWORD)lpHdr->wColumns + 7) / 8; }

// Stored index of a position: truncated toward zero and kept inside the
// dwCount stored rows or columns, so that rounding of the accumulated steps
// never reaches past the last one.
inline DWORD StoredIndex(double dPos, DWORD dwCount)
{
    if (!(dPos < (double)dwCount))
        return dwCount - 1;
    if (dPos < 1.0)
        return 0;
    return (DWORD)dPos;
}

// Unscaled two-colour rows: pixel i is bit i; colours red first.
void MakeRowMono(const RastImageWork *lpWork, DWORD dwCount)
{
    const DWORD c0 = lpWork->hdr.dwColor0 & 0x00FFFFFF, c1 = lpWork->hdr.dwColor1 & 0x00FFFFFF;
    for (DWORD i = 0; i < dwCount; i++)
        lpWork->lpRow[i] = (lpWork->lpSource[i >> 3] & (0x80 >> (i & 7))) ? c1 : c0;
}

void MakeRowGrey(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        BYTE g = lpWork->lpSource[lpWork->lpColumnOf[i]];
        lpWork->lpRow[i] = Pixel(g, g, g);
    }
}

void MakeRowRgb(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        const BYTE *p = lpWork->lpSource + (SIZE_T)3 * lpWork->lpColumnOf[i];
        lpWork->lpRow[i] = Pixel(p[2], p[1], p[0]);
    }
}

// Scaled two-colour rows: the expanded 3-byte pixel in reverse byte order.
void MakeRowMonoDib(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        const BYTE *p = lpWork->lpExpanded + (SIZE_T)3 * lpWork->lpColumnOf[i];
        lpWork->lpRow[i] = Pixel(p[2], p[1], p[0]);
    }
}

// The stored column of every destination pixel: the column position starts
// at the x start for every row (0.0 for a 24-bit x start of exactly 1.0) and
// grows by the x step after each pixel.
void MapColumns(RastImageWork *lpWork, BOOL bRgb, DWORD dwCount)
{
    double xx = lpWork->hdr.fXStart;
    if (bRgb && lpWork->hdr.fXStart == 1.0f)
        xx = 0.0;
    const double dStep = lpWork->hdr.fXStep;
    for (DWORD i = 0; i < dwCount; i++, xx += dStep)
        lpWork->lpColumnOf[i] = StoredIndex(xx, lpWork->hdr.wColumns);
}

const RastImageKind s_kindMono = {"***STRETCH: Can't allocate memory RastStretchImagefor1bit%d_\n***",
                                   "***STRETCH: Can't allocate memory RastStretchImagefor1bit_%d_***\n", FALSE,
                                   RowBytesMono, MakeRowMono};
const RastImageKind s_kindGrey = {"***STRETCH: Can't allocate memory RastStretchImagefor8bit%d_***\n",
                                   "***STRETCH: Can't allocate memory RastStretchImagefor8bit%d_***\n", TRUE,
                                   RowBytesGrey, MakeRowGrey};
const RastImageKind s_kindRgb = {"***STRETCH: Can't allocate memory RastStretchImagefor24bit_%d_***\n",
                                  "***STRETCH: Can't allocate memory RastStretchImagefor24bit%d_***\n", TRUE,
                                  RowBytesRgb, MakeRowRgb};
const RastImageKind s_kindMonoDib = {"***STRETCH: Can't allocate memory RastStretchImagefor1bitDIB_%d_***\n",
                                     "***STRETCH: Can't allocate memory RastStretchImagefor1bitDIB_%d_***\n", TRUE,
                                     RowBytesMonoDib, MakeRowMonoDib};

void *AllocWork(LPCSTR pszFail, SIZE_T cb)
{
    void *p = LocalAlloc(LPTR, cb);
    if (p == NULL)
        Trace(pszFail, (int)cb);
    return p;
}

void FreeWork(RastImageWork *lpWork)
{
    BYTE *apBuffers[] = {lpWork->lpHeader, lpWork->lpSource, lpWork->lpExpanded, (BYTE *)lpWork->lpRow,
                         (BYTE *)lpWork->lpColumnOf};
    for (BYTE *p : apBuffers) {
        if (p != NULL)
            LocalFree(p);
    }
}

// Pieces the front end never writes are refused: no pixels, more rows than a
// band, no stored pixel to show, steps and starts that are not numbers.
BOOL CheckHeader(const SorterContext *lpCtx, const RastImageWork *lpWork)
{
    const BitBltRecord *lpHdr = &lpWork->hdr;
    if (lpHdr->wWidth == 0 || lpHdr->wHeight == 0 || lpHdr->wHeight > lpCtx->host.wBandHeight) {
        Trace("Rast: image piece of %u x %u refused (band height %u)\n", lpHdr->wWidth,
              lpHdr->wHeight, lpCtx->host.wBandHeight);
        return FALSE;
    }
    if (!lpWork->lpKind->bScaled)
        return TRUE;
    if (lpHdr->wColumns == 0 || lpHdr->wRows == 0 || !std::isfinite(lpHdr->fXStep) ||
        !std::isfinite(lpHdr->fYStep) || !std::isfinite(lpHdr->fXStart) || !std::isfinite(lpHdr->fYStart)) {
        Trace("Rast: image piece without usable source refused\n");
        return FALSE;
    }
    return TRUE;
}

// Makes stored row sy the row in the buffer, reading it at its place in the
// record when another row is there.
BOOL ReadStoredRow(SorterContext *lpCtx, RastImageWork *lpWork, DWORD sy)
{
    if (lpWork->lRowInBuffer == (LONG)sy)
        return TRUE;
    ULONGLONG qwAt = (ULONGLONG)lpWork->dwOffset + BITBLTRECORD_HEADER_SIZE + (ULONGLONG)sy * lpWork->dwRowBytes;
    if (qwAt > 0x7FFFFFFF)
        return FALSE;
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, (DWORD)qwAt, lpWork->lpSource, (LONG)lpWork->dwRowBytes))
        return FALSE;
    if (lpWork->lpExpanded != NULL)
        Rast_ExpandMonoRow(lpWork->lpSource, lpWork->hdr.wColumns, lpWork->hdr.dwColor0, lpWork->hdr.dwColor1,
                           lpWork->lpExpanded);
    lpWork->lRowInBuffer = (LONG)sy;
    return TRUE;
}

LONG StretchImageOf(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand,
                    const RastImageKind *lpKind)
{
    HostBandState *lpHost = &lpCtx->host;
    RastImageWork work;
    memset(&work, 0, sizeof(work));
    work.lpKind = lpKind;
    work.dwOffset = lpCmd->image.dwOffset;
    work.lRowInBuffer = -1;

    if ((work.lpHeader = (BYTE *)AllocWork(lpKind->pszHeaderFail, BITBLTRECORD_HEADER_SIZE)) == NULL)
        return 0;
    LONG lResult = 0;
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, work.dwOffset, work.lpHeader, BITBLTRECORD_HEADER_SIZE)) {
        FreeWork(&work);
        return 0;
    }
    memcpy(&work.hdr, work.lpHeader, sizeof(work.hdr));
    if (!CheckHeader(lpCtx, &work)) {
        FreeWork(&work);
        return 0;
    }
    const BitBltRecord *lpHdr = &work.hdr;
    work.dwRowBytes = lpKind->pfnRowBytes(lpHdr);
    if ((work.lpSource = (BYTE *)AllocWork(lpKind->pszRowFail, work.dwRowBytes == 0 ? 1 : work.dwRowBytes)) == NULL ||
        (lpKind == &s_kindMonoDib &&
         (work.lpExpanded = (BYTE *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wColumns * 3)) == NULL) ||
        (work.lpRow = (DWORD *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wWidth * 4)) == NULL ||
        (lpKind->bScaled &&
         (work.lpColumnOf = (DWORD *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wWidth * 4)) == NULL)) {
        FreeWork(&work);
        return 0;
    }

    // Rows and columns beyond the band are not drawn.
    const DWORD dwX = lpHdr->wX;
    DWORD dwCount = 0;
    if (dwX < lpHost->wBandWidth)
        dwCount = lpHost->wBandWidth - dwX < lpHdr->wWidth ? lpHost->wBandWidth - dwX : lpHdr->wWidth;
    DWORD dwRows = lpHdr->wHeight;
    if (lpHdr->wY >= lpHost->wBandHeight)
        dwRows = 0;
    else if (dwRows > (DWORD)(lpHost->wBandHeight - lpHdr->wY))
        dwRows = lpHost->wBandHeight - lpHdr->wY;

    if (lpKind->bScaled)
        MapColumns(&work, lpKind == &s_kindRgb, dwCount);
    const DWORD dwBandTop = (DWORD)wBandNumber * lpHost->wBandHeight;
    double yy = lpHdr->fYStart;
    const double dYStep = lpHdr->fYStep;
    for (DWORD k = 0; k < dwRows; k++) {
        if (lpKind->bScaled) {
            if (!ReadStoredRow(lpCtx, &work, StoredIndex(yy, lpHdr->wRows)))
                goto done;
            yy += dYStep;
        } else if (!Sorter_ReadRecordData(lpCtx, BANDCMD_IMAGE, work.lpSource, (LONG)work.dwRowBytes)) {
            goto done;
        }
        if (dwCount == 0)
            continue;
        lpKind->pfnMakeRow(&work, dwCount);
        const DWORD dwBandRow = lpHdr->wY + k;
        Rop3Args args;
        args.lpCtx = lpCtx;
        args.lpSource = work.lpRow;
        args.lpDest = lpBand + (SIZE_T)dwBandRow * lpHost->wBandWidth + dwX;
        args.bRop3 = lpCtx->bCurrentRop;
        args.lpPatternRow = lpHost->adwPattern[(dwBandTop + dwBandRow) % HOSTBAND_PATTERN_SIDE];
        args.wCount = (WORD)dwCount;
        args.dwX = dwX;
        BitbltRop3(&args);
    }
    lResult = 1;
done:
    FreeWork(&work);
    return lResult;
}

} // namespace

LONG RastStretchImagefor1bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand)
{
    return StretchImageOf(lpCtx, lpCmd, wBandNumber, lpBand, &s_kindMono);
}

LONG RastStretchImagefor8bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand)
{
    return StretchImageOf(lpCtx, lpCmd, wBandNumber, lpBand, &s_kindGrey);
}

LONG RastStretchImagefor24bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand)
{
    return StretchImageOf(lpCtx, lpCmd, wBandNumber, lpBand, &s_kindRgb);
}

LONG RastStretchImagefor1bitDIB(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand)
{
    return StretchImageOf(lpCtx, lpCmd, wBandNumber, lpBand, &s_kindMonoDib);
}

LONG Rast_StretchImage(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand)
{
    static const struct {
        BYTE bType;
        LONG (*pfnDrawer)(SorterContext *, const BandCommand *, WORD, DWORD *);
    } s_aDrawers[] = {
        {BITBLT_TYPE_MONO, RastStretchImagefor1bit},
        {BITBLT_TYPE_GREY, RastStretchImagefor8bit},
        {BITBLT_TYPE_RGB, RastStretchImagefor24bit},
        {BITBLT_TYPE_MONODIB, RastStretchImagefor1bitDIB},
    };
    for (const auto &d : s_aDrawers) {
        if (d.bType == lpCmd->image.bImageType)
            return d.pfnDrawer(lpCtx, lpCmd, wBandNumber, lpBand);
    }
    Trace("Rast_StretchImage: image type %u refused\n", lpCmd->image.bImageType);
    return 0;
}
