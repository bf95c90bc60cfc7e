// Tone curve, channel tables and the vividness cache.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adjust.h"

namespace {

// Owns one value-initialised AdjustState and releases it through Color_FreeAdjust when the test's
// scope ends, so each test starts from an empty state and frees what the builds allocated.
struct Adjust {
    AdjustState s{};
    ~Adjust() { Color_FreeAdjust(&s); }
};

// Builds tables with the green and blue gains at 50 and returns a copy of the 256-entry tone
// curve; the vector is built before the Adjust goes out of scope, so the copy outlives the freed
// state.
std::vector<int> Curve(LONG brightness, LONG contrast, WORD red = 50)
{
    Adjust a;
    Color_BuildAdjustTables(&a.s, red, 50, 50, brightness, contrast);
    return std::vector<int>(a.s.toneCurve, a.s.toneCurve + 256);
}

TEST(ToneCurve, NeutralSettingsGiveTheIdentityAndGainTablesEqualIt)
{
    Adjust a;
    // All five settings at 50 are the neutral point: every table must map each level to itself,
    // and Color_IsAdjusted must then report no adjustment.
    Color_BuildAdjustTables(&a.s, 50, 50, 50, 50, 50);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(a.s.toneCurve[i], i);
        ASSERT_EQ(a.s.redTable[i], i);
        ASSERT_EQ(a.s.greenTable[i], i);
        ASSERT_EQ(a.s.blueTable[i], i);
    }
    EXPECT_FALSE(Color_IsAdjusted(&a.s));
}

TEST(ToneCurve, ContrastAtItsEnds)
{
    std::vector<int> hi = Curve(50, 100); // counts as 99
    for (int i = 0; i <= 124; i++)
        ASSERT_EQ(hi[i], 0) << i;
    // At the highest contrast the whole rise from 0 to 255 happens in the six levels 125 to 130,
    // about 36 apart.
    const int mid[6] = {36, 72, 109, 145, 182, 218};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(hi[125 + i], mid[i]);
    for (int i = 131; i < 256; i++)
        ASSERT_EQ(hi[i], 255) << i;

    std::vector<int> lo = Curve(50, 0); // counts as 1
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(lo[1], 84);
    EXPECT_EQ(lo[254], 170);
    EXPECT_EQ(lo[255], 255);
    // Even at the lowest contrast the curve must never fall from one level to the next between its
    // fixed ends.
    for (int i = 2; i < 255; i++)
        ASSERT_GE(lo[i], lo[i - 1]);
}

TEST(ToneCurve, BrightnessShiftsAndKeepsTheEnds)
{
    std::vector<int> full = Curve(100, 50);
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1], 129);
    for (int i = 127; i < 256; i++)
        ASSERT_EQ(full[i], 255);
    std::vector<int> dark = Curve(0, 50);
    EXPECT_EQ(dark[255], 255);
    // The expected values fit a shift of -128 at brightness 0: 200 becomes 72 and 128 falls to 0,
    // while 255 is still kept as the end.
    EXPECT_EQ(dark[128], 0);
    EXPECT_EQ(dark[200], 72);
    EXPECT_EQ(Curve(1, 50)[200], 75);  // offset -125
    EXPECT_EQ(Curve(49, 50)[200], 198); // offset -2
}

TEST(ToneCurve, GainsAtTheirEnds)
{
    Adjust a;
    // Arguments are the red, green and blue gains, then brightness and contrast. Red at 100
    // doubles a level (100 to 200) and clips 200 at 255, green at 0 halves 200 to 100, and blue at
    // 50 leaves 200 alone.
    Color_BuildAdjustTables(&a.s, 100, 0, 50, 50, 50);
    EXPECT_EQ(a.s.redTable[100], 200);
    EXPECT_EQ(a.s.redTable[200], 255);
    EXPECT_EQ(a.s.greenTable[200], 100);
    EXPECT_EQ(a.s.blueTable[200], 200);
    EXPECT_TRUE(Color_IsAdjusted(&a.s));
}

