// Page geometry and N-up: the paper table, the size of one logical page on
// the sheet, where each logical page lies and how its coordinates map onto
// the sheet.
#pragma once

#include "devmode.h"
#include "windows.h"

struct _PDEV;

#pragma pack(push, 1)
// One paper at one resolution; all values in device pixels.
typedef struct _PaperRow {
    SHORT nNup;           // 8 in the table; N once scaled for N-up (not read)
    SHORT nPaperCode;     // dmPaperSize code, the lookup key
    SHORT cxPrintable;    // printable width
    SHORT cyPrintable;    // printable height
    SHORT xOffset;        // left margin
    SHORT yOffset;        // top margin
    SHORT cxPhysical;     // physical width
    SHORT cyPhysical;     // physical height
    SHORT xOffset2;       // second x offset (not read)
    SHORT yOffset2;       // second y offset (not read)
    SHORT nSentPaperCode; // paper code given to the PageInfo
    SHORT nOne;           // 1 (not read)
    SHORT cxExtra;        // extra width (not read)
    SHORT cyExtra;        // extra height (not read)
} PaperRow;
#pragma pack(pop)
static_assert(sizeof(PaperRow) == 28, "PaperRow is 14 x i16");
static_assert(offsetof(PaperRow, nSentPaperCode) == 20, "PaperRow layout");
static_assert(offsetof(PaperRow, cyExtra) == 26, "PaperRow layout");

// Effective pages per sheet of a DEVMODE: pagesPerSheet when it is 1, 2, 4,
// 9 or 16, else 1. Every step that uses N reads it through here.
UINT Page_PagesPerSheet(const DriverDevMode *pdm);

// Sets the PDEV's geometry fields from a DEVMODE (copied into the PDEV's own).
void Page_SetupFromDevmode(struct _PDEV *pdev, const DriverDevMode *pdm);

// The paper row for a paper code at a resolution (1200 selects the 1200-dpi
// rows, anything else the 600-dpi rows); unknown codes give Letter.
const PaperRow *Page_FindPaper(int nPaperCode, int nResolution);

// Maps a point or rectangle of the current logical page onto the sheet, in place.
void Page_MapPoint(const struct _PDEV *pdev, POINTS *ppt);
void Page_MapRect(const struct _PDEV *pdev, RECTL *prcl);

// (0, 0, printable width, printable height) of the logical page.
void Page_GetCellRect(const struct _PDEV *pdev, RECTL *prcl);

// Cuts a rectangle of sheet pixels to the sheet's printable area, in place
// (the result may be empty).
void Page_ClipToSheet(const struct _PDEV *pdev, RECTL *prcl);

// Places the current logical page (logicalPageCount) on its sheet.
void AdjPageOrigin(struct _PDEV *pdev);

// N-up factor for N pages per sheet on a printable area of cx by cy, as the
// exact fraction *pnNum / *pnDen (1/1 for N = 1 and for unknown N).
void Page_NupFactor(UINT nNup, LONG cx, LONG cy, LONGLONG *pnNum, LONGLONG *pnDen);

// Internal steps.
int Page_FindOrder(const BYTE *pOrderRow, int cCells, int iPage);
void Page_ScaleNup(PaperRow *pRow, UINT nNup, int nScale);
void Page_ScaleNone(PaperRow *pRow, int nScale);
void Page_SwapLandscape(PaperRow *pRow);
void Page_LogCollate(const DriverDevMode *pdm);
