// Lines drawn through the engine's application calls and printed: the
// printer stream is decoded, its pages rendered, and the pictures compared
// with a reference drawing of the same lines (within a pixel and a half of
// the lines).
#include <cmath>
#include <fstream>
#include <functional>

#include "engine_print.h"
#include "lines_fixture.h"
#include "vezaread.h"

namespace {

typedef std::vector<std::vector<RefPoint>> Polys;

// The inked pixels of a printed page in a window; those outside it count as stray.
Mask Ink(const veza::Page &page, const RECTL &win)
{
    veza::PageDrawing d;
    veza::Error e;
    Mask m(win.left, win.top, win.right, win.bottom);
    if (!veza::DecodeDrawing(page, d, e)) {
        ADD_FAILURE() << "page not decodable at " << e.offset << ": expected " << e.expected;
        return m;
    }
    EXPECT_EQ(d.undrawn, 0);
    std::vector<bool> used(d.bands, false);
    for (const veza::DrawOp &op : d.ops)
        if (op.band >= 0 && op.band < d.bands)
            used[op.band] = true;
    std::vector<uint8_t> rgb;
    for (int b = 0; b < d.bands; b++) {
        if (!used[b])
            continue;
        veza::RenderBand(d, b, rgb);
        const uint8_t *p = rgb.data();
        for (int y = b * d.bandHeight; y < (b + 1) * d.bandHeight; y++)
            for (int x = 0; x < d.bandWidth; x++, p += 3)
                if (p[0] < 128 || p[1] < 128 || p[2] < 128)
                    m.Set(x, y);
    }
    return m;
}

// The reference of a one-pixel line: the pixel nearest the line at every
// step along its longer axis, the end point left out.
void RefLine(Mask &m, RefPoint a, RefPoint b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    int n = (int)std::max(std::fabs(dx), std::fabs(dy));
    for (int i = 0; i < n; i++)
        m.Set((int)std::lround(a.x + dx * i / n), (int)std::lround(a.y + dy * i / n));
}

class LinesE2ETest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        EngEmu_ClearFallbacks();
    }

    // Prints one page per drawing function, each with no brush to start
    // with, and returns the sheets of the stream.
    std::vector<veza::Page> Print(const DriverDevMode &dm, const std::vector<std::function<void(HDC)>> &pages)
    {
        return PagesOfOneJob(PrintThroughEngine(machine, dm, u"Lines", pages, {NULL_BRUSH}));
    }

    static void PolylineOf(HDC hdc, const std::vector<RefPoint> &pts)
    {
        std::vector<POINT> v;
        for (const RefPoint &p : pts)
            v.push_back(POINT{(LONG)p.x, (LONG)p.y});
        EXPECT_TRUE(Polyline(hdc, v.data(), (int)v.size()));
    }
    // Strokes by the engine itself.
    static size_t EngineStrokes()
    {
        size_t n = 0;
        EngEmuFallback f;
        for (ULONG i = 0; i < EngEmu_GetFallbackCount(); i++)
            if (EngEmu_GetFallback(i, &f) && f.iKind == ENGEMU_FALLBACK_STROKEPATH)
                n++;
        return n;
    }
    // Compares a picture with a reference: no ink farther than 1.5 pixels
    // from the lines unless the reference has it, and about as much ink.
    static void ExpectLike(const Mask &got, const Mask &ref, const Polys &lines)
    {
        std::string where;
        EXPECT_EQ(DifferencesAwayFromEdges(got, ref, lines, &where, 1.5), 0u) << where;
        EXPECT_GT(got.Count(), ref.Count() * 95 / 100);
        EXPECT_LT(got.Count(), ref.Count() * 105 / 100 + 10);
    }
};

