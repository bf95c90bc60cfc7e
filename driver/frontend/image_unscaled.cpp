// Unscaled source bitmaps: a blit whose source pixels map one to one onto
// device pixels is cut by the clip object, its visible rectangles converted
// into 24-bit rows (type 4) or two-colour rows (type 2), turned by 90
// degrees on landscape pages, and recorded band by band with steps of 1.0.
// Also the piece writer that both image paths share.
#include <cstring>

#include "bandstore.h"
#include "clip.h"
#include "image.h"
#include "pdev.h"
#include "trace.h"

// ---- shared -----------------------------------------------------------------------------------

BOOL Image_IntersectRect(RECTL *prclOut, const RECTL *prclA, const RECTL *prclB)
{
    RECTL r;
    r.left = prclA->left > prclB->left ? prclA->left : prclB->left;
    r.top = prclA->top > prclB->top ? prclA->top : prclB->top;
    r.right = prclA->right < prclB->right ? prclA->right : prclB->right;
    r.bottom = prclA->bottom < prclB->bottom ? prclA->bottom : prclB->bottom;
    if (r.left >= r.right || r.top >= r.bottom)
        return FALSE;
    *prclOut = r;
    return TRUE;
}

BOOL Image_PutPiece(PDEV *pdev, ULONG iBand, DWORD dwRop, const RealizedBrush *lpBrush, const BYTE *lpRecord,
                    DWORD cbRecord, const BYTE *lpRows, DWORD cbRows, BYTE bType, WORD wCmdX, LONG lUnits)
{
    BandCommand cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.color.bCode = BANDCMD_COLOR;
    cmd.color.bRop3 = IMAGE_ROP3(dwRop);
    cmd.color.dwColor = lpBrush != nullptr ? lpBrush->dwBrushValue : 0;
    DLCMF_PutColorCmd(pdev, iBand, &cmd, BANDCMD_SIZE, 0);

    DWORD dwOffset = DLCMF_PutBitBltData(pdev, iBand, lpRecord, cbRecord, TRUE);
    if (dwOffset == 0)
        return FALSE;
    if (lpRows != nullptr && cbRows != 0 && DLCMF_PutBitBltData(pdev, iBand, lpRows, cbRows, FALSE) == 0)
        return FALSE; // a record without its rows is not referred to

    memset(&cmd, 0, sizeof(cmd));
    cmd.image.bCode = BANDCMD_IMAGE;
    cmd.image.bImageType = bType;
    cmd.image.wX = wCmdX;
    cmd.image.dwOffset = dwOffset;
    return DLCMF_PutCmd(pdev, iBand, &cmd, BANDCMD_SIZE, lUnits);
}

// ---- pixel conversion -------------------------------------------------------------------------

void Image_Decode16(WORD v, WORD wLayout, BOOL bSwapRB, BYTE *lpOut)
{
    BYTE r, g, b;
    if (wLayout == IMAGE_16BPP_565) {
        r = (BYTE)((v >> 8) & 0xF8);
        g = (BYTE)((v >> 3) & 0xFC);
        b = (BYTE)((v << 3) & 0xF8);
    } else {
        r = (BYTE)((v >> 7) & 0xF8);
        g = (BYTE)((v >> 2) & 0xF8);
        b = (BYTE)((v << 3) & 0xF8);
    }
    // Record pixels are blue, green, red, as a 24-bit source's bytes stand.
    lpOut[0] = bSwapRB ? r : b;
    lpOut[1] = g;
    lpOut[2] = bSwapRB ? b : r;
}

