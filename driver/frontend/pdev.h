// The per-device structure (PDEV), its validation, and the hooks that create
// and destroy it and its drawing surface.
#pragma once

#include "brush.h"
#include "devmode.h"
#include "fill.h"
#include "page.h"
#include "pixlist.h"
#include "polyfill.h"
#include "polyline.h"
#include "stroke.h"
#include "text.h"
#include "windows.h"
#include "winddi.h"
#include "winspool.h"

// Both magics of a valid PDEV; stored as the bytes "DDSP".
#define PDEV_MAGIC 0x50534444UL

// The engine's DDI version that the driver needs and the version it reports.
#define DRIVER_DDI_VERSION 0x20000UL

// The drawing calls the device surface hooks.
#define DRIVER_SURFACE_HOOKS                                                                                  \
    (HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |            \
     HOOK_STROKEANDFILLPATH | HOOK_COPYBITS)
static_assert(DRIVER_SURFACE_HOOKS == 0x4FB, "surface hooks");

// Bits of jobFlags.
#define JOBFLAG_INDOC 0x00000001       // in a document
#define JOBFLAG_ABORTED 0x00000002     // the engine reported an abort
#define JOBFLAG_RESET 0x00000004       // the PDEV was reset during a document
#define JOBFLAG_INVERTSRC 0x00000020   // the current blit inverts its source
#define JOBFLAG_INPAGE 0x00000080      // a page is open
#define JOBFLAG_PAGESENT 0x00000100    // the page was sent
#define JOBFLAG_LANDSCAPE 0x00000200   // the document is landscape
#define JOBFLAG_UTILITY 0x00000400     // utility job: pages are not sent
#define JOBFLAG_PASSTHROUGH 0x00000800 // pass-through data seen: pages are not sent
#define JOBFLAG_ENDFAILED 0x00001000   // a reset ended the document's job, and that job failed

// Bits of driverIniFlags ([DRIVER] of the settings file).
#define DRIVERINI_1UPBORDER 0x00000001 // frame every sheet, also 1-up ones

#define SURFACE_WORK_BUFFER_SIZE 1024

// Surface description, one per PDEV.
typedef struct _SurfaceFormat {
    BYTE fFlags;       // 0 at surface creation; bit 0: blit busy
    BYTE cColors;      // 8 colour, 2 monochrome
    BYTE iFormat;      // BMF_24BPP colour, BMF_8BPP monochrome
    BYTE bMonoMarker;  // 1 colour, 0xFF monochrome
    DWORD dwWork;      // 0 at surface creation
    BYTE *pWorkBuffer; // 1024 bytes, present only while the format is BMF_24BPP
    BYTE bMarker;      // 0xFF at surface creation
    COLORADJUSTMENT ca; // zero; used when a stretch comes without one
} SurfaceFormat;

#define SURFFLAG_BUSY 0x01

// The [DRIVER] settings kept for the document (restored at each logical page).
typedef struct _SavedDriverIni {
    WORD polylineSize;
    ULONG driverIniFlags;
} SavedDriverIni;

// The current mix and the colours of the current brush, from which the
// drawing code makes its colour commands. The band store reads colour 0 (the
// brush's foreground) to tell black brush commands after an XOR run.
typedef struct _DrawState {
    WORD wMix;            // ROP2 code, 1 to 16
    WORD wBackgroundMode; // 1: transparent (hatches only), 2: opaque
    DWORD dwColor0;       // colour 0 of the current brush
    DWORD dwColor1;       // colour 1 of the current brush
} DrawState;

struct HashBlock;
struct BandStore;

