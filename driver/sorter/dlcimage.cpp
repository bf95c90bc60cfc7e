// Page-language images: the dispatcher of image commands and the four
// handlers, one per image type. They differ only in how they read a stored
// row and make RGB pixels of it; scaling, conversion, screening, compression
// and output are shared.
#include "dlcimage.h"

#include <cmath>
#include <cstring>

#include "color.h"
#include "compress.h"
#include "halftone.h"
#include "imagesrc.h"
#include "sorter.h"
#include "trace.h"

namespace {

// A CMY page sends no K plane, while the converters take black out of C, M
// and Y into K; the black goes back into the three inks here, or black and
// grey image pixels would print with no ink at all.
void FoldBlackIntoCmy(BYTE *lpCmyk, DWORD dwPixels)
{
    for (DWORD i = 0; i < dwPixels; i++, lpCmyk += 4) {
        const UINT k = lpCmyk[3];
        for (int ink = 0; ink < 3; ink++) {
            const UINT v = lpCmyk[ink] + k;
            lpCmyk[ink] = (BYTE)(v > 255 ? 255 : v);
        }
        lpCmyk[3] = 0;
    }
}


// How one image type stores its rows and makes RGB pixels of them.
struct DlcImageKind;

// The work of one image command. Every buffer belongs to the one call.
typedef struct DlcImageWork {
    const DlcImageKind *lpKind;
    ImageSource src;         // the record's header and stored rows
    DWORD dwPlaneRow;        // P: bytes of a plane row
    BYTE *lpRgb;             // W pixels R, G, B, 0 (stored columns when converted by stored row)
    BYTE *lpCmyk;            // W pixels C, M, Y, K
    BYTE *lpStoredCmyk;      // behind lpCmyk: the inks of the stored row or of the two colours
    BYTE *lpPlanes;          // C, M, Y and K planes, H rows of P bytes each
    BYTE *lpRecord;          // header and compressed planes
    SIZE_T cbRecord;
} DlcImageWork;

// Makes the RGB pixels of the row in src.lpSource at lpOut.
typedef void (*DlcMakeRgbFn)(const DlcImageWork *lpWork, BYTE *lpOut);

struct DlcImageKind {
    LPCSTR pszName;          // handler name for the trace points
    BYTE bType;              // BITBLT_TYPE_*
    DlcMakeRgbFn pfnMakeRgb;       // scaled types: the device row's W pixels
    DlcMakeRgbFn pfnMakeStoredRgb; // scaled types: the stored row's pixels, one a stored column
};

// Pixels are R, G, B, 0 in memory: R | G << 8 | B << 16 as a little-endian word.
inline void PutPixel(BYTE *lpPixel, DWORD dwRgb) { memcpy(lpPixel, &dwRgb, 4); }

inline DWORD PixelOf(BYTE r, BYTE g, BYTE b) { return r | (DWORD)g << 8 | (DWORD)b << 16; }

// ---- stored rows to RGB ---------------------------------------------------------------------

// The RGB pixels of a row: of the device row (every device column through
// its stored column) or, kStored, of the stored row's columns one by one.
template <bool kStored> DWORD PixelsOf(const DlcImageWork *lpWork)
{
    return kStored ? lpWork->src.hdr.wColumns : lpWork->src.hdr.wWidth;
}
template <bool kStored> DWORD StoredColumn(const DlcImageWork *lpWork, DWORD i)
{
    return kStored ? i : lpWork->src.lpColumnOf[i];
}

// The colours of two-colour rows drawn unscaled hold red in their low byte
// (pixel i of such a row is bit i).
DWORD MonoPixel(DWORD dwColor) { return PixelOf((BYTE)dwColor, (BYTE)(dwColor >> 8), (BYTE)(dwColor >> 16)); }

template <bool kStored> void MakeRgbGrey(const DlcImageWork *lpWork, BYTE *lpOut)
{
    for (DWORD i = 0; i < PixelsOf<kStored>(lpWork); i++, lpOut += 4)
        PutPixel(lpOut, lpWork->src.lpSource[StoredColumn<kStored>(lpWork, i)] * 0x010101u);
}

template <bool kStored> void MakeRgbRgb(const DlcImageWork *lpWork, BYTE *lpOut)
{
    const BYTE *lpSource = lpWork->src.lpSource;
    for (DWORD i = 0; i < PixelsOf<kStored>(lpWork); i++, lpOut += 4) {
        const BYTE *p = lpSource + (SIZE_T)3 * StoredColumn<kStored>(lpWork, i);
        PutPixel(lpOut, PixelOf(p[2], p[1], p[0]));
    }
}

// Two-colour rows of a scaled image: a stored pixel shows the three bytes of
// its colour in the order blue, green, red, as a 24-bit pixel would.
template <bool kStored> void MakeRgbMonoDib(const DlcImageWork *lpWork, BYTE *lpOut)
{
    const DWORD dwColor0 = lpWork->src.hdr.dwColor0, dwColor1 = lpWork->src.hdr.dwColor1;
    const DWORD adwPixel[2] = {PixelOf((BYTE)(dwColor0 >> 16), (BYTE)(dwColor0 >> 8), (BYTE)dwColor0),
                               PixelOf((BYTE)(dwColor1 >> 16), (BYTE)(dwColor1 >> 8), (BYTE)dwColor1)};
    for (DWORD i = 0; i < PixelsOf<kStored>(lpWork); i++, lpOut += 4) {
        DWORD sx = StoredColumn<kStored>(lpWork, i);
        PutPixel(lpOut, adwPixel[(lpWork->src.lpSource[sx >> 3] >> (7 - (sx & 7))) & 1]);
    }
}

const DlcImageKind s_kindMono = {"DlcStretchImagefor1bit", BITBLT_TYPE_MONO, NULL, NULL};
const DlcImageKind s_kindGrey = {"DlcStretchImagefor8bit", BITBLT_TYPE_GREY, MakeRgbGrey<false>, MakeRgbGrey<true>};
const DlcImageKind s_kindRgb = {"DlcStretchImagefor24bit", BITBLT_TYPE_RGB, MakeRgbRgb<false>, MakeRgbRgb<true>};
const DlcImageKind s_kindMonoDib = {"DlcStretchImagefor1bitDIB", BITBLT_TYPE_MONODIB, MakeRgbMonoDib<false>,
                                    MakeRgbMonoDib<true>};

// ---- the record -------------------------------------------------------------------------------

void FreeWork(DlcImageWork *lpWork)
{
    BYTE *apBuffers[] = {lpWork->src.lpSource, (BYTE *)lpWork->src.lpColumnOf, lpWork->lpRgb, lpWork->lpCmyk,
                         lpWork->lpPlanes, lpWork->lpRecord};
    for (BYTE *p : apBuffers) {
        if (p != NULL)
            LocalFree(p);
    }
}

// Every buffer is written before it is read (the screen writes every byte
// of a plane row but its padding, which is cleared row by row).
void *AllocWork(const DlcImageWork *lpWork, SIZE_T cb, int iWhich)
{
    void *p = LocalAlloc(LMEM_FIXED, cb);
    if (p == NULL)
        Trace("STRETCH: Can't allocate memory %s_%d_\n", lpWork->lpKind->pszName, iWhich);
    return p;
}

// Compresses the planes into the record behind its header; FALSE when one
// does not fit the room left (which a piece of at most a band never needs).
BOOL CompressPlanes(SorterContext *lpCtx, DlcImageWork *lpWork, DWORD adwSize[DLC_PLANES])
{
    const WORD wHeight = lpWork->src.hdr.wHeight;
    const SIZE_T cbPlane = (SIZE_T)wHeight * lpWork->dwPlaneRow;
    const DWORD dwRowMax = COMP_ROW_RECORD_MAX(lpWork->dwPlaneRow);
    const int iPlanes = Dlc_ImageHasBlack(lpCtx) ? DLC_PLANES : DLC_PLANE_K;
    SIZE_T cbUsed = DLCREC_IMAGE_HEADER_SIZE;
    for (int k = 0; k < iPlanes; k++) {
        SIZE_T cbRoom = lpWork->cbRecord - cbUsed;
        if (cbRoom <= dwRowMax)
            return FALSE;
        SIZE_T cbCap = cbRoom - dwRowMax;
        DWORD dwCap = cbCap > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DWORD)cbCap;
        adwSize[k] = Comp_CompressPlane(lpWork->lpPlanes + k * cbPlane, lpWork->lpRecord + cbUsed,
                                        (WORD)lpWork->dwPlaneRow, wHeight, dwCap);
        if (adwSize[k] == 0) {
            Trace("%s: plane %d not compressed within %u bytes\n", lpWork->lpKind->pszName, k, dwCap);
            return FALSE;
        }
        cbUsed += adwSize[k];
    }
    return TRUE;
}

