// The pixel list: single pixels of one colour, mix and band gathered in the
// vector buffer and written as one chain-coded 0x33 command; the colour
// commands of the vector writers; the page-level flush and reset.
#include <cstdlib>
#include <cstring>

#include "bandstore.h"
#include "brush.h"
#include "pdev.h"
#include "trace.h"

const BYTE MixRopTable[16] = {0x22, 0x26, 0x2A, 0x2E, 0x62, 0x66, 0x6A, 0x6E,
                              0xA2, 0xA6, 0xAA, 0xAE, 0xE2, 0xE6, 0xEA, 0xEE};

// Directions of the chain code by direction class (0 no move, 1 east, 2
// west, + 3 upward, + 6 downward): (class + 7) mod 8.
static int GX_ChainDirection(LONG dx, LONG dy)
{
    int iClass = (dx > 0 ? 1 : dx < 0 ? 2 : 0) + (dy < 0 ? 3 : dy > 0 ? 6 : 0);
    return (iClass + 7) % 8;
}

LONG GX_Words(LONG x1, LONG x2)
{
    return ((x2 - 1) >> 5) - (x1 >> 5) + 1;
}

WORD GX_BandHeight(const PDEV *pdev)
{
    return pdev->bandHeight > 0 ? (WORD)pdev->bandHeight : BAND_HEIGHT_600;
}

void GX_PutColor(PDEV *pdev, ULONG iBand, DWORD dwColor, BYTE bMix, BYTE bBackground)
{
    BandCommand cmd;
    memset(&cmd, 0, sizeof(cmd));
    // The ROP carries the whole mix; a hatch on a transparent background is
    // told by the argument, and the back ends leave its clear bits alone.
    cmd.color.bCode = BANDCMD_COLOR;
    cmd.color.bRop3 = MixRopTable[(bMix - 1) & 15];
    cmd.color.bArg = bBackground;
    cmd.color.dwColor = dwColor;
    DLCMF_PutColorCmd(pdev, iBand, &cmd, BANDCMD_SIZE, 0);
}

// ---- the pixel list ---------------------------------------------------------------------------

void GX_ResetPixelList(PixelList *lpList)
{
    lpList->dwColor = 0;
    lpList->wCount = 0;
    lpList->bMix = 0;
    lpList->bBackground = 0;
}

LONG GX_PutPixel(PDEV *pdev, SHORT x, SHORT y, DWORD dwBrush, const DrawState *lpState)
{
    POINTS pt = {x, y};
    Page_MapPoint(pdev, &pt);
    return GX_AddPixel(pdev, pt.x, pt.y, dwBrush, lpState);
}

LONG GX_AddPixel(PDEV *pdev, SHORT x, SHORT y, DWORD dwBrush, const DrawState *lpState)
{
    if (lpState == nullptr)
        return 1;
    // The batch and the list share the vector buffer.
    if (pdev->scanlineBatch.wRows != 0)
        FlushScanline(pdev);

    PixelList *lpList = &pdev->pixelList;
    WORD wBandHeight = GX_BandHeight(pdev);
    DWORD dwColor = dwBrush & 0x00FFFFFF;
    BYTE bMix = (BYTE)lpState->wMix;
    BOOL bJoins = lpList->wCount != 0 && lpList->wCount < GX_VECTOR_ENTRIES && lpList->dwColor == dwColor &&
                  lpList->bMix == bMix &&
                  (WORD)y / wBandHeight == pdev->vectorBuffer[0].pt.y / wBandHeight;
    if (!bJoins) {
        if (lpList->wCount != 0)
            GX_FlushPixels(pdev);
        // Still pending when the PDEV is not set up: its points stay as they are.
        if (lpList->wCount != 0)
            return 1;
        lpList->dwColor = dwColor;
        lpList->bMix = bMix;
        lpList->bBackground = (BYTE)lpState->wBackgroundMode;
    }
    GXVectorEntry *lpEntry = &pdev->vectorBuffer[lpList->wCount];
    lpEntry->pt.x = (WORD)x;
    lpEntry->pt.y = (WORD)y;
    lpList->wCount++;
    pdev->gxCounters.ulPixels++;
    return 1;
}

