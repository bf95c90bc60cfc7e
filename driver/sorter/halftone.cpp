// Threshold matrices: settings, loading and screening.

#include "halftone.h"

#include <cstring>

#include "color.h"
#include "color_simd.h"
#include "ini.h"
#include "trace.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HALFTONE_AVX2 1
#endif

// ---- settings -----------------------------------------------------------------------------

namespace {

enum MediaGroup { MEDIA_PLAIN, MEDIA_TRANS, MEDIA_COATED };

MediaGroup Halftone_MediaGroup(WORD wMediaType, BOOL b600)
{
    if (wMediaType == 10)
        return MEDIA_COATED;
    if (b600 && (wMediaType == 6 || wMediaType == 8))
        return MEDIA_TRANS;
    return MEDIA_PLAIN;
}

const char *const kWidthKeys[3][4] = {
    // Y, M, C, K
    {"Y_WIDTH_PLAIN", "M_WIDTH_PLAIN", "C_WIDTH_PLAIN", "K_WIDTH_PLAIN"},
    {"Y_WIDTH_TRANS", "M_WIDTH_TRANS", "C_WIDTH_TRANS", "K_WIDTH_TRANS"},
    {"Y_WIDTH_COATED", "M_WIDTH_COATED", "C_WIDTH_COATED", "K_WIDTH_COATED"},
};

const char *const kFileKeys600[3] = {"PLAIN_600", "TRANS_600", "COATED_600"};
const char *const kFileKeys1200[3] = {"PLAIN_1200", "PLAIN_1200", "COATED_1200"};

} // namespace

LPCSTR Halftone_SectionName(WORD wType, WORD wResolution, WORD wMediaType)
{
    BOOL b600 = wResolution == 60;
    if (wType == HALFTONE_PHOTO)
        return b600 ? "PHOTO_600" : "PHOTO_1200";
    if (wType != HALFTONE_COARSE && wType != HALFTONE_FINE)
        return NULL;
    static const char *const kSections[2][2][3] = {
        // [fine][600][group]
        {{"COARSE_PLAIN_1200", "COARSE_PLAIN_1200", "COARSE_COATED_1200"},
         {"COARSE_PLAIN_600", "COARSE_TRANS_600", "COARSE_COATED_600"}},
        {{"FINE_PLAIN_1200", "FINE_PLAIN_1200", "FINE_COATED_1200"},
         {"FINE_PLAIN_600", "FINE_TRANS_600", "FINE_COATED_600"}},
    };
    return kSections[wType == HALFTONE_FINE][b600][Halftone_MediaGroup(wMediaType, b600)];
}

static void Halftone_FreeWide(HalftoneState *lpHt)
{
    for (int i = 0; i < HALFTONE_INKS; i++) {
        if (lpHt->lpWide[i] != NULL)
            LocalFree(lpHt->lpWide[i]);
        lpHt->lpWide[i] = NULL;
        lpHt->wWideWidth[i] = 0;
        if (lpHt->lpBlockAlloc[i] != NULL)
            LocalFree(lpHt->lpBlockAlloc[i]);
        lpHt->lpBlockAlloc[i] = lpHt->lpBlocks[i] = lpHt->lpBlockMade[i] = NULL;
        lpHt->dwBlockRow[i] = 0;
    }
}

static void Halftone_FreeMatrices(HalftoneState *lpHt)
{
    BYTE **aMatrices[4] = {&lpHt->yMatrix, &lpHt->mMatrix, &lpHt->cMatrix, &lpHt->kMatrix};
    for (BYTE **pp : aMatrices) {
        if (*pp != NULL)
            LocalFree(*pp);
        *pp = NULL;
    }
    lpHt->yWidth = lpHt->mWidth = lpHt->cWidth = lpHt->kWidth = 0;
    lpHt->wKind = 0;
}

void Halftone_Free(HalftoneState *lpHt)
{
    Halftone_FreeMatrices(lpHt);
    Halftone_FreeWide(lpHt);
}

// Reads the settings of one section; the widths are taken as u16, 0 takes
// the default and a width above HALFTONE_MAX_WIDTH makes the settings
// unusable. On success the set holds new zero-filled matrices.
static BOOL Halftone_SettingsOf(HalftoneState *lpHt, IniReader *lpIni, WORD wType, WORD wResolution,
                                WORD wMediaType, WORD wPageColor, LPSTR pszFile, DWORD *pdwSegment,
                                DWORD *pdwBase)
{
    LPCSTR pszSection = Halftone_SectionName(wType, wResolution, wMediaType);
    if (pszSection == NULL)
        return FALSE;
    BOOL b600 = wResolution == 60;
    BOOL bPhoto = wType == HALFTONE_PHOTO;
    MediaGroup group = bPhoto ? MEDIA_PLAIN : Halftone_MediaGroup(wMediaType, b600);

    static const WORD kDefaults[4] = {HALFTONE_DEFAULT_Y_WIDTH, HALFTONE_DEFAULT_M_WIDTH,
                                      HALFTONE_DEFAULT_C_WIDTH, HALFTONE_DEFAULT_K_WIDTH};
    WORD awWidth[4]; // Y, M, C, K
    for (int i = 0; i < 4; i++) {
        WORD w = (WORD)INI_GetInt(lpIni, pszSection, kWidthKeys[group][i], kDefaults[i]);
        awWidth[i] = w == 0 ? kDefaults[i] : w;
    }
    // Black screens with the cyan thresholds on a mono page (1-bit sets).
    if (!bPhoto && wPageColor == PAGECOLOR_MONO)
        awWidth[3] = awWidth[2];
    for (int i = 0; i < 4; i++) {
        if (awWidth[i] > HALFTONE_MAX_WIDTH) {
            Trace("***HALFTONE: width %u in [%s] not usable\n", awWidth[i], pszSection);
            return FALSE;
        }
    }

    SIZE_T cbCell = bPhoto ? 3 : 1;
    BYTE *apNew[4] = {NULL, NULL, NULL, NULL};
    for (int i = 0; i < 4; i++) {
        apNew[i] = (BYTE *)LocalAlloc(LPTR, (SIZE_T)awWidth[i] * awWidth[i] * cbCell);
        if (apNew[i] == NULL) {
            Trace("***HALFTONE: no memory for a %u matrix\n", awWidth[i]);
            for (int j = 0; j < i; j++)
                LocalFree(apNew[j]);
            lpHt->bNoMemory = TRUE;
            return FALSE;
        }
    }
    Halftone_FreeMatrices(lpHt);
    lpHt->yMatrix = apNew[0];
    lpHt->mMatrix = apNew[1];
    lpHt->cMatrix = apNew[2];
    lpHt->kMatrix = apNew[3];
    lpHt->yWidth = awWidth[0];
    lpHt->mWidth = awWidth[1];
    lpHt->cWidth = awWidth[2];
    lpHt->kWidth = awWidth[3];
    lpHt->wKind = bPhoto ? HALFTONE_PHOTO : wType;

    LPCSTR pszFileKey = b600 ? kFileKeys600[group] : kFileKeys1200[group];
    INI_GetString(lpIni, pszSection, pszFileKey, b600 ? HALFTONE_FILE_600 : HALFTONE_FILE_1200, pszFile,
                  HALFTONE_NAME_SIZE);
    *pdwBase = (DWORD)INI_GetInt(lpIni, pszSection, "BASE_FILE_INDEX",
                                 bPhoto ? HALFTONE_DEFAULT_PHOTO_BASE : HALFTONE_DEFAULT_BASE);
    *pdwSegment = (DWORD)INI_GetInt(lpIni, pszSection, "SEGMENT", HALFTONE_DEFAULT_SEGMENT);
    return TRUE;
}

BOOL Halftone_Settings600(HalftoneState *lpHt, IniReader *lpIni, WORD wType, WORD wMediaType, WORD wPageColor,
                          LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase)
{
    return Halftone_SettingsOf(lpHt, lpIni, wType, 60, wMediaType, wPageColor, pszFile, pdwSegment, pdwBase);
}

BOOL Halftone_Settings1200(HalftoneState *lpHt, IniReader *lpIni, WORD wType, WORD wMediaType, WORD wPageColor,
                           LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase)
{
    return Halftone_SettingsOf(lpHt, lpIni, wType, 120, wMediaType, wPageColor, pszFile, pdwSegment, pdwBase);
}

