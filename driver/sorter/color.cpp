// Colour set-up, the colour library binding and the converter family.

#include "color.h"

#include <cstring>

#include "halftone.h"
#include "trace.h"
#include "util.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COLOR_AVX2 1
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

// The luma tables as arithmetic, for wide code: R[i] = 76 i + floor(4 i / 5)
// + uR(i), G[i] = 151 i + floor(i / 25) + uG(i), B[i] = 28 i + floor(4 i / 25)
// + uB(i), where each u is the rounding unit (0 or 1), kept as 256-bit masks.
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

static_assert(kLuma.r[3] == 230 && kLuma.g[3] == 453 && kLuma.b[3] == 85, "luma tables");
static_assert(kLuma.r[255] == 19584 && kLuma.g[255] == 38515 && kLuma.b[255] == 7181, "luma tables");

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

// ---- state ----------------------------------------------------------------------------------

ColorState *Color_CreateState(LPCSTR pszDriverDir, WORD wMonoBrightnessSwitch, BOOL bColorMatching)
{
    ColorState *lpColor = (ColorState *)LocalAlloc(LPTR, sizeof(ColorState));
    if (lpColor == NULL) {
        Trace("Can't allocate memory : %d in Color_CreateState\n", (int)sizeof(ColorState));
        return NULL;
    }
    size_t cch = pszDriverDir != NULL ? strlen(pszDriverDir) : 0;
    if (cch >= sizeof(lpColor->szDriverDir))
        cch = 0; // an unusable directory: no library, no profiles
    memcpy(lpColor->szDriverDir, pszDriverDir, cch);
    lpColor->szDriverDir[cch] = '\0';
    lpColor->wMonoBrightnessSwitch = wMonoBrightnessSwitch;
    lpColor->bColorMatching = bColorMatching;
    lpColor->oneConverter = Color_OneFormula;
    lpColor->runConverter = Color_RunFormulaAdjust;
    return lpColor;
}

void Color_FreeState(ColorState **plpColor)
{
    ColorState *lpColor = *plpColor;
    if (lpColor == NULL)
        return;
    Color_FreeAdjust(&lpColor->adjust);
    Color_ReleaseCms(lpColor);
    LocalFree(lpColor);
    *plpColor = NULL;
}

// ---- library binding ---------------------------------------------------------------------------

template <typename T> static T Color_Proc(HMODULE hModule, LPCSTR pszName)
{
    FARPROC pfn = GetProcAddress(hModule, pszName);
    return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(pfn));
}

HMODULE Color_LoadLibrary(ColorState *lpColor)
{
    CHAR szPath[COLOR_LIBRARY_PATH_MAX + 1];
    size_t cchDir = strlen(lpColor->szDriverDir);
    if (cchDir == 0 || cchDir + 1 + strlen(COLOR_LIBRARY_FILE) > COLOR_LIBRARY_PATH_MAX) {
        Trace("COLOR: no path for the colour library\n");
        return NULL;
    }
    memcpy(szPath, lpColor->szDriverDir, cchDir);
    szPath[cchDir] = '\\';
    strcpy(szPath + cchDir + 1, COLOR_LIBRARY_FILE);
    WCHAR wszPath[COLOR_LIBRARY_PATH_MAX + 1];
    if (Util_AnsiToWide(wszPath, szPath, COLOR_LIBRARY_PATH_MAX + 1) == NULL)
        return NULL;
    HMODULE hModule = LoadLibraryW(wszPath);
    if (hModule == NULL) {
        Trace("COLOR: LoadLibrary '%s' failed\n", szPath);
        return NULL;
    }
    CmsEntryPoints cms;
    cms.Construct = Color_Proc<PFN_CMW_Construct>(hModule, "_CMW_Construct@0");
    cms.ConstructProfile = Color_Proc<PFN_CMW_ConstructProfile>(hModule, "_CMW_ConstructProfile@8");
    cms.ConstructTransform = Color_Proc<PFN_CMW_ConstructTransform>(hModule, "_CMW_ConstructTransform@16");
    cms.DestructTransform = Color_Proc<PFN_CMW_DestructTransform>(hModule, "_CMW_DestructTransform@8");
    cms.DestructProfile = Color_Proc<PFN_CMW_DestructProfile>(hModule, "_CMW_DestructProfile@8");
    cms.Delete = Color_Proc<PFN_CMW_Delete>(hModule, "_CMW_Delete@4");
    cms.Destruct = Color_Proc<PFN_CMW_Destruct>(hModule, "_CMW_Destruct@4");
    cms.TranslateRGBs = Color_Proc<PFN_CMW_TranslateRGBs>(hModule, "_CMW_TranslateRGBs@32");
    cms.Translate = Color_Proc<PFN_CMW_Translate>(hModule, "_CMW_Translate@12");
    cms.ConstructProfileSelectRender =
        Color_Proc<PFN_CMW_ConstructProfile_SelectRender>(hModule, "_CMW_ConstructProfile_SelectRender@12");
    if (cms.Construct == NULL || cms.ConstructProfile == NULL || cms.ConstructTransform == NULL ||
        cms.DestructTransform == NULL || cms.DestructProfile == NULL || cms.Delete == NULL ||
        cms.Destruct == NULL || cms.TranslateRGBs == NULL || cms.Translate == NULL ||
        cms.ConstructProfileSelectRender == NULL) {
        Trace("COLOR: '%s' lacks an entry point\n", szPath);
        FreeLibrary(hModule);
        return NULL;
    }
    lpColor->cmsEntryPoints = cms;
    lpColor->cmsLibrary = hModule;
    return hModule;
}

