// Page files that the front end never writes: lengths beyond the payload
// buffer, counts that do not fit their payload, brush numbers beyond the
// slots, glyph sizes that do not cover their bitmap, payloads beyond the end
// of their file. Each is refused (the page ends at once, with its trailer,
// and is reported as not printed) or read within bounds; the stream stays
// well formed.
#include <functional>

#include "backend_fixture.h"

namespace {

struct HostileCase {
    const char *name;
    // Adds the payloads and band 1's commands between two rectangles.
    std::function<void(PageWriter &w)> band1;
    size_t bandEnds;   // 1: refused in band 1; 3: drawn
    std::function<void(const veza::Page &page)> check;
};

size_t CountOf(const veza::Page &page, uint8_t op)
{
    size_t n = 0;
    for (const veza::Item &rec : page.records)
        n += rec.opcode() == op;
    return n;
}

BandCommand GlyphAt(uint32_t offset) { return PageWriter::Glyph(offset, 300, 40); }

} // namespace

TEST_F(BackendTest, HostilePagesAreRefusedWithinBounds)
{
    const uint8_t blank[128] = {};
    const HostileCase cases[] = {
        {"pixel chain longer than the payload buffer",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 0, 9000, w.AddPayload(PAGEFILE_GRA, Bytes_t(9000, 1))));
         },
         1, nullptr},
        {"pixel chain of exactly the payload buffer",
         [](PageWriter &w) {
             Bytes_t chain = {0x00, 0x00};
             chain.resize(8192, 0x01);  // unit steps to the right
             w.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 0, 8192, w.AddPayload(PAGEFILE_GRA, chain)));
         },
         3, nullptr},
        {"delta spans of 65535 bytes",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_DELTASPANS, 0, 65535, w.AddPayload(PAGEFILE_GRA, {0, 0, 1, 0})));
         },
         1, nullptr},
        {"pixel chain beyond the end of the graph file",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 0, 100, w.AddPayload(PAGEFILE_GRA, Bytes_t(50, 1))));
         },
         1, nullptr},
        {"raw spans 256 x 256",
         [](PageWriter &w) { w.AddCommand(1, RawSpans(0, 255, 255, w.AddPayload(PAGEFILE_GRA, Bytes_t(8192, 0)))); },
         1, nullptr},
        {"raw spans 64 x 33",
         [](PageWriter &w) { w.AddCommand(1, RawSpans(0, 63, 32, w.AddPayload(PAGEFILE_GRA, Bytes_t(8448, 0)))); },
         1, nullptr},
        {"raw spans 64 x 32 fill the buffer exactly",
         [](PageWriter &w) { w.AddCommand(1, RawSpans(0, 63, 31, w.AddPayload(PAGEFILE_GRA, Bytes_t(8192, 0)))); },
         3, nullptr},
        {"column runs of 2 bytes",
         [](PageWriter &w) { w.AddCommand(1, ColumnRuns(2, w.AddPayload(PAGEFILE_GRA, Bytes_t(16, 0)))); }, 1,
         nullptr},
        {"column runs of 9000 bytes",
         [](PageWriter &w) { w.AddCommand(1, ColumnRuns(9000, w.AddPayload(PAGEFILE_GRA, Bytes_t(9000, 0)))); },
         1, nullptr},
        {"column runs with rows far outside the page",
         [](PageWriter &w) {
             Bytes_t runs = Cat({Le16(0xFFFF), Le16(0), Le16(0x8000), Le16(0x7FFF), Le16(0x7FFF), Le16(0x8000)});
             w.AddCommand(1, ColumnRuns(static_cast<uint16_t>(runs.size()), w.AddPayload(PAGEFILE_GRA, runs)));
         },
         3, nullptr},
        {"pattern brush number 0", [](PageWriter &w) { w.AddCommand(1, Pattern(0)); }, 1, nullptr},
        {"pattern brush number beyond every record",
         [&](PageWriter &w) {
             w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, 0, blank));
             w.AddCommand(1, Pattern(0xFFFFFF));
         },
         1,
         // Refused, not drawn as a pattern of zeros.
         [](const veza::Page &page) { EXPECT_EQ(CountOf(page, 0x38), 0u); }},
        {"glyph size below rows x row bytes",
         [](PageWriter &w) { w.AddCommand(1, GlyphAt(w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 0x41, 64, 64, Bytes_t(8, 0xFF))))); },
         1, nullptr},
        {"glyph header beyond the font file", [](PageWriter &w) { w.AddCommand(1, GlyphAt(1000000)); }, 1, nullptr},
        {"glyph offset at the top of the range", [](PageWriter &w) { w.AddCommand(1, GlyphAt(0x7FFFFFFF)); }, 1,
         nullptr},
        {"glyph of 16 MB with 100 bytes in the file",
         [](PageWriter &w) {
             w.AddCommand(1, GlyphAt(w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 0x41, 8, 1, Bytes_t(100, 0xFF), 0xFFFFFF))));
         },
         1, [](const veza::Page &page) { EXPECT_EQ(CountOf(page, 0x02), 0u); }},
        {"glyph bitmap cut short after its first chunk",
         [](PageWriter &w) {
             w.AddCommand(1, GlyphAt(w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 0x41, 8, 10000, Bytes_t(9000, 0xFF), 10000))));
         },
         1,
         [](const veza::Page &page) {
             // The record keeps its length: what is missing goes as zeros.
             for (const veza::Item &rec : page.records) {
                 if (rec.opcode() != 0x02)
                     continue;
                 ASSERT_EQ(rec.bytes.size(), 16u + 10000u);
                 EXPECT_EQ(rec.bytes[16 + 8191], 0xFF);
                 EXPECT_EQ(rec.bytes[16 + 8192], 0x00);
             }
             EXPECT_EQ(CountOf(page, 0x02), 1u);
         }},
    };

    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter w(3);
        w.AddCommand(0, PageWriter::Color(0));
        w.AddCommand(0, PageWriter::Rect(0, 0, 0, 10));
        w.AddCommand(1, PageWriter::Color(0));
        c.band1(w);
        w.AddCommand(1, PageWriter::Rect(0, 0, 0, 10));
        w.AddCommand(2, PageWriter::Rect(0, 0, 0, 10));
        expectPrinted = c.bandEnds == 3;
        std::vector<veza::Page> pages = Pages(PrintPage(w));
        ASSERT_EQ(pages.size(), 1u);
        const veza::Page &page = pages[0];
        EXPECT_EQ(page.bandEnds.size(), c.bandEnds);
        EXPECT_EQ(CountOf(page, 0x74), c.bandEnds == 3 ? 3u : 1u);
        EXPECT_EQ(page.copies, 1);
        Draw(page);
        if (c.check)
            c.check(page);
    }
}
