// Image commands of a printer-rendered page. Until the image records are in
// place the handler only reads the image record's header, so that a page
// whose bit-block file is cut short ends there; no image reaches the
// printer stream.
#include "sorter.h"

#define BITBLTRECORD_HEADER_SIZE 44

LONG Dlc_StretchImage(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    (void)wBandNumber;
    return Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, lpCmd->image.dwOffset, lpCtx->abPayload,
                                   BITBLTRECORD_HEADER_SIZE);
}
