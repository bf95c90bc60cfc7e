// Host rendering of a page (render modes 1 and 2): the band bitmap that the
// raster back end draws each band into, the four plane buffers the band is
// screened into, and the printer records that carry a screened band.
//
// A band pixel is four bytes R, G, B and a fourth byte that is no colour;
// read as a little-endian DWORD a plain colour is 0x00BBGGRR. A cleared band
// is all bytes 0xFF (white). In the expanded pattern 0xFF000000 marks a
// transparent pixel.
#pragma once

#include <windows.h>

// ---- band geometry ------------------------------------------------------------------
#define HOSTBAND_WIDTH_600 4928
#define HOSTBAND_HEIGHT_600 256
#define HOSTBAND_WIDTH_1200 9856
#define HOSTBAND_HEIGHT_1200 128

#define HOSTBAND_PIXEL_WHITE 0xFFFFFFFFu
#define HOSTBAND_PIXEL_TRANSPARENT 0xFF000000u

// ---- the expanded pattern -------------------------------------------------------------
// Row r, column c serves page row Y and column x with Y mod 32 = r, x mod 32 = c.
#define HOSTBAND_PATTERN_SIDE 32

// ---- printer records of a host band ---------------------------------------------------
#define HOSTREC_ROP3 0x11              // 0x11 0xCC before each sent band
#define HOSTREC_ROP3_SRCCOPY 0xCC
#define HOSTREC_PLANE 0xBF             // BandPlaneRecord, then the plane
#define HOSTREC_BANDEND 0x1E
#define HOSTREC_PLANE_RAW 0xFFFFFFu    // size slot of a plane sent uncompressed
#define HOSTBAND_PLANES 4              // C, M, Y, K: the bytes of a CMYK pixel

#pragma pack(push, 1)
typedef struct BandPlaneRecord {
    BYTE bOpcode;                      // HOSTREC_PLANE
    BYTE abSize[HOSTBAND_PLANES][3];   // u24 sizes of C, M, Y, K; only the slot of the plane that follows is set
} BandPlaneRecord;
#pragma pack(pop)
static_assert(sizeof(BandPlaneRecord) == 13, "BandPlaneRecord size");
static_assert(offsetof(BandPlaneRecord, abSize) == 1, "BandPlaneRecord layout");

// The host renderer's part of the sorter job's context. The buffers live for
// one page; the raster state (colour word, ROP3 and argument of the last
// brush command) lives in the context's currentColor, currentRop and
// currentArg, and the expanded pattern here.
typedef struct HostBandState {
    WORD wBandWidth;                   // pixels
    WORD wBandHeight;                  // rows
    DWORD *lpBandPixels;               // wBandWidth x wBandHeight band pixels
    BYTE *lpPlaneC, *lpPlaneM, *lpPlaneY, *lpPlaneK; // wBandHeight rows of dwPlaneRowBytes each
    DWORD dwPlaneRowBytes;             // P
    BOOL bTwoBit;                      // the page is screened with two bits a pixel
    BOOL bBuffersReady;
    DWORD adwPattern[HOSTBAND_PATTERN_SIDE][HOSTBAND_PATTERN_SIDE];
} HostBandState;

struct SorterContext;

// Buffers of a page: sizes from the page's resolution and the two-bit flag in
// the state. FALSE when they exist already or an allocation fails.
BOOL HostBand_AllocBuffers(struct SorterContext *lpCtx);
// Clears the band bitmap to white and restarts the overlay pass; -1 without buffers.
LONG HostBand_ClearBand(struct SorterContext *lpCtx);
LONG HostBand_FreeBuffers(struct SorterContext *lpCtx);
// Converts, screens, compresses and sends the band bitmap: one band (1-bit)
// or two half-height bands (2-bit). FALSE when the CMYK band cannot be
// allocated or the page has no colour set-up; nothing is written then.
BOOL HostBand_Send1Bit(struct SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap);
BOOL HostBand_Send2Bit(struct SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap);
// Screens a converted band (bandWidth x bandHeight CMYK pixels) into the four planes.
LONG HostBand_Screen1Bit(struct SorterContext *lpCtx, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM,
                         BYTE *lpPlaneY, BYTE *lpPlaneK);
LONG HostBand_Screen2Bit(struct SorterContext *lpCtx, const BYTE *lpCmyk, BYTE *lpPlaneC, BYTE *lpPlaneM,
                         BYTE *lpPlaneY, BYTE *lpPlaneK);
