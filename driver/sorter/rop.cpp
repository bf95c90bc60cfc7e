// The raster operations of the host renderer. Every operation works on whole
// 32-bit band pixels; the bitwise operations are therefore the same on each
// of the four byte lanes.
#include "rop.h"

#include <cstring>

#include "bandfmt.h"
#include "color_simd.h"
#include "hostband.h"
#include "sorter.h"

namespace {

// Four band pixels; the mixes below take them as they take one.
typedef DWORD PixelQuad __attribute__((vector_size(16)));

inline PixelQuad LoadQuad(const DWORD *p)
{
    PixelQuad v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreQuad(DWORD *p, PixelQuad v) { memcpy(p, &v, sizeof(v)); }

// Solid mixes: one colour for the whole run, four pixels a step.
template <typename Mix>
inline void SolidRun(const Rop2SolidArgs *lpArgs, Mix mix)
{
    DWORD *p = lpArgs->lpPixels;
    const DWORD c = lpArgs->dwColor, n = lpArgs->dwCount;
    const PixelQuad cq = {c, c, c, c};
    DWORD i = 0;
    for (; i + 4 <= n; i += 4)
        StoreQuad(p + i, mix(LoadQuad(p + i), cq));
    for (; i < n; i++)
        p[i] = mix(p[i], c);
}

// Pattern mixes: pattern pixel (phase + i) mod 32; transparent pixels leave
// the band alone. Longer runs go four pixels a step through a copy of the
// pattern row that runs on past its end.
template <typename Mix>
inline void PatternRun(const Rop2PatternArgs *lpArgs, Mix mix)
{
    DWORD *p = lpArgs->lpPixels;
    const DWORD *lpRow = lpArgs->lpPatternRow;
    const DWORD n = lpArgs->wCount;
    DWORD dwColumn = lpArgs->wPhase % HOSTBAND_PATTERN_SIDE;
    DWORD i = 0;
    if (n >= 16) {
        DWORD adwRow[HOSTBAND_PATTERN_SIDE + 4];
        memcpy(adwRow, lpRow, HOSTBAND_PATTERN_SIDE * sizeof(DWORD));
        memcpy(adwRow + HOSTBAND_PATTERN_SIDE, lpRow, 4 * sizeof(DWORD));
        const PixelQuad transparent = {HOSTBAND_PIXEL_TRANSPARENT, HOSTBAND_PIXEL_TRANSPARENT,
                                       HOSTBAND_PIXEL_TRANSPARENT, HOSTBAND_PIXEL_TRANSPARENT};
        for (; i + 4 <= n; i += 4) {
            const PixelQuad c = LoadQuad(adwRow + dwColumn), d = LoadQuad(p + i);
            const PixelQuad keep = (PixelQuad)(c == transparent);
            StoreQuad(p + i, (mix(d, c) & ~keep) | (d & keep));
            dwColumn = (dwColumn + 4) & (HOSTBAND_PATTERN_SIDE - 1);
        }
    }
    for (; i < n; i++) {
        const DWORD c = lpRow[dwColumn];
        if (c != HOSTBAND_PIXEL_TRANSPARENT)
            p[i] = mix(p[i], c);
        dwColumn = (dwColumn + 1) & (HOSTBAND_PATTERN_SIDE - 1);
    }
}

} // namespace

// ---- solid ---------------------------------------------------------------------------------

void Rop2Solid_Black(const Rop2SolidArgs *lpArgs) { memset(lpArgs->lpPixels, 0, (size_t)lpArgs->dwCount * 4); }
void Rop2Solid_NotMergePen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return ~(d | c); });
}
void Rop2Solid_MaskNotPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return d & ~c; });
}
void Rop2Solid_NotCopyPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto, auto c) { return ~c; });
}
void Rop2Solid_MaskPenNot(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return c & ~d; });
}
void Rop2Solid_Not(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto) { return ~d; });
}
void Rop2Solid_XorPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return d ^ c; });
}
void Rop2Solid_NotMaskPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return ~(d & c); });
}
void Rop2Solid_MaskPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return d & c; });
}
void Rop2Solid_NotXorPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return ~(d ^ c); });
}
void Rop2_Nop(const Rop2SolidArgs *) {}
void Rop2Solid_MergeNotPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return d | ~c; });
}
void Rop2Solid_CopyPen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto, auto c) { return c; });
}
void Rop2Solid_MergePenNot(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return ~d | c; });
}
void Rop2Solid_MergePen(const Rop2SolidArgs *lpArgs)
{
    SolidRun(lpArgs, [](auto d, auto c) { return d | c; });
}
void Rop2Solid_White(const Rop2SolidArgs *lpArgs) { memset(lpArgs->lpPixels, 0xFF, (size_t)lpArgs->dwCount * 4); }

