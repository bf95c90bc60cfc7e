// Sorter job and page control: the entry layer, opening and closing a job,
// the software-collate capture and its replay, and the output sequence of a
// page.
#include <cstring>

#include "ini.h"
#include "sorter.h"
#include "trace.h"
#include "util.h"

// ---- entry layer -------------------------------------------------------------------------

SorterContext *Sorter_ApiOpenJob(const JobInfo *lpJobInfo)
{
    SorterContext *lpCtx = NULL;
    if (!Sorter_OpenJob(&lpCtx, lpJobInfo))
        return NULL;
    return lpCtx;
}

BOOL Sorter_ApiOutputPage(SorterContext *lpJob, const PageInfo *lpPageInfo)
{
    return Sorter_OutputPage(lpJob, lpPageInfo);
}

BOOL Sorter_ApiSendTestPage(SorterContext *lpJob, const TestPageRecord *lpRecord)
{
    if (lpJob == NULL || lpRecord == NULL || lpRecord->wSize != PAGEINFO_VERSION ||
        !(lpRecord->dwRecordType & PAGEINFO_RECORD_TESTPAGE))
        return FALSE;
    // A job that has failed sends nothing more.
    if (lpJob->dwFailure != 0)
        return FALSE;
    return Sorter_SendTestPage(lpJob, lpRecord);
}

BOOL Sorter_ApiCloseJob(SorterContext *lpJob)
{
    return Sorter_CloseJob(lpJob);
}

BOOL Sorter_ApiAbandonJob(SorterContext *lpJob)
{
    return Sorter_AbandonJob(lpJob);
}

// ---- small helpers ---------------------------------------------------------------------------

BOOL Sorter_OverlayActive(const SorterContext *lpCtx)
{
    return lpCtx->job.wOverlayMode != 0;
}

WORD Sorter_PageBandCount(const PageInfo *lpPageInfo)
{
    WORD wBandHeight = lpPageInfo->wXResolution == BAND_XRES_1200 ? BAND_HEIGHT_1200 : BAND_HEIGHT_600;
    return (WORD)(lpPageInfo->wPageHeight / wBandHeight + 1);
}

// Software collation repeats the whole job, so each copy's pages carry 1. A
// job that asks for collation with HWCOLLATE off is collated in software
// whatever printerCollate says: a trailer with the job's copies on top of the
// replay would print every page copies x copies times.
WORD Sorter_PageCopies(const SorterContext *lpCtx)
{
    if (lpCtx->job.wCollate != 0 && !(lpCtx->dwSwitches & SW_HWCOLLATE))
        return 1;
    return lpCtx->job.wCopies;
}

void Sorter_DeleteFile(SorterContext *lpCtx, LPCSTR pszPath)
{
    TempRecord_DeleteFile(&lpCtx->tempRecord, pszPath);
}

void Sorter_CloseCapture(SorterContext *lpCtx)
{
    if (lpCtx->hCaptureFile != 0) {
        _lclose(lpCtx->hCaptureFile);
        lpCtx->hCaptureFile = 0;
    }
    Sorter_DeleteFile(lpCtx, lpCtx->szCapturePath);
    lpCtx->szCapturePath[0] = '\0';
    lpCtx->dwState &= ~SORTER_STATE_CAPTURE;
}

// ---- opening a job ----------------------------------------------------------------------------

void Sorter_InitContext(SorterContext *lpCtx, const JobInfo *lpJobInfo)
{
    memset(lpCtx, 0, sizeof(*lpCtx));
    memcpy(&lpCtx->job, lpJobInfo, sizeof(JobInfo));
}

