// Entry of the driver library: the exports through which the engine finds
// the driver, and the table of the hooks it implements.
#include "pdev.h"

#include "trace.h"

// A hook as the table holds it.
#define DRV_HOOK(index, fn) {(index), reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(fn))}

// The hooks in the order they are handed to the engine.
static const DRVFN DrvFunctionTable[] = {
    DRV_HOOK(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    DRV_HOOK(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    DRV_HOOK(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    DRV_HOOK(INDEX_DrvEnableSurface, DrvEnableSurface),
    DRV_HOOK(INDEX_DrvDisableSurface, DrvDisableSurface),
    DRV_HOOK(INDEX_DrvBitBlt, DrvBitBlt),
    DRV_HOOK(INDEX_DrvStretchBlt, DrvStretchBlt),
    DRV_HOOK(INDEX_DrvCopyBits, DrvCopyBits),
    DRV_HOOK(INDEX_DrvTextOut, DrvTextOut),
    DRV_HOOK(INDEX_DrvPaint, DrvPaint),
    DRV_HOOK(INDEX_DrvStrokePath, DrvStrokePath),
    DRV_HOOK(INDEX_DrvFillPath, DrvFillPath),
    DRV_HOOK(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    DRV_HOOK(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    DRV_HOOK(INDEX_DrvEscape, DrvEscape),
    DRV_HOOK(INDEX_DrvDrawEscape, DrvDrawEscape),
    DRV_HOOK(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    DRV_HOOK(INDEX_DrvResetPDEV, DrvResetPDEV),
    DRV_HOOK(INDEX_DrvStartDoc, DrvStartDoc),
    DRV_HOOK(INDEX_DrvStartPage, DrvStartPage),
    DRV_HOOK(INDEX_DrvSendPage, DrvSendPage),
    DRV_HOOK(INDEX_DrvEndDoc, DrvEndDoc),
};
#define DRV_HOOK_COUNT (sizeof(DrvFunctionTable) / sizeof(DrvFunctionTable[0]))
static_assert(DRV_HOOK_COUNT == 22, "22 hooks");

extern "C" DECLSPEC_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE hModule, DWORD dwReason, LPVOID lpReserved)
{
    (void)hModule;
    (void)dwReason;
    (void)lpReserved;
    return TRUE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf,
                                                            PDWORD pcbNeeded)
{
    if (dwMode != DRVQUERY_USERMODE)
        return FALSE;
    if (pcbNeeded)
        *pcbNeeded = sizeof(DWORD);
    if (pBuffer && cbBuf >= sizeof(DWORD)) {
        *static_cast<DWORD *>(pBuffer) = 1; // the driver runs in user mode
        return TRUE;
    }
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded)
{
    // The caller's block has to hold the whole DRVENABLEDATA, table pointer included.
    if (iEngineVersion < DRIVER_DDI_VERSION || cj < sizeof(DRVENABLEDATA) || !pded) {
        Trace("DrvEnableDriver: engine version 0x%lx, size %lu refused\n", (unsigned long)iEngineVersion,
              (unsigned long)cj);
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DRIVER_DDI_VERSION;
    pded->c = DRV_HOOK_COUNT;
    // The engine only reads the table.
    pded->pdrvfn = const_cast<DRVFN *>(DrvFunctionTable);
    return TRUE;
}

extern "C" DECLSPEC_EXPORT VOID APIENTRY DrvDisableDriver(VOID)
{
}
