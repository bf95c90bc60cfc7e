// The device geometry worked out from the paper table and the N-up and
// scaling rules with exact fractions, as expected values for the tests.
#pragma once

#include <cstdint>

namespace model {

struct Paper {
    int code;
    int w, h;   // printable
    int x, y;   // offsets
    int pw, ph; // physical
    int ew, eh; // extra
};

// The paper table: 600 dpi, then 1200 dpi.
inline const Paper *PaperFor(int code, int dpi)
{
    static const Paper k600[] = {
        {1, 4928, 6330, 86, 133, 5100, 6600, 4769, 6525},
        {9, 4736, 6780, 112, 117, 4960, 7016, 4630, 6874},
        {5, 4928, 8126, 86, 137, 5100, 8400, 4769, 8258},
        {20, 2304, 5502, 96, 65, 2496, 5632, 0, 0},
    };
    static const Paper k1200[] = {
        {1, 9856, 12660, 172, 266, 10200, 13200, 4769, 6525},
        {9, 9472, 13560, 224, 234, 9920, 14032, 4630, 6874},
        {5, 9856, 16252, 172, 274, 10200, 16800, 4769, 8258},
        {20, 4608, 11004, 192, 130, 4992, 11264, 0, 0},
    };
    const Paper *t = dpi == 1200 ? k1200 : k600;
    for (int i = 0; i < 4; i++)
        if (t[i].code == code)
            return &t[i];
    return &t[0]; // unknown papers print as Letter
}

struct Frac {
    int64_t n, d;
};

inline int EffectiveNup(int n) { return (n == 1 || n == 2 || n == 4 || n == 9 || n == 16) ? n : 1; }

// How much one logical page is shrunk for n pages per sheet.
inline Frac NupFactor(int n, int w, int h)
{
    switch (EffectiveNup(n)) {
    case 2: {
        // Two pages on the sheet: whichever of h/(2w) and w/h is smaller.
        Frac a{h, 2LL * w}, b{w, h};
        return a.n * b.d < b.n * a.d ? a : b;
    }
    case 4:
        return {1, 2};
    case 9:
        return {1, 3};
    case 16:
        return {1, 4};
    default:
        return {1, 1};
    }
}

inline int64_t Times(int64_t v, Frac f) { return v * f.n / f.d; }

struct Geometry {
    int logPixelsX, logPixelsY;
    int horzRes, vertRes;
    int horzSize, vertSize; // millimetres, rounded half up
};

inline Geometry Device(int code, int dpi, int scale, int nup, int orientation)
{
    int res = dpi == 1200 ? 1200 : 600;
    const Paper *p = PaperFor(code, res);
    Frac f = NupFactor(nup, p->w, p->h);
    int lp = (int)Times(res * (int64_t)(scale ? scale : 100) / 100, f);
    Geometry g{lp, lp, (int)Times(p->w, f), (int)Times(p->h, f), 0, 0};
    if (orientation == 2) {
        int t = g.horzRes;
        g.horzRes = g.vertRes;
        g.vertRes = t;
    }
    // pixels / dpi inches, 25.4 mm each, half up
    g.horzSize = (int)((2 * 254LL * g.horzRes + 10LL * g.logPixelsX) / (20LL * g.logPixelsX));
    g.vertSize = (int)((2 * 254LL * g.vertRes + 10LL * g.logPixelsY) / (20LL * g.logPixelsY));
    return g;
}

struct Cell {
    int w, h, x, y, pw, ph, ew, eh;
};

// One logical page's paper: shrunk for N-up (margins also by the scale),
// then turned for landscape.
inline Cell LogicalPage(int code, int dpi, int scale, int nup, int orientation)
{
    const Paper *p = PaperFor(code, dpi == 1200 ? 1200 : 600);
    Cell c{p->w, p->h, p->x, p->y, p->pw, p->ph, p->ew, p->eh};
    if (EffectiveNup(nup) != 1) {
        Frac f = NupFactor(nup, p->w, p->h);
        c = {(int)Times(p->w, f),  (int)Times(p->h, f),  (int)Times(p->x * (int64_t)scale, {f.n, f.d * 100}),
             (int)Times(p->y * (int64_t)scale, {f.n, f.d * 100}), (int)Times(p->pw, f), (int)Times(p->ph, f),
             (int)Times(p->ew, f), (int)Times(p->eh, f)};
    }
    if (orientation == 2) {
        // Right margin of the upright page becomes the top margin.
        c = {c.h, c.w, c.y, c.pw - c.x - c.w, c.ph, c.pw, c.eh, c.ew};
    }
    return c;
}

} // namespace model
