// Page-language back end of a printer-rendered page: page and band set-up,
// the page resets, the brush command (ROP3, device colours, downloaded
// patterns) and the vector commands, whose payloads go to the printer as
// they stand once their codes are known to fit them. The glyph commands are
// in dlcglyph.cpp.
#include <cstring>

#include "color.h"
#include "sorter.h"
#include "trace.h"

static void Dlc_Put32(BYTE *pb, DWORD dwValue)
{
    Dlc_Put16(pb, dwValue);
    Dlc_Put16(pb + 2, dwValue >> 16);
}

static DWORD Dlc_Get32(const BYTE *pb)
{
    return pb[0] | ((DWORD)pb[1] << 8) | ((DWORD)pb[2] << 16) | ((DWORD)pb[3] << 24);
}

// ---- page and band set-up ----------------------------------------------------------------

LONG Dlc_BeginPage(SorterContext *lpCtx)
{
    if (lpCtx->bDlcPageBegun)
        return -1;
    lpCtx->bDlcPageBegun = TRUE;
    Dlc_ResetDrawState(lpCtx);
    Dlc_ResetGlyphState(lpCtx);
    lpCtx->bOverlayPass = Sorter_OverlayActive(lpCtx) ? 1 : 0;
    if (lpCtx->page.wXResolution == BAND_XRES_1200) {
        lpCtx->dlc.wBandWidth = DLC_BAND_WIDTH_1200;
        lpCtx->dlc.wBandHeight = DLC_BAND_HEIGHT_1200;
    } else {
        lpCtx->dlc.wBandWidth = DLC_BAND_WIDTH_600;
        lpCtx->dlc.wBandHeight = DLC_BAND_HEIGHT_600;
    }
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
    // The characters sent belong to this page; the next page starts with an
    // empty cache anyway, and the job may end here.
    HashTable_Free(&lpCtx->dlc.lpCharCache);
    return 1;
}

// ---- resets --------------------------------------------------------------------------------

void Dlc_ResetDrawState(SorterContext *lpCtx)
{
    BYTE abColor[DLCREC_COLOR_SIZE] = {DLCREC_COLOR, 0xFF};
    BYTE abRop[DLCREC_ROP3_SIZE] = {DLCREC_ROP3, 0xFF};

    lpCtx->dlc.dwDownloadCount = 0;
    memset(lpCtx->dlc.abPatternMarks, 0, sizeof(lpCtx->dlc.abPatternMarks));
    Dlc_Put32(abColor + 2, DLC_DEVICE_COLOR_FULL);
    Out_Write(lpCtx, abColor, sizeof(abColor), OUT_RECORD_END);
    // The current ROP3 stays 0, so the next brush command sends its own.
    lpCtx->bCurrentRop = 0;
    Out_Write(lpCtx, abRop, sizeof(abRop), OUT_RECORD_END);
}

void Dlc_ResetGlyphState(SorterContext *lpCtx)
{
    lpCtx->dlc.bGlyphSet = 0;
    memset(lpCtx->dlc.abDeclaredSets, 0, sizeof(lpCtx->dlc.abDeclaredSets));
    HashTable_Free(&lpCtx->dlc.lpCharCache);
}

// ---- brush command -------------------------------------------------------------------------

// RGB (0x00BBGGRR) to device colour through the page's single-colour converter.
static DWORD Dlc_DeviceColor(SorterContext *lpCtx, DWORD dwRgb)
{
    if (lpCtx->lpColorState != NULL)
        Color_ConvertOne(lpCtx->lpColorState, &dwRgb);
    else
        Trace("Dlc_DeviceColor: no colour state, %08X sent as it is\n", dwRgb);
    return dwRgb;
}

static BOOL Dlc_SlotMarked(const DlcState *lpDlc, DWORD dwSlot)
{
    return (lpDlc->abPatternMarks[dwSlot / 8] >> (dwSlot % 8)) & 1;
}

void Dlc_MakePatternPlane(BYTE *lpPlane, const BYTE *lpBrush, const BYTE *lpForeCell, const BYTE *lpBackCell,
                          BOOL bSpread)
{
    for (int r = 0; r < DLC_PATTERN_ROWS; r++) {
        int i = r * DLC_PATTERN_ROW_BYTES;
        DWORD dwBrush = Dlc_Get32(lpBrush + i);
        DWORD dwRow = (dwBrush & Dlc_Get32(lpForeCell + i)) | (~dwBrush & Dlc_Get32(lpBackCell + i));
        if (!bSpread) {
            Dlc_Put32(lpPlane + i, dwRow);
            continue;
        }
        // Each nibble of bytes 2 and 3 becomes a byte: bit j to bits 2j and 2j + 1.
        for (int k = 0; k < DLC_PATTERN_ROW_BYTES; k++) {
            BYTE bNibble = (BYTE)((dwRow >> (16 + 4 * k)) & 0x0F);
            BYTE bWide = 0;
            for (int j = 0; j < 4; j++) {
                if (bNibble & (1 << j))
                    bWide |= (BYTE)(3 << (2 * j));
            }
            lpPlane[i + k] = bWide;
        }
    }
}

