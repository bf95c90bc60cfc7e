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

// ---- the drawn map ---------------------------------------------------------------------
// Each band row keeps a map of the blocks of 64 pixels that have been drawn
// into since the band was last cleared. Only drawn blocks are converted,
// screened and cleared again; the other pixels are white and screen to no
// ink when white converts to none.
#define HOSTBAND_BLOCK_SHIFT 6
#define HOSTBAND_BLOCK_PIXELS (1u << HOSTBAND_BLOCK_SHIFT)
#define HOSTBAND_BLOCK_WORDS 3         // 192 blocks a row, more than the widest band has
#define HOSTBAND_MAX_ROWS 256
static_assert(HOSTBAND_BLOCK_WORDS * 64 * HOSTBAND_BLOCK_PIXELS >= HOSTBAND_WIDTH_1200, "blocks cover a band row");
static_assert(HOSTBAND_HEIGHT_600 <= HOSTBAND_MAX_ROWS && HOSTBAND_HEIGHT_1200 <= HOSTBAND_MAX_ROWS, "band rows");

typedef ULONGLONG HostBandBlocks[HOSTBAND_BLOCK_WORDS];

// The host renderer's part of the sorter job's context. The buffers are
// allocated for the first host-rendered page of a job, at the largest size
// any page asks for, and live until the job ends; the raster state (colour
// word, ROP3 and argument of the last brush command) lives in the context's
// currentColor, currentRop and currentArg, and the expanded pattern here.
typedef struct HostBandState {
    WORD wBandWidth;                   // pixels
    WORD wBandHeight;                  // rows
    DWORD *lpBandPixels;               // wBandWidth x wBandHeight band pixels
    BYTE *lpPlaneC, *lpPlaneM, *lpPlaneY, *lpPlaneK; // wBandHeight rows of dwPlaneRowBytes each
    DWORD dwPlaneRowBytes;             // P
    BOOL bTwoBit;                      // the page is screened with two bits a pixel
    BOOL bBuffersReady;
    BYTE *lpRowCmyk;                   // one band row converted to C, M, Y, K, then room for the
                                       // inks of as many runs (lpRunInks)
    DWORD *lpRunInks;
    BYTE *lpPacked;                    // the four compressed planes of a sub-band
    BOOL bPixelsUnknown;               // the band bitmap is not known to be white outside the drawn blocks
    BOOL bPlanesUnknown;               // the planes are not known to be clear outside the inked blocks
    HostBandBlocks aDrawn[HOSTBAND_MAX_ROWS]; // blocks drawn into since the last clear
    HostBandBlocks aInked[HOSTBAND_MAX_ROWS]; // blocks of the plane rows that may hold set bits
    DWORD adwPattern[HOSTBAND_PATTERN_SIDE][HOSTBAND_PATTERN_SIDE];
} HostBandState;

// Marks the pixels [x1, x2) of band row y as drawn; both ends within the band.
inline void HostBand_MarkDrawn(HostBandState *lpHost, LONG y, LONG x1, LONG x2)
{
    if (x1 >= x2 || y < 0 || y >= HOSTBAND_MAX_ROWS)
        return;
    ULONGLONG *lpBlocks = lpHost->aDrawn[y];
    DWORD b1 = (DWORD)x1 >> HOSTBAND_BLOCK_SHIFT, b2 = (DWORD)(x2 - 1) >> HOSTBAND_BLOCK_SHIFT;
    if (b2 >= HOSTBAND_BLOCK_WORDS * 64)
        b2 = HOSTBAND_BLOCK_WORDS * 64 - 1;
    for (DWORD w = b1 / 64; w <= b2 / 64; w++) {
        DWORD lo = w == b1 / 64 ? b1 % 64 : 0, hi = w == b2 / 64 ? b2 % 64 : 63;
        lpBlocks[w] |= (~0ull << lo) & (~0ull >> (63 - hi));
    }
}

struct SorterContext;

// Buffers of a page: sizes from the page's resolution and the two-bit flag in
// the state. FALSE when they exist already or an allocation fails.
BOOL HostBand_AllocBuffers(struct SorterContext *lpCtx);
// The buffers for the page in the context: those of an earlier page of the
// job when they exist, else new ones. FALSE when an allocation fails.
BOOL HostBand_PrepareBuffers(struct SorterContext *lpCtx);
// Clears the band bitmap to white (the drawn blocks, or all of it when its
// content is not known) and restarts the overlay pass; -1 without buffers.
LONG HostBand_ClearBand(struct SorterContext *lpCtx);
LONG HostBand_FreeBuffers(struct SorterContext *lpCtx);
// Converts, screens, compresses and sends the band bitmap: one band (1-bit)
// or two half-height bands (2-bit). FALSE when the page has no colour
// set-up; nothing is written then.
BOOL HostBand_Send1Bit(struct SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap);
BOOL HostBand_Send2Bit(struct SorterContext *lpCtx, DWORD dwRowBytes, DWORD dwRows, DWORD dwPlaneSize, DWORD dwCap);
// Converts the drawn blocks of the band bitmap row by row and screens them
// into the four planes (one or two bits a pixel, as the state says); every
// other plane byte of the band is cleared. The converted pixels are white
// again afterwards. FALSE when the page has no colour set-up.
BOOL HostBand_ScreenBand(struct SorterContext *lpCtx);
