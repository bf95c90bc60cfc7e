// Page geometry and N-up placement.
#include "page.h"

#include <cstring>

#include "pdev.h"
#include "trace.h"

// Papers at 600 dpi, then the same papers at 1200 dpi.
static const PaperRow g_PaperTable[8] = {
    // N-up, code, printable w, h, x, y offset, physical w, h, second x, y, sent code, one, extra w, h
    {8, DMPAPER_LETTER, 4928, 6330, 86, 133, 5100, 6600, 86, 132, DMPAPER_LETTER, 1, 4769, 6525},
    {8, DMPAPER_A4, 4736, 6780, 112, 117, 4960, 7016, 112, 117, DMPAPER_A4, 1, 4630, 6874},
    {8, DMPAPER_LEGAL, 4928, 8126, 86, 137, 5100, 8400, 86, 137, DMPAPER_LEGAL, 1, 4769, 8258},
    {8, DMPAPER_ENV_10, 2304, 5502, 96, 65, 2496, 5632, 96, 65, DMPAPER_ENV_10, 1, 0, 0},
    {8, DMPAPER_LETTER, 9856, 12660, 172, 266, 10200, 13200, 172, 264, DMPAPER_LETTER, 1, 4769, 6525},
    {8, DMPAPER_A4, 9472, 13560, 224, 234, 9920, 14032, 224, 234, DMPAPER_A4, 1, 4630, 6874},
    {8, DMPAPER_LEGAL, 9856, 16252, 172, 274, 10200, 16800, 172, 274, DMPAPER_LEGAL, 1, 4769, 8258},
    {8, DMPAPER_ENV_10, 4608, 11004, 192, 130, 4992, 11264, 192, 130, DMPAPER_ENV_10, 1, 0, 0},
};
#define PAPERS_PER_RESOLUTION 4

// Which logical page (from 1) sits in each cell, by the low two bits of
// nupOrder. The 2-up layout has two orders; orders 2 and 3 use the first.
static const BYTE g_Nup2Order[4][2] = {{1, 2}, {2, 1}, {1, 2}, {1, 2}};
static const BYTE g_Nup4Order[4][4] = {{1, 2, 3, 4}, {1, 3, 2, 4}, {2, 1, 4, 3}, {3, 1, 4, 2}};

UINT Page_PagesPerSheet(const DriverDevMode *pdm)
{
    WORD n = pdm->dmPrivate.pagesPerSheet;
    if (n == 1 || n == 2 || n == 4 || n == 9 || n == 16)
        return n;
    return 1;
}

void Page_NupFactor(UINT nNup, LONG cx, LONG cy, LONGLONG *pnNum, LONGLONG *pnDen)
{
    *pnNum = 1;
    *pnDen = 1;
    switch (nNup) {
    case 2:
        // Two pages side by side on the long edge: the smaller of
        // h / (2w) and w / h, so that both fit.
        if (2 * (LONGLONG)cx * cx > (LONGLONG)cy * cy) {
            *pnNum = cy;
            *pnDen = 2 * (LONGLONG)cx;
        } else {
            *pnNum = cx;
            *pnDen = cy;
        }
        break;
    case 4:
        *pnDen = 2;
        break;
    case 9:
        *pnDen = 3;
        break;
    case 16:
        *pnDen = 4;
        break;
    }
    if (*pnDen == 0) { // an empty paper: no scaling
        *pnNum = 1;
        *pnDen = 1;
    }
}

// v x num / den, truncated toward zero.
static SHORT Page_Scale(LONGLONG v, LONGLONG nNum, LONGLONG nDen)
{
    return (SHORT)(v * nNum / nDen);
}

const PaperRow *Page_FindPaper(int nPaperCode, int nResolution)
{
    const PaperRow *pRows = &g_PaperTable[nResolution == 1200 ? PAPERS_PER_RESOLUTION : 0];
    for (int i = 0; i < PAPERS_PER_RESOLUTION; i++)
        if (pRows[i].nPaperCode == nPaperCode)
            return &pRows[i];
    return &pRows[0];
}

