// The vector writers: pixel chains, rectangles cut at band borders and
// scanline batches, checked as the bytes of the sheet's command and Graph
// files.
#include "drawing_fixture.h"

namespace {

class WritersTest : public DrawingTest {
protected:
    // Default draw state passed to the writers whenever a test gives no other one.
    DrawState st = State();
    void SetUp() override
    {
        // The base SetUp has to run first, since Begin and Solid act on the device it prepares.
        DrawingTest::SetUp();
        Begin();
        Solid(0x000000FF); // red
    }
    void Pixels(const std::vector<std::pair<int, int>> &pts, DWORD brush = 0x0000FF, const DrawState *s = nullptr)
    {
        // Every point must be accepted (return 1); a null state falls back to st, so callers pass
        // a state only to change the mix or background.
        for (auto &p : pts)
            EXPECT_EQ(GX_AddPixel(pdev, (SHORT)p.first, (SHORT)p.second, brush, s ? s : &st), 1);
    }
    // The payload of the only 0x33 command of a sheet, with its command.
    static Bytes ChainOf(const Sheet &s, BandCommand *pc = nullptr)
    {
        // Expects exactly one chain on the sheet; when there is none it returns empty bytes, so
        // the caller's comparison fails instead of reading chains[0].
        auto chains = s.All(BANDCMD_CHAIN);
        EXPECT_EQ(chains.size(), 1u);
        if (chains.empty())
            return Bytes();
        if (pc)
            *pc = chains[0].c;
        return s.Payload(chains[0].c);
    }
};

// The payload opens with the first x as a little-endian word (x = 10 gives 0x0A, 0x00), and the
// command's bY holds the first y modulo 256. A run in one direction shares a code: 27 steps fit in
// the code byte (0x1B), 28 and 29 steps add a count byte after 0x1C, and 256 or 257 steps add a
// count word after 0x1D, as the paired cases check at each border.
TEST_F(WritersTest, PixelChainCodes)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> pts;
        Bytes payload;
    };
    auto east = [](int n) {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < n; i++)
            v.push_back({10 + i, 5});
        return v;
    };
    const Case cases[] = {
        {"one pixel", {{10, 5}}, {0x0A, 0x00}},
        {"two steps east", east(3), {0x0A, 0x00, 0x02}},
        {"jump in direction 3", {{10, 5}, {15, 2}}, {0x0A, 0x00, 0x60, 0x53}},
        {"a run of 29 steps", east(30), {0x0A, 0x00, 0x1C, 0x1D}},
        {"a run of 28 steps", east(29), {0x0A, 0x00, 0x1C, 0x1C}},
        {"a run of 27 steps", east(28), {0x0A, 0x00, 0x1B}},
        {"a run of 257 steps", east(258), {0x0A, 0x00, 0x1D, 0x01, 0x01}},
        {"a run of 256 steps", east(257), {0x0A, 0x00, 0x1D, 0x00, 0x01}},
        {"the same point twice", {{10, 5}, {10, 5}}, {0x0A, 0x00, 0xE0, 0x00}},
        {"every unit direction",
         {{10, 5}, {11, 5}, {10, 5}, {10, 4}, {11, 3}, {10, 2}, {10, 3}, {11, 4}, {10, 5}},
         {0x0A, 0x00, 0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1}},
        {"a direction change starts a new code", {{10, 5}, {11, 5}, {12, 5}, {12, 6}, {12, 7}},
         {0x0A, 0x00, 0x02, 0xA2}},
        {"a jump breaks a run", {{10, 5}, {11, 5}, {13, 5}, {14, 5}}, {0x0A, 0x00, 0x01, 0x00, 0x20, 0x01}},
        {"jump by bytes", {{10, 5}, {210, 105}}, {0x0A, 0x00, 0xDE, 200, 100}},
        {"jump by a u16 and a byte", {{1000, 5}, {10, 6}}, {0xE8, 0x03, 0xFF, 0xDE, 0x03, 0x01}},
        {"jump straight up", {{10, 20}, {10, 5}}, {0x0A, 0x00, 0x40, 0x0F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is drawn on its own page, which NextPage opens at the end of the loop, so
        // ChainOf finds one chain per sheet.
        Pixels(c.pts);
        Sheet s = Finish();
        BandCommand cmd;
        Bytes payload = ChainOf(s, &cmd);
        EXPECT_EQ(payload, c.payload);
        EXPECT_EQ(cmd.graph.bY, c.pts[0].second % 256);
        // wLength counts every payload byte, the two of the starting x included.
        EXPECT_EQ(cmd.graph.wLength, c.payload.size());
        // A colour command of the chain's colour comes first.
        auto all = s.All();
        ASSERT_GE(all.size(), 2u);
        // The SetUp colour under the default state gives ROP 0xE2; by the layout checked in
        // MixRopTable that is mix 13, R2_COPYPEN.
        EXPECT_EQ(all[0].code(), BANDCMD_COLOR);
        EXPECT_EQ(all[0].c.color.bRop3, 0xE2);
        EXPECT_EQ(all[0].c.color.dwColor, 0x0000FFu);
        NextPage();
    }
}

// A pixel list closes when the colour or mix changes, when a pixel falls in another 256-row band,
// or when it already holds 2048 points; a change of background mode alone does not close it.
TEST_F(WritersTest, PixelListsSplitByBandColourMixAndSize)
{
    DrawState xorState = State(R2_XORPEN);
    DrawState transparent = State(R2_COPYPEN, GX_BACKGROUND_TRANSPARENT);
    Pixels({{1, 1}, {2, 1}});
    Pixels({{3, 1}}, 0x0000FF, &transparent);   // another background joins
    // Only the low 24 bits reach the colour command, so 0x03000007 is written as colour 7, a
    // colour other than red, which starts a new chain.
    Pixels({{4, 1}}, 0x03000007);               // a brush reference keeps its low 24 bits
    Pixels({{5, 1}}, 0x000007, &xorState);
    Pixels({{6, 255}, {6, 256}});               // the next band
    std::vector<std::pair<int, int>> many;
    // 2049 points: x wraps at 2000, so points from index 2000 on lie on row 301, and the last one,
    // index 2048, sits at x = 48.
    for (int i = 0; i < 2049; i++)
        many.push_back({i % 2000, 300 + (i / 2000)});
    Pixels(many, 0x00FF00);
    Sheet s = Finish();
    auto chains = s.All(BANDCMD_CHAIN);
    // Seven chains: three on row 1 (red with the transparent pixel, colour 7, XOR), one on each
    // side of the band border at row 256, and 2048 plus one for the long list.
    ASSERT_EQ(chains.size(), 7u);
    EXPECT_EQ(s.Payload(chains[0].c), Bytes({0x01, 0x00, 0x02})); // (1..3, 1)
    EXPECT_EQ(s.Payload(chains[1].c), Bytes({0x04, 0x00}));
    EXPECT_EQ(s.Payload(chains[2].c), Bytes({0x05, 0x00}));
    EXPECT_EQ(chains[3].band, 0);
    EXPECT_EQ(chains[4].band, 1);
    EXPECT_EQ(chains[4].c.graph.bY, 0);
    // 2048 points, then the 2049th alone.
    EXPECT_EQ(chains[5].band, 1);
    EXPECT_EQ(s.Payload(chains[6].c), Le16(48));
    // Row 301 lies in band 1, so bY is 301 - 256 = 45.
    EXPECT_EQ(chains[6].c.graph.bY, 301 - 256);
    // Colour commands: red, the brush number as a colour, red under XOR.
    auto colours = s.All(BANDCMD_COLOR);
    ASSERT_GE(colours.size(), 3u);
    EXPECT_EQ(colours[1].c.color.dwColor, 7u);
    EXPECT_EQ(colours[2].c.color.bRop3, 0x6A);
}

TEST_F(WritersTest, RectanglesAreCutAtBandBorders)
{
    // The arguments are x, y, width and height; a zero height writes nothing at all.
    GX_RectFill(pdev, 0x000000FF, &st, 100, 200, 50, 0);     // nothing
    // Rows 250 to 549 are cut at 256 and 512: 6 rows in band 0, 256 in band 1 and 38 in band 2,
    // each with bY counted from its band's top.
    GX_RectFill(pdev, 0x000000FF, &st, 100, 250, 50, 300);   // rows 250..549: three bands
    GX_RectFill(pdev, 0x00FF0000, &st, 0, 600, 4928, 1);
    Sheet s = Finish();
    auto rects = s.All(BANDCMD_RECT);
    ASSERT_EQ(rects.size(), 4u);
    struct Want {
        int band, y, rows, x, width;
    } want[] = {{0, 250, 6, 100, 50}, {1, 0, 256, 100, 50}, {2, 0, 38, 100, 50}, {2, 600 - 512, 1, 0, 4928}};
    int rows = 0;
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].band, want[i].band);
        EXPECT_EQ(rects[i].c.rect.bY, want[i].y);
        EXPECT_EQ(rects[i].c.rect.bRowsMinus1 + 1, want[i].rows);
        EXPECT_EQ(rects[i].c.rect.wX, want[i].x);
        EXPECT_EQ(rects[i].c.rect.wWidth, want[i].width);
        if (i < 3)
            rows += rects[i].c.rect.bRowsMinus1 + 1;
    }
    // The three slices must add back up to the rectangle's 300 rows, so no row is lost or doubled
    // at a border.
    EXPECT_EQ(rows, 300);
    // Each band gets the colour before its slice; band 2 changes colour in between.
    EXPECT_EQ(s.bands[2].size(), 4u);
    EXPECT_EQ(s.bands[2][0].ab[0], BANDCMD_COLOR);
    EXPECT_EQ(s.bands[2][2].color.dwColor, 0x00FF0000u);
    // Render weight of band 1: a colour (200) and 256 rows x (words(100, 150) + 4) units (400 + 256 x 6).
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 12 + 8), 200u + 400u + 256u * 6u);
}

