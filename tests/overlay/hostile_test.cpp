// Hostile overlay files: an overlay file is outside input, named by a DEVMODE
// and written by anyone. Each case puts crafted commands and records into an
// otherwise valid overlay and prints a page over it, rendered by the printer
// and by the host. The page must end cleanly, the job must finish (printed
// whole, its every page drawn by the stream reader, or reported as failed,
// with nothing delivered), and no memory error or temporary file may be left
// (the tests run under the address sanitizer).
#include "overlay_fixture.h"

namespace {

// Keeps only the low 16 bits, least significant byte first: Le16(0x12345) gives {0x45, 0x23}.
Bytes Le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Four bytes, least significant first: Le32(0x7FFFFFF0) gives {0xF0, 0xFF, 0xFF, 0x7F}.
Bytes Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
// Joins the parts in the order given; an empty list gives an empty result.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies the float's bit pattern with memcpy rather than a pointer cast, so the record can hold it
// as a 32-bit word without breaking aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// A BitBltRecord header and its rows.
Bytes ImageRecord(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t columns, uint16_t rows,
                  float xStep, float yStep, size_t dataBytes)
{
    // The header's fields are written one after another with no padding, so the argument order is
    // the record's layout. The two steps are stored as raw float bits, which lets a case pass
    // values such as 1e30f or -5.
    Bytes rec = Cat({Le16(x), Le16(y), Le16(width), Le16(height), Le16(columns), Le16(rows), Le32(0), Le32(0xFFFFFF),
                     Le32(FloatBits(xStep)), Le32(FloatBits(yStep)), Le32(0), Le32(0), Le16(2), Le16(0), Le32(0)});
    // The rows are filler bytes, and their count is chosen apart from width and rows. This lets a
    // case give fewer bytes than the header claims, as "image rows missing" does with 100 bytes
    // for 65535 columns.
    rec.resize(rec.size() + dataBytes, 0x5A);
    return rec;
}

// Byte 0 is the font number (3) and the next two bytes are the code (0x41); then come zero bytes,
// the width twice, the row count and a 3-byte little-endian size.
Bytes GlyphRecord(uint16_t width, uint16_t rows, uint32_t size, size_t dataBytes)
{
    // Only the low 24 bits of size are kept. 0xFFFFFF becomes {0xFF, 0xFF, 0xFF}, which is far
    // more than the 100 data bytes "glyph bitmap cut short" supplies.
    Bytes rec = Cat({{3}, Le16(0x41), {0, 0, 0, 0, 0}, Le16(width), Le16(width), Le16(rows),
                     {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16)}});
    rec.resize(rec.size() + dataBytes, 0xA5);
    return rec;
}

// An image command that points at offset in the image segment; the remaining fields stay zero from
// the value-initialised command.
BandCommand Image(uint8_t type, uint16_t x, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.image.bCode = BANDCMD_IMAGE;
    cmd.image.bImageType = type;
    cmd.image.wX = x;
    cmd.image.dwOffset = offset;
    return cmd;
}

// Builds a command byte by byte, for codes and layouts that the typed helpers cannot express.
// Bytes not given stay zero. Every case here passes 8 bytes, the size of a command.
BandCommand Raw(std::initializer_list<uint8_t> bytes)
{
    BandCommand cmd = {};
    size_t i = 0;
    for (uint8_t b : bytes)
        cmd.ab[i++] = b;
    return cmd;
}

// The counts are stored minus one, so Spans(0, 255, 255, …) asks for 256 spans over 256 rows, as
// in the "256 x 256 raw spans" case.
BandCommand Spans(uint8_t y, uint8_t spansMinus1, uint8_t rowsMinus1, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.rawSpans.bCode = BANDCMD_RAWSPANS;
    cmd.rawSpans.bY = y;
    cmd.rawSpans.bSpansMinus1 = spansMinus1;
    cmd.rawSpans.bRowsMinus1 = rowsMinus1;
    cmd.rawSpans.dwOffset = offset;
    return cmd;
}

