// Text output: strings laid out with the DC's font (realised for the
// device), handed to DrvTextOut as a string object and a font object.
//
// Glyph origins lie on the baseline at whole pixels, advancing by the
// glyphs' advances (or the caller's widths) along the font's escapement.
// The background box is the string's extent from ascent to descent. The
// driver's capabilities decide who paints an opaque background: without
// GCAPS_OPAQUERECT the engine paints it first (a pattern blit with the
// background colour) and DrvTextOut gets no opaque rectangle. Underline
// and strike-out are not drawn. Without DrvTextOut the engine paints the
// glyphs' pixels as a region.

#include <algorithm>
#include <cmath>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {
namespace {

// ExtTextOutW drives the work. It finds the DC's target and gets the font realised for that device
// through FontFor's per-device cache. LayOut places each glyph in 28.4 fixed point, then the
// engine paints any background it owns and clips to the text box joined with the glyph bitmaps.
// With a hooked DrvTextOut the layout is wrapped in a StrImpl from MakeStr for that one call;
// otherwise GlyphRegion turns the ink into a region the engine paints. g_cStringBatch, set by
// EngEmu_SetStringBatch, is the batch size each such string gets, and 0 gives the driver every
// position at once through pgp.
ULONG g_cStringBatch = 0;

// An empty side contributes nothing, so an empty starting rectangle does not widen the result.
RECTL Union(const RECTL &a, const RECTL &b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// 0 when the handle names no DC or the DC has no device; that 0 still serves as the device key in
// FontFor.
ULONG HdevOfHdc(HDC hdc)
{
    Dc *pDc = DcFromHandle(hdc);
    return (pDc && pDc->pPdev) ? pDc->pPdev->iHdev : 0;
}

// Each logical font keeps one FontImpl per device number, realised on first use and reused after;
// a failed realisation is not stored, so the next call tries again.
FontImpl *FontFor(GdiObj *pFont, ULONG iHdev)
{
    if (pFont == nullptr)
        return nullptr;
    auto it = pFont->fonts.find(iHdev);
    if (it != pFont->fonts.end())
        return it->second;
    FontImpl *p = FontRealise(pFont->lf, iHdev);
    if (p != nullptr)
        pFont->fonts[iHdev] = p;
    return p;
}

// hg and ptl run in parallel, one entry per input character; rclBk is in whole device pixels.
struct Layout {
    std::vector<HGLYPH> hg;
    std::vector<POINTL> ptl;  // glyph origins
    RECTL rclBk = {};
    POINT ptEnd = {};         // where the next string would start
    ULONG ulCharInc = 0;
    FLONG flAccel = 0;
};

// 28.4 to pixels with halves rounded up: 24 (1.5 px) gives 2, -24 gives -1.
LONG RoundFix(double v) { return static_cast<LONG>(std::floor(v / 16.0 + 0.5)); }

// Always returns true; a glyph whose advance cannot be found advances by zero. With escapement 0
// the vectors are ux=1, uy=0, dx=0, dy=1, so a caller width of 10 becomes an advance of (160, 0).
bool LayOut(FontImpl *pFont, LONG x, LONG y, UINT uAlign, bool fGlyphIndex, LPCWSTR pwsz, UINT c, const INT *pdx,
            Layout *pl)
{
    FontMetrics m;
    FontGetMetrics(pFont, &m);
    double a = FontAngle(pFont);
    // Negated because the escapement turns counter-clockwise while device y grows downwards.
    double ux = std::cos(a), uy = -std::sin(a); // along the baseline
    double dx = std::sin(a), dy = std::cos(a);  // downwards from it
    std::vector<POINTFIX> adv(c);
    double tx = 0, ty = 0;
    bool fSame = true;
    for (UINT i = 0; i < c; i++) {
        // With ETO_GLYPH_INDEX the input values are already glyph indices.
        HGLYPH hg = fGlyphIndex ? pwsz[i] : FontGlyphIndex(pFont, pwsz[i]);
        pl->hg.push_back(hg);
        if (pdx != nullptr) {
            adv[i] = POINTFIX{static_cast<FIX>(std::lround(pdx[i] * 16 * ux)),
                              static_cast<FIX>(std::lround(pdx[i] * 16 * uy))};
        } else if (!FontGlyphAdvance(pFont, hg, &adv[i])) {
            adv[i] = POINTFIX{0, 0};
        }
        // fSame tracks whether every advance equals the first, which ulCharInc needs.
        if (i > 0 && (adv[i].x != adv[0].x || adv[i].y != adv[0].y))
            fSame = false;
        tx += adv[i].x;
        ty += adv[i].y;
    }
    double sx = x * 16.0, sy = y * 16.0;
    // TA_LEFT is 0, so only centre or right moves the start back along the baseline: a total of
    // (320, 0) centred moves it 160 units, 10 pixels.
    UINT uH = uAlign & (TA_CENTER | TA_RIGHT);
    if (uH == TA_CENTER) {
        sx -= tx / 2;
        sy -= ty / 2;
    } else if (uH == TA_RIGHT) {
        sx -= tx;
        sy -= ty;
    }
    UINT uV = uAlign & TA_BASELINE;
    // Shifts the start along the downward vector so the baseline sits where the reference point
    // asks: TA_TOP moves it down by the ascent, TA_BOTTOM up by the descent.
    double down = uV == TA_BASELINE ? 0 : uV == TA_BOTTOM ? -m.lDescent : m.lAscent;
    sx += down * 16 * dx;
    sy += down * 16 * dy;
    // Origins accumulate in doubles and each is rounded on its own, so rounding does not build up
    // along the string.
    double cx = sx, cy = sy;
    for (UINT i = 0; i < c; i++) {
        pl->ptl.push_back(POINTL{RoundFix(cx), RoundFix(cy)});
        cx += adv[i].x;
        cy += adv[i].y;
    }
    // Only left-aligned text moves the current position to the string's end; centred or
    // right-aligned text leaves it at the reference point.
    pl->ptEnd = POINT{RoundFix(uH == TA_LEFT ? cx : x * 16.0), RoundFix(uH == TA_LEFT ? cy : y * 16.0)};
    // The background box: the four corners of extent x (ascent + descent).
    double corners[4][2] = {{sx - m.lAscent * 16 * dx, sy - m.lAscent * 16 * dy},
                            {sx + tx - m.lAscent * 16 * dx, sy + ty - m.lAscent * 16 * dy},
                            {sx + m.lDescent * 16 * dx, sy + m.lDescent * 16 * dy},
                            {sx + tx + m.lDescent * 16 * dx, sy + ty + m.lDescent * 16 * dy}};
    // The box's corners are turned by the escapement, so the rectangle is their bounding box.
    double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
    for (auto &cn : corners) {
        l = std::min(l, cn[0]);
        r = std::max(r, cn[0]);
        t = std::min(t, cn[1]);
        b = std::max(b, cn[1]);
    }
    pl->rclBk = RECTL{RoundFix(l), RoundFix(t), RoundFix(r), RoundFix(b)};
    // Exact test: only an escapement that is a multiple of 3600 gives an angle of 0.
    bool fHorizontal = a == 0;
    pl->flAccel = (fHorizontal ? SO_HORIZONTAL : 0) | (pdx == nullptr ? SO_FLAG_DEFAULT_PLACEMENT : 0);
    // A fixed increment is given only for whole pixels: an advance of 128 gives 8, one of 130
    // leaves ulCharInc at 0.
    if (fHorizontal && pdx == nullptr && m.fFixedPitch && fSame && c > 0 && adv[0].y == 0 && (adv[0].x & 15) == 0)
        pl->ulCharInc = static_cast<ULONG>(adv[0].x >> 4);
    return true;
}

// pgdf stays null, so drivers get bitmaps through FONTOBJ_cGetGlyphs. Registering lets StrFromObj
// accept the STROBJ; FreeStr must unregister before deleting.
StrImpl *MakeStr(const Layout &l, LPCWSTR pwsz, UINT c, bool fChars, ULONG cBatch)
{
    auto *p = new StrImpl();
    p->glyphs.resize(c);
    for (UINT i = 0; i < c; i++) {
        p->glyphs[i].hg = l.hg[i];
        p->glyphs[i].pgdf = nullptr;
        p->glyphs[i].ptl = l.ptl[i];
    }
    if (fChars)
        p->chars.assign(pwsz, pwsz + c);
    p->cBatch = cBatch;
    STROBJ &so = p->so;
    so.cGlyphs = c;
    so.flAccel = l.flAccel;
    so.ulCharInc = l.ulCharInc;
    so.rclBkGround = l.rclBk;
    // With a batch size, or no glyphs, pgp is null and the driver must enumerate through
    // STROBJ_bEnum.
    so.pgp = (cBatch == 0 && c > 0) ? p->glyphs.data() : nullptr;
    so.pwszOrg = fChars ? p->chars.data() : nullptr;
    StrRegister(p);
    return p;
}

void FreeStr(StrImpl *p)
{
    if (p == nullptr)
        return;
    StrUnregister(p);
    delete p;
}

// The pixels of the glyphs' ink.
Region GlyphRegion(FontImpl *pFont, const Layout &l, const RECTL &rclLimit)
{
    // Rows are keyed by y, so they reach the builder in top-to-bottom order; each ink pixel adds
    // its own one-pixel span.
    std::map<LONG, std::vector<LONG>> rows;
    for (size_t i = 0; i < l.hg.size(); i++) {
        GLYPHDATA *pgd = FontGlyph(pFont, l.hg[i]);
        if (pgd == nullptr)
            continue;
        const GLYPHBITS *pgb = pgd->gdf.pgb;
        LONG x0 = l.ptl[i].x + pgb->ptlOrigin.x, y0 = l.ptl[i].y + pgb->ptlOrigin.y;
        size_t cbRow = (static_cast<size_t>(pgb->sizlBitmap.cx) + 7) / 8;
        const BYTE *aj = reinterpret_cast<const BYTE *>(pgb) + offsetof(GLYPHBITS, aj);
        for (LONG y = 0; y < pgb->sizlBitmap.cy; y++) {
            LONG yy = y0 + y;
            // Only rows are limited here; columns outside the clip are trimmed by the later AND
            // with the clip region.
            if (yy < rclLimit.top || yy >= rclLimit.bottom)
                continue;
            const BYTE *row = aj + cbRow * y;
            for (LONG x = 0; x < pgb->sizlBitmap.cx; x++) {
                if (row[x >> 3] & (0x80 >> (x & 7))) {
                    auto &v = rows[yy];
                    v.push_back(x0 + x);
                    v.push_back(x0 + x + 1);
                }
            }
        }
    }
    RegionBuilder b;
    for (auto &r : rows)
        b.AddRow(r.first, r.second);
    return b.Take();
}

} // namespace
} // namespace engine

