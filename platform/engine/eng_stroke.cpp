// The engine's own stroking, for drivers that refuse a stroke: the pixels a
// pen covers along a path, as a region.
//
// Cosmetic lines are one pixel wide, drawn from pixel centre to pixel
// centre without their last pixel, styled in style units of
// denStyleStep / xStyleStep (or yStyleStep) pixels along the major axis.
// Geometric lines are widened into polygons (segments, joins and caps) and
// filled under the winding rule; styled ones are cut into dashes first.

#include <algorithm>
#include <cmath>

#include "engine_draw.h"

namespace engine {
namespace {

// Turns a path into the region of pixels a pen covers. StrokeToRegion first flattens every figure.
// For a cosmetic pen it walks each segment with a Bresenham stepper that advances a CosmeticStyle
// through the dash pattern, collects covered pixels as spans per row limited to rclLimit, and
// builds the region with RegionBuilder. For a geometric pen it converts FIX points to pixels,
// optionally cuts them into dashes with Dash, widens each piece into quads, joins and caps through
// AddPoly, and rasterises all polygons in one call. Cosmetic style state carries over between
// segments of a figure and restarts at each figure.
struct Pt {
    double x, y;
};

// ---- cosmetic -----------------------------------------------------------------------------------

struct CosmeticStyle {
    // Style lengths, alternately on and off, with entries doubled when the count is odd.
    std::vector<double> dashes; // pixels-free style units, alternately on and off
    // Sum of dashes, the length after which the pattern repeats.
    double period = 0;
    // Inverts the result, so the pattern starts with a gap.
    bool fStartGap = false;
    // Takes over from dashes: every other pixel is drawn, starting with the first.
    bool fAlternate = false;
    // Distance walked so far in style units. It grows by the major-axis step per pixel, visible or
    // not.
    double pos = 0; // style units
    long iPixel = 0;
    // Reduces pos into one period, then subtracts dash lengths until p falls inside an entry. With
    // dashes {3,1} and pos 3.5, p becomes 0.5 at index 1, which is odd, so the pixel is off. The
    // last entry absorbs any rounding remainder.
    bool Visible() const
    {
        if (fAlternate)
            return (iPixel & 1) == 0;
        if (dashes.empty() || period <= 0)
            return true;
        double p = std::fmod(pos, period);
        size_t i = 0;
        while (i + 1 < dashes.size() && p >= dashes[i]) {
            p -= dashes[i];
            i++;
        }
        return ((i & 1) == 0) != fStartGap;
    }
};

void AddPixel(std::map<LONG, std::vector<LONG>> &rows, LONG x, LONG y, const RECTL &lim)
{
    // Pixels outside lim are dropped but still consume style.
    if (x < lim.left || x >= lim.right || y < lim.top || y >= lim.bottom)
        return;
    // Each pixel becomes the half-open span [x, x+1) on its row. std::map keeps rows ordered by y.
    auto &v = rows[y];
    v.push_back(x);
    v.push_back(x + 1);
}

// Bresenham walk of max(dx, dy) pixels that stops before (x1, y1), so the next segment's first
// pixel is not drawn twice. From (0,0) to (4,2): err starts at 2, and the pixels are (0,0), (1,0),
// (2,1), (3,1). A zero-length segment draws nothing.
void CosmeticSegment(LONG x0, LONG y0, LONG x1, LONG y1, CosmeticStyle &st, double stepX, double stepY,
                     std::map<LONG, std::vector<LONG>> &rows, const RECTL &lim)
{
    LONG dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    bool fXMajor = dx >= dy;
    double step = fXMajor ? stepX : stepY;
    LONG n = std::max(dx, dy);
    LONG x = x0, y = y0, err = (fXMajor ? dx : dy) / 2;
    for (LONG i = 0; i < n; i++) {
        if (st.Visible())
            AddPixel(rows, x, y, lim);
        st.pos += step;
        st.iPixel++;
        if (fXMajor) {
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        } else {
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
}

// FIX has 4 fraction bits. Adding 8 rounds halves upward: 24 (1.5) gives 2, and -24 (-1.5) gives
// -1.
LONG RoundFix(FIX v) { return (v + 8) >> 4; }

// ---- geometric ----------------------------------------------------------------------------------

void AddPoly(std::vector<PolyFix> &out, const std::vector<Pt> &pts)
{
    // Fewer than three points enclose nothing and are dropped. area is twice the signed shoelace
    // area.
    if (pts.size() < 3)
        return;
    double area = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        const Pt &a = pts[i], &b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    PolyFix poly;
    poly.reserve(pts.size());
    for (const Pt &p : pts)
        poly.push_back({static_cast<FIX>(std::lround(p.x * 16)), static_cast<FIX>(std::lround(p.y * 16))});
    // All pieces turn the same way, so that the winding rule unites them.
    if (area < 0)
        std::reverse(poly.begin(), poly.end());
    out.push_back(std::move(poly));
}

void AddDisc(std::vector<PolyFix> &out, Pt c, double r)
{
    // Uses twice the radius as the vertex count, clamped to 8..128: radius 3 gives 8, radius 10
    // gives 20.
    int n = std::max(8, std::min(128, static_cast<int>(r * 2)));
    std::vector<Pt> pts(n);
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        pts[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    AddPoly(out, pts);
}

struct Geo {
    // Half the pen width in pixels.
    double hw;
    ULONG iJoin, iEndCap;
    // Limit on miter length over half width, at least 1.
    double miter;
};

void AddJoin(std::vector<PolyFix> &out, Pt a, Pt v, Pt b, const Geo &g)
{
    // A round join is a full disc at the vertex.
    if (g.iJoin == JOIN_ROUND) {
        AddDisc(out, v, g.hw);
        return;
    }
    double d1x = v.x - a.x, d1y = v.y - a.y, d2x = b.x - v.x, d2y = b.y - v.y;
    double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
    // A zero-length neighbouring segment gets no join.
    if (l1 == 0 || l2 == 0)
        return;
    Pt n1 = {-d1y / l1 * g.hw, d1x / l1 * g.hw}, n2 = {-d2y / l2 * g.hw, d2x / l2 * g.hw};
    double cross = d1x * d2y - d1y * d2x;
    // The outer side is the one the path turns away from.
    double s = cross > 0 ? -1 : 1;
    // p1 and p2 are the outer corners of the two segment quads, and the triangle v, p1, p2 fills
    // the wedge between them (bevel).
    Pt p1 = {v.x + s * n1.x, v.y + s * n1.y}, p2 = {v.x + s * n2.x, v.y + s * n2.y};
    if (g.iJoin == JOIN_MITER) {
        // half is cos(turn/2), and the miter tip lies hw/half from v along the bisector of the
        // normals. A 90-degree turn gives half ≈ 0.707 and ratio ≈ 1.414, so the miter needs a
        // limit of at least that. Otherwise, or near a full reversal, it falls back to the bevel.
        double cosT = (d1x * d2x + d1y * d2y) / (l1 * l2);
        double half = std::sqrt(std::max(0.0, (1 + cosT) / 2)); // cos of half the turn
        if (half > 1e-6 && 1.0 / half <= g.miter) {
            Pt m = {(n1.x + n2.x) / 2, (n1.y + n2.y) / 2};
            double lm = std::hypot(m.x, m.y);
            if (lm > 1e-9) {
                double len = g.hw / half;
                Pt tip = {v.x + s * m.x / lm * len, v.y + s * m.y / lm * len};
                AddPoly(out, {v, p1, tip, p2});
                return;
            }
        }
    }
    AddPoly(out, {v, p1, p2});
}

// One open or closed polyline of the stroke.
void WidenPolyline(std::vector<PolyFix> &out, const std::vector<Pt> &pts, bool fClosed, const Geo &g)
{
    // Drops repeated consecutive points so no segment has zero length.
    std::vector<Pt> v;
    for (const Pt &p : pts)
        if (v.empty() || p.x != v.back().x || p.y != v.back().y)
            v.push_back(p);
    // A closed figure that repeats its start at the end loses that copy, which would otherwise add
    // a zero segment and a bad join.
    if (fClosed && v.size() > 1 && v.front().x == v.back().x && v.front().y == v.back().y)
        v.pop_back();
    // A lone point produces only a round or square cap. Flat caps draw nothing.
    if (v.size() == 1) {
        if (g.iEndCap == ENDCAP_ROUND)
            AddDisc(out, v[0], g.hw);
        else if (g.iEndCap == ENDCAP_SQUARE)
            AddPoly(out, {{v[0].x - g.hw, v[0].y - g.hw}, {v[0].x + g.hw, v[0].y - g.hw},
                          {v[0].x + g.hw, v[0].y + g.hw}, {v[0].x - g.hw, v[0].y + g.hw}});
        return;
    }
    size_t nSeg = fClosed ? v.size() : v.size() - 1;
    for (size_t i = 0; i < nSeg; i++) {
        Pt a = v[i], b = v[(i + 1) % v.size()];
        double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
        if (l == 0)
            continue;
        double ux = dx / l, uy = dy / l;
        // Square caps lengthen the first segment's start and the last segment's end by hw.
        if (!fClosed && g.iEndCap == ENDCAP_SQUARE) {
            if (i == 0) {
                a.x -= ux * g.hw;
                a.y -= uy * g.hw;
            }
            if (i + 1 == nSeg) {
                b.x += ux * g.hw;
                b.y += uy * g.hw;
            }
        }
        // Each segment becomes a rectangle offset by hw on both sides of its centre line.
        Pt n = {-uy * g.hw, ux * g.hw};
        AddPoly(out, {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}});
    }
    size_t nv = v.size();
    for (size_t i = 0; i < nv; i++) {
        // The ends of an open polyline get caps, not joins.
        if (!fClosed && (i == 0 || i + 1 == nv))
            continue;
        AddJoin(out, v[(i + nv - 1) % nv], v[i], v[(i + 1) % nv], g);
    }
    if (!fClosed && g.iEndCap == ENDCAP_ROUND) {
        AddDisc(out, v.front(), g.hw);
        AddDisc(out, v.back(), g.hw);
    }
}

// Cuts a polyline into its dashes.
void Dash(const std::vector<Pt> &pts, bool fClosed, const std::vector<double> &dashes, bool fStartGap,
          std::vector<std::vector<Pt>> &pieces)
{
    // A pattern whose entries sum to zero or less leaves the polyline whole.
    double period = 0;
    for (double d : dashes)
        period += d;
    std::vector<Pt> v = pts;
    // Repeating the first point makes the closing edge one more segment to cut.
    if (fClosed && !v.empty())
        v.push_back(v.front());
    if (period <= 0) {
        pieces.push_back(v);
        return;
    }
    size_t iDash = 0;
    // left is the length still owed to the current entry, and it carries across segment
    // boundaries, so dashes bend round corners.
    double left = dashes[0];
    bool fOn = !fStartGap;
    std::vector<Pt> cur;
    if (fOn && !v.empty())
        cur.push_back(v[0]);
    for (size_t i = 0; i + 1 < v.size(); i++) {
        Pt a = v[i], b = v[i + 1];
        double l = std::hypot(b.x - a.x, b.y - a.y), t = 0;
        // Each boundary inside the segment ends the current dash (on to off) or starts a new one
        // at p (off to on).
        while (l - t > left) {
            t += left;
            Pt p = {a.x + (b.x - a.x) * t / l, a.y + (b.y - a.y) * t / l};
            if (fOn) {
                cur.push_back(p);
                pieces.push_back(cur);
                cur.clear();
            } else {
                cur.assign(1, p);
            }
            fOn = !fOn;
            iDash = (iDash + 1) % dashes.size();
            left = dashes[iDash];
            // A zero-length entry becomes 1e-9, so it still toggles at almost the same point.
            if (left <= 0)
                left = 1e-9;
        }
        left -= l - t;
        if (fOn)
            cur.push_back(b);
    }
    // A trailing on-dash is kept if it has at least two points.
    if (fOn && cur.size() > 1)
        pieces.push_back(cur);
}

} // namespace

Region StrokeToRegion(PathImpl *pPath, const LINEATTRS *pla, const RECTL &rclLimit, LONG xStyleStep,
                      LONG yStyleStep, LONG denStyleStep)
{
    // Curves are flattened to polylines before either kind of pen is applied.
    std::vector<Figure> flat;
    for (const Figure &f : pPath->figures) {
        Figure g;
        PathFlattenFigure(f, g);
        flat.push_back(std::move(g));
    }
    if (!(pla->fl & LA_GEOMETRIC)) {
        std::map<LONG, std::vector<LONG>> rows;
        // Non-positive steps count as 1. A pixel step along x advances the style by
        // xStyleStep/denStyleStep units: for example 3/1 gives 3 units per pixel.
        double den = denStyleStep > 0 ? denStyleStep : 1;
        double stepX = (xStyleStep > 0 ? xStyleStep : 1) / den, stepY = (yStyleStep > 0 ? yStyleStep : 1) / den;
        CosmeticStyle st;
        st.fAlternate = (pla->fl & LA_ALTERNATE) != 0;
        st.fStartGap = (pla->fl & LA_STARTGAP) != 0;
        // Cosmetic styles use the integer field l of each entry, and geometric styles use the
        // float field e.
        for (ULONG i = 0; pla->pstyle != nullptr && i < pla->cstyle; i++) {
            st.dashes.push_back(static_cast<double>(pla->pstyle[i].l));
            st.period += pla->pstyle[i].l;
        }
        if (st.dashes.size() & 1) {
            // An odd count repeats: on and off swap on the second pass.
            size_t n = st.dashes.size();
            for (size_t i = 0; i < n; i++)
                st.dashes.push_back(st.dashes[i]);
            st.period *= 2;
        }
        for (const Figure &f : flat) {
            // Style and alternation restart with each figure.
            st.pos = 0;
            st.iPixel = 0;
            size_t n = f.pts.size();
            // A one-point figure draws its pixel if the style is visible at position 0.
            if (n == 1) {
                if (st.Visible())
                    AddPixel(rows, RoundFix(f.pts[0].x), RoundFix(f.pts[0].y), rclLimit);
                continue;
            }
            for (size_t i = 0; i + 1 < n; i++)
                CosmeticSegment(RoundFix(f.pts[i].x), RoundFix(f.pts[i].y), RoundFix(f.pts[i + 1].x),
                                RoundFix(f.pts[i + 1].y), st, stepX, stepY, rows, rclLimit);
            // A closed figure adds the segment back to its first point.
            if (f.fClosed && n > 1)
                CosmeticSegment(RoundFix(f.pts[n - 1].x), RoundFix(f.pts[n - 1].y), RoundFix(f.pts[0].x),
                                RoundFix(f.pts[0].y), st, stepX, stepY, rows, rclLimit);
        }
        RegionBuilder b;
        for (auto &row : rows)
            b.AddRow(row.first, row.second);
        return b.Take();
    }

    Geo g;
    // Half width is at least 0.5, so any pen at least covers a one-pixel-wide band.
    g.hw = std::max(0.5, static_cast<double>(pla->elWidth.e) / 2);
    g.iJoin = pla->iJoin;
    g.iEndCap = pla->iEndCap;
    g.miter = pla->eMiterLimit > 1 ? pla->eMiterLimit : 1;
    std::vector<double> dashes;
    for (ULONG i = 0; pla->pstyle != nullptr && i < pla->cstyle; i++)
        dashes.push_back(std::max(0.0, static_cast<double>(pla->pstyle[i].e)));
    if (dashes.size() & 1) {
        size_t n = dashes.size();
        for (size_t i = 0; i < n; i++)
            dashes.push_back(dashes[i]);
    }
    std::vector<PolyFix> polys;
    for (const Figure &f : flat) {
        std::vector<Pt> pts;
        for (const POINTFIX &p : f.pts)
            pts.push_back({p.x / 16.0, p.y / 16.0});
        if (pts.empty())
            continue;
        if (dashes.empty()) {
            WidenPolyline(polys, pts, f.fClosed, g);
        } else {
            std::vector<std::vector<Pt>> pieces;
            Dash(pts, f.fClosed, dashes, (pla->fl & LA_STARTGAP) != 0, pieces);
            // Dashes are widened as open pieces, so each one gets end caps.
            for (const auto &piece : pieces)
                WidenPolyline(polys, piece, false, g);
        }
    }
    // All pieces are rasterised in one call so that overlapping quads, joins and caps unite
    // instead of cancelling.
    return RasterisePolygons(polys, true, &rclLimit);
}

} // namespace engine
