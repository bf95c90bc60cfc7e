// Path fill: all figures of a path become one vertex list, joined by bridge
// edges that are walked once forward and once back, and are filled by the
// polygon filler in one call.
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// ---- the vertex list ---------------------------------------------------------------------------

void Poly_Begin(PDEV *pdev, BOOL bInline, DWORD dwCapacity, const LONG *plBounds)
{
    VertexList *lpList = &pdev->vertexList;
    Poly_End(pdev);
    lpList->dwHeap = bInline ? 0 : 1;
    lpList->lpBuffer = bInline ? lpList->aInline : nullptr;
    lpList->dwCapacity = bInline ? dwCapacity : 0;
    lpList->dwCount = 0;
    memcpy(lpList->alBounds, plBounds, sizeof(lpList->alBounds));
}

// Heap mode: room for dwCapacity points, the points kept.
static BOOL Poly_Grow(PDEV *pdev, VertexList *lpList, DWORD dwCapacity)
{
    POINTS *lpNew = (POINTS *)LocalAlloc(LPTR, (SIZE_T)dwCapacity * sizeof(POINTS));
    if (lpNew == nullptr) {
        Trace("Poly: Could not allocate %lu points\n", (unsigned long)dwCapacity);
        DLCMF_LoseDrawing(pdev);
        return FALSE;
    }
    if (lpList->lpBuffer != nullptr) {
        memcpy(lpNew, lpList->lpBuffer, (size_t)lpList->dwCount * sizeof(POINTS));
        LocalFree(lpList->lpBuffer);
    }
    lpList->lpBuffer = lpNew;
    lpList->dwCapacity = dwCapacity;
    return TRUE;
}

BOOL Poly_MoveTo(PDEV *pdev, SHORT x, SHORT y)
{
    VertexList *lpList = &pdev->vertexList;
    if (lpList->dwHeap && lpList->lpBuffer == nullptr && !Poly_Grow(pdev, lpList, VERTEXLIST_GROW))
        return FALSE;
    if (lpList->dwCapacity < 1)
        return FALSE;
    lpList->lpBuffer[0].x = x;
    lpList->lpBuffer[0].y = y;
    lpList->dwCount = 1;
    return TRUE;
}

BOOL Poly_LineTo(PDEV *pdev, SHORT x, SHORT y)
{
    VertexList *lpList = &pdev->vertexList;
    if (lpList->dwHeap && lpList->dwCount + 1 > lpList->dwCapacity &&
        !Poly_Grow(pdev, lpList, lpList->dwCapacity + VERTEXLIST_GROW))
        return FALSE;
    if (lpList->dwCount + 1 > lpList->dwCapacity)
        return FALSE;
    lpList->lpBuffer[lpList->dwCount].x = x;
    lpList->lpBuffer[lpList->dwCount].y = y;
    lpList->dwCount++;
    return TRUE;
}

void Poly_End(PDEV *pdev)
{
    VertexList *lpList = &pdev->vertexList;
    if (lpList->dwHeap && lpList->lpBuffer != nullptr)
        LocalFree(lpList->lpBuffer);
    // Nothing points into the PDEV between fills (a reset copies it).
    lpList->lpBuffer = nullptr;
    lpList->dwHeap = 0;
    lpList->dwCapacity = 0;
    lpList->dwCount = 0;
}

BOOL Poly_Fill(PDEV *pdev, FLONG flOptions)
{
    // Spans drawn before stay in order before the polygon.
    Span_Flush(pdev);
    VertexList *lpList = &pdev->vertexList;
    if (lpList->dwCount == 0)
        return TRUE;
    DWORD n = lpList->dwCount;
    POINTS *lpPoints = lpList->lpBuffer;
    if (n > 1 && lpPoints[n - 1].x == lpPoints[0].x && lpPoints[n - 1].y == lpPoints[0].y)
        n--;
    if (n > GX_POLYGON_MAX_VERTICES)
        return FALSE;

    RECTL rclBounds = {lpList->alBounds[0], lpList->alBounds[1], lpList->alBounds[2], lpList->alBounds[3]};
    Page_MapRect(pdev, &rclBounds);
    // A point that would leave the 16-bit page range is not wrapped onto the page.
    for (DWORD i = 0; i < n; i++) {
        LONG x = lpPoints[i].x, y = lpPoints[i].y;
        LONG px = pdev->rotateFlag ? pdev->pageOriginX - y : pdev->pageOriginX + x;
        LONG py = pdev->rotateFlag ? pdev->pageOriginY + x : pdev->pageOriginY + y;
        if (px < -32768 || px > 32767 || py < -32768 || py > 32767) {
            Trace("Poly_Fill: vertex %ld,%ld lies beyond the page range\n", (long)x, (long)y);
            return FALSE;
        }
        Page_MapPoint(pdev, &lpPoints[i]);
    }
    PolygonFillArgs args;
    args.pdev = pdev;
    args.wCount = (WORD)n;
    args.lpVertices = lpPoints;
    args.lprclClip = &rclBounds;
    // The fill rule from GDI's options; how edges count, from the page.
    args.dwOptions = ((flOptions & FP_WINDINGMODE) ? GX_FILL_WINDING : 0) | (pdev->rotateFlag ? GX_FILL_TURNED : 0);
    args.pfnSpan = ScanLine;
    return GX_PolygonFill(&args) != 0;
}

