// Brushes: realisation of the engine's hatch and pattern brushes into
// 32 x 32 two-colour patterns, the brush records of the obj page file, and
// the PDEV's current brush and mix.
#include <cstring>

#include "bandstore.h"
#include "pdev.h"
#include "trace.h"

// The colour of index i of a translation: its table entry, else what the
// engine translates it to. FALSE when neither gives a colour.
static BOOL Brush_XlateIndex(XLATEOBJ *pxlo, ULONG i, DWORD *lpdwColor)
{
    if (pxlo == nullptr)
        return FALSE;
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr && i < pxlo->cEntries) {
        *lpdwColor = pxlo->pulXlate[i];
        return TRUE;
    }
    ULONG ulColor = XLATEOBJ_iXlate(pxlo, i);
    if (ulColor == 0xFFFFFFFF)
        return FALSE;
    *lpdwColor = ulColor;
    return TRUE;
}

static const char *Brush_FormatName(ULONG iFormat)
{
    switch (iFormat) {
    case BMF_1BPP: return "BMF_1BPP";
    case BMF_4BPP: return "BMF_4BPP";
    case BMF_8BPP: return "BMF_8BPP";
    case BMF_16BPP: return "BMF_16BPP";
    case BMF_24BPP: return "BMF_24BPP";
    case BMF_32BPP: return "BMF_32BPP";
    case BMF_4RLE: return "BMF_4RLE";
    case BMF_8RLE: return "BMF_8RLE";
    default: return "unknown";
    }
}

static BOOL Brush_IsPatternSide(LONG l)
{
    return l == 8 || l == 16 || l == 32;
}

BOOL Brush_RealizePattern(PDEV *pdev, SURFOBJ *psoPattern, XLATEOBJ *pxlo, RealizedBrush *lpBrush)
{
    if (psoPattern == nullptr)
        return FALSE;
    LONG cx = psoPattern->sizlBitmap.cx;
    LONG cy = psoPattern->sizlBitmap.cy;
    if (cx < 1 || cy < 1 || cx > BRUSH_PATTERN_SIZE || cy > BRUSH_PATTERN_SIZE ||
        (!Brush_IsPatternSide(cx) && !Brush_IsPatternSide(cy)))
        return FALSE;
    Trace("BRUSH: DrvRealizeBrush( OBJ_PATTERN:%dx%d, Format:%s )\n", (int)cx, (int)cy,
          Brush_FormatName(psoPattern->iBitmapFormat));

    LONG lBits;
    switch (psoPattern->iBitmapFormat) {
    case BMF_1BPP: lBits = 1; break;
    case BMF_8BPP: lBits = 8; break;
    case BMF_24BPP: lBits = 24; break;
    default: return FALSE;
    }
    // Rows as they lie in memory, each padded to a multiple of 4 bytes.
    DWORD dwStride = (DWORD)((cx * lBits + 31) / 32) * 4;
    const BYTE *lpBits = static_cast<const BYTE *>(psoPattern->pvBits);
    if (lpBits == nullptr || psoPattern->cjBits < dwStride * (DWORD)cy)
        return FALSE;

    BYTE *lpPattern = lpBrush->abPattern;
    memset(lpPattern, 0, BRUSH_PATTERN_BYTES);
    if (lBits == 1) {
        BOOL bTable = pxlo != nullptr && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr &&
                      pxlo->cEntries >= 2;
        lpBrush->dwColor0 = bTable ? pxlo->pulXlate[1] : 0x00FFFFFF;
        lpBrush->dwColor1 = bTable ? pxlo->pulXlate[0] : 0;
        // Rows narrower than 8 pixels keep their bits too.
        DWORD dwRowBytes = (DWORD)(cx + 7) / 8;
        for (LONG y = 0; y < cy; y++)
            memcpy(lpPattern + y * BRUSH_PATTERN_ROW_BYTES, lpBits + (size_t)y * dwStride, dwRowBytes);
    } else {
        DWORD dwFirst = 0, dwOther = 0;
        for (LONG y = 0; y < cy; y++) {
            const BYTE *lpRow = lpBits + (size_t)y * dwStride;
            for (LONG x = 0; x < cx; x++) {
                DWORD dwColor;
                if (lBits == 8) {
                    if (!Brush_XlateIndex(pxlo, lpRow[x], &dwColor))
                        return FALSE;
                } else {
                    const BYTE *pb = lpRow + 3 * x;
                    dwColor = pb[0] | ((DWORD)pb[1] << 8) | ((DWORD)pb[2] << 16);
                }
                if (x == 0 && y == 0)
                    dwFirst = dwColor;
                if (dwColor == dwFirst) {
                    Pattern_SetBit(lpPattern, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE, x, y, 1);
                } else {
                    dwOther = dwColor;
                }
            }
        }
        lpBrush->dwColor0 = dwFirst;
        lpBrush->dwColor1 = dwOther;
    }
    if (!Pattern_Scale(lpPattern, cx, cy, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE, BRUSH_SCALE_RESOLUTION))
        return FALSE;
    if (!(psoPattern->fjBitmap & BMF_TOPDOWN))
        Pattern_FlipVertical(lpPattern, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE);
    if (pdev->rotateFlag)
        Pattern_Rotate90(lpPattern, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE);
    return TRUE;
}

