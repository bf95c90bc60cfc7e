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
    lpCtx->dlc.bPasses = 0;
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

// Counts a download into slot dwSlot for dwOwner (discarding every pattern
// first when the printer holds as many as it can) and marks the slot.
static void Dlc_ClaimSlot(SorterContext *lpCtx, DWORD dwSlot, DWORD dwOwner)
{
    DlcState *lpDlc = &lpCtx->dlc;
    lpDlc->dwDownloadCount++;
    if (lpDlc->dwDownloadCount > DLC_PATTERN_SLOTS) {
        BYTE abReset[DLCREC_PATTERN_RESET_SIZE] = {DLCREC_PATTERN_RESET, 0x00, 0x60};
        lpDlc->dwDownloadCount = 0;
        memset(lpDlc->abPatternMarks, 0, sizeof(lpDlc->abPatternMarks));
        Out_Write(lpCtx, abReset, sizeof(abReset), OUT_RECORD_END);
    }
    lpDlc->abPatternMarks[dwSlot / 8] |= (BYTE)(1 << (dwSlot % 8));
    lpDlc->adwSlotBrush[dwSlot] = dwOwner;
}

// Writes the four planes of a pattern into slot dwSlot as 0x08 records: the
// foreground cells of dwFore where the brush bit is set, the background
// cells of dwBack elsewhere.
static void Dlc_WritePlanes(SorterContext *lpCtx, DWORD dwSlot, const BYTE *lpBits, DWORD dwFore, DWORD dwBack,
                            BOOL bSpread)
{
    BYTE abRecord[DLCREC_PATTERN_SIZE];
    memset(abRecord, 0, DLCREC_PATTERN_HEAD_SIZE);
    abRecord[0] = DLCREC_PATTERN;
    Dlc_Put16(abRecord + 4, DLC_PATTERN_ROW_BYTES * 8);
    Dlc_Put16(abRecord + 6, DLC_PATTERN_ROWS);
    Dlc_Put16(abRecord + 8, DLC_PATTERN_BYTES);
    for (int k = 0; k < 4; k++) {
        Dlc_Put16(abRecord + 1, DLC_PATTERN_ID(dwSlot, k));
        Dlc_MakePatternPlane(abRecord + DLCREC_PATTERN_HEAD_SIZE, lpBits,
                             HalftoneCells.abCell[(dwFore >> (8 * k)) & 0xFF],
                             HalftoneCells.abCell[(dwBack >> (8 * k)) & 0xFF], bSpread);
        Out_Write(lpCtx, abRecord, sizeof(abRecord), OUT_RECORD_END);
    }
}

// Downloads brush dwBrush into slot dwSlot: its four planes as 0x08 records.
static LONG Dlc_DownloadPattern(SorterContext *lpCtx, DWORD dwBrush, DWORD dwSlot, BYTE bArg)
{
    BrushRecord brush;

    Dlc_ClaimSlot(lpCtx, dwSlot, Dlc_SlotOwner(lpCtx, dwBrush));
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
    Dlc_WritePlanes(lpCtx, dwSlot, brush.abPattern, dwFore, dwBack, bSpread);
    return 1;
}

// Writes the select record of slot dwSlot's four planes.
static void Dlc_SelectSlot(SorterContext *lpCtx, DWORD dwSlot)
{
    BYTE abSelect[DLCREC_PATTERN_SELECT_SIZE] = {DLCREC_PATTERN_SELECT, 0xFF};
    for (int k = 0; k < 4; k++)
        Dlc_Put16(abSelect + 2 + 2 * k, DLC_PATTERN_ID(dwSlot, k));
    Out_Write(lpCtx, abSelect, sizeof(abSelect), OUT_RECORD_END);
}

static LONG Dlc_PatternBrush(SorterContext *lpCtx, DWORD dwBrush, BYTE bArg)
{
    DlcState *lpDlc = &lpCtx->dlc;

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
    Dlc_SelectSlot(lpCtx, dwSlot);
    return 1;
}

// ---- hatches on a transparent background --------------------------------------------------
//
// A hatch brush command with the argument 1 combines the hatch's lines with
// the page by its mix and leaves the page as it is under the background
// pixels, whatever the background colour. A downloaded pattern has no
// transparent pixel: the ROP3 takes every one of its pixels. So the back
// end gives the background pixels a colour under which the mix keeps the
// page: white (no ink) for a mix that keeps the page under a white pen,
// black (full black) for one that keeps it under a black pen. A mix that
// keeps the page under neither pen is drawn in two passes: a mask pattern
// of the lines first turns them black (MASKPEN with black lines on white)
// or inverts them (XORPEN with white lines on black), after which the
// rest of the mix keeps the page under one of the pens; every vector
// record of the brush then goes to the printer once for each pass. Lines
// whose pen is the same in every pixel and every ink (black or white
// lines) take one pass whatever the mix.
//
// A mix is its ROP2 truth table t (the ROP2 code - 1): bit 2P + D is the
// result for the pen bit P and the page bit D. The two bits of a pen
// P, (t >> 2P) & 3, say what the mix does to the page under that pen:
#define DLC_PEN_ZERO 0   // the page bit becomes 0
#define DLC_PEN_NOT 1    // the page bit is inverted
#define DLC_PEN_KEEP 2   // the page bit stays
#define DLC_PEN_ONE 3    // the page bit becomes 1

