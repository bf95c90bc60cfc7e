// Path stroking: DrvStrokePath, the clip of a stroke (its bounds, and for a
// complex clip a table of spans per row), the line style with its dash array
// in pixels, and the segment plotters of the per-pixel route.
#include <cmath>
#include <cstring>

#include "bandstore.h"
#include "clip.h"
#include "pdev.h"
#include "trace.h"

// ---- the clip ---------------------------------------------------------------------------------------

enum { CLIP_LEFT, CLIP_TOP, CLIP_RIGHT, CLIP_BOTTOM };

// Bounds are inclusive here, so top 10 and bottom 19 give 10 rows.
static LONG Clip_RowCount(const ClipState *lpClip)
{
    return lpClip->alBounds[CLIP_BOTTOM] - lpClip->alBounds[CLIP_TOP] + 1;
}

BOOL Clip_Begin(PDEV *pdev, CLIPOBJ *pco)
{
    ClipState *lpClip = &pdev->clipState;
    lpClip->dwComplex = 0;
    // No clip, or a trivial one, uses bounds from 0, 0 to the cell rectangle's right and bottom,
    // which Clip_PointVisible checks inclusively.
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        RECTL rclCell;
        Page_GetCellRect(pdev, &rclCell);
        lpClip->alBounds[CLIP_LEFT] = 0;
        lpClip->alBounds[CLIP_TOP] = 0;
        lpClip->alBounds[CLIP_RIGHT] = rclCell.right;
        lpClip->alBounds[CLIP_BOTTOM] = rclCell.bottom;
        return TRUE;
    }
    // Any other complexity is refused, and Path_Stroke then reports failure.
    if (pco->iDComplexity != DC_RECT && pco->iDComplexity != DC_COMPLEX) {
        Trace("Clip_Begin: clip complexity %d\n", (int)pco->iDComplexity);
        return FALSE;
    }
    // Bounds are cut to 16 bits through Fill_Cut16; a rectangle clip needs nothing more.
    lpClip->alBounds[CLIP_LEFT] = Fill_Cut16(pco->rclBounds.left);
    lpClip->alBounds[CLIP_TOP] = Fill_Cut16(pco->rclBounds.top);
    lpClip->alBounds[CLIP_RIGHT] = Fill_Cut16(pco->rclBounds.right);
    lpClip->alBounds[CLIP_BOTTOM] = Fill_Cut16(pco->rclBounds.bottom);
    if (pco->iDComplexity == DC_RECT)
        return TRUE;
    return Clip_BuildSpans(pdev, pco);
}

BOOL Clip_AllocSpans(PDEV *pdev, LONG lRows)
{
    ClipState *lpClip = &pdev->clipState;
    lpClip->dwChained = 0;
    lpClip->lpRows = (ClipSpan *)LocalAlloc(LPTR, (SIZE_T)lRows * sizeof(ClipSpan));
    if (lpClip->lpRows == nullptr) {
        Trace("Clip_AllocSpans: no memory for %ld rows\n", (long)lRows);
        DLCMF_LoseDrawing(pdev);
        return FALSE;
    }
    // There is one head entry per row; later rectangles on the same row chain behind it.
    for (LONG i = 0; i < lRows; i++) {
        // An empty entry lets no pixel through.
        lpClip->lpRows[i].x1 = 1;
        lpClip->lpRows[i].y1 = 1;
        // An x2 of -1 is the mark Clip_AddRect tests for an unused head, and x1 of 1 above it
        // matches no x.
        lpClip->lpRows[i].x2 = -1;
        lpClip->lpRows[i].y2 = -1;
        lpClip->lpRows[i].next = nullptr;
    }
    return TRUE;
}

