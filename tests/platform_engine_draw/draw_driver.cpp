// The drawing tests' fake printer driver (see draw_driver.h).

#include "draw_driver.h"

#include <cstring>

#include "windows.h"

#define DRAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

DrawDriverControl g_ctl;

struct Pdev {
    HDEV hdev;
    HSURF hsurf;
    HPALETTE hpal;
};

struct Rbrush {
    int iSerial;
};

DrawBitmap ReadBitmap(SURFOBJ *pso)
{
    DrawBitmap b;
    if (pso == nullptr)
        return b;
    b.fPresent = true;
    b.iFormat = pso->iBitmapFormat;
    b.sizl = pso->sizlBitmap;
    b.fjBitmap = pso->fjBitmap;
    b.iType = pso->iType;
    b.lDelta = pso->lDelta;
    b.cjBits = pso->cjBits;
    if (pso->pvBits != nullptr) {
        const BYTE *pb = static_cast<const BYTE *>(pso->pvBits);
        b.fScan0IsBits = pso->pvScan0 == pso->pvBits;
        LONG d = pso->lDelta < 0 ? -pso->lDelta : pso->lDelta;
        b.fScan0IsLastRow = pso->pvScan0 == pb + pso->cjBits - d;
        b.bits.assign(pb, pb + pso->cjBits);
        b.pvBits = pso->pvBits;
    }
    return b;
}

DrawXlate ReadXlate(XLATEOBJ *pxlo)
{
    DrawXlate x;
    if (pxlo == nullptr)
        return x;
    x.fPresent = true;
    x.flXlate = pxlo->flXlate;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr)
        x.table.assign(pxlo->pulXlate, pxlo->pulXlate + pxlo->cEntries);
    const ULONG probe[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000};
    for (int i = 0; i < 4; i++)
        x.aulProbe[i] = XLATEOBJ_iXlate(pxlo, probe[i]);
    return x;
}

DrawClip ReadClip(CLIPOBJ *pco)
{
    DrawClip c;
    if (pco == nullptr)
        return c;
    c.fPresent = true;
    c.iDComplexity = pco->iDComplexity;
    c.rclBounds = pco->rclBounds;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
        ULONG c;
        RECTL arcl[1];
    } er;
    for (int guard = 0; guard < 1000000; guard++) {
        BOOL fMore = CLIPOBJ_bEnum(pco, sizeof(er), reinterpret_cast<ULONG *>(&er));
        for (ULONG i = 0; i < er.c; i++)
            c.rects.push_back(er.arcl[i]);
        if (!fMore) {
            c.cFalseBatches++;
            break;
        }
    }
    return c;
}