// Device colours of the pens: white prints no ink, black full black ink.
#define DLC_DEVICE_WHITE 0x00000000u
#define DLC_DEVICE_BLACK 0xFF000000u

// What a slot holds besides a brush as recorded: the brush's lines on the
// background that a pass needs, or a mask of its lines. Slot owners carry
// it in bits 24 to 27.
#define DLC_SLOT_LINES_ON_WHITE 0x01000000u
#define DLC_SLOT_LINES_ON_BLACK 0x02000000u
#define DLC_SLOT_BLACK_MASK 0x03000000u
#define DLC_SLOT_WHITE_MASK 0x04000000u

static BYTE Dlc_PenAction(DWORD dwMix, DWORD dwPen)
{
    return (BYTE)((dwMix >> (2 * dwPen)) & 3);
}

// The truth table of the mix whose pen 0 and pen 1 do these.
static DWORD Dlc_MixOf(BYTE bPen0, BYTE bPen1)
{
    return (DWORD)bPen0 | ((DWORD)bPen1 << 2);
}

// The ROP3 of a mix: the mix where the source is set, the page kept where
// it is not (as the front end's colour commands carry it).
static BYTE Dlc_RopOfMix(DWORD dwMix)
{
    return (BYTE)(((dwMix & 0x0C) << 4) | ((dwMix & 0x03) << 2) | 0x22);
}

// The pen of the lines when it is the same in every line pixel and every
// ink: 0 (every pixel shows black: black ink, or cyan, magenta and yellow
// together), 1 (no ink at all), else -1. A pixel shows a colour channel
// where neither its ink nor black has a dot.
static int Dlc_ConstantPen(const BYTE *lpBits, DWORD dwFore)
{
    const BYTE *lpC = HalftoneCells.abCell[dwFore & 0xFF];
    const BYTE *lpM = HalftoneCells.abCell[(dwFore >> 8) & 0xFF];
    const BYTE *lpY = HalftoneCells.abCell[(dwFore >> 16) & 0xFF];
    const BYTE *lpK = HalftoneCells.abCell[(dwFore >> 24) & 0xFF];
    BOOL bDark = TRUE, bBare = TRUE;
    for (int i = 0; i < DLC_PATTERN_BYTES; i++) {
        BYTE bDarkBits = (BYTE)((lpC[i] | lpK[i]) & (lpM[i] | lpK[i]) & (lpY[i] | lpK[i]));
        BYTE bInkBits = (BYTE)(lpC[i] | lpM[i] | lpY[i] | lpK[i]);
        if (lpBits[i] & ~bDarkBits)
            bDark = FALSE;
        if (lpBits[i] & bInkBits)
            bBare = FALSE;
    }
    return bDark ? 0 : bBare ? 1 : -1;
}

// Makes slot dwSlot hold the brush's bits in dwFore on dwBack for the owner
// dwOwner, downloading it unless it does already.
static void Dlc_EnsurePattern(SorterContext *lpCtx, DWORD dwSlot, DWORD dwOwner, const BYTE *lpBits, DWORD dwFore,
                              DWORD dwBack)
{
    if (Dlc_SlotMarked(&lpCtx->dlc, dwSlot) && lpCtx->dlc.adwSlotBrush[dwSlot] == dwOwner)
        return;
    Dlc_ClaimSlot(lpCtx, dwSlot, dwOwner);
    Dlc_WritePlanes(lpCtx, dwSlot, lpBits, dwFore, dwBack, FALSE);
}

// Makes bRop the current ROP3, writing it when it is not.
static void Dlc_PutRop(SorterContext *lpCtx, BYTE bRop)
{
    if (bRop != lpCtx->bCurrentRop) {
        BYTE abRop[DLCREC_ROP3_SIZE] = {DLCREC_ROP3, bRop};
        lpCtx->bCurrentRop = bRop;
        Out_Write(lpCtx, abRop, sizeof(abRop), OUT_RECORD_END);
    }
}