BOOL Clip_BuildSpans(PDEV *pdev, CLIPOBJ *pco)
{
    ClipState *lpClip = &pdev->clipState;
    LONG lRows = Clip_RowCount(lpClip);
    if (lRows <= 0) {
        // Bounds without rows: no pixel passes them.
        lpClip->dwChained = 0;
        lpClip->lpRows = nullptr;
        lpClip->dwComplex = 1;
        return TRUE;
    }
    // On failure dwComplex stays 0; Path_Stroke then stops, and its Clip_End frees the rows built
    // so far.
    if (!Clip_AllocSpans(pdev, lRows))
        return FALSE;
    // A clip that cannot be built whole is left to the engine.
    if (!Clip_ForEachRect(pco, pco->rclBounds, [&](const RECTL &rcl) -> BOOL {
            return Clip_AddRect(pdev, rcl.left, rcl.top, rcl.right, rcl.bottom);
        }))
        return FALSE;
    lpClip->dwComplex = 1;
    return TRUE;
}

BOOL Clip_AddRect(PDEV *pdev, LONG lLeft, LONG lTop, LONG lRight, LONG lBottom)
{
    ClipState *lpClip = &pdev->clipState;
    // With no table (bounds without rows) there is nothing to record.
    if (lpClip->lpRows == nullptr)
        return TRUE;
    // Rows outside the table have no entry.
    LONG lFirst = lTop > lpClip->alBounds[CLIP_TOP] ? lTop : lpClip->alBounds[CLIP_TOP];
    // The rectangle's right and bottom are exclusive and the spans are inclusive, so rectangle 10,
    // 5, 20, 8 under top 0 fills rows 5, 6 and 7 with x 10..19.
    LONG lLast = lBottom - 1 < lpClip->alBounds[CLIP_BOTTOM] ? lBottom - 1 : lpClip->alBounds[CLIP_BOTTOM];
    SHORT x1 = Fill_Cut16(lLeft);
    SHORT x2 = Fill_Cut16(lRight - 1);
    for (LONG y = lFirst; y <= lLast; y++) {
        ClipSpan *lpEntry = &lpClip->lpRows[y - lpClip->alBounds[CLIP_TOP]];
        // Each span covers rows y to y + 1, so the row test in Clip_PointVisible holds for row y.
        ClipSpan span = {x1, (SHORT)y, x2, Fill_Cut16(y + 1), nullptr};
        // A head still marked empty takes the first rectangle of its row. Later rectangles are
        // appended as heap nodes, and dwChained tells Clip_End to free them.
        if (lpEntry->x2 == -1) {
            *lpEntry = span;
            continue;
        }
        ClipSpan *lpNode = (ClipSpan *)LocalAlloc(LPTR, sizeof(ClipSpan));
        if (lpNode == nullptr) {
            Trace("Clip_AddRect: no memory for row %ld\n", (long)y);
            DLCMF_LoseDrawing(pdev);
            return FALSE;
        }
        *lpNode = span;
        while (lpEntry->next != nullptr)
            lpEntry = lpEntry->next;
        lpEntry->next = lpNode;
        lpClip->dwChained = 1;
    }
    return TRUE;
}

BOOL Clip_PointVisible(PDEV *pdev, SHORT x, SHORT y)
{
    const ClipState *lpClip = &pdev->clipState;
    // The bounds are inclusive on all four sides.
    if (x < lpClip->alBounds[CLIP_LEFT] || x > lpClip->alBounds[CLIP_RIGHT] || y < lpClip->alBounds[CLIP_TOP] ||
        y > lpClip->alBounds[CLIP_BOTTOM])
        return FALSE;
    if (!lpClip->dwComplex)
        return TRUE;
    // A complex clip without a table lets no pixel through.
    if (lpClip->lpRows == nullptr)
        return FALSE;
    for (const ClipSpan *lpSpan = &lpClip->lpRows[y - lpClip->alBounds[CLIP_TOP]]; lpSpan != nullptr;
         lpSpan = lpSpan->next)
        if (lpSpan->x1 <= x && x <= lpSpan->x2 && lpSpan->y1 <= y && y <= lpSpan->y2)
            return TRUE;
    return FALSE;
}

