// Path stroking: DrvStrokePath walks the path into straight segments and
// draws them through the polyline writers when the clip is trivial or a
// rectangle, or pixel by pixel through per-row clip spans and a dash test
// when the clip is complex. Also the clip state of a stroke and its line
// style (the dash array in pixels).
#pragma once

#include "windows.h"
#include "winddi.h"

struct _PDEV;

// The kind of pixel a segment plotter hands to its callback.
#define LINE_PIXEL_STYLED 2

// The line attributes of the current stroke and its dash array.
typedef struct LineStyle {
    LINEATTRS saved;      // copy of the call's line attributes
    DWORD dwStyled;       // 1 while a dash array is built
    WORD wDashCount;      // entries of the dash array (even)
    WORD wPeriod;         // sum of all entries, pixels
    SHORT xOrigin;        // start of the segment being drawn; dash positions count from it
    SHORT yOrigin;
    WORD *lpDashes;       // pixels, drawn and skipped in turn, the first drawn
} LineStyle;

// One span of one row of a complex clip; further spans of the row chain on.
typedef struct ClipSpan {
    SHORT x1;             // first pixel
    SHORT y1;             // the row
    SHORT x2;             // last pixel (inclusive); -1 in an empty entry
    SHORT y2;             // row + 1
    struct ClipSpan *next;
} ClipSpan;

// The clip of the current stroke.
typedef struct ClipState {
    LONG alBounds[4];     // left, top, right, bottom; a pixel on right or bottom is inside
    DWORD dwComplex;      // 1 while the row table is in use
    DWORD dwChained;      // 1 when some row has more than one span
    ClipSpan *lpRows;     // one entry per row from top to bottom inclusive
} ClipState;

// The pixel callback of the segment plotters.
typedef BOOL (*LinePixelCallback)(struct _PDEV *pdev, SHORT x, SHORT y, DWORD dwColor, int iKind);

BOOL Path_Stroke(struct _PDEV *pdev, BRUSHOBJ *pbo, CLIPOBJ *pco, PATHOBJ *ppo, LINEATTRS *pla, MIX mix);

BOOL Clip_Begin(struct _PDEV *pdev, CLIPOBJ *pco);
BOOL Clip_BuildSpans(struct _PDEV *pdev, CLIPOBJ *pco);
BOOL Clip_AllocSpans(struct _PDEV *pdev, LONG lRows);
BOOL Clip_AddRect(struct _PDEV *pdev, LONG lLeft, LONG lTop, LONG lRight, LONG lBottom);
BOOL Clip_PointVisible(struct _PDEV *pdev, SHORT x, SHORT y);
void Clip_End(struct _PDEV *pdev);

BOOL Line_SetAttrs(struct _PDEV *pdev, const LINEATTRS *pla);
void Line_FreeStyle(struct _PDEV *pdev);
BOOL Line_StyleVisible(struct _PDEV *pdev, SHORT x, SHORT y, int iKind);
LONG Line_FloatToLong(FLOATL e);

typedef struct LineSegment {
    SHORT x0;
    SHORT y0;
    SHORT x1;
    SHORT y1;
} LineSegment;

BOOL Line_Draw(struct _PDEV *pdev, WORD wCount, const POINTS *lpPoints, LinePixelCallback pfnPixel);
void Line_Horizontal(struct _PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel);
void Line_Vertical(struct _PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel);
void Line_Bresenham(struct _PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel);
BOOL Line_PlotPixel(struct _PDEV *pdev, SHORT x, SHORT y, DWORD dwColor, int iKind);

// Forgets the stroke state (at every page start).
void Stroke_ResetPage(struct _PDEV *pdev);
