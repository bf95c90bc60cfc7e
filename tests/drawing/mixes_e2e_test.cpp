// Fills and lines printed through the engine's application calls under the
// background modes and mixes that applications set, over what is already
// on the page: the sheets (printer- and host-rendered, portrait,
// landscape, 4-up, 1200 dpi) are decoded, rendered and compared pixel by
// pixel with the engine's own drawing of the same calls into bitmaps, over
// two pages of one job whose device context keeps its state from page to
// page.
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "brush.h"
#include "engine_print.h"
#include "pageinfo.h"
#include "vezaread.h"

namespace {

typedef std::function<void(HDC)> Draw;

const SheetSetting kSettings[] = {
    {"portrait, printer-rendered", RENDERMODE_PRINTER, false, 1, 600},
    {"landscape, host-rendered in 1 bit", RENDERMODE_HOST1BIT, true, 1, 600},
    {"4-up, host-rendered in 2 bits", RENDERMODE_HOST2BIT, false, 4, 600},
    {"1200 dpi, printer-rendered", RENDERMODE_PRINTER, false, 1, 1200},
};

// Colours of whole inks, which print the same whatever the screening.
const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0),
               kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

class MixesE2ETest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallHalftoneFiles(machine);
    }

    // Prints `pages` pages drawn by page(hdc, false) as one job in each
    // setting, and compares every logical page (its w x h pixels from the
    // top left corner) with the engine's drawing of page(hdc, true) for as
    // many pages on one device context; bExact: no edge a pixel away.
    void ExpectAsTheEngineDraws(const std::function<void(HDC, bool)> &page, int pages, LONG w, LONG h,
                                bool bExact = false,
                                const std::vector<SheetSetting> &settings = {std::begin(kSettings),
                                                                             std::end(kSettings)})
    {
        std::vector<Draw> printed(pages, [&](HDC hdc) { page(hdc, false); });
        std::vector<std::vector<uint8_t>> ref =
            DrawnByEngine(std::vector<Draw>(pages, [&](HDC hdc) { page(hdc, true); }), w, h, {NULL_PEN});
        for (const SheetSetting &s : settings) {
            SCOPED_TRACE(s.name);
            std::vector<veza::Page> sheets =
                PagesOfOneJob(PrintThroughEngine(machine, s.Devmode(), u"Mixes", printed, {NULL_PEN}));
            ASSERT_EQ((int)sheets.size(), s.SheetOf(pages - 1) + 1);
            std::vector<PagePicture> pictures(sheets.begin(), sheets.end());
            for (int i = 0; i < pages; i++) {
                SCOPED_TRACE("page " + std::to_string(i + 1));
                ClassDifference d = CompareWithEngine(pictures[s.SheetOf(i)], ref[i], w, h,
                                                      [&](LONG x, LONG y) { return s.Map(i, x, y); }, bExact);
                EXPECT_EQ(d.pixels, 0u) << d.where;
            }
        }
    }

    // The brushes, by number: a solid green; a black diagonal cross hatch
    // on white; a two-colour pattern of 32 x 32 pixels, blue on white (with
    // the text colour blue, the background white). The printer draws a
    // hatch as its own pattern of 32 x 32 pixels with lines two pixels wide
    // (the engine's are 8 x 8 with lines of one): the engine's drawing
    // (`engine`) takes that pattern instead.
    HBRUSH Brush(int kind, bool engine)
    {
        if (kind == 0)
            return Keep(CreateSolidBrush(kGreen));
        if (kind == 1 && !engine)
            return Keep(CreateHatchBrush(HS_DIAGCROSS, kBlack));
        if (kind == 1)
            return HatchPattern(kBlack, kWhite);
        return MonoPattern(32, [](int x, int y) { return (x / 4 + y / 8) % 2 == 0 || x == y; });
    }

    // A monochrome pattern brush of side x side pixels: ink(x, y) says
    // where it shows the text colour (a clear bit); elsewhere it shows the
    // background colour (a set bit).
    HBRUSH MonoPattern(int side, const std::function<bool(int, int)> &ink)
    {
        const int stride = (side + 15) / 16 * 2; // rows of whole words
        std::vector<BYTE> bits((size_t)stride * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                if (!ink(x, y))
                    bits[(size_t)y * stride + x / 8] |= (BYTE)(0x80 >> (x % 8));
        return Keep(CreatePatternBrush(Keep(CreateBitmap(side, side, 1, 1, bits.data()))));
    }

    // A 24-bpp pattern brush of side x side pixels, the colour of each
    // pixel (x, y) counted from the top left; stored bottom-up unless
    // topDown.
    HBRUSH DibPattern(int side, const std::function<COLORREF(int, int)> &colour, bool topDown = true)
    {
        const int stride = (side * 3 + 3) / 4 * 4;
        std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + stride * side);
        BITMAPINFOHEADER *bih = reinterpret_cast<BITMAPINFOHEADER *>(dib.data());
        bih->biSize = sizeof(BITMAPINFOHEADER);
        bih->biWidth = side;
        bih->biHeight = topDown ? -side : side;
        bih->biPlanes = 1;
        bih->biBitCount = 24;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                COLORREF c = colour(x, y);
                BYTE *p = dib.data() + sizeof(BITMAPINFOHEADER) + (topDown ? y : side - 1 - y) * stride + x * 3;
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
            }
        return Keep(CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS));
    }

    // The printer's hatch (the diagonal cross unless told) as a pattern of
    // the engine: its lines in one colour, the rest in another.
    HBRUSH HatchPattern(COLORREF lines, COLORREF back, int style = HS_DIAGCROSS)
    {
        return DibPattern(32, [&](int x, int y) {
            return Pattern_GetBit(HatchTable[style], 32, 32, x, y) ? lines : back;
        });
    }

    // What the fills go over: black on the left half of a box, red on the
    // next quarter and the page's white on the last, drawn whatever the
    // mix.
    void Underlay(HDC hdc, const RECT &r)
    {
        int rop2 = SetROP2(hdc, R2_COPYPEN);
        int mid = (r.left + r.right) / 2, quarter = (r.right - r.left) / 4;
        HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
        EXPECT_TRUE(PatBlt(hdc, r.left, r.top, mid - r.left, r.bottom - r.top, PATCOPY));
        SelectObject(hdc, Keep(CreateSolidBrush(kRed)));
        EXPECT_TRUE(PatBlt(hdc, mid, r.top, quarter, r.bottom - r.top, PATCOPY));
        SelectObject(hdc, old);
        SetROP2(hdc, rop2);
    }

    // A memory DC on a bitmap of w x h pixels (kept for the test).
    HDC MemoryDC(HDC hdc, LONG w, LONG h)
    {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        HDC mem = CreateCompatibleDC(hdc);
        void *pv = nullptr;
        HBITMAP hbm = Keep(CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0));
        EXPECT_NE(pv, nullptr);
        SelectObject(mem, hbm);
        return mem;
    }

    // The printer's hatch on a transparent background as the engine draws a
    // hatch there: its lines combined with the page by the mix, the page
    // left as it is under the rest. `fill` draws the shape into the memory
    // DC `mask` (the hatch's lines white on black), through which a blit
    // applies the mix to a solid brush of the line colour and the page.
    void TransparentHatchByEngine(HDC hdc, HDC mask, COLORREF lines, int mix, const RECT &bounds,
                                  const std::function<void(HDC)> &fill)
    {
        const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        EXPECT_TRUE(PatBlt(mask, bounds.left, bounds.top, w, h, BLACKNESS));
        HGDIOBJ oldMask = SelectObject(mask, HatchPattern(kWhite, kBlack));
        fill(mask);
        SelectObject(mask, oldMask);
        // Where the source is white the mix, where it is black the page.
        DWORD rop = 0;
        for (int i = 0; i < 8; i++) {
            const int p = (i >> 2) & 1, s = (i >> 1) & 1, d = i & 1;
            rop |= (DWORD)(s ? ((mix - 1) >> (2 * p + d)) & 1 : d) << i;
        }
        HGDIOBJ old = SelectObject(hdc, Keep(CreateSolidBrush(lines)));
        EXPECT_TRUE(BitBlt(hdc, bounds.left, bounds.top, w, h, mask, bounds.left, bounds.top, rop << 16));
        SelectObject(hdc, old);
    }
};

} // namespace

