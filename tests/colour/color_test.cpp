// Converters, their choice, the colour set-up and the colour-library calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "colour_fixture.h"
#include "colour_reference.h"
#include "hostband.h"
#include "sorter.h"
#include "winemu.h"

namespace {

// Packs red into the low byte, green into the next and blue into the third, leaving the fourth
// byte zero, so a pixel held in memory reads r, g, b, 0. That is the byte order the converters
// take and that the tests below index as p[0], p[1], p[2]. For example, Px(200, 100, 100) is
// 0x006464C8.
uint32_t Px(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }
// Packs the four inks from the low byte up: cyan, magenta, yellow, then black. For example,
// Cmyk(0, 100, 100, 55) is 0x37646400, and that is how a converted pixel's four output bytes
// compare as one value.
uint32_t Cmyk(int c, int m, int y, int k) { return (uint32_t)c | (uint32_t)m << 8 | (uint32_t)y << 16 | (uint32_t)k << 24; }

// A job without a driver directory: formula only.
struct FormulaJob {
    // An empty driver directory means no colour library is loaded for this job, so the library
    // converters can only take their formula fallback.
    ColourJob job{""};
    PageInfo page = ColourMachine::Page();
    FormulaJob(WORD color = PAGECOLOR_COLOR) : page(ColourMachine::Page(color))
    {
        // The converters read the page settings through this pointer, not from a copy. Tests can
        // therefore change f.page fields (wColorMode, wPageColor) after construction, and the next
        // conversion sees the change without a new set-up.
        job.color->lpPage = &page;
        // All five adjustment settings at 50. The first test expects the Adjust converters to give
        // exactly the formula's result with these tables.
        Color_BuildAdjustTables(&job.color->adjust, 50, 50, 50, 50, 50);
    }
    // Converts a single pixel as a run one wide and one row high. It checks that the converter
    // reports success and returns its four output bytes packed as one value.
    uint32_t Run(RunConverterFn fn, uint32_t pixel)
    {
        uint32_t out = 0;
        EXPECT_TRUE(fn(job.color, (BYTE *)&pixel, (BYTE *)&out, 1, 1));
        return out;
    }
    // Single-colour converters work in place: the value passed by pointer is overwritten with the
    // inks.
    uint32_t One(OneConverterFn fn, uint32_t colour)
    {
        fn(job.color, &colour);
        return colour;
    }
};

// Worked case for the formula: (200, 100, 100) gives k = 255 - 200 = 55, then magenta = 255 - 100
// - 55 = 100, and cyan is 0. Keep-grey gives (55, 155, 155, 55) for it but leaves (200, 120, 100)
// and pure red at the plain formula values.
TEST(Converters, FormulaKeepGreyAndSingleColourValues)
{
    struct Case {
        uint32_t in, formula, keepGrey;
    } cases[] = {
        {Px(255, 255, 255), Cmyk(0, 0, 0, 0), Cmyk(0, 0, 0, 0)},
        {Px(0, 0, 0), Cmyk(0, 0, 0, 255), Cmyk(255, 255, 255, 255)},
        {Px(255, 0, 0), Cmyk(0, 255, 255, 0), Cmyk(0, 255, 255, 0)},
        {Px(200, 100, 100), Cmyk(0, 100, 100, 55), Cmyk(55, 155, 155, 55)},
        {Px(200, 120, 100), Cmyk(0, 80, 100, 55), Cmyk(0, 80, 100, 55)},
        {Px(128, 128, 128), Cmyk(0, 0, 0, 127), Cmyk(127, 127, 127, 127)},
    };
    // One job serves every case, because the converters keep no per-pixel state between calls.
    FormulaJob f;
    for (const Case &c : cases) {
        EXPECT_EQ(f.Run(Color_RunFormula, c.in), c.formula);
        EXPECT_EQ(f.Run(Color_RunFormulaAdjust, c.in), c.formula);
        EXPECT_EQ(f.Run(Color_RunKeepGrey, c.in), c.keepGrey);
        EXPECT_EQ(f.Run(Color_RunKeepGreyAdjust, c.in), c.keepGrey);
        // With no library bound, the library run converter must produce the formula's inks
        // unchanged.
        EXPECT_EQ(f.Run(Color_RunCms, c.in), c.formula); // no library: formula
        EXPECT_EQ(f.One(Color_OneFormula, c.in), c.formula);
    }
    // The page's colour mode decides what the single-colour formula does. Mode 3 gives the
    // keep-grey answer (55, 155, 155, 55), and mode 6 gives the plain formula answer.
    f.page.wColorMode = 3;
    EXPECT_EQ(f.One(Color_OneFormula, Px(200, 100, 100)), Cmyk(55, 155, 155, 55));
    f.page.wColorMode = 6;
    EXPECT_EQ(f.One(Color_OneFormula, Px(200, 100, 100)), Cmyk(0, 100, 100, 55));
    // In colour mode 6 a grey (equal r, g, b) becomes black ink only: k = 255 - 100 = 155 and the
    // other inks stay 0.
    EXPECT_EQ(f.One(Color_OneCms, Px(100, 100, 100)), Cmyk(0, 0, 0, 155));
}

// Mono and grey pages ignore the colour formula and use luma from the tables checked below. Red:
// g_awLumaRed[255] = 19584, 19584 >> 8 = 76, k = 255 - 76 = 179. Green: 38515 >> 8 = 150, so k =
// 105. Blue: 7181 >> 8 = 28, so k = 227.
TEST(Converters, MonoPagesGoByLuma)
{
    struct Case {
        uint32_t in;
        int k;
    } cases[] = {{Px(255, 255, 255), 0}, {Px(0, 0, 0), 255}, {Px(255, 0, 0), 179}, {Px(0, 255, 0), 105},
                 {Px(0, 0, 255), 227}};
    for (WORD colour : {PAGECOLOR_MONO, PAGECOLOR_GREY}) {
        FormulaJob f(colour);
        for (const Case &c : cases) {
            // Multiplying by 0x01010101 copies k into all four output bytes, the form every mono
            // converter is expected to write.
            uint32_t want = (uint32_t)c.k * 0x01010101u;
            // Every run converter is expected to give the same mono result here, whether or not it
            // is an adjust, keep-grey or library converter.
            for (RunConverterFn fn : {Color_RunFormula, Color_RunFormulaAdjust, Color_RunKeepGrey, Color_RunCms,
                                      Color_RunCmsAdjust})
                EXPECT_EQ(f.Run(fn, c.in), want);
            EXPECT_EQ(f.One(Color_OneFormula, c.in), want);
            EXPECT_EQ(f.One(Color_OneCms, c.in), want);
        }
    }
}

TEST(Converters, LumaTables)
{
    // The first entries of each table, step by step: red grows by 76 or 77 per unit, green by 151,
    // blue by 28.
    const WORD r[5] = {0, 77, 154, 230, 307}, g[4] = {0, 151, 302, 453}, b[4] = {0, 28, 56, 85};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g_awLumaRed[i], r[i]);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_awLumaGreen[i], g[i]);
        EXPECT_EQ(g_awLumaBlue[i], b[i]);
    }
    // The three top entries add up to 65280 = 256 * 255. So pure white has luma 255 after the
    // shift by 8.
    EXPECT_EQ(g_awLumaRed[255], 19584);
    EXPECT_EQ(g_awLumaGreen[255], 38515);
    EXPECT_EQ(g_awLumaBlue[255], 7181);
    // For every grey level i the three entries add up to exactly 256 * i, so a grey of value v
    // always has luma v after >> 8. The mono tests below depend on this.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(g_awLumaRed[i] + g_awLumaGreen[i] + g_awLumaBlue[i], 256 * i);
}

