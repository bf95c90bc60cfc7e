// The sorter's job context and the operations of job and page control, the
// page-file readers, the job stream and the output path. One SorterContext
// exists per job, from Sorter_ApiOpenJob to Sorter_ApiCloseJob; every
// writable value of the sorter lives in it.
#pragma once

#include <windows.h>

#include "bandfmt.h"
#include "dlc.h"
#include "hostband.h"
#include "jobinfo.h"
#include "pageinfo.h"
#include "sorter_api.h"
#include "temprecord.h"

// ---- settings switches ([NEWFUNCTION] of TQSET01.INI), one bit each --------------
#define SORTER_INI_FILE "TQSET01.INI"
#define SORTER_SECTION_NEWFUNCTION "NEWFUNCTION"
#define SORTER_SECTION_DEBUG "DEBUG_WINDOWS"

#define SW_BANDWEIGHT 0x0001     // band-weight table after each page header
#define SW_SYNCRONIZE 0x0002     // a BlockHeader before every flushed block
#define SW_PAGEEND 0x0004        // 0x1B "PageEnd" behind the page copies record
#define SW_DUPLEX 0x0008         // job record 1A
#define SW_FACE 0x0010           // page record 22
#define SW_MIRROR 0x0020         // page record 21
#define SW_SECURITY 0x0040       // PJL security lines
#define SW_HWCOLLATE 0x0080      // PJL collate line; no software collation
#define SW_REMOVEPJL 0x0100      // no PJL job-end line, two universal exits fewer
#define SW_HOSTUSERNAME 0x0200   // job records 25 and 26
#define SW_COLORMATCHING 0x0400  // colour matching of pixel runs by the library

// ---- state marks of the job ------------------------------------------------------------
#define SORTER_STATE_HEADER 0x0001      // job header written
#define SORTER_STATE_PAGEBEGUN 0x0002   // a page header was written
#define SORTER_STATE_PAGEOUTPUT 0x0004  // a page (not a test page) was handed over
#define SORTER_STATE_CAPTURE 0x0008     // the collate capture file is open
#define SORTER_STATE_COLORKEY 0x0010    // abColorKey holds the key of the last colour set-up

// ---- failures recorded for the job (reported by the page and close results) -----------
#define SORTER_FAIL_SPOOL 0x0001        // WritePrinter failed: nothing more is written
#define SORTER_FAIL_CAPTURE 0x0002      // the collate capture could not be written or read
#define SORTER_FAIL_PAGE 0x0004         // a page did not go out whole: its files did not describe it
                                        // (nothing of it was sent), or its replay could not be
                                        // completed (a page file could not be read, no memory; its
                                        // stream still ends well formed); or a test page failed

// ---- output buffer -----------------------------------------------------------------------
#define OUTBUF_SIZE 0x43000
#define OUT_MODE_START 1       // collect the PJL header
#define OUT_MODE_JOBRECORDS 2  // PJL header sent raw; collect the job records
#define OUT_MODE_PAGE 4        // framed collection of a page's records
#define OUT_MODE_PAGEEND 8     // flush the page's last block
#define OUT_MODE_TRAILER 16    // collect the job trailer
#define OUT_MODE_END 32        // job trailer sent raw, buffer released

// Out_Write's last flag: the piece ends a record, or more bytes follow.
#define OUT_RECORD_END 1
#define OUT_RECORD_MORE 0

typedef struct OutBuffer {
    DWORD dwFill;           // bytes collected in abData
    DWORD dwBlockNumber;    // number of the next flushed block
    DWORD dwMode;           // OUT_MODE_*
    DWORD dwMark;           // end of the last complete record (page mode)
    DWORD dwRecordComplete; // last flag of the last write in page mode
    DWORD dwRecordLength;   // whole length of the record being written, when its writer told it
    DWORD dwOwnBlock;       // 1 while a record that goes out as a block of its own is written
    DWORD dwOwnBlockRest;   // bytes of that block still to come
    BYTE abData[OUTBUF_SIZE];
} OutBuffer;

