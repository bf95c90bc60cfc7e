// Pages drawn through the engine's application calls and printed: the
// printer stream is decoded, its pages rendered, and the pictures compared
// with a reference drawing of the same shapes (within a pixel and a half of
// the shapes' edges).
#include <cmath>
#include <functional>

#include "coverage.h"
#include "drawing_fixture.h"
#include "engine_print.h"
#include "vezaread.h"

namespace {

typedef std::vector<std::vector<RefPoint>> Polys;

// A rendered page and the ink on it.
class Picture : public PagePicture {
public:
    using PagePicture::PagePicture;

    bool Inked(int x, int y)
    {
        const uint8_t *p = Pixel(x, y);
        return p[0] < 128 || p[1] < 128 || p[2] < 128;
    }
    // Inked pixels in a window; those of the whole page outside it as stray.
    Mask Ink(const RECTL &win)
    {
        Mask m(win.left, win.top, win.right, win.bottom);
        const veza::PageDrawing &d = Drawing();
        std::vector<bool> used(d.bands, false);
        for (const veza::DrawOp &op : d.ops)
            if (op.band >= 0 && op.band < d.bands)
                used[op.band] = true;
        for (int b = 0; b < d.bands; b++) {
            if (!used[b])
                continue; // a band without drawing stays white
            const uint8_t *p = Band(b).data();
            for (int y = b * d.bandHeight; y < (b + 1) * d.bandHeight; y++)
                for (int x = 0; x < d.bandWidth; x++, p += 3)
                    if (p[0] < 128 || p[1] < 128 || p[2] < 128)
                        m.Set(x, y);
        }
        return m;
    }
};

class DrawingE2ETest : public EngineTest {
protected:
    // Prints one page per drawing function, each with no pen and a black
    // brush to start with, and returns the sheets of the stream.
    std::vector<veza::Page> Print(const DriverDevMode &dm, const std::vector<std::function<void(HDC)>> &pages)
    {
        return PagesOfOneJob(PrintThroughEngine(machine, dm, u"Drawing", pages, {NULL_PEN, BLACK_BRUSH}));
    }

    static std::vector<POINT> Points(const std::vector<RefPoint> &poly)
    {
        std::vector<POINT> v;
        for (const RefPoint &p : poly)
            v.push_back(POINT{(LONG)p.x, (LONG)p.y});
        return v;
    }
    static void PolyPolygonOf(HDC hdc, const Polys &polys)
    {
        std::vector<POINT> pts;
        std::vector<INT> counts;
        for (const auto &poly : polys) {
            auto v = Points(poly);
            pts.insert(pts.end(), v.begin(), v.end());
            counts.push_back((INT)v.size());
        }
        EXPECT_TRUE(PolyPolygon(hdc, pts.data(), counts.data(), (int)counts.size()));
    }
};

std::vector<RefPoint> Star(double cx, double cy, double r)
{
    std::vector<RefPoint> star;
    for (int k = 0; k < 5; k++) {
        double a = -M_PI / 2 + (2 * k % 5) * 2 * M_PI / 5;
        star.push_back({(double)lround(cx + r * cos(a)), (double)lround(cy + r * sin(a))});
    }
    return star;
}

Polys Moved(const Polys &polys, double dx, double dy)
{
    Polys out = polys;
    for (auto &poly : out)
        for (RefPoint &p : poly)
            p.x += dx, p.y += dy;
    return out;
}

TEST_F(DrawingE2ETest, PolygonsByBothFillModes)
{
    const Polys star = {Star(500, 500, 400)};
    const Polys squares = {RectPolygon(1100, 200, 1500, 600), RectPolygon(1300, 400, 1700, 800)};
    const Polys holed = {RectPolygon(2000, 200, 2600, 800), RectPolygon(2200, 400, 2400, 600)};
    const Polys spikes = [] {
        std::vector<RefPoint> v;
        for (int k = 0; k < 400; k++) {
            double a = k * M_PI / 200 * 97, r = (k % 2) ? 600 : 40;
            v.push_back({(double)lround(2400 + r * cos(a)), (double)lround(3000 + r * sin(a))});
        }
        return Polys{v};
    }();
    for (int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
                                                  SetPolyFillMode(hdc, mode);
                                                  EXPECT_TRUE(Polygon(hdc, Points(star[0]).data(), 5));
                                                  PolyPolygonOf(hdc, squares);
                                                  PolyPolygonOf(hdc, holed);
                                                  PolyPolygonOf(hdc, spikes);
                                              }});
        ASSERT_EQ(pages.size(), 1u);
        Picture pic(pages[0]);
        ASSERT_TRUE(pic.Ok());
        Polys all = star;
        for (const Polys *p : {&squares, &holed, &spikes})
            all.insert(all.end(), p->begin(), p->end());
        RECTL win = {0, 0, 3100, 3700};
        Mask ref(0, 0, 3100, 3700);
        for (const Polys *p : {&star, &squares, &holed, &spikes})
            ReferencePolygon(ref, *p, mode == WINDING);
        Mask got = pic.Ink(win);
        std::string where;
        EXPECT_EQ(DifferencesAwayFromEdges(got, ref, all, &where), 0u) << where;
        EXPECT_GT(got.Count(), ref.Count() * 95 / 100);
        // The star's middle and the squares' overlap show the rule.
        EXPECT_EQ(got.At(500, 500) != 0, mode == WINDING);
        EXPECT_EQ(got.At(1400, 500) != 0, mode == WINDING);
        EXPECT_EQ(got.At(2300, 500) != 0, mode == WINDING);
        // Filled as spans and rectangles: vector records, no images.
        EXPECT_EQ(pic.Drawing().undrawn, 0);
        bool spans = false;
        for (const veza::DrawOp &op : pic.Drawing().ops)
            spans |= op.kind == veza::DrawOp::DeltaSpans || op.kind == veza::DrawOp::RawSpans;
        EXPECT_TRUE(spans);
    }
}