// A page of flat areas, gradients, greys and anti-aliased edges.
std::vector<uint8_t> RealPage(unsigned width, unsigned rows)
{
    // Four bytes per pixel, and the size is computed in size_t so that width * rows cannot wrap in
    // unsigned arithmetic.
    std::vector<uint8_t> px((size_t)width * rows * 4);
    for (unsigned y = 0; y < rows; y++)
        for (unsigned x = 0; x < width; x++) {
            uint8_t *p = &px[4 * ((size_t)y * width + x)];
            // The zone changes every 97 columns and every 31 rows, cycling through five kinds in
            // diagonal bands. For example, x = 100 and y = 40 give (1 + 1) % 5 = 2, the gradient
            // zone. Zone 0 stays white.
            unsigned zone = (x / 97 + y / 31) % 5;
            uint8_t r = 255, g = 255, b = 255;
            // Zone 1 is a grey ramp across the width. Zone 2 has red wrapping with x, green at y *
            // 3 truncated to a byte, and blue fixed. Zone 3 is black with a dark-blue pixel in
            // every seventh column, standing for edges. Zone 4 is a flat red.
            if (zone == 1)
                r = g = b = (uint8_t)(x * 255 / width);
            else if (zone == 2)
                r = (uint8_t)(x & 0xFF), g = (uint8_t)(y * 3), b = 40;
            else if (zone == 3)
                r = 0, g = 0, b = (x % 7 == 0) ? 128 : 0;
            else if (zone == 4)
                r = 200, g = 30, b = 30;
            // The fourth byte is written as zero, so only the colour bytes vary on this page.
            p[0] = r, p[1] = g, p[2] = b, p[3] = 0;
        }
    return px;
}

// A seeded generator makes the page repeatable. Every byte is random, the fourth one included, so
// the converters are also fed arbitrary fourth bytes.
std::vector<uint8_t> RandomPage(unsigned width, unsigned rows, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px((size_t)width * rows * 4);
    for (auto &v : px)
        v = (uint8_t)rng();
    return px;
}

