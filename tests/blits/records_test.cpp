// Unscaled copies: image records of every source format and row order, the
// pieces cut at band borders, the colours of 16-bit, paletted and two-colour
// sources, clipping, landscape pages and sources that do not fit.
#include <functional>

#include "blit_fixture.h"

namespace {

// A colour for every source position, distinct in each of its channels.
ULONG Pattern24(LONG x, LONG y) { return Rgb((x * 37 + y) & 0xFF, (y * 11) & 0xFF, (x * 5 + y * 3) & 0xFF); }

struct FormatCase {
    const char *name;
    ULONG iFormat;
    ULONG xlateKind;
    std::vector<ULONG> table;
    std::function<ULONG(LONG, LONG)> raw;     // pixel value in the bitmap
    std::function<ULONG(ULONG)> shown;        // device colour a value shows
};

ULONG Swap(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

std::vector<FormatCase> FormatCases()
{
    std::vector<ULONG> palette256(256);
    for (ULONG i = 0; i < 256; i++)
        palette256[i] = Rgb(i, 255 - i, (i * 7) & 0xFF);
    return {
        {"24 bpp", BMF_24BPP, ENGEMU_XLATE_IDENTITY, {}, Pattern24, [](ULONG v) { return v; }},
        {"24 bpp red and blue exchanged", BMF_24BPP, ENGEMU_XLATE_SWAPRB, {}, Pattern24, Swap},
        {"16 bpp 5-5-5", BMF_16BPP, ENGEMU_XLATE_BITFIELDS, {0x7C00, 0x03E0, 0x001F},
         [](LONG x, LONG y) { return (ULONG)((x * 977 + y * 131) & 0x7FFF); },
         [](ULONG v) { return Rgb((v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xF8); }},
        {"16 bpp 5-6-5", BMF_16BPP, ENGEMU_XLATE_BITFIELDS, {0xF800, 0x07E0, 0x001F},
         [](LONG x, LONG y) { return (ULONG)((x * 977 + y * 131) & 0xFFFF); },
         [](ULONG v) { return Rgb((v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8); }},
        {"8 bpp", BMF_8BPP, ENGEMU_XLATE_TABLE, palette256, [](LONG x, LONG y) { return (ULONG)((x + 3 * y) & 0xFF); },
         [palette256](ULONG v) { return palette256[v]; }},
        {"1 bpp", BMF_1BPP, ENGEMU_XLATE_TABLE, {Rgb(0x10, 0x20, 0x30), Rgb(0xF0, 0xE0, 0xD0)},
         [](LONG x, LONG y) { return (ULONG)(((x / 3) ^ (y / 2)) & 1); },
         [](ULONG v) { return v ? Rgb(0xF0, 0xE0, 0xD0) : Rgb(0x10, 0x20, 0x30); }},
    };
}

} // namespace

TEST_F(BlitTest, CopiesOfEveryFormatAndRowOrder)
{
    // 30 x 280 pixels of a 37 x 300 source from (3, 5), placed at (100, 200):
    // 56 rows in band 0, 224 in band 1.
    for (const FormatCase &fc : FormatCases()) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(std::string(fc.name) + (topDown ? " top-down" : " bottom-up"));
            Begin();
            SURFOBJ *src = Bitmap(fc.iFormat, 37, 300, topDown, fc.raw, true);
            ASSERT_TRUE(CopyBits(src, Xlate(fc.xlateKind, fc.table), RECTL{100, 200, 130, 480}, POINTL{3, 5}));
            Sheet s = Finish();
            ASSERT_EQ(s.pieces.size(), 2u);
            bool mono = fc.iFormat == BMF_1BPP;
            const int heights[2] = {56, 224};
            for (int k = 0; k < 2; k++) {
                const Piece &p = s.pieces[k];
                EXPECT_EQ(p.band, k);
                EXPECT_EQ(p.type, mono ? BITBLT_TYPE_MONO : BITBLT_TYPE_RGB);
                EXPECT_EQ(p.rop, 0xCC);
                EXPECT_EQ(p.cmdX, 30); // the width, not the position
                EXPECT_EQ(p.h.wX, 100);
                EXPECT_EQ(p.h.wY, k == 0 ? 200 : 0);
                EXPECT_EQ(p.h.wWidth, 30);
                EXPECT_EQ(p.h.wColumns, 30);
                EXPECT_EQ(p.h.wHeight, heights[k]);
                EXPECT_EQ(p.h.wRows, heights[k]);
                EXPECT_EQ(p.h.fXStep, 1.0f);
                EXPECT_EQ(p.h.fYStep, 1.0f);
                EXPECT_EQ(p.h.fXStart, 0.0f);
                EXPECT_EQ(p.h.fYStart, 0.0f);
                EXPECT_EQ(p.h.wColorClass, 0);
                EXPECT_EQ(p.h.wColorFlag, mono ? 0 : 1);
                EXPECT_EQ(p.h.dwSize, 44 + p.RowBytes() * heights[k]);
                if (mono) {
                    EXPECT_EQ(p.h.dwColor0, 0x00302010u); // red in the low byte
                    EXPECT_EQ(p.h.dwColor1, 0x00D0E0F0u);
                }
            }
            // Header and rows lie back to back.
            EXPECT_EQ(s.pieces[1].offset, s.pieces[0].offset + s.pieces[0].h.dwSize);
            Canvas c = s.Draw(RECTL{90, 190, 140, 490}, BandHeight());
            EXPECT_EQ(c.covered, 30u * 280u);
            EXPECT_EQ(c.stray, 0u);
            size_t wrong = 0;
            for (LONG y = 0; y < 280; y++)
                for (LONG x = 0; x < 30; x++)
                    wrong += c.At(100 + x, 200 + y) != fc.shown(fc.raw(3 + x, 5 + y));
            EXPECT_EQ(wrong, 0u);
            Page_AbandonJob(pdev);
        }
    }
}

TEST_F(BlitTest, SixteenBitPixelsByLayoutAndSwap)
{
    struct {
        std::vector<ULONG> masks; // translation of the source; empty: red and blue exchanged
        WORD v;
        Bytes stored;             // blue, green, red
    } cases[] = {
        {{0x7C00, 0x03E0, 0x001F}, 0x7C00, {0x00, 0x00, 0xF8}},
        {{0x7C00, 0x03E0, 0x001F}, 0x03E0, {0x00, 0xF8, 0x00}},
        {{0x7C00, 0x03E0, 0x001F}, 0x801F, {0xF8, 0x00, 0x00}}, // the top bit is no colour
        {{0xF800, 0x07E0, 0x001F}, 0xF800, {0x00, 0x00, 0xF8}},
        {{0xF800, 0x07E0, 0x001F}, 0x07E0, {0x00, 0xFC, 0x00}},
        {{0xF800, 0x07E0, 0x001F}, 0x0020, {0x00, 0x04, 0x00}},
        {{}, 0x7C00, {0xF8, 0x00, 0x00}},
    };
    Begin();
    LONG x = 0;
    for (const auto &tc : cases) {
        SURFOBJ *src = Bitmap(BMF_16BPP, 1, 1, true, [&](LONG, LONG) { return (ULONG)tc.v; });
        XLATEOBJ *xlo = tc.masks.empty() ? Xlate(ENGEMU_XLATE_SWAPRB) : Xlate(ENGEMU_XLATE_BITFIELDS, tc.masks);
        ASSERT_TRUE(CopyBits(src, xlo, RECTL{x, 0, x + 1, 1}, POINTL{0, 0}));
        x += 10;
    }
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), std::size(cases));
    for (size_t i = 0; i < s.pieces.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.pieces[i].rows, cases[i].stored);
    }
}

