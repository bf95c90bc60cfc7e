// Images printed through the engine's application calls: the printer
// stream is decoded, its pages rendered, and each image compared with its
// source, pixel by pixel away from the edges of the source's colour blocks.
// Also blits at the page's edge, drawn through the stretch path and the
// engine's call-back, with their raster operation.
#include <functional>

#include "blit_fixture.h"
#include "engine_print.h"
#include "pageinfo.h"

namespace {

// Eight colours that print with whole inks; a class is the three channels
// at full (1) or none (0), red the high bit.
const COLORREF kColours[8] = {RGB(0, 0, 0),     RGB(0, 0, 255),   RGB(0, 255, 0),   RGB(0, 255, 255),
                              RGB(255, 0, 0),   RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 255, 255)};
int ClassOf(int r, int g, int b) { return (r >= 128) << 2 | (g >= 128) << 1 | (b >= 128); }
const int kWhite = 7;

// A device-independent bitmap of bpp bits whose pixel (x, y) shows
// kColours[index(x, y)]: through its palette up to 8 bits (1 bit: black
// and white), as the pixel's own value at 24 and 32 bits.
struct Dib {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(info.data()); }
};

Dib MakeDib(int bpp, int w, int h, bool topDown, const std::function<int(int, int)> &index)
{
    Dib d;
    int colours = bpp <= 8 ? (1 << bpp) : 0;
    d.info.resize(sizeof(BITMAPINFOHEADER) + 4 * colours);
    BITMAPINFOHEADER hdr = {};
    hdr.biSize = sizeof(hdr);
    hdr.biWidth = w;
    hdr.biHeight = topDown ? -h : h;
    hdr.biPlanes = 1;
    hdr.biBitCount = (WORD)bpp;
    hdr.biCompression = BI_RGB;
    memcpy(d.info.data(), &hdr, sizeof(hdr));
    BYTE *extraBytes = d.info.data() + sizeof(hdr);
    for (int i = 0; i < colours; i++) {
        COLORREF c = kColours[bpp == 1 ? (i ? 7 : 0) : i % 8];
        extraBytes[4 * i] = GetBValue(c);
        extraBytes[4 * i + 1] = GetGValue(c);
        extraBytes[4 * i + 2] = GetRValue(c);
    }
    size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
    d.bits.assign(stride * h, 0);
    for (int y = 0; y < h; y++) {
        BYTE *row = d.bits.data() + stride * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; x++) {
            int i = index(x, y);
            COLORREF c = kColours[i];
            switch (bpp) {
            case 1: row[x / 8] |= (BYTE)((i != 0) << (7 - x % 8)); break;
            case 4: row[x / 2] |= (BYTE)((i & 15) << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = (BYTE)i; break;
            case 32:
                row[4 * x] = GetBValue(c);
                row[4 * x + 1] = GetGValue(c);
                row[4 * x + 2] = GetRValue(c);
                break;
            default:
                row[3 * x] = GetBValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetRValue(c);
                break;
            }
        }
    }
    return d;
}

// Blocks of colours: block (x / bw, y / bh) takes one of the eight colours.
std::function<int(int, int)> Blocks(int bw, int bh, int seed = 0)
{
    return [=](int x, int y) { return ((x / bw) * 3 + (y / bh) * 5 + seed) % 8; };
}

