// Document and page control: DrvStartDoc, DrvStartPage, DrvSendPage and
// DrvEndDoc, the grouping of logical pages onto sheets (N per sheet), and the
// state copy of a device reset.
#include "doc.h"

#include <cstring>

#include "bandstore.h"
#include "hash.h"
#include "ini.h"
#include "pdev.h"
#include "trace.h"
#include "util.h"

static LONG Page_PlaceInSheet(const PDEV *pdev)
{
    return pdev->logicalPageCount % (LONG)Page_PagesPerSheet(&pdev->devmode);
}

BOOL Page_ReadDriverIni(PDEV *pdev, LPCSTR pszFileName)
{
    CHAR szPath[MAX_PATH];
    IniReader *lpIni = nullptr;
    BOOL bNoMemory = FALSE;
    if (Util_GetDriverFilePath(szPath, sizeof(szPath), pszFileName))
        lpIni = INI_Begin(szPath, &bNoMemory);
    pdev->polylineSize = (WORD)INI_GetInt(lpIni, DRIVERINI_SECTION, "POLYLINESIZE", 1);
    if (INI_GetInt(lpIni, DRIVERINI_SECTION, "1UPBORDER", 0) != 0)
        pdev->driverIniFlags |= DRIVERINI_1UPBORDER;
    INI_End(lpIni);
    pdev->savedDriverIni.polylineSize = pdev->polylineSize;
    pdev->savedDriverIni.driverIniFlags = pdev->driverIniFlags;
    return !bNoMemory;
}

void Page_ResetDrawState(PDEV *pdev)
{
    // Brush records are numbered per sheet; nothing drawn before the sheet
    // is written into it.
    GX_ResetBrushState(pdev);
    GX_ResetPage(pdev);
}

void Page_FlushAndDump(PDEV *pdev)
{
    GX_Flush(pdev);
    GX_DumpStatistics(pdev);
    Trace("Page: %lu images, %lu path calls\n", (unsigned long)pdev->imageCount, (unsigned long)pdev->pathCallCount);
}

void Page_LogTotalTime(PDEV *pdev, DWORD dwElapsed)
{
    (void)pdev;
    Trace("[Driver]Total time->\t%ldh:%ldm:%ld.%lds\n\n", (long)(dwElapsed / 3600000), (long)(dwElapsed / 60000 % 60),
          (long)(dwElapsed / 1000 % 60), (long)(dwElapsed % 1000));
}

// ---- logical pages and sheets -------------------------------------------------------------------

LONG Page_Start(PDEV *pdev)
{
    if (pdev->pageOpen)
        return 1;
    pdev->polylineSize = pdev->savedDriverIni.polylineSize;
    pdev->driverIniFlags = pdev->savedDriverIni.driverIniFlags;

    LONG lResult;
    if (Page_PlaceInSheet(pdev) != 0) {
        // The sheet has room for this page.
        pdev->logicalPageCount++;
        pdev->pageOpen = 1;
        lResult = 1;
    } else {
        lResult = DLCMF_StartPage(pdev);
        if (lResult > 0) {
            pdev->logicalPageCount++;
            pdev->sheetNumber++;
            pdev->pageOpen = 1;
            Page_ResetDrawState(pdev);
            Text_FreeGlyphCache(pdev);
        } else {
            pdev->pageOpen = 0;
        }
    }
    AdjPageOrigin(pdev);
    return lResult;
}

LONG Page_End(PDEV *pdev, BOOL bSend)
{
    if (!pdev->pageOpen)
        return 1;
    Page_FlushAndDump(pdev);
    LONG lResult = 1;
    if (Page_PlaceInSheet(pdev) == 0) {
        Text_DumpStatistics(pdev);
        lResult = DLCMF_EndPage(pdev, bSend);
    }
    pdev->pageOpen = 0;
    return lResult;
}

