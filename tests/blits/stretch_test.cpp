// Stretched images: pieces of every source depth, portrait and landscape,
// cut at band borders and by clip rectangles; their records' steps and
// starts; two-colour pieces of whole source bytes; palettes; inverted
// destinations; source rectangles beyond the bitmap; what goes back to the
// engine; failures.
#include <cmath>
#include <functional>
#include <set>

#include "blit_fixture.h"

namespace {

ULONG Colour(LONG x, LONG y) { return Rgb((x * 41 + 7) & 0xFF, (y * 13 + 1) & 0xFF, (x * 3 + y * 5) & 0xFF); }

// Source indexes a device pixel i of a d-pixel run over s source pixels may
// show: the one under its centre, as the engine stretches, whichever end
// of the run the pieces walk from (turned pieces walk the source from the
// bottom).
std::set<LONG> Candidates(LONG i, LONG s, LONG d)
{
    return {(LONG)(((long long)i * 2 + 1) * s / (2LL * d))};
}

// Whether f is a record's step for s source pixels over d device pixels:
// s / d to a float's precision (one of the two floats next to it).
bool IsStep(float f, LONG s, LONG d)
{
    return (double)std::nextafter(f, 0.0f) * d < s && (double)std::nextafter(f, 2.0f * f) * d > s;
}

// Compares a stretched image with its source: the device pixel (x, y) of
// the destination rectangle (logical, mapped through the page) must show
// one of the source pixels Candidates allows.
size_t Mismatches(PDEV *pdev, const Canvas &c, const RECTL &dst, const RECTL &src,
                  const std::function<ULONG(LONG, LONG)> &shown, const RECTL *visible = nullptr)
{
    LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    LONG sw = src.right - src.left, sh = src.bottom - src.top;
    std::vector<std::set<LONG>> cols(dw), rows(dh);
    for (LONG i = 0; i < dw; i++)
        cols[i] = Candidates(i, sw, dw);
    for (LONG j = 0; j < dh; j++)
        rows[j] = Candidates(j, sh, dh);
    size_t wrong = 0;
    for (LONG j = 0; j < dh; j++)
        for (LONG i = 0; i < dw; i++) {
            POINTL ptl = {dst.left + i, dst.top + j};
            if (visible && (ptl.x < visible->left || ptl.y < visible->top || ptl.x >= visible->right ||
                            ptl.y >= visible->bottom))
                continue;
            POINTS pt = {(SHORT)ptl.x, (SHORT)ptl.y};
            Page_MapPoint(pdev, &pt);
            ULONG got = c.At(pt.x, pt.y);
            bool ok = false;
            for (LONG sy : rows[j])
                for (LONG sx : cols[i])
                    ok |= got == shown(src.left + sx, src.top + sy);
            wrong += !ok;
        }
    return wrong;
}

struct DepthCase {
    const char *name;
    ULONG iFormat;
    ULONG xlateKind;
    std::vector<ULONG> table;
    std::function<ULONG(LONG, LONG)> raw;
    std::function<ULONG(ULONG)> shown;
};

std::vector<DepthCase> DepthCases()
{
    std::vector<ULONG> palette(256);
    for (ULONG i = 0; i < 256; i++)
        palette[i] = Rgb(255 - i, (i * 9) & 0xFF, i);
    std::vector<ULONG> palette16(palette.begin(), palette.begin() + 16);
    return {
        {"24 bpp", BMF_24BPP, ENGEMU_XLATE_IDENTITY, {}, Colour, [](ULONG v) { return v; }},
        {"24 bpp red and blue exchanged", BMF_24BPP, ENGEMU_XLATE_SWAPRB, {}, Colour,
         [](ULONG v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }},
        {"8 bpp", BMF_8BPP, ENGEMU_XLATE_TABLE, palette, [](LONG x, LONG y) { return (ULONG)((x * 5 + y * 17) & 0xFF); },
         [palette](ULONG v) { return palette[v]; }},
        {"4 bpp", BMF_4BPP, ENGEMU_XLATE_TABLE, palette16, [](LONG x, LONG y) { return (ULONG)((x + 3 * y) & 15); },
         [palette16](ULONG v) { return palette16[v]; }},
        {"1 bpp", BMF_1BPP, ENGEMU_XLATE_TABLE, {Rgb(0x12, 0x34, 0x56), Rgb(0xAB, 0xCD, 0xEF)},
         [](LONG x, LONG y) { return (ULONG)(((x / 2) + (y / 3)) & 1); },
         [](ULONG v) { return v ? Rgb(0xAB, 0xCD, 0xEF) : Rgb(0x12, 0x34, 0x56); }},
    };
}

} // namespace

