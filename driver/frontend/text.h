// Text output: DrvTextOut prints the glyphs of a string as 1-bit bitmaps.
// Each distinct glyph is stored once per sheet in the font page file as a
// GlyphRecord and placed by an 8-byte glyph command in every band it
// touches; glyphs that the clip cuts, and very large ones, go as 1-bit image
// records instead. On a sheet whose logical page lies turned (rotateFlag)
// every glyph bitmap is turned a quarter turn clockwise on the way.
#pragma once

#include "bandfmt.h"
#include "windows.h"
#include "winddi.h"

struct _PDEV;

// A wholly visible glyph whose bitmap holds more than this many bytes
// ((width x height) / 8) goes as image records instead of a GlyphRecord.
#define TEXT_MAX_GLYPH_BYTES 204800
// The 24-bit size field and the 16-bit sizes of a GlyphRecord.
#define TEXT_MAX_RECORD_BITMAP 0x00FFFFFFu
#define TEXT_MAX_RECORD_SIDE 0xFFFF

// Colour command in front of every glyph placement: the text colour where
// the glyph bit is 1, the page elsewhere.
#define TEXT_GLYPH_ROP3 0xE2
#define TEXT_GLYPH_ARG COLORARG_TRANSPARENT

// Characters that a partly clipped run leaves out.
#define TEXT_CHAR_SPACE 0x0020
#define TEXT_CHAR_WIDESPACE 0x8140

// Glyph image records: colour of clear bits (black, read through the
// ROP3 0xE2 as "keep the page") and of set bits (white: the text colour).
#define TEXT_IMAGE_COLOR0 0xFF000000u
#define TEXT_IMAGE_COLOR1 0x00FFFFFFu
#define TEXT_IMAGE_COLORCLASS 2   // both colours grey: the sheet stays grey-only
#define TEXT_IMAGE_COLORFLAG 1

// Font numbers of a sheet. Every font drawn on the sheet gets its own
// number (byte 0 of its GlyphRecords, the printer's glyph set), 1 to 127,
// so that glyphs of two fonts never share a set; bit 7 stays free for the
// overlay's sets. A font is told apart by its full iUniq, by whether its
// codes are characters or glyph handles, and by the turn of its bitmaps.
// Fonts beyond the 127th get number 0, which is never cached: each of
// their glyphs is stored and sent with every placement.
#define TEXT_FONT_NUMBERS 127
#define TEXTFONT_GLYPHCODES 0x01  // codes are the glyph handles (no characters)
#define TEXTFONT_ROTATED 0x02     // bitmaps turned a quarter turn

// The PDEV's text state. The font numbers belong to the sheet and go with
// its glyph cache (Text_FreeGlyphCache); the rest is scratch of one call.
typedef struct TextState {
    ULONG aulFontUniq[TEXT_FONT_NUMBERS]; // iUniq of font number i + 1
    BYTE abFontKind[TEXT_FONT_NUMBERS];   // TEXTFONT_* of font number i + 1
    BYTE cFonts;                          // font numbers given out on the sheet
    // The string being drawn.
    POINTL ptlFirst;                      // position of its first glyph
    ULONG cDone;                          // glyphs of the string before the current run
    ULONG cLost;                          // glyphs lost to a missing bitmap or memory
} TextState;

// Indexes of the PDEV's textDownloadCounters (trace texts only).
#define TEXTCOUNT_DOWNLOADED 0  // GlyphRecords written
#define TEXTCOUNT_PLACED 1      // glyphs placed by glyph commands
#define TEXTCOUNT_IMAGES 2      // glyphs sent as image records
#define TEXTCOUNT_LARGEST 3     // largest work buffer of one glyph, bytes