void Clip_End(PDEV *pdev)
{
    ClipState *lpClip = &pdev->clipState;
    lpClip->dwComplex = 0;
    if (lpClip->lpRows != nullptr) {
        // Chains exist only when dwChained is set, but the head array is freed in any case. lpRows
        // is left null, so a second call frees nothing.
        if (lpClip->dwChained) {
            LONG lRows = Clip_RowCount(lpClip);
            for (LONG i = 0; i < lRows; i++) {
                ClipSpan *lpNode = lpClip->lpRows[i].next;
                while (lpNode != nullptr) {
                    ClipSpan *lpNext = lpNode->next;
                    LocalFree(lpNode);
                    lpNode = lpNext;
                }
            }
        }
        LocalFree(lpClip->lpRows);
        lpClip->lpRows = nullptr;
    }
    lpClip->dwChained = 0;
}

// ---- the line style ---------------------------------------------------------------------------------

LONG Line_FloatToLong(FLOATL e)
{
    // NaN gives 0 and values beyond LONG saturate. Other values truncate toward zero, so 2.9 gives
    // 2 and -1.5 gives -1.
    if (std::isnan(e))
        return 0;
    if (e >= 2147483647.0f)
        return 2147483647L;
    if (e <= -2147483648.0f)
        return -2147483647L - 1;
    return (LONG)e;
}

// The dash array of a styled cosmetic line: style units of 1/25 inch in
// pixels. Nothing is built (the line is drawn solid) when it cannot be.
static void Line_BuildDashes(PDEV *pdev, const LINEATTRS *pla)
{
    LineStyle *lpStyle = &pdev->lineStyle;
    // This is pixels per style unit; 600 dpi gives 24.
    LONG lUnit = DevMode_Public(&pdev->devmode)->dmPrintQuality / 25;
    ULONG cStyle = pla->cstyle;
    // The dash count must fit the polyline writer's signed 16-bit count.
    if (cStyle > 0x7FFE) {
        Trace("Line_SetAttrs: %lu style entries\n", (unsigned long)cStyle);
        return;
    }
    // An odd count is padded to even by repeating the last entry, so entries pair up as drawn and
    // skipped. Style 3, 1, 2 at 600 dpi becomes 72, 24, 48, 48 with period 192.
    WORD wCount = (WORD)(cStyle + (cStyle & 1));
    WORD *lpDashes = (WORD *)LocalAlloc(LPTR, (SIZE_T)wCount * sizeof(WORD));
    if (lpDashes == nullptr) {
        Trace("Line_SetAttrs: no memory for %u dashes\n", (unsigned)wCount);
        DLCMF_LoseDrawing(pdev);
        return;
    }
    for (ULONG i = 0; i < cStyle; i++)
        lpDashes[i] = (WORD)((WORD)pla->pstyle[i].l * lUnit);
    if (cStyle & 1)
        lpDashes[cStyle] = lpDashes[cStyle - 1];
    WORD wPeriod = 0;
    for (WORD i = 0; i < wCount; i++)
        wPeriod = (WORD)(wPeriod + lpDashes[i]);
    if (pla->fl & LA_STARTGAP) {
        // Entry 0 is always drawn: a style that starts with a gap swaps its pairs.
        for (WORD i = 0; i + 1 < wCount; i += 2) {
            // The pattern 72, 24, 48, 48 becomes 24, 72, 48, 48, and the period is unchanged.
            WORD t = lpDashes[i];
            lpDashes[i] = lpDashes[i + 1];
            lpDashes[i + 1] = t;
        }
    }
    if (wPeriod == 0) {
        // A pattern with no length would never move on: the line is solid.
        LocalFree(lpDashes);
        return;
    }
    // Only a built pattern sets dwStyled; otherwise it stays 0 from Line_SetAttrs and the line is
    // drawn solid.
    lpStyle->lpDashes = lpDashes;
    lpStyle->wDashCount = wCount;
    lpStyle->wPeriod = wPeriod;
    lpStyle->dwStyled = 1;
}