TEST_F(WritersTest, RectanglesStayOnTheSheet)
{
    // Clipped at the top left: x from -20 to 30 keeps 30 columns from 0, and y from -30 to 30
    // keeps 30 rows from 0.
    GX_RectFill(pdev, 0, &st, (WORD)-20, (WORD)-30, 50, 60);        // reaches past the top left
    // Past the right edge at 4928 only 28 columns remain, and the 30 kept rows, 6300 to 6329, fall
    // in band 24 (6330 / 256 rounds down to 24).
    GX_RectFill(pdev, 0, &st, 4900, 6300, 100, 100);                // past the bottom right
    GX_RectFill(pdev, 0, &st, (WORD)-32768, (WORD)-32768, 65535, 65535);
    // Starts beyond the sheet in both directions, so it writes no slice.
    GX_RectFill(pdev, 0, &st, 30000, 30000, 100, 100);              // off the sheet
    Sheet s = Finish();
    auto rects = s.All(BANDCMD_RECT);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0].c.rect.wX, 0);
    EXPECT_EQ(rects[0].c.rect.wWidth, 30);
    EXPECT_EQ(rects[0].c.rect.bRowsMinus1 + 1, 30);
    int corner = 0;
    for (const Cmd &c : rects)
        if (c.c.rect.wX == 4900) {
            corner++;
            EXPECT_EQ(c.band, 6330 / 256);
            EXPECT_EQ(c.c.rect.wWidth, 28);
            EXPECT_EQ(c.c.rect.bRowsMinus1 + 1, 30);
        }
    EXPECT_EQ(corner, 1);
    // The whole sheet: 25 slices; nothing of the last one.
    EXPECT_EQ(rects.size(), 2u + 25u);
    for (const Cmd &c : rects)
        EXPECT_LE(c.c.rect.wX + c.c.rect.wWidth, 4928);
}

