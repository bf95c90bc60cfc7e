// Path stroking: dash arrays from line styles, the dash position test, the
// segment plotters, the clip of a stroke (bounds and per-row spans), and
// DrvStrokePath under trivial, rectangular and complex clips, with hostile
// styles, degenerate and oversized paths and allocation failures.
#include "lines_fixture.h"

namespace {

class StrokeTest : public LineTest {
protected:
    // The dash array Line_SetAttrs builds for a style, or none.
    std::vector<WORD> Dashes(Attrs a, WORD *pwPeriod = nullptr)
    {
        EXPECT_TRUE(Line_SetAttrs(pdev, a.Get()));
        std::vector<WORD> out;
        if (pdev->lineStyle.dwStyled) {
            out.assign(pdev->lineStyle.lpDashes, pdev->lineStyle.lpDashes + pdev->lineStyle.wDashCount);
            if (pwPeriod)
                *pwPeriod = pdev->lineStyle.wPeriod;
        }
        Line_FreeStyle(pdev);
        return out;
    }
    // Every pixel of a sheet in a window, and those outside it as stray.
    Mask Pixels(const RECTL &win)
    {
        Sheet s = Finish();
        return Cover(s, win);
    }
};

// ---- line styles ----------------------------------------------------------------------------------

TEST_F(StrokeTest, DashArraysFromStyles)
{
    struct Case {
        const char *name;
        SHORT dpi;
        std::vector<LONG> style;
        FLONG fl;
        std::vector<WORD> dashes; // empty: drawn solid
        WORD period;
    } cases[] = {
        {"dash", 600, {6, 2}, 0, {144, 48}, 192},
        {"dash starting with a gap", 600, {6, 2}, LA_STARTGAP, {48, 144}, 192},
        {"dash at 1200 dpi", 1200, {6, 2}, 0, {288, 96}, 384},
        {"three entries", 600, {3, 1, 1}, 0, {72, 24, 24, 24}, 144},
        {"three entries, gap first", 600, {3, 1, 1}, LA_STARTGAP, {24, 72, 24, 24}, 144},
        {"16-bit product", 600, {2731}, 0, {8, 8}, 16}, // 2731 x 24 = 65544
        {"alternate lines are solid", 600, {1, 1}, LA_ALTERNATE, {}, 0},
        // Patterns without length would never advance: solid.
        {"zero", 600, {0}, 0, {}, 0},
        {"zeros", 600, {0, 0}, 0, {}, 0},
        {"period wraps to 0", 600, {4096, 4096}, 0, {}, 0},
        {"no unit at a resolution code", -4, {6, 2}, 0, {}, 0},
        {"no style", 600, {}, 0, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pub()->dmPrintQuality = c.dpi;
        WORD wPeriod = 0;
        EXPECT_EQ(Dashes(Cosmetic(c.style, c.fl), &wPeriod), c.dashes);
        EXPECT_EQ(wPeriod, c.period);
    }
    // A style array without entries, and one too long for the dash count.
    Pub()->dmPrintQuality = 600;
    Attrs a = Cosmetic({6, 2});
    a.Get();
    a.la.pstyle = nullptr;
    EXPECT_TRUE(Line_SetAttrs(pdev, &a.la));
    EXPECT_EQ(pdev->lineStyle.dwStyled, 0u);
    Attrs b = Cosmetic({6, 2});
    b.Get();
    b.la.cstyle = 0x10000;
    EXPECT_TRUE(Line_SetAttrs(pdev, &b.la));
    EXPECT_EQ(pdev->lineStyle.dwStyled, 0u);
    EXPECT_EQ(pdev->lineStyle.saved.cstyle, 0x10000u) << "the attributes are kept as given";
    Line_FreeStyle(pdev);
}

TEST_F(StrokeTest, GeometricLinesUpToOnePixel)
{
    struct Case {
        float width;
        BOOL accepted;
    } cases[] = {{0.0f, TRUE},  {1.0f, TRUE},         {1.9f, TRUE}, {2.0f, FALSE},
                 {-3.0f, TRUE}, {std::nanf(""), TRUE}, {1e30f, FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Attrs a = Geometric(c.width);
        a.style = {FLOAT_LONG{6.0f}, FLOAT_LONG{2.0f}};
        EXPECT_EQ(Line_SetAttrs(pdev, a.Get()), c.accepted);
        EXPECT_EQ(pdev->lineStyle.dwStyled, 0u) << "geometric lines get no dashes";
        EXPECT_EQ(pdev->lineStyle.saved.fl, (FLONG)LA_GEOMETRIC);
        Line_FreeStyle(pdev);
    }
    EXPECT_EQ(Line_FloatToLong(-1.9f), -1);
    EXPECT_EQ(Line_FloatToLong(3e9f), 2147483647L);
}

TEST_F(StrokeTest, DashPositionsCountAlongTheLongerAxis)
{
    Pub()->dmPrintQuality = 600;
    Attrs a = Cosmetic({6, 2});
    ASSERT_TRUE(Line_SetAttrs(pdev, a.Get()));
    pdev->lineStyle.xOrigin = 1000;
    pdev->lineStyle.yOrigin = 1000;
    struct Case {
        SHORT x, y;
        BOOL visible;
    } cases[] = {
        {1000, 1000, TRUE}, {1144, 1000, TRUE},  // a position equal to a dash's length is in the dash
        {1145, 1000, FALSE}, {1191, 1000, FALSE}, {1192, 1000, TRUE}, {1336, 1000, TRUE}, {1337, 1000, FALSE},
        {856, 1000, TRUE},  {855, 1000, FALSE},   // before the origin: the same distances
        {1010, 1150, FALSE}, {1150, 1010, FALSE}, {1100, 1140, TRUE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Line_StyleVisible(pdev, c.x, c.y, LINE_PIXEL_STYLED), c.visible) << c.x << "," << c.y;
    EXPECT_TRUE(Line_StyleVisible(pdev, 1150, 1000, 0)) << "only styled pixels are tested";
    Line_FreeStyle(pdev);
    EXPECT_TRUE(Line_StyleVisible(pdev, 1150, 1000, LINE_PIXEL_STYLED)) << "no style: every pixel";
}

// ---- segment plotters ---------------------------------------------------------------------------------

struct Plotted {
    SHORT x, y;
    DWORD colour;
    int kind;
    bool operator==(const Plotted &o) const { return x == o.x && y == o.y && colour == o.colour && kind == o.kind; }
};
std::vector<Plotted> g_plotted;

BOOL CapturePixel(PDEV *, SHORT x, SHORT y, DWORD dwColor, int iKind)
{
    g_plotted.push_back(Plotted{x, y, dwColor, iKind});
    return TRUE;
}

TEST_F(StrokeTest, SegmentPlottersLeaveOutTheEndPoint)
{
    DrawingTest::Solid(RGB(1, 2, 3));
    const DWORD c = 0x030201;
    struct Case {
        LineSegment seg;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {{10, 5, 14, 5}, {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
        {{14, 5, 10, 5}, {{14, 5}, {13, 5}, {12, 5}, {11, 5}}},
        {{3, 0, 3, -3}, {{3, 0}, {3, -1}, {3, -2}}},
        {{0, 0, 4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},   // a tie steps the minor axis
        {{0, 0, 3, 3}, {{0, 0}, {1, 1}, {2, 2}}},           // the diagonal runs y-major
        {{4, 2, 0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {{0, 0, -2, 5}, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}}},
        {{7, 7, 7, 7}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.seg.x0 << "," << k.seg.y0 << " " << k.seg.x1 << "," << k.seg.y1);
        std::vector<Plotted> expect;
        for (auto p : k.pixels)
            expect.push_back(Plotted{(SHORT)p.first, (SHORT)p.second, c, LINE_PIXEL_STYLED});
        g_plotted.clear();
        if (k.seg.y0 == k.seg.y1)
            Line_Horizontal(pdev, &k.seg, CapturePixel);
        else if (k.seg.x0 == k.seg.x1)
            Line_Vertical(pdev, &k.seg, CapturePixel);
        else
            Line_Bresenham(pdev, &k.seg, CapturePixel);
        EXPECT_EQ(g_plotted, expect);
    }
}

// ---- the clip ---------------------------------------------------------------------------------------------

TEST_F(StrokeTest, ClipBoundsAndRows)
{
    ClipState *cs = &pdev->clipState;
    // No clip and a trivial clip: the logical page.
    for (CLIPOBJ *pco : {(CLIPOBJ *)nullptr, Clip(DC_TRIVIAL, {{0, 0, 10, 10}})}) {
        ASSERT_TRUE(Clip_Begin(pdev, pco));
        EXPECT_EQ(cs->alBounds[2], pdev->cellPaper.cxPrintable);
        EXPECT_EQ(cs->alBounds[3], pdev->cellPaper.cyPrintable);
        EXPECT_EQ(cs->dwComplex, 0u);
        Clip_End(pdev);
    }
    // A rectangle: its bounds, inclusive, and no row table.
    RECTL bounds = {10, 20, 30, 40};
    ASSERT_TRUE(Clip_Begin(pdev, Clip(DC_RECT, {}, &bounds)));
    EXPECT_EQ(cs->lpRows, nullptr);
    EXPECT_TRUE(Clip_PointVisible(pdev, 30, 40));
    EXPECT_TRUE(Clip_PointVisible(pdev, 10, 20));
    EXPECT_FALSE(Clip_PointVisible(pdev, 31, 40));
    EXPECT_FALSE(Clip_PointVisible(pdev, 30, 41));
    EXPECT_FALSE(Clip_PointVisible(pdev, 9, 25));
    Clip_End(pdev);
    // Bounds beyond 16 bits stay at the limits.
    RECTL huge = {-100000, 5, 100000, 70000};
    ASSERT_TRUE(Clip_Begin(pdev, Clip(DC_RECT, {}, &huge)));
    EXPECT_EQ(cs->alBounds[0], -32768);
    EXPECT_EQ(cs->alBounds[2], 32767);
    EXPECT_EQ(cs->alBounds[3], 32767);
    Clip_End(pdev);

    // Two rectangles in one row: the gap between them is not drawn.
    ASSERT_TRUE(Clip_Begin(pdev, Clip(DC_COMPLEX, {{10, 10, 20, 20}, {30, 10, 40, 20}, {10, 20, 40, 22}})));
    EXPECT_EQ(cs->dwComplex, 1u);
    EXPECT_EQ(cs->dwChained, 1u);
    struct Case {
        SHORT x, y;
        BOOL visible;
    } cases[] = {{15, 15, TRUE},  {25, 15, FALSE}, {19, 15, TRUE},  {20, 15, FALSE}, {30, 10, TRUE},
                 {39, 19, TRUE},  {40, 19, FALSE}, {25, 21, TRUE},  {25, 22, FALSE}, {10, 9, FALSE},
                 {9, 15, FALSE}};
    for (const Case &c : cases)
        EXPECT_EQ(Clip_PointVisible(pdev, c.x, c.y), c.visible) << c.x << "," << c.y;
    Clip_End(pdev);
    EXPECT_EQ(cs->lpRows, nullptr);
    EXPECT_EQ(cs->dwChained, 0u);

    // A rectangle reaching past the bounds fills only the table's rows.
    bounds = {0, 0, 100, 100};
    ASSERT_TRUE(Clip_Begin(pdev, Clip(DC_COMPLEX, {{-50, -50, 200, 300}, {5, 90, 6, 400}}, &bounds)));
    EXPECT_TRUE(Clip_PointVisible(pdev, 50, 50));
    EXPECT_TRUE(Clip_PointVisible(pdev, 100, 100));
    Clip_End(pdev);

    // Bounds without rows: nothing passes, and the stroke goes on.
    RECTL empty = {0, 50, 100, 10};
    ASSERT_TRUE(Clip_Begin(pdev, Clip(DC_COMPLEX, {{0, 0, 100, 100}}, &empty)));
    EXPECT_FALSE(Clip_PointVisible(pdev, 50, 20));
    Clip_End(pdev);

    // Another complexity is refused.
    CLIPOBJ *odd = Clip(DC_RECT, {}, &bounds);
    odd->iDComplexity = 2;
    EXPECT_FALSE(Clip_Begin(pdev, odd));
    Clip_End(pdev);
}

TEST_F(StrokeTest, ClipWithoutMemory)
{
    // The row table, then a chained span: each fails the clip.
    for (int nSucceed : {0, 1}) {
        SCOPED_TRACE(nSucceed);
        EmuFailAfter(EMU_FAULT_LOCALALLOC, nSucceed, 1);
        EXPECT_FALSE(Clip_Begin(pdev, Clip(DC_COMPLEX, {{10, 10, 20, 20}, {30, 10, 40, 20}})));
        EmuClearFaults();
        Clip_End(pdev);
        EXPECT_EQ(pdev->clipState.lpRows, nullptr);
    }
}

// ---- DrvStrokePath --------------------------------------------------------------------------------------

TEST_F(StrokeTest, HookPrologue)
{
    Attrs a = Cosmetic();
    PATHOBJ *ppo = Path({{{10, 10}, {20, 10}}});
    SURFOBJ bad = {};
    SetLastError(0);
    EXPECT_FALSE(DrvStrokePath(&bad, ppo, nullptr, nullptr, &black, nullptr, a.Get(), kCopy));
    EXPECT_FALSE(DrvStrokePath(nullptr, ppo, nullptr, nullptr, &black, nullptr, a.Get(), kCopy));
    EXPECT_EQ(GetLastError(), 0u) << "no error code";

    SetUpSheet();
    pdev->jobFlags |= JOBFLAG_ABORTED;
    EXPECT_TRUE(Stroke(ppo, nullptr, a.Get()));
    pdev->jobFlags &= ~JOBFLAG_ABORTED;
    EXPECT_FALSE(Stroke(nullptr, nullptr, a.Get()));
    EXPECT_FALSE(Stroke(ppo, nullptr, nullptr));
    Sheet s = Finish();
    EXPECT_EQ(Codes(s), Bytes());
}

TEST_F(StrokeTest, PolylinesUnderTrivialAndRectangularClips)
{
    // An open figure and a closed triangle; the rectangle's right and bottom
    // edges lie outside it.
    SetUpSheet();
    Attrs a = Cosmetic();
    EXPECT_TRUE(Stroke(Path({{{100, 100}, {200, 100}, {200, 150}}}), nullptr, a.Get()));
    EXPECT_TRUE(Stroke(Path({{{300, 100}, {340, 100}, {300, 140}}}, true), nullptr, a.Get()));
    RECTL bounds = {500, 100, 520, 120};
    EXPECT_TRUE(Stroke(Path({{{490, 110}, {530, 110}}, {{510, 90}, {510, 130}}}), Clip(DC_RECT, {}, &bounds),
                       a.Get()));
    EXPECT_EQ(pdev->pixelList.wCount, 0u) << "the stroke's pixels are written when it ends";
    Mask got = Pixels(RECTL{0, 0, 600, 200});
    Mask ref(0, 0, 600, 200);
    ref.Span(100, 100, 200);
    for (int y = 100; y < 150; y++)
        ref.Set(200, y);
    ref.Span(100, 300, 340);
    for (int i = 0; i < 40; i++)
        ref.Set(340 - i, 100 + i), ref.Set(300, 140 - i);
    ref.Span(110, 500, 520);
    for (int y = 100; y < 120; y++)
        ref.Set(510, y);
    ExpectSame(got, ref);
}

TEST_F(StrokeTest, ClosingSegmentsAndDegenerateFigures)
{
    // Wide lines (POLYLINESIZE 4) show segments of length 0 as dots.
    auto sheetOf = [&](std::vector<std::vector<RefPoint>> figs, bool close) {
        SetUpSheet();
        pdev->polylineSize = 4;
        Attrs a = Cosmetic();
        EXPECT_TRUE(Stroke(Path(figs, close), nullptr, a.Get()));
        Sheet s = Finish();
        return std::make_pair(s.cmd, s.gra);
    };
    // A closed figure whose last point is its start gets no closing segment.
    auto closed = sheetOf({{{10, 10}, {60, 10}, {60, 60}, {10, 10}}}, true);
    auto open = sheetOf({{{10, 10}, {60, 10}, {60, 60}, {10, 10}}}, false);
    EXPECT_EQ(closed, open);
    // One that ends elsewhere gets one.
    auto closedShort = sheetOf({{{10, 10}, {60, 10}, {60, 60}}}, true);
    EXPECT_EQ(closedShort, open);
    // Four equal points closed draw nothing; unclosed they draw their dots.
    SetUpSheet();
    pdev->polylineSize = 4;
    Attrs a = Cosmetic();
    EXPECT_TRUE(Stroke(Path({{{30, 30}, {30, 30}, {30, 30}, {30, 30}}}, true), nullptr, a.Get()));
    EXPECT_EQ(Codes(Finish()), Bytes());
    SetUpSheet();
    pdev->polylineSize = 4;
    EXPECT_TRUE(Stroke(Path({{{30, 30}, {30, 30}, {30, 30}, {30, 30}}}, false), nullptr, a.Get()));
    EXPECT_NE(Codes(Finish()), Bytes());
}

TEST_F(StrokeTest, DegenerateAndLargePaths)
{
    SetUpSheet();
    Attrs a = Cosmetic();
    // No points, one point.
    EXPECT_TRUE(Stroke(Path({}), nullptr, a.Get()));
    EXPECT_TRUE(Stroke(Path({{{40, 40}}}), nullptr, a.Get()));
    EXPECT_EQ(Codes(Finish()), Bytes());

    // 100 000 points: a saw of 5-pixel teeth across the page, row after row.
    SetUpSheet();
    std::vector<RefPoint> saw;
    for (int i = 0; i < 100000; i++)
        saw.push_back({(double)(10 + (i % 900) * 5), (double)(100 + (i / 900) * 20 + (i % 2) * 10)});
    EXPECT_TRUE(Stroke(Path({saw}), nullptr, a.Get()));
    Mask got = Pixels(RECTL{0, 0, 4600, 2400});
    EXPECT_EQ(got.stray, 0u);
    EXPECT_GT(got.Count(), 100000u * 9u);

    // A point beyond 16 bits, or one that leaves them once placed on the
    // sheet: the engine strokes the path.
    SetUpSheet();
    EXPECT_FALSE(Stroke(Path({{{10, 10}, {40000, 10}}}), nullptr, a.Get()));
    EXPECT_FALSE(Stroke(Path({{{10, 10}, {10, -40000}}}), nullptr, a.Get()));
    EXPECT_EQ(Codes(Finish()), Bytes());
}

TEST_F(StrokeTest, PointsThatLeaveTheSheetRange)
{
    // 2-up: logical pages turned, the first one placed at x 4496.
    Priv()->pagesPerSheet = 2;
    Geometry();
    SetUpSheet();
    ASSERT_EQ(pdev->rotateFlag, 1);
    ASSERT_GT(pdev->pageOriginX, 4000);
    Attrs a = Cosmetic();
    // Logical y = -30000 fits 16 bits but lands beyond them on the sheet.
    EXPECT_FALSE(Stroke(Path({{{100, 100}, {100, -30000}}}), nullptr, a.Get()));
    EXPECT_TRUE(Stroke(Path({{{100, 100}, {100, 200}}}), nullptr, a.Get()));
    Sheet s = Finish();
    // Logical (100, y) lies at page (originX - y, 100).
    Mask ref(0, 0, 4928, 400);
    Mask got = Cover(s, RECTL{0, 0, 4928, 400});
    for (int y = 100; y < 200; y++)
        ref.Set(pdev->pageOriginX - y, 100);
    ExpectSame(got, ref);
}

TEST_F(StrokeTest, GeometricStrokes)
{
    SetUpSheet();
    PATHOBJ *ppo = Path({{{100, 100}, {200, 100}}});
    Attrs wide = Geometric(2.0f);
    EXPECT_FALSE(Stroke(ppo, nullptr, wide.Get())) << "the engine strokes wide lines";
    Attrs thin = Geometric(1.9f);
    EXPECT_TRUE(Stroke(ppo, nullptr, thin.Get()));
    Mask got = Pixels(RECTL{0, 0, 300, 200});
    Mask ref(0, 0, 300, 200);
    ref.Span(100, 100, 200);
    ExpectSame(got, ref);
}

TEST_F(StrokeTest, ComplexClipsPixelByPixel)
{
    // A horizontal line through two rectangles of one row, a vertical one
    // through both; the pixels in the gap are not drawn.
    SetUpSheet();
    pdev->polylineSize = 4;
    pdev->savedDriverIni.polylineSize = 4;
    std::vector<RECTL> rects = {{100, 100, 200, 200}, {300, 100, 400, 200}};
    Attrs a = Cosmetic();
    EXPECT_TRUE(Stroke(Path({{{50, 150}, {450, 150}}, {{150, 50}, {150, 250}}}), Clip(DC_COMPLEX, rects), a.Get()));
    // A geometric line of one pixel keeps to the clip too.
    Attrs g = Geometric(1.0f);
    EXPECT_TRUE(Stroke(Path({{{50, 120}, {450, 120}}}), Clip(DC_COMPLEX, rects), g.Get()));
    EXPECT_EQ(pdev->polylineSize, 1u) << "lines stay one pixel wide for the rest of the page";
    Mask got = Pixels(RECTL{0, 0, 500, 300});
    Mask ref(0, 0, 500, 300);
    for (int y : {150, 120}) {
        ref.Span(y, 100, 200);
        ref.Span(y, 300, 400);
    }
    for (int y = 100; y < 200; y++)
        ref.Set(150, y);
    ExpectSame(got, ref);
    // The next logical page has POLYLINESIZE again.
    SetUpSheet();
    EXPECT_EQ(pdev->polylineSize, 4u);
}

TEST_F(StrokeTest, StyledLinesAcrossSegments)
{
    // {6, 2} at 600 dpi: 144 pixels drawn, 48 skipped; the pattern starts
    // again at every segment. Under a complex clip the position test takes
    // distances 0..144 into the dash; the polyline route draws dashes that
    // stop before their end point.
    Pub()->dmPrintQuality = 600;
    std::vector<RECTL> whole = {{0, 0, 1000, 1000}, {2000, 0, 2100, 10}};
    for (bool complex : {true, false}) {
        SCOPED_TRACE(complex ? "complex clip" : "trivial clip");
        SetUpSheet();
        Attrs a = Cosmetic({6, 2});
        EXPECT_TRUE(Stroke(Path({{{100, 100}, {500, 100}, {500, 500}}}), complex ? Clip(DC_COMPLEX, whole) : nullptr,
                           a.Get()));
        Mask got = Pixels(RECTL{0, 0, 1000, 1000});
        Mask ref(0, 0, 1000, 1000);
        for (int d = 0; d < 400; d++) {
            int pos = d % 192;
            bool on = complex ? pos <= 144 : pos < 144;
            if (on) {
                ref.Set(100 + d, 100);
                ref.Set(500, 100 + d);
            }
        }
        ExpectSame(got, ref);
    }
    // Starting with a gap, and alternate lines (solid).
    SetUpSheet();
    Attrs gap = Cosmetic({6, 2}, LA_STARTGAP);
    EXPECT_TRUE(Stroke(Path({{{100, 100}, {300, 100}}}), nullptr, gap.Get()));
    Attrs alt = Cosmetic({1, 1}, LA_ALTERNATE);
    EXPECT_TRUE(Stroke(Path({{{100, 200}, {300, 200}}}), nullptr, alt.Get()));
    Mask got = Pixels(RECTL{0, 0, 400, 300});
    Mask ref(0, 0, 400, 300);
    ref.Span(100, 100, 148);
    ref.Span(100, 292, 300);
    ref.Span(200, 100, 300);
    ExpectSame(got, ref);
}

TEST_F(StrokeTest, HostileStylesAreDrawnSolid)
{
    Pub()->dmPrintQuality = 600;
    for (std::vector<LONG> style : std::vector<std::vector<LONG>>{{0}, {0, 0}, {4096, 4096}}) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(::testing::Message() << style.size() << " entries, complex " << complex);
            SetUpSheet();
            Attrs a = Cosmetic(style);
            EXPECT_TRUE(Stroke(Path({{{10, 10}, {300, 10}}}),
                               complex ? Clip(DC_COMPLEX, {{0, 0, 1000, 100}, {2000, 0, 2100, 10}}) : nullptr,
                               a.Get()));
            Mask ref(0, 0, 400, 40);
            ref.Span(10, 10, 300);
            ExpectSame(Pixels(RECTL{0, 0, 400, 40}), ref);
        }
    }
}

// A stroke that cannot be drawn as asked for want of memory (its dash
// array, its clip table, a chained span) fails, and so does its job: the
// line drawn solid, or stroked by the engine, would print other bytes.
// Nothing of it was recorded, and the sheet is not printed.
TEST_F(StrokeTest, StrokesWithoutMemory)
{
    Pub()->dmPrintQuality = 600;
    Attrs a = Cosmetic({6, 2});
    const struct {
        const char *name;
        bool clipped;
        int nSucceed;
    } cases[] = {
        {"no dash array", false, 0},
        {"no clip table", true, 0},
        {"no chained span", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSheet();
        PATHOBJ *ppo = Path({{{10, 15}, {300, 15}}});
        CLIPOBJ *pco = c.clipped ? Clip(DC_COMPLEX, {{0, 0, 100, 100}, {200, 0, 300, 100}}) : nullptr;
        EmuFailAfter(EMU_FAULT_LOCALALLOC, c.nSucceed, 1);
        EXPECT_FALSE(Stroke(ppo, pco, a.Get()));
        EmuClearFaults();
        EXPECT_TRUE(PDEV_JobFailed(pdev));
        EXPECT_EQ(pdev->clipState.lpRows, nullptr);
        Sheet s = Finish();
        EXPECT_EQ(s.written, DLCMF_ERR_FAILED);
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 0);
        pdev->logicalPageCount = 0;
    }
}

TEST_F(StrokeTest, PageStartForgetsTheStroke)
{
    SetUpSheet();
    Attrs a = Cosmetic({6, 2}, LA_STARTGAP);
    EXPECT_TRUE(Stroke(Path({{{10, 10}, {300, 10}}}), nullptr, a.Get()));
    EXPECT_EQ(pdev->lineStyle.saved.fl, (FLONG)(LA_STARTGAP | LA_STYLED)) << "the attributes stay after the call";
    EXPECT_EQ(pdev->lineStyle.lpDashes, nullptr);
    Finish();
    SetUpSheet();
    LineStyle zeroStyle = {};
    ClipState zeroClip = {};
    EXPECT_EQ(memcmp(&pdev->lineStyle, &zeroStyle, sizeof(zeroStyle)), 0);
    EXPECT_EQ(memcmp(&pdev->clipState, &zeroClip, sizeof(zeroClip)), 0);
    EXPECT_EQ(pdev->thinLineColour, 0u);
}

} // namespace
