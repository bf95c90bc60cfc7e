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

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                                   XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc,
                                                   POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4)
{
    Pending_CheckedPDEV(psoTrg);
    return FALSE;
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

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco,
                                                    RECTL *prclExtra, RECTL *prclOpaque, BRUSHOBJ *pboFore,
                                                    BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix)
{
    Pending_CheckedPDEV(pso);
    return FALSE;
}

// The path and paint hooks refuse an invalid PDEV without an error code.
extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                                  MIX mix)
{
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                                       BRUSHOBJ *pbo, POINTL *pptlBrushOrg, LINEATTRS *plineattrs,
                                                       MIX mix)
{
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo,
                                                     POINTL *pptlBrushOrg, MIX mix, FLONG flOptions)
{
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco,
                                                              XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                                                              LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                                              POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions)
{
    return FALSE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern,
                                                         SURFOBJ *psoMask, XLATEOBJ *pxlo, ULONG iHatch)
{
    Pending_CheckedPDEV(psoTarget);
    return FALSE;
}

extern "C" DECLSPEC_EXPORT ULONG APIENTRY DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                                    PVOID pvOut)
{
    Pending_CheckedPDEV(pso);
    return 0;
}

// Does not look at the PDEV.
extern "C" DECLSPEC_EXPORT ULONG APIENTRY DrvDrawEscape(SURFOBJ *pso, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl,
                                                        ULONG cjIn, PVOID pvIn)
{
    return 0;
}