#define BLOCKHEADER_MARK 0x23
#pragma pack(push, 1)
typedef struct BlockHeader {
    BYTE bMark;             // '#'
    DWORD dwLength;         // bytes of the block that follows
    DWORD dwNumber;         // running block number
} BlockHeader;
#pragma pack(pop)
static_assert(sizeof(BlockHeader) == 9, "BlockHeader size");
static_assert(offsetof(BlockHeader, dwNumber) == 5, "BlockHeader layout");

// The raw writer's chunk limit: the spool writer keeps lengths in 16 bits.
#define SPOOL_CHUNK_MAX 0xFFFF
#define SPOOL_MODE_HOLD 1
#define SPOOL_MODE_THROUGH 2

// The spool writer's held-back chunk; one per job.
typedef struct SpoolHoldBuffer {
    WORD wHeld;                     // bytes held, 0 for none
    BYTE abHeld[SPOOL_CHUNK_MAX];
} SpoolHoldBuffer;

// The software-collate capture file: its title, then every byte that the raw
// writer sent for the job.
#define COLLATE_PREFIX "clt"
#define COLLATE_TITLE "Collate Header \r\n"
#define COLLATE_TITLE_SIZE 18
static_assert(sizeof(COLLATE_TITLE) == COLLATE_TITLE_SIZE, "collate title size");

#define SORTER_IOBUFFER_SIZE 0x4000
#define SORTER_PAYLOAD_SIZE 8192

// A page file read through a window of its bytes: a read is served from the
// window, which one large read fills at the offset asked for, so that the
// eight-byte records and the payloads cost few calls to the system. A
// reader is bound to the handle it was first used with and starts at that
// handle's position; reads of the file must go through it while it is bound.
#define PAGEFILE_WINDOW_SIZE 0x40000
#define PAGEFILE_WINDOW_MIN 0x1000   // fill of a window after one that served little
typedef struct PageFileReader {
    HFILE hFile;                    // handle bound to; 0: not bound
    DWORD dwPos;                    // offset where a sequential read goes on
    DWORD dwStart;                  // offset of the window's first byte
    DWORD dwFill;                   // bytes in the window
    DWORD dwServed;                 // bytes served from the window since it was filled
    DWORD dwAhead;                  // bytes the next fill asks for
    BYTE *lpWindow;                 // PAGEFILE_WINDOW_SIZE bytes; NULL (files opened by hand, not
                                    // through Sorter_OpenPageFiles): reads go straight to the file
} PageFileReader;

struct ColorState;     // colour conversion and the colour library
struct HalftoneState;  // threshold matrices

typedef struct SorterContext {
    JobInfo job;                    // copy of the JobInfo
    DWORD dwOutputHandle;           // the job's output handle (the JobInfo's printer handle)
    PageInfo page;                  // copy of the current PageInfo
    PageInfo overlayPage;           // the overlay's PageInfo
    DWORD dwSwitches;               // SW_*
    CHAR szCapturePath[PAGEFILE_PATH_SIZE];
    CHAR aszOverlayPath[PAGEFILE_COUNT][PAGEFILE_PATH_SIZE];
    HFILE hCaptureFile;             // 0: none
    HFILE ahPageFile[PAGEFILE_COUNT];    // cmd, bbt, gra, obj, fnt; 0: closed
    HFILE ahOverlayFile[PAGEFILE_COUNT]; // same order
    PageFileReader aPageReader[PAGEFILE_COUNT];    // readers of the page's files
    PageFileReader aOverlayReader[PAGEFILE_COUNT]; // ... and of the overlay's
    BYTE *lpReaderWindows;          // the readers' windows, made when the job's first page is opened
    TempRecord tempRecord;          // the job's own temporary files (overlay copies, capture)
    struct ColorState *lpColorState;
    struct HalftoneState *lpHalftoneState;
    BYTE abColorKey[PAGEINFO_COLORKEY_SIZE]; // key of the last colour set-up
    BYTE bOverlayPass;              // 1 while the overlay's records of the band are read
    WORD wBandNumber;               // band being replayed, 0 at page start
    WORD wPageBands;                // bands of the current page (from its PageInfo)
    DWORD dwCurrentColor;           // 0xFFFFFFFF at each band start
    BYTE bCurrentArg;
    BYTE bCurrentRop;               // 0 at each band start
    BOOL bDlcPageBegun;             // page-language page open
    DlcState dlc;                   // page-language back end: band size, patterns, glyphs
    HostBandState host;             // host renderer: band bitmap, planes, expanded pattern
    DWORD dwState;                  // SORTER_STATE_*
    DWORD dwFailure;                // SORTER_FAIL_*, first failures of the job
    OutBuffer *lpOut;
    SpoolHoldBuffer spool;
    BYTE abPayload[SORTER_PAYLOAD_SIZE];
    BYTE abIoBuffer[SORTER_IOBUFFER_SIZE];
} SorterContext;

