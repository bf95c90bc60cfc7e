// The polygon filler: every polygon of the driver is filled scanline by
// scanline here and handed, row by row, to a span callback (ScanLine). Also
// the two rounding rules and the edge walker that the line and image code
// share.
#pragma once

#include "pixlist.h"
#include "windows.h"

struct _PDEV;

// Option bits of a fill.
#define GX_FILL_TURNED 0x0001   // the polygon lies on a turned page (see GX_EdgeBound)
#define GX_FILL_WINDING 0x0002  // non-zero winding rule (clear: alternate rule)

// Edge and span stores that live inside the PDEV while they suffice.
#define GX_EDGE_INLINE 17       // record 0 heads the active list
#define GX_EDGE_GROW 8
// Vertices beyond this would not fit the filler's 16-bit indexes once the
// edge store has grown for them.
#define GX_POLYGON_MAX_VERTICES (65535 - 25)

typedef struct PolygonFillArgs {
    struct _PDEV *pdev;
    WORD wCount;                  // vertices
    const POINTS *lpVertices;     // page pixels; closed from the last back to the first
    const RECTL *lprclClip;       // passed to the span callback
    DWORD dwOptions;              // GX_FILL_*
    GX_SpanCallback pfnSpan;
} PolygonFillArgs;

typedef struct PolygonVertex {
    SHORT x;
    SHORT y;       // record 0: -32768
    WORD wNext;    // next vertex in ascending y, 0 ends
} PolygonVertex;

// An edge of the polygon, from its upper end (x0, y0) down. Its x on a
// scanline is worked out exactly from the ends, on every scanline afresh:
// a long edge drifts from its line no more than a short one.
typedef struct EdgeRecord {
    LONG lDx;      // x of the lower end less x0
    LONG lDy;      // y of the lower end less y0 (above 0)
    SHORT x0;
    SHORT y0;
    SHORT wind;    // -1 towards the previous vertex, +1 towards the next
    SHORT xi;      // the edge's bound on the current scanline (GX_EdgeBound)
    SHORT yEnd;    // y of the lower end
    WORD wNext;    // next record of the active or the free list
} EdgeRecord;
static_assert(sizeof(EdgeRecord) == 20, "EdgeRecord size");

// The span store: value 0 not used, value 1 the scanline, then x pairs.
#define GX_SPANSTORE_INLINE (2 + 2 * (GX_EDGE_INLINE / 2))

// The bound an edge sets on scanline y: the first pixel of a span that it
// starts, the first pixel after a span that it ends. A pixel is filled when
// its own point (x, y) lies inside the polygon, as the engine fills; a
// point on an edge counts as the engine counts it in the logical page's
// rows: inside on the edges that start a logical row's span, outside on
// those that end it, and a row of vertices belongs to the edges below it.
// On an upright page that is ceil(x) for every edge; on a turned page
// (GX_FILL_TURNED: logical rows are columns of the sheet, running up) a
// point on an edge counts inside when the polygon lies below it, and on a
// vertical edge when the polygon lies left of it: floor(x) + 1, or ceil(x)
// for an edge that leans left going down.
SHORT GX_EdgeBound(const EdgeRecord *lpEdge, LONG y, BOOL bTurned);

// Fills a polygon. Returns 1 when it was filled; 0 when it could not be
// (too many vertices, or memory ran out: rows already handed on stay).
LONG GX_PolygonFill(PolygonFillArgs *lpArgs);
LONG IPolygonFill(PolygonFillArgs *lpArgs);
WORD GX_SortVertices(PolygonVertex *lpVertices, WORD wFirst, WORD wLast);
void *GX_MemRealloc(void *lpBlock, DWORD dwOldSize, DWORD dwNewSize);
double GX_RoundUp(double v);
double GX_RoundDown(double v);
// Writes, for every integer scanline of a straight edge, the edge's
// up-rounded x plus lAdd; out must hold ya - yb + 1 values (see the code).
// Returns the number of values written.
LONG GX_WalkEdge(double x0, double y0, double x1, double y1, SHORT *lpOut, LONG lAdd, BYTE bTakeMax);
