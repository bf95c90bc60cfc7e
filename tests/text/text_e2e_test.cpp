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

// The inked pixels of a picture of the engine's.
size_t InkOf(const std::vector<uint8_t> &rgb)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += (rgb[i] & rgb[i + 1] & rgb[i + 2]) != 255;
    return n;
}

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
        PagePicture pic(pages[0]);
        ASSERT_TRUE(pic.Ok());
        // Logical (x, y) lies at sheet (4927 - y, x) on the landscape page.
        auto map = [&](LONG x, LONG y) { return c.landscape ? POINT{4927 - y, x} : POINT{x, y}; };
        std::vector<uint8_t> ref = DrawnByEngine({page}, kWinW, kWinH)[0];
        EXPECT_GT(InkOf(ref), 20000u);
        ClassDifference diff = CompareWithEngine(pic, ref, kWinW, kWinH, map, true, PixelClasses::Ink);
        EXPECT_EQ(diff.pixels, 0u) << diff.where;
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
        PagePicture pic(pages[0]);
        ASSERT_TRUE(pic.Ok());
        // The first cell of a 4-up sheet lies at the sheet's top left, and
        // keeps the logical page's pixels.
        auto map = [](LONG x, LONG y) { return POINT{x, y}; };
        std::vector<uint8_t> ref = DrawnByEngine({page}, kCellWidth, kWinBottom)[0];
        EXPECT_GT(InkOf(ref), 20000u);
        ClassDifference d = CompareWithEngine(pic, ref, kCellWidth, kWinBottom, map, true, PixelClasses::Ink);
        EXPECT_EQ(d.pixels, 0u) << d.where;
    }
    DeleteObject(turned);
}

TEST_F(TextE2ETest, TextUnderClipsAsTheEngineDrawsIt)
{
    // One job whose pages cut text by clips, in every drawing setting, each
    // page compared with the engine's own drawing of the same calls: a
    // region with a hole on every line, a region of two rectangles apart
    // (kept for the next page, which draws under it without selecting it),
    // and runs cut by ETO_CLIPPED whose ink reaches past the string's
    // background box: a "j" whose tail lies left of the origin, an italic
    // last glyph, glyphs whose widths step forward and back.
    HFONT bold = Keep(MakeFont(90, u"DejaVu Sans", FW_BOLD));
    HFONT sans = Keep(MakeFont(60, u"DejaVu Sans"));
    HFONT italic = Keep(CreateFontW(-90, 0, 0, 0, FW_NORMAL, TRUE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"DejaVu Sans"));
    auto lines = [](HDC hdc, HFONT font, const std::u16string &text) {
        SetBkMode(hdc, TRANSPARENT);
        SetTextAlign(hdc, TA_TOP | TA_LEFT);
        SetTextColor(hdc, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(hdc, font);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(TextOutW(hdc, 40 + 37 * i, 60 + 230 * i, text.data(), (int)text.size()));
        SelectObject(hdc, old);
    };
    auto clipped = [](HDC hdc, HFONT font, int x, int y, const RECT &clip, const std::u16string &text,
                      const INT *dx = nullptr) {
        HGDIOBJ old = SelectObject(hdc, font);
        EXPECT_TRUE(ExtTextOutW(hdc, x, y, ETO_CLIPPED, &clip, text.data(), (UINT)text.size(), dx));
        SelectObject(hdc, old);
    };
    std::vector<Draw> pages = {
        [&](HDC hdc) {
            // A rectangle with a hole of 400 x 190 on each of three lines.
            HRGN rgn = CreateRectRgn(20, 20, 1380, 780);
            for (int i = 0; i < 3; i++) {
                HRGN hole = CreateRectRgn(300 + 90 * i, 40 + 230 * i, 700 + 90 * i, 230 + 230 * i);
                CombineRgn(rgn, rgn, hole, RGN_DIFF);
                DeleteObject(hole);
            }
            SelectClipRgn(hdc, rgn);
            DeleteObject(rgn);
            lines(hdc, bold, u"Holes cut in bold WWW");
            SelectClipRgn(hdc, nullptr);
        },
        [&](HDC hdc) {
            HRGN rgn = CreateRectRgn(60, 20, 560, 780);
            HRGN right = CreateRectRgn(800, 190, 1300, 700);
            CombineRgn(rgn, rgn, right, RGN_OR);
            DeleteObject(right);
            SelectClipRgn(hdc, rgn);
            DeleteObject(rgn);
            lines(hdc, bold, u"Two rectangles apart");
        },
        [&](HDC hdc) {
            // The clip of the page before, and ETO_CLIPPED within it.
            lines(hdc, sans, u"Still cut by the region jjj");
            clipped(hdc, bold, 600, 30, RECT{450, 0, 1000, 130}, u"jig jag");
            SelectClipRgn(hdc, nullptr);
        },
        [&](HDC hdc) {
            // Each run cut by its clip's top edge.
            SetBkMode(hdc, TRANSPARENT);
            SetTextAlign(hdc, TA_TOP | TA_LEFT);
            for (int i = 0; i < 2; i++)
                clipped(hdc, bold, 200, 40 + 110 * i, RECT{100, 20 + 110 * i, 1300, 130 + 110 * i}, u"jjjj j j");
            clipped(hdc, italic, 200, 260, RECT{100, 280, 1300, 380}, u"Italic fff");
            clipped(hdc, italic, 200, 400, RECT{100, 420, 1300, 520}, u"Leaning Wf");
            const INT steps[] = {120, -60, 120, -200, 300, -100, 150, 90, -250, 60};
            clipped(hdc, bold, 500, 560, RECT{60, 580, 1300, 700}, u"ABCDEFGHIJ", steps);
        },
    };
    for (const SheetSetting &setting : DrawingSettings()) {
        SCOPED_TRACE(setting.name);
        std::vector<ClassDifference> d = InkAgainstEngine(machine, setting, pages, 1400, 800);
        for (size_t i = 0; i < d.size(); i++)
            EXPECT_EQ(d[i].pixels, 0u) << "page " << i + 1 << ": " << d[i].where;
    }
}
