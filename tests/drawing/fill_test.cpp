// Path and region fills through the hooks: DrvPaint, DrvFillPath,
// DrvStrokeAndFillPath and the pattern fills of DrvBitBlt under trivial,
// rectangular and complex clips, hostile paths and clips, and the N-up
// frame. What a sheet covers is decoded from its commands and compared with
// a reference drawing.
#include <cmath>
#include <tuple>

#include "coverage.h"
#include "drawing_fixture.h"

namespace {

// Fixture for the fill hooks: each test starts a page with Begin, calls DrvPaint, DrvFillPath,
// DrvStrokeAndFillPath or DrvBitBlt, takes the page's Sheet with Finish, and calls NextPage before
// drawing the next case, so each Sheet holds one case's commands; Cover turns a Sheet back into
// pixels and ExpectSame or Codes checks it.
class FillTest : public DrawingTest {
protected:
    // The solid brush used by most tests; SetUp gives it colour index 0, and NupFrames expects
    // that same colour value 0 in its colour commands.
    BRUSHOBJ black = {};

    void SetUp() override
    {
        DrawingTest::SetUp();
        black.iSolidColor = 0;
    }
    // A path of closed polygons.
    PATHOBJ *Path(const std::vector<std::vector<RefPoint>> &polys, bool close = true)
    {
        // With close false the figures stay open, which HostilePaths uses for its one-point case
        // and its open figure.
        return PathOf(polys, close);
    }

    // What a sheet covers in a window of the page; pixels outside count as stray.
    Mask Cover(const Sheet &s, const RECTL &win) const
    {
        // The mask covers columns left..right-1 and rows top..bottom-1; covered pixels outside
        // that window are only counted, in m.stray.
        Mask m(win.left, win.top, win.right, win.bottom);
        // Each command is decoded with its band and the device's band height, since rows are
        // stored relative to their band; a command that does not decode fails the test with its
        // band number, but decoding goes on with the rest.
        for (const Cmd &c : s.All())
            EXPECT_TRUE(CoverCommand(m, c.c, c.band, pdev->bandHeight, s.gra)) << "band " << c.band;
        return m;
    }
    // Compares only whether each pixel is set, not its value; got is indexed by ref's layout, so
    // both masks must cover the same window.
    static void ExpectSame(const Mask &got, const Mask &ref)
    {
        size_t n = 0;
        std::string where;
        // Every difference is counted in n, but only the first five are named; index i maps to x0
        // + i % w and y0 + i / w, so with a window at (0,0) and w 200, i = 2010 is pixel (10,10).
        for (size_t i = 0; i < ref.px.size(); i++)
            if ((got.px[i] != 0) != (ref.px[i] != 0) && n++ < 5)
                where += "(" + std::to_string(ref.x0 + (int)(i % ref.w)) + "," +
                         std::to_string(ref.y0 + (int)(i / ref.w)) + ") ";
        EXPECT_EQ(n, 0u) << "pixels differ: " << where;
        // Pixels outside the window must match in number too, so a fill that strays beyond the
        // window is caught even where it is not checked pixel by pixel.
        EXPECT_EQ(got.stray, ref.stray) << "pixels outside the window";
    }
    // The drawing commands of a sheet (no colour commands) in band order.
    static Bytes Codes(const Sheet &s)
    {
        Bytes out;
        for (const Cmd &c : s.All())
            if (c.code() != BANDCMD_COLOR)
                out.push_back(c.code());
        return out;
    }
};

// ---- DrvPaint ---------------------------------------------------------------------------------------

TEST_F(FillTest, PaintWithARectangularClipIsOneRectangle)
{
    Begin();
    // Right and bottom are exclusive: width 300 - 100 = 200, rows minus one 250 - 200 - 1 = 49.
    RECTL bounds = {100, 200, 300, 250};
    EXPECT_TRUE(DrvPaint(&surf, Clip(DC_RECT, {}, &bounds), &black, nullptr, kCopy));
    Sheet s = Finish();
    auto rects = s.All(BANDCMD_RECT);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].c.rect.wX, 100);
    EXPECT_EQ(rects[0].c.rect.wWidth, 200);
    EXPECT_EQ(rects[0].c.rect.bY, 200);
    EXPECT_EQ(rects[0].c.rect.bRowsMinus1, 49);
    EXPECT_EQ(Codes(s), Bytes({BANDCMD_RECT}));
}

