// Polylines: one-pixel lines into the pixel list, wide lines as rows of
// spans with round ends, and dashed lines cut into solid dashes.
#include <cmath>
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// ---- the disc table ------------------------------------------------------------------------------

namespace {

struct DiscRows {
    BYTE ab[POLYLINE_DISC_ENTRIES];
};

// Half-widths by the midpoint circle rule: while x <= y, the row at
// distance y is at least x wide and the row at distance x at least y.
constexpr DiscRows PolyLine_BuildDiscs()
{
    DiscRows t = {};
    for (int r = 0; r < POLYLINE_DISC_RADII; r++) {
        int aHalf[POLYLINE_DISC_RADII] = {};
        int x = 0, y = r, e = 1 - r;
        while (x <= y) {
            if (aHalf[y] < x)
                aHalf[y] = x;
            if (aHalf[x] < y)
                aHalf[x] = y;
            x++;
            if (e < 0) {
                e += 2 * x + 1;
            } else {
                y--;
                e += 2 * (x - y) + 1;
            }
        }
        // Two rows of the printer's disc shapes are a pixel narrower.
        if (r == 4)
            aHalf[3] = 2;
        if (r == 11)
            aHalf[8] = 7;
        for (int i = 0; i <= r; i++)
            t.ab[r * (r + 1) / 2 + i] = (BYTE)aHalf[r - i];
    }
    return t;
}

constexpr DiscRows s_discs = PolyLine_BuildDiscs();

// Half-widths of the discs of radius r: h(r, i) for i = 0..r.
constexpr const BYTE *PolyLine_DiscRow(LONG r)
{
    return s_discs.ab + r * (r + 1) / 2;
}
static_assert(s_discs.ab[4 * 5 / 2 + 1] == 2 && s_discs.ab[11 * 12 / 2 + 3] == 7, "disc exceptions");
static_assert(s_discs.ab[49 * 50 / 2] == 6 && s_discs.ab[49 * 50 / 2 + 49] == 49, "disc of radius 49");

} // namespace

// ---- rows of spans ----------------------------------------------------------------------------------

// One row {x1, x2} of page row y through the span callback. Rows outside
// the clip are left out here, before y is held in 16 bits.
static void PolyLine_Row(PDEV *pdev, GX_SpanCallback pfnSpan, const RECTL *lprclClip, LONG y, LONG x1, LONG x2)
{
    if (lprclClip != nullptr && (y < lprclClip->top || y >= lprclClip->bottom))
        return;
    if (y < -32768 || y > 32767)
        return;
    GXSpan aEntries[2];
    aEntries[0].x1 = 0;
    aEntries[0].x2 = (SHORT)y;
    aEntries[1].x1 = Fill_Cut16(x1);
    aEntries[1].x2 = Fill_Cut16(x2);
    ScanlineArgs args;
    args.pdev = pdev;
    args.wVertical = 0;
    args.wCount = 2;
    args.lpEntries = aEntries;
    args.lprclClip = lprclClip;
    pfnSpan(&args);
}

LONG PolyLine_RoundDot(RoundDotArgs *lpArgs)
{
    LONG r = lpArgs->wRadius < POLYLINE_DISC_RADII ? lpArgs->wRadius : POLYLINE_DISC_RADII - 1;
    const BYTE *h = PolyLine_DiscRow(r);
    LONG cx = lpArgs->lpCentre->x;
    LONG cy = lpArgs->lpCentre->y;
    for (LONG i = 0; i <= r; i++)
        PolyLine_Row(lpArgs->pdev, lpArgs->pfnSpan, lpArgs->clip, cy - r + i, cx - h[i], cx + h[i] + 1);
    for (LONG k = 1; k <= r; k++)
        PolyLine_Row(lpArgs->pdev, lpArgs->pfnSpan, lpArgs->clip, cy + k, cx - h[r - k], cx + h[r - k] + 1);
    return 1;
}

// ---- wide segments ------------------------------------------------------------------------------------

typedef struct PolyCorner {
    double x;
    double y;
} PolyCorner;

// A corner coordinate taken rounded up.
static LONG PolyLine_Round(double v)
{
    return (LONG)GX_RoundUp(v);
}

// How many values GX_WalkEdge writes for an edge (y values as passed).
static LONG PolyLine_WalkCount(double y0, double y1)
{
    if (y1 - y0 == 0)
        return 1;
    double yHigh = y0 > y1 ? y0 : y1;
    double yLow = y0 > y1 ? y1 : y0;
    LONG ya = (LONG)GX_RoundDown(yHigh);
    LONG yb = (LONG)GX_RoundDown(yLow);
    return ya < yb ? 0 : ya - yb + 1;
}

