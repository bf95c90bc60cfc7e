// The scanline batch: consecutive rows with the same number of spans,
// gathered in the vector buffer and written as delta-coded columns (0x44),
// raw span tables (0x55) or, for the logical rows of a rotated page, as
// polygons filled on the page.
#include <cstdlib>
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// A batch with wRows 0 is empty; ScanLine and FlushScanline test that field alone.
void GX_ClearScanlineBatch(ScanlineBatch *lpBatch)
{
    memset(lpBatch, 0, sizeof(*lpBatch));
}

// Puts a payload into the Graph file and the command that names it.
static void GX_PutGraphCmd(PDEV *pdev, ULONG iBand, BandCommand *lpCmd, const void *lpData, DWORD dwBytes,
                           LONG lUnits)
{
    // An offset of 0 means the payload was not stored, so no command is written and the counter is
    // not raised.
    DWORD dwOffset = DLCMF_PutGraphData(pdev, iBand, lpData, dwBytes);
    if (dwOffset == 0)
        return;
    lpCmd->graph.dwOffset = dwOffset;
    DLCMF_PutCmd(pdev, iBand, lpCmd, BANDCMD_SIZE, lUnits);
    pdev->gxCounters.ulSpanCommands++;
}

// Writes one raw span table of dwRows rows of dwSpans spans. Both counts are stored minus one in a
// byte each, and the row is given as its offset within the band.
static void GX_PutRawSpans(PDEV *pdev, ULONG iBand, WORD wRow, const void *lpData, DWORD dwSpans, DWORD dwRows,
                           LONG lUnits)
{
    BandCommand cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.rawSpans.bCode = BANDCMD_RAWSPANS;
    cmd.rawSpans.bY = (BYTE)(wRow % GX_BandHeight(pdev));
    cmd.rawSpans.bSpansMinus1 = (BYTE)(dwSpans - 1);
    cmd.rawSpans.bRowsMinus1 = (BYTE)(dwRows - 1);
    GX_PutGraphCmd(pdev, iBand, &cmd, lpData, dwSpans * dwRows * sizeof(GXSpan), lUnits);
}

// Cuts each row into groups of GX_GROUP_SPANS columns and writes each group as one raw table
// holding those columns of all rows, packed row after row. With 10 spans per row and groups of 4,
// the groups are spans 0-3, 4-7 and 8-9, and the last is packed two per row. Each span costs its
// words plus 4. Without memory the drawing is lost.
void GX_WriteSpanGroups(PDEV *pdev, ULONG iBand, WORD wRow, const GXSpan *lpSpans, DWORD dwSpans, DWORD dwRows)
{
    GXSpan *lpGroup = (GXSpan *)LocalAlloc(LPTR, (SIZE_T)dwRows * GX_GROUP_SPANS * sizeof(GXSpan));
    if (lpGroup == nullptr) {
        Trace("Can't allocate memory in FlushScanline:%d\n", (int)(dwRows * GX_GROUP_SPANS * sizeof(GXSpan)));
        DLCMF_LoseDrawing(pdev);
        return;
    }
    for (DWORD dwFirst = 0; dwFirst < dwSpans; dwFirst += GX_GROUP_SPANS) {
        DWORD dwCount = dwSpans - dwFirst < GX_GROUP_SPANS ? dwSpans - dwFirst : GX_GROUP_SPANS;
        LONG lUnits = 0;
        for (DWORD r = 0; r < dwRows; r++) {
            const GXSpan *lpRow = lpSpans + (size_t)r * dwSpans + dwFirst;
            memcpy(lpGroup + (size_t)r * dwCount, lpRow, dwCount * sizeof(GXSpan));
            for (DWORD j = 0; j < dwCount; j++)
                lUnits += GX_Words(lpRow[j].x1, lpRow[j].x2) + 4;
        }
        GX_PutRawSpans(pdev, iBand, wRow, lpGroup, dwCount, dwRows, lUnits);
    }
    LocalFree(lpGroup);
}

// ---- adding a row -----------------------------------------------------------------------------

