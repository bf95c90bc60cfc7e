// Luma tables, the choice of instruction set and the formula and mono
// kernels at each level.

#include "color_simd.h"

#include <cstring>

#include "color.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COLOR_X86 1
#endif

// ---- luma tables ---------------------------------------------------------------------------

namespace {

// i x 256 x 0.30, 0.59 and 0.11 without their fractions, the shortfall to
// 256 i given one unit each to the largest fractions.
struct LumaTables {
    WORD r[256], g[256], b[256];
    constexpr LumaTables() : r(), g(), b()
    {
        for (unsigned i = 0; i < 256; i++) {
            unsigned vr = i * 7680, vg = i * 15104, vb = i * 2816; // hundredths
            unsigned fr = vr % 100, fg = vg % 100, fb = vb % 100;
            unsigned ir = vr / 100, ig = vg / 100, ib = vb / 100;
            unsigned s = 256 * i - ir - ig - ib;
            while (s > 0) {
                if (fr >= fg && fr >= fb) {
                    ir++;
                    fr = 0;
                } else if (fg >= fb) {
                    ig++;
                    fg = 0;
                } else {
                    ib++;
                    fb = 0;
                }
                s--;
            }
            r[i] = (WORD)ir;
            g[i] = (WORD)ig;
            b[i] = (WORD)ib;
        }
    }
};
constexpr LumaTables kLuma;

static_assert(kLuma.r[3] == 230 && kLuma.g[3] == 453 && kLuma.b[3] == 85, "luma tables");
static_assert(kLuma.r[255] == 19584 && kLuma.g[255] == 38515 && kLuma.b[255] == 7181, "luma tables");

// The luma tables as arithmetic for the 256-bit code: R[i] = 76 i + floor(4 i
// / 5) + uR(i), G[i] = 151 i + floor(i / 25) + uG(i), B[i] = 28 i + floor(4 i
// / 25) + uB(i), each u a rounding unit (0 or 1) kept as a 256-bit mask.
struct LumaUnits {
    BYTE r[32], g[32], b[32];
    bool ok;
    constexpr LumaUnits() : r(), g(), b(), ok(true)
    {
        for (int i = 0; i < 256; i++) {
            int ur = kLuma.r[i] - (76 * i + 4 * i / 5);
            int ug = kLuma.g[i] - (151 * i + i / 25);
            int ub = kLuma.b[i] - (28 * i + 4 * i / 25);
            if (ur < 0 || ur > 1 || ug < 0 || ug > 1 || ub < 0 || ub > 1)
                ok = false;
            r[i >> 3] = (BYTE)(r[i >> 3] | (ur << (i & 7)));
            g[i >> 3] = (BYTE)(g[i >> 3] | (ug << (i & 7)));
            b[i >> 3] = (BYTE)(b[i >> 3] | (ub << (i & 7)));
        }
    }
};
constexpr LumaUnits kLumaUnits;
static_assert(kLumaUnits.ok, "luma tables as arithmetic");

// The same for the 512-bit code: T[i] = ((i << 8) x M) >> 16 + u(i), with
// u(i) bit i & 15 of word i >> 4 (words 16-31 repeat 0-15, so a fifth index
// bit does not matter). For green, which is read from the high byte of a
// 16-bit lane, the units are kept the other way round: bit i >> 5 of word
// i & 31.
const unsigned kLumaMulR = 19661, kLumaMulG = 38666, kLumaMulB = 7209;
struct LumaWords {
    WORD r[32], g[32], b[32];
    bool ok;
    constexpr LumaWords() : r(), g(), b(), ok(true)
    {
        for (unsigned i = 0; i < 256; i++) {
            int ur = (int)kLuma.r[i] - (int)(((i << 8) * kLumaMulR) >> 16);
            int ug = (int)kLuma.g[i] - (int)(((i << 8) * kLumaMulG) >> 16);
            int ub = (int)kLuma.b[i] - (int)(((i << 8) * kLumaMulB) >> 16);
            if (ur < 0 || ur > 1 || ug < 0 || ug > 1 || ub < 0 || ub > 1)
                ok = false;
            for (unsigned j = i >> 4; j < 32; j += 16) {
                r[j] = (WORD)(r[j] | (ur << (i & 15)));
                b[j] = (WORD)(b[j] | (ub << (i & 15)));
            }
            g[i & 31] = (WORD)(g[i & 31] | (ug << (i >> 5)));
        }
    }
};
constexpr LumaWords kLumaWords;
static_assert(kLumaWords.ok, "luma tables as 16-bit arithmetic");

} // namespace