TEST_F(WritersTest, TransparentHatchRectanglesAndSpans)
{
    DrawState transparent = State(R2_COPYPEN, GX_BACKGROUND_TRANSPARENT);
    DrawState mergeTransparent = State(R2_MERGEPEN, GX_BACKGROUND_TRANSPARENT);
    // The ROP carries the whole mix; the argument tells the background mode.
    GX_RectFill(pdev, 0x02000001, &transparent, 0, 0, 10, 10);
    GX_RectFill(pdev, 0x02000001, &mergeTransparent, 0, 20, 10, 10);
    GX_RectFill(pdev, 0x03000001, &transparent, 0, 40, 10, 10);
    GX_RectFill(pdev, 0x02000001, &st, 0, 60, 10, 10);
    Pixels({{5, 80}}, 0x02000001, &transparent);
    Sheet s = Finish();
    auto colours = s.All(BANDCMD_COLOR);
    ASSERT_EQ(colours.size(), 5u); // the red of SetUp is not drawn
    // The expected pairs follow the five calls in order: the merge mix gives 0xEA instead of 0xE2,
    // and only the opaque default state gives argument 2, while every transparent state gives 1,
    // whatever the brush's top byte.
    const BYTE rops[5] = {0xE2, 0xEA, 0xE2, 0xE2, 0xE2}, args[5] = {1, 1, 1, 2, 1};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(colours[i].c.color.bRop3, rops[i]) << i;
        EXPECT_EQ(colours[i].c.color.bArg, args[i]) << i;
    }
    // The pixel's colour command keeps the brush's low 24 bits, here 1.
    EXPECT_EQ(colours[4].c.color.dwColor, 1u);
}

