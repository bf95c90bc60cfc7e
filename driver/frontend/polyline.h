// Polylines: solid and dashed lines under a trivial or rectangular clip. A
// line of width 1 becomes single pixels in the pixel list (one-pixel
// Bresenham lines); a wider line becomes rows of spans through ScanLine, a
// quadrilateral body for each segment and, below width 100, a round dot at
// both ends of every segment, taken from a table of discs.
//
// The points and the clip that callers pass are logical; PolyLine_Solid maps
// them onto the page, and everything below it works in page pixels.
#pragma once

#include "pixlist.h"
#include "windows.h"

struct _PDEV;

#define POLYLINE_WORK_POINTS 256   // points of a polyline copied into the PDEV
#define POLYLINE_DISC_RADII 50     // radii 0..49 have round ends
#define POLYLINE_DISC_ENTRIES (POLYLINE_DISC_RADII * (POLYLINE_DISC_RADII + 1) / 2)

// One segment of a one-pixel line, page pixels.
typedef struct PolySegment {
    SHORT x0;
    SHORT y0;
    SHORT x1;
    SHORT y1;
} PolySegment;

// The argument record of PolyLine_RoundDot.
typedef struct RoundDotArgs {
    struct _PDEV *pdev;
    WORD wRadius;               // 0..49
    const POINTS *lpCentre;
    const RECTL *clip;          // passed to the span callback
    GX_SpanCallback pfnSpan;    // ScanLine
} RoundDotArgs;

// A solid polyline of logical points with a width; the clip is logical.
// Returns 1.
LONG PolyLine_Solid(struct _PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth);
// A dashed polyline of logical points: lpDashes holds sDashCount lengths in
// pixels, drawn and skipped in turn, the first drawn. Each dash goes through
// PolyLine_Solid. Returns 1.
LONG PolyLine_Styled(struct _PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth,
                     const WORD *lpDashes, SHORT sDashCount);
// The first segment of two page points with a width. Returns 1.
LONG PolyLine_Segment(struct _PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth);
// A disc of the radius around the centre, row by row. Returns 1.
LONG PolyLine_RoundDot(RoundDotArgs *lpArgs);
// A one-pixel polyline of page points into the pixel list. Returns 1.
LONG PolyLine_Thin(struct _PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip);
// The pixels of one segment of a one-pixel line, its last point excluded.
void PolyLine_Horizontal(struct _PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip);
void PolyLine_Vertical(struct _PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip);
void PolyLine_Bresenham(struct _PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip);
// Adds a page pixel of a one-pixel line when it lies in the clip. Returns 1.
LONG PolyLine_PlotPixel(struct _PDEV *pdev, SHORT x, SHORT y, const RECTL *lprclClip);
// TRUE when left <= x < right and top <= y < bottom: the right and bottom
// edges lie outside, as for the spans of wide lines (a logical page's last
// column is right - 1; right is the next page's first).
BOOL PolyLine_PtInClip(const RECTL *lprclClip, POINTS pt);
