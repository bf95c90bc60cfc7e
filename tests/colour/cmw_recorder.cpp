// A stand-in for TQCMMN2.dll that records its calls. Handles are small
// numbers (context C1.., profiles P1.., transforms T1..); the log names the
// profile files by their file names. Rows translate to (r, g, b, 0x5A) and
// single colours to 0xA5000000 | colour, so a test can tell library output
// from formula output. Controls: fail the n-th row translation, refuse the
// profile of a file name. Built once whole and once without CMW_Translate.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#define REC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
std::map<uintptr_t, std::string> g_names; // handle -> name in the log
int g_next = 1;
int g_rowsBeforeFailure = -1;
std::string g_refused;

HANDLE NewHandle(char kind)
{
    uintptr_t h = 0x1000 + (uintptr_t)g_next;
    g_names[h] = std::string(1, kind) + std::to_string(g_next++);
    return reinterpret_cast<HANDLE>(h);
}

std::string NameOf(HANDLE h)
{
    auto it = g_names.find(reinterpret_cast<uintptr_t>(h));
    return it == g_names.end() ? (h == nullptr ? std::string("0") : std::string("?")) : it->second;
}

std::string FileOf(LPCSTR pszPath)
{
    const char *p = strrchr(pszPath, '\\');
    return p != nullptr ? p + 1 : pszPath;
}

void Log(const std::string &line)
{
    g_log += line;
    g_log += '\n';
}

HANDLE Profile(HANDLE hContext, LPCSTR pszPath, const std::string &call)
{
    std::string file = FileOf(pszPath);
    if (file == g_refused) {
        Log(call + " " + NameOf(hContext) + " " + file + " -> 0");
        return nullptr;
    }
    HANDLE h = NewHandle('P');
    Log(call + " " + NameOf(hContext) + " " + file + " -> " + NameOf(h));
    return h;
}

} // namespace

REC_EXPORT const char *CMWRec_Log(void) { return g_log.c_str(); }
// Empties the log and numbers the next handles from 1 again.
REC_EXPORT void CMWRec_Clear(void)
{
    g_log.clear();
    g_names.clear();
    g_next = 1;
}
REC_EXPORT void CMWRec_FailRowAfter(int n) { g_rowsBeforeFailure = n; }
REC_EXPORT void CMWRec_RefuseProfile(const char *pszFile) { g_refused = pszFile != nullptr ? pszFile : ""; }

REC_EXPORT HANDLE WINAPI CMW_Construct(void)
{
    HANDLE h = NewHandle('C');
    Log("Construct -> " + NameOf(h));
    return h;
}

REC_EXPORT BOOL WINAPI CMW_Destruct(HANDLE hContext)
{
    Log("Destruct " + NameOf(hContext));
    return TRUE;
}

REC_EXPORT BOOL WINAPI CMW_Delete(HANDLE hContext)
{
    Log("Delete " + NameOf(hContext));
    return TRUE;
}

REC_EXPORT HANDLE WINAPI CMW_ConstructProfile(HANDLE hContext, LPCSTR pszPath)
{
    return Profile(hContext, pszPath, "ConstructProfile");
}

REC_EXPORT HANDLE WINAPI CMW_ConstructProfile_SelectRender(HANDLE hContext, LPCSTR pszPath, DWORD dwIntent)
{
    return Profile(hContext, pszPath, "SelectRender" + std::to_string(dwIntent));
}

REC_EXPORT BOOL WINAPI CMW_DestructProfile(HANDLE hContext, HANDLE hProfile)
{
    Log("DestructProfile " + NameOf(hProfile));
    return TRUE;
}

REC_EXPORT BOOL WINAPI CMW_DestructTransform(HANDLE hContext, HANDLE hTransform)
{
    Log("DestructTransform " + NameOf(hTransform));
    return TRUE;
}

REC_EXPORT HANDLE WINAPI CMW_ConstructTransform(HANDLE hContext, HANDLE hIn, HANDLE hOut, DWORD dwFlags)
{
    HANDLE h = NewHandle('T');
    Log("ConstructTransform " + NameOf(hIn) + " " + NameOf(hOut) + " " + std::to_string(dwFlags) + " -> " +
        NameOf(h));
    return h;
}

#ifndef RECORDER_WITHOUT_TRANSLATE
REC_EXPORT BOOL WINAPI CMW_Translate(HANDLE hTransform, const DWORD *lpdwIn, DWORD *lpdwOut)
{
    char sz[64];
    snprintf(sz, sizeof(sz), "Translate %s %06X", NameOf(hTransform).c_str(), (unsigned)*lpdwIn);
    Log(sz);
    if (hTransform == nullptr)
        return FALSE;
    *lpdwOut = 0xA5000000u | (*lpdwIn & 0xFFFFFF);
    return TRUE;
}
#endif

REC_EXPORT BOOL WINAPI CMW_TranslateRGBs(HANDLE hContext, HANDLE hTransform, const BYTE *lpIn, DWORD dwWidth,
                                         DWORD dwLines, DWORD dwPadding, BYTE *lpOut, DWORD dwFormat)
{
    Log("TranslateRGBs " + NameOf(hContext) + " " + NameOf(hTransform) + " " + std::to_string(dwWidth) + " " +
        std::to_string(dwLines) + " " + std::to_string(dwPadding) + " " + std::to_string(dwFormat));
    if (hTransform == nullptr)
        return FALSE;
    if (g_rowsBeforeFailure == 0)
        return FALSE;
    if (g_rowsBeforeFailure > 0)
        g_rowsBeforeFailure--;
    for (DWORD i = 0; i < dwWidth * dwLines; i++) {
        lpOut[4 * i] = lpIn[3 * i];
        lpOut[4 * i + 1] = lpIn[3 * i + 1];
        lpOut[4 * i + 2] = lpIn[3 * i + 2];
        lpOut[4 * i + 3] = 0x5A;
    }
    return TRUE;
}