// Consecutive one-row pieces of one row go into one RAWSPANS command and a taller piece into a
// RECT: row 10's three pieces give bSpansMinus1 2, rows 11..19 one rectangle, row 20's two pieces
// bSpansMinus1 1.
TEST_F(FillTest, OneRowClipRectanglesBecomeOneBatch)
{
    Begin();
    // Three one-row pieces in row 10, a block of rows 11..19, two pieces in row 20.
    CLIPOBJ *pco = Clip(DC_COMPLEX, {{10, 10, 20, 11}, {30, 10, 40, 11}, {50, 10, 60, 11}, {0, 11, 100, 20},
                                     {10, 20, 20, 21}, {70, 20, 80, 21}});
    EXPECT_TRUE(DrvPaint(&surf, pco, &black, nullptr, kCopy));
    Sheet s = Finish();
    EXPECT_EQ(Codes(s), Bytes({BANDCMD_RAWSPANS, BANDCMD_RECT, BANDCMD_RAWSPANS}));
    auto spans = s.All(BANDCMD_RAWSPANS);
    EXPECT_EQ(spans[0].c.rawSpans.bSpansMinus1, 2);
    EXPECT_EQ(spans[1].c.rawSpans.bSpansMinus1, 1);
    RECTL win = {0, 0, 200, 100};
    Mask ref(0, 0, 200, 100);
    ref.Rect(10, 10, 20, 11), ref.Rect(30, 10, 40, 11), ref.Rect(50, 10, 60, 11), ref.Rect(0, 11, 100, 20);
    ref.Rect(10, 20, 20, 21), ref.Rect(70, 20, 80, 21);
    ExpectSame(Cover(s, win), ref);
}

// Each case runs on a page of its own; the window 1400 x 1200 holds every rectangle that lies on
// the sheet.
TEST_F(FillTest, ComplexClipsOfManyRectanglesOrNone)
{
    Begin();
    struct Case {
        const char *name;
        std::vector<RECTL> rects;
    } cases[4];
    cases[0].name = "300 one-row pieces in one row";
    // Pieces two pixels wide with gaps of two, from x 0 to 1198, all in row 50.
    for (int i = 0; i < 300; i++)
        cases[0].rects.push_back({4 * i, 50, 4 * i + 2, 51});
    cases[1].name = "a checkerboard of 6400 squares";
    // Squares of 2 x 2, shifted by two columns on odd rows; the last ends at x 1320 and y 1160,
    // inside the window.
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 80; x++)
            cases[1].rects.push_back({1000 + 4 * x + 2 * (y % 2), 1000 + 2 * y, 1000 + 4 * x + 2 * (y % 2) + 2,
                                      1002 + 2 * y});
    cases[2].name = "no rectangle";
    cases[3].name = "rectangles beyond the 16-bit range";
    // The first two cross far past both sides of the page and the third lies wholly off it, so
    // only their parts on the sheet may appear.
    cases[3].rects = {{-70000, 100, 70000, 101}, {-70000, 200, 300, 300}, {100000, 100000, 100010, 100002}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RECTL none = {0, 0, 0, 0};
        // The empty clip is given zero-sized bounds; the other cases pass no bounds.
        CLIPOBJ *pco = Clip(DC_COMPLEX, c.rects, c.rects.empty() ? &none : nullptr);
        EXPECT_TRUE(DrvPaint(&surf, pco, &black, nullptr, kCopy));
        Sheet s = Finish();
        RECTL win = {0, 0, 1400, 1200};
        Mask ref(0, 0, 1400, 1200);
        for (const RECTL &r : c.rects) // on the sheet only
            ref.Rect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, 4928), std::min(r.bottom, 6330));
        ExpectSame(Cover(s, win), ref);
        NextPage();
    }
}

// The orientation is set before Geometry, which recomputes the page layout and origin that Begin
// then uses.
TEST_F(FillTest, PaintOnALandscapePageGoesThroughPolygons)
{
    Pub()->dmOrientation = DMORIENT_LANDSCAPE;
    Geometry();
    Begin();
    // One-row pieces of the logical page, rows 50..59, alternating widths.
    std::vector<RECTL> rects;
    for (int y = 50; y < 60; y++)
        rects.push_back({100, y, 200 + (y % 2), y + 1});
    rects.push_back({300, 50, 310, 51});
    EXPECT_TRUE(DrvPaint(&surf, Clip(DC_COMPLEX, rects), &black, nullptr, kCopy));
    Sheet s = Finish();
    EXPECT_EQ(pdev->pageOriginX, 4927);
    // Logical row y lies on page column 4927 - y, logical x on page row x.
    RECTL win = {4800, 0, 4928, 400};
    Mask ref(4800, 0, 4928, 400);
    for (const RECTL &r : rects)
        for (int y = r.top; y < r.bottom; y++)
            ref.Rect(4927 - y, r.left, 4928 - y, r.right);
    ExpectSame(Cover(s, win), ref);
}

