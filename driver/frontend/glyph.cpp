// Glyphs of the text output: their bitmaps from the engine, their place on
// the sheet, GlyphRecords in the font page file with the glyph cache and
// the sheet's font numbers, glyph commands repeated in every band, and
// glyph image records for glyphs that the clip cuts.
#include <cstring>

#include "bandstore.h"
#include "hash.h"
#include "pdev.h"
#include "text.h"
#include "trace.h"

// ---- work buffers -------------------------------------------------------------------------------

// A zero-filled buffer of cb bytes, counted in the statistics; NULL when
// the size does not fit or memory is short.
static BYTE *Text_AllocBuffer(PDEV *pdev, unsigned long long cb)
{
    if (cb == 0 || cb > 0x7FFFFFFFull)
        return nullptr;
    BYTE *pb = (BYTE *)LocalAlloc(LPTR, (SIZE_T)cb);
    if (pb == nullptr) {
        Trace("TEXT: Could not allocate %llu bytes\n", cb);
        return nullptr;
    }
    if (cb > pdev->textDownloadCounters[TEXTCOUNT_LARGEST])
        pdev->textDownloadCounters[TEXTCOUNT_LARGEST] = (ULONG)cb;
    return pb;
}

static const BYTE *Text_GlyphRows(const GLYPHBITS *pgb)
{
    return (const BYTE *)pgb + offsetof(GLYPHBITS, aj);
}

// The glyph bitmap as stored: the engine's rows, or on a rotated sheet a
// turned copy in *ppbOwned (free it with LocalFree). NULL when the copy
// cannot be made.
static const BYTE *Text_StoredBits(PDEV *pdev, const GLYPHBITS *pgb, BYTE **ppbOwned)
{
    *ppbOwned = nullptr;
    if (!pdev->rotateFlag)
        return Text_GlyphRows(pgb);
    ULONG cx = (ULONG)pgb->sizlBitmap.cx, cy = (ULONG)pgb->sizlBitmap.cy;
    ULONG cbTargetRow = (cy + 7) / 8;
    BYTE *pb = Text_AllocBuffer(pdev, (unsigned long long)cbTargetRow * cx);
    if (pb == nullptr)
        return nullptr;
    Text_RotateGlyph90(Text_GlyphRows(pgb), cy, (cx + 7) / 8, pb, cy, cx, cbTargetRow);
    *ppbOwned = pb;
    return pb;
}

// ---- bitmaps and positions -----------------------------------------------------------------------

GLYPHBITS *Text_GetGlyphBits(PDEV *pdev, FONTOBJ *pfo, GLYPHPOS *pgp)
{
    HGLYPH hg = pgp->hg;
    GLYPHDATA *pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, (PVOID *)&pgd) != 1 || pgd == nullptr ||
        pgd->gdf.pgb == nullptr) {
        Trace("TEXT: no bitmap for glyph %lu\n", (unsigned long)hg);
        pdev->textState.cLost++;
        return nullptr;
    }
    pgp->pgdf = &pgd->gdf;
    return pgd->gdf.pgb;
}

BOOL Text_GlyphPosition(const PDEV *pdev, const GLYPHPOS *pgp, LONG *px, LONG *py)
{
    // Device coordinates are 16-bit; a glyph placed beyond them lies off
    // every sheet.
    if (pgp->ptl.x < -32768 || pgp->ptl.x > 32767 || pgp->ptl.y < -32768 || pgp->ptl.y > 32767)
        return FALSE;
    const GLYPHBITS *pgb = pgp->pgdf->pgb;
    LONG x = pgp->ptl.x, y = pgp->ptl.y;
    if (pdev->rotateFlag) {
        // The logical page's pixel (x, y) is the sheet's pixel
        // (originX - y, originY + x); the glyph's bottom row becomes its
        // left column.
        *px = pdev->pageOriginX - y - (pgb->sizlBitmap.cy + pgb->ptlOrigin.y) + 1;
        *py = pdev->pageOriginY + x + pgb->ptlOrigin.x;
    } else {
        *px = pdev->pageOriginX + x + pgb->ptlOrigin.x;
        *py = pdev->pageOriginY + y + pgb->ptlOrigin.y;
    }
    return TRUE;
}