TEST_F(DrawingE2ETest, LandscapeAndNupPages)
{
    // The same triangle on a landscape page and on the cells of a 4-up sheet.
    const Polys tri = {{{100, 100}, {700, 200}, {300, 600}}};
    DriverDevMode landscape = TestMachine::DefaultDevmode();
    landscape.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    std::vector<veza::Page> pages = Print(landscape, {[&](HDC hdc) { PolyPolygonOf(hdc, tri); }});
    ASSERT_EQ(pages.size(), 1u);
    {
        Picture pic(pages[0]);
        // Logical (x, y) lies at page (4927 - y, x).
        Polys turned = tri;
        for (RefPoint &p : turned[0])
            p = RefPoint{4927 - p.y + 1, p.x};
        RECTL win = {4100, 0, 4928, 800};
        Mask ref(4100, 0, 4928, 800);
        ReferencePolygon(ref, turned, false);
        std::string where;
        EXPECT_EQ(DifferencesAwayFromEdges(pic.Ink(win), ref, turned, &where), 0u) << where;
    }

    DriverDevMode nup = TestMachine::DefaultDevmode();
    nup.dmPrivate.pagesPerSheet = 4;
    nup.dmPrivate.nupBorder = 1;
    nup.dmPrivate.privateFlags |= PRIVFLAG_NUPBORDER;
    auto draw = [&](HDC hdc) { PolyPolygonOf(hdc, tri); };
    pages = Print(nup, {draw, draw, draw, draw, draw});
    ASSERT_EQ(pages.size(), 2u);
    const LONG origins[4][2] = {{0, 0}, {2464, 0}, {0, 3165}, {2464, 3165}};
    for (int sheet = 0; sheet < 2; sheet++) {
        SCOPED_TRACE(sheet);
        Picture pic(pages[sheet]);
        RECTL win = {0, 0, 4928, 6330};
        Mask ref(0, 0, 4928, 6330);
        Polys edges;
        for (int i = 0; i < (sheet == 0 ? 4 : 1); i++) {
            Polys cell = Moved(tri, origins[i][0], origins[i][1]);
            ReferencePolygon(ref, cell, false);
            edges.insert(edges.end(), cell.begin(), cell.end());
        }
        // The frame: lines 3 pixels wide around and between the cells.
        for (const RECTL &r : std::vector<RECTL>{{0, 0, 4928, 3}, {0, 3165, 4928, 3168}, {0, 6327, 4928, 6330},
                                                 {0, 0, 3, 6330}, {2464, 0, 2467, 6330}, {4925, 0, 4928, 6330}})
            ref.Rect(r.left, r.top, r.right, r.bottom);
        std::string where;
        EXPECT_EQ(DifferencesAwayFromEdges(pic.Ink(win), ref, edges, &where), 0u) << where;
    }
}

