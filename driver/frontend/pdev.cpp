// The PDEV: enabling and disabling a device, the device description handed
// to the engine (GDIINFO, DEVINFO) and the device surface.
#include "pdev.h"

#include <cstring>

#include "bandstore.h"
#include "doc.h"
#include "trace.h"

// Colour information used when the printer has no "CurDevHTInfo" value;
// chromaticities in units of 1/10000.
static const COLORINFO g_DefaultColorInfo = {
    {6380, 3350, 0},  // Red
    {2345, 6075, 0},  // Green
    {1410, 932, 0},   // Blue
    {2000, 2450, 0},  // Cyan
    {5210, 2100, 0},  // Magenta
    {4750, 5100, 0},  // Yellow
    {3127, 3290, 0},  // AlignmentWhite
    12500,            // RedGamma
    12500,            // GreenGamma
    12500,            // BlueGamma
    585,              // MagentaInCyanDye
    120,              // YellowInCyanDye
    0,                // CyanInMagentaDye
    0,                // YellowInMagentaDye
    0,                // CyanInYellowDye
    10000,            // MagentaInYellowDye
};
#define DEFAULT_DEVICE_PELS_DPI 0
#define REPLACEMENT_HT_PATTERN_SIZE HT_PATSIZE_6x6_M

static const WCHAR g_wszCurDevHTInfo[] = u"CurDevHTInfo";

BOOL PDEV_IsValid(const PDEV *pdev)
{
    return pdev && pdev->dwMagic1 == PDEV_MAGIC && pdev->dwMagic2 == PDEV_MAGIC;
}

