// The raster operations against a plain bit-by-bit reference: the sixteen
// mixes in their solid and pattern forms, and every ROP3 code on sample
// pixels with a plain colour and with a brush pattern.
#include <gtest/gtest.h>

#include <memory>

#include "color_simd.h"
#include "hostband_fixture.h"

namespace {

const uint32_t kSamples[] = {0x00000000, 0xFFFFFFFF, 0x00FFFFFF, 0xFF000000, 0x12345678,
                             0xA5C3F00F, 0x000000FF, 0x00FF00FF, 0x80808080, 0x7F00C0FE};
const size_t kN = sizeof(kSamples) / sizeof(kSamples[0]);

// A pattern row whose pixels differ, every fifth one transparent.
std::vector<uint32_t> PatternRow()
{
    std::vector<uint32_t> row(32);
    for (int c = 0; c < 32; c++)
        row[c] = c % 5 == 2 ? kClear : 0x00010305u * (uint32_t)(c + 7) ^ (c & 1 ? 0x00F0F0F0u : 0);
    return row;
}

} // namespace

// The tables of every instruction-set level this processor runs.
std::vector<DWORD> RopLevels()
{
    std::vector<DWORD> levels;
    for (DWORD level = SIMD_SCALAR; level <= Simd_Level(SIMD_BEST); level++)
        levels.push_back(level);
    return levels;
}

TEST(Rop2, SolidOperationsMatchTheMixes)
{
    // Runs shorter than a step of the widest form, one step and its tail, and several steps.
    for (DWORD level : RopLevels()) {
        for (size_t n : {kN, (size_t)16, (size_t)37}) {
            for (int m = 0; m < ROP2_COUNT; m++) {
                for (uint32_t color : kSamples) {
                    std::vector<uint32_t> px(n + 1);
                    for (size_t i = 0; i < px.size(); i++)
                        px[i] = kSamples[i % kN] ^ (uint32_t)(i / kN);
                    const std::vector<uint32_t> before = px;
                    Rop2SolidArgs args = {px.data(), color, (DWORD)n};
                    Rop2_SolidTableAt(level)[m](&args);
                    for (size_t i = 0; i < n; i++)
                        EXPECT_EQ(px[i], RefRop2(m, before[i], color))
                            << "mix " << m << " colour " << std::hex << color << " level " << level << " run " << n;
                    EXPECT_EQ(px[n], before[n]) << "the pixel behind the run, mix " << m << " level " << level;
                }
            }
        }
    }
}

TEST(Rop2, PatternOperationsFollowThePageColumnAndSkipTransparentPixels)
{
    const std::vector<uint32_t> row = PatternRow();
    // A run of 75 pixels from page column 29 wraps the pattern row twice;
    // short runs at other columns.
    const struct {
        WORD wPhase, wCount;
    } runs[] = {{29, 75}, {3, 5}, {30, 16}, {0, 33}, {65535, 20}};
    for (DWORD level : RopLevels()) {
        for (const auto &run : runs) {
            for (int m = 0; m < ROP2_COUNT; m++) {
                std::vector<uint32_t> before(run.wCount + 1u), px(run.wCount + 1u);
                for (size_t i = 0; i < px.size(); i++)
                    before[i] = px[i] = kSamples[i % kN] ^ (uint32_t)i;
                Rop2PatternArgs args = {px.data(), row.data(), run.wCount, run.wPhase};
                Rop2_PatternTableAt(level)[m](&args);
                for (int i = 0; i < run.wCount; i++) {
                    uint32_t p = row[(run.wPhase + i) % 32];
                    // White through a pattern is 0x00FFFFFF, not the reference's all ones.
                    uint32_t want = p == kClear ? before[i] : m == 15 ? 0x00FFFFFFu : RefRop2(m, before[i], p);
                    EXPECT_EQ(px[i], want) << "mix " << m << " pixel " << i << " level " << level;
                }
                EXPECT_EQ(px[run.wCount], before[run.wCount]) << "the pixel behind the run, mix " << m;
            }
        }
    }
}

