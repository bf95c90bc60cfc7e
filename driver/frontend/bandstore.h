// The band store: per physical page (sheet) a chain of 8-byte band commands
// for every band, kept in memory, and four side files that take the bulky
// payloads as they arrive. At the end of the sheet the command file is
// written (band table, each band's commands and band end, end mark) and the
// page is handed to the sorter with its PageInfo, or recorded into an
// overlay file when the job records one. The store also builds the JobInfo
// and opens and closes the sorter job.
#pragma once

#include "bandfmt.h"
#include "jobinfo.h"
#include "pageinfo.h"
#include "temprecord.h"
#include "windows.h"

struct _PDEV;
struct SorterContext;

// Page files in the order the band store keeps them (the PageInfo names them
// in another order: PAGEFILE_*).
#define BANDFILE_CMD 0
#define BANDFILE_OBJ 1
#define BANDFILE_BBT 2
#define BANDFILE_GRA 3
#define BANDFILE_FNT 4
#define BANDFILE_COUNT 5
#define BANDSTORE_WRITE_BUFFER 0x10000 // bytes held back for each page file

#define BANDSTORE_BLOCK_COMMANDS 128

// Results of the job and page operations.
#define DLCMF_OK 1
#define DLCMF_ERR_STATE (-1)   // no band store, no open page, sorter refused the job
#define DLCMF_ERR_FILE (-2)    // a page file or the overlay file cannot be created
#define DLCMF_ERR_WRITE (-3)   // a page file or the overlay file could not be written
#define DLCMF_ERR_MEMORY (-4)  // the band store cannot be allocated
#define DLCMF_ERR_FAILED (-5)  // the job has failed (drawing lost, a sheet not printed)

// Failures recorded for the job; once one is set no further sheet is
// started, the open sheet is not printed, drawing calls fail, and the end of
// the document reports the failure.
#define BANDSTORE_FAIL_WRITE 0x0001    // a page-file write failed: the sheet was dropped
#define BANDSTORE_FAIL_OVERLAY 0x0002  // the overlay file could not be completed and was removed
#define BANDSTORE_FAIL_SHEET 0x0004    // a sheet could not be started, or could not be printed (the sorter
                                       // could not print it, a device reset ended it)
#define BANDSTORE_FAIL_DRAWING 0x0008  // drawing of the sheet was lost (no memory, an engine service failed)
#define BANDSTORE_FAIL_SETUP 0x0010    // the job's settings could not be read (no memory)

// The ROP3, argument and colour of the white that the white rule drops.
#define DLCMF_WHITE_ROP 0xE2
#define DLCMF_WHITE_ARG COLORARG_OPAQUE
#define DLCMF_WHITE_COLOR 0x00FFFFFFu

// ROP3 codes of the XOR-type mixes (R2_NOT, R2_XORPEN) that start an XOR run.
#define DLCMF_ROP_NOT 0x66
#define DLCMF_ROP_XORPEN 0x6A

// A band's commands come in blocks of 128, linked in order.
typedef struct CommandBlock {
    struct CommandBlock *lpNext;
    WORD wCount;                                    // 0 .. 128
    BandCommand aCommands[BANDSTORE_BLOCK_COMMANDS];
} CommandBlock;

typedef struct BandRecord {
    DWORD dwDataBytes;       // commands x 8 plus the payload bytes of the band
    DWORD dwRenderWeight;    // estimate of the printer's work for the band
    DWORD dwLastColor;       // last colour command of the band (0xFFFFFFFF at page start)
    BYTE bLastRop;
    BYTE bLastArg;
    CommandBlock *lpChainHead;
    CommandBlock *lpChainTail;
} BandRecord;

// The colour state of a sheet, as far as the white rule needs it.
typedef struct PageColorState {
    BYTE bRop;
    BYTE bArg;
    DWORD dwColor;
} PageColorState;

typedef struct BandStore {
    DWORD dwSize;                       // bytes allocated for the store
    struct SorterContext *lpSorterJob;  // none when recording an overlay
    // Colour state of the sheet.
    PageColorState firstColor;              // the sheet's first counted colour command
    LONG lCommandCount;                 // commands counted on the sheet (white colours not)
    LONG lXorRunCount;                  // length of the current run of XOR colour commands
    LONG lXorRunStep;                   // 1 inside a run, -1 once it was marked, 0 otherwise
    DWORD dwGreyOnly;                   // 1 while everything recorded on the sheet is grey
    // Overlay recording.
    DWORD dwOverlayPos;                 // where the next directory goes in the overlay file
    HFILE hOverlayFile;                 // 0 when none is open
    CHAR szOverlayPath[PAGEFILE_PATH_SIZE];  // the overlay file the job makes
    CHAR szOverlayTemp[MAX_PATH];       // the new overlay, beside it until complete
    BOOL bRecordOverlay;                // the job records an overlay instead of printing
    // The sheet's page files (BANDFILE_* order); handles 0 when closed.
    HFILE ahPageFile[BANDFILE_COUNT];
    CHAR aszPagePath[BANDFILE_COUNT][PAGEFILE_PATH_SIZE];
    DWORD adwFileEnd[BANDFILE_COUNT];   // bytes written to each file, those held back included
    // Payloads and commands are held back in a buffer per file and written
    // in large pieces; the sheet's end writes what is held.
    BYTE *lpWriteBuffers;               // BANDFILE_COUNT x BANDSTORE_WRITE_BUFFER bytes, made with the first sheet
    DWORD adwHeld[BANDFILE_COUNT];      // bytes held back for each file
    BOOL bPageOpen;
    TempRecord tempRecord;              // names the job's temporary files
    // The job.
    BandWeights weights;                // read from [BANDWEIGHT] at job open
    DWORD dwFailure;                    // BANDSTORE_FAIL_*
    DWORD dwSheetCount;                 // sheets started in this job
    WORD wBandCount;                    // bands of the sheet
    BandRecord *lpBands;                // wBandCount records
} BandStore;