TEST_F(BlitTest, TwoColourRowsStartAtTheFirstPixel)
{
    // 1-bit source 40 pixels wide (5 bytes a row, rows of 8 bytes in memory,
    // the last row at the end of its memory); the copy takes 21 pixels from
    // pixel 3 (and from pixel 8, byte-aligned) of the last rows.
    const BYTE rowBits[5] = {0x5A, 0xC3, 0x0F, 0xF0, 0x99};
    auto bit = [&](LONG x) { return (ULONG)((rowBits[x >> 3] >> (7 - (x & 7))) & 1); };
    for (bool topDown : {true, false}) {
        for (LONG from : {3, 8, 19}) {
            SCOPED_TRACE(std::to_string(from) + (topDown ? " top-down" : " bottom-up"));
            Begin();
            SURFOBJ *src = Bitmap(BMF_1BPP, 40, 6, topDown, [&](LONG x, LONG) { return bit(x); }, true);
            LONG w = std::min<LONG>(21, 40 - from);
            ASSERT_TRUE(CopyBits(src, Xlate(ENGEMU_XLATE_TABLE, {0, 0xFFFFFF}), RECTL{64, 10, 64 + w, 12},
                                 POINTL{from, 4}));
            Sheet s = Finish();
            ASSERT_EQ(s.pieces.size(), 1u);
            const Piece &p = s.pieces[0];
            ASSERT_EQ(p.RowBytes(), (size_t)(w + 15) / 16 * 2);
            for (int r = 0; r < 2; r++)
                for (LONG i = 0; i < (LONG)p.RowBytes() * 8; i++) {
                    // Bits behind the rectangle are the source's as far as its row goes.
                    ULONG want = from + i < 40 ? bit(from + i) : 0;
                    if (from + i >= 40 && i >= w)
                        continue; // past the source row: of no meaning
                    EXPECT_EQ((ULONG)((p.rows[r * p.RowBytes() + i / 8] >> (7 - i % 8)) & 1), want) << i;
                }
            EXPECT_EQ(p.h.dwColor0, 0u);
            EXPECT_EQ(p.h.dwColor1, 0x00FFFFFFu);
            Page_AbandonJob(pdev);
        }
    }
}

