// DrvBitBlt: the checks of every call and the pattern fills. Raster
// operations with a source are not recorded by the driver yet and are
// declined.
#include "pdev.h"

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                                   XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc,
                                                   POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4)
{
    (void)psoSrc, (void)psoMask, (void)pxlo, (void)pptlSrc, (void)pptlMask;
    PDEV *pdev = PDEV_FromSurface(psoTrg);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((pdev->jobFlags & JOBFLAG_ABORTED) || EngCheckAbort(psoTrg)) {
        pdev->jobFlags |= JOBFLAG_ABORTED;
        return TRUE;
    }
    if (pdev->pSurfaceFormat == nullptr)
        return FALSE;
    pdev->jobFlags &= ~JOBFLAG_INVERTSRC;
    switch (rop4) {
    case 0xAAAA: // the destination stays
        return TRUE;
    case 0x5A5A:
    case 0xA0A0:
    case 0xAAF0:
    case 0xF0AA:
    case 0xF0F0:
        if (prclTrg == nullptr)
            return FALSE;
        // Hairlines are widened to two pixels.
        if (prclTrg->right - prclTrg->left == 1)
            prclTrg->right++;
        if (prclTrg->bottom - prclTrg->top == 1)
            prclTrg->bottom++;
        return Fill_BitBlt(pdev, pco, prclTrg, pbo, pptlBrush, rop4);
    default:
        return FALSE;
    }
}
