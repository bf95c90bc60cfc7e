// Stretched images: the visible part of a scaled source bitmap is cut into
// one piece per band; each piece stores the source rows and columns it
// shows (24-bit rows, type 4, or whole source bytes of a 1-bit source, type
// 5) with the steps and starts that place them, portrait or turned by 90
// degrees for landscape pages.
#include <cmath>
#include <cstring>

#include "bandstore.h"
#include "image.h"
#include "pdev.h"
#include "trace.h"

// ---- palettes and columns ---------------------------------------------------------------------

void Image_SplitPalette(const ULONG *lpulEntries, ULONG cEntries, ImagePlanes planes, WORD wBits)
{
    ULONG cWanted = wBits >= 8 ? 256 : (1u << wBits);
    // Entries the table does not have are black.
    memset(planes, 0, sizeof(ImagePlanes));
    for (ULONG i = 0; i < cWanted && i < cEntries && lpulEntries != nullptr; i++) {
        ULONG e = lpulEntries[i];
        planes[0][i] = (BYTE)(e >> 16);
        planes[1][i] = (BYTE)(e >> 8);
        planes[2][i] = (BYTE)e;
    }
}

void Image_LookupPalette(BYTE bIndex, BYTE *lpOut, const ImagePlanes planes)
{
    lpOut[0] = planes[2][bIndex];
    lpOut[1] = planes[1][bIndex];
    lpOut[2] = planes[0][bIndex];
    lpOut[3] = 0;
}

BOOL Image_GetDIBColumn(const BYTE *lpRowBase, BYTE *lpOut, LONG x, LONG lStride, LONG lCount, WORD wBits)
{
    if (wBits != 1 && wBits != 2 && wBits != 4 && wBits != 8 && wBits != 24)
        return FALSE;
    memset(lpOut, 0, ((size_t)lCount * wBits + 7) / 8);
    for (LONG k = 0; k < lCount; k++) {
        const BYTE *lpRow = lpRowBase + (ptrdiff_t)k * lStride;
        switch (wBits) {
        case 1:
            if ((lpRow[x >> 3] >> (7 - (x & 7))) & 1)
                lpOut[k >> 3] |= (BYTE)(0x80 >> (k & 7));
            break;
        case 2: {
            BYTE v = (BYTE)((lpRow[x >> 2] >> (6 - 2 * (x & 3))) & 3);
            lpOut[k >> 2] |= (BYTE)(v << (6 - 2 * (k & 3)));
            break;
        }
        case 4: {
            BYTE v = (x & 1) ? (BYTE)(lpRow[x >> 1] & 0x0F) : (BYTE)(lpRow[x >> 1] >> 4);
            lpOut[k >> 1] |= (k & 1) ? v : (BYTE)(v << 4);
            break;
        }
        case 8:
            lpOut[k] = lpRow[x];
            break;
        default:
            memcpy(lpOut + (size_t)k * 3, lpRow + (size_t)x * 3, 3);
            break;
        }
    }
    return TRUE;
}

// ---- shared steps of both writers ---------------------------------------------------------------

// The stored range of one axis of a piece: first stored index and count,
// with the start of the piece's first device pixel.
typedef struct StretchRange {
    LONG lFirst;
    LONG lCount;
    FLOAT fStart;
} StretchRange;

// Source positions. A device pixel d of an image (counted from the image's
// edge along an axis) shows the source pixel under its centre, as the
// engine draws it: position (d + 0.5) x step, which gives the same pixels
// from either end of the axis, so a turned or upside-down image shows what
// an upright one does. Only a centre that falls on the edge between two
// source pixels depends on the direction: it belongs to the later pixel in
// the engine's order (down the image, left to right). An axis whose stored
// pixels run the other way (bDown: the columns of a turned page, the rows
// of an upside-down image) gives it to the pixel before in its own order.
typedef struct StretchAxis {
    FLOAT fStep; // source pixels a device pixel, as the record holds it
    BOOL bDown;
} StretchAxis;

