// Threshold settings, loading and screening.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "colour_reference.h"

namespace {

TEST(HalftoneSettings, SectionsByResolutionTypeAndMedia)
{
    struct Case {
        WORD type, resolution, media;
        const char *section;
    } cases[] = {
        {5, 60, 8, "FINE_TRANS_600"},     {5, 120, 8, "FINE_PLAIN_1200"},   {4, 60, 6, "COARSE_TRANS_600"},
        {4, 60, 10, "COARSE_COATED_600"}, {5, 120, 10, "FINE_COATED_1200"}, {4, 60, 1, "COARSE_PLAIN_600"},
        {4, 120, 6, "COARSE_PLAIN_1200"}, {5, 60, 3, "FINE_PLAIN_600"},     {8, 60, 10, "PHOTO_600"},
        {8, 120, 1, "PHOTO_1200"},        {4, 30, 1, "COARSE_PLAIN_1200"},  {6, 60, 1, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = Halftone_SectionName(c.type, c.resolution, c.media);
        if (c.section == nullptr)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.section);
    }
}

class Halftone : public ColourMachine {
protected:
    HalftoneState ht{};
    void TearDown() override { Halftone_Free(&ht); }

    // A threshold file whose every byte tells its offset.
    std::string PositionFile(size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t o = 0; o < size; o++)
            bytes[o] = (char)((o * 31 + o / 256) & 0xFF);
        return bytes;
    }
    BOOL Load(WORD type, WORD color = PAGECOLOR_COLOR, WORD resolution = 60, WORD media = 1)
    {
        return Halftone_Load(&ht, driverDir.c_str(), type, resolution, media, color);
    }
};

TEST_F(Halftone, MatrixOffsetsForColourAndMonoPages)
{
    std::string file = PositionFile(60000);
    WriteFile("TQ11PCT.bin", file);
    auto same = [&](const BYTE *m, size_t offset, size_t size) {
        return m != nullptr && memcmp(m, file.data() + offset, size) == 0;
    };
    ASSERT_TRUE(Load(HALFTONE_COARSE));
    EXPECT_EQ(ht.yWidth, 88);
    EXPECT_EQ(ht.kWidth, 128);
    EXPECT_TRUE(same(ht.yMatrix, 16384, 7744));
    EXPECT_TRUE(same(ht.mMatrix, 24128, 7744));
    EXPECT_TRUE(same(ht.cMatrix, 31872, 6400));
    EXPECT_TRUE(same(ht.kMatrix, 38272, 16384));
    ASSERT_TRUE(Load(HALFTONE_FINE, PAGECOLOR_MONO));
    EXPECT_EQ(ht.kWidth, 80);
    EXPECT_TRUE(same(ht.kMatrix, 31872, 6400));
    // Type 8: three bytes a cell, black behind cyan even on mono pages.
    WriteFile("TQ11PCT.bin", PositionFile(54656 + 3 * 38272));
    file = PositionFile(54656 + 3 * 38272);
    ASSERT_TRUE(Load(HALFTONE_PHOTO, PAGECOLOR_MONO));
    EXPECT_EQ(ht.wKind, HALFTONE_PHOTO);
    EXPECT_EQ(ht.kWidth, 128);
    EXPECT_TRUE(same(ht.yMatrix, 54656, 3 * 7744));
    EXPECT_TRUE(same(ht.kMatrix, 54656 + 3 * 21888, 3 * 16384));
}

TEST_F(Halftone, SettingsFileWidthsAndPlaces)
{
    WriteFile("TQ12PC.bin", PositionFile(200000));
    WriteFile("TQSET01.INI", "[FINE_COATED_1200]\r\nY_WIDTH_COATED=0\r\nC_WIDTH_COATED=40\r\n"
                             "BASE_FILE_INDEX=10\r\nSEGMENT=100\r\n[FINE_PLAIN_1200]\r\nY_WIDTH_COATED=12\r\n");
    ASSERT_TRUE(Load(HALFTONE_FINE, PAGECOLOR_COLOR, 120, 10));
    EXPECT_EQ(ht.yWidth, 88); // 0 takes the default
    EXPECT_EQ(ht.cWidth, 40);
    EXPECT_EQ(0, memcmp(ht.cMatrix, PositionFile(200000).data() + 1000 + 2 * 7744, 1600));
}

