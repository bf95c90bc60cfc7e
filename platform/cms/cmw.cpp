// TQCMMN2.dll: the colour-management library that the driver binds at run
// time, built on Little CMS. Ten entry points: a context, ICC profiles read
// from Windows paths (an input profile carries the rendering intent it was
// opened with), transforms from an RGB input profile to a CMYK output
// profile, and translation of single colours and of rows.
//
// The driver looks the entry points up by their stdcall names
// ("_CMW_Construct@0", ...); the platform's GetProcAddress finds them under
// the plain names exported here.
//
// Every transform remembers the colours it has translated (a small hashed
// table), so pages of few colours cost a look-up per pixel; rows that are
// mostly new colours go straight through Little CMS.

#include <windows.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#define CMW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const DWORD kContextMagic = 0x43574D43;   // "CMWC"
const DWORD kProfileMagic = 0x50574D43;   // "CMWP"
const DWORD kTransformMagic = 0x54574D43; // "CMWT"
const DWORD kFormatCmyk = 2;              // rows out as 4-byte C, M, Y, K
const LONG kMaxProfileSize = 16 * 1024 * 1024;

const unsigned kCacheBits = 16;
const unsigned kCacheSlots = 1u << kCacheBits;
const uint32_t kValid = 0x01000000;   // key = R | G << 8 | B << 16 | kValid
const uint32_t kPending = 0x02000000; // translation of the slot's colour still to come
const int kDirectRows = 64;           // rows sent straight through after a row of mostly new colours

// Little CMS precalculates every transform over a grid of 33^3 colours,
// 10-20 ms a transform under the sanitizers. The fuzz build asks it for
// transforms without that step, so that a target can make one per input:
// the precalculation is the library's own, not this code's.
#ifdef TAVREN_CMS_NO_PRECALC
const cmsUInt32Number kTransformFlags = cmsFLAGS_NOOPTIMIZE;
#else
const cmsUInt32Number kTransformFlags = 0;
#endif

struct Context {
    DWORD dwMagic;
    cmsContext hLcms;
};

struct Profile {
    DWORD dwMagic;
    cmsHPROFILE hProfile;
    cmsUInt32Number dwIntent;
};

struct CacheSlot {
    uint32_t key;
    uint32_t value; // C, M, Y, K, or the index of a pending translation
};

struct Transform {
    DWORD dwMagic;
    cmsHTRANSFORM hTransform;
    int iDirectRows;                   // rows left to send straight through
    CacheSlot slots[kCacheSlots];
    // Scratch for one row, grown as needed.
    size_t cCapacity;
    uint8_t *lpMissIn;                 // new colours of the row, packed R, G, B
    uint32_t *lpMissOut;               // their translations
    uint32_t *lpMissPos;               // their pixel positions
    uint32_t *lpDepPos;                // pixels waiting for a pending translation
    uint32_t *lpDepIndex;
};

Context *ContextOf(HANDLE h)
{
    Context *p = static_cast<Context *>(h);
    return p != nullptr && p->dwMagic == kContextMagic ? p : nullptr;
}

Profile *ProfileOf(HANDLE h)
{
    Profile *p = static_cast<Profile *>(h);
    return p != nullptr && p->dwMagic == kProfileMagic ? p : nullptr;
}

Transform *TransformOf(HANDLE h)
{
    Transform *p = static_cast<Transform *>(h);
    return p != nullptr && p->dwMagic == kTransformMagic ? p : nullptr;
}

// Reads a whole file through the system's file calls (paths are Windows paths).
void *ReadWholeFile(LPCSTR pszPath, LONG *plSize)
{
    HFILE hFile = _lopen(pszPath, OF_READ);
    if (hFile == HFILE_ERROR)
        return nullptr;
    void *lpData = nullptr;
    LONG lSize = _llseek(hFile, 0, FILE_END);
    if (lSize > 0 && lSize <= kMaxProfileSize && _llseek(hFile, 0, FILE_BEGIN) == 0) {
        lpData = malloc((size_t)lSize);
        if (lpData != nullptr && _hread(hFile, lpData, lSize) != lSize) {
            free(lpData);
            lpData = nullptr;
        }
    }
    _lclose(hFile);
    *plSize = lSize;
    return lpData;
}

Profile *OpenProfile(Context *lpCtx, LPCSTR pszPath, cmsUInt32Number dwIntent)
{
    if (lpCtx == nullptr || pszPath == nullptr)
        return nullptr;
    LONG lSize = 0;
    void *lpData = ReadWholeFile(pszPath, &lSize);
    if (lpData == nullptr)
        return nullptr;
    cmsHPROFILE hProfile = cmsOpenProfileFromMemTHR(lpCtx->hLcms, lpData, (cmsUInt32Number)lSize);
    free(lpData);
    if (hProfile == nullptr)
        return nullptr;
    Profile *lpProfile = new (std::nothrow) Profile{kProfileMagic, hProfile, dwIntent};
    if (lpProfile == nullptr)
        cmsCloseProfile(hProfile);
    return lpProfile;
}