const WORD g_awLumaRed[256] = {
#define L(i) kLuma.r[i]
#define L8(i) L(i), L(i + 1), L(i + 2), L(i + 3), L(i + 4), L(i + 5), L(i + 6), L(i + 7)
#define L64(i) L8(i), L8(i + 8), L8(i + 16), L8(i + 24), L8(i + 32), L8(i + 40), L8(i + 48), L8(i + 56)
    L64(0), L64(64), L64(128), L64(192)
#undef L
};
const WORD g_awLumaGreen[256] = {
#define L(i) kLuma.g[i]
    L64(0), L64(64), L64(128), L64(192)
#undef L
};
const WORD g_awLumaBlue[256] = {
#define L(i) kLuma.b[i]
    L64(0), L64(64), L64(128), L64(192)
#undef L
#undef L8
#undef L64
};

// ---- level ------------------------------------------------------------------------------------

DWORD Simd_Level(DWORD dwCap)
{
    DWORD dwLevel = SIMD_SCALAR;
#if defined(COLOR_X86) && defined(__SSE2__)
    dwLevel = SIMD_SSE2;
    if (__builtin_cpu_supports("avx2")) {
        dwLevel = SIMD_AVX2;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            dwLevel = SIMD_AVX512;
            if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni"))
                dwLevel = SIMD_AVX512_VBMI;
        }
    }
#endif
    if (dwCap != SIMD_BEST && dwCap < dwLevel)
        dwLevel = dwCap;
    return dwLevel;
}

// ---- formula --------------------------------------------------------------------------------------

namespace {

void FormulaScalar(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk, BOOL bKeepGrey)
{
    for (SIZE_T i = 0; i < n; i++) {
        DWORD r = lpIn[4 * i], g = lpIn[4 * i + 1], b = lpIn[4 * i + 2];
        DWORD dw = lpInk != NULL ? ColorSimd_FormulaOfInks(lpInk[r], lpInk[256 + g], lpInk[512 + b], bKeepGrey)
                                 : ColorSimd_FormulaOfInks(255 - r, 255 - g, 255 - b, bKeepGrey);
        memcpy(lpOut + 4 * i, &dw, 4);
    }
}

#if defined(COLOR_X86) && defined(__SSE2__)
// Formula without tables, four pixels a step.
SIZE_T FormulaSse2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bKeepGrey)
{
    const __m128i vOnes = _mm_set1_epi8((char)0xFF);
    const __m128i vLow = _mm_set1_epi32(0xFF);
    const __m128i vRgb = _mm_set1_epi32(0x00FFFFFF);
    SIZE_T i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128((const __m128i *)(lpIn + 4 * i)), vOnes); // c, m, y, -
        __m128i t = _mm_min_epu8(x, _mm_srli_epi32(x, 8));
        t = _mm_min_epu8(t, _mm_srli_epi32(x, 16));
        __m128i k = _mm_and_si128(t, vLow);
        __m128i kb = _mm_or_si128(k, _mm_or_si128(_mm_slli_epi32(k, 8), _mm_slli_epi32(k, 16)));
        if (bKeepGrey) {
            __m128i e1 = _mm_cmpeq_epi8(x, _mm_srli_epi32(x, 8));  // byte 0: c == m, byte 1: m == y
            __m128i e2 = _mm_cmpeq_epi8(x, _mm_srli_epi32(x, 16)); // byte 0: c == y
            __m128i e = _mm_or_si128(_mm_and_si128(_mm_or_si128(e1, _mm_srli_epi32(e1, 8)), vLow),
                                     _mm_and_si128(e2, vLow));
            // neutral lanes keep their black in the colours
            e = _mm_cmpeq_epi32(e, vLow);
            kb = _mm_andnot_si128(e, kb);
        }
        __m128i o = _mm_and_si128(_mm_sub_epi8(x, kb), vRgb);
        o = _mm_or_si128(o, _mm_slli_epi32(k, 24));
        _mm_storeu_si128((__m128i *)(lpOut + 4 * i), o);
    }
    return i;
}
#endif

