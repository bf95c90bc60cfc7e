// Printer device contexts: creating a device for a printer through its
// driver, resetting it with a new DEVMODE, the document and page calls and
// the escapes, each turned into the driver's hooks in the order the engine
// owes the driver.

#include <cstdint>
#include <cstring>

#include "engemu.h"
#include "engine_internal.h"
#include "winemu.h"
#include "winspool.h"

#include "../spooler/spool_internal.h"

namespace engine {
namespace {

auto &g_dcs = ProcessTable<std::map<ULONG, std::unique_ptr<Dc>>>();
ULONG g_iNextDc = 1;

HDC HdcOf(const Dc *pDc) { return reinterpret_cast<HDC>(static_cast<uintptr_t>(pDc->iHdc)); }

// The last error of the first failure, kept across the clean-up that follows.
DWORD ErrorOr(DWORD dwFallback)
{
    DWORD dw = GetLastError();
    return dw != ERROR_SUCCESS ? dw : dwFallback;
}

// A DEVMODE must at least cover its own size fields; the driver then gets a
// writable copy of every byte it declares, public and private.
bool CopyDevmode(const DEVMODEW *pdm, std::vector<BYTE> &out)
{
    out.clear();
    if (pdm == nullptr)
        return true;
    if (pdm->dmSize < offsetof(DEVMODEW, dmFields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t cb = static_cast<size_t>(pdm->dmSize) + pdm->dmDriverExtra;
    const BYTE *pb = reinterpret_cast<const BYTE *>(pdm);
    out.assign(pb, pb + cb);
    return true;
}

// The printer's stored DEVMODE, when the spooler keeps one.
void StoredDevmode(HANDLE hPrinter, std::vector<BYTE> &out)
{
    out.clear();
    DWORD cbNeeded = 0;
    if (GetPrinterW(hPrinter, 2, nullptr, 0, &cbNeeded) || cbNeeded < sizeof(PRINTER_INFO_2W))
        return;
    std::vector<uint64_t> buf((cbNeeded + 7) / 8);
    if (!GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(buf.data()), cbNeeded, &cbNeeded))
        return;
    const PRINTER_INFO_2W *pInfo = reinterpret_cast<const PRINTER_INFO_2W *>(buf.data());
    if (pInfo->pDevMode != nullptr && !CopyDevmode(pInfo->pDevMode, out))
        out.clear();
}

// The printer's DRIVER_INFO_2W, asked for with the size protocol.
bool QueryDriverInfo(HANDLE hPrinter, std::vector<uint64_t> &buf)
{
    DWORD cbNeeded = 0;
    if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded))
        cbNeeded = sizeof(DRIVER_INFO_2W); // nothing to fill: refused below
    else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    if (cbNeeded < sizeof(DRIVER_INFO_2W)) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return false;
    }
    buf.assign((cbNeeded + 7) / 8, 0);
    if (!GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), cbNeeded, &cbNeeded))
        return false;
    const DRIVER_INFO_2W *pInfo = reinterpret_cast<const DRIVER_INFO_2W *>(buf.data());
    if (pInfo->pDriverPath == nullptr || pInfo->pDriverPath[0] == 0) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return false;
    }
    return true;
}

// Disables a PDEV: its surface, then the PDEV itself; surfaces the driver
// left behind go with it.
void DisablePdev(Pdev *pPdev)
{
    if (pPdev == nullptr)
        return;
    if (pPdev->fSurfaceEnabled)
        Hook<PFN_DrvDisableSurface>(pPdev, INDEX_DrvDisableSurface)(pPdev->dhpdev);
    Hook<PFN_DrvDisablePDEV>(pPdev, INDEX_DrvDisablePDEV)(pPdev->dhpdev);
    SurfacesReleaseFor(HdevOf(pPdev));
    PdevRemove(pPdev);
}

// DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface for a DC. NULL with a
// last error when the driver refuses; nothing of the PDEV is left then.
Pdev *EnablePdev(Dc *pDc, Driver *pDriver, std::vector<BYTE> devmode)
{
    Pdev *pPdev = PdevAdd();
    pPdev->pDriver = pDriver;
    pPdev->pDc = pDc;
    pPdev->devmode = std::move(devmode);
    pPdev->strDeviceName = pDc->strPrinter;

    SetLastError(ERROR_SUCCESS);
    DEVMODEW *pdm = pPdev->devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW *>(pPdev->devmode.data());
    pPdev->dhpdev = Hook<PFN_DrvEnablePDEV>(pPdev, INDEX_DrvEnablePDEV)(
        pdm, nullptr, HS_DDI_MAX, pPdev->ahsurfPatterns, sizeof(GDIINFO), reinterpret_cast<ULONG *>(&pPdev->gdiinfo),
        sizeof(DEVINFO), &pPdev->devinfo, HdevOf(pPdev), pPdev->strDeviceName.data(), pDc->hPrinter);
    if (pPdev->dhpdev == nullptr) {
        DWORD dwErr = ErrorOr(ERROR_NOT_SUPPORTED);
        SurfacesReleaseFor(HdevOf(pPdev));
        PdevRemove(pPdev);
        SetLastError(dwErr);
        return nullptr;
    }

    Hook<PFN_DrvCompletePDEV>(pPdev, INDEX_DrvCompletePDEV)(pPdev->dhpdev, HdevOf(pPdev));

    SetLastError(ERROR_SUCCESS);
    HSURF hsurf = Hook<PFN_DrvEnableSurface>(pPdev, INDEX_DrvEnableSurface)(pPdev->dhpdev);
    if (hsurf == nullptr || SurfaceFromHandle(hsurf) == nullptr) {
        DWORD dwErr = ErrorOr(ERROR_NOT_SUPPORTED);
        pPdev->fSurfaceEnabled = hsurf != nullptr; // let the driver undo what it returned
        DisablePdev(pPdev);
        SetLastError(dwErr);
        return nullptr;
    }
    pPdev->hsurf = hsurf;
    pPdev->fSurfaceEnabled = true;
    return pPdev;
}

SURFOBJ *SurfaceOf(const Dc *pDc)
{
    Surface *pSurf = SurfaceFromHandle(pDc->pPdev->hsurf);
    return pSurf ? &pSurf->so : nullptr;
}

Dc *DcOrError(HDC hdc)
{
    Dc *pDc = DcFromHandle(hdc);
    if (pDc == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return pDc;
}

void EndJobState(Dc *pDc)
{
    pDc->fInDoc = false;
    pDc->fInPage = false;
    pDc->dwJobId = 0;
    pDc->strDocName.clear();
    pDc->fDocName = false;
    pDc->dwDocFailure = 0;
}

// DrvStartDoc for the DC's document on its current device. FALSE with a
// last error when the driver refuses.
BOOL DriverStartDoc(Dc *pDc)
{
    auto pfn = Hook<PFN_DrvStartDoc>(pDc->pPdev, INDEX_DrvStartDoc);
    if (pfn == nullptr)
        return TRUE;
    std::u16string strDriverName = pDc->strDocName; // the driver may keep or change it
    SetLastError(ERROR_SUCCESS);
    if (pfn(SurfaceOf(pDc), pDc->fDocName ? strDriverName.data() : nullptr, pDc->dwJobId))
        return TRUE;
    SetLastError(ErrorOr(ERROR_PRINT_CANCELLED));
    return FALSE;
}

// A document that cannot go on as the application asked (a reset inside it
// that could not be made) has failed: the driver drops its job at once, and
// the document's later calls report the failure until its end takes the
// job back from the spooler. Leaves dwErr as the last error.
void FailDocument(Dc *pDc, DWORD dwErr)
{
    if (pDc->fInDoc && pDc->dwDocFailure == 0) {
        if (auto pfn = Hook<PFN_DrvEndDoc>(pDc->pPdev, INDEX_DrvEndDoc))
            pfn(SurfaceOf(pDc), ED_ABORTDOC);
        pDc->dwDocFailure = dwErr != ERROR_SUCCESS ? dwErr : ERROR_PRINT_CANCELLED;
    }
    SetLastError(dwErr);
}

// Abandons the DC's document: the driver drops it, then the spooler job goes.
// A document that failed has nothing open in the driver any more.
bool AbortJob(Dc *pDc)
{
    BOOL fOk = TRUE;
    auto pfn = Hook<PFN_DrvEndDoc>(pDc->pPdev, INDEX_DrvEndDoc);
    if (pfn != nullptr && pDc->dwDocFailure == 0)
        fOk = pfn(SurfaceOf(pDc), ED_ABORTDOC);
    DWORD dwErr = fOk ? ERROR_SUCCESS : ErrorOr(ERROR_PRINT_CANCELLED);
    BOOL fSpool = AbortPrinter(pDc->hPrinter);
    if (!fSpool && fOk)
        dwErr = ErrorOr(ERROR_INVALID_HANDLE);
    EndJobState(pDc);
    if (dwErr != ERROR_SUCCESS)
        SetLastError(dwErr);
    return fOk && fSpool;
}

} // namespace

