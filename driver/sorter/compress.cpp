// Plane compression: the encoder of the delta-row run-length code. See
// compress.h for the format.
//
// Each row is coded against the row before it (zeros before the first).
// The encoder walks the row's changed bytes from left to right and takes
// at each one the cheaper of two tokens:
//   - a repeat over the run of equal bytes that starts there, as far as the
//     run's last changed byte: the run may pass over bytes that equal the
//     row before (they are written again with the same value), so one repeat
//     covers the changed bytes of a run that a screen or an edge broke into
//     pieces;
//   - or the bytes of the run in the literal that is open (or a new one).
// A repeat costs two bytes (and an extension past 8 bytes), a literal one
// byte over its data, so a run inside an open literal becomes a repeat only
// when it saves a byte: four changed bytes or more, three at the end of the
// literal, or any run that reaches over unchanged bytes; with no literal
// open, two bytes are enough.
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

static ULONGLONG Comp_Load8(const BYTE *p)
{
    ULONGLONG v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Index of the lowest byte in which a nonzero x (little-endian) is set.
static DWORD Comp_FirstByte(ULONGLONG x) { return (DWORD)__builtin_ctzll(x) >> 3; }

// Bytes from k on that equal the seed's (at most dwEnd - k).
static DWORD Comp_EqualLength(const BYTE *lpRow, const BYTE *lpSeed, DWORD k, DWORD dwEnd)
{
    DWORD dwStart = k;
    // Four words at a time over long unchanged stretches.
    while (k + 4 * sizeof(ULONGLONG) <= dwEnd) {
        ULONGLONG x = 0;
        for (DWORD i = 0; i < 4 * sizeof(ULONGLONG); i += sizeof(ULONGLONG))
            x |= Comp_Load8(lpRow + k + i) ^ Comp_Load8(lpSeed + k + i);
        if (x != 0)
            break;
        k += 4 * sizeof(ULONGLONG);
    }
    while (k + sizeof(ULONGLONG) <= dwEnd) {
        ULONGLONG x = Comp_Load8(lpRow + k) ^ Comp_Load8(lpSeed + k);
        if (x != 0)
            return k - dwStart + Comp_FirstByte(x);
        k += sizeof(ULONGLONG);
    }
    while (k < dwEnd && lpRow[k] == lpSeed[k])
        k++;
    return k - dwStart;
}

// Bytes from k on that equal lpRow[k] (at most dwEnd - k).
static DWORD Comp_RunLength(const BYTE *lpRow, DWORD k, DWORD dwEnd)
{
    DWORD dwStart = k;
    const ULONGLONG v = 0x0101010101010101ull * lpRow[k];
    while (k + sizeof(ULONGLONG) <= dwEnd) {
        ULONGLONG x = Comp_Load8(lpRow + k) ^ v;
        if (x != 0)
            return k - dwStart + Comp_FirstByte(x);
        k += sizeof(ULONGLONG);
    }
    while (k < dwEnd && lpRow[k] == lpRow[dwStart])
        k++;
    return k - dwStart;
}

// The end of the last byte before dwEnd that differs from the seed's, not
// below dwStart (dwStart when all of them are equal).
static DWORD Comp_ChangedEnd(const BYTE *lpRow, const BYTE *lpSeed, DWORD dwStart, DWORD dwEnd)
{
    DWORD k = dwEnd;
    while (k >= dwStart + sizeof(ULONGLONG)) {
        ULONGLONG x = Comp_Load8(lpRow + k - sizeof(ULONGLONG)) ^ Comp_Load8(lpSeed + k - sizeof(ULONGLONG));
        if (x != 0)
            return k - ((DWORD)__builtin_clzll(x) >> 3);
        k -= sizeof(ULONGLONG);
    }
    while (k > dwStart && lpRow[k - 1] == lpSeed[k - 1])
        k--;
    return k;
}

// The tokens of one row against lpSeed (which stays as it is).
static BYTE *Comp_RowTokens(BYTE *lpOut, const BYTE *lpRow, const BYTE *lpSeed, DWORD dwRowBytes)
{
    DWORD dwDone = 0;             // end of the last token
    DWORD dwLiteral = 0;          // start of the open literal
    BOOL fLiteral = FALSE;
    DWORD k = Comp_EqualLength(lpRow, lpSeed, 0, dwRowBytes);
    while (k < dwRowBytes) {
        if (lpRow[k] == lpSeed[k]) {
            // Unchanged bytes end the literal; the next token skips them.
            if (fLiteral) {
                lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
                dwDone = k;
                fLiteral = FALSE;
            }
            k += Comp_EqualLength(lpRow, lpSeed, k, dwRowBytes);
            continue;
        }
        if (k + 1 >= dwRowBytes || lpRow[k + 1] != lpRow[k]) {
            // A changed byte unlike the next one goes into the literal.
            if (!fLiteral) {
                dwLiteral = k;
                fLiteral = TRUE;
            }
            k++;
            continue;
        }
        // A run of equal bytes: its changed bytes from k on, and how far it
        // reaches with changed bytes.
        DWORD dwRunEnd = k + Comp_RunLength(lpRow, k, dwRowBytes);
        DWORD dwReach = Comp_ChangedEnd(lpRow, lpSeed, k, dwRunEnd);
        DWORD dwStretch = k + 1;
        while (dwStretch < dwReach && lpRow[dwStretch] != lpSeed[dwStretch])
            dwStretch++;
        DWORD dwChanged = dwStretch - k;
        BOOL fRepeat;
        if (dwReach > dwStretch)
            fRepeat = TRUE; // reaches changed bytes beyond unchanged ones
        else if (!fLiteral)
            fRepeat = dwChanged >= 2;
        else
            fRepeat = dwChanged >= 4 ||
                      (dwChanged >= 3 && (dwReach >= dwRowBytes || lpRow[dwReach] == lpSeed[dwReach]));
        if (!fRepeat) {
            if (!fLiteral) {
                dwLiteral = k;
                fLiteral = TRUE;
            }
            k = dwStretch;
            continue;
        }
        if (fLiteral) {
            lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
            dwDone = k;
            fLiteral = FALSE;
        }
        lpOut = Comp_PutRepeat(lpOut, (WORD)(dwReach - k), lpRow[k], (WORD)(k - dwDone));
        dwDone = dwReach;
        k = dwReach;
    }
    if (fLiteral)
        lpOut = Comp_PutLiteral(lpOut, (WORD)(k - dwLiteral), lpRow + dwLiteral, (WORD)(dwLiteral - dwDone));
    return lpOut;
}

BYTE *Comp_DeltaRow(BYTE *lpOut, const BYTE *lpRow, WORD wRowBytes, BYTE *lpSeed)
{
    BYTE *lpEnd = Comp_RowTokens(lpOut + COMP_RECORD_LENGTH_SIZE, lpRow, lpSeed, wRowBytes);
    memcpy(lpSeed, lpRow, wRowBytes);
    return lpEnd;
}

DWORD Comp_CompressPlane(const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap)
{
    if (wRows == 0 || wRowBytes == 0)
        return 0;
    // The first row is coded against zeros, every later one against the
    // row before it in the plane. The rows the driver makes fit the zero row
    // on the stack, so that coding a plane cannot fail for want of memory.
    BYTE abZero[COMP_STACK_SEED];
    BYTE *lpZero = abZero;
    if (wRowBytes <= sizeof(abZero)) {
        memset(abZero, 0, wRowBytes);
    } else if ((lpZero = (BYTE *)LocalAlloc(LPTR, wRowBytes)) == NULL) {
        Trace("COMPRESS: Can't allocate the zero row of %u bytes\n", wRowBytes);
        return 0;
    }
    DWORD dwTotal = 0;
    for (DWORD r = 0; r < wRows; r++) {
        const BYTE *lpRow = lpPlane + (SIZE_T)r * wRowBytes;
        BYTE *lpRecord = lpOut + dwTotal;
        BYTE *lpEnd = Comp_RowTokens(lpRecord + COMP_RECORD_LENGTH_SIZE, lpRow, r ? lpRow - wRowBytes : lpZero,
                                     wRowBytes);
        DWORD dwLength = (DWORD)(lpEnd - lpRecord);
        dwTotal += dwLength;
        // Every row still to come takes at least its length field: once
        // that cannot fit, the plane cannot.
        if (dwTotal + (DWORD)(wRows - 1 - r) * COMP_RECORD_LENGTH_SIZE > dwCap || dwLength > 0xFFFF) {
            dwTotal = 0;
            break;
        }
        lpRecord[0] = (BYTE)dwLength;
        lpRecord[1] = (BYTE)(dwLength >> 8);
    }
    if (lpZero != abZero)
        LocalFree(lpZero);
    return dwTotal;
}
