// The copy and stretch hooks: DrvCopyBits records unscaled copies itself
// and forwards the rest to the stretch path; DrvStretchBlt draws scaled
// source bitmaps through the stretched-image writers or hands them to the
// engine. A forwarded call runs once: the busy bit of the surface format
// block refuses a second forwarding while the engine, called from the
// forwarded stretch, calls the blit hooks again.
#include <cstring>

#include "clip.h"
#include "image.h"
#include "pdev.h"
#include "trace.h"

BOOL Image_IsSwapRB(XLATEOBJ *pxlo, ULONG ulBits)
{
    return pxlo != nullptr && ulBits == 24 && XLATEOBJ_iXlate(pxlo, 0x0000FF) == 0xFF0000 &&
           XLATEOBJ_iXlate(pxlo, 0x00FF00) == 0x00FF00 && XLATEOBJ_iXlate(pxlo, 0xFF0000) == 0x0000FF &&
           XLATEOBJ_iXlate(pxlo, 0xFF000000) == 0;
}

// ---- drawing left to the engine, band by band --------------------------------------------------

// The end of the band strip of the surface that starts at a: rows of the
// surface on portrait pages, columns on landscape ones (page row
// pageOriginY + x there).
static LONG Image_BandStripEnd(PDEV *pdev, LONG a)
{
    LONG lBand = GX_BandHeight(pdev);
    LONG lPage = pdev->pageOriginY + a;
    LONG lIndex = lPage >= 0 ? lPage / lBand : -((-lPage + lBand - 1) / lBand);
    return (lIndex + 1) * lBand - pdev->pageOriginY;
}

// Calls draw(rclStrip) for each band strip of the target cut to the
// surface, or once with the whole target when that lies within one band
// (or off the surface). Stops at the first failure.
template <typename Draw>
static BOOL Image_ByBands(PDEV *pdev, SURFOBJ *pso, const RECTL &rclTrg, Draw draw)
{
    RECTL rclSurf = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    RECTL rcl;
    if (GX_BandHeight(pdev) == 0 || !Rect_Intersect(&rcl, &rclTrg, &rclSurf))
        return draw(rclTrg);
    LONG *plFirst = pdev->rotateFlag ? &rcl.left : &rcl.top;
    LONG *plEnd = pdev->rotateFlag ? &rcl.right : &rcl.bottom;
    const LONG lFirst = *plFirst, lEnd = *plEnd;
    if (Image_BandStripEnd(pdev, lFirst) >= lEnd)
        return draw(rclTrg);
    for (LONG a = lFirst; a < lEnd;) {
        LONG b = Image_BandStripEnd(pdev, a);
        *plFirst = a;
        *plEnd = b < lEnd ? b : lEnd;
        if (!draw(rcl))
            return FALSE;
        a = *plEnd;
    }
    return TRUE;
}

// Whether a rectangle is well ordered (left <= right, top <= bottom).
static BOOL Image_IsOrdered(const RECTL *prcl)
{
    return prcl->left <= prcl->right && prcl->top <= prcl->bottom;
}

