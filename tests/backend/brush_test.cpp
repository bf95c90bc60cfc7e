// Brush commands: ROP3 records, device colours of solid brushes, patterns
// downloaded from the brush records and the halftone cells, pattern slots,
// their reuse and the pattern reset.
#include "backend_fixture.h"

namespace {

// Rows of a 32 x 32 pattern from a 4-byte row function.
template <typename F> void FillPattern(uint8_t pattern[128], F row)
{
    for (int r = 0; r < 32; r++)
        for (int i = 0; i < 4; i++)
            pattern[4 * r + i] = row(r, i);
}

const uint8_t kWhiteRgb[3] = {0xFF, 0xFF, 0xFF};

uint32_t Rgb(const uint8_t c[3]) { return c[0] | c[1] << 8 | c[2] << 16; }

bool CellBit(int level, int x, int y)
{
    return (HalftoneCells.abCell[level][4 * y + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

TEST(HalftoneCellsTest, CellsFollowTheThresholdMatrix)
{
    // Dots of the 8 x 8 tile, by level: none up to 2, the two centres at 3,
    // one more every 4 levels, all from 251.
    for (int level = 0; level < 256; level++) {
        SCOPED_TRACE(level);
        int expectedDots = level < 3 ? 0 : level >= 251 ? 64 : (level - 3) / 4 + 2;
        int dots = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                dots += CellBit(level, x, y);
        EXPECT_EQ(dots, expectedDots);
        // The tile repeats over the 32 x 32 cell.
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                ASSERT_EQ(CellBit(level, x, y), CellBit(level, x % 8, y % 8));
        // Every cell holds the dots of the cells below it.
        for (int i = 0; level > 0 && i < 128; i++) {
            ASSERT_EQ(HalftoneCells.abCell[level][i] & HalftoneCells.abCell[level - 1][i],
                      HalftoneCells.abCell[level - 1][i]);
        }
    }
    EXPECT_TRUE(CellBit(3, 2, 1) && CellBit(3, 6, 5));
    EXPECT_FALSE(CellBit(250, 0, 7));
    EXPECT_TRUE(CellBit(247, 4, 3) && !CellBit(246, 4, 3));
}

TEST(PatternPlaneTest, SpreadWidensBytesTwoAndThree)
{
    uint8_t brush[128], plane[128];
    // Row bytes 00 00 A5 0F: set bits take the full foreground cell.
    FillPattern(brush, [](int, int i) { return (uint8_t)(i == 2 ? 0xA5 : i == 3 ? 0x0F : 0x00); });
    Dlc_MakePatternPlane(plane, brush, HalftoneCells.abCell[255], HalftoneCells.abCell[0], TRUE);
    for (int r = 0; r < 32; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(plane[4 * r + 0], 0x33); // low nibble 5 of A5
        EXPECT_EQ(plane[4 * r + 1], 0xCC); // high nibble A
        EXPECT_EQ(plane[4 * r + 2], 0xFF); // low nibble F of 0F
        EXPECT_EQ(plane[4 * r + 3], 0x00);
    }
    // Without the spread the brush picks between the two cells bit by bit.
    Dlc_MakePatternPlane(plane, brush, HalftoneCells.abCell[255], HalftoneCells.abCell[3], FALSE);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool set = (brush[4 * y + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ((plane[4 * y + x / 8] >> (7 - x % 8)) & 1, set ? 1 : CellBit(3, x, y));
        }
}

TEST_F(BackendTest, SolidBrushRecords)
{
    const uint32_t black = DeviceColor(0);
    struct Case {
        const char *name;
        std::vector<BandCommand> band0;
        Records expected; // band 0 behind the page reset, band end included
    };
    const Case cases[] = {
        {"ROP3 0xFF after the reset is sent again",
         {PageWriter::Color(0, 0xFF)},
         {{0x11, 0xFF}, Cat({{0xF8, 0xFF}, Le32(black)}), {0x1E}}},
        {"one ROP3 record for two brushes, a colour record each",
         {PageWriter::Color(0x0000FF), PageWriter::Color(0x00FF00)},
         {{0x11, 0xE2}, Cat({{0xF8, 0xFF}, Le32(DeviceColor(0x0000FF))}),
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0x00FF00))}), {0x1E}}},
        {"colour 0 after XOR runs is all inks, unconverted",
         {PageWriter::Color(0, 0xE2, 0xFF)},
         {{0x11, 0xE2}, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x1E}}},
        {"ROP3 0x22 converts black",
         {PageWriter::Color(0x00FFFFFF, 0x22)},
         {{0x11, 0x22}, Cat({{0xF8, 0xFF}, Le32(black)}), {0x1E}}},
        {"ROP3 0x2E converts the complement",
         {PageWriter::Color(0x000000FF, 0x2E), PageWriter::Color(0x000000FF, 0x2A),
          PageWriter::Color(0x000000FF, 0xAE)},
         {{0x11, 0x2E}, Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFF00))}), {0x11, 0x2A},
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFF00))}), {0x11, 0xAE},
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFF00))}), {0x1E}}},
        {"black after XOR runs goes out as white under 0x2E, 0x2A and 0xAE",
         {PageWriter::Color(0, 0x2E, 0xFF), PageWriter::Color(0, 0x2A, 0xFF), PageWriter::Color(0, 0xAE, 0xFF)},
         {{0x11, 0x2E}, Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFFFF))}), {0x11, 0x2A},
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFFFF))}), {0x11, 0xAE},
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0xFFFFFFFF))}), {0x1E}}},
        {"brush types 1 and 10 are solid colours of their low 24 bits",
         {PageWriter::Color(0x01000080), PageWriter::Color(0x0A00FF00)},
         {{0x11, 0xE2}, Cat({{0xF8, 0xFF}, Le32(DeviceColor(0x000080))}),
          Cat({{0xF8, 0xFF}, Le32(DeviceColor(0x00FF00))}), {0x1E}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter w(3);
        for (const BandCommand &cmd : c.band0)
            w.AddCommand(0, cmd);
        // Every band sends its ROP3 again.
        w.AddCommand(1, PageWriter::Color(0, 0xE2));
        std::vector<veza::Page> pages = Pages(PrintPage(w));
        ASSERT_EQ(pages.size(), 1u);
        Records recs = BandRecords(pages[0]);
        Records expected = {{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x11, 0xFF}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.insert(expected.end(), {{0x11, 0xE2}, Cat({{0xF8, 0xFF}, Le32(black)}), {0x1E}, {0x1E}});
        EXPECT_EQ(recs, expected);
    }
    // The converter gives distinct colours for what the cases tell apart.
    EXPECT_NE(DeviceColor(0xFFFFFF00), DeviceColor(0x000000FF));
    EXPECT_NE(black, DeviceColor(0x00FFFFFF));
    EXPECT_NE(DeviceColor(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(BackendTest, PatternBrushesDownloadOncePerPage)
{
    const uint32_t black = DeviceColor(0), white = DeviceColor(Rgb(kWhiteRgb));
    // Planes of pure inks are the brush bits or nothing.
    for (int k = 0; k < 4; k++) {
        ASSERT_TRUE(((black >> 8 * k) & 0xFF) == 0 || ((black >> 8 * k) & 0xFF) == 0xFF);
        ASSERT_EQ((white >> 8 * k) & 0xFF, 0u);
    }
    uint8_t checker[128], stripes[128];
    FillPattern(checker, [](int r, int) { return (uint8_t)(r % 2 ? 0x55 : 0xAA); });
    FillPattern(stripes, [](int r, int i) { return (uint8_t)(i == 2 ? 0xA5 : i == 3 ? 0x0F : 0x00); });

    PageWriter w(3);
    w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, Rgb(kWhiteRgb), checker));  // brush 1
    w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, Rgb(kWhiteRgb), stripes));  // brush 2 (hatch)
    w.AddCommand(0, Pattern(1));
    w.AddCommand(0, PageWriter::Rect(0, 0, 0, 10));
    w.AddCommand(0, Pattern(2, 0xE2, 0xFF, BRUSHREF_HATCH));
    w.AddCommand(1, Pattern(1));
    w.AddCommand(1, Pattern(2, 0xE2, 0xFF, BRUSHREF_HATCH));
    std::vector<veza::Page> pages = Pages(PrintPages({&w, &w}));
    ASSERT_EQ(pages.size(), 2u);

    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        Records recs = BandRecords(pages[p]);
        // Page reset, band 0: ROP3, 4 planes + select of slot 1, rectangle,
        // 4 planes + select of slot 2; band 1: ROP3 and the two selects only.
        std::vector<uint8_t> ops;
        for (const Bytes_t &r : recs)
            ops.push_back(r[0]);
        EXPECT_EQ(ops, (std::vector<uint8_t>{0xF8, 0x11, 0x11, 0x08, 0x08, 0x08, 0x08, 0x38, 0x74, 0x08, 0x08, 0x08,
                                             0x08, 0x38, 0x1E, 0x11, 0x38, 0x38, 0x1E, 0x1E}));
        EXPECT_EQ(recs[7], Cat({{0x38, 0xFF}, Le16(0x808), Le16(0x809), Le16(0x80A), Le16(0x80B)}));
        EXPECT_EQ(recs[13], Cat({{0x38, 0xFF}, Le16(0x810), Le16(0x811), Le16(0x812), Le16(0x813)}));
        EXPECT_EQ(recs[3].size(), 138u);

        veza::PageDrawing d = Draw(pages[p]);
        ASSERT_EQ(d.brushes.size(), 5u); // page reset, two selects in each band
        const veza::Brush &b1 = d.brushes[1];
        const veza::Brush &b2 = d.brushes[2];
        EXPECT_TRUE(b1.pattern && b2.pattern);
        EXPECT_EQ(b1.slot, 1);
        EXPECT_EQ(b2.slot, 2);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            bool inked = ((black >> 8 * k) & 0xFF) != 0;
            for (int i = 0; i < 128; i++) {
                ASSERT_EQ(b1.planes[k][i], inked ? checker[i] : 0);
                // Foreground 0 with argument 0xFF: the full cell on every
                // plane, spread from bytes 2 and 3 of each row.
                static const uint8_t spread[4] = {0x33, 0xCC, 0xFF, 0x00};
                ASSERT_EQ(b2.planes[k][i], spread[i % 4]);
            }
        }
        EXPECT_EQ(d.patternDownloads, 8);
        EXPECT_EQ(d.patternResets, 0);
        // The rectangle is drawn with brush 1.
        ASSERT_EQ(d.ops.size(), 1u);
        EXPECT_EQ(d.ops[0].brush, 1);
    }
}