#if defined(COLOR_X86)
// Formula without tables, eight pixels a step.
__attribute__((target("avx2"))) SIZE_T FormulaAvx2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bKeepGrey)
{
    const __m256i vOnes = _mm256_set1_epi8((char)0xFF);
    const __m256i vLow = _mm256_set1_epi32(0xFF);
    const __m256i vRgb = _mm256_set1_epi32(0x00FFFFFF);
    // Black to bytes 0-2 (removed from C, M, Y) and to byte 3 (the K byte).
    const __m256i vSpread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4,
                                             4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    const __m256i vTop = _mm256_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0,
                                          -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12);
    SIZE_T i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i x = _mm256_xor_si256(_mm256_loadu_si256((const __m256i *)(lpIn + 4 * i)), vOnes);
        __m256i t = _mm256_min_epu8(x, _mm256_srli_epi32(x, 8));
        t = _mm256_min_epu8(t, _mm256_srli_epi32(x, 16)); // byte 0: black
        __m256i kb = _mm256_shuffle_epi8(t, vSpread);
        if (bKeepGrey) {
            __m256i e1 = _mm256_cmpeq_epi8(x, _mm256_srli_epi32(x, 8));
            __m256i e2 = _mm256_cmpeq_epi8(x, _mm256_srli_epi32(x, 16));
            __m256i e = _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(e1, _mm256_srli_epi32(e1, 8)), vLow),
                                        _mm256_and_si256(e2, vLow));
            kb = _mm256_andnot_si256(_mm256_cmpeq_epi32(e, vLow), kb);
        }
        __m256i o = _mm256_and_si256(_mm256_sub_epi8(x, kb), vRgb);
        o = _mm256_or_si256(o, _mm256_shuffle_epi8(t, vTop));
        _mm256_storeu_si256((__m256i *)(lpOut + 4 * i), o);
    }
    return i;
}

// A 256-byte table as sixteen 16-entry shuffles. Entry j of slice k (k < 8)
// is T[16k + j] ^ T[16(k + 1) + j] (slice 7: T[112 + j]), likewise for the
// upper half in slices 8 to 15, so that the slices whose high nibble is at or
// above the index's, XORed together, leave T[index].
struct ByteLut {
    __m256i u[16];
};

__attribute__((target("avx2"))) void BuildByteLut(ByteLut *lpLut, const BYTE *lpTable)
{
    for (int k = 0; k < 16; k++) {
        BYTE ab[16];
        int h = k; // high nibble of the part
        for (int j = 0; j < 16; j++) {
            BYTE v = lpTable[16 * h + j];
            if ((k & 7) != 7)
                v = (BYTE)(v ^ lpTable[16 * (h + 1) + j]);
            ab[j] = v;
        }
        lpLut->u[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)ab));
    }
}

// T[x] for 32 bytes. Index x + 16 (7 - j), saturated, keeps bit 7 clear
// exactly for the parts j at or above x's high nibble (lower half); the upper
// half works on x ^ 0x80 the same way.
__attribute__((target("avx2"))) inline __m256i LookByteAvx2(const ByteLut &lut, __m256i x)
{
    __m256i y = _mm256_xor_si256(x, _mm256_set1_epi8((char)0x80));
    __m256i a = _mm256_shuffle_epi8(lut.u[7], x);
    __m256i b = _mm256_shuffle_epi8(lut.u[15], y);
#pragma GCC unroll 7
    for (int j = 0; j < 7; j++) {
        __m256i step = _mm256_set1_epi8((char)(16 * (7 - j)));
        a = _mm256_xor_si256(a, _mm256_shuffle_epi8(lut.u[j], _mm256_adds_epu8(x, step)));
        b = _mm256_xor_si256(b, _mm256_shuffle_epi8(lut.u[8 + j], _mm256_adds_epu8(y, step)));
    }
    return _mm256_xor_si256(a, b);
}

// Four by four transpose of the 32-bit words in each 128-bit lane of four
// registers; applied twice it gives the registers back.
__attribute__((target("avx2"))) inline void Transpose4x4(__m256i &a, __m256i &b, __m256i &c, __m256i &d)
{
    __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
    __m256i t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t2);
    b = _mm256_unpackhi_epi64(t0, t2);
    c = _mm256_unpacklo_epi64(t1, t3);
    d = _mm256_unpackhi_epi64(t1, t3);
}

// Formula with tables, 32 pixels a step: the pixels are sorted into one
// register per channel (in an order of their own, undone on the way out).
__attribute__((target("avx2"))) SIZE_T FormulaTablesAvx2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n,
                                                         const BYTE *lpInk, BOOL bKeepGrey)
{
    if (n < 32)
        return 0;
    ByteLut lutR, lutG, lutB;
    BuildByteLut(&lutR, lpInk);
    BuildByteLut(&lutG, lpInk + 256);
    BuildByteLut(&lutB, lpInk + 512);
    // Byte j of each channel together (a 4 x 4 byte transpose; its own inverse).
    const __m256i vGather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                             5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    SIZE_T i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i *lpSrc = (const __m256i *)(lpIn + 4 * i);
        __m256i r = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc), vGather);
        __m256i g = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 1), vGather);
        __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 2), vGather);
        __m256i x = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 3), vGather);
        Transpose4x4(r, g, b, x);
        __m256i c = LookByteAvx2(lutR, r), m = LookByteAvx2(lutG, g), y = LookByteAvx2(lutB, b);
        __m256i k = _mm256_min_epu8(c, _mm256_min_epu8(m, y));
        __m256i kb = k;
        if (bKeepGrey) {
            __m256i e = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, m), _mm256_cmpeq_epi8(m, y)),
                                        _mm256_cmpeq_epi8(c, y));
            kb = _mm256_andnot_si256(e, k);
        }
        c = _mm256_sub_epi8(c, kb);
        m = _mm256_sub_epi8(m, kb);
        y = _mm256_sub_epi8(y, kb);
        Transpose4x4(c, m, y, k);
        __m256i *lpDst = (__m256i *)(lpOut + 4 * i);
        _mm256_storeu_si256(lpDst, _mm256_shuffle_epi8(c, vGather));
        _mm256_storeu_si256(lpDst + 1, _mm256_shuffle_epi8(m, vGather));
        _mm256_storeu_si256(lpDst + 2, _mm256_shuffle_epi8(y, vGather));
        _mm256_storeu_si256(lpDst + 3, _mm256_shuffle_epi8(k, vGather));
    }
    return i;
}

