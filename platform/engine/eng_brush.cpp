// Brush objects and colour translation objects: the realisation cache that
// calls the driver's DrvRealizeBrush, engine memory for realisations, and
// the translations from a source's colours to the device's (0x00RRGGBB,
// blue in the low byte, as the driver's PAL_BGR palette says).

#include <cstring>
#include <unordered_set>

#include "../kernel/emu_internal.h"
#include "engemu.h"
#include "engine_draw.h"

namespace engine {
namespace {

auto &g_xlates = ProcessTable<std::unordered_set<const void *>>();
auto &g_brushes = ProcessTable<std::unordered_set<const void *>>();
ULONG g_iXlateUniq = 1;

// Realisations larger than this are refused, as an engine short of memory would.
constexpr ULONG kMaxRbrush = 16u << 20;

int ShiftOf(ULONG ulMask)
{
    int i = 0;
    while (i < 32 && !(ulMask & (1u << i)))
        i++;
    return i;
}

// One channel of a bitfield pixel, widened to 8 bits.
ULONG Channel(ULONG iColor, ULONG ulMask)
{
    if (ulMask == 0)
        return 0;
    int iShift = ShiftOf(ulMask);
    ULONG ulMax = ulMask >> iShift;
    ULONG v = (iColor & ulMask) >> iShift;
    return ulMax ? (v * 255 + ulMax / 2) / ulMax : 0;
}

} // namespace

// ---- colour translation ----------------------------------------------------------------------

XlateImpl *XlateCreate(int iKind, const ULONG *pul, ULONG c)
{
    auto *p = new XlateImpl();
    p->iKind = iKind;
    p->xlo.iUniq = g_iXlateUniq++;
    if (g_iXlateUniq == 0)
        g_iXlateUniq = 1;
    p->xlo.iDstType = PAL_BGR;
    switch (iKind) {
    case XLATE_IDENTITY:
        p->xlo.flXlate = XO_TRIVIAL;
        p->xlo.iSrcType = PAL_BGR;
        break;
    case XLATE_SWAPRB:
        p->xlo.flXlate = 0;
        p->xlo.iSrcType = PAL_RGB;
        break;
    case XLATE_TABLE:
        p->xlo.flXlate = XO_TABLE;
        p->xlo.iSrcType = PAL_INDEXED;
        p->table.assign(pul, pul + c);
        p->xlo.cEntries = c;
        p->xlo.pulXlate = p->table.empty() ? nullptr : p->table.data();
        break;
    default:
        p->xlo.flXlate = 0;
        p->xlo.iSrcType = PAL_BITFIELDS;
        break;
    }
    g_xlates.insert(p);
    return p;
}

XlateImpl *XlateCreateBitfields(ULONG flRed, ULONG flGreen, ULONG flBlue)
{
    XlateImpl *p = XlateCreate(XLATE_BITFIELDS, nullptr, 0);
    p->aulMask[0] = flRed;
    p->aulMask[1] = flGreen;
    p->aulMask[2] = flBlue;
    return p;
}

void XlateDelete(XlateImpl *p)
{
    if (p == nullptr)
        return;
    g_xlates.erase(p);
    delete p;
}

XlateImpl *XlateFromObj(XLATEOBJ *pxlo)
{
    return (pxlo != nullptr && g_xlates.count(pxlo)) ? reinterpret_cast<XlateImpl *>(pxlo) : nullptr;
}

ULONG XlateColor(XLATEOBJ *pxlo, ULONG iColor)
{
    if (pxlo == nullptr)
        return iColor;
    XlateImpl *p = XlateFromObj(pxlo);
    if (p == nullptr) {
        // An object the engine did not make: only its public fields count.
        if (pxlo->flXlate & XO_TRIVIAL)
            return iColor;
        if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr && iColor < pxlo->cEntries)
            return pxlo->pulXlate[iColor];
        return 0xFFFFFFFF;
    }
    switch (p->iKind) {
    case XLATE_IDENTITY: return iColor;
    case XLATE_SWAPRB: return ((iColor & 0xFF) << 16) | (iColor & 0xFF00) | ((iColor >> 16) & 0xFF);
    case XLATE_TABLE: return iColor < p->table.size() ? p->table[iColor] : 0xFFFFFFFF;
    case XLATE_BITFIELDS:
        return (Channel(iColor, p->aulMask[0]) << 16) | (Channel(iColor, p->aulMask[1]) << 8) |
               Channel(iColor, p->aulMask[2]);
    default: return 0xFFFFFFFF;
    }
}

// ---- brush objects -------------------------------------------------------------------------------

BrushImpl::~BrushImpl() { XlateDelete(pxlo); }

BrushImpl *BrushFromObj(BRUSHOBJ *pbo)
{
    return (pbo != nullptr && g_brushes.count(pbo)) ? reinterpret_cast<BrushImpl *>(pbo) : nullptr;
}

void BrushRegister(BrushImpl *p) { g_brushes.insert(p); }
void BrushUnregister(BrushImpl *p) { g_brushes.erase(p); }

void BrushFreeRealisation(BrushImpl *p)
{
    p->allocs.clear();
    p->bo.pvRbrush = nullptr;
}