// Every converter's fast paths, at every instruction-set level, against the
// rule pixel by pixel. The widths leave every kind of tail after the wide
// steps (32 and 16 pixels at the top levels).
TEST(Converters, FastPathsMatchTheRule)
{
    // Three adjustment sets: all neutral, every table skewed, and a brightness change combined
    // with a vividness change.
    struct Adj {
        WORD red, green, blue, brightness, contrast, vividness;
    } adjs[] = {{50, 50, 50, 50, 50, 50}, {80, 30, 55, 60, 70, 50}, {50, 50, 50, 40, 50, 65}};
    // The widths cover each remainder after the wide steps. For example, 95 leaves 31 pixels after
    // 2 steps of 32, and 1001 leaves 9 after 31 steps of 32.
    const unsigned widths[] = {1, 3, 7, 31, 64, 95, 1001};
    // Each level is written to dwSimdCap, the cap on which instruction-set path a converter may
    // take.
    for (DWORD level : SimdLevels()) {
        for (const Adj &a : adjs) {
            for (unsigned width : widths) {
                for (int kind = 0; kind < 2; kind++) {
                    unsigned rows = 3;
                    // The random page is seeded with its own width, so every width gets different
                    // but repeatable data.
                    std::vector<uint8_t> in = kind ? RealPage(width, rows) : RandomPage(width, rows, width);
                    FormulaJob f;
                    f.job.color->dwSimdCap = level;
                    AdjustState &s = f.job.color->adjust;
                    // Tables are rebuilt for each adjustment set on a fresh job, so one set's
                    // tables cannot carry over into the next.
                    Color_BuildAdjustTables(&s, a.red, a.green, a.blue, a.brightness, a.contrast);
                    Color_VividCacheControl(&s, 1, a.vividness);
                    // The rule, one pixel at a time (vividness through the cache's own conversion).
                    auto vivid = [&](const uint8_t *p) {
                        // The HSV functions take the channels in blue, green, red order, so the
                        // pixel's r, g, b bytes are reversed here and reversed back when they are
                        // repacked.
                        BYTE bgr[3] = {p[2], p[1], p[0]}, hsv[3];
                        // When vividOffset is zero the colour is passed through without the HSV
                        // round trip. The reference uses the cache's own conversion so that it
                        // rounds exactly as the converter does.
                        if (s.vividOffset != 0) {
                            Color_RgbToHsv(bgr, hsv, 1, s.vividOffset);
                            Color_HsvToRgb(hsv, bgr, 1);
                        }
                        return Px(bgr[2], bgr[1], bgr[0]);
                    };
                    auto adjusted = [&](const uint8_t *p) {
                        uint32_t v = vivid(p);
                        // The reference order is vividness first, then one table lookup per
                        // channel, and only then the ink formula.
                        return Px(s.redTable[v & 0xFF], s.greenTable[(v >> 8) & 0xFF], s.blueTable[v >> 16]);
                    };
                    struct Member {
                        RunConverterFn fn;
                        bool adjust, keepGrey;
                    } members[] = {{Color_RunFormula, false, false},
                                   {Color_RunFormulaAdjust, true, false},
                                   {Color_RunKeepGrey, false, true},
                                   {Color_RunKeepGreyAdjust, true, true}};
                    for (const Member &m : members) {
                        // Each converter gets a fresh copy of the input, so whatever it does to
                        // its source cannot reach the next converter or the reference, which reads
                        // `in`.
                        std::vector<uint8_t> src = in, out(in.size());
                        m.fn(f.job.color, src.data(), out.data(), (WORD)width, (WORD)rows);
                        for (size_t i = 0; i < (size_t)width * rows; i++) {
                            const uint8_t *p = &in[4 * i];
                            uint32_t rgb = m.adjust ? adjusted(p) : Px(p[0], p[1], p[2]);
                            // ref::Formula is the one-pixel reference. Its last argument selects
                            // the keep-grey rule, matching the member under test.
                            uint32_t want = ref::Formula(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16, m.keepGrey);
                            uint32_t got;
                            // memcpy reads the four output bytes without assuming the vector's
                            // storage is aligned for uint32_t.
                            memcpy(&got, &out[4 * i], 4);
                            ASSERT_EQ(got, want) << "pixel " << i << " width " << width << " level " << level;
                        }
                    }
                    // Mono: grey and tone curve; the adjusted members take vividness first.
                    f.page.wPageColor = PAGECOLOR_MONO;
                    for (bool adjust : {false, true}) {
                        std::vector<uint8_t> src = in, out(in.size());
                        (adjust ? Color_RunFormulaAdjust : Color_RunFormula)(f.job.color, src.data(), out.data(),
                                                                            (WORD)width, (WORD)rows);
                        for (size_t i = 0; i < (size_t)width * rows; i++) {
                            // The adjusted mono converter applies vividness only. The channel
                            // tables are not part of this reference, and the tone curve is applied
                            // inside ref::Mono.
                            uint32_t rgb = adjust ? vivid(&in[4 * i]) : Px(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
                            uint32_t got;
                            memcpy(&got, &out[4 * i], 4);
                            ASSERT_EQ(got, ref::Mono(s.toneCurve, rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16))
                                << "pixel " << i << " width " << width << " level " << level;
                        }
                    }
                }
            }
        }
    }
}

// Where runs of equal pixels start, at every level: rows of runs of every
// length, pixels that differ only in their fourth byte counting as equal.
TEST(Converters, RunStartsAtEveryLevel)
{
    // A fixed seed, so any failure names a pixel that can be reproduced.
    std::mt19937 rng(3);
    for (DWORD level : SimdLevels()) {
        // The sizes cover a single pixel, the edges of one 64-bit mask word (63, 64, 65) and a
        // long row of 77 full words (4928).
        for (size_t n : {1u, 2u, 63u, 64u, 65u, 200u, 4928u}) {
            std::vector<uint32_t> row(n);
            uint32_t colour = 0x123456;
            for (size_t i = 0; i < n; i++) {
                // The colour changes with chance 1 in (1 + i % 17). At every i divisible by 17 it
                // changes for certain, so both single-pixel runs and long runs occur.
                if (rng() % (1 + i % 17) == 0)
                    colour = rng() & 0x00FFFFFF;
                // About one pixel in three gets 0xFF in its fourth byte without any change of
                // colour, to check that run detection ignores that byte.
                row[i] = colour | (rng() % 3 == 0 ? 0xFF000000u : 0);
            }
            // One bit per pixel, rounded up to whole words (65 pixels need 2 words). The 0xEE fill
            // shows up any bit the function leaves unwritten.
            std::vector<ULONGLONG> starts((n + 63) / 64, 0xEEEEEEEEEEEEEEEEull);
            ColorSimd_RunStarts(level, (const BYTE *)row.data(), n, starts.data());
            for (size_t i = 0; i < n; i++) {
                // Pixel 0 always starts a run. Any other pixel starts one only when its low 24
                // bits differ from the pixel before it.
                bool want = i == 0 || ((row[i] ^ row[i - 1]) & 0x00FFFFFF) != 0;
                // Pixel i is bit i % 64 of word i / 64.
                ASSERT_EQ((starts[i / 64] >> (i % 64) & 1) != 0, want) << "pixel " << i << " of " << n
                                                                        << ", level " << level;
            }
        }
    }
}

// Tables of any content (not only those the settings build): every entry of
// each channel table and of the tone curve is looked up at every level.
TEST(Converters, EveryTableEntryAtEveryLevel)
{
    std::mt19937 rng(7);
    // 1554 pixels in total. For each channel c, every third pixel carries (i / 3) & 0xFF in that
    // channel, and i / 3 runs past 255, so every value 0 to 255 appears in every channel. The
    // other bytes are random.
    const WORD width = 777, rows = 2; // every value in each channel, the others random
    std::vector<uint8_t> in((size_t)width * rows * 4);
    for (size_t i = 0; i < (size_t)width * rows; i++)
        for (int c = 0; c < 4; c++)
            in[4 * i + c] = (uint8_t)((i + 85 * c) % 3 == 0 ? (i / 3) & 0xFF : rng());
    for (DWORD level : SimdLevels()) {
        FormulaJob f;
        f.job.color->dwSimdCap = level;
        AdjustState &s = f.job.color->adjust;
        // Random tables, the tone curve included, so the check covers the lookups themselves and
        // not just what the settings would build.
        for (BYTE *table : {s.redTable, s.greenTable, s.blueTable, s.toneCurve})
            for (int i = 0; i < 256; i++)
                table[i] = (BYTE)rng();
        // A few equal inks, for the keep-grey test.
        s.greenTable[7] = s.redTable[9];
        s.blueTable[200] = s.greenTable[100];
        in[0] = 9, in[1] = 7, in[4 * 5 + 1] = 100, in[4 * 5 + 2] = 200;
        for (bool keepGrey : {false, true}) {
            std::vector<uint8_t> out(in.size());
            (keepGrey ? Color_RunKeepGreyAdjust : Color_RunFormulaAdjust)(f.job.color, in.data(), out.data(), width,
                                                                        rows);
            for (size_t i = 0; i < (size_t)width * rows; i++) {
                // The reference takes the table lookups directly. These Adjust converters are
                // checked only against the channel tables.
                uint32_t want = ref::Formula(s.redTable[in[4 * i]], s.greenTable[in[4 * i + 1]],
                                             s.blueTable[in[4 * i + 2]], keepGrey);
                uint32_t got;
                memcpy(&got, &out[4 * i], 4);
                ASSERT_EQ(got, want) << "pixel " << i << " level " << level;
            }
        }
        // A mono page with the same random tone curve: grey v has luma v, so the expected black is
        // 255 minus tone[v] in all four bytes.
        f.page.wPageColor = PAGECOLOR_MONO;
        std::vector<uint8_t> grey((size_t)256 * 4), out(grey.size());
        for (int v = 0; v < 256; v++) // grey v gives luma v
            memset(&grey[4 * v], v, 3);
        Color_RunFormula(f.job.color, grey.data(), out.data(), 256, 1);
        for (int v = 0; v < 256; v++) {
            uint32_t got;
            memcpy(&got, &out[4 * v], 4);
            ASSERT_EQ(got, (255u - s.toneCurve[v]) * 0x01010101u) << "grey " << v << " level " << level;
        }
    }
}

// Every colour through the mono branch, with the identity tone curve and
// with a brightness step, against the luma tables: all colours at the two
// widest levels, every 17th blue at the others.
TEST(Converters, MonoBranchForEveryColour)
{
    std::vector<DWORD> levels = SimdLevels();
    for (DWORD level : levels) {
        // True for the levels no lower than one below the highest, which the test's header comment
        // calls the two widest.
        bool bWide = level + 2 > levels.back();
        for (WORD brightness : {50, 70}) {
            FormulaJob f(PAGECOLOR_MONO);
            f.job.color->dwSimdCap = level;
            Color_BuildAdjustTables(&f.job.color->adjust, 50, 50, 50, brightness, 50);
            const BYTE *tone = f.job.color->adjust.toneCurve;
            // 4096 * 16 = 65536 pixels: each index i gives r = i & 0xFF and g = i >> 8, so one
            // block covers every (r, g) pair for a single blue.
            const WORD width = 4096, rows = 16; // every (r, g) for one b
            std::vector<uint8_t> in((size_t)width * rows * 4), out(in.size());
            // Every blue is tested only at the wide levels with neutral brightness. Otherwise
            // blues 0, 17, ..., 255 are tested, 16 blocks.
            for (unsigned block = 0; block < 256; block += bWide && brightness == 50 ? 1 : 17) {
                for (size_t i = 0; i < (size_t)width * rows; i++) {
                    // Blue goes into the third byte, and the index fills red and green.
                    uint32_t rgb = (uint32_t)(block * 65536 + i);
                    memcpy(&in[4 * i], &rgb, 4);
                }
                Color_RunFormula(f.job.color, in.data(), out.data(), width, rows);
                for (size_t i = 0; i < (size_t)width * rows; i++) {
                    unsigned r = in[4 * i], g = in[4 * i + 1], b = in[4 * i + 2];
                    // The same luma as the tables test: the three entries are summed and shifted
                    // right by 8, looked up in the tone curve, then subtracted from 255.
                    uint32_t k = 255u - tone[(g_awLumaRed[r] + g_awLumaGreen[g] + g_awLumaBlue[b]) >> 8];
                    uint32_t got;
                    memcpy(&got, &out[4 * i], 4);
                    ASSERT_EQ(got, k * 0x01010101u) << r << "," << g << "," << b << " level " << level;
                }
            }
        }
    }
}

// Each case gives the render mode, colour method, COLORMATCHING switch, whether a library is
// bound, whether the tables are non-neutral (contrast 60), the object type and the ROP, followed
// by the converter expected.
TEST(Converters, ChoiceOfThePixelRunConverter)
{
    struct Case {
        WORD renderMode, method;
        BOOL matching, bound, adjusted;
        BYTE type, rop;
        RunConverterFn want;
    } cases[] = {
        {0, 1, TRUE, FALSE, FALSE, 2, 0x88, Color_RunKeepGrey},
        {0, 1, TRUE, FALSE, TRUE, 2, 0xE2, Color_RunKeepGreyAdjust},
        {0, 2, TRUE, TRUE, FALSE, 2, 0xCC, Color_RunCms},
        {0, 1, TRUE, FALSE, FALSE, 4, 0x88, Color_RunFormula},
        {2, 1, TRUE, FALSE, FALSE, 2, 0x88, Color_RunFormula}, // host bands never keep grey
        {1, 1, TRUE, FALSE, TRUE, 5, 0x66, Color_RunFormulaAdjust},
        {0, 2, TRUE, TRUE, TRUE, 4, 0xCC, Color_RunCmsAdjust},
        {0, 2, FALSE, TRUE, FALSE, 4, 0xCC, Color_RunFormula}, // COLORMATCHING off
        {0, 2, TRUE, FALSE, TRUE, 4, 0xCC, Color_RunFormulaAdjust}, // library not bound
        {0, 3, TRUE, TRUE, TRUE, 4, 0xCC, Color_RunFormula},
    };
    for (const Case &c : cases) {
        FormulaJob f;
        f.page.wRenderMode = c.renderMode;
        f.page.wColorMethod = c.method;
        f.job.color->bColorMatching = c.matching;
        // The job's own address stands in as a non-null module handle. Only null versus non-null
        // matters to the choice, since no conversion runs.
        f.job.color->cmsLibrary = c.bound ? (HMODULE)&f : nullptr;
        if (c.adjusted)
            Color_BuildAdjustTables(&f.job.color->adjust, 50, 50, 50, 50, 60);
        Color_SelectRunConverter(f.job.color, c.type, c.rop);
        // The index in the message is the case's position in the array.
        EXPECT_EQ(f.job.color->runConverter, c.want) << "case " << (&c - cases);
        // The handle is cleared before the job goes out of scope so that the fake handle is never
        // released as a module.
        f.job.color->cmsLibrary = nullptr;
    }
}

TEST(Converters, OutputProfileNames)
{
    // In colour mode 3 the media type makes no difference in these cases. In mode 4, media 10 and
    // media 6 select different profile files.
    EXPECT_STREQ(Color_OutputProfileName(3, 8), "TQOCMY1.cmm");
    EXPECT_STREQ(Color_OutputProfileName(3, 1), "TQOCMY1.cmm");
    EXPECT_STREQ(Color_OutputProfileName(6, 8), "TQOCMYKT.cmm");
    EXPECT_STREQ(Color_OutputProfileName(4, 10), "TQOCMYKC.cmm");
    EXPECT_STREQ(Color_OutputProfileName(4, 6), "TQOCMYKP.cmm");
}

// ---- the library set-ups, through the recording library -------------------------------------------

typedef const char *(*LogFn)(void);
typedef void (*ClearFn)(void);
typedef void (*IntFn)(int);
typedef void (*TextFn)(const char *);

// Installs the data files and a recording library under the colour library's file name. Each
// library call then appends a line to a log that the tests read through the recorder's extra entry
// points.
class LibrarySetup : public ColourMachine {
protected:
    void SetUp() override
    {
        ColourMachine::SetUp();
        InstallDataFiles();
        Install("cmw_recorder.so", COLOR_LIBRARY_FILE);
    }

    // The address is passed through a generic function-pointer type before the final cast, so it
    // never goes through an object pointer.
    template <typename T> T Proc(ColorState *c, const char *name)
    {
        return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(c->cmsLibrary, name)));
    }
    // Returns the whole log since the last Clear, as one string with one line per call.
    std::string Log(ColorState *c) { return Proc<LogFn>(c, "CMWRec_Log")(); }
    void Clear(ColorState *c) { Proc<ClearFn>(c, "CMWRec_Clear")(); }
};

