// Pixel masks for the drawing tests: what the band commands of a sheet
// cover (decoded from the formats of the command and Graph files), a
// reference drawing of polygons and rectangles, and a comparison that
// allows differences only along the reference's edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bandfmt.h"

// A mask of a window of the page, one byte a pixel. Pixels set outside the
// window are counted in `stray`.
struct Mask {
    // The window is [x0, x0 + w) by [y0, y0 + h); both ends are exclusive, as in In.
    int x0 = 0, y0 = 0, w = 0, h = 0;
    // Rows are stored one after another: pixel (x, y) is at index (y - y0) * w + (x - x0).
    std::vector<uint8_t> px;
    // Counts pixels set to a nonzero value outside the window. Clearing a pixel never lowers it,
    // and a pixel set twice counts twice.
    size_t stray = 0;
    Mask() = default;
    // Places the window at the origin.
    Mask(int width, int height) : w(width), h(height), px((size_t)width * height, 0) {}
    // Right and bottom are exclusive: Mask(10, 20, 30, 25) holds 20 by 5 pixels.
    Mask(int left, int top, int right, int bottom)
        : x0(left), y0(top), w(right - left), h(bottom - top), px((size_t)(right - left) * (bottom - top), 0)
    {
    }
    bool In(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    // Reads 0 for any pixel outside the window rather than failing.
    uint8_t At(int x, int y) const { return In(x, y) ? px[(size_t)(y - y0) * w + (x - x0)] : 0; }
    // Outside the window a nonzero value is only counted in stray, and a zero value is ignored.
    void Set(int x, int y, uint8_t v = 1)
    {
        if (In(x, y))
            px[(size_t)(y - y0) * w + (x - x0)] = v;
        else if (v)
            stray++;
    }
    // Covers the half-open span [x1, x2) of row y; an empty or reversed span changes nothing.
    void Span(int y, int x1, int x2, uint8_t v = 1)
    {
        if (y < y0 || y >= y0 + h) {
            if (v && x2 > x1)
                stray += (size_t)(x2 - x1);
            return;
        }
        if (v) {
            // Counts the parts to the left and right of the window. With x0 = 10 and w = 20, the
            // span 5..35 adds 5 + 5 to stray and stores pixels 10..29.
            stray += (size_t)std::max(0, std::min(x2, x0) - x1);
            stray += (size_t)std::max(0, x2 - std::max(x1, x0 + w));
        }
        for (int x = std::max(x1, x0); x < std::min(x2, x0 + w); x++)
            px[(size_t)(y - y0) * w + (x - x0)] = v;
    }
    // Bottom and right are exclusive, as in Span.
    void Rect(int l, int t, int r, int b, uint8_t v = 1)
    {
        for (int y = t; y < b; y++)
            Span(y, l, r, v);
    }
    // Counts only pixels inside the window; stray ones are not included.
    size_t Count() const { return (size_t)std::count_if(px.begin(), px.end(), [](uint8_t v) { return v != 0; }); }
};

// Reads a little-endian signed 16-bit value, so 0xFF 0xFF gives -1.
inline int S16At(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

// Marks what one drawing command of band `band` covers. Returns false for a
// payload that does not fit its length.
inline bool CoverCommand(Mask &m, const BandCommand &c, int band, int bandHeight, const std::vector<uint8_t> &gra)
{
    // Command rows are relative to their band, so each one is shifted down by the band's top.
    int top = band * bandHeight;
    // A payload must lie past the file title and fit inside the Graph file; otherwise the lambda
    // gives null and the command is rejected.
    auto payload = [&](size_t off, size_t cb) -> const uint8_t * {
        if (off < PAGEFILE_TITLE_SIZE || off + cb > gra.size())
            return nullptr;
        return gra.data() + off;
    };
    switch (c.ab[0]) {
    case BANDCMD_RECT:
        m.Rect(c.rect.wX, top + c.rect.bY, c.rect.wX + c.rect.wWidth, top + c.rect.bY + c.rect.bRowsMinus1 + 1);
        return true;
    case BANDCMD_RAWSPANS: {
        // The payload holds r rows of n spans each, row by row; each span is a signed x1 and an
        // exclusive x2 of 16 bits.
        int n = c.rawSpans.bSpansMinus1 + 1, r = c.rawSpans.bRowsMinus1 + 1;
        const uint8_t *p = payload(c.rawSpans.dwOffset, (size_t)n * r * 4);
        if (!p)
            return false;
        for (int i = 0; i < r; i++)
            for (int j = 0; j < n; j++, p += 4)
                m.Span(top + c.rawSpans.bY + i, S16At(p), S16At(p + 2));
        return true;
    }
    case BANDCMD_DELTASPANS: {
        size_t len = c.graph.wLength;
        const uint8_t *p = payload(c.graph.dwOffset, len);
        if (!p || len < 4)
            return false;
        // The first four bytes give the first row's span. Each later op advances one row and adds
        // d1 to the left edge and d2 to the right edge. Both deltas start at 0, so a repeat before
        // any delta copies the first span.
        int y = top + c.graph.bY, x1 = S16At(p), x2 = S16At(p + 2), d1 = 0, d2 = 0;
        m.Span(y, x1, x2);
        size_t i = 4;
        auto row = [&]() {
            x1 += d1;
            x2 += d2;
            m.Span(++y, x1, x2);
        };
        while (i < len) {
            uint8_t b = p[i++];
            if ((b >> 4) != 8) {
                // The high nibble, sign-extended, is the left delta: byte 0x1F gives d1 = 1 and d2
                // = -1.
                d1 = (int8_t)(b & 0xF0) >> 4;
                d2 = (int8_t)(b << 4) >> 4;
                row();
            } else if (b == 0x80) {
                if (i + 2 > len)
                    return false;
                d1 = (int8_t)p[i];
                d2 = (int8_t)p[i + 1];
                i += 2;
                row();
            } else if (b == 0x8E) {
                if (i + 1 > len)
                    return false;
                for (int k = p[i++]; k > 0; k--)
                    row();
            } else if (b == 0x8F) {
                if (i + 4 > len)
                    return false;
                d1 = S16At(p + i);
                d2 = S16At(p + i + 2);
                i += 4;
                row();
            } else {
                for (int k = b & 15; k > 0; k--)
                    row();
            }
        }
        return true;
    }
    case BANDCMD_CHAIN: {
        // Index v, the top three bits of an op byte, picks one of these eight unit moves.
        static const int dx[8] = {1, -1, 0, 1, -1, 0, 1, -1};
        static const int dy[8] = {0, 0, -1, -1, -1, 1, 1, 1};
        size_t len = c.graph.wLength;
        const uint8_t *p = payload(c.graph.dwOffset, len);
        if (!p || len < 2)
            return false;
        // The start x is read unsigned, unlike the span coordinates; the start pixel is marked
        // before any op.
        int x = (uint16_t)(p[0] | (p[1] << 8)), y = top + c.graph.bY;
        m.Set(x, y);
        size_t i = 2;
        while (i < len) {
            int v = p[i] >> 5, n = p[i] & 31;
            i++;
            long steps = -1, a = 0, b = 0;
            // Low-bit counts 1 to 27 are unit steps, and 28 and 29 take a count byte or word; each
            // step marks a pixel. Counts 0, 30 and 31 are one jump that marks only its end.
            if (n >= 1 && n <= 27) {
                steps = n;
            } else if (n == 28) {
                if (i + 1 > len)
                    return false;
                steps = p[i++];
            } else if (n == 29) {
                if (i + 2 > len)
                    return false;
                steps = p[i] | (p[i + 1] << 8);
                i += 2;
            } else if (n == 0) {
                if (i + 1 > len)
                    return false;
                a = p[i] >> 4;
                b = p[i] & 15;
                i++;
            } else if (n == 30) {
                if (i + 2 > len)
                    return false;
                a = p[i];
                b = p[i + 1];
                i += 2;
            } else {
                if (i + 3 > len)
                    return false;
                a = p[i] | (p[i + 1] << 8);
                b = p[i + 2];
                i += 3;
            }
            if (steps >= 0) {
                for (long k = 0; k < steps; k++) {
                    x += dx[v];
                    y += dy[v];
                    m.Set(x, y);
                }
            } else {
                // For v = 3, op count 0 with byte 0x52 moves x by +5 and y by -2. A direction
                // whose dx or dy is 0 ignores that distance.
                x += (int)a * dx[v];
                y += (int)b * dy[v];
                m.Set(x, y);
            }
        }
        return true;
    }
    // Other codes cover nothing here and are accepted.
    default:
        return true;
    }
}

// The reference drawing of polygons: pixel (x, y) is inside when its centre
// (x + 0.5, y + 0.5) is, by the alternate or the winding rule.
struct RefPoint {
    double x, y;
};
inline void ReferencePolygon(Mask &m, const std::vector<std::vector<RefPoint>> &polys, bool winding, uint8_t v = 1)
{
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double ymin = 1e9, ymax = -1e9;
    for (const auto &poly : polys)
        for (size_t i = 0; i < poly.size(); i++) {
            RefPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            // A horizontal edge never crosses a row's centre line, so it is dropped.
            if (a.y == b.y)
                continue;
            // Edges are stored top to bottom; dir keeps the original direction (+1 downward) for
            // the winding rule.
            edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
            ymin = std::min(ymin, std::min(a.y, b.y));
            ymax = std::max(ymax, std::max(a.y, b.y));
        }
    // Only rows inside the window and the shapes' extent are walked. Columns are not limited, so
    // pixels outside the window go to stray.
    for (int y = std::max(m.y0, (int)ymin - 1); y <= std::min(m.y0 + m.h - 1, (int)ymax + 1); y++) {
        double yc = y + 0.5;
        std::vector<std::pair<double, int>> xs;
        for (const Edge &e : edges)
            if (yc >= e.y0 && yc < e.y1)
                xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            wind += xs[i].second;
            // Under the alternate rule, crossings 0–1, 2–3 and so on bound the inside.
            bool inside = winding ? wind != 0 : (i % 2 == 0);
            if (!inside)
                continue;
            // Pixels whose centre lies between the two crossings.
            int x1 = (int)std::ceil(xs[i].first - 0.5), x2 = (int)std::ceil(xs[i + 1].first - 0.5);
            m.Span(y, x1, x2, v);
        }
    }
}

// Distance from (px, py) to the segment a-b.
inline double SegmentDistance(double px, double py, RefPoint a, RefPoint b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // Projects the point onto the line through a and b, clamped to the segment; a zero-length
    // segment measures to a.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Pixels where the drawn mask differs from the reference although the
// pixel's centre lies farther than `tolerance` from every edge of the
// drawn shapes: differences away from the edges. A few are listed in *pWhere.
inline size_t DifferencesAwayFromEdges(const Mask &got, const Mask &ref, const std::vector<std::vector<RefPoint>> &polys,
                                       std::string *pWhere = nullptr, double tolerance = 1.5)
{
    size_t n = 0;
    for (int y = ref.y0; y < ref.y0 + ref.h; y++)
        for (int x = ref.x0; x < ref.x0 + ref.w; x++) {
            // Only whether a pixel is inked is compared, not its value.
            if ((got.At(x, y) != 0) == (ref.At(x, y) != 0))
                continue;
            bool edge = false;
            for (const auto &poly : polys)
                for (size_t i = 0; i < poly.size() && !edge; i++)
                    edge = SegmentDistance(x + 0.5, y + 0.5, poly[i], poly[(i + 1) % poly.size()]) <= tolerance;
            if (!edge) {
                if (pWhere && n < 5)
                    *pWhere += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                n++;
            }
        }
    // Ink outside the drawn window always counts as a difference.
    return n + got.stray;
}

// A rectangle as a polygon.
inline std::vector<RefPoint> RectPolygon(double l, double t, double r, double b)
{
    // With integer corners this reference fill covers exactly the pixels of Mask::Rect(l, t, r,
    // b).
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}