LONG ScanLine(ScanlineArgs *lpArgs)
{
    PDEV *pdev = lpArgs->pdev;
    if (lpArgs->wCount < 1 || lpArgs->lpEntries == nullptr)
        return 1;
    // The list and the batch share the vector buffer.
    if (pdev->pixelList.wCount != 0)
        GX_FlushPixels(pdev);

    // Entry 0 is a header whose x2 holds the row; the spans start at entry 1.
    SHORT y = lpArgs->lpEntries[0].x2;
    // A page row above the page has no band (its band number would wrap).
    if (!lpArgs->wVertical && y < 0)
        return 1;
    const GXSpan *lpSpans = lpArgs->lpEntries + 1;
    DWORD dwSpans = (DWORD)lpArgs->wCount - 1;
    GXSpan *lpHeap = nullptr;
    const RECTL *prcl = lpArgs->lprclClip;
    // With a clip, a row outside top..bottom is dropped. Each span is cut to left..right with
    // right excluded, and spans left empty are dropped, so span 5..20 under left 10 and right 15
    // becomes 10..15. The kept spans go to clipWork, or to a heap copy when the row has more
    // entries than clipWork holds; lpHeap is freed on each later return.
    if (prcl != nullptr) {
        if (y < prcl->top || y >= prcl->bottom)
            return 1;
        GXSpan *lpWork = pdev->clipWork + 1;
        if (lpArgs->wCount > GX_CLIPWORK_ENTRIES) {
            lpHeap = (GXSpan *)LocalAlloc(LPTR, (SIZE_T)lpArgs->wCount * sizeof(GXSpan));
            if (lpHeap == nullptr) {
                Trace("Can't allocate memory(ScanLine):%d\n", (int)(lpArgs->wCount * sizeof(GXSpan)));
                DLCMF_LoseDrawing(pdev);
                return 1;
            }
            lpWork = lpHeap + 1;
        }
        DWORD dwKept = 0;
        for (DWORD j = 0; j < dwSpans; j++) {
            LONG x1 = lpSpans[j].x1 > prcl->left ? lpSpans[j].x1 : prcl->left;
            LONG x2 = lpSpans[j].x2 < prcl->right ? lpSpans[j].x2 : prcl->right;
            if (x1 < x2) {
                lpWork[dwKept].x1 = (SHORT)x1;
                lpWork[dwKept].x2 = (SHORT)x2;
                dwKept++;
            }
        }
        lpSpans = lpWork;
        dwSpans = dwKept;
    }
    if (dwSpans == 0) {
        LocalFree(lpHeap);
        return 1;
    }
    pdev->gxCounters.ulRows++;

    DWORD dwBrush;
    WORD wMix, wBackground;
    Brush_GetCurrent(pdev, &dwBrush, &wMix, &wBackground);
    ScanlineBatch *lpBatch = &pdev->scanlineBatch;
    WORD wBandHeight = GX_BandHeight(pdev);
    BYTE bVertical = lpArgs->wVertical ? 1 : 0;
    // A logical row of a rotated page has no band of its own and keeps band 0. A page row's band
    // is its row divided by the band height, so row 130 with bands of 64 is band 2.
    WORD wBand = bVertical ? 0 : (WORD)((WORD)y / wBandHeight);

    if (dwSpans > GX_VECTOR_ENTRIES) {
        // A row wider than the vector buffer goes out on its own.
        if (lpBatch->wRows != 0)
            FlushScanline(pdev);
        if (bVertical) {
            Trace("ScanLine: a logical row of %lu spans is dropped\n", (unsigned long)dwSpans);
            // Logical rows reach the page only as a batch through FlushVerticalLine, so a row too
            // wide for the buffer is lost.
            DLCMF_LoseDrawing(pdev);
        } else {
            GX_PutColor(pdev, wBand, dwBrush, (BYTE)wMix, (BYTE)wBackground);
            GX_WriteSpanGroups(pdev, wBand, (WORD)y, lpSpans, dwSpans, 1);
        }
        LocalFree(lpHeap);
        return 1;
    }

    // A row joins the batch only when all of these hold: it has as many spans, it is the same kind
    // of row, it is in the same band (for page rows), it directly follows the batch's last row,
    // and it still fits the vector buffer. For example, a batch from row 40 holding 3 rows takes
    // row 43. Otherwise the batch is written and a new one starts with the current brush.
    BOOL bJoins = lpBatch->wRows != 0 && lpBatch->wSpansPerRow == dwSpans && lpBatch->bVertical == bVertical &&
                  (bVertical || lpBatch->bBand == wBand) && (WORD)(lpBatch->wFirstRow + lpBatch->wRows) == (WORD)y &&
                  (DWORD)lpBatch->wRows * dwSpans + dwSpans <= GX_VECTOR_ENTRIES;
    if (!bJoins) {
        if (lpBatch->wRows != 0)
            FlushScanline(pdev);
        GX_ClearScanlineBatch(lpBatch);
        lpBatch->dwColor = dwBrush;
        lpBatch->bMix = (BYTE)wMix;
        lpBatch->bBackground = (BYTE)wBackground;
        lpBatch->bVertical = bVertical;
        lpBatch->wSpansPerRow = (WORD)dwSpans;
        lpBatch->wFirstRow = (WORD)y;
        lpBatch->bBand = (BYTE)wBand;
    }
    // Row r of the batch starts at entry r * spans.
    GXVectorEntry *lpDest = pdev->vectorBuffer + (size_t)lpBatch->wRows * dwSpans;
    for (DWORD j = 0; j < dwSpans; j++)
        lpDest[j].span = lpSpans[j];
    lpBatch->wRows++;
    LocalFree(lpHeap);
    return 1;
}