void FreeScratch(Transform *lpXf)
{
    free(lpXf->lpMissIn);
    free(lpXf->lpMissOut);
    free(lpXf->lpMissPos);
    free(lpXf->lpDepPos);
    free(lpXf->lpDepIndex);
    lpXf->lpMissIn = nullptr;
    lpXf->lpMissOut = lpXf->lpMissPos = lpXf->lpDepPos = lpXf->lpDepIndex = nullptr;
    lpXf->cCapacity = 0;
}

bool GrowScratch(Transform *lpXf, size_t n)
{
    if (n <= lpXf->cCapacity)
        return true;
    FreeScratch(lpXf);
    lpXf->lpMissIn = static_cast<uint8_t *>(malloc(n * 3));
    lpXf->lpMissOut = static_cast<uint32_t *>(malloc(n * 4));
    lpXf->lpMissPos = static_cast<uint32_t *>(malloc(n * 4));
    lpXf->lpDepPos = static_cast<uint32_t *>(malloc(n * 4));
    lpXf->lpDepIndex = static_cast<uint32_t *>(malloc(n * 4));
    if (!lpXf->lpMissIn || !lpXf->lpMissOut || !lpXf->lpMissPos || !lpXf->lpDepPos || !lpXf->lpDepIndex) {
        FreeScratch(lpXf);
        return false;
    }
    lpXf->cCapacity = n;
    return true;
}

inline unsigned SlotOf(uint32_t rgb)
{
    return (rgb * 2654435761u) >> (32 - kCacheBits);
}

// One row of n packed R, G, B pixels into n C, M, Y, K pixels.
void TranslateRow(Transform *lpXf, const uint8_t *lpIn, uint8_t *lpOut, size_t n)
{
    if (lpXf->iDirectRows > 0 || !GrowScratch(lpXf, n)) {
        if (lpXf->iDirectRows > 0)
            lpXf->iDirectRows--;
        cmsDoTransform(lpXf->hTransform, lpIn, lpOut, (cmsUInt32Number)n);
        return;
    }
    size_t nMiss = 0, nDep = 0;
    CacheSlot *slots = lpXf->slots;
    for (size_t i = 0; i < n; i++) {
        uint32_t rgb = lpIn[3 * i] | (uint32_t)lpIn[3 * i + 1] << 8 | (uint32_t)lpIn[3 * i + 2] << 16;
        uint32_t key = rgb | kValid;
        CacheSlot &slot = slots[SlotOf(rgb)];
        if (slot.key == key) {
            memcpy(lpOut + 4 * i, &slot.value, 4);
        } else if (slot.key == (key | kPending)) {
            lpXf->lpDepPos[nDep] = (uint32_t)i;
            lpXf->lpDepIndex[nDep] = slot.value;
            nDep++;
        } else {
            memcpy(lpXf->lpMissIn + 3 * nMiss, lpIn + 3 * i, 3);
            lpXf->lpMissPos[nMiss] = (uint32_t)i;
            slot.key = key | kPending;
            slot.value = (uint32_t)nMiss;
            nMiss++;
        }
    }
    if (nMiss > 0)
        cmsDoTransform(lpXf->hTransform, lpXf->lpMissIn, lpXf->lpMissOut, (cmsUInt32Number)nMiss);
    for (size_t j = 0; j < nMiss; j++) {
        const uint8_t *p = lpXf->lpMissIn + 3 * j;
        uint32_t rgb = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
        CacheSlot &slot = slots[SlotOf(rgb)];
        if (slot.key == (rgb | kValid | kPending)) {
            slot.key = rgb | kValid;
            slot.value = lpXf->lpMissOut[j];
        }
        memcpy(lpOut + 4 * (size_t)lpXf->lpMissPos[j], &lpXf->lpMissOut[j], 4);
    }
    for (size_t j = 0; j < nDep; j++)
        memcpy(lpOut + 4 * (size_t)lpXf->lpDepPos[j], &lpXf->lpMissOut[lpXf->lpDepIndex[j]], 4);
    // A row of mostly new colours: the table does not pay, send the next rows straight.
    if (nMiss * 4 > n * 3)
        lpXf->iDirectRows = kDirectRows;
}

} // namespace

CMW_EXPORT HANDLE WINAPI CMW_Construct(void)
{
    Context *lpCtx = new (std::nothrow) Context{kContextMagic, nullptr};
    if (lpCtx == nullptr)
        return nullptr;
    lpCtx->hLcms = cmsCreateContext(nullptr, nullptr);
    if (lpCtx->hLcms == nullptr) {
        delete lpCtx;
        return nullptr;
    }
    return lpCtx;
}

CMW_EXPORT BOOL WINAPI CMW_Delete(HANDLE hContext)
{
    Context *lpCtx = ContextOf(hContext);
    if (lpCtx == nullptr)
        return FALSE;
    if (lpCtx->hLcms != nullptr)
        cmsDeleteContext(lpCtx->hLcms);
    lpCtx->hLcms = nullptr;
    return TRUE;
}