TEST_F(DrawingE2ETest, HatchesTakeTheForegroundColour)
{
    // Red horizontal hatch lines on white: rows 0 and 1 of every 32-row tile.
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
        SelectObject(hdc, Keep(CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0))));
        EXPECT_TRUE(PatBlt(hdc, 64, 64, 320, 320, PATCOPY));
        SelectObject(hdc, Keep(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0))));
        EXPECT_TRUE(PatBlt(hdc, 640, 64, 320, 320, PATCOPY));
    }});
    ASSERT_EQ(pages.size(), 1u);
    Picture pic(pages[0]);
    ASSERT_TRUE(pic.Ok());
    size_t red = 0, white = 0, wrong = 0;
    for (int y = 64; y < 384; y++)
        for (int x = 64; x < 384; x++) {
            const uint8_t *p = pic.Pixel(x, y);
            bool line = y % 32 <= 1;
            bool isRed = p[0] > 200 && p[1] < 100 && p[2] < 100;
            bool isWhite = p[0] > 250 && p[1] > 250 && p[2] > 250;
            red += line && isRed;
            white += !line && isWhite;
            wrong += line ? !isRed : !isWhite;
        }
    EXPECT_EQ(wrong, 0u) << red << " red, " << white << " white";
    // The diagonal cross, anchored to the page.
    Mask ref(640, 64, 960, 384);
    for (int y = 64; y < 384; y++)
        for (int x = 640; x < 960; x++)
            if (Pattern_GetBit(HatchTable[HS_DIAGCROSS], 32, 32, x % 32, y % 32))
                ref.Set(x, y);
    Mask got(640, 64, 960, 384);
    for (int y = 64; y < 384; y++)
        for (int x = 640; x < 960; x++)
            if (pic.Inked(x, y))
                got.Set(x, y);
    EXPECT_EQ(got.px, ref.px);
}

TEST_F(DrawingE2ETest, PatternBrushesAndBrushesAcrossSheets)
{
    // An 8 x 8 monochrome pattern (set bits take the background colour, clear
    // bits the text colour) and the same hatch as the last brush of page 1
    // and the first of page 2.
    const BYTE bits[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
    HBITMAP hbm = Keep(CreateBitmap(8, 8, 1, 1, bits));
    HBRUSH hbrPattern = Keep(CreatePatternBrush(hbm));
    HBRUSH hbrHatch = Keep(CreateHatchBrush(HS_CROSS, RGB(0, 0, 0)));
    std::vector<veza::Page> pages =
        Print(TestMachine::DefaultDevmode(),
              {[&](HDC hdc) {
                   SelectObject(hdc, hbrPattern);
                   EXPECT_TRUE(PatBlt(hdc, 0, 0, 256, 128, PATCOPY));
                   SelectObject(hdc, hbrHatch);
                   EXPECT_TRUE(PatBlt(hdc, 0, 256, 256, 128, PATCOPY));
               },
               [&](HDC hdc) {
                   SelectObject(hdc, hbrHatch);
                   EXPECT_TRUE(PatBlt(hdc, 0, 256, 256, 128, PATCOPY));
               }});
    ASSERT_EQ(pages.size(), 2u);
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        Picture pic(pages[p]);
        ASSERT_TRUE(pic.Ok());
        size_t wrong = 0;
        for (int y = 256; y < 384; y++)
            for (int x = 0; x < 256; x++)
                wrong += pic.Inked(x, y) != (x % 32 >= 30 || y % 32 >= 30);
        EXPECT_EQ(wrong, 0u) << "the cross hatch";
        if (p == 0) {
            // Pattern pixel (x, y) is pixel (x / 4, y / 4) of the 8 x 8 bitmap.
            wrong = 0;
            for (int y = 0; y < 128; y++)
                for (int x = 0; x < 256; x++) {
                    int px = (x % 32) / 4, py = (y % 32) / 4;
                    bool set = bits[2 * py] & (0x80 >> px);
                    wrong += pic.Inked(x, y) == set;
                }
            EXPECT_EQ(wrong, 0u) << "the pattern";
        }
    }
}