#define COLOR_AVX512 __attribute__((target("avx512f,avx512bw")))

// GCC 12 takes the deliberately undefined start value inside the 512-bit
// shift intrinsics for an uninitialised read.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// A 256-byte table in four registers, as 128 16-bit words (entries 2j and
// 2j + 1 in word j).
struct WordLut {
    __m512i q[4];
};

COLOR_AVX512 inline void LoadWordLut(WordLut *lpLut, const BYTE *lpTable)
{
    for (int k = 0; k < 4; k++)
        lpLut->q[k] = _mm512_loadu_si512(lpTable + 64 * k);
}

// T[v] for 32 16-bit lanes, v given by: idx, whose low six bits are those
// of v >> 1 (higher bits are ignored); kHigh, the lanes where v >= 128; and
// the low bit of v in bit 0 of each lane of odd (higher bits ignored). The
// word permutes fetch entries 2j and 2j + 1 together; a byte shuffle keeps
// the one v asks for in the low byte and clears the high byte.
COLOR_AVX512 inline __m512i LookWordAvx512(const WordLut &lut, __m512i idx, __mmask32 kHigh, __m512i odd)
{
    // Shuffle control: byte 2k + (v & 1) of each 128-bit lane to the low byte, zero to the high byte.
    const __m512i vBase = _mm512_set4_epi64((long long)0x800E800C800A8008ull, (long long)0x8006800480028000ull,
                                            (long long)0x800E800C800A8008ull, (long long)0x8006800480028000ull);
    __m512i lo = _mm512_permutex2var_epi16(lut.q[0], idx, lut.q[1]);
    __m512i hi = _mm512_permutex2var_epi16(lut.q[2], idx, lut.q[3]);
    __m512i ctrl = _mm512_ternarylogic_epi32(vBase, odd, _mm512_set1_epi16(1), 0xF8); // base | (odd & 1)
    return _mm512_shuffle_epi8(_mm512_mask_blend_epi16(kHigh, lo, hi), ctrl);
}

// T[v] for 32 16-bit lanes holding 0..255.
COLOR_AVX512 inline __m512i LookWordAvx512(const WordLut &lut, __m512i v)
{
    return LookWordAvx512(lut, _mm512_srli_epi16(v, 1), _mm512_test_epi16_mask(v, _mm512_set1_epi16(0x80)), v);
}

// 32 pixels as 16-bit lanes r | g << 8 and b | x << 8 (in the order packing
// leaves, undone by StorePixels32).
COLOR_AVX512 inline void LoadWords32(const BYTE *lpIn, __m512i &rg, __m512i &bx)
{
    const __m512i vWord = _mm512_set1_epi32(0xFFFF);
    __m512i p0 = _mm512_loadu_si512(lpIn), p1 = _mm512_loadu_si512(lpIn + 64);
    rg = _mm512_packus_epi32(_mm512_and_si512(p0, vWord), _mm512_and_si512(p1, vWord));
    bx = _mm512_packus_epi32(_mm512_srli_epi32(p0, 16), _mm512_srli_epi32(p1, 16));
}

// 32 pixels from lanes of c | m << 8 and y | k << 8.
COLOR_AVX512 inline void StorePixels32(BYTE *lpOut, __m512i cm, __m512i yk)
{
    _mm512_storeu_si512(lpOut, _mm512_unpacklo_epi16(cm, yk));
    _mm512_storeu_si512(lpOut + 64, _mm512_unpackhi_epi16(cm, yk));
}