BOOL Page_EndDoc(PDEV *pdev, BOOL bOk)
{
    if (!(pdev->jobFlags & JOBFLAG_INDOC))
        return TRUE;
    BOOL bResult = TRUE;
    BOOL bSend = bOk && !(pdev->jobFlags & (JOBFLAG_UTILITY | JOBFLAG_PASSTHROUGH));
    if (!(pdev->jobFlags & JOBFLAG_UTILITY) && Page_PlaceInSheet(pdev) != 0) {
        // The last sheet is part-filled.
        pdev->pageOpen = 1;
        LONG lResult = DLCMF_EndPage(pdev, bSend);
        if (bSend && lResult <= 0)
            bResult = FALSE;
        pdev->pageOpen = 0;
    }
    // A sheet still open (a page left open, a utility job's last sheet) is
    // not printed; its files go.
    DLCMF_DropPage(pdev);
    if (DLCMF_CloseJob(pdev, bOk) != 1)
        bResult = FALSE;
    Text_DumpStatistics(pdev);
    Text_ResetDownload(pdev);
    pdev->jobFlags = 0;
    // The document's pages are over: a page started outside a document finds
    // no sheet to join.
    pdev->pageOpen = 0;
    pdev->logicalPageCount = 0;
    Page_LogTotalTime(pdev, Util_GetTickStub() - pdev->jobStartTime);
    return bOk ? bResult : TRUE;
}

void Page_AbandonJob(PDEV *pdev)
{
    if (pdev->bandStore != nullptr) {
        Trace("Page_AbandonJob: the device goes with its job\n");
        DLCMF_AbandonJob(pdev);
    }
    Text_FreeGlyphCache(pdev);
    pdev->jobFlags = 0;
    pdev->pageOpen = 0;
}