ULONG Text_RotateGlyph90(const BYTE *pbSource, ULONG cSourceRows, ULONG cbSourceRow, BYTE *pbTarget,
                         ULONG cTargetWidth, ULONG cTargetRows, ULONG cbTargetRow)
{
    size_t cbSrcRow = (size_t)cbSourceRow;
    memset(pbTarget, 0, (size_t)cbTargetRow * cTargetRows);
    // Target row r is source column r; target column c is source row
    // (rows - 1 - c): the left column goes to the top, the top row to the right.
    for (ULONG r = 0; r < cTargetRows; r++) {
        const BYTE *pbColumn = pbSource + (r >> 3);
        BYTE bMask = (BYTE)(0x80 >> (r & 7));
        BYTE *pbRow = pbTarget + (size_t)r * cbTargetRow;
        for (ULONG c = 0; c < cTargetWidth && c < cSourceRows; c++)
            if (pbColumn[(size_t)(cSourceRows - 1 - c) * cbSrcRow] & bMask)
                pbRow[c >> 3] |= (BYTE)(0x80 >> (c & 7));
    }
    return cTargetRows * cbTargetRow;
}

ULONG Text_ExtractRows(const BYTE *pbBitmap, BYTE *pbTarget, ULONG cSkipColumns, ULONG cSkipRows, ULONG cWidth,
                       ULONG cRows, ULONG cBitmapWidth)
{
    size_t cbTarget = (size_t)((cWidth + 15) / 16) * 2;
    size_t cbSource = ((size_t)cBitmapWidth + 7) / 8;
    memset(pbTarget, 0, cbTarget * cRows);
    ULONG cShift = cSkipColumns & 7;
    size_t cbUsed = ((size_t)cWidth + 7) / 8;
    for (ULONG r = 0; r < cRows; r++) {
        const BYTE *pbSrc = pbBitmap + (size_t)(cSkipRows + r) * cbSource;
        size_t iFirst = cSkipColumns / 8;
        BYTE *pbDst = pbTarget + (size_t)r * cbTarget;
        for (size_t j = 0; j < cbUsed; j++) {
            size_t k = iFirst + j;
            BYTE b = (BYTE)(pbSrc[k] << cShift);
            if (cShift != 0 && k + 1 < cbSource)
                b |= (BYTE)(pbSrc[k + 1] >> (8 - cShift));
            pbDst[j] = b;
        }
        if (cWidth & 7)
            pbDst[cbUsed - 1] &= (BYTE)(0xFF00 >> (cWidth & 7));
    }
    return (ULONG)(cbTarget * cRows);
}

// ---- font numbers and the glyph cache ---------------------------------------------------------------

BYTE Text_FontNumber(PDEV *pdev, const FONTOBJ *pfo, BYTE bKind)
{
    TextState *lpText = &pdev->textState;
    for (BYTE i = 0; i < lpText->cFonts; i++)
        if (lpText->aulFontUniq[i] == pfo->iUniq && lpText->abFontKind[i] == bKind)
            return (BYTE)(i + 1);
    if (lpText->cFonts >= TEXT_FONT_NUMBERS) {
        Trace("TEXT: more than %d fonts on the sheet\n", TEXT_FONT_NUMBERS);
        return 0;
    }
    lpText->aulFontUniq[lpText->cFonts] = pfo->iUniq;
    lpText->abFontKind[lpText->cFonts] = bKind;
    lpText->cFonts++;
    return lpText->cFonts;
}

void Text_FreeGlyphCache(PDEV *pdev)
{
    HashTable_Free(&pdev->glyphCache);
    pdev->textState.cFonts = 0;
}

void Text_ResetDownload(PDEV *pdev)
{
    memset(pdev->textDownloadCounters, 0, sizeof(pdev->textDownloadCounters));
    pdev->glyphByteTotal = 0;
}

void Text_DumpStatistics(PDEV *pdev)
{
    Trace("TEXT: download chars :\t\t(%ld)\n", (long)pdev->textDownloadCounters[TEXTCOUNT_DOWNLOADED]);
    Trace("TEXT: used chars :\t\t(%ld)\n", (long)pdev->textDownloadCounters[TEXTCOUNT_PLACED]);
    Trace("TEXT: maximum buffer size: (%ld), used: (%ld)\n", (long)pdev->textDownloadCounters[TEXTCOUNT_LARGEST],
          (long)pdev->glyphByteTotal);
}

// ---- GlyphRecords and glyph commands ------------------------------------------------------------------