// ---- writing the batch -----------------------------------------------------------------------------

// The spans of the batch, row after row.
static const GXSpan *GX_BatchSpans(const PDEV *pdev)
{
    static_assert(offsetof(GXVectorEntry, span) == 0, "spans lie at the start of the entries");
    return reinterpret_cast<const GXSpan *>(pdev->vectorBuffer);
}

// Encodes span column j of the batch as delta spans; returns the length.
static DWORD GX_EncodeDeltaColumn(const GXSpan *lpSpans, DWORD dwSpans, DWORD dwRows, DWORD j, BYTE *lpOut)
{
    // The column's first span is copied as is, and each later row is stored as the change of x1
    // and x2 from the row above. A change equal to the last one written grows a repeat count
    // instead. The last change starts at 0, 0, so a column whose second row equals its first
    // begins with a repeat.
    DWORD dwPos = 0;
    const GXSpan *lpFirst = &lpSpans[j];
    memcpy(lpOut, lpFirst, sizeof(GXSpan));
    dwPos += sizeof(GXSpan);
    LONG d1Last = 0, d2Last = 0;
    DWORD dwRepeat = 0, dwRepeatPos = 0;
    for (DWORD r = 1; r < dwRows; r++) {
        const GXSpan *lpPrev = &lpSpans[(size_t)(r - 1) * dwSpans + j];
        const GXSpan *lpCur = &lpSpans[(size_t)r * dwSpans + j];
        LONG d1 = (SHORT)(lpCur->x1 - lpPrev->x1);
        LONG d2 = (SHORT)(lpCur->x2 - lpPrev->x2);
        if (d1 == d1Last && d2 == d2Last) {
            dwRepeat++;
            // The first repeat writes 0x81. Up to GX_DELTA_MAX_REPEAT that byte is rewritten as
            // 0x80 with the count. One more turns it into GX_DELTA_REPEAT_BYTE followed by a count
            // byte, and later rows update that count byte.
            if (dwRepeat == 1 || dwRepeat > 255) {
                // A count byte holds at most 255 rows; further rows open a new count.
                dwRepeat = 1;
                dwRepeatPos = dwPos;
                lpOut[dwPos++] = 0x81;
            } else if (dwRepeat <= GX_DELTA_MAX_REPEAT) {
                lpOut[dwRepeatPos] = (BYTE)(0x80 | dwRepeat);
            } else if (dwRepeat == GX_DELTA_MAX_REPEAT + 1) {
                lpOut[dwRepeatPos] = GX_DELTA_REPEAT_BYTE;
                lpOut[dwPos++] = (BYTE)dwRepeat;
            } else {
                lpOut[dwRepeatPos + 1] = (BYTE)dwRepeat;
            }
            continue;
        }
        dwRepeat = 0;
        // Two changes both in -7..7 share one byte as 4-bit two's complement with d1 high, so -2
        // and 3 give 0xE3. A high nibble of 8 never occurs here, so a one-byte change never reads
        // as 0x81.
        if (labs(d1) < 8 && labs(d2) < 8) {
            lpOut[dwPos++] = (BYTE)(((d1 & 15) << 4) | (d2 & 15));
        } else if (labs(d1) < 128 && labs(d2) < 128) {
            // Changes in -127..127 take a marker and a byte each; larger ones take a marker and
            // two little-endian bytes each.
            lpOut[dwPos++] = GX_DELTA_WIDE;
            lpOut[dwPos++] = (BYTE)d1;
            lpOut[dwPos++] = (BYTE)d2;
        } else {
            lpOut[dwPos++] = GX_DELTA_WORDS;
            lpOut[dwPos++] = (BYTE)d1;
            lpOut[dwPos++] = (BYTE)(d1 >> 8);
            lpOut[dwPos++] = (BYTE)d2;
            lpOut[dwPos++] = (BYTE)(d2 >> 8);
        }
        // Only a written change becomes the reference that later rows are compared with for a
        // repeat.
        d1Last = d1;
        d2Last = d2;
    }
    return dwPos;
}