TEST(Rop2, BlockFillsAndNop)
{
    const std::vector<uint32_t> row = PatternRow();
    for (DWORD level : RopLevels()) {
        const Rop2SolidFn *table = Rop2_SolidTableAt(level);
        std::vector<uint32_t> px(9, 0x12345678);
        Rop2SolidArgs black = {px.data() + 1, 0x00ABCDEF, 3};
        table[0](&black);
        Rop2SolidArgs white = {px.data() + 4, 0x00ABCDEF, 3};
        table[15](&white);
        Rop2SolidArgs nop = {px.data(), 0, 9};
        table[10](&nop);
        EXPECT_EQ(px, (std::vector<uint32_t>{0x12345678, 0, 0, 0, kWhite, kWhite, kWhite, 0x12345678, 0x12345678}));
        // A run of no pixels changes nothing, whatever the operation.
        for (int m = 0; m < ROP2_COUNT; m++) {
            Rop2SolidArgs none = {px.data(), 0, 0};
            table[m](&none);
            Rop2PatternArgs nothing = {px.data(), row.data(), 0, 0};
            Rop2_PatternTableAt(level)[m](&nothing);
        }
        EXPECT_EQ(px[0], 0x12345678u);
    }
}

TEST(Rop2, MixIndexOfTheFrontEndCodes)
{
    const uint8_t kCodes[16] = {0x22, 0x26, 0x2A, 0x2E, 0x62, 0x66, 0x6A, 0x6E,
                                0xA2, 0xA6, 0xAA, 0xAE, 0xE2, 0xE6, 0xEA, 0xEE};
    for (int m = 1; m <= 16; m++)
        EXPECT_EQ(Rop2_MixIndex(kCodes[m - 1]), m - 1) << "R2 code " << m;
}

TEST(Rop3, EveryCodeOnSamplePixels)
{
    auto ctx = std::make_unique<SorterContext>();
    const std::vector<uint32_t> row = PatternRow();
    const DWORD kX = 13;
    const WORD kCount = 2 * kN * kN;
    // Sources and destinations: every sample against every other, twice over.
    std::vector<uint32_t> src(kCount), dst(kCount);
    for (int i = 0; i < kCount; i++) {
        src[i] = kSamples[i % kN];
        dst[i] = kSamples[(i / kN) % kN];
    }
    for (uint32_t colorWord : {0x00C08040u, 0x03000007u}) {
        ctx->dwCurrentColor = colorWord;
        const bool bPattern = (colorWord >> 24) == 3;
        for (int code = 0; code < 256; code++) {
            std::vector<uint32_t> px = dst;
            Rop3Args args = {ctx.get(), src.data(), px.data(), (BYTE)code, row.data(), kCount, kX};
            EXPECT_EQ(BitbltRop3(&args), TRUE);
            // Every code is carried out; one that takes P leaves the band
            // where the pattern is transparent.
            const bool bUsesPattern = (code >> 4) != (code & 0x0F);
            for (int i = 0; i < kCount; i++) {
                uint32_t p = bPattern ? row[(kX + i) % 32] : colorWord;
                uint32_t want = bPattern && p == kClear && bUsesPattern ? dst[i]
                                                                         : RefRop3((uint8_t)code, dst[i], src[i], p);
                ASSERT_EQ(px[i], want) << "ROP3 " << std::hex << code << " colour word " << colorWord << " pixel "
                                       << std::dec << i;
            }
        }
    }
}

TEST(Rop3, ByteOperationsAndEmptyRuns)
{
    for (int d = 0; d < 256; d++)
        for (int s = 0; s < 256; s++)
            for (int p : {0x00, 0x5A, 0xC3, 0xFF}) {
                ASSERT_EQ(Rop3_B8((BYTE)d, (BYTE)s, (BYTE)p), (BYTE)RefRop3(0xB8, d, s, p));
                ASSERT_EQ(Rop3_E2((BYTE)d, (BYTE)s, (BYTE)p), (BYTE)RefRop3(0xE2, d, s, p));
            }
    auto ctx = std::make_unique<SorterContext>();
    const std::vector<uint32_t> row = PatternRow();
    uint32_t px[2] = {0x12345678, 0x9ABCDEF0}, src[2] = {0, 0};
    for (int code = 0; code < 256; code++) {
        Rop3Args args = {ctx.get(), src, px, (BYTE)code, row.data(), 0, 0};
        BitbltRop3(&args);
    }
    EXPECT_EQ(px[0], 0x12345678u);
    EXPECT_EQ(px[1], 0x9ABCDEF0u);
}