namespace {

// Brush n: rows 0-2 hold n in big-endian bits, the rest is clear.
void NumberedPattern(uint32_t n, uint8_t pattern[128])
{
    memset(pattern, 0, 128);
    for (int i = 0; i < 4; i++)
        pattern[i] = (uint8_t)(n >> (24 - 8 * i));
    pattern[4] = 0xFF;
}

} // namespace

TEST_F(BackendTest, PatternSlotsAreSharedBeyond512Brushes)
{
    const uint32_t black = DeviceColor(0);
    int kPlane = -1;
    for (int k = 0; k < 4; k++)
        if (((black >> 8 * k) & 0xFF) == 0xFF)
            kPlane = k;
    ASSERT_GE(kPlane, 0);

    struct Case {
        const char *name;
        std::vector<uint32_t> use; // brush numbers in order of use
        int resets;
        int downloads;             // patterns downloaded (4 planes each)
    };
    std::vector<uint32_t> upTo512, upTo513, upTo600;
    for (uint32_t n = 1; n <= 600; n++) {
        if (n <= 512)
            upTo512.push_back(n);
        if (n <= 513)
            upTo513.push_back(n);
        upTo600.push_back(n);
    }
    upTo512.push_back(1);          // slot 1 still holds brush 1
    upTo600.push_back(1);          // slot 1 now holds brush 513
    upTo600.push_back(600);
    const Case cases[] = {
        {"512 brushes fill the slots, reuse is free", upTo512, 0, 512},
        {"the 513th download resets the patterns", upTo513, 1, 513},
        {"600 brushes in turn, then brush 1 again", upTo600, 1, 601},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter w(3);
        uint8_t pattern[128];
        for (uint32_t n = 1; n <= 600; n++) {
            NumberedPattern(n, pattern);
            w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, Rgb(kWhiteRgb), pattern));
        }
        for (uint32_t n : c.use) {
            w.AddCommand(0, Pattern(n));
            w.AddCommand(0, PageWriter::Rect(0, 0, 0, 1));
        }
        std::vector<veza::Page> pages = Pages(PrintPage(w));
        ASSERT_EQ(pages.size(), 1u);
        veza::PageDrawing d = Draw(pages[0]);
        EXPECT_EQ(d.patternResets, c.resets);
        EXPECT_EQ(d.patternDownloads, 4 * c.downloads);
        ASSERT_EQ(d.ops.size(), c.use.size());
        for (size_t i = 0; i < c.use.size(); i++) {
            const veza::Brush &b = d.brushes[d.ops[i].brush];
            NumberedPattern(c.use[i], pattern);
            ASSERT_TRUE(b.pattern) << i;
            ASSERT_EQ(b.slot, (int)((c.use[i] - 1) % 512 + 1)) << i;
            ASSERT_EQ(memcmp(b.planes[kPlane], pattern, 128), 0) << "use " << i << " of brush " << c.use[i];
        }
        // The reset comes right before the 513th download.
        if (c.resets == 1) {
            Records recs = BandRecords(pages[0]);
            size_t planes = 0, resetAt = 0;
            for (size_t i = 0; i < recs.size(); i++) {
                if (recs[i][0] == 0x08)
                    planes++;
                if (recs[i][0] == 0x09) {
                    resetAt = planes;
                    EXPECT_EQ(recs[i], (Bytes_t{0x09, 0x00, 0x60}));
                }
            }
            EXPECT_EQ(resetAt, 512u * 4);
        }
    }
}