// The recorder numbers objects in the order it makes them: context C1, profiles P2 to P4,
// transforms T5 and T6. Teardown destroys each transform before its input profile, then the output
// profile, and then deletes and destructs the context.
TEST_F(LibrarySetup, ProfilesIntentsAndTeardown)
{
    // Intent 0: the run profile comes first, the single-colour transform first.
    const char *kRunFirstTeardown = "DestructTransform T5\nDestructProfile P3\nDestructTransform T6\nDestructProfile P2\n"
                                    "DestructProfile P4\nDelete C1\nDestruct C1\n";
    const char *kOneFirstTeardown = "DestructTransform T5\nDestructProfile P2\nDestructTransform T6\nDestructProfile P3\n"
                                    "DestructProfile P4\nDelete C1\nDestruct C1\n";
    const char *kPhotoTeardown = "DestructTransform T4\nDestructProfile P2\nDestructProfile P3\nDelete C1\nDestruct C1\n";
    struct Case {
        WORD renderMode, intent;
        DWORD graphicsIntent;
        WORD colorMode, media;
        const char *log, *teardown;
    } cases[] = {
        {0, 0, 0, 4, 1,
         "Construct -> C1\nSelectRender0 C1 TQI11B01.cmm -> P2\nSelectRender2 C1 TQI11B01.cmm -> P3\n"
         "ConstructProfile C1 TQOCMYKP.cmm -> P4\nConstructTransform P3 P4 0 -> T5\nConstructTransform P2 P4 0 -> T6\n",
         kRunFirstTeardown},
        {0, 0, 1, 4, 10,
         "Construct -> C1\nSelectRender0 C1 TQI11B01.cmm -> P2\nSelectRender0 C1 TQI11B01.cmm -> P3\n"
         "ConstructProfile C1 TQOCMYKC.cmm -> P4\nConstructTransform P3 P4 0 -> T5\nConstructTransform P2 P4 0 -> T6\n",
         kRunFirstTeardown},
        {0, 1, 0, 3, 8,
         "Construct -> C1\nSelectRender1 C1 TQI11B01.cmm -> P2\nSelectRender1 C1 TQI11B01.cmm -> P3\n"
         "ConstructProfile C1 TQOCMY1.cmm -> P4\nConstructTransform P2 P4 0 -> T5\nConstructTransform P3 P4 0 -> T6\n",
         kOneFirstTeardown},
        {0, 7, 0, 6, 8,
         "Construct -> C1\nSelectRender2 C1 TQI11B01.cmm -> P2\nSelectRender2 C1 TQI11B01.cmm -> P3\n"
         "ConstructProfile C1 TQOCMYKT.cmm -> P4\nConstructTransform P2 P4 0 -> T5\nConstructTransform P3 P4 0 -> T6\n",
         kOneFirstTeardown},
        {1, 7, 0, 4, 1,
         "Construct -> C1\nSelectRender3 C1 TQI11B01.cmm -> P2\nConstructProfile C1 TQOCMYKP.cmm -> P3\n"
         "ConstructTransform P2 P3 0 -> T4\n",
         kPhotoTeardown},
        {1, 2, 0, 4, 1,
         "Construct -> C1\nSelectRender2 C1 TQI11B01.cmm -> P2\nConstructProfile C1 TQOCMYKP.cmm -> P3\n"
         "ConstructTransform P2 P3 0 -> T4\n",
         kPhotoTeardown},
    };
    for (const Case &c : cases) {
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        Clear(job.color);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        page.wRenderMode = c.renderMode;
        page.wRenderIntent = c.intent;
        page.dwGraphicsIntent = c.graphicsIntent;
        page.wColorMode = c.colorMode;
        page.wMediaType = c.media;
        Color_SetupPage(job.color, &job.ht, &page);
        // The objects are made when a conversion first needs them.
        EXPECT_EQ(Log(job.color), "") << "case " << (&c - cases);
        Color_MakeCms(job.color);
        EXPECT_EQ(Log(job.color), c.log) << "case " << (&c - cases);
        EXPECT_EQ(job.color->oneConverter, Color_OneCms);
        EXPECT_EQ(job.color->runConverter, Color_RunCmsAdjust);
        // Only render mode 1 turns on photo enhancement. Those cases build a single input profile
        // and a single transform (T4).
        EXPECT_EQ(job.color->bPhotoEnhance, c.renderMode == 1);
        // The colour library's module stays bound after the job.
        HMODULE hLibrary = job.color->cmsLibrary;
        // The log entry point is fetched before the state is freed, because Log() reads the module
        // handle out of the state.
        auto log = Proc<LogFn>(job.color, "CMWRec_Log");
        // The log's length before teardown, so that only the teardown lines are compared.
        size_t setupSize = strlen(log());
        Color_FreeState(&job.color);
        EXPECT_EQ(std::string(log()).substr(setupSize), c.teardown);
        // The module still resolves its entry points after the state is freed, so it has not been
        // unloaded.
        EXPECT_NE(GetProcAddress(hLibrary, "_CMW_Construct@0"), nullptr);
    }
    // Nothing is made outside the machine's own folders.
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath("C:\\N")));
}

