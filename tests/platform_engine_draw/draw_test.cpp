// The application's drawing through the engine into a recording driver:
// which hooks are called with which engine objects, and what the engine
// draws itself when the driver refuses or does not hook a call.

#include <cstdint>
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include "draw_driver.h"
#include "engemu.h"
#include "test_machine.h"
#include "windows.h"
#include "winddi.h"

namespace {

// SetUp loads the driver from this path, which is where AddPrinter puts the DLL named in
// driverFile, to reach its exported DrawDrv_Control.
const char16_t kDrawPath[] = u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\ENGDRAW.DLL";

// RECTL has no equality operator, so the tests compare all four edges with this.
bool SameRect(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test gets a machine with one printer driven by the recording driver. Tests set the control
// flags after SetUp and before Open, so the driver reads them when the DC and its surface are
// made. TearDown then checks that nothing the test made is still alive.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMachine::PrinterSetup setup;
        setup.printerName = "Draw Printer";
        setup.driverName = "Engine Draw Driver";
        setup.driverSource = DRAW_DRIVER;
        setup.driverFile = "ENGDRAW.DLL";
        setup.portFile = "C:\\OUTPUT\\DRAW.PRN";
        ASSERT_TRUE(m_machine.AddPrinter(setup));
        m_hmod = LoadLibraryW(kDrawPath);
        ASSERT_NE(m_hmod, nullptr);
        auto pfn = reinterpret_cast<PFN_DrawDrv_Control>(
            reinterpret_cast<void (*)(void)>(GetProcAddress(m_hmod, "DrawDrv_Control")));
        ASSERT_NE(pfn, nullptr);
        // The control block is reset to its defaults, so no calls or realisations from an earlier
        // test are left in the vectors.
        m_ctl = pfn();
        *m_ctl = DrawDriverControl();
        // The fallback log and the string batch size are both read by later tests. Batch 0 means
        // strings come with a glyph position array rather than in batches.
        EngEmu_ClearFallbacks();
        EngEmu_SetStringBatch(0);
    }

    void TearDown() override
    {
        // EndDoc runs only when a test opened a DC, and it runs before DeleteDC, so an open
        // document is ended first.
        if (m_hdc != nullptr) {
            EndDoc(m_hdc);
            DeleteDC(m_hdc);
        }
        // A test that set a batch size must not leave it for the next test.
        EngEmu_SetStringBatch(0);
        EngEmuDrawCounts d = {};
        EngEmu_GetDrawCounts(&d);
        // Every GDI and engine object a test made must be deleted by now. This is why each test
        // deletes its brushes, pens, fonts and regions after selecting stock objects back.
        EXPECT_EQ(d.cGdiObjects, 0u);
        EXPECT_EQ(d.cEngineObjects, 0u);
        EngEmuCounts c = {};
        EngEmu_GetCounts(&c);
        EXPECT_EQ(c.cSurfaces, 0u);
        EXPECT_EQ(c.cDCs, 0u);
        // Every PDEV the driver enabled must have been disabled once the DC is gone.
        if (m_ctl) {
            EXPECT_EQ(m_ctl->cLivePdevs, 0);
        }
        // FreeLibrary comes after the checks above, because m_ctl points into the loaded module.
        if (m_hmod)
            FreeLibrary(m_hmod);
    }

    // A DC inside the first page of a document.
    void Open()
    {
        // The device name matches setup.printerName in SetUp.
        m_hdc = CreateDCW(u"WINSPOOL", u"Draw Printer", nullptr, nullptr);
        ASSERT_NE(m_hdc, nullptr) << GetLastError();
        DOCINFOW di = {sizeof(di), u"draw", nullptr, nullptr, 0};
        // StartDoc and StartPage must both succeed; DrawingNeedsAnOpenPage shows that drawing
        // fails without them.
        ASSERT_GT(StartDocW(m_hdc, &di), 0);
        ASSERT_GT(StartPage(m_hdc), 0);
    }

    // The hook names in the order they were called, so a test can compare a whole sequence at
    // once.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> v;
        for (const auto &c : m_ctl->calls)
            v.push_back(c.name);
        return v;
    }

    // Searches from the end, so it finds the most recent call of that name. If there is none, the
    // test fails and a static empty DrawCall is returned, so the caller can still read fields
    // without crashing.
    const DrawCall &Last(const char *psz) const
    {
        for (auto it = m_ctl->calls.rbegin(); it != m_ctl->calls.rend(); ++it)
            if (it->name == psz)
                return *it;
        static DrawCall none;
        ADD_FAILURE() << "no call " << psz;
        return none;
    }

    TestMachine m_machine;
    HMODULE m_hmod = nullptr;
    DrawDriverControl *m_ctl = nullptr;
    HDC m_hdc = nullptr;
};

// ---- fills and paths -----------------------------------------------------------------------------