// ---- the start-point stack ---------------------------------------------------------------------------

BOOL PointStack_Init(PDEV *pdev, DWORD dwFigures)
{
    PointStack *lpStack = &pdev->pointStack;
    PointStack_Free(pdev);
    if (dwFigures < 2)
        return TRUE;
    if (dwFigures > 0xFFFF)
        return FALSE;
    lpStack->lpTable = (POINTS *)LocalAlloc(LPTR, (SIZE_T)dwFigures * sizeof(POINTS));
    if (lpStack->lpTable == nullptr) {
        DLCMF_LoseDrawing(pdev);
        return FALSE;
    }
    lpStack->wCapacity = (WORD)dwFigures;
    lpStack->dwAllocated = 1;
    return TRUE;
}

BOOL PointStack_Push(PDEV *pdev, POINTS pt)
{
    PointStack *lpStack = &pdev->pointStack;
    if (lpStack->lpTable == nullptr || lpStack->wDepth >= lpStack->wCapacity)
        return FALSE;
    lpStack->lpTable[lpStack->wDepth++] = pt;
    return TRUE;
}

BOOL PointStack_Pop(PDEV *pdev, POINTS *ppt)
{
    PointStack *lpStack = &pdev->pointStack;
    if (lpStack->lpTable == nullptr || lpStack->wDepth == 0)
        return FALSE;
    *ppt = lpStack->lpTable[--lpStack->wDepth];
    return TRUE;
}

void PointStack_Free(PDEV *pdev)
{
    PointStack *lpStack = &pdev->pointStack;
    if (lpStack->dwAllocated && lpStack->lpTable != nullptr)
        LocalFree(lpStack->lpTable);
    memset(lpStack, 0, sizeof(*lpStack));
}

// ---- the path ------------------------------------------------------------------------------------

typedef struct PathCount {
    unsigned long long ullPoints;
    DWORD dwClosed;
    DWORD dwCurves;
} PathCount;

static BOOL Path_IsSkippedFigure(const PATHDATA *ppd)
{
    return (ppd->flags & PD_BEGINSUBPATH) && (ppd->flags & PD_CLOSEFIGURE) && ppd->count == 4 &&
           ppd->pptfx != nullptr && Path_IsDegenerateFigure(ppd->pptfx);
}

static BOOL Path_ClosesFigure(const PATHDATA *ppd)
{
    return (ppd->flags & PD_ENDSUBPATH) && (ppd->flags & PD_CLOSEFIGURE);
}

static void Path_Count(PATHOBJ *ppo, PathCount *lpCount)
{
    memset(lpCount, 0, sizeof(*lpCount));
    PATHOBJ_vEnumStart(ppo);
    BOOL bMore;
    do {
        PATHDATA pd;
        memset(&pd, 0, sizeof(pd));
        bMore = PATHOBJ_bEnum(ppo, &pd);
        if (pd.pptfx != nullptr && !Path_IsSkippedFigure(&pd))
            lpCount->ullPoints += pd.count;
        if (Path_ClosesFigure(&pd))
            lpCount->dwClosed++;
        if (pd.flags & PD_BEZIERS)
            lpCount->dwCurves++;
    } while (bMore);
}

