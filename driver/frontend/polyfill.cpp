// The polygon filler: vertices sorted by y, an active edge list kept in x
// order, and one call of the span callback per scanline.
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// Meant for a later cast to an integer: positive values gain 0.99999, so truncation gives the
// ceiling (2.3 becomes 3, 2.0 stays 2). Negative values are left as they are, because truncation
// toward zero already rounds them up (-2.3 becomes -2).
double GX_RoundUp(double v)
{
    return v > 0 ? v + 0.99999 : v;
}

// The mirror of GX_RoundUp for a later cast: positive values truncate to their floor, and negative
// ones first lose 0.9999 (-2.3 becomes -3, -2.0 stays -2).
double GX_RoundDown(double v)
{
    return v > 0 ? v : v - 0.9999;
}

// Truncation toward zero, held in 16 bits (values beyond stay at the limits).
static SHORT GX_TruncShort(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return (SHORT)(LONG)v;
}

// Allocates a zeroed block, copies the smaller of the two sizes and frees the old block; on
// failure it returns null and the old block stays with the caller.
void *GX_MemRealloc(void *lpBlock, DWORD dwOldSize, DWORD dwNewSize)
{
    void *lpNew = LocalAlloc(LPTR, dwNewSize);
    if (lpNew == nullptr)
        return nullptr;
    if (lpBlock != nullptr)
        memcpy(lpNew, lpBlock, dwOldSize < dwNewSize ? dwOldSize : dwNewSize);
    LocalFree(lpBlock);
    return lpNew;
}

// Merge sort of records wFirst..wLast by y, chained through wNext with 0 ending a chain; record 0
// heads every merge, so after the outer call its wNext holds the first vertex of the sorted chain.
WORD GX_SortVertices(PolygonVertex *lpVertices, WORD wFirst, WORD wLast)
{
    if (wFirst >= wLast) {
        lpVertices[wFirst].wNext = 0;
        lpVertices[0].wNext = wFirst;
        return wFirst;
    }
    WORD wMiddle = (WORD)(((DWORD)wFirst + wLast) / 2);
    WORD a = GX_SortVertices(lpVertices, wFirst, wMiddle);
    WORD b = GX_SortVertices(lpVertices, (WORD)(wMiddle + 1), wLast);
    // Record 0 heads the merged chain; among equal y the upper half goes first.
    WORD wTail = 0;
    while (a != 0 && b != 0) {
        if (lpVertices[a].y < lpVertices[b].y) {
            lpVertices[wTail].wNext = a;
            wTail = a;
            a = lpVertices[a].wNext;
        } else {
            lpVertices[wTail].wNext = b;
            wTail = b;
            b = lpVertices[b].wNext;
        }
    }
    // One half is used up, and the rest of the other is already in order, so it is linked on
    // whole.
    lpVertices[wTail].wNext = a != 0 ? a : b;
    return lpVertices[0].wNext;
}

// Values go out from the row of the higher y down to the lower: for (0, 0) to (4, 2) the ends are
// swapped, giving ya = 2, yb = 0, slope = 2 and the output 4, 2, 0.
LONG GX_WalkEdge(double x0, double y0, double x1, double y1, SHORT *lpOut, LONG lAdd, BYTE bTakeMax)
{
    if (y0 < y1) {
        double t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
    }
    LONG ya = (LONG)GX_RoundDown(y0);
    LONG yb = (LONG)GX_RoundDown(y1);
    // A level edge covers a single row, so one value is written, taken from the right or the left
    // end as bTakeMax asks.
    if (y1 - y0 == 0) {
        double m = bTakeMax ? (x0 > x1 ? x0 : x1) : (x0 < x1 ? x0 : x1);
        lpOut[0] = (SHORT)(GX_TruncShort(GX_RoundUp(m)) + lAdd);
        return 1;
    }
    double slope = (x1 - x0) / (y1 - y0);
    // Starts at the line's x on the first whole row at or below y0, not at x0 itself.
    double x = x0 + (ya - y0) * slope;
    if (ya < yb)
        return 0;
    for (LONG k = 0; k <= ya - yb; k++) {
        lpOut[k] = (SHORT)(GX_TruncShort(GX_RoundUp(x)) + lAdd);
        x -= slope;
    }
    return ya - yb + 1;
}

// ---- the filler ------------------------------------------------------------------------------------

