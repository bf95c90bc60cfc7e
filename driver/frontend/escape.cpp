// Escapes (DrvEscape, DrvDrawEscape) and the utility job: a job that begins
// with the utility marker in pass-through data sends each later pass-through
// block, the path of a ready-made printer file, to the printer unchanged as
// a test page; its drawn pages are never sent. Pass-through data in any other
// job is dropped and stops that job's pages from being sent.
#include "escape.h"

#include <cstring>

#include "bandstore.h"
#include "pageinfo.h"
#include "pdev.h"
#include "sorter_api.h"
#include "trace.h"

static_assert(sizeof(ESCAPE_TECHNOLOGY) == ESCAPE_TECHNOLOGY_SIZE, "technology name");
static_assert(sizeof(ESCAPE_UTILITY_MARKER) == ESCAPE_UTILITY_MARKER_SIZE + 1, "utility marker");

BOOL Escape_IsSupported(ULONG iEsc)
{
    switch (iEsc) {
    case ESCAPE_QUERYESCSUPPORT:
    case ESCAPE_SETCOPYCOUNT:
    case ESCAPE_PASSTHROUGH:
    case ESCAPE_GETTECHNOLOGY:
    case ESCAPE_GETDEVICEUNITS:
    case ESCAPE_RESERVED_MAX:
        return TRUE;
    default:
        return FALSE;
    }
}

// The first 16-bit word of an input; FALSE when the input is shorter.
static BOOL Escape_ReadWord(ULONG cjIn, const void *pvIn, WORD *pw)
{
    if (pvIn == nullptr || cjIn < sizeof(WORD))
        return FALSE;
    memcpy(pw, pvIn, sizeof(WORD));
    return TRUE;
}

static ULONG Escape_QuerySupport(ULONG cjIn, const void *pvIn)
{
    WORD wQuery;
    if (!Escape_ReadWord(cjIn, pvIn, &wQuery))
        return 0;
    if (wQuery == ESCAPE_SETCOPYCOUNT)
        return ESCAPE_MAX_COPIES;
    return Escape_IsSupported(wQuery);
}

// Reports the copy count the driver would make of n; the job's copies stay
// those of its DEVMODE.
static ULONG Escape_SetCopyCount(ULONG cjIn, const void *pvIn, ULONG cjOut, void *pvOut)
{
    DWORD dwCopies;
    if (pvIn == nullptr || cjIn < sizeof(DWORD))
        return 0xFFFFFFFF;
    memcpy(&dwCopies, pvIn, sizeof(DWORD));
    if (dwCopies < 1)
        dwCopies = 1;
    else if (dwCopies > ESCAPE_MAX_COPIES)
        dwCopies = ESCAPE_MAX_COPIES;
    if (pvOut != nullptr && cjOut >= sizeof(DWORD))
        memcpy(pvOut, &dwCopies, sizeof(DWORD));
    return 1;
}

// Sends the file that a pass-through block of a utility job names. The name
// is the block's data up to its first NUL; it must leave room for its NUL in
// the record's name area. 1 when the file went to the printer whole.
static ULONG Escape_SendTestPage(PDEV *pdev, const BYTE *pbData, ULONG cbData)
{
    BandStore *lpStore = pdev->bandStore;
    if (lpStore == nullptr || lpStore->lpSorterJob == nullptr) {
        Trace("DrvEscape: no job to send the test page with\n");
        return 0;
    }
    size_t cchName = strnlen(reinterpret_cast<const char *>(pbData), cbData);
    if (cchName >= TESTPAGE_NAME_SIZE) {
        Trace("DrvEscape: test page name of %lu bytes refused\n", (unsigned long)cchName);
        return 0;
    }
    TestPageRecord record;
    memset(&record, 0, sizeof(record));
    record.wSize = PAGEINFO_VERSION;
    record.dwRecordType = PAGEINFO_RECORD_TESTPAGE;
    memcpy(record.szFileName, pbData, cchName);
    record.dwDeviceHandle = pdev->hdev;
    return Sorter_ApiSendTestPage(lpStore->lpSorterJob, &record) ? 1 : 0;
}

// Pass-through data: the utility marker, a test page of a utility job, or
// data of an ordinary job, which is dropped. Only the bytes the input really
// holds are looked at, whatever its count says.
static ULONG Escape_PassThrough(PDEV *pdev, ULONG cjIn, const void *pvIn)
{
    WORD wCount;
    if (!Escape_ReadWord(cjIn, pvIn, &wCount))
        return 0;
    ULONG cbData = wCount;
    if (cbData > cjIn - ESCAPE_PASSTHROUGH_HEAD)
        cbData = cjIn - ESCAPE_PASSTHROUGH_HEAD;
    const BYTE *pbData = static_cast<const BYTE *>(pvIn) + ESCAPE_PASSTHROUGH_HEAD;

    if (cbData == ESCAPE_UTILITY_MARKER_SIZE && memcmp(pbData, ESCAPE_UTILITY_MARKER, cbData) == 0) {
        pdev->jobFlags |= JOBFLAG_UTILITY;
        return 0;
    }
    if (!(pdev->jobFlags & JOBFLAG_UTILITY)) {
        Trace("DrvEscape: %lu bytes of pass-through data dropped; the job's pages are not sent\n",
              (unsigned long)cbData);
        pdev->jobFlags |= JOBFLAG_PASSTHROUGH;
        return 0;
    }
    return Escape_SendTestPage(pdev, pbData, cbData);
}

static ULONG Escape_GetTechnology(ULONG cjOut, void *pvOut)
{
    if (pvOut == nullptr || cjOut <= ESCAPE_TECHNOLOGY_SIZE - 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    memcpy(pvOut, ESCAPE_TECHNOLOGY, ESCAPE_TECHNOLOGY_SIZE);
    return 1;
}

extern "C" DECLSPEC_EXPORT ULONG APIENTRY DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                                    PVOID pvOut)
{
    PDEV *pdev = PDEV_CheckedFromSurface(pso);
    if (pdev == nullptr)
        return 0;
    if (!Escape_IsSupported(iEsc))
        return 0;
    switch (iEsc) {
    case ESCAPE_QUERYESCSUPPORT:
        return Escape_QuerySupport(cjIn, pvIn);
    case ESCAPE_SETCOPYCOUNT:
        return Escape_SetCopyCount(cjIn, pvIn, cjOut, pvOut);
    case ESCAPE_PASSTHROUGH:
        return Escape_PassThrough(pdev, cjIn, pvIn);
    case ESCAPE_GETTECHNOLOGY:
        return Escape_GetTechnology(cjOut, pvOut);
    default:
        // GETDEVICEUNITS and the reserved escape: reported, not carried out.
        return 0;
    }
}

// Answers only the support query for the support query itself; the PDEV is
// not looked at.
extern "C" DECLSPEC_EXPORT ULONG APIENTRY DrvDrawEscape(SURFOBJ *pso, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl,
                                                        ULONG cjIn, PVOID pvIn)
{
    (void)pso;
    (void)pco;
    (void)prcl;
    WORD wQuery;
    if (iEsc != ESCAPE_QUERYESCSUPPORT || !Escape_ReadWord(cjIn, pvIn, &wQuery))
        return 0;
    return wQuery == ESCAPE_QUERYESCSUPPORT ? 1 : 0;
}