// A path point in pixels; FALSE when it does not fit 16 bits.
static BOOL Path_Point(const POINTFIX *pptfx, POINTS *ppt)
{
    LONG x = pptfx->x >> 4;
    LONG y = pptfx->y >> 4;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
        return FALSE;
    ppt->x = (SHORT)x;
    ppt->y = (SHORT)y;
    return TRUE;
}

// Walks the path into the vertex list (steps of the fill after counting).
static BOOL Path_AddFigures(PDEV *pdev, PATHOBJ *ppo, DWORD dwClosed)
{
    VertexList *lpList = &pdev->vertexList;
    BOOL bFirstFigure = TRUE;
    POINTS ptStart = {0, 0};
    PATHOBJ_vEnumStart(ppo);
    BOOL bMore;
    do {
        PATHDATA pd;
        memset(&pd, 0, sizeof(pd));
        bMore = PATHOBJ_bEnum(ppo, &pd);
        if (pd.pptfx == nullptr || pd.count == 0 || Path_IsSkippedFigure(&pd))
            continue;
        ULONG i = 0;
        POINTS pt;
        if (pd.flags & PD_BEGINSUBPATH) {
            if (!Path_Point(&pd.pptfx[0], &pt))
                return FALSE;
            ptStart = pt;
            if (!(bFirstFigure ? Poly_MoveTo(pdev, pt.x, pt.y) : Poly_LineTo(pdev, pt.x, pt.y)))
                return FALSE;
            bFirstFigure = FALSE;
            i = 1;
        }
        for (; i < pd.count; i++) {
            if (!Path_Point(&pd.pptfx[i], &pt) || !Poly_LineTo(pdev, pt.x, pt.y))
                return FALSE;
        }
        if (Path_ClosesFigure(&pd)) {
            const POINTS *lpLast = &lpList->lpBuffer[lpList->dwCount - 1];
            if ((lpLast->x != ptStart.x || lpLast->y != ptStart.y) && !Poly_LineTo(pdev, ptStart.x, ptStart.y))
                return FALSE;
            if (dwClosed >= 2)
                PointStack_Push(pdev, ptStart);
        }
    } while (bMore);

    // Back along the bridges, last figure first.
    POINTS pt;
    while (PointStack_Pop(pdev, &pt))
        if (!Poly_LineTo(pdev, pt.x, pt.y))
            return FALSE;
    return TRUE;
}

BOOL Path_Fill(PDEV *pdev, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix, FLONG flOptions)
{
    RECTL rclClip;
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        Page_GetCellRect(pdev, &rclClip);
    } else if (pco->iDComplexity == DC_RECT) {
        Fill_CellRect(pdev, &pco->rclBounds, &rclClip);
    } else {
        // The engine fills under a complex clip.
        return FALSE;
    }
    if (ppo == nullptr)
        return FALSE;
    LONG xOrigin = pptlBrushOrg != nullptr ? pptlBrushOrg->x : 0;
    LONG yOrigin = pptlBrushOrg != nullptr ? pptlBrushOrg->y : 0;
    if (!Brush_Select(pdev, pbo, mix, xOrigin, yOrigin))
        return FALSE;

    PathCount count;
    Path_Count(ppo, &count);
    unsigned long long ullTotal = count.ullPoints + 2ull * count.dwClosed;
    if (ullTotal > GX_POLYGON_MAX_VERTICES) {
        // Too large for the filler: the engine fills it.
        Trace("Path_Fill: %llu points\n", ullTotal);
        return FALSE;
    }
    LONG alBounds[4] = {rclClip.left, rclClip.top, rclClip.right, rclClip.bottom};
    Poly_Begin(pdev, count.dwCurves == 0 && ullTotal <= VERTEXLIST_INLINE, (DWORD)ullTotal, alBounds);
    BOOL bResult = PointStack_Init(pdev, count.dwClosed) && Path_AddFigures(pdev, ppo, count.dwClosed) &&
                   Poly_Fill(pdev, flOptions);
    PointStack_Free(pdev);
    Poly_End(pdev);
    return bResult;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo,
                                                     POINTL *pptlBrushOrg, MIX mix, FLONG flOptions)
{
    BOOL bResult;
    PDEV *pdev = Fill_Prologue(pso, &bResult);
    if (pdev == nullptr)
        return bResult;
    pdev->fillCounters.ulFill++;
    return PDEV_DrawResult(pso, Path_Fill(pdev, ppo, pco, pbo, pptlBrushOrg, mix, flOptions));
}
