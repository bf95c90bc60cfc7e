// Clip objects: what of a drawing call is visible, as the driver sees it
// (complexity and bounds) and as rectangles it can enumerate.
//
// Every clip can be enumerated, a trivial one too: it gives its bounds. The
// enumeration hands out as many rectangles as the caller's buffer holds,
// and the call that hands out the last ones returns FALSE.

#include <algorithm>
#include <unordered_set>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {
namespace {

auto &g_clips = ProcessTable<std::unordered_set<const void *>>();
ULONG g_iClipUniq = 1;

void SetComplexity(ClipImpl *p, BYTE iDComplexity, const RECTL &rclBounds)
{
    CLIPOBJ &co = p->co;
    co.iUniq = g_iClipUniq++;
    if (g_iClipUniq == 0)
        g_iClipUniq = 1;
    co.rclBounds = rclBounds;
    co.iDComplexity = iDComplexity;
    size_t c = iDComplexity == DC_COMPLEX ? p->rgn.RectCount() : 1;
    co.iFComplexity = c <= 1 ? FC_RECT : (c <= 4 ? FC_RECT4 : FC_COMPLEX);
    co.iMode = TC_RECTANGLES;
    co.fjOptions = 0;
    p->fStarted = false;
    p->order.clear();
    p->iEnum = 0;
}

} // namespace

ClipImpl *ClipCreate()
{
    auto *p = new ClipImpl();
    SetComplexity(p, DC_TRIVIAL, RECTL{0, 0, 0, 0});
    g_clips.insert(p);
    return p;
}

void ClipDelete(ClipImpl *p)
{
    if (p == nullptr)
        return;
    g_clips.erase(p);
    delete p;
}

ClipImpl *ClipFromObj(CLIPOBJ *pco)
{
    return (pco != nullptr && g_clips.count(pco)) ? reinterpret_cast<ClipImpl *>(pco) : nullptr;
}

bool ClipSetFor(ClipImpl *p, const Region &rgnVis, const RECTL &rclDraw)
{
    p->rgn = Region();
    if (IsEmpty(rclDraw) || rgnVis.Empty())
        return false;
    if (rgnVis.IsRect()) {
        RECTL rclVis = rgnVis.Bounds();
        RECTL r = Intersect(rclVis, rclDraw);
        if (IsEmpty(r))
            return false;
        p->rgn = Region::FromRect(r);
        // Wholly visible: nothing to clip; the bounds are the drawing's.
        bool fInside = r.left == rclDraw.left && r.top == rclDraw.top && r.right == rclDraw.right &&
                       r.bottom == rclDraw.bottom;
        SetComplexity(p, fInside ? DC_TRIVIAL : DC_RECT, r);
        return true;
    }
    p->rgn = RegionCombine(rgnVis, Region::FromRect(rclDraw), REGION_AND);
    if (p->rgn.Empty())
        return false;
    if (p->rgn.IsRect()) {
        RECTL r = p->rgn.Bounds();
        bool fInside = r.left == rclDraw.left && r.top == rclDraw.top && r.right == rclDraw.right &&
                       r.bottom == rclDraw.bottom;
        SetComplexity(p, fInside ? DC_TRIVIAL : DC_RECT, r);
        return true;
    }
    SetComplexity(p, DC_COMPLEX, p->rgn.Bounds());
    return true;
}

bool ClipSetRegion(ClipImpl *p, const Region &rgn, const RECTL &rclSurface)
{
    p->rgn = rgn;
    if (rgn.Empty())
        return false;
    RECTL b = rgn.Bounds();
    if (rgn.IsRect()) {
        bool fWhole = b.left == rclSurface.left && b.top == rclSurface.top && b.right == rclSurface.right &&
                      b.bottom == rclSurface.bottom;
        SetComplexity(p, fWhole ? DC_TRIVIAL : DC_RECT, b);
    } else {
        SetComplexity(p, DC_COMPLEX, b);
    }
    return true;
}

