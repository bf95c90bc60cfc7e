// Images: the blit hooks (DrvBitBlt's source operations, DrvCopyBits,
// DrvStretchBlt), the stretched-image writers that cut a scaled source
// bitmap into band pieces, and the unscaled writers that copy a source
// bitmap one pixel to one device pixel, portrait or turned for landscape.
// Every piece becomes an image record (BitBltRecord) in the bbt page file
// with a colour/ROP command 0x11 and an image command 0x22 in its band.
#pragma once

#include "bandfmt.h"
#include "windows.h"
#include "winddi.h"

struct _PDEV;
struct RealizedBrush;

// Win32 raster operations whose bits 16-23 are the ROP3 of the image commands.
#define IMAGE_ROP_SRCCOPY 0x00CC0020UL   // what the stretch path draws with
#define IMAGE_ROP_COPY 0x00CC0000UL      // what DrvCopyBits draws with
#define IMAGE_ROP3(rop) ((BYTE)((rop) >> 16))

// What a ROP3 reads: the page where its result for a set page bit (bits
// 7, 5, 3, 1) differs from that for a clear one (bits 6, 4, 2, 0); the
// source likewise by bits 7, 6, 3, 2 against 5, 4, 1, 0; the brush by bits
// 7 to 4 against 3 to 0.
inline BOOL Image_RopReadsPage(BYTE bRop3) { return ((bRop3 >> 1) & 0x55) != (bRop3 & 0x55); }
inline BOOL Image_RopReadsSource(BYTE bRop3) { return ((bRop3 >> 2) & 0x33) != (bRop3 & 0x33); }
inline BOOL Image_RopReadsBrush(BYTE bRop3) { return (bRop3 >> 4) != (bRop3 & 0x0F); }

// Colour class and flag of the records.
#define IMAGE_CLASS_STRETCH 4
#define IMAGE_CLASS_UNSCALED 0

// Result of a stretched writer whose buffers could not be allocated (it
// returns the source height when it ran and 0 when nothing was visible).
#define IMAGE_PUT_FAILED (-1)

// Limits of the stretch path: record fields, row strides and the stored
// rows of a piece are 16-bit; larger images go back to the engine.
#define IMAGE_MAX_SIDE 0x7FFF
#define IMAGE_MAX_STRIDE 0xFFFF
#define IMAGE_MAX_ROWS 0xFFFF

// ---- unscaled source bitmaps ------------------------------------------------------------------

// 16-bit pixel layouts.
#define IMAGE_16BPP_555 0
#define IMAGE_16BPP_565 1

// A source bitmap as the unscaled writers read it (memory only).
typedef struct ImageSource {
    DWORD dwReserved;          // 0
    LONG lWidth;               // pixels
    LONG lHeight;
    LONG lStride;              // signed distance from one scan line to the next
    WORD wBytesPerPixel;       // 3 for 24- and 16-bit sources, 1 for 8- and 1-bit ones
    WORD wBitsPerChannel;      // 8, or 1 for 1-bit sources
    const BYTE *lpScan0;       // the top scan line
    WORD w16Layout;            // IMAGE_16BPP_*
} ImageSource;

// Colours of a source: the two colours of a 1-bit source (red in the low
// byte), the 256 device colours of an 8-bit source's indexes.
typedef struct ImageColors {
    DWORD dwColor0;
    DWORD dwColor1;
    ULONG aulTable[256];
} ImageColors;

// Whether the unscaled writers convert sources of this bitmap format
// (1, 8, 16 and 24 bits a pixel).
BOOL Image_HasConversion(ULONG iFormat);
BOOL Image_BltClipped(struct _PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
                      POINTL *pptlSrc, const struct RealizedBrush *lpBrush, DWORD dwRop);
// The unscaled source of a blit combined by the ROP3 with the brush, tiled
// from the brush origin (device coordinates; none: 0,0), and the page.
BOOL Image_BltWithBrush(struct _PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
                        POINTL *pptlSrc, BRUSHOBJ *pbo, const POINTL *pptlBrush, BYTE bRop3);
// The writers return 1, or 0 when a buffer could not be allocated.
ULONG Image_Put(struct _PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY, LONG lWidth,
                LONG lHeight, DWORD dwRop, const struct RealizedBrush *lpBrush, const ImageColors *lpColors,
                ULONG iFormat);
ULONG Image_PutPortrait(struct _PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY,
                        LONG lWidth, LONG lHeight, DWORD dwRop, const struct RealizedBrush *lpBrush,
                        const ImageColors *lpColors, ULONG iFormat);
ULONG Image_PutLandscape(struct _PDEV *pdev, LONG x, LONG y, const ImageSource *lpSrc, LONG srcX, LONG srcY,
                         LONG lWidth, LONG lHeight, DWORD dwRop, const struct RealizedBrush *lpBrush,
                         const ImageColors *lpColors, ULONG iFormat);
// Copies count rows of width pixels of a 1-bit source from pixel (x, y) so
// that pixel x is the most significant bit of each destination row; rows of
// ((width + 15) / 16) x 2 bytes (alignment 0) or ((width + 31) / 32) x 4
// bytes (alignment 1). Bits behind the rectangle are the source's, as far
// as its row goes, and 0 beyond.
void Image_Extract1bpp(const ImageSource *lpSrc, LONG x, LONG y, BYTE *lpDest, LONG lWidth, LONG lCount,
                       int iAlignment);
