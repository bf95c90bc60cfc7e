// The driver's device mode: the public DEVMODEW of version 0x401 (220 bytes)
// followed by the printer's private job settings (482 bytes), 702 bytes in
// all. The layout is shared with the printer's user-interface library and
// with applications, so every field sits at a fixed offset.
#pragma once

#include <cstddef>

#include "windows.h"

#pragma pack(push, 1)

// Private part, behind the public DEVMODEW. Offsets below are from the start
// of the private part (the DEVMODE offset less 0xDC).
typedef struct _DevModePrivate {
    DWORD privateFlags;          // 0x000 bit 0 collate request, bit 1 N-up border request
    WORD renderMode;             // 0x004 0 printer renders, 1 host 2-bit, 2 host 1-bit
    WORD jobExtra;               // 0x006 passed into the JobInfo
    WORD pagesPerSheet;          // 0x008 1, 2, 4, 9 or 16 (anything else counts as 1)
    WORD nupBorder;              // 0x00A frame and cell lines of the N-up sheet
    WORD nupOrder;               // 0x00C placement order (low 2 bits)
    WORD overlayMode;            // 0x00E 0 none, 1 record, other: print over
    CHAR overlayPath[128];       // 0x010 ANSI, NUL-terminated
    WORD overlayScope;           // 0x090 1: first page only
    WORD colorMethod;            // 0x092 1 formula, 2 colour library
    WORD renderIntent;           // 0x094
    WORD colorMode;              // 0x096
    WORD icmRenderIntent;        // 0x098
    WORD brightness;             // 0x09A
    WORD contrast;               // 0x09C
    WORD vividness;              // 0x09E
    WORD redGain;                // 0x0A0
    WORD greenGain;              // 0x0A2
    WORD blueGain;               // 0x0A4
    WORD monoBrightness;         // 0x0A6
    WORD securityCode;           // 0x0A8
    WORD securityTime;           // 0x0AA
    DWORD mirror;                // 0x0AC
    DWORD face;                  // 0x0B0
    DWORD jobOptions;            // 0x0B4 bit 3: debug null job
    DWORD reserved194;           // 0x0B8 passed into the JobInfo
    DWORD reserved198;           // 0x0BC passed into the JobInfo
    WORD reserved19C;            // 0x0C0 passed into the JobInfo (12)
    DWORD bandWeightLimit;       // 0x0C2
    WORD hostUserName1Len;       // 0x0C6
    CHAR hostUserName1[128];     // 0x0C8 ANSI
    WORD hostUserName2Len;       // 0x148
    CHAR hostUserName2[128];     // 0x14A ANSI
    WORD monoBrightnessSwitch;   // 0x1CA
    BYTE reserved2A8[4];         // 0x1CC
    WORD printerCollate;         // 0x1D0
    BYTE reserved2AE[2];         // 0x1D2
    WORD securityEnabled;        // 0x1D4
    BYTE reserved2B2[2];         // 0x1D6
    DWORD graphicsIntent;        // 0x1D8
    WORD reserved2B8;            // 0x1DC
    BYTE reserved2BA[4];         // 0x1DE
} DevModePrivate;

// The whole driver DEVMODE.
typedef struct _DriverDevMode {
    DEVMODEW dmPublic;           // 0x000
    DevModePrivate dmPrivate;    // 0x0DC
} DriverDevMode;

#pragma pack(pop)

#define DEVMODE_PUBLIC_SIZE 220
#define DEVMODE_PRIVATE_SIZE 482
#define DEVMODE_DRIVER_SIZE 702

// dmFields of the driver's defaults (and of the user-interface library).
#define DEVMODE_DEFAULT_FIELDS                                                                             \
    (DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | \
     DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_MEDIATYPE)

// Bits of privateFlags.
#define PRIVFLAG_COLLATE 0x00000001
#define PRIVFLAG_NUPBORDER 0x00000002

static_assert(DEVMODE_DEFAULT_FIELDS == 0x0200FF13, "default dmFields");
static_assert(sizeof(DevModePrivate) == DEVMODE_PRIVATE_SIZE, "DevModePrivate is 482 bytes");
static_assert(sizeof(DriverDevMode) == DEVMODE_DRIVER_SIZE, "driver DEVMODE is 702 bytes");