// The step: the float next to the exact ratio on the side the edges go to,
// at or above it, or below it for bDown; (d + 0.5) x step is then exact in
// double (a float times a 17-bit value) and lies on that side of the exact
// position.
static StretchAxis Image_Axis(WORD wSrc, WORD wDst, BOOL bDown)
{
    StretchAxis axis = {(FLOAT)wSrc / (FLOAT)wDst, bDown};
    if (!bDown && (double)axis.fStep * wDst < (double)wSrc)
        axis.fStep = std::nextafter(axis.fStep, 2.0f * axis.fStep);
    if (bDown && (double)axis.fStep * wDst > (double)wSrc)
        axis.fStep = std::nextafter(axis.fStep, 0.0f);
    return axis;
}

static double Image_Centre(LONG d, const StretchAxis &axis) { return ((double)d + 0.5) * axis.fStep; }

// The stored index of a position: the pixel it lies in, or for bDown the
// one before where it lies on an edge.
static LONG Image_IndexAt(double dPos, const StretchAxis &axis)
{
    return axis.bDown ? (LONG)std::ceil(dPos) - 1 : (LONG)std::floor(dPos);
}

// The start of a piece's first device pixel in its stored pixels: its
// position less the stored index, rounded to a float on the axis's side
// (for bDown strictly below, so that a position on an edge stays before
// it). The back end steps on from the start, so each device pixel takes
// the source pixel it takes in every other piece, wherever the pieces
// begin (at a band's top or at a clip rectangle's edge). With a whole step
// every position keeps the fraction of the first, and the start drops it,
// as for an unscaled image. (A start that a float cannot hold moves by
// less than the float's spacing there; a device pixel could take the
// neighbouring source pixel only where its position lies closer than that
// to an edge.)
static FLOAT Image_PieceStart(double dOffset, const StretchAxis &axis)
{
    FLOAT f = (FLOAT)dOffset;
    if (!axis.bDown && (double)f < dOffset)
        f = std::nextafter(f, 2.0f * f + 1.0f);
    if (axis.bDown && (double)f >= dOffset)
        f = std::nextafter(f, 0.0f);
    if (axis.fStep == std::floor(axis.fStep))
        f = std::floor(f);
    return f;
}

// d0, d1: the piece's device range from the image's edge; the range is
// kept inside the lLimit source indexes of the axis.
static BOOL Image_StoredRange(LONG d0, LONG d1, const StretchAxis &axis, LONG lLimit, StretchRange *lpRange)
{
    double dFirst = Image_Centre(d0, axis);
    LONG c0 = Image_IndexAt(dFirst, axis);
    FLOAT fStart = Image_PieceStart(dFirst - c0, axis);
    if (fStart >= 1.0f) { // rounded up onto the next source pixel
        c0++;
        fStart = 0.0f;
    }
    LONG c1 = Image_IndexAt(Image_Centre(d1 - 1, axis), axis) + 1;
    if (c0 < 0)
        c0 = 0;
    if (c1 > lLimit)
        c1 = lLimit;
    if (c1 <= c0)
        return FALSE;
    lpRange->lFirst = c0;
    lpRange->lCount = c1 - c0;
    lpRange->fStart = fStart;
    return TRUE;
}

// A 1-bit axis widened to whole source bytes: lBase is the source position
// of stored index 0.
static void Image_WidenToBytes(LONG lBase, LONG d0, const StretchAxis &axis, StretchRange *lpRange)
{
    LONG lByte0 = (lBase + lpRange->lFirst) >> 3;
    LONG lEnd = lBase + lpRange->lFirst + lpRange->lCount;
    LONG c0w = lByte0 * 8 - lBase;
    lpRange->lCount = ((lEnd + 7) >> 3) * 8 - lByte0 * 8;
    lpRange->lFirst = c0w;
    lpRange->fStart = Image_PieceStart(Image_Centre(d0, axis) - c0w, axis);
}

// Converts one stored row of lCount pixels from a run of source pixels
// (24, 8 or 4 bits; 4-bit positions counted from lNibble0) into 3-byte
// pixels.
static void Image_StretchRow(const BYTE *lpIn, LONG lNibble0, LONG lCount, WORD wBits, BOOL bSwap,
                             const ImagePlanes planes, BYTE *lpOut)
{
    BYTE ab[4];
    switch (wBits) {
    case 24:
        memcpy(lpOut, lpIn, (size_t)lCount * 3);
        if (bSwap)
            for (LONG i = 0; i < lCount; i++, lpOut += 3) {
                BYTE t = lpOut[0];
                lpOut[0] = lpOut[2];
                lpOut[2] = t;
            }
        break;
    case 8:
        for (LONG i = 0; i < lCount; i++, lpOut += 3) {
            Image_LookupPalette(lpIn[i], ab, planes);
            memcpy(lpOut, ab, 3);
        }
        break;
    case 4:
        for (LONG i = 0; i < lCount; i++, lpOut += 3) {
            LONG p = lNibble0 + i;
            BYTE v = (p & 1) ? (BYTE)(lpIn[p >> 1] & 0x0F) : (BYTE)(lpIn[p >> 1] >> 4);
            Image_LookupPalette(v, ab, planes);
            memcpy(lpOut, ab, 3);
        }
        break;
    default:
        break;
    }
}

