// Raster back end, the commands that carry more than geometry: the colour
// and brush command, which sets the raster state and the expanded pattern,
// glyph placements, stamped from the font page file, and image commands,
// scaled row by row and combined with the band through the ROP3.
#include <cmath>
#include <cstring>

#include "imagesrc.h"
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

    if (!Dlc_IsBrushReference(dwColor))
        return 1;
    const DWORD dwBrush = dwColor & DLC_BRUSH_NUMBER_MASK;
    if (dwBrush == 0) {
        Trace("Rast_SetBrush: pattern brush number 0\n");
        return 0;
    }
    BrushRecord brush;
    if (!Sorter_ReadBrush(lpCtx, dwBrush, &brush)) {
        Trace("Rast_SetBrush: brush %u cannot be read\n", dwBrush);
        return 0;
    }
    DWORD dwClear = brush.dwColor1;
    if ((dwColor >> 24) == BRUSHREF_HATCH && lpCmd->color.bArg == COLORARG_TRANSPARENT)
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
        HostBand_MarkDrawn(lpHost, y - lBandTop, wLeft, (LONG)(wLeft + dwBits));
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
    const DWORD dwSize = Dlc_GetU24(hdr.abSize);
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
    ImageSource src;         // the record's header and stored rows
    BYTE *lpHeader;          // the header block
    DWORD *lpRow;            // one destination row
};

typedef void (*RastMakeRowFn)(const RastImageWork *lpWork, DWORD dwCount);

struct RastImageKind {
    LPCSTR pszHeaderFail;    // trace texts of a failed allocation: header block,
    LPCSTR pszRowFail;       // row buffers
    BYTE bType;              // BITBLT_TYPE_*
    RastMakeRowFn pfnMakeRow;
};

// Unscaled two-colour rows: pixel i is bit i; colours red first.
void MakeRowMono(const RastImageWork *lpWork, DWORD dwCount)
{
    const DWORD c0 = lpWork->src.hdr.dwColor0 & 0x00FFFFFF, c1 = lpWork->src.hdr.dwColor1 & 0x00FFFFFF;
    for (DWORD i = 0; i < dwCount; i++)
        lpWork->lpRow[i] = (lpWork->src.lpSource[i >> 3] & (0x80 >> (i & 7))) ? c1 : c0;
}

void MakeRowGrey(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        BYTE g = lpWork->src.lpSource[lpWork->src.lpColumnOf[i]];
        lpWork->lpRow[i] = Pixel(g, g, g);
    }
}

void MakeRowRgb(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        const BYTE *p = lpWork->src.lpSource + (SIZE_T)3 * lpWork->src.lpColumnOf[i];
        lpWork->lpRow[i] = Pixel(p[2], p[1], p[0]);
    }
}

// Scaled two-colour rows: the expanded 3-byte pixel in reverse byte order.
void MakeRowMonoDib(const RastImageWork *lpWork, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; i++) {
        const BYTE *p = lpWork->src.lpExpanded + (SIZE_T)3 * lpWork->src.lpColumnOf[i];
        lpWork->lpRow[i] = Pixel(p[2], p[1], p[0]);
    }
}

const RastImageKind s_kindMono = {"***STRETCH: Can't allocate memory RastStretchImagefor1bit%d_\n***",
                                   "***STRETCH: Can't allocate memory RastStretchImagefor1bit_%d_***\n",
                                   BITBLT_TYPE_MONO, MakeRowMono};
const RastImageKind s_kindGrey = {"***STRETCH: Can't allocate memory RastStretchImagefor8bit%d_***\n",
                                   "***STRETCH: Can't allocate memory RastStretchImagefor8bit%d_***\n",
                                   BITBLT_TYPE_GREY, MakeRowGrey};
const RastImageKind s_kindRgb = {"***STRETCH: Can't allocate memory RastStretchImagefor24bit_%d_***\n",
                                  "***STRETCH: Can't allocate memory RastStretchImagefor24bit%d_***\n",
                                  BITBLT_TYPE_RGB, MakeRowRgb};