TEST_F(Halftone, UnusableSettingsAndFiles)
{
    // A width of 65535 on the first page: no set; every inked pixel prints.
    WriteFile("TQSET01.INI", "[COARSE_PLAIN_600]\r\nY_WIDTH_PLAIN=65535\r\n");
    Install("TQ11PCT.bin");
    EXPECT_FALSE(Load(HALFTONE_COARSE));
    EXPECT_EQ(ht.yMatrix, nullptr);
    BYTE cmyk[8] = {1, 0, 0, 255, 0, 0, 0, 0}, planes[4] = {0, 0, 0, 0};
    EXPECT_EQ(Halftone_ScreenRect(&ht, cmyk, &planes[0], &planes[1], &planes[2], &planes[3], 1, 2, 0, 0), 2u);
    EXPECT_EQ(planes[0], 0x80);
    EXPECT_EQ(planes[1], 0x00);
    EXPECT_EQ(planes[3], 0x80);
    std::vector<BYTE> band(4 * 4, 0);
    BYTE *bandPlanes[4] = {&planes[0], &planes[1], &planes[2], &planes[3]};
    planes[0] = 0xFF;
    EXPECT_FALSE(Halftone_ScreenBand2Bit(&ht, band.data(), bandPlanes, 4, 1, 1, 0));
    EXPECT_EQ(planes[0], 0);

    // A good set stays in force when the next settings are unusable.
    WriteFile("TQSET01.INI", "[COARSE_PLAIN_600]\r\n");
    ASSERT_TRUE(Load(HALFTONE_COARSE));
    const BYTE *lpGood = ht.kMatrix;
    WriteFile("TQSET01.INI", "[COARSE_PLAIN_600]\r\nK_WIDTH_PLAIN=65535\r\n");
    EXPECT_FALSE(Load(HALFTONE_COARSE));
    EXPECT_EQ(ht.kMatrix, lpGood);
    EXPECT_EQ(ht.kWidth, 128);

    // SEGMENT x BASE_FILE_INDEX beyond any file.
    WriteFile("TQSET01.INI", "[COARSE_PLAIN_600]\r\nSEGMENT=65535\r\nBASE_FILE_INDEX=65535\r\n");
    EXPECT_FALSE(Load(HALFTONE_COARSE));

    // A short file: what was read stays, the rest is zero.
    WriteFile("TQSET01.INI", "");
    WriteFile("TQ11PCT.bin", PositionFile(16384 + 7744 + 100));
    EXPECT_FALSE(Load(HALFTONE_COARSE));
    EXPECT_EQ(0, memcmp(ht.yMatrix, PositionFile(30000).data() + 16384, 7744));
    EXPECT_EQ(std::vector<BYTE>(ht.kMatrix, ht.kMatrix + 16384), std::vector<BYTE>(16384, 0));

    // No file: zero matrices of the configured sides.
    std::filesystem::remove(HostFile("TQ11PCT.bin"));
    EXPECT_FALSE(Load(HALFTONE_COARSE));
    EXPECT_EQ(ht.cWidth, 80);
    memset(planes, 0, sizeof(planes));
    Halftone_ScreenRect(&ht, cmyk, &planes[0], &planes[1], &planes[2], &planes[3], 1, 2, 5, 9);
    EXPECT_EQ(planes[0], 0x80);
    EXPECT_EQ(planes[3], 0x80);
}

