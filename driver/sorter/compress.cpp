// Plane compression: the encoder of the delta-row run-length code. See
// compress.h for the format.
//
// Each row is coded against the row before it (zeros before the first).
// The encoder walks the row's changed bytes from left to right and takes
// at each one the cheaper of two tokens:
//   - a repeat over the run of equal bytes that starts there, as far as the
//     run's last changed byte: the run may pass over bytes that equal the
//     row before (they are written again with the same value), so one repeat
//     covers the changed bytes of a run that a screen or an edge broke into
//     pieces;
//   - or the bytes of the run in the literal that is open (or a new one).
// A repeat costs two bytes (and an extension past 8 bytes), a literal one
// byte over its data, so a run inside an open literal becomes a repeat only
// when it saves a byte: four changed bytes or more, three at the end of the
// literal, or any run that reaches over unchanged bytes; with no literal
// open, two bytes are enough.
#include "compress.h"

#include <cstring>

#include "color_simd.h"
#include "trace.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define COMP_X86 1
#endif

// An extension chain of v: v / 255 bytes 0xFF and the rest.
static BYTE *Comp_PutChain(BYTE *lpOut, DWORD dwValue)
{
    while (dwValue >= COMP_CHAIN_LINK) {
        *lpOut++ = COMP_CHAIN_LINK;
        dwValue -= COMP_CHAIN_LINK;
    }
    *lpOut++ = (BYTE)dwValue;
    return lpOut;
}

// Token byte and extensions of a token whose count field is counted from
// wBase (2 for repeats, 1 for literals).
static BYTE *Comp_PutTokenHead(BYTE *lpOut, BYTE bKind, WORD wCount, WORD wBase, WORD wSkip)
{
    DWORD dwSkipField = wSkip < COMP_FIELD_MAX ? wSkip : COMP_FIELD_MAX;
    DWORD dwCountField = (DWORD)(wCount - wBase) < COMP_COUNT_FIELD_MAX ? (DWORD)(wCount - wBase)
                                                                       : COMP_COUNT_FIELD_MAX;
    *lpOut++ = (BYTE)(bKind | dwSkipField << 3 | dwCountField);
    if (dwSkipField == COMP_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, (DWORD)wSkip - COMP_FIELD_MAX);
    if (dwCountField == COMP_COUNT_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, (DWORD)wCount - wBase - COMP_COUNT_FIELD_MAX);
    return lpOut;
}

BYTE *Comp_PutRepeat(BYTE *lpOut, WORD wCount, BYTE bValue, WORD wSkip)
{
    lpOut = Comp_PutTokenHead(lpOut, COMP_TOKEN_REPEAT, wCount, 2, wSkip);
    *lpOut++ = bValue;
    return lpOut;
}

BYTE *Comp_PutLiteral(BYTE *lpOut, WORD wCount, const BYTE *lpBytes, WORD wSkip)
{
    lpOut = Comp_PutTokenHead(lpOut, 0, wCount, 1, wSkip);
    memcpy(lpOut, lpBytes, wCount);
    return lpOut + wCount;
}

// ---- change and pair maps ------------------------------------------------------------------

// The encoder reads a row through two bit maps, 64 bytes a word, so that it
// goes from token to token instead of from byte to byte: the change map
// (bit p: byte p differs from the seed's) and the pair map (bit p: byte p
// equals byte p + 1; never for the last byte). Bits from the row's end on
// are clear.
#define COMP_MAP_WORDS ((0xFFFF + 63) / 64)
// Rows of a plane whose floors are kept between the plane's two passes
// (every band plane's rows).
#define COMP_KEPT_FLOORS 256