DWORD Text_DownloadGlyph(PDEV *pdev, const GLYPHBITS *pgb, WORD wCode, BYTE bFont, WORD *pwRows, WORD *pwWidth)
{
    ULONG ulWidth = pdev->rotateFlag ? (ULONG)pgb->sizlBitmap.cy : (ULONG)pgb->sizlBitmap.cx;
    ULONG ulRows = pdev->rotateFlag ? (ULONG)pgb->sizlBitmap.cx : (ULONG)pgb->sizlBitmap.cy;
    DWORD dwBytes = (ulWidth + 7) / 8 * ulRows;
    BYTE *pbOwned;
    const BYTE *pbBits = Text_StoredBits(pdev, pgb, &pbOwned);
    if (pbBits == nullptr) {
        pdev->textState.cLost++;
        return 0;
    }
    GlyphRecordHeader header;
    memset(&header, 0, sizeof(header));
    header.bFontNumber = bFont;
    header.wCode = wCode;
    header.wWidth8 = (WORD)ulWidth;
    header.wWidth = (WORD)ulWidth;
    header.wRows = (WORD)ulRows;
    header.abSize[0] = (BYTE)dwBytes;
    header.abSize[1] = (BYTE)(dwBytes >> 8);
    header.abSize[2] = (BYTE)(dwBytes >> 16);
    DWORD dwOffset = DLCMF_PutFontData(pdev, 0, &header, sizeof(header));
    if (dwOffset != 0 && DLCMF_PutFontData(pdev, 0, pbBits, dwBytes) == 0)
        dwOffset = 0; // the record is incomplete; the band store has marked the sheet
    if (pbOwned != nullptr)
        LocalFree(pbOwned);
    if (dwOffset == 0)
        return 0;
    pdev->textDownloadCounters[TEXTCOUNT_DOWNLOADED]++;
    pdev->glyphByteTotal += sizeof(header) + dwBytes;
    *pwRows = (WORD)ulRows;
    *pwWidth = (WORD)ulWidth;
    return dwOffset;
}

static void Text_ColorCmd(BandCommand *lpCmd, DWORD dwColor)
{
    memset(lpCmd, 0, sizeof(*lpCmd));
    lpCmd->color.bCode = BANDCMD_COLOR;
    lpCmd->color.bRop3 = TEXT_GLYPH_ROP3;
    lpCmd->color.bArg = TEXT_GLYPH_ARG;
    lpCmd->color.dwColor = dwColor;
}

void Text_PutGlyphCmd(PDEV *pdev, WORD x, WORD y, DWORD dwOffset, DWORD dwColor, WORD wRows, WORD wWords)
{
    BandCommand color, glyph;
    Text_ColorCmd(&color, dwColor);
    glyph.glyph.bCodeOffsetHigh = (BYTE)(BANDCMD_GLYPH | ((dwOffset >> 24) & 0x7F));
    glyph.glyph.abOffsetLow[0] = (BYTE)dwOffset;
    glyph.glyph.abOffsetLow[1] = (BYTE)(dwOffset >> 8);
    glyph.glyph.abOffsetLow[2] = (BYTE)(dwOffset >> 16);
    glyph.glyph.wY = y;
    glyph.glyph.wX = x;

    ULONG ulBandHeight = pdev->bandHeight > 0 ? (ULONG)pdev->bandHeight : 1;
    ULONG y0 = y, ulLeft = wRows;
    while (ulLeft > 0) {
        ULONG ulBand = y0 / ulBandHeight;
        ULONG ulLast = (y0 + ulLeft) / ulBandHeight;
        ULONG ulUnits;
        if (ulBand == ulLast) {
            ulUnits = ulLeft * wWords;
            ulLeft = 0;
        } else {
            ULONG n = (ulBand + 1) * ulBandHeight - y0;
            ulUnits = n * wWords;
            y0 += n;
            ulLeft -= n;
        }
        DLCMF_PutColorCmd(pdev, ulBand, &color, BANDCMD_SIZE, -1);
        DLCMF_PutCmd(pdev, ulBand, &glyph, BANDCMD_SIZE, (LONG)(WORD)ulUnits);
    }
}

void Text_PlaceGlyph(PDEV *pdev, const GLYPHBITS *pgb, WORD wCode, BYTE bFont, LONG x, LONG y, DWORD dwColor)
{
    WORD wRows = 0, wWidth = 0;
    // Font number 0 is never cached: its glyphs are stored every time.
    DWORD dwOffset = bFont != 0 ? GlyphCache_Lookup(pdev->glyphCache, bFont, wCode, &wRows, &wWidth) : 0;
    if (dwOffset == 0) {
        dwOffset = Text_DownloadGlyph(pdev, pgb, wCode, bFont, &wRows, &wWidth);
        if (dwOffset == 0)
            return;
        // A glyph the cache cannot keep would be stored again at its next use.
        if (bFont != 0 && !GlyphCache_Insert(&pdev->glyphCache, bFont, wCode, dwOffset, wRows, wWidth))
            DLCMF_LoseDrawing(pdev);
    }
    WORD wX = (WORD)x;
    WORD wWords = (WORD)((((ULONG)wX + wWidth) >> 5) - ((ULONG)wX >> 5) + 1);
    Text_PutGlyphCmd(pdev, wX, (WORD)y, dwOffset, dwColor, wRows, wWords);
    pdev->textDownloadCounters[TEXTCOUNT_PLACED]++;
}

// ---- glyph image records --------------------------------------------------------------------------------

