// The job stream: PJL job header and trailer around the page language's job,
// page header and page trailer records. Everything goes through the output
// buffer, whose modes this code drives.
#include <cstdio>
#include <cstring>

#include "sorter.h"
#include "trace.h"

#define PJL_UEL "\x1B%-12345X@PJL\r\n"
#define PJL_UEL2 "\x1B%-12345X\r\n"
#define PJL_HOSTNAME_MAX 128

static void JobStream_Text(SorterContext *lpCtx, LPCSTR pszText)
{
    Out_Write(lpCtx, pszText, (DWORD)strlen(pszText), OUT_RECORD_MORE);
}

static void JobStream_Record(SorterContext *lpCtx, const BYTE *pbRecord, DWORD dwLength)
{
    Out_Write(lpCtx, pbRecord, dwLength, OUT_RECORD_END);
}

// The document name between double quotes and a line end; bytes below 0x20
// and double quotes in the name become blanks. Returns the line's length.
static int JobStream_NameLine(const SorterContext *lpCtx, char *pszLine, size_t cbLine)
{
    char szName[sizeof(lpCtx->job.szDocumentName) + 1];
    size_t cch = 0;
    while (cch < sizeof(lpCtx->job.szDocumentName) && lpCtx->job.szDocumentName[cch] != '\0') {
        unsigned char ch = (unsigned char)lpCtx->job.szDocumentName[cch];
        szName[cch] = (ch < 0x20 || ch == '"') ? ' ' : (char)ch;
        cch++;
    }
    szName[cch] = '\0';
    return snprintf(pszLine, cbLine, "\"%s\"\r\n", szName);
}

DWORD JobStream_Start(SorterContext *lpCtx)
{
    DWORD dwOutput = Spool_Begin(lpCtx);
    if (dwOutput == 0)
        return 0;
    Out_Control(lpCtx, OUT_MODE_START);
    if (lpCtx->lpOut == NULL) {
        Trace("JobStream_Start: Could not allocate the output buffer\n");
        return 0;
    }
    lpCtx->dwOutputHandle = dwOutput;
    return dwOutput;
}

static void JobStream_HostUserName(SorterContext *lpCtx, BYTE bCode, WORD wLength, const BYTE *pbName)
{
    // The stored length is clamped to the 128-byte name field.
    WORD wSend = wLength > PJL_HOSTNAME_MAX ? PJL_HOSTNAME_MAX : wLength;
    BYTE abHead[3] = {bCode, (BYTE)(wSend & 0xFF), (BYTE)(wSend >> 8)};
    Out_Write(lpCtx, abHead, sizeof(abHead), OUT_RECORD_MORE);
    Out_Write(lpCtx, pbName, wSend, OUT_RECORD_END);
}

BOOL JobStream_WriteJobHeader(SorterContext *lpCtx)
{
    char szLine[256];
    char szName[160];
    const JobInfo *lpJob = &lpCtx->job;
    DWORD dwSw = lpCtx->dwSwitches;

    int cchName = JobStream_NameLine(lpCtx, szName, sizeof(szName));
    JobStream_Text(lpCtx, PJL_UEL);
    snprintf(szLine, sizeof(szLine), "@PJL COMMENT HEADER %d DLC0091 \r\n", cchName + 186);
    JobStream_Text(lpCtx, szLine);
    if (!(dwSw & SW_REMOVEPJL))
        JobStream_Text(lpCtx, "@PJL JOB END = 00000\r\n");
    if (lpJob->wSecurityEnabled != 0 && (dwSw & SW_SECURITY)) {
        snprintf(szLine, sizeof(szLine), "@PJL SET SECURITYTIME = %d\r\n", (int)(SHORT)lpJob->wSecurityTime);
        JobStream_Text(lpCtx, szLine);
        snprintf(szLine, sizeof(szLine), "@PJL SET SECURITYCODE = %d\r\n", (int)(SHORT)lpJob->wSecurityCode);
        JobStream_Text(lpCtx, szLine);
    }
    if (dwSw & SW_HWCOLLATE) {
        JobStream_Text(lpCtx, "@PJL SET COLLATE = ");
        JobStream_Text(lpCtx, (lpJob->wCollate != 0 && lpJob->wPrinterCollate == 1) ? "ON \r\n" : "OFF \r\n");
    }
    JobStream_Text(lpCtx, "@PJL JOB NAME = ");
    JobStream_Text(lpCtx, szName);
    if (!(dwSw & SW_REMOVEPJL))
        JobStream_Text(lpCtx, PJL_UEL);
    JobStream_Text(lpCtx, "@PJL ENTER LANGUAGE = VEZA\r\n");
    static const BYTE abJobStart[] = {0x12, 0x00};
    JobStream_Record(lpCtx, abJobStart, sizeof(abJobStart));

    Out_Control(lpCtx, OUT_MODE_JOBRECORDS);

    static const BYTE abJobSetup[] = {0x13, 0x00, 0x00};
    JobStream_Record(lpCtx, abJobSetup, sizeof(abJobSetup));
    if (dwSw & SW_HOSTUSERNAME) {
        JobStream_HostUserName(lpCtx, 0x25, lpJob->wHostUserName1Len, lpJob->abHostUserName1);
        JobStream_HostUserName(lpCtx, 0x26, lpJob->wHostUserName2Len, lpJob->abHostUserName2);
    }
    if (dwSw & SW_DUPLEX) {
        BYTE abDuplex[2] = {0x1A, (BYTE)(lpJob->wDuplex & 0xFF)};
        JobStream_Record(lpCtx, abDuplex, sizeof(abDuplex));
    }
    return TRUE;
}