typedef struct PolygonFill {
    PDEV *pdev;
    // Record 0 heads the active list, which is kept in order of xi; unused records form the free
    // list through wNext.
    EdgeRecord *lpEdges;
    // Rebuilt on every scanline, so its contents never need copying when it grows.
    SHORT *lpSpans;
    WORD wCapacity;  // records of the edge store
    WORD wFree;      // head of the free list; equals the capacity when it is empty
    BOOL bHeap;      // the stores live on the heap
    BOOL bTurned;
    BOOL bWinding;
} PolygonFill;

SHORT GX_EdgeBound(const EdgeRecord *lpEdge, LONG y, BOOL bTurned)
{
    // x = x0 + n / dy with n = (y - y0) dx, taken apart as q + r / dy,
    // 0 <= r < dy.
    LONGLONG n = (LONGLONG)(y - lpEdge->y0) * lpEdge->lDx;
    // n is 64-bit so that (y - y0) * dx cannot overflow; C++ division truncates toward zero, so a
    // negative remainder is moved into 0..dy-1 to make q the floor. Example: y - y0 = 1, dx = -3,
    // dy = 2 gives n = -3, q = -2, r = 1 and the ceiling bound x0 - 1 for x = x0 - 1.5.
    LONGLONG q = n / lpEdge->lDy;
    LONGLONG r = n % lpEdge->lDy;
    if (r < 0) {
        q--;
        r += lpEdge->lDy;
    }
    LONGLONG llBound;
    if (bTurned && lpEdge->lDx >= 0)
        llBound = q + 1;           // floor(x) + 1
    else
        llBound = q + (r != 0);    // ceil(x)
    llBound += lpEdge->x0;
    return llBound > 32767 ? (SHORT)32767 : llBound < -32768 ? (SHORT)-32768 : (SHORT)llBound;
}

// Two leading values plus one x pair for every two edge records: 17 records give 18 values, room
// for an x from each of the 16 records that can be active.
static DWORD GX_SpanStoreValues(DWORD dwCapacity)
{
    return 2 + 2 * (dwCapacity / 2);
}

// Adds GX_EDGE_GROW records to the edge store and widens the span store.
static BOOL GX_GrowStores(PolygonFill *f)
{
    // Indexes are 16-bit, and the capacity value itself marks an empty free list.
    DWORD dwNew = (DWORD)f->wCapacity + GX_EDGE_GROW;
    if (dwNew > 0xFFFF)
        return FALSE;
    EdgeRecord *lpEdges;
    SHORT *lpSpans;
    // First growth: the stores still live in the PDEV, so heap blocks are taken and the edge
    // records copied into them.
    if (!f->bHeap) {
        lpEdges = (EdgeRecord *)LocalAlloc(LPTR, dwNew * sizeof(EdgeRecord));
        lpSpans = (SHORT *)LocalAlloc(LPTR, GX_SpanStoreValues(dwNew) * sizeof(SHORT));
        if (lpEdges == nullptr || lpSpans == nullptr) {
            Trace("Can't allocate memory in IPolygonFill(2)\n");
            LocalFree(lpEdges);
            LocalFree(lpSpans);
            return FALSE;
        }
        memcpy(lpEdges, f->lpEdges, (size_t)f->wCapacity * sizeof(EdgeRecord));
        f->bHeap = TRUE;
    } else {
        lpEdges = (EdgeRecord *)GX_MemRealloc(f->lpEdges, (DWORD)f->wCapacity * sizeof(EdgeRecord),
                                              dwNew * sizeof(EdgeRecord));
        if (lpEdges == nullptr) {
            Trace("Can't allocate memory in IPolygonFill(3)\n");
            return FALSE;
        }
        // Stored at once so that, if the span store then fails, IPolygonFill frees the new edge
        // block rather than the one GX_MemRealloc already released.
        f->lpEdges = lpEdges;
        lpSpans = (SHORT *)GX_MemRealloc(f->lpSpans, GX_SpanStoreValues(f->wCapacity) * sizeof(SHORT),
                                         GX_SpanStoreValues(dwNew) * sizeof(SHORT));
        if (lpSpans == nullptr) {
            Trace("Can't allocate memory in IPolygonFill(4)\n");
            return FALSE;
        }
    }
    f->lpEdges = lpEdges;
    f->lpSpans = lpSpans;
    // The free list was empty, so it becomes just the new records; the last of them points at the
    // new capacity, the end marker.
    for (DWORD i = f->wCapacity; i < dwNew; i++)
        lpEdges[i].wNext = (WORD)(i + 1);
    f->wFree = f->wCapacity;
    f->wCapacity = (WORD)dwNew;
    return TRUE;
}

