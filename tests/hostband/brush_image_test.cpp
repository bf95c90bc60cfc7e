// The raster back end's colour and brush command, glyph placements and image
// commands, drawn into the host band bitmap and checked pixel by pixel.
#include <cmath>
#include <functional>

#include "hostband_fixture.h"

namespace {

uint8_t Bits(int r, int c) { return (r + 2 * c) % 5 == 0; }

Bytes_t TestBrush(uint32_t color0, uint32_t color1)
{
    uint8_t pattern[128] = {};
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            if (Bits(r, c))
                pattern[r * 4 + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    return BrushBytes(color0, color1, pattern);
}

bool PatternIs(const HostContext &hc, uint32_t set, uint32_t clear)
{
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            if (hc.ctx->host.adwPattern[r][c] != (Bits(r, c) ? set : clear))
                return false;
    return true;
}

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

} // namespace

TEST_F(BackendTest, HostBrushCommandsExpandTheirPatterns)
{
    struct Case {
        uint32_t type;
        uint8_t arg;
        uint32_t clear;
    } cases[] = {
        {2, 1, kClear},       // a hatch on a transparent background
        {2, 2, 0x00445566},   // a hatch on an opaque one
        {3, 1, 0x00445566},   // other brushes never turn transparent
        {9, 1, 0x00445566},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " arg " << (int)c.arg);
        HostContext hc;
        hc.Open(PAGEFILE_OBJ, false, Cat({TestBrush(0x00FFFFFF, 0), TestBrush(0x00112233, 0x00445566)}));
        hc.SetBrush(c.type << 24 | 2, 0xE6, c.arg);
        EXPECT_TRUE(PatternIs(hc, 0x00112233, c.clear));
        EXPECT_EQ(hc.ctx->dwCurrentColor, c.type << 24 | 2);
        EXPECT_EQ(hc.ctx->bCurrentRop, 0xE6);
        EXPECT_EQ(hc.ctx->bCurrentArg, c.arg);
        // A plain colour keeps the expanded pattern.
        hc.SetBrush(0x00000000, 0xCC, 2);
        EXPECT_TRUE(PatternIs(hc, 0x00112233, c.clear));
        EXPECT_EQ(hc.ctx->dwCurrentColor, 0u);
    }
}

TEST_F(BackendTest, HostBrushCommandsThatCannotBeRead)
{
    HostContext hc;
    hc.Open(PAGEFILE_OBJ, false, TestBrush(0x00112233, 0x00445566));
    hc.Open(PAGEFILE_OBJ, true, Bytes_t(10, 0));
    hc.SetBrush(3u << 24 | 1);
    ASSERT_TRUE(PatternIs(hc, 0x00112233, 0x00445566));

    // Brush number 0 is refused; the state is taken, the pattern kept.
    BandCommand zero = Pattern(0, 0x66);
    EXPECT_EQ(Rast_SetBrush(hc.ctx, &zero), 0);
    EXPECT_EQ(hc.ctx->bCurrentRop, 0x66);
    EXPECT_TRUE(PatternIs(hc, 0x00112233, 0x00445566));
    // The overlay's brush file is read strictly.
    hc.ctx->bOverlayPass = 1;
    BandCommand missing = Pattern(1);
    EXPECT_EQ(Rast_SetBrush(hc.ctx, &missing), 0);
    EXPECT_TRUE(PatternIs(hc, 0x00112233, 0x00445566));
    // So is the page's own: a brush it does not hold ends the page rather
    // than printing a pattern of zeros.
    hc.ctx->bOverlayPass = 0;
    BandCommand beyond = Pattern(2);
    EXPECT_EQ(Rast_SetBrush(hc.ctx, &beyond), 0);
    EXPECT_TRUE(PatternIs(hc, 0x00112233, 0x00445566));
}

// ---- glyphs ---------------------------------------------------------------------------------