// Tall and narrow: every span column its own command, delta-coded when that
// is shorter than the raw table.
static void GX_WriteColumns(PDEV *pdev, ULONG iBand, WORD wRow, DWORD dwSpans, DWORD dwRows)
{
    const GXSpan *lpSpans = GX_BatchSpans(pdev);
    BYTE *lpBlock = (BYTE *)LocalAlloc(LPTR, (SIZE_T)dwRows * 5);
    GXSpan *lpColumn = (GXSpan *)LocalAlloc(LPTR, (SIZE_T)dwRows * sizeof(GXSpan));
    if (lpBlock == nullptr || lpColumn == nullptr) {
        Trace("Can't allocate memory in FlushScanline:%d\n", (int)(dwRows * 5));
        LocalFree(lpBlock);
        LocalFree(lpColumn);
        DLCMF_LoseDrawing(pdev);
        return;
    }
    // For each column, this copies its rows into lpColumn and costs each span its words plus 4.
    // The delta coding is kept only when it is shorter than the raw column, as for a column whose
    // edges move evenly, which needs only the first span, one change and a repeat count.
    for (DWORD j = 0; j < dwSpans; j++) {
        LONG lUnits = 4 * (LONG)dwRows;
        for (DWORD r = 0; r < dwRows; r++) {
            const GXSpan *lpSpan = &lpSpans[(size_t)r * dwSpans + j];
            lUnits += GX_Words(lpSpan->x1, lpSpan->x2);
            lpColumn[r] = *lpSpan;
        }
        DWORD dwLength = GX_EncodeDeltaColumn(lpSpans, dwSpans, dwRows, j, lpBlock);
        if (dwLength < dwRows * sizeof(GXSpan)) {
            BandCommand cmd;
            memset(&cmd, 0, sizeof(cmd));
            cmd.graph.bCode = BANDCMD_DELTASPANS;
            cmd.graph.bY = (BYTE)(wRow % GX_BandHeight(pdev));
            cmd.graph.wLength = (WORD)dwLength;
            GX_PutGraphCmd(pdev, iBand, &cmd, lpBlock, dwLength, lUnits);
        } else {
            GX_PutRawSpans(pdev, iBand, wRow, lpColumn, 1, dwRows, lUnits);
        }
    }
    LocalFree(lpBlock);
    LocalFree(lpColumn);
}