using namespace engine;

extern "C" {

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                        const INT *lpDx)
{
    Target t;
    if (!TargetOf(hdc, &t))
        return FALSE;
    if (c > 0 && lpString == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontImpl *pFont = FontFor(t.pd->pFont, t.iHdev);
    if (pFont == nullptr)
        return FALSE;
    // With TA_UPDATECP the DC's current position replaces x and y, and the layout's end becomes
    // the new current position.
    if (t.pd->uTextAlign & TA_UPDATECP) {
        x = t.pd->ptCurrent.x;
        y = t.pd->ptCurrent.y;
    }
    Layout l;
    LayOut(pFont, x, y, t.pd->uTextAlign, (options & ETO_GLYPH_INDEX) != 0, lpString, c, lpDx, &l);
    if (t.pd->uTextAlign & TA_UPDATECP)
        t.pd->ptCurrent = l.ptEnd;

    // Normalised so a reversed rectangle works: (10, 20, 0, 5) becomes (0, 5, 10, 20).
    RECTL rclOpt = {};
    if (lprect != nullptr)
        rclOpt = RECTL{std::min(lprect->left, lprect->right), std::min(lprect->top, lprect->bottom),
                       std::max(lprect->left, lprect->right), std::max(lprect->top, lprect->bottom)};
    // The narrowed region lives in this call's local Target.
    if ((options & ETO_CLIPPED) && lprect != nullptr)
        t.rgnVis = RegionCombine(t.rgnVis, Region::FromRect(rclOpt), REGION_AND);

    // The background: the caller's rectangle, or the text box in opaque mode.
    bool fOpaque = false;
    RECTL rclOpaque = {};
    // ETO_OPAQUE needs a rectangle; without one the DC's background mode decides, and only when
    // there is text.
    if ((options & ETO_OPAQUE) && lprect != nullptr) {
        fOpaque = true;
        rclOpaque = rclOpt;
    } else if (t.pd->iBkMode == OPAQUE && c > 0) {
        fOpaque = true;
        rclOpaque = l.rclBk;
    }
    bool fDriverOpaque = t.pPdev != nullptr && (t.pPdev->devinfo.flGraphicsCaps & GCAPS_OPAQUERECT);
    BrushImpl *pbFore = GdiSolidBrush(t.iHdev, t.pd->crText);
    BrushImpl *pbBack = GdiSolidBrush(t.iHdev, t.pd->crBk);
    BOOL fOk = TRUE;
    // 0xF0F0 is a pattern copy in both halves of the ROP4, filling the box with the background
    // brush.
    if (fOpaque && !fDriverOpaque && !IsEmpty(rclOpaque))
        fOk = BlitTo(t, rclOpaque, nullptr, nullptr, POINTL{0, 0}, &pbBack->bo, 0xF0F0);
    // With no characters only the background is painted and the driver is not called.
    if (c == 0)
        return fOk;

    // Glyph bitmaps can reach past the ascent, descent or advances, so each one widens the drawing
    // bounds.
    RECTL rclDraw = l.rclBk;
    for (size_t i = 0; i < l.hg.size(); i++) {
        GLYPHDATA *pgd = FontGlyph(pFont, l.hg[i]);
        if (pgd == nullptr)
            continue;
        const GLYPHBITS *pgb = pgd->gdf.pgb;
        RECTL r = {l.ptl[i].x + pgb->ptlOrigin.x, l.ptl[i].y + pgb->ptlOrigin.y,
                   l.ptl[i].x + pgb->ptlOrigin.x + pgb->sizlBitmap.cx,
                   l.ptl[i].y + pgb->ptlOrigin.y + pgb->sizlBitmap.cy};
        rclDraw = Union(rclDraw, r);
    }
    // When the driver paints the background, the clip bounds must cover it too.
    if (fOpaque && fDriverOpaque)
        rclDraw = Union(rclDraw, rclOpaque);
    ClipHolder clip;
    // If no clip can be set up, no text is drawn and the background's result is returned.
    if (!ClipSetFor(clip.p, t.rgnVis, rclDraw))
        return fOk;
    // The high byte is the background mix: R2_NOP leaves pixels between the ink untouched in
    // transparent mode.
    MIX mix = R2_COPYPEN | ((fOpaque ? R2_COPYPEN : R2_NOP) << 8);
    if (auto pfn = HookOf<PFN_DrvTextOut>(t, INDEX_DrvTextOut, HOOK_TEXTOUT)) {
        // Characters are copied only when the input holds characters rather than glyph indices;
        // the string is freed as soon as the driver returns.
        StrImpl *pStr = MakeStr(l, lpString, c, !(options & ETO_GLYPH_INDEX), g_cStringBatch);
        POINTL ptlOrg = {0, 0};
        RECTL rclOpaqueArg = rclOpaque;
        // The opaque rectangle goes to the driver only when the engine has not already painted it.
        BOOL fText = pfn(t.pso, &pStr->so, FontObjOf(pFont), &clip.p->co, nullptr,
                         (fOpaque && fDriverOpaque) ? &rclOpaqueArg : nullptr, &pbFore->bo, &pbBack->bo, &ptlOrg,
                         mix);
        FreeStr(pStr);
        return fOk && fText;
    }
    // The ink region is cut to the clip bounds, then ANDed with the exact clip region before
    // painting.
    Region rgn = GlyphRegion(pFont, l, clip.p->co.rclBounds);
    rgn = RegionCombine(rgn, ClipRegionOf(&clip.p->co, clip.p->co.rclBounds), REGION_AND);
    POINTL org = {0, 0};
    BOOL fText = PaintRegion(t, rgn, &pbFore->bo, &org, R2_COPYPEN | (R2_COPYPEN << 8));
    FallbackRecord(ENGEMU_FALLBACK_TEXTOUT, 0, &rclDraw, fText);
    return fOk && fText;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    // Rejected here because the cast to UINT would turn -1 into 4294967295.
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

// Width is the length of the summed advance vector, so rotated text is measured along its
// baseline: three advances of (128, 0) give 24. Height is the cell height at any angle; glyphs
// without an advance add nothing.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
    DcDraw *pd = DrawFromHdc(hdc);
    if (pd == nullptr)
        return FALSE;
    if (psizl == nullptr || c < 0 || (c > 0 && lpString == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontImpl *pFont = FontFor(pd->pFont, HdevOfHdc(hdc));
    if (pFont == nullptr)
        return FALSE;
    double tx = 0, ty = 0;
    for (int i = 0; i < c; i++) {
        POINTFIX adv;
        if (FontGlyphAdvance(pFont, FontGlyphIndex(pFont, lpString[i]), &adv)) {
            tx += adv.x;
            ty += adv.y;
        }
    }
    FontMetrics m;
    FontGetMetrics(pFont, &m);
    psizl->cx = static_cast<LONG>(std::lround(std::hypot(tx, ty) / 16));
    psizl->cy = m.lHeight;
    return TRUE;
}

// Takes effect for strings made after the call.
void EngEmu_SetStringBatch(ULONG cBatch) { g_cStringBatch = cBatch; }

FONTOBJ *EngEmu_GetFontObj(HDC hdc, HFONT hfont)
{
    if (DrawFromHdc(hdc) == nullptr)
        return nullptr;
    // Uses the given font rather than the DC's; a handle that does not resolve gives null through
    // FontFor.
    return FontObjOf(FontFor(GdiFromHandle(hfont, GDI_FONT), HdevOfHdc(hdc)));
}

STROBJ *EngEmu_CreateStrObj(HDC hdc, HFONT hfont, LONG x, LONG y, LPCWSTR pwsz, ULONG c, ULONG cBatch)
{
    if (DrawFromHdc(hdc) == nullptr || (c > 0 && pwsz == nullptr))
        return nullptr;
    FontImpl *pFont = FontFor(GdiFromHandle(hfont, GDI_FONT), HdevOfHdc(hdc));
    if (pFont == nullptr)
        return nullptr;
    Layout l;
    // Laid out from the baseline with the font's own advances; the caller releases it with
    // EngEmu_DeleteStrObj.
    LayOut(pFont, x, y, TA_BASELINE, false, pwsz, c, nullptr, &l);
    return &MakeStr(l, pwsz, c, true, cBatch)->so;
}

// StrFromObj returns null for unregistered pointers, so unknown or already deleted strings are
// ignored.
void EngEmu_DeleteStrObj(STROBJ *pstro) { FreeStr(StrFromObj(pstro)); }

} // extern "C"
