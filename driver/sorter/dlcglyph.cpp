// Glyph commands of a printer-rendered page: glyph sets declared and
// selected, every glyph downloaded once per page and pass (the character
// cache remembers it), and a placement record for every occurrence.
#include <cstring>

#include "sorter.h"
#include "trace.h"

void Dlc_SelectGlyphSet(SorterContext *lpCtx, BYTE bGlyphSet)
{
    if (bGlyphSet == lpCtx->dlc.bGlyphSet)
        return;
    BYTE abRecord[DLCREC_GLYPHSET_SELECT_SIZE] = {DLCREC_GLYPHSET_SELECT};
    Dlc_Put16(abRecord + 1, bGlyphSet);
    lpCtx->dlc.bGlyphSet = bGlyphSet;
    Out_Write(lpCtx, abRecord, sizeof(abRecord), OUT_RECORD_END);
}

static void Dlc_DeclareGlyphSet(SorterContext *lpCtx, BYTE bGlyphSet)
{
    BYTE *pbMark = &lpCtx->dlc.abDeclaredSets[bGlyphSet / 8];
    BYTE bBit = (BYTE)(0x80 >> (bGlyphSet % 8));
    if (*pbMark & bBit)
        return;
    BYTE abRecord[DLCREC_GLYPHSET_DECLARE_SIZE] = {DLCREC_GLYPHSET_DECLARE};
    Dlc_Put16(abRecord + 1, bGlyphSet);
    Dlc_Put16(abRecord + 3, 0xFFFF);
    Out_Write(lpCtx, abRecord, sizeof(abRecord), OUT_RECORD_END);
    *pbMark |= bBit;
}

// Sends the glyph whose header has just been read: the 0x02 head, then its
// bitmap from the fnt stream in chunks of the glyph buffer. The first chunk
// is read before the head is written, so a bitmap missing from the file
// leaves no record behind; a later chunk that cannot be read is sent as
// zeros so that the record the printer receives keeps its length.
static LONG Dlc_DownloadGlyph(SorterContext *lpCtx, const GlyphRecordHeader *lpHeader, DWORD dwBitmap)
{
    BYTE abHead[DLCREC_GLYPH_HEAD_SIZE] = {DLCREC_GLYPH};
    const BYTE *pbHeader = (const BYTE *)lpHeader;
    BYTE *pbChunk = lpCtx->dlc.abGlyphChunk;

    memset(pbChunk, 0, DLC_GLYPH_CHUNK_SIZE);
    DWORD dwChunk = dwBitmap < DLC_GLYPH_CHUNK_SIZE ? dwBitmap : DLC_GLYPH_CHUNK_SIZE;
    if (dwChunk != 0 && !Sorter_ReadRecordData(lpCtx, BANDCMD_GLYPH, pbChunk, (LONG)dwChunk))
        return 0;

    Dlc_Put16(abHead + 1, lpHeader->wCode);
    memcpy(abHead + 3, lpHeader->abSize, 3);
    memcpy(abHead + 6, pbHeader + 4, 4);    // header bytes 4-5 and 6-7
    memcpy(abHead + 10, pbHeader + 10, 4);  // width and rows
    // The bitmap follows in pieces; a record longer than the output buffer
    // still goes out whole.
    Out_BeginRecord(lpCtx, (DWORD)sizeof(abHead) + dwBitmap);
    Out_Write(lpCtx, abHead, sizeof(abHead), OUT_RECORD_MORE);

    LONG lResult = 1;
    for (;;) {
        dwBitmap -= dwChunk;
        Out_Write(lpCtx, pbChunk, dwChunk, dwBitmap == 0 ? OUT_RECORD_END : OUT_RECORD_MORE);
        if (dwBitmap == 0)
            return lResult;
        dwChunk = dwBitmap < DLC_GLYPH_CHUNK_SIZE ? dwBitmap : DLC_GLYPH_CHUNK_SIZE;
        if (lResult && !Sorter_ReadRecordData(lpCtx, BANDCMD_GLYPH, pbChunk, (LONG)dwChunk)) {
            Trace("Dlc_Glyph: glyph bitmap cut short, %u bytes sent as zeros\n", dwBitmap);
            memset(pbChunk, 0, DLC_GLYPH_CHUNK_SIZE);
            lResult = 0;
        }
    }
}

LONG Dlc_Glyph(SorterContext *lpCtx, const BandCommand *lpCmd)
{
    DWORD dwKey = BandCmd_GlyphOffset(lpCmd);
    BYTE bPass = lpCtx->bOverlayPass ? 1 : 0;
    BYTE bPassSet = bPass ? DLC_OVERLAY_GLYPHSET : 0;
    WORD wCode = 0;

    BYTE bGlyphSet = CharCache_Lookup(lpCtx->dlc.lpCharCache, dwKey, &wCode, bPass);
    if (bGlyphSet != 0) {
        Dlc_SelectGlyphSet(lpCtx, (BYTE)(bGlyphSet | bPassSet));
    } else {
        GlyphRecordHeader header;
        if (!Sorter_ReadRecordDataAt(lpCtx, BANDCMD_GLYPH, dwKey, &header, sizeof(header)))
            return 0;
        DWORD dwBitmap = Dlc_GetU24(header.abSize);
        // The printer reads rows x ceil(width / 8) bytes of bitmap.
        DWORD dwNeeded = (DWORD)header.wRows * (((DWORD)header.wWidth + 7) / 8);
        if (dwBitmap < dwNeeded) {
            Trace("Dlc_Glyph: glyph at %u has %u bitmap bytes for %u x %u\n", dwKey, dwBitmap, header.wWidth,
                  header.wRows);
            return 0;
        }
        wCode = header.wCode;
        CharCache_Insert(&lpCtx->dlc.lpCharCache, dwKey, header.bFontNumber, wCode, bPass);
        bGlyphSet = (BYTE)(header.bFontNumber | bPassSet);
        Dlc_DeclareGlyphSet(lpCtx, bGlyphSet);
        Dlc_SelectGlyphSet(lpCtx, bGlyphSet);
        if (!Dlc_DownloadGlyph(lpCtx, &header, dwBitmap))
            return 0;
    }
    BYTE abPlace[DLCREC_GLYPH_PLACE_SIZE] = {DLCREC_GLYPH_PLACE};
    Dlc_Put16(abPlace + 1, lpCmd->glyph.wX);
    Dlc_Put16(abPlace + 3, lpCmd->glyph.wY);
    Dlc_Put16(abPlace + 5, wCode);
    Out_Write(lpCtx, abPlace, sizeof(abPlace), OUT_RECORD_END);
    return 1;
}
