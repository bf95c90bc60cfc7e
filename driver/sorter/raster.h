// The raster back end of host-rendered pages: band command handlers that
// draw into the band bitmap of the host renderer (hostband.h) with the
// raster operations of rop.h.
//
// Every handler takes the job context and the 8-byte command, reads its
// payload through the page-file readers into the context's payload buffer,
// and returns 1 when done, 0 when the payload cannot be read or the command
// is refused (the page then ends). Nothing is drawn outside the band bitmap:
// runs, pixels, glyph columns and image rows are clipped to it.
#pragma once

#include <windows.h>

#include "bandfmt.h"
#include "rop.h"

struct SorterContext;

// ---- vector commands -------------------------------------------------------------------
LONG Rast_PixelChain(struct SorterContext *lpCtx, const BandCommand *lpCmd);   // 0x33
LONG Rast_DeltaSpans(struct SorterContext *lpCtx, const BandCommand *lpCmd);   // 0x44
LONG Rast_SpanList(struct SorterContext *lpCtx, const BandCommand *lpCmd);     // 0x55
LONG Rast_ColumnRuns(struct SorterContext *lpCtx, const BandCommand *lpCmd);   // 0x66
LONG Rast_Rect(struct SorterContext *lpCtx, const BandCommand *lpCmd);         // 0x77

// Drawers: the band bitmap lpBand of wBandWidth pixels, the colour word or
// the expanded pattern, the command's geometry and the mix index.
typedef DWORD RastPattern[32][32];
void Rast_DrawChain(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                    DWORD dwColor, WORD wBandWidth, BYTE bY, int iMix);
void Rast_RectSolid(struct SorterContext *lpCtx, DWORD *lpBand, DWORD dwColor, WORD wBandWidth,
                    const BandCmdRect *lpRect, int iMix);
void Rast_RectPattern(struct SorterContext *lpCtx, DWORD *lpBand, const RastPattern *lpPattern, WORD wBandWidth,
                      const BandCmdRect *lpRect, int iMix);
void Rast_DeltaSpansSolid(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                          DWORD dwColor, WORD wBandWidth, BYTE bY, int iMix);
void Rast_DeltaSpansPattern(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                            const RastPattern *lpPattern, WORD wBandWidth, BYTE bY, int iMix);
void Rast_SpanListSolid(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwColor,
                        WORD wBandWidth, const BandCmdRawSpans *lpSpans, int iMix);
void Rast_SpanListPattern(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload,
                          const RastPattern *lpPattern, WORD wBandWidth, const BandCmdRawSpans *lpSpans, int iMix);
void Rast_ColumnRunsSolid(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                          DWORD dwColor, WORD wBandWidth, int iMix);
void Rast_ColumnRunsPattern(struct SorterContext *lpCtx, DWORD *lpBand, const BYTE *lpPayload, DWORD dwLength,
                            const RastPattern *lpPattern, WORD wBandWidth, int iMix);

// ---- brushes, glyphs and images ---------------------------------------------------------
LONG Rast_SetBrush(struct SorterContext *lpCtx, const BandCommand *lpCmd);     // 0x11
LONG Rast_Glyph(struct SorterContext *lpCtx, const BandCommand *lpCmd);        // 0x80 - 0xFF
// 0x22: the drawer of the command's image type; 0 for any other type.
LONG Rast_StretchImage(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber, DWORD *lpBand);
LONG RastStretchImagefor1bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber,
                             DWORD *lpBand);
LONG RastStretchImagefor8bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber,
                             DWORD *lpBand);
LONG RastStretchImagefor24bit(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber,
                              DWORD *lpBand);
LONG RastStretchImagefor1bitDIB(struct SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber,
                                DWORD *lpBand);

// Fills the 32 x 32 expanded pattern: dwSet where a pattern bit is set
// (byte r x 4 + c / 8, bit 7 - c mod 8), dwClear elsewhere.
void Rast_ExpandPattern(RastPattern *lpPattern, const BYTE abBits[128], DWORD dwSet, DWORD dwClear);
// Stamps the set bits of the in-band rows of a 1-bit bitmap in dwColor.
void Rast_DrawMonoBitmap(struct SorterContext *lpCtx, const BYTE *lpBits, DWORD dwRowBytes, WORD wRows,
                         WORD wTop, WORD wLeft, DWORD dwColor);
inline void Rast_StorePixel(DWORD *lpPixel, DWORD dwColor) { *lpPixel = dwColor; }
// A 1-bit row of wColumns pixels into 3-byte pixels: colour1's bytes 0, 1, 2
// for set bits, colour0's for clear ones.
void Rast_ExpandMonoRow(const BYTE *lpBits, WORD wColumns, DWORD dwColor0, DWORD dwColor1, BYTE *lpOut);