WORD Color_EffectiveMethod(const ColorState *lpColor, WORD wMethod)
{
    if (wMethod == COLOR_METHOD_LIBRARY && lpColor->cmsLibrary == NULL)
        return COLOR_METHOD_FORMULA;
    return wMethod;
}

// ---- set-up -------------------------------------------------------------------------------------

LPCSTR Color_OutputProfileName(WORD wColorMode, WORD wMediaType)
{
    if (wColorMode == 3)
        return COLOR_PROFILE_CMY;
    if (wMediaType == 8)
        return COLOR_PROFILE_TRANS;
    if (wMediaType == 10)
        return COLOR_PROFILE_COATED;
    return COLOR_PROFILE_PLAIN;
}

void Color_ReleaseCms(ColorState *lpColor)
{
    const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
    if (lpColor->cmsLibrary != NULL && lpColor->cmsContext != NULL) {
        HANDLE hCtx = lpColor->cmsContext;
        if (lpColor->oneTransform != NULL)
            cms.DestructTransform(hCtx, lpColor->oneTransform);
        if (lpColor->oneProfile != NULL)
            cms.DestructProfile(hCtx, lpColor->oneProfile);
        if (lpColor->runTransform != NULL)
            cms.DestructTransform(hCtx, lpColor->runTransform);
        if (lpColor->runProfile != NULL)
            cms.DestructProfile(hCtx, lpColor->runProfile);
        if (lpColor->outProfile != NULL)
            cms.DestructProfile(hCtx, lpColor->outProfile);
        cms.Delete(hCtx);
        cms.Destruct(hCtx);
    }
    lpColor->cmsContext = NULL;
    lpColor->outProfile = NULL;
    lpColor->oneProfile = NULL;
    lpColor->oneTransform = NULL;
    lpColor->runProfile = NULL;
    lpColor->runTransform = NULL;
}

// "<driver directory>\<name>"; FALSE when it does not fit.
static BOOL Color_ProfilePath(const ColorState *lpColor, LPCSTR pszName, LPSTR pszOut)
{
    size_t cchDir = strlen(lpColor->szDriverDir), cchName = strlen(pszName);
    if (cchDir == 0 || cchDir + 1 + cchName + 1 > COLOR_PROFILE_PATH_SIZE)
        return FALSE;
    memcpy(pszOut, lpColor->szDriverDir, cchDir);
    pszOut[cchDir] = '\\';
    memcpy(pszOut + cchDir + 1, pszName, cchName + 1);
    return TRUE;
}

// Common part of both library set-ups: the earlier objects destroyed, the
// paths built and the context made. FALSE when there is nothing to build.
static BOOL Color_BeginCms(ColorState *lpColor, const PageInfo *lpPage, LPSTR pszInput, LPSTR pszOutput)
{
    Color_ReleaseCms(lpColor);
    if (lpColor->cmsLibrary == NULL)
        return FALSE;
    if (!Color_ProfilePath(lpColor, COLOR_INPUT_PROFILE, pszInput) ||
        !Color_ProfilePath(lpColor, Color_OutputProfileName(lpPage->wColorMode, lpPage->wMediaType), pszOutput)) {
        Trace("COLOR: profile path does not fit\n");
        return FALSE;
    }
    lpColor->cmsContext = lpColor->cmsEntryPoints.Construct();
    return lpColor->cmsContext != NULL;
}