// The PDEV: in memory only. Fields in groups by owner; a reset that keeps the
// job copies everything from pageOpen to the end into the new PDEV.
typedef struct _PDEV {
    // ---- set-up --------------------------------------------------------------------------
    WORD orientation;             // 0 until set up, then 1 portrait, 2 landscape
    alignas(8) DriverDevMode devmode;

    // ---- validation and engine objects -----------------------------------------------------
    DWORD dwMagic1;               // PDEV_MAGIC
    DRIVER_INFO_2W *pDriverInfo;  // the spooler's printer-driver information, owned
    LPWSTR pDataFile;             // its data file name (never null in a valid PDEV)
    ULONG hdev;                   // the engine's device handle (from DrvCompletePDEV)
    HSURF hsurf;                  // the device surface
    HPALETTE hpalDefault;         // the default palette
    SurfaceFormat *pSurfaceFormat;

    // ---- geometry ---------------------------------------------------------------------------
    SHORT bandHeight;
    PaperRow cellPaper;           // one logical page: scaled for N-up, swapped for landscape
    PaperRow sheetPaper;          // the paper row as the table gives it
    BYTE rotateFlag;              // logical page drawn turned by 90 degrees
    LONG pageOriginX;
    LONG pageOriginY;
    WORD sheetNumber;

    // ---- spooler ------------------------------------------------------------------------------
    ULONG hPrinter;

    // ---- job state (carried across a reset from here on) ------------------------------------
    ULONG pageOpen;
    ULONG jobFlags;
    ULONG jobStartTime;
    LONG logicalPageCount;        // wider than a word: long documents keep their grouping
    CHAR documentName[82];        // ANSI

    // ---- page resources ------------------------------------------------------------------------
    ULONG brushIdCounter;
    ULONG textDownloadCounters[4];
    ULONG glyphByteTotal;
    struct HashBlock *glyphCache; // head of the page's glyph cache chain
    struct BandStore *bandStore;

    // ---- drawing state ---------------------------------------------------------------------------
    // The work areas of the drawing code (vector buffer, pixel list, scanline
    // batch, clip work, polygon fill, polylines, brush and DrawState, text,
    // images, clip and line style, path fill) are added here.
    DrawState drawState;
    RealizedBrush currentBrush;   // the current brush image; its brush value goes into colour commands
    DWORD currentBrushSource;     // brush value of the realisation the current image was made from
    ULONG brushSelectCount;       // selections that changed the brush (trace texts)
    GXVectorEntry vectorBuffer[GX_VECTOR_ENTRIES]; // points of the pixel list or spans of the batch
    PixelList pixelList;
    ScanlineBatch scanlineBatch;
    GXSpan clipWork[GX_CLIPWORK_ENTRIES];
    GXCounters gxCounters;
    EdgeRecord edgeStore[GX_EDGE_INLINE];
    SHORT spanStore[GX_SPANSTORE_INLINE];
    SpanBatch spanBatch;
    VertexList vertexList;
    PointStack pointStack;
    FillCounters fillCounters;
    TextState textState;          // font numbers of the sheet, scratch of the string being drawn
    POINTS polylineWork[POLYLINE_WORK_POINTS]; // page points of a polyline
    DWORD thinLineColour;         // brush value of the pixels of one-pixel lines
    LineStyle lineStyle;          // attributes and dash array of the current stroke
    ClipState clipState;          // clip of the current stroke
    // Images: the row-order flag of the running stretch (1: source row 0 is
    // memory row 0), the red/blue swap flag of the last 24- or 16-bit source,
    // and the raster operation a forwarded blit draws with (0: none).
    DWORD dwImageRowOrder;
    DWORD dwImageSwapRB;
    DWORD dwForwardRop;

    WORD polylineSize;
    ULONG driverIniFlags;         // bit 0: 1UPBORDER
    SavedDriverIni savedDriverIni;

    // ---- tail ------------------------------------------------------------------------------------------
    DWORD dwMagic2;               // PDEV_MAGIC
    ULONG imageCount;             // per page, for trace texts
    ULONG pathCallCount;          // per page, for trace texts
} PDEV, *PPDEV;

// The PDEV of a surface (none for no surface).
inline PDEV *PDEV_FromSurface(const SURFOBJ *pso) { return pso ? reinterpret_cast<PDEV *>(pso->dhpdev) : nullptr; }

BOOL PDEV_IsValid(const PDEV *pdev);
// The PDEV of a surface; none, after ERROR_INVALID_PARAMETER, when the
// surface has no valid one.
PDEV *PDEV_CheckedFromSurface(SURFOBJ *pso);
// Whether the job is aborted: marked so before, or reported by the engine
// for the surface now (then marked). Drawing hooks end at once, successfully.
BOOL PDEV_JobAborted(PDEV *pdev, SURFOBJ *pso);
// Whether the PDEV's job has failed (drawing of it was lost, a sheet could
// not be printed). Drawing hooks then draw nothing and return FALSE.
BOOL PDEV_JobFailed(const PDEV *pdev);
// The result a drawing hook gives the engine: FALSE once the job of the
// surface's PDEV has failed, whatever the call itself did, so that the
// application learns that what it draws will not print; otherwise the
// call's own result.
BOOL PDEV_DrawResult(SURFOBJ *pso, BOOL bResult);
BOOL PDEV_Init(PDEV *pdev, DEVMODEW *pdm, LPCWSTR pwszDeviceName);
void PDEV_FillGdiInfo(PDEV *pdev, ULONG cjGdiInfo, GDIINFO *pGdiInfo);
void PDEV_FillGdiInfoGeometry(GDIINFO *pGdiInfo, const DriverDevMode *pdm);
BOOL PDEV_FillDevInfo(PDEV *pdev, ULONG cjDevInfo, DEVINFO *pDevInfo);
ULONG PDEV_HTPatternSize(ULONG xDpi, ULONG yDpi, BOOL bSmaller);
BOOL PDEV_ReadHTInfo(ULONG hPrinter, DEVHTINFO *pHTInfo);
LONG PDEV_RoundHalfUp(double x);
void PDEV_Release(PDEV *pdev);

// The state copy of a reset (new PDEV first): 1 when done, 0 when refused.
BOOL Page_CopyResetState(PDEV *pdevNew, PDEV *pdevOld);

extern "C" {
DECLSPEC_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE hModule, DWORD dwReason, LPVOID lpReserved);
}
