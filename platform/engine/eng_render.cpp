// The engine's own drawing: EngBitBlt, EngStretchBlt, EngEraseSurface and
// the painting of regions that drawing falls back to.
//
// On an engine bitmap of 24 or 32 bpp the engine draws the pixels itself.
// On a device surface, whose pixels only the driver knows, it draws the
// affected rectangle into a temporary 24-bpp engine bitmap that starts
// white (the paper: the destination cannot be read back) and hands that
// bitmap to the driver's DrvCopyBits with the call's clip. A driver that
// falls back again from inside that DrvCopyBits is refused (FALSE), so the
// two cannot call each other for ever. Every fall-back is recorded for
// EngEmu_GetFallback.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {

// Each public entry point fills a BltOp with its source, brush, mask and raster operation, then
// hands it to DrawOp. DrawOp clips the target rectangle to the surface and the CLIPOBJ, then
// renders with RenderOp either straight into the surface or into a temporary bitmap that goes to
// DrvCopyBits. RenderOp works out, for each pixel, the source, pattern and mask-chosen ROP3 and
// combines them through Rop3. Every outcome, including parameter failures caught before DrawOp,
// appends one record to g_fallbacks, a process-wide list that the EngEmu_ functions count, read by
// index and clear.
auto &g_fallbacks = ProcessTable<std::vector<EngEmuFallback>>();

// A null prcl leaves rclTrg zeroed by the value-initialised struct. Records are appended in call
// order, so index 0 of EngEmu_GetFallback is the oldest.
void FallbackRecord(ULONG iKind, ROP4 rop4, const RECTL *prcl, BOOL fResult)
{
    EngEmuFallback f = {};
    f.iKind = iKind;
    f.rop4 = rop4;
    if (prcl)
        f.rclTrg = *prcl;
    f.fResult = fResult;
    g_fallbacks.push_back(f);
}

namespace {

// Treats rop as a truth table in which bit i is the result for pattern bit (i & 4), source bit (i
// & 2) and destination bit (i & 1). Each set bit ORs in the matching minterm. For example, 0x66
// sets bits 1, 2, 5 and 6, which gives ~P&~S&D | ~P&S&~D | P&~S&D | P&S&~D, that is S xor D. The
// five common codes return early.
inline ULONG Rop3(BYTE rop, ULONG P, ULONG S, ULONG D)
{
    switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xCC: return S;
    case 0xF0: return P;
    case 0xAA: return D;
    default: break;
    }
    ULONG r = 0;
    for (int i = 0; i < 8; i++)
        if (rop & (1 << i))
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    // The complements set bits 24 to 31, so the mask keeps the result a 24-bit colour.
    return r & 0xFFFFFF;
}

// What one blit draws.
struct BltOp {
    SURFOBJ *psoSrc = nullptr;
    XLATEOBJ *pxlo = nullptr;
    // When set and the two ROP bytes differ, a nonzero mask pixel selects the low (foreground)
    // byte, and a zero or out-of-range pixel selects the high byte.
    SURFOBJ *psoMask = nullptr;
    POINTL ptlMask = {0, 0};
    BrushPainter brush;
    // When true, P comes from brush, and pixels the brush reports as not opaque are left
    // untouched.
    bool fBrush = false;
    ROP4 rop4 = 0xCCCC;
    RECTL rclDst = {};    // as the caller gave it (inverted for a mirrored stretch)
    bool fStretch = false;
    RECTL rclSrc = {};    // stretch: the source rectangle (may be inverted)
    POINTL ptlSrc = {0, 0}; // unscaled: the source pixel of rclDst's top-left
    // Overrides source, brush and ROP: ulErase is written as is.
    bool fErase = false;
    ULONG ulErase = 0;
};