namespace {

inline void Comp_SetBit(ULONGLONG *lpMap, DWORD p) { lpMap[p >> 6] |= 1ull << (p & 63); }

// Changed bytes of a map word that equal neither neighbour: qwPairs has
// bit p for byte p = byte p + 1, qwCarry the pair bit of the byte before
// the word.
inline ULONGLONG Comp_Alone(ULONGLONG qwChanged, ULONGLONG qwPairs, ULONGLONG qwCarry)
{
    return qwChanged & ~qwPairs & ~(qwPairs << 1 | qwCarry);
}

// Bytes [p, n) one by one.
void Comp_MapsScalar(const BYTE *lpRow, const BYTE *lpSeed, DWORD p, DWORD n, ULONGLONG *lpChanged,
                     ULONGLONG *lpPairs)
{
    for (; p < n; p++) {
        if (lpRow[p] != lpSeed[p])
            Comp_SetBit(lpChanged, p);
        if (p + 1 < n && lpRow[p] == lpRow[p + 1])
            Comp_SetBit(lpPairs, p);
    }
}

#if defined(COMP_X86)
// 16 bytes a step while the byte after them is in the row; returns where it stopped.
DWORD Comp_MapsSse2(const BYTE *lpRow, const BYTE *lpSeed, DWORD n, ULONGLONG *lpChanged, ULONGLONG *lpPairs)
{
    DWORD p = 0;
    for (; p + 17 <= n; p += 16) {
        __m128i row = _mm_loadu_si128((const __m128i *)(lpRow + p));
        __m128i seed = _mm_loadu_si128((const __m128i *)(lpSeed + p));
        __m128i next = _mm_loadu_si128((const __m128i *)(lpRow + p + 1));
        ULONGLONG ch = (WORD)~_mm_movemask_epi8(_mm_cmpeq_epi8(row, seed));
        ULONGLONG pr = (WORD)_mm_movemask_epi8(_mm_cmpeq_epi8(row, next));
        lpChanged[p >> 6] |= ch << (p & 63);
        lpPairs[p >> 6] |= pr << (p & 63);
    }
    return p;
}

__attribute__((target("avx2"))) DWORD Comp_MapsAvx2(const BYTE *lpRow, const BYTE *lpSeed, DWORD n,
                                                    ULONGLONG *lpChanged, ULONGLONG *lpPairs)
{
    DWORD p = 0;
    for (; p + 33 <= n; p += 32) {
        __m256i row = _mm256_loadu_si256((const __m256i *)(lpRow + p));
        __m256i seed = _mm256_loadu_si256((const __m256i *)(lpSeed + p));
        __m256i next = _mm256_loadu_si256((const __m256i *)(lpRow + p + 1));
        ULONGLONG ch = (DWORD)~_mm256_movemask_epi8(_mm256_cmpeq_epi8(row, seed));
        ULONGLONG pr = (DWORD)_mm256_movemask_epi8(_mm256_cmpeq_epi8(row, next));
        lpChanged[p >> 6] |= ch << (p & 63);
        lpPairs[p >> 6] |= pr << (p & 63);
    }
    return p;
}

// 64 bytes a step, the last word with masked loads, which read nothing
// past the row's end; returns the changed bytes equal to neither neighbour
// and whether any byte changed.
__attribute__((target("avx512f,avx512bw,popcnt"))) DWORD Comp_MapsAvx512(const BYTE *lpRow, const BYTE *lpSeed,
                                                                         DWORD n, ULONGLONG *lpChanged,
                                                                         ULONGLONG *lpPairs, BOOL *lpbAny)
{
    DWORD dwAlone = 0;
    ULONGLONG qwCarry = 0, qwAny = 0;
    DWORD p = 0;
    // Whole words while the byte after them is in the row, then the rest.
    for (; p + 65 <= n; p += 64) {
        __m512i row = _mm512_loadu_si512(lpRow + p);
        __m512i seed = _mm512_loadu_si512(lpSeed + p);
        __m512i next = _mm512_loadu_si512(lpRow + p + 1);
        const ULONGLONG qwChanged = _cvtmask64_u64(_mm512_cmpneq_epi8_mask(row, seed));
        const ULONGLONG qwPairs = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(row, next));
        lpChanged[p >> 6] = qwChanged;
        lpPairs[p >> 6] = qwPairs;
        qwAny |= qwChanged;
        if ((qwChanged & ~qwPairs) != 0)
            dwAlone += (DWORD)_mm_popcnt_u64(Comp_Alone(qwChanged, qwPairs, qwCarry));
        qwCarry = qwPairs >> 63;
    }
    if (p < n) {
        const DWORD dwLeft = n - p;
        const __mmask64 kRow = dwLeft >= 64 ? ~0ull : (1ull << dwLeft) - 1;
        const __mmask64 kNext = kRow >> 1;
        __m512i row = _mm512_maskz_loadu_epi8(kRow, lpRow + p);
        __m512i seed = _mm512_maskz_loadu_epi8(kRow, lpSeed + p);
        __m512i next = _mm512_maskz_loadu_epi8(kNext, lpRow + p + 1);
        const ULONGLONG qwChanged = _cvtmask64_u64(_mm512_mask_cmpneq_epi8_mask(kRow, row, seed));
        const ULONGLONG qwPairs = _cvtmask64_u64(_mm512_mask_cmpeq_epi8_mask(kNext, row, next));
        lpChanged[p >> 6] = qwChanged;
        lpPairs[p >> 6] = qwPairs;
        qwAny |= qwChanged;
        dwAlone += (DWORD)_mm_popcnt_u64(Comp_Alone(qwChanged, qwPairs, qwCarry));
    }
    *lpbAny = qwAny != 0;
    return dwAlone;
}
#endif

