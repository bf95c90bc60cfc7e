// The test program defines these platform calls itself, so the installer's
// calls come here first; the platform's own functions are reached through
// the dynamic linker's next definition.
#include "platform_spy.h"

#include <dlfcn.h>

#include <cstring>

#include "winspool.h"

namespace {

// One armed failure per call kind: the first skip calls pass, the next one fails with error, and
// then the fault disarms.
struct Fault {
    bool armed = false;
    int skip = 0;
    DWORD error = 0;
};

// Both arrays are indexed by SpyCall; the counts include every call, whether or not it failed.
Fault g_faults[SPY_COUNT_];
int g_counts[SPY_COUNT_];
std::vector<SpyDriverInfo> g_drivers;
std::vector<std::string> g_profiles;
std::string g_driverDir;
std::vector<std::string> g_pretend;

bool Pretended(LPCSTR name)
{
    for (const std::string &p : g_pretend) {
        // Comparison ignores case, and a null name never matches.
        if (name && lstrcmpiA(p.c_str(), name) == 0) {
            return true;
        }
    }
    return false;
}

// The pretended queues as level-5 records followed by their names.
BOOL EnumPretended(LPBYTE pOut, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    // For example, names "A" and "BC" need two records plus 2 and 3 bytes of text. The records
    // come first, then the names packed with their terminators, each record pointing at its name
    // inside the same buffer.
    DWORD cb = DWORD(g_pretend.size() * sizeof(PRINTER_INFO_5A));
    for (const std::string &p : g_pretend) {
        cb += DWORD(p.size() + 1);
    }
    *pcbNeeded = cb;
    *pcReturned = 0;
    // The needed size is reported even on failure, and *pcReturned stays 0.
    if (!pOut || cbBuf < cb) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto *rec = reinterpret_cast<PRINTER_INFO_5A *>(pOut);
    char *text = reinterpret_cast<char *>(pOut + g_pretend.size() * sizeof(PRINTER_INFO_5A));
    for (size_t i = 0; i < g_pretend.size(); ++i) {
        rec[i] = PRINTER_INFO_5A{};
        std::memcpy(text, g_pretend[i].c_str(), g_pretend[i].size() + 1);
        rec[i].pPrinterName = text;
        text += g_pretend[i].size() + 1;
    }
    *pcReturned = DWORD(g_pretend.size());
    return TRUE;
}

template <class F> F Next(const char *name)
{
    // RTLD_NEXT finds the definition after this program's own, which is the platform's; the
    // program aborts if there is none.
    void *p = dlsym(RTLD_NEXT, name);
    if (!p) {
        abort();
    }
    return reinterpret_cast<F>(p);
}

// Counts the call; true when it is to fail (the error is then set).
bool Hit(SpyCall call)
{
    // Every call is counted, whether it fails or not.
    ++g_counts[call];
    Fault &f = g_faults[call];
    if (!f.armed) {
        return false;
    }
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    // The fault disarms after firing, so one SpyFail makes exactly one call fail; with skip 1, the
    // first call passes, the second fails and the third passes.
    f.armed = false;
    SetLastError(f.error);
    return true;
}

std::optional<std::string> Str(LPCSTR p)
{
    // Keeps a null pointer apart from an empty string.
    return p ? std::optional<std::string>(p) : std::nullopt;
}

std::string MultiSz(LPCSTR p)
{
    const char *q = p;
    // p must not be null. For "a\0b\0\0" the loop stops at index 4, and the result keeps 5 bytes,
    // including the final terminator.
    while (*q) {
        q += std::strlen(q) + 1;
    }
    return std::string(p, size_t(q - p) + 1);
}

} // namespace

void SpyFail(SpyCall call, int skip, DWORD dwError)
{
    g_faults[call] = Fault{true, skip, dwError};
}

int SpyCallCount(SpyCall call)
{
    return g_counts[call];
}

void SpyDriverDirectory(const std::string &dir)
{
    g_driverDir = dir;
}

void SpyPretendPrinters(const std::vector<std::string> &names)
{
    g_pretend = names;
}

void SpyReset()
{
    g_pretend.clear();
    for (auto &f : g_faults) {
        f = Fault{};
    }
    for (auto &c : g_counts) {
        c = 0;
    }
    g_drivers.clear();
    g_profiles.clear();
    g_driverDir.clear();
}

const std::vector<SpyDriverInfo> &SpyDrivers()
{
    return g_drivers;
}

const std::vector<std::string> &SpyIcmProfiles()
{
    return g_profiles;
}