TEST_F(LinesE2ETest, SolidDashedAndDottedLines)
{
    const std::vector<RefPoint> zigzag = {{100, 100}, {700, 100}, {400, 600}, {1000, 900}, {1000, 300}};
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
        SelectObject(hdc, Keep(CreatePen(PS_SOLID, 0, RGB(0, 0, 0))));
        PolylineOf(hdc, zigzag);
        EXPECT_TRUE(MoveToEx(hdc, 100, 1000, nullptr));
        EXPECT_TRUE(LineTo(hdc, 1000, 1100));
        SelectObject(hdc, Keep(CreatePen(PS_DASH, 1, RGB(0, 0, 0))));
        PolylineOf(hdc, {{100, 1300}, {1000, 1300}, {1000, 1700}});
        SelectObject(hdc, Keep(CreatePen(PS_DOT, 1, RGB(0, 0, 0))));
        PolylineOf(hdc, {{100, 1500}, {800, 1500}});
        SelectObject(hdc, Keep(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))));
        EXPECT_TRUE(Rectangle(hdc, 1200, 100, 1600, 400));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
    }});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(EngineStrokes(), 0u) << "the driver draws one-pixel lines itself";
    RECTL win = {0, 0, 1800, 1800};
    Mask got = Ink(pages[0], win);
    Mask ref(0, 0, 1800, 1800);
    Polys lines;
    auto line = [&](RefPoint a, RefPoint b) {
        RefLine(ref, a, b);
        lines.push_back({a, b});
    };
    for (size_t i = 0; i + 1 < zigzag.size(); i++)
        line(zigzag[i], zigzag[i + 1]);
    line({100, 1000}, {1000, 1100});
    // Dashes: 6 and 2 style units of 24 pixels, again from every corner.
    for (int x = 100; x < 1000; x += 192)
        line({(double)x, 1300}, {(double)std::min(x + 144, 1000), 1300});
    for (int y = 1300; y < 1700; y += 192)
        line({1000, (double)y}, {1000, (double)std::min(y + 144, 1700)});
    for (int x = 100; x < 800; x += 48)
        line({(double)x, 1500}, {(double)x + 24, 1500});
    // The rectangle's outline, closed.
    line({1200, 100}, {1599, 100});
    line({1599, 100}, {1599, 399});
    line({1599, 399}, {1200, 399});
    line({1200, 399}, {1200, 100});
    ExpectLike(got, ref, lines);
    // Gaps stay white.
    EXPECT_EQ(got.At(100 + 144 + 24, 1300), 0);
    EXPECT_EQ(got.At(1000, 1300 + 144 + 24), 0);
    EXPECT_EQ(got.At(100 + 24 + 12, 1500), 0);
}

TEST_F(LinesE2ETest, WideLinesAreDrawnByTheEngine)
{
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
        SelectObject(hdc, Keep(CreatePen(PS_SOLID, 20, RGB(0, 0, 0))));
        EXPECT_TRUE(MoveToEx(hdc, 200, 200, nullptr));
        EXPECT_TRUE(LineTo(hdc, 900, 500));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
    }});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(EngineStrokes(), 1u);
    // A band 20 pixels wide with round ends of radius 10.
    RefPoint a = {200, 200}, b = {900, 500};
    double len = std::hypot(b.x - a.x, b.y - a.y), nx = -(b.y - a.y) / len * 10, ny = (b.x - a.x) / len * 10;
    Polys shapes = {{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}};
    for (RefPoint c : {a, b}) {
        std::vector<RefPoint> disc;
        for (int k = 0; k < 64; k++)
            disc.push_back({c.x + 10 * cos(k * M_PI / 32), c.y + 10 * sin(k * M_PI / 32)});
        shapes.push_back(disc);
    }
    Mask ref(0, 0, 1000, 600);
    for (const auto &shape : shapes)
        ReferencePolygon(ref, {shape}, false);
    Mask got = Ink(pages[0], RECTL{0, 0, 1000, 600});
    std::string where;
    EXPECT_EQ(DifferencesAwayFromEdges(got, ref, shapes, &where, 1.5), 0u) << where;
    EXPECT_GT(got.Count(), ref.Count() * 95 / 100);
}

TEST_F(LinesE2ETest, ClippedPolylines)
{
    // A polyline through a clip of two rectangles (complex) and through a
    // rectangle (rectangular clip).
    const std::vector<RefPoint> path = {{100, 150}, {1100, 150}, {1100, 700}, {100, 250}};
    const std::vector<RECTL> rects = {{200, 100, 500, 600}, {700, 120, 1050, 400}};
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
        SelectObject(hdc, Keep(CreatePen(PS_SOLID, 0, RGB(0, 0, 0))));
        HRGN a = Keep(CreateRectRgn(rects[0].left, rects[0].top, rects[0].right, rects[0].bottom));
        HRGN b = Keep(CreateRectRgn(rects[1].left, rects[1].top, rects[1].right, rects[1].bottom));
        EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
        SelectClipRgn(hdc, a);
        PolylineOf(hdc, path);
        HRGN r = Keep(CreateRectRgn(1200, 800, 1500, 1000));
        SelectClipRgn(hdc, r);
        PolylineOf(hdc, {{1100, 900}, {1600, 900}, {1600, 850}, {1300, 850}});
        SelectClipRgn(hdc, nullptr);
        SelectObject(hdc, GetStockObject(BLACK_PEN));
    }});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(EngineStrokes(), 0u);
    RECTL win = {0, 0, 1700, 1100};
    Mask got = Ink(pages[0], win);
    Mask ref(0, 0, 1700, 1100), inClip(0, 0, 1700, 1100);
    Polys lines;
    for (size_t i = 0; i + 1 < path.size(); i++) {
        RefLine(ref, path[i], path[i + 1]);
        lines.push_back({path[i], path[i + 1]});
    }
    for (const RECTL &r : rects)
        inClip.Rect(r.left, r.top, r.right, r.bottom);
    inClip.Rect(1200, 800, 1500, 1000);
    RefLine(ref, {1100, 900}, {1600, 900});
    RefLine(ref, {1600, 850}, {1300, 850});
    lines.push_back({{1100, 900}, {1600, 900}});
    lines.push_back({{1600, 850}, {1300, 850}});
    for (size_t i = 0; i < ref.px.size(); i++)
        ref.px[i] = ref.px[i] && inClip.px[i];
    for (const RECTL &r : rects)
        lines.push_back(RectPolygon(r.left, r.top, r.right, r.bottom));
    lines.push_back(RectPolygon(1200, 800, 1500, 1000));
    ExpectLike(got, ref, lines);
    // Nothing between the two rectangles of the complex clip.
    for (int x = 500; x < 700; x++)
        EXPECT_EQ(got.At(x, 150), 0) << x;
}

