// The engine tests' fake printer driver (see fake_driver.h).

#include <cstring>

#include "fake_driver.h"
#include "windows.h"
#include "winspool.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeDriverControl g_control;

struct FakePdev {
    int iSerial;
    HDEV hdev;
    HSURF hsurf;
    HPALETTE hpal;
    HANDLE hPrinter;
};

std::string Tag(const char *pszName, const FakePdev *p)
{
    return std::string(pszName) + "#" + std::to_string(p ? p->iSerial : 0);
}

void Log(const std::string &s) { g_control.log.push_back(s); }

FakePdev *PdevOf(SURFOBJ *pso) { return pso ? reinterpret_cast<FakePdev *>(pso->dhpdev) : nullptr; }

// ---- hooks ---------------------------------------------------------------------------------

DHPDEV APIENTRY FakeEnablePDEV(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                               ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR pwszDeviceName,
                               HANDLE hDriver)
{
    FakeDriverControl &c = g_control;
    c.fDevmodeNull = pdm == nullptr;
    c.devmode.clear();
    if (pdm != nullptr) {
        // Read every declared byte and write into the copy, as a driver may.
        const BYTE *pb = reinterpret_cast<const BYTE *>(pdm);
        c.devmode.assign(pb, pb + pdm->dmSize + pdm->dmDriverExtra);
        pdm->dmCopies = 77;
    }
    c.cPat = cPat;
    c.cjCaps = cjCaps;
    c.cjDevInfo = cjDevInfo;
    c.strDeviceName = pwszDeviceName ? pwszDeviceName : u"";
    c.hPrinter = hDriver;
    c.hdevEnable = hdev;
    if (c.fFailEnablePDEV) {
        Log("DrvEnablePDEV#0 refused");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    FakePdev *p = new FakePdev{c.iNextPdev++, nullptr, nullptr, nullptr, hDriver};
    c.cLivePdevs++;
    Log(Tag("DrvEnablePDEV", p));

    for (ULONG i = 0; i < cPat; i++)
        phsurfPatterns[i] = nullptr;
    c.fPatternsCleared = true;

    GDIINFO gi = {};
    gi.ulVersion = 0x500;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzRes = FAKE_HORZRES;
    gi.ulVertRes = FAKE_VERTRES;
    gi.ulHorzSize = 85;
    gi.ulVertSize = 119;
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulNumColors = 8;
    gi.ulLogPixelsX = FAKE_LOGPIXELS;
    gi.ulLogPixelsY = FAKE_LOGPIXELS;
    gi.ptlPhysOffset = {FAKE_OFFSET_X, FAKE_OFFSET_Y};
    gi.szlPhysSize = {FAKE_PHYS_CX, FAKE_PHYS_CY};
    // A reset PDEV of landscape orientation shows in the description.
    if (pdm != nullptr && pdm->dmOrientation == DMORIENT_LANDSCAPE) {
        gi.ulHorzRes = FAKE_VERTRES;
        gi.ulVertRes = FAKE_HORZRES;
    }
    memcpy(pdevcaps, &gi, cjCaps < sizeof(gi) ? cjCaps : sizeof(gi));

    DEVINFO di = {};
    di.flGraphicsCaps = GCAPS_HALFTONE;
    di.iDitherFormat = BMF_24BPP;
    p->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    di.hpalDefault = p->hpal;
    memcpy(pdi, &di, cjDevInfo < sizeof(di) ? cjDevInfo : sizeof(di));
    return reinterpret_cast<DHPDEV>(p);
}

VOID APIENTRY FakeCompletePDEV(DHPDEV dhpdev, HDEV hdev)
{
    FakePdev *p = reinterpret_cast<FakePdev *>(dhpdev);
    p->hdev = hdev;
    g_control.hdevComplete = hdev;
    Log(Tag("DrvCompletePDEV", p));
}

HSURF APIENTRY FakeEnableSurface(DHPDEV dhpdev)
{
    FakePdev *p = reinterpret_cast<FakePdev *>(dhpdev);
    Log(Tag("DrvEnableSurface", p));
    if (g_control.fFailEnableSurface)
        return nullptr;
    SIZEL sizl = {FAKE_HORZRES, FAKE_VERTRES};
    p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), sizl, BMF_24BPP);
    if (p->hsurf == nullptr)
        return nullptr;
    EngAssociateSurface(p->hsurf, p->hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT);
    return p->hsurf;
}

VOID APIENTRY FakeDisableSurface(DHPDEV dhpdev)
{
    FakePdev *p = reinterpret_cast<FakePdev *>(dhpdev);
    Log(Tag("DrvDisableSurface", p));
    if (p->hsurf != nullptr)
        EngDeleteSurface(p->hsurf);
    p->hsurf = nullptr;
}

VOID APIENTRY FakeDisablePDEV(DHPDEV dhpdev)
{
    FakePdev *p = reinterpret_cast<FakePdev *>(dhpdev);
    Log(Tag("DrvDisablePDEV", p));
    if (p->hpal != nullptr)
        EngDeletePalette(p->hpal);
    g_control.cLivePdevs--;
    delete p;
}