// What a slot holds: the brush number, marked when the brush is the
// overlay's. The overlay's brushes are numbered in its own obj file, so its
// brush n and the page's brush n are different patterns.
#define DLC_SLOT_OVERLAY 0x80000000u
static DWORD Dlc_SlotOwner(const SorterContext *lpCtx, DWORD dwBrush)
{
    return lpCtx->bOverlayPass ? (dwBrush | DLC_SLOT_OVERLAY) : dwBrush;
}

// Downloads brush dwBrush into slot dwSlot: its four planes as 0x08 records.
static LONG Dlc_DownloadPattern(SorterContext *lpCtx, DWORD dwBrush, DWORD dwSlot, BYTE bArg)
{
    DlcState *lpDlc = &lpCtx->dlc;
    BrushRecord brush;
    BYTE abRecord[DLCREC_PATTERN_SIZE];

    lpDlc->dwDownloadCount++;
    if (lpDlc->dwDownloadCount > DLC_PATTERN_SLOTS) {
        BYTE abReset[DLCREC_PATTERN_RESET_SIZE] = {DLCREC_PATTERN_RESET, 0x00, 0x60};
        lpDlc->dwDownloadCount = 0;
        memset(lpDlc->abPatternMarks, 0, sizeof(lpDlc->abPatternMarks));
        Out_Write(lpCtx, abReset, sizeof(abReset), OUT_RECORD_END);
    }
    lpDlc->abPatternMarks[dwSlot / 8] |= (BYTE)(1 << (dwSlot % 8));
    lpDlc->adwSlotBrush[dwSlot] = Dlc_SlotOwner(lpCtx, dwBrush);

    if (!Sorter_ReadBrush(lpCtx, dwBrush, &brush)) {
        Trace("Dlc_SetBrush: brush %u cannot be read\n", dwBrush);
        return 0;
    }
    DWORD dwFore, dwBack;
    BOOL bSpread = FALSE;
    if (brush.dwColor0 == 0 && bArg == COLORARG_XORMARK) {
        dwFore = DLC_DEVICE_COLOR_FULL;
        bSpread = TRUE;
    } else {
        dwFore = Dlc_DeviceColor(lpCtx, brush.dwColor0);
    }
    dwBack = Dlc_DeviceColor(lpCtx, brush.dwColor1);

    memset(abRecord, 0, DLCREC_PATTERN_HEAD_SIZE);
    abRecord[0] = DLCREC_PATTERN;
    Dlc_Put16(abRecord + 4, DLC_PATTERN_ROW_BYTES * 8);
    Dlc_Put16(abRecord + 6, DLC_PATTERN_ROWS);
    Dlc_Put16(abRecord + 8, DLC_PATTERN_BYTES);
    for (int k = 0; k < 4; k++) {
        Dlc_Put16(abRecord + 1, DLC_PATTERN_ID(dwSlot, k));
        Dlc_MakePatternPlane(abRecord + DLCREC_PATTERN_HEAD_SIZE, brush.abPattern,
                             HalftoneCells.abCell[(dwFore >> (8 * k)) & 0xFF],
                             HalftoneCells.abCell[(dwBack >> (8 * k)) & 0xFF], bSpread);
        Out_Write(lpCtx, abRecord, sizeof(abRecord), OUT_RECORD_END);
    }
    return 1;
}

static LONG Dlc_PatternBrush(SorterContext *lpCtx, DWORD dwBrush, BYTE bArg)
{
    DlcState *lpDlc = &lpCtx->dlc;
    BYTE abSelect[DLCREC_PATTERN_SELECT_SIZE] = {DLCREC_PATTERN_SELECT, 0xFF};

    if (dwBrush == 0) {
        Trace("Dlc_SetBrush: pattern brush number 0\n");
        return 0;
    }
    // More brushes than slots share them in turn; a slot that holds another
    // brush (or the overlay's brush of the same number) is downloaded again
    // under the same ids.
    DWORD dwSlot = (dwBrush - 1) % DLC_PATTERN_SLOTS + 1;
    if (!Dlc_SlotMarked(lpDlc, dwSlot) || lpDlc->adwSlotBrush[dwSlot] != Dlc_SlotOwner(lpCtx, dwBrush)) {
        if (!Dlc_DownloadPattern(lpCtx, dwBrush, dwSlot, bArg))
            return 0;
    }
    for (int k = 0; k < 4; k++)
        Dlc_Put16(abSelect + 2 + 2 * k, DLC_PATTERN_ID(dwSlot, k));
    Out_Write(lpCtx, abSelect, sizeof(abSelect), OUT_RECORD_END);
    return 1;
}

