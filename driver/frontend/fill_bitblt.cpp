// DrvBitBlt: the checks of every call and the triage of its raster
// operation. Pattern fills go to the band fill; operations on a source
// bitmap are recorded as images when the source maps one to one onto the
// target, else drawn through the stretch path or by the engine.
#include "image.h"
#include "pdev.h"

// Whether a blit can be recorded unscaled: a source and no mask, origins
// and target on the bitmaps, and a target no larger than the source.
static BOOL Blt_IsSimple(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, const RECTL *prclTrg,
                         const POINTL *pptlSrc)
{
    return psoMask == nullptr && psoSrc != nullptr && pptlSrc != nullptr && pptlSrc->x >= 0 && pptlSrc->y >= 0 &&
           prclTrg->left >= 0 && prclTrg->top >= 0 && prclTrg->right <= psoTrg->sizlBitmap.cx &&
           prclTrg->bottom <= psoTrg->sizlBitmap.cy && prclTrg->right - prclTrg->left <= psoSrc->sizlBitmap.cx &&
           prclTrg->bottom - prclTrg->top <= psoSrc->sizlBitmap.cy;
}

static BOOL Blt_BitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4)
{
    PDEV *pdev = PDEV_CheckedFromSurface(psoTrg);
    if (pdev == nullptr)
        return FALSE;
    if (PDEV_JobAborted(pdev, psoTrg))
        return TRUE;
    if (PDEV_JobFailed(pdev))
        return FALSE;
    if (pdev->pSurfaceFormat == nullptr)
        return FALSE;
    pdev->jobFlags &= ~JOBFLAG_INVERTSRC;
    if (prclTrg == nullptr)
        return rop4 == 0xAAAA;

    BOOL bForward = FALSE; // what the unscaled path cannot take goes to the stretch path, else to the engine
    switch (rop4) {
    case 0xAAAA: // the destination stays
        return TRUE;
    case 0x5A5A:
    case 0xA0A0:
    case 0xAAF0:
    case 0xF0AA:
    case 0xF0F0:
        // Hairlines are widened to two pixels.
        if (prclTrg->right - prclTrg->left == 1)
            prclTrg->right++;
        if (prclTrg->bottom - prclTrg->top == 1)
            prclTrg->bottom++;
        return Fill_BitBlt(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
    case 0x1111: case 0x11AA: case 0x2222: case 0x22AA: case 0x3333: case 0x33AA:
    case 0x7777: case 0x77AA: case 0x9999: case 0x99AA: case 0xBBAA: case 0xBBBB:
        pdev->jobFlags |= JOBFLAG_INVERTSRC;
        [[fallthrough]];
    case 0x4444: case 0x44AA: case 0x6666: case 0x66AA: case 0x8888: case 0x88AA:
    case 0xCCAA: case 0xCCCC: case 0xDDAA: case 0xDDDD: case 0xEEAA: case 0xEEEE:
        bForward = TRUE;
        break;
    case 0x00B8:
    case 0xB8B8:
    case 0xE2E2:
        break;
    default:
        if ((rop4 & 0xFF) != ((rop4 >> 8) & 0xFF))
            return Image_EngineBitBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                                      rop4);
        // An operation of the brush and the page alone is one of the sixteen
        // mixes: the band fill draws it over what the page holds (the engine
        // would draw it over a white band of its own).
        if (!Image_RopReadsSource((BYTE)rop4))
            return Fill_BitBlt(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
        break;
    }

    if (Blt_IsSimple(psoTrg, psoSrc, psoMask, prclTrg, pptlSrc)) {
        // Sources the unscaled writers cannot convert are drawn by the engine.
        if (!Image_HasConversion(psoSrc->iBitmapFormat))
            return Image_EngineBitBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                                      rop4);
        return Image_BltWithBrush(pdev, psoSrc, pco, pxlo, prclTrg, pptlSrc, pbo, pptlBrush, (BYTE)rop4);
    }
    if (!bForward || psoSrc == nullptr || pptlSrc == nullptr)
        return Image_EngineBitBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                                      rop4);
    // The stretch path leaves 16- and 32-bit sources to the engine's
    // stretch, which only copies: an unmasked operation on them that reads
    // the page goes to the engine's blit, which leaves such operations to
    // the driver.
    if (psoMask == nullptr && Image_RopReadsPage((BYTE)rop4) &&
        (psoSrc->iBitmapFormat == BMF_16BPP || psoSrc->iBitmapFormat == BMF_32BPP))
        return Image_EngineBitBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                                  rop4);

    // The stretch path draws the source with the call's operation; a masked
    // one (the mask keeps the destination) with the operation on the source.
    BYTE bRop3 = (BYTE)(rop4 & 0xFF);
    BOOL bMasked = bRop3 == 0xAA;
    if (bMasked)
        bRop3 = (BYTE)(rop4 >> 8);
    RECTL rclSrc = {pptlSrc->x, pptlSrc->y, pptlSrc->x + (prclTrg->right - prclTrg->left),
                    pptlSrc->y + (prclTrg->bottom - prclTrg->top)};
    return Image_ForwardToStretchBlt(pdev, psoTrg, psoSrc, bMasked ? psoMask : nullptr, pco, pxlo,
                                     &pdev->pSurfaceFormat->ca, nullptr, prclTrg, &rclSrc,
                                     bMasked ? pptlMask : nullptr, pdev->jobFlags & JOBFLAG_INVERTSRC,
                                     (DWORD)bRop3 << 16);
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                                   XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc,
                                                   POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4)
{
    return PDEV_DrawResult(psoTrg, Blt_BitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                                              pptlBrush, rop4));
}