BOOL Sorter_ReadIniFlags(LPCSTR pszPath, SorterContext *lpCtx)
{
    static const struct {
        LPCSTR pszKey;
        DWORD dwBit;
    } aSwitches[] = {
        {"BANDWEIGHT", SW_BANDWEIGHT}, {"SYNCRONIZE", SW_SYNCRONIZE},     {"PAGEEND", SW_PAGEEND},
        {"DUPLEX", SW_DUPLEX},         {"FACE", SW_FACE},                 {"MIRROR", SW_MIRROR},
        {"SECURITY", SW_SECURITY},     {"HWCOLLATE", SW_HWCOLLATE},       {"REMOVEPJL", SW_REMOVEPJL},
        {"HOSTUSERNAME", SW_HOSTUSERNAME}, {"COLORMATCHING", SW_COLORMATCHING},
    };
    BOOL bNoMemory = FALSE;
    IniReader *lpIni = INI_Begin(pszPath, &bNoMemory);
    for (size_t i = 0; i < sizeof(aSwitches) / sizeof(aSwitches[0]); i++) {
        if (INI_GetInt(lpIni, SORTER_SECTION_NEWFUNCTION, aSwitches[i].pszKey, 0) != 0)
            lpCtx->dwSwitches |= aSwitches[i].dwBit;
    }
    if (INI_GetInt(lpIni, SORTER_SECTION_DEBUG, "DEBUGNULLJOB", 0) != 0)
        lpCtx->job.dwJobOptions |= JOBINFO_OPTION_NULLJOB;
    INI_End(lpIni);
    return !bNoMemory;
}

// Creates the capture file of a software-collated job. FALSE when it cannot
// be made: the job then cannot give the collated copies it asks for (left
// to the printer they would come out uncollated), and it does not start.
static BOOL Sorter_StartCapture(SorterContext *lpCtx)
{
    if (DLCMF_GetTempFileName(&lpCtx->tempRecord, COLLATE_PREFIX, lpCtx->szCapturePath) != NULL) {
        HFILE hFile = _lcreat(lpCtx->szCapturePath, 0);
        if (hFile == HFILE_ERROR) {
            Trace("Sorter: Could not create collate file '%s'\n", lpCtx->szCapturePath);
        } else {
            lpCtx->hCaptureFile = hFile;
            if (_hwrite(hFile, COLLATE_TITLE, COLLATE_TITLE_SIZE) == COLLATE_TITLE_SIZE) {
                lpCtx->dwState |= SORTER_STATE_CAPTURE;
                return TRUE;
            }
        }
    }
    Sorter_CloseCapture(lpCtx);
    return FALSE;
}

// Releases a context that never got its output path.
static void Sorter_FreeContext(SorterContext *lpCtx)
{
    Sorter_ReleaseColor(lpCtx);
    Out_FreeBuffer(lpCtx);
    TempRecord_End(&lpCtx->tempRecord);
    LocalFree(lpCtx);
}

DWORD Sorter_OpenJob(SorterContext **plpCtx, const JobInfo *lpJobInfo)
{
    char szPath[PAGEFILE_PATH_SIZE];

    *plpCtx = NULL;
    if (lpJobInfo == NULL)
        return 0;
    if (lpJobInfo->wSize != JOBINFO_VERSION) {
        Trace("_________Sorter:Version inconsistent in lpJobInfo %X != %X(OK)_________\n", lpJobInfo->wSize,
              JOBINFO_VERSION);
        return 0;
    }

    SorterContext *lpCtx = (SorterContext *)LocalAlloc(LPTR, sizeof(SorterContext));
    if (lpCtx == NULL) {
        Trace("Sorter_OpenJob: Could not allocate memory _%ld_\n", (long)sizeof(SorterContext));
        return 0;
    }
    Sorter_InitContext(lpCtx, lpJobInfo);

    Util_GetDriverFilePath(szPath, sizeof(szPath), SORTER_INI_FILE);
    if (!Sorter_ReadIniFlags(szPath, lpCtx)) {
        // Switches that cannot be known would print another stream.
        LocalFree(lpCtx);
        return 0;
    }

    if (lpCtx->job.wColorMethod == 2 && !Sorter_LoadColorLibrary(lpCtx)) {
        Sorter_FreeContext(lpCtx);
        return 0;
    }

    DWORD dwOutput = JobStream_Start(lpCtx);
    if (dwOutput == 0) {
        Sorter_FreeContext(lpCtx);
        return 0;
    }

    if (lpCtx->job.wCollate != 0 && !(lpCtx->dwSwitches & SW_HWCOLLATE) && !Sorter_StartCapture(lpCtx)) {
        Sorter_AbandonJob(lpCtx);
        return 0;
    }

    if (lpCtx->job.wOverlayMode != 0) {
        if (!Overlay_Open(lpCtx, lpCtx->job.szOverlayPath)) {
            Sorter_CloseJob(lpCtx);
            return 0;
        }
    }

    *plpCtx = lpCtx;
    return dwOutput;
}