TEST_F(BlitTest, StretchedPiecesOfEveryDepth)
{
    // 23 x 19 source pixels from (4, 6) of a 40 x 30 bitmap onto 70 x 300
    // device pixels at (100, 150): three bands in portrait.
    const RECTL from = {4, 6, 27, 25};
    const RECTL dst = {100, 150, 170, 450};
    for (bool landscape : {false, true}) {
        if (landscape)
            Landscape();
        for (const DepthCase &dc : DepthCases()) {
            for (bool topDown : {true, false}) {
                SCOPED_TRACE(std::string(dc.name) + (topDown ? " top-down" : " bottom-up") +
                             (landscape ? " landscape" : " portrait"));
                Begin();
                SURFOBJ *src = Bitmap(dc.iFormat, 40, 30, topDown, dc.raw, true);
                ASSERT_TRUE(Stretch(src, Xlate(dc.xlateKind, dc.table), dst, from));
                Sheet s = Finish();
                ASSERT_FALSE(s.pieces.empty());
                BYTE type = dc.iFormat == BMF_1BPP ? BITBLT_TYPE_MONODIB : BITBLT_TYPE_RGB;
                LONG rows = 0;
                for (const Piece &p : s.pieces) {
                    EXPECT_EQ(p.type, type);
                    EXPECT_EQ(p.rop, 0xCC);
                    EXPECT_EQ(p.cmdX, p.h.wX);
                    EXPECT_EQ(p.h.wColorClass, 4);
                    EXPECT_EQ(p.h.wColorFlag, 1);
                    EXPECT_EQ(p.h.dwSize, p.RowBytes() * p.h.wRows);
                    EXPECT_TRUE(IsStep(p.h.fXStep, landscape ? 19 : 23, landscape ? 300 : 70)) << p.h.fXStep;
                    EXPECT_TRUE(IsStep(p.h.fYStep, landscape ? 23 : 19, landscape ? 70 : 300)) << p.h.fYStep;
                    EXPECT_LE(p.h.wHeight, BandHeight());
                    EXPECT_EQ((p.PageY(BandHeight()) + p.h.wHeight - 1) / BandHeight(), p.band);
                    if (type == BITBLT_TYPE_MONODIB) {
                        EXPECT_EQ(p.h.wColumns % 8, 0);
                    }
                    rows += p.h.wHeight;
                }
                EXPECT_EQ(rows, landscape ? 70 : 300);
                Canvas c = s.Draw(landscape ? RECTL{4400, 0, 4928, 300} : RECTL{0, 0, 300, 500}, BandHeight());
                EXPECT_EQ(c.covered, 70u * 300u);
                EXPECT_EQ(c.stray, 0u);
                EXPECT_EQ(Mismatches(pdev, c, dst, from, [&](LONG x, LONG y) { return dc.shown(dc.raw(x, y)); }), 0u);
                Page_AbandonJob(pdev);
            }
        }
    }
}