// Turns an image by 90 degrees clockwise: destination row i is source
// column i read from the bottom source row up. bits 8 (pixels of
// wBytesPerPixel bytes, source rows lSrcRowLength pixels apart) or 1
// (source rows lSrcRowLength bytes apart).
void Image_Rotate90(const BYTE *lpSrc, LONG lSrcWidth, LONG lSrcHeight, LONG lSrcRowLength, BYTE *lpDest,
                    LONG lDestWidth, LONG lDestHeight, LONG lDestRowBytes, WORD wBytesPerPixel, WORD wBits);
// The three bytes of a 16-bit pixel in the order of a 24-bit record pixel.
void Image_Decode16(WORD v, WORD wLayout, BOOL bSwapRB, BYTE *lpOut);

// ---- stretched source bitmaps -----------------------------------------------------------------

// A source bitmap as the stretched writers read it (memory only).
typedef struct StretchSource {
    BITMAPINFOHEADER bmi;      // width, height, bit count of the source surface
    const ULONG *lpulXlate;    // translation table of a paletted source
    ULONG cEntries;            // its entries
    LONG lStride;              // bytes from one memory row to the next
    BOOL bInverted;            // the destination is upside down
} StretchSource;

// Palette planes of a paletted source: plane 0 = byte 2 of each entry,
// plane 1 = byte 1, plane 2 = byte 0.
typedef BYTE ImagePlanes[3][256];

BOOL Image_ForwardToStretchBlt(struct _PDEV *pdev, SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask,
                               CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg,
                               RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, DWORD dwInverted, DWORD dwRop);
BOOL Image_IsSwapRB(XLATEOBJ *pxlo, ULONG ulBits);
// EngBitBlt and EngStretchBlt for what the driver leaves
// to the engine. The engine draws through a bitmap as large as what it
// draws and hands that back to DrvCopyBits; these ask it band by band (a
// target within one band in one call, as it stands), so that its bitmap
// holds at most one band, and the pieces recorded are those of one call:
// the same rows in each band, in the same order. EngBitBlt gets the
// target cut to each band's rows; EngStretchBlt
// keeps its rectangles (its sampling depends on them) and gets the clip cut
// to each band's rows, one rectangle of a complex clip at a time.
// The engine's bitmap starts white, since the page cannot be read back, and
// its hatches are not the driver's, nor its small patterns, which the driver
// enlarges: an unmasked operation on a
// source that reads the page or the brush gets from the engine only the
// source, translated into a 24-bit bitmap a band strip at a time, which the
// driver records with the operation and its own brush.
BOOL Image_EngineBitBlt(struct _PDEV *pdev, SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                        XLATEOBJ *pxlo, RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo,
                        POINTL *pptlBrush, ROP4 rop4);
BOOL Image_EngineStretchBlt(struct _PDEV *pdev, SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                            XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                            RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
// Whether DrvStretchBlt hands a call to the engine instead of its own writers.
BOOL Image_StretchToEngine(struct _PDEV *pdev, SURFOBJ *psoSrc, CLIPOBJ *pco, const RECTL *prclDest,
                           const RECTL *prclSrc);
BOOL Image_StretchClipped(struct _PDEV *pdev, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                          POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, DWORD dwRop);
LONG Image_PutDIB(struct _PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY,
                  WORD srcW, WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                  const struct RealizedBrush *lpBrush, const RECTL *prclClip);
LONG DLCPortraitDIB(struct _PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY,
                    WORD srcW, WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                    const struct RealizedBrush *lpBrush, const RECTL *prclClip);
LONG DLCLandscapeDIB(struct _PDEV *pdev, SHORT dstX, SHORT dstY, WORD dstW, WORD dstH, WORD srcX, WORD srcY,
                     WORD srcW, WORD srcH, const BYTE *lpBits, const StretchSource *lpSrc, DWORD dwRop,
                     const struct RealizedBrush *lpBrush, const RECTL *prclClip);
BOOL Image_GetDIBColumn(const BYTE *lpRowBase, BYTE *lpOut, LONG x, LONG lStride, LONG lCount, WORD wBits);
void Image_SplitPalette(const ULONG *lpulEntries, ULONG cEntries, ImagePlanes planes, WORD wBits);
void Image_LookupPalette(BYTE bIndex, BYTE *lpOut, const ImagePlanes planes);

// ---- shared by both writers ---------------------------------------------------------------------

// Puts one band piece: the colour/ROP command, the record (lpRecord, whose
// first 44 bytes are the header, with the grey check on; then lpRows when
// given, so that header and rows lie back to back) and the image command
// with wCmdX in its bytes 2-3. FALSE when the record was not taken.
BOOL Image_PutPiece(struct _PDEV *pdev, ULONG iBand, DWORD dwRop, const struct RealizedBrush *lpBrush,
                    const BYTE *lpRecord, DWORD cbRecord, const BYTE *lpRows, DWORD cbRows, BYTE bType, WORD wCmdX,
                    LONG lUnits);
// Non-empty intersection of two rectangles (right and bottom exclusive).
BOOL Image_IntersectRect(RECTL *prclOut, const RECTL *prclA, const RECTL *prclB);