BOOL Halftone_ReadSettings(HalftoneState *lpHt, LPCSTR pszDriverDir, WORD wType, WORD wResolution,
                           WORD wMediaType, WORD wPageColor, LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase)
{
    CHAR szIni[INI_PATH_SIZE];
    IniReader *lpIni = NULL;
    BOOL bNoMemory = FALSE;
    if (Color_JoinPath(szIni, sizeof(szIni), pszDriverDir, INI_SETTINGS_FILE))
        lpIni = INI_Begin(szIni, &bNoMemory);
    if (bNoMemory)
        lpHt->bNoMemory = TRUE;
    BOOL bOk = wResolution == 60
                   ? Halftone_Settings600(lpHt, lpIni, wType, wMediaType, wPageColor, pszFile, pdwSegment, pdwBase)
                   : Halftone_Settings1200(lpHt, lpIni, wType, wMediaType, wPageColor, pszFile, pdwSegment,
                                           pdwBase);
    INI_End(lpIni);
    return bOk;
}

// ---- screening copies -------------------------------------------------------------------------

// Thresholds of an absent matrix: all 0 (stored XOR 0x80), side 1.
static const BYTE kZeroWide[1 + HALFTONE_ROW_PAD] = {
#define X8 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80
    X8, X8, X8, X8, X8, X8, X8, X8, 0x80
#undef X8
};

// dst = src XOR 0x80 in every byte, eight bytes a step.
static void Halftone_CopyFlipped(BYTE *lpDst, const BYTE *lpSrc, SIZE_T cb)
{
    SIZE_T i = 0;
    for (; i + 8 <= cb; i += 8) {
        ULONGLONG q;
        memcpy(&q, lpSrc + i, 8);
        q ^= 0x8080808080808080ull;
        memcpy(lpDst + i, &q, 8);
    }
    for (; i < cb; i++)
        lpDst[i] = (BYTE)(lpSrc[i] ^ 0x80);
}

static void Halftone_BuildWide(HalftoneState *lpHt)
{
    Halftone_FreeWide(lpHt);
    const BYTE *apMatrix[HALFTONE_INKS] = {lpHt->cMatrix, lpHt->mMatrix, lpHt->yMatrix, lpHt->kMatrix};
    const WORD awWidth[HALFTONE_INKS] = {lpHt->cWidth, lpHt->mWidth, lpHt->yWidth, lpHt->kWidth};
    int nPlanes = lpHt->wKind == HALFTONE_PHOTO ? 3 : 1;
    for (int i = 0; i < HALFTONE_INKS; i++) {
        DWORD w = awWidth[i];
        if (apMatrix[i] == NULL || w == 0)
            continue;
        DWORD dwStride = w + HALFTONE_ROW_PAD;
        // Every byte of it is written below.
        BYTE *lpWide = (BYTE *)LocalAlloc(LMEM_FIXED, (SIZE_T)nPlanes * w * dwStride);
        if (lpWide == NULL) {
            lpHt->bNoMemory = TRUE; // screened as zero thresholds
            continue;
        }
        const SIZE_T cbPlane = (SIZE_T)w * dwStride;
        for (DWORD r = 0; r < w; r++) {
            const BYTE *lpSrc = apMatrix[i] + (SIZE_T)r * w * nPlanes;
            BYTE *lpRow = lpWide + (SIZE_T)r * dwStride;
            if (nPlanes == 1) {
                Halftone_CopyFlipped(lpRow, lpSrc, w);
            } else {
                for (DWORD x = 0; x < w; x++) {
                    lpRow[x] = (BYTE)(lpSrc[3 * x] ^ 0x80);
                    lpRow[cbPlane + x] = (BYTE)(lpSrc[3 * x + 1] ^ 0x80);
                    lpRow[2 * cbPlane + x] = (BYTE)(lpSrc[3 * x + 2] ^ 0x80);
                }
            }
            // The padding repeats the row (more than once for a side below
            // the padding's width).
            for (int p = 0; p < nPlanes; p++) {
                BYTE *lpDst = lpRow + p * cbPlane;
                for (DWORD j = w; j < dwStride; j += w)
                    memcpy(lpDst + j, lpDst, dwStride - j < w ? dwStride - j : w);
            }
        }
        lpHt->lpWide[i] = lpWide;
        lpHt->wWideWidth[i] = (WORD)w;
    }
}

// Largest block copy of one ink's type-8 matrix.
#define HALFTONE_MAX_BLOCK_BYTES (1u << 20)
static_assert(HALFTONE_ROW_PAD >= 64, "a block's 64 thresholds must lie in one screening row");

// Room for the block copies of a type-8 set; each matrix row's blocks are
// made from the screening copies when a screen first asks for that row.
static void Halftone_BuildBlocks(HalftoneState *lpHt)
{
    if (lpHt->wKind != HALFTONE_PHOTO)
        return;
    for (int i = 0; i < HALFTONE_INKS; i++) {
        DWORD w = lpHt->wWideWidth[i];
        if (lpHt->lpWide[i] == NULL || w == 0)
            continue;
        DWORD dwPeriod = w; // the first multiple of w that 64 divides
        while (dwPeriod % 64 != 0)
            dwPeriod += w;
        DWORD nBlocks = dwPeriod / 64;
        SIZE_T cbRow = (SIZE_T)nBlocks * 3 * 64, cb = cbRow * w;
        if (cb > HALFTONE_MAX_BLOCK_BYTES)
            continue;
        // The blocks, 64-byte aligned, then a mark for each row made.
        BYTE *lpAlloc = (BYTE *)LocalAlloc(LMEM_FIXED, cb + 63 + w);
        if (lpAlloc == NULL)
            continue;
        lpHt->lpBlockMade[i] = lpAlloc + cb + 63;
        memset(lpHt->lpBlockMade[i], 0, w);
        lpHt->lpBlockAlloc[i] = lpAlloc;
        lpHt->lpBlocks[i] = lpAlloc + (0u - (UINT_PTR)lpAlloc) % 64;
        lpHt->dwBlockRow[i] = (DWORD)cbRow;
    }
}

// The blocks of matrix row r of ink i, made the first time they are asked for.
static const BYTE *Halftone_BlockRow(HalftoneState *lpHt, int i, DWORD r)
{
    BYTE *lpDst = lpHt->lpBlocks[i] + (SIZE_T)r * lpHt->dwBlockRow[i];
    if (lpHt->lpBlockMade[i][r])
        return lpDst;
    const DWORD w = lpHt->wWideWidth[i];
    const DWORD nBlocks = lpHt->dwBlockRow[i] / 192;
    const DWORD dwStride = w + HALFTONE_ROW_PAD;
    const SIZE_T cbPlane = (SIZE_T)w * dwStride;
    // A screening copy's row holds its matrix row and 64 more of its
    // repeats, so the 64 thresholds from any column of the row lie there in
    // one piece.
    BYTE *lpOut = lpDst;
    DWORD dwColumn = 0; // of the block's first pixel in the matrix row
    for (DWORD b = 0; b < nBlocks; b++) {
        for (int t = 0; t < 3; t++) {
            const BYTE *lpSrc = lpHt->lpWide[i] + t * cbPlane + (SIZE_T)r * dwStride + dwColumn;
            Halftone_CopyFlipped(lpOut, lpSrc, 64);
            lpOut += 64;
        }
        dwColumn = (dwColumn + 64) % w;
    }
    lpHt->lpBlockMade[i][r] = 1;
    return lpDst;
}

// ---- loading ---------------------------------------------------------------------------------------