Dc *DcFromHandle(HDC hdc)
{
    uintptr_t u = reinterpret_cast<uintptr_t>(hdc);
    if (u == 0 || u > 0xFFFFFFFFu)
        return nullptr;
    auto it = g_dcs.find(static_cast<ULONG>(u));
    return it == g_dcs.end() ? nullptr : it->second.get();
}

} // namespace engine

using namespace engine;

extern "C" {

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm)
{
    if (pwszDevice == nullptr || pwszDevice[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<BYTE> devmode;
    if (!CopyDevmode(pdm, devmode))
        return nullptr;

    auto pDc = std::make_unique<Dc>();
    pDc->strPrinter = pwszDevice;
    std::u16string strOpen = pDc->strPrinter;
    if (!OpenPrinterW(strOpen.data(), &pDc->hPrinter, nullptr))
        return nullptr;

    std::vector<uint64_t> driverInfo;
    Driver *pDriver = nullptr;
    if (QueryDriverInfo(pDc->hPrinter, driverInfo))
        pDriver = DriverAcquire(reinterpret_cast<const DRIVER_INFO_2W *>(driverInfo.data())->pDriverPath);
    if (pDriver == nullptr) {
        DWORD dwErr = ErrorOr(ERROR_UNKNOWN_PRINTER_DRIVER);
        ClosePrinter(pDc->hPrinter);
        SetLastError(dwErr);
        return nullptr;
    }

    if (pdm == nullptr)
        StoredDevmode(pDc->hPrinter, devmode);

    pDc->pPdev = EnablePdev(pDc.get(), pDriver, std::move(devmode));
    if (pDc->pPdev == nullptr) {
        DWORD dwErr = GetLastError();
        ClosePrinter(pDc->hPrinter);
        DriverRelease(pDriver);
        SetLastError(dwErr);
        return nullptr;
    }

    pDc->iHdc = g_iNextDc++;
    if (g_iNextDc == 0)
        g_iNextDc = 1;
    Dc *p = pDc.get();
    g_dcs[p->iHdc] = std::move(pDc);
    return HdcOf(p);
}

BOOL WINAPI DeleteDC(HDC hdc)
{
    if (MemDcDelete(hdc))
        return TRUE;
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return FALSE;
    // A document still open when its DC goes is abandoned, as if cancelled.
    if (pDc->fInDoc)
        AbortJob(pDc);
    Driver *pDriver = pDc->pPdev->pDriver;
    DisablePdev(pDc->pPdev);
    pDc->pPdev = nullptr;
    ClosePrinter(pDc->hPrinter);
    DriverRelease(pDriver);
    g_dcs.erase(pDc->iHdc);
    return TRUE;
}

// A new PDEV is enabled from the new DEVMODE, the driver moves its state
// over with DrvResetPDEV, and the old PDEV is disabled. When the driver
// refuses the reset the new PDEV is disabled instead: the DC keeps the old
// one, and the call fails. As on Windows, a DC cannot be reset between
// StartPage and EndPage.
//
// Inside a document the document is then started on the new PDEV, as
// Windows does after a reset: a driver that carried its job over to the new
// PDEV goes on with it, one that ended its job on the old PDEV (a change the
// job cannot take midway) opens the next one there, and the later pages go
// to it, within the same spooler job. A reset inside a document that cannot
// be made (the new PDEV cannot be enabled, the driver refuses it) or whose
// start the driver refuses fails the document, since its later pages would
// not print as the application asked: the call fails, the document's page
// calls fail without reaching the driver, and EndDoc fails and takes the
// job back from the spooler. A reset the application may not make (inside a
// page, without a DEVMODE) changes nothing.
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return nullptr;
    if (lpdm == nullptr || pDc->fInPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<BYTE> devmode;
    if (!CopyDevmode(lpdm, devmode))
        return nullptr;

    Pdev *pOld = pDc->pPdev;
    Pdev *pNew = EnablePdev(pDc, pOld->pDriver, std::move(devmode));
    if (pNew == nullptr) {
        FailDocument(pDc, GetLastError());
        return nullptr;
    }

    BOOL fOk = TRUE;
    if (auto pfn = Hook<PFN_DrvResetPDEV>(pOld, INDEX_DrvResetPDEV)) {
        SetLastError(ERROR_SUCCESS);
        fOk = pfn(pOld->dhpdev, pNew->dhpdev);
    }
    if (!fOk) {
        DWORD dwErr = ErrorOr(ERROR_INVALID_PARAMETER);
        DisablePdev(pNew);
        FailDocument(pDc, dwErr);
        return nullptr;
    }
    pDc->pPdev = pNew;
    DisablePdev(pOld);
    if (pDc->fInDoc && pDc->dwDocFailure == 0 && !DriverStartDoc(pDc)) {
        // The driver has no document open on the new PDEV.
        pDc->dwDocFailure = GetLastError();
        return nullptr;
    }
    return hdc;
}

int WINAPI GetDeviceCaps(HDC hdc, int index)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return 0;
    const GDIINFO &gi = pDc->pPdev->gdiinfo;
    switch (index) {
    case DRIVERVERSION: return static_cast<int>(gi.ulVersion);
    case TECHNOLOGY: return static_cast<int>(gi.ulTechnology);
    case HORZSIZE: return static_cast<int>(gi.ulHorzSize);
    case VERTSIZE: return static_cast<int>(gi.ulVertSize);
    case HORZRES: return static_cast<int>(gi.ulHorzRes);
    case VERTRES: return static_cast<int>(gi.ulVertRes);
    case BITSPIXEL: return static_cast<int>(gi.cBitsPixel);
    case PLANES: return static_cast<int>(gi.cPlanes);
    case NUMCOLORS: return static_cast<int>(gi.ulNumColors);
    case TEXTCAPS: return static_cast<int>(gi.flTextCaps);
    case ASPECTX: return static_cast<int>(gi.ulAspectX);
    case ASPECTY: return static_cast<int>(gi.ulAspectY);
    case ASPECTXY: return static_cast<int>(gi.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(gi.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(gi.ulLogPixelsY);
    case PHYSICALWIDTH: return gi.szlPhysSize.cx;
    case PHYSICALHEIGHT: return gi.szlPhysSize.cy;
    case PHYSICALOFFSETX: return gi.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return gi.ptlPhysOffset.y;
    default: return 0;
    }
}

// ---- documents and pages ---------------------------------------------------------------------

int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return SP_ERROR;
    if (lpdi == nullptr || pDc->fInDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // The driver writes printer-ready data, so the job is raw whatever the
    // application names.
    std::u16string strName = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
    std::u16string strOutput = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
    std::u16string strType = u"RAW";
    DOC_INFO_1W di = {};
    di.pDocName = lpdi->lpszDocName ? strName.data() : nullptr;
    di.pOutputFile = lpdi->lpszOutput ? strOutput.data() : nullptr;
    di.pDatatype = strType.data();
    DWORD dwJob = StartDocPrinterW(pDc->hPrinter, 1, reinterpret_cast<LPBYTE>(&di));
    if (dwJob == 0)
        return SP_ERROR;

    pDc->fInDoc = true;
    pDc->fInPage = false;
    pDc->dwJobId = dwJob;
    pDc->strDocName = strName;
    pDc->fDocName = lpdi->lpszDocName != nullptr;
    pDc->dwDocFailure = 0;

    if (!DriverStartDoc(pDc)) {
        DWORD dwErr = GetLastError();
        AbortPrinter(pDc->hPrinter);
        EndJobState(pDc);
        SetLastError(dwErr);
        return SP_ERROR;
    }
    return dwJob > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(dwJob);
}

int WINAPI StartPage(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return SP_ERROR;
    if (!pDc->fInDoc || pDc->fInPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (pDc->dwDocFailure != 0) {
        SetLastError(pDc->dwDocFailure);
        return SP_ERROR;
    }
    BOOL fOk = TRUE;
    if (auto pfn = Hook<PFN_DrvStartPage>(pDc->pPdev, INDEX_DrvStartPage)) {
        SetLastError(ERROR_SUCCESS);
        fOk = pfn(SurfaceOf(pDc));
    }
    if (!fOk) {
        SetLastError(ErrorOr(ERROR_PRINT_CANCELLED));
        return SP_ERROR;
    }
    pDc->fInPage = true;
    return 1;
}

int WINAPI EndPage(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return SP_ERROR;
    if (!pDc->fInPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    pDc->fInPage = false;
    BOOL fOk = TRUE;
    if (auto pfn = Hook<PFN_DrvSendPage>(pDc->pPdev, INDEX_DrvSendPage)) {
        SetLastError(ERROR_SUCCESS);
        fOk = pfn(SurfaceOf(pDc));
    }
    if (!fOk) {
        SetLastError(ErrorOr(ERROR_WRITE_FAULT));
        return SP_ERROR;
    }
    return 1;
}

// Ends the document; a page the application left open is sent first. A
// document whose last page or whose end the driver reports as failed, or
// that failed at a reset, is aborted in the spooler, so that the printer
// never gets part of a job.
int WINAPI EndDoc(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return SP_ERROR;
    if (!pDc->fInDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (pDc->dwDocFailure != 0) {
        DWORD dwFailure = pDc->dwDocFailure;
        AbortPrinter(pDc->hPrinter);
        EndJobState(pDc);
        SetLastError(dwFailure);
        return SP_ERROR;
    }
    DWORD dwErr = ERROR_SUCCESS;
    if (pDc->fInPage && EndPage(hdc) <= 0)
        dwErr = ErrorOr(ERROR_WRITE_FAULT);
    BOOL fOk = TRUE;
    if (auto pfn = Hook<PFN_DrvEndDoc>(pDc->pPdev, INDEX_DrvEndDoc)) {
        SetLastError(ERROR_SUCCESS);
        fOk = pfn(SurfaceOf(pDc), 0);
        if (!fOk && dwErr == ERROR_SUCCESS)
            dwErr = ErrorOr(ERROR_WRITE_FAULT);
    }
    if (dwErr != ERROR_SUCCESS)
        AbortPrinter(pDc->hPrinter);
    else if (!EndDocPrinter(pDc->hPrinter))
        dwErr = ErrorOr(ERROR_WRITE_FAULT);
    EndJobState(pDc);
    if (dwErr != ERROR_SUCCESS) {
        SetLastError(dwErr);
        return SP_ERROR;
    }
    return 1;
}

int WINAPI AbortDoc(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return SP_ERROR;
    if (!pDc->fInDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return AbortJob(pDc) ? 1 : SP_ERROR;
}

// ---- escapes -----------------------------------------------------------------------------------

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return -1;
    if (cjInput < 0 || cjOutput < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto pfn = Hook<PFN_DrvEscape>(pDc->pPdev, INDEX_DrvEscape);
    if (pfn == nullptr)
        return 0;
    // The driver gets its own writable copy of the input.
    std::vector<BYTE> in;
    if (lpInData != nullptr)
        in.assign(reinterpret_cast<const BYTE *>(lpInData), reinterpret_cast<const BYTE *>(lpInData) + cjInput);
    ULONG ul = pfn(SurfaceOf(pDc), static_cast<ULONG>(iEscape), static_cast<ULONG>(in.size()),
                   in.empty() ? nullptr : in.data(), lpOutData ? static_cast<ULONG>(cjOutput) : 0, lpOutData);
    return static_cast<int>(ul);
}

int WINAPI DrawEscape(HDC hdc, int iEscape, int cjIn, LPCSTR lpIn)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return -1;
    if (cjIn < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto pfn = Hook<PFN_DrvDrawEscape>(pDc->pPdev, INDEX_DrvDrawEscape);
    if (pfn == nullptr)
        return 0;
    SURFOBJ *pso = SurfaceOf(pDc);
    RECTL rcl = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    CLIPOBJ co = {};
    co.rclBounds = rcl;
    co.iDComplexity = DC_TRIVIAL;
    co.iFComplexity = FC_RECT;
    co.iMode = TC_RECTANGLES;
    std::vector<BYTE> in;
    if (lpIn != nullptr)
        in.assign(reinterpret_cast<const BYTE *>(lpIn), reinterpret_cast<const BYTE *>(lpIn) + cjIn);
    ULONG ul = pfn(pso, static_cast<ULONG>(iEscape), &co, &rcl, static_cast<ULONG>(in.size()),
                   in.empty() ? nullptr : in.data());
    return static_cast<int>(ul);
}

// ---- engine service: job cancellation ------------------------------------------------------------

// The job counts as cancelled once the spooler says so: a user cancelled it
// in the queue (or EmuAbortJob did on the user's behalf).

BOOL APIENTRY EngCheckAbort(SURFOBJ *pso)
{
    if (pso == nullptr)
        return FALSE;
    Surface *pSurf = SurfaceFromHandle(pso->hsurf);
    if (pSurf == nullptr)
        return FALSE;
    Pdev *pPdev = PdevFromHdev(pSurf->so.hdev);
    if (pPdev == nullptr || pPdev->pDc == nullptr)
        return FALSE;
    const Dc *pDc = pPdev->pDc;
    return pDc->fInDoc && Spool_IsJobCancelled(pDc->hPrinter);
}

// ---- emulation calls ----------------------------------------------------------------------------

BOOL EngEmu_GetDeviceInfo(HDC hdc, GDIINFO *pGdiInfo, DEVINFO *pDevInfo, SURFOBJ **ppso)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return FALSE;
    if (pGdiInfo)
        *pGdiInfo = pDc->pPdev->gdiinfo;
    if (pDevInfo)
        *pDevInfo = pDc->pPdev->devinfo;
    if (ppso)
        *ppso = SurfaceOf(pDc);
    return TRUE;
}

SURFOBJ *EngEmu_GetSurface(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    return pDc ? SurfaceOf(pDc) : nullptr;
}

DHPDEV EngEmu_GetDhpdev(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    return pDc ? pDc->pPdev->dhpdev : nullptr;
}

HDEV EngEmu_GetHdev(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    return pDc ? HdevOf(pDc->pPdev) : nullptr;
}

HANDLE EngEmu_GetPrinterHandle(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    return pDc ? pDc->hPrinter : nullptr;
}

DWORD EngEmu_GetJobId(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    return pDc ? pDc->dwJobId : 0;
}

BOOL EmuAbortJob(HDC hdc)
{
    Dc *pDc = DcOrError(hdc);
    if (pDc == nullptr)
        return FALSE;
    if (!pDc->fInDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return EmuCancelJobId(pDc->dwJobId);
}

void EngEmu_GetCounts(EngEmuCounts *pCounts)
{
    if (pCounts == nullptr)
        return;
    pCounts->cDCs = static_cast<ULONG>(g_dcs.size());
    pCounts->cPdevs = CountPdevs();
    pCounts->cSurfaces = CountSurfaces();
    pCounts->cPalettes = CountPalettes();
    pCounts->cDrivers = CountDrivers();
}

} // extern "C"