TEST_F(DrawTest, PolygonReachesTheFillHookAsOneClosedRecord)
{
    // By default the driver refuses DrvStrokeAndFillPath. Allowing it here lets the polygon's fill
    // and border come in a single call.
    m_ctl->fRefuseStrokeAndFillPath = false;
    Open();
    HBRUSH hbr = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    HGDIOBJ hOld = SelectObject(m_hdc, hbr);
    ASSERT_NE(hOld, nullptr);
    POINT tri[3] = {{100, 100}, {200, 100}, {150, 180}};
    ASSERT_TRUE(Polygon(m_hdc, tri, 3));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvStrokeAndFillPath"}));
    const DrawCall &c = m_ctl->calls[0];
    ASSERT_EQ(c.path.size(), 1u);
    // PD_RESETSTYLE is masked off, so only the figure flags are checked: one subpath that is
    // begun, ended and closed, with its three points and no repeated first point.
    EXPECT_EQ(c.path[0].flags & ~PD_RESETSTYLE, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    ASSERT_EQ(c.path[0].pts.size(), 3u);
    // POINTFIX is 28.4 fixed point, so device pixel 150 arrives as 150 * 16 = 2400.
    EXPECT_EQ(c.path[0].pts[2].x, 150 * 16);
    EXPECT_EQ(c.path[0].pts[2].y, 180 * 16);
    // The driver enumerated the path a second time after restarting it and got the same records,
    // so the path can be enumerated more than once.
    EXPECT_TRUE(c.fPathRepeats);
    // Device colours carry blue in the low byte.
    EXPECT_EQ(c.brush2.iSolidColor, 0x112233u);
    // brush holds the stroke and brush2 holds the fill. The DC's default pen is black.
    EXPECT_EQ(c.brush.iSolidColor, 0u); // the black pen
    // R2_COPYPEN (13, 0x0D) appears in both the foreground and the background byte.
    EXPECT_EQ(c.mix, 0x0D0Du);
    EXPECT_EQ(c.flOptions, static_cast<FLONG>(FP_ALTERNATEMODE));
    // With no clip region the clip is trivial. The driver still enumerated exactly one rectangle,
    // equal to the bounds, and got FALSE only on that last batch.
    EXPECT_EQ(c.clip.iDComplexity, DC_TRIVIAL);
    EXPECT_EQ(c.clip.cFalseBatches, 1);
    ASSERT_EQ(c.clip.rects.size(), 1u);
    EXPECT_TRUE(SameRect(c.clip.rects[0], c.clip.rclBounds));
    // The bounds must cover the polygon. Its bottom row is 180, and the bottom edge is exclusive,
    // so bottom must be at least 181.
    EXPECT_LE(c.clip.rclBounds.left, 100);
    EXPECT_GE(c.clip.rclBounds.bottom, 181);
    SelectObject(m_hdc, hOld);
    EXPECT_TRUE(DeleteObject(hbr));
}

// With the default refusal of DrvStrokeAndFillPath, the engine splits the call into DrvFillPath
// followed by DrvStrokePath.
TEST_F(DrawTest, RefusedStrokeAndFillIsFilledThenStroked)
{
    Open();
    // WINDING must reach the driver as FP_WINDINGMODE.
    SetPolyFillMode(m_hdc, WINDING);
    ASSERT_TRUE(Rectangle(m_hdc, 10, 20, 110, 70));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvStrokeAndFillPath", "DrvFillPath", "DrvStrokePath"}));
    const DrawCall &fill = m_ctl->calls[1];
    EXPECT_EQ(fill.flOptions, static_cast<FLONG>(FP_WINDINGMODE));
    // No brush is selected, so the fill uses the DC's default white brush.
    EXPECT_EQ(fill.brush.iSolidColor, 0xFFFFFFu); // the white stock brush
    ASSERT_EQ(fill.path.size(), 1u);
    EXPECT_EQ(fill.path[0].pts.size(), 4u);
    // Rectangle leaves out its right and bottom edges, so the corners of 10..110 by 20..70 lie at
    // x = 109, which is 109 * 16 in FIX.
    EXPECT_EQ(fill.path[0].pts[2].x, 109 * 16);
    const DrawCall &stroke = m_ctl->calls[2];
    // The default pen is cosmetic with a width of 1.
    EXPECT_EQ(stroke.la.fl & LA_GEOMETRIC, 0u);
    EXPECT_EQ(stroke.la.elWidth.l, 1);
    EngEmuFallback f;
    // There is exactly one fallback entry: the split stroke-and-fill. Its result is TRUE because
    // both the fill and the stroke were accepted.
    ASSERT_EQ(EngEmu_GetFallbackCount(), 1u);
    ASSERT_TRUE(EngEmu_GetFallback(0, &f));
    EXPECT_EQ(f.iKind, static_cast<ULONG>(ENGEMU_FALLBACK_STROKEANDFILLPATH));
    EXPECT_TRUE(f.fResult);
}

TEST_F(DrawTest, CurvesAreFlattenedBeforeTheDriverSeesThem)
{
    Open();
    SelectObject(m_hdc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(BeginPath(m_hdc));
    MoveToEx(m_hdc, 100, 100, nullptr);
    // One Bezier segment from the current point (100,100), through control points (200,0) and
    // (300,200), to (400,100).
    POINT bez[3] = {{200, 0}, {300, 200}, {400, 100}};
    ASSERT_TRUE(PolyBezierTo(m_hdc, bez, 3));
    LineTo(m_hdc, 400, 300);
    ASSERT_TRUE(CloseFigure(m_hdc));
    MoveToEx(m_hdc, 500, 500, nullptr);
    LineTo(m_hdc, 600, 500);
    LineTo(m_hdc, 550, 600);
    ASSERT_TRUE(EndPath(m_hdc));
    ASSERT_TRUE(FillPath(m_hdc));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvFillPath"}));
    const DrawCall &c = m_ctl->calls[0];
    // The engine flattens curves, so neither the PATHOBJ nor any record carries the Bezier flag.
    EXPECT_EQ(c.flPath & PO_BEZIERS, 0u);
    // There are two figures: the curve figure closed by CloseFigure, and the triangle, which is
    // left open but is closed by the fill.
    ASSERT_EQ(c.path.size(), 2u);
    for (const auto &r : c.path) {
        EXPECT_EQ(r.flags & PD_BEZIERS, 0u);
        // Every figure of a fill is closed.
        EXPECT_EQ(r.flags & PD_CLOSEFIGURE, PD_CLOSEFIGURE);
    }
    // The first figure holds the start point, the flattened curve and the line to (400,300). More
    // than six points means the curve was split into several segments.
    EXPECT_GT(c.path[0].pts.size(), 6u);
    EXPECT_EQ(c.path[0].pts.back().x, 400 * 16);
    EXPECT_EQ(c.path[0].pts.back().y, 300 * 16);
    // The path is used up.
    EXPECT_FALSE(FillPath(m_hdc));
}

// When the driver refuses DrvFillPath, the engine rasterises the polygon itself and paints its
// pixels through DrvPaint with a complex clip.
TEST_F(DrawTest, RefusedFillIsPaintedAsAComplexClip)
{
    m_ctl->fRefuseFillPath = true;
    Open();
    // The clip keeps only x < 150, which cuts the triangle whose right corner is at x = 200.
    HRGN hclip = CreateRectRgn(0, 0, 150, 1400);
    SelectClipRgn(m_hdc, hclip);
    SelectObject(m_hdc, GetStockObject(NULL_PEN));
    POINT tri[3] = {{100, 100}, {200, 100}, {100, 200}};
    ASSERT_TRUE(Polygon(m_hdc, tri, 3));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvFillPath", "DrvPaint"}));
    // The refused fill call saw the one-rectangle clip as DC_RECT.
    EXPECT_EQ(m_ctl->calls[0].clip.iDComplexity, DC_RECT);
    const DrawCall &paint = m_ctl->calls[1];
    EXPECT_EQ(paint.clip.iDComplexity, DC_COMPLEX);
    EXPECT_EQ(paint.clip.cFalseBatches, 1);
    // The triangle's pixels (centres inside, left and top edges in), cut at x = 150.
    POINT tri2[3] = {{100, 100}, {200, 100}, {100, 200}};
    // The expected pixels are GDI's own polygon region ANDed with the clip.
    HRGN hExpect = CreatePolygonRgn(tri2, 3, ALTERNATE);
    CombineRgn(hExpect, hExpect, hclip, RGN_AND);
    HRGN hGot = CreateRectRgn(0, 0, 0, 0);
    // The union of the rectangles the driver enumerated is XORed with the expected region. A
    // NULLREGION result means the two hold exactly the same pixels.
    for (const RECTL &r : paint.clip.rects) {
        HRGN h = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(hGot, hGot, h, RGN_OR);
        DeleteObject(h);
    }
    EXPECT_EQ(CombineRgn(hGot, hGot, hExpect, RGN_XOR), NULLREGION);
    RECT rc;
    GetRgnBox(hExpect, &rc);
    // The box of the expected region shows the cut at 150 and the triangle's top at 100.
    EXPECT_EQ(rc.right, 150);
    EXPECT_EQ(rc.top, 100);
    EngEmuFallback f;
    ASSERT_TRUE(EngEmu_GetFallback(0, &f));
    EXPECT_EQ(f.iKind, static_cast<ULONG>(ENGEMU_FALLBACK_FILLPATH));
    for (HRGN h : {hclip, hExpect, hGot})
        DeleteObject(h);
}

TEST_F(DrawTest, RegionsArePaintedThroughClipObjects)
{
    Open();
    // Two apart rectangles: complex; one rectangle: DC_RECT; a region outside the page: nothing.
    HRGN a = CreateRectRgn(10, 10, 20, 20), b = CreateRectRgn(30, 15, 40, 25), u = CreateRectRgn(0, 0, 0, 0);
    // COMPLEXREGION confirms that the two rectangles do not touch, so their union is not a single
    // rectangle.
    ASSERT_EQ(CombineRgn(u, a, b, RGN_OR), COMPLEXREGION);
    HBRUSH hbr = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(FillRgn(m_hdc, u, hbr));
    ASSERT_TRUE(FillRgn(m_hdc, a, hbr));
    HRGN off = CreateRectRgn(-50, -50, -10, -10);
    // The region lies wholly off the page, so FillRgn still returns TRUE but makes no DrvPaint
    // call. That is why only two calls are recorded.
    ASSERT_TRUE(FillRgn(m_hdc, off, hbr));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvPaint", "DrvPaint"}));
    const DrawCall &c = m_ctl->calls[0];
    EXPECT_EQ(c.clip.iDComplexity, DC_COMPLEX);
    // a covers 10..20 by 10..20 and b covers 30..40 by 15..25, so the union's bounds are 10..40 by
    // 10..25.
    EXPECT_TRUE(SameRect(c.clip.rclBounds, RECTL{10, 10, 40, 25}));
    // Bands: [10,15) one span, [15,20) two, [20,25) one.
    ASSERT_EQ(c.clip.rects.size(), 4u);
    // Within the band 15..20 the spans come left to right: a's span first, then b's.
    EXPECT_TRUE(SameRect(c.clip.rects[0], RECTL{10, 10, 20, 15}));
    EXPECT_TRUE(SameRect(c.clip.rects[1], RECTL{10, 15, 20, 20}));
    EXPECT_TRUE(SameRect(c.clip.rects[2], RECTL{30, 15, 40, 20}));
    EXPECT_TRUE(SameRect(c.clip.rects[3], RECTL{30, 20, 40, 25}));
    EXPECT_EQ(c.brush.iSolidColor, 0xFF0000u);
    const DrawCall &d = m_ctl->calls[1];
    // A single rectangle region arrives as DC_RECT. It is still enumerated as one rectangle, with
    // one FALSE batch.
    EXPECT_EQ(d.clip.iDComplexity, DC_RECT);
    ASSERT_EQ(d.clip.rects.size(), 1u);
    EXPECT_EQ(d.clip.cFalseBatches, 1);

    // Thousands of rectangles in one region.
    m_ctl->calls.clear();
    HRGN many = CreateRectRgn(0, 0, 0, 0);
    // Forty columns, each 10 wide on a 20-pixel pitch, and fifty rows, each 2 high on a 3-pixel
    // pitch. Gaps on both axes keep them from merging, so there are 40 * 50 = 2000 rectangles, all
    // inside the page.
    for (int i = 0; i < 2000; i++) {
        HRGN h = CreateRectRgn((i % 40) * 20, (i / 40) * 3, (i % 40) * 20 + 10, (i / 40) * 3 + 2);
        CombineRgn(many, many, h, RGN_OR);
        DeleteObject(h);
    }
    ASSERT_TRUE(PaintRgn(m_hdc, many));
    ASSERT_EQ(m_ctl->calls.size(), 1u);
    EXPECT_EQ(m_ctl->calls[0].clip.rects.size(), 2000u);
    // PaintRgn uses the DC's brush, which is still the default white brush.
    EXPECT_EQ(m_ctl->calls[0].brush.iSolidColor, 0xFFFFFFu);
    for (HGDIOBJ h : {(HGDIOBJ)a, (HGDIOBJ)b, (HGDIOBJ)u, (HGDIOBJ)hbr, (HGDIOBJ)off, (HGDIOBJ)many})
        EXPECT_TRUE(DeleteObject(h));
}

// The pixels of a painted region as its clip's rectangles give them, in
// the corner of the page where the region tests draw.
const LONG kRegionCx = 160, kRegionCy = 120;
// Pixels outside 160 x 120 are dropped. Every shape in the region test fits inside that area; the
// largest is 0..150 by 0..110.
std::vector<bool> PixelsOf(const DrawClip &clip)
{
    std::vector<bool> v(static_cast<size_t>(kRegionCx) * kRegionCy);
    for (const RECTL &r : clip.rects)
        for (LONG y = r.top; y < r.bottom; y++)
            for (LONG x = r.left; x < r.right; x++)
                if (x >= 0 && x < kRegionCx && y >= 0 && y < kRegionCy)
                    v[static_cast<size_t>(y) * kRegionCx + x] = true;
    return v;
}

// Rectangles of a clip in bands: top to bottom, each band's left to right
// and apart, and no two touching bands with the same spans.
void CheckBands(const std::vector<RECTL> &rects)
{
    // Rectangles with the same top form a band. Every rectangle in a band must share that band's
    // bottom.
    size_t i = 0;
    // INT32_MIN lets the first band pass the ordering check.
    LONG lastBottom = INT32_MIN;
    std::vector<LONG> lastSpans;
    while (i < rects.size()) {
        LONG top = rects[i].top, bottom = rects[i].bottom;
        // Bands must not overlap: each band starts at or below the end of the previous one.
        ASSERT_GE(top, lastBottom);
        std::vector<LONG> spans;
        for (; i < rects.size() && rects[i].top == top; i++) {
            ASSERT_EQ(rects[i].bottom, bottom);
            ASSERT_LT(rects[i].left, rects[i].right);
            if (!spans.empty()) {
                // A left edge strictly greater than the previous right edge means spans in a band
                // neither overlap nor touch. Touching spans would have had to be merged.
                ASSERT_GT(rects[i].left, spans.back());
            }
            spans.push_back(rects[i].left);
            spans.push_back(rects[i].right);
        }
        // A band that begins where the last one ended, with identical spans, should have been
        // joined to it.
        ASSERT_FALSE(top == lastBottom && spans == lastSpans) << "bands at " << top << " not merged";
        lastBottom = bottom;
        lastSpans = spans;
    }
}

// Every ordered pair of the six shapes is tried under each of the four operations, which is 6 * 6
// * 4 = 144 combinations. Each combined region is checked against the pixels of its parts.
TEST_F(DrawTest, RegionCombinationsGiveTheirPixelsInBands)
{
    Open();
    // Shapes: a rectangle, rectangles apart and overlapping, a star under
    // each fill rule, a rectangle holding all of another shape.
    struct Shape {
        std::vector<RECT> rects;
        std::vector<POINT> poly;
        int iMode;
    };
    // The star uses the same five points under both fill rules, so the two regions differ where
    // its edges cross.
    const Shape shapes[] = {
        {{{25, 25, 75, 62}}, {}, 0},
        {{{12, 20, 37, 32}, {30, 27, 65, 75}, {100, 22, 105, 100}, {22, 65, 125, 67}}, {}, 0},
        {{}, {{50, 10}, {82, 105}, {5, 45}, {95, 45}, {17, 105}}, ALTERNATE},
        {{}, {{50, 10}, {82, 105}, {5, 45}, {95, 45}, {17, 105}}, WINDING},
        {{{0, 0, 150, 110}}, {}, 0},
        {{{35, 42, 40, 44}}, {}, 0},
    };
    // A shape given by a point list replaces the empty rectangle union with a polygon region.
    // Otherwise the region is the union of the shape's rectangles.
    auto make = [](const Shape &sh) {
        HRGN h = CreateRectRgn(0, 0, 0, 0);
        for (const RECT &r : sh.rects) {
            HRGN t = CreateRectRgn(r.left, r.top, r.right, r.bottom);
            CombineRgn(h, h, t, RGN_OR);
            DeleteObject(t);
        }
        if (!sh.poly.empty()) {
            DeleteObject(h);
            h = CreatePolygonRgn(sh.poly.data(), static_cast<int>(sh.poly.size()), sh.iMode);
        }
        return h;
    };
    // Returns the DrvPaint clip, or an empty clip when nothing was painted, since an empty region
    // makes no call.
    auto paint = [&](HRGN h) {
        m_ctl->calls.clear();
        EXPECT_TRUE(PaintRgn(m_hdc, h));
        DrawClip clip;
        if (!m_ctl->calls.empty())
            clip = m_ctl->calls[0].clip;
        return clip;
    };
    const int ops[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF};
    for (size_t ia = 0; ia < std::size(shapes); ia++) {
        for (size_t ib = 0; ib < std::size(shapes); ib++) {
            HRGN a = make(shapes[ia]), b = make(shapes[ib]);
            // The expected pixels come from painting each part through the driver, so the
            // combination is checked against the engine's own rasterisation of a and b.
            std::vector<bool> pa = PixelsOf(paint(a)), pb = PixelsOf(paint(b));
            for (int op : ops) {
                SCOPED_TRACE(testing::Message() << "shapes " << ia << ", " << ib << ", op " << op);
                HRGN r = CreateRectRgn(0, 0, 0, 0);
                CombineRgn(r, a, b, op);
                DrawClip clip = paint(r);
                CheckBands(clip.rects);
                std::vector<bool> pr = PixelsOf(clip);
                size_t cWrong = 0;
                for (size_t k = 0; k < pr.size(); k++) {
                    // RGN_DIFF keeps the pixels of a that are not in b.
                    bool want = op == RGN_AND ? pa[k] && pb[k]
                                : op == RGN_OR ? pa[k] || pb[k]
                                : op == RGN_XOR ? pa[k] != pb[k]
                                                : pa[k] && !pb[k];
                    cWrong += pr[k] != want;
                }
                EXPECT_EQ(cWrong, 0u);
                DeleteObject(r);
            }
            DeleteObject(a);
            DeleteObject(b);
        }
    }
}

// ---- brushes ---------------------------------------------------------------------------------------

TEST_F(DrawTest, HatchBrushIsRealisedOnceAndKeptAcrossPagesAndDocuments)
{
    Open();
    // A cross hatch in blue, drawn over a green background.
    HBRUSH hbr = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    SetBkColor(m_hdc, RGB(0, 255, 0));
    SelectObject(m_hdc, hbr);
    ASSERT_TRUE(PatBlt(m_hdc, 10, 10, 100, 50, PATCOPY));
    ASSERT_EQ(m_ctl->calls.size(), 1u);
    const DrawCall &c = m_ctl->calls[0];
    EXPECT_EQ(c.name, "DrvBitBlt");
    // 0xF0F0 is PATCOPY in both halves of the ROP4.
    EXPECT_EQ(c.rop4, 0xF0F0u);
    // A hatched brush is not solid, so iSolidColor is 0xFFFFFFFF, and the driver has to realise
    // it.
    EXPECT_EQ(c.brush.iSolidColor, 0xFFFFFFFFu);
    // Serials start at 1 with the first realisation.
    EXPECT_EQ(c.brush.iRealisation, 1);
    ASSERT_EQ(m_ctl->realisations.size(), 1u);
    const DrawRealisation &r = m_ctl->realisations[0];
    EXPECT_EQ(r.iHatch, static_cast<ULONG>(HS_CROSS));
    EXPECT_EQ(r.pattern.iFormat, static_cast<ULONG>(BMF_1BPP));
    // The hatch pattern reaches the driver as an 8-pixel-wide 1-bpp bitmap.
    EXPECT_EQ(r.pattern.sizl.cx, 8);
    // Foreground (the lines) then background, blue in the low byte.
    EXPECT_EQ(r.xlate.table, (std::vector<ULONG>{0x0000FF, 0x00FF00}));

    // The same brush on later pages and in a new document keeps its realisation.
    EndPage(m_hdc);
    // The brush stays selected across the page break, the end of the document and the start of a
    // new one.
    StartPage(m_hdc);
    PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY);
    EndPage(m_hdc);
    EndDoc(m_hdc);
    DOCINFOW di = {sizeof(di), u"second", nullptr, nullptr, 0};
    StartDocW(m_hdc, &di);
    StartPage(m_hdc);
    PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY);
    // No new realisation was requested, and the last call still names serial 1.
    EXPECT_EQ(m_ctl->realisations.size(), 1u);
    EXPECT_EQ(m_ctl->calls.back().brush.iRealisation, 1);
    // Another background colour is another realisation.
    SetBkColor(m_hdc, RGB(255, 255, 255));
    PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY);
    // A different background colour needs a different two-colour translation, so the same brush is
    // realised again, as serial 2.
    EXPECT_EQ(m_ctl->calls.back().brush.iRealisation, 2);
    // The brush is deselected before it is deleted.
    SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(hbr));
}