TEST_F(LinesE2ETest, PolylineSizeAndLandscapePages)
{
    // POLYLINESIZE 5 from the settings file: one-pixel lines print 5 pixels
    // wide with round ends, here on a landscape page, where logical (x, y)
    // lies at page (4927 - y, x).
    std::ofstream(machine.HostPath("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI"))
        << "[DRIVER]\r\nPOLYLINESIZE=5\r\n";
    DriverDevMode landscape = TestMachine::DefaultDevmode();
    landscape.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    std::vector<veza::Page> pages = Print(landscape, {[&](HDC hdc) {
        SelectObject(hdc, Keep(CreatePen(PS_SOLID, 0, RGB(0, 0, 0))));
        EXPECT_TRUE(MoveToEx(hdc, 300, 200, nullptr));
        EXPECT_TRUE(LineTo(hdc, 1200, 500));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
    }});
    ASSERT_EQ(pages.size(), 1u);
    RefPoint a = {4927 - 200.0 + 0.5, 300.5}, b = {4927 - 500.0 + 0.5, 1200.5};
    double len = std::hypot(b.x - a.x, b.y - a.y), nx = -(b.y - a.y) / len * 2.5, ny = (b.x - a.x) / len * 2.5;
    Polys shapes = {{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}};
    for (RefPoint c : {a, b}) {
        std::vector<RefPoint> disc;
        for (int k = 0; k < 32; k++)
            disc.push_back({c.x + 2.5 * cos(k * M_PI / 16), c.y + 2.5 * sin(k * M_PI / 16)});
        shapes.push_back(disc);
    }
    Mask ref(4300, 200, 4800, 1300);
    for (const auto &shape : shapes)
        ReferencePolygon(ref, {shape}, false);
    Mask got = Ink(pages[0], RECTL{4300, 200, 4800, 1300});
    std::string where;
    EXPECT_EQ(DifferencesAwayFromEdges(got, ref, shapes, &where, 1.5), 0u) << where;
    EXPECT_GT(got.Count(), ref.Count() * 95 / 100);
    EXPECT_LT(got.Count(), ref.Count() * 105 / 100);
}

} // namespace

TEST_F(LinesE2ETest, LinesEndAtTheLogicalPageEdge)
{
    // Lines that run off the right edge of the 4-up sheet's logical page
    // (2464 pixels wide) stop at its last column: the cell beside it keeps
    // its own drawing. The same pages in every drawing setting against the
    // engine's own drawing (lines across, and diagonals, whose pixels the
    // two draw alike), a pen of one pixel and the default pen.
    auto lines = [](HDC hdc) {
        for (int k = 0; k < 2; k++) {
            HPEN pen = CreatePen(PS_SOLID, k, RGB(0, 0, 0));
            HGDIOBJ old = SelectObject(hdc, pen);
            LONG y = 40 + 120 * k;
            MoveToEx(hdc, 2300, y, nullptr);
            EXPECT_TRUE(LineTo(hdc, 2700, y));
            MoveToEx(hdc, 2400, y + 20, nullptr);
            EXPECT_TRUE(LineTo(hdc, 2500, y + 120));
            MoveToEx(hdc, 2560, y + 10, nullptr);
            EXPECT_TRUE(LineTo(hdc, 2420, y + 150));
            SelectObject(hdc, old);
            DeleteObject(pen);
        }
    };
    for (const SheetSetting &setting : DrawingSettings()) {
        SCOPED_TRACE(setting.name);
        std::vector<ClassDifference> d = InkAgainstEngine(machine, setting, {lines, lines, lines}, 2464, 300);
        for (size_t i = 0; i < d.size(); i++)
            EXPECT_EQ(d[i].pixels, 0u) << "page " << i + 1 << ": " << d[i].where;
    }
}