// ---- pattern -------------------------------------------------------------------------------

void Rop2Pattern_Black(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto) { return d ^ d; });
}
void Rop2Pattern_NotMergePen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return ~(d | c); });
}
void Rop2Pattern_MaskNotPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return d & ~c; });
}
void Rop2Pattern_NotCopyPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto, auto c) { return ~c; });
}
void Rop2Pattern_MaskPenNot(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return c & ~d; });
}
void Rop2Pattern_Not(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto) { return ~d; });
}
void Rop2Pattern_XorPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return d ^ c; });
}
void Rop2Pattern_NotMaskPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return ~(d & c); });
}
void Rop2Pattern_MaskPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return d & c; });
}
void Rop2Pattern_NotXorPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return ~(d ^ c); });
}
void Rop2_Nop(const Rop2PatternArgs *) {}
void Rop2Pattern_MergeNotPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return d | ~c; });
}
void Rop2Pattern_CopyPen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto, auto c) { return c; });
}
void Rop2Pattern_MergePenNot(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return ~d | c; });
}
void Rop2Pattern_MergePen(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto c) { return d | c; });
}
void Rop2Pattern_White(const Rop2PatternArgs *lpArgs)
{
    PatternRun(lpArgs, [](auto d, auto) { return (d ^ d) | 0x00FFFFFFu; });
}

const Rop2SolidFn Rop2SolidTable[ROP2_COUNT] = {
    Rop2Solid_Black,    Rop2Solid_NotMergePen, Rop2Solid_MaskNotPen,  Rop2Solid_NotCopyPen,
    Rop2Solid_MaskPenNot, Rop2Solid_Not,       Rop2Solid_XorPen,      Rop2Solid_NotMaskPen,
    Rop2Solid_MaskPen,  Rop2Solid_NotXorPen,   Rop2_Nop,              Rop2Solid_MergeNotPen,
    Rop2Solid_CopyPen,  Rop2Solid_MergePenNot, Rop2Solid_MergePen,    Rop2Solid_White,
};

const Rop2PatternFn Rop2PatternTable[ROP2_COUNT] = {
    Rop2Pattern_Black,    Rop2Pattern_NotMergePen, Rop2Pattern_MaskNotPen,  Rop2Pattern_NotCopyPen,
    Rop2Pattern_MaskPenNot, Rop2Pattern_Not,       Rop2Pattern_XorPen,      Rop2Pattern_NotMaskPen,
    Rop2Pattern_MaskPen,  Rop2Pattern_NotXorPen,   Rop2_Nop,                Rop2Pattern_MergeNotPen,
    Rop2Pattern_CopyPen,  Rop2Pattern_MergePenNot, Rop2Pattern_MergePen,    Rop2Pattern_White,
};

// ---- the mixes 16 pixels a step -------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ROP_AVX512 1
#endif

#if defined(ROP_AVX512)
namespace {

#define ROP_AVX512_FN __attribute__((target("avx512f")))

// A mix as the three-input truth table of (D, P, P): the mix index's bit
// 2 P + D is the result for pen bit P and band bit D.
constexpr unsigned TruthTableOf(int iMix)
{
    unsigned imm = 0;
    for (unsigned i = 0; i < 8; i++) {
        unsigned d = i >> 2 & 1, p = i >> 1 & 1;
        imm |= (unsigned)((iMix >> (2 * p + d)) & 1) << i;
    }
    return imm;
}

// Black, NotCopyPen, CopyPen and White do not read the band.
constexpr bool ReadsBand(int iMix) { return iMix != 0 && iMix != 3 && iMix != 12 && iMix != 15; }

template <int kMix> ROP_AVX512_FN inline __m512i Mix16(__m512i d, __m512i c)
{
    constexpr int kTable = (int)TruthTableOf(kMix); // an immediate, also when not optimised
    return _mm512_ternarylogic_epi32(d, c, c, kTable);
}

template <int kMix> ROP_AVX512_FN void SolidWide(const Rop2SolidArgs *lpArgs)
{
    DWORD *p = lpArgs->lpPixels;
    const DWORD n = lpArgs->dwCount;
    const __m512i c = _mm512_set1_epi32((int)lpArgs->dwColor);
    DWORD i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i d = ReadsBand(kMix) ? _mm512_loadu_si512(p + i) : c;
        _mm512_storeu_si512(p + i, Mix16<kMix>(d, c));
    }
    if (i < n) {
        const __mmask16 k = (__mmask16)((1u << (n - i)) - 1);
        __m512i d = ReadsBand(kMix) ? _mm512_maskz_loadu_epi32(k, p + i) : c;
        _mm512_mask_storeu_epi32(p + i, k, Mix16<kMix>(d, c));
    }
}