std::vector<DrawRecord> ReadPathOnce(PATHOBJ *ppo)
{
    std::vector<DrawRecord> v;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    for (int guard = 0; guard < 1000000; guard++) {
        BOOL fMore = PATHOBJ_bEnum(ppo, &pd);
        if (pd.count > 0 || fMore)
            v.push_back(DrawRecord{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
        if (!fMore)
            break;
    }
    return v;
}

void ReadPath(PATHOBJ *ppo, DrawCall &c)
{
    if (ppo == nullptr)
        return;
    c.flPath = ppo->fl;
    c.path = ReadPathOnce(ppo);
    auto again = ReadPathOnce(ppo);
    c.fPathRepeats = again.size() == c.path.size();
    for (size_t i = 0; c.fPathRepeats && i < again.size(); i++)
        if (again[i].flags != c.path[i].flags || again[i].pts.size() != c.path[i].pts.size() ||
            memcmp(again[i].pts.data(), c.path[i].pts.data(), again[i].pts.size() * sizeof(POINTFIX)) != 0)
            c.fPathRepeats = false;
}

DrawBrush ReadBrush(BRUSHOBJ *pbo)
{
    DrawBrush b;
    if (pbo == nullptr)
        return b;
    b.fPresent = true;
    b.iSolidColor = pbo->iSolidColor;
    if (pbo->iSolidColor == 0xFFFFFFFF) {
        Rbrush *p = static_cast<Rbrush *>(BRUSHOBJ_pvGetRbrush(pbo));
        b.iRealisation = p ? p->iSerial : 0;
    }
    return b;
}

void ReadLine(LINEATTRS *pla, DrawCall &c)
{
    if (pla == nullptr)
        return;
    c.la = *pla;
    if (pla->pstyle != nullptr)
        c.style.assign(pla->pstyle, pla->pstyle + pla->cstyle);
    c.la.pstyle = nullptr;
}

DrawCall &NewCall(const char *psz)
{
    g_ctl.calls.emplace_back();
    g_ctl.calls.back().name = psz;
    return g_ctl.calls.back();
}

// ---- hooks ---------------------------------------------------------------------------------------

DHPDEV APIENTRY DrawEnablePDEV(DEVMODEW *, LPWSTR, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps, ULONG *pdevcaps,
                               ULONG cjDevInfo, DEVINFO *pdi, HDEV, LPWSTR, HANDLE)
{
    for (ULONG i = 0; i < cPat; i++)
        phsurfPatterns[i] = nullptr;
    GDIINFO gi = {};
    gi.ulVersion = 0x500;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzRes = DRAW_CX;
    gi.ulVertRes = DRAW_CY;
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulLogPixelsX = gi.ulLogPixelsY = 300;
    gi.xStyleStep = gi.yStyleStep = 1;
    gi.denStyleStep = 3;
    memcpy(pdevcaps, &gi, cjCaps < sizeof(gi) ? cjCaps : sizeof(gi));
    auto *p = new Pdev{};
    p->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    DEVINFO di = {};
    di.flGraphicsCaps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
                        (g_ctl.fOpaqueRectCaps ? GCAPS_OPAQUERECT : 0);
    di.iDitherFormat = BMF_24BPP;
    di.hpalDefault = p->hpal;
    memcpy(pdi, &di, cjDevInfo < sizeof(di) ? cjDevInfo : sizeof(di));
    g_ctl.cLivePdevs++;
    return reinterpret_cast<DHPDEV>(p);
}

VOID APIENTRY DrawCompletePDEV(DHPDEV dhpdev, HDEV hdev) { reinterpret_cast<Pdev *>(dhpdev)->hdev = hdev; }

HSURF APIENTRY DrawEnableSurface(DHPDEV dhpdev)
{
    Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
    p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), SIZEL{DRAW_CX, DRAW_CY}, BMF_24BPP);
    if (p->hsurf != nullptr)
        EngAssociateSurface(p->hsurf, p->hdev, g_ctl.flHooks);
    return p->hsurf;
}

VOID APIENTRY DrawDisableSurface(DHPDEV dhpdev)
{
    Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
    if (p->hsurf)
        EngDeleteSurface(p->hsurf);
    p->hsurf = nullptr;
}

VOID APIENTRY DrawDisablePDEV(DHPDEV dhpdev)
{
    Pdev *p = reinterpret_cast<Pdev *>(dhpdev);
    if (p->hpal)
        EngDeletePalette(p->hpal);
    delete p;
    g_ctl.cLivePdevs--;
}

BOOL APIENTRY DrawStartDoc(SURFOBJ *, LPWSTR, DWORD) { return TRUE; }
BOOL APIENTRY DrawStartPage(SURFOBJ *) { return TRUE; }
BOOL APIENTRY DrawSendPage(SURFOBJ *) { return TRUE; }
BOOL APIENTRY DrawEndDoc(SURFOBJ *, FLONG) { return TRUE; }

BOOL APIENTRY DrawRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *, XLATEOBJ *pxlo,
                               ULONG iHatch)
{
    if (g_ctl.fRefuseRealize || psoTarget == nullptr || psoTarget->iType != STYPE_DEVICE)
        return FALSE;
    Rbrush *p = static_cast<Rbrush *>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(Rbrush)));
    if (p == nullptr)
        return FALSE;
    DrawRealisation r;
    r.iSerial = static_cast<int>(g_ctl.realisations.size()) + 1;
    r.iHatch = iHatch;
    r.pattern = ReadBitmap(psoPattern);
    r.xlate = ReadXlate(pxlo);
    g_ctl.realisations.push_back(r);
    p->iSerial = r.iSerial;
    pbo->pvRbrush = p;
    return TRUE;
}

BOOL APIENTRY DrawFillPath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                           FLONG flOptions)
{
    DrawCall &c = NewCall("DrvFillPath");
    c.clip = ReadClip(pco);
    ReadPath(ppo, c);
    c.brush = ReadBrush(pbo);
    c.mix = mix;
    c.flOptions = flOptions;
    if (pptlBrushOrg)
        c.ptlBrush = *pptlBrushOrg;
    return g_ctl.fRefuseFillPath ? FALSE : TRUE;
}