BOOL Color_SetupCms(ColorState *lpColor, const PageInfo *lpPage)
{
    // The library keeps no files of its own, so no work directory is made.
    CHAR szInput[COLOR_PROFILE_PATH_SIZE], szOutput[COLOR_PROFILE_PATH_SIZE];
    if (Color_BeginCms(lpColor, lpPage, szInput, szOutput)) {
        const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
        HANDLE hCtx = lpColor->cmsContext;
        WORD wIntent = lpPage->wRenderIntent;
        if (wIntent == COLOR_INTENT_PERCEPTUAL) {
            lpColor->runProfile = cms.ConstructProfileSelectRender(hCtx, szInput, COLOR_INTENT_PERCEPTUAL);
            lpColor->oneProfile = cms.ConstructProfileSelectRender(
                hCtx, szInput, lpPage->dwGraphicsIntent != 0 ? COLOR_INTENT_PERCEPTUAL : COLOR_INTENT_SATURATION);
        } else {
            DWORD dwIntent = wIntent <= COLOR_INTENT_ABSOLUTE ? wIntent : COLOR_INTENT_SATURATION;
            lpColor->oneProfile = cms.ConstructProfileSelectRender(hCtx, szInput, dwIntent);
            lpColor->runProfile = cms.ConstructProfileSelectRender(hCtx, szInput, dwIntent);
        }
        lpColor->outProfile = cms.ConstructProfile(hCtx, szOutput);
        if (lpColor->oneProfile != NULL && lpColor->outProfile != NULL)
            lpColor->oneTransform = cms.ConstructTransform(hCtx, lpColor->oneProfile, lpColor->outProfile, 0);
        if (lpColor->runProfile != NULL && lpColor->outProfile != NULL)
            lpColor->runTransform = cms.ConstructTransform(hCtx, lpColor->runProfile, lpColor->outProfile, 0);
    }
    lpColor->oneConverter = Color_OneCms;
    lpColor->runConverter = Color_RunCmsAdjust;
    lpColor->bCmsSetUp = TRUE;
    lpColor->bPhotoEnhance = FALSE;
    return TRUE;
}

BOOL Color_SetupPhotoCms(ColorState *lpColor, const PageInfo *lpPage)
{
    CHAR szInput[COLOR_PROFILE_PATH_SIZE], szOutput[COLOR_PROFILE_PATH_SIZE];
    if (Color_BeginCms(lpColor, lpPage, szInput, szOutput)) {
        const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
        HANDLE hCtx = lpColor->cmsContext;
        WORD wIntent = lpPage->wRenderIntent;
        DWORD dwIntent = wIntent <= COLOR_INTENT_SATURATION ? wIntent : COLOR_INTENT_ABSOLUTE;
        lpColor->runProfile = cms.ConstructProfileSelectRender(hCtx, szInput, dwIntent);
        lpColor->outProfile = cms.ConstructProfile(hCtx, szOutput);
        if (lpColor->runProfile != NULL && lpColor->outProfile != NULL)
            lpColor->runTransform = cms.ConstructTransform(hCtx, lpColor->runProfile, lpColor->outProfile, 0);
    }
    lpColor->oneConverter = Color_OneCms;
    lpColor->runConverter = Color_RunCmsAdjust;
    lpColor->bCmsSetUp = TRUE;
    lpColor->bPhotoEnhance = TRUE;
    return TRUE;
}

