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
#include <cpuid.h>
#include <immintrin.h>
#define COMP_X86 1
#endif

// An extension chain of v: v / 255 bytes 0xFF and the rest.
static inline BYTE *Comp_PutChain(BYTE *lpOut, DWORD dwValue)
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
static inline BYTE *Comp_PutTokenHead(BYTE *lpOut, BYTE bKind, DWORD dwCount, DWORD dwBase, DWORD dwSkip)
{
    if (dwSkip < COMP_FIELD_MAX && dwCount - dwBase < COMP_COUNT_FIELD_MAX) {
        *lpOut++ = (BYTE)(bKind | dwSkip << 3 | (dwCount - dwBase));
        return lpOut;
    }
    DWORD dwSkipField = dwSkip < COMP_FIELD_MAX ? dwSkip : COMP_FIELD_MAX;
    DWORD dwCountField = dwCount - dwBase < COMP_COUNT_FIELD_MAX ? dwCount - dwBase : COMP_COUNT_FIELD_MAX;
    *lpOut++ = (BYTE)(bKind | dwSkipField << 3 | dwCountField);
    if (dwSkipField == COMP_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, dwSkip - COMP_FIELD_MAX);
    if (dwCountField == COMP_COUNT_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, dwCount - dwBase - COMP_COUNT_FIELD_MAX);
    return lpOut;
}

static inline BYTE *Comp_Repeat(BYTE *lpOut, DWORD dwCount, BYTE bValue, DWORD dwSkip)
{
    lpOut = Comp_PutTokenHead(lpOut, COMP_TOKEN_REPEAT, dwCount, 2, dwSkip);
    *lpOut++ = bValue;
    return lpOut;
}

// A literal; lpLimit and lpBytesEnd bound where eight bytes may be
// written and read at once (the bytes past the literal are written over
// by what follows it).
static inline BYTE *Comp_Literal(BYTE *lpOut, DWORD dwCount, const BYTE *lpBytes, DWORD dwSkip, const BYTE *lpLimit,
                                 const BYTE *lpBytesEnd)
{
    lpOut = Comp_PutTokenHead(lpOut, 0, dwCount, 1, dwSkip);
    // Most literals of screened rows are a few bytes.
    if (dwCount <= 8 && lpOut + 8 <= lpLimit && lpBytes + 8 <= lpBytesEnd)
        memcpy(lpOut, lpBytes, 8);
    else
        memcpy(lpOut, lpBytes, dwCount);
    return lpOut + dwCount;
}

BYTE *Comp_PutRepeat(BYTE *lpOut, WORD wCount, BYTE bValue, WORD wSkip)
{
    return Comp_Repeat(lpOut, wCount, bValue, wSkip);
}

BYTE *Comp_PutLiteral(BYTE *lpOut, WORD wCount, const BYTE *lpBytes, WORD wSkip)
{
    return Comp_Literal(lpOut, wCount, lpBytes, wSkip, lpOut, lpBytes);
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
__attribute__((always_inline)) inline BYTE *Comp_RowTokensOf(BYTE *lpOut, const BYTE *lpRow, DWORD dwRowBytes,
                                                             const ULONGLONG *lpChanged, const ULONGLONG *lpPairs)
{
    // The record's room, from its length field on, and the row's end.
    const BYTE *const lpLimit = lpOut - COMP_RECORD_LENGTH_SIZE + COMP_ROW_RECORD_MAX(dwRowBytes);
    const BYTE *const lpRowEnd = lpRow + dwRowBytes;
    const DWORD n = dwRowBytes;
    DWORD dwDone = 0; // end of the last token
    // k: a changed byte, no literal open.
    DWORD k = Comp_Next<false>(lpChanged, 0, n);
    while (k < n) {
        DWORD dwLiteral = k; // start of the literal that k may open
        BOOL fLiteral = FALSE;
        // k: a changed byte; with a literal open from dwLiteral.
        for (;;) {
            if (!Comp_Bit(lpPairs, k)) {
                // Changed bytes unlike the next one go into the literal, up
                // to the next byte that is unchanged or starts a run.
                if (!fLiteral) {
                    dwLiteral = k;
                    fLiteral = TRUE;
                }
                k = Comp_NextStop(lpChanged, lpPairs, k + 1, n);
            } else {
                // A run of equal bytes: its changed bytes from k on, and how
                // far it reaches with changed bytes.
                DWORD dwRunEnd = Comp_Next<true>(lpPairs, k, n) + 1;
                DWORD dwReach = Comp_ChangedEnd(lpChanged, k, dwRunEnd);
                DWORD dwStretch = Comp_Next<true>(lpChanged, k + 1, dwReach);
                DWORD dwChanged = dwStretch - k;
                BOOL fRepeat;
                if (dwReach > dwStretch)
                    fRepeat = TRUE; // reaches changed bytes beyond unchanged ones
                else if (!fLiteral)
                    fRepeat = dwChanged >= 2;
                else
                    fRepeat = dwChanged >= 4 || (dwChanged >= 3 && (dwReach >= n || !Comp_Bit(lpChanged, dwReach)));
                if (fRepeat) {
                    if (fLiteral) {
                        lpOut = Comp_Literal(lpOut, k - dwLiteral, lpRow + dwLiteral, dwLiteral - dwDone, lpLimit,
                                             lpRowEnd);
                        dwDone = k;
                    }
                    lpOut = Comp_Repeat(lpOut, dwReach - k, lpRow[k], k - dwDone);
                    dwDone = dwReach;
                    k = Comp_Next<false>(lpChanged, dwReach, n);
                    break;
                }
                if (!fLiteral) {
                    dwLiteral = k;
                    fLiteral = TRUE;
                }
                k = dwStretch;
            }
            // Unchanged bytes (or the row's end) end the literal; the next
            // token skips them.
            if (k >= n || !Comp_Bit(lpChanged, k)) {
                lpOut = Comp_Literal(lpOut, k - dwLiteral, lpRow + dwLiteral, dwLiteral - dwDone, lpLimit, lpRowEnd);
                dwDone = k;
                k = Comp_Next<false>(lpChanged, k, n);
                break;
            }
        }
    }
    return lpOut;
}

BYTE *Comp_RowTokens(BYTE *lpOut, const BYTE *lpRow, DWORD dwRowBytes, const ULONGLONG *lpChanged,
                     const ULONGLONG *lpPairs)
{
    return Comp_RowTokensOf(lpOut, lpRow, dwRowBytes, lpChanged, lpPairs);
}

#if defined(COMP_X86)
// Whether the processor has the leading zero count (asked with CPUID, as
// not every compiler's __builtin_cpu_supports knows "lzcnt").
bool Comp_HasLzcnt()
{
    unsigned int a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_LZCNT) != 0;
}