void FlushScanline(PDEV *pdev)
{
    ScanlineBatch *lpBatch = &pdev->scanlineBatch;
    // Nothing is written while orientation is 0 or the batch is empty; in the first case the batch
    // is kept.
    if (pdev->orientation == 0 || lpBatch->wRows == 0)
        return;
    // FlushVerticalLine clears the batch before it fills. Page rows that the fill sends back
    // through ScanLine can leave a new batch, which is written below.
    if (lpBatch->bVertical) {
        FlushVerticalLine(pdev);
        if (lpBatch->wRows == 0)
            return;
    }
    ULONG iBand = lpBatch->bBand;
    DWORD dwSpans = lpBatch->wSpansPerRow;
    DWORD dwRows = lpBatch->wRows;
    WORD wRow = lpBatch->wFirstRow;
    GX_PutColor(pdev, iBand, lpBatch->dwColor, lpBatch->bMix, lpBatch->bBackground);

    // With more rows than spans, each column gets its own command. Otherwise a row that fits one
    // group goes out as a single raw table, and wider rows go out in groups of columns.
    if (dwRows > dwSpans) {
        GX_WriteColumns(pdev, iBand, wRow, dwSpans, dwRows);
    } else if (dwSpans <= GX_GROUP_SPANS) {
        const GXSpan *lpSpans = GX_BatchSpans(pdev);
        LONG lUnits = 0;
        for (DWORD k = 0; k < dwSpans * dwRows; k++)
            lUnits += GX_Words(lpSpans[k].x1, lpSpans[k].x2) + 1 + 4;
        GX_PutRawSpans(pdev, iBand, wRow, lpSpans, dwSpans, dwRows, lUnits);
    } else {
        GX_WriteSpanGroups(pdev, iBand, wRow, GX_BatchSpans(pdev), dwSpans, dwRows);
    }
    GX_ClearScanlineBatch(lpBatch);
}

// ---- vertical batches ----------------------------------------------------------------------------------

void FlushVerticalLine(PDEV *pdev)
{
    ScanlineBatch *lpBatch = &pdev->scanlineBatch;
    DWORD dwSpans = lpBatch->wSpansPerRow;
    DWORD dwRows = lpBatch->wRows;
    // Each span column becomes one closed outline of 2 * (rows + 1) points: down its x1 edges,
    // across at column C - rows, then back up its x2 edges.
    DWORD dwPoints = 2 * dwSpans * (dwRows + 1);
    POINTS *lpPoints = (POINTS *)LocalAlloc(LPTR, (SIZE_T)dwPoints * sizeof(POINTS));
    if (lpPoints == nullptr) {
        Trace("Can't allocate memory in FlushVerticalLine:%d\n", (int)(dwPoints * sizeof(POINTS)));
        GX_ClearScanlineBatch(lpBatch);
        DLCMF_LoseDrawing(pdev);
        return;
    }
    pdev->gxCounters.ulVerticalBatches++;
    // Logical row firstRow + r lies on page column C - r; logical x on page row originY + x.
    const GXSpan *lpSpans = GX_BatchSpans(pdev);
    // With pageOriginX 5000 and first row 100, logical row 102 lies on page column 4898.
    LONG C = pdev->pageOriginX - (SHORT)lpBatch->wFirstRow;
    LONG lOriginY = pdev->pageOriginY;
    DWORD k = 0;
    for (DWORD j = 0; j < dwSpans; j++) {
        for (DWORD r = 0; r < dwRows; r++) {
            lpPoints[k].x = (SHORT)(C - (LONG)r);
            lpPoints[k++].y = (SHORT)(lOriginY + lpSpans[(size_t)r * dwSpans + j].x1);
        }
        // The two corners one column past the last row close the outline, so the last row is also
        // one column wide.
        const GXSpan *lpLast = &lpSpans[(size_t)(dwRows - 1) * dwSpans + j];
        lpPoints[k].x = (SHORT)(C - (LONG)dwRows);
        lpPoints[k++].y = (SHORT)(lOriginY + lpLast->x1);
        lpPoints[k].x = (SHORT)(C - (LONG)dwRows);
        lpPoints[k++].y = (SHORT)(lOriginY + lpLast->x2);
        for (DWORD r = dwRows; r-- > 0;) {
            lpPoints[k].x = (SHORT)(C - (LONG)r);
            lpPoints[k++].y = (SHORT)(lOriginY + lpSpans[(size_t)r * dwSpans + j].x2);
        }
    }
    // The points are already copied out. The batch is cleared before the fill because the fill's
    // rows pass through ScanLine and may reuse the batch.
    GX_ClearScanlineBatch(lpBatch);

    PolygonFillArgs args;
    args.pdev = pdev;
    args.wCount = (WORD)dwPoints;
    args.lpVertices = lpPoints;
    // ScanLine already cut the spans to their clip before batching them.
    args.lprclClip = nullptr;
    args.dwOptions = GX_FILL_TURNED; // alternate rule, on the turned page
    args.pfnSpan = ScanLine;
    GX_PolygonFill(&args);
    LocalFree(lpPoints);
}
