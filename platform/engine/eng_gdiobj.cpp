// The application's GDI objects: brushes, pens, fonts, regions and bitmaps,
// with the stock objects, the engine brush objects made from them for each
// device, and device-independent bitmaps.
//
// Handles carry the object type in their top byte and a never-reused index
// below, so they fit 32 bits and never meet the handles of printer DCs. An
// object deleted while a DC still selects it goes when the last DC lets go.

#include <cstring>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {
namespace {

// Every live GDI object, keyed by its full 32-bit handle value (type byte on top, running index
// below). The map owns each object, so erasing an entry destroys that object.
auto &g_objs = ProcessTable<std::map<ULONG, std::unique_ptr<GdiObj>>>();
// Running index for GdiCreate. It starts at 1 and is wrapped back to 1 once it passes 0xFFFFFF, so
// the index part of a key is never 0 and never reaches the type byte.
ULONG g_iNextObj = 1;
// Stock objects, indexed by the GetStockObject number and filled on first request. A slot, once
// set, is handed out on every later call.
GdiObj *g_stock[DEFAULT_GUI_FONT + 1] = {};
// Solid brush objects for pens and text, per device and colour.
auto &g_solids = ProcessTable<std::map<std::pair<ULONG, COLORREF>, std::unique_ptr<BrushImpl>>>();

// Handles are pointer-sized integers that carry the 32-bit key. Any value wider than 32 bits
// cannot be one of ours and maps to 0, which no key uses because the index part starts at 1.
ULONG IndexOfHandle(HGDIOBJ h)
{
    uintptr_t u = reinterpret_cast<uintptr_t>(h);
    return u > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(u);
}

// Takes the object out of the table before it goes, so that what its
// destruction releases may change the table.
void EraseObj(ULONG iHandle)
{
    auto it = g_objs.find(iHandle);
    if (it == g_objs.end())
        return;
    std::unique_ptr<GdiObj> p = std::move(it->second);
    g_objs.erase(it);
    p.reset();
}

// Unregisters the brush before freeing it, so the brush registry never holds a pointer to a
// destroyed BrushImpl. Leaves the slot null, so a second call on the same slot does nothing.
void DeleteBrushImpl(std::unique_ptr<BrushImpl> &p)
{
    if (p) {
        BrushUnregister(p.get());
        p.reset();
    }
}

} // namespace

// Releases what the object owns itself: the realised brush for each key, the realised font for
// each device, the brush pattern surface and the bitmap surface. EraseObj runs this only after the
// entry is already off the table.
GdiObj::~GdiObj()
{
    for (auto &r : realisations)
        DeleteBrushImpl(r.second);
    for (auto &f : fonts)
        FontDelete(f.second);
    if (hsurfPattern != nullptr)
        EngDeleteSurface(hsurfPattern);
    if (hsurf != nullptr)
        EngDeleteSurface(hsurf);
}

GdiObj *GdiCreate(int iType)
{
    // Example: with g_iNextObj at 0xFFFFFF, i becomes 0xFFFFFF and the counter becomes 0x1000000.
    // That is past the limit, so the counter goes back to 1.
    ULONG i = g_iNextObj++;
    if (g_iNextObj > 0xFFFFFF)
        g_iNextObj = 1;
    auto p = std::make_unique<GdiObj>();
    p->iType = iType;
    // A GDI_BRUSH with index 5 gets the key (GDI_BRUSH << 24) | 5. The same number, widened by
    // GdiHandleOf, is the handle the caller sees.
    p->iHandle = (static_cast<ULONG>(iType) << 24) | i;
    GdiObj *pRaw = p.get();
    g_objs[p->iHandle] = std::move(p);
    return pRaw;
}

// An iType of 0 accepts any type. Objects marked for deletion count as gone, so a handle stops
// resolving as soon as DeleteObject marks it, even though the object lives on for the DCs that
// still select it.
GdiObj *GdiFromHandle(HGDIOBJ h, int iType)
{
    ULONG u = IndexOfHandle(h);
    if (u == 0)
        return nullptr;
    auto it = g_objs.find(u);
    if (it == g_objs.end() || it->second->fDeletePending)
        return nullptr;
    if (iType != 0 && it->second->iType != iType) {
        // An extended pen serves wherever a pen does.
        if (!(iType == GDI_PEN && it->second->iType == GDI_EXTPEN))
            return nullptr;
    }
    return it->second.get();
}

// The reverse of IndexOfHandle: the 32-bit key widened to a handle. A null object gives a null
// handle.
HGDIOBJ GdiHandleOf(const GdiObj *p)
{
    return p ? reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(p->iHandle)) : nullptr;
}