TEST_F(BlitTest, PaletteColoursOfShortAndMissingTables)
{
    // An 8-bit source with a table of 16 entries: indexes beyond it go
    // through the translation (which knows no colour for them: white); one
    // without translation shows its indexes as greys; a 1-bit source
    // without a table is black and white.
    std::vector<ULONG> table16(16);
    for (ULONG i = 0; i < 16; i++)
        table16[i] = Rgb(i * 16, 0, 255 - i);
    Begin();
    SURFOBJ *src8 = Bitmap(BMF_8BPP, 32, 1, true, [](LONG x, LONG) { return (ULONG)(x * 7); });
    ASSERT_TRUE(CopyBits(src8, Xlate(ENGEMU_XLATE_TABLE, table16), RECTL{0, 0, 32, 1}, POINTL{0, 0}));
    ASSERT_TRUE(CopyBits(src8, nullptr, RECTL{0, 10, 32, 11}, POINTL{0, 0}));
    SURFOBJ *src1 = Bitmap(BMF_1BPP, 8, 1, true, [](LONG x, LONG) { return (ULONG)(x & 1); });
    ASSERT_TRUE(CopyBits(src1, Xlate(ENGEMU_XLATE_TABLE, {Rgb(1, 2, 3)}), RECTL{0, 20, 8, 21}, POINTL{0, 0}));
    Sheet s = Finish();
    Canvas c = s.Draw(RECTL{0, 0, 32, 21}, BandHeight());
    for (LONG x = 0; x < 32; x++) {
        ULONG i = (ULONG)(x * 7);
        EXPECT_EQ(c.At(x, 0), i < 16 ? table16[i] : 0xFFFFFFu) << x;
        EXPECT_EQ(c.At(x, 10), Rgb(i, i, i)) << x;
    }
    for (LONG x = 0; x < 8; x++)
        EXPECT_EQ(c.At(x, 20), (x & 1) ? 0xFFFFFFu : 0u) << x;
}

TEST_F(BlitTest, TallCopyIsCutAtEveryBand)
{
    // 3000 rows from page row 200 at 600 dpi: 56 rows, eleven bands of 256,
    // then 128 rows; each piece with its colour and image command.
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 4, 3000, false, [](LONG x, LONG y) { return Pattern24(x, y); });
    ASSERT_TRUE(CopyBits(src, nullptr, RECTL{10, 200, 14, 3200}, POINTL{0, 0}));
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 13u);
    EXPECT_EQ(s.Count(BANDCMD_COLOR), 13u);
    for (size_t k = 0; k < s.pieces.size(); k++) {
        EXPECT_EQ(s.pieces[k].band, (int)k);
        EXPECT_EQ(s.pieces[k].h.wHeight, k == 0 ? 56 : k == 12 ? 128 : 256);
        // Each band's image command comes right after its colour command.
        ASSERT_EQ(s.bands[k].size(), 2u);
        EXPECT_EQ(s.bands[k][0].ab[0], BANDCMD_COLOR);
        EXPECT_EQ(s.bands[k][1].ab[0], BANDCMD_IMAGE);
    }
    Canvas c = s.Draw(RECTL{10, 200, 14, 3200}, BandHeight());
    EXPECT_EQ(c.covered, 4u * 3000u);
    EXPECT_EQ(c.At(13, 3199), Pattern24(3, 2999));
}

