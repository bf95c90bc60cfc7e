// The application's drawing: DC attributes and selected objects, paths,
// fills, strokes, regions and pattern blits, each turned into the drawing
// hooks the driver hooked on its surface (EngAssociateSurface), with the
// engine objects built for the call.
//
// What the driver does not hook, or a path call it refuses, the engine
// draws by its own means:
// - DrvFillPath refused (or not hooked): the path is filled into a region,
//   cut to the clip, and painted with DrvPaint as a complex clip (or, when
//   DrvPaint is not hooked, with a pattern DrvBitBlt, else by EngBitBlt).
// - DrvStrokePath refused: the pen's pixels become a region painted the same way.
// - DrvStrokeAndFillPath refused: the fill, then the stroke, each as above.
// Coordinates are device pixels; COLORREFs become device colours with blue
// in the low byte. A printer DC draws only between StartPage and EndPage.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {

// Implements GDI-style drawing calls over a per-DC drawing state (DcDraw). Attribute setters write
// into that state, and path calls collect figures in its DcPath between BeginPath and EndPath,
// which FillPath, StrokePath or StrokeAndFillPath then consume. Each drawing call first resolves a
// Target with TargetOf, giving the surface, its hook flags and the visible region. It then goes
// through FillPathOn, StrokePathOn or StrokeAndFillOn, or through BlitTo or PaintRegion for
// pattern blits and regions. Selected objects are bracketed by GdiSelect and GdiDeselect, so every
// slot change pairs a select of the new object with a deselect of the old.
void DcDrawDelete::operator()(DcDraw *p) const { delete p; }

DcDraw::~DcDraw()
{
    // Each slot's selection is given back here, including the stock objects NewDraw selected, so
    // the selections taken in NewDraw and SelectObject stay balanced.
    GdiDeselect(pBrush);
    GdiDeselect(pPen);
    GdiDeselect(pFont);
    GdiDeselect(pBitmap);
}

namespace {

DcDraw *NewDraw()
{
    // The default state has a white brush, a black pen, the system font and no bitmap. Each
    // default is selected so that the destructor's deselects have something to balance.
    auto *p = new DcDraw();
    p->pBrush = GdiFromHandle(GetStockObject(WHITE_BRUSH), GDI_BRUSH);
    p->pPen = GdiFromHandle(GetStockObject(BLACK_PEN), GDI_PEN);
    p->pFont = GdiFromHandle(GetStockObject(SYSTEM_FONT), GDI_FONT);
    GdiSelect(p->pBrush);
    GdiSelect(p->pPen);
    GdiSelect(p->pFont);
    return p;
}

} // namespace

bool MemDcDelete(HDC hdc)
{
    // Only a memory DC handle is accepted. Any other handle gives false without setting a last
    // error.
    GdiObj *p = GdiFromHandle(hdc, GDI_MEMDC);
    if (p == nullptr)
        return false;
    GdiDestroy(p);
    return true;
}

DcDraw *DrawOf(Dc *pDc)
{
    // The state is made on first use, so a printer DC gets the default objects the first time any
    // attribute or drawing call reaches it.
    if (!pDc->pDraw)
        pDc->pDraw.reset(NewDraw());
    return pDc->pDraw.get();
}