// Formula without tables, 16 pixels a register, each pixel in its own four
// bytes: v = ~pixel = c, m, y and a fourth byte that is not used; the inks
// turned by one and by two places give k = min(c, m, y) in the first three
// bytes; k is taken off them (keep-grey: off the pixels whose c, m and y are
// pairwise different) and put in the fourth.
template <bool kKeepGrey> COLOR_AVX512 SIZE_T FormulaBytesAvx512(const BYTE *lpIn, BYTE *lpOut, SIZE_T n)
{
    const __m512i vTurn1 =
        _mm512_broadcast_i32x4(_mm_setr_epi8(1, 2, 0, 0, 5, 6, 4, 4, 9, 10, 8, 8, 13, 14, 12, 12));
    const __m512i vTurn2 =
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, 0, 1, 1, 6, 4, 5, 5, 10, 8, 9, 9, 14, 12, 13, 13));
    const __m512i vOnes = _mm512_set1_epi8((char)0xFF);
    const __mmask64 kInks = 0x7777777777777777ull;
    SIZE_T i = 0;
#pragma GCC unroll 4
    for (; i + 16 <= n; i += 16) {
        __m512i v = _mm512_xor_si512(_mm512_loadu_si512(lpIn + 4 * i), vOnes);
        __m512i v1 = _mm512_shuffle_epi8(v, vTurn1), v2 = _mm512_shuffle_epi8(v, vTurn2);
        __m512i k = _mm512_min_epu8(_mm512_min_epu8(v, v1), v2);
        __m512i taken = k;
        if (kKeepGrey) {
            // c == m, m == y, y == c in the first three bytes.
            __m512i equal = _mm512_movm_epi8(_mm512_mask_cmpeq_epi8_mask(kInks, v, v1));
            taken = _mm512_maskz_mov_epi32(_mm512_testn_epi32_mask(equal, equal), k);
        }
        // The fourth byte from k's third.
        _mm512_storeu_si512(lpOut + 4 * i, _mm512_mask_sub_epi8(_mm512_rol_epi32(k, 8), kInks, v, taken));
    }
    return i;
}

// Formula with tables, 32 pixels a step.
template <bool kKeepGrey>
COLOR_AVX512 SIZE_T FormulaTablesAvx512(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk)
{
    WordLut lutR, lutG, lutB;
    LoadWordLut(&lutR, lpInk);
    LoadWordLut(&lutG, lpInk + 256);
    LoadWordLut(&lutB, lpInk + 512);
    const __m512i vBit7 = _mm512_set1_epi16(0x80);
    SIZE_T i = 0;
    for (; i + 32 <= n; i += 32) {
        // r | g << 8 and b | x << 8 as they come: the look-ups take what they need of each.
        __m512i rg, bx;
        LoadWords32(lpIn + 4 * i, rg, bx);
        __m512i g = _mm512_srli_epi16(rg, 8);
        __m512i c = LookWordAvx512(lutR, _mm512_srli_epi16(rg, 1), _mm512_test_epi16_mask(rg, vBit7), rg);
        __m512i m = LookWordAvx512(lutG, _mm512_srli_epi16(rg, 9), _mm512_movepi16_mask(rg), g);
        __m512i y = LookWordAvx512(lutB, _mm512_srli_epi16(bx, 1), _mm512_test_epi16_mask(bx, vBit7), bx);
        __m512i k = _mm512_min_epu16(_mm512_min_epu16(c, m), y);
        if (kKeepGrey) {
            __mmask32 kColour = ~(_mm512_cmpeq_epi16_mask(c, m) | _mm512_cmpeq_epi16_mask(m, y) |
                                  _mm512_cmpeq_epi16_mask(c, y));
            c = _mm512_mask_sub_epi16(c, kColour, c, k);
            m = _mm512_mask_sub_epi16(m, kColour, m, k);
            y = _mm512_mask_sub_epi16(y, kColour, y, k);
        } else {
            c = _mm512_sub_epi16(c, k);
            m = _mm512_sub_epi16(m, k);
            y = _mm512_sub_epi16(y, k);
        }
        StorePixels32(lpOut + 4 * i, _mm512_or_si512(c, _mm512_slli_epi16(m, 8)),
                      _mm512_or_si512(y, _mm512_slli_epi16(k, 8)));
    }
    return i;
}
#endif

} // namespace