PDEV *PDEV_CheckedFromSurface(SURFOBJ *pso)
{
    PDEV *pdev = PDEV_FromSurface(pso);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

BOOL PDEV_JobAborted(PDEV *pdev, SURFOBJ *pso)
{
    if ((pdev->jobFlags & JOBFLAG_ABORTED) || EngCheckAbort(pso)) {
        pdev->jobFlags |= JOBFLAG_ABORTED;
        return TRUE;
    }
    return FALSE;
}

BOOL PDEV_JobFailed(const PDEV *pdev)
{
    return DLCMF_JobFailed(pdev);
}

BOOL PDEV_DrawResult(SURFOBJ *pso, BOOL bResult)
{
    const PDEV *pdev = PDEV_FromSurface(pso);
    if (PDEV_IsValid(pdev) && PDEV_JobFailed(pdev))
        return FALSE;
    return bResult;
}

BOOL PDEV_Init(PDEV *pdev, DEVMODEW *pdm, LPCWSTR pwszDeviceName)
{
    pdev->jobFlags = 0;
    pdev->dwMagic1 = PDEV_MAGIC;
    pdev->dwMagic2 = PDEV_MAGIC;
    DevMode_SetDefaults(&pdev->devmode, pwszDeviceName);
    // A DEVMODE that cannot be merged leaves the device with what it holds;
    // one that could not be merged for want of memory makes no device, so
    // that the application's copies and paper are never dropped unseen.
    SetLastError(ERROR_SUCCESS);
    if (!DevMode_Merge(&pdev->devmode, pdm) && GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        return FALSE;
    return TRUE;
}

LONG PDEV_RoundHalfUp(double x)
{
    LONG t = (LONG)x;
    if (x - t < 0.5)
        return t;
    return (LONG)(x + 1);
}

ULONG PDEV_HTPatternSize(ULONG xDpi, ULONG yDpi, BOOL bSmaller)
{
    ULONG v = xDpi < yDpi ? xDpi : yDpi;
    ULONG nSize;
    if (v >= 2400)
        nSize = HT_PATSIZE_16x16_M;
    else if (v >= 1800)
        nSize = HT_PATSIZE_14x14_M;
    else if (v >= 1200)
        nSize = HT_PATSIZE_12x12_M;
    else if (v >= 900)
        nSize = HT_PATSIZE_10x10_M;
    else if (v >= 400)
        nSize = HT_PATSIZE_8x8_M;
    else if (v < 180)
        nSize = HT_PATSIZE_4x4_M;
    else
        nSize = HT_PATSIZE_6x6_M;
    if (bSmaller)
        nSize -= 2;
    return nSize;
}

BOOL PDEV_ReadHTInfo(ULONG hPrinter, DEVHTINFO *pHTInfo)
{
    DWORD dwType = 0;
    DWORD cbNeeded = 0;
    DWORD dwResult = GetPrinterDataW((HANDLE)(ULONG_PTR)hPrinter, const_cast<LPWSTR>(g_wszCurDevHTInfo), &dwType,
                                     reinterpret_cast<LPBYTE>(pHTInfo), sizeof(DEVHTINFO), &cbNeeded);
    return dwResult == ERROR_SUCCESS && cbNeeded == sizeof(DEVHTINFO);
}

void PDEV_FillGdiInfoGeometry(GDIINFO *pGdiInfo, const DriverDevMode *pdm)
{
    const DEVMODEW *pPub = DevMode_Public(pdm);
    LONG nResolution = pPub->dmPrintQuality == 1200 ? 1200 : 600;
    LONG nScale = pPub->dmScale != 0 ? pPub->dmScale : 100;

    // Pixel density with the user's scaling, kept to 16 bits.
    WORD wLogPixels = (WORD)(nResolution * nScale / 100);
    ULONG ulLogPixelsX = wLogPixels;
    ULONG ulLogPixelsY = wLogPixels;

    const PaperRow *pRow = Page_FindPaper(pPub->dmPaperSize, nResolution);
    LONG w = pRow->cxPrintable;
    LONG h = pRow->cyPrintable;
    LONGLONG nNum, nDen;
    Page_NupFactor(Page_PagesPerSheet(pdm), w, h, &nNum, &nDen);

    ulLogPixelsX = (ULONG)(ulLogPixelsX * nNum / nDen);
    ulLogPixelsY = (ULONG)(ulLogPixelsY * nNum / nDen);
    ULONG ulHorzRes = (ULONG)(w * nNum / nDen);
    ULONG ulVertRes = (ULONG)(h * nNum / nDen);

    if (pPub->dmOrientation == DMORIENT_LANDSCAPE) {
        ULONG t = ulLogPixelsX;
        ulLogPixelsX = ulLogPixelsY;
        ulLogPixelsY = t;
        t = ulHorzRes;
        ulHorzRes = ulVertRes;
        ulVertRes = t;
    }

    pGdiInfo->ulLogPixelsX = ulLogPixelsX;
    pGdiInfo->ulLogPixelsY = ulLogPixelsY;
    pGdiInfo->ulHorzRes = ulHorzRes;
    pGdiInfo->ulVertRes = ulVertRes;
    // Millimetres: pixels x 25.4 / dpi, rounded half up.
    pGdiInfo->ulHorzSize =
        ulLogPixelsX ? (ULONG)PDEV_RoundHalfUp((double)ulHorzRes * 254 / ((double)ulLogPixelsX * 10)) : 0;
    pGdiInfo->ulVertSize =
        ulLogPixelsY ? (ULONG)PDEV_RoundHalfUp((double)ulVertRes * 254 / ((double)ulLogPixelsY * 10)) : 0;
}

void PDEV_FillGdiInfo(PDEV *pdev, ULONG cjGdiInfo, GDIINFO *pGdiInfo)
{
    const DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    BOOL bColor = pPub->dmColor == DMCOLOR_COLOR;
    ULONG ulDpi = (ULONG)(LONG)pPub->dmPrintQuality;

    DEVHTINFO htInfo;
    memset(&htInfo, 0, sizeof(htInfo));
    BOOL bHTInfo = PDEV_ReadHTInfo(pdev->hPrinter, &htInfo);

    GDIINFO gi;
    memset(&gi, 0, sizeof(gi));
    gi.ulVersion = 0x500;
    gi.ulTechnology = DT_RASPRINTER;
    PDEV_FillGdiInfoGeometry(&gi, &pdev->devmode);
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulNumColors = bColor ? 8 : 2;
    gi.flRaster = 0;
    gi.flTextCaps = TC_OP_CHARACTER | TC_UA_ABLE;
    gi.ulAspectX = 600;
    gi.ulAspectY = 600;
    gi.ulAspectXY = 848;
    gi.xStyleStep = 1;
    gi.yStyleStep = 1;
    gi.denStyleStep = (LONG)ulDpi / 25;
    gi.ptlPhysOffset.x = pdev->cellPaper.xOffset;
    gi.ptlPhysOffset.y = pdev->cellPaper.yOffset;
    gi.szlPhysSize.cx = pdev->cellPaper.cxPhysical;
    gi.szlPhysSize.cy = pdev->cellPaper.cyPhysical;
    gi.ulNumPalReg = 0;
    gi.ciDevice = bHTInfo ? htInfo.ColorInfo : g_DefaultColorInfo;
    gi.ulDevicePelsDPI = (bHTInfo ? htInfo.DevPelsDPI : DEFAULT_DEVICE_PELS_DPI) * (ULONG)(LONG)pPub->dmScale / 100;
    gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    gi.ulHTPatternSize = bHTInfo ? htInfo.HTPatternSize : PDEV_HTPatternSize(ulDpi, ulDpi, FALSE);
    if (gi.ulHTPatternSize > HT_PATSIZE_MAX_INDEX)
        gi.ulHTPatternSize = REPLACEMENT_HT_PATTERN_SIZE;
    gi.ulHTOutputFormat = HT_FORMAT_4BPP;
    gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;

    SurfaceFormat *pFormat = pdev->pSurfaceFormat;
    if (pFormat) {
        pFormat->cColors = bColor ? 8 : 2;
        pFormat->iFormat = bColor ? BMF_24BPP : BMF_8BPP;
        pFormat->bMonoMarker = bColor ? 1 : 0xFF;
        pFormat->fFlags = 0;
        pFormat->dwWork = 0;
        pFormat->bMarker = 0xFF;
    }

    if (pGdiInfo) {
        size_t cb = cjGdiInfo < sizeof(GDIINFO) ? cjGdiInfo : sizeof(GDIINFO);
        memcpy(pGdiInfo, &gi, cb);
    }
}

BOOL PDEV_FillDevInfo(PDEV *pdev, ULONG cjDevInfo, DEVINFO *pDevInfo)
{
    DEVINFO di;
    memset(&di, 0, sizeof(di));
    di.flGraphicsCaps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_DONTJOURNAL;
    di.cFonts = 0;
    di.iDitherFormat = BMF_24BPP;
    di.cxDither = 0;
    di.cyDither = 0;

    if (pdev->hpalDefault) {
        EngDeletePalette(pdev->hpalDefault);
        pdev->hpalDefault = nullptr;
    }
    pdev->hpalDefault = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (!pdev->hpalDefault) {
        Trace("PDEV_FillDevInfo: EngCreatePalette failed\n");
        return FALSE;
    }
    di.hpalDefault = pdev->hpalDefault;
    di.flGraphicsCaps2 = 0;

    if (pDevInfo) {
        size_t cb = cjDevInfo < sizeof(DEVINFO) ? cjDevInfo : sizeof(DEVINFO);
        memcpy(pDevInfo, &di, cb);
    }
    return TRUE;
}

void PDEV_Release(PDEV *pdev)
{
    if (!pdev)
        return;
    if (pdev->pSurfaceFormat) {
        if (pdev->pSurfaceFormat->pWorkBuffer)
            LocalFree(pdev->pSurfaceFormat->pWorkBuffer);
        LocalFree(pdev->pSurfaceFormat);
    }
    if (pdev->pDriverInfo)
        LocalFree(pdev->pDriverInfo);
    LocalFree(pdev);
}

// Reads the printer-driver information into a buffer kept with the PDEV.
static BOOL PDEV_GetDriverInfo(PDEV *pdev, HANDLE hPrinter)
{
    DWORD cbNeeded = 0;
    if (GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded))
        return FALSE; // no size asked for: no information to keep
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbNeeded < sizeof(DRIVER_INFO_2W))
        return FALSE;
    pdev->pDriverInfo = static_cast<DRIVER_INFO_2W *>(LocalAlloc(LPTR, cbNeeded));
    if (!pdev->pDriverInfo) {
        Trace("DrvEnablePDEV: can't allocate memory : %lu\n", (unsigned long)cbNeeded);
        return FALSE;
    }
    if (!GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(pdev->pDriverInfo), cbNeeded, &cbNeeded))
        return FALSE;
    pdev->pDataFile = pdev->pDriverInfo->pDataFile;
    return pdev->pDataFile != nullptr;
}