// A solid brush covers what lies under it in either background mode; a
// hatch leaves its background pixels alone in TRANSPARENT mode; a pattern
// covers in both. Every kind of fill, over black, red and white: on page 1
// in OPAQUE mode, on page 2 in the TRANSPARENT mode that page 1 leaves set.
TEST_F(MixesE2ETest, FillsInBothBackgroundModes)
{
    typedef std::function<void(HDC, const RECT &)> Fill;
    const Fill kinds[] = {
        [](HDC hdc, const RECT &r) { EXPECT_TRUE(Rectangle(hdc, r.left, r.top, r.right, r.bottom)); },
        [](HDC hdc, const RECT &r) {
            POINT pts[6] = {{r.left, r.top},     {r.right - 30, r.top},  {r.right, r.top + 40},
                            {r.right, r.bottom}, {r.left + 30, r.bottom}, {r.left, r.bottom - 40}};
            EXPECT_TRUE(Polygon(hdc, pts, 6));
        },
        [](HDC hdc, const RECT &r) {
            EXPECT_TRUE(BeginPath(hdc));
            EXPECT_TRUE(Rectangle(hdc, r.left, r.top, (r.left + r.right) / 2 + 10, r.bottom));
            EXPECT_TRUE(Ellipse(hdc, (r.left + r.right) / 2 - 10, r.top, r.right, r.bottom));
            EXPECT_TRUE(EndPath(hdc));
            EXPECT_TRUE(FillPath(hdc));
        },
        [](HDC hdc, const RECT &r) { EXPECT_TRUE(Ellipse(hdc, r.left, r.top, r.right, r.bottom)); },
        [&](HDC hdc, const RECT &r) {
            POINT pts[8] = {{r.left + 40, r.top},     {r.right - 40, r.top},    {r.right, r.top + 30},
                            {r.right, r.bottom - 30}, {r.right - 40, r.bottom}, {r.left + 40, r.bottom},
                            {r.left, r.bottom - 30},  {r.left, r.top + 30}};
            EXPECT_TRUE(PaintRgn(hdc, Keep(CreatePolygonRgn(pts, 8, ALTERNATE))));
        },
        [](HDC hdc, const RECT &r) {
            EXPECT_TRUE(PatBlt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY));
        },
        [&](HDC hdc, const RECT &r) {
            // A wide line (of a solid pen).
            LOGBRUSH lb = {BS_SOLID, kGreen, 0};
            HGDIOBJ old =
                SelectObject(hdc, Keep(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 40, &lb, 0, nullptr)));
            MoveToEx(hdc, r.left, r.top + 30, nullptr);
            EXPECT_TRUE(LineTo(hdc, r.right, r.bottom - 30));
            SelectObject(hdc, old);
        },
    };
    const int kColumn = 260, kRow = 140;
    // A row for each kind of fill, a column for each brush; then the other
    // background mode for the next page.
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlue);
        SetBkColor(hdc, kWhite);
        const int mode = SetBkMode(hdc, OPAQUE);
        SetBkMode(hdc, mode);
        for (int row = 0; row < 7; row++)
            for (int brush = 0; brush < (row < 6 ? 3 : 1); brush++) {
                RECT cell = {20 + kColumn * brush, 20 + kRow * row, 20 + kColumn * brush + 220,
                             20 + kRow * row + 100};
                Underlay(hdc, RECT{cell.left - 10, cell.top - 10, cell.right + 10, cell.bottom + 10});
                SelectObject(hdc, Brush(brush, engine));
                // Black lines on a transparent background: what the engine
                // draws of them is the lines ANDed with the page.
                const bool masked = engine && brush == 1 && mode == TRANSPARENT;
                if (masked)
                    SetROP2(hdc, R2_MASKPEN);
                kinds[row](hdc, cell);
                SetROP2(hdc, R2_COPYPEN);
            }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SetBkMode(hdc, mode == OPAQUE ? TRANSPARENT : OPAQUE);
    };
    ExpectAsTheEngineDraws(page, 2, 20 + 3 * kColumn, 20 + 7 * kRow);
}