void Text_PutGlyphBitmap(PDEV *pdev, GLYPHPOS *pgp, DWORD dwColor, const RECTL *prclPhys)
{
    const GLYPHBITS *pgb = pgp->pgdf->pgb;
    LONG x, y;
    if (pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0 || !Text_GlyphPosition(pdev, pgp, &x, &y))
        return;
    LONGLONG W = pdev->rotateFlag ? pgb->sizlBitmap.cy : pgb->sizlBitmap.cx;
    LONGLONG H = pdev->rotateFlag ? pgb->sizlBitmap.cx : pgb->sizlBitmap.cy;
    LONGLONG L = prclPhys->left, T = prclPhys->top, R = prclPhys->right, B = prclPhys->bottom;
    LONGLONG P = pdev->sheetPaper.cxPrintable;

    // The visible columns and rows; nothing above or left of the sheet.
    if (L < 0)
        L = 0;
    if (T < 0)
        T = 0;
    LONGLONG llSkip = x < L ? L - x : 0;
    LONGLONG llEnd = x + W;
    if (R < llEnd)
        llEnd = R;
    if (P < llEnd)
        llEnd = P;
    LONGLONG w = llEnd - x - llSkip;
    LONGLONG llFirst = T > y ? T : y;
    LONGLONG llEndRow = B < y + H ? B : y + H;
    if (w <= 0 || llFirst >= llEndRow)
        return;

    BYTE *pbOwned;
    const BYTE *pbBits = Text_StoredBits(pdev, pgb, &pbOwned);
    if (pbBits == nullptr) {
        pdev->textState.cLost++;
        return;
    }
    BandCommand color, image;
    Text_ColorCmd(&color, dwColor);
    memset(&image, 0, sizeof(image));
    image.image.bCode = BANDCMD_IMAGE;
    image.image.bImageType = BITBLT_TYPE_MONO;
    image.image.wX = (WORD)x;

    LONGLONG llBandHeight = pdev->bandHeight > 0 ? pdev->bandHeight : 1;
    ULONG cbRow = (ULONG)((w + 15) / 16) * 2;
    LONGLONG llLeft = H;
    for (LONGLONG llBand = llFirst / llBandHeight; llBand * llBandHeight < llEndRow; llBand++) {
        LONGLONG llTop = llBand * llBandHeight, llNext = llTop + llBandHeight;
        LONGLONG llSliceTop = llFirst > llTop ? llFirst : llTop;
        LONGLONG llSliceEnd = llNext < llEndRow ? llNext : llEndRow;
        LONGLONG n = llSliceEnd - llSliceTop;
        BYTE *pbRows = Text_AllocBuffer(pdev, (unsigned long long)cbRow * (unsigned long long)n);
        if (pbRows == nullptr) {
            // The rest of the glyph is lost.
            pdev->textState.cLost++;
            break;
        }
        ULONG cbRows = Text_ExtractRows(pbBits, pbRows, (ULONG)llSkip, (ULONG)(llSliceTop - y), (ULONG)w, (ULONG)n,
                                        (ULONG)W);
        BitBltRecord header;
        memset(&header, 0, sizeof(header));
        header.wX = (WORD)(x > L ? x : L);
        header.wY = (WORD)(llSliceTop % llBandHeight);
        header.wWidth = (WORD)w;
        header.wHeight = (WORD)n;
        header.wColumns = (WORD)w;
        header.wRows = (WORD)n;
        header.dwColor0 = TEXT_IMAGE_COLOR0;
        header.dwColor1 = TEXT_IMAGE_COLOR1;
        header.fXStep = 1.0f;
        header.fYStep = 1.0f;
        header.fXStart = 0.0f;
        header.fYStart = 0.0f;
        header.wColorClass = TEXT_IMAGE_COLORCLASS;
        header.wColorFlag = TEXT_IMAGE_COLORFLAG;
        header.dwSize = BITBLTRECORD_HEADER_SIZE + cbRows;
        ULONG ulBand = (ULONG)llBand;
        DWORD dwOffset = DLCMF_PutBitBltData(pdev, ulBand, &header, sizeof(header), TRUE);
        BOOL bRows = dwOffset != 0 && DLCMF_PutBitBltData(pdev, ulBand, pbRows, cbRows, FALSE) != 0;
        LocalFree(pbRows);
        if (bRows) {
            image.image.dwOffset = dwOffset;
            LONGLONG llUnits = ((R >> 5) - ((LONGLONG)x >> 5) + 5) * llLeft;
            DLCMF_PutColorCmd(pdev, ulBand, &color, BANDCMD_SIZE, 0);
            DLCMF_PutCmd(pdev, ulBand, &image, BANDCMD_SIZE, (LONG)(WORD)llUnits);
        }
        llLeft -= n;
    }
    if (pbOwned != nullptr)
        LocalFree(pbOwned);
    pdev->textDownloadCounters[TEXTCOUNT_IMAGES]++;
}
