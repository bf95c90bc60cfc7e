// The screens of the shipped threshold files, as the driver loads them: a
// one-pixel line prints with the coverage of its tone in every ink, at both
// resolutions and in 1-bit and 2-bit screening; a 2-bit screen puts real
// tone into its middle levels and keeps a dot at every tone; flat tints are
// even and the inks' screens lie at angles apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "colour_reference.h"

namespace {

const char *const kInkNames[4] = {"C", "M", "Y", "K"};

// Level a pixel prints for the value v under the screening rule: 0 or 3 in
// a 1-bit set (set bit: full ink), 0 to 3 from the three thresholds of a
// type-8 set.
int LevelOf(const HalftoneState &ht, int ink, unsigned x, unsigned y, int v)
{
    if (ht.wKind != HALFTONE_PHOTO)
        return ref::Threshold(ht, ink, x, y) < v ? 3 : 0;
    int t0 = ref::Threshold(ht, ink, x, y, 0), t1 = ref::Threshold(ht, ink, x, y, 1);
    int t2 = ref::Threshold(ht, ink, x, y, 2);
    if (t1 < v)
        return t0 < v ? 3 : 2;
    return t2 < v ? 1 : 0;
}

// The levels a pixel prints for every value 0 .. 255, added into a table
// of steps: step[v] is the change of the level sum from value v - 1 to v
// (LevelSums turns the steps into sums). A level changes only at a value
// one above one of the pixel's thresholds.
void AddLevels(const HalftoneState &ht, int ink, unsigned x, unsigned y, long step[257])
{
    int at[3], n = ht.wKind == HALFTONE_PHOTO ? 3 : 1;
    for (int p = 0; p < n; p++)
        at[p] = ref::Threshold(ht, ink, x, y, p) + 1;
    std::sort(at, at + n);
    int before = 0;
    for (int p = 0; p < n; p++) {
        if (at[p] > 255 || (p > 0 && at[p] == at[p - 1]))
            continue;
        int level = LevelOf(ht, ink, x, y, at[p]);
        step[at[p]] += level - before;
        before = level;
    }
}

// Level sums of every value from their steps.
std::vector<long> LevelSums(const long step[257])
{
    std::vector<long> sum(256);
    long s = 0;
    for (int v = 0; v < 256; v++)
        sum[v] = s += step[v];
    return sum;
}

unsigned WidthOf(const HalftoneState &ht, int ink)
{
    const unsigned w[4] = {ht.cWidth, ht.mWidth, ht.yWidth, ht.kWidth};
    return w[ink];
}

class ShippedScreens : public ColourMachine {
protected:
    HalftoneState ht{};

    void SetUp() override
    {
        ColourMachine::SetUp();
        InstallDataFiles();
    }
    void TearDown() override { Halftone_Free(&ht); }