BOOL Line_SetAttrs(PDEV *pdev, const LINEATTRS *pla)
{
    LineStyle *lpStyle = &pdev->lineStyle;
    // This is cleared first so that a previous stroke's pattern never carries over.
    lpStyle->dwStyled = 0;
    if (pla == nullptr)
        return FALSE;
    BOOL bResult = TRUE;
    // A geometric line wider than one pixel returns FALSE, so Path_Stroke draws nothing and
    // reports failure.
    if (pla->fl & LA_GEOMETRIC) {
        // Only geometric lines of one pixel are drawn here, without dashes.
        if (Line_FloatToLong(pla->elWidth.e) > 1)
            bResult = FALSE;
        else
            Trace("---------iJoin=%d, iEndCap=%d, eMiterLimit=%d, elWidth=%d---------\n", (int)pla->iJoin,
                  (int)pla->iEndCap, (int)Line_FloatToLong(pla->eMiterLimit), (int)Line_FloatToLong(pla->elWidth.e));
    } else if (pla->cstyle > 0 && pla->pstyle != nullptr && !(pla->fl & LA_ALTERNATE)) {
        // Only cosmetic lines with a style array and without LA_ALTERNATE get a dash pattern.
        Line_BuildDashes(pdev, pla);
    }
    // The attributes are kept even when refused; Line_Draw reads the geometric flag and the width
    // from this copy.
    memcpy(&lpStyle->saved, pla, sizeof(lpStyle->saved));
    return bResult;
}

void Line_FreeStyle(PDEV *pdev)
{
    LineStyle *lpStyle = &pdev->lineStyle;
    LocalFree(lpStyle->lpDashes);
    lpStyle->lpDashes = nullptr;
    lpStyle->dwStyled = 0;
}

BOOL Line_StyleVisible(PDEV *pdev, SHORT x, SHORT y, int iKind)
{
    const LineStyle *lpStyle = &pdev->lineStyle;
    // Only styled-kind pixels of a built pattern are tested; every other pixel is visible.
    if (!lpStyle->dwStyled || iKind != LINE_PIXEL_STYLED || lpStyle->wPeriod == 0 || lpStyle->lpDashes == nullptr)
        return TRUE;
    // The position along the segment is the larger of the x and y distances from the segment's
    // start, taken modulo the period. Line_Draw sets the start for each segment, so each segment
    // restarts the pattern.
    LONG dx = (LONG)x - lpStyle->xOrigin;
    LONG dy = (LONG)y - lpStyle->yOrigin;
    WORD wDx = (WORD)(dx < 0 ? -dx : dx);
    WORD wDy = (WORD)(dy < 0 ? -dy : dy);
    WORD wPos = (WORD)((wDx > wDy ? wDx : wDy) % lpStyle->wPeriod);
    BOOL bVisible = TRUE;
    // Even entries are drawn and odd ones skipped. With 72, 24, 48, 48, position 100 passes 72 and
    // 24 and lands in the third entry with 4 left, so it is drawn.
    for (WORD i = 0; i < lpStyle->wDashCount; i++) {
        // A position equal to a dash's length still belongs to it.
        if (wPos <= lpStyle->lpDashes[i])
            break;
        wPos = (WORD)(wPos - lpStyle->lpDashes[i]);
        bVisible = !bVisible;
    }
    return bVisible;
}

// ---- segments pixel by pixel ---------------------------------------------------------------------------

BOOL Line_PlotPixel(PDEV *pdev, SHORT x, SHORT y, DWORD dwColor, int iKind)
{
    // The clip is tested before the style, and a pixel failing either test is not drawn.
    if (!Clip_PointVisible(pdev, x, y) || !Line_StyleVisible(pdev, x, y, iKind))
        return FALSE;
    GX_PutPixel(pdev, x, y, dwColor, &pdev->drawState);
    return TRUE;
}

