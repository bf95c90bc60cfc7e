// Formats of the band store: the five page files of a physical page, the
// 8-byte band commands of the command file, its band table, band-end records
// and end mark, and the render weights. The front end writes them and the
// sorter reads them; both include this header so that they agree byte for
// byte. All numbers are little-endian.
#pragma once

#include <windows.h>

// ---- page files --------------------------------------------------------------
// Every page file (and the overlay file) begins with a 17-byte title: 16
// characters and a NUL. Side files are append-only; commands refer to their
// payloads by absolute file offset, so 0 is never a valid payload offset and
// the first payload of a side file lies at PAGEFILE_TITLE_SIZE.
#define PAGEFILE_TITLE_SIZE 17
#define PAGEFILE_TITLE_CMD "Meta Command  \r\n"
#define PAGEFILE_TITLE_OBJ "ColorRop Data \r\n"
#define PAGEFILE_TITLE_BBT "BitBlt Data   \r\n"
#define PAGEFILE_TITLE_GRA "Graph Data    \r\n"
#define PAGEFILE_TITLE_FNT "Font Data     \r\n"
static_assert(sizeof(PAGEFILE_TITLE_CMD) == PAGEFILE_TITLE_SIZE, "title size");
static_assert(sizeof(PAGEFILE_TITLE_OBJ) == PAGEFILE_TITLE_SIZE, "title size");
static_assert(sizeof(PAGEFILE_TITLE_BBT) == PAGEFILE_TITLE_SIZE, "title size");
static_assert(sizeof(PAGEFILE_TITLE_GRA) == PAGEFILE_TITLE_SIZE, "title size");
static_assert(sizeof(PAGEFILE_TITLE_FNT) == PAGEFILE_TITLE_SIZE, "title size");

// Three-letter prefixes of the temporary names.
#define PAGEFILE_PREFIX_CMD "cmd"
#define PAGEFILE_PREFIX_OBJ "obj"
#define PAGEFILE_PREFIX_BBT "bbt"
#define PAGEFILE_PREFIX_GRA "gra"
#define PAGEFILE_PREFIX_FNT "fnt"

// End mark of the command file, behind the last band (no NUL).
#define CMDFILE_END_MARK "WSMF"
#define CMDFILE_END_MARK_SIZE 4

// ---- band table ------------------------------------------------------------------
// Behind the command file's title: the mark 0x20, a one-byte entry count, and
// one entry per band (each band twice in render mode 1, weights 0 in render
// modes 1 and 2).
#define BANDTABLE_MARK 0x20
#define BANDTABLE_MAX_ENTRIES 255

#pragma pack(push, 1)
typedef struct BandTableHead {
    BYTE bMark;     // BANDTABLE_MARK
    BYTE bEntries;  // N, or 2N in render mode 1
} BandTableHead;

typedef struct BandTableEntry {
    DWORD dwCommands;   // commands of the band
    DWORD dwDataBytes;  // data bytes of the band
    DWORD dwWeight;     // render weight of the band
} BandTableEntry;
#pragma pack(pop)
static_assert(sizeof(BandTableHead) == 2, "BandTableHead size");
static_assert(sizeof(BandTableEntry) == 12, "BandTableEntry size");
static_assert(offsetof(BandTableEntry, dwDataBytes) == 4, "BandTableEntry layout");
static_assert(offsetof(BandTableEntry, dwWeight) == 8, "BandTableEntry layout");

// Band heights of a page: 128 rows at 1200 dpi (xResolution 120), 256
// otherwise. A page has height / band height + 1 bands.
#define BAND_HEIGHT_600 256
#define BAND_HEIGHT_1200 128
#define BAND_XRES_1200 120