BOOL Color_SetupPage(ColorState *lpColor, HalftoneState *lpHt, PageInfo *lpPage)
{
    lpColor->lpPage = lpPage;
    lpColor->bCmsSetUp = FALSE;
    lpColor->bPhotoEnhance = FALSE;
    Color_ResetAdjust(&lpColor->adjust);
    if (lpPage->wPageColor == PAGECOLOR_MONO)
        lpPage->wBrightness = lpColor->wMonoBrightnessSwitch == 1 ? lpPage->wMonoBrightness : ADJUST_NEUTRAL;
    Color_BuildAdjustTables(&lpColor->adjust, lpPage->wRedGain, lpPage->wGreenGain, lpPage->wBlueGain,
                            (SHORT)lpPage->wBrightness, (SHORT)lpPage->wContrast);
    Color_VividCacheControl(&lpColor->adjust, 1, (SHORT)lpPage->wVividness);
    lpColor->oneConverter = Color_OneFormula;
    lpColor->runConverter = Color_RunFormulaAdjust;

    WORD wMethod = Color_EffectiveMethod(lpColor, lpPage->wColorMethod);
    lpHt->wPageType = lpPage->wHalftoneType;
    if (lpPage->wRenderMode == RENDERMODE_HOST2BIT) {
        if (Halftone_Load(lpHt, lpColor->szDriverDir, HALFTONE_PHOTO, lpPage->wXResolution, lpPage->wMediaType,
                          lpPage->wPageColor) &&
            wMethod == COLOR_METHOD_LIBRARY)
            Color_SetupPhotoCms(lpColor, lpPage);
    } else {
        if (Halftone_Load(lpHt, lpColor->szDriverDir, lpPage->wHalftoneType, lpPage->wXResolution,
                          lpPage->wMediaType, lpPage->wPageColor) &&
            wMethod == COLOR_METHOD_LIBRARY)
            Color_SetupCms(lpColor, lpPage);
    }
    memcpy(lpColor->colorKey, (const BYTE *)lpPage + PAGEINFO_COLORKEY_OFFSET, PAGEINFO_COLORKEY_SIZE);
    return TRUE;
}

// ---- converter choice --------------------------------------------------------------------------------

void Color_SelectRunConverter(ColorState *lpColor, BYTE bImageType, BYTE bCurrentRop)
{
    const PageInfo *lpPage = lpColor->lpPage;
    BOOL bAdjusted = Color_IsAdjusted(&lpColor->adjust);
    WORD wRenderMode = lpPage != NULL ? lpPage->wRenderMode : RENDERMODE_PRINTER;
    if (wRenderMode == RENDERMODE_PRINTER && bImageType == 2 &&
        (bCurrentRop == 0xE2 || bCurrentRop == 0xB8 || bCurrentRop == 0x88 || bCurrentRop == 0x66 ||
         bCurrentRop == 0xEE)) {
        lpColor->runConverter = bAdjusted ? Color_RunKeepGreyAdjust : Color_RunKeepGrey;
        return;
    }
    WORD wMethod = lpPage != NULL ? lpPage->wColorMethod : COLOR_METHOD_FORMULA;
    wMethod = lpColor->bColorMatching ? Color_EffectiveMethod(lpColor, wMethod) : COLOR_METHOD_FORMULA;
    if (wMethod == COLOR_METHOD_FORMULA)
        lpColor->runConverter = bAdjusted ? Color_RunFormulaAdjust : Color_RunFormula;
    else if (wMethod == COLOR_METHOD_LIBRARY)
        lpColor->runConverter = bAdjusted ? Color_RunCmsAdjust : Color_RunCms;
    else
        lpColor->runConverter = Color_RunFormula;
}

BOOL Color_ConvertRun(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return lpColor->runConverter(lpColor, lpIn, lpOut, wWidth, wRows);
}

void Color_ConvertOne(ColorState *lpColor, DWORD *lpdwColor)
{
    lpColor->oneConverter(lpColor, lpdwColor);
}

// ---- conversion kernels -----------------------------------------------------------------------------

namespace {

inline BOOL IsColorPage(const ColorState *lpColor)
{
    return lpColor->lpPage != NULL && lpColor->lpPage->wPageColor == PAGECOLOR_COLOR;
}

// (c, m, y, k) from an RGB pixel: full black removal, or, for keep-grey,
// removal only from colours whose channels are pairwise different.
inline DWORD FormulaPixel(DWORD r, DWORD g, DWORD b, BOOL bKeepGrey)
{
    DWORD c = 255 - r, m = 255 - g, y = 255 - b;
    DWORD k = c < m ? c : m;
    if (y < k)
        k = y;
    if (bKeepGrey && (r == g || g == b || r == b))
        return c | m << 8 | y << 16 | k << 24;
    return (c - k) | (m - k) << 8 | (y - k) << 16 | k << 24;
}

inline void StorePixel(BYTE *lpOut, DWORD dwValue)
{
    memcpy(lpOut, &dwValue, 4);
}

#if defined(COLOR_AVX2)
// The formula on eight pixels a step, for processors with AVX2; returns the
// pixels done.
__attribute__((target("avx2"))) SIZE_T FormulaRowAvx2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bKeepGrey)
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

