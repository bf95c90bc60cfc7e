/*
 * Reference forms of each rule, worked one pixel at a time. Formula and Mono turn an RGB triple
 * into four ink bytes packed C | M << 8 | Y << 16 | K << 24. Threshold reads one entry of a loaded
 * HalftoneState's tiled matrices. Screen1 and Screen2 use Threshold to turn a band of CMYK bytes
 * into 1-bit or 2-bit planes, clearing each plane first.
 */
#include "colour_reference.h"

namespace ref {

uint32_t Formula(int r, int g, int b, bool keepGrey)
{
    int c = 255 - r, m = 255 - g, y = 255 - b;
    int k = c;
    if (m < k)
        k = m;
    if (y < k)
        k = y;
    // Keep-grey leaves C, M and Y unreduced when any two channels are equal, though K is still
    // their minimum.
    if (keepGrey && (r == g || g == b || r == b))
        return (uint32_t)c | (uint32_t)m << 8 | (uint32_t)y << 16 | (uint32_t)k << 24;
    // For example, RGB (100, 50, 200) gives C 155, M 205, Y 55 and K 55, which packs as 100, 150,
    // 0, 55.
    return (uint32_t)(c - k) | (uint32_t)(m - k) << 8 | (uint32_t)(y - k) << 16 | (uint32_t)k << 24;
}

// Luma weights with the rounding rule, worked out the long way.
static int Luma(int channel, int i)
{
    static const int kWeights[3] = {30, 59, 11};
    long whole[3], frac[3];
    for (int c = 0; c < 3; c++) {
        whole[c] = (long)i * 256 * kWeights[c] / 100;
        frac[c] = (long)i * 256 * kWeights[c] % 100;
    }
    // The floored shares can fall up to two short of 256*i. Each missing unit goes to the largest
    // remaining fraction, at most one per channel, so the shares always sum to 256*i. For i = 1
    // the shares are 76, 151, 28 with fractions 80, 4, 16, so red gets 77.
    long shortfall = 256L * i - whole[0] - whole[1] - whole[2];
    while (shortfall-- > 0) {
        int best = 0;
        for (int c = 1; c < 3; c++)
            if (frac[c] > frac[best])
                best = c;
        whole[best]++;
        frac[best] = -1;
    }
    return (int)whole[channel];
}

uint32_t Mono(const uint8_t tone[256], int r, int g, int b)
{
    // The shares are scaled by 256, so the shift gives a grey of 0 to 255; white gives 255.
    int grey = (Luma(0, r) + Luma(1, g) + Luma(2, b)) >> 8;
    uint32_t k = 255u - tone[grey];
    return k | k << 8 | k << 16 | k << 24;
}

int Threshold(const HalftoneState &ht, int ink, unsigned x, unsigned y, int plane)
{
    const uint8_t *m[4] = {ht.cMatrix, ht.mMatrix, ht.yMatrix, ht.kMatrix};
    unsigned w[4] = {ht.cWidth, ht.mWidth, ht.yWidth, ht.kWidth};
    // A missing or zero-width matrix gives a threshold of 0, so any nonzero ink prints.
    if (m[ink] == nullptr || w[ink] == 0)
        return 0;
    // Matrices tile the page: with width 88, column 88 reads the same cell as column 0. Type-8
    // sets hold three thresholds a cell.
    unsigned cell = (y % w[ink]) * w[ink] + x % w[ink];
    return ht.wKind == HALFTONE_PHOTO ? m[ink][cell * 3 + plane] : m[ink][cell];
}

void Screen1(const HalftoneState &ht, const uint8_t *cmyk, unsigned width, unsigned rows, unsigned firstRow,
             unsigned rowBytes, std::vector<uint8_t> planes[4])
{
    for (int i = 0; i < 4; i++)
        planes[i].assign((size_t)rows * rowBytes, 0);
    for (unsigned r = 0; r < rows; r++) {
        // Page rows wrap at 16 bits, so firstRow 65535 plus one row is row 0. A pixel is on only
        // when its threshold is strictly below the value, and a type-8 set is judged by its t1.
        unsigned y = (firstRow + r) & 0xFFFF;
        for (unsigned x = 0; x < width; x++) {
            for (int i = 0; i < 4; i++) {
                int t = Threshold(ht, i, x, y, ht.wKind == HALFTONE_PHOTO ? 1 : 0);
                if (t < cmyk[4 * ((size_t)r * width + x) + i])
                    planes[i][(size_t)r * rowBytes + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
        }
    }
}

void Screen2(const HalftoneState &ht, const uint8_t *cmyk, unsigned width, unsigned rows, unsigned firstRow,
             unsigned rowBytes, std::vector<uint8_t> planes[4])
{
    for (int i = 0; i < 4; i++)
        planes[i].assign((size_t)rows * rowBytes, 0);
    for (unsigned r = 0; r < rows; r++) {
        unsigned y = (firstRow + r) & 0xFFFF;
        for (unsigned x = 0; x < width; x++) {
            for (int i = 0; i < 4; i++) {
                int v = cmyk[4 * ((size_t)r * width + x) + i];
                int t0 = Threshold(ht, i, x, y, 0), t1 = Threshold(ht, i, x, y, 1), t2 = Threshold(ht, i, x, y, 2);
                int level = 0;
                // Level 3 needs the value above both t1 and t0, level 2 above t1 alone, level 1
                // above t2 alone. The first column of each byte takes its top bit pair.
                if (t1 < v && t0 < v)
                    level = 3;
                else if (t1 < v)
                    level = 2;
                else if (t2 < v)
                    level = 1;
                planes[i][(size_t)r * rowBytes + x / 4] |= (uint8_t)(level << (6 - 2 * (x % 4)));
            }
        }
    }
}

} // namespace ref