// Counts DC selections. DeleteObject only marks an object while this count is above zero.
void GdiSelect(GdiObj *p)
{
    if (p)
        p->cSelected++;
}

// Drops one selection, without letting the count go below zero. When the last selection of an
// object that DeleteObject already marked goes away, the object is destroyed here. Stock objects
// are never destroyed this way.
void GdiDeselect(GdiObj *p)
{
    if (p == nullptr)
        return;
    if (p->cSelected > 0)
        p->cSelected--;
    if (p->cSelected == 0 && p->fDeletePending && !p->fStock)
        EraseObj(p->iHandle);
}

// Destroys at once, whatever the selection count or stock flag.
void GdiDestroy(GdiObj *p)
{
    if (p)
        EraseObj(p->iHandle);
}

// Called when a device goes away. It drops every brush realisation whose key starts with this
// device, every font realised for it, and the shared solid brushes made for it, so no BrushImpl or
// font tied to that device outlives it.
void GdiReleaseDevice(ULONG iHdev)
{
    for (auto &o : g_objs) {
        GdiObj *p = o.second.get();
        for (auto it = p->realisations.begin(); it != p->realisations.end();) {
            if (it->first[0] == iHdev) {
                DeleteBrushImpl(it->second);
                // map::erase returns the following iterator, which keeps the loop valid while
                // entries are removed.
                it = p->realisations.erase(it);
            } else {
                ++it;
            }
        }
        auto jt = p->fonts.find(iHdev);
        if (jt != p->fonts.end()) {
            FontDelete(jt->second);
            p->fonts.erase(jt);
        }
    }
    for (auto it = g_solids.begin(); it != g_solids.end();) {
        if (it->first.first == iHdev) {
            DeleteBrushImpl(it->second);
            it = g_solids.erase(it);
        } else {
            ++it;
        }
    }
}

// Counts application-created objects still in the table. Stock objects are left out. Objects with
// a pending delete still count, because they stay in the table until their last deselection.
ULONG GdiCountLive()
{
    ULONG c = 0;
    for (auto &o : g_objs)
        if (!o.second->fStock)
            c++;
    return c;
}

// One shared solid brush per device and colour, made on first use and kept until GdiReleaseDevice
// drops that device. The top byte of the COLORREF is masked off, so 0x01FF0000 and 0x00FF0000 give
// the same brush.
BrushImpl *GdiSolidBrush(ULONG iHdev, COLORREF cr)
{
    auto key = std::make_pair(iHdev, cr & 0x00FFFFFF);
    // operator[] inserts an empty slot for a new key, and the check below then fills it.
    auto &slot = g_solids[key];
    if (!slot) {
        slot = std::make_unique<BrushImpl>();
        slot->bo.iSolidColor = DeviceColor(cr & 0x00FFFFFF);
        slot->iHdev = iHdev;
        BrushRegister(slot.get());
    }
    return slot.get();
}

// Caches the realisation inside the brush. The key holds only what changes the result: the device
// alone for solid and colour-pattern brushes, plus the background for hatches, plus text and
// background for monochrome patterns. Example: a hatch drawn on device 2 over white, then over
// black, gives keys {2,0,0xFFFFFF} and {2,0,0}, so two realisations. A null pointer or a null
// brush gives null.
BrushImpl *GdiRealiseBrush(GdiObj *pBrush, ULONG iHdev, SURFOBJ *psoTarget, COLORREF crText, COLORREF crBk)
{
    (void)psoTarget;
    if (pBrush == nullptr || pBrush->iBrushKind == BK_NULL)
        return nullptr;
    std::array<ULONG, 3> key = {iHdev, 0, 0};
    if (pBrush->iBrushKind == BK_HATCH)
        key[2] = crBk & 0x00FFFFFF;
    else if (pBrush->iBrushKind == BK_PATTERN && pBrush->fMonoPattern)
        key = {iHdev, crText & 0x00FFFFFF, crBk & 0x00FFFFFF};
    auto &slot = pBrush->realisations[key];
    if (slot)
        return slot.get();
    auto p = std::make_unique<BrushImpl>();
    p->iHdev = iHdev;
    Surface *pPattern = SurfaceFromHandle(pBrush->hsurfPattern);
    switch (pBrush->iBrushKind) {
    case BK_SOLID: p->bo.iSolidColor = DeviceColor(pBrush->cr & 0x00FFFFFF); break;
    case BK_HATCH: {
        // In the DDI convention an iSolidColor of 0xFFFFFFFF marks a pattern brush, so drivers use
        // psoPattern and pxlo instead of a single colour.
        p->bo.iSolidColor = 0xFFFFFFFF;
        p->iHatch = pBrush->iHatch;
        p->psoPattern = pPattern ? &pPattern->so : nullptr;
        // Hatches come with two colours: the lines (foreground), then the background.
        ULONG aul[2] = {DeviceColor(pBrush->cr & 0x00FFFFFF), DeviceColor(crBk & 0x00FFFFFF)};
        // Index 0 of this table is the brush colour, and the hatch bitmap from HatchRow stores its
        // line pixels as 0 bits.
        p->pxlo = XlateCreate(XLATE_TABLE, aul, 2);
        break;
    }
    default: {
        p->bo.iSolidColor = 0xFFFFFFFF;
        p->psoPattern = pPattern ? &pPattern->so : nullptr;
        if (pBrush->fMonoPattern) {
            // A monochrome bitmap draws its 0 bits in the text colour and its 1 bits in the background.
            ULONG aul[2] = {DeviceColor(crText & 0x00FFFFFF), DeviceColor(crBk & 0x00FFFFFF)};
            p->pxlo = XlateCreate(XLATE_TABLE, aul, 2);
        } else if (pBrush->iPatternXlate == XLATE_TABLE) {
            // A colour pattern with a palette translates through the table copied from its source
            // bitmap when the brush was made.
            p->pxlo = XlateCreate(XLATE_TABLE, pBrush->patternTable.data(),
                                  static_cast<ULONG>(pBrush->patternTable.size()));
        } else if (pBrush->iPatternXlate == XLATE_BITFIELDS) {
            p->pxlo = XlateCreateBitfields(pBrush->aulMasks[0], pBrush->aulMasks[1], pBrush->aulMasks[2]);
        } else {
            p->pxlo = XlateCreate(pBrush->iPatternXlate, nullptr, 0);
        }
        break;
    }
    }
    // Registered before being stored in the slot. DeleteBrushImpl undoes this when the realisation
    // is dropped.
    BrushRegister(p.get());
    slot = std::move(p);
    return slot.get();
}

