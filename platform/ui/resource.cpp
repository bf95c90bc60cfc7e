// String resources and the user-interface language.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ui_internal.h"

namespace ui {
namespace {

const LANGID kDefaultLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
LANGID g_language = kDefaultLanguage;
std::map<HINSTANCE, const EMU_RESOURCES *> g_bound;

const EMU_RESOURCES *ResourcesOf(HINSTANCE hInstance)
{
    auto it = g_bound.find(hInstance);
    if (it != g_bound.end()) {
        return it->second;
    }
    HMODULE hModule = hInstance ? hInstance : GetModuleHandleA(nullptr);
    if (!hModule) {
        return nullptr;
    }
    FARPROC proc = GetProcAddress(hModule, EMU_RESOURCES_EXPORT);
    if (!proc) {
        return nullptr;
    }
    auto get = reinterpret_cast<EMU_RESOURCES_PROC>(reinterpret_cast<void (*)(void)>(proc));
    return get();
}

// The entry of the id in the best language: exact, same primary language,
// neutral, English, then the first one.
const char *FindString(const EMU_RESOURCES *res, UINT uID)
{
    if (!res || res->cbSize < offsetof(EMU_RESOURCES, cStrings) + sizeof(UINT) || !res->pStrings) {
        return nullptr;
    }
    const char *best = nullptr;
    int bestRank = 0;
    for (UINT i = 0; i < res->cStrings; ++i) {
        const EMU_STRING_RESOURCE &s = res->pStrings[i];
        if (s.uID != uID || !s.pszText) {
            continue;
        }
        int rank = LanguageRank(s.wLanguage);
        if (rank > bestRank) {
            best = s.pszText;
            bestRank = rank;
        }
    }
    return best;
}

} // namespace

const EMU_RESOURCES *ModuleResources(HINSTANCE hInstance)
{
    return ResourcesOf(hInstance);
}

// Exact language, same primary language, neutral, English, any other.
int LanguageRank(LANGID wLanguage)
{
    if (wLanguage == g_language) {
        return 5;
    }
    if (PRIMARYLANGID(wLanguage) == PRIMARYLANGID(g_language)) {
        return 4;
    }
    if (PRIMARYLANGID(wLanguage) == LANG_NEUTRAL) {
        return 3;
    }
    if (PRIMARYLANGID(wLanguage) == LANG_ENGLISH) {
        return 2;
    }
    return 1;
}

void ResetResources()
{
    g_bound.clear();
    g_language = kDefaultLanguage;
}

} // namespace ui

using namespace ui;

// Copies the string into the buffer, cut to cchBufferMax - 1 characters,
// and returns the characters copied. An empty or missing string gives 0.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = '\0';
    const char *text = FaultHit(EMU_UI_FAULT_LOADSTRING) ? nullptr : FindString(ResourcesOf(hInstance), uID);
    if (!text || !*text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    size_t n = std::min(std::strlen(text), size_t(cchBufferMax) - 1);
    std::memcpy(lpBuffer, text, n);
    lpBuffer[n] = '\0';
    return int(n);
}

BOOL EmuRegisterResources(HINSTANCE hInstance, const EMU_RESOURCES *pResources)
{
    if (pResources) {
        g_bound[hInstance] = pResources;
    } else {
        g_bound.erase(hInstance);
    }
    return TRUE;
}

void EmuSetUiLanguage(LANGID wLanguage)
{
    g_language = wLanguage;
}

LANGID EmuGetUiLanguage(void)
{
    return g_language;
}