ULONG BrushPainter::At(LONG x, LONG y, bool *pfOpaque) const
{
    *pfOpaque = true;
    if (fSolid || pso == nullptr)
        return ulSolid;
    LONG cx = pso->sizlBitmap.cx, cy = pso->sizlBitmap.cy;
    LONG px = ((x - ptlOrg.x) % cx + cx) % cx;
    LONG py = ((y - ptlOrg.y) % cy + cy) % cy;
    ULONG v = PixelRead(pso, px, py);
    if (fHatchTransparent && v == 1) {
        *pfOpaque = false;
        return 0;
    }
    return XlateColor(pxlo, v) & 0x00FFFFFF;
}

BrushPainter BrushPainterOf(BRUSHOBJ *pbo, const POINTL *pptlOrg, bool fTransparentBack)
{
    BrushPainter bp;
    if (pptlOrg)
        bp.ptlOrg = *pptlOrg;
    if (pbo == nullptr) {
        bp.ulSolid = 0;
        return bp;
    }
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        bp.ulSolid = pbo->iSolidColor & 0x00FFFFFF;
        return bp;
    }
    BrushImpl *p = BrushFromObj(pbo);
    if (p == nullptr || p->psoPattern == nullptr) {
        bp.ulSolid = 0;
        return bp;
    }
    bp.fSolid = false;
    bp.pso = p->psoPattern;
    bp.pxlo = p->pxlo ? &p->pxlo->xlo : nullptr;
    bp.fHatchTransparent = fTransparentBack && p->iHatch < HS_DDI_MAX;
    return bp;
}

size_t XlateCount() { return g_xlates.size(); }

} // namespace engine

using namespace engine;

extern "C" {

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor) { return XlateColor(pxlo, iColor); }

// Engine memory for the realisation of a brush the engine made; it stays
// the brush's until the brush goes.
PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj)
{
    BrushImpl *p = BrushFromObj(pbo);
    if (p == nullptr || cj == 0 || cj > kMaxRbrush) {
        SetLastError(p == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (Emu_ShouldFail(EMU_FAULT_ALLOCRBRUSH)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_ptr<BYTE[]> pb(new (std::nothrow) BYTE[cj]);
    if (!pb) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Not zeroed, as on the real engine: the driver clears what it needs.
    memset(pb.get(), 0xCD, cj);
    p->allocs.push_back(std::move(pb));
    return p->allocs.back().get();
}

// The driver's realisation of a pattern or hatch brush. The first request
// calls DrvRealizeBrush; a refused realisation leaves none (and frees the
// memory it took), so the next request asks again.
PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo)
{
    if (pbo == nullptr)
        return nullptr;
    if (pbo->pvRbrush != nullptr)
        return pbo->pvRbrush;
    BrushImpl *p = BrushFromObj(pbo);
    if (p == nullptr || pbo->iSolidColor != 0xFFFFFFFF || p->psoPattern == nullptr)
        return nullptr;
    Pdev *pPdev = PdevFromHdev(reinterpret_cast<HDEV>(static_cast<uintptr_t>(p->iHdev)));
    if (pPdev == nullptr || pPdev->pDriver == nullptr)
        return nullptr;
    auto pfn = Hook<PFN_DrvRealizeBrush>(pPdev, INDEX_DrvRealizeBrush);
    Surface *pTarget = SurfaceFromHandle(pPdev->hsurf);
    if (pfn == nullptr || pTarget == nullptr)
        return nullptr;
    size_t cBefore = p->allocs.size();
    BOOL fOk = pfn(pbo, &pTarget->so, p->psoPattern, nullptr, p->pxlo ? &p->pxlo->xlo : nullptr, p->iHatch);
    if (!fOk) {
        p->allocs.resize(cBefore);
        pbo->pvRbrush = nullptr;
        return nullptr;
    }
    if (pbo->pvRbrush == nullptr && p->allocs.size() > cBefore)
        pbo->pvRbrush = p->allocs.back().get();
    return pbo->pvRbrush;
}

} // extern "C"

extern "C" {

XLATEOBJ *EngEmu_CreateXlateObj(ULONG iKind, const ULONG *pulTable, ULONG cEntries)
{
    switch (iKind) {
    case ENGEMU_XLATE_IDENTITY: return &XlateCreate(XLATE_IDENTITY, nullptr, 0)->xlo;
    case ENGEMU_XLATE_SWAPRB: return &XlateCreate(XLATE_SWAPRB, nullptr, 0)->xlo;
    case ENGEMU_XLATE_TABLE:
        if (cEntries != 0 && pulTable == nullptr)
            return nullptr;
        return &XlateCreate(XLATE_TABLE, pulTable, cEntries)->xlo;
    case ENGEMU_XLATE_BITFIELDS:
        if (cEntries != 3 || pulTable == nullptr)
            return nullptr;
        return &XlateCreateBitfields(pulTable[0], pulTable[1], pulTable[2])->xlo;
    default: return nullptr;
    }
}

void EngEmu_DeleteXlateObj(XLATEOBJ *pxlo) { XlateDelete(XlateFromObj(pxlo)); }

} // extern "C"
