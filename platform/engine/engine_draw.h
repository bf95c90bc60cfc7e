// Inner pieces of the engine's drawing side: regions, engine bitmaps, the
// engine objects handed to drawing hooks (clip, path, brush, colour
// translation, string, font), the application's GDI objects and the
// per-DC drawing state. Shared by the engine's drawing sources only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "windows.h"
#include "winddi.h"

namespace engine {

// ---- rectangles ---------------------------------------------------------------------------------

// A rectangle with no pixels: zero or negative width or height.
inline bool IsEmpty(const RECTL &r) { return r.left >= r.right || r.top >= r.bottom; }

// The rectangle with its corners put in order (left <= right, top <= bottom).
inline RECTL Ordered(const RECTL &r)
{
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// The common part of two rectangles; {0,0,0,0} when they do not overlap.
inline RECTL Intersect(const RECTL &a, const RECTL &b)
{
    RECTL r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (IsEmpty(r))
        r = {0, 0, 0, 0};
    return r;
}

// ---- regions ------------------------------------------------------------------------------------

// A set of pixels held as horizontal bands, top to bottom; each band holds
// sorted spans [x[0], x[1]), [x[2], x[3]), ... that neither overlap nor
// touch, and no two neighbouring bands with the same spans touch. The spans
// of every band lie one after the other in xs (a band's are X(band) and
// count of them), so that a region is two blocks of memory however many
// bands it has.
struct Region {
    struct Band {
        LONG top = 0, bottom = 0;
        uint32_t first = 0, count = 0; // xs[first], ... xs[first + count - 1]
    };
    std::vector<Band> bands;
    std::vector<LONG> xs;

    const LONG *X(const Band &b) const { return xs.data() + b.first; }
    bool Empty() const { return bands.empty(); }
    RECTL Bounds() const;          // {0,0,0,0} when empty
    size_t RectCount() const { return xs.size() / 2; } // rectangles an enumeration gives
    bool IsRect() const { return bands.size() == 1 && bands[0].count == 2; }
    bool Contains(const RECTL &rcl) const;
    bool ContainsPoint(LONG x, LONG y) const;
    void Offset(LONG dx, LONG dy);
    // The rectangles, top to bottom and in each band left to right.
    std::vector<RECTL> Rects() const;
    bool operator==(const Region &o) const;

    static Region FromRect(const RECTL &rcl); // an empty or inverted rectangle gives none
    static Region FromRects(const RECTL *prcl, size_t c);
};

enum { REGION_AND = 1, REGION_OR = 2, REGION_XOR = 3, REGION_DIFF = 4 };
Region RegionCombine(const Region &a, const Region &b, int iOp);

// Gathers rows of spans from top to bottom into a region. Rows must come in
// increasing order; spans of a row may come in any order and may overlap.
class RegionBuilder {
public:
    void AddRow(LONG y, std::vector<LONG> &spans); // pairs x0, x1 (x1 exclusive)
    void AddBand(LONG top, LONG bottom, std::vector<LONG> &spans);
    // Spans that are already sorted, apart and not empty (cSpans values).
    void AddSorted(LONG top, LONG bottom, const LONG *px, size_t cSpans);
    Region Take();

private:
    Region m_rgn;
};

// ---- polygons, paths and their rasterisation ---------------------------------------------------

// A polygon of 28.4 fixed-point points, closed implicitly.
typedef std::vector<POINTFIX> PolyFix;

// Pixels whose centres (integer coordinates) lie inside the polygons, under
// the alternate or winding rule; an edge on the left or top counts as inside,
// one on the right or bottom as outside. Only rows inside prclLimit (when
// given) are computed.
Region RasterisePolygons(const std::vector<PolyFix> &polys, bool fWinding, const RECTL *prclLimit);

// One figure of a path: its start point and the points that follow, each
// marked as a line end or as part of a cubic Bezier (control, control, end).
struct Figure {
    std::vector<POINTFIX> pts;
    std::vector<BYTE> afBezier; // per point; the start point is never a Bezier point
    bool fClosed = false;
};

struct PathImpl {
    PATHOBJ po = {};
    std::vector<Figure> figures;
    struct Record {
        FLONG flags;
        size_t iFigure, iFirst, c;
    };
    std::vector<Record> records; // built on first enumeration
    bool fRecordsValid = false;
    size_t iEnum = 0;
    void Invalidate() { fRecordsValid = false; }
    void UpdateFields();
};

PathImpl *PathCreate();
void PathDelete(PathImpl *p);
PathImpl *PathFromObj(PATHOBJ *ppo);
// Curves replaced by line segments within a quarter pixel.
void PathFlattenFigure(const Figure &in, Figure &out);
// Bounds in whole pixels that contain every point; FALSE for an empty path.
bool PathBoundsPixels(const PathImpl *p, RECTL *prcl);

// The largest number of points one PATHDATA record carries.
constexpr ULONG kPathRecordMax = 8190;

// ---- engine bitmaps and pixels ---------------------------------------------------------------

// Creates an engine bitmap surface; NULL with a last error when the size or
// format is refused.
Surface *BitmapCreate(SIZEL sizl, ULONG iFormat, bool fTopDown, HSURF *phsurf);
ULONG BitsPerPixel(ULONG iFormat); // 0 for formats without a fixed depth
LONG MinStride(ULONG iFormat, LONG cx); // rows padded to 4 bytes

// The raw value of pixel (x, y) of a bitmap: an index for 1/4/8 bpp, the
// packed word for 16 bpp, 0x00RRGGBB for 24 and 32 bpp.
ULONG PixelRead(const SURFOBJ *pso, LONG x, LONG y);
// Writes a device colour (0x00RRGGBB) into a 24 or 32 bpp bitmap.
void PixelWrite(SURFOBJ *pso, LONG x, LONG y, ULONG ulColor);

// ---- colour translation ------------------------------------------------------------------------

enum XlateKind { XLATE_IDENTITY, XLATE_SWAPRB, XLATE_TABLE, XLATE_BITFIELDS };
struct XlateImpl {
    XLATEOBJ xlo = {};
    int iKind = XLATE_IDENTITY;
    std::vector<ULONG> table;
    ULONG aulMask[3] = {}; // red, green, blue masks of a bitfield source
};
XlateImpl *XlateCreate(int iKind, const ULONG *pul, ULONG c);
XlateImpl *XlateCreateBitfields(ULONG flRed, ULONG flGreen, ULONG flBlue);
void XlateDelete(XlateImpl *p);
XlateImpl *XlateFromObj(XLATEOBJ *pxlo);
ULONG XlateColor(XLATEOBJ *pxlo, ULONG iColor);

// COLORREF 0x00BBGGRR to the device colour 0x00RRGGBB and back.
inline ULONG DeviceColor(COLORREF cr) { return ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF); }
inline COLORREF ColorRef(ULONG ul) { return DeviceColor(ul); }

// ---- clip objects ---------------------------------------------------------------------------------

struct ClipImpl {
    CLIPOBJ co = {};
    Region rgn;                  // what a complex clip enumerates
    std::vector<RECTL> order;    // the rectangles of the running enumeration
    size_t iEnum = 0;
    bool fStarted = false;
};
ClipImpl *ClipCreate();
void ClipDelete(ClipImpl *p);
ClipImpl *ClipFromObj(CLIPOBJ *pco);
// Sets the clip from what is visible (rgnVis) of a drawing whose pixels lie
// in rclDraw: FALSE when nothing of it is visible.
bool ClipSetFor(ClipImpl *p, const Region &rgnVis, const RECTL &rclDraw);
// Sets the clip to a region painted as a whole: trivial when it is the whole
// surface, a rectangle when it is one, complex otherwise. FALSE when empty.
bool ClipSetRegion(ClipImpl *p, const Region &rgn, const RECTL &rclSurface);
// The pixels a clip object lets through, cut to rclWithin.
Region ClipRegionOf(CLIPOBJ *pco, const RECTL &rclWithin);

// ---- brushes -------------------------------------------------------------------------------------

struct BrushImpl {
    BRUSHOBJ bo = {};
    ULONG iHatch = 0xFFFFFFFF;     // < HS_DDI_MAX for hatches
    SURFOBJ *psoPattern = nullptr; // hatch or pattern bitmap (owned by the GDI brush)
    XlateImpl *pxlo = nullptr;     // owned
    ULONG iHdev = 0;               // the device whose driver realises it
    std::vector<std::unique_ptr<BYTE[]>> allocs; // engine memory of the realisation
    ~BrushImpl();
};
BrushImpl *BrushFromObj(BRUSHOBJ *pbo);
void BrushRegister(BrushImpl *p);
void BrushUnregister(BrushImpl *p);
void BrushFreeRealisation(BrushImpl *p);
// The colour of a brush at device pixel (x, y) for the engine's own drawing;
// FALSE when the pixel is transparent (hatch background in transparent mode).
struct BrushPainter {
    ULONG ulSolid = 0;
    bool fSolid = true;
    SURFOBJ *pso = nullptr;
    XLATEOBJ *pxlo = nullptr;
    POINTL ptlOrg = {0, 0};
    bool fHatchTransparent = false;
    ULONG At(LONG x, LONG y, bool *pfOpaque) const;
};
BrushPainter BrushPainterOf(BRUSHOBJ *pbo, const POINTL *pptlOrg, bool fTransparentBack);

// ---- fonts and strings ------------------------------------------------------------------------

struct FontImpl;    // a realised font: FONTOBJ plus its FreeType face
struct StrImpl {
    STROBJ so = {};
    std::vector<GLYPHPOS> glyphs;
    std::u16string chars;
    ULONG cBatch = 0;  // glyphs per STROBJ_bEnum batch
    size_t iEnum = 0;
};
StrImpl *StrFromObj(STROBJ *pstro);
void StrRegister(StrImpl *p);
void StrUnregister(StrImpl *p);

FontImpl *FontRealise(const LOGFONTW &lf, ULONG iHdev);
void FontDelete(FontImpl *p);
FONTOBJ *FontObjOf(FontImpl *p);
// Metrics of the realised font in pixels.
struct FontMetrics {
    LONG lAscent, lDescent, lHeight;
    bool fFixedPitch;
    LONG lAveWidth;
};
void FontGetMetrics(FontImpl *p, FontMetrics *pm);
// Glyph index and advance (in 28.4, along the baseline) of a character.
HGLYPH FontGlyphIndex(FontImpl *p, WCHAR wc);
bool FontGlyphAdvance(FontImpl *p, HGLYPH hg, POINTFIX *pptfx); // rotated when the font is
GLYPHDATA *FontGlyph(FontImpl *p, HGLYPH hg); // NULL when it cannot be rendered
double FontAngle(FontImpl *p); // escapement in radians

// ---- GDI objects of applications ----------------------------------------------------------------

enum GdiType {
    GDI_PEN = 1,
    GDI_BRUSH = 2,
    GDI_DC = 3,
    GDI_FONT = 6,
    GDI_BITMAP = 7,
    GDI_REGION = 8,
    GDI_MEMDC = 10,
    GDI_EXTPEN = 11,
};

enum BrushKind { BK_SOLID, BK_NULL, BK_HATCH, BK_PATTERN };

struct GdiObj {
    int iType = 0;
    ULONG iHandle = 0;
    bool fStock = false;
    int cSelected = 0;
    bool fDeletePending = false;