// The layout of a piece's stored rows: a two-colour image keeps rows of
// whole source bytes (type 5), the others rows of 3-byte pixels (type 4).
// lBase is the source position of stored index 0, d0 the piece's device
// offset from the image's edge along the rows.
static BYTE Image_PieceLayout(LONG lBits, LONG lBase, LONG d0, const StretchAxis &xAxis, StretchRange *lpCols,
                              size_t *pcbRow)
{
    if (lBits == 1) {
        Image_WidenToBytes(lBase, d0, xAxis, lpCols);
        *pcbRow = (size_t)lpCols->lCount / 8;
        return BITBLT_TYPE_MONODIB;
    }
    *pcbRow = (size_t)lpCols->lCount * 3;
    return BITBLT_TYPE_RGB;
}

// One stored row of a piece: the lCount source pixels of lpIn from pixel
// lFirst on, in the piece's layout.
static void Image_PieceRow(const BYTE *lpIn, LONG lFirst, LONG lCount, size_t cbRow, LONG lBits, BOOL bSwapRB,
                           const ImagePlanes planes, BYTE *lpOut)
{
    if (lBits == 1)
        memcpy(lpOut, lpIn + (lFirst >> 3), cbRow);
    else if (lBits == 24)
        Image_StretchRow(lpIn + (size_t)lFirst * 3, 0, lCount, 24, bSwapRB, planes, lpOut);
    else if (lBits == 8)
        Image_StretchRow(lpIn + lFirst, 0, lCount, 8, FALSE, planes, lpOut);
    else
        Image_StretchRow(lpIn, lFirst, lCount, 4, FALSE, planes, lpOut);
}

// The two colours of a two-colour piece: palette entries 0 and 1.
static void Image_PieceColors(BitBltRecord *lpHeader, const ImagePlanes planes)
{
    BYTE ab[4];
    Image_LookupPalette(0, ab, planes);
    lpHeader->dwColor0 = ((DWORD)ab[2] << 16) | ((DWORD)ab[1] << 8) | ab[0];
    Image_LookupPalette(1, ab, planes);
    lpHeader->dwColor1 = ((DWORD)ab[2] << 16) | ((DWORD)ab[1] << 8) | ab[0];
}

// The record buffer of a writer: the header and the largest piece's rows.
// rows: source rows (or columns) a band can hold at the step, cbRow: bytes
// of the widest stored row. NULL when it cannot be had.
static BYTE *Image_AllocRecord(const char *pszWriter, LONG lRowsPerDevice, LONG lBandHeight, LONG lAcross,
                               size_t *pcbRecord)
{
    size_t cRows = ((size_t)lRowsPerDevice + 1) * (size_t)lBandHeight;
    size_t cbRow = (((size_t)lAcross + 3) & ~(size_t)3) * 3;
    size_t cb = BITBLTRECORD_HEADER_SIZE + cRows * cbRow;
    BYTE *lp = nullptr;
    if (cRows <= IMAGE_MAX_ROWS && cb <= 0xFFFFFFFFu)
        lp = static_cast<BYTE *>(LocalAlloc(LPTR, cb));
    if (lp == nullptr)
        Trace("%s: Could not allocate memory _%ld_\n", pszWriter, (long)cb);
    *pcbRecord = cb;
    return lp;
}