TEST_F(BlitTest, StretchRecordHoldsEveryStep)
{
    // Steps above and below 1 and near whole numbers: every piece fits its
    // record and every device pixel is drawn.
    struct {
        LONG sw, sh, dw, dh;
    } cases[] = {{10, 3, 10, 10}, {299, 299, 300, 300}, {7, 700, 7, 257}, {300, 511, 100, 200}, {64, 64, 64, 64}};
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 300, 700, false, Colour);
    LONG y = 0;
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.sw);
        RECTL dst = {20, y, 20 + tc.dw, y + tc.dh};
        RECTL from = {0, 0, tc.sw, tc.sh};
        ASSERT_TRUE(Stretch(src, nullptr, dst, from));
        y += tc.dh + 3;
    }
    Sheet s = Finish();
    Canvas c = s.Draw(RECTL{0, 0, 400, 1100}, BandHeight());
    y = 0;
    size_t area = 0;
    for (const auto &tc : cases) {
        RECTL dst = {20, y, 20 + tc.dw, y + tc.dh};
        EXPECT_EQ(Mismatches(pdev, c, dst, RECTL{0, 0, tc.sw, tc.sh}, Colour), 0u) << tc.sw;
        area += (size_t)tc.dw * tc.dh;
        y += tc.dh + 3;
    }
    EXPECT_EQ(c.covered, area);
    // A 1:1 stretch stores its pixels unscaled.
    const Piece &last = s.pieces.back();
    EXPECT_EQ(last.h.fXStep, 1.0f);
    EXPECT_EQ(last.h.fYStep, 1.0f);
    EXPECT_EQ(last.h.fXStart, 0.0f);
    EXPECT_EQ(last.h.fYStart, 0.0f);
}

TEST_F(BlitTest, TwoColourStretchStoresWholeSourceBytes)
{
    // 1:1 from column 3: stored columns start at column 0 of that byte, x
    // start 3.0, colours as the table holds them (blue in the low byte).
    Begin();
    SURFOBJ *src = Bitmap(BMF_1BPP, 64, 8, true, [](LONG x, LONG y) { return (ULONG)((x * 7 + y) % 3 == 0); }, true);
    ASSERT_TRUE(Stretch(src, Xlate(ENGEMU_XLATE_TABLE, {Rgb(0x10, 0x20, 0x30), Rgb(0xA0, 0xB0, 0xC0)}),
                        RECTL{200, 20, 220, 24}, RECTL{3, 2, 23, 6}));
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 1u);
    const Piece &p = s.pieces[0];
    EXPECT_EQ(p.type, BITBLT_TYPE_MONODIB);
    EXPECT_EQ(p.h.wColumns, 24);
    EXPECT_EQ(p.h.wRows, 4);
    EXPECT_EQ(p.h.fXStart, 3.0f);
    EXPECT_EQ(p.h.fYStart, 0.0f);
    EXPECT_EQ(p.h.dwColor0, 0x00102030u);
    EXPECT_EQ(p.h.dwColor1, 0x00A0B0C0u);
    const BYTE *top = static_cast<const BYTE *>(src->pvScan0);
    for (int r = 0; r < 4; r++)
        EXPECT_EQ(Bytes(p.rows.begin() + 3 * r, p.rows.begin() + 3 * r + 3),
                  Bytes(top + (2 + r) * src->lDelta, top + (2 + r) * src->lDelta + 3));
}

TEST_F(BlitTest, FourBitPieceStartsAtItsNibble)
{
    // Clipped so that the piece starts at source column 5: the first stored
    // pixel is the low nibble of the byte holding columns 4 and 5.
    std::vector<ULONG> palette(16);
    for (ULONG i = 0; i < 16; i++)
        palette[i] = Rgb(i * 17, 0, 0);
    Begin();
    SURFOBJ *src = Bitmap(BMF_4BPP, 16, 4, true, [](LONG x, LONG) { return (ULONG)x; });
    CLIPOBJ *pco = Clip(DC_RECT, {{105, 0, 200, 200}});
    ASSERT_TRUE(Stretch(src, Xlate(ENGEMU_XLATE_TABLE, palette), RECTL{100, 10, 116, 14}, RECTL{0, 0, 16, 4}, pco));
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 1u);
    EXPECT_EQ(s.pieces[0].h.wX, 105);
    EXPECT_EQ(s.pieces[0].Stored(0, 0), palette[5]);
}