CMW_EXPORT BOOL WINAPI CMW_Destruct(HANDLE hContext)
{
    Context *lpCtx = ContextOf(hContext);
    if (lpCtx == nullptr)
        return FALSE;
    CMW_Delete(hContext);
    lpCtx->dwMagic = 0;
    delete lpCtx;
    return TRUE;
}

CMW_EXPORT HANDLE WINAPI CMW_ConstructProfile(HANDLE hContext, LPCSTR pszPath)
{
    return OpenProfile(ContextOf(hContext), pszPath, INTENT_PERCEPTUAL);
}

CMW_EXPORT HANDLE WINAPI CMW_ConstructProfile_SelectRender(HANDLE hContext, LPCSTR pszPath, DWORD dwIntent)
{
    if (dwIntent > INTENT_ABSOLUTE_COLORIMETRIC)
        return nullptr;
    return OpenProfile(ContextOf(hContext), pszPath, dwIntent);
}

CMW_EXPORT BOOL WINAPI CMW_DestructProfile(HANDLE hContext, HANDLE hProfile)
{
    Profile *lpProfile = ProfileOf(hProfile);
    if (lpProfile == nullptr)
        return FALSE;
    cmsCloseProfile(lpProfile->hProfile);
    lpProfile->dwMagic = 0;
    delete lpProfile;
    return TRUE;
}

CMW_EXPORT HANDLE WINAPI CMW_ConstructTransform(HANDLE hContext, HANDLE hInput, HANDLE hOutput, DWORD dwFlags)
{
    Context *lpCtx = ContextOf(hContext);
    Profile *lpIn = ProfileOf(hInput), *lpOut = ProfileOf(hOutput);
    if (lpCtx == nullptr || lpIn == nullptr || lpOut == nullptr || lpCtx->hLcms == nullptr)
        return nullptr;
    if (cmsGetColorSpace(lpIn->hProfile) != cmsSigRgbData || cmsGetColorSpace(lpOut->hProfile) != cmsSigCmykData)
        return nullptr;
    cmsHTRANSFORM hTransform = cmsCreateTransformTHR(lpCtx->hLcms, lpIn->hProfile, TYPE_RGB_8, lpOut->hProfile,
                                                     TYPE_CMYK_8, lpIn->dwIntent, kTransformFlags);
    if (hTransform == nullptr)
        return nullptr;
    Transform *lpXf = static_cast<Transform *>(calloc(1, sizeof(Transform)));
    if (lpXf == nullptr) {
        cmsDeleteTransform(hTransform);
        return nullptr;
    }
    lpXf->dwMagic = kTransformMagic;
    lpXf->hTransform = hTransform;
    return lpXf;
}

CMW_EXPORT BOOL WINAPI CMW_DestructTransform(HANDLE hContext, HANDLE hTransform)
{
    Transform *lpXf = TransformOf(hTransform);
    if (lpXf == nullptr)
        return FALSE;
    cmsDeleteTransform(lpXf->hTransform);
    FreeScratch(lpXf);
    lpXf->dwMagic = 0;
    free(lpXf);
    return TRUE;
}

CMW_EXPORT BOOL WINAPI CMW_Translate(HANDLE hTransform, const DWORD *lpdwIn, DWORD *lpdwOut)
{
    Transform *lpXf = TransformOf(hTransform);
    if (lpXf == nullptr || lpdwIn == nullptr || lpdwOut == nullptr)
        return FALSE;
    uint8_t abIn[3] = {(uint8_t)*lpdwIn, (uint8_t)(*lpdwIn >> 8), (uint8_t)(*lpdwIn >> 16)};
    uint8_t abOut[4];
    cmsDoTransform(lpXf->hTransform, abIn, abOut, 1);
    *lpdwOut = abOut[0] | (DWORD)abOut[1] << 8 | (DWORD)abOut[2] << 16 | (DWORD)abOut[3] << 24;
    return TRUE;
}

CMW_EXPORT BOOL WINAPI CMW_TranslateRGBs(HANDLE hContext, HANDLE hTransform, const BYTE *lpIn, DWORD dwWidth,
                                         DWORD dwLines, DWORD dwInPadding, BYTE *lpOut, DWORD dwOutFormat)
{
    Transform *lpXf = TransformOf(hTransform);
    if (ContextOf(hContext) == nullptr || lpXf == nullptr || lpIn == nullptr || lpOut == nullptr ||
        dwOutFormat != kFormatCmyk)
        return FALSE;
    for (DWORD r = 0; r < dwLines; r++) {
        TranslateRow(lpXf, lpIn, lpOut, dwWidth);
        lpIn += (size_t)dwWidth * 3 + dwInPadding;
        lpOut += (size_t)dwWidth * 4;
    }
    return TRUE;
}
