// GDI structures and constants used by the driver and the engine stand-in.
#pragma once

#include "windef.h"

// These lengths count WCHARs, including the terminator; a name that fills all 32 units has none,
// so copies must be bounded by the length.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define LF_FACESIZE 32

// ---- DEVMODE ---------------------------------------------------------------------
typedef struct _devicemodeW {
    // The offset comments are byte offsets; the name takes 32 two-byte units, so dmSpecVersion
    // starts at 0x40.
    WCHAR dmDeviceName[CCHDEVICENAME]; // 0x00
    WORD dmSpecVersion;                // 0x40
    WORD dmDriverVersion;              // 0x42
    // dmSize is the size of this public part (220 here); dmDriverExtra private bytes follow at
    // (BYTE *)pdm + dmSize, so the whole block is dmSize + dmDriverExtra bytes.
    WORD dmSize;                       // 0x44
    WORD dmDriverExtra;                // 0x46
    // Each DM_ bit below marks one member as set; a member whose bit is clear carries no meaning.
    DWORD dmFields;                    // 0x48
    SHORT dmOrientation;               // 0x4C
    SHORT dmPaperSize;                 // 0x4E
    SHORT dmPaperLength;               // 0x50
    SHORT dmPaperWidth;                // 0x52
    SHORT dmScale;                     // 0x54
    SHORT dmCopies;                    // 0x56
    SHORT dmDefaultSource;             // 0x58
    // A positive dmPrintQuality is the x resolution in dots per inch, with dmYResolution as y; the
    // negative DMRES_ values name a quality instead.
    SHORT dmPrintQuality;              // 0x5A
    SHORT dmColor;                     // 0x5C
    SHORT dmDuplex;                    // 0x5E
    SHORT dmYResolution;               // 0x60
    SHORT dmTTOption;                  // 0x62
    SHORT dmCollate;                   // 0x64
    WCHAR dmFormName[CCHFORMNAME];     // 0x66
    // The form name's 64 bytes from 0x66 end at 0xA6, and this WORD brings dmBitsPerPel to 0xA8,
    // 4-byte aligned with no padding.
    WORD dmLogPixels;                  // 0xA6
    DWORD dmBitsPerPel;                // 0xA8
    DWORD dmPelsWidth;                 // 0xAC
    DWORD dmPelsHeight;                // 0xB0
    // Both names share the same four bytes: dmNup is the printer's reading, marked by DM_NUP, so
    // setting one overwrites the other.
    union {                            // 0xB4
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency; // 0xB8
    DWORD dmICMMethod;        // 0xBC
    DWORD dmICMIntent;        // 0xC0
    DWORD dmMediaType;        // 0xC4
    DWORD dmDitherType;       // 0xC8
    DWORD dmReserved1;        // 0xCC
    DWORD dmReserved2;        // 0xD0
    DWORD dmPanningWidth;     // 0xD4
    DWORD dmPanningHeight;    // 0xD8
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// 220 is the last member's offset 0xD8 (216) plus its 4 bytes.
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
static_assert(offsetof(DEVMODEW, dmFields) == 0x48, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmCollate) == 0x64, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmFormName) == 0x66, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmLogPixels) == 0xA6, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 0xA8, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmICMMethod) == 0xBC, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmMediaType) == 0xC4, "DEVMODEW layout");
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 0xD8, "DEVMODEW layout");

#define DM_SPECVERSION 0x0401

// One bit per member; bits combine with |, so DM_ORIENTATION | DM_PAPERSIZE is 0x3.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A4 9
#define DMPAPER_ENV_10 20
// DMPAPER_USER means the size is given by dmPaperLength and dmPaperWidth, in tenths of a
// millimetre.
#define DMPAPER_USER 256

// DMBIN_UPPER and DMBIN_ONLYONE share the value 1, so the value alone cannot tell them apart;
// values from DMBIN_USER up belong to the driver.
#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_USER 256

// The quality codes are negative so that they never collide with a positive dpi in dmPrintQuality.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3

#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4

#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4

#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4

#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3

#define DMDITHER_NONE 1
#define DMDITHER_COARSE 2
#define DMDITHER_FINE 3
#define DMDITHER_LINEART 4
#define DMDITHER_GRAYSCALE 10