TEST_F(BlitTest, PaletteEntriesBeyondTheTableAreBlack)
{
    std::vector<ULONG> palette(16, Rgb(0x40, 0x80, 0xC0));
    Begin();
    SURFOBJ *src = Bitmap(BMF_8BPP, 32, 1, true, [](LONG x, LONG) { return (ULONG)(x * 8); }, true);
    ASSERT_TRUE(Stretch(src, Xlate(ENGEMU_XLATE_TABLE, palette), RECTL{0, 0, 64, 2}, RECTL{0, 0, 32, 1}));
    Sheet s = Finish();
    Canvas c = s.Draw(RECTL{0, 0, 64, 2}, BandHeight());
    for (LONG x = 0; x < 64; x++)
        EXPECT_EQ(c.At(x, 1), (x / 2) * 8 < 16 ? Rgb(0x40, 0x80, 0xC0) : 0u) << x;
}

TEST_F(BlitTest, InvertedDestinationFlipsTheImage)
{
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown);
        Begin();
        SURFOBJ *src = Bitmap(BMF_24BPP, 12, 9, topDown, Colour, true);
        RECTL dst = {50, 80, 74, 62}; // bottom above top
        RECTL from = {0, 0, 12, 9};
        COLORADJUSTMENT ca = {};
        POINTL org = {0, 0};
        ASSERT_TRUE(DrvStretchBlt(&surf, src, nullptr, nullptr, nullptr, &ca, &org, &dst, &from, nullptr, HALFTONE));
        EXPECT_EQ(dst.top, 62);
        EXPECT_EQ(dst.bottom, 80); // turned in the caller's rectangle
        Sheet s = Finish();
        Canvas c = s.Draw(RECTL{0, 0, 100, 100}, BandHeight());
        EXPECT_EQ(c.covered, 24u * 18u);
        for (LONG y = 0; y < 18; y++)
            for (LONG x = 0; x < 24; x++)
                EXPECT_EQ(c.At(50 + x, 62 + y), Colour(x / 2, 8 - y / 2)) << x << "," << y;
        Page_AbandonJob(pdev);
    }
}

TEST_F(BlitTest, MirroredSubRectanglesAsTheEngineDrawsThem)
{
    // The 6 x 4 source rectangle at (4, 3) of a 20 x 16 bitmap onto 300 x
    // 200 device pixels upside down: the rectangle's own rows, last one
    // first. The engine's own stretch of a bitmap whose pixels name their
    // position tells which source pixel each device pixel shows.
    const RECTL from = {4, 3, 10, 7};
    const LONG dw = 300, dh = 200;
    SURFOBJ *where = Bitmap(BMF_24BPP, 20, 16, true, [](LONG x, LONG y) { return (ULONG)(x | y << 8); });
    SURFOBJ *ref = Bitmap(BMF_24BPP, dw, dh, true, [](LONG, LONG) { return 0xFFFFFFu; });
    RECTL refDst = {0, dh, dw, 0}, refFrom = from;
    ASSERT_TRUE(EngStretchBlt(ref, where, nullptr, nullptr, nullptr, nullptr, nullptr, &refDst, &refFrom, nullptr,
                              COLORONCOLOR));
    auto shownAt = [&](LONG i, LONG j) {
        const BYTE *p = static_cast<const BYTE *>(ref->pvScan0) + (ptrdiff_t)j * ref->lDelta + 3 * i;
        return POINTL{p[0], p[1]};
    };
    ASSERT_EQ(shownAt(0, 0).y, 6); // the source rectangle's last row on top
    for (bool landscape : {false, true}) {
        if (landscape)
            Landscape();
        for (const DepthCase &dc : DepthCases()) {
            for (bool topDown : {true, false}) {
                SCOPED_TRACE(std::string(dc.name) + (topDown ? " top-down" : " bottom-up") +
                             (landscape ? " landscape" : " portrait"));
                Begin();
                SURFOBJ *src = Bitmap(dc.iFormat, 20, 16, topDown, dc.raw, true);
                RECTL dst = {100, 200 + dh, 100 + dw, 200}; // bottom above top
                ASSERT_TRUE(Stretch(src, Xlate(dc.xlateKind, dc.table), dst, from));
                Sheet s = Finish();
                RECTL win = {100, 200, 100 + dw, 200 + dh};
                Page_MapRect(pdev, &win);
                Canvas c = s.Draw(win, BandHeight());
                EXPECT_EQ(c.covered, (size_t)(dw * dh));
                EXPECT_EQ(c.stray, 0u);
                // Where the engine moves to the next source pixel, the
                // driver's walk may move a device pixel later or earlier.
                size_t wrong = 0;
                for (LONG j = 0; j < dh; j++)
                    for (LONG i = 0; i < dw; i++) {
                        POINTS pt = {(SHORT)(100 + i), (SHORT)(200 + j)};
                        Page_MapPoint(pdev, &pt);
                        bool ok = false;
                        for (LONG nj = std::max<LONG>(j - 1, 0); nj <= std::min<LONG>(j + 1, dh - 1); nj++)
                            for (LONG ni = std::max<LONG>(i - 1, 0); ni <= std::min<LONG>(i + 1, dw - 1); ni++) {
                                POINTL sp = shownAt(ni, nj);
                                ok |= c.At(pt.x, pt.y) == dc.shown(dc.raw(sp.x, sp.y));
                            }
                        wrong += !ok;
                    }
                EXPECT_EQ(wrong, 0u);
                Page_AbandonJob(pdev);
            }
        }
    }
}