TEST_F(BlitTest, SourceLimitsAndNegativeStarts)
{
    SURFOBJ *src = nullptr;
    Begin();
    src = Bitmap(BMF_24BPP, 20, 40, true, [](LONG x, LONG y) { return Pattern24(x, y); }, true);
    // A rectangle reaching 5 rows past the bitmap's bottom (DrvBitBlt takes
    // it unscaled: it is no taller than the bitmap): rows down to the last.
    ASSERT_TRUE(Blt(src, nullptr, RECTL{0, 0, 20, 40}, POINTL{0, 5}, 0xCCCC));
    // A target from y = -10 and a source from x = -4: what is on the page
    // and in the bitmap.
    RECTL trg = {50, -10, 70, 20};
    POINTL from = {-4, 0};
    ASSERT_TRUE(Image_BltClipped(pdev, src, nullptr, nullptr, &trg, &from, nullptr, IMAGE_ROP_COPY));
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 2u);
    EXPECT_EQ(s.pieces[0].h.wHeight, 35);
    EXPECT_EQ(s.pieces[1].h.wX, 54);
    EXPECT_EQ(s.pieces[1].h.wY, 0);
    EXPECT_EQ(s.pieces[1].h.wWidth, 16);
    EXPECT_EQ(s.pieces[1].h.wHeight, 20);
    Canvas c = s.Draw(RECTL{0, 0, 80, 50}, BandHeight());
    EXPECT_EQ(c.At(0, 34), Pattern24(0, 39));
    EXPECT_EQ(c.At(0, 35), kNone);
    EXPECT_EQ(c.At(54, 0), Pattern24(0, 10));
    EXPECT_EQ(c.At(69, 19), Pattern24(15, 29));
    EXPECT_EQ(c.At(53, 0), kNone);
}

TEST_F(BlitTest, ClipRectanglesCutTheCopy)
{
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 100, 100, true, [](LONG x, LONG y) { return Pattern24(x, y); });
    RECTL trg = {200, 200, 300, 300};
    // Two rectangles inside, one touching the target's edge only, one apart.
    CLIPOBJ *complex = Clip(DC_COMPLEX, {{150, 210, 220, 220}, {250, 250, 260, 400}, {300, 300, 320, 320},
                                         {400, 400, 410, 410}});
    ASSERT_TRUE(CopyBits(src, nullptr, trg, POINTL{0, 0}, complex));
    // A rectangle clip wholly outside: nothing.
    ASSERT_TRUE(CopyBits(src, nullptr, trg, POINTL{0, 0}, Clip(DC_RECT, {{0, 0, 10, 10}})));
    Sheet s = Finish();
    Canvas c = s.Draw(RECTL{100, 100, 500, 500}, BandHeight());
    EXPECT_EQ(c.covered, 20u * 10u + 10u * 50u);
    EXPECT_EQ(c.At(200, 210), Pattern24(0, 10));
    EXPECT_EQ(c.At(259, 299), Pattern24(59, 99));
    EXPECT_EQ(c.At(199, 210), kNone);

    // A complex clip that gives no rectangle at all fails the copy.
    Begin();
    EXPECT_FALSE(CopyBits(src, nullptr, trg, POINTL{0, 0}, Clip(DC_COMPLEX, {})));
}

TEST_F(BlitTest, LandscapeCopiesAreTurned)
{
    // Records as wide as the copy is tall, with a row for each of its
    // columns; logical (x, y) shows at page (originX - y, originY + x). A
    // copy of 700 columns turns into rows over several bands.
    struct Case {
        const char *name;
        LONG cx, cy;  // source bitmap
        RECTL trg;
        POINTL from;
    };
    const Case cases[] = {
        {"100 x 40 within a band or two", 130, 50, {300, 240, 400, 280}, {25, 7}},
        {"700 x 30 over several bands", 720, 40, {20, 100, 720, 130}, {13, 5}},
    };
    Landscape();
    for (const Case &tc : cases) {
        for (ULONG iFormat : {BMF_24BPP, BMF_1BPP}) {
            SCOPED_TRACE(std::string(tc.name) + (iFormat == BMF_1BPP ? " 1 bpp" : " 24 bpp"));
            Begin();
            auto raw = [&](LONG x, LONG y) {
                return iFormat == BMF_1BPP ? (ULONG)((x * 3 + y) % 5 == 0) : Pattern24(x, y);
            };
            SURFOBJ *src = Bitmap(iFormat, tc.cx, tc.cy, false, raw, true);
            XLATEOBJ *xlo = iFormat == BMF_1BPP ? Xlate(ENGEMU_XLATE_TABLE, {0, 0xFFFFFF}) : nullptr;
            const LONG w = tc.trg.right - tc.trg.left, h = tc.trg.bottom - tc.trg.top;
            ASSERT_TRUE(CopyBits(src, xlo, tc.trg, tc.from));
            Sheet s = Finish();
            size_t rows = 0;
            POINTS corner = {(SHORT)tc.trg.left, (SHORT)(tc.trg.bottom - 1)};
            Page_MapPoint(pdev, &corner);
            for (const Piece &p : s.pieces) {
                EXPECT_EQ(p.h.wWidth, h);
                EXPECT_EQ(p.h.wX, corner.x);
                EXPECT_EQ(p.type, iFormat == BMF_1BPP ? BITBLT_TYPE_MONO : BITBLT_TYPE_RGB);
                rows += p.h.wHeight;
            }
            EXPECT_EQ(rows, (size_t)w);
            EXPECT_GE(s.pieces.size(), (size_t)w / BandHeight());
            Canvas c = s.Draw(RECTL{corner.x - 10, corner.y - 10, corner.x + h + 10, corner.y + w + 10}, BandHeight());
            EXPECT_EQ(c.covered, (size_t)w * h);
            size_t wrong = 0;
            for (LONG y = 0; y < h; y++)
                for (LONG x = 0; x < w; x++) {
                    POINTS pt = {(SHORT)(tc.trg.left + x), (SHORT)(tc.trg.top + y)};
                    Page_MapPoint(pdev, &pt);
                    ULONG v = raw(tc.from.x + x, tc.from.y + y);
                    wrong += c.At(pt.x, pt.y) != (iFormat == BMF_1BPP ? (v ? 0xFFFFFFu : 0u) : v);
                }
            EXPECT_EQ(wrong, 0u);
            Page_AbandonJob(pdev);
        }
    }
}