// What a page should show: a colour class per page pixel, -1 where nothing
// is expected (white).
class Expected {
public:
    Expected(int w, int h) : m_w(w), m_h(h), m_px((size_t)w * h, -1) {}
    void Set(int x, int y, int c)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_px[(size_t)y * m_w + x] = c;
    }
    int At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_w && y < m_h ? m_px[(size_t)y * m_w + x] : -1;
    }
    // A pixel next to another class (within one pixel) may show either.
    bool Edge(int x, int y) const
    {
        int c = At(x, y);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (At(x + dx, y + dy) != c)
                    return true;
        return false;
    }
    // An image drawn logically at (dx, dy) with dw x dh pixels from a source
    // of sw x sh pixels (index(sx, sy)); map takes a logical point to the page.
    void Image(int dx, int dy, int dw, int dh, int sw, int sh, const std::function<int(int, int)> &index,
               const std::function<POINT(int, int)> &map)
    {
        for (int j = 0; j < dh; j++)
            for (int i = 0; i < dw; i++) {
                POINT p = map(dx + i, dy + j);
                COLORREF c = kColours[index((int)((long long)i * sw / dw), (int)((long long)j * sh / dh))];
                Set(p.x, p.y, ClassOf(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
    }

private:
    int m_w, m_h;
    std::vector<int> m_px;
};

class BlitE2ETest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        EngEmu_ClearFallbacks();
    }

    std::vector<veza::Page> Print(const DriverDevMode &dm, const std::function<void(HDC)> &draw)
    {
        return PagesOfOneJob(PrintThroughEngine(machine, dm, u"Images", {draw}));
    }

    // Differences between the rendered page and the expected one, away from
    // the expected picture's edges; where nothing is expected, white.
    static size_t Differences(const veza::Page &page, const Expected &want, const RECTL &win, std::string *where)
    {
        veza::PageDrawing d;
        veza::Error e;
        if (!veza::DecodeDrawing(page, d, e)) {
            ADD_FAILURE() << "page not decodable at " << e.offset << ": expected " << e.expected;
            return SIZE_MAX;
        }
        size_t wrong = 0;
        std::vector<uint8_t> band;
        int current = -1;
        for (int y = win.top; y < win.bottom; y++) {
            int b = y / d.bandHeight;
            if (b != current) {
                band.clear();
                veza::RenderBand(d, b, band);
                current = b;
            }
            for (int x = win.left; x < win.right; x++) {
                const uint8_t *p = &band[((size_t)(y % d.bandHeight) * d.bandWidth + x) * 3];
                int got = ClassOf(p[0], p[1], p[2]);
                int exp = want.At(x, y);
                if (exp < 0)
                    exp = kWhite;
                if (got != exp && !want.Edge(x, y)) {
                    if (wrong++ == 0 && where)
                        *where = "first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                                 std::to_string(got) + " for " + std::to_string(exp);
                }
            }
        }
        return wrong;
    }

    template <typename T> T Keep(T h)
    {
        objects.push_back(h);
        return h;
    }
};

} // namespace

TEST_F(BlitE2ETest, ImagesPrintAsTheirSources)
{
    // On a portrait and a landscape page: 24-bit images enlarged, 8- and
    // 4-bit paletted images scaled and copied, 1-bit images copied from a
    // DIB and from a memory DC's bitmap. (16-bit pixels reach at most 0xF8
    // a channel, which this machine's screens print as ink: their colours
    // are checked on the records.)
    struct Item {
        Dib dib;
        int sw, sh;
        std::function<int(int, int)> index;
        RECTL dst;
    };
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        std::vector<Item> items;
        auto add = [&](int bpp, bool topDown, int sw, int sh, std::function<int(int, int)> index, RECTL dst) {
            items.push_back(Item{MakeDib(bpp, sw, sh, topDown, index), sw, sh, index, dst});
        };
        add(24, false, 12, 8, Blocks(2, 2), {100, 100, 700, 500});      // x 50
        add(24, true, 40, 30, Blocks(7, 5, 1), {800, 100, 830, 400});    // narrower, taller
        add(8, false, 64, 64, Blocks(8, 8, 2), {100, 600, 164, 664});    // 1:1
        add(8, true, 16, 16, Blocks(4, 4, 3), {300, 600, 460, 760});     // x 10
        add(4, false, 16, 8, Blocks(2, 2, 4), {600, 600, 696, 648});     // x 6
        add(32, true, 20, 20, Blocks(5, 5, 5), {800, 600, 820, 620});    // the engine's, 1:1
        add(32, false, 20, 20, Blocks(5, 5, 6), {900, 600, 960, 660});   // the engine's, x 3
        add(1, true, 64, 300, [](int x, int y) { return ((x / 8 + y / 10) % 2) ? 7 : 0; }, {1200, 100, 1264, 400});
        add(1, false, 30, 20, [](int x, int y) { return ((x / 3 + y / 4) % 2) ? 7 : 0; }, {1400, 100, 1490, 180});

        DriverDevMode dm = TestMachine::DefaultDevmode();
        if (landscape)
            dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
        // A 1-bit bitmap of a memory DC: clear bits in the text colour
        // (black), set bits in the background colour (white).
        BYTE ddbBits[64 * 8];
        for (int y = 0; y < 64; y++)
            for (int b = 0; b < 8; b++)
                ddbBits[y * 8 + b] = (BYTE)(((y / 4) & 1) ? 0x0F : 0xF0);
        auto ddbIndex = [&](int x, int y) { return (ddbBits[y * 8 + x / 8] >> (7 - x % 8)) & 1 ? 7 : 0; };
        std::vector<veza::Page> pages = Print(dm, [&](HDC hdc) {
            for (const Item &it : items) {
                const RECTL &r = it.dst;
                EXPECT_EQ(StretchDIBits(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, it.sw, it.sh,
                                        it.dib.bits.data(), it.dib.Info(), DIB_RGB_COLORS, SRCCOPY),
                          it.sh);
            }
            HDC mem = CreateCompatibleDC(hdc);
            HBITMAP hbm = Keep(CreateBitmap(64, 64, 1, 1, ddbBits));
            HGDIOBJ old = SelectObject(mem, hbm);
            EXPECT_TRUE(BitBlt(hdc, 1300, 600, 64, 64, mem, 0, 0, SRCCOPY));
            SelectObject(mem, old);
            DeleteDC(mem);
        });
        ASSERT_EQ(pages.size(), 1u);
        // Logical points on the page: landscape pages are turned.
        const int sheetWidth = 4928, pageHeight = 1400;
        auto map = [&](int x, int y) { return landscape ? POINT{sheetWidth - 1 - y, x} : POINT{x, y}; };
        Expected want(sheetWidth, pageHeight);
        for (const Item &it : items)
            want.Image(it.dst.left, it.dst.top, it.dst.right - it.dst.left, it.dst.bottom - it.dst.top, it.sw, it.sh,
                       it.index, map);
        want.Image(1300, 600, 64, 64, 64, 64, ddbIndex, map);
        RECTL win = landscape ? RECTL{sheetWidth - 1400, 0, sheetWidth, 1300} : RECTL{0, 0, 1300, 1400};
        std::string where;
        EXPECT_EQ(Differences(pages[0], want, win, &where), 0u) << where;
    }
    // The driver's own writers drew all but the 32-bit images, which the
    // engine stretched into 24-bit bitmaps and handed back.
    std::vector<EngEmuFallback> f(EngEmu_GetFallbackCount());
    for (ULONG i = 0; i < f.size(); i++) {
        EngEmu_GetFallback(i, &f[i]);
        EXPECT_TRUE(f[i].fResult);
    }
    EXPECT_EQ(f.size(), 4u);
}

