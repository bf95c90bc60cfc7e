// Halftoning: the four threshold matrices of a page, loaded from the
// threshold file that the settings file names for the page's halftone type,
// media and resolution, and the screens that turn 8-bit C, M, Y and K values
// into 1-bit and 2-bit planes with them. Matrices are tiled over the page
// from its top-left corner.
#pragma once

#include <windows.h>

#include "pageinfo.h"

#define HALFTONE_COARSE 4
#define HALFTONE_FINE 5
#define HALFTONE_PHOTO 8           // three thresholds a cell, for host 2-bit pages

#define HALFTONE_INKS 4            // ink index = byte of the CMYK pixel: C, M, Y, K
#define HALFTONE_INK_C 0
#define HALFTONE_INK_M 1
#define HALFTONE_INK_Y 2
#define HALFTONE_INK_K 3

// Largest matrix side taken from the settings file; wider matrices fail the load.
#define HALFTONE_MAX_WIDTH 1024
// Screening copies of a matrix row run this many bytes past the side, so a
// group of pixels can read its thresholds without wrapping.
#define HALFTONE_ROW_PAD 64

#define HALFTONE_DEFAULT_Y_WIDTH 88
#define HALFTONE_DEFAULT_M_WIDTH 88
#define HALFTONE_DEFAULT_C_WIDTH 80
#define HALFTONE_DEFAULT_K_WIDTH 128
#define HALFTONE_DEFAULT_SEGMENT 128
#define HALFTONE_DEFAULT_BASE 128
// The photo (type 8) set lies right behind the default 1-bit set.
#define HALFTONE_DEFAULT_PHOTO_BASE 427
#define HALFTONE_FILE_600 "TQ11PCT.bin"
#define HALFTONE_FILE_1200 "TQ12PC.bin"
#define HALFTONE_NAME_SIZE 128

typedef struct HalftoneState {
    BYTE *yMatrix, *mMatrix, *cMatrix, *kMatrix;  // owned; w x w (x 3 for type 8) bytes
    WORD yWidth, mWidth, cWidth, kWidth;
    WORD wKind;                    // HALFTONE_PHOTO for three thresholds a cell, else 4/5; 0: none
    WORD wLoadedType;              // halftone type the matrices were loaded for
    WORD wPageType;                // the page's own type (4 or 5), for a 1-bit set loaded later
    // Screening copies, per ink (C, M, Y, K) and threshold plane (1, or 3 for
    // type 8: t0, t1, t2): w rows of w + HALFTONE_ROW_PAD bytes, each byte the
    // threshold XOR 0x80 so that a signed compare orders them as unsigned.
    BYTE *lpWide[HALFTONE_INKS];
    WORD wWideWidth[HALFTONE_INKS];
    // Type-8 sets, for screens of 64 pixels a step from a page column that
    // is a multiple of 64: per ink and matrix row, the thresholds of the
    // columns from 0 up to the first multiple of 64 that the side divides,
    // in blocks of 64 columns, each block t0, t1 and t2 of its columns (as
    // they are, not XOR 0x80) one after the other. Rows of dwBlockRow bytes from lpBlocks,
    // 64-byte aligned inside lpBlockAlloc (owned); NULL where the copy would
    // be too large or could not be had (the screens then go without it).
    // A row's blocks are made when a screen first takes that row
    // (lpBlockMade[ink][row] nonzero), inside lpBlockAlloc.
    BYTE *lpBlockAlloc[HALFTONE_INKS];
    BYTE *lpBlocks[HALFTONE_INKS];
    BYTE *lpBlockMade[HALFTONE_INKS];
    DWORD dwBlockRow[HALFTONE_INKS];
    // Where the set comes from, for reloading another kind within a set-up.
    CHAR szDriverDir[256];
    WORD wResolution, wMediaType, wPageColor;
    DWORD dwSimdCap;               // highest instruction-set level of the screens (0: no cap)
    BOOL bNoMemory;                // the last load could not hold its settings or thresholds
} HalftoneState;
typedef HalftoneState HalftoneSet;

// Loads the set of the halftone type for a page (resolution as PageInfo
// +0x34, media, page colour) from the driver directory. Returns 1 when all
// four matrices were read, else 0; the matrices then stand as they are
// (zero-filled where nothing was read), or, when the settings are unusable,
// the previous set stays in force; a type-8 load whose settings are
// unusable while no type-8 set is in force leaves a type-8 set without
// matrices, whose thresholds are all 0. bNoMemory tells a load that failed
// for want of memory from one whose files are missing or damaged.
BOOL Halftone_Load(HalftoneState *lpHt, LPCSTR pszDriverDir, WORD wType, WORD wResolution, WORD wMediaType,
                   WORD wPageColor);
// Frees the four matrices and their screening copies.
void Halftone_Free(HalftoneState *lpHt);

