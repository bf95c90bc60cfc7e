// Emulation-only calls of the graphics engine. Not part of Windows: tools and
// tests use them to look at the device a driver enabled for a device context,
// to cancel a job from outside, and to make chosen engine services fail.
#pragma once

#include "windef.h"
#include "winddi.h"

#ifdef __cplusplus
extern "C" {
#endif

// The device description the driver returned from DrvEnablePDEV for the DC's
// current PDEV, and its device surface. Any pointer may be NULL. FALSE (with
// ERROR_INVALID_HANDLE) when hdc is not a live device context.
BOOL EngEmu_GetDeviceInfo(HDC hdc, GDIINFO *pGdiInfo, DEVINFO *pDevInfo, SURFOBJ **ppso);

// The device surface of the DC, as the engine hands it to the driver's hooks
// (its dhpdev is the driver's PDEV). NULL when hdc is not a live DC.
SURFOBJ *EngEmu_GetSurface(HDC hdc);

// The driver's PDEV of the DC. NULL when hdc is not a live DC.
DHPDEV EngEmu_GetDhpdev(HDC hdc);

// The engine's device handle (HDEV) of the DC's current PDEV, NULL when none.
HDEV EngEmu_GetHdev(HDC hdc);

// The spooler handle the engine opened for the DC (the handle the driver
// received in DrvEnablePDEV). NULL when hdc is not a live DC.
HANDLE EngEmu_GetPrinterHandle(HDC hdc);

// The spooler job of the DC's open document, 0 outside a document.
DWORD EngEmu_GetJobId(HDC hdc);

// Cancels the DC's running job in the spooler, as a user would from the print
// queue: the job takes no more bytes, and EngCheckAbort reports it as
// cancelled until the document ends. FALSE when hdc is not a live DC or has
// no open document.
BOOL EmuAbortJob(HDC hdc);

// Faults of engine services. After nSucceed more successful calls of the
// kind, the next `count` calls fail (count -1: every later call fails) the way
// the real service fails (NULL with ERROR_NOT_ENOUGH_MEMORY).
typedef enum EngEmuFault {
    ENGEMU_FAULT_CREATEPALETTE = 0,
    ENGEMU_FAULT_CREATEDEVICESURFACE,
    ENGEMU_FAULT_COUNT_
} EngEmuFault;
void EngEmu_FailAfter(EngEmuFault fault, int nSucceed, int count);
void EngEmu_ClearFaults(void);

// Number of live engine objects of each kind, so that tests can see that
// nothing was left behind.
typedef struct EngEmuCounts {
    ULONG cDCs;
    ULONG cPdevs;
    ULONG cSurfaces;
    ULONG cPalettes;
    ULONG cDrivers; // loaded driver libraries
} EngEmuCounts;
void EngEmu_GetCounts(EngEmuCounts *pCounts);

#ifdef __cplusplus
}
#endif