#if defined(COMP_X86)
// The changed bytes of the maps equal to neither neighbour, with the
// popcount instruction (every processor with AVX2 has it).
__attribute__((target("popcnt"))) DWORD Comp_AloneCountPopcnt(const ULONGLONG *lpChanged, const ULONGLONG *lpPairs,
                                                              DWORD dwWords)
{
    DWORD dwAlone = 0;
    ULONGLONG qwCarry = 0;
    for (DWORD w = 0; w < dwWords; w++) {
        dwAlone += (DWORD)_mm_popcnt_u64(Comp_Alone(lpChanged[w], lpPairs[w], qwCarry));
        qwCarry = lpPairs[w] >> 63;
    }
    return dwAlone;
}
#endif

// The same bit by bit.
DWORD Comp_AloneCount(const ULONGLONG *lpChanged, const ULONGLONG *lpPairs, DWORD dwWords)
{
    DWORD dwAlone = 0;
    ULONGLONG qwCarry = 0;
    for (DWORD w = 0; w < dwWords; w++) {
        ULONGLONG qw = Comp_Alone(lpChanged[w], lpPairs[w], qwCarry);
        qwCarry = lpPairs[w] >> 63;
        while (qw != 0) {
            qw &= qw - 1;
            dwAlone++;
        }
    }
    return dwAlone;
}

// The two maps of a row of n bytes (1 to 0xFFFF) against its seed. Returns
// the least any record of the row can take: its length field, a token when
// anything changed, and a literal byte for every changed byte that equals
// neither neighbour (no repeat can cover it).
DWORD Comp_RowMaps(DWORD dwLevel, const BYTE *lpRow, const BYTE *lpSeed, DWORD n, ULONGLONG *lpChanged,
                   ULONGLONG *lpPairs)
{
    const DWORD dwWords = (n + 63) / 64;
    DWORD dwAlone;
    BOOL bAny = FALSE;
#if defined(COMP_X86)
    if (dwLevel >= SIMD_AVX512) {
        dwAlone = Comp_MapsAvx512(lpRow, lpSeed, n, lpChanged, lpPairs, &bAny);
    } else
#endif
    {
        memset(lpChanged, 0, dwWords * sizeof(ULONGLONG));
        memset(lpPairs, 0, dwWords * sizeof(ULONGLONG));
        DWORD p = 0;
#if defined(COMP_X86)
        if (dwLevel >= SIMD_AVX2)
            p = Comp_MapsAvx2(lpRow, lpSeed, n, lpChanged, lpPairs);
        else if (dwLevel >= SIMD_SSE2)
            p = Comp_MapsSse2(lpRow, lpSeed, n, lpChanged, lpPairs);
#endif
        Comp_MapsScalar(lpRow, lpSeed, p, n, lpChanged, lpPairs);
#if defined(COMP_X86)
        if (dwLevel >= SIMD_AVX2)
            dwAlone = Comp_AloneCountPopcnt(lpChanged, lpPairs, dwWords);
        else
#endif
            dwAlone = Comp_AloneCount(lpChanged, lpPairs, dwWords);
        for (DWORD w = 0; w < dwWords; w++)
            bAny |= lpChanged[w] != 0;
    }
    if (!bAny)
        return COMP_RECORD_LENGTH_SIZE;
    return COMP_RECORD_LENGTH_SIZE + 1 + dwAlone;
}

inline BOOL Comp_Bit(const ULONGLONG *lpMap, DWORD p) { return (BOOL)((lpMap[p >> 6] >> (p & 63)) & 1); }