// Draws the op into pso (24 or 32 bpp) over the pixels of rgn, which lies
// in device coordinates; the bitmap's pixel (0, 0) is device pixel (dx, dy).
void RenderOp(SURFOBJ *pso, LONG dx, LONG dy, const Region &rgn, const BltOp &op)
{
    RECTL rclD = Ordered(op.rclDst);
    LONG wDst = rclD.right - rclD.left, hDst = rclD.bottom - rclD.top;
    RECTL rclS = Ordered(op.rclSrc);
    LONG wSrc = rclS.right - rclS.left, hSrc = rclS.bottom - rclS.top;
    // True when exactly one of the two rectangles is inverted, so inverting both cancels the
    // mirror.
    bool fMirrorX = (op.rclDst.left > op.rclDst.right) != (op.rclSrc.left > op.rclSrc.right);
    bool fMirrorY = (op.rclDst.top > op.rclDst.bottom) != (op.rclSrc.top > op.rclSrc.bottom);
    BYTE ropFore = static_cast<BYTE>(op.rop4), ropBack = static_cast<BYTE>(op.rop4 >> 8);
    for (const RECTL &r : rgn.Rects()) {
        for (LONG y = r.top; y < r.bottom; y++) {
            LONG by = y - dy;
            // Pixels of rgn that fall outside pso are skipped.
            if (by < 0 || by >= pso->sizlBitmap.cy)
                continue;
            for (LONG x = r.left; x < r.right; x++) {
                LONG bx = x - dx;
                if (bx < 0 || bx >= pso->sizlBitmap.cx)
                    continue;
                if (op.fErase) {
                    PixelWrite(pso, bx, by, op.ulErase);
                    continue;
                }
                ULONG S = 0;
                if (op.psoSrc != nullptr) {
                    LONG sx, sy;
                    if (op.fStretch) {
                        LONG ix = x - rclD.left, iy = y - rclD.top;
                        if (fMirrorX)
                            ix = wDst - 1 - ix;
                        if (fMirrorY)
                            iy = hDst - 1 - iy;
                        // Samples at pixel centres: (2*ix+1)*wSrc/(2*wDst). With wSrc 3 and wDst
                        // 6, ix 0..5 map to source offsets 0,0,1,1,2,2. The int64 keeps the
                        // product from overflowing. wDst is nonzero here because x lies inside
                        // rclD.
                        sx = rclS.left + static_cast<LONG>((static_cast<int64_t>(ix) * 2 + 1) * wSrc / (2 * wDst));
                        sy = rclS.top + static_cast<LONG>((static_cast<int64_t>(iy) * 2 + 1) * hSrc / (2 * hDst));
                    } else {
                        // Unscaled copy: ptlSrc is the source pixel for rclD's top-left, and
                        // rclDst was ordered by EngBitBlt.
                        sx = op.ptlSrc.x + (x - rclD.left);
                        sy = op.ptlSrc.y + (y - rclD.top);
                    }
                    // Where the source has no pixel, the destination keeps its old value and
                    // neither brush nor ROP is applied.
                    if (sx < 0 || sy < 0 || sx >= op.psoSrc->sizlBitmap.cx || sy >= op.psoSrc->sizlBitmap.cy)
                        continue; // nothing of the source there
                    S = XlateColor(op.pxlo, PixelRead(op.psoSrc, sx, sy)) & 0xFFFFFF;
                }
                ULONG P = 0;
                if (op.fBrush) {
                    bool fOpaque = true;
                    P = op.brush.At(x, y, &fOpaque);
                    if (!fOpaque)
                        continue;
                }
                BYTE rop = ropFore;
                // The mask is indexed by the offset from rclD's top-left without scaling, even for
                // a stretch.
                if (op.psoMask != nullptr && ropFore != ropBack) {
                    LONG mx = op.ptlMask.x + (x - rclD.left), my = op.ptlMask.y + (y - rclD.top);
                    bool fSet = mx >= 0 && my >= 0 && mx < op.psoMask->sizlBitmap.cx &&
                                my < op.psoMask->sizlBitmap.cy && PixelRead(op.psoMask, mx, my) != 0;
                    rop = fSet ? ropFore : ropBack;
                }
                // On the temporary bitmap, D is the 0xFF fill, not the device's pixel.
                ULONG D = PixelRead(pso, bx, by) & 0xFFFFFF;
                PixelWrite(pso, bx, by, Rop3(rop, P, S, D));
            }
        }
    }
}