// Pattern pixels from a copy of the row that runs on past its end; a
// transparent pattern pixel leaves its band pixel alone (it is not written).
// White through a pattern is 0x00FFFFFF.
template <int kMix> ROP_AVX512_FN void PatternWide(const Rop2PatternArgs *lpArgs)
{
    DWORD *p = lpArgs->lpPixels;
    const DWORD n = lpArgs->wCount;
    DWORD adwRow[HOSTBAND_PATTERN_SIDE + 16];
    memcpy(adwRow, lpArgs->lpPatternRow, HOSTBAND_PATTERN_SIDE * sizeof(DWORD));
    memcpy(adwRow + HOSTBAND_PATTERN_SIDE, lpArgs->lpPatternRow, 16 * sizeof(DWORD));
    const __m512i vTransparent = _mm512_set1_epi32((int)HOSTBAND_PIXEL_TRANSPARENT);
    const __m512i vWhite = _mm512_set1_epi32(0x00FFFFFF);
    DWORD dwColumn = lpArgs->wPhase % HOSTBAND_PATTERN_SIDE;
    for (DWORD i = 0; i < n; i += 16) {
        const __mmask16 kRun = n - i >= 16 ? (__mmask16)0xFFFF : (__mmask16)((1u << (n - i)) - 1);
        const __m512i c = _mm512_loadu_si512(adwRow + dwColumn);
        const __mmask16 kPaint = _mm512_mask_cmpneq_epi32_mask(kRun, c, vTransparent);
        __m512i v;
        if (kMix == 15)
            v = vWhite;
        else if (ReadsBand(kMix))
            v = Mix16<kMix>(_mm512_maskz_loadu_epi32(kPaint, p + i), c);
        else
            v = Mix16<kMix>(c, c);
        _mm512_mask_storeu_epi32(p + i, kPaint, v);
        dwColumn = (dwColumn + 16) & (HOSTBAND_PATTERN_SIDE - 1);
    }
}

template <int... kMixes> struct WideTables {
    static constexpr Rop2SolidFn solid[ROP2_COUNT] = {SolidWide<kMixes>...};
    static constexpr Rop2PatternFn pattern[ROP2_COUNT] = {PatternWide<kMixes>...};
};
typedef WideTables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15> Rop2Wide;

static_assert(TruthTableOf(12) == 0xCC && TruthTableOf(10) == 0xF0 && TruthTableOf(8) == 0xC0 &&
                  TruthTableOf(6) == 0x3C && TruthTableOf(0) == 0x00 && TruthTableOf(15) == 0xFF,
              "copy pen is P, nop is D, mask pen D & P, xor pen D ^ P");

} // namespace
#endif

const Rop2SolidFn *Rop2_SolidTableAt(DWORD dwLevel)
{
#if defined(ROP_AVX512)
    if (dwLevel >= SIMD_AVX512)
        return Rop2Wide::solid;
#endif
    (void)dwLevel;
    return Rop2SolidTable;
}

const Rop2PatternFn *Rop2_PatternTableAt(DWORD dwLevel)
{
#if defined(ROP_AVX512)
    if (dwLevel >= SIMD_AVX512)
        return Rop2Wide::pattern;
#endif
    (void)dwLevel;
    return Rop2PatternTable;
}

// ---- ROP3 ----------------------------------------------------------------------------------

