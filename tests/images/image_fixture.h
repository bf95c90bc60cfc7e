// Fixture of the image tests: image records of the bit-block page file,
// image commands, pages printed through a sorter job and the images that
// the stream reader puts together from their records.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "dlcimage.h"
#include "vezaimage.h"

// Ink bits of a device colour as the tests compare them.
enum { INK_C = 1, INK_M = 2, INK_Y = 4, INK_K = 8 };

inline int InkBits(uint32_t device)
{
    int bits = 0;
    for (int k = 0; k < 4; k++) {
        if ((device >> (8 * k)) & 0xFF)
            bits |= 1 << k;
    }
    return bits;
}

// Colours whose formula conversion gives each its own set of inks; with
// all-zero thresholds every ink above 0 sets its bit.
struct PaletteColor {
    uint8_t r, g, b;
    int inks;
};
inline const PaletteColor kPalette[8] = {
    {255, 255, 255, 0},         {0, 255, 255, INK_C},       {255, 0, 255, INK_M},
    {255, 255, 0, INK_Y},       {255, 0, 0, INK_M | INK_Y}, {0, 255, 0, INK_C | INK_Y},
    {0, 0, 255, INK_C | INK_M}, {0, 0, 0, INK_K},
};

inline BitBltRecord ImageHeader(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t columns,
                                uint16_t rows, float xStep = 1.0f, float yStep = 1.0f, float xStart = 0.0f,
                                float yStart = 0.0f)
{
    BitBltRecord h;
    memset(&h, 0, sizeof(h));
    h.wX = x;
    h.wY = y;
    h.wWidth = width;
    h.wHeight = height;
    h.wColumns = columns;
    h.wRows = rows;
    h.fXStep = xStep;
    h.fYStep = yStep;
    h.fXStart = xStart;
    h.fYStart = yStart;
    h.wColorClass = 4;
    h.wColorFlag = 1;
    return h;
}

inline Bytes_t ImageBytes(const BitBltRecord &h, const Bytes_t &rows)
{
    Bytes_t out(reinterpret_cast<const uint8_t *>(&h), reinterpret_cast<const uint8_t *>(&h) + sizeof(h));
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

inline BandCommand ImageCommand(uint8_t type, uint16_t x, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.image.bCode = BANDCMD_IMAGE;
    cmd.image.bImageType = type;
    cmd.image.wX = x;
    cmd.image.dwOffset = offset;
    return cmd;
}

// 24-bit rows (blue, green, red) of palette indexes, row after row.
inline Bytes_t RgbRows(const std::vector<std::vector<int>> &indexes)
{
    Bytes_t out;
    for (const auto &row : indexes) {
        for (int i : row) {
            out.push_back(kPalette[i].b);
            out.push_back(kPalette[i].g);
            out.push_back(kPalette[i].r);
        }
    }
    return out;
}

// 1-bit rows of rowBytes bytes from rows of 0/1 values.
inline Bytes_t BitRows(const std::vector<std::vector<int>> &bits, size_t rowBytes)
{
    Bytes_t out;
    for (const auto &row : bits) {
        Bytes_t r(rowBytes, 0);
        for (size_t i = 0; i < row.size(); i++) {
            if (row[i])
                r[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// The page's image records put together into images; records that cannot
// be decoded fail the test.
inline std::vector<veza::Image> ImagesOf(const veza::Page &page)
{
    veza::ImageCollector collector((page.colorByte & 0x0F) == 0x0E);
    std::string why;
    for (size_t i = 0; i < page.records.size(); i++) {
        bool started = false;
        const veza::Item &rec = page.records[i];
        bool ok = rec.opcode() == 0xBC ? collector.Add(rec.bytes, i, started, why) : collector.Finish(why);
        if (!ok) {
            ADD_FAILURE() << "image record " << i << " not decodable: expected " << why;
            return {};
        }
    }
    if (!collector.Finish(why))
        ADD_FAILURE() << "image not complete: expected " << why;
    return collector.images;
}

inline size_t CountOf(const veza::Page &page, uint8_t op)
{
    size_t n = 0;
    for (const veza::Item &rec : page.records)
        n += rec.opcode() == op;
    return n;
}

// The small test page at 600 or 1200 dpi, with bands bands.
inline PageInfo ImagePageInfo(bool b1200 = false, int bands = 3)
{
    PageInfo pi = BackendPageInfo();
    pi.wXResolution = pi.wYResolution = b1200 ? 120 : 60;
    pi.wPageHeight = static_cast<WORD>((bands - 1) * (b1200 ? 128 : 256) + 10);
    return pi;
}

class ImageTest : public BackendTest {
protected:
    // Prints a page with one image command in `band` and returns its pages.
    std::vector<veza::Page> PrintImage(uint8_t type, const BitBltRecord &h, const Bytes_t &rows, int band = 1,
                                       PageInfo pi = ImagePageInfo())
    {
        PageWriter w(Sorter_PageBandCount(&pi));
        uint32_t offset = w.AddPayload(PAGEFILE_BBT, ImageBytes(h, rows));
        w.AddCommand(band, PageWriter::Color(0, 0xCC));
        w.AddCommand(band, ImageCommand(type, h.wX, offset));
        return Pages(PrintPage(w, pi));
    }

    // The one image of a one-page print.
    static bool OneImage(const std::vector<veza::Page> &pages, veza::Image &out)
    {
        if (pages.size() != 1) {
            ADD_FAILURE() << "expected one page, found " << pages.size();
            return false;
        }
        std::vector<veza::Image> images = ImagesOf(pages[0]);
        if (images.size() != 1) {
            ADD_FAILURE() << "expected one image, found " << images.size();
            return false;
        }
        out = images[0];
        return true;
    }
};