static void Image_StretchHeader(PDEV *pdev, BitBltRecord *lpHeader, const RECTL &rclPiece, WORD wBandHeight,
                                const StretchRange &cols, const StretchRange &rows, FLOAT fXStep, FLOAT fYStep)
{
    memset(lpHeader, 0, sizeof(*lpHeader));
    LONG lWidth = rclPiece.right - rclPiece.left, lHeight = rclPiece.bottom - rclPiece.top;
    lpHeader->wX = (WORD)rclPiece.left;
    lpHeader->wY = (WORD)(rclPiece.top % wBandHeight);
    lpHeader->wWidth = (WORD)(lWidth > 0 ? lWidth : 1);
    lpHeader->wHeight = (WORD)(lHeight > 0 ? lHeight : 1);
    lpHeader->wColumns = (WORD)cols.lCount;
    lpHeader->wRows = (WORD)rows.lCount;
    lpHeader->fXStep = fXStep;
    lpHeader->fYStep = fYStep;
    lpHeader->fXStart = cols.fStart;
    lpHeader->fYStart = rows.fStart;
    lpHeader->wColorClass = IMAGE_CLASS_STRETCH;
    lpHeader->wColorFlag = DevMode_Public(&pdev->devmode)->dmColor == DMCOLOR_MONOCHROME ? 0 : 1;
}

// Puts a finished piece of a stretched image.
static void Image_PutStretchPiece(PDEV *pdev, const RECTL &rclPiece, WORD wBandHeight, BYTE *lpRecord,
                                  DWORD dwRowBytes, BYTE bType, DWORD dwRop, const RealizedBrush *lpBrush)
{
    BitBltRecord *lpHeader = reinterpret_cast<BitBltRecord *>(lpRecord);
    lpHeader->dwSize = dwRowBytes;
    LONG lUnits = (rclPiece.bottom - rclPiece.top) * ((rclPiece.right >> 5) - (rclPiece.left >> 5) + 5);
    if (Image_PutPiece(pdev, (ULONG)(rclPiece.top / wBandHeight), dwRop, lpBrush, lpRecord,
                       BITBLTRECORD_HEADER_SIZE + dwRowBytes, nullptr, 0, bType, (WORD)rclPiece.left, lUnits))
        pdev->imageCount++;
}

// The page a piece may lie on.
static void Image_SheetRect(const PDEV *pdev, RECTL *prcl)
{
    prcl->left = 0;
    prcl->top = 0;
    prcl->right = pdev->sheetPaper.cxPrintable;
    prcl->bottom = pdev->sheetPaper.cyPrintable;
}

// ---- portrait --------------------------------------------------------------------------------