// A type-8 set that cannot be loaded (a side the settings cannot give, a
// threshold file missing or short) screens host two-bit pages as the 1-bit
// sets do: every inked pixel at full ink (level 3), never without ink,
// whether a 1-bit set of an earlier page is in force or no set is.
TEST_F(Halftone, DamagedPhotoSetsPrintEveryInkedPixelFull)
{
    struct Case {
        const char *what;
        const char *ini;
        size_t fileSize; // 0: no threshold file
        bool oneBitBefore;
    };
    const Case cases[] = {
        {"a width of 2000", "[PHOTO_600]\r\nY_WIDTH_PLAIN=2000\r\n", 400000, false},
        {"a width of 2000 after a 1-bit page", "[PHOTO_600]\r\nK_WIDTH_PLAIN=2000\r\n", 400000, true},
        {"no threshold file", "", 0, true},
        {"a threshold file that ends where the set begins", "", 54656, false},
    };
    const BYTE kValues[8] = {0, 1, 84, 85, 170, 254, 255, 0};
    std::vector<BYTE> cmyk(4 * 8);
    for (int x = 0; x < 8; x++)
        for (int i = 0; i < 4; i++)
            cmyk[4 * x + i] = kValues[(x + i) % 8];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Halftone_Free(&ht);
        WriteFile("TQSET01.INI", c.ini);
        std::filesystem::remove(HostFile("TQ11PCT.bin"));
        if (c.fileSize != 0)
            WriteFile("TQ11PCT.bin", PositionFile(c.fileSize));
        if (c.oneBitBefore)
            Load(HALFTONE_COARSE);
        EXPECT_FALSE(Load(HALFTONE_PHOTO));
        BYTE planes[4][2] = {};
        BYTE *bandPlanes[4] = {planes[0], planes[1], planes[2], planes[3]};
        ASSERT_TRUE(Halftone_ScreenBand2Bit(&ht, cmyk.data(), bandPlanes, 8, 1, 2, 0));
        for (int i = 0; i < 4; i++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ((planes[i][x / 4] >> (6 - 2 * (x % 4))) & 3, cmyk[4 * x + i] != 0 ? 3 : 0)
                    << "ink " << i << ", pixel " << x;
    }
}

std::vector<uint8_t> RandomCmyk(size_t pixels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(pixels * 4);
    for (auto &b : v)
        b = (uint8_t)rng();
    return v;
}

// Smooth ramps with flat areas, as a converted page would be.
std::vector<uint8_t> PageCmyk(unsigned width, unsigned rows)
{
    std::vector<uint8_t> v((size_t)width * rows * 4);
    for (unsigned y = 0; y < rows; y++)
        for (unsigned x = 0; x < width; x++) {
            uint8_t *p = &v[4 * ((size_t)y * width + x)];
            p[0] = (uint8_t)(x * 255 / width);
            p[1] = (uint8_t)((x / 300) % 2 ? 128 : 0);
            p[2] = (uint8_t)(y * 255 / rows);
            p[3] = (uint8_t)((x + y) % 500 < 250 ? 255 : 30);
        }
    return v;
}

class GeneratedSet : public Halftone {
protected:
    void SetUp() override
    {
        Halftone::SetUp();
        InstallDataFiles();
    }

    // A 600 dpi threshold file of random bytes: sets of any thresholds.
    static std::string RandomSetFile(std::mt19937 &rng)
    {
        std::string bytes(200000, '\0');
        for (char &c : bytes)
            c = (char)rng();
        return bytes;
    }
    // The shipped 600 dpi threshold file, or randomFile in its place.
    void UseSetFile(bool bRandom, const std::string &randomFile)
    {
        if (bRandom)
            WriteFile("TQ11PCT.bin", randomFile);
        else
            Install("TQ11PCT.bin");
    }
};