// For each mix m from 1 to 16, bits 7-6 and 3-2 of the ROP hold m - 1, and bits 5-4 and 1-0 are
// fixed at binary 10. For R2_COPYPEN (13), 12 is binary 1100, giving 0xC0 | 0x22 = 0xE2;
// R2_MERGEPEN (15) gives 0xEA and R2_XORPEN (7) gives 0x6A, the values the other tests expect.
TEST_F(WritersTest, MixRopTable)
{
    for (int m = 1; m <= 16; m++) {
        BYTE rop = MixRopTable[(m - 1) & 15];
        EXPECT_EQ((((rop >> 4) & 0xC) | ((rop >> 2) & 3)) + 1, m);
        EXPECT_EQ(rop & 0x33, 0x22);
    }
}

// ---- scanline batches --------------------------------------------------------------------------

TEST_F(WritersTest, TallNarrowBatchesBecomeDeltaSpans)
{
    // A hundred rows with the same span at y 300 to 399 form one batch in band 1 (bY 44); because
    // the span never moves, the delta form takes 6 bytes where a raw table would take 400.
    for (int y = 0; y < 100; y++)
        Row((SHORT)(300 + y), {{10, 20}});
    Sheet s = Finish();
    auto cmds = s.All(BANDCMD_DELTASPANS);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].band, 1);
    EXPECT_EQ(cmds[0].c.graph.bY, 300 - 256);
    EXPECT_EQ(s.Payload(cmds[0].c), Bytes({10, 0, 20, 0, 0x8E, 99}));
}

TEST_F(WritersTest, DeltaSpanForms)
{
    // Rows of one span whose ends move: nibbles, signed bytes, words, repeats.
    std::vector<GXSpan> rows = {{100, 200}, {101, 199}, {101, 199}, {96, 207},  {96, 207}, {96, 207},
                                {196, 107}, {-1000, 2000}, {-999, 2001}, {-998, 2002}, {-997, 2003}};
    // Rows start at y 10, and each pair of ends is compared with the row before: 101,199 after
    // 100,200 moves by +1 and -1 and takes the single byte 0x1F, while the jump from 196,107 to
    // -1000,2000 needs the words -1196 and 1893.
    for (size_t i = 0; i < rows.size(); i++)
        Row((SHORT)(10 + i), {rows[i]});
    Sheet s = Finish();
    auto cmds = s.All(BANDCMD_DELTASPANS);
    ASSERT_EQ(cmds.size(), 1u);
    Bytes want = Cat({Le16(100), Le16(200), {0x1F}, {0x00}, {0x80, (BYTE)-5, 8}, {0x00}, {0x81},
                      {0x80, 100, (BYTE)-100}, {0x8F}, Le16(-1196), Le16(1893), {0x11}, {0x82}});
    EXPECT_EQ(s.Payload(cmds[0].c), want);
    EXPECT_EQ(cmds[0].c.graph.wLength, want.size());
}