// The inks of n RGB pixels, with black folded into C, M and Y on pages
// without a K plane.
void ConvertPixels(SorterContext *lpCtx, BYTE *lpRgb, BYTE *lpCmyk, DWORD n)
{
    Color_ConvertRun(lpCtx->lpColorState, lpRgb, lpCmyk, (WORD)n, 1);
    if (!Dlc_ImageHasBlack(lpCtx))
        FoldBlackIntoCmy(lpCmyk, n);
}

// The inks of a two-colour row: pixel i takes ink pixel bit i of lpBits of
// the two at lpInks.
void ExpandTwoColours(const BYTE *lpBits, const BYTE *lpInks, BYTE *lpCmyk, DWORD dwWidth)
{
    DWORD adwInks[2];
    memcpy(adwInks, lpInks, sizeof(adwInks));
    DWORD i = 0;
    for (; i + 8 <= dwWidth; i += 8) {
        const DWORD b = lpBits[i >> 3];
        for (DWORD k = 0; k < 8; k++)
            PutPixel(lpCmyk + 4 * (i + k), adwInks[(b >> (7 - k)) & 1]);
    }
    for (; i < dwWidth; i++)
        PutPixel(lpCmyk + 4 * i, adwInks[(lpBits[i >> 3] >> (7 - (i & 7))) & 1]);
}