    // brush (also a pen's brush)
    int iBrushKind = BK_SOLID;
    COLORREF cr = 0;
    ULONG iHatch = 0;
    HSURF hsurfPattern = nullptr;      // owned pattern bitmap
    bool fMonoPattern = false;         // colours from the DC (text, background)
    std::vector<ULONG> patternTable;   // device colours of a DIB pattern's indices
    int iPatternXlate = XLATE_IDENTITY;
    ULONG aulMasks[3] = {};
    // realisations per device and colours: key {iHdev, fore, back}
    std::map<std::array<ULONG, 3>, std::unique_ptr<BrushImpl>> realisations;

    // pen
    DWORD dwPenStyle = 0;
    ULONG ulPenWidth = 0;
    std::vector<DWORD> userStyle;

    // font
    LOGFONTW lf = {};
    std::map<ULONG, FontImpl *> fonts; // realised per device

    // region
    Region rgn;

    // memory DC
    std::unique_ptr<DcDraw, DcDrawDelete> pMemDraw;

    // bitmap
    HSURF hsurf = nullptr;
    std::vector<ULONG> bitmapTable; // colour table of a DIB section (device colours)
    int iBitmapXlate = XLATE_IDENTITY;

    ~GdiObj();
};

GdiObj *GdiFromHandle(HGDIOBJ h, int iType); // iType 0: any
HGDIOBJ GdiHandleOf(const GdiObj *p);
GdiObj *GdiCreate(int iType);
void GdiSelect(GdiObj *p);
void GdiDeselect(GdiObj *p); // deletes an object whose deletion waited for this
void GdiDestroy(GdiObj *p);
void GdiReleaseDevice(ULONG iHdev); // realisations made for a device that goes
ULONG GdiCountLive();

// The engine brush object for a GDI brush on a device, with the colours of
// the DC (foreground for mono patterns, background for hatches and mono
// patterns). NULL for a null brush.
BrushImpl *GdiRealiseBrush(GdiObj *pBrush, ULONG iHdev, SURFOBJ *psoTarget, COLORREF crText, COLORREF crBk);
// A brush object for one solid colour (pens, text), kept per device.
BrushImpl *GdiSolidBrush(ULONG iHdev, COLORREF cr);

// ---- device-independent bitmaps -----------------------------------------------------------------

// What a BITMAPINFO describes: size, row order, engine format, row stride
// (4-byte rows as the engine's), the translation of its pixels to device
// colours and the bytes of header, masks and colour table.
struct DibDesc {
    LONG cx = 0, cy = 0;
    bool fTopDown = false;
    ULONG iFormat = 0;
    LONG lStride = 0;
    int iXlate = XLATE_IDENTITY;
    std::vector<ULONG> table;
    ULONG aulMasks[3] = {};
    size_t cbHeader = 0;
    uint64_t cbBits = 0;
};
bool DibDescribe(const BITMAPINFO *pbmi, UINT iUsage, DibDesc *pd); // FALSE with ERROR_INVALID_PARAMETER
XlateImpl *DibXlate(const DibDesc &d);
// An engine bitmap holding a copy of the DIB's rows in the DIB's row order.
Surface *DibToSurface(const DibDesc &d, const void *pvBits, HSURF *phsurf);
// An engine bitmap over the DIB's own rows, not copied: for a source that
// is only read while one call lasts.
Surface *DibViewSurface(const DibDesc &d, const void *pvBits, HSURF *phsurf);

// ---- the engine's own drawing -------------------------------------------------------------------

// Pixels a pen covers along a path, cut to rclLimit.
Region StrokeToRegion(PathImpl *pPath, const LINEATTRS *pla, const RECTL &rclLimit, LONG xStyleStep,
                      LONG yStyleStep, LONG denStyleStep);
// The ROP4 that draws a MIX's foreground and background ROP2 with a pattern.
ROP4 Rop4FromMix(MIX mix);
// Paints the clip with the brush by the engine's own means.
BOOL EnginePaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
void FallbackRecord(ULONG iKind, ROP4 rop4, const RECTL *prcl, BOOL fResult);

// Engine objects still allocated, per kind.
size_t ClipCount();
size_t PathCount();
size_t XlateCount();
size_t StrCount();

// ---- device contexts' drawing state ----------------------------------------------------------

struct DcPath {
    bool fOpen = false;    // between BeginPath and EndPath
    bool fDone = false;    // ended and not yet used
    std::vector<Figure> figures;
};

struct DcDraw {
    GdiObj *pBrush = nullptr;
    GdiObj *pPen = nullptr;
    GdiObj *pFont = nullptr;
    GdiObj *pBitmap = nullptr; // memory DCs
    int iRop2 = R2_COPYPEN;
    int iPolyFillMode = ALTERNATE;
    int iBkMode = 2; // OPAQUE
    int iStretchMode = 1; // BLACKONWHITE
    COLORREF crBk = 0x00FFFFFF;
    COLORREF crText = 0;
    UINT uTextAlign = 0;
    POINT ptBrushOrg = {0, 0};
    POINT ptCurrent = {0, 0};
    FLOATL eMiterLimit = 10.0f;
    bool fClip = false;
    Region rgnClip;
    DcPath path;
    ~DcDraw();
};

DcDraw *DrawOf(Dc *pDc);

// ---- drawing calls -----------------------------------------------------------------------------

// Where a drawing call goes.
struct Target {
    DcDraw *pd = nullptr;
    SURFOBJ *pso = nullptr;
    Pdev *pPdev = nullptr; // none for a memory DC
    FLONG flHooks = 0;
    ULONG iHdev = 0;
    Region rgnVis;         // the surface cut to the DC's clip
    RECTL rclSurface = {};
};

// The DC's drawing state, for attribute calls (printer or memory DC).
DcDraw *DrawFromHdc(HDC hdc);
// The target of a drawing call: a printer DC inside a page, or a memory DC
// with a bitmap. FALSE with a last error otherwise.
bool TargetOf(HDC hdc, Target *pt);

// The driver's hook when it hooked the call on its surface.
template <typename F> F HookOf(const Target &t, ULONG iFunc, FLONG flHook)
{
    if (t.pPdev == nullptr || t.pPdev->pDriver == nullptr || !(t.flHooks & flHook))
        return nullptr;
    return Hook<F>(t.pPdev, iFunc);
}

MIX MixOf(const DcDraw *pd);
BrushImpl *FillBrush(const Target &t);
POINTL BrushOrg(const Target &t);
BOOL PaintRegion(const Target &t, const Region &rgn, BRUSHOBJ *pbo, POINTL *pptlOrg, MIX mix);
BOOL BlitTo(const Target &t, const RECTL &rclTrg, SURFOBJ *psoSrc, XLATEOBJ *pxlo, POINTL ptlSrc, BRUSHOBJ *pbo,
            ROP4 rop4);
bool RopUsesSource(BYTE rop3);
bool RopUsesPattern(BYTE rop3);

struct ClipHolder {
    ClipImpl *p = ClipCreate();
    ~ClipHolder() { ClipDelete(p); }
    ClipHolder() = default;
    ClipHolder(const ClipHolder &) = delete;
    ClipHolder &operator=(const ClipHolder &) = delete;
};

} // namespace engine