// Appends the record of a brush image under the next brush number. The
// counter moves on only when the record was written, so that numbers keep
// matching record positions.
static BOOL Brush_PutRecord(PDEV *pdev, RealizedBrush *lpImage, const BYTE *lpPattern)
{
    BrushRecord record;
    record.dwColor0 = lpImage->dwColor0;
    record.dwColor1 = lpImage->dwColor1;
    memcpy(record.abPattern, lpPattern, sizeof(record.abPattern));
    lpImage->dwBrushValue = ((DWORD)lpImage->wType << 24) | (pdev->brushIdCounter & 0x00FFFFFF);
    if (DLCMF_PutColorRopData(pdev, 0, &record, sizeof(record)) == 0) {
        Trace("BRUSH: brush record %lu not written\n", (unsigned long)pdev->brushIdCounter);
        return FALSE;
    }
    pdev->brushIdCounter++;
    return TRUE;
}

extern "C" DECLSPEC_EXPORT BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern,
                                                         SURFOBJ *psoMask, XLATEOBJ *pxlo, ULONG iHatch)
{
    (void)psoMask;
    PDEV *pdev = PDEV_CheckedFromSurface(psoTarget);
    if (pdev == nullptr)
        return FALSE;
    RealizedBrush *lpBrush = static_cast<RealizedBrush *>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(RealizedBrush)));
    if (lpBrush == nullptr) {
        // What the brush was to draw is lost.
        DLCMF_LoseDrawing(pdev);
        return FALSE;
    }
    memset(lpBrush, 0, sizeof(*lpBrush));

    if (iHatch < BRUSH_HATCH_STYLES) {
        lpBrush->wType = BRUSH_TYPE_HATCH;
        DWORD dwFore, dwBack;
        if (!Brush_XlateIndex(pxlo, 0, &dwFore) || !Brush_XlateIndex(pxlo, 1, &dwBack))
            return FALSE;
        lpBrush->dwColor0 = dwFore;
        lpBrush->dwColor1 = dwBack;
        memcpy(lpBrush->abPattern, HatchTable[iHatch], BRUSH_PATTERN_BYTES);
        if (pdev->rotateFlag)
            Pattern_Rotate90(lpBrush->abPattern, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE);
        Trace("BRUSH: DrvRealizeBrush( OBJ_HATCH:%d )\n", (int)iHatch);
    } else {
        lpBrush->wType = BRUSH_TYPE_PATTERN;
        if (!Brush_RealizePattern(pdev, psoPattern, pxlo, lpBrush))
            return FALSE;
    }

    pbo->pvRbrush = lpBrush;
    lpBrush->dwColor0 = Brush_SwapRB(lpBrush->dwColor0);
    lpBrush->dwColor1 = Brush_SwapRB(lpBrush->dwColor1);
    // A realisation whose record could not be written is marked as made on
    // no sheet, so that its first selection writes it.
    lpBrush->wMarker = Brush_PutRecord(pdev, lpBrush, lpBrush->abPattern) ? 1 : 0;
    return TRUE;
}

void Brush_Emit(PDEV *pdev, RealizedBrush *lpImage)
{
    // The back ends tile a record from the sheet's top left corner: the
    // record's column x shows the pattern's column x - origin x.
    BYTE abShifted[BRUSH_PATTERN_BYTES];
    const BYTE *lpPattern = lpImage->abPattern;
    if (lpImage->bOriginX != 0 || lpImage->bOriginY != 0) {
        Pattern_Shift(lpImage->abPattern, BRUSH_PATTERN_SIZE, BRUSH_PATTERN_SIZE, abShifted, -(LONG)lpImage->bOriginX,
                      -(LONG)lpImage->bOriginY);
        lpPattern = abShifted;
    }
    Brush_PutRecord(pdev, lpImage, lpPattern);
}

// Where on the sheet, modulo the pattern's size, the top left pixel of a
// stored pattern lies for the brush origin (x, y) of the logical page: the
// origin is the page point the pattern's top left pixel is put on. A
// rotated page holds its patterns turned a quarter as the page is, so the
// stored top left pixel is the pattern's bottom left one, which lies
// size - 1 rows below the origin on the page. Both go through the page's
// place on the sheet.
static void Brush_SheetOrigin(const PDEV *pdev, LONG x, LONG y, BYTE *lpbX, BYTE *lpbY)
{
    const LONG n = BRUSH_PATTERN_SIZE;
    POINTS pt;
    pt.x = (SHORT)(((x % n) + n) % n);
    pt.y = (SHORT)(((y % n) + n) % n + (pdev->rotateFlag ? n - 1 : 0));
    Page_MapPoint(pdev, &pt);
    *lpbX = (BYTE)(((pt.x % n) + n) % n);
    *lpbY = (BYTE)(((pt.y % n) + n) % n);
}