// ---- job and page control ---------------------------------------------------------------
DWORD Sorter_OpenJob(SorterContext **plpCtx, const JobInfo *lpJobInfo);
void Sorter_InitContext(SorterContext *lpCtx, const JobInfo *lpJobInfo);
// FALSE when the settings file is there but could not be held in memory.
BOOL Sorter_ReadIniFlags(LPCSTR pszPath, SorterContext *lpCtx);
BOOL Sorter_CloseJob(SorterContext *lpCtx);
BOOL Sorter_AbandonJob(SorterContext *lpCtx);
BOOL Sorter_OutputPage(SorterContext *lpCtx, const PageInfo *lpPageInfo);
BOOL Sorter_StartPage(SorterContext *lpCtx, const PageInfo *lpPageInfo);
BOOL Sorter_ReplayPage(SorterContext *lpCtx);
// TRUE when the page's command file begins with a whole band table of the
// page's band count; the file stays at its band table.
BOOL Sorter_PageBandTableFits(SorterContext *lpCtx);
BOOL Sorter_SendBandWeights(SorterContext *lpCtx, BOOL bOn);
BOOL Sorter_SendTestPage(SorterContext *lpCtx, const TestPageRecord *lpRecord);
// Bands of a page as its PageInfo gives them (height / band height + 1).
WORD Sorter_PageBandCount(const PageInfo *lpPageInfo);
// The page copies that the page trailer carries.
WORD Sorter_PageCopies(const SorterContext *lpCtx);
BOOL Sorter_OverlayActive(const SorterContext *lpCtx);

// ---- page files -------------------------------------------------------------------------
BOOL Sorter_OpenPageFiles(SorterContext *lpCtx, const PageInfo *lpPageInfo);
void Sorter_ClosePageFiles(SorterContext *lpCtx);
// Closes the page files and deletes the five files the PageInfo names.
void Sorter_DeletePageFiles(SorterContext *lpCtx, const PageInfo *lpPageInfo);
LONG Sorter_ReadRecord(SorterContext *lpCtx, BandCommand *lpRecord);
// The next whole command of the band being replayed. The end of the
// overlay's band (its band end, its end mark or the end of its file) ends
// the overlay pass, and reading goes on in the page's own commands. FALSE at
// the end of the page's commands: the end mark, the end of the file or a
// record cut short. A stream that ends other than at its end mark marks the
// page failed (SORTER_FAIL_PAGE).
BOOL Sorter_NextCommand(SorterContext *lpCtx, BandCommand *lpCmd);
BOOL Sorter_ReadRecordDataAt(SorterContext *lpCtx, BYTE bCode, DWORD dwOffset, LPVOID lpBuffer, LONG lBytes);
BOOL Sorter_ReadRecordData(SorterContext *lpCtx, BYTE bCode, LPVOID lpBuffer, LONG lBytes);
// Reads brush dwBrush (1 up to DLC_BRUSH_NUMBER_MASK) from the obj file of
// the pass being replayed.
BOOL Sorter_ReadBrush(SorterContext *lpCtx, DWORD dwBrush, BrushRecord *lpBrush);
// Unbinds the readers of the page's and the overlay's files: they start
// again at their handles' positions. Called when a page's files are opened
// and before a page's commands are replayed.
void Sorter_ResetReaders(SorterContext *lpCtx);
// Frees the readers' windows (job end); the readers then read straight from their files.
void Sorter_FreeReaders(SorterContext *lpCtx);
// Deletes a file by name (OpenFile with OF_DELETE) and takes it out of the
// job's record of temporary files; an empty name is skipped.
void Sorter_DeleteFile(SorterContext *lpCtx, LPCSTR pszPath);
// Closes and deletes the collate capture file and ends the capture.
void Sorter_CloseCapture(SorterContext *lpCtx);