void Image_Extract1bpp(const ImageSource *lpSrc, LONG x, LONG y, BYTE *lpDest, LONG lWidth, LONG lCount,
                       int iAlignment)
{
    size_t cbDestRow = iAlignment ? (((size_t)lWidth + 31) / 32) * 4 : (((size_t)lWidth + 15) / 16) * 2;
    // The bytes a source row holds: reads never go past them.
    LONG lRowBytes = lpSrc->lStride < 0 ? -lpSrc->lStride : lpSrc->lStride;
    LONG lFirst = x >> 3;
    int s = (int)(x & 7);
    for (LONG k = 0; k < lCount; k++) {
        const BYTE *lpRow = lpSrc->lpScan0 + (ptrdiff_t)(y + k) * lpSrc->lStride;
        BYTE *lpOut = lpDest + (size_t)k * cbDestRow;
        for (size_t i = 0; i < cbDestRow; i++) {
            LONG at = lFirst + (LONG)i;
            BYTE b0 = at < lRowBytes ? lpRow[at] : 0;
            BYTE b1 = (s != 0 && at + 1 < lRowBytes) ? lpRow[at + 1] : 0;
            lpOut[i] = s == 0 ? b0 : (BYTE)((b0 << s) | (b1 >> (8 - s)));
        }
    }
}

void Image_Rotate90(const BYTE *lpSrc, LONG lSrcWidth, LONG lSrcHeight, LONG lSrcRowLength, BYTE *lpDest,
                    LONG lDestWidth, LONG lDestHeight, LONG lDestRowBytes, WORD wBytesPerPixel, WORD wBits)
{
    (void)lSrcWidth;
    if (wBits == 8) {
        size_t cbPixel = wBytesPerPixel;
        size_t cbSrcRow = (size_t)lSrcRowLength * cbPixel;
        for (LONG i = 0; i < lDestHeight; i++) {
            BYTE *lpOut = lpDest + (size_t)i * lDestWidth * cbPixel;
            for (LONG j = 0; j < lDestWidth; j++) {
                const BYTE *p = lpSrc + (size_t)(lSrcHeight - 1 - j) * cbSrcRow + (size_t)i * cbPixel;
                memcpy(lpOut + (size_t)j * cbPixel, p, cbPixel);
            }
        }
    } else if (wBits == 1) {
        static const BYTE abMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
        for (LONG i = 0; i < lDestHeight; i++) {
            BYTE *lpOut = lpDest + (size_t)i * lDestRowBytes;
            memset(lpOut, 0, (size_t)lDestRowBytes);
            for (LONG j = 0; j < lDestWidth; j++) {
                const BYTE *lpRow = lpSrc + (size_t)(lSrcHeight - 1 - j) * lSrcRowLength;
                if (lpRow[i >> 3] & abMask[i & 7])
                    lpOut[j >> 3] |= abMask[j & 7];
            }
        }
    }
}

// Converts rows srcY .. srcY + height - 1 of the source, each from pixel
// srcX on, into consecutive rows of lpOut of cbRow bytes.
static void Image_ConvertRows(PDEV *pdev, const ImageSource *lpSrc, LONG srcX, LONG srcY, LONG lWidth,
                              LONG lHeight, const ImageColors *lpColors, ULONG iFormat, BYTE *lpOut, size_t cbRow,
                              int iAlignment)
{
    if (iFormat == BMF_1BPP) {
        Image_Extract1bpp(lpSrc, srcX, srcY, lpOut, lWidth, lHeight, iAlignment);
        return;
    }
    BOOL bSwap = pdev->dwImageSwapRB != 0;
    for (LONG k = 0; k < lHeight; k++, lpOut += cbRow) {
        const BYTE *lpRow = lpSrc->lpScan0 + (ptrdiff_t)(srcY + k) * lpSrc->lStride;
        BYTE *p = lpOut;
        switch (iFormat) {
        case BMF_24BPP:
            memcpy(p, lpRow + (size_t)srcX * 3, (size_t)lWidth * 3);
            if (bSwap)
                for (LONG i = 0; i < lWidth; i++, p += 3) {
                    BYTE t = p[0];
                    p[0] = p[2];
                    p[2] = t;
                }
            break;
        case BMF_16BPP:
            for (LONG i = 0; i < lWidth; i++, p += 3) {
                const BYTE *q = lpRow + (size_t)(srcX + i) * 2;
                Image_Decode16((WORD)(q[0] | (q[1] << 8)), lpSrc->w16Layout, bSwap, p);
            }
            break;
        case BMF_8BPP:
            for (LONG i = 0; i < lWidth; i++, p += 3) {
                ULONG c = lpColors->aulTable[lpRow[srcX + i]];
                p[0] = (BYTE)c;
                p[1] = (BYTE)(c >> 8);
                p[2] = (BYTE)(c >> 16);
            }
            break;
        default:
            break;
        }
    }
}