// Takes a free record for the edge from v down to n; callers start an edge only when n lies
// strictly lower, so lDy is above 0.
static BOOL GX_StartEdge(PolygonFill *f, const PolygonVertex *v, const PolygonVertex *n, SHORT wind)
{
    if (f->wFree == f->wCapacity && !GX_GrowStores(f))
        return FALSE;
    // Read only after a possible growth, because the store may have moved.
    EdgeRecord *lpEdges = f->lpEdges;
    WORD i = f->wFree;
    EdgeRecord *e = &lpEdges[i];
    f->wFree = e->wNext;

    e->lDx = (LONG)n->x - v->x;
    e->lDy = (LONG)n->y - v->y;
    e->x0 = v->x;
    e->y0 = v->y;
    e->wind = wind;
    e->yEnd = n->y;
    e->xi = GX_EdgeBound(e, v->y, f->bTurned);
    // In front of the first edge whose xi is not smaller.
    WORD wPrev = 0;
    WORD p = lpEdges[0].wNext;
    while (p != 0 && lpEdges[p].xi < e->xi) {
        wPrev = p;
        p = lpEdges[p].wNext;
    }
    e->wNext = p;
    lpEdges[wPrev].wNext = i;
    return TRUE;
}

// Bubble sort of the linked active list by xi, stopping after a pass without a swap. After a swap
// p is not advanced, since it has moved one place on and is now compared with its new successor.
static void GX_SortActive(EdgeRecord *lpEdges, DWORD dwActive)
{
    for (DWORD dwPass = dwActive; dwPass > 1; dwPass--) {
        BOOL bSwapped = FALSE;
        WORD wPrev = 0;
        WORD p = lpEdges[0].wNext;
        for (DWORD k = 0; k + 1 < dwPass; k++) {
            WORD q = lpEdges[p].wNext;
            if (lpEdges[p].xi > lpEdges[q].xi) {
                lpEdges[wPrev].wNext = q;
                lpEdges[p].wNext = lpEdges[q].wNext;
                lpEdges[q].wNext = p;
                wPrev = q;
                bSwapped = TRUE;
            } else {
                wPrev = p;
                p = q;
            }
        }
        if (!bSwapped)
            break;
    }
}

// Builds row Y in the span store, with entry 0 being {value 0, Y}, hands it to the span callback,
// and moves the xi of every active edge on to row Y + 1.
static void GX_FillScanline(PolygonFill *f, const PolygonFillArgs *lpArgs, LONG Y)
{
    EdgeRecord *lpEdges = f->lpEdges;
    SHORT *lpSpans = f->lpSpans;
    lpSpans[1] = (SHORT)Y;
    DWORD k = 0;
    LONG s = 0;
    SHORT xiPrev = -32768;
    BOOL bOutOfOrder = FALSE;
    DWORD dwActive = 0;
    for (WORD p = lpEdges[0].wNext; p != 0; p = lpEdges[p].wNext) {
        EdgeRecord *e = &lpEdges[p];
        // Alternate rule: each edge gives an x, and the x values pair up in list order into spans.
        if (!f->bWinding) {
            lpSpans[2 + k++] = e->xi;
        } else {
            if (s == 0)
                lpSpans[2 + k++] = e->xi;
            s += e->wind;
            if (s == 0)
                lpSpans[2 + k++] = e->xi;
        }
        // The list keeps the order of the old bounds, so edges that cross between rows leave it
        // out of order and call for a sort.
        e->xi = GX_EdgeBound(e, Y + 1, f->bTurned);
        if (e->xi < xiPrev)
            bOutOfOrder = TRUE;
        xiPrev = e->xi;
        dwActive++;
    }
    if (bOutOfOrder)
        GX_SortActive(lpEdges, dwActive);
    ScanlineArgs args;
    args.pdev = f->pdev;
    args.wVertical = 0;
    // k x values make k / 2 spans, plus entry 0.
    args.wCount = (WORD)(k / 2 + 1);
    args.lpEntries = reinterpret_cast<GXSpan *>(lpSpans);
    args.lprclClip = lpArgs->lprclClip;
    lpArgs->pfnSpan(&args);
}