// ---- band commands -------------------------------------------------------------------
// Byte 0 of every 8-byte command is its code; 0x80 and above is a glyph
// placement whose low seven bits are bits 24-30 of its glyph-file offset.
#define BANDCMD_SIZE 8
#define BANDCMD_COLOR 0x11
#define BANDCMD_IMAGE 0x22
#define BANDCMD_CHAIN 0x33
#define BANDCMD_DELTASPANS 0x44
#define BANDCMD_RAWSPANS 0x55
#define BANDCMD_COLUMNRUNS 0x66
#define BANDCMD_RECT 0x77
#define BANDCMD_BANDEND 0x7F
#define BANDCMD_GLYPH 0x80

// 0x11 argument byte values.
#define COLORARG_TRANSPARENT 1
#define COLORARG_OPAQUE 2
#define COLORARG_XORMARK 0xFF

// Brush reference in a colour command: type << 24 | brush id.
#define BRUSHREF_HATCH 2
#define BRUSHREF_PATTERN 3

#pragma pack(push, 1)
typedef struct BandCmdColor {      // 0x11
    BYTE bCode;
    BYTE bRop3;
    BYTE bUnused;
    BYTE bArg;                     // COLORARG_*
    DWORD dwColor;                 // 0x00BBGGRR, or a brush reference
} BandCmdColor;

typedef struct BandCmdImage {      // 0x22
    BYTE bCode;
    BYTE bImageType;               // 2, 4 or 5
    WORD wX;                       // x or width of the piece
    DWORD dwOffset;                // BitBltRecord in the bbt file
} BandCmdImage;

typedef struct BandCmdGraph {      // 0x33 pixel chain, 0x44 delta spans
    BYTE bCode;
    BYTE bY;                       // band-relative row
    WORD wLength;                  // payload bytes
    DWORD dwOffset;                // payload in the gra file
} BandCmdGraph;

typedef struct BandCmdRawSpans {   // 0x55
    BYTE bCode;
    BYTE bY;
    BYTE bSpansMinus1;             // spans per row - 1
    BYTE bRowsMinus1;              // rows - 1
    DWORD dwOffset;                // payload in the gra file: spans x rows x 4 bytes
} BandCmdRawSpans;

typedef struct BandCmdColumnRuns { // 0x66
    BYTE bCode;
    BYTE abUnused[3];
    DWORD dwOffset;                // payload in the gra file
} BandCmdColumnRuns;

typedef struct BandCmdRect {       // 0x77
    BYTE bCode;
    BYTE bUnused;
    BYTE bY;                       // band-relative top row
    BYTE bRowsMinus1;
    WORD wX;
    WORD wWidth;
} BandCmdRect;

typedef struct BandCmdGlyph {      // 0x80 | bits 24-30 of the fnt offset
    BYTE bCodeOffsetHigh;
    BYTE abOffsetLow[3];           // bits 0-23 of the fnt offset
    WORD wY;                       // absolute page row
    WORD wX;
} BandCmdGlyph;

// The last record of every band.
typedef struct BandEndRecord {     // 0x7F
    BYTE bCode;
    BYTE bHeavy;                   // 1 when the band's render weight exceeds BAND_HEAVY_WEIGHT
    WORD wCommands;                // low 16 bits
    WORD wDataBytes;               // low 16 bits
    WORD wWeight;                  // low 16 bits
} BandEndRecord;

typedef union BandCommand {
    BYTE ab[BANDCMD_SIZE];
    BandCmdColor color;
    BandCmdImage image;
    BandCmdGraph graph;
    BandCmdRawSpans rawSpans;
    BandCmdColumnRuns columnRuns;
    BandCmdRect rect;
    BandCmdGlyph glyph;
    BandEndRecord bandEnd;
} BandCommand;
#pragma pack(pop)

static_assert(sizeof(BandCmdColor) == BANDCMD_SIZE, "0x11 size");
static_assert(offsetof(BandCmdColor, bArg) == 3 && offsetof(BandCmdColor, dwColor) == 4, "0x11 layout");
static_assert(sizeof(BandCmdImage) == BANDCMD_SIZE, "0x22 size");
static_assert(offsetof(BandCmdImage, wX) == 2 && offsetof(BandCmdImage, dwOffset) == 4, "0x22 layout");
static_assert(sizeof(BandCmdGraph) == BANDCMD_SIZE, "0x33 size");
static_assert(offsetof(BandCmdGraph, wLength) == 2 && offsetof(BandCmdGraph, dwOffset) == 4, "0x33 layout");
static_assert(sizeof(BandCmdRawSpans) == BANDCMD_SIZE, "0x55 size");
static_assert(offsetof(BandCmdRawSpans, bRowsMinus1) == 3 && offsetof(BandCmdRawSpans, dwOffset) == 4,
              "0x55 layout");