// The source limits and negative starts of a piece; FALSE when nothing of it remains.
static BOOL Image_CutPiece(const ImageSource *lpSrc, LONG *px, LONG *py, LONG *psrcX, LONG *psrcY, LONG *pW,
                           LONG *pH)
{
    if (*psrcY + *pH > lpSrc->lHeight)
        *pH = lpSrc->lHeight - *psrcY;
    if (*psrcX + *pW > lpSrc->lWidth)
        *pW = lpSrc->lWidth - *psrcX;
    if (*py < 0) {
        *pH += *py;
        *psrcY -= *py;
        *py = 0;
    }
    if (*psrcY < 0) {
        *pH += *psrcY;
        *py -= *psrcY;
        *psrcY = 0;
    }
    if (*px < 0) {
        *pW += *px;
        *psrcX -= *px;
        *px = 0;
    }
    if (*psrcX < 0) {
        *pW += *psrcX;
        *px -= *psrcX;
        *psrcX = 0;
    }
    return *pW > 0 && *pH > 0;
}

// Writes lRows rows of a piece band by band from page row py. Only one
// band's rows are held at a time: lpRows has room for a band's rows of
// cbRow bytes, and fill(lFirst, lCount, lpRows) converts rows lFirst ..
// lFirst + lCount - 1 of the piece into it before they are put.
template <typename Fill>
static BOOL Image_PutBands(PDEV *pdev, BitBltRecord *lpHeader, BYTE *lpRows, size_t cbRow, LONG lRows, LONG py,
                           BYTE bType, DWORD dwRop, const RealizedBrush *lpBrush, Fill fill)
{
    WORD wBandHeight = GX_BandHeight(pdev);
    LONG x = lpHeader->wX;
    LONG lUnitsPerRow = (((x + lpHeader->wWidth) >> 5) - (x >> 5) + 5);
    LONG lDone = 0;
    while (lRows > 0) {
        LONG lInBand = wBandHeight - py % wBandHeight;
        LONG e = lInBand < lRows ? lInBand : lRows;
        ULONG iBand = (ULONG)(py / wBandHeight);
        if (iBand >= 0x10000)
            break; // no band table reaches there
        fill(lDone, e, lpRows);
        lpHeader->wY = (WORD)(py % wBandHeight);
        lpHeader->wHeight = (WORD)e;
        lpHeader->wRows = (WORD)e;
        lpHeader->dwSize = (DWORD)(BITBLTRECORD_HEADER_SIZE + (size_t)e * cbRow);
        Image_PutPiece(pdev, iBand, dwRop, lpBrush, reinterpret_cast<const BYTE *>(lpHeader), BITBLTRECORD_HEADER_SIZE,
                       lpRows, (DWORD)((size_t)e * cbRow), bType, lpHeader->wWidth, lUnitsPerRow * e);
        py += e;
        lDone += e;
        lRows -= e;
    }
    return TRUE;
}

// Rows of a piece that one band can take: the band height, or fewer when
// the piece is shorter.
static LONG Image_BandRows(PDEV *pdev, LONG lRows)
{
    LONG lBand = GX_BandHeight(pdev);
    return lRows < lBand ? lRows : lBand;
}