// A packed DIB of w x h with the given depth; pixel (x, y) from the top has value v(x, y).
std::vector<BYTE> PackedDib(int bits, int w, int h, bool fTopDown, ULONG (*v)(int, int), bool fRgbMasks = false)
{
    // Depths up to 8 get a full palette of 2^bits entries. Deeper formats get none.
    int cColors = bits <= 8 ? (1 << bits) : 0;
    // BI_BITFIELDS adds three DWORD masks, which is 12 bytes.
    size_t cbMasks = fRgbMasks ? 12 : 0;
    // Rows are padded to whole DWORDs. For example, 8 pixels at 24 bpp take 192 bits, which is 24
    // bytes, and 4 pixels at 24 bpp take 12 bytes.
    size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    // The buffer starts zeroed, which the OR-ing of 1-bpp and 4-bpp pixels below relies on.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + cbMasks + 4 * cColors + stride * h);
    BITMAPINFOHEADER bih = {};
    bih.biSize = sizeof(bih);
    bih.biWidth = w;
    // A negative height marks a top-down DIB.
    bih.biHeight = fTopDown ? -h : h;
    bih.biPlanes = 1;
    bih.biBitCount = static_cast<WORD>(bits);
    bih.biCompression = fRgbMasks ? BI_BITFIELDS : BI_RGB;
    memcpy(dib.data(), &bih, sizeof(bih));
    BYTE *p = dib.data() + sizeof(bih);
    if (fRgbMasks) {
        // These masks put red in the low byte and blue in the high byte of each 32-bit pixel.
        ULONG masks[3] = {0x0000FF, 0x00FF00, 0xFF0000};
        memcpy(p, masks, 12);
        p += 12;
    }
    for (int i = 0; i < cColors; i++) {
        // RGBQUAD is blue, green, red, so entry i has blue 3i, green 5i and red 7i. Entry 1 is
        // therefore red 7, green 5, blue 3.
        RGBQUAD q = {static_cast<BYTE>(i * 3), static_cast<BYTE>(i * 5), static_cast<BYTE>(i * 7), 0};
        memcpy(p + 4 * i, &q, 4);
    }
    BYTE *pBits = p + 4 * cColors;
    for (int y = 0; y < h; y++) {
        // A bottom-up DIB stores pixel row y at memory row h - 1 - y.
        BYTE *row = pBits + stride * (fTopDown ? y : h - 1 - y);
        for (int x = 0; x < w; x++) {
            ULONG val = v(x, y);
            switch (bits) {
            // 1-bpp pixels fill each byte from the high bit down. At 4 bpp, even x takes the high
            // nibble.
            case 1: row[x / 8] |= static_cast<BYTE>((val & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= static_cast<BYTE>((val & 15) << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = static_cast<BYTE>(val); break;
            case 16: row[2 * x] = static_cast<BYTE>(val); row[2 * x + 1] = static_cast<BYTE>(val >> 8); break;
            // At 24 and 32 bpp the low bytes of the value are copied in little-endian order.
            case 24: memcpy(row + 3 * x, &val, 3); break;
            case 32: memcpy(row + 4 * x, &val, 4); break;
            }
        }
    }
    return dib;
}

TEST_F(DrawTest, PatternBrushesOfEveryFormatAndRowOrder)
{
    Open();
    // x + 3y is copied into all three colour bytes. At 8 bpp only the low byte survives, so pixel
    // (2,1) is 5.
    auto value = [](int x, int y) -> ULONG { return static_cast<ULONG>(x + 3 * y) * 0x010101u; };
    int iSerial = 0;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (bool fTopDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bpp, top-down " << fTopDown);
            auto dib = PackedDib(bits, 8, 8, fTopDown, value);
            HBRUSH hbr = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
            ASSERT_NE(hbr, nullptr);
            HGDIOBJ hOld = SelectObject(m_hdc, hbr);
            ASSERT_TRUE(PatBlt(m_hdc, 0, 0, 64, 64, PATCOPY));
            // Each new brush makes exactly one new realisation.
            ASSERT_EQ(static_cast<int>(m_ctl->realisations.size()), ++iSerial);
            const DrawRealisation &r = m_ctl->realisations.back();
            // Values from HS_DDI_MAX upward mark a pattern brush rather than a hatch.
            EXPECT_GE(r.iHatch, static_cast<ULONG>(HS_DDI_MAX));
            const DrawBitmap &p = r.pattern;
            EXPECT_EQ(p.sizl.cx, 8);
            EXPECT_EQ(p.iType, STYPE_BITMAP);
            EXPECT_EQ((p.fjBitmap & BMF_TOPDOWN) != 0, fTopDown);
            // Each row of 8 pixels takes a whole number of DWORDs. For example, 1 bpp and 4 bpp
            // both take 4 bytes, and 24 bpp takes 24.
            LONG stride = ((8 * bits + 31) / 32) * 4;
            // A bottom-up bitmap steps backwards from its last memory row, so lDelta is negative.
            EXPECT_EQ(p.lDelta, fTopDown ? stride : -stride);
            EXPECT_EQ(p.cjBits, static_cast<ULONG>(stride * 8));
            // pvScan0 points at the first memory row for a top-down bitmap, and at the last memory
            // row for a bottom-up one. Since the pixel rows end the packed DIB, comparing against
            // its final cjBits bytes checks that the rows arrive unreordered.
            EXPECT_TRUE(fTopDown ? p.fScan0IsBits : p.fScan0IsLastRow);
            // The rows are the DIB's, in its own order.
            EXPECT_EQ(0, memcmp(p.bits.data(), dib.data() + dib.size() - p.cjBits, p.cjBits));
            if (bits <= 8) {
                ASSERT_EQ(r.xlate.table.size(), static_cast<size_t>(1 << bits));
                // Palette entry 1 (red 7, green 5, blue 3) becomes a device colour with red in the
                // high byte.
                EXPECT_EQ(r.xlate.table[1], (7u << 16) | (5u << 8) | 3u);
            } else if (bits == 16) {
                // At 16 bpp without masks the format is 5-5-5. The probe 0x00FF sets blue to 31,
                // which becomes 0xFF, and green to 7. Green scales to 7 * 255 / 31, about 57.6,
                // which rounds to 0x3A.
                EXPECT_EQ(r.xlate.aulProbe[0], 0x003AFFu) << "5-5-5: blue 31, green 7";
            } else {
                // 24-bpp and 32-bpp BI_RGB pixels already match the device's order, so the
                // translation is trivial.
                EXPECT_EQ(r.xlate.flXlate & XO_TRIVIAL, XO_TRIVIAL);
            }
            SelectObject(m_hdc, hOld);
            DeleteObject(hbr);
        }
    }
    // A 32-bpp DIB with red in the low byte translates with red and blue exchanged.
    auto dib = PackedDib(32, 8, 8, true, value, true);
    HBRUSH hbr = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    SelectObject(m_hdc, hbr);
    PatBlt(m_hdc, 0, 0, 8, 8, PATCOPY);
    const DrawXlate &x = m_ctl->realisations.back().xlate;
    EXPECT_EQ(x.aulProbe[0], 0xFF0000u);
    EXPECT_EQ(x.aulProbe[2], 0x0000FFu);
    EXPECT_EQ(x.aulProbe[3], 0u);
    SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hbr);
}

TEST_F(DrawTest, RefusedRealisationLeavesTheBrushWithout)
{
    // When the driver refuses to realise the brush, the engine still makes the call, with no
    // realisation.
    m_ctl->fRefuseRealize = true;
    Open();
    HBRUSH hbr = CreateHatchBrush(HS_DIAGCROSS, RGB(1, 2, 3));
    SelectObject(m_hdc, hbr);
    PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY);
    EXPECT_EQ(m_ctl->calls.back().brush.iRealisation, 0);
    // The next request asks the driver again.
    m_ctl->fRefuseRealize = false;
    PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY);
    // A refusal is not remembered: the next call asks the driver again and gets the first serial,
    // 1.
    EXPECT_EQ(m_ctl->calls.back().brush.iRealisation, 1);
    SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hbr);
}

