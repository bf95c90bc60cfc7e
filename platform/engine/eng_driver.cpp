// Loading a printer graphics driver: the library is loaded once by its path
// and enabled once, and stays loaded while any PDEV uses it.

#include <algorithm>

#include "engine_internal.h"

namespace engine {
namespace {

auto &g_drivers = ProcessTable<std::vector<std::unique_ptr<Driver>>>();

char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SamePath(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char16_t ca = a[i] == u'/' ? u'\\' : FoldCase(a[i]);
        char16_t cb = b[i] == u'/' ? u'\\' : FoldCase(b[i]);
        if (ca != cb)
            return false;
    }
    return true;
}

// The hooks without which the engine cannot drive a device.
const ULONG s_aiRequired[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                              INDEX_DrvEnableSurface, INDEX_DrvDisableSurface};

// DrvDisableDriver, from the hook table or else from the library's exports.
void DisableDriver(Driver *pDriver)
{
    auto pfn = FnCast<PFN_DrvDisableDriver>(pDriver->apfn[INDEX_DrvDisableDriver]);
    if (pfn == nullptr)
        pfn = FnCast<PFN_DrvDisableDriver>(GetProcAddress(pDriver->hModule, "DrvDisableDriver"));
    if (pfn != nullptr)
        pfn();
}

// Calls DrvQueryDriverInfo and DrvEnableDriver and keeps the hook table by
// index. FALSE with a last error when the library is not a usable
// user-mode driver.
bool EnableDriver(Driver *pDriver)
{
    auto pfnQuery = FnCast<PFN_DrvQueryDriverInfo>(GetProcAddress(pDriver->hModule, "DrvQueryDriverInfo"));
    if (pfnQuery == nullptr) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }
    DWORD dwMode = 0, cbNeeded = 0;
    if (!pfnQuery(DRVQUERY_USERMODE, &dwMode, sizeof(dwMode), &cbNeeded) || dwMode == 0) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }

    auto pfnEnable = FnCast<PFN_DrvEnableDriver>(GetProcAddress(pDriver->hModule, "DrvEnableDriver"));
    if (pfnEnable == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    DRVENABLEDATA ded = {};
    SetLastError(ERROR_SUCCESS);
    if (!pfnEnable(DDI_DRIVER_VERSION_NT4, sizeof(ded), &ded)) {
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }
    // A table the engine cannot trust refuses the driver.
    if (ded.iDriverVersion < DDI_DRIVER_VERSION_NT4 || ded.pdrvfn == nullptr || ded.c == 0 || ded.c > 1024) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return false;
    }
    pDriver->iDriverVersion = ded.iDriverVersion;
    for (ULONG i = 0; i < ded.c; i++) {
        const DRVFN &fn = ded.pdrvfn[i];
        if (fn.iFunc <= INDEX_LAST && fn.pfn != nullptr)
            pDriver->apfn[fn.iFunc] = fn.pfn;
    }
    for (ULONG iFunc : s_aiRequired) {
        if (pDriver->apfn[iFunc] == nullptr) {
            // Enabled but unusable: let it release what it took.
            DisableDriver(pDriver);
            SetLastError(ERROR_BAD_DRIVER_LEVEL);
            return false;
        }
    }
    return true;
}

} // namespace

Driver *DriverAcquire(LPCWSTR pwszPath)
{
    if (pwszPath == nullptr || pwszPath[0] == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::u16string strPath(pwszPath);
    for (auto &p : g_drivers) {
        if (SamePath(p->strPath, strPath)) {
            p->cRefs++;
            return p.get();
        }
    }

    auto pDriver = std::make_unique<Driver>();
    pDriver->strPath = strPath;
    pDriver->hModule = LoadLibraryW(pwszPath);
    if (pDriver->hModule == nullptr)
        return nullptr; // the loader's last error stands
    if (!EnableDriver(pDriver.get())) {
        DWORD dwErr = GetLastError();
        FreeLibrary(pDriver->hModule);
        SetLastError(dwErr);
        return nullptr;
    }
    pDriver->cRefs = 1;
    g_drivers.push_back(std::move(pDriver));
    return g_drivers.back().get();
}

void DriverRelease(Driver *pDriver)
{
    if (pDriver == nullptr || --pDriver->cRefs > 0)
        return;
    DisableDriver(pDriver);
    FreeLibrary(pDriver->hModule);
    g_drivers.erase(std::remove_if(g_drivers.begin(), g_drivers.end(),
                                   [pDriver](const std::unique_ptr<Driver> &p) { return p.get() == pDriver; }),
                    g_drivers.end());
}

ULONG CountDrivers() { return static_cast<ULONG>(g_drivers.size()); }

} // namespace engine
