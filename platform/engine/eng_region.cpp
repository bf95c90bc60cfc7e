// Regions of the engine: banded span lists, their boolean combinations and
// the rasterisation of polygons into them.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine_draw.h"

namespace engine {
namespace {

// Whether spans are already sorted, apart and none of them empty.
bool SpansAreNormal(const std::vector<LONG> &x)
{
    // An odd count cannot form pairs, so the list needs normalising.
    if (x.size() & 1)
        return false;
    // Strictly increasing values mean sorted, non-empty and apart. Touching spans such as
    // {0,5,5,8} fail here and get merged into {0,8}.
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] >= x[i])
            return false;
    return true;
}

// Sorts span pairs and merges the ones that overlap or touch.
void NormaliseSpans(std::vector<LONG> &x)
{
    if (SpansAreNormal(x))
        return;
    // With an odd count, the trailing unpaired value is dropped by this halving.
    size_t n = x.size() / 2;
    if (n == 0) {
        x.clear();
        return;
    }
    std::vector<std::pair<LONG, LONG>> v;
    v.reserve(n);
    for (size_t i = 0; i < n; i++)
        if (x[2 * i] < x[2 * i + 1])
            v.push_back({x[2 * i], x[2 * i + 1]});
    std::sort(v.begin(), v.end());
    x.clear();
    for (const auto &s : v) {
        // Using <= merges touching spans as well as overlapping ones: pairs (3,6),(0,4) sort to
        // (0,4),(3,6) and give {0,6}.
        if (!x.empty() && s.first <= x.back())
            x.back() = std::max(x.back(), s.second);
        else {
            x.push_back(s.first);
            x.push_back(s.second);
        }
    }
}

bool Apply(int iOp, bool a, bool b)
{
    switch (iOp) {
    case REGION_AND: return a && b;
    case REGION_OR: return a || b;
    case REGION_XOR: return a != b;
    case REGION_DIFF: return a && !b;
    // An unknown operation gives false everywhere, so the result is empty.
    default: return false;
    }
}

// Combines two normalised span lists (the result is normalised).
void Combine1D(const LONG *a, size_t ca, const LONG *b, size_t cb, int iOp, std::vector<LONG> &out)
{
    // Sweeps the edges of both lists in x order. Each edge flips its list's inside state, and x is
    // written wherever the combined result changes. XOR of {0,10} and {5,15}: x=0 on, 5 off, 10
    // on, 15 off gives {0,5,10,15}.
    out.clear();
    size_t i = 0, j = 0;
    bool inA = false, inB = false, inOut = false;
    while (i < ca || j < cb) {
        // INT64_MAX lies past any LONG, so a finished list never supplies the minimum. A null list
        // with a count of 0 is never read.
        int64_t xa = i < ca ? a[i] : INT64_MAX;
        int64_t xb = j < cb ? b[j] : INT64_MAX;
        int64_t x = std::min(xa, xb);
        // Equal edges in both lists flip both states in one step, so no zero-width span is
        // written.
        if (xa == x) {
            inA = !inA;
            i++;
        }
        if (xb == x) {
            inB = !inB;
            j++;
        }
        bool r = Apply(iOp, inA, inB);
        if (r != inOut) {
            out.push_back(static_cast<LONG>(x));
            inOut = r;
        }
    }
}

// The band edges of a region, in order.
void EdgesOf(const Region &r, std::vector<LONG> &ys)
{
    ys.clear();
    ys.reserve(2 * r.bands.size());
    for (const auto &band : r.bands) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
}

// The pixels of a that lie in the rectangle rc: the common part of a
// region and a rectangle, band by band.
Region ClipToRect(const Region &a, const RECTL &rc)
{
    RegionBuilder builder;
    std::vector<LONG> out;
    // Bands run top to bottom, so the walk stops at the first band below the rectangle.
    for (const auto &band : a.bands) {
        if (band.bottom <= rc.top)
            continue;
        if (band.top >= rc.bottom)
            break;
        out.clear();
        const LONG *x = a.X(band);
        // The k + 1 < count test keeps an odd trailing value from being read as a span.
        for (uint32_t k = 0; k + 1 < band.count; k += 2) {
            LONG x0 = std::max(x[k], rc.left), x1 = std::min(x[k + 1], rc.right);
            if (x0 < x1) {
                out.push_back(x0);
                out.push_back(x1);
            }
        }
        if (!out.empty())
            builder.AddSorted(std::max(band.top, rc.top), std::min(band.bottom, rc.bottom), out.data(), out.size());
    }
    return builder.Take();
}

} // namespace