// ---- DrvFillPath -------------------------------------------------------------------------------------

TEST_F(FillTest, PathsFilledByBothRules)
{
    Begin();
    std::vector<RefPoint> star;
    for (int k = 0; k < 5; k++) {
        // Point k takes the angle of step 2k mod 5 from the top, so the points are joined every
        // second one and the five edges cross into a pentagram whose inner pentagon the alternate
        // rule leaves empty and the winding rule fills.
        double a = -M_PI / 2 + (2 * k % 5) * 2 * M_PI / 5;
        star.push_back({(double)lround(1000 + 300 * cos(a)), (double)lround(1000 + 300 * sin(a))});
    }
    // Shapes that give no window use the default one of 950 x 750.
    const struct {
        const char *name;
        std::vector<std::vector<RefPoint>> polys;
        RECTL win = {0, 0, 950, 750};
    } shapes[] = {
        {"star", {star}, {650, 650, 1350, 1350}},
        {"two squares side by side", {{{100, 100}, {200, 100}, {200, 200}, {100, 200}},
                                      {{300, 100}, {400, 100}, {400, 200}, {300, 200}}}},
        {"overlapping squares", {{{100, 100}, {300, 100}, {300, 300}, {100, 300}},
                                 {{200, 200}, {400, 200}, {400, 400}, {200, 400}}}},
        {"a square with a hole the same way round",
         {{{100, 100}, {500, 100}, {500, 500}, {100, 500}}, {{200, 200}, {300, 200}, {300, 300}, {200, 300}}}},
        {"a slanted triangle over a band border", {{{10.5, 200.25}, {900, 300}, {400.75, 700}}}},
    };
    // Every shape is filled under both rules, each on a page of its own.
    for (const auto &shape : shapes)
        for (FLONG fl : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
            SCOPED_TRACE(testing::Message() << shape.name << ", options " << fl);
            EXPECT_TRUE(DrvFillPath(&surf, Path(shape.polys), nullptr, &black, nullptr, kCopy, fl));
            Sheet s = Finish();
            const RECTL &win = shape.win;
            Mask ref(win.left, win.top, win.right, win.bottom);
            ReferencePolygon(ref, shape.polys, fl == FP_WINDINGMODE);
            Mask got = Cover(s, win);
            std::string where;
            // Pixels next to an edge may differ from the reference; DifferencesAwayFromEdges
            // counts only the others and names them in where.
            EXPECT_EQ(DifferencesAwayFromEdges(got, ref, shape.polys, &where), 0u) << where;
            // The fill must also cover more than nine tenths of the reference: for 10,000
            // reference pixels, more than 9,000.
            EXPECT_GT(got.Count(), ref.Count() * 9 / 10);
            NextPage();
        }
}

// A rectangular clip is cut exactly: the square 100..400 under bounds 200..300 by 150..250 leaves
// just that rectangle.
TEST_F(FillTest, ClippedPathFills)
{
    Begin();
    auto square = std::vector<std::vector<RefPoint>>{{{100, 100}, {400, 100}, {400, 400}, {100, 400}}};
    RECTL bounds = {200, 150, 300, 250};
    EXPECT_TRUE(DrvFillPath(&surf, Path(square), Clip(DC_RECT, {}, &bounds), &black, nullptr, kCopy,
                            FP_WINDINGMODE));
    Sheet s = Finish();
    RECTL win = {0, 0, 500, 500};
    Mask ref(0, 0, 500, 500);
    ref.Rect(200, 150, 300, 250);
    ExpectSame(Cover(s, win), ref);
    // Under a complex clip the engine fills.
    NextPage();
    // With a complex clip the hook returns FALSE and the sheet gets no drawing commands.
    EXPECT_FALSE(DrvFillPath(&surf, Path(square), Clip(DC_COMPLEX, {{0, 0, 10, 10}, {20, 20, 30, 40}}), &black,
                             nullptr, kCopy, FP_WINDINGMODE));
    s = Finish();
    EXPECT_EQ(Codes(s), Bytes());
}