// The part rclStrip of a blit to rclTrg from the source point ptlSrc: the
// engine copies what the source holds of it (cut to the surface) into a
// 24-bit bitmap, translated to device colours, which is recorded with the
// operation and the brush.
static BOOL Image_BltTranslated(PDEV *pdev, SURFOBJ *psoTrg, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                const RECTL &rclTrg, const RECTL &rclStrip, POINTL ptlSrc, BRUSHOBJ *pbo,
                                POINTL *pptlBrush, BYTE bRop3)
{
    // Where the source has no pixel the engine leaves the page as it is.
    const RECTL rclSurf = {0, 0, psoTrg->sizlBitmap.cx, psoTrg->sizlBitmap.cy};
    const RECTL rclSource = {rclTrg.left - ptlSrc.x, rclTrg.top - ptlSrc.y,
                             rclTrg.left - ptlSrc.x + psoSrc->sizlBitmap.cx,
                             rclTrg.top - ptlSrc.y + psoSrc->sizlBitmap.cy};
    RECTL rcl;
    if (!Image_IntersectRect(&rcl, &rclStrip, &rclSurf) || !Image_IntersectRect(&rcl, &rcl, &rclSource))
        return TRUE;
    SIZEL sizl = {rcl.right - rcl.left, rcl.bottom - rcl.top};
    HBITMAP hbm = EngCreateBitmap(sizl, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *psoCopy = hbm != nullptr ? EngLockSurface((HSURF)hbm) : nullptr;
    if (psoCopy == nullptr) {
        Trace("Image_BltTranslated: no bitmap of %ld x %ld\n", (long)sizl.cx, (long)sizl.cy);
        if (hbm != nullptr)
            EngDeleteSurface((HSURF)hbm);
        return FALSE;
    }
    RECTL rclCopy = {0, 0, sizl.cx, sizl.cy};
    POINTL ptlFrom = {ptlSrc.x + (rcl.left - rclTrg.left), ptlSrc.y + (rcl.top - rclTrg.top)};
    POINTL ptlCopy = {0, 0};
    BOOL bResult = EngBitBlt(psoCopy, psoSrc, nullptr, nullptr, pxlo, &rclCopy, &ptlFrom, nullptr, nullptr, nullptr,
                             0xCCCC) &&
                   Image_BltWithBrush(pdev, psoCopy, pco, nullptr, &rcl, &ptlCopy, pbo, pptlBrush, bRop3);
    EngUnlockSurface(psoCopy);
    EngDeleteSurface((HSURF)hbm);
    return bResult;
}

BOOL Image_EngineBitBlt(PDEV *pdev, SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                        XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo,
                        POINTL *pptlBrush, ROP4 rop4)
{
    if (prclTrg == nullptr || !Image_IsOrdered(prclTrg))
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    const RECTL rclTrg = *prclTrg;
    const BYTE bRop3 = (BYTE)rop4;
    const BOOL bTranslate = psoMask == nullptr && bRop3 == (BYTE)(rop4 >> 8) && Image_RopReadsSource(bRop3) &&
                            (Image_RopReadsPage(bRop3) || Image_RopReadsBrush(bRop3)) && psoSrc != nullptr &&
                            psoSrc->iType == STYPE_BITMAP && pptlSrc != nullptr;
    return Image_ByBands(pdev, psoTrg, rclTrg, [&](const RECTL &rclStrip) -> BOOL {
        if (bTranslate)
            return Image_BltTranslated(pdev, psoTrg, psoSrc, pco, pxlo, rclTrg, rclStrip, *pptlSrc, pbo, pptlBrush,
                                       bRop3);
        if (rclStrip.left == rclTrg.left && rclStrip.top == rclTrg.top && rclStrip.right == rclTrg.right &&
            rclStrip.bottom == rclTrg.bottom)
            return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
        // Source and mask move with the target's corner; the brush keeps
        // its origin on the surface.
        RECTL rcl = rclStrip;
        LONG dx = rcl.left - rclTrg.left, dy = rcl.top - rclTrg.top;
        POINTL ptlSrc = {0, 0}, ptlMask = {0, 0};
        if (pptlSrc != nullptr)
            ptlSrc = {pptlSrc->x + dx, pptlSrc->y + dy};
        if (pptlMask != nullptr)
            ptlMask = *pptlMask;
        ptlMask = {ptlMask.x + dx, ptlMask.y + dy};
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &rcl, pptlSrc != nullptr ? &ptlSrc : nullptr,
                         psoMask != nullptr || pptlMask != nullptr ? &ptlMask : nullptr, pbo, pptlBrush, rop4);
    });
}