RECTL Region::Bounds() const
{
    // An empty region gives the all-zero rectangle.
    RECTL r = {0, 0, 0, 0};
    if (bands.empty())
        return r;
    r.top = bands.front().top;
    r.bottom = bands.back().bottom;
    r.left = INT32_MAX;
    r.right = INT32_MIN;
    for (const Band &b : bands) {
        // Each band's xs are sorted, so its first and last values are its extremes. Every band
        // added by RegionBuilder has at least one span.
        r.left = std::min(r.left, X(b)[0]);
        r.right = std::max(r.right, X(b)[b.count - 1]);
    }
    return r;
}

std::vector<RECTL> Region::Rects() const
{
    std::vector<RECTL> v;
    v.reserve(RectCount());
    for (const Band &b : bands)
        for (uint32_t i = 0; i + 1 < b.count; i += 2)
            v.push_back({X(b)[i], b.top, X(b)[i + 1], b.bottom});
    return v;
}

bool Region::ContainsPoint(LONG x, LONG y) const
{
    // Finds the first band whose bottom lies below y; the point is in that band only when its top
    // is at or above y, since bands are half-open [top, bottom).
    auto it = std::upper_bound(bands.begin(), bands.end(), y, [](LONG v, const Band &b) { return v < b.bottom; });
    if (it == bands.end() || y < it->top)
        return false;
    const LONG *px = X(*it);
    const LONG *jt = std::upper_bound(px, px + it->count, x);
    // The number of edges at or left of x is odd only inside a span. With xs {0,5}: x=0 gives 1
    // (inside), and x=5 gives 2 (outside), so the right edge is excluded.
    return ((jt - px) & 1) != 0;
}

bool Region::Contains(const RECTL &rcl) const
{
    // An empty rectangle counts as contained in any region.
    if (IsEmpty(rcl))
        return true;
    Region r = FromRect(rcl);
    // The rectangle lies inside when nothing of it is left after taking this region away.
    return RegionCombine(r, *this, REGION_DIFF).Empty();
}

void Region::Offset(LONG dx, LONG dy)
{
    for (Band &b : bands) {
        b.top += dy;
        b.bottom += dy;
    }
    // Bands locate their x values by index into xs, so moving xs shifts every band.
    for (LONG &x : xs)
        x += dx;
}

bool Region::operator==(const Region &o) const
{
    // xs is compared whole, and bands by top, bottom and count; first is not compared.
    if (bands.size() != o.bands.size() || xs != o.xs)
        return false;
    for (size_t i = 0; i < bands.size(); i++)
        if (bands[i].top != o.bands[i].top || bands[i].bottom != o.bands[i].bottom || bands[i].count != o.bands[i].count)
            return false;
    return true;
}

Region Region::FromRect(const RECTL &rcl)
{
    Region r;
    // An empty or inverted rectangle gives an empty region.
    if (rcl.left < rcl.right && rcl.top < rcl.bottom) {
        Band b;
        b.top = rcl.top;
        b.bottom = rcl.bottom;
        b.first = 0;
        b.count = 2;
        r.bands.push_back(b);
        r.xs = {rcl.left, rcl.right};
    }
    return r;
}

Region Region::FromRects(const RECTL *prcl, size_t c)
{
    // Unions pairwise, level by level, so that thousands of rectangles cost
    // n log n rather than n squared.
    std::vector<Region> level;
    level.reserve(c);
    for (size_t i = 0; i < c; i++) {
        Region r = FromRect(prcl[i]);
        if (!r.Empty())
            level.push_back(std::move(r));
    }
    while (level.size() > 1) {
        std::vector<Region> next;
        next.reserve((level.size() + 1) / 2);
        for (size_t i = 0; i + 1 < level.size(); i += 2)
            next.push_back(RegionCombine(level[i], level[i + 1], REGION_OR));
        // With an odd count, the last region moves up unpaired: 5 regions become 3, then 2, then
        // 1.
        if (level.size() & 1)
            next.push_back(std::move(level.back()));
        level.swap(next);
    }
    return level.empty() ? Region() : std::move(level[0]);
}

