// Raster operations of the host renderer on runs of band pixels: the sixteen
// two-operand mixes (ROP2) that vector drawing combines a colour or a brush
// pattern with, each in a solid and a pattern form, and the ternary
// operation (ROP3) that image rows are combined with.
#pragma once

#include <windows.h>

#define ROP2_COUNT 16

// Mix index of a ROP3: the half in which the source bit is 1 (bits 7, 6, 3
// and 2 become bits 3 to 0); it is the ROP2 code (R2_BLACK = 1 ...) minus 1.
inline int Rop2_MixIndex(BYTE bRop3) { return ((bRop3 >> 4) & 0x0C) | ((bRop3 >> 2) & 0x03); }

// A run of dwCount pixels combined with one colour.
typedef struct Rop2SolidArgs {
    DWORD *lpPixels;
    DWORD dwColor;
    DWORD dwCount;
} Rop2SolidArgs;

// A run of wCount pixels combined with a pattern row: pixel i takes pattern
// pixel (wPhase + i) mod 32, wPhase being the page column of the first pixel.
// A pattern pixel 0xFF000000 leaves its band pixel as it is.
typedef struct Rop2PatternArgs {
    DWORD *lpPixels;
    const DWORD *lpPatternRow;
    WORD wCount;
    WORD wPhase;
} Rop2PatternArgs;

typedef void (*Rop2SolidFn)(const Rop2SolidArgs *lpArgs);
typedef void (*Rop2PatternFn)(const Rop2PatternArgs *lpArgs);

// Indexed by the mix index.
extern const Rop2SolidFn Rop2SolidTable[ROP2_COUNT];
extern const Rop2PatternFn Rop2PatternTable[ROP2_COUNT];

// The tables of an instruction-set level of color_simd.h: at SIMD_AVX512 the
// mixes go 16 pixels a step (the same pixels come out), below it they are
// the tables above.
const Rop2SolidFn *Rop2_SolidTableAt(DWORD dwLevel);
const Rop2PatternFn *Rop2_PatternTableAt(DWORD dwLevel);

void Rop2Solid_Black(const Rop2SolidArgs *lpArgs);
void Rop2Solid_NotMergePen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MaskNotPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_NotCopyPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MaskPenNot(const Rop2SolidArgs *lpArgs);
void Rop2Solid_Not(const Rop2SolidArgs *lpArgs);
void Rop2Solid_XorPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_NotMaskPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MaskPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_NotXorPen(const Rop2SolidArgs *lpArgs);
void Rop2_Nop(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MergeNotPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_CopyPen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MergePenNot(const Rop2SolidArgs *lpArgs);
void Rop2Solid_MergePen(const Rop2SolidArgs *lpArgs);
void Rop2Solid_White(const Rop2SolidArgs *lpArgs);

void Rop2Pattern_Black(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_NotMergePen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MaskNotPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_NotCopyPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MaskPenNot(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_Not(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_XorPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_NotMaskPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MaskPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_NotXorPen(const Rop2PatternArgs *lpArgs);
void Rop2_Nop(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MergeNotPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_CopyPen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MergePenNot(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_MergePen(const Rop2PatternArgs *lpArgs);
void Rop2Pattern_White(const Rop2PatternArgs *lpArgs);

// ---- ROP3 ---------------------------------------------------------------------------------
struct SorterContext;

// One image row handed to BitbltRop3: the source (S) pixels, the band pixels
// (D) they are combined with in place, and the pattern row (P) for the run's
// page row; P is the current colour word instead when that is a plain colour.
typedef struct Rop3Args {
    struct SorterContext *lpCtx;   // the current colour word is read from it
    const DWORD *lpSource;         // wCount pixels, fourth byte 0
    DWORD *lpDest;                 // first band pixel of the run
    BYTE bRop3;
    const DWORD *lpPatternRow;     // 32 pixels of the expanded pattern
    WORD wCount;
    DWORD dwX;                     // page column of the run's first pixel
} Rop3Args;

// Carries out the run with any of the 256 codes (0x00, 0x66, 0x88, 0xB8,
// 0xCC, 0xE2, 0xEE and 0xFF without going bit by bit). Under a code that
// takes P, a transparent pattern pixel (0xFF000000) leaves its band pixel as
// it is. Returns 1.
BOOL BitbltRop3(const Rop3Args *lpArgs);
// One byte lane: ((D ^ P) & S) ^ P and ((P ^ D) & S) ^ D.
BYTE Rop3_B8(BYTE bD, BYTE bS, BYTE bP);
BYTE Rop3_E2(BYTE bD, BYTE bS, BYTE bP);