// Settings arrive unchecked: every value is limited to 0..100 first.
TEST(ToneCurve, SettingsOutsideTheRangeAreLimited)
{
    struct Case {
        WORD red;
        LONG brightness, contrast;
        WORD limRed;
        LONG limBrightness, limContrast;
    } cases[] = {
        {50, 50, 65535, 50, 50, 100}, {50, 50, -5, 50, 50, 0},    {50, 50, 150, 50, 50, 100},
        {50, 300, 50, 50, 100, 50},   {1000, 50, 50, 100, 50, 50}, {65535, -32768, 32767, 100, 0, 100},
    };
    // Each case builds once from raw settings and once from their limited values; the tone curve
    // and red table must match byte for byte.
    for (const Case &c : cases) {
        Adjust a, b;
        Color_BuildAdjustTables(&a.s, c.red, 50, 50, c.brightness, c.contrast);
        Color_BuildAdjustTables(&b.s, c.limRed, 50, 50, c.limBrightness, c.limContrast);
        EXPECT_EQ(0, memcmp(a.s.toneCurve, b.s.toneCurve, 256));
        EXPECT_EQ(0, memcmp(a.s.redTable, b.s.redTable, 256));
    }
}

TEST(ToneCurve, RebuildOnlyWhenTheValuesChangeOrAfterReset)
{
    Adjust a;
    Color_BuildAdjustTables(&a.s, 50, 50, 50, 60, 50);
    a.s.toneCurve[100] = 1; // marks whether the next call builds
    // Same values as the build above, so nothing is rebuilt and the marker survives.
    Color_BuildAdjustTables(&a.s, 50, 50, 50, 60, 50);
    EXPECT_EQ(a.s.toneCurve[100], 1);
    // After a reset the same values must build again and overwrite the marker.
    Color_ResetAdjust(&a.s);
    Color_BuildAdjustTables(&a.s, 50, 50, 50, 60, 50);
    EXPECT_NE(a.s.toneCurve[100], 1);
}

struct VividCase {
    LONG vividness;
    BYTE in[3], out[3];
};

TEST(Vividness, MovesTheBrightestChannelAndLeavesGreys)
{
    // The expected values fit an offset of twice the distance from 50 on the brightest channel: 60
    // adds 20 (200 to 220), 40 subtracts 20 (200 to 180). Greys, black, white and a channel
    // already at 255 stay put.
    const VividCase cases[] = {
        {60, {200, 100, 50}, {220, 107, 50}}, {60, {128, 128, 128}, {128, 128, 128}},
        {60, {255, 0, 0}, {255, 0, 0}},       {40, {200, 100, 50}, {180, 93, 50}},
        {100, {0, 0, 0}, {0, 0, 0}},          {0, {255, 255, 255}, {255, 255, 255}},
    };
    for (const VividCase &c : cases) {
        Adjust a;
        ASSERT_TRUE(Color_VividCacheControl(&a.s, 1, c.vividness));
        for (int pass = 0; pass < 2; pass++) { // a miss, then a hit
            BYTE r = c.in[0], g = c.in[1], b = c.in[2];
            Color_VividLookup(&a.s, &r, &g, &b);
            EXPECT_EQ(r, c.out[0]);
            EXPECT_EQ(g, c.out[1]);
            EXPECT_EQ(b, c.out[2]);
        }
    }
    // Greys must come back unchanged for settings on both sides of 50, including both ends.
    for (LONG v : {0L, 30L, 70L, 100L}) {
        Adjust a;
        Color_VividCacheControl(&a.s, 1, v);
        for (int grey = 0; grey < 256; grey += 5) {
            BYTE r = (BYTE)grey, g = (BYTE)grey, b = (BYTE)grey;
            // The lookup is made only when the control call left a nonzero offset.
            if (a.s.vividOffset != 0)
                Color_VividLookup(&a.s, &r, &g, &b);
            ASSERT_TRUE(r == grey && g == grey && b == grey);
        }
    }
}