LONG DLCPortraitDIB(PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY, WORD srcW,
                    WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                    const RealizedBrush *lpBrush, const RECTL *prclClip)
{
    if (dstW == 0 || dstH == 0 || srcW == 0 || srcH == 0)
        return 0;
    POINTS pt = {dstX, dstY};
    Page_MapPoint(pdev, &pt);
    LONG px = pt.x, py = pt.y;
    RECTL rclClip = *prclClip;
    Page_MapRect(pdev, &rclClip);
    RECTL rclImage = {px, py, px + dstW, py + dstH};
    RECTL rclSheet;
    Image_SheetRect(pdev, &rclSheet);
    if (!Image_IntersectRect(&rclImage, &rclImage, &rclClip) || !Image_IntersectRect(&rclImage, &rclImage, &rclSheet))
        return 0;

    const LONG lBits = lpSrc->bmi.biBitCount;
    ImagePlanes planes;
    if (lBits < 24)
        Image_SplitPalette(lpSrc->lpulXlate, lpSrc->cEntries, planes, (WORD)lBits);
    const WORD wBandHeight = GX_BandHeight(pdev);
    size_t cbRecord = 0;
    BYTE *lpRecord = Image_AllocRecord("DLCPortraitDIB", srcH / dstH, wBandHeight, srcW, &cbRecord);
    if (lpRecord == nullptr) {
        DLCMF_LoseDrawing(pdev);
        return IMAGE_PUT_FAILED;
    }

    // Source row r of the rectangle lies at lpRowBase + r * lRowStep.
    const LONG lStride = lpSrc->lStride;
    const LONG lHeight = lpSrc->bmi.biHeight;
    const BYTE *lpRowBase;
    LONG lRowStep;
    if (pdev->dwImageRowOrder) {
        lpRowBase = lpBits + (ptrdiff_t)srcY * lStride;
        lRowStep = lStride;
    } else {
        lpRowBase = lpBits + (ptrdiff_t)(lHeight - 1 - srcY) * lStride;
        lRowStep = -lStride;
    }
    // Documents of one drawing program keep their unscaled two-colour
    // images from the bitmap's top.
    const StretchAxis xAxis = Image_Axis(srcW, dstW, FALSE);
    const StretchAxis yAxis = Image_Axis(srcH, dstH, lpSrc->bInverted);
    const FLOAT fXStep = xAxis.fStep, fYStep = yAxis.fStep;
    if (lBits == 1 && !pdev->dwImageRowOrder && fXStep == 1.0f && fYStep == 1.0f &&
        (strstr(pdev->documentName, ".ai") != nullptr || strstr(pdev->documentName, ".AI") != nullptr))
        lpRowBase = lpBits + (ptrdiff_t)(lHeight - 1) * lStride;

    BYTE *lpRows = lpRecord + BITBLTRECORD_HEADER_SIZE;
    RECTL rclBand = {rclImage.left, (rclImage.top / wBandHeight) * wBandHeight, rclImage.right, 0};
    for (;; rclBand.top += wBandHeight) {
        rclBand.bottom = rclBand.top + wBandHeight;
        RECTL rclPiece;
        if (!Image_IntersectRect(&rclPiece, &rclBand, &rclImage))
            break;
        StretchRange cols, rows;
        if (!Image_StoredRange(rclPiece.left - px, rclPiece.right - px, xAxis, srcW, &cols) ||
            !Image_StoredRange(rclPiece.top - py, rclPiece.bottom - py, yAxis, srcH, &rows))
            continue;
        BitBltRecord *lpHeader = reinterpret_cast<BitBltRecord *>(lpRecord);
        size_t cbRow;
        const BYTE bType = Image_PieceLayout(lBits, srcX, rclPiece.left - px, xAxis, &cols, &cbRow);
        if (BITBLTRECORD_HEADER_SIZE + cbRow * (size_t)rows.lCount > cbRecord)
            continue; // never for the sizes the buffer was made for
        Image_StretchHeader(pdev, lpHeader, rclPiece, wBandHeight, cols, rows, fXStep, fYStep);
        for (LONG r = 0; r < rows.lCount; r++)
            Image_PieceRow(lpRowBase + (ptrdiff_t)(rows.lFirst + r) * lRowStep, srcX + cols.lFirst, cols.lCount,
                           cbRow, lBits, pdev->dwImageSwapRB, planes, lpRows + (size_t)r * cbRow);
        if (lBits == 1)
            Image_PieceColors(lpHeader, planes);
        Image_PutStretchPiece(pdev, rclPiece, wBandHeight, lpRecord, (DWORD)(cbRow * (size_t)rows.lCount), bType,
                              dwRop, lpBrush);
    }
    LocalFree(lpRecord);
    return srcH;
}

// ---- landscape -------------------------------------------------------------------------------

