// Colour conversion from the driver's RGB to the printer's C, M, Y and K,
// by formula or through the colour library TQCMMN2.dll, which the driver
// binds at run time from its driver directory. A page's conversion is fixed
// by its colour set-up: adjustment tables, halftone set, converters and, for
// colour matching, the library's profiles and transforms.
#pragma once

#include <windows.h>

#include "adjust.h"
#include "pageinfo.h"

struct HalftoneState;

#define COLOR_LIBRARY_FILE "TQCMMN2.dll"
#define COLOR_INPUT_PROFILE "TQI11B01.cmm"
#define COLOR_PROFILE_CMY "TQOCMY1.cmm"
#define COLOR_PROFILE_TRANS "TQOCMYKT.cmm"
#define COLOR_PROFILE_COATED "TQOCMYKC.cmm"
#define COLOR_PROFILE_PLAIN "TQOCMYKP.cmm"
#define COLOR_LIBRARY_PATH_MAX 127   // characters of the library's path
#define COLOR_PROFILE_PATH_SIZE 256

#define COLOR_METHOD_FORMULA 1
#define COLOR_METHOD_LIBRARY 2

// Rendering intents (ICC).
#define COLOR_INTENT_PERCEPTUAL 0
#define COLOR_INTENT_RELATIVE 1
#define COLOR_INTENT_SATURATION 2
#define COLOR_INTENT_ABSOLUTE 3

// Output format code of the library's row translation: 4-byte C, M, Y, K.
#define CMW_FORMAT_CMYK 2

// ---- the colour library's entry points (stdcall on the original system) ----------------------
typedef HANDLE(WINAPI *PFN_CMW_Construct)(void);
typedef BOOL(WINAPI *PFN_CMW_Destruct)(HANDLE hContext);
typedef BOOL(WINAPI *PFN_CMW_Delete)(HANDLE hContext);
typedef HANDLE(WINAPI *PFN_CMW_ConstructProfile)(HANDLE hContext, LPCSTR pszPath);
typedef BOOL(WINAPI *PFN_CMW_DestructProfile)(HANDLE hContext, HANDLE hProfile);
typedef BOOL(WINAPI *PFN_CMW_DestructTransform)(HANDLE hContext, HANDLE hTransform);
typedef BOOL(WINAPI *PFN_CMW_Translate)(HANDLE hTransform, const DWORD *lpdwIn, DWORD *lpdwOut);
typedef HANDLE(WINAPI *PFN_CMW_ConstructTransform)(HANDLE hContext, HANDLE hInput, HANDLE hOutput,
                                                   DWORD dwFlags);
typedef BOOL(WINAPI *PFN_CMW_TranslateRGBs)(HANDLE hContext, HANDLE hTransform, const BYTE *lpIn, DWORD dwWidth,
                                            DWORD dwLines, DWORD dwInPadding, BYTE *lpOut, DWORD dwOutFormat);
typedef HANDLE(WINAPI *PFN_CMW_ConstructProfile_SelectRender)(HANDLE hContext, LPCSTR pszPath, DWORD dwIntent);

// The ten bound entry points, kept in this order.
typedef struct CmsEntryPoints {
    PFN_CMW_Construct Construct;
    PFN_CMW_Destruct Destruct;
    PFN_CMW_Delete Delete;
    PFN_CMW_ConstructProfile ConstructProfile;
    PFN_CMW_DestructProfile DestructProfile;
    PFN_CMW_DestructTransform DestructTransform;
    PFN_CMW_Translate Translate;
    PFN_CMW_ConstructTransform ConstructTransform;
    PFN_CMW_TranslateRGBs TranslateRGBs;
    PFN_CMW_ConstructProfile_SelectRender ConstructProfileSelectRender;
} CmsEntryPoints;

struct ColorState;

