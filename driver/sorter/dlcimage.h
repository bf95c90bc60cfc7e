// Page-language images: every image command of a printer-rendered page
// becomes one image record 0xBC (or one per plane when its planes are large):
// the piece is scaled to its device size, converted to C, M, Y and K,
// screened into four 1-bit planes and each plane compressed.
#pragma once

#include <windows.h>

#include "bandfmt.h"

struct SorterContext;

#define DLCREC_IMAGE 0xBC
#define DLCREC_IMAGE_HEADER_SIZE 22
// Plane bytes that go out in one record; larger images are sent one record
// per plane. It is the data size of the output buffer.
#define DLC_IMAGE_RECORD_MAX 0x43000

// Planes in the order of the record's size fields (and of the CMYK pixel's bytes).
#define DLC_PLANE_C 0
#define DLC_PLANE_M 1
#define DLC_PLANE_Y 2
#define DLC_PLANE_K 3
#define DLC_PLANES 4

// Colour mode of a page that prints with three inks: its records carry no K plane.
#define DLC_COLORMODE_CMY 3

#pragma pack(push, 1)
typedef struct DlcImageHeader {
    BYTE bOpcode;                    // DLCREC_IMAGE
    WORD wX;                         // page x of the left edge
    WORD wY;                         // page y of the top row
    BYTE bZero;
    WORD wWidth;                     // W pixels
    WORD wHeight;                    // H rows
    BYTE abSize[DLC_PLANES][3];      // u24 compressed sizes, C, M, Y, K; 0: plane absent
} DlcImageHeader;
#pragma pack(pop)
static_assert(sizeof(DlcImageHeader) == DLCREC_IMAGE_HEADER_SIZE, "DlcImageHeader size");
static_assert(offsetof(DlcImageHeader, wY) == 3 && offsetof(DlcImageHeader, bZero) == 5 &&
                  offsetof(DlcImageHeader, wWidth) == 6 && offsetof(DlcImageHeader, wHeight) == 8 &&
                  offsetof(DlcImageHeader, abSize) == 10,
              "DlcImageHeader layout");

// Bytes of a plane row of an image W pixels wide: 1 bit a pixel, rows padded
// to a multiple of 32 pixels.
inline DWORD Dlc_ImagePlaneRow(DWORD dwWidth) { return ((dwWidth + 31) >> 3) & 0xFFFCu; }

// The four handlers, one per image type; 1 when the record is written, 0
// when the piece is refused or cannot be made (the page's replay then ends).
LONG DlcStretchImagefor1bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber);
LONG DlcStretchImagefor8bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber);
LONG DlcStretchImagefor24bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber);
LONG DlcStretchImagefor1bitDIB(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber);

// Whether the page's image records carry the K plane: in every colour mode
// but the three-ink one, as the page header declares.
BOOL Dlc_ImageHasBlack(const struct SorterContext *lpCtx);

// Sends a finished image: lpRecord holds the header (opcode, position and
// size filled; size fields are set here) and behind it the compressed C, M,
// Y and K planes back to back, of adwSize bytes each (K only when the page
// has black). Planes of at most DLC_IMAGE_RECORD_MAX bytes in all go out as
// one record, larger ones as one record per plane.
void Dlc_SendImage(struct SorterContext *lpCtx, BYTE *lpRecord, const DWORD adwSize[DLC_PLANES]);