LONG DLCLandscapeDIB(PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY, WORD srcW,
                     WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                     const RealizedBrush *lpBrush, const RECTL *prclClip)
{
    if (dstW == 0 || dstH == 0 || srcW == 0 || srcH == 0)
        return 0;
    POINTS pt = {dstX, dstY};
    Page_MapPoint(pdev, &pt);
    LONG px = pt.x, py = pt.y;
    // The turned image stays where the page puts it: one that reaches below
    // the logical page starts left of the sheet, where the clip and the
    // sheet cut it as at any other edge.
    RECTL rclImage = {px - dstH + 1, py, px + 1, py + dstW};
    RECTL rclClip = *prclClip;
    Page_MapRect(pdev, &rclClip);
    const LONG lImageLeft = rclImage.left;
    RECTL rclSheet;
    Image_SheetRect(pdev, &rclSheet);
    if (!Image_IntersectRect(&rclImage, &rclImage, &rclClip) || !Image_IntersectRect(&rclImage, &rclImage, &rclSheet))
        return 0;

    const LONG lBits = lpSrc->bmi.biBitCount;
    const LONG lHeight = lpSrc->bmi.biHeight;
    ImagePlanes planes;
    if (lBits < 24)
        Image_SplitPalette(lpSrc->lpulXlate, lpSrc->cEntries, planes, (WORD)lBits);
    const WORD wBandHeight = GX_BandHeight(pdev);
    size_t cbRecord = 0;
    BYTE *lpRecord = Image_AllocRecord("DLCLandscapeDIB", srcW / dstW, wBandHeight, srcH, &cbRecord);
    size_t cbColumn = ((((size_t)lHeight * (size_t)lBits + 7) / 8) + 3) & ~(size_t)3;
    BYTE *lpColumn = lpRecord ? static_cast<BYTE *>(LocalAlloc(LPTR, cbColumn)) : nullptr;
    if (lpColumn == nullptr) {
        if (lpRecord) {
            Trace("DLCLandscapeDIB: Could not allocate memory _%ld_\n", (long)cbColumn);
            LocalFree(lpRecord);
        }
        DLCMF_LoseDrawing(pdev);
        return IMAGE_PUT_FAILED;
    }

    // A column is gathered from the bitmap's bottom row up: position k of the
    // column buffer is the source row lHeight - 1 - k.
    const LONG lStride = lpSrc->lStride;
    const BYTE *lpColumnBase;
    LONG lColumnStep;
    if (pdev->dwImageRowOrder) {
        lpColumnBase = lpBits + (ptrdiff_t)(lHeight - 1) * lStride;
        lColumnStep = -lStride;
    } else {
        lpColumnBase = lpBits;
        lColumnStep = lStride;
    }
    const LONG lHs = lHeight - srcY - srcH;
    // The page's columns run up the image: its rows from the bottom.
    const StretchAxis xAxis = Image_Axis(srcH, dstH, !lpSrc->bInverted);
    const StretchAxis yAxis = Image_Axis(srcW, dstW, FALSE);
    const FLOAT fXStep = xAxis.fStep, fYStep = yAxis.fStep;

    BYTE *lpRows = lpRecord + BITBLTRECORD_HEADER_SIZE;
    RECTL rclBand = {rclImage.left, (rclImage.top / wBandHeight) * wBandHeight, rclImage.right, 0};
    for (;; rclBand.top += wBandHeight) {
        rclBand.bottom = rclBand.top + wBandHeight;
        RECTL rclPiece;
        if (!Image_IntersectRect(&rclPiece, &rclBand, &rclImage))
            break;
        StretchRange cols, rows;
        if (!Image_StoredRange(rclPiece.left - lImageLeft, rclPiece.right - lImageLeft, xAxis, srcH, &cols) ||
            !Image_StoredRange(rclPiece.top - py, rclPiece.bottom - py, yAxis, srcW, &rows))
            continue;
        BitBltRecord *lpHeader = reinterpret_cast<BitBltRecord *>(lpRecord);
        size_t cbRow;
        const BYTE bType = Image_PieceLayout(lBits, lHs, rclPiece.left - lImageLeft, xAxis, &cols, &cbRow);
        if (BITBLTRECORD_HEADER_SIZE + cbRow * (size_t)rows.lCount > cbRecord)
            continue;
        Image_StretchHeader(pdev, lpHeader, rclPiece, wBandHeight, cols, rows, fXStep, fYStep);
        const LONG lFirst = lHs + cols.lFirst; // column-buffer position of the first stored pixel
        for (LONG r = 0; r < rows.lCount; r++) {
            Image_GetDIBColumn(lpColumnBase, lpColumn, srcX + rows.lFirst + r, lColumnStep, lHeight, (WORD)lBits);
            Image_PieceRow(lpColumn, lFirst, cols.lCount, cbRow, lBits, pdev->dwImageSwapRB, planes,
                           lpRows + (size_t)r * cbRow);
        }
        if (lBits == 1)
            Image_PieceColors(lpHeader, planes);
        Image_PutStretchPiece(pdev, rclPiece, wBandHeight, lpRecord, (DWORD)(cbRow * (size_t)rows.lCount), bType,
                              dwRop, lpBrush);
    }
    LocalFree(lpColumn);
    LocalFree(lpRecord);
    return srcH;
}

LONG Image_PutDIB(PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY, WORD srcW,
                  WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                  const RealizedBrush *lpBrush, const RECTL *prclClip)
{
    if (pdev->rotateFlag)
        return DLCLandscapeDIB(pdev, dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH, lpBits, lpSrc, dwRop, lpBrush,
                               prclClip);
    return DLCPortraitDIB(pdev, dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH, lpBits, lpSrc, dwRop, lpBrush,
                          prclClip);
}