// Settings of a type from TQSET01.INI: widths into the set (replacing the
// matrices by zero-filled ones), file name, SEGMENT and BASE_FILE_INDEX.
// FALSE when the type has no settings or a width is unusable.
struct IniReader;
BOOL Halftone_ReadSettings(HalftoneState *lpHt, LPCSTR pszDriverDir, WORD wType, WORD wResolution,
                           WORD wMediaType, WORD wPageColor, LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase);
BOOL Halftone_Settings600(HalftoneState *lpHt, struct IniReader *lpIni, WORD wType, WORD wMediaType,
                          WORD wPageColor, LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase);
BOOL Halftone_Settings1200(HalftoneState *lpHt, struct IniReader *lpIni, WORD wType, WORD wMediaType,
                           WORD wPageColor, LPSTR pszFile, DWORD *pdwSegment, DWORD *pdwBase);
// Section name of a type, media and resolution (NULL for a type without settings).
LPCSTR Halftone_SectionName(WORD wType, WORD wResolution, WORD wMediaType);

// Screens rows x columns CMYK pixels whose first pixel lies at page position
// (x, y) into four 1-bit planes, packing bits across rows without alignment
// and only ever setting bits. Returns rows x columns.
DWORD Halftone_ScreenRect(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM,
                          BYTE *lpPlaneY, BYTE *lpPlaneK, DWORD dwRows, DWORD dwColumns, WORD wX, WORD wY);

// Screens one row of dwColumns CMYK pixels whose first pixel lies at page
// position (wX, wY) into four 1-bit plane rows, from their first bit on:
// writes ceil(dwColumns / 8) bytes of each, the bits past the row cleared.
// The bits are those Halftone_ScreenRect sets for the row.
void Halftone_ScreenRow(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpRows[HALFTONE_INKS], DWORD dwColumns,
                        WORD wX, WORD wY);

// Makes ready to screen spans of one or two bits a pixel: a type-8 set is
// loaded for two bits when the set in force is of another kind, a 1-bit set
// for one bit when a type-8 set is in force. FALSE when no two-bit
// thresholds can be had (one-bit screens then use what there is).
BOOL Halftone_BeginScreen(HalftoneState *lpHt, BOOL bTwoBit);
// Screens n CMYK pixels of page row wY, the first at page column dwX (a
// multiple of 8), into the four plane rows: the bits of the pixels, from bit
// dwX of each row on, one or two a pixel. Writes ceil(n / 8) (one bit) or
// ceil(n / 4) (two bits) bytes of each plane row.
void Halftone_ScreenSpan(HalftoneState *lpHt, BOOL bTwoBit, const BYTE *lpCmyk, DWORD n, DWORD dwX, WORD wY,
                         BYTE *const alpRows[HALFTONE_INKS]);

// Converts n R, G, B, x pixels of page row wY, the first at page column
// dwX (a multiple of 8), by the formula without tables (c = 255 - r, m =
// 255 - g, y = 255 - b, k = min(c, m, y), black taken out of C, M and Y),
// screens them as Halftone_ScreenSpan does, and sets them to white
// (0xFFFFFFFF). Returns the pixels done: the first multiple of 64 of them at
// a level (colour's, capped by the set's) with such a kernel, else none.
DWORD Halftone_FormulaScreenSpan(HalftoneState *lpHt, DWORD dwLevel, BOOL bTwoBit, BYTE *lpRgb, DWORD n, DWORD dwX,
                                 WORD wY, BYTE *const alpRows[HALFTONE_INKS]);

// Screens n pixels of page row wY given as runs, the first at page column
// dwX (a multiple of 8), as Halftone_ScreenSpan screens their C, M, Y, K
// pixels: bit x of lpStarts (64 a word) is set where a run starts, pixel 0
// starting the first, and the k-th run's pixels are lpInks[k]. Returns the
// pixels done: the first multiple of 64 of them at a level (the set's) with
// such a kernel, else none; Halftone_RunScreenLevel tells which it is.
BOOL Halftone_RunScreenLevel(const HalftoneState *lpHt);
DWORD Halftone_RunScreenSpan(HalftoneState *lpHt, BOOL bTwoBit, const ULONGLONG *lpStarts, const DWORD *lpInks,
                             DWORD n, DWORD dwX, WORD wY, BYTE *const alpRows[HALFTONE_INKS]);

// Screens a band of dwRows rows of dwWidth CMYK pixels (page columns from 0,
// page row of the first band row wFirstRow) into four planes whose rows start
// every dwRowBytes bytes. The 1-bit screen writes every bit of the band; the
// 2-bit screen clears the planes first and writes two-bit levels (a type-8
// set is loaded for it when the set in force is of another kind; FALSE, with
// cleared planes, when none can be had).
BOOL Halftone_ScreenBand1Bit(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpPlanes[HALFTONE_INKS],
                             DWORD dwWidth, DWORD dwRows, DWORD dwRowBytes, WORD wFirstRow);
BOOL Halftone_ScreenBand2Bit(HalftoneState *lpHt, const BYTE *lpCmyk, BYTE *const alpPlanes[HALFTONE_INKS],
                             DWORD dwWidth, DWORD dwRows, DWORD dwRowBytes, WORD wFirstRow);