TEST_F(WritersTest, DeltaSpansLongerThanRawGoRaw)
{
    // Every row jumps far: the delta code would be 4 + 5 x 3 bytes, raw is 16.
    std::vector<GXSpan> rows = {{0, 1000}, {1000, 3000}, {0, 1000}, {1000, 3000}};
    for (size_t i = 0; i < rows.size(); i++)
        Row((SHORT)(10 + i), {rows[i]});
    Sheet s = Finish();
    auto cmds = s.All(BANDCMD_RAWSPANS);
    ASSERT_EQ(cmds.size(), 1u);
    // One span per row on four rows, stored row after row as x1 and x2 words.
    EXPECT_EQ(cmds[0].c.rawSpans.bSpansMinus1, 0);
    EXPECT_EQ(cmds[0].c.rawSpans.bRowsMinus1, 3);
    EXPECT_EQ(s.Payload(cmds[0].c),
              Cat({Le16(0), Le16(1000), Le16(1000), Le16(3000), Le16(0), Le16(1000), Le16(1000), Le16(3000)}));
}

TEST_F(WritersTest, WideBatchesBecomeRawSpanTables)
{
    // Three spans per row on two rows go out as one raw table with bY 5, whose payload is the
    // twelve x values in row order.
    Row(5, {{1, 2}, {3, 4}, {5, 6}});
    Row(6, {{7, 8}, {9, 10}, {11, 12}});
    Sheet s = Finish();
    auto cmds = s.All(BANDCMD_RAWSPANS);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].c.rawSpans.bY, 5);
    EXPECT_EQ(cmds[0].c.rawSpans.bSpansMinus1, 2);
    EXPECT_EQ(cmds[0].c.rawSpans.bRowsMinus1, 1);
    Bytes want;
    for (int v = 1; v <= 12; v++)
        want = Cat({want, Le16(v)});
    EXPECT_EQ(s.Payload(cmds[0].c), want);
}

// A row with more than 256 spans is cut into groups of at most 256 spans, each group a raw table
// that covers every row of the batch: 300 spans give 256 and 44, and 3000 give eleven groups of
// 256 and one of 184.
TEST_F(WritersTest, RowsOfManySpansAreWrittenInGroups)
{
    struct Case {
        const char *name;
        int spans, rows;
        std::vector<int> groups;
    } cases[] = {
        {"2 rows of 300", 300, 2, {256, 44}},
        {"2 rows of 512", 512, 2, {256, 256}},
        {"one row of 3000", 3000, 1, {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 184}},
        {"one row of 2048", 2048, 1, {256, 256, 256, 256, 256, 256, 256, 256}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < c.rows; r++) {
            std::vector<GXSpan> spans;
            for (int j = 0; j < c.spans; j++)
                spans.push_back(GXSpan{(SHORT)j, (SHORT)(j + 1 + r)});
            Row((SHORT)(20 + r), spans);
        }
        Sheet s = Finish();
        auto cmds = s.All(BANDCMD_RAWSPANS);
        ASSERT_EQ(cmds.size(), c.groups.size());
        int first = 0;
        for (size_t g = 0; g < cmds.size(); g++) {
            EXPECT_EQ(cmds[g].c.rawSpans.bSpansMinus1 + 1, c.groups[g]);
            EXPECT_EQ(cmds[g].c.rawSpans.bRowsMinus1 + 1, c.rows);
            EXPECT_EQ(cmds[g].c.rawSpans.bY, 20);
            Bytes p = s.Payload(cmds[g].c);
            ASSERT_EQ(p.size(), (size_t)c.groups[g] * c.rows * 4);
            // Row after row within the group.
            for (int r = 0; r < c.rows; r++)
                for (int j = 0; j < c.groups[g]; j++) {
                    size_t off = ((size_t)r * c.groups[g] + j) * 4;
                    ASSERT_EQ((SHORT)U16At(p, off), first + j);
                    ASSERT_EQ((SHORT)U16At(p, off + 2), first + j + 1 + r);
                }
            // first holds the span index at which the next group begins.
            first += c.groups[g];
        }
        NextPage();
    }
}