// ---- runs and writers -------------------------------------------------------------------------
// One run of glyphs (a whole string or one batch of its enumeration).
BOOL Text_DrawGlyphRun(struct _PDEV *pdev, ULONG cGlyphs, GLYPHPOS *pgp, FONTOBJ *pfo, STROBJ *pstro,
                       const WCHAR *pwszRun, CLIPOBJ *pco, DWORD dwColor);
// Writers of a run that lies wholly inside its clip (proportional and fixed
// spacing; a glyph of it that reaches past prclClip, when there is one, is
// cut to it) and of a run that a clip cuts (the pieces of the clip on the
// logical page, apart from one another). Clip rectangles are placed on the
// sheet, right and bottom exclusive.
void Text_DrawGlyphs(struct _PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp, ULONG cGlyphs,
                     DWORD dwColor, BYTE bFont, const RECTL *prclClip);
void Text_DrawFixedPitch(struct _PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp, ULONG cGlyphs,
                         DWORD dwColor, BYTE bFont, const RECTL *prclClip);
void Text_DrawGlyphsClipped(struct _PDEV *pdev, FONTOBJ *pfo, const WCHAR *pwszRun, GLYPHPOS *pgp,
                            ULONG cGlyphs, DWORD dwColor, const RECTL *prclPieces, ULONG cPieces, BYTE bFont);

// ---- glyphs -------------------------------------------------------------------------------------
// The glyph's bitmap from the engine, made the glyph's definition; NULL
// (counted as lost) when the engine gives none.
GLYPHBITS *Text_GetGlyphBits(struct _PDEV *pdev, FONTOBJ *pfo, GLYPHPOS *pgp);
// Physical top-left of a glyph's (stored) bitmap; FALSE when the glyph's
// position lies beyond the 16-bit plane of device coordinates.
BOOL Text_GlyphPosition(const struct _PDEV *pdev, const GLYPHPOS *pgp, LONG *px, LONG *py);
// Writes the glyph's GlyphRecord into the font page file. Returns its
// offset (0 when nothing was written) and the stored rows and width.
DWORD Text_DownloadGlyph(struct _PDEV *pdev, const GLYPHBITS *pgb, WORD wCode, BYTE bFont, WORD *pwRows,
                         WORD *pwWidth);
// Places a glyph at physical (x, y): from the glyph cache, else downloaded first.
void Text_PlaceGlyph(struct _PDEV *pdev, const GLYPHBITS *pgb, WORD wCode, BYTE bFont, LONG x, LONG y,
                     DWORD dwColor);
ULONG Text_RotateGlyph90(const BYTE *pbSource, ULONG cSourceRows, ULONG cbSourceRow, BYTE *pbTarget,
                         ULONG cTargetWidth, ULONG cTargetRows, ULONG cbTargetRow);
void Text_PutGlyphCmd(struct _PDEV *pdev, WORD x, WORD y, DWORD dwOffset, DWORD dwColor, WORD wRows, WORD wWords);
void Text_PutGlyphBitmap(struct _PDEV *pdev, GLYPHPOS *pgp, DWORD dwColor, const RECTL *prclPhys);
ULONG Text_ExtractRows(const BYTE *pbBitmap, BYTE *pbTarget, ULONG cSkipColumns, ULONG cSkipRows, ULONG cWidth,
                       ULONG cRows, ULONG cBitmapWidth);
BOOL Rect_IntersectNonEmpty(const RECTL *prclA, const RECTL *prclB, RECTL *prclOut);

// The font number of a font on the current sheet (see TEXT_FONT_NUMBERS).
BYTE Text_FontNumber(struct _PDEV *pdev, const FONTOBJ *pfo, BYTE bKind);

// ---- page and document calls ----------------------------------------------------------------------
// Releases the glyph cache and the sheet's font numbers (each new sheet).
void Text_FreeGlyphCache(struct _PDEV *pdev);
// Clears the document's text statistics.
void Text_ResetDownload(struct _PDEV *pdev);
// Hands the text statistics to trace points.
void Text_DumpStatistics(struct _PDEV *pdev);