namespace {

// A glyph 13 pixels wide (two bytes a row), rows bits of (row + column) mod 3 == 0.
const int kGlyphW = 13, kGlyphH = 12;
bool GlyphBit(int r, int c) { return c < kGlyphW && (r + c) % 3 == 0; }
Bytes_t GlyphBitmap()
{
    std::vector<std::vector<int>> rows(kGlyphH, std::vector<int>(kGlyphW));
    for (int r = 0; r < kGlyphH; r++)
        for (int c = 0; c < kGlyphW; c++)
            rows[r][c] = GlyphBit(r, c);
    Bytes_t bits = BitRows(rows, 2);
    bits[1] |= 0x01; // a padding bit of row 0 (column 15): looked at as any other bit
    return bits;
}

} // namespace

TEST_F(BackendTest, HostGlyphsAreStampedInTheColourWordAcrossBands)
{
    Bytes_t fnt = GlyphBytes(1, 'A', kGlyphW, kGlyphH, GlyphBitmap());
    const uint32_t kColor = 0x00123456;
    // Top at page row 250: rows 250-255 in band 0, 256-261 in band 1.
    for (WORD band = 0; band < 2; band++) {
        SCOPED_TRACE(testing::Message() << "band " << band);
        HostContext hc;
        hc.Open(PAGEFILE_FNT, false, fnt);
        hc.ctx->wBandNumber = band;
        hc.SetBrush(kColor, 0x66); // the ROP plays no part
        RefBand ref(hc.Width(), hc.Height());
        // One glyph whole in its columns, one cut at the band's right edge.
        for (int x : {100, 4920}) {
            BandCommand cmd = PageWriter::Glyph(PAGEFILE_TITLE_SIZE, 250, static_cast<uint16_t>(x));
            EXPECT_EQ(Rast_Glyph(hc.ctx, &cmd), 1);
            for (int r = 0; r < kGlyphH; r++) {
                int y = 250 + r - 256 * band;
                if (y < 0 || y >= 256)
                    continue;
                for (int c = 0; c < 16 && x + c < 4928; c++)
                    if (GlyphBit(r, c) || (r == 0 && c == 15))
                        ref.At(x + c, y) = kColor;
            }
        }
        std::vector<uint32_t> got = hc.Band();
        EXPECT_TRUE(got == ref.px) << "first difference " << FirstDifference(got, ref.px, hc.Width());
    }
}

