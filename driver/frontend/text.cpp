// Text output: DrvTextOut, the runs of a string and their three writers
// (wholly visible runs with proportional or fixed spacing, runs that the
// clip cuts).
#include "text.h"

#include <cstring>

#include "bandstore.h"
#include "clip.h"
#include "pdev.h"
#include "trace.h"

// ---- rectangles ---------------------------------------------------------------------------------

BOOL Rect_IntersectNonEmpty(const RECTL *prclA, const RECTL *prclB, RECTL *prclOut)
{
    prclOut->left = prclA->left > prclB->left ? prclA->left : prclB->left;
    prclOut->right = prclA->right < prclB->right ? prclA->right : prclB->right;
    if (prclOut->left >= prclOut->right)
        return FALSE;
    prclOut->top = prclA->top > prclB->top ? prclA->top : prclB->top;
    prclOut->bottom = prclA->bottom < prclB->bottom ? prclA->bottom : prclB->bottom;
    return prclOut->top < prclOut->bottom;
}

// ---- runs -----------------------------------------------------------------------------------------

// The code of glyph i of a run: its character, or without characters the
// low 16 bits of its glyph handle.
static WORD Text_GlyphCode(const WCHAR *pwszRun, const GLYPHPOS *pgp, ULONG i)
{
    return pwszRun != nullptr ? (WORD)pwszRun[i] : (WORD)pgp[i].hg;
}

// The stored size of a glyph bitmap: turned on a rotated sheet.
static void Text_StoredSize(const PDEV *pdev, const GLYPHBITS *pgb, LONG *plWidth, LONG *plRows)
{
    if (pdev->rotateFlag) {
        *plWidth = pgb->sizlBitmap.cy;
        *plRows = pgb->sizlBitmap.cx;
    } else {
        *plWidth = pgb->sizlBitmap.cx;
        *plRows = pgb->sizlBitmap.cy;
    }
}

// A glyph fits a GlyphRecord placed by a glyph command: its sizes fit the
// record's fields and its top-left lies on the sheet's side of 0, where the
// command's unsigned coordinates can hold it.
static BOOL Text_FitsRecord(LONG x, LONG y, LONG lWidth, LONG lRows)
{
    unsigned long long ullBytes = ((unsigned long long)lWidth + 7) / 8 * (unsigned long long)lRows;
    return x >= 0 && y >= 0 && lWidth <= TEXT_MAX_RECORD_SIDE && lRows <= TEXT_MAX_RECORD_SIDE &&
           ullBytes <= TEXT_MAX_RECORD_BITMAP;
}

void Text_DrawGlyphs(PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp, ULONG cGlyphs, DWORD dwColor,
                     BYTE bFont, const RECTL *prclClip)
{
    RECTL rclCell;
    Page_GetCellRect(pdev, &rclCell);
    Page_MapRect(pdev, &rclCell);
    for (ULONG i = 0; i < cGlyphs; i++) {
        GLYPHBITS *pgb = Text_GetGlyphBits(pdev, pfo, &pgp[i]);
        if (pgb == nullptr)
            continue;
        LONG x, y;
        if (pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0 || !Text_GlyphPosition(pdev, &pgp[i], &x, &y))
            continue;
        LONG lWidth, lRows;
        Text_StoredSize(pdev, pgb, &lWidth, &lRows);
        if (prclClip != nullptr) {
            // Ink of the run may reach past its background box, and so past
            // the clip around that box: such a glyph shows only in the clip.
            LONGLONG llRight = (LONGLONG)x + lWidth, llBottom = (LONGLONG)y + lRows;
            if (x >= prclClip->right || y >= prclClip->bottom || llRight <= prclClip->left ||
                llBottom <= prclClip->top)
                continue;
            if (x < prclClip->left || y < prclClip->top || llRight > prclClip->right ||
                llBottom > prclClip->bottom) {
                Text_PutGlyphBitmap(pdev, &pgp[i], dwColor, prclClip);
                continue;
            }
        }
        unsigned long long ullArea = (unsigned long long)pgb->sizlBitmap.cx * (unsigned long long)pgb->sizlBitmap.cy;
        if (ullArea / 8 > TEXT_MAX_GLYPH_BYTES || !Text_FitsRecord(x, y, lWidth, lRows)) {
            // Too large to store, or hanging off the top or left of the
            // sheet: image records cut to the logical page.
            Text_PutGlyphBitmap(pdev, &pgp[i], dwColor, &rclCell);
            continue;
        }
        Text_PlaceGlyph(pdev, pgb, Text_GlyphCode(pwszRun, pgp, i), bFont, x, y, dwColor);
    }
}

void Text_DrawFixedPitch(PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp, ULONG cGlyphs, DWORD dwColor,
                         BYTE bFont, const RECTL *prclClip)
{
    // The positions of a fixed-pitch run were made from the string's first
    // one (Text_DrawGlyphRun); from there its glyphs go as any others.
    Text_DrawGlyphs(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, bFont, prclClip);
}