TEST_F(LibrarySetup, ASecondSetUpReleasesTheFirstOnesObjects)
{
    ColourJob job(driverDir);
    ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
    Clear(job.color);
    PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
    Color_SetupPage(job.color, &job.ht, &page);
    Color_MakeCms(job.color);
    // A new intent changes the set-up, so the objects made for the first one must be released.
    page.wRenderIntent = 1;
    std::string first = Log(job.color);
    Color_SetupPage(job.color, &job.ht, &page);
    // The second set-up on its own neither destroys nor makes anything. The release happens only
    // when MakeCms runs.
    EXPECT_EQ(Log(job.color), first); // nothing destroyed or made before it is needed
    Color_MakeCms(job.color);
    std::string log = Log(job.color).substr(first.size());
    // Everything before the new context's "Construct ->" line is the first set-up's teardown, in
    // the same order as on job end.
    EXPECT_EQ(log.substr(0, log.find("Construct ->")),
              "DestructTransform T5\nDestructProfile P3\nDestructTransform T6\nDestructProfile P2\n"
              "DestructProfile P4\nDelete C1\nDestruct C1\n");
}

TEST_F(LibrarySetup, ConvertersThroughTheLibrary)
{
    ColourJob job(driverDir);
    ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
    Clear(job.color);
    PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
    page.wColorMode = 6;
    Color_SetupPage(job.color, &job.ht, &page);
    Color_MakeCms(job.color);
    std::string setup = Log(job.color);

    DWORD colour = Px(10, 20, 30);
    Color_ConvertOne(job.color, &colour);
    // The recorder answers the single colour through T5, returning the three colour bytes it was
    // given plus its own fourth byte.
    EXPECT_EQ(colour, 0xA51E140Au);
    colour = Px(100, 100, 100); // colour mode 6 grey: black only, no library call
    Color_ConvertOne(job.color, &colour);
    EXPECT_EQ(colour, Cmyk(0, 0, 0, 155));
    // Only the first colour reached the library. The grey went by the formula, because colour mode
    // 6 sends greys to black ink.
    EXPECT_EQ(Log(job.color).substr(setup.size()), "Translate T5 1E140A\n");

    // Rows: one library call a row, input packed in place; a row the library
    // fails on and all rows after it go by formula.
    setup = Log(job.color);
    Color_SelectRunConverter(job.color, 5, 0xCC);
    EXPECT_EQ(job.color->runConverter, Color_RunCms);
    std::vector<uint8_t> in = RandomPage(5, 4, 7), src = in, out(in.size());
    // The recorder is told to let two row calls succeed and fail the next one.
    Proc<IntFn>(job.color, "CMWRec_FailRowAfter")(2);
    // The run conversion reports failure because one row failed, and row 3 is never sent: the log
    // shows three calls of 5 pixels.
    EXPECT_FALSE(Color_ConvertRun(job.color, src.data(), out.data(), 5, 4));
    EXPECT_EQ(Log(job.color).substr(setup.size()), "TranslateRGBs C1 T6 5 1 0 2\nTranslateRGBs C1 T6 5 1 0 2\nTranslateRGBs C1 T6 5 1 0 2\n");
    for (size_t i = 0; i < 20; i++) {
        uint32_t got;
        memcpy(&got, &out[4 * i], 4);
        // The first two rows (10 pixels) carry the recorder's answer, the input colour with 0x5A
        // in the fourth byte. The failing row and the row after it fall back to the formula.
        uint32_t want = i < 10 ? (Px(in[4 * i], in[4 * i + 1], in[4 * i + 2]) | 0x5A000000u)
                               : ref::Formula(in[4 * i], in[4 * i + 1], in[4 * i + 2], false);
        EXPECT_EQ(got, want) << i;
    }
    // COLORMATCHING off: rows by formula, single colours still through the library.
    job.color->bColorMatching = FALSE;
    // With matching off, the converter chosen for rows no longer uses the library.
    Color_SelectRunConverter(job.color, 5, 0xCC);
    EXPECT_EQ(job.color->runConverter, Color_RunFormula);
}

