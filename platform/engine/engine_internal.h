// Inner objects of the graphics engine stand-in, shared by its source files.
//
// Handles given out by the engine (HDC, HDEV, HSURF, HPALETTE) are small
// nonzero indices that are never reused within a process, so they fit the
// 32-bit fields in which drivers keep them and a stale handle is refused
// instead of reaching a newer object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "windows.h"
#include "winddi.h"

namespace engine {

// The engine's tables (DCs, GDI objects, surfaces, PDEVs, drivers, realised
// fonts and their FreeType faces, the registers of engine objects) last as
// long as the process: each is made when the library loads and is never
// destroyed. What an application leaves behind stays in them to its end, as
// the system takes a process's objects back only with the process. Were they
// static objects, their destructors would run at exit in an order no one
// chooses (statics of different files), and an object going with one table
// would reach another table already gone. Each stays reachable through its
// reference, so a leak check does not count what it holds.
template <typename T> T &ProcessTable() { return *new T(); }

// A loaded driver library with its hook table, shared by every PDEV that uses it.
struct Driver {
    std::u16string strPath;   // driver path as the spooler gave it
    HMODULE hModule = nullptr;
    PFN apfn[INDEX_LAST + 1] = {};
    ULONG iDriverVersion = 0;
    int cRefs = 0;
};

struct Palette {
    ULONG iMode = 0;
    std::vector<ULONG> aulColors;
    FLONG flRed = 0, flGreen = 0, flBlue = 0;
};

// The rows of an engine bitmap; their bytes count in the engine's bitmap
// memory (EngEmu_GetBitmapBytes) while they live.
struct BitmapBitsDelete {
    size_t cb = 0;
    void operator()(BYTE *pb) const;
};
using BitmapBits = std::unique_ptr<BYTE[], BitmapBitsDelete>;
BitmapBits BitmapBitsNew(size_t cb); // empty when memory runs out

struct Surface {
    SURFOBJ so = {};
    FLONG flHooks = 0;      // drawing calls the driver hooked through EngAssociateSurface
    bool fAssociated = false;
    int cLocks = 0;
    BitmapBits pbBits;      // an engine bitmap's own rows
    int cCallbacks = 0;     // engine drawing calls back into the driver for this surface
};

// The drawing state of a DC (selected objects, modes, clip, path); freed
// with the DC.
struct DcDraw;
struct DcDrawDelete {
    void operator()(DcDraw *p) const;
};

struct Dc;

// One enabled driver PDEV: what DrvEnablePDEV was given and returned.
struct Pdev {
    ULONG iHdev = 0;
    Driver *pDriver = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;      // the device surface from DrvEnableSurface
    bool fSurfaceEnabled = false;
    GDIINFO gdiinfo = {};
    DEVINFO devinfo = {};
    HSURF ahsurfPatterns[HS_DDI_MAX] = {};
    std::vector<BYTE> devmode;  // the writable DEVMODE handed to the driver (empty: none)
    std::u16string strDeviceName;
    Dc *pDc = nullptr;
};

// A printer device context.
struct Dc {
    ULONG iHdc = 0;
    HANDLE hPrinter = nullptr;
    std::u16string strPrinter;
    Pdev *pPdev = nullptr;
    bool fInDoc = false;
    bool fInPage = false;
    DWORD dwJobId = 0;
    // The document's name as StartDoc gave it (a reset hands it to the
    // driver again), and whether one was given.
    std::u16string strDocName;
    bool fDocName = false;
    // Nonzero once the document cannot go on (a reset inside it failed, or
    // the driver refused to start it on the reset device): the error its
    // page calls and its end report. The driver has no document open then.
    DWORD dwDocFailure = 0;
    std::unique_ptr<DcDraw, DcDrawDelete> pDraw;
};

// Deletes a memory DC of the drawing side; false when hdc is none.
bool MemDcDelete(HDC hdc);

// Object tables.
Surface *SurfaceFromHandle(HSURF hsurf);
// A new entry of the surface table, its handle and iUniq set.
Surface *SurfaceAdd();
Pdev *PdevFromHdev(HDEV hdev);
Dc *DcFromHandle(HDC hdc);

HDEV HdevOf(const Pdev *pPdev);

// Registers and removes PDEV records; the HDEV is assigned by PdevAdd.
Pdev *PdevAdd();
void PdevRemove(Pdev *pPdev);

// Deletes surfaces that a driver left behind for the PDEV.
void SurfacesReleaseFor(HDEV hdev);

// Loads (or finds) the driver library and enables it; NULL with a last error.
Driver *DriverAcquire(LPCWSTR pwszPath);
// Drops one use; the last use disables and unloads the driver.
void DriverRelease(Driver *pDriver);

// Function pointers travel untyped (PFN, FARPROC) and are cast back to the
// hook's own type, through the generic function type.
template <typename F, typename G> F FnCast(G pfn)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(pfn));
}

template <typename F> F Hook(const Pdev *pPdev, ULONG iFunc) { return FnCast<F>(pPdev->pDriver->apfn[iFunc]); }

// Live object counts for EngEmu_GetCounts.
ULONG CountSurfaces();
ULONG CountPalettes();
ULONG CountPdevs();
ULONG CountDrivers();

// Engine fault injection: TRUE when the next call of the kind must fail.
bool FaultHit(int iFault);

} // namespace engine