void Text_DrawGlyphsClipped(PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp, ULONG cGlyphs,
                            DWORD dwColor, const RECTL *prclPieces, ULONG cPieces, BYTE bFont)
{
    for (ULONG i = 0; i < cGlyphs; i++) {
        GLYPHBITS *pgb = Text_GetGlyphBits(pdev, pfo, &pgp[i]);
        if (pgb == nullptr)
            continue;
        WORD wCode = Text_GlyphCode(pwszRun, pgp, i);
        if (pwszRun != nullptr && (wCode == TEXT_CHAR_SPACE || wCode == TEXT_CHAR_WIDESPACE))
            continue;
        LONG x, y;
        if (pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0 || !Text_GlyphPosition(pdev, &pgp[i], &x, &y))
            continue;
        LONG lWidth, lRows;
        Text_StoredSize(pdev, pgb, &lWidth, &lRows);
        // Whether a glyph shows is a matter of its box, not of its origin:
        // turned text lies left of or above the origins of its glyphs.
        LONGLONG llRight = (LONGLONG)x + lWidth, llBottom = (LONGLONG)y + lRows;
        for (ULONG k = 0; k < cPieces; k++) {
            const RECTL *prcl = &prclPieces[k];
            if (x >= prcl->right || y >= prcl->bottom || llRight <= prcl->left || llBottom <= prcl->top)
                continue;
            if (x >= prcl->left && y >= prcl->top && llRight <= prcl->right && llBottom <= prcl->bottom) {
                // Wholly inside one piece, and so inside no other.
                if (Text_FitsRecord(x, y, lWidth, lRows))
                    Text_PlaceGlyph(pdev, pgb, wCode, bFont, x, y, dwColor);
                else
                    Text_PutGlyphBitmap(pdev, &pgp[i], dwColor, prcl);
                break;
            }
            // The part of the glyph in this piece; the other pieces it
            // crosses take theirs.
            Text_PutGlyphBitmap(pdev, &pgp[i], dwColor, prcl);
        }
    }
}

// Positions of a fixed-pitch run: the engine gives only the string's first
// glyph a position; glyph n of the string lies n x ulCharInc further along
// the writing direction.
static void Text_FixedPitchPositions(PDEV *pdev, STROBJ *pstro, GLYPHPOS *pgp, ULONG cGlyphs)
{
    TextState *lpText = &pdev->textState;
    LONGLONG llStep = (LONGLONG)pstro->ulCharInc;
    if (pstro->flAccel & SO_REVERSED)
        llStep = -llStep;
    BOOL bVertical = (pstro->flAccel & SO_VERTICAL) != 0;
    for (ULONG i = 0; i < cGlyphs; i++) {
        LONGLONG llPos = (bVertical ? lpText->ptlFirst.y : lpText->ptlFirst.x) +
                         llStep * (LONGLONG)(lpText->cDone + i);
        // Positions past the 32-bit plane stay at its edge, far off every page.
        LONG lPos = llPos > 0x7FFFFFFF ? 0x7FFFFFFF : llPos < -0x7FFFFFFF ? -0x7FFFFFFF : (LONG)llPos;
        if (bVertical) {
            pgp[i].ptl.x = lpText->ptlFirst.x;
            pgp[i].ptl.y = lPos;
        } else {
            pgp[i].ptl.x = lPos;
            pgp[i].ptl.y = lpText->ptlFirst.y;
        }
    }
}