Region RegionCombine(const Region &a, const Region &b, int iOp)
{
    // The common part with a rectangle needs no walk over both.
    if (iOp == REGION_AND && b.IsRect())
        return ClipToRect(a, RECTL{b.xs[0], b.bands[0].top, b.xs[1], b.bands[0].bottom});
    if (iOp == REGION_AND && a.IsRect())
        return ClipToRect(b, RECTL{a.xs[0], a.bands[0].top, a.xs[1], a.bands[0].bottom});
    RegionBuilder builder;
    // Every band edge of either region starts a new stretch in which both
    // are constant. The edges of each region come in order.
    std::vector<LONG> ya, yb, ys;
    EdgesOf(a, ya);
    EdgesOf(b, yb);
    ys.resize(ya.size() + yb.size());
    // Both edge lists are ascending, so merging and unique give every distinct y once. A band
    // [0,10) against [5,20) gives the stretches [0,5), [5,10) and [10,20).
    std::merge(ya.begin(), ya.end(), yb.begin(), yb.end(), ys.begin());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    size_t ia = 0, ib = 0;
    std::vector<LONG> out;
    for (size_t k = 0; k + 1 < ys.size(); k++) {
        LONG y0 = ys[k], y1 = ys[k + 1];
        // Stretches rise in y, so each band index only moves forward, past bands ending at or
        // above y0.
        while (ia < a.bands.size() && a.bands[ia].bottom <= y0)
            ia++;
        while (ib < b.bands.size() && b.bands[ib].bottom <= y0)
            ib++;
        // A region covers the stretch only if its current band has started by y0; a gap between
        // bands gives false and an empty list.
        bool fA = ia < a.bands.size() && a.bands[ia].top <= y0;
        bool fB = ib < b.bands.size() && b.bands[ib].top <= y0;
        Combine1D(fA ? a.X(a.bands[ia]) : nullptr, fA ? a.bands[ia].count : 0, fB ? b.X(b.bands[ib]) : nullptr,
                  fB ? b.bands[ib].count : 0, iOp, out);
        // Empty results leave a gap; AddSorted merges a stretch with the one above when their
        // spans match.
        if (!out.empty())
            builder.AddSorted(y0, y1, out.data(), out.size());
    }
    return builder.Take();
}

// A row is a band one pixel high.
void RegionBuilder::AddRow(LONG y, std::vector<LONG> &spans) { AddBand(y, y + 1, spans); }

void RegionBuilder::AddBand(LONG top, LONG bottom, std::vector<LONG> &spans)
{
    // The caller's vector is sorted and merged in place.
    NormaliseSpans(spans);
    AddSorted(top, bottom, spans.data(), spans.size());
}

void RegionBuilder::AddSorted(LONG top, LONG bottom, const LONG *px, size_t cSpans)
{
    if (cSpans == 0 || top >= bottom)
        return;
    if (!m_rgn.bands.empty()) {
        Region::Band &last = m_rgn.bands.back();
        // When a band touches the previous one and has the same spans, the previous band grows
        // instead, so regions stay minimal and operator== can compare them.
        if (last.bottom == top && last.count == cSpans && std::equal(px, px + cSpans, m_rgn.X(last))) {
            last.bottom = bottom;
            return;
        }
    }
    Region::Band b;
    b.top = top;
    b.bottom = bottom;
    // first is the band's offset into the shared xs array.
    b.first = static_cast<uint32_t>(m_rgn.xs.size());
    b.count = static_cast<uint32_t>(cSpans);
    m_rgn.xs.insert(m_rgn.xs.end(), px, px + cSpans);
    m_rgn.bands.push_back(b);
}

Region RegionBuilder::Take()
{
    Region r = std::move(m_rgn);
    // Moving the region out and resetting m_rgn leaves the builder ready for another region.
    m_rgn = Region();
    return r;
}

// ---- polygon rasterisation ------------------------------------------------------------------

