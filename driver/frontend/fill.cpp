// Region fills: DrvPaint, the pattern fills that DrvBitBlt hands over, the
// one-row span batch of complex clips, and the flush and reset of the
// pending drawing.
#include <cstring>

#include "clip.h"
#include "pdev.h"
#include "trace.h"

// ---- common prologue ----------------------------------------------------------------------------

PDEV *Fill_Prologue(SURFOBJ *pso, BOOL *pbResult)
{
    *pbResult = FALSE;
    PDEV *pdev = PDEV_FromSurface(pso);
    if (!PDEV_IsValid(pdev))
        return nullptr;
    if (PDEV_JobAborted(pdev, pso)) {
        *pbResult = TRUE;
        return nullptr;
    }
    if (PDEV_JobFailed(pdev))
        return nullptr;
    return pdev;
}

SHORT Fill_Cut16(LONG l)
{
    // Coordinates are 16-bit; one beyond stays at the limit instead of wrapping.
    return (SHORT)(l < -32768 ? -32768 : l > 32767 ? 32767 : l);
}

void Fill_CellRect(const PDEV *pdev, const RECTL *prcl, RECTL *prclOut)
{
    // Nothing of a fill lies outside the logical page.
    RECTL rclCell;
    Page_GetCellRect(pdev, &rclCell);
    prclOut->left = Fill_Cut16(prcl->left > rclCell.left ? prcl->left : rclCell.left);
    prclOut->top = Fill_Cut16(prcl->top > rclCell.top ? prcl->top : rclCell.top);
    prclOut->right = Fill_Cut16(prcl->right < rclCell.right ? prcl->right : rclCell.right);
    prclOut->bottom = Fill_Cut16(prcl->bottom < rclCell.bottom ? prcl->bottom : rclCell.bottom);
}

BOOL Rect_Intersect(RECTL *prclOut, const RECTL *prclA, const RECTL *prclB)
{
    LONG lTop = prclA->top > prclB->top ? prclA->top : prclB->top;
    LONG lLeft = prclA->left > prclB->left ? prclA->left : prclB->left;
    LONG lBottom = prclA->bottom < prclB->bottom ? prclA->bottom : prclB->bottom;
    LONG lRight = prclA->right < prclB->right ? prclA->right : prclB->right;
    if (lTop > lBottom || lLeft > lRight)
        return FALSE;
    prclOut->left = lLeft;
    prclOut->top = lTop;
    prclOut->right = lRight;
    prclOut->bottom = lBottom;
    return TRUE;
}

BOOL Path_IsDegenerateFigure(const POINTFIX *pptfx)
{
    for (int i = 1; i < 4; i++)
        if (pptfx[i].x != pptfx[0].x || pptfx[i].y != pptfx[0].y)
            return FALSE;
    return TRUE;
}

// ---- the one-row span batch -------------------------------------------------------------------------

void Span_Add(PDEV *pdev, SHORT y, SHORT x1, SHORT x2, const LONG *plBounds)
{
    // Pending pixels go before the span.
    GX_FlushPixels(pdev);
    SpanBatch *lpBatch = &pdev->spanBatch;
    if (lpBatch->dwCount != 0 &&
        (memcmp(lpBatch->alBounds, plBounds, sizeof(lpBatch->alBounds)) != 0 || lpBatch->aEntries[0].x2 != y ||
         lpBatch->dwRotated != pdev->rotateFlag || lpBatch->dwCount >= SPANBATCH_ENTRIES))
        Span_Flush(pdev);
    if (lpBatch->dwCount == 0) {
        lpBatch->dwRotated = pdev->rotateFlag;
        memcpy(lpBatch->alBounds, plBounds, sizeof(lpBatch->alBounds));
        lpBatch->aEntries[0].x1 = 0;
        lpBatch->aEntries[0].x2 = y;
        lpBatch->dwCount = 1;
    }
    lpBatch->aEntries[lpBatch->dwCount].x1 = x1;
    lpBatch->aEntries[lpBatch->dwCount].x2 = x2;
    lpBatch->dwCount++;
}