BOOL Text_DrawGlyphRun(PDEV *pdev, ULONG cGlyphs, GLYPHPOS *pgp, FONTOBJ *pfo, STROBJ *pstro, const WCHAR *pwszRun,
                       CLIPOBJ *pco, DWORD dwColor)
{
    if (cGlyphs == 0 || pgp == nullptr)
        return TRUE;
    if (pdev->textState.cDone == 0)
        pdev->textState.ptlFirst = pgp[0].ptl;
    if (pstro->ulCharInc != 0)
        Text_FixedPitchPositions(pdev, pstro, pgp, cGlyphs);

    BYTE bKind = (BYTE)((pwszRun == nullptr ? TEXTFONT_GLYPHCODES : 0) | (pdev->rotateFlag ? TEXTFONT_ROTATED : 0));
    BYTE bFont = Text_FontNumber(pdev, pfo, bKind);

    // Nothing of the run is clipped.
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        if (pstro->ulCharInc == 0)
            Text_DrawGlyphs(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, bFont, nullptr);
        else
            Text_DrawFixedPitch(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, bFont, nullptr);
        return TRUE;
    }
    // The pieces of the clip on the logical page. The run is cut to them
    // alone, not to its background box: its ink reaches past that box
    // (tails, overhangs, steps that go back), as the engine draws it.
    RECTL rclCell;
    Page_GetCellRect(pdev, &rclCell);
    RECTL rclOne;
    RECTL *prclPieces = &rclOne;
    ULONG cPieces = 0, cRoom = 1;
    BOOL bWhole = Clip_ForEachRect(pco, rclCell, [&](const RECTL &rclClip) -> BOOL {
        RECTL rcl;
        if (!Rect_IntersectNonEmpty(&rclClip, &rclCell, &rcl))
            return TRUE;
        if (cPieces == cRoom) {
            ULONG cNew = cRoom * 2;
            RECTL *prclNew = (RECTL *)LocalAlloc(LPTR, (SIZE_T)cNew * sizeof(RECTL));
            if (prclNew == nullptr)
                return FALSE;
            memcpy(prclNew, prclPieces, (size_t)cPieces * sizeof(RECTL));
            if (prclPieces != &rclOne)
                LocalFree(prclPieces);
            prclPieces = prclNew;
            cRoom = cNew;
        }
        prclPieces[cPieces++] = rcl;
        return TRUE;
    });
    if (!bWhole) {
        Trace("TEXT: no memory for the %lu pieces of the clip\n", (unsigned long)cPieces);
        DLCMF_LoseDrawing(pdev);
    } else if (cPieces > 0) {
        // A single rectangle around the background box takes the run as
        // wholly visible; its glyphs are still held to the rectangle.
        BOOL bVisible = pco->iDComplexity == DC_RECT && cPieces == 1 &&
                        pstro->rclBkGround.left >= rclOne.left && pstro->rclBkGround.top >= rclOne.top &&
                        pstro->rclBkGround.right <= rclOne.right && pstro->rclBkGround.bottom <= rclOne.bottom;
        for (ULONG k = 0; k < cPieces; k++)
            Page_MapRect(pdev, &prclPieces[k]);
        if (!bVisible)
            Text_DrawGlyphsClipped(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, prclPieces, cPieces, bFont);
        else if (pstro->ulCharInc == 0)
            Text_DrawGlyphs(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, bFont, &rclOne);
        else
            Text_DrawFixedPitch(pdev, pfo, pwszRun, pgp, cGlyphs, dwColor, bFont, &rclOne);
    }
    if (prclPieces != &rclOne)
        LocalFree(prclPieces);
    return bWhole;
}

// ---- the hook ---------------------------------------------------------------------------------------

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco,
                                                    RECTL *prclExtra, RECTL *prclOpaque, BRUSHOBJ *pboFore,
                                                    BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix)
{
    (void)prclExtra;
    (void)prclOpaque;
    (void)pboOpaque;
    (void)pptlOrg;
    (void)mix;
    if (pso == nullptr || pstro == nullptr || pfo == nullptr)
        return FALSE;
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return FALSE;
    if (PDEV_JobAborted(pdev, pso))
        return TRUE;
    if (PDEV_JobFailed(pdev))
        return FALSE;
    Draw_Flush(pdev);

    // The text colour: the foreground's solid colour (black for a pattern
    // brush or none) with red moved into the low byte.
    DWORD dwSolid = pboFore != nullptr ? pboFore->iSolidColor : 0;
    if (dwSolid == 0xFFFFFFFF)
        dwSolid = 0;
    DWORD dwColor = Brush_SwapRB(dwSolid & 0x00FFFFFF);

    TextState *lpText = &pdev->textState;
    lpText->cDone = 0;
    lpText->cLost = 0;
    BOOL bResult = TRUE;
    if (pstro->pgp != nullptr) {
        bResult = Text_DrawGlyphRun(pdev, pstro->cGlyphs, pstro->pgp, pfo, pstro, pstro->pwszOrg, pco, dwColor);
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL bMore;
        do {
            ULONG cBatch = 0;
            GLYPHPOS *pgpBatch = nullptr;
            bMore = STROBJ_bEnum(pstro, &cBatch, &pgpBatch);
            // Characters only for the glyphs the string has characters for.
            const WCHAR *pwszRun = nullptr;
            if (pstro->pwszOrg != nullptr && lpText->cDone < pstro->cGlyphs &&
                cBatch <= pstro->cGlyphs - lpText->cDone)
                pwszRun = pstro->pwszOrg + lpText->cDone;
            if (!Text_DrawGlyphRun(pdev, cBatch, pgpBatch, pfo, pstro, pwszRun, pco, dwColor))
                bResult = FALSE;
            lpText->cDone += cBatch;
        } while (bMore && bResult);
    }
    if (lpText->cLost != 0) {
        Trace("TEXT: %lu glyphs of the string were not drawn\n", (unsigned long)lpText->cLost);
        DLCMF_LoseDrawing(pdev);
        bResult = FALSE;
    }
    return PDEV_DrawResult(pso, bResult);
}