// Draws op onto pso within its clip: directly on a bitmap, through a
// temporary bitmap and DrvCopyBits on a device surface.
BOOL DrawOp(SURFOBJ *pso, CLIPOBJ *pco, const BltOp &op, ULONG iKind)
{
    RECTL rclD = Ordered(op.rclDst);
    if (pso == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        FallbackRecord(iKind, op.rop4, &rclD, FALSE);
        return FALSE;
    }
    // The region is the CLIPOBJ's clip restricted to the ordered target rectangle and the surface
    // bounds.
    RECTL rclSurf = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    Region rgn = ClipRegionOf(pco, Intersect(rclD, rclSurf));
    if (pso->iType == STYPE_BITMAP) {
        // Only 24 and 32 bpp bitmaps are drawn. A direct bitmap draw is recorded as a fall-back
        // too, successful or not.
        BOOL fOk = pso->iBitmapFormat == BMF_24BPP || pso->iBitmapFormat == BMF_32BPP;
        if (fOk)
            RenderOp(pso, 0, 0, rgn, op);
        else
            SetLastError(ERROR_NOT_SUPPORTED);
        FallbackRecord(iKind, op.rop4, &rclD, fOk);
        return fOk;
    }
    Surface *pSurf = SurfaceFromHandle(pso->hsurf);
    Pdev *pPdev = pSurf ? PdevFromHdev(pSurf->so.hdev) : nullptr;
    // A DrvCopyBits hook is used only if the device has a driver and the surface hooks
    // HOOK_COPYBITS.
    auto pfnCopy = pPdev && pPdev->pDriver && (pSurf->flHooks & HOOK_COPYBITS)
                       ? Hook<PFN_DrvCopyBits>(pPdev, INDEX_DrvCopyBits)
                       : nullptr;
    // cCallbacks counts the DrvCopyBits calls this code has in progress on the surface.
    if (pfnCopy == nullptr || pSurf->cCallbacks > 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        FallbackRecord(iKind, op.rop4, &rclD, FALSE);
        return FALSE;
    }
    // An empty clip succeeds without calling the driver.
    if (rgn.Empty()) {
        FallbackRecord(iKind, op.rop4, &rclD, TRUE);
        return TRUE;
    }
    // The temporary bitmap spans only the region's bounding box, and its origin is passed to
    // RenderOp as the device offset.
    RECTL rclTmp = rgn.Bounds();
    HSURF hsurfTmp = nullptr;
    Surface *pTmp = BitmapCreate(SIZEL{rclTmp.right - rclTmp.left, rclTmp.bottom - rclTmp.top}, BMF_24BPP, true,
                                 &hsurfTmp);
    if (pTmp == nullptr) {
        FallbackRecord(iKind, op.rop4, &rclD, FALSE);
        return FALSE;
    }
    // Sets every byte to 0xFF, the white that RenderOp reads as D.
    memset(pTmp->so.pvBits, 0xFF, pTmp->so.cjBits);
    RenderOp(&pTmp->so, rclTmp.left, rclTmp.top, rgn, op);
    // Source colours were already translated by op.pxlo in RenderOp, so the copy uses an identity
    // translation.
    XlateImpl *pxlo = XlateCreate(XLATE_IDENTITY, nullptr, 0);
    // With source point (0, 0), the temporary bitmap's origin lands on rclCopy's top-left.
    POINTL ptl = {0, 0};
    RECTL rclCopy = rclTmp;
    pSurf->cCallbacks++;
    BOOL fOk = pfnCopy(pso, &pTmp->so, pco, &pxlo->xlo, &rclCopy, &ptl);
    pSurf->cCallbacks--;
    XlateDelete(pxlo);
    // The translation and the temporary surface are released whether or not the driver succeeded.
    EngDeleteSurface(hsurfTmp);
    FallbackRecord(iKind, op.rop4, &rclD, fOk);
    return fOk;
}


} // namespace

// Each MIX byte is an R2 code from 1 to 16, and r2 - 1 is a 4-bit table indexed by 2*pattern +
// destination. rop3 copies that table into the eight ROP3 bits without regard to the source. Code
// 13 gives t = 12 (bits 2 and 3), so result bits 4 to 7 are set: 0xF0. Out-of-range codes behave
// like 13. A zero background byte reuses the foreground.
ROP4 Rop4FromMix(MIX mix)
{
    auto rop3 = [](ULONG r2) -> ULONG {
        ULONG t = (r2 >= 1 && r2 <= 16) ? r2 - 1 : 12;
        ULONG r = 0;
        for (int i = 0; i < 8; i++) {
            int p = (i >> 2) & 1, d = i & 1;
            if (t & (1u << (2 * p + d)))
                r |= 1u << i;
        }
        return r;
    };
    ULONG fore = mix & 0xFF, back = (mix >> 8) & 0xFF;
    if (back == 0)
        back = fore;
    return rop3(fore) | (rop3(back) << 8);
}

BOOL EnginePaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix)
{
    BltOp op;
    op.rop4 = Rop4FromMix(mix);
    // Both ROP bytes become the foreground one. Whether the background byte is R2_NOP goes to
    // BrushPainterOf instead, and pixels it reports as not opaque are skipped.
    op.rop4 = (op.rop4 & 0xFF) | ((op.rop4 & 0xFF) << 8);
    op.fBrush = true;
    op.brush = BrushPainterOf(pbo, pptlBrushOrg, ((mix >> 8) & 0xFF) == R2_NOP);
    // Without a clip object the whole surface is painted. A null pso gives an empty rectangle, and
    // DrawOp then fails on the null surface.
    op.rclDst = pco ? pco->rclBounds : RECTL{0, 0, pso ? pso->sizlBitmap.cx : 0, pso ? pso->sizlBitmap.cy : 0};
    return DrawOp(pso, pco, op, ENGEMU_FALLBACK_PAINT);
}

} // namespace engine

