// The output path of a job: the output buffer that collects records and
// flushes them in blocks of whole records, the raw writer that cuts the
// bytes into chunks and copies them into the collate capture, and the spool
// writer that holds one chunk back before WritePrinter.
#include <cstring>

#include <winspool.h>

#include "sorter.h"
#include "trace.h"

// ---- spool writer -------------------------------------------------------------------------

DWORD Spool_Begin(SorterContext *lpCtx)
{
    lpCtx->spool.wHeld = 0;
    return lpCtx->job.dwPrinterHandle;
}

// Writes bytes to the printer, going on after short writes. The first
// failure is recorded and ends all output of the job.
static void Spool_WritePrinter(SorterContext *lpCtx, const BYTE *pbData, DWORD dwLength)
{
    HANDLE hPrinter = (HANDLE)(ULONG_PTR)lpCtx->dwOutputHandle;
    BYTE bNone = 0;
    if (lpCtx->dwFailure & SORTER_FAIL_SPOOL)
        return;
    if (pbData == NULL)
        pbData = &bNone;
    do {
        DWORD dwWritten = 0;
        if (!WritePrinter(hPrinter, (LPVOID)pbData, dwLength, &dwWritten) || dwWritten > dwLength ||
            (dwWritten == 0 && dwLength != 0)) {
            Trace("Spool_Write: WritePrinter failed, %lu bytes not written\n", (unsigned long)dwLength);
            lpCtx->dwFailure |= SORTER_FAIL_SPOOL;
            return;
        }
        pbData += dwWritten;
        dwLength -= dwWritten;
    } while (dwLength != 0);
}

BOOL Spool_Write(SorterContext *lpCtx, const void *lpData, DWORD dwLength, int iMode)
{
    SpoolHoldBuffer *lpHold = &lpCtx->spool;
    if (dwLength > SPOOL_CHUNK_MAX)
        return FALSE;
    switch (iMode) {
    case SPOOL_MODE_HOLD:
        if (lpHold->wHeld != 0)
            Spool_WritePrinter(lpCtx, lpHold->abHeld, lpHold->wHeld);
        if (dwLength != 0)
            memcpy(lpHold->abHeld, lpData, dwLength);
        lpHold->wHeld = (WORD)dwLength;
        break;
    case SPOOL_MODE_THROUGH:
        if (lpHold->wHeld != 0)
            Spool_WritePrinter(lpCtx, lpHold->abHeld, lpHold->wHeld);
        lpHold->wHeld = 0;
        Spool_WritePrinter(lpCtx, (const BYTE *)lpData, dwLength);
        break;
    default:
        break;
    }
    return TRUE;
}

BOOL Spool_Flush(SorterContext *lpCtx)
{
    SpoolHoldBuffer *lpHold = &lpCtx->spool;
    if (lpHold->wHeld != 0)
        Spool_WritePrinter(lpCtx, lpHold->abHeld, lpHold->wHeld);
    lpHold->wHeld = 0;
    return TRUE;
}

// ---- raw writer ------------------------------------------------------------------------------

// Gives up the collate capture after a failed write: the copies cannot be
// made, and the job reports the failure at its close.
static void Out_CaptureFailed(SorterContext *lpCtx)
{
    Trace("Out_RawWrite: Could not write the collate file '%s'\n", lpCtx->szCapturePath);
    lpCtx->dwFailure |= SORTER_FAIL_CAPTURE;
    Sorter_CloseCapture(lpCtx);
}

BOOL Out_RawWrite(SorterContext *lpCtx, const void *lpData, DWORD dwLength)
{
    const BYTE *pbData = (const BYTE *)lpData;
    while (dwLength != 0) {
        DWORD dwChunk = dwLength < SPOOL_CHUNK_MAX ? dwLength : SPOOL_CHUNK_MAX;
        if (lpCtx->dwState & SORTER_STATE_CAPTURE) {
            if (_hwrite(lpCtx->hCaptureFile, (LPCSTR)pbData, (LONG)dwChunk) != (LONG)dwChunk)
                Out_CaptureFailed(lpCtx);
        }
        Spool_Write(lpCtx, pbData, dwChunk, SPOOL_MODE_HOLD);
        pbData += dwChunk;
        dwLength -= dwChunk;
    }
    return TRUE;
}

// ---- output buffer ----------------------------------------------------------------------------

OutBuffer *Out_AllocBuffer(SorterContext *lpCtx)
{
    return (OutBuffer *)LocalAlloc(LPTR, sizeof(OutBuffer));
}