static void Image_FillHeader(BitBltRecord *lpHeader, LONG x, LONG lWidth, const ImageColors *lpColors,
                             BYTE bType)
{
    memset(lpHeader, 0, sizeof(*lpHeader));
    lpHeader->wX = (WORD)x;
    lpHeader->wWidth = (WORD)lWidth;
    lpHeader->wColumns = (WORD)lWidth;
    lpHeader->dwColor0 = lpColors->dwColor0;
    lpHeader->dwColor1 = lpColors->dwColor1;
    lpHeader->fXStep = 1.0f;
    lpHeader->fYStep = 1.0f;
    lpHeader->fXStart = 0.0f;
    lpHeader->fYStart = 0.0f;
    lpHeader->wColorClass = IMAGE_CLASS_UNSCALED;
    lpHeader->wColorFlag = bType == BITBLT_TYPE_RGB ? 1 : 0;
}

ULONG Image_PutPortrait(PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY, LONG lWidth,
                        LONG lHeight, DWORD dwRop, const RealizedBrush *lpBrush, const ImageColors *lpColors,
                        ULONG iFormat)
{
    if (!Image_CutPiece(lpSrc, &x, &y, &srcX, &srcY, &lWidth, &lHeight))
        return 1;
    BOOL bMono = iFormat == BMF_1BPP;
    BYTE bType = bMono ? BITBLT_TYPE_MONO : BITBLT_TYPE_RGB;
    size_t cbRow = bMono ? (((size_t)lWidth + 15) / 16) * 2 : (size_t)lWidth * 3;
    size_t cbBuffer = cbRow * (size_t)Image_BandRows(pdev, lHeight);
    BYTE *lpBuffer = static_cast<BYTE *>(LocalAlloc(LPTR, cbBuffer));
    if (lpBuffer == nullptr) {
        Trace("Image_PutPortrait: Could not allocate memory _%lu_\n", (unsigned long)cbBuffer);
        DLCMF_LoseDrawing(pdev);
        return 0;
    }

    POINTS pt = {(SHORT)x, (SHORT)y};
    Page_MapPoint(pdev, &pt);
    BitBltRecord header;
    Image_FillHeader(&header, pt.x, lWidth, lpColors, bType);
    Image_PutBands(pdev, &header, lpBuffer, cbRow, lHeight, pt.y, bType, dwRop, lpBrush,
                   [&](LONG lFirst, LONG lCount, BYTE *lpOut) {
                       Image_ConvertRows(pdev, lpSrc, srcX, srcY + lFirst, lWidth, lCount, lpColors, iFormat, lpOut,
                                         cbRow, 0);
                   });
    LocalFree(lpBuffer);
    return 1;
}

ULONG Image_PutLandscape(PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY, LONG lWidth,
                         LONG lHeight, DWORD dwRop, const RealizedBrush *lpBrush, const ImageColors *lpColors,
                         ULONG iFormat)
{
    if (!Image_CutPiece(lpSrc, &x, &y, &srcX, &srcY, &lWidth, &lHeight))
        return 1;
    POINTS pt = {(SHORT)x, (SHORT)y};
    Page_MapPoint(pdev, &pt);
    // The turned image starts at page column px - height + 1; rows of the
    // source's bottom that would lie left of the page are not drawn.
    if (pt.x - lHeight + 1 < 0)
        lHeight = pt.x + 1;
    if (lHeight <= 0)
        return 1;

    // Turned row i is source column srcX + i read from the bottom source row
    // up; a band's turned rows come from as many source columns of every row.
    BOOL bMono = iFormat == BMF_1BPP;
    BYTE bType = bMono ? BITBLT_TYPE_MONO : BITBLT_TYPE_RGB;
    LONG lBandRows = Image_BandRows(pdev, lWidth);
    size_t cbFlatRow = bMono ? (((size_t)lBandRows + 31) / 32) * 4 : (size_t)lBandRows * 3;
    size_t cbTurnedRow = bMono ? (((size_t)lHeight + 15) / 16) * 2 : (size_t)lHeight * 3;
    BYTE *lpFlat = static_cast<BYTE *>(LocalAlloc(LPTR, cbFlatRow * (size_t)lHeight));
    BYTE *lpTurned = lpFlat ? static_cast<BYTE *>(LocalAlloc(LPTR, cbTurnedRow * (size_t)lBandRows)) : nullptr;
    if (lpTurned == nullptr) {
        Trace("Image_PutLandscape: Could not allocate memory _%lu_\n",
              (unsigned long)(cbFlatRow * (size_t)lHeight + cbTurnedRow * (size_t)lBandRows));
        if (lpFlat)
            LocalFree(lpFlat);
        DLCMF_LoseDrawing(pdev);
        return 0;
    }

    BitBltRecord header;
    Image_FillHeader(&header, pt.x - lHeight + 1, lHeight, lpColors, bType);
    Image_PutBands(pdev, &header, lpTurned, cbTurnedRow, lWidth, pt.y, bType, dwRop, lpBrush,
                   [&](LONG lFirst, LONG lCount, BYTE *lpOut) {
                       size_t cbRow = bMono ? (((size_t)lCount + 31) / 32) * 4 : (size_t)lCount * 3;
                       Image_ConvertRows(pdev, lpSrc, srcX + lFirst, srcY, lCount, lHeight, lpColors, iFormat,
                                         lpFlat, cbRow, 1);
                       if (bMono)
                           Image_Rotate90(lpFlat, lCount, lHeight, (LONG)cbRow, lpOut, lHeight, lCount,
                                          (LONG)cbTurnedRow, 1, 1);
                       else
                           Image_Rotate90(lpFlat, lCount, lHeight, lCount, lpOut, lHeight, lCount,
                                          (LONG)cbTurnedRow, 3, 8);
                   });
    LocalFree(lpFlat);
    LocalFree(lpTurned);
    return 1;
}