TEST_F(WritersTest, BatchesFollowConsecutiveRowsOfOneBand)
{
    // A batch needs consecutive rows with the same span count inside one band; each change below
    // starts a new one, giving five span commands.
    Row(10, {{0, 5}});
    Row(11, {{0, 5}});
    Row(13, {{0, 5}});              // a gap: new batch
    Row(14, {{0, 5}, {7, 9}});      // another span count: new batch
    Row(254, {{0, 5}});
    Row(255, {{0, 5}});
    Row(256, {{0, 5}});             // the next band: new batch
    Sheet s = Finish();
    std::vector<Cmd> spans;
    for (const Cmd &c : s.All())
        if (c.code() == BANDCMD_DELTASPANS || c.code() == BANDCMD_RAWSPANS)
            spans.push_back(c);
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0].code(), BANDCMD_DELTASPANS); // 2 rows of 1: delta (6 bytes < 8)
    EXPECT_EQ(spans[0].c.graph.bY, 10);
    EXPECT_EQ(spans[1].code(), BANDCMD_RAWSPANS);   // 1 row of 1
    EXPECT_EQ(spans[2].c.rawSpans.bSpansMinus1, 1);
    EXPECT_EQ(spans[3].band, 0);
    EXPECT_EQ(spans[3].c.graph.bY, 254);
    EXPECT_EQ(spans[4].band, 1);
    EXPECT_EQ(spans[4].c.rawSpans.bY, 0);
}

TEST_F(WritersTest, ClippedRows)
{
    // RECTL order is left, top, right, bottom: columns 10 to 49 and rows 100 to 199, so row 200
    // lies outside.
    RECTL clip = {10, 100, 50, 200};
    Row(99, {{0, 100}}, &clip);                       // above: nothing
    Row(200, {{0, 100}}, &clip);                      // below: nothing
    Row(150, {{0, 5}, {60, 70}}, &clip);              // every span outside: nothing
    // Spans are cut to 10..50: 0..5 goes, 8..20 becomes 10..20, the empty 30..30 goes and 40..90
    // becomes 40..50, leaving two spans.
    Row(151, {{0, 5}, {8, 20}, {30, 30}, {40, 90}}, &clip);
    // Without a clip, the empty span and the out-of-order span pass through unchanged.
    Row(152, {{7, 7}, {1, 2}});                       // unclipped: kept as it is
    Sheet s = Finish();
    // Rows 151 and 152 have two spans each: one batch.
    auto cmds = s.All(BANDCMD_RAWSPANS);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].c.rawSpans.bY, 151);
    EXPECT_EQ(cmds[0].c.rawSpans.bRowsMinus1, 1);
    EXPECT_EQ(s.Payload(cmds[0].c),
              Cat({Le16(10), Le16(20), Le16(40), Le16(50), Le16(7), Le16(7), Le16(1), Le16(2)}));
}

TEST_F(WritersTest, ClippedRowsAroundTheWorkAreaSize)
{
    RECTL clip = {0, 0, 30000, 1000};
    // Span counts lie on both sides of 256 and 2048; whatever groups the writer makes, every span
    // must come out once and in order, checked through its start x of twice its index.
    for (int count : {255, 256, 257, 2049, 3000}) {
        SCOPED_TRACE(count);
        std::vector<GXSpan> spans;
        for (int j = 0; j < count; j++)
            spans.push_back(GXSpan{(SHORT)(2 * j), (SHORT)(2 * j + 1)});
        Row(7, spans, &clip);
        Sheet s = Finish();
        size_t total = 0;
        for (const Cmd &c : s.All(BANDCMD_RAWSPANS)) {
            Bytes p = s.Payload(c.c);
            for (size_t off = 0; off < p.size(); off += 4) {
                EXPECT_EQ((SHORT)U16At(p, off), (SHORT)(2 * total));
                total++;
            }
        }
        EXPECT_EQ(total, (size_t)count);
        NextPage();
    }
}