// ---- lines -----------------------------------------------------------------------------------------

TEST_F(DrawTest, PensBecomeLineAttributes)
{
    Open();
    struct Case {
        HPEN hpen;
        FLONG fl;
        size_t cStyle;
        // eWidth is compared only for geometric pens. Cosmetic pens must report a width of 1 as a
        // LONG.
        float eWidth; // geometric lines
    };
    LOGBRUSH lb = {BS_SOLID, RGB(9, 8, 7), 0};
    DWORD user[3] = {5, 2, 1};
    // A zero width gives a solid cosmetic pen. PS_DASH gives 2 style entries and PS_DASHDOTDOT
    // gives 6. Widths above 1 become geometric, and a wide dashed pen loses its style. A user
    // style passes its 3 entries through.
    Case cases[] = {
        {CreatePen(PS_SOLID, 0, RGB(9, 8, 7)), 0, 0, 0},
        {CreatePen(PS_DASH, 1, RGB(9, 8, 7)), LA_STYLED, 2, 0},
        {CreatePen(PS_DASHDOTDOT, 1, RGB(9, 8, 7)), LA_STYLED, 6, 0},
        {CreatePen(PS_SOLID, 7, RGB(9, 8, 7)), LA_GEOMETRIC, 0, 7.0f},
        {CreatePen(PS_DASH, 7, RGB(9, 8, 7)), LA_GEOMETRIC, 0, 7.0f}, // wide pens draw solid
        {ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr), LA_ALTERNATE, 0, 0},
        {ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, &lb, 3, user),
         LA_GEOMETRIC | LA_STYLED, 3, 4.0f},
    };
    POINT pts[3] = {{10, 10}, {300, 10}, {300, 200}};
    for (const Case &c : cases) {
        ASSERT_NE(c.hpen, nullptr);
        SelectObject(m_hdc, c.hpen);
        ASSERT_TRUE(Polyline(m_hdc, pts, 3));
        const DrawCall &s = m_ctl->calls.back();
        ASSERT_EQ(s.name, "DrvStrokePath");
        // Each pen's flags are compared whole, so no other flag may appear.
        EXPECT_EQ(s.la.fl, c.fl);
        EXPECT_EQ(s.la.cstyle, c.cStyle);
        // The style array the driver copied has exactly cstyle entries.
        EXPECT_EQ(s.style.size(), c.cStyle);
        // RGB(9,8,7) becomes device colour 0x090807, with blue in the low byte.
        EXPECT_EQ(s.brush.iSolidColor, 0x090807u);
        if (c.fl & LA_GEOMETRIC) {
            EXPECT_EQ(s.la.elWidth.e, c.eWidth);
        } else {
            EXPECT_EQ(s.la.elWidth.l, 1);
        }
        ASSERT_EQ(s.path.size(), 1u);
        // A polyline is never closed.
        EXPECT_EQ(s.path[0].flags & PD_CLOSEFIGURE, 0u);
    }
    const DrawCall &last = m_ctl->calls.back();
    // The last pen's PS_ENDCAP_FLAT and PS_JOIN_MITER arrive as ENDCAP_BUTT and JOIN_MITER.
    EXPECT_EQ(last.la.iEndCap, static_cast<ULONG>(ENDCAP_BUTT));
    EXPECT_EQ(last.la.iJoin, static_cast<ULONG>(JOIN_MITER));
    // A geometric pen's style entries are floats, so the user's dash length 5 arrives as 5.0.
    EXPECT_EQ(last.style[0].e, 5.0f);
    SelectObject(m_hdc, GetStockObject(BLACK_PEN));
    for (const Case &c : cases)
        DeleteObject(c.hpen);
}