// The first p in [k, dwEnd) whose bit is set in the map (kClear: clear),
// else dwEnd.
template <bool kClear> DWORD Comp_Next(const ULONGLONG *lpMap, DWORD k, DWORD dwEnd)
{
    while (k < dwEnd) {
        ULONGLONG qw = kClear ? ~lpMap[k >> 6] : lpMap[k >> 6];
        qw >>= (k & 63);
        if (qw != 0) {
            k += (DWORD)__builtin_ctzll(qw);
            return k < dwEnd ? k : dwEnd;
        }
        k = (k | 63) + 1;
    }
    return dwEnd;
}

// The first p in [k, dwEnd) that ends a literal's stretch: an unchanged
// byte, or one equal to the next; else dwEnd.
DWORD Comp_NextStop(const ULONGLONG *lpChanged, const ULONGLONG *lpPairs, DWORD k, DWORD dwEnd)
{
    while (k < dwEnd) {
        ULONGLONG qw = (~lpChanged[k >> 6] | lpPairs[k >> 6]) >> (k & 63);
        if (qw != 0) {
            k += (DWORD)__builtin_ctzll(qw);
            return k < dwEnd ? k : dwEnd;
        }
        k = (k | 63) + 1;
    }
    return dwEnd;
}

// The end of the last changed byte in [dwStart, dwEnd), or dwStart.
DWORD Comp_ChangedEnd(const ULONGLONG *lpChanged, DWORD dwStart, DWORD dwEnd)
{
    DWORD k = dwEnd;
    while (k > dwStart) {
        const DWORD w = (k - 1) >> 6;
        ULONGLONG qw = lpChanged[w];
        const DWORD dwBits = k - 64 * w; // bits of the word below k
        if (dwBits < 64)
            qw &= (1ull << dwBits) - 1;
        if (qw != 0) {
            const DWORD p = 64 * w + 63 - (DWORD)__builtin_clzll(qw);
            return p >= dwStart ? p + 1 : dwStart;
        }
        k = 64 * w;
    }
    return dwStart;
}

// The tokens of one row, read from its maps.
BYTE *Comp_RowTokens(BYTE *lpOut, const BYTE *lpRow, DWORD dwRowBytes, const ULONGLONG *lpChanged,
                     const ULONGLONG *lpPairs)
{
    DWORD dwDone = 0;             // end of the last token
    DWORD dwLiteral = 0;          // start of the open literal
    BOOL fLiteral = FALSE;
    DWORD k = Comp_Next<false>(lpChanged, 0, dwRowBytes);
    while (k < dwRowBytes) {
        if (!Comp_Bit(lpChanged, k)) {
            // Unchanged bytes end the literal; the next token skips them.
            if (fLiteral) {
                lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
                dwDone = k;
                fLiteral = FALSE;
            }
            k = Comp_Next<false>(lpChanged, k, dwRowBytes);
            continue;
        }
        if (!Comp_Bit(lpPairs, k)) {
            // Changed bytes unlike the next one go into the literal, up to
            // the next byte that is unchanged or starts a run.
            if (!fLiteral) {
                dwLiteral = k;
                fLiteral = TRUE;
            }
            k = Comp_NextStop(lpChanged, lpPairs, k + 1, dwRowBytes);
            continue;
        }
        // A run of equal bytes: its changed bytes from k on, and how far it
        // reaches with changed bytes.
        DWORD dwRunEnd = Comp_Next<true>(lpPairs, k, dwRowBytes) + 1;
        DWORD dwReach = Comp_ChangedEnd(lpChanged, k, dwRunEnd);
        DWORD dwStretch = Comp_Next<true>(lpChanged, k + 1, dwReach);
        DWORD dwChanged = dwStretch - k;
        BOOL fRepeat;
        if (dwReach > dwStretch)
            fRepeat = TRUE; // reaches changed bytes beyond unchanged ones
        else if (!fLiteral)
            fRepeat = dwChanged >= 2;
        else
            fRepeat = dwChanged >= 4 || (dwChanged >= 3 && (dwReach >= dwRowBytes || !Comp_Bit(lpChanged, dwReach)));
        if (!fRepeat) {
            if (!fLiteral) {
                dwLiteral = k;
                fLiteral = TRUE;
            }
            k = dwStretch;
            continue;
        }
        if (fLiteral) {
            lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
            dwDone = k;
            fLiteral = FALSE;
        }
        lpOut = Comp_PutRepeat(lpOut, (WORD)(dwReach - k), lpRow[k], (WORD)(k - dwDone));
        dwDone = dwReach;
        k = dwReach;
    }
    if (fLiteral)
        lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
    return lpOut;
}

} // namespace

