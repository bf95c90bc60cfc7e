// vezadump --png: a printed page drawn from its records, checked pixel by
// pixel against what the records say.
#include <cstdlib>
#include <fstream>

#include "emu_root.h"
#include "backend_fixture.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// How the picture shows a device colour.
Rgb Shown(uint32_t device)
{
    int c = device & 0xFF, m = (device >> 8) & 0xFF, y = (device >> 16) & 0xFF, k = device >> 24;
    return {static_cast<uint8_t>(255 - std::min(255, c + k)), static_cast<uint8_t>(255 - std::min(255, m + k)),
            static_cast<uint8_t>(255 - std::min(255, y + k))};
}

const Rgb kWhite = {255, 255, 255};

} // namespace

TEST_F(BackendTest, PngShowsWhatTheRecordsDraw)
{
    uint8_t checker[128];
    for (int i = 0; i < 128; i++)
        checker[i] = (i / 4) % 2 ? 0x55 : 0xAA;
    const Bytes_t glyphBits = {0x81, 0x7E};   // 8 x 2
    const Bytes_t barBits = {0xFF, 0xFF};     // 8 x 2, across the border of bands 0 and 1

    PageWriter w(3);
    w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, 0xFFFFFF, checker));
    uint32_t spans = w.AddPayload(PAGEFILE_GRA, Cat({Le16(60), Le16(70)}));
    uint32_t spans2 = w.AddPayload(PAGEFILE_GRA, Cat({Le16(60), Le16(70)}));
    uint32_t glyph = w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 0x41, 8, 2, glyphBits));
    uint32_t bar = w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 0x42, 8, 2, barBits));
    w.AddCommand(0, PageWriter::Color(0));                       // black square 20..49 x 10..19
    w.AddCommand(0, PageWriter::Rect(10, 9, 20, 30));
    w.AddCommand(0, PageWriter::Color(0x0000FF));                // red spans 60..69, rows 30 and 31
    w.AddCommand(0, RawSpans(30, 0, 0, spans));
    w.AddCommand(0, RawSpans(31, 0, 0, spans2));
    w.AddCommand(0, Pattern(1));                                 // checker 96..127 x 0..31
    w.AddCommand(0, PageWriter::Rect(0, 31, 96, 32));
    w.AddCommand(0, PageWriter::Color(0, 0x66));                 // R2_NOT across the square's edge
    w.AddCommand(0, PageWriter::Rect(15, 0, 45, 10));
    w.AddCommand(0, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(0, PageWriter::Glyph(bar, 255, 300));
    w.AddCommand(1, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(1, PageWriter::Glyph(glyph, 259, 200));
    w.AddCommand(1, PageWriter::Glyph(bar, 255, 300));
    std::vector<uint8_t> stream = PrintPage(w);

    HostTempDir dir("vezadump-test");
    {
        std::ofstream out(dir.File("page.prn"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    std::string command = std::string(TAVREN_BIN_DIR) + "/vezadump --png " + dir.File("pic") + " " +
                          dir.File("page.prn") + " > " + dir.File("listing.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(veza::ReadPng(dir.File("pic-001.png"), width, height, rgb));
    ASSERT_EQ(width, 4928);
    ASSERT_EQ(height, 3 * 256);
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return Rgb{p[0], p[1], p[2]};
    };

    const Rgb black = Shown(DeviceColor(0)), red = Shown(DeviceColor(0x0000FF));
    ASSERT_NE(black, kWhite);
    ASSERT_NE(red, kWhite);
    ASSERT_NE(red, black);
    const struct {
        int x, y;
        Rgb expected;
    } pixels[] = {
        {19, 10, kWhite}, {20, 10, black}, {49, 19, black}, {50, 19, kWhite}, {20, 20, kWhite},
        {60, 30, red},    {69, 31, red},   {70, 30, kWhite}, {60, 32, kWhite},
        {96, 0, black},   {97, 0, kWhite}, {96, 1, kWhite}, {97, 1, black}, {127, 31, black}, {128, 0, kWhite},
        {44, 15, black},  {45, 15, kWhite}, {49, 15, kWhite}, {50, 15, black}, {54, 15, black}, {55, 15, kWhite},
        {45, 14, black},
        {200, 259, black}, {201, 259, kWhite}, {207, 259, black}, {200, 260, kWhite}, {201, 260, black},
        {206, 260, black}, {207, 260, kWhite},
        {300, 255, black}, {307, 256, black}, {308, 256, kWhite}, {300, 254, kWhite}, {300, 257, kWhite},
        {4927, 767, kWhite},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(at(p.x, p.y), p.expected) << "pixel " << p.x << ", " << p.y;
    // The picture's pixels are those of the reader's own rendering.
    veza::PageDrawing d = Draw(Pages(stream)[0]);
    std::vector<uint8_t> rendered;
    veza::RenderPage(d, rendered);
    EXPECT_TRUE(rendered == rgb);
}