void Line_Horizontal(PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel)
{
    DWORD dwColor = pdev->currentBrush.dwBrushValue;
    // The end point is excluded, so a point shared by joined segments is plotted once, and a
    // segment of one point plots nothing.
    LONG lStep = lpSeg->x1 > lpSeg->x0 ? 1 : -1;
    for (LONG x = lpSeg->x0; x != lpSeg->x1; x += lStep)
        pfnPixel(pdev, (SHORT)x, lpSeg->y0, dwColor, LINE_PIXEL_STYLED);
}

void Line_Vertical(PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel)
{
    DWORD dwColor = pdev->currentBrush.dwBrushValue;
    LONG lStep = lpSeg->y1 > lpSeg->y0 ? 1 : -1;
    for (LONG y = lpSeg->y0; y != lpSeg->y1; y += lStep)
        pfnPixel(pdev, lpSeg->x0, (SHORT)y, dwColor, LINE_PIXEL_STYLED);
}

void Line_Bresenham(PDEV *pdev, const LineSegment *lpSeg, LinePixelCallback pfnPixel)
{
    DWORD dwColor = pdev->currentBrush.dwBrushValue;
    LONG dx = (LONG)lpSeg->x1 - lpSeg->x0;
    LONG dy = (LONG)lpSeg->y1 - lpSeg->y0;
    LONG adx = dx < 0 ? -dx : dx;
    LONG ady = dy < 0 ? -dy : dy;
    LONG x = lpSeg->x0;
    LONG y = lpSeg->y0;
    // In the x-major case y steps once the error reaches 0. From 0, 0 to 4, 2 the error starts at
    // -4 and the pixels are 0,0, 1,1, 2,1 and 3,2; the end point is left out.
    if (ady < adx) {
        LONG lYStep = lpSeg->y1 > lpSeg->y0 ? 1 : -1;
        LONG lXStep = lpSeg->x1 > lpSeg->x0 ? 1 : -1;
        LONG err = -adx;
        for (; x != lpSeg->x1; x += lXStep) {
            if (err >= 0) {
                y += lYStep;
                err += 2 * (ady - adx);
            } else {
                err += 2 * ady;
            }
            pfnPixel(pdev, (SHORT)x, (SHORT)y, dwColor, LINE_PIXEL_STYLED);
        }
    } else {
        // Also the exact diagonal.
        LONG lXStep = lpSeg->x1 > lpSeg->x0 ? 1 : -1;
        LONG lYStep = lpSeg->y1 > lpSeg->y0 ? 1 : -1;
        // From 0, 0 to 3, 3 this plots 0,0, 1,1 and 2,2.
        LONG err = -ady;
        for (; y != lpSeg->y1; y += lYStep) {
            if (err >= 0) {
                x += lXStep;
                err += 2 * (adx - ady);
            } else {
                err += 2 * adx;
            }
            pfnPixel(pdev, (SHORT)x, (SHORT)y, dwColor, LINE_PIXEL_STYLED);
        }
    }
}

