// Page set-up, the page resets and the vector records: every vector command
// reaches the printer with its payload unchanged, and the reader draws what
// the payload says.
#include "backend_fixture.h"

using veza::DrawOp;
using veza::Span;

TEST_F(BackendTest, VectorRecordsForwardTheirPayloads)
{
    PageWriter w(3);
    // x 10, three unit steps right, then a jump of (0, 2) downward.
    const Bytes_t chain = {0x0A, 0x00, 0x03, 0xA0, 0x02};
    // span 5..9, then deltas (1, 0) for one row and two more rows.
    const Bytes_t delta = {0x05, 0x00, 0x09, 0x00, 0x10, 0x82};
    // 4 spans a row, 3 rows: row r, span j covers 100 j + r .. + 10.
    Bytes_t raw;
    for (int r = 0; r < 3; r++)
        for (int j = 0; j < 4; j++)
            raw = Cat({raw, Le16(100 * j + r), Le16(100 * j + r + 10)});
    // x 200, run set 7: column 200 rows 3..5, column 199 row 4 (page rows).
    const Bytes_t runs = Cat({Le16(200), Le16(7), Le16(3), Le16(6), Le16(4), Le16(5)});

    uint32_t oChain = w.AddPayload(PAGEFILE_GRA, chain);
    uint32_t oDelta = w.AddPayload(PAGEFILE_GRA, delta);
    uint32_t oRaw = w.AddPayload(PAGEFILE_GRA, raw);
    uint32_t oRuns = w.AddPayload(PAGEFILE_GRA, runs);
    w.AddCommand(0, PageWriter::Color(0));
    w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 40, static_cast<uint16_t>(chain.size()), oChain));
    w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 50, static_cast<uint16_t>(delta.size()), oDelta));
    w.AddCommand(0, RawSpans(60, 3, 2, oRaw));
    w.AddCommand(0, ColumnRuns(static_cast<uint16_t>(runs.size()), oRuns));
    w.AddCommand(0, PageWriter::Rect(20, 1, 300, 5));
    // A 0x66 command has no row of its own: its runs are page rows.
    w.AddCommand(1, ColumnRuns(static_cast<uint16_t>(runs.size()), oRuns));

    std::vector<veza::Page> pages = Pages(PrintPage(w));
    ASSERT_EQ(pages.size(), 1u);
    Records recs = BandRecords(pages[0]);
    const Records expected = {
        {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x11, 0xFF},
        {0x11, 0xE2},
        Cat({{0xF8, 0xFF}, Le32(DeviceColor(0))}),
        Cat({{0x70, 40}, Le16(chain.size()), chain}),
        Cat({{0x71, 50}, Le16(delta.size()), delta}),
        Cat({{0x72, 60, 3, 2}, raw}),
        Cat({{0x73, 1}, Le16(runs.size()), runs}),
        {0x74, 0x2C, 0x01, 20, 0x05, 0x00, 1},
        {0x1E},
        Cat({{0x73, 1}, Le16(runs.size()), runs}),
        {0x1E},
        {0x1E},
    };
    EXPECT_EQ(recs, expected);
    EXPECT_EQ(raw.size(), 48u);

    veza::PageDrawing d = Draw(pages[0]);
    ASSERT_EQ(d.ops.size(), 6u);
    const struct {
        DrawOp::Kind kind;
        int band;
        std::vector<Span> spans;
    } cases[] = {
        {DrawOp::Chain, 0, {{40, 10, 11}, {40, 11, 12}, {40, 12, 13}, {40, 13, 14}, {42, 13, 14}}},
        {DrawOp::DeltaSpans, 0, {{50, 5, 9}, {51, 6, 9}, {52, 7, 9}, {53, 8, 9}}},
        {DrawOp::RawSpans, 0, {{60, 0, 10}, {60, 100, 110}, {60, 200, 210}, {60, 300, 310},
                               {61, 1, 11}, {61, 101, 111}, {61, 201, 211}, {61, 301, 311},
                               {62, 2, 12}, {62, 102, 112}, {62, 202, 212}, {62, 302, 312}}},
        {DrawOp::ColumnRuns, 0, {{3, 200, 201}, {4, 200, 201}, {5, 200, 201}, {4, 199, 200}}},
        {DrawOp::Rect, 0, {{20, 300, 305}, {21, 300, 305}}},
        {DrawOp::ColumnRuns, 1, {}},
    };
    for (size_t i = 0; i < d.ops.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.ops[i].kind, cases[i].kind);
        EXPECT_EQ(d.ops[i].band, cases[i].band);
        EXPECT_EQ(d.ops[i].rop, 0xE2);
        EXPECT_EQ(d.ops[i].spans, cases[i].spans);
    }
    EXPECT_EQ(d.ops[3].runSet, 7);
}

TEST_F(BackendTest, PageResetAndBandSize)
{
    DirectContext dc;
    SorterContext *ctx = dc.ctx;
    EXPECT_EQ(Dlc_BeginBand(ctx), -1);
    EXPECT_EQ(Dlc_EndPage(ctx), -1);
    ctx->bCurrentRop = 0x66;
    ctx->dlc.bGlyphSet = 9;
    ctx->dlc.dwDownloadCount = 40;
    ctx->dlc.abPatternMarks[1] = 0xFF;

    EXPECT_EQ(Dlc_BeginPage(ctx), 1);
    EXPECT_EQ(dc.Take(), (Records{{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x11, 0xFF}}));
    EXPECT_EQ(ctx->bCurrentRop, 0);
    EXPECT_EQ(ctx->dlc.bGlyphSet, 0);
    EXPECT_EQ(ctx->dlc.dwDownloadCount, 0u);
    EXPECT_EQ(ctx->dlc.abPatternMarks[1], 0);
    EXPECT_EQ(ctx->dlc.wBandWidth, 4928);
    EXPECT_EQ(ctx->dlc.wBandHeight, 256);
    EXPECT_EQ(Dlc_BeginPage(ctx), -1);
    EXPECT_TRUE(dc.Take().empty());
    EXPECT_EQ(Dlc_BeginBand(ctx), 1);
    EXPECT_EQ(Dlc_EndPage(ctx), 1);
    EXPECT_EQ(Dlc_EndPage(ctx), -1);

    ctx->page.wXResolution = 120;
    EXPECT_EQ(Dlc_BeginPage(ctx), 1);
    EXPECT_EQ(ctx->dlc.wBandWidth, 9856);
    EXPECT_EQ(ctx->dlc.wBandHeight, 128);
    EXPECT_EQ(Dlc_EndPage(ctx), 1);
    dc.Take();
}