// Mono branch on sixteen pixels a step (vividness off). lpInk: the ink of
// each grey, or NULL for the identity tone curve (ink = 255 - grey).
__attribute__((target("avx2"))) SIZE_T MonoRowAvx2(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, const DWORD *lpInk)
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
            for (int j = 0; j < 16; j++)
                memcpy(lpOut + 4 * (i + j), &lpInk[adwGrey[j]], 4);
        }
    }
    return i;
}

inline bool HasAvx2()
{
    return __builtin_cpu_supports("avx2");
}
#endif

// Formula over n RGBx pixels (the fourth byte is ignored).
void FormulaRow(const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bKeepGrey)
{
    SIZE_T i = 0;
#if defined(COLOR_AVX2)
    if (HasAvx2())
        i = FormulaRowAvx2(lpIn, lpOut, n, bKeepGrey);
#endif
#if defined(__SSE2__)
    const __m128i vOnes = _mm_set1_epi8((char)0xFF);
    const __m128i vLow = _mm_set1_epi32(0xFF);
    const __m128i vRgb = _mm_set1_epi32(0x00FFFFFF);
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
#endif
    for (; i < n; i++)
        StorePixel(lpOut + 4 * i, FormulaPixel(lpIn[4 * i], lpIn[4 * i + 1], lpIn[4 * i + 2], bKeepGrey));
}

// Length of the run of pixels from lpIn on that equal dwRgb (fourth byte
// ignored), counted in steps of four, at most n.
inline SIZE_T RunOfSame(const BYTE *lpIn, SIZE_T n, DWORD dwRgb)
{
    SIZE_T i = 0;
#if defined(__SSE2__)
    const __m128i vMask = _mm_set1_epi32(0x00FFFFFF), vRgb = _mm_set1_epi32((int)dwRgb);
    while (i + 4 <= n &&
           _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i *)(lpIn + 4 * i)), vMask),
                                             vRgb)) == 0xFFFF)
        i += 4;
#endif
    return i;
}

inline void FillPixels(BYTE *lpOut, SIZE_T n, DWORD dwValue)
{
    for (SIZE_T i = 0; i < n; i++)
        memcpy(lpOut + 4 * i, &dwValue, 4);
}

// Vividness (while on) and, on colour pages, the channel tables, from
// 4-byte pixels into pixels of cbOut bytes (4: R, G, B, 0; 3: packed
// triplets, which may overwrite the input as it is read). A pixel equal to
// the one before takes its result again.
void AdjustRow(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bTables, int cbOut)
{
    AdjustState *lpAdj = &lpColor->adjust;
    BOOL bVivid = lpAdj->vividOffset != 0;
    const BYTE *lpR = lpAdj->redTable, *lpG = lpAdj->greenTable, *lpB = lpAdj->blueTable;
    DWORD dwLastIn = 0xFFFFFFFF, dwLastOut = 0;
    for (SIZE_T i = 0; i < n; i++) {
        DWORD dwIn;
        memcpy(&dwIn, lpIn + 4 * i, 4);
        dwIn &= 0x00FFFFFF;
        if (dwIn == dwLastIn && cbOut == 4) {
            SIZE_T nRun = 1 + RunOfSame(lpIn + 4 * (i + 1), n - i - 1, dwLastIn);
            FillPixels(lpOut + 4 * i, nRun, dwLastOut);
            i += nRun - 1;
            continue;
        }
        if (dwIn != dwLastIn) {
            DWORD r = dwIn & 0xFF, g = (dwIn >> 8) & 0xFF, b = dwIn >> 16;
            if (bVivid) {
                BYTE vr = (BYTE)r, vg = (BYTE)g, vb = (BYTE)b;
                Color_VividLookup(lpAdj, &vr, &vg, &vb);
                r = vr, g = vg, b = vb;
            }
            if (bTables) {
                r = lpR[r];
                g = lpG[g];
                b = lpB[b];
            }
            dwLastIn = dwIn;
            dwLastOut = r | (DWORD)g << 8 | (DWORD)b << 16;
        }
        if (cbOut == 4) {
            memcpy(lpOut + 4 * i, &dwLastOut, 4);
        } else {
            BYTE *p = lpOut + 3 * i;
            p[0] = (BYTE)dwLastOut;
            p[1] = (BYTE)(dwLastOut >> 8);
            p[2] = (BYTE)(dwLastOut >> 16);
        }
    }
}