// The x values of a chain of two edges, top down, one per row from the
// top corner's row. The array is made long enough for whatever the walks
// write; the caller reads only its first N values.
static SHORT *PolyLine_WalkChain(const PolyCorner *lpTop, const PolyCorner *lpMiddle, const PolyCorner *lpBottom,
                                 LONG lRows, BYTE bTakeMax)
{
    LONG lTop = PolyLine_Round(lpTop->y);
    LONG lSecond = PolyLine_Round(lpMiddle->y) - lTop;
    LONG lFirstCount = PolyLine_WalkCount(-lpTop->y, -lpMiddle->y);
    LONG lSecondCount = PolyLine_WalkCount(-lpMiddle->y, -lpBottom->y);
    LONG lCapacity = lRows;
    if (lFirstCount > lCapacity)
        lCapacity = lFirstCount;
    if (lSecond + lSecondCount > lCapacity)
        lCapacity = lSecond + lSecondCount;
    SHORT *lpValues = (SHORT *)LocalAlloc(LPTR, (SIZE_T)lCapacity * sizeof(SHORT));
    if (lpValues == nullptr)
        return nullptr;
    GX_WalkEdge(lpTop->x, -lpTop->y, lpMiddle->x, -lpMiddle->y, lpValues, 0, bTakeMax);
    GX_WalkEdge(lpMiddle->x, -lpMiddle->y, lpBottom->x, -lpBottom->y, lpValues + lSecond, 0, bTakeMax);
    return lpValues;
}

LONG PolyLine_Segment(PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth)
{
    (void)wCount; // always a pair
    if (wWidth < 2)
        return PolyLine_Thin(pdev, 2, lpPoints, lprclClip);

    POINTS p0 = lpPoints[0];
    POINTS p1 = lpPoints[1];
    WORD wRadius = (WORD)(wWidth / 2);
    if (wRadius < POLYLINE_DISC_RADII) {
        RoundDotArgs dot = {pdev, wRadius, &p0, lprclClip, ScanLine};
        PolyLine_RoundDot(&dot);
        dot.lpCentre = &p1;
        PolyLine_RoundDot(&dot);
    }
    if (p0.y > p1.y) {
        POINTS t = p0;
        p0 = p1;
        p1 = t;
    }
    LONG dx = (LONG)p1.x - p0.x;
    LONG dy = (LONG)p1.y - p0.y;
    double len = std::sqrt((double)dx * dx + (double)dy * dy);
    if (len == 0)
        return 1;

    double ox = (double)wWidth * dy * 0.5 / len;
    double oy = -(double)wWidth * dx * 0.5 / len;
    PolyCorner a = {p0.x + ox, p0.y + oy};
    PolyCorner b = {p1.x + ox, p1.y + oy};
    PolyCorner c = {p1.x - ox, p1.y - oy};
    PolyCorner d = {p0.x - ox, p0.y - oy};

    if (dx == 0) {
        for (LONG y = PolyLine_Round(d.y); y <= PolyLine_Round(c.y); y++)
            PolyLine_Row(pdev, ScanLine, lprclClip, y, PolyLine_Round(d.x), PolyLine_Round(a.x));
        return 1;
    }
    if (dy == 0) {
        // Both end columns of the segment are covered.
        if (dx > 0) {
            for (LONG y = PolyLine_Round(a.y); y < PolyLine_Round(d.y); y++)
                PolyLine_Row(pdev, ScanLine, lprclClip, y, PolyLine_Round(a.x), PolyLine_Round(b.x) + 1);
        } else {
            for (LONG y = PolyLine_Round(d.y); y < PolyLine_Round(a.y); y++)
                PolyLine_Row(pdev, ScanLine, lprclClip, y, PolyLine_Round(c.x), PolyLine_Round(d.x) + 1);
        }
        return 1;
    }

    // The top corner and the chains down both sides to the bottom corner.
    const PolyCorner *lpTop, *lpRight, *lpLeft, *lpBottom;
    if (dx > 0) {
        lpTop = &a, lpRight = &b, lpLeft = &d, lpBottom = &c;
    } else {
        lpTop = &d, lpRight = &a, lpLeft = &c, lpBottom = &b;
    }
    LONG lTop = PolyLine_Round(lpTop->y);
    LONG lRows = PolyLine_Round(lpBottom->y) - lTop + 1;
    SHORT *lpRightX = PolyLine_WalkChain(lpTop, lpRight, lpBottom, lRows, 1);
    SHORT *lpLeftX = lpRightX != nullptr ? PolyLine_WalkChain(lpTop, lpLeft, lpBottom, lRows, 0) : nullptr;
    if (lpRightX == nullptr || lpLeftX == nullptr) {
        Trace("Can't allocate memory in PolyLine_Segment:%ld\n", (long)(lRows * (LONG)sizeof(SHORT)));
        DLCMF_LoseDrawing(pdev);
    } else {
        // The last row of the walk is not drawn.
        for (LONG i = 0; i + 1 < lRows; i++)
            PolyLine_Row(pdev, ScanLine, lprclClip, lTop + i, lpLeftX[i], lpRightX[i]);
    }
    LocalFree(lpRightX);
    LocalFree(lpLeftX);
    return 1;
}