BYTE Rop3_B8(BYTE bD, BYTE bS, BYTE bP) { return (BYTE)(((bD ^ bP) & bS) ^ bP); }
BYTE Rop3_E2(BYTE bD, BYTE bS, BYTE bP) { return (BYTE)(((bP ^ bD) & bS) ^ bD); }

namespace {

// The four byte lanes of a pixel at once.
inline DWORD Rop3Pixel_B8(DWORD d, DWORD s, DWORD p) { return ((d ^ p) & s) ^ p; }
inline DWORD Rop3Pixel_E2(DWORD d, DWORD s, DWORD p) { return ((p ^ d) & s) ^ d; }

template <typename Op>
inline void SourceRun(const Rop3Args *lpArgs, Op op)
{
    DWORD *d = lpArgs->lpDest;
    const DWORD *s = lpArgs->lpSource;
    for (DWORD i = 0; i < lpArgs->wCount; i++)
        d[i] = op(d[i], s[i]);
}

// The operations that take P: from the pattern row when the colour word is a
// brush reference, else the colour word itself.
template <typename Op>
inline void PatternSourceRun(const Rop3Args *lpArgs, Op op)
{
    DWORD *d = lpArgs->lpDest;
    const DWORD *s = lpArgs->lpSource;
    const DWORD dwColor = lpArgs->lpCtx->dwCurrentColor;
    if (!Dlc_IsBrushReference(dwColor)) {
        for (DWORD i = 0; i < lpArgs->wCount; i++)
            d[i] = op(d[i], s[i], dwColor);
        return;
    }
    const DWORD *lpRow = lpArgs->lpPatternRow;
    DWORD dwColumn = lpArgs->dwX % HOSTBAND_PATTERN_SIDE;
    for (DWORD i = 0; i < lpArgs->wCount; i++) {
        const DWORD p = lpRow[dwColumn];
        // A transparent pattern pixel leaves the band as the ROP2 pattern
        // operations do.
        if (p != HOSTBAND_PIXEL_TRANSPARENT)
            d[i] = op(d[i], s[i], p);
        dwColumn = (dwColumn + 1) & (HOSTBAND_PATTERN_SIDE - 1);
    }
}

// Any operation, bit by bit: the code's bit 4P + 2S + D gives the result.
inline DWORD Rop3Pixel(BYTE bRop3, DWORD d, DWORD s, DWORD p)
{
    DWORD r = 0;
    for (int i = 0; i < 8; i++) {
        if (bRop3 & (1 << i))
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// Whether a ROP3 takes P: its result where the pattern is set (bits 7 to 4)
// differs from that where it is clear (bits 3 to 0).
inline bool Rop3UsesPattern(BYTE bRop3) { return (bRop3 >> 4) != (bRop3 & 0x0F); }

} // namespace

BOOL BitbltRop3(const Rop3Args *lpArgs)
{
    const size_t cb = (size_t)lpArgs->wCount * 4;
    const BYTE bRop3 = lpArgs->bRop3;
    switch (bRop3) {
    case 0x00:
        memset(lpArgs->lpDest, 0x00, cb);
        break;
    case 0x66:
        SourceRun(lpArgs, [](DWORD d, DWORD s) { return d ^ s; });
        break;
    case 0x88:
        SourceRun(lpArgs, [](DWORD d, DWORD s) { return d & s; });
        break;
    case 0xB8:
        PatternSourceRun(lpArgs, Rop3Pixel_B8);
        break;
    case 0xE2:
        PatternSourceRun(lpArgs, Rop3Pixel_E2);
        break;
    case 0xEE:
        SourceRun(lpArgs, [](DWORD d, DWORD s) { return d | s; });
        break;
    case 0xFF:
        memset(lpArgs->lpDest, 0xFF, cb);
        break;
    case 0xCC:
        if (cb != 0)
            memmove(lpArgs->lpDest, lpArgs->lpSource, cb);
        break;
    default:
        // The printer carries out every code; so does the host page.
        if (Rop3UsesPattern(bRop3))
            PatternSourceRun(lpArgs, [bRop3](DWORD d, DWORD s, DWORD p) { return Rop3Pixel(bRop3, d, s, p); });
        else
            SourceRun(lpArgs, [bRop3](DWORD d, DWORD s) { return Rop3Pixel(bRop3, d, s, 0); });
        break;
    }
    return TRUE;
}
