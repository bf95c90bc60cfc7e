// The stored pixels of an image command as both back ends read them: the
// BitBltRecord at the command's offset of the bbt page file, its rows of
// stored pixels behind it, and the stored row and column of every device
// row and column of the piece.
#pragma once

#include <windows.h>

#include "bandfmt.h"

struct SorterContext;

// The reading of one image record. The buffers belong to the caller, who
// allocates and frees them: lpSource of dwRowBytes bytes, lpColumnOf for the
// scaled types, and lpExpanded (optional) for 1-bit DIB rows.
typedef struct ImageSource {
    BitBltRecord hdr;
    BYTE bType;              // BITBLT_TYPE_*
    BOOL bScaled;            // rows and columns through the steps and starts
    DWORD dwOffset;          // of the record in the bbt file
    DWORD dwRowBytes;        // bytes of a stored row
    double dRowPos;          // scaled types: row position of the next device row
    LONG lRowInBuffer;       // stored row in lpSource, -1 for none
    BYTE *lpSource;          // one stored row
    BYTE *lpExpanded;        // type 5 when not NULL: the stored row as 3-byte pixels
    DWORD *lpColumnOf;       // scaled types: stored column of every device column
} ImageSource;

// Starts the reading of the record of bType at dwOffset; the header is read
// into lpSrc->hdr by the caller.
void ImageSrc_Init(ImageSource *lpSrc, BYTE bType, DWORD dwOffset);

// Checks the header read into lpSrc->hdr and sets the bytes of a stored row.
// Pieces the front end never writes are refused: no pixels, more rows than
// a band, no stored pixel to show, or steps and starts that are not numbers.
// pszName names the caller in the trace point.
BOOL ImageSrc_CheckHeader(ImageSource *lpSrc, WORD wBandHeight, LPCSTR pszName);

// Stored index of a position: truncated toward zero and kept inside the
// dwCount stored rows or columns, so that rounding of the accumulated steps
// never reaches past the last one.
inline DWORD ImageSrc_StoredIndex(double dPos, DWORD dwCount)
{
    if (!(dPos < (double)dwCount))
        return dwCount - 1;
    if (dPos < 1.0)
        return 0;
    return (DWORD)dPos;
}

// The stored column of the first dwCount device columns: the column position
// starts at dStart for every row and grows by the x step.
void ImageSrc_MapColumns(ImageSource *lpSrc, double dStart, DWORD dwCount);

// Makes the stored row of the next device row the row in lpSource (and in
// lpExpanded). Two-colour pieces drawn unscaled read their rows one after
// the other; scaled types take stored row trunc(row position), read at its
// place in the record unless it is the row held already, and the row
// position grows by the y step. FALSE when the row cannot be read.
BOOL ImageSrc_NextRow(SorterContext *lpCtx, ImageSource *lpSrc);