Region ClipRegionOf(CLIPOBJ *pco, const RECTL &rclWithin)
{
    Region rWithin = Region::FromRect(rclWithin);
    if (pco == nullptr)
        return rWithin;
    ClipImpl *p = ClipFromObj(pco);
    if (pco->iDComplexity == DC_COMPLEX) {
        if (p == nullptr)
            return Region();
        return RegionCombine(p->rgn, rWithin, REGION_AND);
    }
    if (pco->iDComplexity == DC_RECT)
        return Region::FromRect(Intersect(pco->rclBounds, rclWithin));
    return rWithin;
}

size_t ClipCount() { return g_clips.size(); }

} // namespace engine

using namespace engine;

extern "C" {

CLIPOBJ *APIENTRY EngCreateClip(VOID) { return &ClipCreate()->co; }

VOID APIENTRY EngDeleteClip(CLIPOBJ *pco) { ClipDelete(ClipFromObj(pco)); }

// Starts an enumeration of the clip's rectangles in the order asked for
// (CD_ANY gives them top to bottom, left to right). Returns their number,
// or 0xFFFFFFFF when it exceeds cLimit.
ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit)
{
    ClipImpl *p = ClipFromObj(pco);
    if (p == nullptr || iType != CT_RECTANGLES) {
        if (p != nullptr) {
            p->order.clear();
            p->fStarted = true;
            p->iEnum = 0;
        }
        return 0;
    }
    p->order.clear();
    if (pco->iDComplexity == DC_COMPLEX) {
        // The region as it stands (rectangles of a complex clip that a test
        // made may reach past its bounds).
        p->order = p->rgn.Rects();
        bool fLeft = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
        bool fUp = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
        if (fUp || fLeft) {
            std::stable_sort(p->order.begin(), p->order.end(), [fLeft, fUp](const RECTL &a, const RECTL &b) {
                if (a.top != b.top)
                    return fUp ? a.top > b.top : a.top < b.top;
                return fLeft ? a.left > b.left : a.left < b.left;
            });
        }
    } else if (!IsEmpty(pco->rclBounds)) {
        p->order.push_back(pco->rclBounds);
    }
    (void)bAll;
    p->iEnum = 0;
    p->fStarted = true;
    ULONG c = static_cast<ULONG>(p->order.size());
    return c <= cLimit ? c : 0xFFFFFFFF;
}

// Fills an ENUMRECTS with as many rectangles as cj bytes hold. TRUE when
// more follow; the batch returned with FALSE is the last and still valid.
BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul)
{
    if (pul == nullptr || cj < sizeof(ULONG))
        return FALSE;
    ENUMRECTS *per = reinterpret_cast<ENUMRECTS *>(pul);
    per->c = 0;
    ClipImpl *p = ClipFromObj(pco);
    if (p == nullptr)
        return FALSE;
    if (!p->fStarted)
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    size_t cRoom = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    if (cj < offsetof(ENUMRECTS, arcl))
        cRoom = 0;
    if (cRoom == 0)
        return FALSE; // a buffer without room for a rectangle would never get to the end
    size_t cLeft = p->order.size() - p->iEnum;
    size_t c = std::min(cRoom, cLeft);
    RECTL *prcl = reinterpret_cast<RECTL *>(reinterpret_cast<BYTE *>(per) + offsetof(ENUMRECTS, arcl));
    for (size_t i = 0; i < c; i++)
        prcl[i] = p->order[p->iEnum + i];
    per->c = static_cast<ULONG>(c);
    p->iEnum += c;
    return p->iEnum < p->order.size() ? TRUE : FALSE;
}

} // extern "C"

extern "C" {

CLIPOBJ *EngEmu_CreateClipObj(BYTE iDComplexity, const RECTL *prclBounds, const RECTL *prcl, ULONG c)
{
    if (c != 0 && prcl == nullptr)
        return nullptr;
    ClipImpl *p = ClipCreate();
    p->rgn = Region::FromRects(prcl, c);
    SetComplexity(p, iDComplexity, prclBounds ? *prclBounds : p->rgn.Bounds());
    return &p->co;
}

} // extern "C"