// The DC's drawing state, for attribute calls (a printer DC or a memory DC).
DcDraw *DrawFromHdc(HDC hdc)
{
    // Printer DCs are looked up before memory DCs. A handle that is neither sets
    // ERROR_INVALID_HANDLE.
    if (Dc *pDc = DcFromHandle(hdc))
        return DrawOf(pDc);
    if (GdiObj *p = GdiFromHandle(hdc, GDI_MEMDC))
        return p->pMemDraw.get();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool TargetOf(HDC hdc, Target *pt)
{
    *pt = Target();
    if (Dc *pDc = DcFromHandle(hdc)) {
        // pd is filled in before the page check, so a caller sees the DC's state even when the
        // call fails outside StartPage/EndPage or without a PDEV.
        pt->pd = DrawOf(pDc);
        if (!pDc->fInPage || pDc->pPdev == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        Surface *pSurf = SurfaceFromHandle(pDc->pPdev->hsurf);
        if (pSurf == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        pt->pso = &pSurf->so;
        pt->pPdev = pDc->pPdev;
        pt->flHooks = pSurf->flHooks;
        pt->iHdev = pDc->pPdev->iHdev;
    } else if (GdiObj *pMem = GdiFromHandle(hdc, GDI_MEMDC)) {
        // A memory DC leaves pPdev, flHooks and iHdev at their reset values. It can only be drawn
        // on once a bitmap with a surface is selected into it.
        pt->pd = pMem->pMemDraw.get();
        Surface *pSurf = pt->pd->pBitmap ? SurfaceFromHandle(pt->pd->pBitmap->hsurf) : nullptr;
        if (pSurf == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        pt->pso = &pSurf->so;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The visible region starts as the whole surface, for example {0,0,100,50} for a 100x50
    // bitmap. It is then cut to the selected clip, so an empty clip region hides everything.
    pt->rclSurface = RECTL{0, 0, pt->pso->sizlBitmap.cx, pt->pso->sizlBitmap.cy};
    pt->rgnVis = Region::FromRect(pt->rclSurface);
    if (pt->pd->fClip)
        pt->rgnVis = RegionCombine(pt->rgnVis, pt->pd->rgnClip, REGION_AND);
    return true;
}

MIX MixOf(const DcDraw *pd)
{
    // The low byte is the foreground ROP2 and the next byte the background one, which becomes
    // R2_NOP in transparent mode. For example, R2_COPYPEN (13) gives 0x0D0D when opaque and 13 |
    // (11 << 8) = 0x0B0D when transparent.
    ULONG r2 = static_cast<ULONG>(pd->iRop2);
    return r2 | ((pd->iBkMode == TRANSPARENT ? R2_NOP : r2) << 8);
}

BrushImpl *FillBrush(const Target &t)
{
    // The selected brush is realised for this device, with the DC's text and background colours
    // passed in. A null result is treated by callers as nothing to draw.
    return GdiRealiseBrush(t.pd->pBrush, t.iHdev, t.pso, t.pd->crText, t.pd->crBk);
}

POINTL BrushOrg(const Target &t) { return POINTL{t.pd->ptBrushOrg.x, t.pd->ptBrushOrg.y}; }

// Paints a region (cut to what is visible) with a brush through the
// driver's DrvPaint, a pattern DrvBitBlt or the engine.
BOOL PaintRegion(const Target &t, const Region &rgnIn, BRUSHOBJ *pbo, POINTL *pptlOrg, MIX mix)
{
    // The region is cut to the visible area first. An empty result reports success without calling
    // the driver at all.
    Region rgn = RegionCombine(rgnIn, t.rgnVis, REGION_AND);
    if (rgn.Empty())
        return TRUE;
    ClipImpl *pc = ClipCreate();
    ClipSetRegion(pc, rgn, t.rclSurface);
    BOOL fOk;
    if (auto pfn = HookOf<PFN_DrvPaint>(t, INDEX_DrvPaint, HOOK_PAINT)) {
        fOk = pfn(t.pso, &pc->co, pbo, pptlOrg, mix);
    } else if (auto pfnBlt = HookOf<PFN_DrvBitBlt>(t, INDEX_DrvBitBlt, HOOK_BITBLT)) {
        // With only DrvBitBlt hooked, the clip's bounds become the target rectangle and the mix is
        // turned into a ROP4. No source or mask is passed.
        RECTL rcl = pc->co.rclBounds;
        fOk = pfnBlt(t.pso, nullptr, nullptr, &pc->co, nullptr, &rcl, nullptr, nullptr, pbo, pptlOrg,
                     Rop4FromMix(mix));
    } else {
        fOk = EnginePaint(t.pso, &pc->co, pbo, pptlOrg, mix);
    }
    // The clip is deleted whatever the paint returned.
    ClipDelete(pc);
    return fOk;
}

// A ROP3 bit index is P*4 + S*2 + D, so shifting by 2 compares the S=1 entries with the S=0 ones,
// and mask 0x33 keeps the S=0 positions. For example, SRCCOPY 0xCC gives (0x33 ^ 0xCC) & 0x33 =
// 0x33, so it uses the source, while PATCOPY 0xF0 gives 0x3C ^ 0xF0 = 0xCC, and 0xCC & 0x33 = 0,
// so it does not.
bool RopUsesSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
// Same test for the pattern: shifting by 4 compares P=1 entries with P=0. PATCOPY 0xF0 gives (0x0F
// ^ 0xF0) & 0x0F = 0x0F, so it uses the pattern, while SRCCOPY 0xCC gives (0x0C ^ 0xCC) & 0x0F =
// 0, so it does not.
bool RopUsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }

// A blit to the target rectangle: DrvBitBlt when hooked, DrvCopyBits for a
// plain copy when only that is, else the engine's EngBitBlt.
BOOL BlitTo(const Target &t, const RECTL &rclTrg, SURFOBJ *psoSrc, XLATEOBJ *pxlo, POINTL ptlSrc, BRUSHOBJ *pbo,
            ROP4 rop4)
{
    ClipHolder clip;
    // If nothing of the target is visible, the blit reports success and draws nothing.
    if (!ClipSetFor(clip.p, t.rgnVis, rclTrg))
        return TRUE;
    // The driver gets a pointer to a local copy, since the target rectangle is passed as
    // non-const.
    RECTL rcl = rclTrg;
    POINTL org = BrushOrg(t);
    POINTL *pptlSrc = psoSrc ? &ptlSrc : nullptr;
    if (auto pfn = HookOf<PFN_DrvBitBlt>(t, INDEX_DrvBitBlt, HOOK_BITBLT))
        return pfn(t.pso, psoSrc, nullptr, &clip.p->co, pxlo, &rcl, pptlSrc, nullptr, pbo, &org, rop4);
    // 0xCCCC is SRCCOPY in both halves of the ROP4. DrvCopyBits is tried only for that plain copy,
    // and only when there is a source.
    if (rop4 == 0xCCCC && psoSrc != nullptr)
        if (auto pfn = HookOf<PFN_DrvCopyBits>(t, INDEX_DrvCopyBits, HOOK_COPYBITS))
            return pfn(t.pso, psoSrc, &clip.p->co, pxlo, &rcl, pptlSrc);
    return EngBitBlt(t.pso, psoSrc, nullptr, &clip.p->co, pxlo, &rcl, pptlSrc, nullptr, pbo, &org, rop4);
}

namespace {

// ---- paths ------------------------------------------------------------------------------------

struct PathHolder {
    // Owns one PathImpl for a single drawing call, deleting it on every return path.
    PathImpl *p = PathCreate();
    ~PathHolder() { PathDelete(p); }
};

// The figures as the driver gets them: curves flattened (the driver does
// not announce Bezier support), figures of a single point left out, and,
// for fills, every figure closed.
void BuildPath(PathImpl *p, const std::vector<Figure> &figs, bool fCloseAll)
{
    for (const Figure &f : figs) {
        Figure g;
        // Flattening happens before the size test, so a curve counts by the points it flattens to.
        // A figure left with fewer than two points is dropped.
        PathFlattenFigure(f, g);
        if (g.pts.size() < 2)
            continue;
        if (fCloseAll)
            g.fClosed = true;
        p->figures.push_back(std::move(g));
    }
    // Called once, after the whole figure list is in place.
    p->UpdateFields();
}

std::vector<PolyFix> PolygonsOf(const PathImpl *p)
{
    // Gives one point list per figure, in 28.4 fixed point, for the rasteriser. Closed flags are
    // not passed on.
    std::vector<PolyFix> v;
    for (const Figure &f : p->figures)
        v.push_back(f.pts);
    return v;
}

// la.pstyle points into this struct's own style vector. The struct must therefore outlive every
// use of la, and a copy of a PenAttrs still points at the original's vector.
struct PenAttrs {
    // Stays true for a missing pen, a null-brush pen or PS_NULL, and callers then stroke nothing.
    bool fNull = true;
    LINEATTRS la = {};
    std::vector<FLOAT_LONG> style;
    double dHalfReach = 1; // how far the ink may reach past the path, in pixels
};

void PenAttrsOf(const GdiObj *pPen, FLOATL eMiter, PenAttrs *pa)
{
    *pa = PenAttrs();
    // The reset above means every early return leaves a null pen.
    if (pPen == nullptr || pPen->iBrushKind == BK_NULL)
        return;
    DWORD dwStyle = pPen->dwPenStyle & PS_STYLE_MASK;
    if (dwStyle == PS_NULL)
        return;
    pa->fNull = false;
    // An extended pen says geometric or cosmetic in its type bits. A plain pen is geometric only
    // when wider than one pixel, so a width of 0 or 1 is cosmetic and a width of 3 is geometric.
    bool fGeometric = pPen->iType == GDI_EXTPEN ? (pPen->dwPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC
                                                : pPen->ulPenWidth > 1;
    LINEATTRS &la = pa->la;
    la.eMiterLimit = eMiter;
    la.elStyleState.l = 0;
    // Standard styles, in style units for cosmetic lines and in pen widths for geometric ones.
    static const ULONG s_dash[] = {6, 2}, s_dot[] = {1, 1}, s_dashdot[] = {3, 1, 1, 1},
                       s_dashdotdot[] = {3, 1, 1, 1, 1, 1};
    const ULONG *pul = nullptr;
    size_t c = 0;
    switch (dwStyle) {
    case PS_DASH: pul = s_dash; c = 2; break;
    case PS_DOT: pul = s_dot; c = 2; break;
    case PS_DASHDOT: pul = s_dashdot; c = 4; break;
    case PS_DASHDOTDOT: pul = s_dashdotdot; c = 6; break;
    default: break;
    }
    if (fGeometric) {
        // A geometric width of 0 is drawn as 1.
        double w = pPen->ulPenWidth ? pPen->ulPenWidth : 1;
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = static_cast<FLOATL>(w);
        if (pPen->iType == GDI_EXTPEN) {
            DWORD cap = pPen->dwPenStyle & PS_ENDCAP_MASK, join = pPen->dwPenStyle & PS_JOIN_MASK;
            la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
            la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
        } else {
            la.iEndCap = ENDCAP_ROUND;
            la.iJoin = JOIN_ROUND;
        }
        for (size_t i = 0; i < c; i++) {
            FLOAT_LONG fl;
            // Standard dashes scale with the pen width, so PS_DASH at width 3 becomes 18 on and 6
            // off. User style entries are taken as given, unscaled.
            fl.e = static_cast<FLOATL>(pul[i] * w);
            pa->style.push_back(fl);
        }
        for (DWORD d : pPen->userStyle) {
            FLOAT_LONG fl;
            fl.e = static_cast<FLOATL>(d);
            pa->style.push_back(fl);
        }
        // Miter joins may reach half the width times the miter limit (at least 1); other joins
        // reach 1.5 half-widths. Two pixels are added either way. At width 10 with limit 10 that
        // is 52 for a miter join and 9.5 otherwise.
        double reach = w / 2 * (la.iJoin == JOIN_MITER ? std::max(1.0, static_cast<double>(eMiter)) : 1.5);
        pa->dHalfReach = reach + 2;
    } else {
        // A cosmetic line is always one pixel wide with round caps and joins. Only PS_ALTERNATE
        // sets LA_ALTERNATE.
        la.fl = dwStyle == PS_ALTERNATE ? LA_ALTERNATE : 0;
        la.elWidth.l = 1;
        la.iEndCap = ENDCAP_ROUND;
        la.iJoin = JOIN_ROUND;
        for (size_t i = 0; i < c; i++) {
            FLOAT_LONG fl;
            fl.l = static_cast<LONG>(pul[i]);
            pa->style.push_back(fl);
        }
        for (DWORD d : pPen->userStyle) {
            FLOAT_LONG fl;
            fl.l = static_cast<LONG>(d);
            pa->style.push_back(fl);
        }
        pa->dHalfReach = 2;
    }
    // LA_STYLED is set whenever any style entry exists, whether standard or user-supplied.
    if (!pa->style.empty())
        la.fl |= LA_STYLED;
    la.cstyle = static_cast<ULONG>(pa->style.size());
    la.pstyle = pa->style.empty() ? nullptr : pa->style.data();
}

BrushImpl *PenBrush(const Target &t, GdiObj *pPen)
{
    // A solid pen becomes a solid brush of the pen's colour. Any other pen kind is realised as a
    // brush from the pen object itself.
    if (pPen->iBrushKind == BK_SOLID)
        return GdiSolidBrush(t.iHdev, pPen->cr);
    return GdiRealiseBrush(pPen, t.iHdev, t.pso, t.pd->crText, t.pd->crBk);
}

bool FillBounds(const PathImpl *p, RECTL *prcl) { return PathBoundsPixels(p, prcl); }

bool StrokeBounds(const PathImpl *p, const PenAttrs &pa, RECTL *prcl)
{
    if (!PathBoundsPixels(p, prcl))
        return false;
    // The pixel bounds grow by the rounded-up reach on every side. A reach of 2 turns
    // {10,10,20,20} into {8,8,22,22}.
    LONG d = static_cast<LONG>(std::ceil(pa.dHalfReach));
    *prcl = RECTL{prcl->left - d, prcl->top - d, prcl->right + d, prcl->bottom + d};
    return true;
}

// Any mode other than WINDING is filled as alternate.
FLONG FillOptions(const DcDraw *pd) { return pd->iPolyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE; }

// The engine's fill of a path: a region painted as a complex clip.
BOOL FillPathByRegion(const Target &t, PathImpl *p, const ClipImpl *pc, BRUSHOBJ *pbo, POINTL *pptlOrg, MIX mix)
{
    // Rasterising is limited to the clip's bounds. The result is then cut to the clip's own,
    // possibly complex, region, and PaintRegion cuts it again to the visible area.
    Region rgn = RasterisePolygons(PolygonsOf(p), t.pd->iPolyFillMode == WINDING, &pc->co.rclBounds);
    RECTL b = pc->co.rclBounds;
    rgn = RegionCombine(rgn, ClipRegionOf(const_cast<CLIPOBJ *>(&pc->co), b), REGION_AND);
    return PaintRegion(t, rgn, pbo, pptlOrg, mix);
}

BOOL FillPathOn(const Target &t, PathImpl *p)
{
    // A null brush or a path with no pixel bounds draws nothing and reports success.
    BrushImpl *pb = FillBrush(t);
    RECTL rcl;
    if (pb == nullptr || !FillBounds(p, &rcl))
        return TRUE;
    ClipHolder clip;
    if (!ClipSetFor(clip.p, t.rgnVis, rcl))
        return TRUE;
    POINTL org = BrushOrg(t);
    MIX mix = MixOf(t.pd);
    // A driver that returns FALSE falls through to the engine's region fill. Only a driver success
    // returns early.
    if (auto pfn = HookOf<PFN_DrvFillPath>(t, INDEX_DrvFillPath, HOOK_FILLPATH)) {
        if (pfn(t.pso, &p->po, &clip.p->co, &pb->bo, &org, mix, FillOptions(t.pd)))
            return TRUE;
    }
    BOOL fOk = FillPathByRegion(t, p, clip.p, &pb->bo, &org, mix);
    // The fallback and its result are recorded against the clipped bounds.
    FallbackRecord(ENGEMU_FALLBACK_FILLPATH, 0, &clip.p->co.rclBounds, fOk);
    return fOk;
}

BOOL StrokePathOn(const Target &t, PathImpl *p)
{
    PenAttrs pa;
    PenAttrsOf(t.pd->pPen, t.pd->eMiterLimit, &pa);
    RECTL rcl;
    // A null pen or a boundless path strokes nothing and succeeds. The bounds include the pen's
    // reach, so wide or mitred ink is not clipped away.
    if (pa.fNull || !StrokeBounds(p, pa, &rcl))
        return TRUE;
    BrushImpl *pb = PenBrush(t, t.pd->pPen);
    if (pb == nullptr)
        return TRUE;
    ClipHolder clip;
    if (!ClipSetFor(clip.p, t.rgnVis, rcl))
        return TRUE;
    POINTL org = BrushOrg(t);
    MIX mix = MixOf(t.pd);
    // A zero-initialised XFORMOBJ is passed, since the path is already in device pixels.
    XFORMOBJ xo = {};
    if (auto pfn = HookOf<PFN_DrvStrokePath>(t, INDEX_DrvStrokePath, HOOK_STROKEPATH)) {
        // The driver gets its own copy of the line attributes, so pa.la stays intact for the
        // engine fallback below.
        LINEATTRS la = pa.la; // the driver may keep or change its copy
        if (pfn(t.pso, &p->po, &clip.p->co, &xo, &pb->bo, &org, &la, mix))
            return TRUE;
    }
    // Style steps come from the PDEV's GDIINFO. A memory DC has no PDEV and uses steps of 1/1/1.
    const GDIINFO *pgi = t.pPdev ? &t.pPdev->gdiinfo : nullptr;
    Region rgn = StrokeToRegion(p, &pa.la, clip.p->co.rclBounds, pgi ? pgi->xStyleStep : 1,
                                pgi ? pgi->yStyleStep : 1, pgi ? pgi->denStyleStep : 1);
    rgn = RegionCombine(rgn, ClipRegionOf(&clip.p->co, clip.p->co.rclBounds), REGION_AND);
    BOOL fOk = PaintRegion(t, rgn, &pb->bo, &org, mix);
    FallbackRecord(ENGEMU_FALLBACK_STROKEPATH, 0, &clip.p->co.rclBounds, fOk);
    return fOk;
}

// A closed path filled with the brush and outlined with the pen.
BOOL StrokeAndFillOn(const Target &t, PathImpl *p)
{
    PenAttrs pa;
    PenAttrsOf(t.pd->pPen, t.pd->eMiterLimit, &pa);
    BrushImpl *pbFill = FillBrush(t);
    // A null pen reduces this to a plain fill, and a null brush to a plain stroke.
    if (pa.fNull)
        return pbFill ? FillPathOn(t, p) : TRUE;
    if (pbFill == nullptr)
        return StrokePathOn(t, p);
    BrushImpl *pbStroke = PenBrush(t, t.pd->pPen);
    RECTL rcl;
    // The stroke bounds also cover the fill, since they are the path's bounds grown outward.
    if (pbStroke == nullptr || !StrokeBounds(p, pa, &rcl))
        return TRUE;
    {
        // The clip is scoped so it is released before the fallback, whose fill and stroke each
        // build their own clips.
        ClipHolder clip;
        if (!ClipSetFor(clip.p, t.rgnVis, rcl))
            return TRUE;
        POINTL org = BrushOrg(t);
        XFORMOBJ xo = {};
        if (auto pfn = HookOf<PFN_DrvStrokeAndFillPath>(t, INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH)) {
            LINEATTRS la = pa.la;
            if (pfn(t.pso, &p->po, &clip.p->co, &xo, &pbStroke->bo, &la, &pbFill->bo, &org, MixOf(t.pd),
                    FillOptions(t.pd)))
                return TRUE;
        }
    }
    // The fill is drawn before the stroke so the outline lies over it. The stroke runs even when
    // the fill fails, and the result is FALSE if either failed.
    BOOL fOk = FillPathOn(t, p);
    fOk = StrokePathOn(t, p) && fOk;
    FallbackRecord(ENGEMU_FALLBACK_STROKEANDFILLPATH, 0, &rcl, fOk);
    return fOk;
}

// DRAW_FILL | DRAW_STROKE, which is 3, asks for both fill and stroke.
enum { DRAW_FILL = 1, DRAW_STROKE = 2 };

// Draws figures now: fill, stroke or both.
BOOL DrawFigures(HDC hdc, const std::vector<Figure> &figs, int iWhat)
{
    Target t;
    if (!TargetOf(hdc, &t))
        return FALSE;
    PathHolder path;
    // Every figure is closed unless the call only strokes, so fills and stroke-and-fill see closed
    // outlines.
    BuildPath(path.p, figs, iWhat != DRAW_STROKE);
    // If nothing survives BuildPath, the call succeeds without drawing.
    if (path.p->figures.empty())
        return TRUE;
    if (iWhat == DRAW_FILL)
        return FillPathOn(t, path.p);
    if (iWhat == DRAW_STROKE)
        return StrokePathOn(t, path.p);
    return StrokeAndFillOn(t, path.p);
}

// 28.4 fixed point, 16 units per pixel, so (3, -2) becomes (48, -32).
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

Figure FigureOf(const POINT *apt, size_t c, bool fClosed)
{
    Figure f;
    // Every point is a line vertex, and afBezier is kept the same length as pts.
    for (size_t i = 0; i < c; i++) {
        f.pts.push_back(Fix(apt[i].x, apt[i].y));
        f.afBezier.push_back(0);
    }
    f.fClosed = fClosed;
    return f;
}

// Figures in a path bracket go to the DC's path; otherwise they are drawn.
BOOL AddOrDraw(HDC hdc, DcDraw *pd, std::vector<Figure> figs, int iWhat)
{
    // Inside an open bracket, figures are only appended and the call reports success. Nothing is
    // drawn until the path is used.
    if (pd->path.fOpen) {
        for (Figure &f : figs)
            pd->path.figures.push_back(std::move(f));
        return TRUE;
    }
    return DrawFigures(hdc, figs, iWhat);
}

// The figure LineTo and PolyBezierTo extend inside a path bracket.
Figure &CurrentFigure(DcDraw *pd)
{
    auto &figs = pd->path.figures;
    // A new figure is started when there is none or the last one is closed. The second test below
    // replaces the first choice in the only case where figures exist, so the new figure always
    // starts at the current position.
    if (figs.empty() || figs.back().fClosed) {
        Figure f;
        POINTFIX start = figs.empty() ? Fix(pd->ptCurrent.x, pd->ptCurrent.y) : figs.back().pts.front();
        if (!figs.empty() && figs.back().fClosed)
            start = Fix(pd->ptCurrent.x, pd->ptCurrent.y);
        f.pts.push_back(start);
        f.afBezier.push_back(0);
        figs.push_back(std::move(f));
    }
    return figs.back();
}

BOOL UsePath(HDC hdc, int iWhat)
{
    // Drawing a path requires EndPath to have finished it. An open, aborted or already used path
    // fails with ERROR_INVALID_PARAMETER.
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (!pd->path.fDone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The figures are moved out and the path reset before drawing, so the path is used up even
    // when the drawing fails.
    std::vector<Figure> figs = std::move(pd->path.figures);
    pd->path = DcPath();
    return DrawFigures(hdc, figs, iWhat);
}

// ---- pattern blits -----------------------------------------------------------------------------

RECTL Normalised(LONG x, LONG y, LONG cx, LONG cy)
{
    // Negative extents are flipped, so (10, 10, -4, 6) gives {6,10,10,16}.
    RECTL r = {x, y, x + cx, y + cy};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

} // namespace
} // namespace engine

using namespace engine;

extern "C" {

// ---- objects and attributes --------------------------------------------------------------------

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    // A null DC is allowed. Any other handle must be a DC known here.
    if (hdc != nullptr && DrawFromHdc(hdc) == nullptr)
        return nullptr;
    GdiObj *p = GdiCreate(GDI_MEMDC);
    // The new memory DC has the default brush, pen and font but no bitmap, so TargetOf rejects
    // drawing on it until a bitmap is selected.
    p->pMemDraw.reset(NewDraw());
    return static_cast<HDC>(GdiHandleOf(p));
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return nullptr;
    // Type 0 accepts a handle of any GDI type; the switch below sorts them.
    GdiObj *p = GdiFromHandle(h, 0);
    if (p == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    GdiObj **pSlot = nullptr;
    switch (p->iType) {
    case GDI_BRUSH: pSlot = &pd->pBrush; break;
    case GDI_PEN:
    case GDI_EXTPEN: pSlot = &pd->pPen; break;
    case GDI_FONT: pSlot = &pd->pFont; break;
    case GDI_BITMAP:
        // Bitmaps go into memory DCs only, and into one at a time.
        if (DcFromHandle(hdc) != nullptr || (p->cSelected > 0 && pd->pBitmap != p)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        pSlot = &pd->pBitmap;
        break;
    case GDI_REGION: {
        // A region is not kept as an object. It becomes the clip, and its complexity (or 0 on
        // error) is returned in place of a handle.
        int i = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(i == ERROR ? 0 : i));
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    GdiObj *pOld = *pSlot;
    HGDIOBJ hOld = GdiHandleOf(pOld);
    // Reselecting the current object returns at once, so its selection is neither taken nor given
    // back.
    if (pOld == p)
        return hOld;
    GdiSelect(p);
    *pSlot = p;
    // The new object is selected before the old one is deselected.
    GdiDeselect(pOld);
    return hOld;
}

int WINAPI SetPolyFillMode(HDC hdc, int mode)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // An invalid mode leaves the DC unchanged and returns 0.
    if (pd == nullptr || (mode != ALTERNATE && mode != WINDING))
        return 0;
    int iOld = pd->iPolyFillMode;
    pd->iPolyFillMode = mode;
    return iOld;
}

int WINAPI SetROP2(HDC hdc, int rop2)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // Only the ROP2 codes R2_BLACK..R2_WHITE are accepted; anything else returns 0.
    if (pd == nullptr || rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    int iOld = pd->iRop2;
    pd->iRop2 = rop2;
    return iOld;
}

int WINAPI SetBkMode(HDC hdc, int mode)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int iOld = pd->iBkMode;
    pd->iBkMode = mode;
    return iOld;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // 0xFFFFFFFF is CLR_INVALID, the failure value for colour setters.
    if (pd == nullptr)
        return 0xFFFFFFFF;
    COLORREF crOld = pd->crBk;
    // The top byte is cleared, so only the RGB part is stored.
    pd->crBk = color & 0x00FFFFFF;
    return crOld;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return 0xFFFFFFFF;
    COLORREF crOld = pd->crText;
    pd->crText = color & 0x00FFFFFF;
    return crOld;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // Any alignment value is stored as given.
    if (pd == nullptr)
        return 0xFFFFFFFF;
    UINT uOld = pd->uTextAlign;
    pd->uTextAlign = align;
    return uOld;
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // The old origin is handed back before it is overwritten.
    if (lppt)
        *lppt = pd->ptBrushOrg;
    pd->ptBrushOrg = POINT{x, y};
    return TRUE;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // Accepts the range BLACKONWHITE..HALFTONE.
    if (pd == nullptr || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int iOld = pd->iStretchMode;
    pd->iStretchMode = mode;
    return iOld;
}

BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT *old)
{
    DcDraw *pd = DrawFromHdc(hdc);
    // Written as !(limit >= 1) so that a NaN limit is rejected too.
    if (pd == nullptr || !(limit >= 1.0f))
        return FALSE;
    if (old)
        *old = pd->eMiterLimit;
    pd->eMiterLimit = limit;
    return TRUE;
}

// The DC keeps a copy of the region; NULL removes the clip.
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return ERROR;
    if (hrgn == nullptr) {
        pd->fClip = false;
        pd->rgnClip = Region();
        return SIMPLEREGION;
    }
    GdiObj *p = GdiFromHandle(hrgn, GDI_REGION);
    if (p == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    pd->fClip = true;
    // A null or empty clip is legal. An empty one hides all drawing through TargetOf.
    pd->rgnClip = p->rgn;
    return p->rgn.Empty() ? NULLREGION : p->rgn.IsRect() ? SIMPLEREGION : COMPLEXREGION;
}

// ---- paths -------------------------------------------------------------------------------------

BOOL WINAPI BeginPath(HDC hdc)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // Any earlier path, whether open or finished, is discarded.
    pd->path = DcPath();
    pd->path.fOpen = true;
    return TRUE;
}

BOOL WINAPI EndPath(HDC hdc)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (!pd->path.fOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The figures stay in the DC until a path call uses them or AbortPath clears them.
    pd->path.fOpen = false;
    pd->path.fDone = true;
    return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // Clears the figures and both flags, whatever state the path was in.
    pd->path = DcPath();
    return TRUE;
}

BOOL WINAPI CloseFigure(HDC hdc)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // Only an open bracket with at least one figure can close a figure.
    if (!pd->path.fOpen || pd->path.figures.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Figure &f = pd->path.figures.back();
    f.fClosed = true;
    // The current position returns to the figure's first point, turned back from 28.4 to pixels.
    // The next LineTo then starts a new figure there.
    pd->ptCurrent = POINT{f.pts.front().x >> 4, f.pts.front().y >> 4};
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (lppt)
        *lppt = pd->ptCurrent;
    pd->ptCurrent = POINT{x, y};
    // Outside a bracket only the current position changes.
    if (pd->path.fOpen) {
        auto &figs = pd->path.figures;
        // A figure holding only an unclosed start point is moved rather than left behind, so
        // repeated MoveToEx calls add one figure.
        if (!figs.empty() && figs.back().pts.size() == 1 && !figs.back().fClosed) {
            figs.back().pts[0] = Fix(x, y);
        } else {
            Figure f;
            f.pts.push_back(Fix(x, y));
            f.afBezier.push_back(0);
            figs.push_back(std::move(f));
        }
    }
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (pd->path.fOpen) {
        Figure &f = CurrentFigure(pd);
        f.pts.push_back(Fix(x, y));
        f.afBezier.push_back(0);
        pd->ptCurrent = POINT{x, y};
        return TRUE;
    }
    // Outside a bracket, a two-point stroke from the old current position is drawn at once. The
    // position is updated before drawing, so it moves even if the draw fails.
    POINT apt[2] = {pd->ptCurrent, POINT{x, y}};
    pd->ptCurrent = apt[1];
    return DrawFigures(hdc, {FigureOf(apt, 2, false)}, DRAW_STROKE);
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT *apt, DWORD cpt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // The points must come in threes (two control points and an end point per curve). Zero points
    // succeed without changing anything.
    if (apt == nullptr || cpt % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cpt == 0)
        return TRUE;
    Figure fNow;
    // Inside a bracket the current figure is extended. Otherwise a temporary figure starting at
    // the current position is stroked.
    Figure &f = pd->path.fOpen ? CurrentFigure(pd) : fNow;
    if (!pd->path.fOpen) {
        f.pts.push_back(Fix(pd->ptCurrent.x, pd->ptCurrent.y));
        f.afBezier.push_back(0);
    }
    for (DWORD i = 0; i < cpt; i++) {
        f.pts.push_back(Fix(apt[i].x, apt[i].y));
        f.afBezier.push_back(1);
    }
    // The current position becomes the last curve's end point.
    pd->ptCurrent = apt[cpt - 1];
    return pd->path.fOpen ? TRUE : DrawFigures(hdc, {fNow}, DRAW_STROKE);
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT *apt, DWORD cpt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // The count must be 1 + 3n: a start point and three per curve, so 4 points draw one curve and
    // 7 draw two. The current position is not used or changed.
    if (apt == nullptr || cpt == 0 || (cpt - 1) % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Figure f = FigureOf(apt, 1, false);
    for (DWORD i = 1; i < cpt; i++) {
        f.pts.push_back(Fix(apt[i].x, apt[i].y));
        f.afBezier.push_back(1);
    }
    return AddOrDraw(hdc, pd, {f}, DRAW_STROKE);
}

BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int cpt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // At least two points are needed.
    if (apt == nullptr || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return AddOrDraw(hdc, pd, {FigureOf(apt, static_cast<size_t>(cpt), false)}, DRAW_STROKE);
}

BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (apt == nullptr || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return AddOrDraw(hdc, pd, {FigureOf(apt, static_cast<size_t>(cpt), true)}, DRAW_FILL | DRAW_STROKE);
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT *apt, const INT *asz, int csz)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // Every polygon must have at least two points. A bad count fails the whole call before
    // anything is drawn or appended to a path.
    if (apt == nullptr || asz == nullptr || csz <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Figure> figs;
    size_t i = 0;
    for (int k = 0; k < csz; k++) {
        if (asz[k] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        figs.push_back(FigureOf(apt + i, static_cast<size_t>(asz[k]), true));
        // asz gives consecutive runs through apt, so sizes {3, 4} use points 0..2 and then 3..6.
        i += static_cast<size_t>(asz[k]);
    }
    return AddOrDraw(hdc, pd, std::move(figs), DRAW_FILL | DRAW_STROKE);
}

// The outline runs through the pixels left..right-1 and top..bottom-1, so
// that a one-pixel pen draws exactly the rectangle's border.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // For example, (10,10,20,15) gives outline corners (10,10), (19,10), (19,14) and (10,14). An
    // empty or inverted-to-empty box succeeds without drawing.
    RECTL r = Normalised(left, top, right - left, bottom - top);
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return TRUE;
    POINT apt[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    return AddOrDraw(hdc, pd, {FigureOf(apt, 4, true)}, DRAW_FILL | DRAW_STROKE);
}

// Four Bezier quarter arcs inside the same box as Rectangle's outline.
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    RECTL r = Normalised(left, top, right - left, bottom - top);
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return TRUE;
    // Ellipse uses the same box as Rectangle. A box of (0,0,11,11) gives x1=10, a centre at 5 and
    // radii of 5.
    double x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    // The usual cubic-Bezier quarter-circle factor, 4(sqrt(2)-1)/3.
    const double k = 0.5522847498;
    auto P = [](double x, double y) { return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))}; };
    Figure f;
    // The outline starts on the right, then makes four curves of three points each, through the
    // bottom, left and top, ending back at the start. Points are rounded to 28.4.
    f.pts = {P(x1, cy),
             P(x1, cy + k * ry), P(cx + k * rx, y1), P(cx, y1),
             P(cx - k * rx, y1), P(x0, cy + k * ry), P(x0, cy),
             P(x0, cy - k * ry), P(cx - k * rx, y0), P(cx, y0),
             P(cx + k * rx, y0), P(x1, cy - k * ry), P(x1, cy)};
    f.afBezier.assign(f.pts.size(), 1);
    // Only the starting point is a line vertex.
    f.afBezier[0] = 0;
    f.fClosed = true;
    return AddOrDraw(hdc, pd, {f}, DRAW_FILL | DRAW_STROKE);
}

// Each of these consumes the finished path through UsePath.
BOOL WINAPI FillPath(HDC hdc) { return UsePath(hdc, DRAW_FILL); }
BOOL WINAPI StrokePath(HDC hdc) { return UsePath(hdc, DRAW_STROKE); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return UsePath(hdc, DRAW_FILL | DRAW_STROKE); }

// ---- blits with patterns, and regions ----------------------------------------------------------

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    Target t;
    if (!TargetOf(hdc, &t))
        return FALSE;
    // The ROP3 sits in bits 16..23 of the raster operation, so PATCOPY 0x00F00021 gives 0xF0.
    BYTE rop3 = static_cast<BYTE>(rop >> 16);
    // A ROP that reads a source is invalid here, since PatBlt has none.
    if (RopUsesSource(rop3)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL rcl = Normalised(x, y, w, h);
    if (IsEmpty(rcl))
        return TRUE;
    BrushImpl *pb = nullptr;
    // A brush is only realised when the ROP reads the pattern, so BLACKNESS (rop3 0x00) blits with
    // no brush.
    if (RopUsesPattern(rop3)) {
        pb = FillBrush(t);
        if (pb == nullptr)
            return TRUE; // a null brush draws nothing
    }
    // The ROP3 is repeated in both halves of the ROP4, as there is no mask; 0xF0 becomes 0xF0F0.
    return BlitTo(t, rcl, nullptr, nullptr, POINTL{0, 0}, pb ? &pb->bo : nullptr, rop3 | (rop3 << 8));
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    Target t;
    if (!TargetOf(hdc, &t))
        return FALSE;
    GdiObj *pRgn = GdiFromHandle(hrgn, GDI_REGION);
    GdiObj *pBrush = GdiFromHandle(hbr, GDI_BRUSH);
    if (pRgn == nullptr || pBrush == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The given brush is used, not the DC's selected one. The mix still comes from the DC's ROP2
    // and background mode.
    BrushImpl *pb = GdiRealiseBrush(pBrush, t.iHdev, t.pso, t.pd->crText, t.pd->crBk);
    if (pb == nullptr)
        return TRUE;
    POINTL org = BrushOrg(t);
    return PaintRegion(t, pRgn->rgn, &pb->bo, &org, MixOf(t.pd));
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    // Fills with the currently selected brush through FillRgn.
    return FillRgn(hdc, hrgn, static_cast<HBRUSH>(GdiHandleOf(pd->pBrush)));
}

} // extern "C"