// ---- a page ---------------------------------------------------------------------------------

BOOL Sorter_StartPage(SorterContext *lpCtx, const PageInfo *lpPageInfo)
{
    if (lpPageInfo->wSize != PAGEINFO_VERSION) {
        Trace("_________Sorter:Version inconsistent in lpPageInfo %X != %X(OK)_________\n", lpPageInfo->wSize,
              PAGEINFO_VERSION);
        return FALSE;
    }
    if (!Sorter_OpenPageFiles(lpCtx, lpPageInfo))
        return FALSE;

    memcpy(&lpCtx->page, lpPageInfo, sizeof(PageInfo));
    lpCtx->bOverlayPass = 0;
    lpCtx->wBandNumber = 0;
    lpCtx->wPageBands = Sorter_PageBandCount(&lpCtx->page);

    if (Sorter_OverlayActive(lpCtx))
        Overlay_SettingCheck(lpCtx);
    if (!Sorter_OverlayActive(lpCtx) && lpCtx->page.wPageColor == PAGECOLOR_GREY)
        lpCtx->page.wPageColor = PAGECOLOR_MONO;

    const BYTE *lpKey = (const BYTE *)&lpCtx->page + PAGEINFO_COLORKEY_OFFSET;
    if (!(lpCtx->dwState & SORTER_STATE_COLORKEY) || memcmp(lpKey, lpCtx->abColorKey, PAGEINFO_COLORKEY_SIZE) != 0) {
        if (!Sorter_SetupPageColor(lpCtx, &lpCtx->page)) {
            Sorter_ClosePageFiles(lpCtx);
            return FALSE;
        }
        memcpy(lpCtx->abColorKey, lpKey, PAGEINFO_COLORKEY_SIZE);
        lpCtx->dwState |= SORTER_STATE_COLORKEY;
    }
    Trace("SORTER: CMS:%s, Photo enhance:%s\n", lpCtx->page.wColorMethod == 2 ? "ON" : "OFF", "OFF");
    return TRUE;
}

BOOL Sorter_OutputPage(SorterContext *lpCtx, const PageInfo *lpPageInfo)
{
    if (lpCtx == NULL || lpPageInfo == NULL)
        return FALSE;
    if (lpPageInfo->wSize != PAGEINFO_VERSION) {
        Trace("_________Sorter:Version inconsistent in lpJobInfo %X != %X(OK)_________\n", lpPageInfo->wSize,
              PAGEINFO_VERSION);
        return FALSE;
    }
    if (lpPageInfo->dwRecordType & PAGEINFO_RECORD_TESTPAGE) {
        Sorter_SendTestPage(lpCtx, (const TestPageRecord *)lpPageInfo);
        return FALSE;
    }

    // Once the job's output has failed nothing more is written for it. After
    // a page that failed the job goes on, and its close reports the failure.
    if (lpCtx->dwFailure & SORTER_FAIL_SPOOL) {
        Sorter_DeletePageFiles(lpCtx, lpPageInfo);
        return FALSE;
    }
    const DWORD dwFailedBefore = lpCtx->dwFailure;

    lpCtx->dwState |= SORTER_STATE_PAGEOUTPUT;
    if (!Sorter_StartPage(lpCtx, lpPageInfo)) {
        lpCtx->dwFailure |= SORTER_FAIL_PAGE;
        Sorter_DeletePageFiles(lpCtx, lpPageInfo);
        return FALSE;
    }

    // A command file whose band table does not describe the page holds no
    // page that can be replayed as the PageInfo gives it (its bands have
    // another height or number): the page fails, and nothing of it is sent.
    if (!Sorter_PageBandTableFits(lpCtx)) {
        lpCtx->dwFailure |= SORTER_FAIL_PAGE;
        Sorter_DeletePageFiles(lpCtx, &lpCtx->page);
        return FALSE;
    }

    JobStream_WritePageHeader(lpCtx);
    // Also moves the command files past their band tables; a page whose
    // replay cannot be completed is not printed.
    if (Sorter_SendBandWeights(lpCtx, (lpCtx->dwSwitches & SW_BANDWEIGHT) != 0)) {
        LONG lDone = 1;
        switch (lpCtx->page.wRenderMode) {
        case RENDERMODE_PRINTER:
            lDone = Sorter_ReplayPage(lpCtx);
            break;
        case RENDERMODE_HOST2BIT:
            lDone = HostBand_RenderPage(lpCtx, TRUE);
            break;
        case RENDERMODE_HOST1BIT:
            lDone = HostBand_RenderPage(lpCtx, FALSE);
            break;
        default:
            break;
        }
        if (!lDone)
            lpCtx->dwFailure |= SORTER_FAIL_PAGE;
    } else {
        lpCtx->dwFailure |= SORTER_FAIL_PAGE;
    }
    JobStream_WritePageTrailer(lpCtx);

    if (Sorter_OverlayActive(lpCtx) && lpCtx->job.wOverlayScope == 1)
        Overlay_Close(lpCtx);

    Sorter_DeletePageFiles(lpCtx, &lpCtx->page);
    // The page went out whole when nothing failed on its way.
    return (lpCtx->dwFailure & ~dwFailedBefore) == 0;
}