// Selects pass i of the current transparent hatch: its ROP3 and pattern.
static void Dlc_SelectPass(SorterContext *lpCtx, int i)
{
    Dlc_PutRop(lpCtx, lpCtx->dlc.aPasses[i].bRop);
    Dlc_SelectSlot(lpCtx, lpCtx->dlc.aPasses[i].wSlot);
}

static LONG Dlc_TransparentHatch(SorterContext *lpCtx, DWORD dwBrush, BYTE bRop)
{
    DlcState *lpDlc = &lpCtx->dlc;
    BrushRecord brush;

    if (dwBrush == 0) {
        Trace("Dlc_SetBrush: pattern brush number 0\n");
        return 0;
    }
    if (!Sorter_ReadBrush(lpCtx, dwBrush, &brush)) {
        Trace("Dlc_SetBrush: brush %u cannot be read\n", dwBrush);
        return 0;
    }
    DWORD dwMix = ((bRop >> 4) & 0x0C) | ((bRop >> 2) & 0x03);
    DWORD dwFore = Dlc_DeviceColor(lpCtx, brush.dwColor0);
    int iPen = Dlc_ConstantPen(brush.abPattern, dwFore);

    // The mask pass, if any (0: none), and the mix and background pen
    // (0 black, 1 white) of the pass that draws the lines (no mix: none).
    DWORD dwMaskOwner = 0, dwMaskFore = 0, dwMaskBack = 0;
    BYTE bMaskRop = 0;
    BOOL bLines = TRUE;
    DWORD dwLinesMix = dwMix, dwBackPen = 1;
    if (iPen >= 0) {
        // Lines of one pen: the lines do what the mix does under it, the
        // background keeps the page under the other pen.
        dwBackPen = 1 - (DWORD)iPen;
        BYTE abPen[2];
        abPen[iPen] = Dlc_PenAction(dwMix, (DWORD)iPen);
        abPen[dwBackPen] = DLC_PEN_KEEP;
        dwLinesMix = Dlc_MixOf(abPen[0], abPen[1]);
    } else if (Dlc_PenAction(dwMix, 1) == DLC_PEN_KEEP || Dlc_PenAction(dwMix, 0) == DLC_PEN_KEEP) {
        dwBackPen = Dlc_PenAction(dwMix, 1) == DLC_PEN_KEEP ? 1 : 0;
    } else if (Dlc_PenAction(dwMix, 1) == DLC_PEN_NOT || Dlc_PenAction(dwMix, 0) == DLC_PEN_NOT) {
        // Invert the lines, then do the mix to the inverted page: a pen
        // that inverted the page now keeps it.
        dwMaskOwner = DLC_SLOT_WHITE_MASK;
        dwMaskFore = DLC_DEVICE_WHITE;
        dwMaskBack = DLC_DEVICE_BLACK;
        bMaskRop = Dlc_RopOfMix(Dlc_MixOf(DLC_PEN_KEEP, DLC_PEN_NOT)); // R2_XORPEN
        BYTE abPen[2];
        for (DWORD p = 0; p < 2; p++) {
            BYTE b = Dlc_PenAction(dwMix, p);
            abPen[p] = b == DLC_PEN_NOT ? DLC_PEN_KEEP : b == DLC_PEN_KEEP ? DLC_PEN_NOT : b;
        }
        dwLinesMix = Dlc_MixOf(abPen[0], abPen[1]);
        dwBackPen = abPen[1] == DLC_PEN_KEEP ? 1 : 0;
        bLines = abPen[0] != DLC_PEN_KEEP || abPen[1] != DLC_PEN_KEEP;
    } else {
        // Both pens set the page bit: turn the lines black (white when both
        // pens set it to 1), then set the bits of the pen that gives 1.
        BYTE bZeroPens = (BYTE)((Dlc_PenAction(dwMix, 0) == DLC_PEN_ZERO ? 1 : 0) |
                                (Dlc_PenAction(dwMix, 1) == DLC_PEN_ZERO ? 2 : 0));
        if (bZeroPens != 0) {
            dwMaskOwner = DLC_SLOT_BLACK_MASK;
            dwMaskFore = DLC_DEVICE_BLACK;
            dwMaskBack = DLC_DEVICE_WHITE;
            bMaskRop = Dlc_RopOfMix(Dlc_MixOf(DLC_PEN_ZERO, DLC_PEN_KEEP)); // R2_MASKPEN
            dwBackPen = (bZeroPens & 2) ? 1 : 0;
            BYTE abPen[2];
            abPen[dwBackPen] = DLC_PEN_KEEP;
            abPen[1 - dwBackPen] = Dlc_PenAction(dwMix, 1 - dwBackPen) == DLC_PEN_ONE ? DLC_PEN_ONE : DLC_PEN_KEEP;
            dwLinesMix = Dlc_MixOf(abPen[0], abPen[1]);
            bLines = bZeroPens != 3;
        } else {
            dwMaskOwner = DLC_SLOT_WHITE_MASK;
            dwMaskFore = DLC_DEVICE_WHITE;
            dwMaskBack = DLC_DEVICE_BLACK;
            bMaskRop = Dlc_RopOfMix(Dlc_MixOf(DLC_PEN_KEEP, DLC_PEN_ONE)); // R2_MERGEPEN
            bLines = FALSE;
        }
    }

    // The lines go into the brush's own slot, the mask into the slot at the
    // other end of the range.
    DWORD dwSlot = (dwBrush - 1) % DLC_PATTERN_SLOTS + 1;
    DWORD dwMaskSlot = DLC_PATTERN_SLOTS + 1 - dwSlot;
    DWORD dwLinesOwner = Dlc_SlotOwner(lpCtx, dwBrush) | (dwBackPen ? DLC_SLOT_LINES_ON_WHITE : DLC_SLOT_LINES_ON_BLACK);
    dwMaskOwner |= Dlc_SlotOwner(lpCtx, dwBrush);
    DWORD dwBack = dwBackPen ? DLC_DEVICE_WHITE : DLC_DEVICE_BLACK;
    int nPasses = 0;
    if (bMaskRop != 0) {
        lpDlc->aPasses[nPasses].bRop = bMaskRop;
        lpDlc->aPasses[nPasses].wSlot = (WORD)dwMaskSlot;
        nPasses++;
    }
    if (bLines) {
        lpDlc->aPasses[nPasses].bRop = Dlc_RopOfMix(dwLinesMix);
        lpDlc->aPasses[nPasses].wSlot = (WORD)dwSlot;
        nPasses++;
    }
    // One pass goes out as any pattern brush does (ROP3, download, select)
    // and draws the records that follow; two are selected in turn at every
    // vector record.
    if (nPasses == 1)
        Dlc_PutRop(lpCtx, lpDlc->aPasses[0].bRop);
    if (bMaskRop != 0)
        Dlc_EnsurePattern(lpCtx, dwMaskSlot, dwMaskOwner, brush.abPattern, dwMaskFore, dwMaskBack);
    if (bLines) {
        Dlc_EnsurePattern(lpCtx, dwSlot, dwLinesOwner, brush.abPattern, dwFore, dwBack);
        // A download that discarded every pattern took the mask with them.
        if (bMaskRop != 0)
            Dlc_EnsurePattern(lpCtx, dwMaskSlot, dwMaskOwner, brush.abPattern, dwMaskFore, dwMaskBack);
    }
    if (nPasses == 1)
        Dlc_SelectSlot(lpCtx, lpDlc->aPasses[0].wSlot);
    lpDlc->bPasses = (BYTE)(nPasses == 1 ? 0 : nPasses);
    return 1;
}