static_assert(sizeof(BandCmdColumnRuns) == BANDCMD_SIZE, "0x66 size");
static_assert(offsetof(BandCmdColumnRuns, dwOffset) == 4, "0x66 layout");
static_assert(sizeof(BandCmdRect) == BANDCMD_SIZE, "0x77 size");
static_assert(offsetof(BandCmdRect, bY) == 2 && offsetof(BandCmdRect, bRowsMinus1) == 3 &&
                  offsetof(BandCmdRect, wX) == 4 && offsetof(BandCmdRect, wWidth) == 6,
              "0x77 layout");
static_assert(sizeof(BandCmdGlyph) == BANDCMD_SIZE, "glyph size");
static_assert(offsetof(BandCmdGlyph, wY) == 4 && offsetof(BandCmdGlyph, wX) == 6, "glyph layout");
static_assert(sizeof(BandEndRecord) == BANDCMD_SIZE, "band end size");
static_assert(offsetof(BandEndRecord, bHeavy) == 1 && offsetof(BandEndRecord, wCommands) == 2 &&
                  offsetof(BandEndRecord, wDataBytes) == 4 && offsetof(BandEndRecord, wWeight) == 6,
              "band end layout");
static_assert(sizeof(BandCommand) == BANDCMD_SIZE, "BandCommand size");

// Glyph-file offset of a glyph placement.
inline DWORD BandCmd_GlyphOffset(const BandCommand *lpCmd)
{
    return ((DWORD)(lpCmd->ab[0] & 0x7F) << 24) | lpCmd->ab[1] | ((DWORD)lpCmd->ab[2] << 8) |
           ((DWORD)lpCmd->ab[3] << 16);
}

// ---- image records (bbt page file) ---------------------------------------------------
// Image types (byte 1 of an image command) and how their rows are stored
// behind the 44-byte BitBltRecord header, first stored row first, no gaps:
#define BITBLT_TYPE_MONO 2     // 1 bit a pixel, MSB leftmost, rows of ((width + 15) / 16) x 2 bytes;
                               // colours as 0x00BBGGRR; drawn unscaled
#define BITBLT_TYPE_GREY 3     // 1 grey byte a pixel, rows of columns bytes
#define BITBLT_TYPE_RGB 4      // 3 bytes a pixel blue, green, red, rows of columns x 3 bytes
#define BITBLT_TYPE_MONODIB 5  // 1 bit a pixel, MSB leftmost, rows of (columns + 7) / 8 bytes;
                               // colours as 0x00RRGGBB

// One image piece of at most one band. Device pixel (i, j) of the piece
// (from x and the band row y) shows stored pixel column
// floor(x start + i x x step), row floor(y start + j x y step); the readers
// walk both by repeated addition of the steps.
#pragma pack(push, 1)
typedef struct BitBltRecord {
    WORD wX;            // page x of the piece's left device column
    WORD wY;            // row of the piece's top row within its band
    WORD wWidth;        // device columns (at least 1)
    WORD wHeight;       // device rows (at least 1, at most the band height)
    WORD wColumns;      // source columns stored in each row
    WORD wRows;         // source rows stored
    DWORD dwColor0;     // two-colour types: colour of bit value 0
    DWORD dwColor1;     // two-colour types: colour of bit value 1
    FLOAT fXStep;       // source columns per device column
    FLOAT fYStep;       // source rows per device row
    FLOAT fXStart;      // source column of the first device column
    FLOAT fYStart;      // source row of the first device row
    WORD wColorClass;   // 2: a two-colour record whose colours decide the grey mark
    WORD wColorFlag;
    DWORD dwSize;       // written for the writer's own use; no reader takes it
} BitBltRecord;
#pragma pack(pop)
#define BITBLTRECORD_HEADER_SIZE 44
static_assert(sizeof(BitBltRecord) == BITBLTRECORD_HEADER_SIZE, "BitBltRecord size");
static_assert(offsetof(BitBltRecord, wColumns) == 0x08 && offsetof(BitBltRecord, wRows) == 0x0A &&
                  offsetof(BitBltRecord, dwColor0) == 0x0C && offsetof(BitBltRecord, dwColor1) == 0x10,
              "BitBltRecord layout");