// A hatch on a transparent background paints its lines with the mix and
// leaves the page as it is under its background, whatever the background
// colour: black, grey and red, with black and blue lines, under each of
// the sixteen mixes, for rectangles, polygons, ellipses, regions and a
// rectangle under a clip with a hole, over black, red and white; on two
// pages of one job (a 4-up sheet holds both).
TEST_F(MixesE2ETest, TransparentHatchesKeepThePageUnderTheirBackground)
{
    typedef std::function<void(HDC, const RECT &)> Fill;
    const Fill kinds[] = {
        [](HDC hdc, const RECT &r) { EXPECT_TRUE(Rectangle(hdc, r.left, r.top, r.right, r.bottom)); },
        [](HDC hdc, const RECT &r) {
            POINT pts[5] = {{r.left, r.top}, {r.right - 20, r.top}, {r.right, r.bottom}, {r.left + 30, r.bottom},
                            {r.left, r.bottom - 15}};
            EXPECT_TRUE(Polygon(hdc, pts, 5));
        },
        [](HDC hdc, const RECT &r) { EXPECT_TRUE(Ellipse(hdc, r.left, r.top, r.right, r.bottom)); },
        [&](HDC hdc, const RECT &r) {
            POINT pts[6] = {{r.left + 20, r.top}, {r.right - 20, r.top}, {r.right, r.top + 20},
                            {r.right - 20, r.bottom}, {r.left + 20, r.bottom}, {r.left, r.top + 20}};
            EXPECT_TRUE(PaintRgn(hdc, Keep(CreatePolygonRgn(pts, 6, ALTERNATE))));
        },
        [](HDC hdc, const RECT &r) {
            // A rectangle under a clip region with a hole.
            HRGN clip = CreateRectRgn(r.left + 4, r.top + 2, r.right - 4, r.bottom - 2);
            HRGN hole = CreateRectRgn(r.left + 30, r.top + 12, r.right - 30, r.bottom - 12);
            CombineRgn(clip, clip, hole, RGN_DIFF);
            SelectClipRgn(hdc, clip);
            EXPECT_TRUE(Rectangle(hdc, r.left - 8, r.top - 8, r.right + 8, r.bottom + 8));
            SelectClipRgn(hdc, nullptr);
            DeleteObject(hole);
            DeleteObject(clip);
        },
    };
    const COLORREF backs[3] = {kBlack, RGB(128, 128, 128), kRed}, lines[2] = {kBlack, kBlue};
    const int kColumn = 112, kRow = 56;
    const LONG w = 20 + 6 * kColumn, h = 20 + 17 * kRow;
    auto page = [&](HDC hdc, bool engine) {
        HDC mask = engine ? MemoryDC(hdc, w, h) : nullptr;
        if (mask != nullptr)
            SelectObject(mask, GetStockObject(NULL_PEN));
        SetBkMode(hdc, TRANSPARENT);
        // The last row: R2_COPYPEN right after an exclusive-or fill.
        for (int row = 0; row < 17; row++)
            for (int column = 0; column < 6; column++) {
                const int mix = row < 16 ? R2_BLACK + row : R2_COPYPEN;
                const COLORREF back = backs[column % 3], line = lines[column / 3];
                RECT cell = {20 + kColumn * column, 20 + kRow * row, 20 + kColumn * column + 100,
                             20 + kRow * row + 44};
                Underlay(hdc, RECT{cell.left - 6, cell.top - 4, cell.right + 6, cell.bottom + 4});
                if (row == 16) {
                    HGDIOBJ old = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
                    SetROP2(hdc, R2_XORPEN);
                    EXPECT_TRUE(Rectangle(hdc, cell.left + 30, cell.top, cell.right, cell.top + 20));
                    SetROP2(hdc, R2_COPYPEN);
                    SelectObject(hdc, old);
                }
                const Fill &fill = kinds[(row + column) % std::size(kinds)];
                if (engine) {
                    TransparentHatchByEngine(hdc, mask, line, mix, cell, [&](HDC dc) { fill(dc, cell); });
                    continue;
                }
                SetBkColor(hdc, back);
                HGDIOBJ old = SelectObject(hdc, Keep(CreateHatchBrush(HS_DIAGCROSS, line)));
                SetROP2(hdc, mix);
                fill(hdc, cell);
                SetROP2(hdc, R2_COPYPEN);
                SelectObject(hdc, old);
            }
        SetBkMode(hdc, OPAQUE);
        SetBkColor(hdc, kWhite);
        if (mask != nullptr)
            DeleteDC(mask);
    };
    ExpectAsTheEngineDraws(page, 2, w, h);
}