// A row goes to the library as the colours of its runs of equal
// neighbours, at most 1024 a call; every pixel gets its colour's answer.
TEST_F(LibrarySetup, RowsGoToTheLibraryAsTheirRunsColours)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> row;
        const char *calls;
    } cases[] = {
        {"runs", {Px(1, 2, 3), Px(1, 2, 3), Px(1, 2, 3), Px(9, 9, 9), Px(1, 2, 4), Px(1, 2, 4), Px(1, 2, 3)},
         "TranslateRGBs C1 T6 4 1 0 2\n"},
        {"one colour", std::vector<uint32_t>(300, Px(200, 10, 10)), "TranslateRGBs C1 T6 1 1 0 2\n"},
        {"every pixel new", {}, "TranslateRGBs C1 T6 1024 1 0 2\nTranslateRGBs C1 T6 1024 1 0 2\n"
                                "TranslateRGBs C1 T6 452 1 0 2\n"},
    };
    // 2500 pixels in which no two neighbours are equal, sent in calls of at most 1024: 1024 + 1024
    // + 452.
    for (int i = 0; i < 2500; i++)
        cases[2].row.push_back(Px((BYTE)i, (BYTE)(i >> 8), 7));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        Clear(job.color);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        Color_SetupPage(job.color, &job.ht, &page);
        Color_MakeCms(job.color);
        Color_SelectRunConverter(job.color, 5, 0xCC);
        std::string setup = Log(job.color);
        std::vector<uint32_t> in = c.row, out(c.row.size());
        // The row is a single line, as wide as the case's pixel count.
        ASSERT_TRUE(Color_ConvertRun(job.color, (BYTE *)in.data(), (BYTE *)out.data(), (WORD)in.size(), 1));
        EXPECT_EQ(Log(job.color).substr(setup.size()), c.calls);
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_EQ(out[i], c.row[i] | 0x5A000000u) << "pixel " << i;

        // The inks of the runs: the same calls, and the runs' inks spread
        // over their pixels are the converted row, from any pixel on.
        ASSERT_TRUE(Color_TranslatesRuns(job.color));
        setup = Log(job.color);
        // One mask bit per pixel in whole 64-bit words. The inks array has room for one value per
        // pixel, which covers the case where every pixel starts a run.
        std::vector<ULONGLONG> starts((in.size() + 63) / 64);
        std::vector<DWORD> inks(in.size());
        ASSERT_TRUE(Color_RunInks(job.color, (const BYTE *)in.data(), in.size(), starts.data(), inks.data()));
        EXPECT_EQ(Log(job.color).substr(setup.size()), c.calls);
        // Starting points at a run start, inside the first run (1), further on, in the middle and
        // at the last pixel. FillRuns must find the ink of a run that began before `from`.
        for (size_t from : {(size_t)0, (size_t)1, (size_t)3, in.size() / 2, in.size() - 1}) {
            std::vector<uint32_t> spread(in.size() - from);
            // The spread buffer covers only from `from` to the end of the row.
            Color_FillRuns(starts.data(), inks.data(), from, in.size(), (BYTE *)spread.data());
            ASSERT_EQ(spread, std::vector<uint32_t>(out.begin() + (ptrdiff_t)from, out.end())) << "from " << from;
        }
    }
}