extern "C" DECLSPEC_EXPORT DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                                         HSURF *phsurfPatterns, ULONG cjCaps, ULONG *pdevcaps,
                                                         ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev,
                                                         LPWSTR pwszDeviceName, HANDLE hDriver)
{
    PDEV *pdev = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
    if (!pdev) {
        Trace("DrvEnablePDEV: can't allocate memory : %d\n", (int)sizeof(PDEV));
        return nullptr;
    }
    pdev->hPrinter = (ULONG)(ULONG_PTR)hDriver;

    if (!PDEV_GetDriverInfo(pdev, hDriver)) {
        Trace("DrvEnablePDEV: no printer driver data file\n");
        PDEV_Release(pdev);
        return nullptr;
    }

    pdev->pSurfaceFormat = static_cast<SurfaceFormat *>(LocalAlloc(LPTR, sizeof(SurfaceFormat)));
    if (!pdev->pSurfaceFormat) {
        Trace("DrvEnablePDEV: can't allocate memory : %d\n", (int)sizeof(SurfaceFormat));
        PDEV_Release(pdev);
        return nullptr;
    }

    if (!PDEV_Init(pdev, pdm, pwszDeviceName)) {
        PDEV_Release(pdev);
        return nullptr;
    }
    Page_SetupFromDevmode(pdev, &pdev->devmode);

    PDEV_FillGdiInfo(pdev, cjCaps, reinterpret_cast<GDIINFO *>(pdevcaps));
    if (!PDEV_FillDevInfo(pdev, cjDevInfo, pdi)) {
        PDEV_Release(pdev);
        return nullptr;
    }

    // The driver supplies no standard patterns.
    if (phsurfPatterns)
        for (ULONG i = 0; i < cPat; i++)
            phsurfPatterns[i] = nullptr;
    return reinterpret_cast<DHPDEV>(pdev);
}