TEST_F(DrawTest, RefusedWideStrokeIsPainted)
{
    // A refused stroke is widened by the engine and painted as a region.
    m_ctl->fRefuseStrokePath = true;
    Open();
    HPEN hpen = CreatePen(PS_SOLID, 10, RGB(0, 0, 0));
    SelectObject(m_hdc, hpen);
    MoveToEx(m_hdc, 100, 100, nullptr);
    ASSERT_TRUE(LineTo(m_hdc, 300, 100));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvStrokePath", "DrvPaint"}));
    const DrawClip &clip = m_ctl->calls[1].clip;
    // Round caps: about 95..305 wide, 95..105 high.
    EXPECT_NEAR(clip.rclBounds.left, 95, 1);
    EXPECT_NEAR(clip.rclBounds.right, 306, 1);
    EXPECT_NEAR(clip.rclBounds.top, 95, 1);
    EXPECT_NEAR(clip.rclBounds.bottom, 106, 1);
    SelectObject(m_hdc, GetStockObject(BLACK_PEN));
    DeleteObject(hpen);
}

// ---- text ------------------------------------------------------------------------------------------

void CheckGlyphBits(const DrawGlyph &g)
{
    ASSERT_TRUE(g.fBits);
    ASSERT_GT(g.sizl.cx, 0);
    ASSERT_GT(g.sizl.cy, 0);
    // Glyph rows are whole bytes. For example, a width of 13 takes 2 bytes per row.
    size_t cbRow = (static_cast<size_t>(g.sizl.cx) + 7) / 8;
    ASSERT_EQ(g.bits.size(), cbRow * g.sizl.cy);
    // Bits past the width are clear.
    if (g.sizl.cx % 8) {
        for (LONG y = 0; y < g.sizl.cy; y++)
            ASSERT_EQ(g.bits[cbRow * y + cbRow - 1] & (0xFF >> (g.sizl.cx % 8)), 0);
    }
}

