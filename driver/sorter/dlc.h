// Page-language back end: the state it keeps per page in the sorter's job
// context, the printer records it writes for vector, brush and glyph
// commands, and the halftone cells from which downloaded patterns are built.
#pragma once

#include <windows.h>

#include "bandfmt.h"
#include "hash.h"

// ---- band size of a printer-rendered page ----------------------------------------
#define DLC_BAND_WIDTH_600 4928
#define DLC_BAND_HEIGHT_600 256
#define DLC_BAND_WIDTH_1200 9856
#define DLC_BAND_HEIGHT_1200 128

// ---- printer records ------------------------------------------------------------------
#define DLCREC_ROP3 0x11            // byte ROP3
#define DLCREC_COLOR 0xF8           // 0xFF, u32 device colour (C, M, Y, K bytes)
#define DLCREC_PATTERN_RESET 0x09   // 0x00, 0x60: every downloaded pattern is discarded
#define DLCREC_PATTERN 0x08         // u16 id, 0, u16 32, u16 32, u16 128, 128 bytes
#define DLCREC_PATTERN_SELECT 0x38  // 0xFF, four u16 pattern ids
#define DLCREC_GLYPHSET_DECLARE 0x04 // u16 set, u16 0xFFFF, ten zero bytes
#define DLCREC_GLYPHSET_SELECT 0x05 // u16 set, 0
#define DLCREC_GLYPH 0x02           // u16 code, u24 n, four u16 of the header, u16 0, n bytes
#define DLCREC_GLYPH_PLACE 0x06     // u16 x, u16 y (page), u16 code
#define DLCREC_CHAIN 0x70           // y, u16 n, pixel-chain payload
#define DLCREC_DELTASPANS 0x71      // y, u16 n, delta-span payload
#define DLCREC_RAWSPANS 0x72        // y, spans - 1, rows - 1, span payload
#define DLCREC_COLUMNRUNS 0x73      // 1, u16 n, column-run payload
#define DLCREC_RECT 0x74            // u16 x, y, u16 width, rows - 1

#define DLCREC_ROP3_SIZE 2
#define DLCREC_COLOR_SIZE 6
#define DLCREC_PATTERN_RESET_SIZE 3
#define DLCREC_PATTERN_HEAD_SIZE 10
#define DLCREC_PATTERN_SIZE 138
#define DLCREC_PATTERN_SELECT_SIZE 10
#define DLCREC_GLYPHSET_DECLARE_SIZE 15
#define DLCREC_GLYPHSET_SELECT_SIZE 4
#define DLCREC_GLYPH_HEAD_SIZE 16
#define DLCREC_GLYPH_PLACE_SIZE 7
#define DLCREC_VECTOR_HEAD_SIZE 4
#define DLCREC_RECT_SIZE 7

// Little-endian fields of printer records and page-file records.
inline void Dlc_Put16(BYTE *pb, DWORD dwValue)
{
    pb[0] = (BYTE)dwValue;
    pb[1] = (BYTE)(dwValue >> 8);
}
inline void Dlc_PutU24(BYTE *pb, DWORD dwValue)
{
    Dlc_Put16(pb, dwValue);
    pb[2] = (BYTE)(dwValue >> 16);
}
inline DWORD Dlc_GetU24(const BYTE *pb) { return pb[0] | ((DWORD)pb[1] << 8) | ((DWORD)pb[2] << 16); }

// Device colour that needs no conversion: all four inks full.
#define DLC_DEVICE_COLOR_FULL 0xFFFFFFFFu

