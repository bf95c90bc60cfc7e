// Tone curve, channel tables and the vividness cache.

#include "adjust.h"

#include <cmath>
#include <cstring>

#include "trace.h"

LONG Color_LimitSetting(LONG lValue)
{
    if (lValue < 0)
        return 0;
    if (lValue > ADJUST_MAX)
        return ADJUST_MAX;
    return lValue;
}

BOOL Color_ResetAdjust(AdjustState *lpAdjust)
{
    lpAdjust->adjustValid = 0;
    lpAdjust->vividOffset = 0;
    return TRUE;
}

void Color_BuildContrastTable(AdjustState *lpAdjust, LONG lContrast)
{
    LONG c = Color_LimitSetting(lContrast);
    BYTE *lpCurve = lpAdjust->toneCurve;
    if (c >= ADJUST_NEUTRAL) {
        if (c == ADJUST_MAX)
            c = ADJUST_MAX - 1;
        LONG s = (c - 50) * 255 / 100;       // at most 124, so 255 - 2s >= 7
        for (LONG i = 0; i < 256; i++) {
            if (i < s)
                lpCurve[i] = 0;
            else if (i > 255 - s)
                lpCurve[i] = 255;
            else
                lpCurve[i] = (BYTE)(((double)(i - s) * 255.0 + 0.5) / (double)(255 - 2 * s));
        }
    } else {
        if (c == 0)
            c = 1;
        LONG d = (50 - c) * 51 / 10;
        LONG a = d * 255 / (2 * d + 255);
        for (LONG i = 0; i < 255; i++) {
            LONG v = a + i * (255 - 2 * a) / 255;
            lpCurve[i] = (BYTE)(v > 255 ? 255 : v);
        }
        lpCurve[255] = 255; // set again by the brightness step
    }
}

void Color_BuildGainTable(WORD wGain, BYTE *lpTable, const BYTE *lpToneCurve)
{
    LONG g = Color_LimitSetting(wGain);
    if (g == ADJUST_NEUTRAL) {
        memcpy(lpTable, lpToneCurve, 256);
        return;
    }
    double f = pow(10.0, (double)(g - 50) * 0.0060419998);
    for (int i = 0; i < 256; i++) {
        double v = floor((double)lpToneCurve[i] * f + 0.5);
        lpTable[i] = (BYTE)(v < 0.0 ? 0 : (v > 255.0 ? 255 : v));
    }
}