TEST_F(BackendTest, HostGlyphCommandsThatDrawNothing)
{
    struct Case {
        const char *name;
        Bytes_t fnt;
        LONG result;
    } cases[] = {
        {"size below the rows", GlyphBytes(1, 'A', 64, 64, Bytes_t(8, 0xFF)), 0},
        {"size above what the file holds", GlyphBytes(1, 'A', 8, 8, Bytes_t(8, 0xFF), 4000), 0},
        {"header cut short", Bytes_t(10, 0), 0},
        {"no rows", GlyphBytes(1, 'A', 8, 0, {}), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostContext hc;
        hc.Open(PAGEFILE_FNT, false, c.fnt);
        hc.SetBrush(0);
        BandCommand cmd = PageWriter::Glyph(PAGEFILE_TITLE_SIZE, 0, 0);
        EXPECT_EQ(Rast_Glyph(hc.ctx, &cmd), c.result);
        // Offset 0 is no glyph at all.
        BandCommand none = PageWriter::Glyph(0, 0, 0);
        EXPECT_EQ(Rast_Glyph(hc.ctx, &none), 1);
        EXPECT_TRUE(hc.Band() == RefBand(hc.Width(), hc.Height()).px);
    }
}

// ---- images ------------------------------------------------------------------------------------

namespace {

struct ImageCase {
    const char *name;
    uint8_t type;
    BitBltRecord header;
    Bytes_t rows;
    uint8_t rop;
    // Expected band pixel (i, j) of the piece, or kWhite where nothing is drawn.
    std::function<uint32_t(int i, int j)> pixel;
};

uint32_t PaletteRgb(int index) { return Rgb(kPalette[index].r, kPalette[index].g, kPalette[index].b); }

} // namespace

TEST_F(BackendTest, HostImageCommandsDrawTheirRows)
{
    const uint32_t c0 = 0x00102030, c1 = 0x00A0B0C0;
    const ImageCase cases[] = {
        {"two-colour, unscaled", BITBLT_TYPE_MONO,
         [&] {
             BitBltRecord h = ImageHeader(40, 5, 20, 2, 0, 0, 7.0f, 9.0f, 3.0f, 3.0f);
             h.dwColor0 = c0;
             h.dwColor1 = c1;
             return h;
         }(),
         BitRows({std::vector<int>(20, 1), {1, 0, 1, 0, 0, 1}}, 4), 0xCC,
         [&](int i, int j) { return j == 0 || i == 0 || i == 2 || i == 5 ? c1 : c0; }},
        {"grey, scaled", BITBLT_TYPE_GREY, ImageHeader(100, 0, 6, 3, 3, 2, 0.5f, 0.75f),
         Bytes_t{10, 20, 30, 40, 50, 60}, 0xCC,
         [](int i, int j) {
             int g = (j * 0.75 >= 1 ? 40 : 10) + 10 * (i / 2);
             return Rgb(g, g, g);
         }},
        {"24-bit, x start 1.0 counts as 0.0", BITBLT_TYPE_RGB, ImageHeader(0, 0, 4, 1, 4, 1, 1.0f, 1.0f, 1.0f),
         RgbRows({{1, 2, 3, 4}}), 0xCC, [](int i, int) { return PaletteRgb(1 + i); }},
        {"two-colour DIB, colours in palette order, x start 1.0 begins at column 1", BITBLT_TYPE_MONODIB,
         [&] {
             BitBltRecord h = ImageHeader(8, 250, 3, 8, 4, 1, 1.0f, 0.0f, 1.0f);
             h.dwColor0 = 0x00112233; // blue, green, red from the top byte down
             h.dwColor1 = 0x00445566;
             return h;
         }(),
         BitRows({{1, 0, 1, 1}}, 1), 0xCC,
         [](int i, int j) {
             if (250 + j >= 256)
                 return kWhite; // rows below the band are not drawn
             return i == 0 ? Rgb(0x11, 0x22, 0x33) : Rgb(0x44, 0x55, 0x66);
         }},
        {"source positions kept inside the stored columns and rows", BITBLT_TYPE_RGB,
         ImageHeader(4924, 0, 6, 3, 2, 2, 0.4f, 1.0f), RgbRows({{1, 2}, {3, 4}}), 0xCC,
         [](int i, int j) {
             if (4924 + i >= 4928)
                 return kWhite; // columns beyond the band are not drawn
             return PaletteRgb((j >= 1 ? 3 : 1) + (i >= 3 ? 1 : 0));
         }},
        {"the band darkened through the image", BITBLT_TYPE_RGB, ImageHeader(0, 100, 2, 1, 2, 1),
         RgbRows({{4, 7}}), 0x88, [](int i, int) { return PaletteRgb(i == 0 ? 4 : 7); }},
        {"blackness", BITBLT_TYPE_RGB, ImageHeader(0, 100, 2, 1, 2, 1), RgbRows({{4, 7}}), 0x00,
         [](int, int) { return 0u; }},
        {"any other code, bit by bit: the source inverted", BITBLT_TYPE_RGB, ImageHeader(0, 100, 2, 1, 2, 1),
         RgbRows({{4, 7}}), 0x33, [](int i, int) { return ~PaletteRgb(i == 0 ? 4 : 7); }},
    };
    for (const ImageCase &c : cases) {
        SCOPED_TRACE(c.name);
        HostContext hc;
        hc.Open(PAGEFILE_BBT, false, ImageBytes(c.header, c.rows));
        hc.ctx->wBandNumber = 1;
        hc.SetBrush(0, c.rop);
        BandCommand cmd = ImageCommand(c.type, c.header.wX, PAGEFILE_TITLE_SIZE);
        EXPECT_EQ(Rast_StretchImage(hc.ctx, &cmd, 1, hc.ctx->host.lpBandPixels), 1);
        RefBand ref(hc.Width(), hc.Height());
        for (int j = 0; j < c.header.wHeight; j++)
            for (int i = 0; i < c.header.wWidth; i++) {
                uint32_t v = c.pixel(i, j);
                if (c.header.wX + i < ref.width && c.header.wY + j < ref.height)
                    ref.At(c.header.wX + i, c.header.wY + j) = v;
            }
        std::vector<uint32_t> got = hc.Band();
        EXPECT_TRUE(got == ref.px) << "first difference " << FirstDifference(got, ref.px, hc.Width());
    }
}

TEST_F(BackendTest, HostImagesStampTheBrushThroughTheirWhitePixels)
{
    // A two-colour image, white and black, under 0xE2 and 0xB8 over a hatch
    // whose clear pixels are transparent: the hatch goes where the source is
    // white (0xE2) or black (0xB8), the band stays elsewhere and wherever
    // the hatch is clear.
    for (uint8_t rop : {0xE2, 0xB8}) {
        SCOPED_TRACE(testing::Message() << "ROP3 " << std::hex << (int)rop);
        HostContext hc;
        hc.Open(PAGEFILE_OBJ, false, TestBrush(0x00000080, 0x00FFFFFF));
        BitBltRecord h = ImageHeader(30, 7, 64, 40, 0, 0);
        h.dwColor0 = 0x00000000;
        h.dwColor1 = 0x00FFFFFF;
        std::vector<std::vector<int>> bits(40, std::vector<int>(64));
        for (int j = 0; j < 40; j++)
            for (int i = 0; i < 64; i++)
                bits[j][i] = (i / 8 + j / 8) % 2;
        hc.Open(PAGEFILE_BBT, false, ImageBytes(h, BitRows(bits, 8)));
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 128; x++)
                hc.Px(x, y) = 0x00336699;
        hc.SetBrush(2u << 24 | 1, rop, 1);
        BandCommand cmd = ImageCommand(BITBLT_TYPE_MONO, 30, PAGEFILE_TITLE_SIZE);
        EXPECT_EQ(Rast_StretchImage(hc.ctx, &cmd, 0, hc.ctx->host.lpBandPixels), 1);
        for (int j = 0; j < 40; j++)
            for (int i = 0; i < 64; i++) {
                int x = 30 + i, y = 7 + j;
                bool stamp = bits[j][i] == (rop == 0xE2 ? 1 : 0) && Bits(y % 32, x % 32);
                ASSERT_EQ(hc.Px(x, y), stamp ? 0x00000080u : 0x00336699u) << "pixel " << i << ", " << j;
            }
    }
}