void Page_ScaleNup(PaperRow *pRow, UINT nNup, int nScale)
{
    LONGLONG nNum, nDen;
    Page_NupFactor(nNup, pRow->cxPrintable, pRow->cyPrintable, &nNum, &nDen);
    pRow->nNup = (SHORT)nNup;
    pRow->cxPrintable = Page_Scale(pRow->cxPrintable, nNum, nDen);
    pRow->cyPrintable = Page_Scale(pRow->cyPrintable, nNum, nDen);
    // The margins follow the DEVMODE scale as well (scale / 100).
    pRow->xOffset = Page_Scale((LONGLONG)pRow->xOffset * nScale, nNum, nDen * 100);
    pRow->yOffset = Page_Scale((LONGLONG)pRow->yOffset * nScale, nNum, nDen * 100);
    pRow->cxPhysical = Page_Scale(pRow->cxPhysical, nNum, nDen);
    pRow->cyPhysical = Page_Scale(pRow->cyPhysical, nNum, nDen);
    pRow->cxExtra = Page_Scale(pRow->cxExtra, nNum, nDen);
    pRow->cyExtra = Page_Scale(pRow->cyExtra, nNum, nDen);
}

void Page_ScaleNone(PaperRow *pRow, int nScale)
{
    (void)pRow;
    (void)nScale;
}

void Page_SwapLandscape(PaperRow *pRow)
{
    PaperRow old = *pRow;
    pRow->cxPrintable = old.cyPrintable;
    pRow->cyPrintable = old.cxPrintable;
    pRow->xOffset = old.yOffset;
    pRow->yOffset = (SHORT)(old.cxPhysical - old.xOffset - old.cxPrintable);
    pRow->cxPhysical = old.cyPhysical;
    pRow->cyPhysical = old.cxPhysical;
    pRow->cxExtra = old.cyExtra;
    pRow->cyExtra = old.cxExtra;
}

void Page_LogCollate(const DriverDevMode *pdm)
{
    const DEVMODEW *pPub = DevMode_Public(pdm);
    Trace("Driver_UI: Collate_Public: *%s*, Collate_Private: *%s*, iCopies:%d\n", pPub->dmCollate ? "ON" : "OFF",
          (pdm->dmPrivate.privateFlags & PRIVFLAG_COLLATE) ? "ON" : "OFF", pPub->dmCopies);
}

void Page_SetupFromDevmode(PDEV *pdev, const DriverDevMode *pdm)
{
    Page_LogCollate(pdm);
    if (pdm != &pdev->devmode)
        memcpy(&pdev->devmode, pdm, sizeof(DriverDevMode));

    const DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    UINT nNup = Page_PagesPerSheet(&pdev->devmode);
    BOOL bLandscape = pPub->dmOrientation == DMORIENT_LANDSCAPE;

    pdev->orientation = (WORD)pPub->dmOrientation;
    // A portrait document is drawn turned two to a sheet, a landscape one upright.
    pdev->rotateFlag = bLandscape ? 1 : 0;
    if (nNup == 2)
        pdev->rotateFlag ^= 1;

    int nResolution = pPub->dmPrintQuality == 1200 ? 1200 : 600;
    const PaperRow *pRow = Page_FindPaper(pPub->dmPaperSize, nResolution);
    pdev->sheetPaper = *pRow;
    pdev->cellPaper = *pRow;
    if (nNup != 1)
        Page_ScaleNup(&pdev->cellPaper, nNup, pPub->dmScale);
    else
        Page_ScaleNone(&pdev->cellPaper, pPub->dmScale);
    if (bLandscape)
        Page_SwapLandscape(&pdev->cellPaper);

    pdev->bandHeight = nResolution == 1200 ? 128 : 256;
}

void Page_MapPoint(const PDEV *pdev, POINTS *ppt)
{
    SHORT x = ppt->x;
    SHORT y = ppt->y;
    if (pdev->rotateFlag) {
        ppt->x = (SHORT)(pdev->pageOriginX - y);
        ppt->y = (SHORT)(pdev->pageOriginY + x);
    } else {
        ppt->x = (SHORT)(pdev->pageOriginX + x);
        ppt->y = (SHORT)(pdev->pageOriginY + y);
    }
}

void Page_MapRect(const PDEV *pdev, RECTL *prcl)
{
    if (!prcl)
        return;
    if (pdev->rotateFlag) {
        RECTL old = *prcl;
        prcl->left = pdev->pageOriginX - old.bottom + 1;
        prcl->top = pdev->pageOriginY + old.left;
        prcl->right = pdev->pageOriginX - old.top + 1;
        prcl->bottom = pdev->pageOriginY + old.right;
    } else {
        prcl->left += pdev->pageOriginX;
        prcl->right += pdev->pageOriginX;
        prcl->top += pdev->pageOriginY;
        prcl->bottom += pdev->pageOriginY;
    }
}