// Each device column takes the inks of its stored column.
void GatherColumns(const DWORD *lpColumnOf, const BYTE *lpStoredInks, BYTE *lpCmyk, DWORD dwWidth)
{
    for (DWORD i = 0; i < dwWidth; i++)
        memcpy(lpCmyk + 4 * i, lpStoredInks + 4 * (SIZE_T)lpColumnOf[i], 4);
}

// One image command, for every type.
LONG Dlc_StretchImageOf(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber,
                        const DlcImageKind *lpKind)
{
    DlcImageWork work;
    memset(&work, 0, sizeof(work));
    work.lpKind = lpKind;
    ImageSource *lpSrc = &work.src;
    ImageSrc_Init(lpSrc, lpKind->bType, lpCmd->image.dwOffset);

    if (lpCtx->lpColorState == NULL || lpCtx->lpHalftoneState == NULL || lpCtx->dlc.wBandHeight == 0) {
        Trace("%s: no colour set-up for the page\n", lpKind->pszName);
        return 0;
    }
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, lpSrc->dwOffset, &lpSrc->hdr, BITBLTRECORD_HEADER_SIZE))
        return 0;
    if (!ImageSrc_CheckHeader(lpSrc, lpCtx->dlc.wBandHeight, lpKind->pszName))
        return 0;

    const BitBltRecord *lpHdr = &lpSrc->hdr;
    const WORD wWidth = lpHdr->wWidth, wHeight = lpHdr->wHeight;
    const WORD wBandHeight = lpCtx->dlc.wBandHeight;
    work.dwPlaneRow = Dlc_ImagePlaneRow(wWidth);
    const SIZE_T cbPlane = (SIZE_T)wHeight * work.dwPlaneRow;
    const SIZE_T cbArea = (SIZE_T)4 * ((SIZE_T)wBandHeight + 10) * work.dwPlaneRow;
    work.cbRecord = DLCREC_IMAGE_HEADER_SIZE + 2 * cbArea;

    // How rows become C, M, Y and K pixels. The converters give a pixel the
    // inks of its colour alone, so that all three ways give the same inks:
    //  - two-colour rows drawn unscaled: the two colours are converted once
    //    and every pixel takes the inks of its bit;
    //  - scaled rows with no more stored than device columns: the stored row
    //    is converted, and every device column takes its stored column's inks;
    //  - other scaled rows: the device row's pixels are made and converted.
    // A scaled row from the same stored row as the row before converts to
    // the same inks: only its screening differs.
    const BOOL bTwoColours = lpKind->bType == BITBLT_TYPE_MONO;
    const BOOL bByStoredRow = lpSrc->bScaled && lpHdr->wColumns <= wWidth;
    const DWORD dwRgbPixels = bTwoColours ? 2 : bByStoredRow ? lpHdr->wColumns : wWidth;
    const DWORD dwStoredInks = bTwoColours || bByStoredRow ? dwRgbPixels : 0; // behind the CMYK row
    LONG lResult = 0;
    if ((lpSrc->lpSource = (BYTE *)AllocWork(&work, lpSrc->dwRowBytes, 1)) == NULL ||
        (lpSrc->bScaled &&
         (lpSrc->lpColumnOf = (DWORD *)AllocWork(&work, (SIZE_T)wWidth * sizeof(DWORD), 2)) == NULL) ||
        (work.lpRgb = (BYTE *)AllocWork(&work, (SIZE_T)dwRgbPixels * 4, 3)) == NULL ||
        (work.lpPlanes = (BYTE *)AllocWork(&work, DLC_PLANES * cbPlane, 4)) == NULL ||
        (work.lpCmyk = (BYTE *)AllocWork(&work, (SIZE_T)(wWidth + dwStoredInks) * 4, 5)) == NULL) {
        FreeWork(&work);
        return 0;
    }
    work.lpStoredCmyk = work.lpCmyk + (SIZE_T)wWidth * 4;

    const WORD wPageTop = (WORD)(wBandNumber * wBandHeight + lpHdr->wY);
    const DWORD dwScreened = ((DWORD)wWidth + 7) / 8; // bytes of a plane row the screen writes
    BOOL bSameColumns = FALSE; // every device column shows the stored column of its own number
    if (lpSrc->bScaled) {
        ImageSrc_MapColumns(lpSrc, lpHdr->fXStart, wWidth);
        bSameColumns = lpHdr->wColumns == wWidth;
        for (DWORD i = 0; bSameColumns && i < wWidth; i++)
            bSameColumns = lpSrc->lpColumnOf[i] == i;
    }
    if (bTwoColours) {
        PutPixel(work.lpRgb, MonoPixel(lpHdr->dwColor0));
        PutPixel(work.lpRgb + 4, MonoPixel(lpHdr->dwColor1));
        ConvertPixels(lpCtx, work.lpRgb, work.lpStoredCmyk, 2);
    }
    for (DWORD j = 0; j < wHeight; j++) {
        const LONG lLastRow = lpSrc->lRowInBuffer;
        if (!ImageSrc_NextRow(lpCtx, lpSrc))
            goto done;
        if (bTwoColours) {
            ExpandTwoColours(lpSrc->lpSource, work.lpStoredCmyk, work.lpCmyk, wWidth);
        } else if (j == 0 || lpSrc->lRowInBuffer != lLastRow) {
            if (bByStoredRow) {
                lpKind->pfnMakeStoredRgb(&work, work.lpRgb);
                if (bSameColumns) {
                    ConvertPixels(lpCtx, work.lpRgb, work.lpCmyk, wWidth);
                } else {
                    ConvertPixels(lpCtx, work.lpRgb, work.lpStoredCmyk, lpHdr->wColumns);
                    GatherColumns(lpSrc->lpColumnOf, work.lpStoredCmyk, work.lpCmyk, wWidth);
                }
            } else {
                lpKind->pfnMakeRgb(&work, work.lpRgb);
                ConvertPixels(lpCtx, work.lpRgb, work.lpCmyk, wWidth);
            }
        }
        BYTE *lpRow = work.lpPlanes + (SIZE_T)j * work.dwPlaneRow;
        BYTE *const apRows[DLC_PLANES] = {lpRow + DLC_PLANE_C * cbPlane, lpRow + DLC_PLANE_M * cbPlane,
                                          lpRow + DLC_PLANE_Y * cbPlane, lpRow + DLC_PLANE_K * cbPlane};
        Halftone_ScreenRow(lpCtx->lpHalftoneState, work.lpCmyk, apRows, wWidth, lpHdr->wX, (WORD)(wPageTop + j));
        for (BYTE *lpPlaneRow : apRows)
            memset(lpPlaneRow + dwScreened, 0, work.dwPlaneRow - dwScreened);
    }

    {
        if ((work.lpRecord = (BYTE *)AllocWork(&work, work.cbRecord, 6)) == NULL)
            goto done;
        DWORD adwSize[DLC_PLANES] = {0, 0, 0, 0};
        if (!CompressPlanes(lpCtx, &work, adwSize))
            goto done;
        DlcImageHeader *lpOut = (DlcImageHeader *)work.lpRecord;
        lpOut->bOpcode = DLCREC_IMAGE;
        lpOut->wX = lpHdr->wX;
        lpOut->wY = wPageTop;
        lpOut->bZero = 0;
        lpOut->wWidth = wWidth;
        lpOut->wHeight = wHeight;
        Dlc_SendImage(lpCtx, work.lpRecord, adwSize);
        lResult = 1;
    }