// ---- patterns ---------------------------------------------------------------------------
// A pattern is 32 rows of 4 bytes, the leftmost pixel in the most
// significant bit of each row's first byte.
#define DLC_PATTERN_ROWS 32
#define DLC_PATTERN_ROW_BYTES 4
#define DLC_PATTERN_BYTES 128
// Slots 1 to 512; the four planes of slot s have the ids 0x800 + 8 s + k.
#define DLC_PATTERN_SLOTS 512
#define DLC_PATTERN_MARK_BYTES 1024
#define DLC_PATTERN_ID_BASE 0x800
#define DLC_PATTERN_ID(slot, plane) ((WORD)(DLC_PATTERN_ID_BASE + 8 * (slot) + (plane)))
// Brush types 2 to 9 of a colour command's brush reference are patterns.
#define DLC_BRUSHTYPE_FIRST_PATTERN 2
#define DLC_BRUSHTYPE_LAST_PATTERN 9
#define DLC_BRUSH_NUMBER_MASK 0x00FFFFFFu
// TRUE when a colour command's value refers to a pattern brush rather than
// giving a plain colour.
inline BOOL Dlc_IsBrushReference(DWORD dwColor)
{
    DWORD dwType = dwColor >> 24;
    return dwType >= DLC_BRUSHTYPE_FIRST_PATTERN && dwType <= DLC_BRUSHTYPE_LAST_PATTERN;
}

// HalftoneCells: one 32 x 32 cell per level 0..255 in the pattern row
// layout; bit (x, y) of cell L is set when L >= the 8 x 8 threshold at
// (x mod 8, y mod 8).
#define HALFTONE_CELL_LEVELS 256
typedef struct HalftoneCellTable {
    BYTE abCell[HALFTONE_CELL_LEVELS][DLC_PATTERN_BYTES];
} HalftoneCellTable;
extern const HalftoneCellTable HalftoneCells;
static_assert(sizeof(HalftoneCellTable) == 32768, "HalftoneCells size");

// ---- state ---------------------------------------------------------------------------------
#define DLC_GLYPH_CHUNK_SIZE 8192
#define DLC_GLYPHSET_MARK_BYTES 32
#define DLC_OVERLAY_GLYPHSET 0x80   // glyph sets of the overlay's glyphs

// One pass of a hatch on a transparent background: the ROP3 and the pattern
// slot that the vector records of the brush are drawn with.
typedef struct DlcPass {
    BYTE bRop;
    WORD wSlot;
} DlcPass;
#define DLC_HATCH_PASSES 2

// The back end's part of the job context; zero when the context is made.
// The page-begun mark, the overlay pass, the current ROP3 and the payload
// buffer are fields of the context itself.
typedef struct DlcState {
    WORD wBandWidth;                // pixels
    WORD wBandHeight;               // rows
    DWORD dwDownloadCount;          // patterns since page start or the last 0x09
    BYTE abPatternMarks[DLC_PATTERN_MARK_BYTES]; // bit s: slot s downloaded
    DWORD adwSlotBrush[DLC_PATTERN_SLOTS + 1];   // brush each slot holds (overlay's marked)
    HashBlock *lpCharCache;         // printer characters sent on this page
    BYTE abDeclaredSets[DLC_GLYPHSET_MARK_BYTES]; // set g: 0x80 >> (g mod 8) of byte g / 8
    BYTE bGlyphSet;                 // set of the last 0x05, 0 after a reset
    BYTE abGlyphChunk[DLC_GLYPH_CHUNK_SIZE];
    BYTE bPasses;                   // passes of every vector record (a transparent hatch), 0 for one as it is
    DlcPass aPasses[DLC_HATCH_PASSES];
} DlcState;

struct SorterContext;

void Dlc_SelectGlyphSet(struct SorterContext *lpCtx, BYTE bGlyphSet);
void Dlc_ResetDrawState(struct SorterContext *lpCtx);
void Dlc_ResetGlyphState(struct SorterContext *lpCtx);
// One 128-byte plane: foreground cell where the brush bit is set, background
// cell elsewhere; bSpread widens bytes 2 and 3 of every row over the row.
void Dlc_MakePatternPlane(BYTE *lpPlane, const BYTE *lpBrush, const BYTE *lpForeCell, const BYTE *lpBackCell,
                          BOOL bSpread);