// Moves each active edge whose lower end lies on row y to the free list; edges that go on below y
// stay.
static void GX_EndEdges(PolygonFill *f, SHORT y)
{
    EdgeRecord *lpEdges = f->lpEdges;
    WORD wPrev = 0;
    WORD p = lpEdges[0].wNext;
    while (p != 0) {
        WORD q = lpEdges[p].wNext;
        if (lpEdges[p].yEnd == y) {
            lpEdges[wPrev].wNext = q;
            lpEdges[p].wNext = f->wFree;
            f->wFree = p;
        } else {
            wPrev = p;
        }
        p = q;
    }
}

LONG IPolygonFill(PolygonFillArgs *lpArgs)
{
    DWORD n = lpArgs->wCount;
    // Fewer than three vertices, or a missing vertex array or callback, draws nothing but still
    // counts as filled.
    if (n < 3 || lpArgs->lpVertices == nullptr || lpArgs->pfnSpan == nullptr)
        return 1;
    if (n > GX_POLYGON_MAX_VERTICES) {
        Trace("IPolygonFill: %lu vertices are too many\n", (unsigned long)n);
        return 0;
    }
    PolygonVertex *lpV = (PolygonVertex *)LocalAlloc(LPTR, (n + 1) * sizeof(PolygonVertex));
    if (lpV == nullptr) {
        Trace("Can't allocate memory in IPolygonFill:%ld\n", (long)(n * 8 + 8));
        DLCMF_LoseDrawing(lpArgs->pdev);
        return 0;
    }
    lpV[0].y = -32768;
    for (DWORD i = 1; i <= n; i++) {
        lpV[i].x = lpArgs->lpVertices[i - 1].x;
        lpV[i].y = lpArgs->lpVertices[i - 1].y;
    }
    GX_SortVertices(lpV, 1, (WORD)n);

    PDEV *pdev = lpArgs->pdev;
    PolygonFill f;
    f.pdev = pdev;
    f.lpEdges = pdev->edgeStore;
    f.lpSpans = pdev->spanStore;
    // Inline store: record 0 heads the active list, and records 1..16 are chained as the free
    // list, the last one pointing at 17, the capacity, which ends it.
    f.wCapacity = GX_EDGE_INLINE;
    f.wFree = 1;
    f.bHeap = FALSE;
    f.bTurned = (lpArgs->dwOptions & GX_FILL_TURNED) != 0;
    f.bWinding = (lpArgs->dwOptions & GX_FILL_WINDING) != 0;
    memset(pdev->edgeStore, 0, sizeof(pdev->edgeStore));
    pdev->edgeStore[0].xi = -32768;
    for (WORD i = 1; i < GX_EDGE_INLINE; i++)
        pdev->edgeStore[i].wNext = (WORD)(i + 1);

    LONG lResult = 1;
    WORD wCur = lpV[0].wNext;
    while (wCur != 0 && lResult) {
        SHORT y = lpV[wCur].y;
        // For each vertex on row y, an edge is started towards each neighbour lying strictly
        // lower; a rising edge was already started from its upper end, and level edges are never
        // started.
        while (wCur != 0 && lpV[wCur].y == y) {
            const PolygonVertex *v = &lpV[wCur];
            WORD wPrevVertex = (WORD)(wCur == 1 ? n : wCur - 1U);
            // Neighbours wrap around the closed polygon: vertex 1's previous is n, and vertex n's
            // next is 1.
            WORD wNextVertex = (WORD)(wCur % n + 1);
            if (lpV[wPrevVertex].y > y && !GX_StartEdge(&f, v, &lpV[wPrevVertex], -1)) {
                lResult = 0;
                break;
            }
            if (lpV[wNextVertex].y > y && !GX_StartEdge(&f, v, &lpV[wNextVertex], +1)) {
                lResult = 0;
                break;
            }
            wCur = lpV[wCur].wNext;
        }
        // The lowest vertex row gets no scanline of its own; its edges were retired there in the
        // step before.
        if (!lResult || wCur == 0)
            break;
        SHORT yNext = lpV[wCur].y;
        for (LONG Y = y; Y < yNext; Y++)
            GX_FillScanline(&f, lpArgs, Y);
        // Retired before the next row's edges start, so a vertex row is filled by the edges below
        // it.
        GX_EndEdges(&f, yNext);
    }

    // Heap stores exist only after a growth; the inline ones belong to the PDEV.
    if (f.bHeap) {
        LocalFree(f.lpEdges);
        LocalFree(f.lpSpans);
    }
    LocalFree(lpV);
    if (!lResult)
        DLCMF_LoseDrawing(pdev); // the edge store could not grow
    return lResult;
}

LONG GX_PolygonFill(PolygonFillArgs *lpArgs)
{
    return IPolygonFill(lpArgs);
}