BOOL APIENTRY DrawStrokePath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo, POINTL *,
                             LINEATTRS *pla, MIX mix)
{
    DrawCall &c = NewCall("DrvStrokePath");
    c.clip = ReadClip(pco);
    ReadPath(ppo, c);
    c.brush = ReadBrush(pbo);
    c.mix = mix;
    ReadLine(pla, c);
    return g_ctl.fRefuseStrokePath ? FALSE : TRUE;
}

BOOL APIENTRY DrawStrokeAndFillPath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pboStroke,
                                    LINEATTRS *pla, BRUSHOBJ *pboFill, POINTL *, MIX mixFill, FLONG flOptions)
{
    DrawCall &c = NewCall("DrvStrokeAndFillPath");
    c.clip = ReadClip(pco);
    ReadPath(ppo, c);
    c.brush = ReadBrush(pboStroke);
    c.brush2 = ReadBrush(pboFill);
    c.mix = mixFill;
    c.flOptions = flOptions;
    ReadLine(pla, c);
    return g_ctl.fRefuseStrokeAndFillPath ? FALSE : TRUE;
}

BOOL APIENTRY DrawPaint(SURFOBJ *, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix)
{
    DrawCall &c = NewCall("DrvPaint");
    c.clip = ReadClip(pco);
    c.brush = ReadBrush(pbo);
    c.mix = mix;
    if (pptlBrushOrg)
        c.ptlBrush = *pptlBrushOrg;
    return TRUE;
}

BOOL APIENTRY DrawBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                         RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                         ROP4 rop4)
{
    DrawCall &c = NewCall("DrvBitBlt");
    c.clip = ReadClip(pco);
    c.src = ReadBitmap(psoSrc);
    c.xlate = ReadXlate(pxlo);
    c.brush = ReadBrush(pbo);
    c.rop4 = rop4;
    if (prclTrg)
        c.rclTrg = *prclTrg;
    c.fSrcPoint = pptlSrc != nullptr;
    if (pptlSrc)
        c.ptlSrc = *pptlSrc;
    if (pptlBrush)
        c.ptlBrush = *pptlBrush;
    if (g_ctl.fBitBltToEngine)
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    return TRUE;
}

BOOL APIENTRY DrawCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                           POINTL *pptlSrc)
{
    DrawCall &c = NewCall("DrvCopyBits");
    c.clip = ReadClip(pco);
    c.src = ReadBitmap(psoSrc);
    c.xlate = ReadXlate(pxlo);
    if (prclDest)
        c.rclTrg = *prclDest;
    c.fSrcPoint = pptlSrc != nullptr;
    if (pptlSrc)
        c.ptlSrc = *pptlSrc;
    if (g_ctl.fCopyBitsToEngine) {
        BOOL f = EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
        NewCall(f ? "EngBitBlt:TRUE" : "EngBitBlt:FALSE");
        return f;
    }
    return TRUE;
}

BOOL APIENTRY DrawStretchBlt(SURFOBJ *, SURFOBJ *psoSrc, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo,
                             COLORADJUSTMENT *pca, POINTL *, RECTL *prclDest, RECTL *prclSrc, POINTL *, ULONG iMode)
{
    DrawCall &c = NewCall("DrvStretchBlt");
    c.clip = ReadClip(pco);
    c.src = ReadBitmap(psoSrc);
    c.xlate = ReadXlate(pxlo);
    if (prclDest)
        c.rclTrg = *prclDest;
    if (prclSrc)
        c.rclSrc = *prclSrc;
    c.iMode = iMode;
    c.fColorAdjust = pca != nullptr && pca->caSize == sizeof(COLORADJUSTMENT);
    return TRUE;
}