TEST_F(BlitTest, DocumentNameRuleOfUnscaledTwoColourImages)
{
    // Documents named like the drawing program's files keep their 1:1
    // two-colour images from the bitmap's top (rows stored bottom-up); not
    // for other names, nor for top-down bitmaps.
    struct {
        const char *doc;
        bool topDown;
        LONG firstRow; // bitmap row shown in the first device row
    } cases[] = {{"plan.ai", false, 0}, {"PLAN.AI", false, 0}, {"plan.Ai", false, 20}, {"plan.ai", true, 20}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(std::string(tc.doc) + (tc.topDown ? " top-down" : " bottom-up"));
        Begin();
        strcpy(pdev->documentName, tc.doc);
        SURFOBJ *src = Bitmap(BMF_1BPP, 16, 40, tc.topDown, [](LONG, LONG y) { return (ULONG)(y & 1); }, true);
        ASSERT_TRUE(Stretch(src, Xlate(ENGEMU_XLATE_TABLE, {0, 0xFFFFFF}), RECTL{0, 0, 16, 20}, RECTL{0, 20, 16, 40}));
        Sheet s = Finish();
        ASSERT_EQ(s.pieces.size(), 1u);
        Canvas c = s.Draw(RECTL{0, 0, 16, 20}, BandHeight());
        for (LONG y = 0; y < 20; y++)
            EXPECT_EQ(c.At(3, y), ((tc.firstRow + y) & 1) ? 0xFFFFFFu : 0u) << y;
        Page_AbandonJob(pdev);
    }
}

TEST_F(BlitTest, SourceRectanglesBeyondTheBitmap)
{
    // Unscaled stretches whose source reaches outside the bitmap draw what
    // lies inside it, where it belongs.
    struct {
        const char *name;
        RECTL from;
        size_t drawn;
    } cases[] = {
        {"negative origin", {-5, -3, 15, 17}, 15u * 17u},
        {"past the right and bottom", {10, 20, 40, 40}, 10u * 10u},
        {"wholly outside", {30, 0, 40, 10}, 0},
        {"wholly above", {0, -40, 10, -20}, 0},
    };
    for (bool landscape : {false, true}) {
        if (landscape)
            Landscape();
        for (ULONG iFormat : {BMF_24BPP, BMF_1BPP}) {
            for (const auto &tc : cases) {
                SCOPED_TRACE(std::string(tc.name) + (landscape ? " landscape" : "") + (iFormat == BMF_1BPP ? " 1 bpp" : ""));
                Begin();
                auto raw = [&](LONG x, LONG y) { return iFormat == BMF_1BPP ? (ULONG)((x ^ y) & 1) : Colour(x, y); };
                SURFOBJ *src = Bitmap(iFormat, 20, 30, false, raw, true);
                XLATEOBJ *xlo = iFormat == BMF_1BPP ? Xlate(ENGEMU_XLATE_TABLE, {0, 0xFFFFFF}) : nullptr;
                LONG w = tc.from.right - tc.from.left, h = tc.from.bottom - tc.from.top;
                RECTL dst = {300, 300, 300 + w, 300 + h};
                EXPECT_TRUE(Stretch(src, xlo, dst, tc.from));
                Sheet s = Finish();
                Canvas c = s.Draw(landscape ? RECTL{4500, 250, 4928, 400} : RECTL{250, 250, 400, 400}, BandHeight());
                EXPECT_EQ(c.covered, tc.drawn);
                EXPECT_EQ(c.stray, 0u);
                size_t wrong = 0;
                for (LONG y = 0; y < h; y++)
                    for (LONG x = 0; x < w; x++) {
                        LONG sx = tc.from.left + x, sy = tc.from.top + y;
                        if (sx < 0 || sy < 0 || sx >= 20 || sy >= 30)
                            continue;
                        POINTS pt = {(SHORT)(300 + x), (SHORT)(300 + y)};
                        Page_MapPoint(pdev, &pt);
                        ULONG v = raw(sx, sy);
                        wrong += c.At(pt.x, pt.y) != (iFormat == BMF_1BPP ? (v ? 0xFFFFFFu : 0u) : v);
                    }
                EXPECT_EQ(wrong, 0u);
                Page_AbandonJob(pdev);
            }
        }
    }
}

