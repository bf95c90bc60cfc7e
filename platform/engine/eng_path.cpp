// Path objects: figures of 28.4 fixed-point points handed to a driver as
// PATHDATA records, their enumeration, and the flattening of curves.
//
// Each figure gives one or more records: the first carries PD_BEGINSUBPATH
// (and PD_RESETSTYLE) and the figure's start point, the last PD_ENDSUBPATH
// (with PD_CLOSEFIGURE for a closed figure). A record holds points of one
// kind, lines or Bezier points (PD_BEZIERS), and at most kPathRecordMax of
// them; a record without PD_BEGINSUBPATH goes on from the previous record's
// last point. The enumeration can be restarted at any time.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine_draw.h"

namespace engine {
namespace {

auto &g_paths = ProcessTable<std::unordered_set<const void *>>();

struct PointD {
    double x, y;
};

// Adds the points of a cubic Bezier (start excluded) within a quarter pixel
// (4 units of 28.4) of the curve.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, int iDepth, std::vector<POINTFIX> &out)
{
    // Distance of the control points from the chord bounds the error.
    double dx = p3.x - p0.x, dy = p3.y - p0.y;
    double d1 = std::fabs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
    double d2 = std::fabs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
    double len2 = dx * dx + dy * dy;
    bool fFlat;
    if (len2 < 1e-9) {
        // Degenerate chord: the control points must lie near the ends.
        double e1 = std::hypot(p1.x - p0.x, p1.y - p0.y), e2 = std::hypot(p2.x - p0.x, p2.y - p0.y);
        fFlat = e1 <= 4.0 && e2 <= 4.0;
    } else {
        fFlat = (d1 + d2) * (d1 + d2) <= 16.0 * len2;
    }
    if (fFlat || iDepth >= 18) {
        POINTFIX pt = {static_cast<FIX>(std::lround(p3.x)), static_cast<FIX>(std::lround(p3.y))};
        if (out.empty() || out.back().x != pt.x || out.back().y != pt.y)
            out.push_back(pt);
        return;
    }
    PointD p01 = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, p12 = {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
           p23 = {(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
    PointD p012 = {(p01.x + p12.x) / 2, (p01.y + p12.y) / 2}, p123 = {(p12.x + p23.x) / 2, (p12.y + p23.y) / 2};
    PointD pm = {(p012.x + p123.x) / 2, (p012.y + p123.y) / 2};
    FlattenBezier(p0, p01, p012, pm, iDepth + 1, out);
    FlattenBezier(pm, p123, p23, p3, iDepth + 1, out);
}

void BuildRecords(PathImpl *p)
{
    p->records.clear();
    for (size_t fi = 0; fi < p->figures.size(); fi++) {
        const Figure &f = p->figures[fi];
        size_t n = f.pts.size();
        if (n == 0)
            continue;
        size_t i = 0;
        bool fFirst = true;
        while (i < n || fFirst) {
            PathImpl::Record r = {};
            r.iFigure = fi;
            r.iFirst = i;
            size_t iKind = fFirst ? 1 : i;
            bool fBez = iKind < n && f.afBezier[iKind];
            size_t j = fFirst ? 1 : i;
            size_t cMax = kPathRecordMax - (fFirst ? 1 : 0);
            if (fBez)
                cMax -= cMax % 3;
            size_t cTaken = 0;
            while (j < n && (f.afBezier[j] != 0) == fBez && cTaken < cMax) {
                j++;
                cTaken++;
            }
            if (fBez)
                j -= cTaken % 3; // whole curves only
            r.c = j - i;
            r.flags = (fFirst ? (PD_BEGINSUBPATH | PD_RESETSTYLE) : 0) | (fBez ? PD_BEZIERS : 0);
            i = j;
            fFirst = false;
            if (i >= n)
                r.flags |= PD_ENDSUBPATH | (f.fClosed ? PD_CLOSEFIGURE : 0);
            p->records.push_back(r);
            if (r.c == 0)
                break; // cannot happen for well-formed figures; keeps a bad one from looping
        }
    }
    p->fRecordsValid = true;
    p->iEnum = 0;
}

// The figure new points go to: the last one, or a new figure that starts
// where a closed one started.
Figure *OpenFigure(PathImpl *p)
{
    if (p->figures.empty())
        return nullptr;
    Figure &f = p->figures.back();
    if (!f.fClosed)
        return &f;
    Figure g;
    g.pts.push_back(f.pts.front());
    g.afBezier.push_back(0);
    p->figures.push_back(std::move(g));
    return &p->figures.back();
}

} // namespace

void PathImpl::UpdateFields()
{
    bool fBez = false, fInt = true;
    for (const Figure &f : figures) {
        for (size_t i = 0; i < f.pts.size(); i++) {
            if ((f.pts[i].x & 15) || (f.pts[i].y & 15))
                fInt = false;
            if (f.afBezier[i])
                fBez = true;
        }
    }
    // Lines and curves; Bezier points come in threes.
    ULONG cCurves = 0;
    for (const Figure &f : figures) {
        size_t cBez = 0;
        for (size_t i = 1; i < f.pts.size(); i++) {
            if (f.afBezier[i]) {
                if (++cBez % 3 == 0)
                    cCurves++;
            } else {
                cBez = 0;
                cCurves++;
            }
        }
        if (f.fClosed)
            cCurves++;
    }
    po.fl = (fBez ? PO_BEZIERS : 0) | (fInt ? PO_ALL_INTEGERS : 0);
    po.cCurves = cCurves;
    fRecordsValid = false;
}

PathImpl *PathCreate()
{
    auto *p = new PathImpl();
    p->po.fl = PO_ALL_INTEGERS;
    g_paths.insert(p);
    return p;
}

void PathDelete(PathImpl *p)
{
    if (p == nullptr)
        return;
    g_paths.erase(p);
    delete p;
}

PathImpl *PathFromObj(PATHOBJ *ppo)
{
    return (ppo != nullptr && g_paths.count(ppo)) ? reinterpret_cast<PathImpl *>(ppo) : nullptr;
}

void PathFlattenFigure(const Figure &in, Figure &out)
{
    out.pts.clear();
    out.afBezier.clear();
    out.fClosed = in.fClosed;
    if (in.pts.empty())
        return;
    out.pts.push_back(in.pts[0]);
    size_t n = in.pts.size();
    for (size_t i = 1; i < n;) {
        if (in.afBezier[i] && i + 2 < n && in.afBezier[i + 1] && in.afBezier[i + 2]) {
            const POINTFIX &a = in.pts[i - 1], &b = in.pts[i], &c = in.pts[i + 1], &d = in.pts[i + 2];
            std::vector<POINTFIX> seg;
            FlattenBezier({double(a.x), double(a.y)}, {double(b.x), double(b.y)}, {double(c.x), double(c.y)},
                          {double(d.x), double(d.y)}, 0, seg);
            // The end point always stays, so that the next piece starts where it should.
            if (seg.empty() || seg.back().x != d.x || seg.back().y != d.y)
                seg.push_back(d);
            out.pts.insert(out.pts.end(), seg.begin(), seg.end());
            i += 3;
        } else {
            out.pts.push_back(in.pts[i]);
            i++;
        }
    }
    out.afBezier.assign(out.pts.size(), 0);
}

bool PathBoundsPixels(const PathImpl *p, RECTL *prcl)
{
    bool fAny = false;
    FIX xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (const Figure &f : p->figures)
        for (const POINTFIX &pt : f.pts) {
            if (!fAny) {
                xMin = xMax = pt.x;
                yMin = yMax = pt.y;
                fAny = true;
            }
            xMin = std::min(xMin, pt.x);
            xMax = std::max(xMax, pt.x);
            yMin = std::min(yMin, pt.y);
            yMax = std::max(yMax, pt.y);
        }
    if (!fAny)
        return false;
    prcl->left = xMin >> 4;
    prcl->top = yMin >> 4;
    prcl->right = (xMax >> 4) + 1;
    prcl->bottom = (yMax >> 4) + 1;
    return true;
}

size_t PathCount() { return g_paths.size(); }

} // namespace engine

using namespace engine;

extern "C" {

PATHOBJ *APIENTRY EngCreatePath(VOID) { return &PathCreate()->po; }

VOID APIENTRY EngDeletePath(PATHOBJ *ppo) { PathDelete(PathFromObj(ppo)); }

BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ *ppo, POINTFIX ptfx)
{
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr)
        return FALSE;
    // A figure of its start point alone is moved rather than kept.
    if (!p->figures.empty() && p->figures.back().pts.size() == 1 && !p->figures.back().fClosed) {
        p->figures.back().pts[0] = ptfx;
    } else {
        Figure f;
        f.pts.push_back(ptfx);
        f.afBezier.push_back(0);
        p->figures.push_back(std::move(f));
    }
    p->UpdateFields();
    return TRUE;
}

BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx)
{
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr || (cptfx != 0 && pptfx == nullptr))
        return FALSE;
    Figure *f = OpenFigure(p);
    if (f == nullptr)
        return FALSE;
    f->pts.insert(f->pts.end(), pptfx, pptfx + cptfx);
    f->afBezier.insert(f->afBezier.end(), cptfx, 0);
    p->UpdateFields();
    return TRUE;
}

BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ *ppo, POINTFIX *pptfx, ULONG cptfx)
{
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr || cptfx % 3 != 0 || (cptfx != 0 && pptfx == nullptr))
        return FALSE;
    Figure *f = OpenFigure(p);
    if (f == nullptr)
        return FALSE;
    f->pts.insert(f->pts.end(), pptfx, pptfx + cptfx);
    f->afBezier.insert(f->afBezier.end(), cptfx, 1);
    p->UpdateFields();
    return TRUE;
}

BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ *ppo)
{
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr || p->figures.empty())
        return FALSE;
    p->figures.back().fClosed = true;
    p->UpdateFields();
    return TRUE;
}

VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ *ppo, PRECTFX prectfx)
{
    if (prectfx == nullptr)
        return;
    *prectfx = RECTFX{0, 0, 0, 0};
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr)
        return;
    bool fAny = false;
    for (const Figure &f : p->figures)
        for (const POINTFIX &pt : f.pts) {
            if (!fAny) {
                *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
                fAny = true;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
            prectfx->yTop = std::min(prectfx->yTop, pt.y);
            prectfx->xRight = std::max(prectfx->xRight, pt.x);
            prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
        }
}

VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ *ppo)
{
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr)
        return;
    if (!p->fRecordsValid)
        BuildRecords(p);
    p->iEnum = 0;
}

// The next record; TRUE when more follow. The record returned with FALSE is
// the last one and still valid (a path without points gives a record of no
// points).
BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd)
{
    if (ppd == nullptr)
        return FALSE;
    ppd->flags = 0;
    ppd->count = 0;
    ppd->pptfx = nullptr;
    PathImpl *p = PathFromObj(ppo);
    if (p == nullptr)
        return FALSE;
    if (!p->fRecordsValid)
        BuildRecords(p);
    if (p->iEnum >= p->records.size())
        return FALSE;
    const PathImpl::Record &r = p->records[p->iEnum++];
    Figure &f = p->figures[r.iFigure];
    ppd->flags = r.flags;
    ppd->count = static_cast<ULONG>(r.c);
    ppd->pptfx = f.pts.data() + r.iFirst;
    return p->iEnum < p->records.size() ? TRUE : FALSE;
}

} // extern "C"