TEST(Vividness, OffsetChangeEmptiesTheCacheAndZeroLeavesItAlone)
{
    Adjust a;
    Color_VividCacheControl(&a.s, 1, 60);
    BYTE r = 200, g = 100, b = 50;
    Color_VividLookup(&a.s, &r, &g, &b);
    // One lookup of a new colour stores exactly one entry.
    EXPECT_EQ(a.s.vividCount, 1);
    Color_VividCacheControl(&a.s, 1, 60); // same offset: kept
    EXPECT_EQ(a.s.vividCount, 1);
    Color_VividCacheControl(&a.s, 1, 70);
    // The new offset differs from the one the cached entry was made with, so the count drops to
    // zero.
    EXPECT_EQ(a.s.vividCount, 0);
    EXPECT_EQ(a.s.vividOffset, 40);
    Color_VividLookup(&a.s, &r, &g, &b);
    // The reset before switching off shows that neither the reset nor turning vividness off frees
    // the entries or clears the count.
    Color_ResetAdjust(&a.s);
    Color_VividCacheControl(&a.s, 1, 50); // off: the cache stays as it is
    EXPECT_EQ(a.s.vividOffset, 0);
    EXPECT_EQ(a.s.vividCount, 1);
    EXPECT_NE(a.s.vividEntries, nullptr);
}

// Colours (0, g, b) with b < 16 fall into bucket 16 g + b.
TEST(Vividness, FullCacheReusesEntriesByTheRoverRule)
{
    Adjust a;
    Color_VividCacheControl(&a.s, 1, 70);
    // Runs one lookup and discards the colour; only the cache's side effects are checked.
    auto look = [&](int r, int g, int b) {
        BYTE R = (BYTE)r, G = (BYTE)g, B = (BYTE)b;
        Color_VividLookup(&a.s, &R, &G, &B);
    };
    for (int i = 0; i < VIVID_USABLE; i++)
        look(0, i / 16, i % 16); // buckets 0 .. 2046, entries 0 .. 2046
    // The cache is now full, with every usable entry holding one colour in its own bucket.
    ASSERT_EQ(a.s.vividCount, VIVID_USABLE);

    look(0, 187, 8); // bucket 3000 is empty: the entry of bucket 0 moves there
    EXPECT_EQ(a.s.vividBuckets[0], -1);
    EXPECT_EQ(a.s.vividBuckets[3000], 0);
    EXPECT_EQ(a.s.vividEntries[0].bInGreen, 187);
    // The rover stays on the entry it just reused, so the next search starts from there.
    EXPECT_EQ(a.s.vividRover, 0);
    look(0, 187, 9); // bucket 3001: the search resumes at 0 and finds bucket 1
    EXPECT_EQ(a.s.vividBuckets[1], -1);
    EXPECT_EQ(a.s.vividBuckets[3001], 1);
    EXPECT_EQ(a.s.vividRover, 1);

    look(16, 0, 4); // bucket 5 holds a chain: its last entry is overwritten in place
    EXPECT_EQ(a.s.vividBuckets[5], 5);
    EXPECT_EQ(a.s.vividEntries[5].bInRed, 16);
    EXPECT_EQ(a.s.vividEntries[5].bInBlue, 4);
    // Overwriting in place reuses an entry without taking a new one, so the count stays at the
    // usable limit.
    EXPECT_EQ(a.s.vividCount, VIVID_USABLE);
    // Results stay right whatever the cache holds.
    BYTE r = 200, g = 100, b = 50;
    // Vividness 70 gives offset 40, so red 200 must become 240 and the smallest channel must stay
    // 50, however the entries were moved around.
    Color_VividLookup(&a.s, &r, &g, &b);
    EXPECT_EQ(r, 240);
    EXPECT_EQ(b, 50);
}

} // namespace