BOOL Line_Draw(PDEV *pdev, WORD wCount, const POINTS *lpPoints, LinePixelCallback pfnPixel)
{
    LineStyle *lpStyle = &pdev->lineStyle;
    const ClipState *lpClip = &pdev->clipState;
    if (lpClip->dwComplex) {
        // Pixel by pixel through the clip's rows; no widening, for the rest
        // of the logical page.
        if (pdev->polylineSize != 1)
            pdev->polylineSize = 1;
        // Each segment is drawn alone, with the dash pattern started at its first point.
        for (WORD i = 0; i + 1 < wCount; i++) {
            LineSegment seg = {lpPoints[i].x, lpPoints[i].y, lpPoints[i + 1].x, lpPoints[i + 1].y};
            lpStyle->xOrigin = seg.x0;
            lpStyle->yOrigin = seg.y0;
            if (seg.y0 == seg.y1)
                Line_Horizontal(pdev, &seg, pfnPixel);
            else if (seg.x0 == seg.x1)
                Line_Vertical(pdev, &seg, pfnPixel);
            else
                Line_Bresenham(pdev, &seg, pfnPixel);
        }
        return TRUE;
    }
    // Without a complex clip, the clip's bounds go to the polyline writers and pfnPixel is not
    // used.
    RECTL rclBounds = {lpClip->alBounds[CLIP_LEFT], lpClip->alBounds[CLIP_TOP], lpClip->alBounds[CLIP_RIGHT],
                       lpClip->alBounds[CLIP_BOTTOM]};
    if (lpStyle->saved.fl & LA_GEOMETRIC) {
        LONG lWidth = Line_FloatToLong(lpStyle->saved.elWidth.e);
        // A negative width is no wider than a pixel.
        PolyLine_Solid(pdev, wCount, lpPoints, &rclBounds, (WORD)(lWidth < 0 ? 0 : lWidth));
    } else if (lpStyle->dwStyled) {
        // A cosmetic line is one pixel wide and is dashed when Line_SetAttrs built a pattern.
        PolyLine_Styled(pdev, wCount, lpPoints, &rclBounds, 1, lpStyle->lpDashes, (SHORT)lpStyle->wDashCount);
    } else {
        PolyLine_Solid(pdev, wCount, lpPoints, &rclBounds, 1);
    }
    return TRUE;
}

// ---- the path -----------------------------------------------------------------------------------------

// A path point in pixels (28.4 fixed point shifted right by 4).
static POINTS Stroke_Point(const POINTFIX *pptfx)
{
    POINTS pt;
    // The fraction is dropped, so 53 (3 and 5/16) gives 3.
    pt.x = (SHORT)(pptfx->x >> 4);
    pt.y = (SHORT)(pptfx->y >> 4);
    return pt;
}

static BOOL Stroke_Fits16(LONG l)
{
    return l >= -32768 && l <= 32767;
}

// Whether every point of the path is a 16-bit pixel on the logical page and
// stays one once placed on the sheet. A path that is not, the engine strokes.
static BOOL Stroke_PathFits(const PDEV *pdev, PATHOBJ *ppo)
{
    PATHOBJ_vEnumStart(ppo);
    BOOL bMore;
    do {
        PATHDATA pd;
        memset(&pd, 0, sizeof(pd));
        bMore = PATHOBJ_bEnum(ppo, &pd);
        for (ULONG i = 0; pd.pptfx != nullptr && i < pd.count; i++) {
            LONG x = pd.pptfx[i].x >> 4;
            LONG y = pd.pptfx[i].y >> 4;
            // A rotated page is placed as in FlushVerticalLine: page x is originX - y and page y
            // is originY + x.
            LONG px = pdev->rotateFlag ? pdev->pageOriginX - y : pdev->pageOriginX + x;
            LONG py = pdev->rotateFlag ? pdev->pageOriginY + x : pdev->pageOriginY + y;
            if (!Stroke_Fits16(x) || !Stroke_Fits16(y) || !Stroke_Fits16(px) || !Stroke_Fits16(py)) {
                Trace("Path_Stroke: point %ld,%ld lies beyond the page range\n", (long)x, (long)y);
                return FALSE;
            }
        }
    } while (bMore);
    return TRUE;
}