TEST_F(FillTest, PathsOnNupCellsStayInTheirCell)
{
    // Four logical pages a sheet; Geometry lays out the cells before Begin.
    Priv()->pagesPerSheet = 4;
    Geometry();
    Begin();
    NextPage(); // the second cell: (2464, 0)
    // The path reaches well beyond the cell on every side, so only the cell's clip limits it.
    auto big = std::vector<std::vector<RefPoint>>{{{-100, -100}, {3000, -100}, {3000, 4000}, {-100, 4000}}};
    EXPECT_TRUE(DrvFillPath(&surf, Path(big), nullptr, &black, nullptr, kCopy, FP_WINDINGMODE));
    Sheet s = Finish();
    // The cell's left and bottom borders lie in the window; what lies
    // outside is counted.
    RECTL win = {2300, 3000, 4928, 3300};
    Mask ref(2300, 3000, 4928, 3300);
    // The reference is the whole cell 2464..4928 by 0..3165; its rows above the window count as
    // stray in both masks, so their number is checked too.
    ref.Rect(2464, 0, 2464 + 2464, 3165);
    ExpectSame(Cover(s, win), ref);
}

TEST_F(FillTest, HostilePaths)
{
    Begin();
    std::vector<RefPoint> many;
    for (int i = 0; i < 100000; i++)
        many.push_back({100 + (double)(i % 1000), 100 + (double)(i / 1000)});
    std::vector<RefPoint> spikes;
    for (int k = 0; k < 600; k++) {
        // The points alternate between radius 500 and 30 while the angle steps by 149 pi / 300, so
        // the edges cross one another hundreds of times.
        double a = k * M_PI / 300 * 149, r = (k % 2) ? 500 : 30;
        spikes.push_back({(double)lround(2000 + r * cos(a)), (double)lround(2000 + r * sin(a))});
    }
    // result is what the hook returns, drawn whether any pixel of the sheet is covered, whole
    // whether the fill must cover the whole page.
    const struct {
        const char *name;
        std::vector<std::vector<RefPoint>> polys;
        bool close;
        BOOL result;
        bool drawn;
        RECTL win;
        bool whole = false;
    } cases[] = {
        {"no points", {}, true, TRUE, false, {0, 0, 8, 8}},
        {"one point", {{{50, 50}}}, false, TRUE, false, {0, 0, 8, 8}},
        {"two points", {{{50, 50}, {60, 70}}}, true, TRUE, false, {0, 0, 8, 8}},
        {"an open figure", {{{10, 10}, {100, 10}, {100, 100}}}, false, TRUE, true, {0, 0, 120, 120}},
        {"100 000 points: left to the engine", {many}, true, FALSE, false, {0, 0, 8, 8}},
        {"far beyond the 16-bit range", {{{0, 0}, {40000, 0}, {40000, 100}}}, true, FALSE, false, {0, 0, 8, 8}},
        {"at the 16-bit limits", {{{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}}}, true,
         TRUE, true, {0, 0, 8, 8}, true},
        {"hundreds of crossing edges", {spikes}, true, TRUE, true, {1480, 1480, 2520, 2520}},
        {"four equal points, then a square",
         {{{500, 500}, {500, 500}, {500, 500}, {500, 500}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}}, true, TRUE,
         true, {0, 0, 40, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (FLONG fl : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
            EXPECT_EQ(DrvFillPath(&surf, Path(c.polys, c.close), nullptr, &black, nullptr, kCopy, fl), c.result);
            Sheet s = Finish();
            Mask got = Cover(s, c.win);
            // Pixels counted outside the window count as drawn too.
            EXPECT_EQ(got.Count() + got.stray != 0, c.drawn);
            if (c.whole) {
                // Cut to the page: every pixel of it, nothing else.
                EXPECT_EQ(got.Count() + got.stray, (size_t)4928 * 6330);
            } else if (c.result && c.drawn) {
                Mask ref(c.win.left, c.win.top, c.win.right, c.win.bottom);
                ReferencePolygon(ref, c.polys, fl == FP_WINDINGMODE);
                std::string where;
                EXPECT_EQ(DifferencesAwayFromEdges(got, ref, c.polys, &where), 0u) << where;
            }
            NextPage();
        }
    }
}

TEST_F(FillTest, InlineVertexStorageUpTo2000Points)
{
    Begin();
    // A square whose top edge is cut into many points: one closed figure of
    // k points counts k + 2.
    auto comb = [](int k) {
        std::vector<RefPoint> v = {{100, 300}, {100, 100}};
        for (int i = 0; i < k - 4; i++)
            v.push_back({100.0 + 200.0 * (i + 1) / (k - 3), 100});
        v.push_back({300, 100});
        v.push_back({300, 300});
        return std::vector<std::vector<RefPoint>>{v};
    };
    int calls[2] = {};
    for (int i = 0; i < 2; i++) {
        // k 1998 and 1999 count as 2000 and 2001 points.
        PATHOBJ *ppo = Path(comb(1998 + i));
        EmuClearFaults();
        EXPECT_TRUE(DrvFillPath(&surf, ppo, nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
        // The allocation count is read right after the fill, so it holds the calls that this fill
        // made.
        calls[i] = EmuCallCount(EMU_FAULT_LOCALALLOC);
        Sheet s = Finish();
        RECTL win = {0, 0, 400, 400};
        Mask ref(0, 0, 400, 400);
        ref.Rect(100, 100, 300, 300);
        ExpectSame(Cover(s, win), ref);
        NextPage();
    }
    // Going from 2000 to 2001 counted points takes exactly one allocation more.
    EXPECT_EQ(calls[1], calls[0] + 1) << "2001 counted points take a heap buffer";
    // When that buffer cannot be had, the engine fills.
    PATHOBJ *ppo = Path(comb(1999));
    // Fails the allocation that the 2001-point fill needs, as the next test does with nSucceed 0.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(DrvFillPath(&surf, ppo, nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
    EmuClearFaults();
    // The failed fill put no drawing commands on the sheet.
    EXPECT_EQ(Codes(Finish()), Bytes());
}

// A fill the driver cannot make for want of memory fails, and so does its
// job: the engine's own fill of it would print other bytes.
TEST_F(FillTest, AllocationFailuresLeaveTheFillToTheEngine)
{
    // Two figures (a start-point table), a comb of 40 active edges (store growth).
    std::vector<RefPoint> comb;
    // Twenty teeth, each up from y 100 to 0, five pixels across and back down, which gives the 40
    // active edges; the figure closes below at y 110.
    for (int i = 0; i < 20; i++) {
        comb.push_back({10.0 * i, 100});
        comb.push_back({10.0 * i, 0});
        comb.push_back({10.0 * i + 5, 0});
        comb.push_back({10.0 * i + 5, 100});
    }
    comb.push_back({195, 110});
    comb.push_back({0, 110});
    auto polys = std::vector<std::vector<RefPoint>>{comb, {{500, 500}, {600, 500}, {600, 600}}};
    // nSucceed lets 0 to 3 allocations succeed before the failing one, so each allocation of the
    // fill fails in one of the runs.
    for (int nSucceed = 0; nSucceed < 4; nSucceed++) {
        SCOPED_TRACE(nSucceed);
        Begin();
        PATHOBJ *ppo = Path(polys);
        // The path is built before the fault is set, so the failure falls inside DrvFillPath.
        EmuFailAfter(EMU_FAULT_LOCALALLOC, nSucceed, 1);
        EXPECT_FALSE(DrvFillPath(&surf, ppo, nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
        EmuClearFaults();
        EXPECT_TRUE(PDEV_JobFailed(pdev));
        // Later drawing of the job fails too, and its sheet is not printed.
        EXPECT_FALSE(DrvFillPath(&surf, Path(polys), nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
        // The failed job's sheet reports DLCMF_ERR_FAILED instead of bytes.
        EXPECT_EQ(Finish().written, DLCMF_ERR_FAILED);
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 0);
        // The page count is reset so the next run's Begin starts a new job.
        pdev->logicalPageCount = 0;
    }
}

TEST_F(FillTest, BothFillRulesFillASquaresPointsOnBothOrientations)
{
    // A square fills the pixels whose points lie in it, its left and top
    // edges in, its right and bottom edges out, by either fill rule: on a
    // portrait page columns 100 to 199, on a landscape page the sheet's
    // columns under logical rows 100 to 199.
    auto square = std::vector<std::vector<RefPoint>>{{{100, 100}, {200, 100}, {200, 200}, {100, 200}}};
    // The same square on a portrait page, then on a landscape page laid out anew by Geometry.
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        Pub()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Geometry();
        Begin();
        Mask masks[2];
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(DrvFillPath(&surf, Path(square), nullptr, &black, nullptr, kCopy,
                                    i ? FP_WINDINGMODE : FP_ALTERNATEMODE));
            RECTL win = {0, 0, 4928, 400};
            // Rows 0..399 of the sheet hold the square on either orientation.
            masks[i] = Cover(Finish(), win);
            NextPage();
        }
        // Both rules must cover exactly the same pixels.
        EXPECT_TRUE(masks[0].px == masks[1].px);
        // 100 x 100 = 10,000 pixels: the right and bottom edges are left out.
        EXPECT_EQ(masks[0].Count() + masks[0].stray, 10000u);
        EXPECT_EQ(masks[1].Count() + masks[1].stray, 10000u);
        Mask ref(0, 0, 4928, 400);
        // On landscape, logical rows 100..199 fall on sheet columns from pageOriginX - 199 to
        // pageOriginX - 100, and logical x 100..199 on rows pageOriginY + 100 onward.
        LONG left = landscape ? pdev->pageOriginX - 199 : 100;
        ref.Rect(left, landscape ? pdev->pageOriginY + 100 : 100, left + 100,
                 landscape ? pdev->pageOriginY + 200 : 200);
        ExpectSame(masks[0], ref);
        // Ends the page opened by the last NextPage, so the job can be closed with one sheet.
        Finish();
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->logicalPageCount = 0;
    }
}

// ---- hooks' common behaviour --------------------------------------------------------------------------

TEST_F(FillTest, InvalidDevicesAbortedJobsAndRefusedBrushes)
{
    Begin();
    auto square = std::vector<std::vector<RefPoint>>{{{10, 10}, {20, 10}, {20, 20}}};
    RECTL bounds = {0, 0, 50, 50};
    RECTL trg = {0, 0, 50, 50};
    // An invalid device: FALSE without an error code (DrvBitBlt sets one).
    SURFOBJ bad = {};
    // A zeroed PDEV, which the hooks take for an invalid device.
    PDEV other = {};
    bad.dhpdev = reinterpret_cast<DHPDEV>(&other);
    // Cleared so that the check below shows whether the first three hooks set an error code.
    SetLastError(0);
    EXPECT_FALSE(DrvPaint(&bad, Clip(DC_RECT, {}, &bounds), &black, nullptr, kCopy));
    EXPECT_FALSE(DrvFillPath(&bad, Path(square), nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
    EXPECT_FALSE(DrvStrokeAndFillPath(&bad, Path(square), nullptr, nullptr, &black, nullptr, &black, nullptr, kCopy,
                                      FP_ALTERNATEMODE));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(DrvBitBlt(&bad, nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, &black, nullptr, 0xF0F0));
    // DrvBitBlt alone sets ERROR_INVALID_PARAMETER for the invalid device.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // The engine strokes and fills together by itself.
    EXPECT_FALSE(DrvStrokeAndFillPath(&surf, Path(square), nullptr, nullptr, &black, nullptr, &black, nullptr,
                                      kCopy, FP_ALTERNATEMODE));
    // A brush that cannot be realised.
    BRUSHOBJ unrealisable = {};
    // A colour the hooks cannot realise: both the path fill and the complex-clip paint return
    // FALSE.
    unrealisable.iSolidColor = 0xFFFFFFFF;
    EXPECT_FALSE(DrvFillPath(&surf, Path(square), nullptr, &unrealisable, nullptr, kCopy, FP_ALTERNATEMODE));
    EXPECT_FALSE(DrvPaint(&surf, Clip(DC_COMPLEX, {{0, 0, 5, 5}, {9, 9, 10, 10}}), &unrealisable, nullptr, kCopy));
    // An aborted job draws nothing and reports success.
    pdev->jobFlags |= JOBFLAG_ABORTED;
    EXPECT_TRUE(DrvPaint(&surf, Clip(DC_RECT, {}, &bounds), &black, nullptr, kCopy));
    EXPECT_TRUE(DrvFillPath(&surf, Path(square), nullptr, &black, nullptr, kCopy, FP_ALTERNATEMODE));
    EXPECT_TRUE(DrvBitBlt(&surf, nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, &black, nullptr, 0xF0F0));
    pdev->jobFlags &= ~JOBFLAG_ABORTED;
    // Neither the refused calls nor the aborted job's calls put drawing commands on the sheet.
    EXPECT_EQ(Codes(Finish()), Bytes());
}

// ---- DrvBitBlt pattern fills ----------------------------------------------------------------------------

TEST_F(FillTest, PatternFillsOfBitBlt)
{
    Begin();
    const struct {
        ROP4 rop4;
        BYTE rop3;
    } rops[] = {{0xF0F0, 0xE2}, {0xAAF0, 0xE2}, {0x5A5A, 0x6A}, {0xA0A0, 0xA2}, {0xF0AA, 0xAA}};
    for (const auto &r : rops) {
        SCOPED_TRACE(r.rop4);
        BRUSHOBJ blue = {};
        // The brush's device colour has blue in its low byte; the colour command expects it as
        // 0x00FF0000.
        blue.iSolidColor = 0x0000FF; // device colour: blue in the low byte
        RECTL trg = {10, 20, 30, 40};
        EXPECT_TRUE(DrvBitBlt(&surf, nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, &blue, nullptr,
                              r.rop4));
        Sheet s = Finish();
        auto colours = s.All(BANDCMD_COLOR);
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0].c.color.bRop3, r.rop3);
        EXPECT_EQ(colours[0].c.color.dwColor, 0x00FF0000u);
        // Each pattern fill gives one colour command and one rectangle.
        EXPECT_EQ(Codes(s), Bytes({BANDCMD_RECT}));
        NextPage();
    }
}

TEST_F(FillTest, BitBltTargetsAndClips)
{
    Begin();
    RECTL inside = {100, 100, 200, 200};
    RECTL miss = {1000, 1000, 1100, 1100};
    RECTL touch = {200, 100, 300, 200};
    const struct {
        const char *name;
        RECTL trg;
        // 0xFF means no clip object at all; the other values are clip complexities.
        BYTE complexity;
        std::vector<RECTL> clipRects;
        const RECTL *bounds;
        std::vector<RECTL> drawn;
    } cases[] = {
        {"no clip", {10, 10, 50, 60}, 0xFF, {}, nullptr, {{10, 10, 50, 60}}},
        {"hairlines are widened", {10, 10, 11, 60}, 0xFF, {}, nullptr, {{10, 10, 12, 60}}},
        {"a one-pixel dot", {10, 10, 11, 11}, DC_TRIVIAL, {}, &inside, {{10, 10, 12, 12}}},
        {"a rectangular clip cuts", {50, 150, 150, 400}, DC_RECT, {}, &inside, {{100, 150, 150, 200}}},
        {"a rectangular clip that misses draws nothing", {50, 150, 150, 400}, DC_RECT, {}, &miss, {}},
        {"a touching clip draws nothing", {100, 100, 200, 200}, DC_RECT, {}, &touch, {}},
        {"a complex clip", {0, 0, 4000, 4000}, DC_COMPLEX, {{5, 5, 10, 6}, {20, 30, 40, 50}}, nullptr,
         {{5, 5, 10, 6}, {20, 30, 40, 50}}},
        {"a complex clip beyond the target is cut to it", {8, 0, 30, 40}, DC_COMPLEX,
         {{5, 5, 10, 6}, {20, 30, 40, 50}, {100, 0, 120, 10}}, nullptr, {{8, 5, 10, 6}, {20, 30, 30, 40}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RECTL trg = c.trg;
        CLIPOBJ *pco = c.complexity == 0xFF ? nullptr : Clip(c.complexity, c.clipRects, c.bounds);
        EXPECT_TRUE(DrvBitBlt(&surf, nullptr, nullptr, pco, nullptr, &trg, nullptr, nullptr, &black, nullptr,
                              0xF0F0));
        RECTL win = {0, 0, 200, 450};
        Mask ref(0, 0, 200, 450);
        for (const RECTL &r : c.drawn)
            ref.Rect(r.left, r.top, r.right, r.bottom);
        ExpectSame(Cover(Finish(), win), ref);
        NextPage();
    }
    // The destination alone: nothing. Source operations are declined.
    RECTL trg = {0, 0, 10, 10};
    // The destination-only ROP 0xAAAA succeeds and draws nothing; the source copy 0xCCCC, a
    // missing target and clip complexity 2 are refused.
    EXPECT_TRUE(DrvBitBlt(&surf, nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, &black, nullptr, 0xAAAA));
    EXPECT_FALSE(DrvBitBlt(&surf, nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr, &black, nullptr, 0xCCCC));
    EXPECT_FALSE(DrvBitBlt(&surf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &black, nullptr,
                           0xF0F0));
    CLIPOBJ *odd = Clip(DC_RECT, {}, &inside);
    odd->iDComplexity = 2;
    EXPECT_FALSE(DrvBitBlt(&surf, nullptr, nullptr, odd, nullptr, &trg, nullptr, nullptr, &black, nullptr, 0xF0F0));
    // None of the last four calls drew anything.
    EXPECT_EQ(Codes(Finish()), Bytes());
}

// ---- the N-up frame ----------------------------------------------------------------------------------

TEST_F(FillTest, NupFrames)
{
    const struct {
        const char *name;
        int nup;
        DWORD orientation;
        std::vector<RECTL> lines;
    } cases[] = {
        {"1-up", 1, DMORIENT_PORTRAIT, {{0, 0, 4928, 3}, {0, 6327, 4928, 6330}, {0, 0, 3, 6330}, {4925, 0, 4928, 6330}}},
        {"1-up landscape", 1, DMORIENT_LANDSCAPE,
         {{0, 0, 4928, 3}, {0, 6327, 4928, 6330}, {0, 0, 3, 6330}, {4925, 0, 4928, 6330}}},
        {"2-up", 2, DMORIENT_PORTRAIT,
         {{431, 0, 4496, 3}, {431, 3165, 4496, 3168}, {431, 6327, 4496, 6330}, {431, 0, 434, 6330},
          {4496, 0, 4499, 6330}}},
        {"4-up", 4, DMORIENT_PORTRAIT,
         {{0, 0, 4928, 3}, {0, 3165, 4928, 3168}, {0, 6327, 4928, 6330}, {0, 0, 3, 6330}, {2464, 0, 2467, 6330},
          {4925, 0, 4928, 6330}}},
        {"9-up", 9, DMORIENT_PORTRAIT,
         {{0, 0, 4926, 3}, {0, 2110, 4926, 2113}, {0, 4220, 4926, 4223}, {0, 6327, 4926, 6330}, {0, 0, 3, 6330},
          {1642, 0, 1645, 6330}, {3284, 0, 3287, 6330}, {4925, 0, 4928, 6330}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Priv()->pagesPerSheet = (WORD)c.nup;
        // Frames on with width 1; Geometry lays out the cells, and Begin with Finish alone, with
        // no drawing, yields a sheet holding only the frame.
        Priv()->nupBorder = 1;
        Priv()->privateFlags |= PRIVFLAG_NUPBORDER;
        Pub()->dmOrientation = (SHORT)c.orientation;
        Geometry();
        Begin();
        LONG x = pdev->pageOriginX, y = pdev->pageOriginY;
        Sheet s = Finish();
        // The frame is drawn on the sheet; the page origin is kept.
        EXPECT_EQ(pdev->pageOriginX, x);
        EXPECT_EQ(pdev->pageOriginY, y);
        // The rectangle slices joined again across band borders.
        std::vector<RECTL> got;
        for (const Cmd &r : s.All(BANDCMD_RECT)) {
            // Sheet rows are band * 256 + bY; a slice whose top meets a gathered rectangle of the
            // same columns extends it, so a vertical line cut at every band border comes out as
            // one rectangle.
            LONG top = r.band * 256 + r.c.rect.bY, bottom = top + r.c.rect.bRowsMinus1 + 1;
            bool joined = false;
            for (RECTL &g : got)
                if (g.left == r.c.rect.wX && g.right == r.c.rect.wX + r.c.rect.wWidth && g.bottom == top) {
                    g.bottom = bottom;
                    joined = true;
                }
            if (!joined)
                got.push_back({r.c.rect.wX, top, r.c.rect.wX + r.c.rect.wWidth, bottom});
        }
        auto key = [](const RECTL &r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); };
        std::vector<std::tuple<LONG, LONG, LONG, LONG>> gotKeys, wantKeys;
        for (const RECTL &r : got)
            gotKeys.push_back(key(r));
        for (const RECTL &r : c.lines)
            wantKeys.push_back(key(r));
        // Sorted so that the order in which the bands give the lines does not matter.
        std::sort(gotKeys.begin(), gotKeys.end());
        std::sort(wantKeys.begin(), wantKeys.end());
        EXPECT_EQ(gotKeys, wantKeys);
        for (const Cmd &col : s.All(BANDCMD_COLOR)) {
            // Every colour command of the frame is a copy (rop3 0xE2) in colour 0.
            EXPECT_EQ(col.c.color.bRop3, 0xE2);
            EXPECT_EQ(col.c.color.dwColor, 0u);
        }
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->logicalPageCount = 0;
        // Page count and job flags are reset so the next case starts a fresh job.
        pdev->jobFlags = 0;
    }
}

} // namespace