// ---- LOGFONT ------------------------------------------------------------------------
typedef struct tagLOGFONTW {
    // A negative height asks for that character height, a positive one for that cell height; 0
    // leaves the size to the font mapper.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
// 92 bytes: five LONGs (20), eight BYTEs (8) and the 32-unit face name (64).
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW layout");

// ---- colour adjustment and bitmaps ------------------------------------------------------
typedef struct tagCOLORADJUSTMENT {
    // caSize holds sizeof(COLORADJUSTMENT), the 24 bytes checked below.
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;
static_assert(sizeof(COLORADJUSTMENT) == 24, "COLORADJUSTMENT layout");

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // A positive biHeight stores rows bottom-up, a negative one top-down; each row is padded to 4
    // bytes, ((biWidth * biBitCount + 31) / 32) * 4, so 3 pixels at 24 bits take (72 + 31) / 32 *
    // 4 = 12 bytes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");

typedef struct tagRGBQUAD {
    // Blue comes first here, the reverse of COLORREF, whose low byte is red.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

#define BI_RGB 0L

// ---- binary raster operations (mixes) ----------------------------------------------------
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
// R2_COPYPEN draws the pen colour unchanged; the mixes run from 1 to 16.
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// ---- ternary raster operations (Win32 form: ROP3 in bits 16-23) -----------------------
#define SRCCOPY 0x00CC0020UL
// Bits 16-23 hold the ROP3 index: (SRCCOPY >> 16) & 0xFF is 0xCC, and BLACKNESS and WHITENESS give
// 0x00 and 0xFF.
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

// ---- hatch styles ------------------------------------------------------------------------
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// ---- polygon fill modes and stretch modes ----------------------------------------------
#define ALTERNATE 1
// ALTERNATE fills by the even-odd rule, WINDING by the nonzero winding rule; they differ only
// where a figure crosses itself or nests.
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// The STRETCH_ names are aliases with the same values as the modes above them.
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// ---- device capabilities ----------------------------------------------------------------
#define DT_PLOTTER 0
// GetDeviceCaps(TECHNOLOGY) returns one of these values.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4

// TC_ bits form the TEXTCAPS answer of GetDeviceCaps and combine with |.
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000
#define TC_RESERVED 0x00008000
#define TC_SCROLLBLT 0x00010000

// ---- escapes -------------------------------------------------------------------------------
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
// QUERYESCSUPPORT takes another escape number as input and asks whether that escape is supported.
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define GETDEVICEUNITS 42

// ---- colour management ---------------------------------------------------------------------
#define ICM_ADDPROFILE 1
#define ICM_DELETEPROFILE 2
#define ICM_QUERYPROFILE 3

#ifdef __cplusplus
extern "C" {
#endif
// command takes one of the ICM_ values above.
BOOL WINAPI UpdateICMRegKeyA(DWORD reserved, LPSTR lpszCMID, LPSTR lpszFileName, UINT command);
#ifdef __cplusplus
}
#endif

// ---- device contexts, documents and pages (the application's side of the engine) ---------------
typedef struct _DOCINFOW {
    // cbSize holds sizeof(DOCINFOW); a non-null lpszOutput names a file that receives the job
    // instead of the printer's port.
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

// Result of the document and page calls when they fail.
#define SP_ERROR (-1)

// GetDeviceCaps indices
#define DRIVERVERSION 0
#define TECHNOLOGY 2
// HORZSIZE and VERTSIZE answer in millimetres, HORZRES and VERTRES in device pixels.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define TEXTCAPS 34
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// The PHYSICAL indices give the whole page and the offset of its printable area in device pixels.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

#ifdef __cplusplus
extern "C" {
#endif
// A print job calls CreateDCW, StartDocW, StartPage and EndPage around each page, EndDoc, then
// DeleteDC; StartDocW returns the job id.
HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm);
BOOL WINAPI DeleteDC(HDC hdc);
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm);
int WINAPI GetDeviceCaps(HDC hdc, int index);
int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi);
int WINAPI EndDoc(HDC hdc);
// AbortDoc ends the job in place of EndDoc, and the aborted job never reaches the port.
int WINAPI AbortDoc(HDC hdc);
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
int WINAPI DrawEscape(HDC hdc, int iEscape, int cjIn, LPCSTR lpIn);
#ifdef __cplusplus
}
#endif

// ---- drawing: GDI objects, attributes, paths, regions, text and bitmaps ---------------------------
// Coordinates are device pixels (MM_TEXT); colours are COLORREF 0x00BBGGRR.

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // bmiColors is declared with one entry but the colour table runs on past it: an 8-bit DIB
    // needs 40 + 256 * 4 = 1064 bytes for the header and table.
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

// With BI_BITFIELDS three DWORD colour masks follow the header instead of a colour table.
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
// DIB_PAL_COLORS makes the colour table hold WORD indices into the selected palette rather than
// RGBQUADs.
#define DIB_PAL_COLORS 1

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // lbHatch is pointer-sized because it holds a hatch style for BS_HATCHED and a handle or
    // packed DIB pointer for the pattern styles.
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// brush styles
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6

// pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style ORs one value from each group, taken apart with the masks: PS_GEOMETRIC |
// PS_ENDCAP_FLAT | PS_JOIN_MITER | PS_DASH is 0x00012201, and round caps and joins are 0, so no
// bits means round.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// object types (GetObjectType)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// background modes
#define TRANSPARENT 1
#define OPAQUE 2

// region combination and results
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
// CombineRgn and GetRgnBox return ERROR or one of the region kinds; RGN_ERROR is the same 0.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// text alignment
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Horizontal alignment sits in bits 1-2 and vertical in bits 3-4; TA_CENTER (6) contains TA_RIGHT
// (2) and TA_BASELINE (24) contains TA_BOTTOM (8), so test with (align & TA_CENTER) == TA_RIGHT,
// not align & TA_RIGHT.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut options
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// ETO_GLYPH_INDEX makes the string hold glyph indices of the font rather than characters.
#define ETO_GLYPH_INDEX 0x0010

// font weights, character sets, pitch and family
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
// Pitch fills the low two bits and family the high nibble of lfPitchAndFamily: FF_SWISS |
// VARIABLE_PITCH is 0x22.
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

#ifdef __cplusplus
extern "C" {
#endif
HGDIOBJ WINAPI GetStockObject(int i);
// SelectObject returns the object it replaced; selecting that back before DeleteObject on the new
// one keeps the DC from holding a deleted object.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
DWORD WINAPI GetObjectType(HGDIOBJ h);

HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID *lpPackedDIB, UINT iUsage);
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// cStyle and pstyle give dash lengths and count only with PS_USERSTYLE.
HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH *plbrush, DWORD cStyle,
                         const DWORD *pstyle);
HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf);
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID *lpBits);
// ppvBits receives the address of the bitmap's pixels, laid out as pbmi describes.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, VOID **ppvBits, HANDLE hSection,
                                DWORD offset);
HDC WINAPI CreateCompatibleDC(HDC hdc);

// The Set calls hand back the previous setting, as their result or through the last pointer, so a
// caller can restore it.
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI SetROP2(HDC hdc, int rop2);
int WINAPI SetBkMode(HDC hdc, int mode);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
int WINAPI SetStretchBltMode(HDC hdc, int mode);
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT *old);

// BeginPath collects the following drawing calls into a path instead of drawing; EndPath closes
// it, and FillPath, StrokePath or StrokeAndFillPath draw it.
BOOL WINAPI BeginPath(HDC hdc);
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
BOOL WINAPI CloseFigure(HDC hdc);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
// PolyBezierTo takes 3 points per curve from the current position; PolyBezier takes a start point
// plus 3 per curve, so two curves need 7.
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT *apt, DWORD cpt);
BOOL WINAPI PolyBezier(HDC hdc, const POINT *apt, DWORD cpt);
BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int cpt);
BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt);
// asz holds csz point counts, one per polygon, whose sum is the number of points in apt.
BOOL WINAPI PolyPolygon(HDC hdc, const POINT *apt, const INT *asz, int csz);
// The drawn shape excludes the right and bottom coordinates.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN WINAPI CreatePolygonRgn(const POINT *pptl, int cPoint, int iMode);
// hrgnDst must already be a region; the result is written there and the return is ERROR or the
// region kind.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// lpDx, when given, holds the advance of each of the c characters in device pixels; NULL uses the
// font's own widths.
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                        const INT *lpDx);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop);
// lpBits holds pixels in the layout lpbmi describes; the call returns the number of scan lines
// copied.
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID *lpBits, const BITMAPINFO *lpbmi, UINT iUsage,
                         DWORD rop);
#ifdef __cplusplus
}
#endif
