// Engine services whose objects the engine does not build yet: brushes, clip
// regions, paths, strings, fonts and the engine's own drawing. Each fails the
// way the real service reports failure, so that a driver links and its
// fall-back paths see a plain refusal.

#include "engine_internal.h"

extern "C" {

PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo) { return pbo ? pbo->pvRbrush : nullptr; }

ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit)
{
    return 0;
}

BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul)
{
    if (pul != nullptr && cj >= sizeof(ULONG))
        pul[0] = 0; // no rectangle in this batch, and no more follow
    return FALSE;
}

VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ *ppo) {}

BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd)
{
    if (ppd != nullptr) {
        ppd->flags = 0;
        ppd->count = 0;
        ppd->pptfx = nullptr;
    }
    return FALSE;
}

VOID APIENTRY STROBJ_vEnumStart(STROBJ *pstro) {}

BOOL APIENTRY STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos)
{
    if (pc != nullptr)
        *pc = 0;
    if (ppgpos != nullptr)
        *ppgpos = nullptr;
    return FALSE;
}

ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph)
{
    if (ppvGlyph != nullptr)
        *ppvGlyph = nullptr;
    return 0;
}

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor)
{
    if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL))
        return iColor;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr && iColor < pxlo->cEntries)
        return pxlo->pulXlate[iColor];
    return 0xFFFFFFFF;
}

BOOL APIENTRY EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                        RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                        ROP4 rop4)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL APIENTRY EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                            COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                            POINTL *pptlMask, ULONG iMode)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL APIENTRY EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

} // extern "C"