// A hatch on a transparent background whose mix keeps the page under
// neither pen (R2_COPYPEN of blue lines) goes out in two passes: a mask of
// its lines (black on white, under R2_MASKPEN) in the slot at the other end
// of the range, then its lines on black under R2_MERGEPEN. When the second
// download discards every pattern, the mask is sent again; a brush whose
// slot the mask took is sent again when it is used.
TEST_F(BackendTest, TransparentHatchPassesKeepTheirPatterns)
{
    const uint32_t black = DeviceColor(0), blue = DeviceColor(0xFF0000);
    int kPlane = -1;
    for (int k = 0; k < 4; k++)
        if (((black >> 8 * k) & 0xFF) == 0xFF)
            kPlane = k;
    ASSERT_GE(kPlane, 0);
    uint8_t pattern[128], lines[128];
    FillPattern(lines, [](int r, int i) { return (uint8_t)(i == r / 8 ? 0x80 >> (r % 8) : 0); });
    PageWriter w(3);
    for (uint32_t n = 1; n <= 511; n++) {
        NumberedPattern(n, pattern);
        w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, Rgb(kWhiteRgb), pattern));
        w.AddCommand(0, Pattern(n));
        w.AddCommand(0, PageWriter::Rect(0, 0, 0, 1));
    }
    w.AddPayload(PAGEFILE_OBJ, BrushBytes(0xFF0000, 0x808080, lines)); // brush 512
    w.AddCommand(0, Pattern(512, 0xE2, COLORARG_TRANSPARENT, BRUSHREF_HATCH));
    w.AddCommand(0, PageWriter::Rect(0, 0, 0, 32));
    w.AddCommand(0, Pattern(1));
    w.AddCommand(0, PageWriter::Rect(0, 0, 0, 1));
    std::vector<veza::Page> pages = Pages(PrintPage(w));
    ASSERT_EQ(pages.size(), 1u);
    veza::PageDrawing d = Draw(pages[0]);
    EXPECT_EQ(d.patternResets, 1);
    // 511 brushes, the mask, the lines, the mask again, brush 1 again.
    EXPECT_EQ(d.patternDownloads, 4 * 515);
    ASSERT_EQ(d.ops.size(), 511u + 2u + 1u);
    const veza::DrawOp &mask = d.ops[511], &drawn = d.ops[512];
    EXPECT_EQ(mask.rop, 0xA2);
    EXPECT_EQ(drawn.rop, 0xEA);
    const veza::Brush &bm = d.brushes[mask.brush], &bl = d.brushes[drawn.brush];
    EXPECT_EQ(bm.slot, 1);
    EXPECT_EQ(bl.slot, 512);
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 128; i++) {
            // The mask: black lines, no ink elsewhere.
            ASSERT_EQ(bm.planes[k][i], k == kPlane ? lines[i] : 0) << k << " " << i;
            // The lines in blue, full black elsewhere.
            uint8_t blueBits = ((blue >> 8 * k) & 0xFF) != 0 ? lines[i] : 0;
            ASSERT_EQ(bl.planes[k][i], (uint8_t)(blueBits | (k == kPlane ? ~lines[i] : 0))) << k << " " << i;
        }
    }
    // Brush 1 in its own slot again.
    const veza::Brush &b1 = d.brushes[d.ops[513].brush];
    NumberedPattern(1, pattern);
    EXPECT_EQ(b1.slot, 1);
    EXPECT_EQ(memcmp(b1.planes[kPlane], pattern, 128), 0);
}