TEST_F(GeneratedSet, ScreenRectTilesToThePage)
{
    ASSERT_TRUE(Load(HALFTONE_COARSE));
    EXPECT_EQ(ref::Threshold(ht, HALFTONE_INK_Y, 88, 0), ref::Threshold(ht, HALFTONE_INK_Y, 0, 0));

    // A width of 10 over two rows: the second row starts at bit 5 of the second byte.
    std::vector<uint8_t> cmyk(20 * 4, 0);
    cmyk[10 * 4 + 3] = 255;
    std::vector<uint8_t> p[4];
    for (auto &v : p)
        v.assign(3, 0);
    EXPECT_EQ(Halftone_ScreenRect(&ht, cmyk.data(), p[0].data(), p[1].data(), p[2].data(), p[3].data(), 2, 10, 3, 7),
              20u);
    EXPECT_EQ(p[3], (std::vector<uint8_t>{0x00, 0x20, 0x00}));
    EXPECT_EQ(p[0], (std::vector<uint8_t>{0, 0, 0}));

    // Against the rule at many places, the page's 16-bit coordinates wrapping.
    struct Case {
        unsigned rows, columns, x, y;
    } cases[] = {{1, 100, 0, 0}, {1, 100, 1, 0}, {3, 37, 87, 200}, {1, 5000, 65000, 65535}, {2, 4100, 13, 5}};
    std::vector<uint8_t> bits[4];
    for (DWORD level : SimdLevels()) {
        ht.dwSimdCap = level;
        for (const Case &c : cases) {
            std::vector<uint8_t> in = RandomCmyk((size_t)c.rows * c.columns, c.columns);
            size_t bytes = ((size_t)c.rows * c.columns + 7) / 8 + 1;
            for (int i = 0; i < 4; i++)
                p[i].assign(bytes, 0);
            Halftone_ScreenRect(&ht, in.data(), p[0].data(), p[1].data(), p[2].data(), p[3].data(), c.rows, c.columns,
                                (WORD)c.x, (WORD)c.y);
            for (int i = 0; i < 4; i++) {
                bits[i].assign(bytes, 0);
                for (unsigned r = 0; r < c.rows; r++)
                    for (unsigned col = 0; col < c.columns; col++) {
                        size_t n = (size_t)r * c.columns + col;
                        if (ref::Threshold(ht, i, (c.x + col) & 0xFFFF, (c.y + r) & 0xFFFF) < in[4 * n + i])
                            bits[i][n / 8] |= (uint8_t)(0x80 >> (n % 8));
                    }
                ASSERT_EQ(p[i], bits[i]) << "ink " << i << " case " << (&c - cases) << " level " << level;
            }
        }
    }
    // The same image one column further is screened differently.
    std::vector<uint8_t> grey(64 * 4, 100);
    std::vector<uint8_t> a(8, 0), b(8, 0), z(8, 0);
    Halftone_ScreenRect(&ht, grey.data(), a.data(), z.data(), z.data(), z.data(), 1, 64, 0, 0);
    Halftone_ScreenRect(&ht, grey.data(), b.data(), z.data(), z.data(), z.data(), 1, 64, 1, 0);
    EXPECT_NE(a, b);
}

// A row screened straight into plane rows holding old bytes: every byte of
// the row's width is written (bits past the row clear), nothing after it.
TEST_F(GeneratedSet, ScreenRowWritesTheRowOverOldBytes)
{
    ASSERT_TRUE(Load(HALFTONE_COARSE));
    struct Case {
        unsigned columns, x, y;
    } cases[] = {{1, 0, 0}, {100, 3, 9}, {2048, 0, 1}, {2049, 17, 2}, {4100, 13, 5}, {5000, 65000, 65535}, {77, 65500, 3}};
    for (DWORD level : SimdLevels()) {
        ht.dwSimdCap = level;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " level " << level);
            std::vector<uint8_t> in = RandomCmyk(c.columns, c.columns);
            size_t bytes = (c.columns + 7) / 8;
            std::vector<uint8_t> p[4];
            BYTE *rows[4];
            for (int i = 0; i < 4; i++) {
                p[i].assign(bytes + 4, 0xA5);
                rows[i] = p[i].data();
            }
            Halftone_ScreenRow(&ht, in.data(), rows, c.columns, (WORD)c.x, (WORD)c.y);
            for (int i = 0; i < 4; i++) {
                std::vector<uint8_t> want(bytes + 4, 0xA5);
                std::fill(want.begin(), want.begin() + bytes, 0);
                for (unsigned col = 0; col < c.columns; col++)
                    if (ref::Threshold(ht, i, (c.x + col) & 0xFFFF, c.y) < in[4 * col + i])
                        want[col / 8] |= (uint8_t)(0x80 >> (col % 8));
                ASSERT_EQ(p[i], want) << "ink " << i;
            }
        }
    }
}

