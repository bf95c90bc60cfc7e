// PageInfo: the description of one physical page that the band store hands
// to the sorter together with the page's five files, and the PageInfo-shaped
// TestPageRecord that names a ready-made printer file to send unchanged.
// Both begin with the size word that the sorter checks as the version.
#pragma once

#include <windows.h>

#define PAGEINFO_VERSION 0x2C6 // 710 bytes, PageInfo and TestPageRecord alike

// recordType values; bit 1 marks a test page.
#define PAGEINFO_RECORD_PAGE 1
#define PAGEINFO_RECORD_TESTPAGE 2

// The five page files, in the order in which the PageInfo names them and the
// sorter opens them.
#define PAGEFILE_CMD 0
#define PAGEFILE_BBT 1
#define PAGEFILE_GRA 2
#define PAGEFILE_OBJ 3
#define PAGEFILE_FNT 4
#define PAGEFILE_COUNT 5
#define PAGEFILE_PATH_SIZE 128

// Render modes of a page: printer-rendered, host 2-bit, host 1-bit.
#define RENDERMODE_PRINTER 0
#define RENDERMODE_HOST2BIT 1
#define RENDERMODE_HOST1BIT 2

// pageColor values; 3 is a colour job's page that stayed grey.
#define PAGECOLOR_MONO 1
#define PAGECOLOR_COLOR 2
#define PAGECOLOR_GREY 3

#define PAGEINFO_COLORKEY_OFFSET 0x00A // colorMethod .. icmRenderIntent
#define PAGEINFO_COLORKEY_SIZE 8

#pragma pack(push, 1)
typedef struct PageInfo {
    WORD wSize;                  // 0x000 PAGEINFO_VERSION
    DWORD dwRecordType;          // 0x002 PAGEINFO_RECORD_PAGE
    WORD wRenderMode;            // 0x006 0, 1 or 2
    WORD wPageColor;             // 0x008 PAGECOLOR_*
    WORD wColorMethod;           // 0x00A colour key, word 1
    WORD wRenderIntent;          // 0x00C colour key, word 2
    WORD wColorMode;             // 0x00E colour key, word 3
    WORD wIcmRenderIntent;       // 0x010 colour key, word 4
    WORD wBrightness;            // 0x012
    WORD wContrast;              // 0x014
    WORD wVividness;             // 0x016
    WORD wRedGain;               // 0x018
    WORD wGreenGain;             // 0x01A
    WORD wBlueGain;              // 0x01C
    WORD wMonoBrightness;        // 0x01E
    WORD wDitherClass;           // 0x020 5 fine, 4 coarse
    WORD wHalftoneType;          // 0x022 same as wDitherClass
    WORD wPaperCode;             // 0x024 1, 5, 9 or 20
    WORD wPageWidth;             // 0x026 printable width in pixels
    WORD wPageHeight;            // 0x028 printable height in pixels
    BYTE abReserved02A[4];       // 0x02A
    WORD wSource;                // 0x02E
    WORD wOrientation;           // 0x030 1 portrait
    WORD wReserved032;           // 0x032
    WORD wXResolution;           // 0x034 dpi / 10
    WORD wYResolution;           // 0x036 dpi / 10
    WORD wMediaType;             // 0x038
    CHAR aszPagePath[PAGEFILE_COUNT][PAGEFILE_PATH_SIZE]; // 0x03A cmd, bbt, gra, obj, fnt (ANSI)
    WORD wFace;                  // 0x2BA
    WORD wMirror;                // 0x2BC 0 none, 1 mirrored, 2 mirrored and rotated
    DWORD dwGraphicsIntent;      // 0x2BE
    DWORD dwDeviceHandle;        // 0x2C2
} PageInfo;

#define TESTPAGE_NAME_SIZE 648 // 0x03A .. 0x2C1