LONG Dlc_SetBrush(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    BYTE bRop = lpCmd->color.bRop3;
    BYTE bArg = lpCmd->color.bArg;
    DWORD dwValue = lpCmd->color.dwColor;

    lpCtx->dlc.bPasses = 0;
    if ((dwValue >> 24) == BRUSHREF_HATCH && bArg == COLORARG_TRANSPARENT)
        return Dlc_TransparentHatch(lpCtx, dwValue & DLC_BRUSH_NUMBER_MASK, bRop);
    Dlc_PutRop(lpCtx, bRop);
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

// Writes a vector record: its head, then its payload (if any) ending it;
// once for each pass of a transparent hatch, each after its ROP3 and
// pattern.
static void Dlc_WriteVector(SorterContext *lpCtx, const BYTE *lpHead, DWORD dwHead, const BYTE *lpPayload,
                            DWORD dwPayload)
{
    int nPasses = lpCtx->dlc.bPasses != 0 ? lpCtx->dlc.bPasses : 1;
    for (int i = 0; i < nPasses; i++) {
        if (lpCtx->dlc.bPasses != 0)
            Dlc_SelectPass(lpCtx, i);
        if (lpPayload == NULL) {
            Out_Write(lpCtx, lpHead, dwHead, OUT_RECORD_END);
        } else {
            Out_Write(lpCtx, lpHead, dwHead, OUT_RECORD_MORE);
            Out_Write(lpCtx, lpPayload, dwPayload, OUT_RECORD_END);
        }
    }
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
    Dlc_WriteVector(lpCtx, abHead, DLCREC_VECTOR_HEAD_SIZE, lpCtx->abPayload, dwBytes);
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
    Dlc_WriteVector(lpCtx, abHead, sizeof(abHead), lpCtx->abPayload, dwBytes);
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
    Dlc_WriteVector(lpCtx, abRecord, sizeof(abRecord), NULL, 0);
    return 1;
}