// The sixteen mixes of SetROP2 with fills and one-pixel and wide lines of a
// solid colour, and with a two-colour pattern: over black, red and white, on
// two pages.
TEST_F(MixesE2ETest, EveryMix)
{
    const int kRow = 60;
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlue);
        SetBkColor(hdc, kWhite);
        HBRUSH green = Brush(0, engine), pattern = Brush(2, engine);
        HPEN thin = Keep(CreatePen(PS_SOLID, 0, kGreen)), wide = Keep(CreatePen(PS_SOLID, 16, kGreen));
        for (int mix = R2_BLACK; mix <= R2_WHITE; mix++) {
            const int top = 20 + kRow * (mix - 1);
            for (int part = 0; part < 3; part++)
                Underlay(hdc, RECT{20 + 240 * part, top, 240 * (part + 1), top + 50});
            SetROP2(hdc, mix);
            HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
            SelectObject(hdc, green);
            EXPECT_TRUE(Rectangle(hdc, 30, top + 5, 230, top + 45));
            SelectObject(hdc, pattern);
            EXPECT_TRUE(Rectangle(hdc, 270, top + 5, 470, top + 45));
            SelectObject(hdc, thin);
            MoveToEx(hdc, 510, top + 10, nullptr);
            EXPECT_TRUE(LineTo(hdc, 710, top + 10));
            MoveToEx(hdc, 520, top + 2, nullptr);
            EXPECT_TRUE(LineTo(hdc, 520, top + 48));
            SelectObject(hdc, wide);
            MoveToEx(hdc, 530, top + 32, nullptr);
            EXPECT_TRUE(LineTo(hdc, 700, top + 32));
            SelectObject(hdc, oldPen);
            SetROP2(hdc, R2_COPYPEN);
        }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    };
    ExpectAsTheEngineDraws(page, 2, 740, 20 + 16 * kRow);
}

// PatBlt with each of the sixteen raster operations that combine the brush
// with the page only, with a solid brush and a two-colour pattern, over
// black, red and white.
TEST_F(MixesE2ETest, PatBltWithTheBrushAndThePage)
{
    const BYTE kRops[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                            0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    const int kRow = 60;
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlue);
        SetBkColor(hdc, kWhite);
        for (int i = 0; i < 16; i++) {
            const int top = 20 + kRow * i;
            for (int brush = 0; brush < 2; brush++) {
                Underlay(hdc, RECT{20 + 260 * brush, top, 260 * (brush + 1), top + 50});
                SelectObject(hdc, Brush(brush == 0 ? 0 : 2, engine));
                EXPECT_TRUE(PatBlt(hdc, 30 + 260 * brush, top + 5, 220, 40, (DWORD)kRops[i] << 16));
            }
        }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    };
    ExpectAsTheEngineDraws(page, 2, 540, 20 + 16 * kRow);
}

// A brush keeps its origin when a region of several pieces clips the fill,
// as it does under a rectangle: to the pixel.
TEST_F(MixesE2ETest, PatBltUnderARegionKeepsTheBrushOrigin)
{
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlue);
        SetBkColor(hdc, kWhite);
        SetBrushOrgEx(hdc, 5, 11, nullptr);
        HRGN hrgn = CreateRectRgn(20, 20, 300, 200);
        HRGN hole = CreateRectRgn(100, 60, 200, 140);
        CombineRgn(hrgn, hrgn, hole, RGN_DIFF);
        SelectClipRgn(hdc, hrgn);
        for (int kind = 1; kind <= 2; kind++) {
            SelectObject(hdc, Brush(kind, engine));
            EXPECT_TRUE(PatBlt(hdc, 10, 10 + 100 * (kind - 1), 300, 90, PATCOPY));
        }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SelectClipRgn(hdc, nullptr);
        SetBrushOrgEx(hdc, 0, 0, nullptr);
        DeleteObject(hole);
        DeleteObject(hrgn);
    };
    ExpectAsTheEngineDraws(page, 2, 320, 220, true);
}