void ColorSimd_Formula(DWORD dwLevel, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk, BOOL bKeepGrey)
{
    SIZE_T i = 0;
#if defined(COLOR_X86)
    if (dwLevel >= SIMD_AVX512) {
        if (lpInk != NULL)
            i = bKeepGrey ? FormulaTablesAvx512<true>(lpIn, lpOut, n, lpInk)
                          : FormulaTablesAvx512<false>(lpIn, lpOut, n, lpInk);
        else
            i = bKeepGrey ? FormulaBytesAvx512<true>(lpIn, lpOut, n) : FormulaBytesAvx512<false>(lpIn, lpOut, n);
    }
    if (dwLevel >= SIMD_AVX2) {
        if (lpInk != NULL)
            i += FormulaTablesAvx2(lpIn + 4 * i, lpOut + 4 * i, n - i, lpInk, bKeepGrey);
        else
            i += FormulaAvx2(lpIn + 4 * i, lpOut + 4 * i, n - i, bKeepGrey);
    }
#endif
#if defined(COLOR_X86) && defined(__SSE2__)
    if (dwLevel >= SIMD_SSE2 && lpInk == NULL)
        i += FormulaSse2(lpIn + 4 * i, lpOut + 4 * i, n - i, bKeepGrey);
#endif
    FormulaScalar(lpIn + 4 * i, lpOut + 4 * i, n - i, lpInk, bKeepGrey);
}

// ---- mono -------------------------------------------------------------------------------------------

namespace {

// One grey after another; a pixel equal to the one before takes its result again.
void MonoScalar(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk)
{
    DWORD dwLastIn = 0xFFFFFFFF, dwLastOut = 0;
    for (SIZE_T i = 0; i < n; i++) {
        DWORD dwIn;
        memcpy(&dwIn, lpIn + 4 * i, 4);
        dwIn &= 0x00FFFFFF;
        if (dwIn != dwLastIn) {
            DWORD r = dwIn & 0xFF, g = (dwIn >> 8) & 0xFF, b = dwIn >> 16;
            DWORD grey = (DWORD)(kLuma.r[r] + kLuma.g[g] + kLuma.b[b]) >> 8;
            DWORD k = lpInk != NULL ? lpInk[grey] : 255 - grey;
            dwLastIn = dwIn;
            dwLastOut = k * 0x01010101u;
        }
        memcpy(lpOut + 4 * i, &dwLastOut, 4);
    }
}

#if defined(COLOR_X86)
// One channel's luma weight for sixteen pixels (16-bit lanes holding
// 0..255): i x mul + floor(x / divisor) by a 16-bit reciprocal, plus the
// rounding unit from the channel's 256-bit mask.
__attribute__((target("avx2"))) inline __m256i LumaChannel(__m256i i, short mul, bool bTimes4, short recip,
                                                           __m256i tLow, __m256i tHigh)
{
    const __m256i vBits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, (char)128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8,
                                           16, 32, 64, (char)128, 0, 0, 0, 0, 0, 0, 0, 0);
    __m256i base = _mm256_mullo_epi16(i, _mm256_set1_epi16(mul));
    __m256i frac = _mm256_mulhi_epu16(bTimes4 ? _mm256_slli_epi16(i, 2) : i, _mm256_set1_epi16(recip));
    __m256i idx = _mm256_srli_epi16(i, 3);
    __m256i mask = _mm256_blendv_epi8(_mm256_shuffle_epi8(tLow, idx), _mm256_shuffle_epi8(tHigh, idx),
                                      _mm256_slli_epi16(idx, 3));
    __m256i bit = _mm256_shuffle_epi8(vBits, _mm256_and_si256(i, _mm256_set1_epi16(7)));
    __m256i unit = _mm256_min_epu16(_mm256_and_si256(_mm256_and_si256(mask, bit), _mm256_set1_epi16(0xFF)),
                                    _mm256_set1_epi16(1));
    return _mm256_add_epi16(_mm256_add_epi16(base, frac), unit);
}

