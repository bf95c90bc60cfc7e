// Bitmap blits: BitBlt and StretchBlt from a memory DC's bitmap and
// StretchDIBits from a DIB, turned into DrvBitBlt, DrvCopyBits or
// DrvStretchBlt with the source as an engine bitmap and a translation of
// its colours to the device's.
//
// A stretch that is not a plain copy is stretched by the engine into a
// temporary 24-bpp bitmap of the destination's size first and then blitted
// with the raster operation. A monochrome device-dependent bitmap draws its
// 0 bits in the destination DC's text colour and its 1 bits in its
// background colour.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine_draw.h"

namespace engine {
namespace {

// The bitmap of a memory DC used as a source, and the translation of its
// colours for drawing on the target DC.
bool SourceOf(HDC hdcSrc, const DcDraw *pdDst, SURFOBJ **ppso, XlateImpl **ppxlo)
{
    GdiObj *pMem = GdiFromHandle(hdcSrc, GDI_MEMDC);
    GdiObj *pBm = pMem ? pMem->pMemDraw->pBitmap : nullptr;
    Surface *pSurf = pBm ? SurfaceFromHandle(pBm->hsurf) : nullptr;
    if (pSurf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *ppso = &pSurf->so;
    if (pSurf->so.iBitmapFormat == BMF_1BPP && pBm->iBitmapXlate != XLATE_TABLE) {
        ULONG aul[2] = {DeviceColor(pdDst->crText), DeviceColor(pdDst->crBk)};
        *ppxlo = XlateCreate(XLATE_TABLE, aul, 2);
    } else if (pBm->iBitmapXlate == XLATE_TABLE) {
        *ppxlo = XlateCreate(XLATE_TABLE, pBm->bitmapTable.data(), static_cast<ULONG>(pBm->bitmapTable.size()));
    } else if (pBm->iBitmapXlate == XLATE_BITFIELDS) {
        *ppxlo = XlateCreateBitfields(pBm->aulMasks[0], pBm->aulMasks[1], pBm->aulMasks[2]);
    } else {
        *ppxlo = XlateCreate(pBm->iBitmapXlate, nullptr, 0);
    }
    return true;
}

COLORADJUSTMENT DefaultColorAdjustment()
{
    COLORADJUSTMENT ca = {};
    ca.caSize = sizeof(ca);
    ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
    ca.caReferenceBlack = 0;
    ca.caReferenceWhite = 10000;
    return ca;
}

// Draws rclSrc of the source scaled onto rclDest (either may be inverted to mirror).
BOOL StretchTo(const Target &t, const RECTL &rclDest, SURFOBJ *psoSrc, XlateImpl *pxlo, const RECTL &rclSrc,
               ROP4 rop4)
{
    RECTL rclD = Ordered(rclDest);
    if (IsEmpty(rclD) || IsEmpty(Ordered(rclSrc)))
        return TRUE;
    if (rop4 == 0xCCCC) {
        ClipHolder clip;
        if (!ClipSetFor(clip.p, t.rgnVis, rclD))
            return TRUE;
        RECTL rclDArg = rclDest, rclSArg = rclSrc;
        COLORADJUSTMENT ca = DefaultColorAdjustment();
        POINTL ptlHT = BrushOrg(t);
        if (auto pfn = HookOf<PFN_DrvStretchBlt>(t, INDEX_DrvStretchBlt, HOOK_STRETCHBLT))
            return pfn(t.pso, psoSrc, nullptr, &clip.p->co, &pxlo->xlo, &ca, &ptlHT, &rclDArg, &rclSArg, nullptr,
                       static_cast<ULONG>(t.pd->iStretchMode));
        return EngStretchBlt(t.pso, psoSrc, nullptr, &clip.p->co, &pxlo->xlo, &ca, &ptlHT, &rclDArg, &rclSArg,
                             nullptr, static_cast<ULONG>(t.pd->iStretchMode));
    }
    // Any other operation: stretch into a bitmap of the destination's size, then blit.
    HSURF hsurf = nullptr;
    Surface *pTmp =
        BitmapCreate(SIZEL{rclD.right - rclD.left, rclD.bottom - rclD.top}, BMF_24BPP, true, &hsurf);
    if (pTmp == nullptr)
        return FALSE;
    RECTL rclTmp = {rclDest.left - rclD.left, rclDest.top - rclD.top, rclDest.right - rclD.left,
                    rclDest.bottom - rclD.top};
    RECTL rclSArg = rclSrc;
    BOOL fOk = EngStretchBlt(&pTmp->so, psoSrc, nullptr, nullptr, &pxlo->xlo, nullptr, nullptr, &rclTmp, &rclSArg,
                             nullptr, COLORONCOLOR);
    if (fOk) {
        XlateImpl *pxloId = XlateCreate(XLATE_IDENTITY, nullptr, 0);
        BrushImpl *pb = RopUsesPattern(static_cast<BYTE>(rop4)) ? FillBrush(t) : nullptr;
        fOk = BlitTo(t, rclD, &pTmp->so, &pxloId->xlo, POINTL{0, 0}, pb ? &pb->bo : nullptr, rop4);
        XlateDelete(pxloId);
    }
    EngDeleteSurface(hsurf);
    return fOk;
}

// A blit or stretch of a source rectangle (source pixel coordinates, top row 0).
BOOL Transfer(const Target &t, LONG xDest, LONG yDest, LONG wDest, LONG hDest, SURFOBJ *psoSrc, XlateImpl *pxlo,
              LONG xSrc, LONG ySrc, LONG wSrc, LONG hSrc, DWORD rop)
{
    BYTE rop3 = static_cast<BYTE>(rop >> 16);
    ROP4 rop4 = rop3 | (rop3 << 8);
    if (wDest == wSrc && hDest == hSrc) {
        RECTL rcl = {xDest, yDest, xDest + wDest, yDest + hDest};
        POINTL ptl = {xSrc, ySrc};
        if (wDest < 0) {
            rcl = Ordered(rcl);
            ptl.x += wSrc;
        }
        if (hDest < 0) {
            rcl = Ordered(rcl);
            ptl.y += hSrc;
        }
        if (IsEmpty(rcl))
            return TRUE;
        BrushImpl *pb = RopUsesPattern(rop3) ? FillBrush(t) : nullptr;
        return BlitTo(t, rcl, psoSrc, &pxlo->xlo, ptl, pb ? &pb->bo : nullptr, rop4);
    }
    RECTL rclDest = {xDest, yDest, xDest + wDest, yDest + hDest};
    RECTL rclSrc = {xSrc, ySrc, xSrc + wSrc, ySrc + hSrc};
    return StretchTo(t, rclDest, psoSrc, pxlo, rclSrc, rop4);
}

} // namespace
} // namespace engine

using namespace engine;

extern "C" {

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop)
{
    Target t;
    if (!TargetOf(hdcDest, &t))
        return FALSE;
    BYTE rop3 = static_cast<BYTE>(rop >> 16);
    if (!RopUsesSource(rop3)) {
        RECTL r = Ordered(RECTL{xDest, yDest, xDest + wDest, yDest + hDest});
        return PatBlt(hdcDest, r.left, r.top, r.right - r.left, r.bottom - r.top, rop);
    }
    SURFOBJ *psoSrc = nullptr;
    XlateImpl *pxlo = nullptr;
    if (!SourceOf(hdcSrc, t.pd, &psoSrc, &pxlo))
        return FALSE;
    if (RopUsesPattern(rop3) && FillBrush(t) == nullptr) {
        XlateDelete(pxlo);
        return TRUE;
    }
    BOOL fOk = Transfer(t, xDest, yDest, wDest, hDest, psoSrc, pxlo, xSrc, ySrc, wSrc, hSrc, rop);
    XlateDelete(pxlo);
    return fOk;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

// Returns the number of scan lines drawn (0 on failure). For a bottom-up
// DIB, ySrc counts from its bottom row, as usual for DIBs.
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID *lpBits, const BITMAPINFO *lpbmi, UINT iUsage,
                         DWORD rop)
{
    Target t;
    if (!TargetOf(hdc, &t))
        return 0;
    BYTE rop3 = static_cast<BYTE>(rop >> 16);
    DibDesc d;
    if (!DibDescribe(lpbmi, iUsage, &d))
        return 0;
    if (lpBits == nullptr && RopUsesSource(rop3)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HSURF hsurf = nullptr;
    // The application's rows are only read while the call lasts: they are
    // not copied.
    Surface *pSrc = lpBits != nullptr ? DibViewSurface(d, lpBits, &hsurf) : DibToSurface(d, nullptr, &hsurf);
    if (pSrc == nullptr)
        return 0;
    XlateImpl *pxlo = DibXlate(d);
    LONG yTop = d.fTopDown ? ySrc : d.cy - ySrc - SrcHeight;
    BOOL fOk;
    if (RopUsesPattern(rop3) && FillBrush(t) == nullptr)
        fOk = TRUE;
    else
        fOk = Transfer(t, xDest, yDest, DestWidth, DestHeight, &pSrc->so, pxlo, xSrc, yTop, SrcWidth, SrcHeight, rop);
    XlateDelete(pxlo);
    EngDeleteSurface(hsurf);
    return fOk ? std::abs(SrcHeight) : 0;
}

} // extern "C"
