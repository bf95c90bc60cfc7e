// The vector writers of the front end: the pixel list (0x33 pixel chains),
// rectangles (0x77, cut at band borders) and the scanline batch (0x44 delta
// spans and 0x55 raw spans), with the formats of their Graph-file payloads.
// Lines, polygons, paths and region fills all end here.
//
// Coordinates are page pixels (the physical page after rotation and N-up
// placement), signed 16-bit. A span {x1, x2} covers x1 <= x < x2.
#pragma once

#include "bandfmt.h"
#include "windows.h"

struct _PDEV;
struct _DrawState;

// ---- sizes ------------------------------------------------------------------------------------
#define GX_VECTOR_ENTRIES 2048     // the vector buffer: points of the pixel list or spans of a batch
#define GX_CLIPWORK_ENTRIES 256    // clipped copy of one row, entry 0 included
#define GX_MAX_PAYLOAD 8192        // no Graph-file payload is longer
#define GX_GROUP_SPANS 256         // spans of one 0x55 command
#define GX_CHAIN_RUN_BYTE 28       // pixel-chain form: run count in one byte
#define GX_CHAIN_RUN_WORD 29       // pixel-chain form: run count in a u16
#define GX_CHAIN_JUMP_BYTES 30     // pixel-chain form: jump by byte a, byte b
#define GX_CHAIN_JUMP_WORD 31      // pixel-chain form: jump by u16 a, byte b
#define GX_CHAIN_MAX_RUN 27        // longest run held in the code byte itself
#define GX_DELTA_WIDE 0x80         // delta spans: two signed bytes follow
#define GX_DELTA_REPEAT_BYTE 0x8E  // delta spans: repeat count in the next byte
#define GX_DELTA_WORDS 0x8F        // delta spans: two i16 follow
#define GX_DELTA_MAX_REPEAT 13     // longest repeat held in the code byte itself

// Background modes of a colour command.
#define GX_BACKGROUND_TRANSPARENT 1
#define GX_BACKGROUND_OPAQUE 2

// ---- data ---------------------------------------------------------------------------------------

// One span {x1, x2}; entry 0 of a row is {not used, y}.
typedef struct GXSpan {
    SHORT x1;
    SHORT x2;
} GXSpan;
static_assert(sizeof(GXSpan) == 4, "GXSpan is two i16");

// A point of the pixel list.
typedef struct GXPoint {
    WORD x;
    WORD y;
} GXPoint;
static_assert(sizeof(GXPoint) == 4, "GXPoint is two u16");

// An entry of the vector buffer: a point of the pixel list or a span of the
// scanline batch, never both at once.
typedef union GXVectorEntry {
    GXPoint pt;
    GXSpan span;
} GXVectorEntry;
static_assert(sizeof(GXVectorEntry) == 4, "vector entries are 4 bytes");

typedef struct PixelList {
    DWORD dwColor;     // low 24 bits of the brush value of the first point
    WORD wCount;       // points held in the vector buffer
    BYTE bMix;         // R2 code of all points
    BYTE bBackground;  // background mode of the first point
} PixelList;

typedef struct ScanlineBatch {
    DWORD dwColor;       // brush value (RGB or brush reference) when the batch began
    WORD wSpansPerRow;
    WORD wRows;          // 0: empty
    WORD wFirstRow;      // y of the first row
    BYTE bMix;
    BYTE bBackground;
    BYTE bVertical;      // 1: logical rows of a rotated page
    BYTE bBand;          // band of the batch (0 in a vertical batch)
} ScanlineBatch;

// The drawing counters of a page; only trace texts read them.
typedef struct GXCounters {
    ULONG ulPixels;
    ULONG ulChains;
    ULONG ulRects;
    ULONG ulRows;
    ULONG ulSpanCommands;
    ULONG ulVerticalBatches;
} GXCounters;

// The argument record of ScanLine.
typedef struct ScanlineArgs {
    struct _PDEV *pdev;
    WORD wVertical;       // 1: a logical row of a rotated page
    WORD wCount;          // entries including entry 0
    GXSpan *lpEntries;    // entry 0 {not used, y}, then the spans
    const RECTL *lprclClip; // or none
} ScanlineArgs;

// The span callback of the polygon filler and the line writers.
typedef LONG (*GX_SpanCallback)(ScanlineArgs *lpArgs);

// ROP3 byte of a colour command for each of the sixteen mixes, indexed by
// (mix - 1) & 15: the mix applied to pattern and destination where the source
// is set. Readers recover the mix as ((rop >> 4) & 0xC) | ((rop >> 2) & 3), + 1.
extern const BYTE MixRopTable[16];

// words(x1, x2): 32-pixel words a span touches (render units).
LONG GX_Words(LONG x1, LONG x2);

// ---- pixels -------------------------------------------------------------------------------------
// Maps a logical point onto the page and adds it to the pixel list.
LONG GX_PutPixel(struct _PDEV *pdev, SHORT x, SHORT y, DWORD dwBrush, const struct _DrawState *lpState);
// Adds a page point; returns 1 (nothing is added without a DrawState).
LONG GX_AddPixel(struct _PDEV *pdev, SHORT x, SHORT y, DWORD dwBrush, const struct _DrawState *lpState);
void GX_FlushPixels(struct _PDEV *pdev);
void GX_ResetPixelList(PixelList *lpList);

// ---- rectangles ---------------------------------------------------------------------------------
// Fills the logical rectangle x <= X < x + width, y <= Y < y + height (x and
// y signed 16-bit) with the brush value and the DrawState's mix and
// background, in 0x77 slices cut at band borders.
void GX_RectFill(struct _PDEV *pdev, DWORD dwBrush, const struct _DrawState *lpState, WORD x, WORD y, WORD wWidth,
                 WORD wHeight);

// ---- spans --------------------------------------------------------------------------------------
LONG ScanLine(ScanlineArgs *lpArgs);
void FlushScanline(struct _PDEV *pdev);
void FlushVerticalLine(struct _PDEV *pdev);
void GX_ClearScanlineBatch(ScanlineBatch *lpBatch);

// ---- page level ---------------------------------------------------------------------------------
void GX_Flush(struct _PDEV *pdev);
void GX_ResetPage(struct _PDEV *pdev);
void GX_ResetBrushState(struct _PDEV *pdev);
void GX_DumpStatistics(struct _PDEV *pdev);

// ---- shared with the vector writers ----------------------------------------------------------------
// Band height of the PDEV (256 when not set up).
WORD GX_BandHeight(const struct _PDEV *pdev);
// Puts a colour command for a brush value, mix and background mode (the
// argument byte) into a band.
void GX_PutColor(struct _PDEV *pdev, ULONG iBand, DWORD dwColor, BYTE bMix, BYTE bBackground);
// Writes rows x n spans (row after row) starting at page row y as 0x55
// commands of at most 256 spans each into band iBand.
void GX_WriteSpanGroups(struct _PDEV *pdev, ULONG iBand, WORD wRow, const GXSpan *lpSpans, DWORD dwSpans,
                        DWORD dwRows);