LONG Dlc_SetBrush(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    BYTE bRop = lpCmd->color.bRop3;
    BYTE bArg = lpCmd->color.bArg;
    DWORD dwValue = lpCmd->color.dwColor;

    if (bRop != lpCtx->bCurrentRop) {
        BYTE abRop[DLCREC_ROP3_SIZE] = {DLCREC_ROP3, bRop};
        lpCtx->bCurrentRop = bRop;
        Out_Write(lpCtx, abRop, sizeof(abRop), OUT_RECORD_END);
    }
    if (Dlc_IsBrushReference(dwValue))
        return Dlc_PatternBrush(lpCtx, dwValue & DLC_BRUSH_NUMBER_MASK, bArg);

    // The printer takes the colour sent under 0x2A, 0x2E and 0xAE as NOT P:
    // the complement goes out, so that the colour converted to inks is the
    // one that prints. A black marked after an exclusive-or run goes out at
    // full ink in every plane; under these codes a black brush goes out as
    // white, which the mark leaves alone.
    const BOOL bInverted = bRop == 0x2A || bRop == 0x2E || bRop == 0xAE;
    DWORD dwDevice;
    if (dwValue == 0 && bArg == COLORARG_XORMARK && !bInverted) {
        dwDevice = DLC_DEVICE_COLOR_FULL;
    } else {
        DWORD dwRgb = dwValue & 0x00FFFFFF;
        if (bRop == 0x22)
            dwRgb = 0;
        else if (bInverted)
            dwRgb = ~dwRgb;
        dwDevice = Dlc_DeviceColor(lpCtx, dwRgb);
    }
    BYTE abColor[DLCREC_COLOR_SIZE] = {DLCREC_COLOR, 0xFF};
    Dlc_Put32(abColor + 2, dwDevice);
    Out_Write(lpCtx, abColor, sizeof(abColor), OUT_RECORD_END);
    return 1;
}

// ---- vector commands -----------------------------------------------------------------------

// The printer reads a vector record's payload code by code: a code whose
// bytes run past the payload's end would take the next record for them. A
// pixel chain holds the first x and codes of 0 to 3 more bytes (forms 0 and
// 28: one, 29 and 30: two, 31: three); delta spans hold the first span and
// codes of which 0x80 takes two more bytes, 0x8E one and 0x8F four.
typedef BOOL (*DlcPayloadCheck)(const BYTE *pb, DWORD dwBytes);

static BOOL Dlc_ChainFits(const BYTE *pb, DWORD dwBytes)
{
    if (dwBytes < 2)
        return FALSE;
    for (DWORD i = 2; i < dwBytes;) {
        BYTE bForm = pb[i++] & 0x1F;
        DWORD dwMore = (bForm == 0 || bForm == 28) ? 1 : (bForm == 29 || bForm == 30) ? 2 : bForm == 31 ? 3 : 0;
        if (dwBytes - i < dwMore)
            return FALSE;
        i += dwMore;
    }
    return TRUE;
}

static BOOL Dlc_DeltaSpansFit(const BYTE *pb, DWORD dwBytes)
{
    if (dwBytes < 4)
        return FALSE;
    for (DWORD i = 4; i < dwBytes;) {
        BYTE b = pb[i++];
        DWORD dwMore = b == 0x80 ? 2 : b == 0x8E ? 1 : b == 0x8F ? 4 : 0;
        if (dwBytes - i < dwMore)
            return FALSE;
        i += dwMore;
    }
    return TRUE;
}

// A vector record's rows start inside the band: a first row below it is
// not the band's (only a damaged page file holds one).
static BOOL Dlc_RowInBand(const SorterContext *lpCtx, BYTE bY, BYTE bCode)
{
    if (bY < lpCtx->dlc.wBandHeight)
        return TRUE;
    Trace("Dlc: command %02X at row %u of a band of %u rows refused\n", bCode, bY, lpCtx->dlc.wBandHeight);
    return FALSE;
}