BOOL Image_EngineStretchBlt(PDEV *pdev, SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                            XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                            RECTL *prclSrc, POINTL *pptlMask, ULONG iMode)
{
    if (prclDest == nullptr)
        return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    RECTL rclDest = {prclDest->left < prclDest->right ? prclDest->left : prclDest->right,
                     prclDest->top < prclDest->bottom ? prclDest->top : prclDest->bottom,
                     prclDest->left < prclDest->right ? prclDest->right : prclDest->left,
                     prclDest->top < prclDest->bottom ? prclDest->bottom : prclDest->top};
    CLIPOBJ *pcoBand = nullptr;
    BOOL bResult = Image_ByBands(pdev, psoDest, rclDest, [&](const RECTL &rclStrip) -> BOOL {
        if (rclStrip.left == rclDest.left && rclStrip.top == rclDest.top && rclStrip.right == rclDest.right &&
            rclStrip.bottom == rclDest.bottom)
            return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                 iMode);
        if (pcoBand == nullptr && (pcoBand = EngCreateClip()) == nullptr)
            return FALSE;
        // A strip of the clip: the strip itself, its part of a single
        // rectangle, or each rectangle of a complex clip in the order the
        // copy hook takes them.
        auto draw = [&](const RECTL &rclPart) -> BOOL {
            RECTL rcl;
            if (!Rect_Intersect(&rcl, &rclPart, &rclStrip))
                return TRUE;
            pcoBand->iDComplexity = DC_RECT;
            pcoBand->rclBounds = rcl;
            return EngStretchBlt(psoDest, psoSrc, psoMask, pcoBand, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                                 pptlMask, iMode);
        };
        return Clip_ForEachRect(pco, rclStrip, draw);
    });
    if (pcoBand != nullptr)
        EngDeleteClip(pcoBand);
    return bResult;
}

BOOL Image_ForwardToStretchBlt(PDEV *pdev, SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                               XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                               RECTL *prclSrc, POINTL *pptlMask, DWORD dwInverted, DWORD dwRop)
{
    SurfaceFormat *pFormat = pdev->pSurfaceFormat;
    if (pFormat == nullptr || (pFormat->fFlags & SURFFLAG_BUSY))
        return FALSE;
    pdev->jobFlags &= ~JOBFLAG_INVERTSRC;
    pFormat->fFlags |= SURFFLAG_BUSY;
    pFormat->dwWork = dwInverted ? 0xFFFFFFFF : 0;
    // A stretch without colour adjustment gets the neutral one.
    if (pFormat->ca.caSize == 0) {
        memset(&pFormat->ca, 0, sizeof(pFormat->ca));
        pFormat->ca.caSize = sizeof(COLORADJUSTMENT);
        pFormat->ca.caRedGamma = pFormat->ca.caGreenGamma = pFormat->ca.caBlueGamma = 10000;
        pFormat->ca.caReferenceWhite = 10000;
    }
    if (pca == nullptr)
        pca = &pFormat->ca;
    POINTL ptlOrigin = {0, 0};
    if (pptlHTOrg == nullptr)
        pptlHTOrg = &ptlOrigin;
    pdev->dwForwardRop = dwRop;
    BOOL bResult = DrvStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                 HALFTONE);
    pdev->dwForwardRop = 0;
    pFormat->dwWork = 0;
    pFormat->fFlags &= (BYTE)~SURFFLAG_BUSY;
    return bResult;
}

BOOL Image_HasConversion(ULONG iFormat)
{
    return iFormat == BMF_1BPP || iFormat == BMF_8BPP || iFormat == BMF_16BPP || iFormat == BMF_24BPP;
}

