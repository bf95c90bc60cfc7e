// Colour adjustments of a page: the tone curve made from brightness and
// contrast, one channel table per gain, and the vividness, a hue, saturation
// and value conversion whose results are kept in a hashed cache.
#pragma once

#include <windows.h>

#define ADJUST_NEUTRAL 50          // brightness, contrast, gains and vividness: no change
#define ADJUST_MAX 100             // the settings run from 0 to 100

#define VIVID_BUCKETS 4096
#define VIVID_ENTRIES 2048
#define VIVID_USABLE (VIVID_ENTRIES - 1) // the last entry is never handed out

#pragma pack(push, 1)
typedef struct VividEntry {
    BYTE bInRed, bInGreen, bInBlue;
    BYTE bOutRed, bOutGreen, bOutBlue;
    LONG lNext;                    // next entry of the bucket, -1 ends the chain
} VividEntry;
#pragma pack(pop)
static_assert(sizeof(VividEntry) == 10, "VividEntry layout");

typedef struct AdjustState {
    DWORD adjustValid;             // nonzero once the tables are built
    WORD adjustRed, adjustGreen, adjustBlue;
    LONG adjustBrightness, adjustContrast;
    LONG vividOffset;              // 0: vividness off
    LONG vividRover;               // bucket where the search for a reusable entry resumes
    BYTE toneCurve[256];
    BYTE redTable[256];
    BYTE greenTable[256];
    BYTE blueTable[256];
    LONG vividCount;               // entries handed out, 0 .. VIVID_USABLE
    VividEntry *vividEntries;      // VIVID_ENTRIES, allocated on first use
    LONG *vividBuckets;            // VIVID_BUCKETS entry indexes, -1 for empty
} AdjustState;

// Marks the tables unbuilt and turns vividness off; the cache stays allocated.
BOOL Color_ResetAdjust(AdjustState *lpAdjust);
// Builds the tone curve and the channel tables unless they are already built
// for the same five values. Every value is limited to 0..100 first.
BOOL Color_BuildAdjustTables(AdjustState *lpAdjust, WORD wRed, WORD wGreen, WORD wBlue, LONG lBrightness,
                             LONG lContrast);
// Contrast step of the tone curve (contrast limited to 0..100).
void Color_BuildContrastTable(AdjustState *lpAdjust, LONG lContrast);
// One channel table: the tone curve scaled by the gain (limited to 0..100).
void Color_BuildGainTable(WORD wGain, BYTE *lpTable, const BYTE *lpToneCurve);
// Operation 1: set the vividness to lValue; operation 0: free the cache and
// turn vividness off. Returns 0 when the cache cannot be allocated.
BOOL Color_VividCacheControl(AdjustState *lpAdjust, int iOperation, LONG lValue);
BOOL Color_VividCacheSet(AdjustState *lpAdjust, LONG lVividness);
// Replaces the three bytes by their vividness result (vividness must be on).
void Color_VividLookup(AdjustState *lpAdjust, BYTE *lpRed, BYTE *lpGreen, BYTE *lpBlue);
// Colours to hue, saturation and value and back. Each colour is three bytes
// in the order blue, green, red; each HSV triple is value, saturation, hue.
void Color_RgbToHsv(const BYTE *lpIn, BYTE *lpOut, int iCount, LONG lOffset);
void Color_HsvToRgb(const BYTE *lpIn, BYTE *lpOut, int iCount);
LONG Color_Hue(LONG lBase, LONG x, LONG y, LONG lMin);
void Color_MaxMin(LONG a, LONG b, LONG c, LONG *plMax, LONG *plMin);
// Frees the cache, turns vividness off and marks the tables unbuilt.
BOOL Color_FreeAdjust(AdjustState *lpAdjust);

// TRUE when a page with these tables is adjusted: vividness on, or any of
// the five values the tables were built for differs from neutral.
BOOL Color_IsAdjusted(const AdjustState *lpAdjust);
// A setting limited to 0..100 (the values arrive unchecked from the DEVMODE).
LONG Color_LimitSetting(LONG lValue);
