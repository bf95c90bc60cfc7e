// Engine objects a driver creates through the engine services: palettes and
// device surfaces, plus the table of enabled PDEVs and the engine's faults.

#include <cstdint>

#include "engemu.h"
#include "engine_draw.h"
#include "engine_internal.h"

namespace engine {
namespace {

// Owns objects keyed by a ULONG index and hands out indices from 1 upward, so 0 never names an
// object and can serve as the "no handle" value.
template <typename T> struct Table {
    std::map<ULONG, std::unique_ptr<T>> items;
    ULONG iNext = 1;

    std::pair<ULONG, T *> Add()
    {
        ULONG i = iNext++;
        // Skipping 0 after the counter wraps keeps index 0 unused, because IndexOf maps bad
        // handles to 0 and Find must then fail.
        if (iNext == 0)
            iNext = 1;
        T *p = new T();
        // The map owns the new object through unique_ptr, so erasing its entry frees it.
        items[i].reset(p);
        return {i, p};
    }
    T *Find(ULONG i) const
    {
        auto it = items.find(i);
        return it == items.end() ? nullptr : it->second.get();
    }
};

// Handles travel as pointers but must be table indices that fit 32 bits.
ULONG IndexOf(const void *h)
{
    uintptr_t u = reinterpret_cast<uintptr_t>(h);
    // A null handle, or one above 32 bits, becomes 0, which no table entry uses; for example,
    // 0x100000001 gives 0 rather than being cut to 1.
    return (u == 0 || u > 0xFFFFFFFFu) ? 0 : static_cast<ULONG>(u);
}
template <typename H> H HandleOf(ULONG i) { return reinterpret_cast<H>(static_cast<uintptr_t>(i)); }

auto &g_palettes = ProcessTable<Table<Palette>>();
auto &g_surfaces = ProcessTable<Table<Surface>>();
auto &g_pdevs = ProcessTable<Table<Pdev>>();

struct FaultState {
    int nSucceed = 0;
    // Together with nSucceed: the first nSucceed armed calls pass, then count calls fail.
    int count = 0; // 0: not armed; -1: fail for ever
};
FaultState g_faults[ENGEMU_FAULT_COUNT_];

} // namespace

// Worked case with nSucceed 2 and count 1: calls one and two pass, call three fails and count
// drops to 0, and later calls pass again. A count of -1 is never decremented, so it fails every
// time. iFault must be below ENGEMU_FAULT_COUNT_, since nothing checks it here.
bool FaultHit(int iFault)
{
    FaultState &f = g_faults[iFault];
    if (f.count == 0)
        return false;
    if (f.nSucceed > 0) {
        f.nSucceed--;
        return false;
    }
    if (f.count > 0)
        f.count--;
    return true;
}

Surface *SurfaceFromHandle(HSURF hsurf) { return g_surfaces.Find(IndexOf(hsurf)); }

Surface *SurfaceAdd()
{
    auto [i, p] = g_surfaces.Add();
    p->so.hsurf = HandleOf<HSURF>(i);
    // iUniq takes the table index, so it differs between surfaces that are live at the same time.
    p->so.iUniq = i;
    return p;
}
Pdev *PdevFromHdev(HDEV hdev) { return g_pdevs.Find(IndexOf(hdev)); }
HDEV HdevOf(const Pdev *pPdev) { return HandleOf<HDEV>(pPdev->iHdev); }

Pdev *PdevAdd()
{
    auto [i, p] = g_pdevs.Add();
    p->iHdev = i;
    return p;
}

void PdevRemove(Pdev *pPdev)
{
    if (pPdev == nullptr)
        return;
    // Brush realisations and fonts made for the device go with it.
    GdiReleaseDevice(pPdev->iHdev);
    // After this, pPdev dangles. Surfaces tied to the device stay until SurfacesReleaseFor is
    // called.
    g_pdevs.items.erase(pPdev->iHdev);
}

void SurfacesReleaseFor(HDEV hdev)
{
    for (auto it = g_surfaces.items.begin(); it != g_surfaces.items.end();) {
        if (it->second->so.hdev == hdev)
            it = g_surfaces.items.erase(it);
        else
            ++it;
    }
}

ULONG CountSurfaces() { return static_cast<ULONG>(g_surfaces.items.size()); }
ULONG CountPalettes() { return static_cast<ULONG>(g_palettes.items.size()); }
ULONG CountPdevs() { return static_cast<ULONG>(g_pdevs.items.size()); }

} // namespace engine

using namespace engine;