BOOL Halftone_Load(HalftoneState *lpHt, LPCSTR pszDriverDir, WORD wType, WORD wResolution, WORD wMediaType,
                   WORD wPageColor)
{
    if (pszDriverDir != lpHt->szDriverDir) {
        size_t cch = strlen(pszDriverDir);
        if (cch >= sizeof(lpHt->szDriverDir))
            cch = 0;
        memcpy(lpHt->szDriverDir, pszDriverDir, cch);
        lpHt->szDriverDir[cch] = '\0';
    }
    lpHt->wResolution = wResolution;
    lpHt->wMediaType = wMediaType;
    lpHt->wPageColor = wPageColor;
    lpHt->bNoMemory = FALSE;

    CHAR szFile[HALFTONE_NAME_SIZE] = "";
    DWORD dwSegment = 0, dwBase = 0;
    if (!Halftone_ReadSettings(lpHt, pszDriverDir, wType, wResolution, wMediaType, wPageColor, szFile,
                               &dwSegment, &dwBase)) {
        Trace("***HALFTONE: no settings for type %u***\n", wType);
        // A type-8 set whose settings cannot be used screens as one whose
        // file is missing: with thresholds of 0, every inked pixel at full
        // ink. Without it the two-bit screens would have no set of their
        // kind, and the page would go out without ink. A type-8 set already
        // in force stays, as a good set of the other types does.
        if (wType == HALFTONE_PHOTO && !lpHt->bNoMemory && lpHt->wKind != HALFTONE_PHOTO) {
            Halftone_Free(lpHt);
            lpHt->wKind = HALFTONE_PHOTO;
            lpHt->wLoadedType = wType;
        }
        return FALSE;
    }
    lpHt->wLoadedType = wType;

    BOOL bResult = FALSE;
    CHAR szPath[INI_PATH_SIZE];
    HFILE hFile = HFILE_ERROR;
    if (Color_JoinPath(szPath, sizeof(szPath), pszDriverDir, szFile))
        hFile = _lopen(szPath, OF_READ);
    if (hFile == HFILE_ERROR) {
        Trace("***HALFTONE: Could not open '%s'***\n", szFile);
    } else {
        SIZE_T cbCell = lpHt->wKind == HALFTONE_PHOTO ? 3 : 1;
        ULONGLONG qwOffset = (ULONGLONG)dwSegment * dwBase;
        BYTE *apMatrix[4] = {lpHt->yMatrix, lpHt->mMatrix, lpHt->cMatrix, lpHt->kMatrix};
        WORD awWidth[4] = {lpHt->yWidth, lpHt->mWidth, lpHt->cWidth, lpHt->kWidth};
        ULONGLONG qwCyanOffset = 0;
        bResult = TRUE;
        for (int i = 0; i < 4 && bResult; i++) {
            LONG lSize = (LONG)((SIZE_T)awWidth[i] * awWidth[i] * cbCell);
            if (i == 3 && lpHt->wKind != HALFTONE_PHOTO && wPageColor == PAGECOLOR_MONO)
                qwOffset = qwCyanOffset;
            if (i == 2)
                qwCyanOffset = qwOffset;
            if (qwOffset + (ULONGLONG)lSize > 0x7FFFFFFFull ||
                _llseek(hFile, (LONG)qwOffset, FILE_BEGIN) != (LONG)qwOffset ||
                _hread(hFile, apMatrix[i], lSize) != lSize) {
                Trace("***HALFTONE: '%s' size mismatch != %ld\n", szFile, (long)lSize);
                bResult = FALSE;
            }
            qwOffset += (ULONGLONG)lSize;
        }
        _lclose(hFile);
    }
    Halftone_BuildWide(lpHt);
    Halftone_BuildBlocks(lpHt);
    return bResult;
}

// ---- screening ---------------------------------------------------------------------------------------

namespace {

constexpr BYTE ReverseBits(unsigned v)
{
    unsigned r = 0;
    for (int i = 0; i < 8; i++)
        r |= ((v >> i) & 1u) << (7 - i);
    return (BYTE)r;
}

struct BitReverseTable {
    BYTE a[256];
    constexpr BitReverseTable() : a()
    {
        for (unsigned i = 0; i < 256; i++)
            a[i] = ReverseBits(i);
    }
};
constexpr BitReverseTable kReverse;

// Thresholds of one page row for one ink: the start of the matrix row in the
// screening copy and the side of the matrix.
struct InkRow {
    const BYTE *lpT[3]; // t0, t1, t2 (1-bit screens use lpT[0])
    DWORD w;
    const BYTE *lpBlocks; // two-bit screens: the row's blocks (NULL: none)
    DWORD cbBlocks;       // and their bytes
};

// A page row's thresholds. A 1-bit screen of a type-8 set uses its middle
// thresholds. bBlocks: the screen reads block copies (two bits a pixel at the
// VBMI level), whose rows are then made as they are first taken.
void Halftone_RowOf(HalftoneState *lpHt, WORD wY, BOOL bTwoBit, BOOL bBlocks, InkRow aRows[HALFTONE_INKS])
{
    for (int i = 0; i < HALFTONE_INKS; i++) {
        DWORD w = lpHt->wWideWidth[i];
        aRows[i].lpBlocks = NULL;
        aRows[i].cbBlocks = 0;
        if (lpHt->lpWide[i] == NULL || w == 0) {
            aRows[i].w = 1;
            aRows[i].lpT[0] = aRows[i].lpT[1] = aRows[i].lpT[2] = kZeroWide;
            continue;
        }
        DWORD dwStride = w + HALFTONE_ROW_PAD;
        const BYTE *lpRow = lpHt->lpWide[i] + (SIZE_T)(wY % w) * dwStride;
        aRows[i].w = w;
        if (lpHt->wKind == HALFTONE_PHOTO) {
            SIZE_T cbPlane = (SIZE_T)w * dwStride;
            if (bTwoBit) {
                aRows[i].lpT[0] = lpRow;
                aRows[i].lpT[1] = lpRow + cbPlane;
                aRows[i].lpT[2] = lpRow + 2 * cbPlane;
                if (bBlocks && lpHt->lpBlocks[i] != NULL) {
                    aRows[i].lpBlocks = Halftone_BlockRow(lpHt, i, wY % w);
                    aRows[i].cbBlocks = lpHt->dwBlockRow[i];
                }
            } else {
                aRows[i].lpT[0] = aRows[i].lpT[1] = aRows[i].lpT[2] = lpRow + cbPlane;
            }
        } else {
            aRows[i].lpT[0] = aRows[i].lpT[1] = aRows[i].lpT[2] = lpRow;
        }
    }
}

// p + step within the matrix row, step already below w, without a branch
// (the wide loops would otherwise mispredict as the four sides interleave).
inline void AdvanceStep(DWORD &p, DWORD step, DWORD w)
{
    p += step;
    p -= w & (0u - (DWORD)(p >= w));
}

inline void Advance(DWORD &p, DWORD n, DWORD w)
{
    p += n;
    while (p >= w)
        p -= w;
}

#if defined(HALFTONE_AVX2)
// Wider forms of the row screens for processors with AVX2: 32 pixels a step.
// They screen whole groups of 32 and return how many pixels they did.

__attribute__((target("avx2"))) inline void Deinterleave32(const BYTE *lpCmyk, __m256i aInk[HALFTONE_INKS])
{
    const __m256i vGather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                             5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i vOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i *lpSrc = (const __m256i *)lpCmyk;
    __m256i s0 = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc), vGather);
    __m256i s1 = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 1), vGather);
    __m256i s2 = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 2), vGather);
    __m256i s3 = _mm256_shuffle_epi8(_mm256_loadu_si256(lpSrc + 3), vGather);
    __m256i t0 = _mm256_unpacklo_epi32(s0, s1), t1 = _mm256_unpackhi_epi32(s0, s1);
    __m256i t2 = _mm256_unpacklo_epi32(s2, s3), t3 = _mm256_unpackhi_epi32(s2, s3);
    aInk[0] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t0, t2), vOrder);
    aInk[1] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t0, t2), vOrder);
    aInk[2] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t1, t3), vOrder);
    aInk[3] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t1, t3), vOrder);
}