// ---- one-pixel lines -----------------------------------------------------------------------------------

BOOL PolyLine_PtInClip(const RECTL *lprclClip, POINTS pt)
{
    return pt.x >= lprclClip->left && pt.x < lprclClip->right && pt.y >= lprclClip->top &&
           pt.y < lprclClip->bottom;
}

LONG PolyLine_PlotPixel(PDEV *pdev, SHORT x, SHORT y, const RECTL *lprclClip)
{
    POINTS pt = {x, y};
    if (PolyLine_PtInClip(lprclClip, pt))
        GX_AddPixel(pdev, x, y, pdev->thinLineColour, &pdev->drawState);
    return 1;
}

void PolyLine_Horizontal(PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip)
{
    LONG lStep = lpSeg->x1 > lpSeg->x0 ? 1 : -1;
    for (LONG x = lpSeg->x0; x != lpSeg->x1; x += lStep)
        PolyLine_PlotPixel(pdev, (SHORT)x, lpSeg->y0, lprclClip);
}

void PolyLine_Vertical(PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip)
{
    LONG lStep = lpSeg->y1 > lpSeg->y0 ? 1 : -1;
    for (LONG y = lpSeg->y0; y != lpSeg->y1; y += lStep)
        PolyLine_PlotPixel(pdev, lpSeg->x0, (SHORT)y, lprclClip);
}

void PolyLine_Bresenham(PDEV *pdev, const PolySegment *lpSeg, const RECTL *lprclClip)
{
    LONG dx = (LONG)lpSeg->x1 - lpSeg->x0;
    LONG dy = (LONG)lpSeg->y1 - lpSeg->y0;
    LONG adx = dx < 0 ? -dx : dx;
    LONG ady = dy < 0 ? -dy : dy;
    BOOL bXMajor = ady < adx;
    LONG lMajor = bXMajor ? lpSeg->x0 : lpSeg->y0;
    LONG lMajorEnd = bXMajor ? lpSeg->x1 : lpSeg->y1;
    LONG lMinor = bXMajor ? lpSeg->y0 : lpSeg->x0;
    LONG lMinorEnd = bXMajor ? lpSeg->y1 : lpSeg->x1;
    LONG M = bXMajor ? adx : ady;
    LONG m = bXMajor ? ady : adx;
    LONG lMajorStep = lMajorEnd > lMajor ? 1 : -1;
    LONG lMinorStep = lMinorEnd > lMinor ? 1 : -1;
    LONG e = -M;
    for (; lMajor != lMajorEnd; lMajor += lMajorStep) {
        if (e >= 0) {
            lMinor += lMinorStep;
            e += 2 * (m - M);
        } else {
            e += 2 * m;
        }
        if (bXMajor)
            PolyLine_PlotPixel(pdev, (SHORT)lMajor, (SHORT)lMinor, lprclClip);
        else
            PolyLine_PlotPixel(pdev, (SHORT)lMinor, (SHORT)lMajor, lprclClip);
    }
}

LONG PolyLine_Thin(PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip)
{
    DWORD dwBrush;
    WORD wMix, wBackground;
    Brush_GetCurrent(pdev, &dwBrush, &wMix, &wBackground);
    pdev->thinLineColour = dwBrush;
    for (WORD i = 0; i + 1 < wCount; i++) {
        PolySegment seg = {lpPoints[i].x, lpPoints[i].y, lpPoints[i + 1].x, lpPoints[i + 1].y};
        if (seg.y0 == seg.y1)
            PolyLine_Horizontal(pdev, &seg, lprclClip);
        else if (seg.x0 == seg.x1)
            PolyLine_Vertical(pdev, &seg, lprclClip);
        else
            PolyLine_Bresenham(pdev, &seg, lprclClip);
    }
    return 1;
}

// ---- polylines ---------------------------------------------------------------------------------------------