// ---- colour set-up spots (filled by the colour and halftone code) ------------------------
// Job open, JobInfo colorMethod 2: load and bind the colour library. A
// library that is missing or unusable leaves formula colour; FALSE only when
// the colour state cannot be allocated.
BOOL Sorter_LoadColorLibrary(SorterContext *lpCtx);
// Page start, when the page's colour key differs from the last set-up (and
// for the first page): colour and halftone set-up. FALSE drops the page.
BOOL Sorter_SetupPageColor(SorterContext *lpCtx, PageInfo *lpPageInfo);
// Job close: release adjustment tables, halftone matrices and library objects.
void Sorter_ReleaseColor(SorterContext *lpCtx);

// ---- job stream ----------------------------------------------------------------------------
DWORD JobStream_Start(SorterContext *lpCtx);
BOOL JobStream_WriteJobHeader(SorterContext *lpCtx);
BOOL JobStream_WritePageHeader(SorterContext *lpCtx);
BOOL JobStream_WritePageTrailer(SorterContext *lpCtx);
BOOL JobStream_WriteJobTrailer(SorterContext *lpCtx);

// ---- output buffer and spool writer ----------------------------------------------------------
BOOL Out_Control(SorterContext *lpCtx, DWORD dwMode);
BOOL Out_Write(SorterContext *lpCtx, const void *lpData, DWORD dwLength, DWORD dwLast);
// Tells the output buffer the whole length of the record whose pieces
// follow. A record longer than the buffer then goes out whole, as a block
// of its own, however many pieces it is written in.
void Out_BeginRecord(SorterContext *lpCtx, DWORD dwRecordLength);
OutBuffer *Out_AllocBuffer(SorterContext *lpCtx);
void Out_FreeBuffer(SorterContext *lpCtx);
void Out_PutBlockHeader(SorterContext *lpCtx, DWORD dwLength, DWORD dwNumber);
void Out_FlushBlock(SorterContext *lpCtx, DWORD dwBytes);
BOOL Out_RawWrite(SorterContext *lpCtx, const void *lpData, DWORD dwLength);
DWORD Spool_Begin(SorterContext *lpCtx);
BOOL Spool_Write(SorterContext *lpCtx, const void *lpData, DWORD dwLength, int iMode);
BOOL Spool_Flush(SorterContext *lpCtx);

// ---- overlays --------------------------------------------------------------------------------
BOOL Overlay_Open(SorterContext *lpCtx, LPCSTR pszPath);
BOOL Overlay_SettingCheck(SorterContext *lpCtx);
BOOL Overlay_Close(SorterContext *lpCtx);

// ---- back ends -----------------------------------------------------------------------------
// Page-language replay handlers: each takes the context and the command as
// read, reads its payload through the page-file readers, writes its records
// through Out_Write and returns nonzero to go on, 0 to end the page.
LONG Dlc_BeginPage(SorterContext *lpCtx);
LONG Dlc_BeginBand(SorterContext *lpCtx);
LONG Dlc_EndPage(SorterContext *lpCtx);
LONG Dlc_SetBrush(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_PixelChain(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_DeltaSpans(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_SpanList(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_ColumnRuns(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_Rect(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_Glyph(SorterContext *lpCtx, const BandCommand *lpCmd);
LONG Dlc_StretchImage(SorterContext *lpCtx, const BandCommand *lpCmd, WORD wBandNumber);
// Before every image command: choose the pixel-run converter for its type.
void Sorter_SelectImageConverter(SorterContext *lpCtx, BYTE bImageType);
// Host rendering of a page (render modes 1 and 2); bTwoBit for mode 1.
LONG HostBand_RenderPage(SorterContext *lpCtx, BOOL bTwoBit);
