// The rectangles of a clip object: one walk for every kind of drawing
// (text, fills, strokes, images).
#pragma once

#include "windows.h"
#include "winddi.h"

// Calls each(rcl) for every rectangle of the clip: once with rclWhole when
// there is no clip object or nothing is clipped (DC_TRIVIAL), once with the
// clip's bounds for a single rectangle (DC_RECT), else for each rectangle
// of the region, rows from the top down and left to right within a row,
// one rectangle a call of CLIPOBJ_bEnum. The rectangles are handed as the
// clip object gives them: callers cut them to what they draw. Stops and
// returns FALSE as soon as a call of each does.
template <typename Each> BOOL Clip_ForEachRect(CLIPOBJ *pco, const RECTL &rclWhole, Each each)
{
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL)
        return each(rclWhole);
    if (pco->iDComplexity == DC_RECT)
        return each(pco->rclBounds);
    struct {
        ULONG c;
        RECTL arcl[1];
    } enumRects;
    static_assert(sizeof(enumRects) == sizeof(ENUMRECTS), "one rectangle a call");
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    BOOL bMore;
    do {
        enumRects.c = 0;
        bMore = CLIPOBJ_bEnum(pco, sizeof(enumRects), reinterpret_cast<ULONG *>(&enumRects));
        // The batch handed out with FALSE is the last one, and still valid.
        if (enumRects.c >= 1 && !each(static_cast<const RECTL &>(enumRects.arcl[0])))
            return FALSE;
    } while (bMore);
    return TRUE;
}
