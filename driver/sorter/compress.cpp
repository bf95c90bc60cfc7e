// Plane compression: the encoder of the delta-row run-length code. See
// compress.h for the format.
#include "compress.h"

#include <cstring>

#include "trace.h"

// An extension chain of v: v / 255 bytes 0xFF and the rest.
static BYTE *Comp_PutChain(BYTE *lpOut, DWORD dwValue)
{
    while (dwValue >= COMP_CHAIN_LINK) {
        *lpOut++ = COMP_CHAIN_LINK;
        dwValue -= COMP_CHAIN_LINK;
    }
    *lpOut++ = (BYTE)dwValue;
    return lpOut;
}

// Token byte and extensions of a token whose count field is counted from
// wBase (2 for repeats, 1 for literals).
static BYTE *Comp_PutTokenHead(BYTE *lpOut, BYTE bKind, WORD wCount, WORD wBase, WORD wSkip)
{
    DWORD dwSkipField = wSkip < COMP_FIELD_MAX ? wSkip : COMP_FIELD_MAX;
    DWORD dwCountField = (DWORD)(wCount - wBase) < COMP_COUNT_FIELD_MAX ? (DWORD)(wCount - wBase)
                                                                       : COMP_COUNT_FIELD_MAX;
    *lpOut++ = (BYTE)(bKind | dwSkipField << 3 | dwCountField);
    if (dwSkipField == COMP_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, (DWORD)wSkip - COMP_FIELD_MAX);
    if (dwCountField == COMP_COUNT_FIELD_MAX)
        lpOut = Comp_PutChain(lpOut, (DWORD)wCount - wBase - COMP_COUNT_FIELD_MAX);
    return lpOut;
}

BYTE *Comp_PutRepeat(BYTE *lpOut, WORD wCount, BYTE bValue, WORD wSkip)
{
    lpOut = Comp_PutTokenHead(lpOut, COMP_TOKEN_REPEAT, wCount, 2, wSkip);
    *lpOut++ = bValue;
    return lpOut;
}

BYTE *Comp_PutLiteral(BYTE *lpOut, WORD wCount, const BYTE *lpBytes, WORD wSkip)
{
    lpOut = Comp_PutTokenHead(lpOut, 0, wCount, 1, wSkip);
    memcpy(lpOut, lpBytes, wCount);
    return lpOut + wCount;
}

BYTE *Comp_EncodeRun(BYTE *lpOut, WORD wCount, const BYTE *lpBytes, WORD wSkip)
{
    DWORD dwLeft = wCount;
    while (dwLeft > 3) {
        DWORD n;
        if (lpBytes[0] == lpBytes[1]) {
            // The longest run of bytes equal to the first.
            n = 2;
            while (n < dwLeft && lpBytes[n] == lpBytes[0])
                n++;
            lpOut = Comp_PutRepeat(lpOut, (WORD)n, lpBytes[0], wSkip);
        } else {
            // Up to the first pair of equal neighbours after the first byte,
            // so that the pair can start a repeat; all of it without one.
            n = dwLeft;
            for (DWORD k = 1; k + 1 < dwLeft; k++) {
                if (lpBytes[k] == lpBytes[k + 1]) {
                    n = k;
                    break;
                }
            }
            lpOut = Comp_PutLiteral(lpOut, (WORD)n, lpBytes, wSkip);
        }
        wSkip = 0;
        lpBytes += n;
        dwLeft -= n;
    }
    // One to three bytes left are one literal, even when they are equal.
    if (dwLeft > 0)
        lpOut = Comp_PutLiteral(lpOut, (WORD)dwLeft, lpBytes, wSkip);
    return lpOut;
}

// Bytes from k on that equal the seed's (at most dwEnd - k).
static DWORD Comp_EqualLength(const BYTE *lpRow, const BYTE *lpSeed, DWORD k, DWORD dwEnd)
{
    DWORD dwStart = k;
    while (k + sizeof(ULONGLONG) <= dwEnd) {
        ULONGLONG a, b;
        memcpy(&a, lpRow + k, sizeof(a));
        memcpy(&b, lpSeed + k, sizeof(b));
        if (a != b)
            break;
        k += sizeof(ULONGLONG);
    }
    while (k < dwEnd && lpRow[k] == lpSeed[k])
        k++;
    return k - dwStart;
}

BYTE *Comp_DeltaRow(BYTE *lpOut, const BYTE *lpRow, WORD wRowBytes, BYTE *lpSeed)
{
    BYTE *lpEnd = lpOut + COMP_RECORD_LENGTH_SIZE;
    DWORD k = 0;
    while (k < wRowBytes) {
        // Unchanged bytes before the next stretch: its skip.
        DWORD dwSkip = Comp_EqualLength(lpRow, lpSeed, k, wRowBytes);
        k += dwSkip;
        if (k >= wRowBytes)
            break; // equal bytes at the end of the row produce nothing
        // The stretch of changed bytes, copied into the seed row, which then
        // holds the bytes the tokens carry.
        DWORD dwStart = k;
        while (k < wRowBytes && lpRow[k] != lpSeed[k]) {
            lpSeed[k] = lpRow[k];
            k++;
        }
        lpEnd = Comp_EncodeRun(lpEnd, (WORD)(k - dwStart), lpSeed + dwStart, (WORD)dwSkip);
    }
    return lpEnd;
}

DWORD Comp_CompressPlane(const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap)
{
    if (wRows == 0 || wRowBytes == 0)
        return 0;
    // The rows the driver makes fit the seed row on the stack, so that
    // coding a plane cannot fail for want of memory.
    BYTE abSeed[COMP_STACK_SEED];
    BYTE *lpSeed = abSeed;
    if (wRowBytes <= sizeof(abSeed)) {
        memset(abSeed, 0, wRowBytes);
    } else if ((lpSeed = (BYTE *)LocalAlloc(LPTR, wRowBytes)) == NULL) {
        Trace("COMPRESS: Can't allocate the seed row of %u bytes\n", wRowBytes);
        return 0;
    }
    DWORD dwTotal = 0;
    for (DWORD r = 0; r < wRows; r++) {
        BYTE *lpRecord = lpOut + dwTotal;
        BYTE *lpEnd = Comp_DeltaRow(lpRecord, lpPlane + (SIZE_T)r * wRowBytes, wRowBytes, lpSeed);
        DWORD dwLength = (DWORD)(lpEnd - lpRecord);
        dwTotal += dwLength;
        if (dwTotal > dwCap || dwLength > 0xFFFF) {
            dwTotal = 0;
            break;
        }
        lpRecord[0] = (BYTE)dwLength;
        lpRecord[1] = (BYTE)(dwLength >> 8);
    }
    if (lpSeed != abSeed)
        LocalFree(lpSeed);
    return dwTotal;
}
