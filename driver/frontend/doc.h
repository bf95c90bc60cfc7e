// Document and page control: the document hooks, the grouping of logical
// pages onto sheets, and the job state that a reset carries from one PDEV to
// the next (Page_CopyResetState, declared with the PDEV).
#pragma once

#include "windows.h"

struct _PDEV;

#define DRIVERINI_SECTION "DRIVER"

// Opens a logical page; a new sheet is started in the band store when the
// last one is full. Returns the band store's result (1, or -1 without a band
// store, -2 when the sheet's files cannot be made).
LONG Page_Start(struct _PDEV *pdev);
// Ends the logical page; a full sheet is ended in the band store and handed
// over when bSend is set, dropped when not. Returns the band store's result,
// or 1 when the sheet stays open or no page was open.
LONG Page_End(struct _PDEV *pdev, BOOL bSend);
// Ends the document of a PDEV: a part-filled last sheet is printed when bOk
// (and the job sends pages), the band store and the sorter job are closed,
// the job flags cleared. FALSE when a sheet that was to be printed, or the
// job as a whole, failed on the way (bOk only).
BOOL Page_EndDoc(struct _PDEV *pdev, BOOL bOk);
// Reads POLYLINESIZE and 1UPBORDER of [DRIVER] from the named settings file
// in the driver directory.
// FALSE when the settings file is there but could not be held in memory
// (the values then stay the defaults).
BOOL Page_ReadDriverIni(struct _PDEV *pdev, LPCSTR pszFileName);
// Page boundaries: the per-sheet drawing state and the page's batched drawing.
void Page_ResetDrawState(struct _PDEV *pdev);
void Page_FlushAndDump(struct _PDEV *pdev);
void Page_LogTotalTime(struct _PDEV *pdev, DWORD dwElapsed);
// A PDEV that goes away with a job still attached drops the open sheet,
// closes the job and frees the page caches.
void Page_AbandonJob(struct _PDEV *pdev);