Region RasterisePolygons(const std::vector<PolyFix> &polys, bool fWinding, const RECTL *prclLimit)
{
    // An edge from its upper end down, in 28.4 fixed point; its x on a row
    // is worked out exactly from the ends (a point that lies on the edge
    // counts as on it, however far the ends lie apart).
    struct Edge {
        // yTop and yBottom are in pixels; the Fix fields stay in 28.4 units, and dyFix is always
        // positive.
        double yTop, yBottom; // pixels
        int64_t xTopFix, yTopFix, dxFix, dyFix;
        int iDir;
        // The first whole pixel at or right of the edge on row y.
        double CeilX(double y) const
        {
            // The x at pixel row y is (xTop*dy + (16y - yTop)*dx)/(16*dy) pixels. Division
            // truncates toward zero, so only a positive remainder needs rounding up. For example,
            // xTop=0, yTop=0, dx=24, dy=32, y=1 gives 384/512, so q=0, r>0, and the result is 1.
            int64_t num = xTopFix * dyFix + (static_cast<int64_t>(y) * 16 - yTopFix) * dxFix;
            int64_t den = dyFix * 16;
            int64_t q = num / den, r = num % den;
            if (r > 0)
                q++;
            return static_cast<double>(q);
        }
    };
    std::vector<Edge> edges;
    double yMin = 1e300, yMax = -1e300;
    for (const PolyFix &poly : polys) {
        size_t n = poly.size();
        // A single point has no edges.
        if (n < 2)
            continue;
        for (size_t i = 0; i < n; i++) {
            const POINTFIX &p0 = poly[i];
            // The modulus adds the closing edge from the last point back to the first.
            const POINTFIX &p1 = poly[(i + 1) % n];
            // Horizontal edges never cross a row line and would make dyFix zero in CeilX.
            if (p0.y == p1.y)
                continue;
            Edge e;
            int64_t x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
            // iDir is taken before the swap, so it keeps the edge's original direction: +1
            // downward, -1 upward.
            e.iDir = y1 > y0 ? 1 : -1;
            if (y0 > y1) {
                std::swap(x0, x1);
                std::swap(y0, y1);
            }
            e.yTop = y0 / 16.0;
            e.yBottom = y1 / 16.0;
            e.xTopFix = x0;
            e.yTopFix = y0;
            e.dxFix = x1 - x0;
            e.dyFix = y1 - y0;
            edges.push_back(e);
            yMin = std::min(yMin, e.yTop);
            yMax = std::max(yMax, e.yBottom);
        }
    }
    RegionBuilder builder;
    if (edges.empty())
        return builder.Take();

    // Rows y whose centre y lies in [yTop, yBottom) of some edge.
    double rowFirst = std::ceil(yMin), rowEnd = std::ceil(yMax);
    if (prclLimit != nullptr) {
        rowFirst = std::max(rowFirst, static_cast<double>(prclLimit->top));
        rowEnd = std::min(rowEnd, static_cast<double>(prclLimit->bottom));
    }
    if (rowFirst >= rowEnd)
        return builder.Take();
    // Without a limit, the huge bounds leave x unclipped.
    double xLo = prclLimit ? prclLimit->left : -1e18, xHi = prclLimit ? prclLimit->right : 1e18;

    // Sorted by yTop, edges join the active list in one forward pass.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.yTop < b.yTop; });
    std::vector<size_t> active;
    size_t iNext = 0;
    std::vector<std::pair<double, int>> xs;
    std::vector<LONG> spans;
    for (double y = rowFirst; y < rowEnd; y += 1.0) {
        while (iNext < edges.size() && edges[iNext].yTop <= y) {
            active.push_back(iNext);
            iNext++;
        }
        // Edges whose yBottom is at or above the row are finished and leave.
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return edges[i].yBottom <= y; }),
                     active.end());
        if (active.empty()) {
            if (iNext >= edges.size())
                break;
            // Skip the rows above the next edge.
            double yNext = std::ceil(edges[iNext].yTop);
            // Setting y to one row before the next edge lets the loop's increment land on that
            // edge's first row.
            if (yNext - 1.0 > y)
                y = yNext - 1.0;
            continue;
        }
        xs.clear();
        for (size_t i : active) {
            const Edge &e = edges[i];
            if (e.yTop <= y && y < e.yBottom)
                xs.push_back({e.CeilX(y), e.iDir});
        }
        // Ties keep no defined order; spans between equal x values are empty and dropped later.
        std::sort(xs.begin(), xs.end(),
                  [](const std::pair<double, int> &a, const std::pair<double, int> &b) { return a.first < b.first; });
        spans.clear();
        int wind = 0;
        for (size_t k = 0; k < xs.size(); k++) {
            // Even-odd counts crossings; winding sums iDir. Even-odd with crossings 2, 5, 7, 9
            // gives spans [2,5) and [7,9).
            bool inBefore = fWinding ? wind != 0 : (k & 1) != 0;
            wind += xs[k].second;
            bool inAfter = fWinding ? wind != 0 : ((k + 1) & 1) != 0;
            if (!inBefore && inAfter) {
                spans.push_back(0);
                double x = std::max(xs[k].first, xLo);
                // Starts are clipped to the limit, then held within plus or minus 2^30.
                spans.back() = static_cast<LONG>(std::min(std::max(x, -1073741824.0), 1073741824.0));
            } else if (inBefore && !inAfter) {
                double x = std::min(xs[k].first, xHi);
                spans.push_back(static_cast<LONG>(std::min(std::max(x, -1073741824.0), 1073741824.0)));
            }
        }
        // An unmatched start cannot form a span and is dropped.
        if (spans.size() & 1)
            spans.pop_back();
        // AddRow normalises the spans and merges the row with the band above when they match.
        builder.AddRow(static_cast<LONG>(y), spans);
    }
    return builder.Take();
}

} // namespace engine