TEST_F(WritersTest, RowsAboveThePageAreDropped)
{
    // At 1200 dpi the band of row -32768 would wrap to band 0.
    Pub()->dmPrintQuality = 1200;
    Pub()->dmYResolution = 1200;
    // Geometry recomputes the page from the changed resolution, and NextPage starts a page that
    // uses it.
    Geometry();
    NextPage();
    Row(-32768, {{0, 100}});
    Row(-1, {{0, 100}});
    Row(0, {{5, 10}});
    Sheet s = Finish();
    auto cmds = s.All(BANDCMD_RAWSPANS);
    ASSERT_EQ(cmds.size(), 1u);
    // Only row 0 survives, in band 0; both negative rows are dropped.
    EXPECT_EQ(cmds[0].band, 0);
    EXPECT_EQ(s.Payload(cmds[0].c), Cat({Le16(5), Le16(10)}));
}

TEST_F(WritersTest, PixelsThenSpansKeepTheirOrder)
{
    Pixels({{1, 1}, {2, 1}});
    Row(3, {{0, 10}});           // the pixel list goes out first
    Pixels({{4, 4}});            // and the batch before the next pixel
    Sheet s = Finish();
    std::vector<BYTE> codes;
    for (const Cmd &c : s.All())
        if (c.code() != BANDCMD_COLOR)
            codes.push_back(c.code());
    EXPECT_EQ(codes, Bytes({BANDCMD_CHAIN, BANDCMD_RAWSPANS, BANDCMD_CHAIN}));
    // The first chain holds only the two earlier pixels: payload 1, 0, 1 is x = 1 followed by one
    // step east.
    EXPECT_EQ(s.Payload(s.All(BANDCMD_CHAIN)[0].c), Bytes({1, 0, 1}));
}

TEST_F(WritersTest, NothingIsWrittenBeforeTheDeviceIsSetUp)
{
    // With orientation 0 the flushes return without writing, so the pending row and pixel stay
    // queued; restoring the saved orientation lets the next pixel and Finish write them.
    WORD wOrientation = pdev->orientation;
    Row(3, {{0, 10}});
    pdev->orientation = 0;
    GX_Flush(pdev);
    FlushScanline(pdev);
    EXPECT_EQ(pdev->scanlineBatch.wRows, 1);
    pdev->orientation = wOrientation;
    Pixels({{1, 1}});
    pdev->orientation = 0;
    GX_FlushPixels(pdev);
    EXPECT_EQ(pdev->pixelList.wCount, 1);
    pdev->orientation = wOrientation;
    Sheet s = Finish();
    EXPECT_EQ(s.All(BANDCMD_CHAIN).size(), 1u);
    EXPECT_EQ(s.All(BANDCMD_RAWSPANS).size(), 1u);
}

TEST_F(WritersTest, PageResetDropsWhatIsPending)
{
    Pixels({{1, 1}});
    // GX_ResetPage discards the pending pixel list and the pending batch, so neither reaches the
    // sheet.
    GX_ResetPage(pdev);
    Row(3, {{0, 10}});
    GX_ResetPage(pdev);
    Sheet s = Finish();
    EXPECT_TRUE(s.All(BANDCMD_CHAIN).empty());
    EXPECT_TRUE(s.All(BANDCMD_RAWSPANS).empty());
}

TEST_F(WritersTest, OutOfMemoryDropsTheBatchOnly)
{
    for (int y = 0; y < 10; y++)
        Row((SHORT)(10 + y), {{0, 5}});
    // Allocation fails during the flush: the ten-row batch is thrown away and wRows drops to 0.
    // The device keeps working, so the row at 40, added after the faults are cleared, still comes
    // out as a single raw-span command.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, -1);
    FlushScanline(pdev);
    EmuClearFaults();
    EXPECT_EQ(pdev->scanlineBatch.wRows, 0);
    Row(40, {{0, 5}});
    Sheet s = Finish();
    EXPECT_EQ(s.All(BANDCMD_DELTASPANS).size(), 0u);
    EXPECT_EQ(s.All(BANDCMD_RAWSPANS).size(), 1u);
}

} // namespace