// A brush origin puts the top left pixel of the brush's pattern on that
// device point, and the pattern repeats from there in both directions.
// Origins to the left and right, above and below, and beyond the pattern's
// size; two hatches and pattern brushes of 8, 16 and 32 pixels (the
// printer draws each pattern pixel of the smaller ones as a block of 4 x 4
// or 2 x 2 pixels: the engine's drawing takes that pattern of 32 x 32); each
// with PatBlt, a polygon and a region fill, under a rectangle clip and a
// region with a hole. Compared exactly, in every render mode and
// orientation, and on the pages of a 4-up sheet.
TEST_F(MixesE2ETest, BrushOriginsAsTheEngineDraws)
{
    const POINT kOrigins[] = {{0, 0}, {1, 0}, {0, 5}, {3, 7}, {-2, -9}, {37, 40}, {16, 16}};
    // Pattern pixels in the text colour, as clear bits of the monochrome
    // bitmaps (set bits take the background colour).
    auto mono32 = [](int x, int y) { return (x / 4 + y / 8) % 2 == 0 || x == y || (x < 3 && y < 12); };
    auto mono8 = [](int x, int y) { return x == 0 || (y == 1 && x < 5) || (x == 6 && y == 6); };
    auto dib16 = [](int x, int y) { return (x * x + 3 * y) % 11 < 4; };
    const int kBrushes = 5;
    const HBRUSH printed[kBrushes] = {
        Keep(CreateHatchBrush(HS_CROSS, kBlack)),
        Keep(CreateHatchBrush(HS_FDIAGONAL, kBlack)),
        MonoPattern(32, mono32),
        MonoPattern(8, mono8),
        DibPattern(16, [&](int x, int y) { return dib16(x, y) ? kRed : kWhite; }, false),
    };
    const HBRUSH drawn[kBrushes] = {
        HatchPattern(kBlack, kWhite, HS_CROSS),
        HatchPattern(kBlack, kWhite, HS_FDIAGONAL),
        DibPattern(32, [&](int x, int y) { return mono32(x, y) ? kBlue : kWhite; }),
        DibPattern(32, [&](int x, int y) { return mono8(x / 4, y / 4) ? kBlue : kWhite; }),
        DibPattern(32, [&](int x, int y) { return dib16(x / 2, y / 2) ? kRed : kWhite; }),
    };
    // The fills of a cell r: PatBlt and a polygon under a rectangle clip
    // and under a region with a hole, a region with a hole and a
    // rectangular region painted.
    typedef std::function<void(HDC, const RECT &)> Fill;
    auto hole = [](const RECT &r) {
        HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        HRGN in = CreateRectRgn(r.left + 14, r.top + 12, r.right - 12, r.bottom - 14);
        CombineRgn(rgn, rgn, in, RGN_DIFF);
        DeleteObject(in);
        return rgn;
    };
    auto clipped = [](HDC hdc, HRGN clip, const std::function<void()> &fill) {
        SelectClipRgn(hdc, clip);
        fill();
        SelectClipRgn(hdc, nullptr);
        DeleteObject(clip);
    };
    auto polygon = [](HDC hdc, const RECT &r) {
        POINT pts[5] = {{r.left - 4, r.top - 4}, {r.right - 10, r.top}, {r.right + 4, r.bottom - 8},
                        {r.left + 20, r.bottom + 4}, {r.left, r.top + 20}};
        EXPECT_TRUE(Polygon(hdc, pts, 5));
    };
    const Fill fills[] = {
        [&](HDC hdc, const RECT &r) {
            clipped(hdc, CreateRectRgn(r.left + 3, r.top + 2, r.right - 2, r.bottom - 3),
                    [&] { EXPECT_TRUE(PatBlt(hdc, r.left - 5, r.top - 5, 60, 60, PATCOPY)); });
        },
        [&](HDC hdc, const RECT &r) {
            clipped(hdc, hole(r), [&] { EXPECT_TRUE(PatBlt(hdc, r.left - 5, r.top - 5, 60, 60, PATCOPY)); });
        },
        [&](HDC hdc, const RECT &r) {
            clipped(hdc, CreateRectRgn(r.left + 3, r.top + 2, r.right - 2, r.bottom - 3), [&] { polygon(hdc, r); });
        },
        [&](HDC hdc, const RECT &r) { clipped(hdc, hole(r), [&] { polygon(hdc, r); }); },
        [&](HDC hdc, const RECT &r) {
            HRGN rgn = hole(r);
            EXPECT_TRUE(PaintRgn(hdc, rgn));
            DeleteObject(rgn);
        },
        [&](HDC hdc, const RECT &r) {
            HRGN rgn = CreateRectRgn(r.left + 1, r.top + 4, r.right - 3, r.bottom);
            EXPECT_TRUE(PaintRgn(hdc, rgn));
            DeleteObject(rgn);
        },
    };
    const int kFills = (int)std::size(fills), kCell = 48, kSide = 44;
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlue);
        SetBkColor(hdc, kWhite);
        // A row for each origin, a column for each fill, the brushes in
        // turn, so that every brush meets every fill.
        for (int o = 0; o < (int)std::size(kOrigins); o++) {
            SetBrushOrgEx(hdc, kOrigins[o].x, kOrigins[o].y, nullptr);
            for (int f = 0; f < kFills; f++) {
                const int b = (o + f) % kBrushes, x = 10 + f * kCell, y = 10 + o * kCell;
                SelectObject(hdc, engine ? drawn[b] : printed[b]);
                fills[f](hdc, RECT{x, y, x + kSide, y + kSide});
            }
        }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SetBrushOrgEx(hdc, 0, 0, nullptr);
    };
    const LONG w = 20 + kFills * kCell, h = 20 + (int)std::size(kOrigins) * kCell;
    ExpectAsTheEngineDraws(page, 1, w, h, true,
                           {{"portrait, printer-rendered", RENDERMODE_PRINTER, false, 1, 600},
                            {"landscape, printer-rendered", RENDERMODE_PRINTER, true, 1, 600},
                            {"landscape, host-rendered in 1 bit", RENDERMODE_HOST1BIT, true, 1, 600},
                            {"1200 dpi, printer-rendered", RENDERMODE_PRINTER, false, 1, 1200}});
    // The third page of a 4-up sheet lies 3,165 rows down the sheet.
    ExpectAsTheEngineDraws(page, 3, w, h, true,
                           {{"4-up, printer-rendered", RENDERMODE_PRINTER, false, 4, 600},
                            {"4-up, host-rendered in 2 bits", RENDERMODE_HOST2BIT, false, 4, 600}});
}

