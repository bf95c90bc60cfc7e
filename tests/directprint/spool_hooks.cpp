#include "spool_hooks.h"

#include <algorithm>

#include <dlfcn.h>

#include "winemu.h"
#include "winspool.h"

SpoolHooks g_spoolHooks;

void SpoolHooksReset() { g_spoolHooks = SpoolHooks(); }

namespace {

template <class F> F Next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    static auto next = Next<decltype(&EnumPrintersA)>("EnumPrintersA");
    if (pPrinterEnum && (Level == 1 || Level == 2)) {
        int call = g_spoolHooks.enumBufferCalls[Level]++;
        if (call == g_spoolHooks.failEnumAt[Level]) {
            if (pcbNeeded)
                *pcbNeeded = 0;
            if (pcReturned)
                *pcReturned = 0;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    BOOL ok = next(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
    if (ok && pPrinterEnum && pcReturned && *pcReturned > 0 && (int)Level == g_spoolHooks.dropLastAtLevel)
        --*pcReturned;
    if (ok && pPrinterEnum && Level == 1 && g_spoolHooks.afterLevel1)
        g_spoolHooks.afterLevel1();
    return ok;
}

extern "C" DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    static auto next = Next<decltype(&StartDocPrinterA)>("StartDocPrinterA");
    ++g_spoolHooks.startDocCalls;
    if (Level == 1 && pDocInfo) {
        const DOC_INFO_1A *di = reinterpret_cast<const DOC_INFO_1A *>(pDocInfo);
        g_spoolHooks.docNameGiven = di->pDocName != nullptr;
        g_spoolHooks.docName = di->pDocName ? di->pDocName : "";
        g_spoolHooks.outputFileGiven = di->pOutputFile != nullptr;
        g_spoolHooks.datatypeGiven = di->pDatatype != nullptr;
    }
    if (g_spoolHooks.startDocError) {
        SetLastError(g_spoolHooks.startDocError);
        return 0;
    }
    return next(hPrinter, Level, pDocInfo);
}

extern "C" BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
    static auto next = Next<decltype(&WritePrinter)>("WritePrinter");
    g_spoolHooks.writeSizes.push_back(cbBuf);
    g_spoolHooks.bytesWritten += cbBuf;
    const BYTE *pb = static_cast<const BYTE *>(pBuf);
    std::vector<BYTE> &head = g_spoolHooks.head, &tail = g_spoolHooks.tail;
    head.insert(head.end(), pb, pb + std::min<size_t>(cbBuf, 16 - head.size()));
    tail.insert(tail.end(), pb + cbBuf - std::min<size_t>(cbBuf, 16), pb + cbBuf);
    tail.erase(tail.begin(), tail.end() - std::min<size_t>(tail.size(), 16));
    if (g_spoolHooks.discardWrites) {
        if (pcWritten)
            *pcWritten = cbBuf;
        return TRUE;
    }
    BOOL ok = next(hPrinter, pBuf, cbBuf, pcWritten);
    if (ok && g_spoolHooks.cancelAfterWrites > 0 && --g_spoolHooks.cancelAfterWrites == 0)
        EmuCancelJob(g_spoolHooks.cancelPrinter.c_str());
    return ok;
}