// Mono on sixteen pixels a step. lpInk: the ink of each grey, or NULL for
// the identity tone curve (ink = 255 - grey).
__attribute__((target("avx2"))) SIZE_T MonoAvx2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk)
{
    const __m256i vByte = _mm256_set1_epi32(0xFF), v255 = _mm256_set1_epi16(255);
    const __m256i vSpread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                                             4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i rLow = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)kLumaUnits.r));
    const __m256i rHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)(kLumaUnits.r + 16)));
    const __m256i gLow = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)kLumaUnits.g));
    const __m256i gHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)(kLumaUnits.g + 16)));
    const __m256i bLow = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)kLumaUnits.b));
    const __m256i bHigh = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)(kLumaUnits.b + 16)));
    SIZE_T i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_loadu_si256((const __m256i *)(lpIn + 4 * i));
        __m256i b = _mm256_loadu_si256((const __m256i *)(lpIn + 4 * i + 32));
        // Channels as 16-bit lanes (pixels in the order packing leaves them).
        __m256i r16 = _mm256_packus_epi32(_mm256_and_si256(a, vByte), _mm256_and_si256(b, vByte));
        __m256i g16 = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), vByte),
                                          _mm256_and_si256(_mm256_srli_epi32(b, 8), vByte));
        __m256i b16 = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 16), vByte),
                                          _mm256_and_si256(_mm256_srli_epi32(b, 16), vByte));
        __m256i s = LumaChannel(r16, 76, true, 13108, rLow, rHigh);
        s = _mm256_add_epi16(s, LumaChannel(g16, 151, false, 2622, gLow, gHigh));
        s = _mm256_add_epi16(s, LumaChannel(b16, 28, true, 2622, bLow, bHigh));
        __m256i grey = _mm256_srli_epi16(s, 8);
        __m256i zero = _mm256_setzero_si256();
        if (lpInk == NULL) {
            __m256i k = _mm256_sub_epi16(v255, grey);
            _mm256_storeu_si256((__m256i *)(lpOut + 4 * i), _mm256_shuffle_epi8(_mm256_unpacklo_epi16(k, zero), vSpread));
            _mm256_storeu_si256((__m256i *)(lpOut + 4 * i + 32),
                                _mm256_shuffle_epi8(_mm256_unpackhi_epi16(k, zero), vSpread));
        } else {
            DWORD adwGrey[16];
            _mm256_storeu_si256((__m256i *)adwGrey, _mm256_unpacklo_epi16(grey, zero));
            _mm256_storeu_si256((__m256i *)(adwGrey + 8), _mm256_unpackhi_epi16(grey, zero));
            for (int j = 0; j < 16; j++) {
                DWORD dw = lpInk[adwGrey[j]] * 0x01010101u;
                memcpy(lpOut + 4 * (i + j), &dw, 4);
            }
        }
    }
    return i;
}

// Luma weight of the channel in the low byte of each 16-bit lane of w
// (whatever the high byte holds): ((i << 8) x mul) >> 16 plus the unit.
COLOR_AVX512 inline __m512i LumaLowAvx512(__m512i w, short mul, __m512i units)
{
    __m512i base = _mm512_mulhi_epu16(_mm512_slli_epi16(w, 8), _mm512_set1_epi16(mul));
    __m512i word = _mm512_permutexvar_epi16(_mm512_srli_epi16(w, 4), units);
    __m512i unit = _mm512_srlv_epi16(word, _mm512_and_si512(w, _mm512_set1_epi16(15)));
    return _mm512_add_epi16(base, _mm512_and_si512(unit, _mm512_set1_epi16(1)));
}

// The same for the channel in the high byte (units kept the other way round).
COLOR_AVX512 inline __m512i LumaHighAvx512(__m512i w, short mul, __m512i units)
{
    __m512i base = _mm512_mulhi_epu16(_mm512_and_si512(w, _mm512_set1_epi16((short)0xFF00)), _mm512_set1_epi16(mul));
    __m512i word = _mm512_permutexvar_epi16(_mm512_srli_epi16(w, 8), units);
    __m512i unit = _mm512_srlv_epi16(word, _mm512_srli_epi16(w, 13));
    return _mm512_add_epi16(base, _mm512_and_si512(unit, _mm512_set1_epi16(1)));
}

template <bool kInk> COLOR_AVX512 SIZE_T MonoAvx512(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk)
{
    WordLut lutInk;
    if (kInk)
        LoadWordLut(&lutInk, lpInk);
    const __m512i uR = _mm512_loadu_si512(kLumaWords.r), uG = _mm512_loadu_si512(kLumaWords.g),
                  uB = _mm512_loadu_si512(kLumaWords.b);
    const __m512i vByte = _mm512_set1_epi16(0xFF);
    const __m512i vTwice = _mm512_set4_epi64((long long)0x0E0E0C0C0A0A0808ull, (long long)0x0606040402020000ull,
                                             (long long)0x0E0E0C0C0A0A0808ull, (long long)0x0606040402020000ull);
    SIZE_T i = 0;
    for (; i + 32 <= n; i += 32) {
        __m512i rg, bx;
        LoadWords32(lpIn + 4 * i, rg, bx);
        __m512i s = _mm512_add_epi16(LumaLowAvx512(rg, (short)kLumaMulR, uR),
                                     LumaHighAvx512(rg, (short)kLumaMulG, uG));
        s = _mm512_add_epi16(s, LumaLowAvx512(bx, (short)kLumaMulB, uB));
        __m512i grey = _mm512_srli_epi16(s, 8);
        __m512i k = kInk ? LookWordAvx512(lutInk, grey) : _mm512_xor_si512(grey, vByte);
        __m512i kk = _mm512_shuffle_epi8(k, vTwice); // the ink in both bytes
        StorePixels32(lpOut + 4 * i, kk, kk);
    }
    return i;
}
#endif

} // namespace