static BOOL Blt_CopyBits(SURFOBJ *psoTrg, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
                         POINTL *pptlSrc)
{
    // What is not an engine bitmap cannot be read: the target turns white.
    if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP)
        return EngEraseSurface(psoTrg, prclTrg, 0xFFFFFFFF);
    PDEV *pdev = PDEV_FromSurface(psoTrg);
    if (psoTrg == nullptr || psoTrg->iType != STYPE_DEVICE || !PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Draw_Flush(pdev);
    if (PDEV_JobAborted(pdev, psoTrg))
        return TRUE;
    if (PDEV_JobFailed(pdev))
        return FALSE;
    if (prclTrg == nullptr || pptlSrc == nullptr)
        return FALSE;
    LONG lWidth = prclTrg->right - prclTrg->left;
    LONG lHeight = prclTrg->bottom - prclTrg->top;
    LONG cxSrc = psoSrc->sizlBitmap.cx, cySrc = psoSrc->sizlBitmap.cy;
    if (Image_HasConversion(psoSrc->iBitmapFormat) && lWidth <= cxSrc - pptlSrc->x && lHeight <= cySrc - pptlSrc->y)
        return Image_BltClipped(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, nullptr, IMAGE_ROP_COPY);

    // A source that does not fit is drawn through the stretch path, cut to the bitmap.
    RECTL rclSrc = {pptlSrc->x, pptlSrc->y, pptlSrc->x + lWidth, pptlSrc->y + lHeight};
    RECTL rclDest = *prclTrg;
    if (rclSrc.right > cxSrc) {
        rclSrc.right = cxSrc;
        rclDest.right = rclDest.left + (cxSrc - pptlSrc->x);
    }
    if (rclSrc.bottom > cySrc) {
        rclSrc.bottom = cySrc;
        rclDest.bottom = rclDest.top + (cySrc - pptlSrc->y);
    }
    return Image_ForwardToStretchBlt(pdev, psoTrg, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, &rclDest, &rclSrc,
                                     nullptr, 0, IMAGE_ROP_SRCCOPY);
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvCopyBits(SURFOBJ *psoTrg, SURFOBJ *psoSrc, CLIPOBJ *pco,
                                                     XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc)
{
    return PDEV_DrawResult(psoTrg, Blt_CopyBits(psoTrg, psoSrc, pco, pxlo, prclTrg, pptlSrc));
}

BOOL Image_StretchToEngine(PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, const RECTL *prclDest, const RECTL *prclSrc)
{
    if (psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr || psoSrc->iType != STYPE_BITMAP)
        return TRUE; // the engine refuses what it cannot read
    ULONG iFormat = psoSrc->iBitmapFormat;
    if (iFormat == BMF_16BPP || iFormat == BMF_32BPP ||
        (iFormat == BMF_4BPP && pco != nullptr && pco->iDComplexity == DC_COMPLEX))
        return TRUE;
    // Mirrored stretches and sizes beyond the 16-bit record fields are the
    // engine's too.
    if (prclDest->right < prclDest->left || prclSrc->right < prclSrc->left || prclSrc->bottom < prclSrc->top)
        return TRUE;
    LONGLONG cxDest = (LONGLONG)prclDest->right - prclDest->left;
    LONGLONG cyDest = prclDest->bottom > prclDest->top ? (LONGLONG)prclDest->bottom - prclDest->top
                                                       : (LONGLONG)prclDest->top - prclDest->bottom;
    LONGLONG cxSrc = (LONGLONG)prclSrc->right - prclSrc->left;
    LONGLONG cySrc = (LONGLONG)prclSrc->bottom - prclSrc->top;
    LONG lStride = psoSrc->lDelta < 0 ? -psoSrc->lDelta : psoSrc->lDelta;
    if (cxDest > IMAGE_MAX_SIDE || cyDest > IMAGE_MAX_SIDE || cxSrc > IMAGE_MAX_SIDE || cySrc > IMAGE_MAX_SIDE ||
        psoSrc->sizlBitmap.cx > IMAGE_MAX_SIDE || psoSrc->sizlBitmap.cy > IMAGE_MAX_SIDE ||
        lStride > IMAGE_MAX_STRIDE)
        return TRUE;
    const LONG alCorners[4] = {prclDest->left, prclDest->top, prclDest->right, prclDest->bottom};
    for (LONG l : alCorners)
        if (l < -0x8000 || l > IMAGE_MAX_SIDE)
            return TRUE;
    if (cxDest == 0 || cyDest == 0 || cxSrc == 0 || cySrc == 0)
        return FALSE; // nothing to draw
    // The rows a band piece may store, and the record that holds them.
    LONGLONG lAlong = pdev->rotateFlag ? cxSrc / cxDest : cySrc / cyDest;
    LONGLONG lAcross = pdev->rotateFlag ? cySrc : cxSrc;
    LONGLONG cRows = (lAlong + 1) * GX_BandHeight(pdev);
    return cRows > IMAGE_MAX_ROWS || BITBLTRECORD_HEADER_SIZE + cRows * (((lAcross + 3) & ~3LL) * 3) > 0xFFFFFFFFLL;
}

// Clips a stretch's source rectangle to the bitmap and its destination in
// proportion. FALSE when nothing of it remains.
static BOOL Image_ClipSource(RECTL *prclSrc, RECTL *prclDest, LONG cxBitmap, LONG cyBitmap, BOOL bInverted)
{
    RECTL s = *prclSrc;
    RECTL c = {s.left > 0 ? s.left : 0, s.top > 0 ? s.top : 0, s.right < cxBitmap ? s.right : cxBitmap,
               s.bottom < cyBitmap ? s.bottom : cyBitmap};
    if (c.left >= c.right || c.top >= c.bottom)
        return FALSE;
    LONGLONG sw = (LONGLONG)s.right - s.left, sh = (LONGLONG)s.bottom - s.top;
    LONGLONG dw = (LONGLONG)prclDest->right - prclDest->left, dh = (LONGLONG)prclDest->bottom - prclDest->top;
    RECTL d = *prclDest;
    d.left = (LONG)(prclDest->left + (c.left - s.left) * dw / sw);
    d.right = (LONG)(prclDest->left + (c.right - s.left) * dw / sw);
    if (bInverted) {
        // The source's top lands at the destination's bottom.
        d.bottom = (LONG)(prclDest->bottom - (c.top - s.top) * dh / sh);
        d.top = (LONG)(prclDest->bottom - (c.bottom - s.top) * dh / sh);
    } else {
        d.top = (LONG)(prclDest->top + (c.top - s.top) * dh / sh);
        d.bottom = (LONG)(prclDest->top + (c.bottom - s.top) * dh / sh);
    }
    if (d.left >= d.right || d.top >= d.bottom)
        return FALSE;
    *prclSrc = c;
    *prclDest = d;
    return TRUE;
}

BOOL Image_StretchClipped(PDEV *pdev, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                          POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, DWORD dwRop)
{
    (void)psoMask, (void)pptlHTOrg, (void)pptlMask;
    StretchSource src;
    memset(&src, 0, sizeof(src));
    src.bmi.biSize = sizeof(BITMAPINFOHEADER);
    src.bmi.biWidth = psoSrc->sizlBitmap.cx;
    src.bmi.biHeight = psoSrc->sizlBitmap.cy;
    src.bmi.biPlanes = 1;
    src.bmi.biSizeImage = psoSrc->cjBits;
    BOOL bTable = pxlo != nullptr && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr;
    switch (psoSrc->iBitmapFormat) {
    case BMF_24BPP:
        src.bmi.biBitCount = 24;
        src.bmi.biPlanes = 3;
        pdev->dwImageSwapRB = Image_IsSwapRB(pxlo, 24);
        break;
    case BMF_8BPP:
        src.bmi.biBitCount = 8;
        break;
    case BMF_4BPP:
        src.bmi.biBitCount = 4;
        bTable = bTable && pxlo->cEntries >= 16;
        break;
    case BMF_1BPP:
        src.bmi.biBitCount = 1;
        break;
    default:
        return FALSE;
    }
    if (src.bmi.biBitCount < 24) {
        if (!bTable)
            return FALSE;
        src.lpulXlate = pxlo->pulXlate;
        src.cEntries = pxlo->cEntries;
    }
    const BYTE *lpBits = static_cast<const BYTE *>(psoSrc->pvBits);
    src.lStride = psoSrc->lDelta < 0 ? -psoSrc->lDelta : psoSrc->lDelta;
    if (lpBits == nullptr ||
        (LONGLONG)src.lStride < ((LONGLONG)src.bmi.biWidth * src.bmi.biBitCount + 7) / 8)
        return FALSE;
    if (pdev->orientation != 0 && !pdev->pageOpen)
        return FALSE;

    BOOL bInverted = FALSE;
    if (prclDest->bottom < prclDest->top) {
        LONG t = prclDest->top;
        prclDest->top = prclDest->bottom;
        prclDest->bottom = t;
        bInverted = TRUE;
    }
    src.bInverted = bInverted;
    BOOL bTopDown = psoSrc->pvBits == psoSrc->pvScan0;
    pdev->dwImageRowOrder = bTopDown != bInverted ? 1 : 0;

    RECTL rclSrc = *prclSrc, rclDest = *prclDest;
    BOOL bResult = TRUE;
    if (Image_ClipSource(&rclSrc, &rclDest, src.bmi.biWidth, src.bmi.biHeight, bInverted)) {
        SHORT dstX = (SHORT)rclDest.left, dstY = (SHORT)rclDest.top;
        WORD dstW = (WORD)(rclDest.right - rclDest.left), dstH = (WORD)(rclDest.bottom - rclDest.top);
        WORD srcX = (WORD)rclSrc.left, srcY = (WORD)rclSrc.top;
        WORD srcW = (WORD)(rclSrc.right - rclSrc.left), srcH = (WORD)(rclSrc.bottom - rclSrc.top);
        // The writers walk the rows of an upside-down image from the other
        // end of the bitmap; the rectangle they start from is the source
        // rectangle mirrored about the bitmap's centre line, so that they
        // take the source rectangle's own rows, its last one first.
        if (bInverted)
            srcY = (WORD)(src.bmi.biHeight - rclSrc.bottom);
        // Every piece of the clip is tried, even after one failed.
        Clip_ForEachRect(pco, rclDest, [&](const RECTL &rclClipIn) -> BOOL {
            RECTL rclClip = rclClipIn;
            if (rclClip.bottom > (LONG)dstY + dstH)
                rclClip.bottom = (LONG)dstY + dstH;
            if (Image_PutDIB(pdev, dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH, lpBits, &src, dwRop, nullptr,
                             &rclClip) == IMAGE_PUT_FAILED)
                bResult = FALSE;
            return TRUE;
        });
    }
    pdev->dwImageRowOrder = 0;
    return bResult;
}

static BOOL Blt_StretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                           COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                           POINTL *pptlMask, ULONG iMode)
{
    PDEV *pdev = PDEV_CheckedFromSurface(psoDest);
    if (pdev == nullptr)
        return FALSE;
    // The raster operation of a forwarded blit belongs to this call only.
    DWORD dwRop = pdev->dwForwardRop != 0 ? pdev->dwForwardRop : IMAGE_ROP_SRCCOPY;
    pdev->dwForwardRop = 0;
    if (PDEV_JobAborted(pdev, psoDest))
        return TRUE;
    if (PDEV_JobFailed(pdev))
        return FALSE;
    Draw_Flush(pdev);
    if (Image_StretchToEngine(pdev, psoSrc, pco, prclDest, prclSrc)) {
        if (DevMode_Public(&pdev->devmode)->dmColor == DMCOLOR_COLOR)
            iMode = COLORONCOLOR;
        return Image_EngineStretchBlt(pdev, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                                      pptlMask, iMode);
    }
    return Image_StretchClipped(pdev, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, dwRop);
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask,
                                                       CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *pca,
                                                       POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                                                       POINTL *pptlMask, ULONG iMode)
{
    return PDEV_DrawResult(psoDest, Blt_StretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                                                   prclSrc, pptlMask, iMode));
}