// Reads dwBytes of payload at dwOffset into the payload buffer and writes the
// record: the 4-byte head, then the payload ending it. Payloads longer than
// the buffer, and payloads whose codes do not fit them (pfnFits), are
// refused before any of the record is written.
static LONG Dlc_ForwardPayload(SorterContext *lpCtx, const BYTE abHead[DLCREC_VECTOR_HEAD_SIZE], BYTE bCode,
                               DWORD dwOffset, DWORD dwBytes, DlcPayloadCheck pfnFits)
{
    if (dwBytes > SORTER_PAYLOAD_SIZE) {
        Trace("Dlc: payload of %u bytes for command %02X refused\n", dwBytes, bCode);
        return 0;
    }
    if (!Sorter_ReadRecordDataAt(lpCtx, bCode, dwOffset, lpCtx->abPayload, (LONG)dwBytes))
        return 0;
    if (pfnFits != NULL && !pfnFits(lpCtx->abPayload, dwBytes)) {
        Trace("Dlc: payload of command %02X whose codes do not fit its %u bytes refused\n", bCode, dwBytes);
        return 0;
    }
    Out_Write(lpCtx, abHead, DLCREC_VECTOR_HEAD_SIZE, OUT_RECORD_MORE);
    Out_Write(lpCtx, lpCtx->abPayload, dwBytes, OUT_RECORD_END);
    return 1;
}

static LONG Dlc_GraphPayload(SorterContext *lpCtx, const BandCommand *lpCmd, BYTE bRecord, DlcPayloadCheck pfnFits)
{
    if (!Dlc_RowInBand(lpCtx, lpCmd->graph.bY, lpCmd->graph.bCode))
        return 0;
    BYTE abHead[DLCREC_VECTOR_HEAD_SIZE] = {bRecord, lpCmd->graph.bY};
    Dlc_Put16(abHead + 2, lpCmd->graph.wLength);
    return Dlc_ForwardPayload(lpCtx, abHead, lpCmd->graph.bCode, lpCmd->graph.dwOffset, lpCmd->graph.wLength,
                              pfnFits);
}

LONG Dlc_PixelChain(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    return Dlc_GraphPayload(lpCtx, lpCmd, DLCREC_CHAIN, Dlc_ChainFits);
}

LONG Dlc_DeltaSpans(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    return Dlc_GraphPayload(lpCtx, lpCmd, DLCREC_DELTASPANS, Dlc_DeltaSpansFit);
}

LONG Dlc_SpanList(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    const BandCmdRawSpans *lpSpans = &lpCmd->rawSpans;
    BYTE abHead[DLCREC_VECTOR_HEAD_SIZE] = {DLCREC_RAWSPANS, lpSpans->bY, lpSpans->bSpansMinus1,
                                            lpSpans->bRowsMinus1};
    DWORD dwBytes = ((DWORD)lpSpans->bSpansMinus1 + 1) * ((DWORD)lpSpans->bRowsMinus1 + 1) * 4;
    if (!Dlc_RowInBand(lpCtx, lpSpans->bY, BANDCMD_RAWSPANS))
        return 0;
    return Dlc_ForwardPayload(lpCtx, abHead, BANDCMD_RAWSPANS, lpSpans->dwOffset, dwBytes, NULL);
}

LONG Dlc_ColumnRuns(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    DWORD dwBytes = lpCmd->ab[2] | ((DWORD)lpCmd->ab[3] << 8);
    BYTE abHead[DLCREC_VECTOR_HEAD_SIZE] = {DLCREC_COLUMNRUNS, 1};

    if (dwBytes < 4 || dwBytes > SORTER_PAYLOAD_SIZE) {
        Trace("Dlc_ColumnRuns: payload of %u bytes refused\n", dwBytes);
        return 0;
    }
    // The head of the runs at the offset, the runs right behind it.
    if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_COLUMNRUNS, lpCmd->columnRuns.dwOffset, lpCtx->abPayload, 4) ||
        !Sorter_ReadRecordData(lpCtx, BANDCMD_COLUMNRUNS, lpCtx->abPayload + 4, (LONG)(dwBytes - 4)))
        return 0;
    Dlc_Put16(abHead + 2, dwBytes);
    Out_Write(lpCtx, abHead, sizeof(abHead), OUT_RECORD_MORE);
    Out_Write(lpCtx, lpCtx->abPayload, dwBytes, OUT_RECORD_END);
    return 1;
}

LONG Dlc_Rect(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    const BandCmdRect *lpRect = &lpCmd->rect;
    if (!Dlc_RowInBand(lpCtx, lpRect->bY, BANDCMD_RECT))
        return 0;
    BYTE abRecord[DLCREC_RECT_SIZE] = {DLCREC_RECT};
    Dlc_Put16(abRecord + 1, lpRect->wX);
    abRecord[3] = lpRect->bY;
    Dlc_Put16(abRecord + 4, lpRect->wWidth);
    abRecord[6] = lpRect->bRowsMinus1;
    Out_Write(lpCtx, abRecord, sizeof(abRecord), OUT_RECORD_END);
    return 1;
}