// Mono branch: grey through the luma tables and the tone curve, in all four
// inks. A pixel equal to the one before takes its result again.
void MonoRow(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bVivid)
{
    AdjustState *lpAdj = &lpColor->adjust;
    DWORD adwInk[256]; // (255 - tone) in all four bytes, by grey
    for (int i = 0; i < 256; i++)
        adwInk[i] = (255u - lpAdj->toneCurve[i]) * 0x01010101u;
    bVivid = bVivid && lpAdj->vividOffset != 0;
    SIZE_T i = 0;
#if defined(COLOR_AVX2)
    if (!bVivid && n >= 16 && HasAvx2()) {
        BOOL bIdentity = TRUE;
        for (int v = 0; v < 256 && bIdentity; v++)
            bIdentity = lpAdj->toneCurve[v] == v;
        i = MonoRowAvx2(lpIn, lpOut, n, bIdentity ? NULL : adwInk);
    }
#endif
    DWORD dwLastIn = 0xFFFFFFFF, dwLastOut = 0;
    for (; i < n; i++) {
        DWORD dwIn;
        memcpy(&dwIn, lpIn + 4 * i, 4);
        dwIn &= 0x00FFFFFF;
        if (dwIn == dwLastIn) {
            SIZE_T nRun = 1 + RunOfSame(lpIn + 4 * (i + 1), n - i - 1, dwLastIn);
            FillPixels(lpOut + 4 * i, nRun, dwLastOut);
            i += nRun - 1;
            continue;
        }
        {
            DWORD r = dwIn & 0xFF, g = (dwIn >> 8) & 0xFF, b = dwIn >> 16;
            if (bVivid) {
                BYTE vr = (BYTE)r, vg = (BYTE)g, vb = (BYTE)b;
                Color_VividLookup(lpAdj, &vr, &vg, &vb);
                r = vr, g = vg, b = vb;
            }
            dwLastIn = dwIn;
            dwLastOut = adwInk[(DWORD)(g_awLumaRed[r] + g_awLumaGreen[g] + g_awLumaBlue[b]) >> 8];
        }
        memcpy(lpOut + 4 * i, &dwLastOut, 4);
    }
}

const SIZE_T kChunk = 1024; // pixels adjusted and converted together

// A formula member: adjustment step (or none), then the formula.
BOOL RunFormulaMember(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bAdjust, BOOL bKeepGrey)
{
    if (!IsColorPage(lpColor)) {
        MonoRow(lpColor, lpIn, lpOut, n, bAdjust);
        return TRUE;
    }
    if (!bAdjust) {
        FormulaRow(lpIn, lpOut, n, bKeepGrey);
        return TRUE;
    }
    SIZE_T i = 0;
    for (; i < n; i += kChunk) {
        SIZE_T m = n - i < kChunk ? n - i : kChunk;
        AdjustRow(lpColor, lpIn + 4 * i, lpOut + 4 * i, m, TRUE, 4);
        FormulaRow(lpOut + 4 * i, lpOut + 4 * i, m, bKeepGrey);
    }
    return TRUE;
}

// Formula over packed R, G, B triplets (a row the library failed on).
void FormulaPackedRow(const BYTE *lpIn, BYTE *lpOut, SIZE_T n)
{
    for (SIZE_T i = 0; i < n; i++)
        StorePixel(lpOut + 4 * i, FormulaPixel(lpIn[3 * i], lpIn[3 * i + 1], lpIn[3 * i + 2], FALSE));
}

BOOL RunCmsMember(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows, BOOL bAdjust)
{
    SIZE_T n = (SIZE_T)wWidth * wRows;
    if (!IsColorPage(lpColor)) {
        MonoRow(lpColor, lpIn, lpOut, n, bAdjust);
        return TRUE;
    }
    // Without a transform (library not bound, a profile missing, a set-up
    // that built none) the pixels go by formula.
    if (lpColor->cmsLibrary == NULL || lpColor->runTransform == NULL)
        return RunFormulaMember(lpColor, lpIn, lpOut, n, bAdjust, FALSE);
    const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
    SIZE_T cbRow = (SIZE_T)wWidth * 4;
    for (WORD r = 0; r < wRows; r++) {
        BYTE *lpRow = lpIn + r * cbRow, *lpOutRow = lpOut + r * cbRow;
        AdjustRow(lpColor, lpRow, lpRow, wWidth, bAdjust, 3);
        if (!cms.TranslateRGBs(lpColor->cmsContext, lpColor->runTransform, lpRow, wWidth, 1, 0, lpOutRow,
                               CMW_FORMAT_CMYK)) {
            Trace("COLOR: TranslateRGBs failed at row %u\n", r);
            FormulaPackedRow(lpRow, lpOutRow, wWidth);
            RunFormulaMember(lpColor, lpRow + cbRow, lpOutRow + cbRow, (SIZE_T)wWidth * (wRows - r - 1), bAdjust,
                             FALSE);
            return FALSE;
        }
    }
    return TRUE;
}