// Both band screens at every instruction-set level against the rule, with
// the generated sets and with sets of random thresholds (whose three type-8
// thresholds come in any order). Widths leave every kind of tail.
TEST_F(GeneratedSet, BandScreensMatchTheRule)
{
    struct Case {
        WORD type;
        unsigned width, rows, firstRow;
        bool random, randomSet;
    } cases[] = {{HALFTONE_COARSE, 4928, 8, 0, true, false},    {HALFTONE_FINE, 1001, 5, 65533, true, false},
                 {HALFTONE_COARSE, 4928, 6, 512, false, false}, {HALFTONE_PHOTO, 4928, 8, 0, true, false},
                 {HALFTONE_PHOTO, 1003, 5, 65534, true, false}, {HALFTONE_PHOTO, 4928, 6, 768, false, false},
                 {HALFTONE_COARSE, 4927, 5, 40, true, true},    {HALFTONE_PHOTO, 4925, 5, 41, true, true},
                 {HALFTONE_PHOTO, 95, 3, 7, true, true},        {HALFTONE_COARSE, 127, 3, 7, true, true}};
    std::mt19937 rng(11);
    const std::string randomFile = RandomSetFile(rng);
    for (DWORD level : SimdLevels()) {
        for (const Case &c : cases) {
            UseSetFile(c.randomSet, randomFile);
            ASSERT_TRUE(Load(c.type));
            ht.dwSimdCap = level;
            bool twoBit = c.type == HALFTONE_PHOTO;
            unsigned rowBytes = 4 * ((c.width * (twoBit ? 2 : 1) + 31) / 32);
            std::vector<uint8_t> in =
                c.random ? RandomCmyk((size_t)c.width * c.rows, c.width) : PageCmyk(c.width, c.rows);
            std::vector<uint8_t> got[4], want[4];
            BYTE *planes[4];
            for (int i = 0; i < 4; i++) {
                got[i].assign((size_t)rowBytes * c.rows, 0xEE);
                planes[i] = got[i].data();
            }
            if (twoBit) {
                ASSERT_TRUE(
                    Halftone_ScreenBand2Bit(&ht, in.data(), planes, c.width, c.rows, rowBytes, (WORD)c.firstRow));
                ref::Screen2(ht, in.data(), c.width, c.rows, c.firstRow, rowBytes, want);
            } else {
                // Pad bytes past the band width are not the screen's.
                for (int i = 0; i < 4; i++)
                    memset(planes[i], 0, got[i].size());
                ASSERT_TRUE(
                    Halftone_ScreenBand1Bit(&ht, in.data(), planes, c.width, c.rows, rowBytes, (WORD)c.firstRow));
                ref::Screen1(ht, in.data(), c.width, c.rows, c.firstRow, rowBytes, want);
            }
            for (int i = 0; i < 4; i++)
                ASSERT_EQ(got[i], want[i]) << "ink " << i << " case " << (&c - cases) << " level " << level;
        }
    }
}

// Conversion by the formula and the screen in one step: the bits of the
// formula's inks screened by the rule, the pixels left white, for runs that
// start anywhere on a byte of the plane, with white and nearly white stretches.
TEST_F(GeneratedSet, FormulaScreenSpanIsTheFormulaThenTheScreen)
{
    struct Case {
        WORD type;
        unsigned x, width, y;
        bool randomSet;
    } cases[] = {{HALFTONE_COARSE, 0, 4928, 0, false}, {HALFTONE_COARSE, 64, 320, 77, true},
                 {HALFTONE_FINE, 1000, 200, 65535, false}, {HALFTONE_PHOTO, 0, 4928, 3, false},
                 {HALFTONE_PHOTO, 8, 640, 90, true},       {HALFTONE_PHOTO, 4800, 100, 65534, false}};
    std::mt19937 rng(5);
    const std::string randomFile = RandomSetFile(rng);
    for (DWORD level : SimdLevels()) {
        for (const Case &c : cases) {
            UseSetFile(c.randomSet, randomFile);
            ASSERT_TRUE(Load(c.type));
            ht.dwSimdCap = level;
            const bool twoBit = c.type == HALFTONE_PHOTO;
            // Pixels: random, a white stretch of 64, one of 64 that is white
            // but for one channel of one pixel, and one with a fourth byte of 0.
            std::vector<uint8_t> rgb(4 * (size_t)c.width);
            for (auto &b : rgb)
                b = (uint8_t)rng();
            for (unsigned i = 0; i < c.width; i++) {
                unsigned chunk = i / 64 % 4;
                if (chunk == 1 || chunk == 2)
                    memset(&rgb[4 * i], 0xFF, 4);
                if (chunk == 2 && i % 64 == 17)
                    rgb[4 * i + 1] = 254;
                if (chunk == 3)
                    rgb[4 * i + 3] = 0;
            }
            // What the screen makes of the formula's inks, from page column 0
            // (the columns before the run without ink).
            std::vector<uint8_t> cmyk(4 * (size_t)(c.x + c.width), 0);
            for (unsigned i = 0; i < c.width; i++) {
                uint32_t v = ref::Formula(rgb[4 * i], rgb[4 * i + 1], rgb[4 * i + 2], false);
                memcpy(&cmyk[4 * (size_t)(c.x + i)], &v, 4);
            }
            const unsigned columns = c.x + c.width;
            const unsigned rowBytes = twoBit ? (columns + 3) / 4 : (columns + 7) / 8;
            std::vector<uint8_t> want[4], got[4];
            if (twoBit)
                ref::Screen2(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
            else
                ref::Screen1(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
            BYTE *rows[4];
            for (int i = 0; i < 4; i++) {
                got[i].assign(rowBytes, 0xEE);
                rows[i] = got[i].data();
            }
            std::vector<uint8_t> pixels = rgb;
            DWORD dwDone = Halftone_FormulaScreenSpan(&ht, level, twoBit, pixels.data(), c.width, c.x, (WORD)c.y, rows);
            EXPECT_EQ(dwDone, level >= SIMD_AVX512 ? c.width / 64 * 64 : 0u) << "case " << (&c - cases);
            const unsigned first = c.x / (twoBit ? 4 : 8), count = dwDone / (twoBit ? 4 : 8);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(std::vector<uint8_t>(got[i].begin() + first, got[i].begin() + first + count),
                          std::vector<uint8_t>(want[i].begin() + first, want[i].begin() + first + count))
                    << "ink " << i << " case " << (&c - cases) << " level " << level;
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4 * dwDone),
                      std::vector<uint8_t>(4 * dwDone, 0xFF));
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4 * dwDone, pixels.end()),
                      std::vector<uint8_t>(rgb.begin() + 4 * dwDone, rgb.end()));
        }
    }
}

