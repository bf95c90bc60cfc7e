// Image commands of printer-rendered pages as they reach the printer: one
// image record per piece for every image type and both resolutions, the
// scaling of stored pixels onto device pixels, screening aligned to the
// page, the three-ink pages, and the split into one record per plane.
#include <cmath>
#include <functional>

#include "image_fixture.h"

namespace {

// Ink bits of every device pixel, row after row.
std::vector<int> InksOf(const veza::Image &img)
{
    std::vector<int> out;
    for (int j = 0; j < img.header.height; j++)
        for (int i = 0; i < img.header.width; i++)
            out.push_back(InkBits(img.DeviceAt(i, j)));
    return out;
}

struct TypeCase {
    const char *name;
    uint8_t type;
    uint16_t width, height, columns, rows;
    uint32_t color0, color1;
    float step;                       // x and y step (ignored by type 2)
    Bytes_t stored;
    std::vector<int> inks;            // expected, device row after row
};

std::vector<TypeCase> TypeCases()
{
    std::vector<TypeCase> cases;
    // Type 2: width 17 gives rows of 4 bytes; colour 0 red and colour 1
    // blue with red in the low byte; the steps are not read.
    {
        std::vector<std::vector<int>> bits = {
            {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
            {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        };
        TypeCase c = {"two-colour unscaled", BITBLT_TYPE_MONO, 17, 2, 17, 2, 0x0000FF, 0xFF0000, NAN,
                      BitRows(bits, 4), {}};
        for (const auto &row : bits)
            for (int b : row)
                c.inks.push_back(b ? INK_C | INK_M : INK_M | INK_Y);
        cases.push_back(c);
    }
    // Type 3: grey bytes; any grey but white is black ink only.
    {
        TypeCase c = {"grey", BITBLT_TYPE_GREY, 4, 2, 4, 2, 0, 0, 1.0f, {255, 0, 100, 255, 0, 255, 255, 1}, {}};
        for (uint8_t v : c.stored)
            c.inks.push_back(v == 255 ? 0 : INK_K);
        cases.push_back(c);
    }
    // Type 4: every palette colour once.
    {
        std::vector<std::vector<int>> idx = {{0, 1, 2, 3}, {4, 5, 6, 7}};
        TypeCase c = {"24-bit", BITBLT_TYPE_RGB, 4, 2, 4, 2, 0, 0, 1.0f, RgbRows(idx), {}};
        for (const auto &row : idx)
            for (int i : row)
                c.inks.push_back(kPalette[i].inks);
        cases.push_back(c);
    }
    // Type 5: colours as 0x00RRGGBB, colour 0 green, colour 1 cyan.
    {
        std::vector<std::vector<int>> bits = {{1, 0, 1, 1, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
        TypeCase c = {"two-colour scaled", BITBLT_TYPE_MONODIB, 10, 2, 10, 2, 0x00FF00, 0x00FFFF, 1.0f,
                      BitRows(bits, 2), {}};
        for (const auto &row : bits)
            for (int b : row)
                c.inks.push_back(b ? INK_C : INK_C | INK_Y);
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST_F(ImageTest, EveryTypeAtBothResolutions)
{
    for (bool b1200 : {false, true}) {
        for (const TypeCase &c : TypeCases()) {
            SCOPED_TRACE(std::string(c.name) + (b1200 ? " at 1200 dpi" : " at 600 dpi"));
            BitBltRecord h = ImageHeader(300, 5, c.width, c.height, c.columns, c.rows, c.step, c.step);
            h.dwColor0 = c.color0;
            h.dwColor1 = c.color1;
            std::vector<veza::Page> pages = PrintImage(c.type, h, c.stored, 1, ImagePageInfo(b1200, 3));
            veza::Image img;
            if (!OneImage(pages, img))
                continue;
            EXPECT_EQ(img.records, 1);
            EXPECT_EQ(img.header.x, 300);
            EXPECT_EQ(img.header.y, (b1200 ? 128 : 256) + 5);
            EXPECT_EQ(img.header.width, c.width);
            EXPECT_EQ(img.header.height, c.height);
            EXPECT_EQ(InksOf(img), c.inks);
            EXPECT_EQ(pages[0].bandEnds.size(), 3u);
        }
    }
}

TEST_F(ImageTest, HeaderRowCountsBandsOfThePage)
{
    // Band 3 of a 600-dpi page, record y 10: page y 3 x 256 + 10.
    BitBltRecord h = ImageHeader(0, 10, 2, 1, 2, 1);
    veza::Image img;
    ASSERT_TRUE(OneImage(PrintImage(BITBLT_TYPE_RGB, h, RgbRows({{7, 7}}), 3, ImagePageInfo(false, 5)), img));
    EXPECT_EQ(img.header.y, 778);
}

TEST_F(ImageTest, PlaneRowsArePaddedTo32Pixels)
{
    for (uint16_t width : {32, 33}) {
        BitBltRecord h = ImageHeader(0, 0, width, 1, width, 1);
        veza::Image img;
        ASSERT_TRUE(OneImage(PrintImage(BITBLT_TYPE_RGB, h, RgbRows({std::vector<int>(width, 7)})), img));
        EXPECT_EQ(img.rowBytes, width == 32 ? 4u : 8u);
        // A black row: the K plane's only record sets exactly W bits.
        EXPECT_EQ(InksOf(img), std::vector<int>(width, INK_K));
        // K plane: FF x 4 (repeat) and, for 33, the byte 80 (literal).
        EXPECT_EQ(img.header.sizes[3], width == 32 ? 4u : 6u);
    }
}

TEST_F(ImageTest, StoredPixelsFollowStepsAndStarts)
{
    // Four stored columns (palette 1..4) in three rows; rows shift the colours.
    std::vector<std::vector<int>> stored = {{1, 2, 3, 4}, {5, 6, 7, 1}, {2, 3, 4, 5}};
    auto pixel = [&](int col, int row) { return kPalette[stored[row][col]].inks; };
    const struct {
        const char *name;
        uint16_t width, height;
        float xStep, yStep, xStart, yStart;
        std::vector<int> cols, rows;    // stored column of each device column, row of each device row
    } cases[] = {
        {"x step 0.5 uses every column twice", 8, 1, 0.5f, 1, 0, 0, {0, 0, 1, 1, 2, 2, 3, 3}, {0}},
        {"x step 2 uses every other column", 2, 1, 2, 1, 0, 0, {0, 2}, {0}},
        {"y step 2 reads rows 0 and 2", 1, 2, 1, 2, 0, 0, {0}, {0, 2}},
        {"y step 0.5 repeats rows", 1, 5, 1, 0.5f, 0, 0, {0}, {0, 0, 1, 1, 2}},
        {"x start 0.5", 4, 1, 1, 1, 0.5f, 0, {0, 1, 2, 3}, {0}},
        {"y start 1.5 skips a row", 1, 2, 1, 1, 0, 1.5f, {0}, {1, 2}},
        {"last column position on the column count", 5, 1, 1, 1, 0, 0, {0, 1, 2, 3, 3}, {0}},
        {"last row position on the row count", 1, 4, 1, 1, 0, 0, {0}, {0, 1, 2, 2}},
        {"x start far beyond the row", 2, 1, 1, 1, 1e30f, 0, {3, 3}, {0}},
        {"negative x start", 4, 1, 1, 1, -1.5f, 0, {0, 0, 0, 1}, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BitBltRecord h = ImageHeader(40, 0, c.width, c.height, 4, 3, c.xStep, c.yStep, c.xStart, c.yStart);
        veza::Image img;
        if (!OneImage(PrintImage(BITBLT_TYPE_RGB, h, RgbRows(stored)), img))
            continue;
        std::vector<int> expected;
        for (int row : c.rows)
            for (int col : c.cols)
                expected.push_back(pixel(col, row));
        EXPECT_EQ(InksOf(img), expected);
    }
}

TEST_F(ImageTest, ScaledTwoColourRowsUseTheirColumns)
{
    // Type 5, 16 stored columns (2 bytes a row) shown at x step 2.
    std::vector<std::vector<int>> bits = {{1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}};
    BitBltRecord h = ImageHeader(8, 0, 8, 1, 16, 1, 2.0f, 1.0f);
    h.dwColor0 = 0xFFFFFF;   // white
    h.dwColor1 = 0x000000;   // black
    veza::Image img;
    ASSERT_TRUE(OneImage(PrintImage(BITBLT_TYPE_MONODIB, h, BitRows(bits, 2)), img));
    EXPECT_EQ(InksOf(img), (std::vector<int>{INK_K, 0, INK_K, 0, 0, 0, 0, INK_K}));
}

TEST_F(ImageTest, MonoPagePrintsGreyInEveryInk)
{
    PageInfo pi = ImagePageInfo();
    pi.wPageColor = PAGECOLOR_MONO;
    BitBltRecord h = ImageHeader(0, 0, 3, 1, 3, 1);
    veza::Image img;
    ASSERT_TRUE(OneImage(PrintImage(BITBLT_TYPE_RGB, h, RgbRows({{0, 1, 7}}), 1, pi), img));
    const int all = INK_C | INK_M | INK_Y | INK_K;
    EXPECT_EQ(InksOf(img), (std::vector<int>{0, all, all}));
}

TEST_F(ImageTest, ColourModeDecidesTheBlackPlane)
{
    // Mode 3 prints with three inks: no K plane, the record counts C, M, Y.
    // Every other mode sends K and its size field, mode 5 included.
    for (WORD mode : {3, 4, 5, 6}) {
        SCOPED_TRACE("colour mode " + std::to_string(mode));
        PageInfo pi = ImagePageInfo();
        pi.wColorMode = mode;
        BitBltRecord h = ImageHeader(0, 0, 4, 2, 4, 2);
        std::vector<veza::Page> pages = PrintImage(BITBLT_TYPE_RGB, h, RgbRows({{7, 1, 7, 2}, {3, 7, 0, 7}}), 1, pi);
        ASSERT_EQ(pages.size(), 1u);
        const veza::Item *rec = nullptr;
        for (const veza::Item &r : pages[0].records)
            if (r.opcode() == 0xBC)
                rec = &r;
        ASSERT_NE(rec, nullptr);
        veza::ImageHeader hdr;
        ASSERT_TRUE(veza::ReadImageHeader(rec->bytes, hdr));
        uint32_t planes = hdr.sizes[0] + hdr.sizes[1] + hdr.sizes[2];
        if (mode == 3) {
            EXPECT_EQ(hdr.sizes[3], 0u);
        } else {
            EXPECT_GT(hdr.sizes[3], 0u);
            planes += hdr.sizes[3];
        }
        EXPECT_EQ(rec->bytes.size(), 22u + planes);
        veza::Image img;
        ASSERT_TRUE(OneImage(pages, img));
        EXPECT_EQ(img.present[3], mode != 3);
        // Black pixels (7) print: with K where the page has it, else with
        // the three inks over each other.
        const int black = mode == 3 ? (INK_C | INK_M | INK_Y) : INK_K;
        EXPECT_EQ(InksOf(img), (std::vector<int>{black, INK_C, black, INK_M, INK_Y, black, 0, black}));
        // The band ends after the image are still found.
        EXPECT_EQ(pages[0].bandEnds.size(), 3u);
    }
}

TEST_F(ImageTest, ScreeningFollowsThePagePosition)
{
    // Thresholds 0 where page x + y is even and 254 where it is odd, in all
    // four matrices of the default 600-dpi set.
    const size_t kBase = 128 * 128;
    Bytes_t file(kBase);
    for (int w : {88, 88, 80, 128})
        for (int y = 0; y < w; y++)
            for (int x = 0; x < w; x++)
                file.push_back((x + y) % 2 ? 254 : 0);
    ASSERT_TRUE(WriteHostFile("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQ11PCT.bin", file));

    // A cyan of level 128 (red 127) at x 3 and x 4, record y 5 in band 1.
    for (uint16_t x : {3, 4}) {
        SCOPED_TRACE("x " + std::to_string(x));
        Bytes_t rows;
        for (int i = 0; i < 16 * 3; i++)
            rows.push_back(i % 3 == 2 ? 127 : 255);
        BitBltRecord h = ImageHeader(x, 5, 8, 2, 8, 2);
        veza::Image img;
        ASSERT_TRUE(OneImage(PrintImage(BITBLT_TYPE_RGB, h, rows), img));
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(InkBits(img.DeviceAt(i, j)), (x + i + 256 + 5 + j) % 2 ? 0 : INK_C) << i << "," << j;
    }
}

TEST_F(ImageTest, ImagesOfAPageAreDecodedInOrder)
{
    // Two pieces of one image in two bands, as the front end cuts it, and a
    // rectangle between them.
    PageInfo pi = ImagePageInfo();
    PageWriter w(Sorter_PageBandCount(&pi));
    BitBltRecord top = ImageHeader(100, 250, 2, 6, 2, 6);
    BitBltRecord bottom = ImageHeader(100, 0, 2, 4, 2, 4);
    uint32_t a = w.AddPayload(PAGEFILE_BBT, ImageBytes(top, RgbRows(std::vector<std::vector<int>>(6, {4, 5}))));
    uint32_t b = w.AddPayload(PAGEFILE_BBT, ImageBytes(bottom, RgbRows(std::vector<std::vector<int>>(4, {6, 7}))));
    w.AddCommand(0, PageWriter::Color(0, 0xCC));
    w.AddCommand(0, ImageCommand(BITBLT_TYPE_RGB, 100, a));
    w.AddCommand(1, PageWriter::Color(0, 0xCC));
    w.AddCommand(1, PageWriter::Rect(0, 0, 0, 10));
    w.AddCommand(1, ImageCommand(BITBLT_TYPE_RGB, 100, b));
    std::vector<veza::Page> pages = Pages(PrintPage(w, pi));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<veza::Image> images = ImagesOf(pages[0]);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].header.y, 250);
    EXPECT_EQ(images[1].header.y, 256);
    std::vector<int> topInks, bottomInks;
    for (int j = 0; j < 6; j++)
        topInks.insert(topInks.end(), {INK_M | INK_Y, INK_C | INK_Y});
    for (int j = 0; j < 4; j++)
        bottomInks.insert(bottomInks.end(), {INK_C | INK_M, INK_K});
    EXPECT_EQ(InksOf(images[0]), topInks);
    EXPECT_EQ(InksOf(images[1]), bottomInks);
}

// ---- one record per plane ----------------------------------------------------------------------

class ImageSplitTest : public BackendTest {};

TEST_F(ImageSplitTest, LargePlanesGoOutOneRecordPerPlane)
{
    const uint32_t kMax = DLC_IMAGE_RECORD_MAX;
    const struct {
        const char *name;
        WORD colorMode;
        DWORD sizes[4];
        size_t records;
    } cases[] = {
        {"exactly the limit", 6, {kMax / 4, kMax / 4, kMax / 4, kMax / 4}, 1},
        {"one byte more", 6, {kMax / 4 + 1, kMax / 4, kMax / 4, kMax / 4}, 4},
        {"three inks at the limit", 3, {kMax / 3 + 1, kMax / 3, kMax / 3, 999}, 1},
        {"three inks, one byte more", 3, {kMax / 3 + 1, kMax / 3 + 1, kMax / 3, 999}, 3},
        {"colour mode 5 counts black", 5, {kMax / 3 + 1, kMax / 3, kMax / 3, 1}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DirectContext dc;
        dc.ctx->page.wColorMode = c.colorMode;
        dc.ctx->dwOutputHandle = StartSpool();
        int planes = c.colorMode == 3 ? 3 : 4;
        size_t total = 0;
        for (int k = 0; k < planes; k++)
            total += c.sizes[k];
        // Plane k is filled with the byte k + 1.
        Bytes_t record(DLCREC_IMAGE_HEADER_SIZE);
        record[0] = DLCREC_IMAGE;
        record[1] = 7;    // x 7
        record[6] = 9;    // width 9
        record[8] = 2;    // height 2
        for (int k = 0; k < planes; k++)
            record.insert(record.end(), c.sizes[k], static_cast<uint8_t>(k + 1));
        Dlc_SendImage(dc.ctx, record.data(), c.sizes);
        Out_Control(dc.ctx, OUT_MODE_PAGEEND);
        Spool_Flush(dc.ctx);
        Bytes_t stream = EndSpool();
        ASSERT_EQ(stream.size(), c.records * 22 + total);

        size_t pos = 0;
        Bytes_t data;
        for (size_t r = 0; r < c.records; r++) {
            bool known = false;
            size_t len = veza::RecordLength(stream.data() + pos, stream.size() - pos, &known);
            ASSERT_TRUE(known);
            ASSERT_LE(len, stream.size() - pos);
            veza::ImageHeader h;
            ASSERT_TRUE(veza::ReadImageHeader(Bytes_t(stream.begin() + pos, stream.begin() + pos + 22), h));
            EXPECT_EQ(h.x, 7);
            EXPECT_EQ(h.width, 9);
            EXPECT_EQ(h.height, 2);
            for (int k = 0; k < 4; k++) {
                uint32_t expected = k < planes && (c.records == 1 || k == static_cast<int>(r)) ? c.sizes[k] : 0;
                EXPECT_EQ(h.sizes[k], expected) << "record " << r << " plane " << k;
            }
            data.insert(data.end(), stream.begin() + pos + 22, stream.begin() + pos + len);
            pos += len;
        }
        // Behind the headers, the planes in order.
        EXPECT_TRUE(data == Bytes_t(record.begin() + 22, record.end()));
        EXPECT_EQ(pos, stream.size());
    }
}