ULONG Image_Put(PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY, LONG lWidth,
                LONG lHeight, DWORD dwRop, const RealizedBrush *lpBrush, const ImageColors *lpColors, ULONG iFormat)
{
    if (pdev->rotateFlag)
        return Image_PutLandscape(pdev, x, y, lpSrc, srcX, srcY, lWidth, lHeight, dwRop, lpBrush, lpColors, iFormat);
    return Image_PutPortrait(pdev, x, y, lpSrc, srcX, srcY, lWidth, lHeight, dwRop, lpBrush, lpColors, iFormat);
}

// ---- the clipped blit ---------------------------------------------------------------------------

// Whether a 16-bit source's translation reads its pixels as 5-6-5: the top
// five bits pure red, the middle six pure green, the low five pure blue.
static WORD Image_Layout16(XLATEOBJ *pxlo)
{
    if (pxlo == nullptr || (pxlo->flXlate & XO_TABLE))
        return IMAGE_16BPP_555;
    return XLATEOBJ_iXlate(pxlo, 0xF800) == 0xFF0000 && XLATEOBJ_iXlate(pxlo, 0x07E0) == 0x00FF00 &&
                   XLATEOBJ_iXlate(pxlo, 0x001F) == 0x0000FF
               ? IMAGE_16BPP_565
               : IMAGE_16BPP_555;
}

