// Text printed through the engine's application calls: the printer stream
// is decoded, its pages rendered, and the pictures compared with the
// engine's own rendering of the same calls into a bitmap, within a pixel.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devmode.h"
#include "pageinfo.h"
#include "engemu.h"
#include "engine_print.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"
#include "windows.h"

namespace {

typedef std::function<void(HDC)> Draw;

// A window of a page as ink (1) and paper (0), one byte a pixel.
struct Ink {
    LONG x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> px;
    Ink(LONG left, LONG top, LONG right, LONG bottom)
        : x0(left), y0(top), w(right - left), h(bottom - top), px((size_t)w * h, 0)
    {
    }
    bool In(LONG x, LONG y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    uint8_t At(LONG x, LONG y) const { return In(x, y) ? px[(size_t)(y - y0) * w + (x - x0)] : 0; }
    void Set(LONG x, LONG y)
    {
        if (In(x, y))
            px[(size_t)(y - y0) * w + (x - x0)] = 1;
    }
    size_t Count() const
    {
        size_t n = 0;
        for (uint8_t v : px)
            n += v;
        return n;
    }
};

// Pixels where the two differ exactly, and those where `got` has no pixel
// of the same value within one pixel in `ref`.
struct Compared {
    size_t exact = 0, beyond = 0;
    std::string where;
};
Compared Compare(const Ink &got, const Ink &ref)
{
    Compared c;
    for (LONG y = ref.y0; y < ref.y0 + ref.h; y++)
        for (LONG x = ref.x0; x < ref.x0 + ref.w; x++) {
            uint8_t v = got.At(x, y);
            if (v == ref.At(x, y))
                continue;
            c.exact++;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++)
                for (int dx = -1; dx <= 1 && !near; dx++)
                    near = ref.In(x + dx, y + dy) && ref.At(x + dx, y + dy) == v;
            if (!near) {
                if (c.beyond < 5)
                    c.where += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                c.beyond++;
            }
        }
    return c;
}

class TextE2ETest : public EngineTest {
protected:
    void TearDown() override
    {
        EngEmu_SetStringBatch(0);
        EngineTest::TearDown();
    }

    std::vector<veza::Page> Print(const DriverDevMode &dm, const std::vector<Draw> &pages)
    {
        return PagesOfOneJob(PrintThroughEngine(machine, dm, u"Text", pages));
    }

    // The engine's rendering of the drawing into a white bitmap of w x h
    // logical pixels, as ink; each logical pixel goes where `map` puts it.
    static Ink Reference(const Draw &draw, LONG w, LONG h, const RECTL &win,
                         const std::function<POINT(LONG, LONG)> &map)
    {
        Ink ink(win.left, win.top, win.right, win.bottom);
        HDC hdc = CreateCompatibleDC(nullptr);
        EXPECT_NE(hdc, nullptr);
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void *pv = nullptr;
        HBITMAP hbm = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
        EXPECT_NE(hbm, nullptr);
        if (hbm == nullptr || pv == nullptr) {
            DeleteDC(hdc);
            return ink;
        }
        memset(pv, 0xFF, (size_t)w * h * 4);
        HGDIOBJ old = SelectObject(hdc, hbm);
        draw(hdc);
        const uint32_t *p = static_cast<const uint32_t *>(pv);
        for (LONG y = 0; y < h; y++)
            for (LONG x = 0; x < w; x++) {
                uint32_t v = p[(size_t)y * w + x] & 0xFFFFFF;
                if (v != 0xFFFFFF) {
                    POINT pt = map(x, y);
                    ink.Set(pt.x, pt.y);
                }
            }
        SelectObject(hdc, old);
        DeleteObject(hbm);
        DeleteDC(hdc);
        return ink;
    }
};

// A rendered page and the ink on it.
class Picture : public PagePicture {
public:
    using PagePicture::PagePicture;