done:
    FreeWork(&work);
    return lResult;
}

} // namespace

BOOL Dlc_ImageHasBlack(const SorterContext *lpCtx) { return lpCtx->page.wColorMode != DLC_COLORMODE_CMY; }

void Dlc_SendImage(SorterContext *lpCtx, BYTE *lpRecord, const DWORD adwSize[DLC_PLANES])
{
    DlcImageHeader *lpHdr = (DlcImageHeader *)lpRecord;
    const int iPlanes = Dlc_ImageHasBlack(lpCtx) ? DLC_PLANES : DLC_PLANE_K;
    DWORD dwTotal = 0;
    for (int k = 0; k < iPlanes; k++)
        dwTotal += adwSize[k];
    memset(lpHdr->abSize, 0, sizeof(lpHdr->abSize));

    if (dwTotal <= DLC_IMAGE_RECORD_MAX) {
        for (int k = 0; k < iPlanes; k++)
            Dlc_PutU24(lpHdr->abSize[k], adwSize[k]);
        Out_Write(lpCtx, lpRecord, DLCREC_IMAGE_HEADER_SIZE + dwTotal, OUT_RECORD_END);
        return;
    }
    // One record per plane: the header with only that plane's size, then the plane.
    const BYTE *lpPlane = lpRecord + DLCREC_IMAGE_HEADER_SIZE;
    for (int k = 0; k < iPlanes; k++) {
        DlcImageHeader hdr = *lpHdr;
        Dlc_PutU24(hdr.abSize[k], adwSize[k]);
        Out_Write(lpCtx, &hdr, sizeof(hdr), OUT_RECORD_MORE);
        Out_Write(lpCtx, lpPlane, adwSize[k], OUT_RECORD_END);
        lpPlane += adwSize[k];
    }
}