BOOL Brush_Select(PDEV *pdev, BRUSHOBJ *pbo, MIX mix, LONG xOrigin, LONG yOrigin)
{
    RealizedBrush image;
    memset(&image, 0, sizeof(image));
    if (pbo != nullptr && pbo->iSolidColor == 0xFFFFFFFF) {
        const RealizedBrush *lpRealized = static_cast<const RealizedBrush *>(BRUSHOBJ_pvGetRbrush(pbo));
        if (lpRealized == nullptr)
            return FALSE;
        memcpy(&image, lpRealized, sizeof(image));
    } else {
        // Without a brush object the brush is solid black.
        DWORD dwColor = pbo != nullptr ? pbo->iSolidColor & 0x00FFFFFF : 0;
        image.wType = BRUSH_TYPE_SOLID;
        image.dwColor0 = dwColor;
        image.dwColor1 = dwColor;
        image.dwBrushValue = Brush_SwapRB(dwColor);
    }

    DrawState state;
    memset(&state, 0, sizeof(state));
    // The background mix is for the background pixels of a hatch: R2_NOP
    // there (a transparent background) leaves them as the page has them,
    // whatever the background colour, and the lines take the foreground
    // mix. A solid brush has no background pixels and a pattern brush
    // paints all of its own, so both take the foreground mix alone.
    BOOL bTransparentHatch = image.wType == BRUSH_TYPE_HATCH && ((mix >> 8) & 0xFF) == R2_NOP;
    state.wMix = (WORD)(mix & 0xFF);
    state.wBackgroundMode = bTransparentHatch ? GX_BACKGROUND_TRANSPARENT : GX_BACKGROUND_OPAQUE;
    state.dwColor0 = image.dwColor0;
    state.dwColor1 = image.dwColor1;
    Brush_SheetOrigin(pdev, xOrigin, yOrigin, &image.bOriginX, &image.bOriginY);

    BOOL bSameState = memcmp(&state, &pdev->drawState, sizeof(state)) == 0;
    if (bSameState && memcmp(&image, &pdev->currentBrush, sizeof(image)) == 0)
        return TRUE;
    BOOL bPatterned = image.wType == BRUSH_TYPE_HATCH || image.wType == BRUSH_TYPE_PATTERN;
    // The current brush was made from this realisation at this origin on
    // this sheet: the record it names (perhaps written again, shifted) stays.
    BOOL bSameBrush = bPatterned && image.dwBrushValue == pdev->currentBrushSource &&
                      pdev->currentBrush.wMarker == pdev->sheetNumber && image.wType == pdev->currentBrush.wType &&
                      image.dwColor0 == pdev->currentBrush.dwColor0 &&
                      image.dwColor1 == pdev->currentBrush.dwColor1 &&
                      memcmp(image.abPattern, pdev->currentBrush.abPattern, BRUSH_PATTERN_BYTES) == 0 &&
                      image.bOriginX == pdev->currentBrush.bOriginX && image.bOriginY == pdev->currentBrush.bOriginY;
    if (bSameState && bSameBrush)
        return TRUE;

    // What was collected keeps the old brush.
    Draw_Flush(pdev);

    DWORD dwSource = image.dwBrushValue;
    if (bSameBrush) {
        memcpy(&image, &pdev->currentBrush, sizeof(image));
    } else if (bPatterned) {
        BOOL bOriginMoved = image.bOriginX != pdev->currentBrush.bOriginX ||
                            image.bOriginY != pdev->currentBrush.bOriginY;
        // The realisation's own record is unshifted: another origin needs a
        // shifted record of its own.
        BOOL bShifted = image.bOriginX != 0 || image.bOriginY != 0;
        BOOL bOtherSheet = image.wMarker != pdev->sheetNumber;
        if (bOtherSheet || bShifted || (image.wType == BRUSH_TYPE_HATCH && bOriginMoved))
            Brush_Emit(pdev, &image);
        image.wMarker = pdev->sheetNumber;
    }
    memcpy(&pdev->drawState, &state, sizeof(state));
    memcpy(&pdev->currentBrush, &image, sizeof(image));
    pdev->currentBrushSource = dwSource;
    pdev->brushSelectCount++;
    return TRUE;
}

void Brush_GetCurrent(const PDEV *pdev, DWORD *lpdwBrush, WORD *lpwMix, WORD *lpwBackground)
{
    *lpdwBrush = pdev->currentBrush.dwBrushValue;
    *lpwMix = pdev->drawState.wMix;
    *lpwBackground = pdev->drawState.wBackgroundMode;
}

void Brush_ResetCurrent(PDEV *pdev)
{
    memset(&pdev->currentBrush, 0, sizeof(pdev->currentBrush));
    memset(&pdev->drawState, 0, sizeof(pdev->drawState));
    pdev->currentBrushSource = 0;
}