BOOL Color_BuildAdjustTables(AdjustState *lpAdjust, WORD wRed, WORD wGreen, WORD wBlue, LONG lBrightness,
                             LONG lContrast)
{
    WORD wR = (WORD)Color_LimitSetting(wRed);
    WORD wG = (WORD)Color_LimitSetting(wGreen);
    WORD wB = (WORD)Color_LimitSetting(wBlue);
    LONG lB = Color_LimitSetting(lBrightness);
    LONG lC = Color_LimitSetting(lContrast);
    if (lpAdjust->adjustValid && lpAdjust->adjustRed == wR && lpAdjust->adjustGreen == wG &&
        lpAdjust->adjustBlue == wB && lpAdjust->adjustBrightness == lB && lpAdjust->adjustContrast == lC)
        return TRUE;

    Color_BuildContrastTable(lpAdjust, lC);
    LONG lOff = (lB - 50) * 128 / 50; // C++ division truncates toward zero
    for (int i = 0; i < 256; i++) {
        LONG v = lpAdjust->toneCurve[i] + lOff;
        lpAdjust->toneCurve[i] = (BYTE)(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    lpAdjust->toneCurve[0] = 0;
    lpAdjust->toneCurve[255] = 255;

    Color_BuildGainTable(wR, lpAdjust->redTable, lpAdjust->toneCurve);
    Color_BuildGainTable(wG, lpAdjust->greenTable, lpAdjust->toneCurve);
    Color_BuildGainTable(wB, lpAdjust->blueTable, lpAdjust->toneCurve);

    lpAdjust->adjustRed = wR;
    lpAdjust->adjustGreen = wG;
    lpAdjust->adjustBlue = wB;
    lpAdjust->adjustBrightness = lB;
    lpAdjust->adjustContrast = lC;
    lpAdjust->adjustValid = 1;
    return TRUE;
}

BOOL Color_IsAdjusted(const AdjustState *lpAdjust)
{
    return lpAdjust->vividOffset != 0 || lpAdjust->adjustRed != ADJUST_NEUTRAL ||
           lpAdjust->adjustGreen != ADJUST_NEUTRAL || lpAdjust->adjustBlue != ADJUST_NEUTRAL ||
           lpAdjust->adjustBrightness != ADJUST_NEUTRAL || lpAdjust->adjustContrast != ADJUST_NEUTRAL;
}

// ---- vividness ----------------------------------------------------------------------------

static void Vivid_Empty(AdjustState *lpAdjust)
{
    for (int i = 0; i < VIVID_BUCKETS; i++)
        lpAdjust->vividBuckets[i] = -1;
    for (int i = 0; i < VIVID_ENTRIES; i++)
        lpAdjust->vividEntries[i].lNext = -1;
    lpAdjust->vividCount = 0;
    lpAdjust->vividRover = 0;
}

static void Vivid_FreeTables(AdjustState *lpAdjust)
{
    if (lpAdjust->vividEntries != NULL)
        LocalFree(lpAdjust->vividEntries);
    if (lpAdjust->vividBuckets != NULL)
        LocalFree(lpAdjust->vividBuckets);
    lpAdjust->vividEntries = NULL;
    lpAdjust->vividBuckets = NULL;
    lpAdjust->vividCount = 0;
    lpAdjust->vividRover = 0;
}

BOOL Color_VividCacheSet(AdjustState *lpAdjust, LONG lVividness)
{
    LONG lOffset = 2 * Color_LimitSetting(lVividness) - 100;
    if (lOffset != 0 && lpAdjust->vividEntries == NULL) {
        lpAdjust->vividEntries = (VividEntry *)LocalAlloc(LPTR, VIVID_ENTRIES * sizeof(VividEntry));
        lpAdjust->vividBuckets = (LONG *)LocalAlloc(LPTR, VIVID_BUCKETS * sizeof(LONG));
        if (lpAdjust->vividEntries == NULL || lpAdjust->vividBuckets == NULL) {
            Trace("COLOR: vividness cache not available\n");
            Vivid_FreeTables(lpAdjust);
            return FALSE;
        }
        Vivid_Empty(lpAdjust);
    }
    if (lOffset == lpAdjust->vividOffset)
        return TRUE;
    if (lpAdjust->vividEntries != NULL)
        Vivid_Empty(lpAdjust);
    lpAdjust->vividOffset = lOffset;
    return TRUE;
}

BOOL Color_VividCacheControl(AdjustState *lpAdjust, int iOperation, LONG lValue)
{
    if (iOperation == 1)
        return Color_VividCacheSet(lpAdjust, lValue);
    Vivid_FreeTables(lpAdjust);
    lpAdjust->vividOffset = 0;
    return TRUE;
}

void Color_MaxMin(LONG a, LONG b, LONG c, LONG *plMax, LONG *plMin)
{
    LONG mx = a, mn = a;
    if (b > mx)
        mx = b;
    if (b < mn)
        mn = b;
    if (c > mx)
        mx = c;
    if (c < mn)
        mn = c;
    *plMax = mx;
    *plMin = mn;
}

LONG Color_Hue(LONG lBase, LONG x, LONG y, LONG lMin)
{
    LONG lSpan = x + y - 2 * lMin; // > 0: the colour is not a grey
    return (256 * lBase + 180 + 30720 * (x - lMin) / lSpan) / 360;
}

void Color_RgbToHsv(const BYTE *lpIn, BYTE *lpOut, int iCount, LONG lOffset)
{
    for (int n = 0; n < iCount; n++, lpIn += 3, lpOut += 3) {
        LONG b = lpIn[0], g = lpIn[1], r = lpIn[2];
        LONG mx, mn;
        Color_MaxMin(r, g, b, &mx, &mn);
        LONG h, s, v;
        if (mx == mn) {
            h = 0;
            s = 0;
            v = mx;
        } else {
            if (b == mn)
                h = Color_Hue(0, g, r, mn);
            else if (r == mn)
                h = Color_Hue(120, b, g, mn);
            else
                h = Color_Hue(240, r, b, mn);
            v = mx + lOffset;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            s = (v > mn && v > 0) ? ((v - mn) * 255 + v / 2) / v : 0;
        }
        // A hue of 256 (just below a full turn) wraps to 0, the same colour.
        lpOut[0] = (BYTE)v;
        lpOut[1] = (BYTE)s;
        lpOut[2] = (BYTE)h;
    }
}

static inline LONG Hsv_Q(LONG m, LONG v, LONG n, LONG d)
{
    return m + ((v - m) * n + d / 2) / d;
}

void Color_HsvToRgb(const BYTE *lpIn, BYTE *lpOut, int iCount)
{
    for (int n = 0; n < iCount; n++, lpIn += 3, lpOut += 3) {
        LONG v = lpIn[0], s = lpIn[1], hh = lpIn[2];
        LONG r, g, b;
        if (s == 0) {
            r = g = b = v;
        } else {
            LONG h = (360 * hh + 128) >> 8;
            LONG m = ((255 - s) * v + 127) / 255;
            if (h <= 60) {
                r = v;
                g = Hsv_Q(m, v, h, 120 - h);
                b = m;
            } else if (h <= 120) {
                r = Hsv_Q(m, v, 120 - h, h);
                g = v;
                b = m;
            } else if (h <= 180) {
                r = m;
                g = v;
                b = Hsv_Q(m, v, h - 120, 240 - h);
            } else if (h <= 240) {
                r = m;
                g = Hsv_Q(m, v, 240 - h, h - 120);
                b = v;
            } else if (h <= 300) {
                r = Hsv_Q(m, v, h - 240, 360 - h);
                g = m;
                b = v;
            } else {
                r = v;
                g = m;
                b = Hsv_Q(m, v, 360 - h, h - 240);
            }
        }
        lpOut[0] = (BYTE)b;
        lpOut[1] = (BYTE)g;
        lpOut[2] = (BYTE)r;
    }
}

void Color_VividLookup(AdjustState *lpAdjust, BYTE *lpRed, BYTE *lpGreen, BYTE *lpBlue)
{
    BYTE r = *lpRed, g = *lpGreen, b = *lpBlue;
    VividEntry *lpEntries = lpAdjust->vividEntries;
    LONG *lpBuckets = lpAdjust->vividBuckets;
    if (lpEntries == NULL)
        return; // no cache: vividness cannot be on
    LONG h = (256 * r + 16 * g + (r >> 4) + b) % VIVID_BUCKETS;
    for (LONG e = lpBuckets[h]; e >= 0; e = lpEntries[e].lNext) {
        const VividEntry *p = &lpEntries[e];
        if (p->bInRed == r && p->bInGreen == g && p->bInBlue == b) {
            *lpRed = p->bOutRed;
            *lpGreen = p->bOutGreen;
            *lpBlue = p->bOutBlue;
            return;
        }
    }

    BYTE abBgr[3] = {b, g, r}, abHsv[3], abOut[3];
    Color_RgbToHsv(abBgr, abHsv, 1, lpAdjust->vividOffset);
    Color_HsvToRgb(abHsv, abOut, 1);

    LONG e;
    if (lpAdjust->vividCount < VIVID_USABLE) {
        e = lpAdjust->vividCount++;
        lpEntries[e].lNext = lpBuckets[h];
        lpBuckets[h] = e;
    } else if (lpBuckets[h] >= 0) {
        e = lpBuckets[h];
        while (lpEntries[e].lNext >= 0)
            e = lpEntries[e].lNext;
    } else {
        LONG k = lpAdjust->vividRover;
        while (lpBuckets[k] < 0)
            k = (k + 1) % VIVID_BUCKETS; // a full cache always has a non-empty bucket
        lpAdjust->vividRover = k;
        LONG lPrev = -1;
        e = lpBuckets[k];
        while (lpEntries[e].lNext >= 0) {
            lPrev = e;
            e = lpEntries[e].lNext;
        }
        if (lPrev < 0)
            lpBuckets[k] = -1;
        else
            lpEntries[lPrev].lNext = -1;
        lpEntries[e].lNext = lpBuckets[h];
        lpBuckets[h] = e;
    }
    VividEntry *p = &lpEntries[e];
    p->bInRed = r;
    p->bInGreen = g;
    p->bInBlue = b;
    p->bOutRed = abOut[2];
    p->bOutGreen = abOut[1];
    p->bOutBlue = abOut[0];
    *lpRed = abOut[2];
    *lpGreen = abOut[1];
    *lpBlue = abOut[0];
}

BOOL Color_FreeAdjust(AdjustState *lpAdjust)
{
    Vivid_FreeTables(lpAdjust);
    lpAdjust->vividOffset = 0;
    lpAdjust->adjustValid = 0;
    return TRUE;
}