BOOL JobStream_WritePageHeader(SorterContext *lpCtx)
{
    const PageInfo *lpPage = &lpCtx->page;
    DWORD dwSw = lpCtx->dwSwitches;

    if (!(lpCtx->dwState & SORTER_STATE_HEADER)) {
        JobStream_WriteJobHeader(lpCtx);
        lpCtx->dwState |= SORTER_STATE_HEADER;
    }
    lpCtx->dwState |= SORTER_STATE_PAGEBEGUN;
    Out_Control(lpCtx, OUT_MODE_PAGE);

    static const BYTE abPageStart[] = {0x19, 0x00};
    JobStream_Record(lpCtx, abPageStart, sizeof(abPageStart));
    if (dwSw & SW_MIRROR) {
        BYTE abMirror[2] = {0x21, (BYTE)(lpPage->wMirror & 0xFF)};
        JobStream_Record(lpCtx, abMirror, sizeof(abMirror));
    }
    if (dwSw & SW_FACE) {
        BYTE abFace[2] = {0x22, (BYTE)(lpPage->wFace & 0xFF)};
        JobStream_Record(lpCtx, abFace, sizeof(abFace));
    }
    BYTE abPaper[7] = {0x14,
                       (BYTE)(lpPage->wPaperCode & 0xFF),
                       (BYTE)(lpPage->wMediaType & 0xFF),
                       (BYTE)(lpPage->wXResolution & 0xFF),
                       (BYTE)(lpPage->wYResolution & 0xFF),
                       (BYTE)(lpPage->wSource & 0xFF),
                       0x00};
    JobStream_Record(lpCtx, abPaper, sizeof(abPaper));
    BYTE abOrientation[2] = {0x16, (BYTE)(lpPage->wOrientation == 1 ? 0 : 1)};
    JobStream_Record(lpCtx, abOrientation, sizeof(abOrientation));

    BYTE bColor = 0x01;
    if (lpPage->wPageColor == PAGECOLOR_COLOR)
        bColor = lpPage->wColorMode == 3 ? 0x0E : 0x0F;
    if (lpPage->wRenderMode == RENDERMODE_HOST2BIT)
        bColor += 0x40;
    BYTE abColor[2] = {0x3B, bColor};
    JobStream_Record(lpCtx, abColor, sizeof(abColor));

    static const BYTE abPlanes[] = {0x31, 0x00, 0xFF, 0x32, 0x00};
    JobStream_Record(lpCtx, abPlanes, sizeof(abPlanes));
    return TRUE;
}

BOOL JobStream_WritePageTrailer(SorterContext *lpCtx)
{
    static const BYTE abPageClose[] = {0x05, 0x00, 0x00, 0x03};
    static const BYTE abPageEject[] = {0x33, 0x03};
    JobStream_Record(lpCtx, abPageClose, sizeof(abPageClose));
    JobStream_Record(lpCtx, abPageEject, sizeof(abPageEject));

    WORD wCopies = Sorter_PageCopies(lpCtx);
    BYTE abCopies[11] = {0x17, (BYTE)(wCopies & 0xFF), (BYTE)(wCopies >> 8), 0x1B, 'P', 'a', 'g', 'e', 'E', 'n', 'd'};
    JobStream_Record(lpCtx, abCopies, (lpCtx->dwSwitches & SW_PAGEEND) ? 11 : 3);

    Out_Control(lpCtx, OUT_MODE_PAGEEND);
    Out_Control(lpCtx, OUT_MODE_PAGEEND);
    Spool_Write(lpCtx, NULL, 0, SPOOL_MODE_THROUGH);
    return TRUE;
}

BOOL JobStream_WriteJobTrailer(SorterContext *lpCtx)
{
    char szName[160];
    if (!(lpCtx->dwState & SORTER_STATE_PAGEBEGUN))
        return TRUE;

    Out_Control(lpCtx, OUT_MODE_TRAILER);
    static const BYTE abJobEnd[] = {0x12, 0x00};
    Out_Write(lpCtx, abJobEnd, sizeof(abJobEnd), OUT_RECORD_MORE);
    if (!(lpCtx->dwSwitches & SW_REMOVEPJL))
        JobStream_Text(lpCtx, PJL_UEL2);
    JobStream_Text(lpCtx, PJL_UEL);
    JobStream_Text(lpCtx, "@PJL EOJ NAME = ");
    JobStream_NameLine(lpCtx, szName, sizeof(szName));
    JobStream_Text(lpCtx, szName);
    JobStream_Text(lpCtx, PJL_UEL2);
    Out_Control(lpCtx, OUT_MODE_END);
    return TRUE;
}