// The source and its colours; FALSE for formats without a conversion.
static BOOL Image_Describe(PDEV *pdev, SURFOBJ *psoSrc, XLATEOBJ *pxlo, ImageSource *lpSrc, ImageColors *lpColors)
{
    memset(lpSrc, 0, sizeof(*lpSrc));
    lpSrc->lWidth = psoSrc->sizlBitmap.cx;
    lpSrc->lHeight = psoSrc->sizlBitmap.cy;
    lpSrc->lStride = psoSrc->lDelta;
    lpSrc->lpScan0 = static_cast<const BYTE *>(psoSrc->pvScan0);
    lpColors->dwColor0 = 0;
    lpColors->dwColor1 = 0x00FFFFFF;
    switch (psoSrc->iBitmapFormat) {
    case BMF_24BPP:
    case BMF_16BPP:
        lpSrc->wBytesPerPixel = 3;
        lpSrc->wBitsPerChannel = 8;
        pdev->dwImageSwapRB = Image_IsSwapRB(pxlo, 24);
        if (psoSrc->iBitmapFormat == BMF_16BPP)
            lpSrc->w16Layout = Image_Layout16(pxlo);
        break;
    case BMF_8BPP:
        lpSrc->wBytesPerPixel = 1;
        lpSrc->wBitsPerChannel = 8;
        if (pxlo != nullptr && (pxlo->flXlate & XO_TABLE) && pxlo->cEntries >= 256 && pxlo->pulXlate != nullptr) {
            memcpy(lpColors->aulTable, pxlo->pulXlate, sizeof(lpColors->aulTable));
        } else {
            // Without a whole table each index goes through the translation,
            // or stands for its own grey when there is none.
            for (ULONG i = 0; i < 256; i++)
                lpColors->aulTable[i] = pxlo != nullptr ? XLATEOBJ_iXlate(pxlo, i) : (i << 16) | (i << 8) | i;
        }
        break;
    case BMF_1BPP:
        lpSrc->wBytesPerPixel = 1;
        lpSrc->wBitsPerChannel = 1;
        if (pxlo != nullptr && (pxlo->flXlate & XO_TABLE) && pxlo->cEntries >= 2 && pxlo->pulXlate != nullptr) {
            lpColors->dwColor0 = Brush_SwapRB(pxlo->pulXlate[0]);
            lpColors->dwColor1 = Brush_SwapRB(pxlo->pulXlate[1]);
        }
        break;
    default:
        return FALSE;
    }
    return lpSrc->lpScan0 != nullptr;
}

BOOL Image_BltClipped(PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc,
                      const RealizedBrush *lpBrush, DWORD dwRop)
{
    if (psoSrc == nullptr || prclTrg == nullptr || pptlSrc == nullptr)
        return FALSE;
    ImageSource src;
    ImageColors *lpColors = static_cast<ImageColors *>(LocalAlloc(LPTR, sizeof(ImageColors)));
    if (lpColors == nullptr) {
        DLCMF_LoseDrawing(pdev);
        return FALSE;
    }
    if (!Image_Describe(pdev, psoSrc, pxlo, &src, lpColors)) {
        LocalFree(lpColors);
        return FALSE;
    }
    ULONG iFormat = psoSrc->iBitmapFormat;
    // Nothing of a blit lies outside the logical page.
    RECTL rclCell;
    Page_GetCellRect(pdev, &rclCell);

    BOOL bResult = TRUE;
    auto put = [&](const RECTL &rclPiece) {
        RECTL rcl;
        if (!Image_IntersectRect(&rcl, &rclPiece, &rclCell))
            return;
        if (!Image_Put(pdev, rcl.left, rcl.top, &src, pptlSrc->x + (rcl.left - prclTrg->left),
                       pptlSrc->y + (rcl.top - prclTrg->top), rcl.right - rcl.left, rcl.bottom - rcl.top, dwRop,
                       lpBrush, lpColors, iFormat))
            bResult = FALSE;
    };

    // Every piece of the clip, cut to the target; a region without a
    // rectangle is a failure.
    BOOL bAny = FALSE;
    Clip_ForEachRect(pco, *prclTrg, [&](const RECTL &rclClip) -> BOOL {
        bAny = TRUE;
        RECTL rcl;
        if (Rect_Intersect(&rcl, &rclClip, prclTrg))
            put(rcl);
        return TRUE;
    });
    if (!bAny)
        bResult = FALSE;
    LocalFree(lpColors);
    return bResult;
}

BOOL Image_BltWithBrush(PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc,
                        BRUSHOBJ *pbo, const POINTL *pptlBrush, BYTE bRop3)
{
    // The brush lines up with the call's brush origin, as in a fill.
    if (!Brush_Select(pdev, pbo, R2_COPYPEN, pptlBrush != nullptr ? pptlBrush->x : 0,
                      pptlBrush != nullptr ? pptlBrush->y : 0))
        return FALSE;
    Draw_Flush(pdev);
    return Image_BltClipped(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, &pdev->currentBrush, (DWORD)bRop3 << 16);
}