extern "C" {

BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo)
{
    // Levels 3 and 6 are both read through the level-6 layout, whose leading fields match level 3,
    // and only level 6 reads the rest. The call is recorded before the fault check, so a call made
    // to fail is still recorded.
    if (pDriverInfo && (Level == 3 || Level == 6)) {
        const DRIVER_INFO_6A *di = reinterpret_cast<const DRIVER_INFO_6A *>(pDriverInfo);
        SpyDriverInfo r;
        r.level = Level;
        r.cVersion = di->cVersion;
        r.name = Str(di->pName);
        r.environment = Str(di->pEnvironment);
        r.driverPath = Str(di->pDriverPath);
        r.dataFile = Str(di->pDataFile);
        r.configFile = Str(di->pConfigFile);
        r.helpFile = Str(di->pHelpFile);
        r.monitorName = Str(di->pMonitorName);
        r.defaultDataType = Str(di->pDefaultDataType);
        // Records whether the dependent-file list was null, apart from its content.
        r.dependentFilesNull = di->pDependentFiles == nullptr;
        if (di->pDependentFiles) {
            r.dependentFiles = MultiSz(di->pDependentFiles);
        }
        if (Level == 6) {
            r.previousNames = di->pszzPreviousNames ? std::optional<std::string>(MultiSz(di->pszzPreviousNames))
                                                    : std::nullopt;
            r.mfgName = Str(di->pszMfgName);
            r.oemUrl = Str(di->pszOEMUrl);
            r.hardwareId = Str(di->pszHardwareID);
            r.provider = Str(di->pszProvider);
            r.dateLow = di->ftDriverDate.dwLowDateTime;
            r.dateHigh = di->ftDriverDate.dwHighDateTime;
            r.driverVersion = di->dwlDriverVersion;
        }
        g_drivers.push_back(r);
    }
    if (Hit(SPY_ADDPRINTERDRIVER)) {
        return FALSE;
    }
    return Next<decltype(&AddPrinterDriverA)>("AddPrinterDriverA")(pName, Level, pDriverInfo);
}

BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded)
{
    if (Hit(SPY_GETDRIVERDIR)) {
        return FALSE;
    }
    // A set directory replaces the real answer for every environment; the needed size is written
    // before the buffer is checked.
    if (!g_driverDir.empty()) {
        DWORD cb = DWORD(g_driverDir.size() + 1);
        *pcbNeeded = cb;
        if (cb > cbBuf) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(pDriverDirectory, g_driverDir.c_str(), cb);
        return TRUE;
    }
    return Next<decltype(&GetPrinterDriverDirectoryA)>("GetPrinterDriverDirectoryA")(
        pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    // A null buffer is a size query, so it is counted and made to fail separately from a read.
    if (Hit(lpBuffer ? SPY_SYSDIR_READ : SPY_SYSDIR_SIZE)) {
        return 0;
    }
    return Next<decltype(&GetSystemDirectoryA)>("GetSystemDirectoryA")(lpBuffer, uSize);
}

BOOL WINAPI UpdateICMRegKeyA(DWORD reserved, LPSTR lpszCMID, LPSTR lpszFileName, UINT command)
{
    // Only add commands are recorded, and a null file name is recorded as an empty string.
    if (command == ICM_ADDPROFILE) {
        g_profiles.push_back(lpszFileName ? lpszFileName : "");
    }
    if (Hit(SPY_UPDATEICM)) {
        return FALSE;
    }
    return Next<decltype(&UpdateICMRegKeyA)>("UpdateICMRegKeyA")(reserved, lpszCMID, lpszFileName, command);
}

HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter)
{
    // An armed fault wins first; otherwise a pretended name is refused as already existing,
    // without reaching the spooler.
    if (Hit(SPY_ADDPRINTER)) {
        return nullptr;
    }
    const PRINTER_INFO_2A *pi = reinterpret_cast<const PRINTER_INFO_2A *>(pPrinter);
    if (pi && Pretended(pi->pPrinterName)) {
        SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
        return nullptr;
    }
    return Next<decltype(&AddPrinterA)>("AddPrinterA")(pName, Level, pPrinter);
}

DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData)
{
    if (Hit(SPY_SETPRINTERDATA)) {
        // This call returns a status code rather than a BOOL, so a fault gives back the error that
        // Hit has just set.
        return GetLastError();
    }
    return Next<decltype(&SetPrinterDataA)>("SetPrinterDataA")(hPrinter, pValueName, Type, pData, cbData);
}

BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    // A null buffer marks the size query, which has its own counter and fault, separate from the
    // call that fills the buffer.
    if (Hit(pPorts ? SPY_ENUMPORTS : SPY_ENUMPORTS_SIZE)) {
        return FALSE;
    }
    return Next<decltype(&EnumPortsA)>("EnumPortsA")(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned)
{
    if (Hit(pPrinterEnum ? SPY_ENUMPRINTERS : SPY_ENUMPRINTERS_SIZE)) {
        return FALSE;
    }
    // Pretended queues replace the real list only at level 5, whatever Flags and Name say; other
    // levels reach the real spooler.
    if (!g_pretend.empty() && Level == 5) {
        return EnumPretended(pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
    }
    return Next<decltype(&EnumPrintersA)>("EnumPrintersA")(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded,
                                                           pcReturned);
}

} // extern "C"
