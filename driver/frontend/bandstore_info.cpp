// The band store's descriptions of a job and of a sheet (JobInfo and
// PageInfo), the hand-over of a finished sheet to the sorter, and the overlay
// file of an overlay-recording job.
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "sorter_api.h"
#include "trace.h"

#define OVERLAY_DIRECTORY_TAG "Nelk"
#define DLCMF_COPY_PIECE 4096

// Paper code whose pages always come from the envelope feeder.
#define PAPERCODE_ENVELOPE DMPAPER_ENV_10
#define SOURCE_ENVELOPE 4
#define SOURCE_KEEP 7
#define MEDIA_ENVELOPE 11

void DLCMF_MakeJobInfo(JobInfo *lpJobInfo, PDEV *pdev)
{
    DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    DevModePrivate *pPriv = &pdev->devmode.dmPrivate;

    // Colour matching asked for by the system: the job and all its pages use
    // the colour library with the ICM intent.
    if (pPub->dmICMMethod == DMICMMETHOD_SYSTEM) {
        pPriv->colorMethod = 2;
        pPriv->renderIntent = pPriv->icmRenderIntent;
        pPriv->colorMode = 4;
    }

    memset(lpJobInfo, 0, sizeof(JobInfo));
    lpJobInfo->wSize = JOBINFO_VERSION;
    memcpy(lpJobInfo->szDeviceName, pPub->dmDeviceName, sizeof(lpJobInfo->szDeviceName));
    memcpy(lpJobInfo->szDocumentName, pdev->documentName, JOBINFO_DOCNAME_SIZE);
    lpJobInfo->wJobExtra = pPriv->jobExtra;
    lpJobInfo->wCollate =
        (pPub->dmCopies > 1 && ((pPriv->privateFlags & PRIVFLAG_COLLATE) || pPub->dmCollate != 0)) ? 1 : 0;
    lpJobInfo->wDuplex = (WORD)(pPub->dmDuplex - 1);
    lpJobInfo->wSecurityCode = pPriv->securityCode;
    lpJobInfo->wSecurityTime = pPriv->securityTime;
    lpJobInfo->dwPrinterHandle = pdev->hPrinter;
    lpJobInfo->wPagesPerSheet = pPriv->pagesPerSheet;
    lpJobInfo->wColorMethod = pPriv->colorMethod;
    lpJobInfo->wOverlayMode = pPriv->overlayMode;
    memcpy(lpJobInfo->szOverlayPath, pPriv->overlayPath, sizeof(lpJobInfo->szOverlayPath));
    lpJobInfo->wOverlayScope = pPriv->overlayScope;
    // jobOptions and the ten reserved bytes behind it, as they stand.
    static_assert(offsetof(DevModePrivate, reserved19C) + sizeof(WORD) - offsetof(DevModePrivate, jobOptions) == 14,
                  "job options block");
    memcpy(&lpJobInfo->dwJobOptions, &pPriv->jobOptions, 14);
    lpJobInfo->wCopies = (WORD)pPub->dmCopies;
    lpJobInfo->wHostUserName1Len = pPriv->hostUserName1Len;
    memcpy(lpJobInfo->abHostUserName1, pPriv->hostUserName1, sizeof(lpJobInfo->abHostUserName1));
    lpJobInfo->wHostUserName2Len = pPriv->hostUserName2Len;
    memcpy(lpJobInfo->abHostUserName2, pPriv->hostUserName2, sizeof(lpJobInfo->abHostUserName2));
    lpJobInfo->wMonoBrightnessSwitch = pPriv->monoBrightnessSwitch;
    lpJobInfo->wPrinterCollate = pPriv->printerCollate;
    lpJobInfo->wSecurityEnabled = pPriv->securityEnabled;
    lpJobInfo->dwDeviceHandle = pdev->hdev;
}