// ---- device-independent bitmaps ------------------------------------------------------------------

bool DibDescribe(const BITMAPINFO *pbmi, UINT iUsage, DibDesc *pd)
{
    *pd = DibDesc();
    // Only DIB_RGB_COLORS is accepted. Colour tables of palette indices are refused.
    if (pbmi == nullptr || iUsage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const BITMAPINFOHEADER &h = pbmi->bmiHeader;
    // biHeight INT32_MIN is refused because negating it for cy would overflow. The biSize cap
    // bounds how far past the header the masks and colour table are read.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    pd->cx = h.biWidth;
    // A negative height means top-down rows. Example: biHeight -100 gives cy 100 with fTopDown
    // set.
    pd->cy = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    pd->fTopDown = h.biHeight < 0;
    switch (h.biBitCount) {
    case 1: pd->iFormat = BMF_1BPP; break;
    case 4: pd->iFormat = BMF_4BPP; break;
    case 8: pd->iFormat = BMF_8BPP; break;
    case 16: pd->iFormat = BMF_16BPP; break;
    case 24: pd->iFormat = BMF_24BPP; break;
    case 32: pd->iFormat = BMF_32BPP; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    bool fBitfields = h.biCompression == BI_BITFIELDS;
    // BI_BITFIELDS is taken only at 16 and 32 bpp. Any compression other than BI_RGB or
    // BI_BITFIELDS is refused.
    if (!(h.biCompression == BI_RGB || (fBitfields && (h.biBitCount == 16 || h.biBitCount == 32)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A stride of zero or less from MinStride rejects the header.
    pd->lStride = MinStride(pd->iFormat, pd->cx);
    if (pd->lStride <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Computed in 64 bits so stride times height cannot wrap. Example: stride 4000 and cy 3000
    // give 12,000,000 bytes.
    pd->cbBits = static_cast<uint64_t>(pd->lStride) * static_cast<uint64_t>(pd->cy);
    const BYTE *pb = reinterpret_cast<const BYTE *>(pbmi) + h.biSize;
    size_t cb = h.biSize;
    // With a plain header the masks come right after it and before the colour table, so pb and cb
    // move past them. A larger header already holds the masks just after its BITMAPINFOHEADER
    // part, and pb already points past the whole header.
    if (fBitfields) {
        // The three masks follow a plain header.
        if (h.biSize == sizeof(BITMAPINFOHEADER)) {
            memcpy(pd->aulMasks, pb, sizeof(pd->aulMasks));
            pb += sizeof(pd->aulMasks);
            cb += sizeof(pd->aulMasks);
        } else {
            memcpy(pd->aulMasks, reinterpret_cast<const BYTE *>(pbmi) + sizeof(BITMAPINFOHEADER),
                   sizeof(pd->aulMasks));
        }
    }
    ULONG cColors = h.biClrUsed;
    // Palettised formats read biClrUsed entries, clamped to 1 << biBitCount, and 0 means a full
    // table. Example: 4 bpp with biClrUsed 0 reads 16 entries, with 5 reads 5; 8 bpp with 300
    // reads 256.
    if (h.biBitCount <= 8) {
        ULONG cMax = 1u << h.biBitCount;
        if (cColors == 0 || cColors > cMax)
            cColors = cColors == 0 ? cMax : cMax;
        pd->iXlate = XLATE_TABLE;
        pd->table.resize(cColors);
        for (ULONG i = 0; i < cColors; i++) {
            RGBQUAD q;
            memcpy(&q, pb + 4 * i, sizeof(q));
            // Each RGBQUAD is packed as 0x00RRGGBB. Example: red 0x12, green 0x34, blue 0x56 give
            // 0x123456.
            pd->table[i] = (static_cast<ULONG>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
    } else if (cColors > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // cbHeader is the offset of the pixel bits in a packed DIB: header, then the masks when they
    // follow a plain header, then 4 bytes per colour. Example: a 40-byte header at 8 bpp with 256
    // colours gives 1064.
    cb += 4 * static_cast<size_t>(cColors);
    pd->cbHeader = cb;
    // 16 bpp without BI_BITFIELDS uses 5-5-5 masks.
    if (h.biBitCount == 16) {
        if (!fBitfields) {
            pd->aulMasks[0] = 0x7C00;
            pd->aulMasks[1] = 0x03E0;
            pd->aulMasks[2] = 0x001F;
        }
        pd->iXlate = XLATE_BITFIELDS;
    } else if (h.biBitCount == 32 && fBitfields) {
        // At 32 bpp with masks, the two common byte orders get direct translations and any other
        // layout uses the masks. For 24 bpp and BI_RGB 32 bpp, iXlate stays as DibDesc() set it.
        if (pd->aulMasks[0] == 0xFF0000 && pd->aulMasks[1] == 0xFF00 && pd->aulMasks[2] == 0xFF)
            pd->iXlate = XLATE_IDENTITY;
        else if (pd->aulMasks[0] == 0xFF && pd->aulMasks[1] == 0xFF00 && pd->aulMasks[2] == 0xFF0000)
            pd->iXlate = XLATE_SWAPRB;
        else
            pd->iXlate = XLATE_BITFIELDS;
    }
    return true;
}

// Builds the colour translation that matches the choice DibDescribe recorded in iXlate.
XlateImpl *DibXlate(const DibDesc &d)
{
    if (d.iXlate == XLATE_TABLE)
        return XlateCreate(XLATE_TABLE, d.table.data(), static_cast<ULONG>(d.table.size()));
    if (d.iXlate == XLATE_BITFIELDS)
        return XlateCreateBitfields(d.aulMasks[0], d.aulMasks[1], d.aulMasks[2]);
    return XlateCreate(d.iXlate, nullptr, 0);
}

// Copies the DIB into a new engine bitmap of cbBits bytes, using the minimum stride that
// DibDescribe computed. With null bits the bitmap is left as BitmapCreate made it.
Surface *DibToSurface(const DibDesc &d, const void *pvBits, HSURF *phsurf)
{
    Surface *p = BitmapCreate(SIZEL{d.cx, d.cy}, d.iFormat, d.fTopDown, phsurf);
    if (p == nullptr)
        return nullptr;
    if (pvBits != nullptr)
        memcpy(p->so.pvBits, pvBits, d.cbBits);
    return p;
}

// Unlike DibToSurface, this wraps the caller's memory without copying it. Drawing reads and writes
// pvBits directly, so that memory has to stay valid while the surface exists.
Surface *DibViewSurface(const DibDesc &d, const void *pvBits, HSURF *phsurf)
{
    HBITMAP hbm = EngCreateBitmap(SIZEL{d.cx, d.cy}, d.lStride, d.iFormat, d.fTopDown ? BMF_TOPDOWN : 0,
                                  const_cast<void *>(pvBits));
    if (hbm == nullptr)
        return nullptr;
    // The HBITMAP from EngCreateBitmap serves as the surface handle for the lookup.
    HSURF hsurf = reinterpret_cast<HSURF>(hbm);
    if (phsurf)
        *phsurf = hsurf;
    return SurfaceFromHandle(hsurf);
}

} // namespace engine

using namespace engine;

namespace {

// Builds stock objects on first request and caches them in g_stock. fStock keeps them out of
// DeleteObject and GdiCountLive. An in-range number with no case returns null and is not cached.
GdiObj *StockObject(int i)
{
    if (i < 0 || i > DEFAULT_GUI_FONT)
        return nullptr;
    if (g_stock[i] != nullptr)
        return g_stock[i];
    GdiObj *p = nullptr;
    // Both helpers set p, which the shared code after the switch then marks as stock and caches.
    auto brush = [&](int iKind, COLORREF cr) {
        p = GdiCreate(GDI_BRUSH);
        p->iBrushKind = iKind;
        p->cr = cr;
    };
    auto pen = [&](DWORD dwStyle, COLORREF cr) {
        p = GdiCreate(GDI_PEN);
        p->dwPenStyle = dwStyle;
        // Stock pens have width 0.
        p->ulPenWidth = 0;
        p->iBrushKind = dwStyle == PS_NULL ? BK_NULL : BK_SOLID;
        p->cr = cr;
    };
    switch (i) {
    case WHITE_BRUSH: brush(BK_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: brush(BK_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: brush(BK_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: brush(BK_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: brush(BK_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: brush(BK_NULL, 0); break;
    case WHITE_PEN: pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: pen(PS_NULL, 0); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        p = GdiCreate(GDI_FONT);
        // Negative LOGFONT heights request a character height rather than a cell height.
        p->lf.lfHeight = i == SYSTEM_FONT ? -16 : -13;
        p->lf.lfWeight = FW_NORMAL;
        for (int k = 0; u"DejaVu Sans"[k]; k++)
            p->lf.lfFaceName[k] = u"DejaVu Sans"[k];
        break;
    default: return nullptr;
    }
    p->fStock = true;
    g_stock[i] = p;
    return p;
}

// The 8 x 8 hatch bitmaps: line pixels are 0 bits (the foreground entry of
// the brush's colour table), the background 1 bits.
BYTE HatchRow(ULONG iHatch, int y)
{
    // Example: HS_FDIAGONAL at y = 2 gives 0x80 >> 2 = 0x20, a line pixel in column 2, which is
    // returned as ~0x20 = 0xDF. HS_CROSS draws a full line on row 0 and the leftmost pixel on the
    // other rows.
    BYTE bLine = 0;
    switch (iHatch) {
    case HS_HORIZONTAL: bLine = y == 0 ? 0xFF : 0; break;
    case HS_VERTICAL: bLine = 0x80; break;
    case HS_FDIAGONAL: bLine = static_cast<BYTE>(0x80 >> y); break;
    case HS_BDIAGONAL: bLine = static_cast<BYTE>(0x01 << y); break;
    case HS_CROSS: bLine = y == 0 ? 0xFF : 0x80; break;
    case HS_DIAGCROSS: bLine = static_cast<BYTE>((0x80 >> y) | (0x01 << y)); break;
    default: break;
    }
    // Inverted so that line pixels come out as 0 bits and the background as 1 bits.
    return static_cast<BYTE>(~bLine);
}

HBRUSH AsBrush(GdiObj *p) { return static_cast<HBRUSH>(GdiHandleOf(p)); }

} // namespace

extern "C" {

// Numbers outside the stock range give a null handle.
HGDIOBJ WINAPI GetStockObject(int i) { return GdiHandleOf(StockObject(i)); }

// Stock objects report success and stay. A selected object is only marked, which already hides its
// handle from lookups, and GdiDeselect destroys it later. Anything else is destroyed now.
// GDI_MEMDC objects are refused.
BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
    GdiObj *p = GdiFromHandle(ho, 0);
    if (p == nullptr || p->iType == GDI_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (p->fStock)
        return TRUE;
    if (p->cSelected > 0) {
        p->fDeletePending = true;
        return TRUE;
    }
    EraseObj(p->iHandle);
    return TRUE;
}

// DC handles are not kept in g_objs, so when no object matches, the printer DC table is checked.
DWORD WINAPI GetObjectType(HGDIOBJ h)
{
    GdiObj *p = GdiFromHandle(h, 0);
    if (p != nullptr)
        return static_cast<DWORD>(p->iType);
    if (DcFromHandle(static_cast<HDC>(h)) != nullptr)
        return OBJ_DC;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// Not tied to any device. GdiRealiseBrush builds its per-device form when it is used.
HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    GdiObj *p = GdiCreate(GDI_BRUSH);
    p->iBrushKind = BK_SOLID;
    p->cr = color & 0x00FFFFFF;
    return AsBrush(p);
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color)
{
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HSURF hsurf = nullptr;
    // An 8 x 8 top-down 1 bpp surface. Each row fits in one byte, written at its lDelta offset.
    Surface *pSurf = BitmapCreate(SIZEL{8, 8}, BMF_1BPP, true, &hsurf);
    if (pSurf == nullptr)
        return nullptr;
    for (int y = 0; y < 8; y++)
        static_cast<BYTE *>(pSurf->so.pvScan0)[y * pSurf->so.lDelta] = HatchRow(static_cast<ULONG>(iHatch), y);
    GdiObj *p = GdiCreate(GDI_BRUSH);
    p->iBrushKind = BK_HATCH;
    p->iHatch = static_cast<ULONG>(iHatch);
    p->cr = color & 0x00FFFFFF;
    p->hsurfPattern = hsurf;
    return AsBrush(p);
}

// The brush keeps its own copy of the bitmap.
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm)
{
    // fMonoPattern is set only for 1 bpp bitmaps without a colour table, such as those from
    // CreateBitmap. Their colours then come from the DC's text and background when the brush is
    // realised.
    GdiObj *pBm = GdiFromHandle(hbm, GDI_BITMAP);
    Surface *pSrc = pBm ? SurfaceFromHandle(pBm->hsurf) : nullptr;
    if (pSrc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const SURFOBJ &so = pSrc->so;
    HSURF hsurf = nullptr;
    Surface *pCopy = BitmapCreate(so.sizlBitmap, so.iBitmapFormat, (so.fjBitmap & BMF_TOPDOWN) != 0, &hsurf);
    if (pCopy == nullptr)
        return nullptr;
    // Copies cjBits bytes, so later drawing into the source bitmap leaves the brush unchanged.
    memcpy(pCopy->so.pvBits, so.pvBits, so.cjBits);
    GdiObj *p = GdiCreate(GDI_BRUSH);
    p->iBrushKind = BK_PATTERN;
    p->hsurfPattern = hsurf;
    p->fMonoPattern = so.iBitmapFormat == BMF_1BPP && pBm->iBitmapXlate != XLATE_TABLE;
    p->iPatternXlate = pBm->iBitmapXlate;
    p->patternTable = pBm->bitmapTable;
    memcpy(p->aulMasks, pBm->aulMasks, sizeof(p->aulMasks));
    return AsBrush(p);
}

// The bits start cbHeader bytes into the packed DIB and are copied into a new surface, so the
// caller's buffer can be freed afterwards.
HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID *lpPackedDIB, UINT iUsage)
{
    DibDesc d;
    if (!DibDescribe(static_cast<const BITMAPINFO *>(lpPackedDIB), iUsage, &d))
        return nullptr;
    HSURF hsurf = nullptr;
    const BYTE *pbBits = static_cast<const BYTE *>(lpPackedDIB) + d.cbHeader;
    if (DibToSurface(d, pbBits, &hsurf) == nullptr)
        return nullptr;
    GdiObj *p = GdiCreate(GDI_BRUSH);
    p->iBrushKind = BK_PATTERN;
    p->hsurfPattern = hsurf;
    p->iPatternXlate = d.iXlate;
    p->patternTable = d.table;
    memcpy(p->aulMasks, d.aulMasks, sizeof(p->aulMasks));
    return AsBrush(p);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObj *p = GdiCreate(GDI_PEN);
    p->dwPenStyle = static_cast<DWORD>(iStyle);
    // Negative widths become 0.
    p->ulPenWidth = cWidth < 0 ? 0 : static_cast<ULONG>(cWidth);
    // Wide pens draw solid whatever their style.
    if (p->ulPenWidth > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT)
        p->dwPenStyle = PS_SOLID;
    p->iBrushKind = iStyle == PS_NULL ? BK_NULL : BK_SOLID;
    p->cr = color & 0x00FFFFFF;
    return static_cast<HPEN>(GdiHandleOf(p));
}

HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH *plbrush, DWORD cStyle,
                         const DWORD *pstyle)
{
    // Splits the type (cosmetic or geometric) from the line style.
    DWORD dwType = iPenStyle & PS_TYPE_MASK, dwStyle = iPenStyle & PS_STYLE_MASK;
    bool fUser = dwStyle == PS_USERSTYLE;
    // Enforced rules: cosmetic pens must have width 1, user styles need 1 to 16 entries and no
    // other style may pass any, and PS_ALTERNATE is cosmetic only.
    if (plbrush == nullptr || (dwType != PS_COSMETIC && dwType != PS_GEOMETRIC) || dwStyle > PS_ALTERNATE ||
        (fUser && (cStyle == 0 || cStyle > 16 || pstyle == nullptr)) || (!fUser && cStyle != 0) ||
        (dwType == PS_COSMETIC && cWidth != 1) || (dwStyle == PS_ALTERNATE && dwType != PS_COSMETIC)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObj *p = GdiCreate(GDI_EXTPEN);
    p->dwPenStyle = iPenStyle;
    p->ulPenWidth = cWidth;
    // The user style array is copied, so the caller's array may be freed afterwards.
    if (fUser)
        p->userStyle.assign(pstyle, pstyle + cStyle);
    p->cr = plbrush->lbColor & 0x00FFFFFF;
    switch (plbrush->lbStyle) {
    case BS_SOLID: p->iBrushKind = dwStyle == PS_NULL ? BK_NULL : BK_SOLID; break;
    case BS_NULL: p->iBrushKind = BK_NULL; break;
    case BS_HATCHED: {
        // A temporary hatch brush supplies the bitmap. Nulling its hsurfPattern before
        // DeleteObject moves the surface to the pen, so the brush's destructor does not delete it.
        HBRUSH hbr = CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
        GdiObj *pb = GdiFromHandle(hbr, GDI_BRUSH);
        if (pb == nullptr) {
            EraseObj(p->iHandle);
            return nullptr;
        }
        p->iBrushKind = BK_HATCH;
        p->iHatch = pb->iHatch;
        p->hsurfPattern = pb->hsurfPattern;
        pb->hsurfPattern = nullptr;
        DeleteObject(hbr);
        break;
    }
    default:
        // Other brush styles, such as patterns, are refused, and the half-built pen is removed.
        EraseObj(p->iHandle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(GdiHandleOf(p));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf)
{
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObj *p = GdiCreate(GDI_FONT);
    p->lf = *lplf;
    // Forces a terminator whatever the caller's face name holds.
    p->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(GdiHandleOf(p));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName)
{
    LOGFONTW lf = {};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = static_cast<BYTE>(bItalic != 0);
    lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // Copies at most LF_FACESIZE - 1 characters into the zero-initialised LOGFONTW, so the name
    // stays terminated.
    for (int i = 0; pszFaceName != nullptr && i < LF_FACESIZE - 1 && pszFaceName[i]; i++)
        lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

// A device-dependent bitmap: rows of the caller start top-down, each padded
// to 2 bytes. Monochrome bitmaps take the DC's text and background colours,
// 4 and 8 bpp a fixed colour table, 16 bpp 5-5-5.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID *lpBits)
{
    // Unsupported bit counts map to 0 and are refused below.
    ULONG iFormat = nBitCount == 1 ? BMF_1BPP : nBitCount == 4 ? BMF_4BPP : nBitCount == 8 ? BMF_8BPP
                  : nBitCount == 16 ? BMF_16BPP : nBitCount == 24 ? BMF_24BPP : nBitCount == 32 ? BMF_32BPP : 0;
    if (nWidth <= 0 || nHeight <= 0 || nPlanes != 1 || iFormat == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HSURF hsurf = nullptr;
    Surface *pSurf = BitmapCreate(SIZEL{nWidth, nHeight}, iFormat, true, &hsurf);
    if (pSurf == nullptr)
        return nullptr;
    if (lpBits != nullptr) {
        // Caller rows are padded to 2 bytes. Example: width 10 at 1 bpp is 10 bits, giving 2
        // bytes; width 3 at 24 bpp is 72 bits, which rounds to 10 bytes. Each row copies at most
        // lDelta bytes.
        size_t cbRow = ((static_cast<size_t>(nWidth) * nBitCount + 15) / 16) * 2;
        for (int y = 0; y < nHeight; y++)
            memcpy(static_cast<BYTE *>(pSurf->so.pvScan0) + static_cast<ptrdiff_t>(y) * pSurf->so.lDelta,
                   static_cast<const BYTE *>(lpBits) + cbRow * y,
                   std::min(cbRow, static_cast<size_t>(pSurf->so.lDelta)));
    }
    GdiObj *p = GdiCreate(GDI_BITMAP);
    p->hsurf = hsurf;
    if (nBitCount == 4 || nBitCount == 8) {
        static const ULONG s_vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        p->iBitmapXlate = XLATE_TABLE;
        if (nBitCount == 4) {
            // Entries as COLORREFs, turned into device colours.
            for (ULONG c : s_vga)
                p->bitmapTable.push_back(DeviceColor(c));
        } else {
            // Example: index 0xFF gives 0xFFFFFF, and index 0x24 gives r 36, g 36, b 0, which is
            // 0x242400.
            for (ULONG i = 0; i < 256; i++) {
                ULONG r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
                p->bitmapTable.push_back((r << 16) | (g << 8) | b);
            }
        }
    } else if (nBitCount == 16) {
        p->iBitmapXlate = XLATE_BITFIELDS;
        p->aulMasks[0] = 0x7C00;
        p->aulMasks[1] = 0x03E0;
        p->aulMasks[2] = 0x001F;
    }
    return static_cast<HBITMAP>(GdiHandleOf(p));
}

// Only memory-backed sections are made: a non-null hSection is refused, and hdc and offset are
// ignored. The pixel memory of the new surface is returned through ppvBits.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, VOID **ppvBits, HANDLE hSection,
                                DWORD offset)
{
    (void)hdc;
    (void)offset;
    if (ppvBits)
        *ppvBits = nullptr;
    DibDesc d;
    if (hSection != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!DibDescribe(pbmi, usage, &d))
        return nullptr;
    HSURF hsurf = nullptr;
    Surface *pSurf = DibToSurface(d, nullptr, &hsurf);
    if (pSurf == nullptr)
        return nullptr;
    GdiObj *p = GdiCreate(GDI_BITMAP);
    p->hsurf = hsurf;
    p->iBitmapXlate = d.iXlate;
    p->bitmapTable = d.table;
    memcpy(p->aulMasks, d.aulMasks, sizeof(p->aulMasks));
    if (ppvBits)
        *ppvBits = pSurf->so.pvBits;
    return static_cast<HBITMAP>(GdiHandleOf(p));
}

// ---- regions ---------------------------------------------------------------------------------------

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2)
{
    // Normalised, so the corners may come in either order.
    RECTL r = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    GdiObj *p = GdiCreate(GDI_REGION);
    p->rgn = Region::FromRect(r);
    return static_cast<HRGN>(GdiHandleOf(p));
}

HRGN WINAPI CreatePolygonRgn(const POINT *pptl, int cPoint, int iMode)
{
    if (pptl == nullptr || cPoint < 0 || (iMode != ALTERNATE && iMode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Coordinates are scaled by 16 for the rasteriser. Example: (3, 5) becomes (48, 80).
    PolyFix poly;
    poly.reserve(static_cast<size_t>(cPoint));
    for (int i = 0; i < cPoint; i++)
        poly.push_back({pptl[i].x * 16, pptl[i].y * 16});
    GdiObj *p = GdiCreate(GDI_REGION);
    p->rgn = RasterisePolygons({poly}, iMode == WINDING, nullptr);
    return static_cast<HRGN>(GdiHandleOf(p));
}

namespace {
int RegionKind(const Region &r) { return r.Empty() ? NULLREGION : r.IsRect() ? SIMPLEREGION : COMPLEXREGION; }
} // namespace

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    GdiObj *pDst = GdiFromHandle(hrgnDst, GDI_REGION);
    GdiObj *p1 = GdiFromHandle(hrgnSrc1, GDI_REGION);
    // RGN_COPY ignores the second source, which may then be invalid or null.
    GdiObj *p2 = iMode == RGN_COPY ? nullptr : GdiFromHandle(hrgnSrc2, GDI_REGION);
    if (pDst == nullptr || p1 == nullptr || (iMode != RGN_COPY && p2 == nullptr) || iMode < RGN_AND ||
        iMode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    pDst->rgn = iMode == RGN_COPY ? p1->rgn : RegionCombine(p1->rgn, p2->rgn, iMode);
    return RegionKind(pDst->rgn);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    GdiObj *p = GdiFromHandle(hrgn, GDI_REGION);
    if (p == nullptr || lprc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    // Converts the engine RECTL bounds into a RECT. The return value classifies the region as
    // empty, a single rectangle, or complex.
    RECTL b = p->rgn.Bounds();
    *lprc = RECT{b.left, b.top, b.right, b.bottom};
    return RegionKind(p->rgn);
}

} // extern "C"

extern "C" {

// Realises the brush for the DC's device and current text and background colours. A DC without a
// PDEV uses device 0. The returned BRUSHOBJ lives in the brush's cache until the brush is
// destroyed or the device is released.
BRUSHOBJ *EngEmu_GetBrushObj(HDC hdc, HBRUSH hbr)
{
    DcDraw *pd = DrawFromHdc(hdc);
    GdiObj *p = GdiFromHandle(hbr, GDI_BRUSH);
    if (pd == nullptr || p == nullptr)
        return nullptr;
    Dc *pDc = DcFromHandle(hdc);
    ULONG iHdev = (pDc && pDc->pPdev) ? pDc->pPdev->iHdev : 0;
    Surface *pSurf = (pDc && pDc->pPdev) ? SurfaceFromHandle(pDc->pPdev->hsurf) : nullptr;
    BrushImpl *pb = GdiRealiseBrush(p, iHdev, pSurf ? &pSurf->so : nullptr, pd->crText, pd->crBk);
    return pb ? &pb->bo : nullptr;
}

// Reports live application GDI objects, not counting stock ones, together with the total of clip,
// path, translation and string objects the engine currently holds.
void EngEmu_GetDrawCounts(EngEmuDrawCounts *pCounts)
{
    if (pCounts == nullptr)
        return;
    pCounts->cGdiObjects = GdiCountLive();
    pCounts->cEngineObjects = static_cast<ULONG>(ClipCount() + PathCount() + XlateCount() + StrCount());
}

} // extern "C"