// ---- the document hooks ------------------------------------------------------------------------------

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStartDoc(SURFOBJ *pso, LPWSTR pwszDocName, DWORD dwJobId)
{
    (void)dwJobId;
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return FALSE;
    // A name longer than the field keeps the part that fits.
    if (pwszDocName != nullptr)
        Util_WideToAnsi(pdev->documentName, pwszDocName, sizeof(pdev->documentName));
    if (pdev->jobFlags & JOBFLAG_ENDFAILED) {
        // The document's job that a reset ended did not print whole: the
        // document cannot go on in a new job.
        pdev->jobFlags &= ~JOBFLAG_ENDFAILED;
        return FALSE;
    }
    if (pdev->jobFlags & JOBFLAG_INDOC)
        return TRUE; // a reset kept the job
    pdev->jobStartTime = Util_GetTickStub();
    pdev->logicalPageCount = 0;
    Text_ResetDownload(pdev);
    if (DLCMF_OpenJob(pdev) != DLCMF_OK)
        return FALSE;
    if (!Page_ReadDriverIni(pdev, INI_SETTINGS_FILE)) {
        // Settings that cannot be known would print another job.
        DLCMF_FailJob(pdev, BANDSTORE_FAIL_SETUP);
        DLCMF_AbandonJob(pdev);
        return FALSE;
    }
    pdev->jobFlags |= JOBFLAG_INDOC;
    if (pdev->orientation == DMORIENT_LANDSCAPE)
        pdev->jobFlags |= JOBFLAG_LANDSCAPE;
    return TRUE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvStartPage(SURFOBJ *pso)
{
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return FALSE;
    pdev->jobFlags &= ~JOBFLAG_PAGESENT;
    pdev->jobFlags |= JOBFLAG_INPAGE;
    Draw_ResetPage(pdev);
    if (pdev->jobFlags & JOBFLAG_ABORTED)
        return FALSE;
    // A failed job starts no more pages.
    if (PDEV_JobFailed(pdev))
        return FALSE;
    return Page_Start(pdev) > 0;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvSendPage(SURFOBJ *pso)
{
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return FALSE;
    Draw_PageStatistics(pdev);
    pdev->jobFlags &= ~JOBFLAG_INPAGE;
    pdev->jobFlags |= JOBFLAG_PAGESENT;
    BOOL bSend = !(pdev->jobFlags & (JOBFLAG_UTILITY | JOBFLAG_PASSTHROUGH));
    LONG lResult = Page_End(pdev, bSend);
    pdev->pageOpen = 0;
    // A sheet that was to be printed and could not be is reported, and so is
    // every page of a job that has failed.
    return !bSend || (lResult > 0 && !PDEV_JobFailed(pdev));
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvEndDoc(SURFOBJ *pso, FLONG fl)
{
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return FALSE;
    return Page_EndDoc(pdev, (fl & ED_ABORTDOC) ? FALSE : TRUE);
}

// ---- reset -------------------------------------------------------------------------------------------

// The settings that a running job cannot change.
static BOOL Page_JobSettingsDiffer(const PDEV *pdevNew, const PDEV *pdevOld)
{
    const DEVMODEW *pNew = DevMode_Public(&pdevNew->devmode);
    const DEVMODEW *pOld = DevMode_Public(&pdevOld->devmode);
    const DevModePrivate *pNewPriv = &pdevNew->devmode.dmPrivate;
    const DevModePrivate *pOldPriv = &pdevOld->devmode.dmPrivate;
    return pNewPriv->pagesPerSheet != pOldPriv->pagesPerSheet || pNewPriv->nupBorder != pOldPriv->nupBorder ||
           pNewPriv->nupOrder != pOldPriv->nupOrder || pNew->dmCopies != pOld->dmCopies ||
           pNew->dmPaperSize != pOld->dmPaperSize || pNew->dmDefaultSource != pOld->dmDefaultSource ||
           pNew->dmCollate != pOld->dmCollate || pNewPriv->privateFlags != pOldPriv->privateFlags;
}

// The geometry a sheet's commands are recorded in: the band height and the
// size of the sheet (a change of resolution changes both).
static BOOL Page_SheetGeometryDiffers(const PDEV *pdevNew, const PDEV *pdevOld)
{
    return pdevNew->bandHeight != pdevOld->bandHeight ||
           pdevNew->sheetPaper.cxPrintable != pdevOld->sheetPaper.cxPrintable ||
           pdevNew->sheetPaper.cyPrintable != pdevOld->sheetPaper.cyPrintable;
}

// Ends a part-filled sheet before a reset changes the geometry its commands
// are recorded in: the pages on it print as they were drawn, and the next
// logical page begins a sheet of the new geometry. A sheet that cannot be
// printed fails the job.
static void Page_EndSheetForReset(PDEV *pdev)
{
    LONG lPlace = Page_PlaceInSheet(pdev);
    if (lPlace == 0)
        return;
    if (DLCMF_IsPageOpen(pdev)) {
        BOOL bSend = !(pdev->jobFlags & (JOBFLAG_UTILITY | JOBFLAG_PASSTHROUGH));
        pdev->pageOpen = 1;
        Text_DumpStatistics(pdev);
        LONG lResult = DLCMF_EndPage(pdev, bSend);
        pdev->pageOpen = 0;
        if (bSend && lResult <= 0)
            pdev->bandStore->dwFailure |= BANDSTORE_FAIL_SHEET;
    }
    pdev->logicalPageCount += (LONG)Page_PagesPerSheet(&pdev->devmode) - lPlace;
}

BOOL Page_CopyResetState(PDEV *pdevNew, PDEV *pdevOld)
{
    if (pdevOld == nullptr ||
        (pdevOld->orientation != DMORIENT_PORTRAIT && pdevOld->orientation != DMORIENT_LANDSCAPE))
        return FALSE;
    if (pdevOld->jobFlags & JOBFLAG_INDOC) {
        BOOL bEndJob = !(pdevNew->jobFlags & JOBFLAG_INDOC) && Page_JobSettingsDiffer(pdevNew, pdevOld);
        BOOL bNewGeometry = !bEndJob && Page_SheetGeometryDiffers(pdevNew, pdevOld);
        // A page in progress cannot go on in another geometry: the device
        // is not reset (the engine does not reset a device inside a page).
        if (bNewGeometry && pdevOld->pageOpen) {
            Trace("Page_CopyResetState: no change of resolution inside a page\n");
            return FALSE;
        }
        pdevOld->jobFlags |= JOBFLAG_RESET;
        if (bEndJob) {
            // The engine starts the document again on the new PDEV, which
            // opens the next job; when this one did not print whole, that
            // start is refused and the document fails.
            if (!Page_EndDoc(pdevOld, TRUE))
                pdevOld->jobFlags |= JOBFLAG_ENDFAILED;
        } else if (bNewGeometry)
            Page_EndSheetForReset(pdevOld);
    }
    BOOL bKeepJob = (pdevOld->jobFlags & JOBFLAG_INDOC) != 0;

    // The job state, the page resources and the drawing state move to the new
    // PDEV. The old one keeps none of it, so that nothing is closed or freed
    // twice when it goes; its magics stay for its own teardown.
    const size_t cbFrom = offsetof(PDEV, pageOpen);
    memcpy(reinterpret_cast<BYTE *>(pdevNew) + cbFrom, reinterpret_cast<const BYTE *>(pdevOld) + cbFrom,
           sizeof(PDEV) - cbFrom);
    memset(reinterpret_cast<BYTE *>(pdevOld) + cbFrom, 0, offsetof(PDEV, dwMagic2) - cbFrom);

    if (bKeepJob) {
        // The sheets go on counting in the job.
        pdevNew->sheetNumber = pdevOld->sheetNumber;
        AdjPageOrigin(pdevNew);
    }
    return TRUE;
}