TEST_F(BackendTest, HostImagePiecesThatAreRefused)
{
    struct Case {
        const char *name;
        uint8_t type;
        BitBltRecord header;
        size_t rowBytes;
        LONG result;
    } cases[] = {
        {"as tall as the band", BITBLT_TYPE_RGB, ImageHeader(0, 0, 1, 256, 1, 1), 3, 1},
        {"a row taller than the band", BITBLT_TYPE_RGB, ImageHeader(0, 0, 1, 257, 1, 1), 3, 0},
        {"no width", BITBLT_TYPE_GREY, ImageHeader(0, 0, 0, 5, 1, 1), 1, 0},
        {"no stored columns", BITBLT_TYPE_GREY, ImageHeader(0, 0, 5, 5, 0, 1), 1, 0},
        {"a step that is no number", BITBLT_TYPE_MONODIB, ImageHeader(0, 0, 5, 5, 8, 1, NAN), 1, 0},
        {"rows beyond the end of the file", BITBLT_TYPE_MONO, ImageHeader(0, 0, 16, 9, 0, 0), 1, 0},
        {"image type 6", 6, ImageHeader(0, 0, 1, 1, 1, 1), 3, 0},
        {"the whole piece beyond the band's right edge", BITBLT_TYPE_RGB, ImageHeader(5000, 0, 4, 2, 1, 1), 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostContext hc;
        hc.Open(PAGEFILE_BBT, false, ImageBytes(c.header, Bytes_t(c.rowBytes, 0)));
        hc.SetBrush(0, 0xCC);
        BandCommand cmd = ImageCommand(c.type, 0, PAGEFILE_TITLE_SIZE);
        EXPECT_EQ(Rast_StretchImage(hc.ctx, &cmd, 0, hc.ctx->host.lpBandPixels), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(hc.Band() == RefBand(hc.Width(), hc.Height()).px);
        }
    }
}
