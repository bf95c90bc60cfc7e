// Glyph commands: glyph sets declared once a page, selected on change, every
// glyph sent once per page and source and placed at every occurrence.
#include "backend_fixture.h"

namespace {

Bytes_t Declare(uint8_t set) { return Cat({{0x04}, Le16(set), Le16(0xFFFF), Bytes_t(10, 0)}); }
Bytes_t Select(uint8_t set) { return Cat({{0x05}, Le16(set), {0}}); }
Bytes_t Place(uint16_t x, uint16_t y, uint16_t code) { return Cat({{0x06}, Le16(x), Le16(y), Le16(code)}); }
// The 0x02 record of a glyph whose header words 4-5 and 6-7 are zero.
Bytes_t Send(uint16_t code, uint16_t width, uint16_t rows, const Bytes_t &bitmap)
{
    uint32_t n = static_cast<uint32_t>(bitmap.size());
    return Cat({{0x02}, Le16(code), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16)},
                Le16(0), Le16(0), Le16(width), Le16(rows), Le16(0), bitmap});
}

} // namespace

TEST_F(BackendTest, GlyphsAreSentOncePerPageAndPlacedEverywhere)
{
    const Bytes_t bitsA = {0xFF, 0xC0, 0x80, 0x40, 0xFF, 0xC0};   // 10 x 3
    const Bytes_t bitsB = {0x81, 0x7E};                           // 8 x 2
    const Bytes_t bitsZ = {0x3C};                                 // 8 x 1
    PageWriter w(3);
    uint32_t a = w.AddPayload(PAGEFILE_FNT, GlyphBytes(5, 0x41, 10, 3, bitsA));
    uint32_t b = w.AddPayload(PAGEFILE_FNT, GlyphBytes(6, 0x42, 8, 2, bitsB));
    uint32_t z = w.AddPayload(PAGEFILE_FNT, GlyphBytes(0, 0x5A, 8, 1, bitsZ));
    w.AddCommand(0, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(0, PageWriter::Glyph(a, 10, 100));
    w.AddCommand(0, PageWriter::Glyph(a, 20, 120));
    w.AddCommand(0, PageWriter::Glyph(b, 30, 140));
    w.AddCommand(0, PageWriter::Glyph(a, 40, 160));
    w.AddCommand(0, PageWriter::Glyph(z, 50, 180));
    w.AddCommand(0, PageWriter::Glyph(z, 60, 200));
    w.AddCommand(1, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(1, PageWriter::Glyph(a, 300, 100));

    std::vector<veza::Page> pages = Pages(PrintPages({&w, &w}));
    ASSERT_EQ(pages.size(), 2u);
    const Bytes_t black = Cat({{0xF8, 0xFF}, Le32(DeviceColor(0))});
    const Records expected = {
        {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x11, 0xFF},
        {0x11, 0xE2}, black,
        Declare(5), Select(5), Send(0x41, 10, 3, bitsA), Place(100, 10, 0x41),
        Place(120, 20, 0x41),
        Declare(6), Select(6), Send(0x42, 8, 2, bitsB), Place(140, 30, 0x42),
        Select(5), Place(160, 40, 0x41),
        // Set 0 is never found in the cache: sent at every occurrence.
        Declare(0), Select(0), Send(0x5A, 8, 1, bitsZ), Place(180, 50, 0x5A),
        Send(0x5A, 8, 1, bitsZ), Place(200, 60, 0x5A),
        {0x1E},
        {0x11, 0xE2}, black,
        Select(5), Place(100, 300, 0x41),
        {0x1E},
        {0x1E},
    };
    // The next page sends every glyph again.
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(BandRecords(pages[p]), expected);
        veza::PageDrawing d = Draw(pages[p]);
        ASSERT_EQ(d.glyphs.size(), 4u);
        ASSERT_EQ(d.ops.size(), 7u);
        EXPECT_EQ(d.ops[6].kind, veza::DrawOp::Glyph);
        EXPECT_EQ(d.ops[6].band, 1);
        EXPECT_EQ(d.glyphs[d.ops[6].glyph].bits, bitsA);
        EXPECT_EQ(d.glyphs[d.ops[6].glyph].set, 5);
    }
}

TEST_F(BackendTest, GlyphHeadCarriesTheRecordFieldsAsTheyStand)
{
    // Header words 4-5 and 6-7 and the second width go to the printer; the
    // first width does not. A first glyph of set 0 needs no select.
    Bytes_t glyph = GlyphBytes(0, 0x263A, 12, 2, {0xAA, 0xB0, 0x55, 0x50});
    glyph[4] = 0x34, glyph[5] = 0x12, glyph[6] = 0x78, glyph[7] = 0x56;
    glyph[8] = 99;
    // A large glyph goes through the chunk buffer whole: 1600 x 100.
    Bytes_t big(20000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<uint8_t>(i * 7 + i / 8192);
    PageWriter w(3);
    uint32_t g = w.AddPayload(PAGEFILE_FNT, glyph);
    uint32_t l = w.AddPayload(PAGEFILE_FNT, GlyphBytes(0, 0x4C, 1600, 100, big));
    w.AddCommand(0, PageWriter::Glyph(g, 7, 9));
    w.AddCommand(0, PageWriter::Glyph(l, 8, 10));

    std::vector<veza::Page> pages = Pages(PrintPage(w));
    ASSERT_EQ(pages.size(), 1u);
    Records recs = BandRecords(pages[0]);
    ASSERT_EQ(recs.size(), 10u);
    EXPECT_EQ(recs[2], Declare(0));
    EXPECT_EQ(recs[3], Cat({{0x02, 0x3A, 0x26, 4, 0, 0, 0x34, 0x12, 0x78, 0x56, 12, 0, 2, 0, 0, 0},
                            {0xAA, 0xB0, 0x55, 0x50}}));
    EXPECT_EQ(recs[4], Place(9, 7, 0x263A));
    EXPECT_EQ(recs[5], Send(0x4C, 1600, 100, big));
    EXPECT_EQ(recs[6], Place(10, 8, 0x4C));
}

TEST_F(BackendTest, OverlayGlyphsAreCachedApart)
{
    DirectContext dc;
    SorterContext *ctx = dc.ctx;
    const Bytes_t pageBits = {0xF0}, overlayBits = {0x0F};
    // Both glyphs lie at offset 17 of their own font file.
    dc.Open(PAGEFILE_FNT, false, GlyphBytes(3, 0x41, 4, 1, pageBits));
    dc.Open(PAGEFILE_FNT, true, GlyphBytes(3, 0x41, 4, 1, overlayBits));
    BandCommand cmd = PageWriter::Glyph(PAGEFILE_TITLE_SIZE, 40, 50);

    struct Step {
        BYTE pass;
        Records expected;
    };
    const Step steps[] = {
        {1, {Declare(0x83), Select(0x83), Send(0x41, 4, 1, overlayBits), Place(50, 40, 0x41)}},
        {0, {Declare(3), Select(3), Send(0x41, 4, 1, pageBits), Place(50, 40, 0x41)}},
        {1, {Select(0x83), Place(50, 40, 0x41)}},
        {0, {Select(3), Place(50, 40, 0x41)}},
    };
    for (const Step &s : steps) {
        ctx->bOverlayPass = s.pass;
        EXPECT_EQ(Dlc_Glyph(ctx, &cmd), 1);
        EXPECT_EQ(dc.Take(), s.expected);
    }
    // A glyph-state reset forgets sets and characters.
    Dlc_ResetGlyphState(ctx);
    EXPECT_EQ(ctx->dlc.lpCharCache, nullptr);
    ctx->bOverlayPass = 0;
    EXPECT_EQ(Dlc_Glyph(ctx, &cmd), 1);
    EXPECT_EQ(dc.Take(), (Records{Declare(3), Select(3), Send(0x41, 4, 1, pageBits), Place(50, 40, 0x41)}));
}