TEST_F(BlitTest, StretchesTheEngineDraws)
{
    // 16- and 32-bit sources, 4-bit ones under a complex clip, mirrored
    // stretches and images beyond what the records hold go to
    // EngStretchBlt; nothing is recorded for them.
    Begin();
    auto any = [](LONG x, LONG y) { return (ULONG)(x + y); };
    std::vector<ULONG> palette16(16, 0);
    struct {
        const char *name;
        SURFOBJ *src;
        RECTL dst, from;
        CLIPOBJ *pco;
    } cases[] = {
        {"16 bpp", Bitmap(BMF_16BPP, 8, 8, true, any), {0, 0, 16, 16}, {0, 0, 8, 8}, nullptr},
        {"32 bpp", Bitmap(BMF_32BPP, 8, 8, true, any), {0, 0, 16, 16}, {0, 0, 8, 8}, nullptr},
        {"4 bpp complex", Bitmap(BMF_4BPP, 8, 8, true, any), {0, 0, 16, 16}, {0, 0, 8, 8},
         Clip(DC_COMPLEX, {{0, 0, 4, 4}, {8, 8, 12, 12}})},
        {"mirrored destination", Bitmap(BMF_24BPP, 8, 8, true, any), {16, 0, 0, 16}, {0, 0, 8, 8}, nullptr},
        {"mirrored source", Bitmap(BMF_24BPP, 8, 8, true, any), {0, 0, 16, 16}, {8, 0, 0, 8}, nullptr},
        {"inverted source", Bitmap(BMF_24BPP, 8, 8, true, any), {0, 0, 16, 16}, {0, 8, 8, 0}, nullptr},
        {"30000 pixels wide", Bitmap(BMF_24BPP, 30000, 1, true, any), {0, 0, 100, 1}, {0, 0, 30000, 1}, nullptr},
        {"30000 rows into one", Bitmap(BMF_8BPP, 1, 30000, true, any), {0, 0, 1, 1}, {0, 0, 1, 30000}, nullptr},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        EngEmu_ClearFallbacks();
        XLATEOBJ *xlo = tc.src->iBitmapFormat == BMF_4BPP || tc.src->iBitmapFormat == BMF_8BPP
                            ? Xlate(ENGEMU_XLATE_TABLE, std::vector<ULONG>(256, 0))
                            : nullptr;
        Stretch(tc.src, xlo, tc.dst, tc.from, tc.pco);
        std::vector<EngEmuFallback> f = Fallbacks();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_STRETCHBLT);
    }
    Sheet s = Finish();
    EXPECT_TRUE(s.pieces.empty());
}