// One hostile case: the overlay's page (commands and payloads of band 0
// unless the case says otherwise) and, for damage below the command level,
// changes to the finished parts.
struct HostileCase {
    // Shown by SCOPED_TRACE, so a failing assertion names its case.
    const char *what;
    // When null, the writer's bands stay empty; the damage-only cases work on those bare parts.
    std::function<void(PageWriter &)> build;
    // Runs after OverlayParts has laid out the directory. A case that changes a segment's length
    // calls SetDirectory again so the offsets match the new sizes. "no band table" overwrites one
    // byte without changing any length, so it does not.
    std::function<void(OverlayParts &)> damage;
    // Whether a page over it prints, rendered by the printer and on the host.
    // One that cannot be drawn whole (a record refused, the overlay's band
    // table unusable) fails its job, which then reaches the printer not at all.
    bool printed;
    // Can differ from printed: "delta spans without their first span", for example, fails on the
    // printer path but prints on the host.
    bool hostPrinted;
};

// The band count of every PageWriter here. The damage cases take the band table's length from it
// as PAGEFILE_TITLE_SIZE + 2 + 12 * kBands, which is 300 table bytes after the title for 25 bands.
// Changing it moves those cut points.
const int kBands = 25;

std::vector<HostileCase> Cases()
{
    // A colour command with value 0, copied into each lambda by [=]. Most cases set it first so
    // that their drawing command has a current colour.
    auto black = PageWriter::Color(0);
    return {
        {"long pixel chain", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 0, 9000, w.AddPayload(PAGEFILE_GRA, Bytes(9000, 0x11)))); }, nullptr, false, false},
        {"delta spans past the file", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 250, 65535, 17)); }, nullptr, false, false},
        {"delta spans of nonsense", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 255, 64, w.AddPayload(PAGEFILE_GRA, Bytes(64, 0xFF)))); }, nullptr, true, true},
        {"delta spans whose last code is cut short", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 10, 7, w.AddPayload(PAGEFILE_GRA, {0x10, 0, 0x40, 0, 0x11, 0x80, 0x05}))); }, nullptr, false, true},
        {"delta spans without their first span", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 10, 3, w.AddPayload(PAGEFILE_GRA, {0x10, 0, 0x40}))); }, nullptr, false, true},
        {"pixel chain whose last code is cut short", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 10, 5, w.AddPayload(PAGEFILE_GRA, {0x10, 0, 0x03, 0x1F, 0x04}))); }, nullptr, false, true},
        {"pixel chain without its first x", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 10, 1, w.AddPayload(PAGEFILE_GRA, {0x10}))); }, nullptr, false, true},
        {"pixel chain of nonsense", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 255, 64, w.AddPayload(PAGEFILE_GRA, Bytes(64, 0x9C)))); }, nullptr, true, true},
        {"column runs of 2 bytes", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, Raw({BANDCMD_COLUMNRUNS, 0, 2, 0, 17, 0, 0, 0})); w.AddPayload(PAGEFILE_GRA, {0xFF, 0xFF}); }, nullptr, false, true},
        {"column runs of nonsense", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, Raw({BANDCMD_COLUMNRUNS, 0, 0x00, 0x10, 17, 0, 0, 0})); w.AddPayload(PAGEFILE_GRA, Bytes(4096, 0xF7)); }, nullptr, true, true},
        {"256 x 256 raw spans", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, Spans(0, 255, 255, 17)); w.AddPayload(PAGEFILE_GRA, Bytes(4096, 0x7F)); }, nullptr, false, false},
        {"raw spans off the band", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, Spans(250, 0, 20, w.AddPayload(PAGEFILE_GRA, Cat({Le16(65000), Le16(65535)})))); }, nullptr, false, false},
        {"rectangle off the band", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Rect(250, 255, 65000, 65535)); }, nullptr, true, true},
        {"image higher than the band", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(0, 0, 100, 1000, 100, 1000, 1, 1, 300)))); }, nullptr, false, false},
        {"image of width 0", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(0, 0, 0, 10, 0, 10, 1, 1, 0)))); }, nullptr, false, false},
        {"image of height 0", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_MONODIB, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(0, 0, 10, 0, 10, 0, 1, 1, 0)))); }, nullptr, false, false},
        {"image rows missing", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(60000, 200, 65535, 256, 65535, 65535, 1, 1, 100)))); }, nullptr, false, false},
        {"image steps out of the source", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_MONO, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(0, 0, 200, 100, 8, 4, 1e30f, -5, 64)))); }, nullptr, false, false},
        {"image of an unknown type", [=](PageWriter &w) { w.AddCommand(0, Image(9, 0, w.AddPayload(PAGEFILE_BBT, ImageRecord(0, 0, 10, 10, 10, 10, 1, 1, 400)))); }, nullptr, false, false},
        {"image past the file", [=](PageWriter &w) { w.AddCommand(0, Image(BITBLT_TYPE_GREY, 0, 0x7FFFFFF0)); }, nullptr, false, false},
        {"glyph smaller than its size", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, GlyphRecord(64, 64, 8, 8)), 10, 10)); }, nullptr, false, false},
        {"glyph bitmap cut short", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, GlyphRecord(65535, 65535, 0xFFFFFF, 100)), 10, 60000)); }, nullptr, false, false},
        {"glyph off the page", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, GlyphRecord(16, 16, 32, 32)), 65530, 65530)); }, nullptr, true, true},
        {"glyph past the file", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, PageWriter::Glyph(0x7FFFFFF, 10, 10)); }, nullptr, false, false},
        {"pattern brush past the file", [=](PageWriter &w) { w.AddCommand(0, PageWriter::Color(BRUSHREF_PATTERN << 24 | 0xFFFFFF)); w.AddCommand(0, PageWriter::Rect(0, 9, 0, 100)); }, nullptr, false, false},
        {"pattern brush 0", [=](PageWriter &w) { w.AddCommand(0, PageWriter::Color(BRUSHREF_HATCH << 24)); w.AddCommand(0, PageWriter::Rect(0, 9, 0, 100)); }, nullptr, false, false},
        {"pattern brush cut short", [=](PageWriter &w) { w.AddPayload(PAGEFILE_OBJ, Bytes(40, 0x33)); w.AddCommand(0, PageWriter::Color(9u << 24 | 1)); w.AddCommand(0, PageWriter::Rect(0, 9, 0, 100)); }, nullptr, false, false},
        {"unknown codes", [=](PageWriter &w) { for (uint8_t code : {0x00, 0x12, 0x7E, 0x56, 0x67}) w.AddCommand(0, Raw({code, 1, 2, 3, 4, 5, 6, 7})); }, nullptr, true, true},
        {"thousands of commands in one band", [=](PageWriter &w) { for (int i = 0; i < 5000; i++) { w.AddCommand(1, PageWriter::Color(static_cast<uint32_t>(i))); w.AddCommand(1, PageWriter::Rect(static_cast<uint8_t>(i), 0, static_cast<uint16_t>(i), 3)); } }, nullptr, true, true},
        {"more bands than the page", [=](PageWriter &) {}, [](OverlayParts &p) { PageWriter big(200); for (int b = 0; b < 200; b++) big.AddCommand(b, PageWriter::Rect(0, 0, 0, 1)); p.segments[0] = big.CommandFile(); p.SetDirectory(); }, true, true},
        {"end mark inside a band", [=](PageWriter &w) { w.AddCommand(0, black); w.AddCommand(0, Raw({'W', 'S', 'M', 'F', 0, 0, 0, 0})); w.AddCommand(0, PageWriter::Rect(0, 0, 0, 1)); }, nullptr, true, true},
        {"no band ends", nullptr, [](OverlayParts &p) { Bytes &cmd = p.segments[0]; Bytes table(cmd.begin(), cmd.begin() + PAGEFILE_TITLE_SIZE + 2 + 12 * kBands); for (int i = 0; i < 300; i++) { BandCommand r = PageWriter::Rect(0, 0, static_cast<uint16_t>(i), 1); table.insert(table.end(), r.ab, r.ab + 8); } cmd = table; p.SetDirectory(); }, false, false},
        {"commands cut in the middle", nullptr, [](OverlayParts &p) { p.segments[0].resize(PAGEFILE_TITLE_SIZE + 2 + 12 * kBands + 8 * 3 + 5); p.SetDirectory(); }, false, false},
        {"no band table", nullptr, [](OverlayParts &p) { p.segments[0][PAGEFILE_TITLE_SIZE] = 0x21; }, false, false},
        {"band table longer than the file", nullptr, [](OverlayParts &p) { p.segments[0].resize(PAGEFILE_TITLE_SIZE + 2 + 40); p.segments[0][PAGEFILE_TITLE_SIZE + 1] = 255; p.SetDirectory(); }, false, false},
        {"empty segments", nullptr, [](OverlayParts &p) { for (Bytes &s : p.segments) s.clear(); p.SetDirectory(); }, false, false},
        {"titles only", nullptr, [](OverlayParts &p) { for (Bytes &s : p.segments) s.resize(PAGEFILE_TITLE_SIZE); p.SetDirectory(); }, false, false},
        {"recorded in host 2-bit mode", [=](PageWriter &w) { w.SetRenderMode(1); w.AddCommand(2, black); w.AddCommand(2, PageWriter::Rect(0, 9, 0, 100)); }, [](OverlayParts &p) { p.page.wRenderMode = 1; }, true, true},
    };
}