void Out_FreeBuffer(SorterContext *lpCtx)
{
    if (lpCtx->lpOut != NULL) {
        LocalFree(lpCtx->lpOut);
        lpCtx->lpOut = NULL;
    }
}

void Out_PutBlockHeader(SorterContext *lpCtx, DWORD dwLength, DWORD dwNumber)
{
    if (!(lpCtx->dwSwitches & SW_SYNCRONIZE))
        return;
    BlockHeader header;
    header.bMark = BLOCKHEADER_MARK;
    header.dwLength = dwLength;
    header.dwNumber = dwNumber;
    Out_RawWrite(lpCtx, &header, sizeof(header));
}

void Out_FlushBlock(SorterContext *lpCtx, DWORD dwBytes)
{
    OutBuffer *lpOut = lpCtx->lpOut;
    Out_PutBlockHeader(lpCtx, dwBytes, lpOut->dwBlockNumber);
    lpOut->dwBlockNumber++;
    lpOut->dwFill -= dwBytes;
    Out_RawWrite(lpCtx, lpOut->abData, dwBytes);
}

BOOL Out_Control(SorterContext *lpCtx, DWORD dwMode)
{
    OutBuffer *lpOut = lpCtx->lpOut;
    if (dwMode == OUT_MODE_START) {
        Out_FreeBuffer(lpCtx);
        lpCtx->lpOut = Out_AllocBuffer(lpCtx);
        if (lpCtx->lpOut != NULL)
            lpCtx->lpOut->dwMode = OUT_MODE_START;
        return TRUE;
    }
    if (lpOut == NULL)
        return TRUE;
    lpOut->dwMode = dwMode;
    switch (dwMode) {
    case OUT_MODE_JOBRECORDS:
        lpOut->dwBlockNumber = 0;
        Out_RawWrite(lpCtx, lpOut->abData, lpOut->dwFill);
        lpOut->dwFill = 0;
        break;
    case OUT_MODE_PAGE:
        lpOut->dwRecordComplete = 1;
        lpOut->dwRecordLength = 0;
        lpOut->dwOwnBlock = 0;
        Out_FlushBlock(lpCtx, lpOut->dwFill);
        lpOut->dwMark = lpOut->dwFill;
        break;
    case OUT_MODE_PAGEEND:
        Out_FlushBlock(lpCtx, lpOut->dwFill);
        lpOut->dwMark = lpOut->dwFill;
        break;
    case OUT_MODE_TRAILER:
        Out_PutBlockHeader(lpCtx, 0, lpOut->dwBlockNumber);
        lpOut->dwFill = 0;
        break;
    case OUT_MODE_END:
        Out_RawWrite(lpCtx, lpOut->abData, lpOut->dwFill);
        lpOut->dwFill = 0;
        Out_FreeBuffer(lpCtx);
        break;
    default:
        break;
    }
    return TRUE;
}

void Out_BeginRecord(SorterContext *lpCtx, DWORD dwRecordLength)
{
    if (lpCtx->lpOut != NULL)
        lpCtx->lpOut->dwRecordLength = dwRecordLength;
}

// The later pieces of a record that goes out as a block of its own. The
// block holds what its header said: bytes beyond it are dropped, and a
// record that ends short of it is filled up with zeros.
static void Out_WriteOwnBlock(SorterContext *lpCtx, const BYTE *pbData, DWORD dwLength, DWORD dwLast)
{
    static const BYTE s_abZeros[256] = {0};
    OutBuffer *lpOut = lpCtx->lpOut;
    DWORD dwSend = dwLength < lpOut->dwOwnBlockRest ? dwLength : lpOut->dwOwnBlockRest;
    if (dwSend < dwLength)
        Trace("Out_Write: %lu bytes beyond the record's length are not sent\n", (unsigned long)(dwLength - dwSend));
    Out_RawWrite(lpCtx, pbData, dwSend);
    lpOut->dwOwnBlockRest -= dwSend;
    lpOut->dwRecordComplete = dwLast;
    if (dwLast != OUT_RECORD_END)
        return;
    if (lpOut->dwOwnBlockRest != 0)
        Trace("Out_Write: a record ends %lu bytes short of its length\n", (unsigned long)lpOut->dwOwnBlockRest);
    while (lpOut->dwOwnBlockRest != 0) {
        DWORD dwPad = lpOut->dwOwnBlockRest < sizeof(s_abZeros) ? lpOut->dwOwnBlockRest : (DWORD)sizeof(s_abZeros);
        Out_RawWrite(lpCtx, s_abZeros, dwPad);
        lpOut->dwOwnBlockRest -= dwPad;
    }
    lpOut->dwOwnBlock = 0;
    lpOut->dwRecordLength = 0;
}