TEST_F(BlitTest, StretchResults)
{
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 10, 10, true, Colour);
    // Drawn, though the last clip rectangle misses the image.
    EXPECT_TRUE(Stretch(src, nullptr, RECTL{0, 0, 20, 20}, RECTL{0, 0, 10, 10},
                        Clip(DC_COMPLEX, {{0, 0, 5, 5}, {500, 500, 510, 510}})));
    // Nothing visible, nothing to draw.
    EXPECT_TRUE(Stretch(src, nullptr, RECTL{100, 0, 120, 20}, RECTL{0, 0, 10, 10}, Clip(DC_RECT, {{0, 0, 5, 5}})));
    EXPECT_TRUE(Stretch(src, nullptr, RECTL{100, 0, 100, 20}, RECTL{0, 0, 10, 10}));
    // No page open: refused.
    pdev->pageOpen = 0;
    EXPECT_FALSE(Stretch(src, nullptr, RECTL{0, 0, 20, 20}, RECTL{0, 0, 10, 10}));
    pdev->pageOpen = 1;
    // Paletted sources need their table.
    SURFOBJ *src8 = Bitmap(BMF_8BPP, 4, 4, true, [](LONG, LONG) { return 0u; });
    EXPECT_FALSE(Stretch(src8, nullptr, RECTL{0, 0, 8, 8}, RECTL{0, 0, 4, 4}));
    SURFOBJ *src4 = Bitmap(BMF_4BPP, 4, 4, true, [](LONG, LONG) { return 0u; });
    EXPECT_FALSE(Stretch(src4, Xlate(ENGEMU_XLATE_TABLE, std::vector<ULONG>(8, 0)), RECTL{0, 0, 8, 8},
                         RECTL{0, 0, 4, 4}));
    // The record buffer cannot be had: the call fails and records nothing more.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(Stretch(src, nullptr, RECTL{0, 300, 20, 320}, RECTL{0, 0, 10, 10}));
    EmuClearFaults();
    Landscape();
    Page_AbandonJob(pdev);
    Begin();
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 1, 1); // the column buffer
    EXPECT_FALSE(Stretch(src, nullptr, RECTL{0, 300, 20, 320}, RECTL{0, 0, 10, 10}));
    EmuClearFaults();
    Sheet s = Finish();
    EXPECT_TRUE(s.pieces.empty());
}

TEST_F(BlitTest, LandscapeImageBelowThePageIsCutAtTheSheetEdge)
{
    // A landscape image reaching below the logical page stays where the
    // page puts it: the sheet's left edge and the clip cut it, its records
    // lie where their commands say, and every device pixel left shows its
    // own source pixel. Clips as the engine hands them (the image on the
    // page), the whole image, one that ends above the page's edge and one
    // that starts inside the image; their top and bottom as rows from the
    // image's top (60 rows, the last 32 of them below the page's bottom
    // edge at 28).
    const struct {
        const char *name;
        LONG top, bottom;
    } cases[] = {{"the image on the page", 0, 28}, {"the image", 0, 60}, {"ending above the edge", 0, 8},
                 {"starting inside the image", 10, 60}};
    Landscape();
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Begin();
        const LONG top = pdev->pageOriginX - 27;
        const RECTL dst = {100, top, 130, top + 60}, from = {0, 0, 30, 20};
        const RECTL clip = {90, top + tc.top, 140, top + tc.bottom};
        SURFOBJ *src = Bitmap(BMF_24BPP, 30, 20, true, Colour);
        ASSERT_TRUE(Stretch(src, nullptr, dst, from, Clip(DC_RECT, {clip})));
        Sheet s = Finish();
        ASSERT_FALSE(s.pieces.empty());
        for (const Piece &p : s.pieces)
            EXPECT_EQ(p.cmdX, p.h.wX);
        const RECTL visible = {100, clip.top, 130, clip.bottom < top + 28 ? clip.bottom : top + 28};
        Canvas c = s.Draw(RECTL{0, 0, 200, 300}, BandHeight());
        EXPECT_EQ(c.stray, 0u);
        EXPECT_EQ(c.covered, (size_t)(visible.right - visible.left) * (visible.bottom - visible.top));
        EXPECT_EQ(Mismatches(pdev, c, dst, from, Colour, &visible), 0u);
        Page_AbandonJob(pdev);
    }
}