void ColorSimd_Mono(DWORD dwLevel, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const BYTE *lpInk)
{
    SIZE_T i = 0;
#if defined(COLOR_X86)
    if (dwLevel >= SIMD_AVX512)
        i = lpInk != NULL ? MonoAvx512<true>(lpIn, lpOut, n, lpInk) : MonoAvx512<false>(lpIn, lpOut, n, NULL);
    if (dwLevel >= SIMD_AVX2)
        i += MonoAvx2(lpIn + 4 * i, lpOut + 4 * i, n - i, lpInk);
#endif
    MonoScalar(lpIn + 4 * i, lpOut + 4 * i, n - i, lpInk);
}

// ---- runs ---------------------------------------------------------------------------------------

namespace {

// Bits of pixels i .. i + 63 (those below n): set where a pixel differs from
// the one before it. lpIn points at pixel 0; i >= 1.
ULONGLONG RunStartsScalar(const BYTE *lpIn, SIZE_T i, SIZE_T n)
{
    ULONGLONG qw = 0;
    DWORD dwPrev;
    memcpy(&dwPrev, lpIn + 4 * (i - 1), 4);
    for (SIZE_T b = 0; b < 64 && i + b < n; b++) {
        DWORD dw;
        memcpy(&dw, lpIn + 4 * (i + b), 4);
        if (((dw ^ dwPrev) & 0x00FFFFFF) != 0)
            qw |= 1ull << b;
        dwPrev = dw;
    }
    return qw;
}

#if defined(COLOR_X86)
// 64 pixels of a word at once: each compared with its left neighbour.
__attribute__((target("avx2"))) ULONGLONG RunStartsAvx2(const BYTE *lpIn, SIZE_T i)
{
    const __m256i vMask = _mm256_set1_epi32(0x00FFFFFF);
    ULONGLONG qw = 0;
    for (int g = 0; g < 8; g++) {
        const BYTE *p = lpIn + 4 * (i + 8 * g);
        __m256i cur = _mm256_and_si256(_mm256_loadu_si256((const __m256i *)p), vMask);
        __m256i prev = _mm256_and_si256(_mm256_loadu_si256((const __m256i *)(p - 4)), vMask);
        unsigned eq = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(cur, prev)));
        qw |= (ULONGLONG)(~eq & 0xFFu) << (8 * g);
    }
    return qw;
}

// Every whole word of a row, 16 pixels a step, each compared with the last
// pixel of the step before (pixel 0 starts the row's first run). Returns the
// words done.
COLOR_AVX512 SIZE_T RunStartsAvx512(const BYTE *lpIn, SIZE_T n, ULONGLONG *lpStarts)
{
    const SIZE_T cWords = n / 64;
    if (cWords == 0)
        return 0;
    const __m512i vMask = _mm512_set1_epi32(0x00FFFFFF);
    __m512i vLast = _mm512_loadu_si512(lpIn);
    for (SIZE_T w = 0; w < cWords; w++) {
        const BYTE *p = lpIn + 256 * w;
        // The band's rows are read once, mostly from memory: ask for them
        // well ahead of the loads.
        if (w + 8 < cWords) {
            for (int j = 0; j < 4; j++)
                _mm_prefetch((const char *)(p + 2048 + 64 * j), _MM_HINT_T0);
        }
        ULONGLONG qw = 0;
#pragma GCC unroll 4
        for (int g = 0; g < 4; g++) {
            const __m512i vCur = _mm512_loadu_si512(p + 64 * g);
            const __m512i vPrev = _mm512_alignr_epi32(vCur, vLast, 15);
            qw |= (ULONGLONG)_mm512_test_epi32_mask(_mm512_xor_si512(vCur, vPrev), vMask) << (16 * g);
            vLast = vCur;
        }
        lpStarts[w] = qw;
    }
    lpStarts[0] |= 1;
    return cWords;
}
#endif

} // namespace

void ColorSimd_RunStarts(DWORD dwLevel, const BYTE *lpIn, SIZE_T n, ULONGLONG *lpStarts)
{
    SIZE_T w = 0;
#if defined(COLOR_X86)
    if (dwLevel >= SIMD_AVX512)
        w = RunStartsAvx512(lpIn, n, lpStarts);
#endif
    for (; w * 64 < n; w++) {
        SIZE_T i = w * 64;
        ULONGLONG qw;
        if (i == 0) {
            qw = 1 | (n > 1 ? RunStartsScalar(lpIn, 1, n < 64 ? n : 64) << 1 : 0);
        }
#if defined(COLOR_X86)
        else if (dwLevel >= SIMD_AVX2 && i + 64 <= n) {
            qw = RunStartsAvx2(lpIn, i);
        }
#endif
        else {
            qw = RunStartsScalar(lpIn, i, n);
        }
        lpStarts[w] = qw;
    }
}

#if defined(COLOR_X86)
#pragma GCC diagnostic pop
#endif