// Source bitmaps combined with the brush and the page by the raster
// operations that take all three (0xB8 draws the brush where the source is
// black and keeps the page where it is white, 0xE2 the other way round,
// 0xCA and 0xAC choose between source and page by the brush, ...), with a
// solid brush, two hatches and pattern brushes of 32, 8 and 16 pixels, from
// a 1-bit and a 24-bit bitmap over black, red and white. The brush origin
// moves from page to page: 0,0, then 5,11, then -13,-6 (the third page of a
// 4-up sheet lies on its lower half). Compared exactly.
TEST_F(MixesE2ETest, SourceAndBrushOperationsAsTheEngineDraws)
{
    const BYTE kRops[] = {0xB8, 0xE2, 0xCA, 0xAC, 0x6A, 0xC0, 0xFB, 0xE8};
    const POINT kOrigins[] = {{0, 0}, {5, 11}, {-13, -6}};
    auto mono32 = [](int x, int y) { return (x / 4 + y / 8) % 2 == 0 || x == y; };
    auto mono8 = [](int x, int y) { return x == 0 || (y == 1 && x < 5) || (x == 6 && y == 6); };
    auto dib16 = [](int x, int y) { return (x * x + 3 * y) % 11 < 4; };
    const int kBrushes = 6;
    const HBRUSH printed[kBrushes] = {
        Keep(CreateSolidBrush(kBlue)),
        Keep(CreateHatchBrush(HS_CROSS, kBlack)),
        Keep(CreateHatchBrush(HS_FDIAGONAL, kRed)),
        MonoPattern(32, mono32),
        MonoPattern(8, mono8),
        DibPattern(16, [&](int x, int y) { return dib16(x, y) ? kRed : kWhite; }, false),
    };
    const HBRUSH drawn[kBrushes] = {
        printed[0],
        HatchPattern(kBlack, kWhite, HS_CROSS),
        HatchPattern(kRed, kWhite, HS_FDIAGONAL),
        DibPattern(32, [&](int x, int y) { return mono32(x, y) ? kBlack : kWhite; }),
        DibPattern(32, [&](int x, int y) { return mono8(x / 4, y / 4) ? kBlack : kWhite; }),
        DibPattern(32, [&](int x, int y) { return dib16(x / 2, y / 2) ? kRed : kWhite; }),
    };
    // The sources: black and white blocks (1 bit, 0 bits in the text colour
    // black), blocks of black, white, green and magenta (24 bits).
    const int kW = 60, kH = 28, kCellW = 70, kCellH = 36;
    BYTE mono[kH][8] = {};
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if ((x / 10 + y / 7) % 2)
                mono[y][x / 8] |= (BYTE)(0x80 >> (x % 8));
    const HBITMAP hbmMono = Keep(CreateBitmap(kW, kH, 1, 1, mono));
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    void *pv = nullptr;
    const HBITMAP hbmColour = Keep(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0));
    ASSERT_NE(pv, nullptr);
    const COLORREF blocks[4] = {kBlack, kWhite, kGreen, RGB(255, 0, 255)};
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            BYTE *p = static_cast<BYTE *>(pv) + y * ((kW * 3 + 3) / 4 * 4) + 3 * x;
            const COLORREF c = blocks[(x / 10 + 2 * (y / 10)) % 4];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    // A row for each operation, a column for each brush and source; the
    // origin the page starts with, and the next one for the next page.
    auto page = [&](HDC hdc, bool engine) {
        POINT org = {};
        SetBrushOrgEx(hdc, 0, 0, &org);
        SetBrushOrgEx(hdc, org.x, org.y, nullptr);
        SetTextColor(hdc, kBlack);
        SetBkColor(hdc, kWhite);
        HDC mem = CreateCompatibleDC(hdc);
        for (int r = 0; r < (int)std::size(kRops); r++)
            for (int c = 0; c < 2 * kBrushes; c++) {
                const int x = 10 + c * kCellW, y = 10 + r * kCellH;
                Underlay(hdc, RECT{x - 4, y - 3, x + kW + 4, y + kH + 3});
                SelectObject(mem, c % 2 ? hbmColour : hbmMono);
                SelectObject(hdc, engine ? drawn[c / 2] : printed[c / 2]);
                EXPECT_TRUE(BitBlt(hdc, x, y, kW, kH, mem, 0, 0, (DWORD)kRops[r] << 16));
            }
        DeleteDC(mem);
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        for (size_t i = 0; i < std::size(kOrigins); i++)
            if (kOrigins[i].x == org.x && kOrigins[i].y == org.y) {
                const POINT &next = kOrigins[(i + 1) % std::size(kOrigins)];
                SetBrushOrgEx(hdc, next.x, next.y, nullptr);
                break;
            }
    };
    const LONG w = 20 + 2 * kBrushes * kCellW, h = 20 + (int)std::size(kRops) * kCellH;
    // Portrait pages at 600 dpi are those of the 4-up sheets; the next test
    // prints host-rendered in 1 bit.
    ExpectAsTheEngineDraws(page, 2, w, h, true,
                           {{"landscape, printer-rendered", RENDERMODE_PRINTER, true, 1, 600},
                            {"1200 dpi, printer-rendered", RENDERMODE_PRINTER, false, 1, 1200}});
    ExpectAsTheEngineDraws(page, 3, w, h, true,
                           {{"4-up, printer-rendered", RENDERMODE_PRINTER, false, 4, 600},
                            {"4-up, host-rendered in 2 bits", RENDERMODE_HOST2BIT, false, 4, 600}});
}

