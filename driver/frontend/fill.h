// Path and region fill: DrvFillPath, DrvPaint, DrvStrokeAndFillPath and the
// pattern fills of DrvBitBlt. Paths and clip regions become rectangles,
// one-row spans and polygons for the vector writers. Also Draw_Flush, which
// the drawing hooks call before the brush changes or another route draws.
#pragma once

#include "pixlist.h"
#include "windows.h"
#include "winddi.h"

struct _PDEV;

#define SPANBATCH_ENTRIES 256         // the header and 255 spans
#define VERTEXLIST_INLINE 2000        // points of a path fill kept in the PDEV
#define VERTEXLIST_GROW 2000

// One row of spans of a region fill, in logical coordinates; the input
// block of ScanLine.
typedef struct SpanBatch {
    GXSpan aEntries[SPANBATCH_ENTRIES]; // entry 0: {not used, y}
    LONG alBounds[4];                   // left, top, right, bottom the spans are cut to
    DWORD dwCount;                      // entries in use with the header; 0 = empty
    DWORD dwRotated;                    // rotateFlag when the batch began
} SpanBatch;

// The single vertex list of a path fill.
typedef struct VertexList {
    POINTS aInline[VERTEXLIST_INLINE];
    DWORD dwHeap;          // 1: the list lives in a heap buffer
    POINTS *lpBuffer;      // the inline storage or the heap buffer (none in heap mode before the first point)
    DWORD dwCapacity;
    DWORD dwCount;
    LONG alBounds[4];      // clip bounds of the fill
} VertexList;

// Start points of the closed figures of a path.
typedef struct PointStack {
    WORD wDepth;
    WORD wCapacity;
    POINTS *lpTable;
    DWORD dwAllocated;
} PointStack;

// Calls of a page, for trace texts only.
typedef struct FillCounters {
    ULONG ulStroke;
    ULONG ulFill;
    ULONG ulBitBlt;
    ULONG ulPaint;
} FillCounters;

// Common start of the fill hooks: the PDEV, or none when the call ends at
// once with *pbResult (FALSE for an invalid PDEV, TRUE for an aborted job).
struct _PDEV *Fill_Prologue(SURFOBJ *pso, BOOL *pbResult);
// Pattern fill of DrvBitBlt for the ROP4s 0xAAF0, 0x5A5A, 0xA0A0, 0xF0AA and 0xF0F0.
BOOL Fill_BitBlt(struct _PDEV *pdev, CLIPOBJ *pco, RECTL *prclTrg, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4);
// Fills the clip's region, cut to *prclTrg when one is given, with the brush
// aligned to the origin given.
BOOL Fill_Region(struct _PDEV *pdev, BRUSHOBJ *pbo, CLIPOBJ *pco, MIX mix, const RECTL *prclTrg = nullptr,
                 LONG xOrigin = 0, LONG yOrigin = 0);
BOOL Fill_Rect(struct _PDEV *pdev, BRUSHOBJ *pbo, const RECTL *prcl, MIX mix, LONG xOrigin, LONG yOrigin);
BOOL Path_Fill(struct _PDEV *pdev, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
               FLONG flOptions);
// Sends the pending span batch and pixel list.
void Draw_Flush(struct _PDEV *pdev);
// A 32-bit coordinate held in 16 bits: values beyond stay at the limits.
SHORT Fill_Cut16(LONG l);
// A rectangle cut to the logical page, in 16 bits.
void Fill_CellRect(const struct _PDEV *pdev, const RECTL *prcl, RECTL *prclOut);
BOOL Rect_Intersect(RECTL *prclOut, const RECTL *prclA, const RECTL *prclB);
void Draw_ResetPage(struct _PDEV *pdev);
void Draw_PageStatistics(struct _PDEV *pdev);
BOOL Path_IsDegenerateFigure(const POINTFIX *pptfx);

// The one-row span batch.
void Span_Add(struct _PDEV *pdev, SHORT y, SHORT x1, SHORT x2, const LONG *plBounds);
void Span_Flush(struct _PDEV *pdev);

// The vertex list and the start-point stack of a path fill.
void Poly_Begin(struct _PDEV *pdev, BOOL bInline, DWORD dwCapacity, const LONG *plBounds);
BOOL Poly_MoveTo(struct _PDEV *pdev, SHORT x, SHORT y);
BOOL Poly_LineTo(struct _PDEV *pdev, SHORT x, SHORT y);
BOOL Poly_Fill(struct _PDEV *pdev, FLONG flOptions);
void Poly_End(struct _PDEV *pdev);
BOOL PointStack_Init(struct _PDEV *pdev, DWORD dwFigures);
BOOL PointStack_Push(struct _PDEV *pdev, POINTS pt);
BOOL PointStack_Pop(struct _PDEV *pdev, POINTS *ppt);
void PointStack_Free(struct _PDEV *pdev);