// Public part, at DEVMODE offsets.
static_assert(offsetof(DriverDevMode, dmPublic.dmDeviceName) == 0x00, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmSpecVersion) == 0x40, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDriverVersion) == 0x42, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmSize) == 0x44, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDriverExtra) == 0x46, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmFields) == 0x48, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmOrientation) == 0x4C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPaperSize) == 0x4E, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPaperLength) == 0x50, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPaperWidth) == 0x52, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmScale) == 0x54, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmCopies) == 0x56, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDefaultSource) == 0x58, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPrintQuality) == 0x5A, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmColor) == 0x5C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDuplex) == 0x5E, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmYResolution) == 0x60, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmTTOption) == 0x62, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmCollate) == 0x64, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmFormName) == 0x66, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmLogPixels) == 0xA6, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmBitsPerPel) == 0xA8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPelsWidth) == 0xAC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPelsHeight) == 0xB0, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmNup) == 0xB4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDisplayFrequency) == 0xB8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmICMMethod) == 0xBC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmICMIntent) == 0xC0, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmMediaType) == 0xC4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmDitherType) == 0xC8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmReserved1) == 0xCC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmReserved2) == 0xD0, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPanningWidth) == 0xD4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPublic.dmPanningHeight) == 0xD8, "DEVMODE layout");

// Private part, at DEVMODE offsets.
static_assert(offsetof(DriverDevMode, dmPrivate) == 0xDC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.privateFlags) == 0xDC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.renderMode) == 0xE0, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.jobExtra) == 0xE2, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.pagesPerSheet) == 0xE4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.nupBorder) == 0xE6, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.nupOrder) == 0xE8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.overlayMode) == 0xEA, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.overlayPath) == 0xEC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.overlayScope) == 0x16C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.colorMethod) == 0x16E, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.renderIntent) == 0x170, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.colorMode) == 0x172, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.icmRenderIntent) == 0x174, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.brightness) == 0x176, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.contrast) == 0x178, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.vividness) == 0x17A, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.redGain) == 0x17C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.greenGain) == 0x17E, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.blueGain) == 0x180, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.monoBrightness) == 0x182, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.securityCode) == 0x184, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.securityTime) == 0x186, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.mirror) == 0x188, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.face) == 0x18C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.jobOptions) == 0x190, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved194) == 0x194, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved198) == 0x198, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved19C) == 0x19C, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.bandWeightLimit) == 0x19E, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.hostUserName1Len) == 0x1A2, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.hostUserName1) == 0x1A4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.hostUserName2Len) == 0x224, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.hostUserName2) == 0x226, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.monoBrightnessSwitch) == 0x2A6, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved2A8) == 0x2A8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.printerCollate) == 0x2AC, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved2AE) == 0x2AE, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.securityEnabled) == 0x2B0, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved2B2) == 0x2B2, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.graphicsIntent) == 0x2B4, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved2B8) == 0x2B8, "DEVMODE layout");
static_assert(offsetof(DriverDevMode, dmPrivate.reserved2BA) == 0x2BA, "DEVMODE layout");

// The public part as a DEVMODEW. The driver DEVMODE is packed (702 bytes), so
// its members are not taken by address; every DriverDevMode the driver keeps
// is placed on a 4-byte boundary (the PDEV member, LocalAlloc blocks), which
// is what a DEVMODEW needs.
inline DEVMODEW *DevMode_Public(DriverDevMode *pdm) { return reinterpret_cast<DEVMODEW *>(pdm); }
inline const DEVMODEW *DevMode_Public(const DriverDevMode *pdm) { return reinterpret_cast<const DEVMODEW *>(pdm); }

// Fills the 702 bytes with the driver's defaults; the device name is the
// engine's (at most its first 16 characters are kept). Returns 1.
BOOL DevMode_SetDefaults(DriverDevMode *pdm, LPCWSTR pwszDeviceName);

// Merges the application's DEVMODE into pdm, which holds the defaults.
// pdmInput is read and written only within its dmSize + dmDriverExtra bytes.
// Returns 1 when there is no input or the merge is done, 0 when the input
// cannot be merged (pdm then keeps what it held, see the code); 0 with the
// last error ERROR_NOT_ENOUGH_MEMORY when there was no memory to merge it.
BOOL DevMode_Merge(DriverDevMode *pdm, DEVMODEW *pdmInput);

// The DEVMODE structure version (dmSpecVersion) implied by its size
// (188: 0x320, 212: 0x400, 220: 0x401, else the stored dmSpecVersion); 0 for
// no DEVMODE.
WORD DevMode_GetSpecVersion(const DEVMODEW *pdm);

// Copies a DEVMODE (public and private part) into one of another version.
// Normalises the source's resolution and scale in place. Returns the number
// of bytes copied, or -1 when either version is 0.
LONG DevMode_Convert(DEVMODEW *pdmSrc, DEVMODEW *pdmDst);

// Bounded wide copy: at most cch - 1 characters of src, the rest of dst up
// to and including dst[cch - 1] zero-filled. Nothing happens when cch is 0.
void Util_WideCopyN(WCHAR *pwszDst, const WCHAR *pwszSrc, UINT cch);