TEST_F(DrawTest, TextReachesTheDriverWithGlyphBitmaps)
{
    Open();
    // A negative height asks for a character height of 40 pixels.
    HFONT hf = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(m_hdc, hf);
    SetTextColor(m_hdc, RGB(200, 0, 0));
    SetBkMode(m_hdc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(m_hdc, 100, 200, u"Hi!", 3));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvTextOut"}));
    const DrawCall &c = m_ctl->calls[0];
    EXPECT_EQ(c.cGlyphs, 3u);
    // fPgp is set when the driver got a glyph position array for the whole string.
    EXPECT_TRUE(c.fPgp);
    EXPECT_EQ(c.chars, u"Hi!");
    // A proportional font has no fixed advance, so ulCharInc is 0.
    EXPECT_EQ(c.ulCharInc, 0u);
    // Red 200 reaches the driver as 0xC80000.
    EXPECT_EQ(c.brush.iSolidColor, 0xC80000u);
    // In transparent mode the background mix is R2_NOP, so only the foreground copies.
    EXPECT_EQ(c.mix, static_cast<MIX>(R2_COPYPEN | (R2_NOP << 8)));
    EXPECT_FALSE(c.fOpaqueRect);
    // The background rectangle starts at the text origin given to TextOutW.
    EXPECT_EQ(c.rclBkGround.left, 100);
    EXPECT_EQ(c.rclBkGround.top, 200);
    ASSERT_EQ(c.glyphs.size(), 3u);
    // The glyphs sit on a shared baseline below the origin y of 200. For a 40-pixel font it must
    // fall between 220 and 245.
    LONG yBase = c.glyphs[0].ptl.y;
    EXPECT_GT(yBase, 220);
    EXPECT_LT(yBase, 245);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        CheckGlyphBits(c.glyphs[i]);
        EXPECT_EQ(c.glyphs[i].ptl.y, yBase);
        if (i > 0) {
            EXPECT_GT(c.glyphs[i].ptl.x, c.glyphs[i - 1].ptl.x);
        }
    }
    // 'H' stands on the baseline: its bitmap ends there.
    EXPECT_EQ(c.glyphs[0].ptlOrigin.y + c.glyphs[0].sizl.cy, 0);
    // The font is deselected before it is deleted.
    SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
    DeleteObject(hf);
}