// Encodes the chain in place over the points it reads and returns its length.
// The writing position stays behind the point being read: before point i
// (bytes 4i..4i+3) at most 4i - 2 bytes are written, and a point adds at most
// four bytes.
static DWORD GX_EncodeChain(GXVectorEntry *lpPoints, WORD wCount)
{
    BYTE *lpOut = reinterpret_cast<BYTE *>(lpPoints);
    DWORD dwPos = 2; // bytes 0..1 keep x of the first point
    DWORD dwCode = 0;
    int iPrevDir = -1;
    DWORD dwRun = 0;
    WORD wPrevX = lpPoints[0].pt.x;
    WORD wPrevY = lpPoints[0].pt.y;
    for (WORD i = 1; i < wCount; i++) {
        WORD wX = lpPoints[i].pt.x;
        WORD wY = lpPoints[i].pt.y;
        LONG dx = (SHORT)(WORD)(wX - wPrevX);
        LONG dy = (SHORT)(WORD)(wY - wPrevY);
        wPrevX = wX;
        wPrevY = wY;
        int iDir = GX_ChainDirection(dx, dy);
        LONG adx = labs(dx);
        LONG ady = labs(dy);
        BOOL bUnit = adx <= 1 && ady <= 1 && (adx | ady) != 0;
        if (bUnit && iDir == iPrevDir) {
            dwRun++;
            if (dwRun <= GX_CHAIN_MAX_RUN) {
                lpOut[dwCode] = (BYTE)(iDir << 5 | dwRun);
            } else if (dwRun == GX_CHAIN_RUN_BYTE) {
                lpOut[dwCode] = (BYTE)(iDir << 5 | GX_CHAIN_RUN_BYTE);
                lpOut[dwPos++] = (BYTE)dwRun;
            } else if (dwRun <= 255) {
                lpOut[dwCode + 1] = (BYTE)dwRun;
            } else if (dwRun == 256) {
                lpOut[dwCode] = (BYTE)(iDir << 5 | GX_CHAIN_RUN_WORD);
                lpOut[dwCode + 1] = (BYTE)dwRun;
                lpOut[dwCode + 2] = (BYTE)(dwRun >> 8);
                dwPos++;
            } else {
                lpOut[dwCode + 1] = (BYTE)dwRun;
                lpOut[dwCode + 2] = (BYTE)(dwRun >> 8);
            }
        } else if (bUnit) {
            dwCode = dwPos;
            lpOut[dwPos++] = (BYTE)(iDir << 5 | 1);
            dwRun = 1;
            iPrevDir = iDir;
        } else {
            // A jump, or the same point again (plotted twice).
            if (adx < 16 && ady < 16) {
                lpOut[dwPos++] = (BYTE)(iDir << 5);
                lpOut[dwPos++] = (BYTE)(adx << 4 | ady);
            } else if (adx < 256) {
                lpOut[dwPos++] = (BYTE)(iDir << 5 | GX_CHAIN_JUMP_BYTES);
                lpOut[dwPos++] = (BYTE)adx;
                lpOut[dwPos++] = (BYTE)ady;
            } else {
                lpOut[dwPos++] = (BYTE)(iDir << 5 | GX_CHAIN_JUMP_WORD);
                lpOut[dwPos++] = (BYTE)adx;
                lpOut[dwPos++] = (BYTE)(adx >> 8);
                lpOut[dwPos++] = (BYTE)ady;
            }
            iPrevDir = -1;
            dwRun = 0;
        }
    }
    return dwPos;
}

void GX_FlushPixels(PDEV *pdev)
{
    PixelList *lpList = &pdev->pixelList;
    if (pdev->orientation == 0 || lpList->wCount == 0)
        return;
    WORD wBandHeight = GX_BandHeight(pdev);
    WORD wY0 = pdev->vectorBuffer[0].pt.y;
    ULONG iBand = wY0 / wBandHeight;
    WORD wCount = lpList->wCount;
    GX_PutColor(pdev, iBand, lpList->dwColor, lpList->bMix, lpList->bBackground);

    DWORD dwLength = GX_EncodeChain(pdev->vectorBuffer, wCount);
    DWORD dwOffset = DLCMF_PutGraphData(pdev, iBand, pdev->vectorBuffer, dwLength);
    if (dwOffset != 0) {
        BandCommand cmd;
        memset(&cmd, 0, sizeof(cmd));
        cmd.graph.bCode = BANDCMD_CHAIN;
        cmd.graph.bY = (BYTE)(wY0 % wBandHeight);
        cmd.graph.wLength = (WORD)dwLength;
        cmd.graph.dwOffset = dwOffset;
        DLCMF_PutCmd(pdev, iBand, &cmd, BANDCMD_SIZE, 4 * (LONG)wCount);
    }
    pdev->gxCounters.ulChains++;
    GX_ResetPixelList(lpList);
}

// ---- page level ---------------------------------------------------------------------------------

void GX_Flush(PDEV *pdev)
{
    if (pdev->orientation == 0)
        return;
    if (pdev->scanlineBatch.wRows != 0)
        FlushScanline(pdev);
    if (pdev->pixelList.wCount != 0)
        GX_FlushPixels(pdev);
}

void GX_ResetPage(PDEV *pdev)
{
    GX_ResetPixelList(&pdev->pixelList);
    GX_ClearScanlineBatch(&pdev->scanlineBatch);
}

void GX_ResetBrushState(PDEV *pdev)
{
    pdev->brushIdCounter = 1;
    // Brush numbers start again on the new sheet: the brush of the last sheet
    // is no longer current, so its first selection here writes its record.
    Brush_ResetCurrent(pdev);
}

void GX_DumpStatistics(PDEV *pdev)
{
    const GXCounters *c = &pdev->gxCounters;
    Trace("GX95: pixels %lu, chains %lu\n", (unsigned long)c->ulPixels, (unsigned long)c->ulChains);
    Trace("GX95: rectangles %lu, span rows %lu, span commands %lu, vertical batches %lu\n",
          (unsigned long)c->ulRects, (unsigned long)c->ulRows, (unsigned long)c->ulSpanCommands,
          (unsigned long)c->ulVerticalBatches);
    Trace("GX95: brush selections %lu\n", (unsigned long)pdev->brushSelectCount);
}