void ReadGlyphs(FONTOBJ *pfo, const GLYPHPOS *pgp, ULONG c, DrawCall &call)
{
    for (ULONG i = 0; i < c; i++) {
        DrawGlyph g;
        g.hg = pgp[i].hg;
        g.ptl = pgp[i].ptl;
        HGLYPH hg = pgp[i].hg;
        GLYPHDATA *pgd = nullptr;
        if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&pgd)) == 1 && pgd) {
            const GLYPHBITS *pgb = pgd->gdf.pgb;
            g.fBits = true;
            g.ptlOrigin = pgb->ptlOrigin;
            g.sizl = pgb->sizlBitmap;
            if (g_ctl.fKeepGlyphBits) {
                size_t cb = (static_cast<size_t>(pgb->sizlBitmap.cx) + 7) / 8 * pgb->sizlBitmap.cy;
                const BYTE *aj = reinterpret_cast<const BYTE *>(pgb) + offsetof(GLYPHBITS, aj);
                g.bits.assign(aj, aj + cb);
            }
        }
        call.glyphs.push_back(std::move(g));
    }
}

BOOL APIENTRY DrawTextOut(SURFOBJ *, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *, RECTL *prclOpaque,
                          BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *, MIX mix)
{
    DrawCall &c = NewCall("DrvTextOut");
    c.clip = ReadClip(pco);
    c.brush = ReadBrush(pboFore);
    c.brush2 = ReadBrush(pboOpaque);
    c.mix = mix;
    c.fOpaqueRect = prclOpaque != nullptr;
    c.cGlyphs = pstro->cGlyphs;
    c.ulCharInc = pstro->ulCharInc;
    c.flAccel = pstro->flAccel;
    c.rclBkGround = pstro->rclBkGround;
    c.fPgp = pstro->pgp != nullptr;
    c.fChars = pstro->pwszOrg != nullptr;
    if (pstro->pwszOrg)
        c.chars.assign(pstro->pwszOrg, pstro->pwszOrg + pstro->cGlyphs);
    c.iFontUniq = pfo->iUniq;
    if (pstro->pgp != nullptr) {
        ReadGlyphs(pfo, pstro->pgp, pstro->cGlyphs, c);
    } else {
        STROBJ_vEnumStart(pstro);
        for (int guard = 0; guard < 100000; guard++) {
            ULONG n = 0;
            GLYPHPOS *pgp = nullptr;
            BOOL fMore = STROBJ_bEnum(pstro, &n, &pgp);
            c.batches.push_back(n);
            ReadGlyphs(pfo, pgp, n, c);
            if (!fMore)
                break;
        }
    }
    return TRUE;
}

template <typename F> PFN AsPfn(F f) { return reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(f)); }

DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, AsPfn(DrawEnablePDEV)},
    {INDEX_DrvCompletePDEV, AsPfn(DrawCompletePDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(DrawDisablePDEV)},
    {INDEX_DrvEnableSurface, AsPfn(DrawEnableSurface)},
    {INDEX_DrvDisableSurface, AsPfn(DrawDisableSurface)},
    {INDEX_DrvStartDoc, AsPfn(DrawStartDoc)},
    {INDEX_DrvStartPage, AsPfn(DrawStartPage)},
    {INDEX_DrvSendPage, AsPfn(DrawSendPage)},
    {INDEX_DrvEndDoc, AsPfn(DrawEndDoc)},
    {INDEX_DrvRealizeBrush, AsPfn(DrawRealizeBrush)},
    {INDEX_DrvFillPath, AsPfn(DrawFillPath)},
    {INDEX_DrvStrokePath, AsPfn(DrawStrokePath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(DrawStrokeAndFillPath)},
    {INDEX_DrvPaint, AsPfn(DrawPaint)},
    {INDEX_DrvBitBlt, AsPfn(DrawBitBlt)},
    {INDEX_DrvCopyBits, AsPfn(DrawCopyBits)},
    {INDEX_DrvStretchBlt, AsPfn(DrawStretchBlt)},
    {INDEX_DrvTextOut, AsPfn(DrawTextOut)},
};

} // namespace

DRAW_EXPORT DrawDriverControl *DrawDrv_Control(void) { return &g_ctl; }

DRAW_EXPORT BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded)
{
    if (dwMode != DRVQUERY_USERMODE || pBuffer == nullptr || cbBuf < sizeof(DWORD))
        return FALSE;
    *pcbNeeded = sizeof(DWORD);
    *static_cast<DWORD *>(pBuffer) = 1;
    return TRUE;
}

DRAW_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA *pded)
{
    if (cj < sizeof(DRVENABLEDATA))
        return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof(g_table) / sizeof(g_table[0]);
    pded->pdrvfn = g_table;
    return TRUE;
}

DRAW_EXPORT VOID APIENTRY DrvDisableDriver(VOID) {}