// Runs screened as runs: the bits the screen gives their pixels' inks, for
// runs of every length (steps inside one run, with and without ink, and
// steps where many start), from columns on any byte of the plane.
TEST_F(GeneratedSet, RunScreenSpanScreensThePixelsOfTheRuns)
{
    struct Case {
        WORD type;
        unsigned x, width, y;
        bool randomSet;
    } cases[] = {{HALFTONE_COARSE, 0, 4928, 0, false}, {HALFTONE_COARSE, 64, 330, 77, true},
                 {HALFTONE_FINE, 1000, 200, 65535, false}, {HALFTONE_PHOTO, 0, 4928, 3, false},
                 {HALFTONE_PHOTO, 8, 640, 90, true},       {HALFTONE_PHOTO, 4800, 100, 65534, false}};
    std::mt19937 rng(9);
    const std::string randomFile = RandomSetFile(rng);
    for (DWORD level : SimdLevels()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " level " << level);
            UseSetFile(c.randomSet, randomFile);
            ASSERT_TRUE(Load(c.type));
            ht.dwSimdCap = level;
            const bool twoBit = c.type == HALFTONE_PHOTO;
            // Runs of 1 to 3 pixels and of up to 200, some of them without
            // one ink or without any.
            std::vector<ULONGLONG> starts((c.width + 63) / 64, 0);
            std::vector<DWORD> inks;
            std::vector<uint8_t> cmyk(4 * (size_t)(c.x + c.width), 0);
            for (unsigned i = 0; i < c.width;) {
                unsigned n = 1 + rng() % (rng() % 3 == 0 ? 3 : 200);
                DWORD ink = rng();
                if (rng() % 4 == 0)
                    ink &= ~(0xFFu << (8 * (rng() % 4)));
                if (rng() % 6 == 0)
                    ink = 0;
                starts[i / 64] |= 1ull << (i % 64);
                inks.push_back(ink);
                for (unsigned j = i; j < i + n && j < c.width; j++)
                    memcpy(&cmyk[4 * (size_t)(c.x + j)], &ink, 4);
                i += n;
            }
            const unsigned columns = c.x + c.width;
            const unsigned rowBytes = twoBit ? (columns + 3) / 4 : (columns + 7) / 8;
            std::vector<uint8_t> want[4], got[4];
            if (twoBit)
                ref::Screen2(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
            else
                ref::Screen1(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
            BYTE *rows[4];
            for (int i = 0; i < 4; i++) {
                got[i].assign(rowBytes, 0xEE);
                rows[i] = got[i].data();
            }
            DWORD dwDone =
                Halftone_RunScreenSpan(&ht, twoBit, starts.data(), inks.data(), c.width, c.x, (WORD)c.y, rows);
            EXPECT_EQ(dwDone, Halftone_RunScreenLevel(&ht) ? c.width / 64 * 64 : 0u);
            EXPECT_EQ(Halftone_RunScreenLevel(&ht) != 0, level >= SIMD_AVX512);
            const unsigned first = c.x / (twoBit ? 4 : 8), count = dwDone / (twoBit ? 4 : 8);
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(std::vector<uint8_t>(got[i].begin() + first, got[i].begin() + first + count),
                          std::vector<uint8_t>(want[i].begin() + first, want[i].begin() + first + count))
                    << "ink " << i;
                EXPECT_EQ(std::vector<uint8_t>(got[i].begin() + first + count, got[i].end()),
                          std::vector<uint8_t>(rowBytes - first - count, 0xEE))
                    << "ink " << i;
            }
        }
    }
}