static_assert(offsetof(BitBltRecord, fXStep) == 0x14 && offsetof(BitBltRecord, fYStep) == 0x18 &&
                  offsetof(BitBltRecord, fXStart) == 0x1C && offsetof(BitBltRecord, fYStart) == 0x20,
              "BitBltRecord layout");
static_assert(offsetof(BitBltRecord, wColorClass) == 0x24 && offsetof(BitBltRecord, wColorFlag) == 0x26 &&
                  offsetof(BitBltRecord, dwSize) == 0x28,
              "BitBltRecord layout");

// A band whose render weight is above this is marked heavy in its band end
// (the printer stream's 0x1F instead of 0x1E).
#define BAND_HEAVY_WEIGHT 150000u

// ---- side-file payloads ----------------------------------------------------------------------
// BrushRecord of the obj page file: colour 0 (foreground, on set bits),
// colour 1 (background), a 32 x 32 pattern of 32 rows of 4 bytes, most
// significant bit leftmost. Brush n lies at 17 + (n - 1) x 136.
#define BRUSHRECORD_PATTERN_BYTES 128
#pragma pack(push, 1)
typedef struct BrushRecord {
    DWORD dwColor0;
    DWORD dwColor1;
    BYTE abPattern[BRUSHRECORD_PATTERN_BYTES];
} BrushRecord;
#pragma pack(pop)
static_assert(sizeof(BrushRecord) == 136, "BrushRecord size");
static_assert(offsetof(BrushRecord, dwColor1) == 4 && offsetof(BrushRecord, abPattern) == 8, "BrushRecord layout");

// GlyphRecord header of the fnt page file; the bitmap of `size` bytes follows.
#define GLYPHRECORD_HEADER_SIZE 17
#pragma pack(push, 1)
typedef struct GlyphRecordHeader {
    BYTE bFontNumber;
    WORD wCode;
    BYTE bReserved3;
    WORD wReserved4;
    WORD wReserved6;
    WORD wWidth8;       // W
    WORD wWidth;        // W again; the one that goes to the printer
    WORD wRows;         // H
    BYTE abSize[3];     // bitmap bytes, 24-bit little-endian
} GlyphRecordHeader;
#pragma pack(pop)
static_assert(sizeof(GlyphRecordHeader) == GLYPHRECORD_HEADER_SIZE, "GlyphRecord header size");
static_assert(offsetof(GlyphRecordHeader, wWidth) == 10 && offsetof(GlyphRecordHeader, wRows) == 12 &&
                  offsetof(GlyphRecordHeader, abSize) == 14,
              "GlyphRecord header layout");

// ColumnRunRecord of the gra page file, the payload of command 0x66:
// vertical runs in consecutive columns from x leftwards, run k in column
// x - k. A payload of n bytes holds n / 4 - 1 runs. No writer makes one;
// both back ends read it.
#pragma pack(push, 1)
typedef struct ColumnRunRecord {
    WORD wX;            // page column of the first run
    WORD wRunSet;       // identifier of the run set
} ColumnRunRecord;
typedef struct ColumnRun {
    SHORT sTop;         // first page row
    SHORT sBottom;      // page row after the last
} ColumnRun;
#pragma pack(pop)
static_assert(sizeof(ColumnRunRecord) == 4 && offsetof(ColumnRunRecord, wRunSet) == 2, "ColumnRunRecord layout");
static_assert(sizeof(ColumnRun) == 4 && offsetof(ColumnRun, sBottom) == 2, "ColumnRun layout");

