// fuzz_pagefile_seeds DIR: writes a starting corpus for fuzz_pagefile into
// DIR, pages as the band store writes them: flat colours, spans, pixel
// chains, column runs, a pattern brush, a glyph and images of every type,
// on one band and two, at 600 and 1200 dpi, in colour, three inks and
// monochrome, and a host page of two bits a pixel.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_pagefile.h"
#include "page_writer.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes &v, unsigned x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

void Put32(Bytes &v, unsigned x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// An image record of a type: a small picture of w x h device pixels from
// columns x rows stored pixels.
Bytes Image(uint8_t bType, uint16_t w, uint16_t h, uint16_t columns, uint16_t rows)
{
    BitBltRecord r{};
    r.wX = 200;
    r.wWidth = w;
    r.wHeight = h;
    r.wColumns = columns;
    r.wRows = rows;
    r.dwColor0 = 0x00FFFFFF;
    r.dwColor1 = 0x00203040;
    r.fXStep = (float)columns / w;
    r.fYStep = (float)rows / h;
    Bytes out((const uint8_t *)&r, (const uint8_t *)&r + sizeof(r));
    size_t rowBytes = bType == BITBLT_TYPE_MONO ? (size_t)((w + 15) / 16) * 2
                      : bType == BITBLT_TYPE_GREY ? columns
                      : bType == BITBLT_TYPE_RGB  ? (size_t)columns * 3
                                                  : (size_t)(columns + 7) / 8;
    size_t count = bType == BITBLT_TYPE_MONO ? h : rows;
    for (size_t y = 0; y < count; y++)
        for (size_t x = 0; x < rowBytes; x++)
            out.push_back((uint8_t)(x * 37 + y * 11));
    return out;
}

// A page of every kind of command in band 0 (and a rectangle in band 1).
PageWriter Mixed(int bands, int renderMode)
{
    PageWriter w(bands);
    w.SetRenderMode(renderMode);
    w.AddCommand(0, PageWriter::Color(0x00C08040));
    w.AddCommand(0, PageWriter::Rect(10, 20, 100, 300));

    Bytes spans;
    for (int r = 0; r < 8; r++)
        Put16(spans, 300 + r), Put16(spans, 400 - r);
    BandCommand raw = {};
    raw.rawSpans.bCode = BANDCMD_RAWSPANS;
    raw.rawSpans.bY = 30;
    raw.rawSpans.bRowsMinus1 = 7;
    raw.rawSpans.dwOffset = w.AddPayload(PAGEFILE_GRA, spans);
    w.AddCommand(0, raw);

    Bytes delta;
    Put16(delta, 500), Put16(delta, 520);
    delta.push_back(0xF1);
    delta.push_back(0x8E);
    delta.push_back(12);
    w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 40, (uint16_t)delta.size(),
                                      w.AddPayload(PAGEFILE_GRA, delta)));

    Bytes chain = {0x00, 0x00};
    for (int i = 0; i < 40; i++)
        chain.push_back((uint8_t)(i % 3 + 1));
    w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 50, (uint16_t)chain.size(), w.AddPayload(PAGEFILE_GRA, chain)));

    Bytes runs;
    for (unsigned v : {700u, 10u, 60u, 701u, 12u, 58u})
        Put16(runs, v);
    BandCommand columns = {};
    columns.columnRuns.bCode = BANDCMD_COLUMNRUNS;
    columns.ab[2] = (uint8_t)runs.size();
    columns.columnRuns.dwOffset = w.AddPayload(PAGEFILE_GRA, runs);
    w.AddCommand(0, columns);

    Bytes brush;
    Put32(brush, 0x00204080);
    Put32(brush, 0x00F0F0F0);
    for (int i = 0; i < 128; i++)
        brush.push_back((uint8_t)(i % 8 < 4 ? 0xCC : 0x33));
    w.AddPayload(PAGEFILE_OBJ, brush);
    w.AddCommand(0, PageWriter::Color(BRUSHREF_PATTERN << 24 | 1));
    w.AddCommand(0, PageWriter::Rect(60, 9, 900, 200));
    w.AddCommand(0, PageWriter::Color(BRUSHREF_HATCH << 24 | 1, 0xE2, 1));
    w.AddCommand(0, PageWriter::Rect(72, 9, 900, 200));

    Bytes glyph = {1, 'A', 0, 0, 0, 0, 0, 0};
    Put16(glyph, 12), Put16(glyph, 12), Put16(glyph, 10);
    glyph.insert(glyph.end(), {20, 0, 0});
    for (int i = 0; i < 20; i++)
        glyph.push_back((uint8_t)(i % 2 ? 0xF0 : 0x0F));
    uint32_t glyphAt = w.AddPayload(PAGEFILE_FNT, glyph);
    w.AddCommand(0, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(0, PageWriter::Glyph(glyphAt, 90, 1200));

    const struct {
        uint8_t bType;
        uint16_t w, h, columns, rows;
    } images[] = {{BITBLT_TYPE_MONO, 40, 12, 40, 12},
                  {BITBLT_TYPE_GREY, 60, 20, 30, 10},
                  {BITBLT_TYPE_RGB, 50, 16, 25, 8},
                  {BITBLT_TYPE_MONODIB, 64, 8, 32, 8}};
    for (const auto &im : images) {
        w.AddCommand(0, PageWriter::Color(0, 0xCC));
        BandCommand cmd = {};
        cmd.image.bCode = BANDCMD_IMAGE;
        cmd.image.bImageType = im.bType;
        cmd.image.wX = 200;
        cmd.image.dwOffset = w.AddPayload(PAGEFILE_BBT, Image(im.bType, im.w, im.h, im.columns, im.rows));
        w.AddCommand(0, cmd);
    }
    if (bands > 1) {
        w.AddCommand(1, PageWriter::Color(0x000000FF));
        w.AddCommand(1, PageWriter::Rect(0, 40, 50, 500));
    }
    return w;
}

bool Save(const std::string &dir, const char *name, uint8_t bFlags, const PageWriter &w)
{
    Bytes input = PageFuzz_Join(bFlags, w.Files());
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool bOk = fwrite(input.data(), 1, input.size(), f) == input.size();
    return fclose(f) == 0 && bOk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_pagefile_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    PageWriter empty(1);
    const struct {
        const char *name;
        uint8_t bFlags;
        int bands, renderMode;
    } pages[] = {
        {"mixed", 0, 1, 0},
        {"mixed-two-bands", PAGEFUZZ_TWOBANDS, 2, 0},
        {"mixed-1200", PAGEFUZZ_1200DPI, 1, 0},
        {"mixed-mono", PAGEFUZZ_MONO, 1, 0},
        {"mixed-cmy", PAGEFUZZ_CMY, 1, 0},
        {"mixed-host-two-bit", PAGEFUZZ_TWOBIT, 1, 1},
    };
    bool bOk = Save(dir, "blank", 0, empty);
    for (const auto &p : pages)
        bOk = Save(dir, p.name, p.bFlags, Mixed(p.bands, p.renderMode)) && bOk;
    if (!bOk) {
        fprintf(stderr, "fuzz_pagefile_seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