using namespace engine;

extern "C" {

BOOL APIENTRY EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                        RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                        ROP4 rop4)
{
    if (prclTrg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        FallbackRecord(ENGEMU_FALLBACK_BITBLT, rop4, nullptr, FALSE);
        return FALSE;
    }
    BYTE rop3 = static_cast<BYTE>(rop4);
    BltOp op;
    // Only the low 16 bits are kept: foreground ROP3 in the low byte, background in the high byte.
    op.rop4 = rop4 & 0xFFFF;
    op.rclDst = Ordered(*prclTrg);
    // A source is required when either ROP byte reads it, and it must be an engine bitmap with a
    // source point.
    bool fSource = RopUsesSource(rop3) || RopUsesSource(static_cast<BYTE>(rop4 >> 8));
    if (fSource) {
        if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP || pptlSrc == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            FallbackRecord(ENGEMU_FALLBACK_BITBLT, rop4, &op.rclDst, FALSE);
            return FALSE;
        }
        op.psoSrc = psoSrc;
        op.pxlo = pxlo;
        op.ptlSrc = *pptlSrc;
    }
    if (RopUsesPattern(rop3) || RopUsesPattern(static_cast<BYTE>(rop4 >> 8))) {
        op.fBrush = true;
        op.brush = BrushPainterOf(pbo, pptlBrush, false);
    }
    // A mask that is not an engine bitmap is ignored, so the foreground ROP applies to every
    // pixel.
    if (psoMask != nullptr && psoMask->iType == STYPE_BITMAP) {
        op.psoMask = psoMask;
        op.ptlMask = pptlMask ? *pptlMask : POINTL{0, 0};
    }
    return DrawOp(psoTrg, pco, op, ENGEMU_FALLBACK_BITBLT);
}

// Nearest-pixel stretching whatever the mode; an inverted rectangle mirrors.
BOOL APIENTRY EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                            COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                            POINTL *pptlMask, ULONG iMode)
{
    (void)pca;
    (void)pptlHTOrg;
    (void)iMode;
    // The ordered rectangle serves only the record. op.rclDst keeps the caller's orientation so
    // RenderOp can mirror.
    RECTL rclD = prclDest ? Ordered(*prclDest) : RECTL{0, 0, 0, 0};
    // An empty source rectangle is refused, which keeps wSrc and hSrc nonzero in RenderOp.
    if (prclDest == nullptr || prclSrc == nullptr || psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP ||
        IsEmpty(Ordered(*prclSrc))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        FallbackRecord(ENGEMU_FALLBACK_STRETCHBLT, 0xCCCC, prclDest ? &rclD : nullptr, FALSE);
        return FALSE;
    }
    BltOp op;
    op.rop4 = 0xCCCC;
    op.psoSrc = psoSrc;
    op.pxlo = pxlo;
    op.fStretch = true;
    op.rclDst = *prclDest;
    op.rclSrc = *prclSrc;
    if (psoMask != nullptr && psoMask->iType == STYPE_BITMAP) {
        op.psoMask = psoMask;
        // 0xAACC: where the mask is set the source is copied (0xCC), elsewhere the destination is
        // kept (0xAA).
        op.rop4 = 0xAACC;
        op.ptlMask = pptlMask ? *pptlMask : POINTL{0, 0};
    }
    return DrawOp(psoDest, pco, op, ENGEMU_FALLBACK_STRETCHBLT);
}

BOOL APIENTRY EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor)
{
    if (prcl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        FallbackRecord(ENGEMU_FALLBACK_ERASESURFACE, 0, nullptr, FALSE);
        return FALSE;
    }
    BltOp op;
    op.rop4 = 0;
    op.fErase = true;
    op.ulErase = iColor & 0x00FFFFFF;
    op.rclDst = Ordered(*prcl);
    // No clip object, so only the surface bounds limit the erase. The top byte of iColor is
    // dropped.
    return DrawOp(pso, nullptr, op, ENGEMU_FALLBACK_ERASESURFACE);
}

ULONG EngEmu_GetFallbackCount(void) { return static_cast<ULONG>(g_fallbacks.size()); }

// Returns FALSE for a null pf or an index at or past the count, and otherwise copies the record
// out.
BOOL EngEmu_GetFallback(ULONG i, EngEmuFallback *pf)
{
    if (pf == nullptr || i >= g_fallbacks.size())
        return FALSE;
    *pf = g_fallbacks[i];
    return TRUE;
}

void EngEmu_ClearFallbacks(void) { g_fallbacks.clear(); }

} // extern "C"