BOOL APIENTRY FakeResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew)
{
    FakePdev *pOld = reinterpret_cast<FakePdev *>(dhpdevOld);
    FakePdev *pNew = reinterpret_cast<FakePdev *>(dhpdevNew);
    Log(Tag("DrvResetPDEV", pOld) + "->" + std::to_string(pNew->iSerial));
    return g_control.fFailResetPDEV ? FALSE : TRUE;
}

BOOL APIENTRY FakeStartDoc(SURFOBJ *pso, LPWSTR pwszDocName, DWORD dwJobId)
{
    std::string strName;
    for (const WCHAR *pw = pwszDocName; pw && *pw; pw++)
        strName += static_cast<char>(*pw);
    Log(Tag("DrvStartDoc", PdevOf(pso)) + " job=" + std::to_string(dwJobId) + " name=" + strName);
    if (g_control.fFailStartDoc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL APIENTRY FakeStartPage(SURFOBJ *pso)
{
    Log(Tag("DrvStartPage", PdevOf(pso)));
    return g_control.fFailStartPage ? FALSE : TRUE;
}

// Each sent page writes one line to the job, so that tests see the bytes
// reach the printer's port.
BOOL APIENTRY FakeSendPage(SURFOBJ *pso)
{
    FakePdev *p = PdevOf(pso);
    Log(Tag("DrvSendPage", p));
    char szLine[] = "fake page\n";
    DWORD cbWritten = 0;
    BOOL fOk = WritePrinter(p->hPrinter, szLine, sizeof(szLine) - 1, &cbWritten);
    return fOk && !g_control.fFailSendPage;
}

BOOL APIENTRY FakeEndDoc(SURFOBJ *pso, FLONG fl)
{
    Log(Tag("DrvEndDoc", PdevOf(pso)) + " fl=" + std::to_string(fl));
    return g_control.fFailEndDoc ? FALSE : TRUE;
}

// Echoes the input into the output and answers the input size plus the escape.
ULONG APIENTRY FakeEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut)
{
    Log(Tag("DrvEscape", PdevOf(pso)) + " esc=" + std::to_string(iEsc) + " in=" + std::to_string(cjIn) +
        " out=" + std::to_string(cjOut));
    if (pvIn != nullptr && pvOut != nullptr)
        memcpy(pvOut, pvIn, cjIn < cjOut ? cjIn : cjOut);
    if (pvIn != nullptr && cjIn > 0)
        static_cast<BYTE *>(pvIn)[0] ^= 0xFF; // the engine's copy is writable
    return 1000 + iEsc;
}

ULONG APIENTRY FakeDrawEscape(SURFOBJ *pso, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl, ULONG cjIn, PVOID pvIn)
{
    Log(Tag("DrvDrawEscape", PdevOf(pso)) + " esc=" + std::to_string(iEsc) + " in=" + std::to_string(cjIn) +
        " rect=" + (prcl ? std::to_string(prcl->right) + "x" + std::to_string(prcl->bottom) : std::string("none")));
    return 7;
}

BOOL APIENTRY FakeBitBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *, POINTL *,
                         BRUSHOBJ *, POINTL *, ROP4)
{
    Log("DrvBitBlt");
    return TRUE;
}

template <typename F> PFN AsPfn(F f) { return reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(f)); }

DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, AsPfn(FakeEnablePDEV)},     {INDEX_DrvCompletePDEV, AsPfn(FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(FakeDisablePDEV)},   {INDEX_DrvEnableSurface, AsPfn(FakeEnableSurface)},
    {INDEX_DrvResetPDEV, AsPfn(FakeResetPDEV)},       {INDEX_DrvStartDoc, AsPfn(FakeStartDoc)},
    {INDEX_DrvStartPage, AsPfn(FakeStartPage)},       {INDEX_DrvSendPage, AsPfn(FakeSendPage)},
    {INDEX_DrvEndDoc, AsPfn(FakeEndDoc)},             {INDEX_DrvEscape, AsPfn(FakeEscape)},
    {INDEX_DrvDrawEscape, AsPfn(FakeDrawEscape)},     {INDEX_DrvBitBlt, AsPfn(FakeBitBlt)},
    {INDEX_DrvDisableSurface, AsPfn(FakeDisableSurface)}, // last: left out on request
};

} // namespace

FAKE_EXPORT FakeDriverControl *FakeDrv_Control(void) { return &g_control; }

FAKE_EXPORT BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded)
{
    Log("DrvQueryDriverInfo");
    if (dwMode != DRVQUERY_USERMODE || pBuffer == nullptr || cbBuf < sizeof(DWORD))
        return FALSE;
    *pcbNeeded = sizeof(DWORD);
    *static_cast<DWORD *>(pBuffer) = g_control.fQueryKernelMode ? 0 : 1;
    return TRUE;
}

FAKE_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded)
{
    Log("DrvEnableDriver");
    g_control.iEngineVersion = iEngineVersion;
    if (g_control.fFailEnableDriver || cj < sizeof(DRVENABLEDATA)) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof(g_table) / sizeof(g_table[0]) - (g_control.fOmitDisableSurface ? 1 : 0);
    pded->pdrvfn = g_table;
    return TRUE;
}

FAKE_EXPORT VOID APIENTRY DrvDisableDriver(VOID) { Log("DrvDisableDriver"); }