__attribute__((target("avx2"))) DWORD Screen1RowAvx2(const BYTE *lpCmyk, DWORD n, DWORD p[HALFTONE_INKS],
                                                     const InkRow aRows[HALFTONE_INKS],
                                                     BYTE *const apOut[HALFTONE_INKS])
{
    // Local copies: the plane stores could otherwise alias them.
    const BYTE *lpT0[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 32 % w[i];
    }
    const __m256i vFlip = _mm256_set1_epi8((char)0x80);
    const __m256i vReverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                              2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    DWORD x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i aInk[HALFTONE_INKS];
        Deinterleave32(lpCmyk + 4 * x, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            __m256i t = _mm256_loadu_si256((const __m256i *)(lpT0[i] + q[i]));
            __m256i g = _mm256_cmpgt_epi8(_mm256_xor_si256(aInk[i], vFlip), t);
            DWORD m = (DWORD)_mm256_movemask_epi8(_mm256_shuffle_epi8(g, vReverse));
            memcpy(lpOut[i] + x / 8, &m, 4);
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

__attribute__((target("avx2"))) DWORD Screen2RowAvx2(const BYTE *lpCmyk, DWORD n, DWORD p[HALFTONE_INKS],
                                                     const InkRow aRows[HALFTONE_INKS],
                                                     BYTE *const apOut[HALFTONE_INKS])
{
    // Local copies: the plane stores could otherwise alias them.
    const BYTE *lpT0[HALFTONE_INKS], *lpT1[HALFTONE_INKS], *lpT2[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpT1[i] = aRows[i].lpT[1];
        lpT2[i] = aRows[i].lpT[2];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 32 % w[i];
    }
    const __m256i vFlip = _mm256_set1_epi8((char)0x80);
    // Within each four pixels: the last pixel's pair first, low bit before high bit.
    const __m256i vPairs = _mm256_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3,
                                            0, 1, 14, 15, 12, 13, 10, 11, 8, 9);
    DWORD x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i aInk[HALFTONE_INKS];
        Deinterleave32(lpCmyk + 4 * x, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            __m256i v = _mm256_xor_si256(aInk[i], vFlip);
            __m256i g0 = _mm256_cmpgt_epi8(v, _mm256_loadu_si256((const __m256i *)(lpT0[i] + q[i])));
            __m256i g1 = _mm256_cmpgt_epi8(v, _mm256_loadu_si256((const __m256i *)(lpT1[i] + q[i])));
            __m256i g2 = _mm256_cmpgt_epi8(v, _mm256_loadu_si256((const __m256i *)(lpT2[i] + q[i])));
            __m256i lo = _mm256_blendv_epi8(g2, g0, g1); // t1 < v: t0 decides, else t2
            // Pairs of pixels 0-7 | 16-23, and 8-15 | 24-31.
            ULONGLONG m0 = (DWORD)_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_unpacklo_epi8(lo, g1), vPairs));
            ULONGLONG m1 = (DWORD)_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_unpackhi_epi8(lo, g1), vPairs));
            ULONGLONG m = (m0 & 0xFFFF) | (m1 & 0xFFFF) << 16 | (m0 >> 16) << 32 | (m1 >> 16) << 48;
            memcpy(lpOut[i] + x / 4, &m, 8);
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

#define HALFTONE_AVX512_FN __attribute__((target("avx512f,avx512bw")))

// GCC 12 takes the deliberately undefined start value inside some 512-bit
// intrinsics for an uninitialised read.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// The four inks of 64 CMYK pixels, one register each. bReverse: the pixels
// of each group of eight in reverse order (the first pixel in byte 7 of the
// group), otherwise in order.
HALFTONE_AVX512_FN inline void Deinterleave64(const BYTE *lpCmyk, bool bReverse, __m512i aInk[HALFTONE_INKS])
{
    // Within each 128-bit lane: the lane's four pixels, ink by ink (reversed: pixel 3 first).
    const __m512i vGather =
        bReverse ? _mm512_broadcast_i32x4(_mm_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3))
                 : _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    // Inks 0 and 1 (2 and 3) of both registers: the lanes' words of that ink
    // (reversed: the lanes of each pair swapped, so eight pixels run backwards).
    const __m512i vFirst = bReverse ? _mm512_setr_epi32(4, 0, 12, 8, 20, 16, 28, 24, 5, 1, 13, 9, 21, 17, 29, 25)
                                    : _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i vSecond = bReverse ? _mm512_setr_epi32(6, 2, 14, 10, 22, 18, 30, 26, 7, 3, 15, 11, 23, 19, 31, 27)
                                     : _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    __m512i s[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++)
        s[j] = _mm512_shuffle_epi8(_mm512_loadu_si512(lpCmyk + 64 * j), vGather);
    __m512i a01 = _mm512_permutex2var_epi32(s[0], vFirst, s[1]);
    __m512i b01 = _mm512_permutex2var_epi32(s[0], vSecond, s[1]);
    __m512i a23 = _mm512_permutex2var_epi32(s[2], vFirst, s[3]);
    __m512i b23 = _mm512_permutex2var_epi32(s[2], vSecond, s[3]);
    aInk[0] = _mm512_shuffle_i64x2(a01, a23, 0x44);
    aInk[1] = _mm512_shuffle_i64x2(a01, a23, 0xEE);
    aInk[2] = _mm512_shuffle_i64x2(b01, b23, 0x44);
    aInk[3] = _mm512_shuffle_i64x2(b01, b23, 0xEE);
}