    void Load(WORD type, WORD resolution)
    {
        ASSERT_TRUE(Halftone_Load(&ht, driverDir.c_str(), type, resolution, 1, PAGECOLOR_COLOR));
        ASSERT_EQ(ht.wKind == HALFTONE_PHOTO, type == HALFTONE_PHOTO);
    }
};

struct ScreenCase {
    WORD resolution; // as PageInfo +0x34
    WORD type;       // 4: 1-bit set, 8: 2-bit set
    const char *name;
};
const ScreenCase kScreenCases[] = {
    {60, HALFTONE_COARSE, "600 dpi, 1 bit"},
    {60, HALFTONE_PHOTO, "600 dpi, 2 bits"},
    {120, HALFTONE_COARSE, "1200 dpi, 1 bit"},
    {120, HALFTONE_PHOTO, "1200 dpi, 2 bits"},
};

// Lines one pixel wide across the page at 0, 90, 45 and 135 degrees, at
// every phase of the tile, each as long as the tile: the share of ink they
// print stays within 0.15 of their tone from 10 to 90 per cent. A screen
// whose dots line up along such a line prints it solid through the dot
// centres and nearly blank between them.
TEST_F(ShippedScreens, OnePixelLinesPrintTheirTone)
{
    // Down the page and to the right is 135 degrees (a "\" line), down and to the left 45 ("/").
    const char *const kDirections[4] = {"0 degrees", "90 degrees", "135 degrees", "45 degrees"};
    for (const ScreenCase &c : kScreenCases) {
        SCOPED_TRACE(c.name);
        Load(c.type, c.resolution);
        for (int ink = 0; ink < 4; ink++) {
            const unsigned w = WidthOf(ht, ink);
            for (int dir = 0; dir < 4; dir++) {
                double worst = 0.0;
                unsigned worstPhase = 0;
                int worstValue = 0;
                for (unsigned phase = 0; phase < w; phase++) {
                    long step[257] = {};
                    for (unsigned k = 0; k < w; k++) {
                        unsigned x = dir == 0 ? k : dir == 1 ? phase : dir == 2 ? (phase + k) % w : (phase + w - k) % w;
                        unsigned y = dir == 0 ? phase : k;
                        AddLevels(ht, ink, x, y, step);
                    }
                    std::vector<long> sum = LevelSums(step);
                    for (int v = 26; v <= 230; v++) {
                        double err = std::fabs((double)sum[v] / (3.0 * w) - v / 255.0);
                        if (err > worst)
                            worst = err, worstPhase = phase, worstValue = v;
                    }
                }
                EXPECT_LE(worst, 0.15) << "ink " << kInkNames[ink] << ", line at " << kDirections[dir] << ": value "
                                       << worstValue << " prints off its tone by " << worst << " at phase "
                                       << worstPhase;
            }
        }
    }
}

// A smooth ramp screened in 2 bits across a band: every stretch of it
// prints its tone in mean level, and the middle levels 1 and 2 carry much
// of it. Thresholds one step apart would leave levels 1 and 2 to a few
// pixels and the page a 1-bit page.
TEST_F(ShippedScreens, TwoBitRampUsesEveryLevel)
{
    for (WORD resolution : {60, 120}) {
        SCOPED_TRACE(resolution == 60 ? "600 dpi" : "1200 dpi");
        Load(HALFTONE_PHOTO, resolution);
        const unsigned width = resolution == 60 ? 4928 : 9856, rows = 128, block = 64;
        const unsigned rowBytes = 4 * ((2 * width + 31) / 32);
        std::vector<uint8_t> cmyk((size_t)width * rows * 4);
        for (unsigned y = 0; y < rows; y++)
            for (unsigned x = 0; x < width; x++)
                memset(&cmyk[4 * ((size_t)y * width + x)], (int)(x * 256 / width), 4);
        std::vector<uint8_t> plane[4];
        BYTE *planes[4];
        for (int i = 0; i < 4; i++) {
            plane[i].assign((size_t)rowBytes * rows, 0);
            planes[i] = plane[i].data();
        }
        ASSERT_TRUE(Halftone_ScreenBand2Bit(&ht, cmyk.data(), planes, width, rows, rowBytes, 0));
        for (int ink = 0; ink < 4; ink++) {
            long shares[4] = {};
            double worst = 0.0;
            unsigned worstBlock = 0;
            for (unsigned b = 0; b < width / block; b++) {
                long levels = 0, tone = 0;
                for (unsigned y = 0; y < rows; y++)
                    for (unsigned x = b * block; x < (b + 1) * block; x++) {
                        int level = (plane[ink][(size_t)y * rowBytes + x / 4] >> (6 - 2 * (x % 4))) & 3;
                        shares[level]++;
                        levels += level;
                        tone += x * 256 / width;
                    }
                double err = std::fabs(levels / 3.0 - tone / 255.0) / (block * rows);
                if (err > worst)
                    worst = err, worstBlock = b;
            }
            EXPECT_LE(worst, 0.02) << "ink " << kInkNames[ink] << ": mean level off the tone in the block at column "
                                   << worstBlock * block;
            double n = (double)width * rows;
            for (int level = 0; level < 4; level++)
                EXPECT_GE(shares[level] / n, level == 1 || level == 2 ? 0.25 : 0.10)
                    << "ink " << kInkNames[ink] << ": share of level " << level;
        }
    }
}

// A 2-bit screen keeps a dot at every tone: at no value between none and
// full do all pixels of a tile print one level (a laser prints an even
// partial exposure unevenly, and a ramp's texture would turn from holes to
// dots where it did), and from 10 to 90 per cent no level takes more than
// three quarters of them.
TEST_F(ShippedScreens, TwoBitScreensModulateEveryTone)
{
    for (WORD resolution : {60, 120}) {
        SCOPED_TRACE(resolution == 60 ? "600 dpi" : "1200 dpi");
        Load(HALFTONE_PHOTO, resolution);
        for (int ink = 0; ink < 4; ink++) {
            const unsigned w = WidthOf(ht, ink);
            for (int v = 1; v < 255; v++) {
                long count[4] = {};
                for (unsigned y = 0; y < w; y++)
                    for (unsigned x = 0; x < w; x++)
                        count[LevelOf(ht, ink, x, y, v)]++;
                const double most = *std::max_element(count, count + 4) / (double)(w * w);
                EXPECT_LT(most, 1.0) << "ink " << kInkNames[ink] << ", value " << v << ": every pixel at one level";
                if (v >= 26 && v <= 230) {
                    EXPECT_LE(most, 0.75) << "ink " << kInkNames[ink] << ", value " << v << ": levels " << count[0]
                                          << " / " << count[1] << " / " << count[2] << " / " << count[3];
                }
            }
        }
    }
}

// Flat tints: over the tile, the printed share equals the tone for every
// value; over windows of about a millimetre anywhere on the page (the tile
// repeating), it stays close to it, so no seam or drift shows. The screens'
// dominant spatial frequencies (their angles, modulo 90 degrees) are at
// least 12 degrees apart for any two inks.
TEST_F(ShippedScreens, FlatTintsAreEvenAndTheAnglesApart)
{
    for (const ScreenCase &c : kScreenCases) {
        SCOPED_TRACE(c.name);
        Load(c.type, c.resolution);
        const unsigned window = c.resolution == 60 ? 24 : 48;
        double angles[4];
        for (int ink = 0; ink < 4; ink++) {
            const unsigned w = WidthOf(ht, ink);
            long step[257] = {};
            for (unsigned y = 0; y < w; y++)
                for (unsigned x = 0; x < w; x++)
                    AddLevels(ht, ink, x, y, step);
            std::vector<long> total = LevelSums(step);
            for (int v = 1; v < 255; v++)
                EXPECT_NEAR(total[v] / (3.0 * w * w), v / 255.0, 0.004) << "ink " << kInkNames[ink] << " value " << v;

            // Windows through a summed table of the levels over three tiles
            // by three, so every window position of the repeating tile fits.
            double worst = 0.0;
            const unsigned side = 3 * w;
            std::vector<long> summed((size_t)(side + 1) * (side + 1));
            std::vector<int> levels((size_t)w * w);
            for (int v = 16; v < 255; v += 16) {
                for (unsigned y = 0; y < w; y++)
                    for (unsigned x = 0; x < w; x++)
                        levels[(size_t)y * w + x] = LevelOf(ht, ink, x, y, v);
                for (unsigned y = 0; y < side; y++)
                    for (unsigned x = 0; x < side; x++)
                        summed[(size_t)(y + 1) * (side + 1) + x + 1] =
                            levels[(size_t)(y % w) * w + x % w] + summed[(size_t)y * (side + 1) + x + 1] +
                            summed[(size_t)(y + 1) * (side + 1) + x] - summed[(size_t)y * (side + 1) + x];
                for (unsigned y0 = 0; y0 < w; y0++)
                    for (unsigned x0 = 0; x0 < w; x0++) {
                        size_t y1 = y0 + window, x1 = x0 + window;
                        long s = summed[y1 * (side + 1) + x1] - summed[(size_t)y0 * (side + 1) + x1] -
                                 summed[y1 * (side + 1) + x0] + summed[(size_t)y0 * (side + 1) + x0];
                        worst = std::max(worst, std::fabs(s / (3.0 * window * window) - v / 255.0));
                    }
            }
            EXPECT_LE(worst, 0.03) << "ink " << kInkNames[ink] << ": a window of " << window
                                   << " pixels strays from its tint";

            // Strongest frequency of the thresholds (the middle ones of a
            // type-8 set), by a separable transform.
            const double kPi = 3.14159265358979323846;
            const int plane = c.type == HALFTONE_PHOTO ? 1 : 0;
            std::vector<std::complex<double>> turn(w), rows((size_t)w * w);
            for (unsigned j = 0; j < w; j++)
                turn[j] = std::polar(1.0, -2 * kPi * j / w);
            for (unsigned y = 0; y < w; y++)
                for (unsigned k = 0; k < w; k++) {
                    std::complex<double> s = 0;
                    for (unsigned x = 0; x < w; x++)
                        s += (double)ref::Threshold(ht, ink, x, y, plane) * turn[(k * x) % w];
                    rows[(size_t)y * w + k] = s;
                }
            double best = -1.0;
            for (unsigned ky = 0; ky < w; ky++)
                for (unsigned kx = 0; kx < w; kx++) {
                    int fx = kx <= w / 2 ? (int)kx : (int)kx - (int)w, fy = ky <= w / 2 ? (int)ky : (int)ky - (int)w;
                    if (fx == 0 && fy == 0)
                        continue;
                    std::complex<double> s = 0;
                    for (unsigned y = 0; y < w; y++)
                        s += rows[(size_t)y * w + kx] * turn[(ky * y) % w];
                    if (std::abs(s) > best) {
                        best = std::abs(s);
                        // Counter-clockwise from the page's x axis, y up.
                        angles[ink] = std::fmod(std::atan2(-(double)fy, (double)fx) * 180.0 / kPi + 360.0, 90.0);
                    }
                }
        }
        for (int i = 0; i < 4; i++)
            for (int j = i + 1; j < 4; j++) {
                double d = std::fabs(angles[i] - angles[j]);
                d = std::min(d, 90.0 - d);
                EXPECT_GE(d, 12.0) << kInkNames[i] << " at " << angles[i] << " and " << kInkNames[j] << " at "
                                   << angles[j] << " degrees";
            }
    }
}

} // namespace