// Runs every case through one print path and checks the outcome each case declares.
class HostileOverlayTest : public OverlayTest {
protected:
    void PrintOverEveryCase(WORD renderMode)
    {
        // The page's own drawing, a plain blue box. Each case therefore prints page content on top
        // of the crafted overlay.
        auto draw = [](HDC hdc, PDEV *, int) { SolidRect(hdc, RGB(0, 0, 200), 100, 100, 3000, 2000); };
        for (const HostileCase &c : Cases()) {
            SCOPED_TRACE(c.what);
            // A fresh writer and fresh parts for each case, so no damage carries over to the next
            // case.
            PageWriter w(kBands);
            if (c.build)
                c.build(w);
            OverlayParts parts(w);
            if (c.damage)
                c.damage(parts);
            // Overwrites the overlay at the default path that Devmode reads, replacing the
            // previous case's file.
            WriteMachineFile(OVERLAY_PATH, parts.File());
            // Overlay mode 2 with the default path and scope 2, so every page of the job is
            // printed over the file.
            DriverDevMode dm = Devmode(2);
            dm.dmPrivate.renderMode = renderMode;
            // A host-rendered page is slow; one is enough there.
            int n = renderMode == RENDERMODE_PRINTER ? 2 : 1;
            bool printed = renderMode == RENDERMODE_PRINTER ? c.printed : c.hostPrinted;
            // Pages are expected to fail in the failing cases. With strict set, PrintDoc would
            // report each page as a failure of its own.
            strict = false;
            // PrintDoc returns EndDoc's result: 1 when the whole job finished, SP_ERROR when it
            // was reported as failed. ASSERT ends the loop at the first case that differs, so
            // later cases are not run.
            ASSERT_EQ(PrintDoc(dm, n, draw), printed ? 1 : SP_ERROR);
            // Also removes the port file, so the next case's output starts empty.
            std::vector<uint8_t> out = TakeOutput();
            if (printed) {
                // Pages adds a failure unless the stream parses as exactly one job.
                std::vector<veza::Page> pages = Pages(out);
                ASSERT_EQ(pages.size(), static_cast<size_t>(n));
                for (const veza::Page &page : pages)
                    Draw(page);
            } else {
                // A failed job must deliver nothing, not even a partial page.
                EXPECT_TRUE(out.empty());
            }
            // Checked after each case rather than only in TearDown, so a leaked temporary copy is
            // tied to the case that left it.
            ASSERT_EQ(machine.ListTemp(), std::vector<std::string>());
        }
    }
};

// The printer-rendered mode uses the printed column and two pages per case.
TEST_F(HostileOverlayTest, PrinterRenderedPagesEndCleanly) { PrintOverEveryCase(RENDERMODE_PRINTER); }

// The host 2-bit mode uses the hostPrinted column and one page per case.
TEST_F(HostileOverlayTest, HostRenderedPagesEndCleanly) { PrintOverEveryCase(RENDERMODE_HOST2BIT); }

} // namespace