void DLCMF_MakePageInfo(PageInfo *lpPageInfo, const BandStore *lpStore, const PDEV *pdev)
{
    const DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    const DevModePrivate *pPriv = &pdev->devmode.dmPrivate;

    memset(lpPageInfo, 0, sizeof(PageInfo));
    lpPageInfo->wSize = PAGEINFO_VERSION;
    lpPageInfo->dwRecordType = PAGEINFO_RECORD_PAGE;
    lpPageInfo->wRenderMode = RENDERMODE_PRINTER;
    if (pPub->dmColor == DMCOLOR_MONOCHROME)
        lpPageInfo->wPageColor = PAGECOLOR_MONO;
    else if (pPub->dmColor == DMCOLOR_COLOR && lpStore->dwGreyOnly)
        lpPageInfo->wPageColor = PAGECOLOR_GREY;
    else
        lpPageInfo->wPageColor = PAGECOLOR_COLOR;
    lpPageInfo->wColorMethod = pPriv->colorMethod;
    lpPageInfo->wRenderIntent = pPriv->renderIntent;
    lpPageInfo->wColorMode = pPriv->colorMode;
    lpPageInfo->wIcmRenderIntent = pPriv->icmRenderIntent;
    lpPageInfo->wBrightness = pPriv->brightness;
    lpPageInfo->wContrast = pPriv->contrast;
    lpPageInfo->wVividness = pPriv->vividness;
    lpPageInfo->wRedGain = pPriv->redGain;
    lpPageInfo->wGreenGain = pPriv->greenGain;
    lpPageInfo->wBlueGain = pPriv->blueGain;
    lpPageInfo->wMonoBrightness = pPriv->monoBrightness;
    lpPageInfo->wDitherClass = pPub->dmDitherType == DMDITHER_FINE ? 5 : 4;
    lpPageInfo->wHalftoneType = lpPageInfo->wDitherClass;

    WORD wPaperCode = (WORD)pdev->sheetPaper.nSentPaperCode;
    BYTE bMedia = (BYTE)pPub->dmMediaType;
    lpPageInfo->wPaperCode = wPaperCode;
    lpPageInfo->wPageWidth = (WORD)pdev->sheetPaper.cxPrintable;
    lpPageInfo->wPageHeight = (WORD)pdev->sheetPaper.cyPrintable;
    BOOL bFeederMedia = bMedia == 13 || bMedia == 14 || bMedia == 15 || bMedia == 16 || bMedia == 21;
    if (wPaperCode == PAPERCODE_ENVELOPE || (bFeederMedia && pPub->dmDefaultSource != SOURCE_KEEP))
        lpPageInfo->wSource = SOURCE_ENVELOPE;
    else
        lpPageInfo->wSource = (WORD)pPub->dmDefaultSource;
    lpPageInfo->wOrientation = (WORD)pPub->dmOrientation;
    lpPageInfo->wXResolution = (WORD)(pPub->dmPrintQuality / 10);
    lpPageInfo->wYResolution = (WORD)(pPub->dmYResolution / 10);
    lpPageInfo->wMediaType = wPaperCode == PAPERCODE_ENVELOPE ? MEDIA_ENVELOPE : bMedia;

    static const int aiSlot[BANDFILE_COUNT] = {PAGEFILE_CMD, PAGEFILE_OBJ, PAGEFILE_BBT, PAGEFILE_GRA, PAGEFILE_FNT};
    for (int i = 0; i < BANDFILE_COUNT; i++)
        memcpy(lpPageInfo->aszPagePath[aiSlot[i]], lpStore->aszPagePath[i], PAGEFILE_PATH_SIZE);

    lpPageInfo->wFace = (WORD)pPriv->face;
    if (pPriv->mirror == 0)
        lpPageInfo->wMirror = 0;
    else
        lpPageInfo->wMirror = pdev->rotateFlag ? 2 : 1;
    lpPageInfo->dwGraphicsIntent = pPriv->graphicsIntent;
    lpPageInfo->dwDeviceHandle = pdev->hdev;
}

LONG DLCMF_AppendFile(PDEV *pdev, HFILE hFrom, HFILE hTo)
{
    (void)pdev;
    BYTE abPiece[DLCMF_COPY_PIECE];
    LONG lSize = _llseek(hFrom, 0, FILE_END);
    if (lSize < 0 || _llseek(hFrom, 0, FILE_BEGIN) != 0)
        return -1;
    LONG lDone = 0;
    while (lDone < lSize) {
        LONG lPiece = lSize - lDone < DLCMF_COPY_PIECE ? lSize - lDone : DLCMF_COPY_PIECE;
        if (_hread(hFrom, abPiece, lPiece) != lPiece || _hwrite(hTo, (LPCSTR)abPiece, lPiece) != lPiece) {
            Trace("DLCMF_AppendFile: copy stopped after %ld of %ld bytes\n", (long)lDone, (long)lSize);
            return -1;
        }
        lDone += lPiece;
    }
    return lSize;
}

void DLCMF_FailOverlay(BandStore *lpStore)
{
    DLCMF_DropOverlay(lpStore);
    lpStore->dwFailure |= BANDSTORE_FAIL_OVERLAY;
}