LONG DlcStretchImagefor1bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    return Dlc_StretchImageOf(lpCtx, lpCmd, wBandNumber, &s_kindMono);
}

LONG DlcStretchImagefor8bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    return Dlc_StretchImageOf(lpCtx, lpCmd, wBandNumber, &s_kindGrey);
}

LONG DlcStretchImagefor24bit(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    return Dlc_StretchImageOf(lpCtx, lpCmd, wBandNumber, &s_kindRgb);
}

LONG DlcStretchImagefor1bitDIB(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    return Dlc_StretchImageOf(lpCtx, lpCmd, wBandNumber, &s_kindMonoDib);
}

LONG Dlc_StretchImage(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    static const struct {
        BYTE bType;
        LONG (*pfnHandler)(SorterContext *, const BandCommand *, WORD);
    } s_aHandlers[] = {
        {BITBLT_TYPE_MONO, DlcStretchImagefor1bit},
        {BITBLT_TYPE_GREY, DlcStretchImagefor8bit},
        {BITBLT_TYPE_RGB, DlcStretchImagefor24bit},
        {BITBLT_TYPE_MONODIB, DlcStretchImagefor1bitDIB},
    };
    for (const auto &h : s_aHandlers) {
        if (h.bType == lpCmd->image.bImageType)
            return h.pfnHandler(lpCtx, lpCmd, wBandNumber);
    }
    Trace("Dlc_StretchImage: image type %u refused\n", lpCmd->image.bImageType);
    return 0;
}
