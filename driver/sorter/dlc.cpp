// Page-language back end of the replay. Until the record writers are in
// place each handler only reads its command's payload, so that a page whose
// side files are cut short ends where the payloads run out; nothing of the
// drawing reaches the printer stream.
#include <cstring>

#include "sorter.h"

#define GLYPHRECORD_HEADER_SIZE 17
#define BITBLTRECORD_HEADER_SIZE 44

LONG Dlc_BeginPage(SorterContext *lpCtx)
{
    if (lpCtx->bDlcPageBegun)
        return -1;
    lpCtx->bDlcPageBegun = TRUE;
    lpCtx->bOverlayPass = Sorter_OverlayActive(lpCtx) ? 1 : 0;
    return 1;
}

LONG Dlc_BeginBand(SorterContext *lpCtx)
{
    if (!lpCtx->bDlcPageBegun)
        return -1;
    lpCtx->bOverlayPass = Sorter_OverlayActive(lpCtx) ? 1 : 0;
    return 1;
}

LONG Dlc_EndPage(SorterContext *lpCtx)
{
    if (!lpCtx->bDlcPageBegun)
        return -1;
    lpCtx->bDlcPageBegun = FALSE;
    return 1;
}

LONG Dlc_SetBrush(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    (void)lpCtx;
    (void)lpCmd;
    return 1;
}

// Reads dwBytes of payload from dwOffset of the file that bCode selects, in
// pieces of the payload buffer.
static LONG Dlc_ReadPayload(SorterContext *lpCtx, BYTE bCode, DWORD dwOffset, DWORD dwBytes)
{
    while (dwBytes != 0) {
        DWORD dwPiece = dwBytes < SORTER_PAYLOAD_SIZE ? dwBytes : SORTER_PAYLOAD_SIZE;
        if (!Sorter_ReadRecordDataAt(lpCtx, bCode, dwOffset, lpCtx->abPayload, (LONG)dwPiece))
            return 0;
        dwOffset += dwPiece;
        dwBytes -= dwPiece;
    }
    return 1;
}

LONG Dlc_PixelChain(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    return Dlc_ReadPayload(lpCtx, BANDCMD_CHAIN, lpCmd->graph.dwOffset, lpCmd->graph.wLength);
}

LONG Dlc_DeltaSpans(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    return Dlc_ReadPayload(lpCtx, BANDCMD_DELTASPANS, lpCmd->graph.dwOffset, lpCmd->graph.wLength);
}

LONG Dlc_SpanList(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    DWORD dwBytes = ((DWORD)lpCmd->rawSpans.bSpansMinus1 + 1) * ((DWORD)lpCmd->rawSpans.bRowsMinus1 + 1) * 4;
    return Dlc_ReadPayload(lpCtx, BANDCMD_RAWSPANS, lpCmd->rawSpans.dwOffset, dwBytes);
}

LONG Dlc_ColumnRuns(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    (void)lpCtx;
    (void)lpCmd;
    return 1;
}

LONG Dlc_Rect(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    (void)lpCtx;
    (void)lpCmd;
    return 1;
}

LONG Dlc_Glyph(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    BYTE abHeader[GLYPHRECORD_HEADER_SIZE];
    DWORD dwOffset = BandCmd_GlyphOffset(lpCmd);
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_GLYPH, dwOffset, abHeader, sizeof(abHeader)))
        return 0;
    DWORD dwBitmap = abHeader[14] | ((DWORD)abHeader[15] << 8) | ((DWORD)abHeader[16] << 16);
    return Dlc_ReadPayload(lpCtx, BANDCMD_GLYPH, dwOffset + GLYPHRECORD_HEADER_SIZE, dwBitmap);
}

LONG Dlc_StretchImage(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber)
{
    (void)wBandNumber;
    return Sorter_ReadRecordDataAt(lpCtx, BANDCMD_IMAGE, lpCmd->image.dwOffset, lpCtx->abPayload,
                                   BITBLTRECORD_HEADER_SIZE);
}