// The same operations, and SRCAND, SRCINVERT and SRCPAINT, on blits that
// the driver's own unscaled path does not take: 32- and 4-bit sources (no
// conversion), 24- and 1-bit ones blitted wider than the bitmap (nothing is
// drawn beyond it), the first row starting above the page and the first
// column left of it. The engine, which draws these through a white bitmap
// of its own, translates only the source; the page under it shows as the
// operation leaves it. With a solid brush, a hatch and a pattern, brush
// origin 3,5; compared exactly.
TEST_F(MixesE2ETest, OperationsOnSourcesLeftToTheEngineAsTheEngineDraws)
{
    const BYTE kRops[] = {0xB8, 0xE2, 0xCA, 0x6A, 0xC0, 0x88, 0x66, 0xEE};
    auto mono32 = [](int x, int y) { return (x / 4 + y / 8) % 2 == 0 || x == y; };
    const int kBrushes = 3;
    const HBRUSH printed[kBrushes] = {
        Keep(CreateSolidBrush(kBlue)),
        Keep(CreateHatchBrush(HS_CROSS, kRed)),
        MonoPattern(32, mono32),
    };
    const HBRUSH drawn[kBrushes] = {
        printed[0],
        HatchPattern(kRed, kWhite, HS_CROSS),
        DibPattern(32, [&](int x, int y) { return mono32(x, y) ? kBlack : kWhite; }),
    };
    // DIB sections of blocks of black, white, green and magenta (1 bit:
    // black and white), and the width each is blitted at.
    const int kW = 60, kH = 28, kCellW = 80, kCellH = 36;
    const COLORREF blocks[4] = {kBlack, kWhite, kGreen, RGB(255, 0, 255)};
    struct Source {
        int bpp;
        int width;
    };
    const Source sources[] = {{32, kW}, {4, kW}, {24, kW + 12}, {1, kW + 12}};
    std::vector<HBITMAP> bitmaps;
    for (const Source &src : sources) {
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
        BITMAPINFO *bmi = reinterpret_cast<BITMAPINFO *>(info.data());
        bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi->bmiHeader.biWidth = kW;
        bmi->bmiHeader.biHeight = -kH;
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = (WORD)src.bpp;
        for (int i = 0; i < 4; i++) {
            const COLORREF c = src.bpp == 1 ? blocks[i % 2] : blocks[i];
            bmi->bmiColors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
        }
        void *pv = nullptr;
        bitmaps.push_back(Keep(CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &pv, nullptr, 0)));
        ASSERT_NE(pv, nullptr);
        const int stride = (kW * src.bpp + 31) / 32 * 4;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const int i = (x / 10 + 2 * (y / 10)) % 4;
                BYTE *row = static_cast<BYTE *>(pv) + y * stride;
                if (src.bpp == 1)
                    row[x / 8] |= (BYTE)((i % 2) << (7 - x % 8));
                else if (src.bpp == 4)
                    row[x / 2] |= (BYTE)(i << (x % 2 ? 0 : 4));
                else
                    memcpy(row + x * src.bpp / 8, &bmi->bmiColors[i], 3);
            }
    }
    // A row for each operation (the first 10 rows above the page), a column
    // for each source and brush (the first 20 columns left of it).
    auto page = [&](HDC hdc, bool engine) {
        SetTextColor(hdc, kBlack);
        SetBkColor(hdc, kWhite);
        SetBrushOrgEx(hdc, 3, 5, nullptr);
        HDC mem = CreateCompatibleDC(hdc);
        for (int r = 0; r < (int)std::size(kRops); r++)
            for (int c = 0; c < (int)std::size(sources) * kBrushes; c++) {
                const Source &src = sources[c / kBrushes];
                const int x = c == 0 ? -20 : c * kCellW, y = r == 0 ? -10 : r * kCellH;
                Underlay(hdc, RECT{x - 4, y - 3, x + src.width + 4, y + kH + 3});
                SelectObject(mem, bitmaps[c / kBrushes]);
                SelectObject(hdc, engine ? drawn[c % kBrushes] : printed[c % kBrushes]);
                EXPECT_TRUE(BitBlt(hdc, x, y, src.width, kH, mem, 0, 0, (DWORD)kRops[r] << 16));
            }
        DeleteDC(mem);
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SetBrushOrgEx(hdc, 0, 0, nullptr);
    };
    const LONG w = (int)std::size(sources) * kBrushes * kCellW, h = (int)std::size(kRops) * kCellH;
    ExpectAsTheEngineDraws(page, 1, w, h, true,
                           {{"portrait, printer-rendered", RENDERMODE_PRINTER, false, 1, 600},
                            {"landscape, host-rendered in 1 bit", RENDERMODE_HOST1BIT, true, 1, 600}});
    ExpectAsTheEngineDraws(page, 3, w, h, true, {{"4-up, printer-rendered", RENDERMODE_PRINTER, false, 4, 600}});
}