// Single colour: vividness, then tables (colour) or grey (mono).
BOOL OneAdjust(ColorState *lpColor, DWORD dwColor, BYTE *pr, BYTE *pg, BYTE *pb, DWORD *lpdwMono)
{
    BYTE r = (BYTE)dwColor, g = (BYTE)(dwColor >> 8), b = (BYTE)(dwColor >> 16);
    AdjustState *lpAdj = &lpColor->adjust;
    if (lpAdj->vividOffset != 0)
        Color_VividLookup(lpAdj, &r, &g, &b);
    if (!IsColorPage(lpColor)) {
        DWORD grey = (DWORD)(g_awLumaRed[r] + g_awLumaGreen[g] + g_awLumaBlue[b]) >> 8;
        *lpdwMono = (255u - lpAdj->toneCurve[grey]) * 0x01010101u;
        return FALSE;
    }
    *pr = lpAdj->redTable[r];
    *pg = lpAdj->greenTable[g];
    *pb = lpAdj->blueTable[b];
    return TRUE;
}

DWORD OneFormulaOf(const ColorState *lpColor, BYTE r, BYTE g, BYTE b)
{
    DWORD c = 255u - r, m = 255u - g, y = 255u - b;
    if (lpColor->lpPage != NULL && lpColor->lpPage->wColorMode == 3) {
        DWORD k = c < m ? c : m;
        if (y < k)
            k = y;
        return c | m << 8 | y << 16 | k << 24;
    }
    return FormulaPixel(r, g, b, FALSE);
}

} // namespace

BOOL Color_RunFormulaAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunFormulaMember(lpColor, lpIn, lpOut, (SIZE_T)wWidth * wRows, TRUE, FALSE);
}

BOOL Color_RunFormula(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunFormulaMember(lpColor, lpIn, lpOut, (SIZE_T)wWidth * wRows, FALSE, FALSE);
}

BOOL Color_RunKeepGreyAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunFormulaMember(lpColor, lpIn, lpOut, (SIZE_T)wWidth * wRows, TRUE, TRUE);
}

BOOL Color_RunKeepGrey(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunFormulaMember(lpColor, lpIn, lpOut, (SIZE_T)wWidth * wRows, FALSE, TRUE);
}

BOOL Color_RunCmsAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunCmsMember(lpColor, lpIn, lpOut, wWidth, wRows, TRUE);
}

BOOL Color_RunCms(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows)
{
    return RunCmsMember(lpColor, lpIn, lpOut, wWidth, wRows, FALSE);
}

void Color_OneFormula(ColorState *lpColor, DWORD *lpdwColor)
{
    BYTE r, g, b;
    DWORD dwMono;
    if (!OneAdjust(lpColor, *lpdwColor, &r, &g, &b, &dwMono)) {
        *lpdwColor = dwMono;
        return;
    }
    *lpdwColor = OneFormulaOf(lpColor, r, g, b);
}

void Color_OneCms(ColorState *lpColor, DWORD *lpdwColor)
{
    BYTE r, g, b;
    DWORD dwMono;
    if (!OneAdjust(lpColor, *lpdwColor, &r, &g, &b, &dwMono)) {
        *lpdwColor = dwMono;
        return;
    }
    if (lpColor->lpPage != NULL && lpColor->lpPage->wColorMode == 6 && r == g && g == b) {
        *lpdwColor = (DWORD)(255u - r) << 24;
        return;
    }
    if (lpColor->cmsLibrary == NULL || lpColor->oneTransform == NULL) {
        *lpdwColor = OneFormulaOf(lpColor, r, g, b);
        return;
    }
    DWORD dwIn = r | g << 8 | (DWORD)b << 16, dwOut = 0;
    lpColor->cmsEntryPoints.Translate(lpColor->oneTransform, &dwIn, &dwOut);
    *lpdwColor = dwOut;
}