void Span_Flush(PDEV *pdev)
{
    SpanBatch *lpBatch = &pdev->spanBatch;
    if (lpBatch->dwCount != 0) {
        RECTL rclBounds = {lpBatch->alBounds[0], lpBatch->alBounds[1], lpBatch->alBounds[2], lpBatch->alBounds[3]};
        if (!lpBatch->dwRotated) {
            Page_MapRect(pdev, &rclBounds);
            lpBatch->aEntries[0].x2 = (SHORT)(lpBatch->aEntries[0].x2 + pdev->pageOriginY);
            for (DWORD i = 1; i < lpBatch->dwCount; i++) {
                lpBatch->aEntries[i].x1 = (SHORT)(lpBatch->aEntries[i].x1 + pdev->pageOriginX);
                lpBatch->aEntries[i].x2 = (SHORT)(lpBatch->aEntries[i].x2 + pdev->pageOriginX);
            }
        }
        // A rotated page's rows go as they are; ScanLine turns them.
        ScanlineArgs args;
        args.pdev = pdev;
        args.wVertical = lpBatch->dwRotated ? 1 : 0;
        args.wCount = (WORD)lpBatch->dwCount;
        args.lpEntries = lpBatch->aEntries;
        args.lprclClip = &rclBounds;
        lpBatch->dwCount = 0;
        ScanLine(&args);
    }
    FlushScanline(pdev);
}

void Draw_Flush(PDEV *pdev)
{
    Span_Flush(pdev);
    GX_FlushPixels(pdev);
}

// ---- rectangles and regions ---------------------------------------------------------------------------

BOOL Fill_Rect(PDEV *pdev, BRUSHOBJ *pbo, const RECTL *prclIn, MIX mix, LONG xOrigin, LONG yOrigin)
{
    if (!Brush_Select(pdev, pbo, mix, xOrigin, yOrigin))
        return FALSE;
    Draw_Flush(pdev);
    RECTL rcl;
    Fill_CellRect(pdev, prclIn, &rcl);
    LONG lWidth = rcl.right - rcl.left;
    LONG lHeight = rcl.bottom - rcl.top;
    if (lWidth > 0 && lHeight > 0)
        GX_RectFill(pdev, pdev->currentBrush.dwBrushValue, &pdev->drawState, (WORD)rcl.left, (WORD)rcl.top,
                    (WORD)lWidth, (WORD)lHeight);
    return TRUE;
}

BOOL Fill_Region(PDEV *pdev, BRUSHOBJ *pbo, CLIPOBJ *pco, MIX mix, const RECTL *prclTrg, LONG xOrigin,
                 LONG yOrigin)
{
    if (pco == nullptr) {
        RECTL rclCell;
        Page_GetCellRect(pdev, &rclCell);
        return Fill_Rect(pdev, pbo, &rclCell, mix, xOrigin, yOrigin);
    }
    if (pco->iDComplexity == DC_RECT)
        return Fill_Rect(pdev, pbo, &pco->rclBounds, mix, xOrigin, yOrigin);

    // A region may reach beyond the target it is handed with: only their
    // common part is filled.
    RECTL rclArea = pco->rclBounds;
    if (prclTrg != nullptr && !Rect_Intersect(&rclArea, prclTrg, &pco->rclBounds))
        return TRUE;
    RECTL rclBounds;
    Fill_CellRect(pdev, &rclArea, &rclBounds);
    LONG alBounds[4] = {rclBounds.left, rclBounds.top, rclBounds.right, rclBounds.bottom};
    if (!Brush_Select(pdev, pbo, mix, xOrigin, yOrigin))
        return FALSE;
    Clip_ForEachRect(pco, pco->rclBounds, [&](const RECTL &rclPiece) -> BOOL {
        RECTL rclClip;
        if (!Rect_Intersect(&rclClip, &rclPiece, &rclArea))
            return TRUE;
        RECTL rcl;
        Fill_CellRect(pdev, &rclClip, &rcl);
        LONG lWidth = rcl.right - rcl.left;
        LONG lHeight = rcl.bottom - rcl.top;
        if (lWidth <= 0 || lHeight <= 0)
            return TRUE; // an empty rectangle draws nothing
        if (lHeight >= 2) {
            Draw_Flush(pdev);
            GX_RectFill(pdev, pdev->currentBrush.dwBrushValue, &pdev->drawState, (WORD)rcl.left, (WORD)rcl.top,
                        (WORD)lWidth, (WORD)lHeight);
        } else {
            Span_Add(pdev, (SHORT)rcl.top, (SHORT)rcl.left, (SHORT)rcl.right, alBounds);
        }
        return TRUE;
    });
    Span_Flush(pdev);
    return TRUE;
}