// The plane bits of 64 ink levels given in reverse order within each group
// of eight, against the thresholds at lpT (in page order).
HALFTONE_AVX512_FN inline ULONGLONG Screen1Bits512(__m512i ink, const BYTE *lpT)
{
    const __m512i vFlip = _mm512_set1_epi8((char)0x80);
    const __m512i vReverse = _mm512_broadcast_i32x4(_mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    __m512i t = _mm512_shuffle_epi8(_mm512_loadu_si512(lpT), vReverse);
    return _cvtmask64_u64(_mm512_cmpgt_epi8_mask(_mm512_xor_si512(ink, vFlip), t));
}

// The 16 plane bytes of 64 ink levels in order, two bits a pixel, against
// the three thresholds at lpT0, lpT1 and lpT2: levels as bytes, four of them
// packed into each plane byte by multiply-adds.
HALFTONE_AVX512_FN inline __m128i Screen2Bytes512(__m512i ink, const BYTE *lpT0, const BYTE *lpT1, const BYTE *lpT2)
{
    const __m512i vFlip = _mm512_set1_epi8((char)0x80);
    const __m512i vOne = _mm512_set1_epi8(1), vTwo = _mm512_set1_epi8(2);
    const __m512i vWeights = _mm512_set1_epi32(0x01041040); // 64, 16, 4, 1
    const __m512i vPairs = _mm512_set1_epi16(1);
    __m512i v = _mm512_xor_si512(ink, vFlip);
    __mmask64 k0 = _mm512_cmpgt_epi8_mask(v, _mm512_loadu_si512(lpT0));
    __mmask64 k1 = _mm512_cmpgt_epi8_mask(v, _mm512_loadu_si512(lpT1));
    __mmask64 k2 = _mm512_cmpgt_epi8_mask(v, _mm512_loadu_si512(lpT2));
    // level 3: t1 < v and t0 < v; 2: t1 < v only; 1: t1 >= v and t2 < v
    __mmask64 kLow = _kor_mask64(_kand_mask64(k1, k0), _kandn_mask64(k1, k2));
    __m512i high = _mm512_maskz_mov_epi8(k1, vTwo);
    __m512i level = _mm512_mask_add_epi8(high, kLow, high, vOne);
    __m512i packed = _mm512_madd_epi16(_mm512_maddubs_epi16(level, vWeights), vPairs);
    return _mm512_cvtepi32_epi8(packed);
}

// 1 bit a pixel, 64 pixels a step: the pixels and their thresholds in
// reverse order within each byte, so the compare mask is the plane's bytes.
HALFTONE_AVX512_FN DWORD Screen1RowAvx512(const BYTE *lpCmyk, DWORD n, DWORD p[HALFTONE_INKS],
                                          const InkRow aRows[HALFTONE_INKS], BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpT0[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 64 % w[i];
    }
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i aInk[HALFTONE_INKS];
        Deinterleave64(lpCmyk + 4 * x, true, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            ULONGLONG qwBits = Screen1Bits512(aInk[i], lpT0[i] + q[i]);
            memcpy(lpOut[i] + x / 8, &qwBits, 8);
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

// 2 bits a pixel, 64 pixels a step.
HALFTONE_AVX512_FN DWORD Screen2RowAvx512(const BYTE *lpCmyk, DWORD n, DWORD p[HALFTONE_INKS],
                                          const InkRow aRows[HALFTONE_INKS], BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpT0[HALFTONE_INKS], *lpT1[HALFTONE_INKS], *lpT2[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpT1[i] = aRows[i].lpT[1];
        lpT2[i] = aRows[i].lpT[2];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 64 % w[i];
    }
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i aInk[HALFTONE_INKS];
        Deinterleave64(lpCmyk + 4 * x, false, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            _mm_storeu_si128((__m128i *)(lpOut[i] + x / 4), Screen2Bytes512(aInk[i], lpT0[i] + q[i], lpT1[i] + q[i],
                                                                             lpT2[i] + q[i]));
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

#define HALFTONE_VBMI_FN __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni")))

// The four inks of 64 CMYK pixels in page order, one register each (bFlip:
// every level XOR 0x80): byte permutes take one ink of 32 pixels from two
// registers (inks 0 and 1, or 2 and 3, into the two halves of a result),
// and the halves of 32 pixels are put together.
HALFTONE_VBMI_FN inline void DeinterleaveVbmi(const BYTE *lpCmyk, bool bFlip, __m512i aInk[HALFTONE_INKS])
{
    alignas(64) static constexpr BYTE kFirst[64] = {
#define I4(j, i) (BYTE)(4 * (j) + (i)), (BYTE)(4 * (j) + 4 + (i)), (BYTE)(4 * (j) + 8 + (i)), (BYTE)(4 * (j) + 12 + (i))
#define I32(i) I4(0, i), I4(4, i), I4(8, i), I4(12, i), I4(16, i), I4(20, i), I4(24, i), I4(28, i)
        I32(0), I32(1)};
    alignas(64) static constexpr BYTE kSecond[64] = {I32(2), I32(3)};
#undef I32
#undef I4
    const __m512i vFlip = _mm512_set1_epi8((char)0x80);
    const __m512i vFirst = _mm512_load_si512(kFirst), vSecond = _mm512_load_si512(kSecond);
    __m512i s[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        s[j] = _mm512_loadu_si512(lpCmyk + 64 * j);
        if (bFlip)
            s[j] = _mm512_xor_si512(s[j], vFlip);
    }
    __m512i a01 = _mm512_permutex2var_epi8(s[0], vFirst, s[1]);
    __m512i a23 = _mm512_permutex2var_epi8(s[2], vFirst, s[3]);
    __m512i b01 = _mm512_permutex2var_epi8(s[0], vSecond, s[1]);
    __m512i b23 = _mm512_permutex2var_epi8(s[2], vSecond, s[3]);
    aInk[0] = _mm512_shuffle_i64x2(a01, a23, 0x44);
    aInk[1] = _mm512_shuffle_i64x2(a01, a23, 0xEE);
    aInk[2] = _mm512_shuffle_i64x2(b01, b23, 0x44);
    aInk[3] = _mm512_shuffle_i64x2(b01, b23, 0xEE);
}

// 2 bits a pixel, 64 pixels a step, with byte permutes and dot products.
// The high bit of a level is t1 < v, the low bit t0 < v where t1 < v and
// t2 < v elsewhere: one compare against t1, and one against t0 or t2 as the
// first compare chose. Each pixel's two bits go straight to their place in
// its plane byte, a dot product adds the four pixels of a byte, and a byte
// permute gathers the 16 plane bytes.
HALFTONE_VBMI_FN DWORD Screen2RowVbmi(const BYTE *lpCmyk, DWORD n, DWORD p[HALFTONE_INKS],
                                      const InkRow aRows[HALFTONE_INKS], BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpT0[HALFTONE_INKS], *lpT1[HALFTONE_INKS], *lpT2[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpT1[i] = aRows[i].lpT[1];
        lpT2[i] = aRows[i].lpT[2];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 64 % w[i];
    }
    // The high and low bit of pixel j of four at bits 7 - 2j and 6 - 2j.
    const __m512i vHigh = _mm512_set1_epi32(0x02082080), vLow = _mm512_set1_epi32(0x01041040);
    const __m512i vOnes = _mm512_set1_epi8(1);
    // Byte 0 of every 32-bit lane.
    const __m512i vGather = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C383430, 0x2C282420,
                                             0x1C181410, 0x0C080400);
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i aInk[HALFTONE_INKS];
        DeinterleaveVbmi(lpCmyk + 4 * x, true, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            __mmask64 kHigh = _mm512_cmpgt_epi8_mask(aInk[i], _mm512_loadu_si512(lpT1[i] + q[i]));
            __m512i t = _mm512_mask_blend_epi8(kHigh, _mm512_loadu_si512(lpT2[i] + q[i]),
                                               _mm512_loadu_si512(lpT0[i] + q[i]));
            __mmask64 kLow = _mm512_cmpgt_epi8_mask(aInk[i], t);
            __m512i bits = _mm512_maskz_mov_epi8(kHigh, vHigh);
            bits = _mm512_mask_add_epi8(bits, kLow, bits, vLow);
            __m512i bytes = _mm512_dpbusd_epi32(_mm512_setzero_si512(), bits, vOnes);
            _mm_storeu_si128((__m128i *)(lpOut[i] + x / 4),
                             _mm512_castsi512_si128(_mm512_permutexvar_epi8(vGather, bytes)));
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

// Screen2RowVbmi from the block copies, whose thresholds of 64 pixels from
// a page column that is a multiple of 64 are three aligned loads at one
// place, compared unsigned with the levels as they are. dwX: the page
// column of the first pixel, a multiple of 64.
HALFTONE_VBMI_FN DWORD Screen2RowBlocks(const BYTE *lpCmyk, DWORD n, DWORD dwX, const InkRow aRows[HALFTONE_INKS],
                                        BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpAt[HALFTONE_INKS], *lpFirst[HALFTONE_INKS], *lpEnd[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        DWORD nBlocks = aRows[i].cbBlocks / 192;
        lpFirst[i] = aRows[i].lpBlocks;
        lpEnd[i] = lpFirst[i] + aRows[i].cbBlocks;
        lpAt[i] = lpFirst[i] + (SIZE_T)(dwX / 64 % nBlocks) * 192;
        lpOut[i] = apOut[i];
    }
    const __m512i vHigh = _mm512_set1_epi32(0x02082080), vLow = _mm512_set1_epi32(0x01041040);
    const __m512i vOnes = _mm512_set1_epi8(1);
    const __m512i vGather = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C383430, 0x2C282420,
                                             0x1C181410, 0x0C080400);
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i aInk[HALFTONE_INKS];
        DeinterleaveVbmi(lpCmyk + 4 * x, false, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            const BYTE *lpT = lpAt[i];
            __mmask64 kHigh = _mm512_cmpgt_epu8_mask(aInk[i], _mm512_load_si512(lpT + 64));
            __m512i t = _mm512_mask_blend_epi8(kHigh, _mm512_load_si512(lpT + 128), _mm512_load_si512(lpT));
            __mmask64 kLow = _mm512_cmpgt_epu8_mask(aInk[i], t);
            __m512i bits = _mm512_maskz_mov_epi8(kHigh, vHigh);
            bits = _mm512_mask_add_epi8(bits, kLow, bits, vLow);
            __m512i bytes = _mm512_dpbusd_epi32(_mm512_setzero_si512(), bits, vOnes);
            _mm_storeu_si128((__m128i *)(lpOut[i] + x / 4),
                             _mm512_castsi512_si128(_mm512_permutexvar_epi8(vGather, bytes)));
            lpT += 192;
            lpAt[i] = lpT == lpEnd[i] ? lpFirst[i] : lpT;
        }
    }
    return x;
}

// Conversion and screen in one step, 64 pixels at a time: the R, G, B, x
// pixels are turned into inks by the formula (c = 255 - r, m = 255 - g,
// y = 255 - b, k = min(c, m, y), black taken out of C, M and Y), screened
// as above, and set to white while they are at hand. Pixels whose R, G and B
// are all 255 give no ink and are not worked on.
template <bool kTwoBit>
HALFTONE_AVX512_FN DWORD FormulaScreenAvx512(BYTE *lpRgb, DWORD n, DWORD p[HALFTONE_INKS],
                                             const InkRow aRows[HALFTONE_INKS], BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpT0[HALFTONE_INKS], *lpT1[HALFTONE_INKS], *lpT2[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpT1[i] = aRows[i].lpT[1];
        lpT2[i] = aRows[i].lpT[2];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 64 % w[i];
    }
    const __m512i vWhite = _mm512_set1_epi8((char)0xFF);
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        BYTE *lpPixels = lpRgb + 4 * x;
        __m512i aInk[HALFTONE_INKS];
        Deinterleave64(lpPixels, !kTwoBit, aInk);
#pragma GCC unroll 4
        for (int j = 0; j < 4; j++)
            _mm512_storeu_si512(lpPixels + 64 * j, vWhite);
        // R & G & B: 255 where a pixel is white.
        const __mmask64 kInk =
            _mm512_cmpneq_epi8_mask(_mm512_ternarylogic_epi32(aInk[0], aInk[1], aInk[2], 0x80), vWhite);
        if (kInk != 0) {
            const __m512i c = _mm512_xor_si512(aInk[0], vWhite), m = _mm512_xor_si512(aInk[1], vWhite),
                          y = _mm512_xor_si512(aInk[2], vWhite);
            const __m512i k = _mm512_min_epu8(_mm512_min_epu8(c, m), y);
            aInk[0] = _mm512_sub_epi8(c, k);
            aInk[1] = _mm512_sub_epi8(m, k);
            aInk[2] = _mm512_sub_epi8(y, k);
            aInk[3] = k;
        }
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            if (kTwoBit) {
                __m128i bytes = kInk != 0 ? Screen2Bytes512(aInk[i], lpT0[i] + q[i], lpT1[i] + q[i], lpT2[i] + q[i])
                                          : _mm_setzero_si128();
                _mm_storeu_si128((__m128i *)(lpOut[i] + x / 4), bytes);
            } else {
                ULONGLONG qwBits = kInk != 0 ? Screen1Bits512(aInk[i], lpT0[i] + q[i]) : 0;
                memcpy(lpOut[i] + x / 8, &qwBits, 8);
            }
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

// Runs of inks screened 64 pixels a step: lpStarts marks where runs start
// (pixel 0 starts the first), lpInks holds their inks (C | M << 8 | Y << 16 |
// K << 24) in order. A step inside one run compares that run's inks with the
// thresholds as they are (an ink of 0 sets no bit); a step where runs start
// lays its 64 pixels' inks out first, a run at a time.
template <bool kTwoBit>
HALFTONE_AVX512_FN DWORD RunScreenAvx512(const ULONGLONG *lpStarts, const DWORD *lpInks, DWORD n,
                                         DWORD p[HALFTONE_INKS], const InkRow aRows[HALFTONE_INKS],
                                         BYTE *const apOut[HALFTONE_INKS])
{
    const BYTE *lpT0[HALFTONE_INKS], *lpT1[HALFTONE_INKS], *lpT2[HALFTONE_INKS];
    BYTE *lpOut[HALFTONE_INKS];
    DWORD q[HALFTONE_INKS], w[HALFTONE_INKS], step[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        lpT0[i] = aRows[i].lpT[0];
        lpT1[i] = aRows[i].lpT[1];
        lpT2[i] = aRows[i].lpT[2];
        lpOut[i] = apOut[i];
        q[i] = p[i];
        w[i] = aRows[i].w;
        step[i] = 64 % w[i];
    }
    const DWORD *lpNextInk = lpInks;
    DWORD dwInk = 0; // the ink of the run that goes on into the next step
    __m512i aFlat[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++)
        aFlat[i] = _mm512_setzero_si512();
    DWORD x = 0;
    for (; x + 64 <= n; x += 64) {
        const ULONGLONG qwStarts = lpStarts[x / 64];
        __m512i aInk[HALFTONE_INKS];
        DWORD dwFlat = 0xFFFFFFFFu; // inks of a step inside one run; else all ones
        if (qwStarts == 0) {
            for (int i = 0; i < HALFTONE_INKS; i++)
                aInk[i] = aFlat[i];
            dwFlat = dwInk;
        } else {
            alignas(64) DWORD adwPixels[64];
#pragma GCC unroll 4
            for (int j = 0; j < 4; j++) {
                unsigned uStarts = (unsigned)(qwStarts >> (16 * j)) & 0xFFFFu;
                __m512i v = _mm512_set1_epi32((int)dwInk);
                while (uStarts != 0) {
                    const unsigned b = (unsigned)__builtin_ctz(uStarts);
                    uStarts &= uStarts - 1;
                    dwInk = *lpNextInk++;
                    v = _mm512_mask_set1_epi32(v, (__mmask16)(0xFFFFu << b), (int)dwInk);
                }
                _mm512_store_si512(adwPixels + 16 * j, v);
            }
            Deinterleave64((const BYTE *)adwPixels, !kTwoBit, aInk);
            for (int i = 0; i < HALFTONE_INKS; i++)
                aFlat[i] = _mm512_set1_epi8((char)(dwInk >> (8 * i)));
        }
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            const bool bNone = (dwFlat >> (8 * i) & 0xFF) == 0;
            if (kTwoBit) {
                __m128i bytes =
                    bNone ? _mm_setzero_si128() : Screen2Bytes512(aInk[i], lpT0[i] + q[i], lpT1[i] + q[i], lpT2[i] + q[i]);
                _mm_storeu_si128((__m128i *)(lpOut[i] + x / 4), bytes);
            } else {
                ULONGLONG qwBits = bNone ? 0 : Screen1Bits512(aInk[i], lpT0[i] + q[i]);
                memcpy(lpOut[i] + x / 8, &qwBits, 8);
            }
            AdvanceStep(q[i], step[i], w[i]);
        }
    }
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = q[i];
    return x;
}

#pragma GCC diagnostic pop
#endif

#if defined(__SSE2__)
// 16 CMYK pixels split into one register of 16 levels a ink.
inline void Deinterleave16(const BYTE *lpCmyk, __m128i aInk[HALFTONE_INKS])
{
    const __m128i *lpSrc = (const __m128i *)lpCmyk;
    __m128i a = _mm_loadu_si128(lpSrc), b = _mm_loadu_si128(lpSrc + 1);
    __m128i c = _mm_loadu_si128(lpSrc + 2), d = _mm_loadu_si128(lpSrc + 3);
    __m128i t0 = _mm_unpacklo_epi8(a, b), t1 = _mm_unpackhi_epi8(a, b);
    __m128i t2 = _mm_unpacklo_epi8(c, d), t3 = _mm_unpackhi_epi8(c, d);
    __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
    __m128i u2 = _mm_unpacklo_epi8(t2, t3), u3 = _mm_unpackhi_epi8(t2, t3);
    __m128i v0 = _mm_unpacklo_epi8(u0, u1), v1 = _mm_unpackhi_epi8(u0, u1);
    __m128i v2 = _mm_unpacklo_epi8(u2, u3), v3 = _mm_unpackhi_epi8(u2, u3);
    aInk[0] = _mm_unpacklo_epi64(v0, v2);
    aInk[1] = _mm_unpackhi_epi64(v0, v2);
    aInk[2] = _mm_unpacklo_epi64(v1, v3);
    aInk[3] = _mm_unpackhi_epi64(v1, v3);
}
#endif

// One row, 1 bit a pixel: writes ceil(n / 8) bytes per ink, the bits past n
// cleared. Pixel x of the row lies at page column dwX + x.
void Screen1Row(DWORD dwLevel, const BYTE *lpCmyk, DWORD n, DWORD dwX, const InkRow aRows[HALFTONE_INKS],
                BYTE *const apOut[HALFTONE_INKS])
{
    DWORD p[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = dwX % aRows[i].w;
    DWORD x = 0;
#if defined(HALFTONE_AVX2)
    if (dwLevel >= SIMD_AVX512)
        x = Screen1RowAvx512(lpCmyk, n, p, aRows, apOut);
    if (dwLevel >= SIMD_AVX2) {
        BYTE *apRest[HALFTONE_INKS];
        for (int i = 0; i < HALFTONE_INKS; i++)
            apRest[i] = apOut[i] + x / 8;
        x += Screen1RowAvx2(lpCmyk + 4 * x, n - x, p, aRows, apRest);
    }
#endif
#if defined(__SSE2__)
    if (dwLevel >= SIMD_SSE2) {
    const __m128i vFlip = _mm_set1_epi8((char)0x80);
    for (; x + 16 <= n; x += 16) {
        __m128i aInk[HALFTONE_INKS];
        Deinterleave16(lpCmyk + 4 * x, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            __m128i t = _mm_loadu_si128((const __m128i *)(aRows[i].lpT[0] + p[i]));
            unsigned m = (unsigned)_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(aInk[i], vFlip), t));
            apOut[i][x / 8] = kReverse.a[m & 0xFF];
            apOut[i][x / 8 + 1] = kReverse.a[m >> 8];
            Advance(p[i], 16, aRows[i].w);
        }
    }
    }
#endif
    for (; x < n; x += 8) {
        DWORD k = n - x < 8 ? n - x : 8;
        for (int i = 0; i < HALFTONE_INKS; i++) {
            unsigned bits = 0;
            for (DWORD j = 0; j < k; j++) {
                BYTE t = (BYTE)(aRows[i].lpT[0][p[i]] ^ 0x80);
                if (t < lpCmyk[4 * (x + j) + i])
                    bits |= 0x80u >> j;
                Advance(p[i], 1, aRows[i].w);
            }
            apOut[i][x / 8] = (BYTE)bits;
        }
    }
}

// One row, 2 bits a pixel: writes ceil(n / 4) bytes per ink.
void Screen2Row(DWORD dwLevel, const BYTE *lpCmyk, DWORD n, DWORD dwX, const InkRow aRows[HALFTONE_INKS],
                BYTE *const apOut[HALFTONE_INKS])
{
    DWORD p[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++)
        p[i] = dwX % aRows[i].w;
    DWORD x = 0;
#if defined(HALFTONE_AVX2)
    bool bBlocks = dwX % 64 == 0;
    for (int i = 0; i < HALFTONE_INKS; i++)
        bBlocks = bBlocks && aRows[i].lpBlocks != NULL;
    if (dwLevel >= SIMD_AVX512_VBMI && bBlocks) {
        x = Screen2RowBlocks(lpCmyk, n, dwX, aRows, apOut);
        for (int i = 0; i < HALFTONE_INKS; i++)
            p[i] = (DWORD)(((SIZE_T)dwX + x) % aRows[i].w);
    } else if (dwLevel >= SIMD_AVX512_VBMI)
        x = Screen2RowVbmi(lpCmyk, n, p, aRows, apOut);
    else if (dwLevel >= SIMD_AVX512)
        x = Screen2RowAvx512(lpCmyk, n, p, aRows, apOut);
    if (dwLevel >= SIMD_AVX2) {
        BYTE *apRest[HALFTONE_INKS];
        for (int i = 0; i < HALFTONE_INKS; i++)
            apRest[i] = apOut[i] + x / 4;
        x += Screen2RowAvx2(lpCmyk + 4 * x, n - x, p, aRows, apRest);
    }
#endif
#if defined(__SSE2__)
    if (dwLevel >= SIMD_SSE2) {
    const __m128i vFlip = _mm_set1_epi8((char)0x80);
    for (; x + 16 <= n; x += 16) {
        __m128i aInk[HALFTONE_INKS];
        Deinterleave16(lpCmyk + 4 * x, aInk);
#pragma GCC unroll 4
        for (int i = 0; i < HALFTONE_INKS; i++) {
            __m128i v = _mm_xor_si128(aInk[i], vFlip);
            __m128i g0 = _mm_cmpgt_epi8(v, _mm_loadu_si128((const __m128i *)(aRows[i].lpT[0] + p[i])));
            __m128i g1 = _mm_cmpgt_epi8(v, _mm_loadu_si128((const __m128i *)(aRows[i].lpT[1] + p[i])));
            __m128i g2 = _mm_cmpgt_epi8(v, _mm_loadu_si128((const __m128i *)(aRows[i].lpT[2] + p[i])));
            // level 3: t1 < v and t0 < v; 2: t1 < v only; 1: t1 >= v and t2 < v
            __m128i lo = _mm_or_si128(_mm_and_si128(g1, g0), _mm_andnot_si128(g1, g2));
            unsigned m0 = (unsigned)_mm_movemask_epi8(_mm_unpacklo_epi8(g1, lo));
            unsigned m1 = (unsigned)_mm_movemask_epi8(_mm_unpackhi_epi8(g1, lo));
            BYTE *lpOut = apOut[i] + x / 4;
            lpOut[0] = kReverse.a[m0 & 0xFF];
            lpOut[1] = kReverse.a[m0 >> 8];
            lpOut[2] = kReverse.a[m1 & 0xFF];
            lpOut[3] = kReverse.a[m1 >> 8];
            Advance(p[i], 16, aRows[i].w);
        }
    }
    }
#endif
    for (; x < n; x += 4) {
        DWORD k = n - x < 4 ? n - x : 4;
        for (int i = 0; i < HALFTONE_INKS; i++) {
            unsigned bits = 0;
            for (DWORD j = 0; j < k; j++) {
                BYTE v = lpCmyk[4 * (x + j) + i];
                BYTE t0 = (BYTE)(aRows[i].lpT[0][p[i]] ^ 0x80);
                BYTE t1 = (BYTE)(aRows[i].lpT[1][p[i]] ^ 0x80);
                BYTE t2 = (BYTE)(aRows[i].lpT[2][p[i]] ^ 0x80);
                unsigned level = t1 < v ? (t0 < v ? 3u : 2u) : (t2 < v ? 1u : 0u);
                bits |= level << (6 - 2 * j);
                Advance(p[i], 1, aRows[i].w);
            }
            apOut[i][x / 4] = (BYTE)bits;
        }
    }
}

// The set of the kind a screen needs, reloaded when the set in force is of
// the other kind (a page whose render mode changed within one set-up).
BOOL Halftone_EnsureKind(HalftoneState *lpHt, BOOL bTwoBit)
{
    if (lpHt->wKind == 0)
        return !bTwoBit;
    BOOL bPhoto = lpHt->wKind == HALFTONE_PHOTO;
    if (bPhoto == bTwoBit)
        return TRUE;
    WORD wType = bTwoBit ? HALFTONE_PHOTO : (lpHt->wPageType == HALFTONE_FINE ? HALFTONE_FINE : HALFTONE_COARSE);
    Halftone_Load(lpHt, lpHt->szDriverDir, wType, lpHt->wResolution, lpHt->wMediaType, lpHt->wPageColor);
    return (lpHt->wKind == HALFTONE_PHOTO) == bTwoBit;
}

} // namespace

BOOL Halftone_BeginScreen(HalftoneState *lpHt, BOOL bTwoBit)
{
    return Halftone_EnsureKind(lpHt, bTwoBit);
}

void Halftone_ScreenSpan(HalftoneState *lpHt, BOOL bTwoBit, const BYTE *lpCmyk, DWORD n, DWORD dwX, WORD wY,
                         BYTE *const alpRows[HALFTONE_INKS])
{
    const DWORD dwLevel = Simd_Level(lpHt->dwSimdCap);
    InkRow aRows[HALFTONE_INKS];
    Halftone_RowOf(lpHt, wY, bTwoBit, bTwoBit && dwLevel >= SIMD_AVX512_VBMI, aRows);
    BYTE *apOut[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++)
        apOut[i] = alpRows[i] + dwX / (bTwoBit ? 4 : 8);
    if (bTwoBit)
        Screen2Row(dwLevel, lpCmyk, n, dwX, aRows, apOut);
    else
        Screen1Row(dwLevel, lpCmyk, n, dwX, aRows, apOut);
}

DWORD Halftone_FormulaScreenSpan(HalftoneState *lpHt, DWORD dwLevel, BOOL bTwoBit, BYTE *lpRgb, DWORD n, DWORD dwX,
                                 WORD wY, BYTE *const alpRows[HALFTONE_INKS])
{
#if defined(HALFTONE_AVX2)
    if (dwLevel < SIMD_AVX512 || Simd_Level(lpHt->dwSimdCap) < SIMD_AVX512)
        return 0;
    InkRow aRows[HALFTONE_INKS];
    Halftone_RowOf(lpHt, wY, bTwoBit, FALSE, aRows);
    BYTE *apOut[HALFTONE_INKS];
    DWORD p[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        apOut[i] = alpRows[i] + dwX / (bTwoBit ? 4 : 8);
        p[i] = dwX % aRows[i].w;
    }
    return bTwoBit ? FormulaScreenAvx512<true>(lpRgb, n, p, aRows, apOut)
                   : FormulaScreenAvx512<false>(lpRgb, n, p, aRows, apOut);
#else
    (void)lpHt, (void)dwLevel, (void)bTwoBit, (void)lpRgb, (void)n, (void)dwX, (void)wY, (void)alpRows;
    return 0;
#endif
}

BOOL Halftone_RunScreenLevel(const HalftoneState *lpHt)
{
#if defined(HALFTONE_AVX2)
    return Simd_Level(lpHt->dwSimdCap) >= SIMD_AVX512;
#else
    (void)lpHt;
    return FALSE;
#endif
}

DWORD Halftone_RunScreenSpan(HalftoneState *lpHt, BOOL bTwoBit, const ULONGLONG *lpStarts, const DWORD *lpInks,
                             DWORD n, DWORD dwX, WORD wY, BYTE *const alpRows[HALFTONE_INKS])
{
#if defined(HALFTONE_AVX2)
    if (!Halftone_RunScreenLevel(lpHt))
        return 0;
    InkRow aRows[HALFTONE_INKS];
    Halftone_RowOf(lpHt, wY, bTwoBit, FALSE, aRows);
    BYTE *apOut[HALFTONE_INKS];
    DWORD p[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        apOut[i] = alpRows[i] + dwX / (bTwoBit ? 4 : 8);
        p[i] = dwX % aRows[i].w;
    }
    return bTwoBit ? RunScreenAvx512<true>(lpStarts, lpInks, n, p, aRows, apOut)
                   : RunScreenAvx512<false>(lpStarts, lpInks, n, p, aRows, apOut);
#else
    (void)lpHt, (void)bTwoBit, (void)lpStarts, (void)lpInks, (void)n, (void)dwX, (void)wY, (void)alpRows;
    return 0;
#endif
}

DWORD Halftone_ScreenRect(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM,
                          BYTE *lpPlaneY, BYTE *lpPlaneK, DWORD dwRows, DWORD dwColumns, WORD wX, WORD wY)
{
    Halftone_EnsureKind(lpHt, FALSE);
    BYTE *apPlane[HALFTONE_INKS] = {lpPlaneC, lpPlaneM, lpPlaneY, lpPlaneK};
    DWORD dwLevel = Simd_Level(lpHt->dwSimdCap);
    const DWORD kChunk = 2048;
    BYTE abBits[HALFTONE_INKS][kChunk / 8];
    BYTE *apBits[HALFTONE_INKS] = {abBits[0], abBits[1], abBits[2], abBits[3]};
    DWORD dwBit = 0; // bit position in the planes, continuing across rows
    InkRow aRows[HALFTONE_INKS];
    for (DWORD r = 0; r < dwRows; r++) {
        WORD wRowY = (WORD)(wY + r);
        Halftone_RowOf(lpHt, wRowY, FALSE, FALSE, aRows);
        DWORD x = 0;
        while (x < dwColumns) {
            DWORD dwPageX = (WORD)(wX + x);
            DWORD n = dwColumns - x;
            if (n > kChunk)
                n = kChunk;
            if (n > 0x10000 - dwPageX)
                n = 0x10000 - dwPageX; // page columns are 16-bit and wrap
            Screen1Row(dwLevel, lpCmyk + (SIZE_T)4 * ((SIZE_T)r * dwColumns + x), n, dwPageX, aRows, apBits);
            DWORD dwShift = dwBit & 7;
            for (int i = 0; i < HALFTONE_INKS; i++) {
                BYTE *lpDst = apPlane[i] + dwBit / 8;
                DWORD nBytes = (n + 7) / 8;
                if (dwShift == 0) {
                    for (DWORD j = 0; j < nBytes; j++)
                        lpDst[j] |= apBits[i][j];
                } else {
                    // Bits are set only within the n bits of the run.
                    for (DWORD j = 0; j < nBytes; j++) {
                        lpDst[j] |= (BYTE)(apBits[i][j] >> dwShift);
                        BYTE bCarry = (BYTE)(apBits[i][j] << (8 - dwShift));
                        if (bCarry != 0)
                            lpDst[j + 1] |= bCarry;
                    }
                }
            }
            dwBit += n;
            x += n;
        }
    }
    return dwRows * dwColumns;
}

void Halftone_ScreenRow(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpRows[HALFTONE_INKS], DWORD dwColumns,
                        WORD wX, WORD wY)
{
    if ((DWORD)wX + dwColumns > 0x10000) {
        // Page columns wrap inside the row: the rectangle screen knows how.
        for (int i = 0; i < HALFTONE_INKS; i++)
            memset(alpRows[i], 0, (dwColumns + 7) / 8);
        Halftone_ScreenRect(lpHt, lpCmyk, alpRows[0], alpRows[1], alpRows[2], alpRows[3], 1, dwColumns, wX, wY);
        return;
    }
    Halftone_EnsureKind(lpHt, FALSE);
    InkRow aRows[HALFTONE_INKS];
    Halftone_RowOf(lpHt, wY, FALSE, FALSE, aRows);
    Screen1Row(Simd_Level(lpHt->dwSimdCap), lpCmyk, dwColumns, wX, aRows, alpRows);
}

BOOL Halftone_ScreenBand1Bit(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpPlanes[HALFTONE_INKS],
                             DWORD dwWidth, DWORD dwRows, DWORD dwRowBytes, WORD wFirstRow)
{
    Halftone_EnsureKind(lpHt, FALSE);
    if (dwWidth > 0x10000 || (dwWidth + 7) / 8 > dwRowBytes)
        return FALSE;
    DWORD dwLevel = Simd_Level(lpHt->dwSimdCap);
    InkRow aRows[HALFTONE_INKS];
    for (DWORD r = 0; r < dwRows; r++) {
        Halftone_RowOf(lpHt, (WORD)(wFirstRow + r), FALSE, FALSE, aRows);
        BYTE *apOut[HALFTONE_INKS];
        for (int i = 0; i < HALFTONE_INKS; i++)
            apOut[i] = alpPlanes[i] + (SIZE_T)r * dwRowBytes;
        Screen1Row(dwLevel, lpCmyk + (SIZE_T)4 * r * dwWidth, dwWidth, 0, aRows, apOut);
    }
    return TRUE;
}

BOOL Halftone_ScreenBand2Bit(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpPlanes[HALFTONE_INKS],
                             DWORD dwWidth, DWORD dwRows, DWORD dwRowBytes, WORD wFirstRow)
{
    if (dwWidth > 0x10000 || (dwWidth + 3) / 4 > dwRowBytes || !Halftone_EnsureKind(lpHt, TRUE)) {
        Trace("***HALFTONE: no two-bit thresholds***\n");
        for (int i = 0; i < HALFTONE_INKS; i++)
            memset(alpPlanes[i], 0, (SIZE_T)dwRows * dwRowBytes);
        return FALSE;
    }
    // The screen writes the bytes of the band's width; the rest of each row is cleared.
    DWORD cbUsed = (dwWidth + 3) / 4;
    if (cbUsed < dwRowBytes) {
        for (int i = 0; i < HALFTONE_INKS; i++)
            for (DWORD r = 0; r < dwRows; r++)
                memset(alpPlanes[i] + (SIZE_T)r * dwRowBytes + cbUsed, 0, dwRowBytes - cbUsed);
    }
    DWORD dwLevel = Simd_Level(lpHt->dwSimdCap);
    InkRow aRows[HALFTONE_INKS];
    for (DWORD r = 0; r < dwRows; r++) {
        Halftone_RowOf(lpHt, (WORD)(wFirstRow + r), TRUE, dwLevel >= SIMD_AVX512_VBMI, aRows);
        BYTE *apOut[HALFTONE_INKS];
        for (int i = 0; i < HALFTONE_INKS; i++)
            apOut[i] = alpPlanes[i] + (SIZE_T)r * dwRowBytes;
        Screen2Row(dwLevel, lpCmyk + (SIZE_T)4 * r * dwWidth, dwWidth, 0, aRows, apOut);
    }
    return TRUE;
}