// Walks the path and draws its segments.
static void Stroke_Figures(PDEV *pdev, PATHOBJ *ppo)
{
    // Start and current point persist across records, because a figure may continue in the next
    // record from PATHOBJ_bEnum.
    POINTS ptStart = {0, 0};
    POINTS ptCurrent = {0, 0};
    BOOL bCurrent = FALSE;
    PATHOBJ_vEnumStart(ppo);
    BOOL bMore;
    do {
        PATHDATA pd;
        memset(&pd, 0, sizeof(pd));
        bMore = PATHOBJ_bEnum(ppo, &pd);
        ULONG cPoints = pd.pptfx != nullptr ? pd.count : 0;
        ULONG i = 0;
        if ((pd.flags & PD_BEGINSUBPATH) && cPoints > 0) {
            // A closed figure of four equal points draws nothing.
            if (cPoints == 4 && (pd.flags & PD_CLOSEFIGURE) && Path_IsDegenerateFigure(pd.pptfx))
                continue;
            ptStart = ptCurrent = Stroke_Point(&pd.pptfx[0]);
            bCurrent = TRUE;
            i = 1;
        } else if (!bCurrent && cPoints > 0) {
            // A path that does not begin with a figure start begins at its first point.
            ptStart = ptCurrent = Stroke_Point(&pd.pptfx[0]);
            bCurrent = TRUE;
            i = 1;
        }
        for (; i < cPoints; i++) {
            // Each segment goes to Line_Draw alone, so a dash pattern restarts at every vertex.
            POINTS aSeg[2] = {ptCurrent, Stroke_Point(&pd.pptfx[i])};
            Line_Draw(pdev, 2, aSeg, Line_PlotPixel);
            ptCurrent = aSeg[1];
        }
        // A closed figure that is not already back at its start gets a closing segment.
        if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE) && bCurrent &&
            (ptCurrent.x != ptStart.x || ptCurrent.y != ptStart.y)) {
            POINTS aSeg[2] = {ptCurrent, ptStart};
            Line_Draw(pdev, 2, aSeg, Line_PlotPixel);
            ptCurrent = ptStart;
        }
    } while (bMore);
}

BOOL Path_Stroke(PDEV *pdev, BRUSHOBJ *pbo, CLIPOBJ *pco, PATHOBJ *ppo, LINEATTRS *pla, MIX mix)
{
    // The checks run in order and stop at the first failure, and the path's range is checked
    // before a brush is chosen. The cleanup below runs whatever failed, releasing a part-built
    // clip table or dash array.
    BOOL bResult = FALSE;
    if (ppo != nullptr && Stroke_PathFits(pdev, ppo) && Brush_Select(pdev, pbo, mix, 0, 0) &&
        Clip_Begin(pdev, pco) && Line_SetAttrs(pdev, pla)) {
        Stroke_Figures(pdev, ppo);
        bResult = TRUE;
    }
    // The stroke's pixels go out before the call returns.
    Clip_End(pdev);
    Line_FreeStyle(pdev);
    GX_FlushPixels(pdev);
    return bResult;
}

void Stroke_ResetPage(PDEV *pdev)
{
    // The clip and style are freed before being zeroed, so their allocations are released rather
    // than dropped.
    Clip_End(pdev);
    Line_FreeStyle(pdev);
    memset(&pdev->lineStyle, 0, sizeof(pdev->lineStyle));
    memset(&pdev->clipState, 0, sizeof(pdev->clipState));
    pdev->thinLineColour = 0;
}

// ---- the hook ---------------------------------------------------------------------------------------------

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                                       BRUSHOBJ *pbo, POINTL *pptlBrushOrg, LINEATTRS *plineattrs,
                                                       MIX mix)
{
    (void)pxo, (void)pptlBrushOrg; // lines draw their brush from the origin 0, 0
    BOOL bResult;
    // With no PDEV, the result Fill_Prologue gives is returned as it stands.
    PDEV *pdev = Fill_Prologue(pso, &bResult);
    if (pdev == nullptr)
        return bResult;
    pdev->fillCounters.ulStroke++;
    return PDEV_DrawResult(pso, Path_Stroke(pdev, pbo, pco, ppo, plineattrs, mix));
}
