// A page with images drawn to PNG by the stream reader, checked pixel by
// pixel: an enlarged 24-bit piece and a two-colour piece that the front end
// cut at a band border.

#include "emu_root.h"
#include "image_fixture.h"

TEST_F(ImageTest, PngShowsTheImagesOfThePage)
{
    // 4 x 2 stored pixels of palette colours, shown at 8 x 4 (each pixel 2 x 2)
    // at x 100, row 10 of band 1; a two-colour piece (black on white) of 3 x 2
    // at x 40 in the last two rows of band 0 and its other half in band 1.
    std::vector<std::vector<int>> stored = {{1, 2, 3, 4}, {5, 6, 7, 0}};
    std::vector<std::vector<int>> bits = {{1, 0, 1}, {0, 1, 0}};
    PageInfo pi = ImagePageInfo();
    PageWriter w(Sorter_PageBandCount(&pi));
    BitBltRecord big = ImageHeader(100, 10, 8, 4, 4, 2, 0.5f, 0.5f);
    BitBltRecord top = ImageHeader(40, 254, 3, 2, 3, 2);
    BitBltRecord bottom = ImageHeader(40, 0, 3, 2, 3, 2);
    for (BitBltRecord *h : {&top, &bottom}) {
        h->dwColor0 = 0xFFFFFF;
        h->dwColor1 = 0x000000;
    }
    uint32_t a = w.AddPayload(PAGEFILE_BBT, ImageBytes(big, RgbRows(stored)));
    uint32_t b = w.AddPayload(PAGEFILE_BBT, ImageBytes(top, BitRows(bits, 2)));
    uint32_t c = w.AddPayload(PAGEFILE_BBT, ImageBytes(bottom, BitRows(bits, 2)));
    w.AddCommand(0, PageWriter::Color(0, 0xCC));
    w.AddCommand(0, ImageCommand(BITBLT_TYPE_MONO, 40, b));
    w.AddCommand(1, PageWriter::Color(0, 0xCC));
    w.AddCommand(1, ImageCommand(BITBLT_TYPE_MONO, 40, c));
    w.AddCommand(1, ImageCommand(BITBLT_TYPE_RGB, 100, a));
    std::vector<veza::Page> pages = Pages(PrintPage(w, pi));
    ASSERT_EQ(pages.size(), 1u);
    veza::PageDrawing d = Draw(pages[0]);
    ASSERT_EQ(d.images.size(), 3u);

    HostTempDir dir("image-png");
    std::string path = dir.File("page.png");
    std::string why;
    ASSERT_TRUE(veza::WritePagePng(d, path, why)) << why;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(veza::ReadPng(path, width, height, rgb));
    ASSERT_EQ(width, 4928);
    ASSERT_EQ(height, 3 * 256);

    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto color = [](int index) {
        return std::vector<int>{kPalette[index].r, kPalette[index].g, kPalette[index].b};
    };
    const std::vector<int> white = {255, 255, 255}, black = {0, 0, 0};
    for (int j = -1; j <= 4; j++) {
        for (int i = -1; i <= 8; i++) {
            bool inside = i >= 0 && i < 8 && j >= 0 && j < 4;
            EXPECT_EQ(at(100 + i, 256 + 10 + j), inside ? color(stored[j / 2][i / 2]) : white) << i << "," << j;
        }
    }
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(at(40 + i, 254 + j), bits[j % 2][i] ? black : white) << i << "," << j;
}