// Page mode: blocks hold whole records; a record larger than the buffer goes
// out whole as a block of its own.
static void Out_WriteFramed(SorterContext *lpCtx, const BYTE *pbData, DWORD dwLength, DWORD dwLast)
{
    OutBuffer *lpOut = lpCtx->lpOut;
    if (lpOut->dwOwnBlock) {
        Out_WriteOwnBlock(lpCtx, pbData, dwLength, dwLast);
        return;
    }
    if ((ULONGLONG)lpOut->dwFill + dwLength > OUTBUF_SIZE) {
        if (lpOut->dwRecordComplete == 1) {
            Out_FlushBlock(lpCtx, lpOut->dwFill);
        } else {
            DWORD dwMark = lpOut->dwMark;
            DWORD dwRest = lpOut->dwFill - dwMark;
            Out_FlushBlock(lpCtx, dwMark);
            memmove(lpOut->abData, lpOut->abData + dwMark, dwRest);
            lpOut->dwFill = dwRest;
        }
        lpOut->dwMark = 0;
    }
    if ((ULONGLONG)lpOut->dwFill + dwLength > OUTBUF_SIZE) {
        // The started record and these bytes, and the pieces of the record
        // still to come when its writer told its whole length.
        DWORD dwBlock = lpOut->dwFill + dwLength;
        if (dwLast != OUT_RECORD_END) {
            if (lpOut->dwRecordLength > dwBlock)
                dwBlock = lpOut->dwRecordLength;
            else
                Trace("Out_Write: a record longer than the buffer of untold length\n");
        }
        Out_PutBlockHeader(lpCtx, dwBlock, lpOut->dwBlockNumber);
        lpOut->dwBlockNumber++;
        Out_RawWrite(lpCtx, lpOut->abData, lpOut->dwFill);
        Out_RawWrite(lpCtx, pbData, dwLength);
        lpOut->dwOwnBlockRest = dwBlock - lpOut->dwFill - dwLength;
        lpOut->dwFill = 0;
        lpOut->dwMark = 0;
        lpOut->dwRecordComplete = dwLast;
        if (dwLast == OUT_RECORD_END)
            lpOut->dwRecordLength = 0;
        else if (lpOut->dwOwnBlockRest != 0)
            lpOut->dwOwnBlock = 1;
        return;
    }
    memcpy(lpOut->abData + lpOut->dwFill, pbData, dwLength);
    lpOut->dwFill += dwLength;
    lpOut->dwRecordComplete = dwLast;
    if (dwLast == OUT_RECORD_END) {
        lpOut->dwMark = lpOut->dwFill;
        lpOut->dwRecordLength = 0;
    }
}

// Job header, job records and job trailer: plain appends. They are small;
// should one not fit, what is collected goes on first so that no byte is
// written outside the buffer.
static void Out_Append(SorterContext *lpCtx, const BYTE *pbData, DWORD dwLength)
{
    OutBuffer *lpOut = lpCtx->lpOut;
    if ((ULONGLONG)lpOut->dwFill + dwLength > OUTBUF_SIZE) {
        Trace("Out_Write: %lu bytes do not fit the output buffer in mode %lu\n", (unsigned long)dwLength,
              (unsigned long)lpOut->dwMode);
        if (lpOut->dwMode == OUT_MODE_JOBRECORDS)
            Out_FlushBlock(lpCtx, lpOut->dwFill);
        else
            Out_RawWrite(lpCtx, lpOut->abData, lpOut->dwFill);
        lpOut->dwFill = 0;
        if (dwLength > OUTBUF_SIZE) {
            Out_RawWrite(lpCtx, pbData, dwLength);
            return;
        }
    }
    memcpy(lpOut->abData + lpOut->dwFill, pbData, dwLength);
    lpOut->dwFill += dwLength;
}

BOOL Out_Write(SorterContext *lpCtx, const void *lpData, DWORD dwLength, DWORD dwLast)
{
    OutBuffer *lpOut = lpCtx->lpOut;
    if (lpOut == NULL)
        return TRUE;
    switch (lpOut->dwMode) {
    case OUT_MODE_START:
    case OUT_MODE_TRAILER:
        Out_Append(lpCtx, (const BYTE *)lpData, dwLength);
        break;
    case OUT_MODE_JOBRECORDS:
        Out_Append(lpCtx, (const BYTE *)lpData, dwLength);
        lpOut->dwMark = lpOut->dwFill;
        break;
    case OUT_MODE_PAGE:
        Out_WriteFramed(lpCtx, (const BYTE *)lpData, dwLength, dwLast);
        break;
    default:
        break;
    }
    return TRUE;
}
