// JobInfo: the job description that the band store builds from the PDEV when
// a document starts. The sorter copies it whole into its job context; an
// overlay-recording job writes it into the overlay file instead. Its first
// word is its size, which readers check as the version.
#pragma once

#include <windows.h>

#define JOBINFO_VERSION 0x442 // 1090 bytes

#pragma pack(push, 1)
typedef struct JobInfo {
    WORD wSize;                    // 0x000 JOBINFO_VERSION
    WCHAR szDeviceName[32];        // 0x002 dmDeviceName
    BYTE abReserved042[64];        // 0x042
    BYTE abReserved082[128];       // 0x082
    CHAR szDocumentName[128];      // 0x102 first 82 bytes: the document name (ANSI)
    BYTE abReserved182[128];       // 0x182
    WORD wJobExtra;                // 0x202
    WORD wCollate;                 // 0x204 1: copies > 1 and collation asked for
    WORD wDuplex;                  // 0x206 dmDuplex - 1
    WORD wSecurityCode;            // 0x208
    WORD wSecurityTime;            // 0x20A
    BYTE abReserved20C[4];         // 0x20C
    DWORD dwPrinterHandle;         // 0x210 the spooler's printer handle (small index)
    WORD wPagesPerSheet;           // 0x214
    WORD wColorMethod;             // 0x216 2: colour matching by the colour library
    WORD wOverlayMode;             // 0x218 1: record an overlay, other nonzero: print over one
    CHAR szOverlayPath[128];       // 0x21A ANSI
    WORD wOverlayScope;            // 0x29A 1: the overlay goes under the first page only
    DWORD dwJobOptions;            // 0x29C bit 3: debug null job
    BYTE abReserved2A0[10];        // 0x2A0
    WORD wCopies;                  // 0x2AA dmCopies
    WORD wHostUserName1Len;        // 0x2AC
    BYTE abHostUserName1[128];     // 0x2AE
    WORD wHostUserName2Len;        // 0x32E
    BYTE abHostUserName2[128];     // 0x330
    WORD wMonoBrightnessSwitch;    // 0x3B0
    BYTE abReserved3B2[4];         // 0x3B2
    WORD wPrinterCollate;          // 0x3B6
    BYTE abReserved3B8[2];         // 0x3B8
    WORD wSecurityEnabled;         // 0x3BA
    BYTE abReserved3BC[2];         // 0x3BC
    DWORD dwDeviceHandle;          // 0x3BE the engine's device handle (small index)
    BYTE abReserved3C2[128];       // 0x3C2
} JobInfo;
#pragma pack(pop)

#define JOBINFO_DOCNAME_SIZE 82    // bytes of szDocumentName that carry the name
#define JOBINFO_OPTION_NULLJOB 0x8 // dwJobOptions: marked by [DEBUG_WINDOWS] DEBUGNULLJOB

static_assert(sizeof(JobInfo) == JOBINFO_VERSION, "JobInfo size");
static_assert(offsetof(JobInfo, szDeviceName) == 0x002, "JobInfo layout");
static_assert(offsetof(JobInfo, abReserved082) == 0x082, "JobInfo layout");
static_assert(offsetof(JobInfo, szDocumentName) == 0x102, "JobInfo layout");
static_assert(offsetof(JobInfo, abReserved182) == 0x182, "JobInfo layout");
static_assert(offsetof(JobInfo, wJobExtra) == 0x202, "JobInfo layout");
static_assert(offsetof(JobInfo, wCollate) == 0x204, "JobInfo layout");
static_assert(offsetof(JobInfo, wDuplex) == 0x206, "JobInfo layout");
static_assert(offsetof(JobInfo, wSecurityCode) == 0x208, "JobInfo layout");
static_assert(offsetof(JobInfo, wSecurityTime) == 0x20A, "JobInfo layout");
static_assert(offsetof(JobInfo, dwPrinterHandle) == 0x210, "JobInfo layout");
static_assert(offsetof(JobInfo, wPagesPerSheet) == 0x214, "JobInfo layout");
static_assert(offsetof(JobInfo, wColorMethod) == 0x216, "JobInfo layout");
static_assert(offsetof(JobInfo, wOverlayMode) == 0x218, "JobInfo layout");
static_assert(offsetof(JobInfo, szOverlayPath) == 0x21A, "JobInfo layout");
static_assert(offsetof(JobInfo, wOverlayScope) == 0x29A, "JobInfo layout");
static_assert(offsetof(JobInfo, dwJobOptions) == 0x29C, "JobInfo layout");
static_assert(offsetof(JobInfo, wCopies) == 0x2AA, "JobInfo layout");
static_assert(offsetof(JobInfo, wHostUserName1Len) == 0x2AC, "JobInfo layout");
static_assert(offsetof(JobInfo, abHostUserName1) == 0x2AE, "JobInfo layout");
static_assert(offsetof(JobInfo, wHostUserName2Len) == 0x32E, "JobInfo layout");
static_assert(offsetof(JobInfo, abHostUserName2) == 0x330, "JobInfo layout");
static_assert(offsetof(JobInfo, wMonoBrightnessSwitch) == 0x3B0, "JobInfo layout");
static_assert(offsetof(JobInfo, wPrinterCollate) == 0x3B6, "JobInfo layout");
static_assert(offsetof(JobInfo, wSecurityEnabled) == 0x3BA, "JobInfo layout");
static_assert(offsetof(JobInfo, dwDeviceHandle) == 0x3BE, "JobInfo layout");
static_assert(offsetof(JobInfo, abReserved3C2) == 0x3C2, "JobInfo layout");