// A host band whose inks come from the library goes to the library with
// the same calls, and is screened to the same planes, whether its runs are
// screened as runs or converted into a row and screened from there; a
// library that fails part-way leaves the rest of the band to the formula
// either way.
TEST_F(LibrarySetup, HostBandsScreenTheLibrarysInksAsTheyWouldTheirRows)
{
    // The comparison needs a processor that can screen runs directly; otherwise the test is
    // skipped.
    if (Simd_Level(SIMD_BEST) < SIMD_AVX512)
        GTEST_SKIP() << "no kernel screens runs on this processor";
    std::mt19937 rng(17);
    for (bool twoBit : {false, true}) {
        // The band is converted twice under each failure setting, one of which has the library
        // fail part-way, after 40 rows.
        for (int failAfter : {-1, 40}) {
            SCOPED_TRACE(testing::Message() << (twoBit ? "two-bit" : "one-bit") << ", failing after " << failAfter);
            ColourJob job(driverDir);
            ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
            PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
            page.wRenderMode = twoBit ? RENDERMODE_HOST2BIT : RENDERMODE_HOST1BIT;
            if (twoBit)
                page.wHalftoneType = HALFTONE_PHOTO;
            ASSERT_TRUE(Color_SetupPage(job.color, &job.ht, &page));
            Color_MakeCms(job.color);
            // LPTR returns zeroed memory, so every context field not set below starts at zero.
            SorterContext *ctx = static_cast<SorterContext *>(LocalAlloc(LPTR, sizeof(SorterContext)));
            ASSERT_NE(ctx, nullptr);
            ctx->page = page;
            ctx->lpColorState = job.color;
            ctx->lpHalftoneState = &job.ht;
            ctx->bCurrentRop = 0xCC;
            ctx->wBandNumber = 3;
            ctx->host.bTwoBit = twoBit;
            ASSERT_TRUE(HostBand_AllocBuffers(ctx));
            const size_t width = ctx->host.wBandWidth, height = ctx->host.wBandHeight;
            // Rows of runs of every length up to 150, some pixels differing
            // only in their fourth byte, a few rows the same as the one above.
            std::vector<uint32_t> band(width * height);
            for (size_t y = 0; y < height; y++) {
                // About one row in eight copies the row above, so identical neighbouring rows
                // occur.
                if (y > 0 && rng() % 8 == 0) {
                    std::copy(band.begin() + (ptrdiff_t)((y - 1) * width), band.begin() + (ptrdiff_t)(y * width),
                              band.begin() + (ptrdiff_t)(y * width));
                    continue;
                }
                for (size_t x = 0; x < width;) {
                    // One run in four is 1 to 3 pixels long; the others are up to 150.
                    const size_t n = 1 + rng() % (rng() % 4 == 0 ? 3 : 150);
                    const uint32_t colour = rng() & 0x00FFFFFF;
                    for (size_t i = x; i < x + n && i < width; i++)
                        band[y * width + i] = colour | (rng() % 5 == 0 ? 0 : 0xFF000000u);
                    x += n;
                }
            }
            std::vector<uint8_t> planes[2][HALFTONE_INKS];
            std::string calls[2];
            for (int pass = 0; pass < 2; pass++) {
                // The first pass below the level of the run screens.
                job.ht.dwSimdCap = pass == 0 ? SIMD_AVX2 : SIMD_BEST;
                // Each pass starts from a cleared band, fresh pixels and every row marked drawn
                // across the full width, so both passes screen the same input.
                HostBand_ClearBand(ctx);
                memcpy(ctx->host.lpBandPixels, band.data(), band.size() * 4);
                for (size_t y = 0; y < height; y++)
                    HostBand_MarkDrawn(&ctx->host, (LONG)y, 0, (LONG)width);
                const size_t before = Log(job.color).size();
                // The failure is set before each pass so that both passes fail at the same call.
                Proc<IntFn>(job.color, "CMWRec_FailRowAfter")(failAfter);
                ASSERT_TRUE(HostBand_ScreenBand(ctx));
                calls[pass] = Log(job.color).substr(before);
                BYTE *apPlanes[HALFTONE_INKS] = {ctx->host.lpPlaneC, ctx->host.lpPlaneM, ctx->host.lpPlaneY,
                                                 ctx->host.lpPlaneK};
                for (int i = 0; i < HALFTONE_INKS; i++)
                    planes[pass][i].assign(apPlanes[i], apPlanes[i] + height * ctx->host.dwPlaneRowBytes);
                // The band is white again.
                ASSERT_EQ(std::vector<uint32_t>(ctx->host.lpBandPixels, ctx->host.lpBandPixels + band.size()),
                          std::vector<uint32_t>(band.size(), 0xFFFFFFFFu));
            }
            // Both ways must send the library the same calls and give identical planes.
            EXPECT_EQ(calls[0], calls[1]);
            for (int i = 0; i < HALFTONE_INKS; i++) {
                EXPECT_EQ(planes[0][i], planes[1][i]) << "ink " << i;
                // No plane may be entirely zero, so the equality above cannot come from two empty
                // results.
                EXPECT_NE(planes[0][i], std::vector<uint8_t>(planes[0][i].size(), 0)) << "ink " << i;
            }
            // The buffers are freed before the context that holds their pointers.
            HostBand_FreeBuffers(ctx);
            LocalFree(ctx);
        }
    }
}

