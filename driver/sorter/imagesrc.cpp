// The stored pixels of an image command, read the same way by the
// page-language images and the raster back end.
#include "imagesrc.h"

#include <cmath>
#include <cstring>

#include "raster.h"
#include "sorter.h"
#include "trace.h"

void ImageSrc_Init(ImageSource *lpSrc, BYTE bType, DWORD dwOffset)
{
    memset(lpSrc, 0, sizeof(*lpSrc));
    lpSrc->bType = bType;
    lpSrc->bScaled = bType != BITBLT_TYPE_MONO;
    lpSrc->dwOffset = dwOffset;
    lpSrc->lRowInBuffer = -1;
}

// Bytes of a stored row of each type.
static DWORD ImageSrc_RowBytes(const ImageSource *lpSrc)
{
    const BitBltRecord *lpHdr = &lpSrc->hdr;
    switch (lpSrc->bType) {
    case BITBLT_TYPE_MONO:
        return ((DWORD)(lpHdr->wWidth + 15) / 16) * 2;
    case BITBLT_TYPE_GREY:
        return lpHdr->wColumns;
    case BITBLT_TYPE_RGB:
        return (DWORD)lpHdr->wColumns * 3;
    default:
        return ((DWORD)lpHdr->wColumns + 7) / 8;
    }
}

BOOL ImageSrc_CheckHeader(ImageSource *lpSrc, WORD wBandHeight, LPCSTR pszName)
{
    const BitBltRecord *lpHdr = &lpSrc->hdr;
    if (lpHdr->wWidth == 0 || lpHdr->wHeight == 0 || lpHdr->wHeight > wBandHeight) {
        Trace("%s: image piece of %u x %u refused (band height %u)\n", pszName, lpHdr->wWidth, lpHdr->wHeight,
              wBandHeight);
        return FALSE;
    }
    if (lpSrc->bScaled &&
        (lpHdr->wColumns == 0 || lpHdr->wRows == 0 || !std::isfinite(lpHdr->fXStep) ||
         !std::isfinite(lpHdr->fYStep) || !std::isfinite(lpHdr->fXStart) || !std::isfinite(lpHdr->fYStart))) {
        Trace("%s: image piece without usable source refused\n", pszName);
        return FALSE;
    }
    lpSrc->dwRowBytes = ImageSrc_RowBytes(lpSrc);
    lpSrc->dRowPos = lpHdr->fYStart;
    return TRUE;
}

void ImageSrc_MapColumns(ImageSource *lpSrc, double dStart, DWORD dwCount)
{
    double xx = dStart;
    const double dStep = lpSrc->hdr.fXStep;
    for (DWORD i = 0; i < dwCount; i++, xx += dStep)
        lpSrc->lpColumnOf[i] = ImageSrc_StoredIndex(xx, lpSrc->hdr.wColumns);
}

// Makes stored row sy the row in the buffer, reading it at its place in the
// record when another row is there.
static BOOL ImageSrc_ReadStoredRow(SorterContext *lpCtx, ImageSource *lpSrc, DWORD sy)
{
    if (lpSrc->lRowInBuffer == (LONG)sy)
        return TRUE;
    ULONGLONG qwAt = (ULONGLONG)lpSrc->dwOffset + BITBLTRECORD_HEADER_SIZE + (ULONGLONG)sy * lpSrc->dwRowBytes;
    if (qwAt > 0x7FFFFFFF)
        return FALSE;
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, (DWORD)qwAt, lpSrc->lpSource, (LONG)lpSrc->dwRowBytes))
        return FALSE;
    if (lpSrc->lpExpanded != NULL)
        Rast_ExpandMonoRow(lpSrc->lpSource, lpSrc->hdr.wColumns, lpSrc->hdr.dwColor0, lpSrc->hdr.dwColor1,
                           lpSrc->lpExpanded);
    lpSrc->lRowInBuffer = (LONG)sy;
    return TRUE;
}

BOOL ImageSrc_NextRow(SorterContext *lpCtx, ImageSource *lpSrc)
{
    if (!lpSrc->bScaled)
        return Sorter_ReadRecordData(lpCtx, BANDCMD_IMAGE, lpSrc->lpSource, (LONG)lpSrc->dwRowBytes);
    if (!ImageSrc_ReadStoredRow(lpCtx, lpSrc, ImageSrc_StoredIndex(lpSrc->dRowPos, lpSrc->hdr.wRows)))
        return FALSE;
    lpSrc->dRowPos += lpSrc->hdr.fYStep;
    return TRUE;
}