TEST_F(DrawingE2ETest, ClippedFills)
{
    // A triangle under a clip of two rectangles: the engine paints the
    // clipped region through DrvPaint.
    const Polys tri = {{{100, 100}, {1100, 300}, {400, 1000}}};
    const std::vector<RECTL> clip = {{150, 150, 500, 700}, {600, 200, 1000, 400}};
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), {[&](HDC hdc) {
        HRGN a = Keep(CreateRectRgn(clip[0].left, clip[0].top, clip[0].right, clip[0].bottom));
        HRGN b = Keep(CreateRectRgn(clip[1].left, clip[1].top, clip[1].right, clip[1].bottom));
        EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
        SelectClipRgn(hdc, a);
        PolyPolygonOf(hdc, tri);
        SelectClipRgn(hdc, nullptr);
    }});
    ASSERT_EQ(pages.size(), 1u);
    Picture pic(pages[0]);
    RECTL win = {0, 0, 1200, 1100};
    Mask ref(0, 0, 1200, 1100), inClip(0, 0, 1200, 1100);
    ReferencePolygon(ref, tri, false);
    for (const RECTL &r : clip)
        inClip.Rect(r.left, r.top, r.right, r.bottom);
    for (size_t i = 0; i < ref.px.size(); i++)
        ref.px[i] = ref.px[i] && inClip.px[i];
    Polys edges = tri;
    for (const RECTL &r : clip)
        edges.push_back(RectPolygon(r.left, r.top, r.right, r.bottom));
    std::string where;
    Mask got = pic.Ink(win);
    EXPECT_EQ(DifferencesAwayFromEdges(got, ref, edges, &where), 0u) << where;
    EXPECT_GT(got.Count(), ref.Count() * 95 / 100);
}

} // namespace

TEST_F(DrawingE2ETest, FillsWithoutAnOutlineAsTheEngineDrawsThem)
{
    // Rectangles and polygons drawn with no pen (one pixel smaller than
    // their outline on the right and at the bottom), in both fill modes, and
    // polygons with a vertex far off the page, in every drawing setting
    // against the engine's own drawing of the same pages.
    auto shapes = [](HDC hdc) {
        for (int i = 0; i < 12; i++) {
            LONG x = 40 + 90 * i, y = 40 + 7 * i;
            EXPECT_TRUE(Rectangle(hdc, x, y, x + 20 + 5 * i, y + 30 + 3 * i));
        }
        const POINT tri[3] = {{60, 200}, {400, 230}, {150, 420}};
        const POINT star[5] = {{700, 200}, {780, 430}, {580, 290}, {820, 290}, {620, 430}};
        EXPECT_TRUE(Polygon(hdc, tri, 3));
        EXPECT_TRUE(Polygon(hdc, star, 5));
        SetPolyFillMode(hdc, WINDING);
        const POINT star2[5] = {{1000, 200}, {1080, 430}, {880, 290}, {1120, 290}, {920, 430}};
        EXPECT_TRUE(Polygon(hdc, star2, 5));
        SetPolyFillMode(hdc, ALTERNATE);
    };
    auto farOff = [](HDC hdc) {
        // Wedges that reach 8000 and 20000 pixels left of the page; only
        // their tips show.
        for (int k = 0; k < 2; k++) {
            LONG y = 60 + 220 * k, far = k ? -20000 : -8000;
            const POINT wedge[3] = {{far, y + 40}, {1100, y}, {1000, y + 180}};
            EXPECT_TRUE(Polygon(hdc, wedge, 3));
        }
    };
    for (const SheetSetting &setting : DrawingSettings()) {
        SCOPED_TRACE(setting.name);
        std::vector<ClassDifference> d =
            InkAgainstEngine(machine, setting, {shapes, farOff}, 1200, 500, {NULL_PEN, BLACK_BRUSH});
        for (size_t i = 0; i < d.size(); i++)
            EXPECT_EQ(d[i].pixels, 0u) << "page " << i + 1 << ": " << d[i].where;
    }
}