// ---- closing a job -----------------------------------------------------------------------------

// Sends the captured job once more through the spool writer, bypassing the
// output buffer.
static void Sorter_ReplayCapture(SorterContext *lpCtx)
{
    if (_llseek(lpCtx->hCaptureFile, COLLATE_TITLE_SIZE, FILE_BEGIN) != COLLATE_TITLE_SIZE) {
        lpCtx->dwFailure |= SORTER_FAIL_CAPTURE;
        return;
    }
    for (;;) {
        LONG lRead = _hread(lpCtx->hCaptureFile, lpCtx->abIoBuffer, SORTER_IOBUFFER_SIZE);
        if (lRead < 0)
            lpCtx->dwFailure |= SORTER_FAIL_CAPTURE;
        if (lRead <= 0)
            break;
        Spool_Write(lpCtx, lpCtx->abIoBuffer, (DWORD)lRead, SPOOL_MODE_THROUGH);
    }
}

// Releases what the job holds (capture file, buffers, colour objects,
// overlay, page files) and the context itself.
static BOOL Sorter_ReleaseJob(SorterContext *lpCtx)
{
    // Also removes a capture that was given up during the job.
    Sorter_CloseCapture(lpCtx);
    Out_FreeBuffer(lpCtx);
    HostBand_FreeBuffers(lpCtx);
    Sorter_FreeReaders(lpCtx);
    Sorter_ReleaseColor(lpCtx);
    if (Sorter_OverlayActive(lpCtx))
        Overlay_Close(lpCtx);
    Sorter_ClosePageFiles(lpCtx);
    TempRecord_End(&lpCtx->tempRecord);

    BOOL bResult = lpCtx->dwFailure == 0;
    LocalFree(lpCtx);
    return bResult;
}

BOOL Sorter_AbandonJob(SorterContext *lpCtx)
{
    if (lpCtx == NULL)
        return FALSE;
    Trace("Sorter_AbandonJob: the job ends without its trailer and copies\n");
    // Bytes still held back are not sent either.
    lpCtx->spool.wHeld = 0;
    Sorter_ReleaseJob(lpCtx);
    return TRUE;
}

BOOL Sorter_CloseJob(SorterContext *lpCtx)
{
    if (lpCtx == NULL)
        return FALSE;

    if (lpCtx->dwState & SORTER_STATE_PAGEOUTPUT)
        JobStream_WriteJobTrailer(lpCtx);
    else if (lpCtx->job.dwJobOptions & JOBINFO_OPTION_NULLJOB)
        Trace("Sorter_CloseJob: DEBUGNULLJOB, no page was output\n");

    if (lpCtx->dwState & SORTER_STATE_CAPTURE) {
        if ((lpCtx->dwState & SORTER_STATE_PAGEOUTPUT) && lpCtx->dwFailure == 0) {
            for (int i = 1; i < (int)lpCtx->job.wCopies && lpCtx->dwFailure == 0; i++)
                Sorter_ReplayCapture(lpCtx);
        }
    }
    Spool_Flush(lpCtx);
    return Sorter_ReleaseJob(lpCtx);
}