BYTE *Comp_DeltaRow(BYTE *lpOut, const BYTE *lpRow, WORD wRowBytes, BYTE *lpSeed)
{
    ULONGLONG aqwChanged[COMP_MAP_WORDS], aqwPairs[COMP_MAP_WORDS];
    BYTE *lpEnd = lpOut + COMP_RECORD_LENGTH_SIZE;
    if (wRowBytes != 0) {
        Comp_RowMaps(Simd_Level(SIMD_BEST), lpRow, lpSeed, wRowBytes, aqwChanged, aqwPairs);
        lpEnd = Comp_RowTokens(lpEnd, lpRow, wRowBytes, aqwChanged, aqwPairs);
    }
    memcpy(lpSeed, lpRow, wRowBytes);
    return lpEnd;
}

DWORD Comp_CompressPlaneAt(DWORD dwLevel, const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap)
{
    if (wRows == 0 || wRowBytes == 0)
        return 0;
    // The first row is coded against zeros, every later one against the
    // row before it in the plane. The rows the driver makes fit the zero row
    // on the stack, so that coding a plane cannot fail for want of memory.
    BYTE abZero[COMP_STACK_SEED];
    BYTE *lpZero = abZero;
    if (wRowBytes <= sizeof(abZero)) {
        memset(abZero, 0, wRowBytes);
    } else if ((lpZero = (BYTE *)LocalAlloc(LPTR, wRowBytes)) == NULL) {
        Trace("COMPRESS: Can't allocate the zero row of %u bytes\n", wRowBytes);
        return 0;
    }
    ULONGLONG aqwChanged[COMP_MAP_WORDS], aqwPairs[COMP_MAP_WORDS];
    // What the rows take at least: a plane that cannot fit is given up
    // before a byte is coded. The floors of the first rows are kept, so
    // that rows equal to the row before are not read again.
    DWORD adwFloor[COMP_KEPT_FLOORS];
    ULONGLONG qwFloor = 0;
    for (DWORD r = 0; r < wRows; r++) {
        const BYTE *lpRow = lpPlane + (SIZE_T)r * wRowBytes;
        DWORD dwFloor = Comp_RowMaps(dwLevel, lpRow, r ? lpRow - wRowBytes : lpZero, wRowBytes, aqwChanged, aqwPairs);
        if (r < COMP_KEPT_FLOORS)
            adwFloor[r] = dwFloor;
        qwFloor += dwFloor;
    }
    DWORD dwTotal = 0;
    for (DWORD r = 0; r < wRows && qwFloor <= dwCap; r++) {
        const BYTE *lpRow = lpPlane + (SIZE_T)r * wRowBytes;
        BYTE *lpRecord = lpOut + dwTotal;
        BYTE *lpEnd = lpRecord + COMP_RECORD_LENGTH_SIZE;
        DWORD dwFloor = COMP_RECORD_LENGTH_SIZE;
        if (r >= COMP_KEPT_FLOORS || adwFloor[r] != COMP_RECORD_LENGTH_SIZE)
            dwFloor = Comp_RowMaps(dwLevel, lpRow, r ? lpRow - wRowBytes : lpZero, wRowBytes, aqwChanged, aqwPairs);
        // Unchanged rows are their length field alone.
        if (dwFloor != COMP_RECORD_LENGTH_SIZE)
            lpEnd = Comp_RowTokens(lpEnd, lpRow, wRowBytes, aqwChanged, aqwPairs);
        DWORD dwLength = (DWORD)(lpEnd - lpRecord);
        dwTotal += dwLength;
        // The rows still to come take at least their floors: once that
        // cannot fit, the plane cannot.
        qwFloor -= dwFloor;
        if (dwTotal + qwFloor > dwCap || dwLength > 0xFFFF) {
            qwFloor = (ULONGLONG)dwCap + 1;
            break;
        }
        lpRecord[0] = (BYTE)dwLength;
        lpRecord[1] = (BYTE)(dwLength >> 8);
    }
    if (qwFloor > dwCap)
        dwTotal = 0;
    if (lpZero != abZero)
        LocalFree(lpZero);
    return dwTotal;
}

DWORD Comp_CompressPlane(const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap)
{
    return Comp_CompressPlaneAt(Simd_Level(SIMD_BEST), lpPlane, lpOut, wRowBytes, wRows, dwCap);
}
