// Rectangles: each becomes a colour command and one 0x77 command per band
// slice. Also the N-up frame of a sheet, drawn with black rectangles.
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// Maps the rectangle onto the page, keeps only its part on the sheet, then cuts it at band edges
// so that each slice gets a colour command and a rectangle command in its own band. With a band
// height of 64, top 100 and height 50, the first slice is band 1 from row 36 for 28 rows, and the
// second is band 2 from row 0 for 22 rows.
void GX_RectFill(PDEV *pdev, DWORD dwBrush, const DrawState *lpState, WORD x, WORD y, WORD wWidth, WORD wHeight)
{
    if (lpState == nullptr)
        return;
    GX_Flush(pdev);
    RECTL rcl;
    rcl.left = (SHORT)x;
    rcl.top = (SHORT)y;
    rcl.right = rcl.left + wWidth;
    rcl.bottom = rcl.top + wHeight;
    Page_MapRect(pdev, &rcl);
    // Nothing is drawn off the sheet; a rectangle that reaches past its
    // edges keeps the part on it.
    Page_ClipToSheet(pdev, &rcl);
    if (rcl.right <= rcl.left || rcl.bottom <= rcl.top)
        return;

    WORD wLeft = (WORD)rcl.left;
    WORD wPageWidth = (WORD)(rcl.right - rcl.left);
    LONG lTop = rcl.top;
    LONG lRowsLeft = rcl.bottom - rcl.top;
    WORD wBandHeight = GX_BandHeight(pdev);
    // The cost of one row is the 32-pixel words it touches plus 4. Left 30 and width 10 touch
    // words 0 and 1, giving 2 + 4 = 6. Each slice passes its rows times this to DLCMF_PutCmd.
    DWORD dwUnitsPerRow = (DWORD)((((DWORD)wLeft + wPageWidth - 1) >> 5) - ((DWORD)wLeft >> 5) + 1 + 4);
    BYTE bMix = (BYTE)lpState->wMix;
    BYTE bBackground = (BYTE)lpState->wBackgroundMode;
    pdev->gxCounters.ulRects++;

    while (lRowsLeft > 0) {
        // These are the rows from lTop to the end of its band, so no slice crosses a band edge.
        LONG lInBand = wBandHeight - lTop % wBandHeight;
        LONG lRows = lInBand < lRowsLeft ? lInBand : lRowsLeft;
        ULONG iBand = (ULONG)(lTop / wBandHeight);
        GX_PutColor(pdev, iBand, dwBrush, bMix, bBackground);
        BandCommand cmd;
        memset(&cmd, 0, sizeof(cmd));
        cmd.rect.bCode = BANDCMD_RECT;
        cmd.rect.bY = (BYTE)(lTop % wBandHeight);
        cmd.rect.bRowsMinus1 = (BYTE)(lRows - 1);
        cmd.rect.wX = wLeft;
        cmd.rect.wWidth = wPageWidth;
        DLCMF_PutCmd(pdev, iBand, &cmd, BANDCMD_SIZE, (LONG)((DWORD)lRows * dwUnitsPerRow));
        lTop += lRows;
        lRowsLeft -= lRows;
    }
}

// ---- the N-up frame ---------------------------------------------------------------------------------

#define NUP_LINE_WIDTH 3

void DLCMF_DrawNupBorder(PDEV *pdev)
{
    // The frame is drawn on the sheet itself.
    LONG lSavedX = pdev->pageOriginX;
    LONG lSavedY = pdev->pageOriginY;
    BYTE bSavedRotate = pdev->rotateFlag;
    // Until the restore at the end, every GX_RectFill below sees origin 0, 0 and no rotation.
    pdev->pageOriginX = 0;
    pdev->pageOriginY = 0;
    pdev->rotateFlag = 0;

    DrawState state;
    memset(&state, 0, sizeof(state));
    state.wMix = R2_COPYPEN;
    state.wBackgroundMode = GX_BACKGROUND_OPAQUE;

    LONG lPageWidth = pdev->sheetPaper.cxPrintable;
    LONG lPageHeight = pdev->sheetPaper.cyPrintable;
    LONG a = pdev->cellPaper.cxPrintable;
    LONG b = pdev->cellPaper.cyPrintable;
    // On a rotated page the cell's width and height trade places.
    if (bSavedRotate) {
        LONG t = a;
        a = b;
        b = t;
    }
    UINT nNup = Page_PagesPerSheet(&pdev->devmode);
    LONG lCols, lRows, x0, y0;
    // Two-up is one column of two cells centred on the sheet. For example, a sheet 6000 rows high
    // with cells 2800 high gives y0 = 200, and a negative margin is clamped to 0. Counts of 4, 9
    // and 16 give square grids at the origin, and any other count gives a single cell.
    if (nNup == 2) {
        lCols = 1;
        lRows = 2;
        x0 = (lPageWidth - a) / 2;
        y0 = (lPageHeight - 2 * b) / 2;
        if (x0 < 0)
            x0 = 0;
        if (y0 < 0)
            y0 = 0;
    } else {
        lCols = lRows = nNup == 16 ? 4 : nNup == 9 ? 3 : nNup == 4 ? 2 : 1;
        x0 = y0 = 0;
    }
    Trace("DLCMF_DrawNupBorder: %u-up, cell %ldx%ld at %ld,%ld\n", nNup, (long)a, (long)b, (long)x0, (long)y0);

    LONG y = y0;
    // This draws lRows + 1 bars of NUP_LINE_WIDTH rows across the grid. A bar that would pass the
    // sheet's last row is pulled back inside, so cells 3000 high on a 6000-row sheet put the bars
    // at 0, 3000 and 5997.
    for (LONG i = 0; i <= lRows; i++, y += b) {
        if (y + NUP_LINE_WIDTH > lPageHeight)
            y = lPageHeight - NUP_LINE_WIDTH;
        GX_RectFill(pdev, 0, &state, (WORD)x0, (WORD)y, (WORD)(lCols * a), NUP_LINE_WIDTH);
    }
    LONG x = x0;
    // These are the bars between columns, clamped the same way at the sheet's right edge.
    for (LONG i = 0; i <= lCols; i++, x += a) {
        if (x + NUP_LINE_WIDTH > lPageWidth)
            x = lPageWidth - NUP_LINE_WIDTH;
        GX_RectFill(pdev, 0, &state, (WORD)x, (WORD)y0, NUP_LINE_WIDTH, (WORD)(lRows * b));
    }

    pdev->pageOriginX = lSavedX;
    pdev->pageOriginY = lSavedY;
    pdev->rotateFlag = bSavedRotate;
}