// ROP2 of a ROP3, in both bytes of a MIX.
static MIX Fill_MixOfRop3(BYTE bRop3)
{
    ULONG ulRop2 = ((((ULONG)bRop3 >> 4) & 0xC) | (((ULONG)bRop3 >> 2) & 0x3)) + 1;
    return ulRop2 | (ulRop2 << 8);
}

BOOL Fill_BitBlt(PDEV *pdev, CLIPOBJ *pco, RECTL *prclTrg, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4)
{
    MIX mix = Fill_MixOfRop3((BYTE)(rop4 & 0xFF));
    LONG xOrigin = pptlBrush != nullptr ? pptlBrush->x : 0;
    LONG yOrigin = pptlBrush != nullptr ? pptlBrush->y : 0;
    pdev->fillCounters.ulBitBlt++;
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL)
        return Fill_Rect(pdev, pbo, prclTrg, mix, xOrigin, yOrigin);
    if (pco->iDComplexity == DC_RECT) {
        RECTL rcl;
        // A target that the clip does not meet draws nothing.
        if (!Rect_Intersect(&rcl, prclTrg, &pco->rclBounds))
            return TRUE;
        return Fill_Rect(pdev, pbo, &rcl, mix, xOrigin, yOrigin);
    }
    if (pco->iDComplexity == DC_COMPLEX)
        return Fill_Region(pdev, pbo, pco, mix, prclTrg, xOrigin, yOrigin);
    return FALSE;
}

// ---- hooks ---------------------------------------------------------------------------------------------

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                                  MIX mix)
{
    BOOL bResult;
    PDEV *pdev = Fill_Prologue(pso, &bResult);
    if (pdev == nullptr)
        return bResult;
    pdev->fillCounters.ulPaint++;
    LONG xOrigin = pptlBrushOrg != nullptr ? pptlBrushOrg->x : 0;
    LONG yOrigin = pptlBrushOrg != nullptr ? pptlBrushOrg->y : 0;
    return PDEV_DrawResult(pso, Fill_Region(pdev, pbo, pco, mix, nullptr, xOrigin, yOrigin));
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco,
                                                              XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                                                              LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                                              POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions)
{
    (void)ppo, (void)pco, (void)pxo, (void)pboStroke, (void)plineattrs, (void)pboFill, (void)pptlBrushOrg,
        (void)mixFill, (void)flOptions;
    BOOL bResult;
    if (Fill_Prologue(pso, &bResult) == nullptr)
        return bResult;
    // The engine strokes and fills by other means.
    return FALSE;
}

// ---- page boundaries -----------------------------------------------------------------------------------

void Draw_ResetPage(PDEV *pdev)
{
    PointStack_Free(pdev);
    Poly_End(pdev);
    memset(&pdev->spanBatch, 0, sizeof(pdev->spanBatch));
    memset(&pdev->vertexList, 0, sizeof(pdev->vertexList));
    memset(&pdev->pointStack, 0, sizeof(pdev->pointStack));
    memset(&pdev->fillCounters, 0, sizeof(pdev->fillCounters));
    memset(&pdev->gxCounters, 0, sizeof(pdev->gxCounters));
    pdev->brushSelectCount = 0;
    Stroke_ResetPage(pdev);
}

void Draw_PageStatistics(PDEV *pdev)
{
    const FillCounters *c = &pdev->fillCounters;
    Trace("Draw: stroke %lu, fill %lu, bitblt %lu, paint %lu\n", (unsigned long)c->ulStroke,
          (unsigned long)c->ulFill, (unsigned long)c->ulBitBlt, (unsigned long)c->ulPaint);
}