typedef struct TestPageRecord {
    WORD wSize;                       // 0x000 PAGEINFO_VERSION
    DWORD dwRecordType;               // 0x002 PAGEINFO_RECORD_TESTPAGE
    BYTE abReserved006[0x34];         // 0x006
    CHAR szFileName[TESTPAGE_NAME_SIZE]; // 0x03A file to send, ANSI, NUL-terminated
    DWORD dwDeviceHandle;             // 0x2C2
} TestPageRecord;
#pragma pack(pop)

static_assert(sizeof(PageInfo) == PAGEINFO_VERSION, "PageInfo size");
static_assert(offsetof(PageInfo, dwRecordType) == 0x002, "PageInfo layout");
static_assert(offsetof(PageInfo, wRenderMode) == 0x006, "PageInfo layout");
static_assert(offsetof(PageInfo, wPageColor) == 0x008, "PageInfo layout");
static_assert(offsetof(PageInfo, wColorMethod) == PAGEINFO_COLORKEY_OFFSET, "PageInfo layout");
static_assert(offsetof(PageInfo, wRenderIntent) == 0x00C, "PageInfo layout");
static_assert(offsetof(PageInfo, wColorMode) == 0x00E, "PageInfo layout");
static_assert(offsetof(PageInfo, wIcmRenderIntent) == 0x010, "PageInfo layout");
static_assert(offsetof(PageInfo, wBrightness) == 0x012, "PageInfo layout");
static_assert(offsetof(PageInfo, wMonoBrightness) == 0x01E, "PageInfo layout");
static_assert(offsetof(PageInfo, wDitherClass) == 0x020, "PageInfo layout");
static_assert(offsetof(PageInfo, wHalftoneType) == 0x022, "PageInfo layout");
static_assert(offsetof(PageInfo, wPaperCode) == 0x024, "PageInfo layout");
static_assert(offsetof(PageInfo, wPageWidth) == 0x026, "PageInfo layout");
static_assert(offsetof(PageInfo, wPageHeight) == 0x028, "PageInfo layout");
static_assert(offsetof(PageInfo, wSource) == 0x02E, "PageInfo layout");
static_assert(offsetof(PageInfo, wOrientation) == 0x030, "PageInfo layout");
static_assert(offsetof(PageInfo, wXResolution) == 0x034, "PageInfo layout");
static_assert(offsetof(PageInfo, wYResolution) == 0x036, "PageInfo layout");
static_assert(offsetof(PageInfo, wMediaType) == 0x038, "PageInfo layout");
static_assert(offsetof(PageInfo, aszPagePath) + PAGEFILE_CMD * PAGEFILE_PATH_SIZE == 0x03A, "cmd path");
static_assert(offsetof(PageInfo, aszPagePath) + PAGEFILE_BBT * PAGEFILE_PATH_SIZE == 0x0BA, "bbt path");
static_assert(offsetof(PageInfo, aszPagePath) + PAGEFILE_GRA * PAGEFILE_PATH_SIZE == 0x13A, "gra path");
static_assert(offsetof(PageInfo, aszPagePath) + PAGEFILE_OBJ * PAGEFILE_PATH_SIZE == 0x1BA, "obj path");
static_assert(offsetof(PageInfo, aszPagePath) + PAGEFILE_FNT * PAGEFILE_PATH_SIZE == 0x23A, "fnt path");
static_assert(offsetof(PageInfo, wFace) == 0x2BA, "PageInfo layout");
static_assert(offsetof(PageInfo, wMirror) == 0x2BC, "PageInfo layout");
static_assert(offsetof(PageInfo, dwGraphicsIntent) == 0x2BE, "PageInfo layout");
static_assert(offsetof(PageInfo, dwDeviceHandle) == 0x2C2, "PageInfo layout");

static_assert(sizeof(TestPageRecord) == PAGEINFO_VERSION, "TestPageRecord size");
static_assert(offsetof(TestPageRecord, dwRecordType) == 0x002, "TestPageRecord layout");
static_assert(offsetof(TestPageRecord, szFileName) == 0x03A, "TestPageRecord layout");
static_assert(offsetof(TestPageRecord, dwDeviceHandle) == 0x2C2, "TestPageRecord layout");