// The same with the bit instructions of processors with AVX2 (shifts by a
// register without the count register, leading and trailing zero counts).
__attribute__((target("bmi,bmi2,lzcnt"))) BYTE *Comp_RowTokensBmi(BYTE *lpOut, const BYTE *lpRow, DWORD dwRowBytes,
                                                                  const ULONGLONG *lpChanged, const ULONGLONG *lpPairs)
{
    return Comp_RowTokensOf(lpOut, lpRow, dwRowBytes, lpChanged, lpPairs);
}
#endif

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
    // The rows are coded one after the other. Once the bytes so far say the
    // plane would pass the cap at this rate, the least the rows left can
    // take (their floors) is added up: a plane that cannot fit is given up
    // then, and after every later row when the bytes so far and the floors
    // left pass the cap. Until then every row left counts its length field.
    // The floors added up are kept for the first rows, so that rows equal to
    // the row before are not read again.
    BYTE *(*pfnTokens)(BYTE *, const BYTE *, DWORD, const ULONGLONG *, const ULONGLONG *) = Comp_RowTokens;
#if defined(COMP_X86)
    if (dwLevel >= SIMD_AVX2 && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        Comp_HasLzcnt())
        pfnTokens = Comp_RowTokensBmi;
#endif
    DWORD adwFloor[COMP_KEPT_FLOORS];
    BOOL bFloors = FALSE;          // qwFloor holds the floors of the rows after r
    ULONGLONG qwFloor = 0;
    DWORD dwTotal = 0;
    BOOL bFits = TRUE;
    for (DWORD r = 0; r < wRows; r++) {
        const BYTE *lpRow = lpPlane + (SIZE_T)r * wRowBytes;
        BYTE *lpRecord = lpOut + dwTotal;
        BYTE *lpEnd = lpRecord + COMP_RECORD_LENGTH_SIZE;
        DWORD dwFloor = COMP_RECORD_LENGTH_SIZE;
        if (!bFloors || r >= COMP_KEPT_FLOORS || adwFloor[r] != COMP_RECORD_LENGTH_SIZE)
            dwFloor = Comp_RowMaps(dwLevel, lpRow, r ? lpRow - wRowBytes : lpZero, wRowBytes, aqwChanged, aqwPairs);
        // Unchanged rows are their length field alone.
        if (dwFloor != COMP_RECORD_LENGTH_SIZE)
            lpEnd = pfnTokens(lpEnd, lpRow, wRowBytes, aqwChanged, aqwPairs);
        DWORD dwLength = (DWORD)(lpEnd - lpRecord);
        dwTotal += dwLength;
        if (dwLength > 0xFFFF) {
            bFits = FALSE;
            break;
        }
        lpRecord[0] = (BYTE)dwLength;
        lpRecord[1] = (BYTE)(dwLength >> 8);
        const DWORD dwLeft = wRows - 1 - r;
        if (bFloors) {
            qwFloor -= dwFloor;
        } else if ((ULONGLONG)dwTotal * wRows > (ULONGLONG)dwCap * (r + 1)) {
            qwFloor = 0;
            for (DWORD q = r + 1; q < wRows; q++) {
                const BYTE *lpNext = lpPlane + (SIZE_T)q * wRowBytes;
                DWORD dwNext = Comp_RowMaps(dwLevel, lpNext, lpNext - wRowBytes, wRowBytes, aqwChanged, aqwPairs);
                if (q < COMP_KEPT_FLOORS)
                    adwFloor[q] = dwNext;
                qwFloor += dwNext;
            }
            bFloors = TRUE;
        } else {
            qwFloor = (ULONGLONG)dwLeft * COMP_RECORD_LENGTH_SIZE;
        }
        if (dwTotal + qwFloor > dwCap) {
            bFits = FALSE;
            break;
        }
    }
    if (!bFits)
        dwTotal = 0;
    if (lpZero != abZero)
        LocalFree(lpZero);
    return dwTotal;
}

DWORD Comp_CompressPlane(const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap)
{
    return Comp_CompressPlaneAt(Simd_Level(SIMD_BEST), lpPlane, lpOut, wRowBytes, wRows, dwCap);
}