const RastImageKind s_kindMonoDib = {"***STRETCH: Can't allocate memory RastStretchImagefor1bitDIB_%d_***\n",
                                     "***STRETCH: Can't allocate memory RastStretchImagefor1bitDIB_%d_***\n",
                                     BITBLT_TYPE_MONODIB, MakeRowMonoDib};

// Every buffer is written before it is read.
void *AllocWork(LPCSTR pszFail, SIZE_T cb)
{
    void *p = LocalAlloc(LMEM_FIXED, cb);
    if (p == NULL)
        Trace(pszFail, (int)cb);
    return p;
}

void FreeWork(RastImageWork *lpWork)
{
    BYTE *apBuffers[] = {lpWork->lpHeader, lpWork->src.lpSource, lpWork->src.lpExpanded, (BYTE *)lpWork->lpRow,
                         (BYTE *)lpWork->src.lpColumnOf};
    for (BYTE *p : apBuffers) {
        if (p != NULL)
            LocalFree(p);
    }
}

LONG StretchImageOf(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand,
                    const RastImageKind *lpKind)
{
    HostBandState *lpHost = &lpCtx->host;
    RastImageWork work;
    memset(&work, 0, sizeof(work));
    work.lpKind = lpKind;
    ImageSource *lpSrc = &work.src;
    ImageSrc_Init(lpSrc, lpKind->bType, lpCmd->image.dwOffset);

    if ((work.lpHeader = (BYTE *)AllocWork(lpKind->pszHeaderFail, BITBLTRECORD_HEADER_SIZE)) == NULL)
        return 0;
    LONG lResult = 0;
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, lpSrc->dwOffset, work.lpHeader, BITBLTRECORD_HEADER_SIZE)) {
        FreeWork(&work);
        return 0;
    }
    memcpy(&lpSrc->hdr, work.lpHeader, sizeof(lpSrc->hdr));
    if (!ImageSrc_CheckHeader(lpSrc, lpHost->wBandHeight, "Rast")) {
        FreeWork(&work);
        return 0;
    }
    const BitBltRecord *lpHdr = &lpSrc->hdr;
    const SIZE_T cbSource = lpSrc->dwRowBytes == 0 ? 1 : lpSrc->dwRowBytes;
    if ((lpSrc->lpSource = (BYTE *)AllocWork(lpKind->pszRowFail, cbSource)) == NULL ||
        (lpSrc->bType == BITBLT_TYPE_MONODIB &&
         (lpSrc->lpExpanded = (BYTE *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wColumns * 3)) == NULL) ||
        (work.lpRow = (DWORD *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wWidth * 4)) == NULL ||
        (lpSrc->bScaled &&
         (lpSrc->lpColumnOf = (DWORD *)AllocWork(lpKind->pszRowFail, (SIZE_T)lpHdr->wWidth * 4)) == NULL)) {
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

    // The column position starts at the x start for every row, at 0.0 for a
    // 24-bit x start of exactly 1.0.
    if (lpSrc->bScaled)
        ImageSrc_MapColumns(lpSrc, lpSrc->bType == BITBLT_TYPE_RGB && lpHdr->fXStart == 1.0f ? 0.0 : lpHdr->fXStart,
                            dwCount);
    const DWORD dwBandTop = (DWORD)wBandNumber * lpHost->wBandHeight;
    for (DWORD k = 0; k < dwRows; k++) {
        const LONG lLastRow = lpSrc->lRowInBuffer;
        if (!ImageSrc_NextRow(lpCtx, lpSrc))
            goto done;
        if (dwCount == 0)
            continue;
        // A scaled row from the same stored row as the row before has its pixels.
        if (!lpSrc->bScaled || k == 0 || lpSrc->lRowInBuffer != lLastRow)
            lpKind->pfnMakeRow(&work, dwCount);
        const DWORD dwBandRow = lpHdr->wY + k;
        Rop3Args args;
        args.lpCtx = lpCtx;
        args.lpSource = work.lpRow;
        args.lpDest = lpBand + (SIZE_T)dwBandRow * lpHost->wBandWidth + dwX;
        HostBand_MarkDrawn(lpHost, (LONG)dwBandRow, (LONG)dwX, (LONG)(dwX + dwCount));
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