// Every ordered pair of fills of the sixteen mixes, and of PatBlt's sixteen
// operations of the brush and the page, one fill after the other on the
// same sheet, with black and white brushes: what one fill leaves behind
// must not change how the next prints. A cell for each pair holds four
// sub-cells, one for each pair of brush colours (black then black, black
// then white, white then black, white then white), each with the second
// box over the lower right of the first. The pairs are drawn so that each
// page starts with a black R2_NOTCOPYPEN fill and ends with a PATINVERT one,
// and on a 4-up sheet the second page follows the first's.
TEST_F(MixesE2ETest, EveryPairOfFillsOnOneSheet)
{
    // The mixes in drawing order, from R2_NOTCOPYPEN round to R2_MASKNOTPEN.
    int mixes[16];
    for (int i = 0; i < 16; i++)
        mixes[i] = (R2_NOTCOPYPEN - 1 + i) % 16 + 1;
    // The operations in drawing order, PATINVERT last.
    const BYTE kRops[16] = {0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA,
                            0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A};
    const int kSub = 18, kCellW = 4 * kSub, kCellH = 16, kGridH = 16 * kCellH + 10;
    auto fill = [](HDC hdc, bool patBlt, int code, int x, int y) {
        if (patBlt) {
            EXPECT_TRUE(PatBlt(hdc, x, y, 10, 8, (DWORD)code << 16));
        } else {
            SetROP2(hdc, code);
            EXPECT_TRUE(Rectangle(hdc, x, y, x + 11, y + 9)); // 10 x 8 without a pen
            SetROP2(hdc, R2_COPYPEN);
        }
    };
    auto page = [&](HDC hdc, bool) {
        const HGDIOBJ brushes[2] = {GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH)};
        for (int grid = 0; grid < 2; grid++)
            for (int i = 0; i < 16; i++)
                for (int j = 0; j < 16; j++)
                    for (int colours = 0; colours < 4; colours++) {
                        const int x = 10 + j * kCellW + colours * kSub, y = 10 + grid * kGridH + i * kCellH;
                        SelectObject(hdc, brushes[colours / 2]);
                        fill(hdc, grid == 1, grid == 1 ? kRops[i] : mixes[i], x, y);
                        SelectObject(hdc, brushes[colours % 2]);
                        fill(hdc, grid == 1, grid == 1 ? kRops[j] : mixes[j], x + 5, y + 4);
                    }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    };
    // A page a sheet, printer- and host-rendered; and two pages on a 4-up
    // sheet, whose second page's first fill follows the first page's last.
    const LONG w = 20 + 16 * kCellW, h = 10 + 2 * kGridH;
    ExpectAsTheEngineDraws(page, 1, w, h, false,
                           {{"portrait, printer-rendered", RENDERMODE_PRINTER, false, 1, 600},
                            {"landscape, host-rendered in 1 bit", RENDERMODE_HOST1BIT, true, 1, 600}});
    ExpectAsTheEngineDraws(page, 2, w, h, false, {{"4-up, printer-rendered", RENDERMODE_PRINTER, false, 4, 600}});
}

// A diagonal cross hatch seen through an octagon with a window cut out of
// it (as in the drawing sample), filled by PatBlt and by a polygon: every
// line pixel where the engine puts it, to the pixel, in every render mode.
TEST_F(MixesE2ETest, ClippedDiagonalHatchesArePixelExact)
{
    auto page = [&](HDC hdc, bool engine) {
        std::vector<POINT> oct;
        for (int k = 0; k < 8; k++) {
            const double a = (k + 0.5) * 3.14159265358979 / 4;
            oct.push_back(POINT{(LONG)(300 + 270 * std::cos(a)), (LONG)(250 + 220 * std::sin(a))});
        }
        HRGN clip = CreatePolygonRgn(oct.data(), (int)oct.size(), ALTERNATE);
        HRGN window = CreateRectRgn(240, 200, 360, 300);
        CombineRgn(clip, clip, window, RGN_DIFF);
        SelectClipRgn(hdc, clip);
        SelectObject(hdc, engine ? HatchPattern(kBlue, kWhite) : Keep(CreateHatchBrush(HS_DIAGCROSS, kBlue)));
        EXPECT_TRUE(PatBlt(hdc, 20, 20, 560, 230, PATCOPY));
        SelectObject(hdc, engine ? HatchPattern(kRed, kWhite) : Keep(CreateHatchBrush(HS_DIAGCROSS, kRed)));
        POINT star[5] = {{300, 250}, {560, 330}, {90, 480}, {520, 480}, {40, 300}};
        EXPECT_TRUE(Polygon(hdc, star, 5));
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SelectClipRgn(hdc, nullptr);
        DeleteObject(window);
        DeleteObject(clip);
    };
    ExpectAsTheEngineDraws(page, 1, 600, 500, true);
}


