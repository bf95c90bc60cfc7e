// Hooks whose drawing or document work is not in the driver yet. Each one
// checks its PDEV as the finished hook will and then declines the call.
#include "pdev.h"

// The PDEV of a surface, or none after ERROR_INVALID_PARAMETER.
static PDEV *Pending_CheckedPDEV(SURFOBJ *pso)
{
    PDEV *pdev = PDEV_FromSurface(pso);
    if (!PDEV_IsValid(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask,
                                                       CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *pca,
                                                       POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                                                       POINTL *pptlMask, ULONG iMode)
{
    Pending_CheckedPDEV(psoDest);
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco,
                                                     XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc)
{
    Pending_CheckedPDEV(psoDest);
    return FALSE;
}