// Appends the sheet (directory, PageInfo, the five files whole) to the overlay.
static LONG DLCMF_RecordOverlayPage(PDEV *pdev, BandStore *lpStore, const PageInfo *lpPageInfo)
{
    // Segment order in the overlay file: cmd, obj, bbt, fnt, gra.
    static const int aiOrder[BANDFILE_COUNT] = {BANDFILE_CMD, BANDFILE_OBJ, BANDFILE_BBT, BANDFILE_FNT, BANDFILE_GRA};
    HFILE ahFile[BANDFILE_COUNT] = {};
    LONG alSize[BANDFILE_COUNT] = {};
    BOOL bOk = lpStore->hOverlayFile != 0;

    for (int i = 0; i < BANDFILE_COUNT && bOk; i++) {
        HFILE hFile = _lopen(lpStore->aszPagePath[aiOrder[i]], OF_READ);
        if (hFile == HFILE_ERROR) {
            bOk = FALSE;
            break;
        }
        ahFile[i] = hFile;
        alSize[i] = _llseek(hFile, 0, FILE_END);
        bOk = alSize[i] >= 0;
    }

    if (bOk) {
        OverlayDirectory dir;
        unsigned long long aullAt[BANDFILE_COUNT + 1];
        aullAt[0] = (unsigned long long)lpStore->dwOverlayPos + sizeof(OverlayDirectory) + sizeof(PageInfo);
        for (int i = 0; i < BANDFILE_COUNT; i++)
            aullAt[i + 1] = aullAt[i] + (unsigned long long)alSize[i];
        bOk = aullAt[BANDFILE_COUNT] <= 0x7FFFFFFFull;
        dir.wSize = OVERLAY_DIRECTORY_VERSION;
        dir.dwPageInfo = lpStore->dwOverlayPos + sizeof(OverlayDirectory);
        dir.dwCmd = (DWORD)aullAt[0];
        dir.dwObj = (DWORD)aullAt[1];
        dir.dwBbt = (DWORD)aullAt[2];
        dir.dwFnt = (DWORD)aullAt[3];
        dir.dwGra = (DWORD)aullAt[4];
        dir.dwEnd = (DWORD)aullAt[5];
        memcpy(dir.achTag, OVERLAY_DIRECTORY_TAG, sizeof(dir.achTag));

        HFILE hOverlay = lpStore->hOverlayFile;
        bOk = bOk && _llseek(hOverlay, (LONG)lpStore->dwOverlayPos, FILE_BEGIN) == (LONG)lpStore->dwOverlayPos &&
              _hwrite(hOverlay, (LPCSTR)&dir, sizeof(dir)) == (LONG)sizeof(dir) &&
              _hwrite(hOverlay, (LPCSTR)lpPageInfo, sizeof(PageInfo)) == (LONG)sizeof(PageInfo);
        for (int i = 0; i < BANDFILE_COUNT && bOk; i++)
            bOk = DLCMF_AppendFile(pdev, ahFile[i], hOverlay) == alSize[i];
        if (bOk)
            lpStore->dwOverlayPos = dir.dwEnd;
    }

    for (int i = 0; i < BANDFILE_COUNT; i++)
        if (ahFile[i] != 0)
            _lclose(ahFile[i]);
    if (!bOk) {
        Trace("DLCMF: Could not record the overlay page into '%s'\n", lpStore->szOverlayPath);
        DLCMF_FailOverlay(lpStore);
        return DLCMF_ERR_WRITE;
    }
    return DLCMF_OK;
}

LONG DLCMF_HandOver(PDEV *pdev, const PageInfo *lpPageInfo, BOOL bSend, LONG lWritten)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == NULL)
        return DLCMF_ERR_STATE;
    // The files must be closed (written) before they change hands.
    if (lpStore->bPageOpen)
        return DLCMF_ERR_STATE;

    // Only a sheet whose files were written whole, in a job that has not
    // failed, is printed or recorded.
    LONG lResult = lWritten;
    if (lpStore->bRecordOverlay) {
        // Only the job's first sheet goes into the overlay.
        if (lpStore->dwSheetCount == 1 && !(lpStore->dwFailure & BANDSTORE_FAIL_OVERLAY)) {
            if (lResult == DLCMF_OK)
                lResult = DLCMF_RecordOverlayPage(pdev, lpStore, lpPageInfo);
            else
                DLCMF_FailOverlay(lpStore);
        }
        DLCMF_DeletePageFiles(lpStore);
        return lResult;
    }
    if (lResult != DLCMF_OK || !bSend) {
        DLCMF_DeletePageFiles(lpStore);
        return lResult;
    }
    // From here on the five files belong to the sorter, which deletes them.
    LONG lOutput = Sorter_ApiOutputPage(lpStore->lpSorterJob, lpPageInfo) ? 1 : 0;
    for (int i = 0; i < BANDFILE_COUNT; i++) {
        TempRecord_Forget(&lpStore->tempRecord, lpStore->aszPagePath[i]);
        lpStore->aszPagePath[i][0] = '\0';
    }
    if (lOutput == 0) {
        // A sheet the printer did not get whole: the job has failed.
        lpStore->dwFailure |= BANDSTORE_FAIL_SHEET;
        return DLCMF_ERR_FAILED;
    }
    return lOutput;
}