TEST_F(BlitTest, UnscaledCopiesHoldOneBandOfRowsAtATime)
{
    // A copy many bands tall (or, turned, many bands long) is converted band
    // by band: the driver never holds the whole converted image at once.
    struct Case {
        const char *name;
        bool landscape;
        ULONG iFormat;
    };
    const Case cases[] = {
        {"portrait 24 bpp", false, BMF_24BPP},
        {"portrait 1 bpp", false, BMF_1BPP},
        {"landscape 24 bpp", true, BMF_24BPP},
        {"landscape 1 bpp", true, BMF_1BPP},
    };
    const LONG cx = 1024, cy = 1536;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        if (tc.landscape)
            Landscape();
        Begin();
        SURFOBJ *src = Bitmap(tc.iFormat, cx, cy, true, [](LONG x, LONG y) { return Pattern24(x, y); });
        XLATEOBJ *xlo = tc.iFormat == BMF_1BPP ? Xlate(ENGEMU_XLATE_TABLE, {0, 0xFFFFFF}) : nullptr;
        // A band of converted rows (turned: rows as long as the copy is
        // tall), once as read from the source and once turned, and what the
        // band store keeps of the commands.
        const size_t across = tc.landscape ? cy : cx, along = tc.landscape ? cx : cy;
        const size_t cbRow = tc.iFormat == BMF_1BPP ? (across + 31) / 32 * 4 : across * 3;
        const size_t cbImage = cbRow * along;
        const size_t cbBand = cbRow * BandHeight();
        SIZE_T cbBefore = 0, cbPeak = 0;
        EmuGetMemoryUse(&cbBefore, nullptr);
        EmuResetMemoryPeak();
        ASSERT_TRUE(CopyBits(src, xlo, RECTL{0, 0, cx, cy}, POINTL{0, 0}));
        EmuGetMemoryUse(nullptr, &cbPeak);
        EXPECT_LE(cbPeak - cbBefore, 2 * cbBand + 64 * 1024) << "whole image " << cbImage;
        Sheet s = Finish();
        size_t rows = 0;
        for (const Piece &p : s.pieces)
            rows += p.h.wHeight;
        EXPECT_EQ(rows, along);
        Page_AbandonJob(pdev);
    }
}

TEST_F(BlitTest, FailedAllocationFailsTheCopy)
{
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 64, 64, true, [](LONG x, LONG y) { return Pattern24(x, y); });
    // The colour record first, then the piece's buffer.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 1, 1);
    EXPECT_FALSE(CopyBits(src, nullptr, RECTL{0, 0, 64, 64}, POINTL{0, 0}));
    EmuClearFaults();
    Landscape();
    Page_AbandonJob(pdev);
    Begin();
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 2, 1); // the turned buffer
    EXPECT_FALSE(CopyBits(src, nullptr, RECTL{0, 0, 64, 64}, POINTL{0, 0}));
    EmuClearFaults();
    Sheet s = Finish();
    EXPECT_TRUE(s.pieces.empty());
}