// The library's objects are made by the first conversion that goes through
// them; conversions that never ask the library leave them unmade.
TEST_F(LibrarySetup, ObjectsAreMadeWhenAConversionFirstNeedsThem)
{
    struct Case {
        const char *name;
        WORD pageColor, colorMode, renderMode;
        BOOL colorMatching;
        // Each case's conversion runs after set-up. `made` tells whether a context "Construct ->"
        // line should appear in the log.
        std::function<void(ColorState *)> convert;
        bool made;
    } cases[] = {
        {"single colour", PAGECOLOR_COLOR, 4, RENDERMODE_PRINTER, FALSE,
         [](ColorState *c) { DWORD v = Px(10, 20, 30); Color_ConvertOne(c, &v); }, true},
        {"grey single colour in colour mode 6", PAGECOLOR_COLOR, 6, RENDERMODE_PRINTER, FALSE,
         [](ColorState *c) { DWORD v = Px(90, 90, 90); Color_ConvertOne(c, &v); }, false},
        {"single colour of a mono page", PAGECOLOR_MONO, 4, RENDERMODE_PRINTER, TRUE,
         [](ColorState *c) { DWORD v = Px(10, 20, 30); Color_ConvertOne(c, &v); }, false},
        {"host band, COLORMATCHING off", PAGECOLOR_COLOR, 4, RENDERMODE_HOST1BIT, FALSE,
         [](ColorState *c) {
             Color_SelectRunConverter(c, 5, 0xCC);
             uint32_t px = Px(10, 20, 30), out = 0;
             Color_ConvertRun(c, (BYTE *)&px, (BYTE *)&out, 1, 1);
         },
         false},
        {"host band, COLORMATCHING on", PAGECOLOR_COLOR, 4, RENDERMODE_HOST1BIT, TRUE,
         [](ColorState *c) {
             Color_SelectRunConverter(c, 5, 0xCC);
             uint32_t px = Px(10, 20, 30), out = 0;
             Color_ConvertRun(c, (BYTE *)&px, (BYTE *)&out, 1, 1);
         },
         true},
        {"image rows of a mono page", PAGECOLOR_MONO, 4, RENDERMODE_PRINTER, TRUE,
         [](ColorState *c) {
             Color_SelectRunConverter(c, 4, 0xCC);
             uint32_t px = Px(10, 20, 30), out = 0;
             Color_ConvertRun(c, (BYTE *)&px, (BYTE *)&out, 1, 1);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument sets the job's COLORMATCHING switch.
        ColourJob job(driverDir, c.colorMatching);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        Clear(job.color);
        PageInfo page = Page(c.pageColor, COLOR_METHOD_LIBRARY);
        page.wColorMode = c.colorMode;
        page.wRenderMode = c.renderMode;
        Color_SetupPage(job.color, &job.ht, &page);
        c.convert(job.color);
        // The full log is printed on failure, to show which calls were made.
        EXPECT_EQ(Log(job.color).find("Construct ->") != std::string::npos, c.made) << Log(job.color);
    }
}

TEST_F(LibrarySetup, MissingObjectsFallBackToTheFormula)
{
    // The output profile is refused: no transforms, both kinds by formula.
    {
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        Clear(job.color);
        // The recorder refuses the output profile that colour mode 4 on this page's media needs,
        // so no transform can be built.
        Proc<TextFn>(job.color, "CMWRec_RefuseProfile")("TQOCMYKP.cmm");
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        Color_SetupPage(job.color, &job.ht, &page);
        Color_MakeCms(job.color);
        EXPECT_EQ(job.color->runTransform, nullptr);
        DWORD colour = Px(200, 100, 100);
        Color_ConvertOne(job.color, &colour);
        // (200, 100, 100) gets the plain formula inks, with k = 55 and magenta = yellow = 100.
        EXPECT_EQ(colour, Cmyk(0, 100, 100, 55));
        uint32_t px = Px(200, 100, 100), out = 0;
        Color_RunCms(job.color, (BYTE *)&px, (BYTE *)&out, 1, 1);
        EXPECT_EQ(out, Cmyk(0, 100, 100, 55));
        Proc<TextFn>(job.color, "CMWRec_RefuseProfile")("");
        // Neither conversion reached a Translate call.
        EXPECT_EQ(std::string(Log(job.color)).find("Translate"), std::string::npos);
    }
    // The photo set-up builds nothing for single colours.
    {
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        page.wRenderMode = RENDERMODE_HOST2BIT;
        Color_SetupPage(job.color, &job.ht, &page);
        DWORD colour = Px(200, 120, 100);
        Color_ConvertOne(job.color, &colour);
        // In the photo set-up, single colours get the formula's inks: k = 255 - 200 = 55, magenta
        // = 255 - 120 - 55 = 80, yellow = 100.
        EXPECT_EQ(colour, Cmyk(0, 80, 100, 55));
    }
    // Without its threshold file the page skips the library set-up.
    {
        // With the page's threshold file removed, set-up falls back to the formula and makes no
        // library call.
        std::filesystem::remove(HostFile("TQ11PCT.bin"));
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        Clear(job.color);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        Color_SetupPage(job.color, &job.ht, &page);
        EXPECT_EQ(job.color->oneConverter, Color_OneFormula);
        EXPECT_EQ(Log(job.color), "");
    }
}

TEST_F(LibrarySetup, MonoBrightnessAndTheDefaults)
{
    for (WORD sw : {0, 1}) {
        // The third argument selects whether the mono brightness replaces the page brightness.
        ColourJob job(driverDir, TRUE, sw);
        PageInfo page = Page(PAGECOLOR_MONO);
        page.wMonoBrightness = 80;
        page.wBrightness = 20;
        Color_SetupPage(job.color, &job.ht, &page);
        // With the switch set, page.wBrightness takes the mono brightness (80). Without it, the
        // value becomes 50, not the 20 the page asked for.
        EXPECT_EQ(page.wBrightness, sw == 1 ? 80 : 50);
        EXPECT_EQ(job.color->oneConverter, Color_OneFormula);
        EXPECT_EQ(job.color->runConverter, Color_RunFormulaAdjust);
        // The colour key is the 8 bytes of the page that begin at wColorMethod.
        EXPECT_EQ(0, memcmp(job.color->colorKey, &page.wColorMethod, 8));
    }
}

TEST_F(LibrarySetup, BindingFailures)
{
    // A library without one of the ten entry points is not bound.
    Install("cmw_recorder_partial.so", COLOR_LIBRARY_FILE);
    {
        ColourJob job(driverDir);
        EXPECT_EQ(Color_LoadLibrary(job.color), nullptr);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        Color_SetupPage(job.color, &job.ht, &page);
        EXPECT_EQ(job.color->oneConverter, Color_OneFormula);
        Color_SelectRunConverter(job.color, 4, 0xCC);
        EXPECT_EQ(job.color->runConverter, Color_RunFormula);
    }
    // No library file.
    std::filesystem::remove(HostFile(COLOR_LIBRARY_FILE));
    {
        ColourJob job(driverDir);
        EXPECT_EQ(Color_LoadLibrary(job.color), nullptr);
    }
    // A driver directory too long for the library's path: no load attempt.
    {
        // A directory of 123 characters, longer than the library path allows.
        ColourJob job("C:\\" + std::string(120, 'D'));
        // Faults are cleared first so that the call count checked next can only reflect this load.
        EmuClearFaults();
        EXPECT_EQ(Color_LoadLibrary(job.color), nullptr);
        EXPECT_EQ(EmuCallCount(EMU_FAULT_LOADLIBRARY), 0);
    }
}

// The sorter runs the colour set-up for the first page and again only when
// a page's colour key changes; job end releases the library's objects.
TEST_F(LibrarySetup, SorterRunsTheSetUpOncePerColourKey)
{
    JobInfo jobInfo{};
    jobInfo.wSize = JOBINFO_VERSION;
    jobInfo.wColorMethod = COLOR_METHOD_LIBRARY;
    SorterContext *ctx = (SorterContext *)LocalAlloc(LPTR, sizeof(SorterContext));
    ASSERT_NE(ctx, nullptr);
    // The job asks for the library colour method, so loading the library creates a colour state
    // with the library bound.
    Sorter_InitContext(ctx, &jobInfo);
    Sorter_LoadColorLibrary(ctx);
    ASSERT_NE(ctx->lpColorState, nullptr);
    ASSERT_NE(ctx->lpColorState->cmsLibrary, nullptr);
    Clear(ctx->lpColorState);

    PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
    // Each page file gets 17 bytes and a path inside the driver directory, so that starting a page
    // can open them.
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        std::string name = "PAGE" + std::to_string(i) + ".TMP";
        WriteFile(name, std::string(17, ' '));
        snprintf(page.aszPagePath[i], PAGEFILE_PATH_SIZE, "%s\\%s", driverDir.c_str(), name.c_str());
    }
    // Each page then makes the library objects it may need.
    auto startPage = [&](const PageInfo &p) {
        BOOL ok = Sorter_StartPage(ctx, &p);
        Color_MakeCms(ctx->lpColorState);
        Sorter_ClosePageFiles(ctx);
        return ok;
    };
    // Counts only "Construct ->" lines, the context constructions. Profile and transform lines
    // never contain that text.
    auto constructs = [&]() {
        std::string log = Log(ctx->lpColorState);
        size_t n = 0;
        for (size_t at = log.find("Construct ->"); at != std::string::npos; at = log.find("Construct ->", at + 1))
            n++;
        return n;
    };
    ASSERT_TRUE(startPage(page));
    EXPECT_EQ(constructs(), 1u);
    // The key is unchanged, so set-up does not run again and the first page's brightness of 50
    // stays in the tables.
    page.wBrightness = 60; // not part of the key: the first page's tables stay
    ASSERT_TRUE(startPage(page));
    EXPECT_EQ(constructs(), 1u);
    EXPECT_EQ(ctx->lpColorState->adjust.adjustBrightness, 50);
    // The intent is part of the key, so set-up runs again. A second context is made and the new
    // brightness of 60 is applied.
    page.wRenderIntent = 1;
    ASSERT_TRUE(startPage(page));
    EXPECT_EQ(constructs(), 2u);
    EXPECT_EQ(ctx->lpColorState->adjust.adjustBrightness, 60);

    auto log = Proc<LogFn>(ctx->lpColorState, "CMWRec_Log");
    size_t before = strlen(log());
    Sorter_ReleaseColor(ctx);
    EXPECT_EQ(ctx->lpColorState, nullptr);
    EXPECT_EQ(ctx->lpHalftoneState, nullptr);
    std::string teardown = std::string(log()).substr(before);
    // The second context is C7, numbered after the first set-up's six objects (C1 to T6).
    // Releasing the colour state ends by deleting and destructing it.
    EXPECT_EQ(teardown.substr(teardown.size() - 22), "Delete C7\nDestruct C7\n");
    // The readers are freed before the context memory they belong to.
    Sorter_FreeReaders(ctx);
    LocalFree(ctx);
}

} // namespace