// Spans of a row screened at every level against the rule: from page
// columns that are and are not multiples of 64, with tails, in the data
// file's sets and in sets of other sides (a 2-bit set keeps its thresholds
// in blocks of 64 columns as well where that copy is small enough: every
// side here but 97).
TEST_F(GeneratedSet, SpanScreensMatchTheRule)
{
    struct Set {
        const char *ini;
        bool blocks;
    } sets[] = {{nullptr, true},
                {"[PHOTO_600]\r\nC_WIDTH_PLAIN=100\r\nM_WIDTH_PLAIN=72\r\nY_WIDTH_PLAIN=120\r\nK_WIDTH_PLAIN=64\r\n"
                 "[COARSE_PLAIN_600]\r\nC_WIDTH_PLAIN=100\r\nK_WIDTH_PLAIN=97\r\n",
                 true},
                {"[PHOTO_600]\r\nC_WIDTH_PLAIN=97\r\n", false}};
    struct Span {
        unsigned x, width, y;
    } spans[] = {{0, 4928, 0}, {64, 1001, 77}, {8, 640, 90}, {4800, 100, 65535}, {128, 63, 5}, {200, 333, 1}};
    std::mt19937 rng(9);
    const std::string randomFile = RandomSetFile(rng);
    for (const Set &set : sets) {
        if (set.ini != nullptr) {
            WriteFile("TQSET01.INI", set.ini);
            WriteFile("TQ11PCT.bin", randomFile);
        } else {
            Install("TQSET01.INI");
            Install("TQ11PCT.bin");
        }
        for (bool twoBit : {true, false}) {
            ASSERT_TRUE(Load(twoBit ? HALFTONE_PHOTO : HALFTONE_COARSE));
            if (twoBit) {
                EXPECT_EQ(ht.lpBlocks[0] != nullptr, set.blocks) << "set " << (&set - sets);
            }
            for (DWORD level : SimdLevels()) {
                ht.dwSimdCap = level;
                for (const Span &c : spans) {
                    SCOPED_TRACE(testing::Message() << "set " << (&set - sets) << " span " << (&c - spans) << " level "
                                                    << level << (twoBit ? " two bits" : " one bit"));
                    const unsigned columns = c.x + c.width;
                    std::vector<uint8_t> cmyk = RandomCmyk(columns, c.x + c.y);
                    const unsigned rowBytes = twoBit ? (columns + 3) / 4 : (columns + 7) / 8;
                    std::vector<uint8_t> want[4], got[4];
                    if (twoBit)
                        ref::Screen2(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
                    else
                        ref::Screen1(ht, cmyk.data(), columns, 1, c.y, rowBytes, want);
                    BYTE *rows[4];
                    for (int i = 0; i < 4; i++) {
                        got[i].assign(rowBytes, 0xEE);
                        rows[i] = got[i].data();
                    }
                    Halftone_ScreenSpan(&ht, twoBit, cmyk.data() + 4 * (size_t)c.x, c.width, c.x, (WORD)c.y, rows);
                    const unsigned first = c.x / (twoBit ? 4 : 8);
                    for (int i = 0; i < 4; i++)
                        ASSERT_EQ(std::vector<uint8_t>(got[i].begin() + first, got[i].end()),
                                  std::vector<uint8_t>(want[i].begin() + first, want[i].end()))
                            << "ink " << i;
                }
            }
        }
    }
}

TEST_F(GeneratedSet, TwoBitLevelsAndTheKindOfTheSet)
{
    ASSERT_TRUE(Load(HALFTONE_COARSE));
    // A 2-bit band loads the type-8 set, a 1-bit screen then the page's type again.
    std::vector<uint8_t> in = PageCmyk(64, 2), plane[4];
    BYTE *planes[4];
    for (int i = 0; i < 4; i++) {
        plane[i].assign(32, 0);
        planes[i] = plane[i].data();
    }
    ASSERT_TRUE(Halftone_ScreenBand2Bit(&ht, in.data(), planes, 64, 2, 16, 0));
    EXPECT_EQ(ht.wKind, HALFTONE_PHOTO);
    Halftone_ScreenBand1Bit(&ht, in.data(), planes, 64, 2, 8, 0);
    EXPECT_EQ(ht.wKind, HALFTONE_COARSE);

    // A value equal to t1 with t2 below it gives level 1; above t0 and t1 gives 3.
    ASSERT_TRUE(Load(HALFTONE_PHOTO));
    unsigned x = 0, y = 0;
    while (y < 80 && !(ref::Threshold(ht, 0, x, y, 2) < ref::Threshold(ht, 0, x, y, 1))) {
        if (++x == 80)
            x = 0, y++;
    }
    ASSERT_LT(y, 80u);
    // Screen columns 0 .. x | 3 of page row y with the value t1 in column x.
    std::vector<uint8_t> wideIn(4 * (size_t)((x | 3) + 1), 0);
    wideIn[4 * x] = (uint8_t)ref::Threshold(ht, 0, x, y, 1);
    size_t columns = wideIn.size() / 4;
    std::vector<uint8_t> out2[4];
    BYTE *outPlanes[4];
    for (int i = 0; i < 4; i++) {
        out2[i].assign((columns + 3) / 4, 0);
        outPlanes[i] = out2[i].data();
    }
    ASSERT_TRUE(Halftone_ScreenBand2Bit(&ht, wideIn.data(), outPlanes, (DWORD)columns, 1,
                                        (DWORD)out2[0].size(), (WORD)y));
    EXPECT_EQ((out2[0][x / 4] >> (6 - 2 * (x % 4))) & 3, 1);
    wideIn[4 * x] = 255;
    Halftone_ScreenBand2Bit(&ht, wideIn.data(), outPlanes, (DWORD)columns, 1, (DWORD)out2[0].size(), (WORD)y);
    EXPECT_EQ((out2[0][x / 4] >> (6 - 2 * (x % 4))) & 3, 3);
}

// The screens a printer would use: each ink its own matrix, coverage true
// to the value (in the 2-bit set the mean level, its thresholds in order so
// that a pixel's level is the number of them below the value).
TEST_F(GeneratedSet, ScreensOfTheThresholdFiles)
{
    for (WORD resolution : {60, 120}) {
        for (WORD type : {HALFTONE_COARSE, HALFTONE_PHOTO}) {
            ASSERT_TRUE(Load(type, PAGECOLOR_COLOR, resolution));
            const BYTE *m[4] = {ht.cMatrix, ht.mMatrix, ht.yMatrix, ht.kMatrix};
            const unsigned w[4] = {ht.cWidth, ht.mWidth, ht.yWidth, ht.kWidth};
            EXPECT_NE(memcmp(m[1], m[2], 88 * 88), 0);
            for (int i = 0; i < 4; i++) {
                size_t n = (size_t)w[i] * w[i];
                unsigned step = type == HALFTONE_PHOTO ? 3 : 1;
                for (int v : {1, 64, 128, 200, 255}) {
                    size_t on = 0;
                    for (size_t j = 0; j < n * step; j++)
                        on += m[i][j] < v;
                    double want = (double)v / 255.0;
                    EXPECT_NEAR((double)on / (n * step), want, 0.01) << "ink " << i << " value " << v;
                }
                if (type == HALFTONE_PHOTO) {
                    for (size_t j = 0; j < n; j++)
                        ASSERT_TRUE(m[i][3 * j + 2] <= m[i][3 * j + 1] && m[i][3 * j + 1] <= m[i][3 * j]);
                }
            }
        }
    }
}

} // namespace