// Pixel-run converter: wRows rows of wWidth 4-byte R, G, B, x pixels (rows
// without gaps) into as many C, M, Y, K pixels; the input is left as it is.
// The library converters hand the library each run of equal pixels once.
// Returns 0 when the library failed on a row (the rows from there on are
// then converted by formula).
typedef BOOL (*RunConverterFn)(struct ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
// Single-colour converter: R | G << 8 | B << 16 in, C | M << 8 | Y << 16 | K << 24 out.
typedef void (*OneConverterFn)(struct ColorState *lpColor, DWORD *lpdwColor);

typedef struct ColorState {
    HANDLE cmsContext;
    HANDLE outProfile;
    HANDLE oneProfile;
    HANDLE oneTransform;
    HANDLE runProfile;
    HANDLE runTransform;
    HMODULE cmsLibrary;            // bound library, kept for the job (never released)
    BYTE colorKey[PAGEINFO_COLORKEY_SIZE]; // key of the page that last ran the set-up
    OneConverterFn oneConverter;
    RunConverterFn runConverter;
    AdjustState adjust;
    CmsEntryPoints cmsEntryPoints;
    // Values of the job.
    CHAR szDriverDir[256];
    WORD wMonoBrightnessSwitch;    // JobInfo +0x3B0: 1 = mono pages use the mono brightness
    BOOL bColorMatching;           // [NEWFUNCTION] COLORMATCHING
    // The current page: the sorter's copy of its PageInfo, read per call.
    const PageInfo *lpPage;
    BOOL bCmsSetUp;                // the last set-up chose the library converters
    BOOL bPhotoEnhance;            // ... with the photo-enhance set-up
    // The library objects of a set-up are made when a conversion first needs
    // them: opening the profiles and linking them is the slowest part of a
    // job's start, and a page may never ask (host pages convert by formula
    // unless COLORMATCHING is on, and take no single colours).
    BOOL bCmsPending;              // the objects of the last library set-up are still to be made
    WORD wCmsIntent;               // ... from these values of the page that ran it
    WORD wCmsColorMode;
    WORD wCmsMedia;
    DWORD dwCmsGraphicsIntent;
    DWORD dwSimdCap;               // highest instruction-set level of the kernels (SIMD_BEST: no cap)
} ColorState;

// "<pszDir>\<pszName>" in pszOut (cbOut bytes): the paths of the library,
// its profiles, the settings file and the threshold files. FALSE, with
// pszOut untouched, when the directory is empty or the path does not fit.
BOOL Color_JoinPath(LPSTR pszOut, size_t cbOut, LPCSTR pszDir, LPCSTR pszName);

// Allocates the colour state of a job (zero-filled apart from the job's values).
ColorState *Color_CreateState(LPCSTR pszDriverDir, WORD wMonoBrightnessSwitch, BOOL bColorMatching);
// Releases the adjustment tables and the library objects and frees the state.
void Color_FreeState(ColorState **plpColor);

// Binds TQCMMN2.dll from the driver directory. Returns the module, or NULL
// when it is missing, lacks an entry point or its path does not fit.
HMODULE Color_LoadLibrary(ColorState *lpColor);

// Colour set-up of a page (lpPage is the sorter's copy; the mono brightness
// is written into it). Always returns 1.
BOOL Color_SetupPage(ColorState *lpColor, struct HalftoneState *lpHt, PageInfo *lpPage);
// The two library set-ups: they choose the library converters and keep what
// the objects are made from; Color_MakeCms makes them.
BOOL Color_SetupCms(ColorState *lpColor, const PageInfo *lpPage);
BOOL Color_SetupPhotoCms(ColorState *lpColor, const PageInfo *lpPage);
// Makes the library objects of the last library set-up when they are still
// to be made (the earlier set-up's objects are destroyed first). Every use of
// the objects comes through here.
void Color_MakeCms(ColorState *lpColor);
LPCSTR Color_OutputProfileName(WORD wColorMode, WORD wMediaType);
// Destroys the library objects of the last set-up, in the library's order.
void Color_ReleaseCms(ColorState *lpColor);

// Chooses the pixel-run converter for an image record of the type (5 for a
// host band) under the current ROP3.
void Color_SelectRunConverter(ColorState *lpColor, BYTE bImageType, BYTE bCurrentRop);
// The colour method a page converts with: 2 only while the library is bound.
WORD Color_EffectiveMethod(const ColorState *lpColor, WORD wMethod);

// The instruction-set level of the pixel-run converter in force when it is
// the formula without adjustment tables on a colour page, so that a caller
// may convert by that formula itself; 0 for any other converter.
DWORD Color_PlainFormulaLevel(const ColorState *lpColor);

// TRUE when the pixel-run converter in force hands a colour page's runs to
// the library (whose objects it makes when they are still to be made), so
// that a caller may take the inks of whole runs with Color_RunInks.
BOOL Color_TranslatesRuns(ColorState *lpColor);
// The runs of n R, G, B, x pixels as the library converter in force
// translates them: where they start in lpStarts (as ColorSimd_RunStarts
// marks them, ceil(n / 64) words) and the ink of the k-th run in lpInks[k]
// (room for n). The library sees the same calls as for the row through the
// converter. FALSE when it fails.
BOOL Color_RunInks(ColorState *lpColor, const BYTE *lpIn, SIZE_T n, ULONGLONG *lpStarts, DWORD *lpInks);
// Pixels [from, to) of such a row as C, M, Y, K pixels from the inks of
// their runs, into lpOut.
void Color_FillRuns(const ULONGLONG *lpStarts, const DWORD *lpInks, SIZE_T from, SIZE_T to, BYTE *lpOut);

// The converter that goes on with the rows after the library failed on one:
// the formula member with the same adjustment.
RunConverterFn Color_RunFallback(const ColorState *lpColor);

// Converters in force.
BOOL Color_ConvertRun(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
void Color_ConvertOne(ColorState *lpColor, DWORD *lpdwColor);

// The family.
BOOL Color_RunFormulaAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
BOOL Color_RunFormula(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
BOOL Color_RunCmsAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
BOOL Color_RunCms(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
BOOL Color_RunKeepGreyAdjust(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
BOOL Color_RunKeepGrey(ColorState *lpColor, BYTE *lpIn, BYTE *lpOut, WORD wWidth, WORD wRows);
void Color_OneFormula(ColorState *lpColor, DWORD *lpdwColor);
void Color_OneCms(ColorState *lpColor, DWORD *lpdwColor);

// Luma tables: R[i] + G[i] + B[i] = 256 i.
extern const WORD g_awLumaRed[256];
extern const WORD g_awLumaGreen[256];
extern const WORD g_awLumaBlue[256];