void Page_GetCellRect(const PDEV *pdev, RECTL *prcl)
{
    prcl->left = 0;
    prcl->top = 0;
    prcl->right = pdev->cellPaper.cxPrintable;
    prcl->bottom = pdev->cellPaper.cyPrintable;
}

void Page_ClipToSheet(const PDEV *pdev, RECTL *prcl)
{
    if (prcl->left < 0)
        prcl->left = 0;
    if (prcl->top < 0)
        prcl->top = 0;
    if (prcl->right > pdev->sheetPaper.cxPrintable)
        prcl->right = pdev->sheetPaper.cxPrintable;
    if (prcl->bottom > pdev->sheetPaper.cyPrintable)
        prcl->bottom = pdev->sheetPaper.cyPrintable;
}

int Page_FindOrder(const BYTE *pOrderRow, int cCells, int iPage)
{
    for (int j = 0; j < cCells; j++)
        if (pOrderRow[j] == iPage + 1)
            return j;
    return 0;
}

void AdjPageOrigin(PDEV *pdev)
{
    WORD nRequested = pdev->devmode.dmPrivate.pagesPerSheet;
    UINT nNup = Page_PagesPerSheet(&pdev->devmode);
    if (nNup != nRequested)
        Trace("AdjPageOrigin=_%d_????, set to 1(nup)\n", nRequested);

    LONG W = pdev->sheetPaper.cxPrintable;
    LONG H = pdev->sheetPaper.cyPrintable;
    LONG cw = pdev->cellPaper.cxPrintable;
    LONG ch = pdev->cellPaper.cyPrintable;
    UINT nOrder = pdev->devmode.dmPrivate.nupOrder & 3;
    // The logical page's place within its sheet.
    LONG p = (pdev->logicalPageCount - 1) % (LONG)nNup;
    if (p < 0)
        p += (LONG)nNup;

    if (nNup == 2) {
        int iCell = Page_FindOrder(g_Nup2Order[nOrder], 2, p);
        LONG a, b;
        if (pdev->orientation != DMORIENT_LANDSCAPE) {
            // Portrait pages lie turned, one above the other, centred.
            a = (H - 2 * cw) / 2;
            b = (W - ch) / 2;
            if (a < 0)
                a = 0;
            if (b < 0)
                b = 0;
            pdev->pageOriginX = W - b - 1;
        } else {
            a = (H - 2 * ch) / 2;
            b = (W - cw) / 2;
            if (a < 0)
                a = 0;
            if (b < 0)
                b = 0;
            pdev->pageOriginX = b;
        }
        pdev->pageOriginY = iCell == 0 ? a : H / 2;
        return;
    }

    ULONG s = nNup == 16 ? 4 : nNup == 9 ? 3 : nNup == 4 ? 2 : 1;
    ULONG c = (ULONG)p;
    if (nNup == 4)
        c = (ULONG)Page_FindOrder(g_Nup4Order[nOrder], 4, p);
    ULONG uW = (ULONG)W;
    ULONG uH = (ULONG)H;
    BOOL bLandscapeDoc = (pdev->jobFlags & JOBFLAG_LANDSCAPE) != 0;

    if (pdev->orientation != DMORIENT_LANDSCAPE) {
        if (!bLandscapeDoc) {
            pdev->pageOriginX = (LONG)((c % s) * uW / s);
            pdev->pageOriginY = (LONG)((c / s) * uH / s);
        } else {
            pdev->pageOriginX = (LONG)((s - c / s - 1) * uW / s);
            pdev->pageOriginY = (LONG)((c % s) * uH / s);
        }
    } else {
        if (!bLandscapeDoc) {
            pdev->pageOriginX = (LONG)((c % s + 1) * uW / s) - 1;
            pdev->pageOriginY = (LONG)((c / s) * uH / s);
        } else {
            pdev->pageOriginX = (LONG)((s - c / s) * uW / s) - 1;
            pdev->pageOriginY = (LONG)((c % s) * uH / s);
        }
    }
}
