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

// ---- drawing ------------------------------------------------------------------------------------
#ifdef __cplusplus
extern "C" {
#endif

// Drawing the engine did itself because the driver does not hook the call
// or refused it: one record per fall-back, oldest first.
typedef enum EngEmuFallbackKind {
    ENGEMU_FALLBACK_BITBLT = 1,       // EngBitBlt
    ENGEMU_FALLBACK_STRETCHBLT,       // EngStretchBlt
    ENGEMU_FALLBACK_ERASESURFACE,     // EngEraseSurface
    ENGEMU_FALLBACK_PAINT,            // a region painted by the engine itself
    ENGEMU_FALLBACK_FILLPATH,         // DrvFillPath refused: path filled as a region
    ENGEMU_FALLBACK_STROKEPATH,       // DrvStrokePath refused: stroke painted as a region
    ENGEMU_FALLBACK_STROKEANDFILLPATH,// DrvStrokeAndFillPath refused: filled, then stroked
    ENGEMU_FALLBACK_TEXTOUT,          // text drawn without DrvTextOut
} EngEmuFallbackKind;

typedef struct EngEmuFallback {
    ULONG iKind;   // EngEmuFallbackKind
    ROP4 rop4;     // the raster operation drawn (0 for erasing and path fall-backs)
    RECTL rclTrg;  // the target rectangle, well ordered
    BOOL fResult;  // what the fall-back returned
} EngEmuFallback;

ULONG EngEmu_GetFallbackCount(void);
BOOL EngEmu_GetFallback(ULONG i, EngEmuFallback *pf);
void EngEmu_ClearFallbacks(void);

// Strings reach DrvTextOut with their glyph array (pgp) when cBatch is 0
// (the default), else without it, STROBJ_bEnum handing out cBatch glyphs a
// call.
void EngEmu_SetStringBatch(ULONG cBatch);

// Engine objects for tests that call a driver's hooks directly.
// A clip of the given complexity and bounds whose enumeration gives the
// union of the rectangles (DC_COMPLEX) or the bounds (otherwise); NULL
// prclBounds means the union's bounds. Free it with EngDeleteClip.
CLIPOBJ *EngEmu_CreateClipObj(BYTE iDComplexity, const RECTL *prclBounds, const RECTL *prcl, ULONG c);
// A colour translation: identity, red/blue exchange, table, or bit fields
// (pulTable holds the red, green and blue masks, cEntries 3).
typedef enum EngEmuXlateKind {
    ENGEMU_XLATE_IDENTITY,
    ENGEMU_XLATE_SWAPRB,
    ENGEMU_XLATE_TABLE,
    ENGEMU_XLATE_BITFIELDS
} EngEmuXlateKind;
XLATEOBJ *EngEmu_CreateXlateObj(ULONG iKind, const ULONG *pulTable, ULONG cEntries);
void EngEmu_DeleteXlateObj(XLATEOBJ *pxlo);
// The brush object the engine hands the DC's driver for hbr with the DC's
// current colours; it lives as long as the brush (or the DC's device).
BRUSHOBJ *EngEmu_GetBrushObj(HDC hdc, HBRUSH hbr);
// The font object of hfont realised for the DC's device.
FONTOBJ *EngEmu_GetFontObj(HDC hdc, HFONT hfont);
// A string object of the characters drawn with hfont from the baseline
// origin (x, y), as ExtTextOutW would hand it over; cBatch as for
// EngEmu_SetStringBatch. Free it with EngEmu_DeleteStrObj.
STROBJ *EngEmu_CreateStrObj(HDC hdc, HFONT hfont, LONG x, LONG y, LPCWSTR pwsz, ULONG c, ULONG cBatch);
void EngEmu_DeleteStrObj(STROBJ *pstro);

// Bytes of the rows of the engine's own bitmaps now alive (the engine's
// bitmaps, DIB sections, the bitmaps it draws through for a driver), and the
// most there were at once since the peak was last set back to the live
// bytes.
void EngEmu_GetBitmapBytes(SIZE_T *pcbLive, SIZE_T *pcbPeak);
void EngEmu_ResetBitmapPeak(void);

// Live objects of the drawing side, so that tests see nothing left behind.
typedef struct EngEmuDrawCounts {
    ULONG cGdiObjects;  // brushes, pens, fonts, regions, bitmaps, memory DCs (not stock objects)
    ULONG cEngineObjects; // clip, path, translation and string objects still allocated
} EngEmuDrawCounts;
void EngEmu_GetDrawCounts(EngEmuDrawCounts *pCounts);

#ifdef __cplusplus
}
#endif