LONG PolyLine_Solid(PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth)
{
    if (wCount < 2 || lpPoints == nullptr || lprclClip == nullptr)
        return 1;
    RECTL rclClip = *lprclClip;
    Page_MapRect(pdev, &rclClip);

    POINTS *lpHeap = nullptr;
    POINTS *lpWork = pdev->polylineWork;
    if (wCount > POLYLINE_WORK_POINTS || pdev->orientation == 0) {
        lpHeap = (POINTS *)LocalAlloc(LPTR, (SIZE_T)wCount * sizeof(POINTS));
        if (lpHeap == nullptr) {
            Trace("Can't allocate memory in PolyLine_Solid:%d\n", (int)(wCount * sizeof(POINTS)));
            DLCMF_LoseDrawing(pdev);
            return 1;
        }
        lpWork = lpHeap;
    }
    for (WORD i = 0; i < wCount; i++) {
        lpWork[i] = lpPoints[i];
        Page_MapPoint(pdev, &lpWork[i]);
    }

    if (wWidth <= 1 && pdev->polylineSize != 1) {
        // Thin lines drawn at the set width; the clip makes room for their
        // round ends but stays on the sheet.
        wWidth = pdev->polylineSize;
        LONG lGrow = wWidth / 2;
        rclClip.left -= lGrow;
        rclClip.top -= lGrow;
        rclClip.right += lGrow;
        rclClip.bottom += lGrow;
        Page_ClipToSheet(pdev, &rclClip);
    }
    for (WORD i = 0; i + 1 < wCount; i++)
        PolyLine_Segment(pdev, 2, &lpWork[i], &rclClip, wWidth);
    LocalFree(lpHeap);
    return 1;
}

// The walk of a dashed segment along one axis.
typedef struct DashWalk {
    BOOL bAlongX;       // positions are x values, else y values
    BOOL bFixed;        // the other coordinate stays that of the start
    double slope;       // the other coordinate per unit of the walk
    POINTS ptStart;
} DashWalk;

static POINTS PolyLine_DashPoint(const DashWalk *lpWalk, LONG v)
{
    POINTS pt = lpWalk->ptStart;
    if (lpWalk->bAlongX) {
        pt.x = (SHORT)v;
        if (!lpWalk->bFixed)
            pt.y = (SHORT)(LONG)(lpWalk->ptStart.y + (v - lpWalk->ptStart.x) / lpWalk->slope);
    } else {
        pt.y = (SHORT)v;
        if (!lpWalk->bFixed)
            pt.x = (SHORT)(LONG)(lpWalk->ptStart.x + (v - lpWalk->ptStart.y) / lpWalk->slope);
    }
    return pt;
}

LONG PolyLine_Styled(PDEV *pdev, WORD wCount, const POINTS *lpPoints, const RECTL *lprclClip, WORD wWidth,
                     const WORD *lpDashes, SHORT sDashCount)
{
    if (wCount < 2 || lpPoints == nullptr || lprclClip == nullptr)
        return 1;
    // A pattern that never moves on (no entries, or all of them 0) is drawn solid.
    DWORD dwPeriod = 0;
    for (SHORT i = 0; lpDashes != nullptr && i < sDashCount; i++)
        dwPeriod += lpDashes[i];
    if (dwPeriod == 0)
        return PolyLine_Solid(pdev, wCount, lpPoints, lprclClip, wWidth);

    for (WORD i = 0; i + 1 < wCount; i++) {
        POINTS p = lpPoints[i];
        POINTS q = lpPoints[i + 1];
        LONG dx = (LONG)q.x - p.x;
        LONG dy = (LONG)q.y - p.y;
        LONG adx = dx < 0 ? -dx : dx;
        LONG ady = dy < 0 ? -dy : dy;
        DashWalk walk;
        walk.ptStart = p;
        walk.slope = 0;
        if (adx <= 1) {
            walk.bAlongX = FALSE;
            walk.bFixed = TRUE;
        } else if (ady <= 1) {
            walk.bAlongX = TRUE;
            walk.bFixed = TRUE;
        } else if (adx > ady) {
            walk.bAlongX = TRUE;
            walk.bFixed = FALSE;
            walk.slope = (double)dx / (double)dy;
        } else {
            walk.bAlongX = FALSE;
            walk.bFixed = FALSE;
            walk.slope = (double)dy / (double)dx;
        }
        LONG lStart = walk.bAlongX ? p.x : p.y;
        LONG lEnd = walk.bAlongX ? q.x : q.y;
        BOOL bDecreasing = lEnd < lStart;

        // The pattern starts again with dash 0 at every segment.
        LONG v = lStart;
        for (DWORD k = 0;; k++) {
            LONG lLength = lpDashes[k % (DWORD)sDashCount];
            LONG u = bDecreasing ? v - lLength : v + lLength;
            if ((k & 1) == 0) {
                if (bDecreasing ? v <= lEnd : v >= lEnd)
                    break;
                if (bDecreasing ? u < lEnd : u > lEnd)
                    u = lEnd;
                POINTS aDash[2] = {PolyLine_DashPoint(&walk, v), PolyLine_DashPoint(&walk, u)};
                PolyLine_Solid(pdev, 2, aDash, lprclClip, wWidth);
            }
            v = u;
        }
    }
    return 1;
}