extern "C" {

// ---- palettes ---------------------------------------------------------------------------------

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue)
{
    switch (iMode) {
    case PAL_INDEXED:
        // Indexed palettes hold at most 65536 entries; zero colours with a null array is allowed
        // and gives an empty palette.
        if (cColors > 0x10000 || (cColors != 0 && pulColors == nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        break;
    case PAL_BITFIELDS:
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The fault is checked only after validation, so a bad call reports ERROR_INVALID_PARAMETER
    // and does not use up an armed fault.
    if (FaultHit(ENGEMU_FAULT_CREATEPALETTE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto [i, p] = g_palettes.Add();
    p->iMode = iMode;
    // The colours are copied, so the caller's array may be freed after the call.
    if (iMode == PAL_INDEXED && cColors != 0)
        p->aulColors.assign(pulColors, pulColors + cColors);
    // The masks are kept only for PAL_BITFIELDS; other modes ignore flRed, flGreen and flBlue.
    if (iMode == PAL_BITFIELDS) {
        p->flRed = flRed;
        p->flGreen = flGreen;
        p->flBlue = flBlue;
    }
    return HandleOf<HPALETTE>(i);
}

BOOL APIENTRY EngDeletePalette(HPALETTE hpal)
{
    // erase returns the number removed, so 0 covers unknown, null and over-wide handles alike.
    if (g_palettes.items.erase(IndexOf(hpal)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- device surfaces --------------------------------------------------------------------------

HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat)
{
    // The format must lie in the BMF_1BPP..BMF_32BPP range and both sizes must be positive.
    if (iFormatCompat < BMF_1BPP || iFormatCompat > BMF_32BPP || sizl.cx <= 0 || sizl.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (FaultHit(ENGEMU_FAULT_CREATEDEVICESURFACE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto [i, p] = g_surfaces.Add();
    SURFOBJ &so = p->so;
    so.dhsurf = dhsurf;
    so.hsurf = HandleOf<HSURF>(i);
    // A printer driver hands its PDEV as the device surface handle; the
    // association below confirms it from the device.
    so.dhpdev = reinterpret_cast<DHPDEV>(dhsurf);
    // The surface belongs to no device until EngAssociateSurface sets hdev.
    so.hdev = nullptr;
    so.sizlBitmap = sizl;
    so.iUniq = i;
    so.iBitmapFormat = iFormatCompat;
    so.iType = STYPE_DEVICE;
    return so.hsurf;
}

BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks)
{
    Surface *pSurf = SurfaceFromHandle(hsurf);
    Pdev *pPdev = PdevFromHdev(hdev);
    if (pSurf == nullptr || pPdev == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pSurf->so.hdev = hdev;
    // Association replaces the dhpdev taken from dhsurf with the PDEV's own.
    pSurf->so.dhpdev = pPdev->dhpdev;
    // Only calls the driver's table provides can be routed to it.
    static const struct {
        FLONG fl;
        ULONG iFunc;
    } s_hooks[] = {
        {HOOK_BITBLT, INDEX_DrvBitBlt},       {HOOK_STRETCHBLT, INDEX_DrvStretchBlt},
        {HOOK_PLGBLT, INDEX_DrvPlgBlt},       {HOOK_TEXTOUT, INDEX_DrvTextOut},
        {HOOK_PAINT, INDEX_DrvPaint},         {HOOK_STROKEPATH, INDEX_DrvStrokePath},
        {HOOK_FILLPATH, INDEX_DrvFillPath},   {HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath},
        {HOOK_LINETO, INDEX_DrvLineTo},       {HOOK_COPYBITS, INDEX_DrvCopyBits},
    };
    // The routed hooks are those the caller asked for whose driver entry is present. For example,
    // HOOK_BITBLT|HOOK_TEXTOUT with no DrvTextOut gives HOOK_BITBLT; a PDEV without a driver gives
    // 0.
    FLONG flRouted = 0;
    for (const auto &h : s_hooks)
        if ((flHooks & h.fl) && pPdev->pDriver && pPdev->pDriver->apfn[h.iFunc])
            flRouted |= h.fl;
    pSurf->flHooks = flRouted;
    pSurf->fAssociated = true;
    return TRUE;
}

BOOL APIENTRY EngDeleteSurface(HSURF hsurf)
{
    if (g_surfaces.items.erase(IndexOf(hsurf)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

SURFOBJ *APIENTRY EngLockSurface(HSURF hsurf)
{
    Surface *pSurf = SurfaceFromHandle(hsurf);
    if (pSurf == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Each lock is counted; EngUnlockSurface takes the count back down.
    pSurf->cLocks++;
    return &pSurf->so;
}

VOID APIENTRY EngUnlockSurface(SURFOBJ *pso)
{
    if (pso == nullptr)
        return;
    Surface *pSurf = SurfaceFromHandle(pso->hsurf);
    // Only a SURFOBJ that is the table's own for its hsurf is unlocked, and the count never goes
    // below 0.
    if (pSurf != nullptr && &pSurf->so == pso && pSurf->cLocks > 0)
        pSurf->cLocks--;
}

// ---- engine faults ------------------------------------------------------------------------------

void EngEmu_FailAfter(EngEmuFault fault, int nSucceed, int count)
{
    // Unknown fault ids are ignored rather than indexing past g_faults.
    if (fault < 0 || fault >= ENGEMU_FAULT_COUNT_)
        return;
    // A negative nSucceed counts as 0. A count of 0 disarms the fault and -1 makes it fail on
    // every call.
    g_faults[fault].nSucceed = nSucceed < 0 ? 0 : nSucceed;
    g_faults[fault].count = count;
}

void EngEmu_ClearFaults(void)
{
    for (auto &f : g_faults)
        f = FaultState();
}

} // extern "C"