// ---- job and page control ------------------------------------------------------------------
LONG DLCMF_OpenJob(struct _PDEV *pdev);
LONG DLCMF_StartPage(struct _PDEV *pdev);
LONG DLCMF_EndPage(struct _PDEV *pdev, BOOL bSend);
LONG DLCMF_CloseJob(struct _PDEV *pdev, BOOL bSend);
// Ends a job its document will not end: the open sheet is dropped, nothing
// more is sent to the printer, and every file and buffer of the job goes.
LONG DLCMF_AbandonJob(struct _PDEV *pdev);
// The two halves of DLCMF_EndPage: writing the command file, closing the five
// files and building the PageInfo; then handing the sheet over (to the
// sorter or the overlay file) or dropping it. DLCMF_WriteCommandFile returns
// 1, -1 without an open sheet, -3 when a write failed (the sheet must then be
// dropped); DLCMF_HandOver returns what DLCMF_EndPage returns.
LONG DLCMF_WriteCommandFile(struct _PDEV *pdev, PageInfo *lpPageInfo);
LONG DLCMF_HandOver(struct _PDEV *pdev, const PageInfo *lpPageInfo, BOOL bSend, LONG lWritten);
// Closes and deletes the open sheet's files and frees its commands. Returns
// TRUE when a sheet was open.
BOOL DLCMF_DropPage(struct _PDEV *pdev);
// Closes the sheet's page files and deletes those that were made.
void DLCMF_DeletePageFiles(BandStore *lpStore);
// Gives up the overlay being recorded: the new file is closed and removed;
// the old overlay file stays as it was.
void DLCMF_DropOverlay(BandStore *lpStore);
// The same, and the job fails (BANDSTORE_FAIL_OVERLAY).
void DLCMF_FailOverlay(BandStore *lpStore);
BOOL DLCMF_IsPageOpen(const struct _PDEV *pdev);
// Marks the PDEV's job failed with a BANDSTORE_FAIL_* reason (nothing
// without a job).
void DLCMF_FailJob(struct _PDEV *pdev, DWORD dwReason);
// Drawing of the open sheet was lost: the job fails (BANDSTORE_FAIL_DRAWING).
void DLCMF_LoseDrawing(struct _PDEV *pdev);
// Whether the PDEV's job has failed.
BOOL DLCMF_JobFailed(const struct _PDEV *pdev);
// Bands of a sheet of the PDEV's geometry: printable height / band height + 1.
WORD DLCMF_SheetBandCount(const struct _PDEV *pdev);

// ---- recording (while a sheet is open) ------------------------------------------------------
// Band indexes count with their low 16 bits.
BOOL DLCMF_PutCmd(struct _PDEV *pdev, ULONG iBand, const BandCommand *lpCmd, DWORD dwDataBytes, LONG lUnits);
// lUnits -1: no XOR-run mark, 0 units. May set byte 3 of *lpCmd to 0xFF.
BOOL DLCMF_PutColorCmd(struct _PDEV *pdev, ULONG iBand, BandCommand *lpCmd, DWORD dwDataBytes, LONG lUnits);
// Side data: the absolute offset of the payload in its file, or 0.
DWORD DLCMF_PutColorRopData(struct _PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes);
DWORD DLCMF_PutGraphData(struct _PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes);
DWORD DLCMF_PutBitBltData(struct _PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes, BOOL bGreyCheck);
DWORD DLCMF_PutFontData(struct _PDEV *pdev, ULONG iBand, const void *lpData, DWORD dwBytes);
// The N-up frame, drawn with black rectangles of the rectangle writer.
void DLCMF_DrawNupBorder(struct _PDEV *pdev);

// ---- builders and small operations ---------------------------------------------------------
void DLCMF_MakeJobInfo(JobInfo *lpJobInfo, struct _PDEV *pdev);
void DLCMF_MakePageInfo(PageInfo *lpPageInfo, const BandStore *lpStore, const struct _PDEV *pdev);
// FALSE when the settings file is there but could not be held in memory.
BOOL DLCMF_ReadBandWeight(BandStore *lpStore, LPCSTR pszPath);
BOOL DLCMF_WriteBandTable(struct _PDEV *pdev, BandStore *lpStore, WORD wCount);
BOOL DLCMF_WriteBandTableTwice(struct _PDEV *pdev, BandStore *lpStore, WORD wCount);
// Copies the whole of hFrom, from its start, to the current position of hTo.
// Returns the number of bytes copied, or -1 when a read or write fell short.
LONG DLCMF_AppendFile(struct _PDEV *pdev, HFILE hFrom, HFILE hTo);
BOOL DLCMF_IsWhiteColor(const PageColorState *lpState);
void DLCMF_ResetColorState(BandStore *lpStore);
// Adds to a 32-bit counter, staying at 0xFFFFFFFF instead of wrapping.
DWORD DLCMF_AddSaturated(DWORD dwValue, unsigned long long ullAdd);