    Ink Inked(const RECTL &win)
    {
        Ink ink(win.left, win.top, win.right, win.bottom);
        for (LONG y = win.top; y < win.bottom; y++)
            for (LONG x = win.left; x < win.right; x++) {
                const uint8_t *p = Pixel(x, y);
                if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                    ink.Set(x, y);
            }
        return ink;
    }
};

HFONT MakeFont(int height, const char16_t *face, int weight = FW_NORMAL, int escapement = 0)
{
    return CreateFontW(-height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

void Line(HDC hdc, HFONT font, COLORREF colour, int x, int y, const std::u16string &text, bool black)
{
    HGDIOBJ old = SelectObject(hdc, font);
    SetTextColor(hdc, black ? RGB(0, 0, 0) : colour);
    EXPECT_TRUE(TextOutW(hdc, x, y, text.data(), (int)text.size()));
    SelectObject(hdc, old);
}

// The text page: proportional and monospaced text in several sizes and
// colours, bold text, a run clipped on both sides and one clipped in its
// middle rows, glyph runs without characters.
struct TextPage {
    HFONT sans[3], mono[2], bold;
    bool black = false; // every line in black
    TextPage()
    {
        sans[0] = MakeFont(30, u"DejaVu Sans");
        sans[1] = MakeFont(70, u"DejaVu Sans");
        sans[2] = MakeFont(160, u"DejaVu Sans");
        mono[0] = MakeFont(40, u"Courier New");
        mono[1] = MakeFont(90, u"DejaVu Sans Mono");
        bold = MakeFont(60, u"DejaVu Sans", FW_BOLD);
    }
    TextPage(const TextPage &) = delete;
    TextPage &operator=(const TextPage &) = delete;
    ~TextPage()
    {
        for (HFONT f : {sans[0], sans[1], sans[2], mono[0], mono[1], bold})
            DeleteObject(f);
    }
    void operator()(HDC hdc) const
    {
        SetBkMode(hdc, TRANSPARENT);
        SetTextAlign(hdc, TA_TOP | TA_LEFT);
        Line(hdc, sans[0], RGB(0, 0, 0), 60, 40, u"The quick brown fox jumps over the lazy dog, 0123456789.", black);
        Line(hdc, sans[1], RGB(200, 0, 0), 60, 100, u"Proportional text in red", black);
        Line(hdc, sans[2], RGB(0, 0, 200), 60, 200, u"Big Qgjy", black);
        Line(hdc, mono[0], RGB(0, 128, 0), 60, 420, u"Monospaced: for (i = 0; i < 10; i++)", black);
        Line(hdc, mono[1], RGB(0, 0, 0), 60, 480, u"MONO 42", black);
        Line(hdc, bold, RGB(128, 0, 128), 60, 600, u"Bold and repeated: aaaa bbbb", black);
        HGDIOBJ old = SelectObject(hdc, sans[1]);
        SetTextColor(hdc, RGB(0, 0, 0));
        RECT both = {130, 700, 900, 800};
        EXPECT_TRUE(ExtTextOutW(hdc, 60, 700, ETO_CLIPPED, &both, u"Clipped on both sides", 21, nullptr));
        RECT rows = {60, 850, 1600, 880};
        EXPECT_TRUE(ExtTextOutW(hdc, 60, 820, ETO_CLIPPED, &rows, u"Only a few rows of this", 23, nullptr));
        SelectObject(hdc, old);
        old = SelectObject(hdc, mono[1]);
        RECT mid = {300, 950, 700, 1100};
        EXPECT_TRUE(ExtTextOutW(hdc, 60, 950, ETO_CLIPPED, &mid, u"Fixed pitch cut", 15, nullptr));
        SelectObject(hdc, old);
    }
};

const LONG kWinW = 1700, kWinH = 1150;

} // namespace

TEST_F(TextE2ETest, TextPagesAgainstTheEngine)
{
    struct Case {
        const char *name;
        bool landscape;
        ULONG batch;
        WORD renderMode;
    } cases[] = {{"portrait", false, 0, 0},
                 {"landscape", true, 0, 0},
                 {"portrait, batches of 5", false, 5, 0},
                 {"landscape, host rendered", true, 0, RENDERMODE_HOST1BIT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextPage text;
        // Screened colours leave holes in the ink; the host page prints black.
        text.black = c.renderMode != 0;
        Draw page = [&text](HDC hdc) { text(hdc); };
        DriverDevMode dm = TestMachine::DefaultDevmode();
        dm.dmPublic.dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        dm.dmPrivate.renderMode = c.renderMode;
        EngEmu_SetStringBatch(c.batch);
        std::vector<veza::Page> pages = Print(dm, {page});
        EngEmu_SetStringBatch(0);
        ASSERT_EQ(pages.size(), 1u);
        Picture pic(pages[0]);
        ASSERT_TRUE(pic.Ok());
        // Logical (x, y) lies at sheet (4927 - y, x) on the landscape page.
        auto map = [&](LONG x, LONG y) { return c.landscape ? POINT{4927 - y, x} : POINT{x, y}; };
        RECTL win = c.landscape ? RECTL{4928 - kWinH, 0, 4928, kWinW} : RECTL{0, 0, kWinW, kWinH};
        Ink ref = Reference(page, kWinW, kWinH, win, map);
        Ink got = pic.Inked(win);
        EXPECT_GT(ref.Count(), 20000u);
        Compared cmp = Compare(got, ref);
        EXPECT_EQ(cmp.beyond, 0u) << cmp.where;
        EXPECT_EQ(cmp.exact, 0u);
        if (c.renderMode != 0)
            continue;
        // Glyphs placed as downloaded glyphs, each sent once.
        const veza::PageDrawing &d = pic.Drawing();
        size_t placed = 0;
        for (const veza::DrawOp &op : d.ops)
            placed += op.kind == veza::DrawOp::Glyph;
        EXPECT_GT(placed, 150u);
        std::set<std::pair<int, int>> sent;
        for (const veza::GlyphBitmap &g : d.glyphs)
            EXPECT_TRUE(sent.insert({g.set, g.code}).second) << g.set << " " << g.code;
        EXPECT_LT(d.glyphs.size(), placed * 2 / 3);
        // The colours: a pixel of the red line is red, one of the blue line blue.
        POINT red = map(60 + 10, 100 + 40), blue = map(60 + 25, 200 + 90);
        bool redSeen = false, blueSeen = false;
        for (int dy = -10; dy <= 10; dy++)
            for (int dx = -10; dx <= 10; dx++) {
                const uint8_t *p = pic.Pixel(red.x + dx, red.y + dy);
                redSeen |= p[0] > 150 && p[1] < 80 && p[2] < 80;
                const uint8_t *q = pic.Pixel(blue.x + dx, blue.y + dy);
                blueSeen |= q[2] > 150 && q[0] < 80 && q[1] < 80;
            }
        EXPECT_TRUE(redSeen);
        EXPECT_TRUE(blueSeen);
    }
}

TEST_F(TextE2ETest, TurnedTextCutByItsClipKeepsEveryVisiblePart)
{
    // Text turned by 180 degrees runs to the left of its origins, so a
    // glyph whose origin lies right of a clip edge may still show left of
    // it. Clip edges cut the line at fourteen places, and a 4-up logical
    // page's right edge cuts a line that runs past it. (Every clip keeps
    // clear of the line's ends, where ink reaches beyond the string's
    // background box, to which clipped runs are cut.)
    HFONT turned = MakeFont(70, u"DejaVu Sans", FW_NORMAL, 1800);
    const std::u16string text = u"Upside down HOMEWORK";
    const LONG kLines = 14, kCellWidth = 2464, kWinBottom = 80 + kLines * 90 + 200;
    Draw page = [&](HDC hdc) {
        SetBkMode(hdc, TRANSPARENT);
        SetTextAlign(hdc, TA_TOP | TA_LEFT);
        SetTextColor(hdc, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(hdc, turned);
        for (LONG i = 0; i < kLines; i++) {
            // The line reaches from x = 1300 left to about 400; each clip
            // ends at another place inside it.
            LONG y = 80 + i * 90;
            RECT clip = {i % 2 ? 560 + 40 * i : 460, y - 90, 560 + 53 * i, y + 10};
            EXPECT_TRUE(ExtTextOutW(hdc, 1300, y, ETO_CLIPPED, &clip, text.data(), (int)text.size(), nullptr));
        }
        // Past the logical page's right edge of a 4-up sheet.
        LONG y = kWinBottom - 40;
        RECT clip = {kCellWidth - 700, y - 90, kCellWidth + 1000, y + 10};
        EXPECT_TRUE(ExtTextOutW(hdc, kCellWidth + 20, y, ETO_CLIPPED, &clip, text.data(), (int)text.size(), nullptr));
        SelectObject(hdc, old);
    };
    for (bool fourUp : {false, true}) {
        SCOPED_TRACE(fourUp ? "4-up" : "1-up");
        DriverDevMode dm = TestMachine::DefaultDevmode();
        if (fourUp)
            dm.dmPrivate.pagesPerSheet = 4;
        std::vector<veza::Page> pages = Print(dm, {page});
        ASSERT_EQ(pages.size(), 1u);
        Picture pic(pages[0]);
        ASSERT_TRUE(pic.Ok());
        // The first cell of a 4-up sheet lies at the sheet's top left, and
        // keeps the logical page's pixels.
        RECTL win = {0, 0, kCellWidth, kWinBottom};
        auto map = [](LONG x, LONG y) { return POINT{x, y}; };
        Ink ref = Reference(page, fourUp ? kCellWidth : kCellWidth + 1000, kWinBottom, win, map);
        Ink got = pic.Inked(win);
        EXPECT_GT(ref.Count(), 20000u);
        Compared cmp = Compare(got, ref);
        EXPECT_EQ(cmp.beyond, 0u) << cmp.where;
        EXPECT_EQ(cmp.exact, 0u);
    }
    DeleteObject(turned);
}
