// Conversion kernels of the formula converters and the choice of the
// instruction set that they and the screens use. Every kernel gives the same
// bytes at every level; the levels only differ in speed.
#pragma once

#include <windows.h>

// Instruction-set levels. A job's state may cap the level (SIMD_BEST: no
// cap); the kernels never go above what the processor offers.
#define SIMD_BEST 0
#define SIMD_SCALAR 1
#define SIMD_SSE2 2
#define SIMD_AVX2 3
#define SIMD_AVX512 4              // AVX-512 F and BW, 512-bit registers
#define SIMD_AVX512_VBMI 5         // and VBMI and VNNI: byte permutes, byte dot products

// The level to run at: the best the processor offers, limited by dwCap.
DWORD Simd_Level(DWORD dwCap);

// The formula of one pixel: (c, m, y, k) from the three inks with k = min(c,
// m, y), black removed from C, M and Y (keep-grey: only when the inks are
// pairwise different). Every kernel gives these bytes.
inline DWORD ColorSimd_FormulaOfInks(DWORD c, DWORD m, DWORD y, BOOL bKeepGrey)
{
    DWORD k = c < m ? c : m;
    if (y < k)
        k = y;
    if (bKeepGrey && (c == m || m == y || c == y))
        return c | m << 8 | y << 16 | k << 24;
    return (c - k) | (m - k) << 8 | (y - k) << 16 | k << 24;
}

// Formula over n R, G, B, x pixels (the fourth byte is ignored) into C, M,
// Y, K pixels: c = 255 - r' and so on, k = min(c, m, y), black removed from
// C, M and Y (keep-grey: only when r', g' and b' are pairwise different).
// lpInk: NULL (r' = r), or 768 bytes, the red, green and blue tables of ink
// values, 255 minus the channel tables. lpIn may equal lpOut.
void ColorSimd_Formula(DWORD dwLevel, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk, BOOL bKeepGrey);

// Mono branch over n pixels: grey = (R[r] + G[g] + B[b]) >> 8 with the luma
// tables and K = lpInk[grey] in all four bytes. lpInk: 256 bytes, 255 minus
// the tone curve, or NULL for the identity curve (K = 255 - grey). lpIn may
// equal lpOut.
void ColorSimd_Mono(DWORD dwLevel, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk);

// Marks where runs of equal pixels start among n R, G, B, x pixels (the
// fourth byte ignored): bit i of lpStarts (64 a word, ceil(n / 64) words) is
// set when pixel i differs from pixel i - 1; pixel 0 always starts a run.
void ColorSimd_RunStarts(DWORD dwLevel, const BYTE *lpIn, SIZE_T n, ULONGLONG *lpStarts);