TEST_F(BlitE2ETest, BlitsAtThePageEdge)
{
    // Half of each image lies right of the page, so the blits go through
    // the stretch path: a copy, and a SRCAND over a red rectangle whose
    // white pixels keep the red and blue ones darken it to black. A 32-bit
    // image there goes on from the stretch path to the engine, which calls
    // the driver back with a 24-bit bitmap while the forwarding is running.
    Dib copy = MakeDib(24, 100, 60, true, Blocks(10, 10, 1));
    Dib deep = MakeDib(32, 100, 60, false, Blocks(10, 10, 2));
    std::vector<int> andIndex = {7, 1}; // white, blue
    Dib mask = MakeDib(24, 100, 60, false, [&](int x, int y) { return andIndex[((x / 10) + (y / 10)) % 2]; });
    int pageWidth = 0;
    std::vector<veza::Page> pages = Print(TestMachine::DefaultDevmode(), [&](HDC hdc) {
        pageWidth = GetDeviceCaps(hdc, HORZRES);
        EXPECT_EQ(StretchDIBits(hdc, pageWidth - 50, 100, 100, 60, 0, 0, 100, 60, copy.bits.data(), copy.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  60);
        SelectObject(hdc, Keep(CreateSolidBrush(RGB(255, 0, 0))));
        EXPECT_TRUE(PatBlt(hdc, pageWidth - 200, 300, 200, 60, PATCOPY));
        EXPECT_EQ(StretchDIBits(hdc, pageWidth - 50, 300, 100, 60, 0, 0, 100, 60, mask.bits.data(), mask.Info(),
                                DIB_RGB_COLORS, SRCAND),
                  60);
        EXPECT_EQ(StretchDIBits(hdc, pageWidth - 50, 200, 100, 60, 0, 0, 100, 60, deep.bits.data(), deep.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  60);
    });
    ASSERT_EQ(pages.size(), 1u);
    Expected want(pageWidth, 400);
    auto map = [](int x, int y) { return POINT{x, y}; };
    want.Image(pageWidth - 50, 100, 100, 60, 100, 60, Blocks(10, 10, 1), map);
    want.Image(pageWidth - 50, 200, 100, 60, 100, 60, Blocks(10, 10, 2), map);
    for (int y = 300; y < 360; y++)
        for (int x = pageWidth - 200; x < pageWidth; x++) {
            bool inImage = x >= pageWidth - 50;
            bool blue = inImage && andIndex[((x - (pageWidth - 50)) / 10 + (y - 300) / 10) % 2] == 1;
            want.Set(x, y, blue ? 0 : 4);
        }
    std::string where;
    EXPECT_EQ(Differences(pages[0], want, RECTL{pageWidth - 300, 50, pageWidth, 400}, &where), 0u) << where;
    // Only the 32-bit image went to the engine (once for each band it
    // reaches: rows 200 to 259 lie in two), and came back drawn.
    ASSERT_EQ(EngEmu_GetFallbackCount(), 2u);
    for (ULONG i = 0; i < 2; i++) {
        EngEmuFallback f;
        ASSERT_TRUE(EngEmu_GetFallback(i, &f));
        EXPECT_EQ(f.iKind, (ULONG)ENGEMU_FALLBACK_STRETCHBLT);
        EXPECT_EQ(f.rclTrg.top, 200);
        EXPECT_EQ(f.rclTrg.bottom, 260);
        EXPECT_TRUE(f.fResult);
    }
}

TEST_F(BlitE2ETest, MirroredSubRectanglesPrintAsTheEngineDrawsThem)
{
    // The 6 x 4 source rectangle at (4, 3) of a 20 x 16 bitmap stretched to
    // 300 x 200 upside down (a destination height of -200), from DIBs of
    // both row orders and from a memory DC's bitmap: the page shows what
    // the engine draws for the same call into a bitmap of its own.
    const int kX = 100, kY = 500, kW = 300, kH = -200;
    auto index = [](int x, int y) { return (x * 3 + y * 5) % 8; };
    Dib bottomUp = MakeDib(24, 20, 16, false, index);
    Dib topDown = MakeDib(24, 20, 16, true, index);
    struct Case {
        const char *name;
        std::function<void(HDC)> draw;
    } cases[] = {
        {"bottom-up DIB",
         [&](HDC hdc) {
             EXPECT_EQ(StretchDIBits(hdc, kX, kY, kW, kH, 4, 3, 6, 4, bottomUp.bits.data(), bottomUp.Info(),
                                     DIB_RGB_COLORS, SRCCOPY),
                       4);
         }},
        {"top-down DIB",
         [&](HDC hdc) {
             EXPECT_EQ(StretchDIBits(hdc, kX, kY, kW, kH, 4, 3, 6, 4, topDown.bits.data(), topDown.Info(),
                                     DIB_RGB_COLORS, SRCCOPY),
                       4);
         }},
        {"memory DC",
         [&](HDC hdc) {
             HDC mem = CreateCompatibleDC(hdc);
             void *pv = nullptr;
             HBITMAP hbm = Keep(CreateDIBSection(mem, bottomUp.Info(), DIB_RGB_COLORS, &pv, nullptr, 0));
             ASSERT_NE(pv, nullptr);
             memcpy(pv, bottomUp.bits.data(), bottomUp.bits.size());
             HGDIOBJ old = SelectObject(mem, hbm);
             EXPECT_TRUE(StretchBlt(hdc, kX, kY, kW, kH, mem, 4, 3, 6, 4, SRCCOPY));
             SelectObject(mem, old);
             DeleteDC(mem);
         }},
    };
    // The engine's own drawing of a call into a white 24-bit bitmap.
    const int kRefW = 500, kRefH = 600;
    auto engineDraws = [&](const std::function<void(HDC)> &draw) {
        std::vector<int> classes((size_t)kRefW * kRefH, kWhite);
        HDC hdc = CreateCompatibleDC(nullptr);
        Dib target = MakeDib(24, kRefW, kRefH, true, [](int, int) { return kWhite; });
        void *pv = nullptr;
        HBITMAP hbm = CreateDIBSection(hdc, target.Info(), DIB_RGB_COLORS, &pv, nullptr, 0);
        EXPECT_NE(pv, nullptr);
        if (pv != nullptr) {
            memcpy(pv, target.bits.data(), target.bits.size());
            HGDIOBJ old = SelectObject(hdc, hbm);
            draw(hdc);
            const BYTE *p = static_cast<const BYTE *>(pv);
            for (size_t i = 0; i < classes.size(); i++)
                classes[i] = ClassOf(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
            SelectObject(hdc, old);
        }
        DeleteObject(hbm);
        DeleteDC(hdc);
        return classes;
    };
    for (bool landscape : {false, true}) {
        DriverDevMode dm = TestMachine::DefaultDevmode();
        if (landscape)
            dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
        const int sheetWidth = 4928;
        auto map = [&](int x, int y) { return landscape ? POINT{sheetWidth - 1 - y, x} : POINT{x, y}; };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (landscape ? ", landscape" : ", portrait"));
            std::vector<int> ref = engineDraws(c.draw);
            EXPECT_NE(ref[(size_t)(kY - 1) * kRefW + kX], kWhite);
            std::vector<veza::Page> pages = Print(dm, c.draw);
            ASSERT_EQ(pages.size(), 1u);
            Expected want(sheetWidth, 700);
            for (int y = 0; y < kRefH; y++)
                for (int x = 0; x < kRefW; x++)
                    if (ref[(size_t)y * kRefW + x] != kWhite) {
                        POINT p = map(x, y);
                        want.Set(p.x, p.y, ref[(size_t)y * kRefW + x]);
                    }
            RECTL win = landscape ? RECTL{sheetWidth - kRefH, 0, sheetWidth, kRefW} : RECTL{0, 0, kRefW, kRefH};
            std::string where;
            EXPECT_EQ(Differences(pages[0], want, win, &where), 0u) << where;
        }
    }
}

TEST_F(BlitE2ETest, ImagesTheEngineDrawsGoThroughOneBandAtATime)
{
    // 32-bit images over several bands, which the driver leaves to the
    // engine: copied one to one, stretched, within a rectangle clip or a
    // clip of two rectangles, on portrait and landscape pages. The engine draws them through bitmaps
    // of its own that it hands back to the driver; asked band by band, it
    // never holds more than a band's strip of the target (less than half
    // of the image's 24-bit rows here), and the page shows the image.
    struct Case {
        const char *name;
        bool landscape;
        int sw, sh;      // source
        RECTL dst;       // logical target
        int clip;        // rectangles of the clip (none, the first, both)
    };
    const Case cases[] = {
        {"1:1", false, 400, 1200, {200, 100, 600, 1300}, 0},
        {"x 2", false, 200, 600, {200, 100, 600, 1300}, 0},
        {"1:1 clipped", false, 400, 1200, {200, 100, 600, 1300}, 1},
        {"x 2 clipped twice", false, 200, 600, {200, 100, 600, 1300}, 2},
        {"x 2 clipped, landscape", true, 600, 200, {100, 200, 1300, 600}, 1},
        {"1:1 clipped twice, landscape", true, 1200, 400, {100, 200, 1300, 600}, 2},
        {"1:1, landscape", true, 1200, 400, {100, 200, 1300, 600}, 0},
    };
    const RECTL clipRects[2] = {{250, 150, 1250, 700}, {150, 900, 520, 1250}};
    auto inClip = [&](const Case &tc, LONG x, LONG y) {
        for (int k = 0; k < tc.clip; k++)
            if (x >= clipRects[k].left && x < clipRects[k].right && y >= clipRects[k].top && y < clipRects[k].bottom)
                return true;
        return tc.clip == 0;
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Dib dib = MakeDib(32, tc.sw, tc.sh, false, Blocks(20, 30, 3));
        DriverDevMode dm = TestMachine::DefaultDevmode();
        if (tc.landscape)
            dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
        const int dw = tc.dst.right - tc.dst.left, dh = tc.dst.bottom - tc.dst.top;
        SIZE_T cbBefore = 0, cbPeak = 0;
        std::vector<veza::Page> pages = Print(dm, [&](HDC hdc) {
            if (tc.clip) {
                HRGN rgn = Keep(CreateRectRgn(0, 0, 0, 0));
                for (int k = 0; k < tc.clip; k++) {
                    const RECTL &r = clipRects[k];
                    CombineRgn(rgn, rgn, Keep(CreateRectRgn(r.left, r.top, r.right, r.bottom)), RGN_OR);
                }
                SelectClipRgn(hdc, rgn);
            }
            EngEmu_GetBitmapBytes(&cbBefore, nullptr);
            EngEmu_ResetBitmapPeak();
            EXPECT_EQ(StretchDIBits(hdc, tc.dst.left, tc.dst.top, dw, dh, 0, 0, tc.sw, tc.sh, dib.bits.data(),
                                    dib.Info(), DIB_RGB_COLORS, SRCCOPY),
                      tc.sh);
            EngEmu_GetBitmapBytes(nullptr, &cbPeak);
            SelectClipRgn(hdc, nullptr);
        });
        EXPECT_LE(cbPeak - cbBefore, (SIZE_T)dw * dh * 3 / 2);
        ASSERT_EQ(pages.size(), 1u);
        const int sheetWidth = 4928, pageHeight = 1400;
        auto map = [&](int x, int y) { return tc.landscape ? POINT{sheetWidth - 1 - y, x} : POINT{x, y}; };
        Expected want(sheetWidth, pageHeight);
        auto index = Blocks(20, 30, 3);
        for (LONG y = tc.dst.top; y < tc.dst.bottom; y++)
            for (LONG x = tc.dst.left; x < tc.dst.right; x++) {
                if (!inClip(tc, x, y))
                    continue;
                COLORREF c = kColours[index((x - tc.dst.left) * tc.sw / dw, (y - tc.dst.top) * tc.sh / dh)];
                POINT p = map(x, y);
                want.Set(p.x, p.y, ClassOf(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        RECTL win = tc.landscape ? RECTL{sheetWidth - 1400, 0, sheetWidth, 1400} : RECTL{0, 0, 1400, 1400};
        std::string where;
        EXPECT_EQ(Differences(pages[0], want, win, &where), 0u) << where;
    }
}

TEST_F(BlitE2ETest, ImagesCombinedWithThePageByTheirRasterOperation)
{
    // A 24-bit image of four colours and a 1-bit image copied one to one
    // with each raster operation of a source, over black, red and white,
    // under a blue brush: every setting shows what the engine draws into a
    // bitmap of its own, on two pages of one job.
    InstallHalftoneFiles(machine);
    const BYTE kRops[] = {0xCC, 0xEE, 0x88, 0x66, 0x44, 0x33, 0x11, 0xC0, 0xBB, 0xB8, 0xE2, 0xFB};
    const int kRow = 70, kW = 200, kH = 50;
    const int kIndex[4] = {0, 2, 5, 7}; // black, green, magenta, white
    Dib colour = MakeDib(24, kW, kH, true, [&](int x, int y) { return kIndex[(x / 25 + 2 * (y / 25)) % 4]; });
    BYTE mono[kH][kW / 8 + (kW / 8) % 2];
    for (int y = 0; y < kH; y++)
        for (int b = 0; b < (int)sizeof(mono[0]); b++)
            mono[y][b] = (BYTE)(((y / 10) % 2) ? 0x0F : 0xF0);
    auto draw = [&](HDC hdc) {
        HDC mem = CreateCompatibleDC(hdc);
        void *pv = nullptr;
        HBITMAP hbmColour = Keep(CreateDIBSection(mem, colour.Info(), DIB_RGB_COLORS, &pv, nullptr, 0));
        ASSERT_NE(pv, nullptr);
        memcpy(pv, colour.bits.data(), colour.bits.size());
        HBITMAP hbmMono = Keep(CreateBitmap(kW, kH, 1, 1, mono));
        HGDIOBJ oldBitmap = SelectObject(mem, hbmColour);
        HGDIOBJ oldBrush = SelectObject(hdc, Keep(CreateSolidBrush(RGB(0, 0, 255))));
        HBRUSH red = Keep(CreateSolidBrush(RGB(255, 0, 0)));
        for (size_t i = 0; i < sizeof(kRops); i++) {
            const int top = 20 + kRow * (int)i;
            for (int column = 0; column < 2; column++) {
                // Black on the left half, red on the next quarter.
                const int left = 20 + (kW + 60) * column;
                HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
                EXPECT_TRUE(PatBlt(hdc, left - 10, top - 5, kW / 2 + 10, kH + 10, PATCOPY));
                SelectObject(hdc, red);
                EXPECT_TRUE(PatBlt(hdc, left + kW / 2, top - 5, kW / 4, kH + 10, PATCOPY));
                SelectObject(hdc, old);
                SelectObject(mem, column == 0 ? hbmColour : hbmMono);
                EXPECT_TRUE(BitBlt(hdc, left, top, kW, kH, mem, 0, 0, (DWORD)kRops[i] << 16));
            }
        }
        SelectObject(hdc, oldBrush);
        SelectObject(mem, oldBitmap);
        DeleteDC(mem);
    };
    const SheetSetting settings[] = {
        {"host-rendered in 1 bit", RENDERMODE_HOST1BIT, false, 1, 600},
        {"host-rendered in 2 bits at 1200 dpi", RENDERMODE_HOST2BIT, false, 1, 1200},
        {"landscape, host-rendered in 2 bits", RENDERMODE_HOST2BIT, true, 1, 600},
        {"printer-rendered", RENDERMODE_PRINTER, false, 1, 600},
    };
    const LONG w = 40 + 2 * (kW + 60), h = 20 + kRow * (LONG)sizeof(kRops);
    std::vector<std::vector<uint8_t>> ref = DrawnByEngine({draw, draw}, w, h);
    for (const SheetSetting &s : settings) {
        SCOPED_TRACE(s.name);
        std::vector<veza::Page> sheets =
            PagesOfOneJob(PrintThroughEngine(machine, s.Devmode(), u"Images", {draw, draw}));
        ASSERT_EQ(sheets.size(), 2u);
        for (int page = 0; page < 2; page++) {
            PagePicture picture(sheets[page]);
            ClassDifference d =
                CompareWithEngine(picture, ref[page], w, h, [&](LONG x, LONG y) { return s.Map(page, x, y); });
            EXPECT_EQ(d.pixels, 0u) << "page " << page + 1 << ": " << d.where;
        }
    }
}

TEST_F(BlitE2ETest, StretchedImagesUnderARegionShowTheirUnclippedRows)
{
    // The same stretched images on two pages of one job, the second under
    // clips: each page shows what the engine draws for the same calls, pixel
    // for pixel, and each device pixel a clip leaves shows the source pixel
    // it shows without the clip, whichever piece it falls in. Enlargements
    // and reductions by 0.7, 1.4 and 4.2 source pixels a device pixel (steps
    // a float holds a little short), by 2 and 2.8 (where device pixels'
    // centres fall on the edges of source pixels), upright and upside down,
    // of 24-bit and two-colour images, in every drawing setting and on
    // landscape pages rendered on the host. Each case is a window of the
    // logical page at its top, or ending at its bottom edge, which the
    // images pass; its drawing is given the window's corner.
    auto index = [](int x, int y) { return (x * 3 + y * 5) % 7; }; // never white
    Dib large = MakeDib(24, 245, 231, false, index);
    Dib small = MakeDib(24, 350, 462, true, index);
    Dib mono = MakeDib(1, 120, 90, false, [](int x, int y) { return ((x / 3 + y / 2) % 2) ? 7 : 0; });
    auto stretch = [&](HDC hdc, POINT o, const Dib &d, LONG x, LONG y, LONG w, LONG h) {
        LONG sw = d.Info()->bmiHeader.biWidth, sh = labs(d.Info()->bmiHeader.biHeight);
        EXPECT_EQ(StretchDIBits(hdc, o.x + x, o.y + y, w, h, 0, 0, sw, sh, d.bits.data(), d.Info(), DIB_RGB_COLORS,
                                SRCCOPY),
                  sh);
    };
    auto rect = [](POINT o, LONG l, LONG t, LONG r, LONG b) {
        return CreateRectRgn(o.x + l, o.y + t, o.x + r, o.y + b);
    };
    auto polygon = [](POINT o, std::vector<POINT> pts) {
        for (POINT &p : pts)
            p = POINT{o.x + p.x, o.y + p.y};
        return CreatePolygonRgn(pts.data(), (int)pts.size(), ALTERNATE);
    };
    auto combined = [](HRGN a, HRGN b, int mode) {
        CombineRgn(a, a, b, mode);
        DeleteObject(b);
        return a;
    };
    // The clip of the second page.
    auto clip = [](HDC hdc, bool clipped, HRGN rgn) {
        if (clipped)
            SelectClipRgn(hdc, rgn);
        DeleteObject(rgn);
    };
    struct Case {
        const char *name;
        LONG x0;       // the window's left edge
        bool atBottom; // whether it ends at the page's bottom edge, else starts at its top
        LONG w, h;
        std::function<void(HDC, POINT, bool)> draw; // (hdc, window corner, clipped)
    };
    const Case cases[] = {
        {"a diamond, every row a piece starting inside a band", 0, false, 680, 380,
         [&](HDC hdc, POINT o, bool clipped) {
             clip(hdc, clipped, polygon(o, {{345, 20}, {670, 195}, {345, 370}, {20, 195}}));
             stretch(hdc, o, large, 40, 30, 350, 330);
             stretch(hdc, o, small, 400, 30, 250, 330);
             SelectClipRgn(hdc, nullptr);
         }},
        {"upside down and by halves, under a triangle", 700, false, 700, 380,
         [&](HDC hdc, POINT o, bool clipped) {
             clip(hdc, clipped, polygon(o, {{10, 10}, {690, 40}, {200, 370}}));
             stretch(hdc, o, large, 20, 360, 350, -330);
             stretch(hdc, o, small, 380, 10, 175, 231);
             stretch(hdc, o, small, 380, 360, 175, -110);
             stretch(hdc, o, small, 570, 20, 125, 165);
             stretch(hdc, o, small, 570, 360, 125, -165);
             SelectClipRgn(hdc, nullptr);
         }},
        {"a rectangle ending 20 rows above the page's bottom edge", 0, true, 800, 320,
         [&](HDC hdc, POINT o, bool clipped) {
             clip(hdc, clipped, rect(o, 0, 20, 800, 300));
             stretch(hdc, o, large, 40, 170, 350, 330);
             stretch(hdc, o, small, 420, 220, 125, 165);
             stretch(hdc, o, mono, 560, 200, 240, 200);
             SelectClipRgn(hdc, nullptr);
         }},
        {"AND, OR, XOR and DIFF regions over the page's bottom edge", 800, true, 680, 320,
         [&](HDC hdc, POINT o, bool clipped) {
             clip(hdc, clipped,
                  combined(rect(o, 10, 70, 170, 300), polygon(o, {{40, 20}, {180, 360}, {0, 340}}), RGN_AND));
             stretch(hdc, o, large, 10, 120, 160, 300);
             clip(hdc, clipped, combined(rect(o, 180, 70, 260, 200), rect(o, 220, 160, 340, 310), RGN_OR));
             stretch(hdc, o, large, 175, 120, 170, 330);
             clip(hdc, clipped, combined(rect(o, 350, 70, 500, 315), rect(o, 380, 120, 470, 260), RGN_XOR));
             stretch(hdc, o, small, 345, 90, 160, 330);
             clip(hdc, clipped, combined(rect(o, 510, 70, 670, 300), rect(o, 540, 120, 620, 220), RGN_DIFF));
             stretch(hdc, o, mono, 505, 110, 170, 320);
             SelectClipRgn(hdc, nullptr);
         }},
    };
    // The engine's drawing of each case, unclipped and clipped, the window
    // the bitmap (whose bottom edge cuts what passes the page's).
    std::vector<std::vector<std::vector<uint8_t>>> ref;
    for (const Case &c : cases) {
        ref.push_back(DrawnByEngine({[&](HDC hdc) { c.draw(hdc, POINT{0, 0}, false); },
                                     [&](HDC hdc) { c.draw(hdc, POINT{0, 0}, true); }},
                                    c.w, c.h));
        size_t ink = 0;
        for (size_t i = 0; i < ref.back()[1].size(); i += 3)
            ink += memcmp(&ref.back()[1][i], "\xFF\xFF\xFF", 3) != 0;
        EXPECT_GT(ink, (size_t)c.w * c.h / 5) << c.name;
    }
    std::vector<SheetSetting> settings = DrawingSettings();
    settings.push_back({"landscape, host-rendered", RENDERMODE_HOST1BIT, true, 1, 600});
    for (const SheetSetting &setting : settings) {
        SCOPED_TRACE(setting.name);
        if (setting.renderMode != RENDERMODE_PRINTER)
            InstallHalftoneFiles(machine);
        LONG pageH = 0;
        auto corner = [&](const Case &c) { return POINT{c.x0, c.atBottom ? pageH - c.h : 0}; };
        auto page = [&](bool clipped) {
            return [&, clipped](HDC hdc) {
                pageH = GetDeviceCaps(hdc, VERTRES);
                for (const Case &c : cases)
                    c.draw(hdc, corner(c), clipped);
            };
        };
        std::vector<veza::Page> sheets =
            PagesOfOneJob(PrintThroughEngine(machine, setting.Devmode(), u"Images", {page(false), page(true)}));
        ASSERT_EQ(sheets.size(), (size_t)setting.SheetOf(1) + 1);
        PagePicture wholePic(sheets[setting.SheetOf(0)]), cutPic(sheets[setting.SheetOf(1)]);
        ASSERT_TRUE(wholePic.Ok() && cutPic.Ok());
        for (size_t k = 0; k < std::size(cases); k++) {
            const Case &c = cases[k];
            SCOPED_TRACE(c.name);
            const POINT o = corner(c);
            auto whole = [&](LONG x, LONG y) { return setting.Map(0, o.x + x, o.y + y); };
            auto cut = [&](LONG x, LONG y) { return setting.Map(1, o.x + x, o.y + y); };
            ClassDifference d = CompareWithEngine(wholePic, ref[k][0], c.w, c.h, whole, true);
            EXPECT_EQ(d.pixels, 0u) << "unclipped: " << d.where;
            d = CompareWithEngine(cutPic, ref[k][1], c.w, c.h, cut, true);
            EXPECT_EQ(d.pixels, 0u) << "clipped: " << d.where;
            // Where the engine's clipped drawing shows the image, the clipped
            // page shows the unclipped page's pixel; elsewhere nothing.
            size_t wrong = 0;
            std::string where;
            for (LONG y = 0; y < c.h; y++)
                for (LONG x = 0; x < c.w; x++) {
                    POINT a = whole(x, y), b = cut(x, y);
                    static const uint8_t white[3] = {255, 255, 255};
                    const uint8_t *pa = wholePic.Pixel(a.x, a.y), *pb = cutPic.Pixel(b.x, b.y);
                    const uint8_t *want = memcmp(&ref[k][1][((size_t)y * c.w + x) * 3], white, 3) != 0 ? pa : white;
                    if (memcmp(pb, want, 3) != 0 && wrong++ < 5)
                        where += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                }
            EXPECT_EQ(wrong, 0u) << where;
        }
    }
}