TEST_F(DrawTest, FontsMadeAgainGiveTheSameGlyphsAndOtherFontsTheirOwn)
{
    Open();
    SetBkMode(m_hdc, TRANSPARENT);
    struct Case {
        int iHeight, iWidth, iEscapement, iWeight;
        BYTE fItalic;
        const char16_t *pszFace;
    } cases[] = {
        {-40, 0, 0, FW_NORMAL, 0, u"DejaVu Sans"},   {-40, 0, 0, FW_BOLD, 0, u"DejaVu Sans"},
        {-40, 0, 0, FW_NORMAL, 1, u"DejaVu Sans"},   {-40, 0, 900, FW_NORMAL, 0, u"DejaVu Sans"},
        {-41, 0, 0, FW_NORMAL, 0, u"DejaVu Sans"},   {-40, 12, 0, FW_NORMAL, 0, u"DejaVu Sans"},
        {-40, 0, 0, FW_NORMAL, 0, u"DejaVu Sans Mono"},
    };
    auto font = [](const Case &k) {
        // The escapement is passed as the orientation too, so the 900 case is rotated.
        return CreateFontW(k.iHeight, k.iWidth, k.iEscapement, k.iEscapement, k.iWeight, k.fItalic, 0, 0, 0, 0, 0,
                           0, 0, k.pszFace);
    };
    // Draws "Ag" with the font and returns each glyph's bits with its origin and size appended.
    // Two glyphs with the same bits but a different placement still compare unequal.
    auto glyphs = [&](HFONT hf) {
        m_ctl->calls.clear();
        HGDIOBJ hOld = SelectObject(m_hdc, hf);
        EXPECT_TRUE(TextOutW(m_hdc, 300, 300, u"Ag", 2));
        SelectObject(m_hdc, hOld);
        std::vector<std::vector<BYTE>> v;
        if (m_ctl->calls.size() == 1)
            for (const DrawGlyph &g : m_ctl->calls[0].glyphs) {
                std::vector<BYTE> b = g.bits;
                const LONG shape[4] = {g.ptlOrigin.x, g.ptlOrigin.y, g.sizl.cx, g.sizl.cy};
                b.insert(b.end(), reinterpret_cast<const BYTE *>(shape), reinterpret_cast<const BYTE *>(shape + 4));
                v.push_back(b);
            }
        EXPECT_EQ(v.size(), 2u);
        return v;
    };
    std::vector<std::vector<std::vector<BYTE>>> first;
    // A first pass records the glyphs of each font, deleting the font after each one.
    for (const Case &k : cases) {
        HFONT hf = font(k);
        first.push_back(glyphs(hf));
        DeleteObject(hf);
    }
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        // Each font must give glyphs different from every earlier font.
        for (size_t j = 0; j < i; j++)
            EXPECT_NE(first[i], first[j]) << "same glyphs as case " << j;
        // Made again, and beside a font like it that comes later and goes first.
        HFONT hf = font(cases[i]), hTwin = font(cases[i]);
        // A twin font made after hf must give the same glyphs as hf. hf must still give them after
        // the twin is deleted.
        EXPECT_EQ(glyphs(hf), first[i]);
        EXPECT_EQ(glyphs(hTwin), first[i]);
        DeleteObject(hTwin);
        EXPECT_EQ(glyphs(hf), first[i]);
        DeleteObject(hf);
    }
}

TEST_F(DrawTest, StringsWithoutGlyphArrayComeInBatches)
{
    Open();
    // A monospaced font, so every glyph advances the same distance.
    HFONT hf = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, u"DejaVu Sans Mono");
    SelectObject(m_hdc, hf);
    struct Case {
        ULONG cBatch;
        const char16_t *psz;
        std::vector<ULONG> batches;
    } cases[] = {{0, u"abcdefg", {}}, {3, u"abcdefg", {3, 3, 1}}, {7, u"abcdefg", {7}}, {4, u"a", {1}}};
    for (const Case &k : cases) {
        EngEmu_SetStringBatch(k.cBatch);
        UINT n = static_cast<UINT>(std::u16string(k.psz).size());
        ASSERT_TRUE(ExtTextOutW(m_hdc, 10, 10, 0, nullptr, k.psz, n, nullptr));
        const DrawCall &c = m_ctl->calls.back();
        // A glyph position array comes only when no batch size is set.
        EXPECT_EQ(c.fPgp, k.cBatch == 0);
        EXPECT_EQ(c.batches, k.batches);
        EXPECT_EQ(c.glyphs.size(), n);
        // A monospaced font gives the fixed advance.
        EXPECT_GT(c.ulCharInc, 0u);
        // Each glyph's x is the previous glyph's x plus ulCharInc.
        for (size_t i = 1; i < c.glyphs.size(); i++)
            EXPECT_EQ(c.glyphs[i].ptl.x - c.glyphs[i - 1].ptl.x, static_cast<LONG>(c.ulCharInc));
    }
    SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
    DeleteObject(hf);
}

TEST_F(DrawTest, OpaqueTextBackgroundIsPaintedByTheEngine)
{
    Open();
    SetBkMode(m_hdc, OPAQUE);
    SetBkColor(m_hdc, RGB(0, 0, 0x80));
    RECT rc = {5, 5, 300, 60};
    // ETO_OPAQUE with the default control, which leaves GCAPS_OPAQUERECT off.
    ASSERT_TRUE(ExtTextOutW(m_hdc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &rc, u"x", 1, nullptr));
    // The driver doesn't claim opaque rectangles, so the engine paints the background itself, as a
    // PATCOPY blit of the background colour, before the text call.
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvBitBlt", "DrvTextOut"}));
    EXPECT_EQ(m_ctl->calls[0].rop4, 0xF0F0u);
    EXPECT_EQ(m_ctl->calls[0].brush.iSolidColor, 0x000080u); // blue in the low byte
    EXPECT_TRUE(SameRect(m_ctl->calls[0].rclTrg, RECTL{5, 5, 300, 60}));
    // The text call itself gets no opaque rectangle, and both of its mix bytes are R2_COPYPEN.
    EXPECT_FALSE(m_ctl->calls[1].fOpaqueRect);
    EXPECT_EQ(m_ctl->calls[1].mix, 0x0D0Du);
}