// ---- render weights ----------------------------------------------------------------------
// [BANDWEIGHT] of TQSET01.INI: X0 and X1 of each weight class.
typedef struct BandWeights {
    DWORD dwColorOp0, dwColorOp1;  // 0x11
    DWORD dwBitmaps0, dwBitmaps1;  // 0x22; BITMAPS1 also scales bbt payloads
    DWORD dwGraphic0, dwGraphic1;  // 0x33, 0x44, 0x55, 0x66
    DWORD dwRectang0, dwRectang1;  // 0x77
    DWORD dwTextCmd0, dwTextCmd1;  // glyph placements and any other code
} BandWeights;
static_assert(sizeof(BandWeights) == 40, "BandWeights size");

#define BANDWEIGHT_SECTION "BANDWEIGHT"
#define BANDWEIGHT_DEFAULT_COLOROP0 200
#define BANDWEIGHT_DEFAULT_COLOROP1 1
#define BANDWEIGHT_DEFAULT_BITMAPS0 400
#define BANDWEIGHT_DEFAULT_BITMAPS1 4
#define BANDWEIGHT_DEFAULT_GRAPHIC0 400
#define BANDWEIGHT_DEFAULT_GRAPHIC1 1
#define BANDWEIGHT_DEFAULT_RECTANG0 400
#define BANDWEIGHT_DEFAULT_RECTANG1 1
#define BANDWEIGHT_DEFAULT_TEXTCMD0 200
#define BANDWEIGHT_DEFAULT_TEXTCMD1 2

// ---- overlay file --------------------------------------------------------------------------
#define OVERLAY_TITLE "DAVUR OVERLAY \r\n"
// Prefix of a new overlay file while it is written beside the old one.
#define OVERLAY_TEMP_PREFIX "ovl"
static_assert(sizeof(OVERLAY_TITLE) == PAGEFILE_TITLE_SIZE, "overlay title size");
#define OVERLAY_JOBINFO_TEXT "Quorvalen ZRV File" // with its NUL over JobInfo bytes 2..20
#define OVERLAY_DIRECTORY_VERSION 34
#define OVERLAY_DIRECTORY_OFFSET 1107
#define OVERLAY_PAGEINFO_OFFSET 1141
#define OVERLAY_CMD_OFFSET 1851

#pragma pack(push, 1)
typedef struct OverlayDirectory {
    WORD wSize;           // OVERLAY_DIRECTORY_VERSION
    DWORD dwPageInfo;     // absolute offsets in the overlay file
    DWORD dwCmd;
    DWORD dwObj;
    DWORD dwBbt;
    DWORD dwFnt;
    DWORD dwGra;
    DWORD dwEnd;          // just behind the gra segment
    CHAR achTag[4];       // "Nelk"
} OverlayDirectory;
#pragma pack(pop)
static_assert(sizeof(OverlayDirectory) == OVERLAY_DIRECTORY_VERSION, "OverlayDirectory size");
static_assert(offsetof(OverlayDirectory, dwEnd) == 26 && offsetof(OverlayDirectory, achTag) == 30,
              "OverlayDirectory layout");

// ---- temporary names ------------------------------------------------------------------------
// Makes a new, empty, owner-only file with a unique name of a three-letter
// prefix in the system's temporary directory and writes its path, ANSI, into
// pszOut (PAGEFILE_PATH_SIZE bytes); the caller opens that file in place
// (_lcreat). The file is named in the job's record first (temprecord.h), so
// that it is found again if the job is killed; lpRecord NULL records nothing.
// Returns pszOut, or NULL when no file could be made or its name does not fit
// the 128-byte field.
struct TempRecord;
LPSTR DLCMF_GetTempFileName(struct TempRecord *lpRecord, LPCSTR pszPrefix, LPSTR pszOut);