extern "C" DECLSPEC_EXPORT VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev)
{
    PDEV *pdev = reinterpret_cast<PDEV *>(dhpdev);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    pdev->hdev = (ULONG)(ULONG_PTR)hdev;
}

extern "C" DECLSPEC_EXPORT HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev)
{
    PDEV *pdev = reinterpret_cast<PDEV *>(dhpdev);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SurfaceFormat *pFormat = pdev->pSurfaceFormat;

    if (pFormat->iFormat == BMF_24BPP) {
        if (!pFormat->pWorkBuffer) {
            pFormat->pWorkBuffer = static_cast<BYTE *>(LocalAlloc(LPTR, SURFACE_WORK_BUFFER_SIZE));
            if (!pFormat->pWorkBuffer) {
                Trace("DrvEnableSurface: can't allocate memory : %d\n", SURFACE_WORK_BUFFER_SIZE);
                return nullptr;
            }
        }
    } else if (pFormat->pWorkBuffer) {
        LocalFree(pFormat->pWorkBuffer);
        pFormat->pWorkBuffer = nullptr;
    }
    pFormat->fFlags = 0;
    pFormat->bMarker = 0xFF;
    pFormat->dwWork = 0;

    SIZEL sizl;
    sizl.cx = pdev->cellPaper.cxPrintable;
    sizl.cy = pdev->cellPaper.cyPrintable;
    ULONG iFormat = DevMode_Public(&pdev->devmode)->dmColor == DMCOLOR_COLOR ? BMF_24BPP : BMF_8BPP;
    pdev->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), sizl, iFormat);
    if (!pdev->hsurf) {
        Trace("DrvEnableSurface: EngCreateDeviceSurface failed\n");
        return nullptr;
    }
    EngAssociateSurface(pdev->hsurf, (HDEV)(ULONG_PTR)pdev->hdev, DRIVER_SURFACE_HOOKS);
    return pdev->hsurf;
}

extern "C" DECLSPEC_EXPORT VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev)
{
    PDEV *pdev = reinterpret_cast<PDEV *>(dhpdev);
    if (!PDEV_IsValid(pdev))
        return;
    SurfaceFormat *pFormat = pdev->pSurfaceFormat;
    if (pFormat && pFormat->pWorkBuffer) {
        LocalFree(pFormat->pWorkBuffer);
        pFormat->pWorkBuffer = nullptr;
    }
    if (pdev->hsurf) {
        EngDeleteSurface(pdev->hsurf);
        pdev->hsurf = nullptr;
    }
}

extern "C" DECLSPEC_EXPORT VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev)
{
    PDEV *pdev = reinterpret_cast<PDEV *>(dhpdev);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    if (pdev->hpalDefault) {
        EngDeletePalette(pdev->hpalDefault);
        pdev->hpalDefault = nullptr;
    }
    // A job that was neither ended nor handed to a new PDEV by a reset.
    Page_AbandonJob(pdev);
    PDEV_Release(pdev);
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew)
{
    PDEV *pdevOld = reinterpret_cast<PDEV *>(dhpdevOld);
    PDEV *pdevNew = reinterpret_cast<PDEV *>(dhpdevNew);
    if (!PDEV_IsValid(pdevOld) || !PDEV_IsValid(pdevNew)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Page_CopyResetState(pdevNew, pdevOld);
}

extern "C" DECLSPEC_EXPORT ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ *pfo)
{
    (void)dhpdev;
    (void)pfo;
    return FO_GLYPHBITS;
}
