// Brushes: the driver's realisation of the engine's brushes as 32 x 32
// two-colour patterns, the current brush and mix of the PDEV, the brush
// records of the obj page file, and the bit operations on 1-bpp patterns.
#pragma once

#include "bandfmt.h"
#include "windows.h"
#include "winddi.h"

struct _PDEV;
struct _DrawState;

#define BRUSH_PATTERN_SIZE 32          // pixels a side
#define BRUSH_PATTERN_ROW_BYTES 4
#define BRUSH_PATTERN_BYTES 128
#define BRUSH_TYPE_SOLID 0
#define BRUSH_TYPE_HATCH 2             // brush value type << 24
#define BRUSH_TYPE_PATTERN 3
#define BRUSH_HATCH_STYLES 6
#define BRUSH_SCALE_RESOLUTION 600

#pragma pack(push, 1)
// The driver's realisation of an engine brush (in engine memory), and the
// PDEV's current brush image.
typedef struct RealizedBrush {
    WORD wMarker;         // 1 once realised; in the current image: the sheet it was made current on
    DWORD dwBrushValue;   // type << 24 | brush number; a solid image: its colour, red in the low byte
    DWORD dwColor0;       // first colour of the brush record (set bits)
    DWORD dwColor1;       // second colour (clear bits)
    WORD wType;           // BRUSH_TYPE_*
    BYTE abPattern[BRUSH_PATTERN_BYTES]; // 32 rows of 4 bytes, most significant bit leftmost
    BYTE bOriginX;        // where the pattern's top left pixel lies on the sheet, modulo 32
    BYTE bOriginY;
} RealizedBrush;

#pragma pack(pop)
static_assert(sizeof(RealizedBrush) == 146, "RealizedBrush size");
static_assert(offsetof(RealizedBrush, dwBrushValue) == 2, "RealizedBrush layout");
static_assert(offsetof(RealizedBrush, abPattern) == 16, "RealizedBrush layout");
static_assert(offsetof(RealizedBrush, bOriginX) == 144, "RealizedBrush layout");

// The six standard hatch styles as 32 x 32 patterns; the line pixels are set
// bits, so that they take colour 0 (the hatch's foreground).
extern const BYTE HatchTable[BRUSH_HATCH_STYLES][BRUSH_PATTERN_BYTES];

// Bytes 0 and 2 of a colour exchanged (red and blue); the top byte stays.
inline DWORD Brush_SwapRB(DWORD dw)
{
    return (dw & 0xFF00FF00u) | ((dw & 0xFF) << 16) | ((dw >> 16) & 0xFF);
}

BOOL Brush_Select(struct _PDEV *pdev, BRUSHOBJ *pbo, MIX mix, LONG xOrigin, LONG yOrigin);
void Brush_GetCurrent(const struct _PDEV *pdev, DWORD *lpdwBrush, WORD *lpwMix, WORD *lpwBackground);
BOOL Brush_RealizePattern(struct _PDEV *pdev, SURFOBJ *psoPattern, XLATEOBJ *pxlo, RealizedBrush *lpBrush);
void Brush_Emit(struct _PDEV *pdev, RealizedBrush *lpImage);
// Forgets the current brush and mix (at every sheet start).
void Brush_ResetCurrent(struct _PDEV *pdev);

// Bit operations on 1-bpp patterns of w x h pixels held at w / 8 bytes a row.
BYTE Pattern_GetBit(const BYTE *lpPattern, LONG w, LONG h, LONG x, LONG y);
LONG Pattern_SetBit(BYTE *lpPattern, LONG w, LONG h, LONG x, LONG y, LONG lValue);
void Pattern_Shift(const BYTE *lpSource, LONG w, LONG h, BYTE *lpDest, LONG dx, LONG dy);
void Pattern_FlipVertical(BYTE *lpPattern, LONG w, LONG h);
BOOL Pattern_Expand(BYTE *lpPattern, LONG pw, LONG ph, LONG W, LONG H);
BOOL Pattern_Scale(BYTE *lpPattern, LONG pw, LONG ph, LONG W, LONG H, LONG lResolution);
// Turns a square pattern a quarter clockwise, as a rotated page lies on its
// sheet: pixel (x, y) moves to (h - 1 - y, x).
void Pattern_Rotate90(BYTE *lpPattern, LONG w, LONG h);
