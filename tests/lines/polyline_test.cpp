// Polylines: the disc table, wide segments (their rows of spans and round
// ends), one-pixel lines as pixel chains, dashed polylines, widening by
// POLYLINESIZE, clips, 16-bit limits and allocation failures. What a sheet
// covers is decoded from its commands and payloads.
#include "lines_fixture.h"

namespace {

// Rows handed to a span callback: {y, x1, x2}.
struct SpanRow {
    int y, x1, x2;
    bool operator==(const SpanRow &o) const { return y == o.y && x1 == o.x1 && x2 == o.x2; }
};
std::vector<SpanRow> g_rows;

LONG CaptureRow(ScanlineArgs *a)
{
    for (WORD i = 1; i < a->wCount; i++)
        g_rows.push_back(SpanRow{a->lpEntries[0].x2, a->lpEntries[i].x1, a->lpEntries[i].x2});
    return 1;
}

// The half-widths of a disc read back from PolyLine_RoundDot, top row first.
std::vector<int> DiscRows(WORD r)
{
    g_rows.clear();
    POINTS centre = {1000, 1000};
    RoundDotArgs args = {nullptr, r, &centre, nullptr, CaptureRow};
    EXPECT_EQ(PolyLine_RoundDot(&args), 1);
    std::vector<int> h;
    EXPECT_EQ(g_rows.size(), 2u * r + 1);
    for (size_t i = 0; i < g_rows.size(); i++) {
        const SpanRow &row = g_rows[i];
        int expectY = i <= r ? 1000 - r + (int)i : 1000 + (int)(i - r);
        EXPECT_EQ(row.y, expectY);
        EXPECT_EQ(row.x2 - 1000 - 1, 1000 - row.x1) << "a disc row is symmetric";
        if (i <= r)
            h.push_back(1000 - row.x1);
        else
            EXPECT_EQ(1000 - row.x1, h[2 * r - i]) << "the lower half mirrors the upper";
    }
    return h;
}

TEST(DiscTable, RowsOfTheTable)
{
    EXPECT_EQ(DiscRows(0), (std::vector<int>{0}));
    EXPECT_EQ(DiscRows(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(DiscRows(2), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(DiscRows(3), (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(DiscRows(4), (std::vector<int>{1, 2, 3, 4, 4}));  // the rule gives 3 for the second row
    EXPECT_EQ(DiscRows(5), (std::vector<int>{2, 3, 4, 5, 5, 5}));
    EXPECT_EQ(DiscRows(11), (std::vector<int>{3, 5, 6, 7, 8, 9, 10, 10, 11, 11, 11, 11}));
    std::vector<int> h49 = DiscRows(49);
    ASSERT_EQ(h49.size(), 50u);
    EXPECT_EQ(std::vector<int>(h49.begin(), h49.begin() + 10),
              (std::vector<int>{6, 12, 15, 18, 20, 22, 24, 26, 27, 28}));
    EXPECT_EQ(std::vector<int>(h49.end() - 7, h49.end()), std::vector<int>(7, 49));
    EXPECT_NE(h49[42], 49);
    // Every disc widens towards its middle row, which reaches the radius.
    for (WORD r = 0; r < 50; r++) {
        std::vector<int> h = DiscRows(r);
        EXPECT_EQ(h.back(), r);
        for (size_t i = 1; i < h.size(); i++)
            EXPECT_LE(h[i - 1], h[i]) << "radius " << r;
    }
}

class PolylineTest : public LineTest {
protected:
    RECTL pageClip = {0, 0, 4000, 4000};

    // A wide segment of page points.
    void Segment(POINTS a, POINTS b, WORD w, const RECTL *clip = nullptr)
    {
        POINTS pts[2] = {a, b};
        EXPECT_EQ(PolyLine_Segment(pdev, 2, pts, clip ? clip : &pageClip, w), 1);
    }
    // A polyline of logical points.
    void Poly(std::vector<POINTS> pts, WORD w = 1, const RECTL *clip = nullptr)
    {
        EXPECT_EQ(PolyLine_Solid(pdev, (WORD)pts.size(), pts.data(), clip ? clip : &pageClip, w), 1);
    }
    void Dashed(std::vector<POINTS> pts, std::vector<WORD> dashes, const RECTL *clip = nullptr)
    {
        EXPECT_EQ(PolyLine_Styled(pdev, (WORD)pts.size(), pts.data(), clip ? clip : &pageClip, 1, dashes.data(),
                                  (SHORT)dashes.size()),
                  1);
    }
};

// ---- wide segments ---------------------------------------------------------------------------------

TEST_F(PolylineTest, WideAxisSegmentsAndTheirRoundEnds)
{
    Poly({{0, 0}}); // nothing to draw
    struct Case {
        const char *name;
        POINTS a, b;
        WORD w;
        std::vector<SpanRow> body; // y ranges as rows {y0..y1 inclusive: x1, x2}
        bool dots;
    } cases[] = {
        {"vertical, width 4", {10, 10}, {10, 20}, 4, {{10, 8, 12}, {20, 8, 12}}, true},
        {"vertical upward", {10, 20}, {10, 10}, 4, {{10, 8, 12}, {20, 8, 12}}, true},
        {"horizontal, width 4", {10, 10}, {20, 10}, 4, {{8, 10, 21}, {11, 10, 21}}, true},
        {"horizontal leftward", {20, 10}, {10, 10}, 4, {{8, 10, 21}, {11, 10, 21}}, true},
        {"vertical, width 5", {30, 30}, {30, 40}, 5, {{30, 28, 33}, {40, 28, 33}}, true},
        {"width 120: no round ends", {200, 100}, {400, 100}, 120, {{40, 200, 401}, {159, 200, 401}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSheet();
        Segment(c.a, c.b, c.w);
        Sheet s = Finish();
        RECTL win = {0, 0, 500, 250};
        Mask ref(0, 0, 500, 250);
        for (int y = c.body[0].y; y <= c.body[1].y; y++)
            ref.Span(y, c.body[0].x1, c.body[0].x2);
        if (c.dots) {
            std::vector<int> h = DiscRows(c.w / 2);
            RefDisc(ref, c.a.x, c.a.y, h);
            RefDisc(ref, c.b.x, c.b.y, h);
        }
        ExpectSame(Cover(s, win), ref);
    }
}

TEST_F(PolylineTest, WideSegmentEncodings)
{
    // Width 120 from (200, 100) to (400, 100): rows 40..159 of the span
    // [200, 401), one column of 120 equal rows: delta spans x1, x2, 8E 77.
    SetUpSheet();
    DrawingTest::Solid(RGB(0, 0, 0));
    Segment({200, 100}, {400, 100}, 120);
    Sheet s = Finish();
    std::vector<Cmd> all = s.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(CmdBytes(all[0].c), (Bytes{0x11, 0xE2, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(all[1].c.ab, all[1].c.ab + 4), (Bytes{0x44, 40, 6, 0}));
    EXPECT_EQ(s.Payload(all[1].c), (Bytes{0xC8, 0x00, 0x91, 0x01, 0x8E, 0x77}));

    // A dot of radius 2 alone (a segment of length 0, width 4): five rows
    // of one span, their deltas as nibbles.
    SetUpSheet();
    Segment({50, 50}, {50, 50}, 4);
    s = Finish();
    all = s.All(BANDCMD_DELTASPANS);
    ASSERT_EQ(all.size(), 2u) << "one column for each of the two dots";
    for (const Cmd &c : all) {
        EXPECT_EQ(Bytes(c.c.ab, c.c.ab + 4), (Bytes{0x44, 48, 8, 0}));
        // [49, 52), [48, 53), [48, 53), [48, 53), [49, 52): deltas (-1, 1), (0, 0), again, (1, -1)
        EXPECT_EQ(s.Payload(c.c), (Bytes{49, 0, 52, 0, 0xF1, 0x00, 0x81, 0x1F}));
    }
}

TEST_F(PolylineTest, ALengthZeroSegmentIsItsDots)
{
    SetUpSheet();
    Segment({50, 50}, {50, 50}, 10);
    Sheet s = Finish();
    Mask ref(0, 0, 100, 100);
    RefDisc(ref, 50, 50, {2, 3, 4, 5, 5, 5});
    ExpectSame(Cover(s, RECTL{0, 0, 100, 100}), ref);
}

TEST_F(PolylineTest, SlopedWideSegmentsCoverTheirBodies)
{
    struct Case {
        POINTS a, b;
        WORD w;
    } cases[] = {
        {{100, 100}, {300, 180}, 8},   // dx > 0
        {{300, 100}, {100, 180}, 8},   // dx < 0
        {{100, 300}, {130, 800}, 21},  // steep
        {{500, 500}, {100, 520}, 150}, // flat and very wide: no round ends
        {{300, 180}, {100, 100}, 8},   // given bottom first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " w" << c.w);
        SetUpSheet();
        Segment(c.a, c.b, c.w);
        Sheet s = Finish();
        RECTL win = {0, 0, 700, 900};
        Mask ref(0, 0, 700, 900);
        double dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, len = std::hypot(dx, dy);
        double ox = c.w * dy * 0.5 / len, oy = -c.w * dx * 0.5 / len;
        std::vector<std::vector<RefPoint>> body = {
            {{c.a.x + ox, c.a.y + oy}, {c.b.x + ox, c.b.y + oy}, {c.b.x - ox, c.b.y - oy}, {c.a.x - ox, c.a.y - oy}}};
        ReferencePolygon(ref, body, false);
        std::vector<std::vector<RefPoint>> edges = body;
        if (c.w < 100) {
            std::vector<int> h = DiscRows(c.w / 2);
            RefDisc(ref, c.a.x, c.a.y, h);
            RefDisc(ref, c.b.x, c.b.y, h);
            // The discs' outlines count as edges.
            for (POINTS p : {c.a, c.b}) {
                std::vector<RefPoint> circle;
                for (int k = 0; k < 64; k++)
                    circle.push_back({p.x + 0.5 + (c.w / 2 + 0.5) * cos(k * M_PI / 32),
                                      p.y + 0.5 + (c.w / 2 + 0.5) * sin(k * M_PI / 32)});
                edges.push_back(circle);
            }
        }
        std::string where;
        Mask got = Cover(s, win);
        EXPECT_EQ(DifferencesAwayFromEdges(got, ref, edges, &where, 1.5), 0u) << where;
        EXPECT_GT(got.Count(), ref.Count() * 9 / 10);
    }
}

// ---- one-pixel lines ----------------------------------------------------------------------------------

TEST_F(PolylineTest, OnePixelLinesAsPixelChains)
{
    // Byte fixtures in band 0 of a page whose origin is (0, 0).
    ASSERT_EQ(pdev->pageOriginX, 0);
    ASSERT_EQ(pdev->pageOriginY, 0);
    struct Case {
        const char *name;
        std::vector<POINTS> pts;
        Bytes payload;
        WORD points;
    } cases[] = {
        // (0..4, 0) and (5, 0..2): five steps east, two south; (5, 3) is not plotted.
        {"corner", {{0, 0}, {5, 0}, {5, 3}}, {0x00, 0x00, 0x05, 0xA2}, 8},
        // (0, 0), (1, 1), (2, 1), (3, 2): a tie steps the minor axis.
        {"shallow", {{0, 0}, {4, 2}}, {0x00, 0x00, 0xC1, 0x01, 0xC1}, 4},
        // The diagonal runs y-major: (0, 0), (1, 1), (2, 2).
        {"diagonal", {{0, 0}, {3, 3}}, {0x00, 0x00, 0xC2}, 3},
        // Leftward from (12, 7): (12..9, 7), then up (8, 7..5).
        {"leftward and up", {{12, 7}, {8, 7}, {8, 4}}, {0x0C, 0x00, 0x24, 0x42}, 7},
        // A segment of two equal points plots nothing.
        {"equal points", {{3, 3}, {3, 3}, {6, 3}}, {0x03, 0x00, 0x02}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSheet();
        DrawingTest::Solid(RGB(0, 0, 0));
        Poly(c.pts);
        Sheet s = Finish();
        std::vector<Cmd> all = s.All();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(CmdBytes(all[0].c), (Bytes{0x11, 0xE2, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
        EXPECT_EQ(all[1].code(), BANDCMD_CHAIN);
        EXPECT_EQ(all[1].c.ab[1], c.pts[0].y);
        EXPECT_EQ(s.Payload(all[1].c), c.payload);
    }
}

TEST_F(PolylineTest, OnePixelLinesTakeTheBrushColourAndMix)
{
    SetUpSheet();
    DrawingTest::Solid(RGB(10, 20, 30), R2_XORPEN | (R2_XORPEN << 8));
    Poly({{100, 100}, {110, 100}});
    Sheet s = Finish();
    std::vector<Cmd> all = s.All();
    ASSERT_EQ(all.size(), 2u);
    // XOR (R2 7) and the colour in COLORREF order.
    EXPECT_EQ(CmdBytes(all[0].c), (Bytes{0x11, 0x6A, 0x00, 0x02, 10, 20, 30, 0x00}));
    EXPECT_EQ(pdev->thinLineColour, 0x001E140Au);
}

TEST_F(PolylineTest, ClipsOfOnePixelAndWideLines)
{
    // A clip of left 0, right 10 stops a one-pixel line before x = 10, as
    // it stops a wide line's spans, and a line down before y = 10.
    RECTL clip = {0, 0, 10, 10};
    SetUpSheet();
    Poly({{0, 5}, {20, 5}}, 1, &clip);
    Poly({{7, 0}, {7, 20}}, 1, &clip);
    Sheet s = Finish();
    Mask ref(0, 0, 40, 40);
    ref.Span(5, 0, 10);
    ref.Rect(7, 0, 8, 10);
    ExpectSame(Cover(s, RECTL{0, 0, 40, 40}), ref);

    SetUpSheet();
    Poly({{0, 5}, {20, 5}}, 4, &clip);
    s = Finish();
    Mask wide(0, 0, 40, 40);
    wide.Rect(0, 3, 10, 7);
    wide.Span(7, 0, 2); // the dot at (0, 5) below the body, cut at x = 0
    ExpectSame(Cover(s, RECTL{0, 0, 40, 40}), wide);
}

// ---- dashes --------------------------------------------------------------------------------------------------

TEST_F(PolylineTest, DashedPolylines)
{
    struct Case {
        const char *name;
        std::vector<POINTS> pts;
        std::vector<WORD> dashes;
        std::vector<SpanRow> pixels; // {y, x1, x2}: pixels x1 <= x < x2 of row y
    } cases[] = {
        {"rightward", {{0, 5}, {13, 5}}, {4, 2}, {{5, 0, 4}, {5, 6, 10}, {5, 12, 13}}},
        // 12-8 and 6-2; no dash starts at x = 0.
        {"leftward", {{12, 5}, {0, 5}}, {4, 2}, {{5, 9, 13}, {5, 3, 7}}},
        // The pattern starts again at every segment: 0-4 | 6-8 on the first, 8-12 on the second.
        {"two segments", {{0, 5}, {8, 5}, {16, 5}}, {4, 2}, {{5, 0, 4}, {5, 6, 12}, {5, 14, 16}}},
        {"near vertical: walked at x = 5", {{5, 0}, {6, 40}}, {4, 2}, {}},
        // Patterns that never move on are drawn solid.
        {"all zero", {{0, 5}, {13, 5}}, {0, 0}, {{5, 0, 13}}},
        {"no entries", {{0, 5}, {13, 5}}, {}, {{5, 0, 13}}},
        // Dashes of length 0 draw nothing, gaps of length 0 join the dashes.
        {"empty dashes", {{0, 5}, {13, 5}}, {0, 5}, {}},
        {"empty gaps", {{0, 5}, {13, 5}}, {5, 0}, {{5, 0, 13}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSheet();
        Dashed(c.pts, c.dashes);
        Sheet s = Finish();
        Mask ref(0, 0, 60, 60);
        for (const SpanRow &r : c.pixels)
            ref.Span(r.y, r.x1, r.x2);
        if (std::string(c.name).rfind("near vertical", 0) == 0)
            for (int y = 0; y < 40; y++)
                if (y % 6 < 4)
                    ref.Set(5, y);
        ExpectSame(Cover(s, RECTL{0, 0, 60, 60}), ref);
    }
}

TEST_F(PolylineTest, DashesOfSlopedSegments)
{
    // x-major from (0, 0) to (30, 10): dash ends at x = 0, 6 | 10, 16 | 20,
    // 26 with y = trunc(x / 3); each dash is a one-pixel line.
    SetUpSheet();
    Dashed({{0, 0}, {30, 10}}, {6, 4});
    Sheet s = Finish();
    Mask ref(0, 0, 60, 60);
    auto line = [&](int x0, int y0, int x1, int y1) {
        // The one-pixel line's own rule, x-major.
        int M = x1 - x0, m = y1 - y0, e = -M, y = y0;
        for (int x = x0; x < x1; x++) {
            if (e >= 0) {
                y++;
                e += 2 * (m - M);
            } else {
                e += 2 * m;
            }
            ref.Set(x, y);
        }
    };
    line(0, 0, 6, 2);
    line(10, 3, 16, 5);
    line(20, 6, 26, 8);
    ExpectSame(Cover(s, RECTL{0, 0, 60, 60}), ref);
}

// ---- widening by POLYLINESIZE ------------------------------------------------------------------------------

TEST_F(PolylineTest, PolylineSizeWidensThinLinesAndTheirClip)
{
    // With POLYLINESIZE 4, widths 0 and 1 draw 4 pixels wide with round ends
    // of radius 2, and the clip grows by 2 on every side.
    RECTL clip = {20, 20, 60, 60};
    for (WORD w : {0, 1}) {
        SCOPED_TRACE(w);
        SetUpSheet();
        pdev->polylineSize = 4;
        Poly({{20, 20}, {40, 20}}, w, &clip);
        Sheet s = Finish();
        Mask ref(0, 0, 100, 100);
        ref.Rect(20, 18, 41, 22);
        RefDisc(ref, 20, 20, {1, 2, 2});
        RefDisc(ref, 40, 20, {1, 2, 2});
        ExpectSame(Cover(s, RECTL{0, 0, 100, 100}), ref);
    }
    // A width of 2 is not widened; POLYLINESIZE 1 keeps thin lines thin.
    SetUpSheet();
    pdev->polylineSize = 4;
    Poly({{20, 30}, {40, 30}}, 2, &clip);
    pdev->polylineSize = 1;
    Poly({{20, 40}, {40, 40}}, 1, &clip);
    Sheet s = Finish();
    Mask ref(0, 0, 100, 100);
    ref.Rect(20, 29, 41, 31);
    RefDisc(ref, 20, 30, {0, 1});
    RefDisc(ref, 40, 30, {0, 1});
    ref.Span(40, 20, 40);
    ref.Rect(0, 0, 20, 100, 0); // a width of 2 keeps the clip as it is
    ExpectSame(Cover(s, RECTL{0, 0, 100, 100}), ref);

    // The grown clip stays on the sheet: nothing above row 0.
    SetUpSheet();
    pdev->polylineSize = 6;
    RECTL top = {0, 0, 100, 100};
    Poly({{10, 0}, {50, 0}}, 1, &top);
    s = Finish();
    Mask edge(0, 0, 100, 100);
    edge.Rect(10, 0, 51, 3);
    RefDisc(edge, 10, 0, {1, 2, 3, 3});
    RefDisc(edge, 50, 0, {1, 2, 3, 3});
    edge.stray = 0; // rows above the page are not drawn
    Mask got = Cover(s, RECTL{0, 0, 100, 100});
    ExpectSame(got, edge);
}

// ---- limits and failures ----------------------------------------------------------------------------------------

TEST_F(PolylineTest, HugeWidthsStayOnThePage)
{
    // POLYLINESIZE 65535: no round ends, and a body far taller than 16 bits
    // of rows keeps to the sheet, without wrapping.
    SetUpSheet();
    pdev->polylineSize = 65535;
    RECTL clip = {0, 0, 4000, 4000};
    Poly({{100, 100}, {110, 100}}, 1, &clip);
    Sheet s = Finish();
    LONG w = pdev->sheetPaper.cxPrintable, h = pdev->sheetPaper.cyPrintable;
    Mask got = Cover(s, RECTL{0, 0, w, h});
    Mask ref(0, 0, w, h);
    ref.Rect(100, 0, 111, h);
    ExpectSame(got, ref);

    // A sloped segment of that width is cut to the sheet the same way.
    SetUpSheet();
    pdev->polylineSize = 65535;
    Poly({{100, 100}, {120, 3000}}, 1, &clip);
    s = Finish();
    got = Cover(s, RECTL{0, 0, w, h});
    EXPECT_EQ(got.stray, 0u);
    EXPECT_GT(got.Count(), 1000u * 1000u);
}

TEST_F(PolylineTest, LongPolylinesUseAHeapBlock)
{
    // 300 points: more than the PDEV's work area.
    std::vector<POINTS> pts;
    for (int i = 0; i < 300; i++)
        pts.push_back(POINTS{(SHORT)(10 + i * 3), (SHORT)(i % 2 ? 20 : 10)});
    SetUpSheet();
    Poly(pts);
    Sheet s = Finish();
    Mask got = Cover(s, RECTL{0, 0, 1000, 40});
    // The same segments one by one.
    SetUpSheet();
    for (size_t i = 0; i + 1 < pts.size(); i++)
        Poly({pts[i], pts[i + 1]});
    s = Finish();
    ExpectSame(got, Cover(s, RECTL{0, 0, 1000, 40}));
    EXPECT_GT(got.Count(), 299u * 9u);

    // Without the block nothing is drawn.
    SetUpSheet();
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    Poly(pts);
    EmuClearFaults();
    s = Finish();
    EXPECT_EQ(s.All().size(), 0u);
}

TEST_F(PolylineTest, SlopedBodyWithoutMemoryKeepsItsDots)
{
    SetUpSheet();
    DrawingTest::Solid(RGB(0, 0, 0));
    // A band chain with room for the dots' commands.
    GX_AddPixel(pdev, 5, 5, 0, &pdev->drawState);
    GX_FlushPixels(pdev);
    // The first dot's rows are encoded (two blocks) when the second dot
    // starts; the next block is the body's first edge array.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 2, 1);
    Segment({100, 100}, {200, 150}, 8);
    EmuClearFaults();
    Sheet s = Finish();
    Mask ref(0, 0, 300, 200);
    ref.Set(5, 5);
    RefDisc(ref, 100, 100, DiscRows(4));
    RefDisc(ref, 200, 150, DiscRows(4));
    ExpectSame(Cover(s, RECTL{0, 0, 300, 200}), ref);
}

} // namespace
