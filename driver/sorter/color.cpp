// Colour set-up, the colour library binding and the converter family.

#include "color.h"

#include <cstring>

#include "color_simd.h"
#include "halftone.h"
#include "trace.h"
#include "util.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

BOOL Color_JoinPath(LPSTR pszOut, size_t cbOut, LPCSTR pszDir, LPCSTR pszName)
{
    size_t cchDir = strlen(pszDir), cchName = strlen(pszName);
    if (cchDir == 0 || cchDir + 1 + cchName + 1 > cbOut)
        return FALSE;
    memcpy(pszOut, pszDir, cchDir);
    pszOut[cchDir] = '\\';
    memcpy(pszOut + cchDir + 1, pszName, cchName + 1);
    return TRUE;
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
    if (!Color_JoinPath(szPath, sizeof(szPath), lpColor->szDriverDir, COLOR_LIBRARY_FILE)) {
        Trace("COLOR: no path for the colour library\n");
        return NULL;
    }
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

// Keeps what a library set-up makes its objects from and chooses the
// library converters.
static BOOL Color_DeferCms(ColorState *lpColor, const PageInfo *lpPage, BOOL bPhoto)
{
    lpColor->bCmsPending = TRUE;
    lpColor->wCmsIntent = lpPage->wRenderIntent;
    lpColor->wCmsColorMode = lpPage->wColorMode;
    lpColor->wCmsMedia = lpPage->wMediaType;
    lpColor->dwCmsGraphicsIntent = lpPage->dwGraphicsIntent;
    lpColor->oneConverter = Color_OneCms;
    lpColor->runConverter = Color_RunCmsAdjust;
    lpColor->bCmsSetUp = TRUE;
    lpColor->bPhotoEnhance = bPhoto;
    return TRUE;
}

BOOL Color_SetupCms(ColorState *lpColor, const PageInfo *lpPage)
{
    return Color_DeferCms(lpColor, lpPage, FALSE);
}

BOOL Color_SetupPhotoCms(ColorState *lpColor, const PageInfo *lpPage)
{
    return Color_DeferCms(lpColor, lpPage, TRUE);
}

void Color_MakeCms(ColorState *lpColor)
{
    if (!lpColor->bCmsPending)
        return;
    lpColor->bCmsPending = FALSE;
    // The earlier set-up's objects go first; then the paths and the context.
    Color_ReleaseCms(lpColor);
    if (lpColor->cmsLibrary == NULL)
        return;
    CHAR szInput[COLOR_PROFILE_PATH_SIZE], szOutput[COLOR_PROFILE_PATH_SIZE];
    if (!Color_JoinPath(szInput, sizeof(szInput), lpColor->szDriverDir, COLOR_INPUT_PROFILE) ||
        !Color_JoinPath(szOutput, sizeof(szOutput), lpColor->szDriverDir,
                        Color_OutputProfileName(lpColor->wCmsColorMode, lpColor->wCmsMedia))) {
        Trace("COLOR: profile path does not fit\n");
        return;
    }
    const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
    HANDLE hCtx = lpColor->cmsContext = cms.Construct();
    if (hCtx == NULL)
        return;
    // The library keeps no files of its own, so no work directory is made.
    WORD wIntent = lpColor->wCmsIntent;
    if (lpColor->bPhotoEnhance) {
        // Host two-bit pages convert pixel runs only: no single-colour objects.
        DWORD dwIntent = wIntent <= COLOR_INTENT_SATURATION ? wIntent : COLOR_INTENT_ABSOLUTE;
        lpColor->runProfile = cms.ConstructProfileSelectRender(hCtx, szInput, dwIntent);
        lpColor->outProfile = cms.ConstructProfile(hCtx, szOutput);
        if (lpColor->runProfile != NULL && lpColor->outProfile != NULL)
            lpColor->runTransform = cms.ConstructTransform(hCtx, lpColor->runProfile, lpColor->outProfile, 0);
        return;
    }
    if (wIntent == COLOR_INTENT_PERCEPTUAL) {
        lpColor->runProfile = cms.ConstructProfileSelectRender(hCtx, szInput, COLOR_INTENT_PERCEPTUAL);
        lpColor->oneProfile = cms.ConstructProfileSelectRender(
            hCtx, szInput, lpColor->dwCmsGraphicsIntent != 0 ? COLOR_INTENT_PERCEPTUAL : COLOR_INTENT_SATURATION);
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
    // Without its cache vividness would not be applied.
    if (!Color_VividCacheControl(&lpColor->adjust, 1, (SHORT)lpPage->wVividness))
        return FALSE;
    lpColor->oneConverter = Color_OneFormula;
    lpColor->runConverter = Color_RunFormulaAdjust;

    // Host two-bit pages take the photo set and the photo library set-up.
    BOOL bPhoto = lpPage->wRenderMode == RENDERMODE_HOST2BIT;
    WORD wMethod = Color_EffectiveMethod(lpColor, lpPage->wColorMethod);
    lpHt->wPageType = lpPage->wHalftoneType;
    BOOL bLoaded = Halftone_Load(lpHt, lpColor->szDriverDir, bPhoto ? HALFTONE_PHOTO : lpPage->wHalftoneType,
                                 lpPage->wXResolution, lpPage->wMediaType, lpPage->wPageColor);
    // Missing or damaged threshold files screen solid; thresholds that could
    // not be held in memory would print the page wrongly.
    if (lpHt->bNoMemory)
        return FALSE;
    if (bLoaded && wMethod == COLOR_METHOD_LIBRARY) {
        if (bPhoto)
            Color_SetupPhotoCms(lpColor, lpPage);
        else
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

inline void StorePixel(BYTE *lpOut, DWORD dwValue)
{
    memcpy(lpOut, &dwValue, 4);
}

inline DWORD LoadPixel(const BYTE *lpIn)
{
    DWORD dw;
    memcpy(&dw, lpIn, 4);
    return dw;
}

inline DWORD SimdLevelOf(const ColorState *lpColor)
{
    return Simd_Level(lpColor->dwSimdCap);
}

// Ink tables of the channel tables (255 minus each, red, green, blue).
// FALSE when all three are the identity, so the plain formula serves.
BOOL InkTables(const AdjustState *lpAdj, BYTE abInk[768])
{
    const BYTE *apTable[3] = {lpAdj->redTable, lpAdj->greenTable, lpAdj->blueTable};
    BOOL bIdentity = TRUE;
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < 256; i++) {
            abInk[256 * c + i] = (BYTE)(255 - apTable[c][i]);
            bIdentity = bIdentity && apTable[c][i] == i;
        }
    }
    return !bIdentity;
}

// Ink of each grey (255 minus the tone curve); FALSE for the identity curve.
BOOL ToneInk(const AdjustState *lpAdj, BYTE abInk[256])
{
    BOOL bIdentity = TRUE;
    for (int i = 0; i < 256; i++) {
        abInk[i] = (BYTE)(255 - lpAdj->toneCurve[i]);
        bIdentity = bIdentity && lpAdj->toneCurve[i] == i;
    }
    return !bIdentity;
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

// Pixels from lpIn on, at most n, that equal dwRgb (fourth byte ignored).
inline SIZE_T SameRun(const BYTE *lpIn, SIZE_T n, DWORD dwRgb)
{
    SIZE_T i = RunOfSame(lpIn, n, dwRgb);
    while (i < n && (LoadPixel(lpIn + 4 * i) & 0x00FFFFFF) == dwRgb)
        i++;
    return i;
}

inline void FillPixels(BYTE *lpOut, SIZE_T n, DWORD dwValue)
{
    SIZE_T i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32((int)dwValue);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128((__m128i *)(lpOut + 4 * i), v);
#endif
    for (; i < n; i++)
        memcpy(lpOut + 4 * i, &dwValue, 4);
}

// The colour R | G << 8 | B << 16 after vividness (while on) and, when
// asked, the channel tables.
inline DWORD AdjustedOf(ColorState *lpColor, DWORD dwRgb, BOOL bTables)
{
    AdjustState *lpAdj = &lpColor->adjust;
    DWORD r = dwRgb & 0xFF, g = (dwRgb >> 8) & 0xFF, b = (dwRgb >> 16) & 0xFF;
    if (lpAdj->vividOffset != 0) {
        BYTE vr = (BYTE)r, vg = (BYTE)g, vb = (BYTE)b;
        Color_VividLookup(lpAdj, &vr, &vg, &vb);
        r = vr, g = vg, b = vb;
    }
    if (bTables) {
        r = lpAdj->redTable[r];
        g = lpAdj->greenTable[g];
        b = lpAdj->blueTable[b];
    }
    return r | g << 8 | b << 16;
}

// Vividness (while on) and, when asked, the channel tables, from 4-byte
// pixels into pixels R, G, B, 0. A run of equal pixels takes the first one's
// result.
void AdjustRow(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bTables)
{
    for (SIZE_T i = 0; i < n;) {
        DWORD dwIn = LoadPixel(lpIn + 4 * i) & 0x00FFFFFF;
        SIZE_T nRun = 1 + SameRun(lpIn + 4 * (i + 1), n - i - 1, dwIn);
        FillPixels(lpOut + 4 * i, nRun, AdjustedOf(lpColor, dwIn, bTables));
        i += nRun;
    }
}

const SIZE_T kChunk = 1024; // pixels put through vividness and converted together

// Mono branch: grey through the luma tables and the tone curve, in all four
// inks; vividness first when asked for and on.
void MonoRow(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bVivid)
{
    AdjustState *lpAdj = &lpColor->adjust;
    BYTE abInk[256];
    const BYTE *lpInk = ToneInk(lpAdj, abInk) ? abInk : NULL;
    DWORD dwLevel = SimdLevelOf(lpColor);
    if (!bVivid || lpAdj->vividOffset == 0) {
        ColorSimd_Mono(dwLevel, lpIn, lpOut, n, lpInk);
        return;
    }
    for (SIZE_T i = 0; i < n; i += kChunk) {
        SIZE_T m = n - i < kChunk ? n - i : kChunk;
        AdjustRow(lpColor, lpIn + 4 * i, lpOut + 4 * i, m, FALSE);
        ColorSimd_Mono(dwLevel, lpOut + 4 * i, lpOut + 4 * i, m, lpInk);
    }
}

// A formula member: adjustment step (or none), then the formula.
BOOL RunFormulaMember(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bAdjust, BOOL bKeepGrey)
{
    if (!IsColorPage(lpColor)) {
        MonoRow(lpColor, lpIn, lpOut, n, bAdjust);
        return TRUE;
    }
    DWORD dwLevel = SimdLevelOf(lpColor);
    if (!bAdjust) {
        ColorSimd_Formula(dwLevel, lpIn, lpOut, n, NULL, bKeepGrey);
        return TRUE;
    }
    BYTE abInk[768];
    const BYTE *lpInk = InkTables(&lpColor->adjust, abInk) ? abInk : NULL;
    if (lpColor->adjust.vividOffset == 0) {
        ColorSimd_Formula(dwLevel, lpIn, lpOut, n, lpInk, bKeepGrey);
        return TRUE;
    }
    for (SIZE_T i = 0; i < n; i += kChunk) {
        SIZE_T m = n - i < kChunk ? n - i : kChunk;
        AdjustRow(lpColor, lpIn + 4 * i, lpOut + 4 * i, m, FALSE);
        ColorSimd_Formula(dwLevel, lpOut + 4 * i, lpOut + 4 * i, m, lpInk, bKeepGrey);
    }
    return TRUE;
}

// Colours handed to the library in one call.
const SIZE_T kDistinctMax = 1024;

// The runs of a row in order, from the map of their starts (bit x set where
// a run starts at pixel x; pixel 0 always starts one).
class RunWalker {
public:
    RunWalker(const ULONGLONG *lpStarts, SIZE_T n) : m_lpStarts(lpStarts), m_n(n), m_w(0), m_qwLeft(lpStarts[0] & ~1ull)
    {
    }
    // The start of the run after the current one (n after the last run).
    SIZE_T Next()
    {
        for (;;) {
            if (m_qwLeft != 0) {
                SIZE_T e = m_w * 64 + (SIZE_T)__builtin_ctzll(m_qwLeft);
                m_qwLeft &= m_qwLeft - 1;
                return e < m_n ? e : m_n;
            }
            if (++m_w * 64 >= m_n)
                return m_n;
            m_qwLeft = m_lpStarts[m_w];
        }
    }

private:
    const ULONGLONG *m_lpStarts;
    SIZE_T m_n, m_w;
    ULONGLONG m_qwLeft;
};

// Hands the library the colours of the runs of a row, at most kDistinctMax
// a call, each run's colour (after vividness while on and, when asked, the
// channel tables) once: the first pixel's. fnBatch(first pixel, k, run
// lengths, inks) follows each call. The inks go to lpInks, one after the
// other (bAppend), or each batch's over the last. FALSE when the library
// fails (no further call is made).
template <typename Fn>
BOOL TranslateRunBatches(ColorState *lpColor, const BYTE *lpIn, SIZE_T n, const ULONGLONG *lpStarts, BOOL bTables,
                         DWORD *lpInks, BOOL bAppend, Fn fnBatch)
{
    const CmsEntryPoints &cms = lpColor->cmsEntryPoints;
    BYTE abDistinct[3 * kDistinctMax];
    WORD awRun[kDistinctMax];
    const BOOL bVivid = lpColor->adjust.vividOffset != 0;
    RunWalker runs(lpStarts, n);
    SIZE_T x = 0;
    while (x < n) {
        const SIZE_T i = x;
        SIZE_T k = 0;
        while (x < n && k < kDistinctMax) {
            const SIZE_T e = runs.Next();
            DWORD dwRgb = LoadPixel(lpIn + 4 * x) & 0x00FFFFFF;
            if (bVivid || bTables)
                dwRgb = AdjustedOf(lpColor, dwRgb, bTables);
            memcpy(abDistinct + 3 * k, &dwRgb, 3);
            awRun[k++] = (WORD)(e - x);
            x = e;
        }
        if (!cms.TranslateRGBs(lpColor->cmsContext, lpColor->runTransform, abDistinct, (DWORD)k, 1, 0,
                               (BYTE *)lpInks, CMW_FORMAT_CMYK))
            return FALSE;
        fnBatch(i, k, awRun, lpInks);
        if (bAppend)
            lpInks += k;
    }
    return TRUE;
}

// Translates a row of n R, G, B, x pixels into C, M, Y, K pixels through the
// pixel-run transform: a run of equal pixels is handed to the library once,
// as one colour, and its answer fills the run. FALSE when the library fails.
BOOL TranslateRow(ColorState *lpColor, const BYTE *lpIn, BYTE *lpOut, SIZE_T n, BOOL bTables)
{
    DWORD adwInks[kDistinctMax];
    ULONGLONG aqwStarts[0x10000 / 64];
    ColorSimd_RunStarts(SimdLevelOf(lpColor), lpIn, n, aqwStarts);
    // Each batch's inks are spread over its runs before the next call
    // reuses the buffer.
    auto fnFill = [&](SIZE_T i, SIZE_T k, const WORD *lpRun, DWORD *lpInks) {
        BYTE *lpDst = lpOut + 4 * i;
        for (SIZE_T m = 0; m < k; m++) {
            if (lpRun[m] == 1) {
                memcpy(lpDst, &lpInks[m], 4);
                lpDst += 4;
            } else {
                FillPixels(lpDst, lpRun[m], lpInks[m]);
                lpDst += 4 * (SIZE_T)lpRun[m];
            }
        }
    };
    return TranslateRunBatches(lpColor, lpIn, n, aqwStarts, bTables, adwInks, FALSE, fnFill);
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
    Color_MakeCms(lpColor);
    if (lpColor->cmsLibrary == NULL || lpColor->runTransform == NULL)
        return RunFormulaMember(lpColor, lpIn, lpOut, n, bAdjust, FALSE);
    SIZE_T cbRow = (SIZE_T)wWidth * 4;
    for (WORD r = 0; r < wRows; r++) {
        // A row the library fails on, and every row after it, goes by formula.
        if (!TranslateRow(lpColor, lpIn + r * cbRow, lpOut + r * cbRow, wWidth, bAdjust)) {
            Trace("COLOR: TranslateRGBs failed at row %u\n", r);
            RunFormulaMember(lpColor, lpIn + r * cbRow, lpOut + r * cbRow, (SIZE_T)wWidth * (wRows - r), bAdjust,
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
    return ColorSimd_FormulaOfInks(c, m, y, FALSE);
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
    Color_MakeCms(lpColor);
    if (lpColor->cmsLibrary == NULL || lpColor->oneTransform == NULL) {
        *lpdwColor = OneFormulaOf(lpColor, r, g, b);
        return;
    }
    DWORD dwIn = r | g << 8 | (DWORD)b << 16, dwOut = 0;
    lpColor->cmsEntryPoints.Translate(lpColor->oneTransform, &dwIn, &dwOut);
    *lpdwColor = dwOut;
}

DWORD Color_PlainFormulaLevel(const ColorState *lpColor)
{
    if (lpColor->runConverter != Color_RunFormula || !IsColorPage(lpColor))
        return 0;
    return SimdLevelOf(lpColor);
}

RunConverterFn Color_RunFallback(const ColorState *lpColor)
{
    if (lpColor->runConverter == Color_RunCmsAdjust)
        return Color_RunFormulaAdjust;
    if (lpColor->runConverter == Color_RunCms)
        return Color_RunFormula;
    return lpColor->runConverter;
}

BOOL Color_TranslatesRuns(ColorState *lpColor)
{
    if (lpColor->runConverter != Color_RunCms && lpColor->runConverter != Color_RunCmsAdjust)
        return FALSE;
    if (!IsColorPage(lpColor))
        return FALSE;
    Color_MakeCms(lpColor);
    return lpColor->cmsLibrary != NULL && lpColor->runTransform != NULL;
}

BOOL Color_RunInks(ColorState *lpColor, const BYTE *lpIn, SIZE_T n, ULONGLONG *lpStarts, DWORD *lpInks)
{
    ColorSimd_RunStarts(SimdLevelOf(lpColor), lpIn, n, lpStarts);
    return TranslateRunBatches(lpColor, lpIn, n, lpStarts, lpColor->runConverter == Color_RunCmsAdjust, lpInks, TRUE,
                               [](SIZE_T, SIZE_T, const WORD *, const DWORD *) {});
}

void Color_FillRuns(const ULONGLONG *lpStarts, const DWORD *lpInks, SIZE_T from, SIZE_T to, BYTE *lpOut)
{
    if (from >= to)
        return;
    // The run of pixel from: the starts up to it, itself included, less one.
    SIZE_T r = 0;
    for (SIZE_T w = 0; w < from / 64; w++)
        r += (SIZE_T)__builtin_popcountll(lpStarts[w]);
    r += (SIZE_T)__builtin_popcountll(lpStarts[from / 64] & ((2ull << (from % 64)) - 1));
    r -= 1;
    for (SIZE_T x = from; x < to; x++) {
        if (x > from && (lpStarts[x / 64] >> (x % 64) & 1))
            r++;
        StorePixel(lpOut + 4 * (x - from), lpInks[r]);
    }
}