TEST_F(DrawTest, LargeGlyphsUpTo1281Pixels)
{
    m_ctl->fKeepGlyphBits = true;
    Open();
    // A 1300-pixel font. U+2588 fills most of the em, so its glyph bitmap must be over 1000 rows
    // high and 600 columns wide.
    HFONT hf = CreateFontW(-1300, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(m_hdc, hf);
    ASSERT_TRUE(TextOutW(m_hdc, 0, 0, u"\x2588", 1)); // a full block
    const DrawCall &c = m_ctl->calls.back();
    ASSERT_EQ(c.glyphs.size(), 1u);
    CheckGlyphBits(c.glyphs[0]);
    EXPECT_GT(c.glyphs[0].sizl.cy, 1000);
    EXPECT_GT(c.glyphs[0].sizl.cx, 600);
    SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
    DeleteObject(hf);
}

// ---- blits and the engine's fall-backs ------------------------------------------------------------

TEST_F(DrawTest, DibBlitsAndStretches)
{
    Open();
    // 0x10 * x + y gives each of the 4 x 3 pixels a distinct value.
    auto value = [](int x, int y) -> ULONG { return static_cast<ULONG>(0x10 * x + y); };
    auto dib = PackedDib(24, 4, 3, false, value);
    const BITMAPINFO *pbmi = reinterpret_cast<const BITMAPINFO *>(dib.data());
    const BYTE *pBits = dib.data() + sizeof(BITMAPINFOHEADER);
    // 1:1: a source blit of the bottom-up DIB; ySrc 1 counts from the bottom.
    ASSERT_EQ(StretchDIBits(m_hdc, 50, 60, 4, 2, 0, 1, 4, 2, pBits, pbmi, DIB_RGB_COLORS, SRCCOPY), 2);
    const DrawCall &b = m_ctl->calls.back();
    ASSERT_EQ(b.name, "DrvBitBlt");
    EXPECT_EQ(b.rop4, 0xCCCCu);
    // Same size on both sides, so the target is 50..54 by 60..62 and the call is a plain
    // DrvBitBlt.
    EXPECT_TRUE(SameRect(b.rclTrg, RECTL{50, 60, 54, 62}));
    EXPECT_EQ(b.ptlSrc.y, 0);
    EXPECT_EQ(b.src.iFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_TRUE(b.src.fScan0IsLastRow);
    // The source is the application's own rows, read in place: a page-sized
    // image is not copied for each call.
    EXPECT_EQ(b.src.pvBits, static_cast<const void *>(pBits));
    // Each 4-pixel 24-bpp row is padded to 12 bytes, so 3 rows take 36 bytes.
    EXPECT_EQ(b.src.cjBits, 12u * 3u);
    EXPECT_EQ(0, memcmp(b.src.bits.data(), pBits, 12 * 3));
    // 24-bpp BI_RGB keeps blue in the low byte, so the blue probe maps to itself.
    EXPECT_EQ(b.xlate.aulProbe[0], 0x0000FFu);
    // Scaled: DrvStretchBlt with the mode and a colour adjustment.
    SetStretchBltMode(m_hdc, HALFTONE);
    // A 4 x 3 source stretched to 40 x 30 goes to DrvStretchBlt instead. The call returns the 3
    // source lines.
    ASSERT_EQ(StretchDIBits(m_hdc, 0, 0, 40, 30, 0, 0, 4, 3, pBits, pbmi, DIB_RGB_COLORS, SRCCOPY), 3);
    const DrawCall &s = m_ctl->calls.back();
    ASSERT_EQ(s.name, "DrvStretchBlt");
    EXPECT_EQ(s.iMode, static_cast<ULONG>(HALFTONE));
    EXPECT_TRUE(s.fColorAdjust);
    EXPECT_TRUE(SameRect(s.rclSrc, RECTL{0, 0, 4, 3}));
    EXPECT_TRUE(SameRect(s.rclTrg, RECTL{0, 0, 40, 30}));

    // From a memory DC's DIB section with BitBlt.
    HDC hmem = CreateCompatibleDC(m_hdc);
    void *pv = nullptr;
    // A DIB section with the same header, filled with the same rows, selected into a memory DC.
    HBITMAP hbm = CreateDIBSection(m_hdc, pbmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    ASSERT_NE(hbm, nullptr);
    memcpy(pv, pBits, 12 * 3);
    HGDIOBJ hOld = SelectObject(hmem, hbm);
    ASSERT_TRUE(BitBlt(m_hdc, 7, 8, 4, 3, hmem, 0, 0, SRCAND));
    // SRCAND is 0x8888 as a ROP4. The source bytes the driver reads are the section's pixels.
    EXPECT_EQ(m_ctl->calls.back().rop4, 0x8888u);
    EXPECT_EQ(0, memcmp(m_ctl->calls.back().src.bits.data(), pBits, 12 * 3));
    SelectObject(hmem, hOld);
    DeleteObject(hbm);
    DeleteDC(hmem);
}

TEST_F(DrawTest, EngineBlitIsHandedBackThroughCopyBits)
{
    // DrvBitBlt passes each call to EngBitBlt. The engine then draws into a 24-bpp bitmap and
    // gives the result back through DrvCopyBits.
    m_ctl->fBitBltToEngine = true;
    Open();
    HBRUSH hbr = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    SelectObject(m_hdc, hbr);
    ASSERT_TRUE(PatBlt(m_hdc, 20, 30, 4, 2, PATINVERT));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvBitBlt", "DrvCopyBits"}));
    const DrawCall &c = m_ctl->calls[1];
    // PatBlt at (20,30) with a size of 4 x 2 covers 20..24 by 30..32.
    EXPECT_TRUE(SameRect(c.rclTrg, RECTL{20, 30, 24, 32}));
    EXPECT_EQ(c.src.iFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(c.src.sizl.cx, 4);
    EXPECT_EQ(c.xlate.flXlate & XO_TRIVIAL, XO_TRIVIAL);
    // Pattern XOR white paper: bytes B, G, R of the inverted colour.
    ASSERT_GE(c.src.bits.size(), 3u);
    // PATINVERT over white paper gives 0xFF XOR each byte. Blue 0x30 becomes 0xCF, green 0x20
    // becomes 0xDF and red 0x10 becomes 0xEF.
    EXPECT_EQ(c.src.bits[0], 0xFF ^ 0x30);
    EXPECT_EQ(c.src.bits[1], 0xFF ^ 0x20);
    EXPECT_EQ(c.src.bits[2], 0xFF ^ 0x10);
    EngEmuFallback f;
    ASSERT_TRUE(EngEmu_GetFallback(0, &f));
    EXPECT_EQ(f.iKind, static_cast<ULONG>(ENGEMU_FALLBACK_BITBLT));
    // PATINVERT is 0x5A5A as a ROP4.
    EXPECT_EQ(f.rop4, 0x5A5Au);
    EXPECT_TRUE(f.fResult);

    // A driver that falls back again from inside the call-back is refused.
    m_ctl->calls.clear();
    m_ctl->fCopyBitsToEngine = true;
    // The nested EngBitBlt made from inside DrvCopyBits fails, and that failure comes back out of
    // PatBlt.
    EXPECT_FALSE(PatBlt(m_hdc, 0, 0, 2, 2, PATINVERT));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvBitBlt", "DrvCopyBits", "EngBitBlt:FALSE"}));

    // Erasing through the engine.
    m_ctl->fCopyBitsToEngine = false;
    m_ctl->calls.clear();
    SURFOBJ *pso = EngEmu_GetSurface(m_hdc);
    RECTL rcl = {0, 0, 3, 1};
    // The colour is written as bytes 0x56, 0x34, 0x12, so byte 0 is 0x56 and byte 2 is 0x12.
    EXPECT_TRUE(EngEraseSurface(pso, &rcl, 0x123456));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvCopyBits"}));
    EXPECT_EQ(m_ctl->calls[0].src.bits[0], 0x56);
    EXPECT_EQ(m_ctl->calls[0].src.bits[2], 0x12);
    SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hbr);
}

TEST_F(DrawTest, UnhookedCallsAreDrawnByTheEngine)
{
    // Only copies are hooked, so the engine draws fills and text itself and hands the finished
    // pixels over through DrvCopyBits.
    m_ctl->flHooks = HOOK_COPYBITS;
    Open();
    HRGN h = CreateRectRgn(10, 10, 12, 11);
    ASSERT_TRUE(FillRgn(m_hdc, h, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    ASSERT_EQ(Names(), (std::vector<std::string>{"DrvCopyBits"}));
    // The black brush gives a first byte of 0 in the copied pixels.
    EXPECT_EQ(m_ctl->calls[0].src.bits[0], 0);
    ASSERT_TRUE(TextOutW(m_hdc, 0, 0, u"A", 1));
    EXPECT_EQ(m_ctl->calls.back().name, "DrvCopyBits");
    EngEmuFallback f;
    // The most recent fallback entry is the text drawn by the engine.
    ASSERT_TRUE(EngEmu_GetFallback(EngEmu_GetFallbackCount() - 1, &f));
    EXPECT_EQ(f.iKind, static_cast<ULONG>(ENGEMU_FALLBACK_TEXTOUT));
    DeleteObject(h);
}

TEST_F(DrawTest, DrawingNeedsAnOpenPage)
{
    // A DC with no document started.
    m_hdc = CreateDCW(u"WINSPOOL", u"Draw Printer", nullptr, nullptr);
    ASSERT_NE(m_hdc, nullptr);
    // Drawing before StartDoc and StartPage fails and never reaches the driver.
    EXPECT_FALSE(PatBlt(m_hdc, 0, 0, 10, 10, PATCOPY));
    EXPECT_TRUE(m_ctl->calls.empty());
    // Attributes may be set at any time.
    EXPECT_EQ(SetROP2(m_hdc, R2_XORPEN), R2_COPYPEN);
    DeleteDC(m_hdc);
    // The DC is already deleted, so m_hdc is cleared to keep TearDown from calling EndDoc and
    // DeleteDC on it again.
    m_hdc = nullptr;
}

} // namespace
