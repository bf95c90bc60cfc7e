// Fonts and strings: realised fonts (FONTOBJ) whose glyphs FreeType renders
// from the DejaVu faces as 1-bpp bitmaps, and string objects (STROBJ) with
// their glyph positions, handed out whole or in batches.
//
// Glyph bitmaps: rows of (cx + 7) / 8 bytes, most significant bit leftmost,
// 1 = ink; ptlOrigin is the offset of the bitmap's top-left pixel from the
// glyph's origin on the baseline. A glyph without ink is one blank pixel.

#include <cmath>
#include <cstring>
#include <unordered_set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "../kernel/emu_internal.h"
#include "engine_draw.h"

namespace engine {

// A FreeType face at one size, slant, rotation and weight, with the glyphs
// rendered from it. Fonts realised with the same of these share one: the
// application's fonts come and go with every page, their glyphs stay.
struct FaceEntry {
    struct Key {
        bool fMono;
        FT_F26Dot6 cx, cy;
        FT_Fixed xx, xy, yx, yy;
        bool fBold;
        bool operator==(const Key &) const = default;
    };
    Key key = {};
    FT_Face face = nullptr;
    struct Glyph {
        GLYPHDATA gd = {};
        std::unique_ptr<BYTE[]> pbBits; // GLYPHBITS and its rows
        bool fRendered = false;
        POINTFIX ptfxAdvance = {0, 0};
        bool fAdvance = false;
    };
    std::map<HGLYPH, Glyph> glyphs;
    int cRefs = 0;       // realised fonts that use it
    ULONGLONG qwLastUse = 0;
    ~FaceEntry()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
};

struct FontImpl {
    FONTOBJ fo = {};
    FaceEntry *pEntry = nullptr;
    FT_Face face = nullptr; // the entry's
    LOGFONTW lf = {};
    double dAngle = 0;       // escapement, radians, counter-clockwise
    FT_Matrix matrix = {};   // rotation and slant applied to outlines
    bool fBold = false;
    FontMetrics metrics = {};
};

namespace {

FT_Library g_ft = nullptr;
ULONG g_iFontUniq = 1;
auto &g_fonts = ProcessTable<std::unordered_set<const void *>>();
auto &g_strs = ProcessTable<std::unordered_set<const void *>>();

const char kFontDir[] = "/usr/share/fonts/truetype/dejavu/";

#define FO_TYPE_TRUETYPE 4

bool Lower(WCHAR c, char a) { return (c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) == static_cast<WCHAR>(a); }

bool FaceContains(const WCHAR *pwsz, const char *psz)
{
    for (size_t i = 0; pwsz[i]; i++) {
        size_t k = 0;
        while (psz[k] && pwsz[i + k] && Lower(pwsz[i + k], psz[k]))
            k++;
        if (psz[k] == 0)
            return true;
    }
    return false;
}

// Monospaced requests get DejaVu Sans Mono, all others DejaVu Sans.
bool WantsMono(const LOGFONTW &lf)
{
    return FaceContains(lf.lfFaceName, "mono") || FaceContains(lf.lfFaceName, "courier") ||
           (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
}

LONG ScaleRound(double v) { return static_cast<LONG>(std::lround(v)); }

} // namespace

namespace {

// Faces no font uses any more are kept for the next fonts like them, up to
// this many; the least recently used goes first.
const size_t kIdleFacesKept = 16;
auto &g_faces = ProcessTable<std::vector<std::unique_ptr<FaceEntry>>>();
ULONGLONG g_qwFaceUse = 0;


void TrimIdleFaces()
{
    for (;;) {
        size_t cIdle = 0;
        auto oldest = g_faces.end();
        for (auto it = g_faces.begin(); it != g_faces.end(); ++it) {
            if ((*it)->cRefs != 0)
                continue;
            cIdle++;
            if (oldest == g_faces.end() || (*it)->qwLastUse < (*oldest)->qwLastUse)
                oldest = it;
        }
        if (cIdle <= kIdleFacesKept)
            return;
        g_faces.erase(oldest);
    }
}

// The face of the key, made and sized when no font has it yet; NULL with
// the error set when it cannot be.
FaceEntry *FaceFor(const FaceEntry::Key &key)
{
    for (auto &e : g_faces) {
        if (e->key == key) {
            e->cRefs++;
            e->qwLastUse = ++g_qwFaceUse;
            return e.get();
        }
    }
    std::string path = std::string(kFontDir) + (key.fMono ? "DejaVuSansMono.ttf" : "DejaVuSans.ttf");
    FT_Face face = nullptr;
    if (FT_New_Face(g_ft, path.c_str(), 0, &face) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (FT_Set_Char_Size(face, key.cx, key.cy, 72, 72) != 0) {
        FT_Done_Face(face);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto e = std::make_unique<FaceEntry>();
    e->key = key;
    e->face = face;
    e->cRefs = 1;
    e->qwLastUse = ++g_qwFaceUse;
    g_faces.push_back(std::move(e));
    return g_faces.back().get();
}

void ReleaseFace(FaceEntry *p)
{
    if (p == nullptr)
        return;
    p->cRefs--;
    TrimIdleFaces();
}

// The face file's own measures, read once per file (they do not depend on
// the size).
struct FaceMeasures {
    bool fRead = false;
    double upem = 2048, winAsc = 0, winDesc = 0, avg = 1024, maxAdvance = 0;
    bool fFixedPitch = false;
};
FaceMeasures g_measures[2];

bool MeasuresOf(bool fMono, FaceMeasures *pm)
{
    FaceMeasures &m = g_measures[fMono ? 1 : 0];
    if (!m.fRead) {
        std::string path = std::string(kFontDir) + (fMono ? "DejaVuSansMono.ttf" : "DejaVuSans.ttf");
        FT_Face face = nullptr;
        if (FT_New_Face(g_ft, path.c_str(), 0, &face) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        m.upem = face->units_per_EM ? face->units_per_EM : 2048;
        m.winAsc = os2 ? os2->usWinAscent : face->ascender;
        m.winDesc = os2 ? os2->usWinDescent : -face->descender;
        m.avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : m.upem / 2;
        m.maxAdvance = face->max_advance_width;
        m.fFixedPitch = FT_IS_FIXED_WIDTH(face) != 0;
        FT_Done_Face(face);
        m.fRead = true;
    }
    *pm = m;
    return true;
}

} // namespace

FontImpl *FontRealise(const LOGFONTW &lf, ULONG iHdev)
{
    if (g_ft == nullptr && FT_Init_FreeType(&g_ft) != 0) {
        g_ft = nullptr;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool fMono = WantsMono(lf);
    FaceMeasures fm;
    if (!MeasuresOf(fMono, &fm))
        return nullptr;
    ULONG ulDpi = 96;
    if (Pdev *pPdev = PdevFromHdev(reinterpret_cast<HDEV>(static_cast<uintptr_t>(iHdev))))
        if (pPdev->gdiinfo.ulLogPixelsY > 0)
            ulDpi = pPdev->gdiinfo.ulLogPixelsY;

    double upem = fm.upem, winAsc = fm.winAsc, winDesc = fm.winDesc, avg = fm.avg;

    // Negative heights ask for the em size, positive ones for the cell
    // height (ascent plus descent), 0 for 12 points.
    double emY;
    if (lf.lfHeight < 0)
        emY = -static_cast<double>(lf.lfHeight);
    else if (lf.lfHeight > 0)
        emY = lf.lfHeight * upem / (winAsc + winDesc);
    else
        emY = 12.0 * ulDpi / 72.0;
    emY = std::min(std::max(emY, 1.0), 8192.0);
    double emX = emY;
    if (lf.lfWidth > 0)
        emX = std::min(std::max(lf.lfWidth * upem / avg, 1.0), 8192.0);

    bool fBold = lf.lfWeight >= FW_SEMIBOLD;
    double dAngle = (lf.lfEscapement % 3600) * M_PI / 1800.0;
    double c = std::cos(dAngle), s = std::sin(dAngle), sh = lf.lfItalic ? 0.2 : 0.0;
    // Outline coordinates have y upwards: rotate by the escapement after the slant.
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(c * 65536);
    matrix.xy = static_cast<FT_Fixed>((c * sh - s) * 65536);
    matrix.yx = static_cast<FT_Fixed>(s * 65536);
    matrix.yy = static_cast<FT_Fixed>((s * sh + c) * 65536);

    FaceEntry::Key key = {fMono,     static_cast<FT_F26Dot6>(emX * 64), static_cast<FT_F26Dot6>(emY * 64),
                          matrix.xx, matrix.xy, matrix.yx, matrix.yy, fBold};
    FaceEntry *pEntry = FaceFor(key);
    if (pEntry == nullptr)
        return nullptr;

    auto *p = new FontImpl();
    p->pEntry = pEntry;
    p->face = pEntry->face;
    p->lf = lf;
    p->fBold = fBold;
    p->dAngle = dAngle;
    p->matrix = matrix;

    FontMetrics &m = p->metrics;
    m.lAscent = ScaleRound(winAsc * emY / upem);
    m.lDescent = ScaleRound(winDesc * emY / upem);
    m.lHeight = m.lAscent + m.lDescent;
    m.fFixedPitch = fm.fFixedPitch;
    m.lAveWidth = ScaleRound(avg * emX / upem);

    FONTOBJ &fo = p->fo;
    fo.iUniq = g_iFontUniq++;
    if (g_iFontUniq == 0)
        g_iFontUniq = 1;
    fo.iFace = fMono ? 2 : 1;
    fo.cxMax = static_cast<ULONG>(ScaleRound(fm.maxAdvance * emX / upem));
    fo.flFontType = FO_TYPE_TRUETYPE;
    fo.iTTUniq = fo.iUniq;
    fo.iFile = fo.iFace;
    fo.sizLogResPpi = SIZE{static_cast<LONG>(ulDpi), static_cast<LONG>(ulDpi)};
    fo.ulStyleSize = static_cast<ULONG>(ScaleRound(emY * 72.0 / ulDpi));
    fo.pvConsumer = nullptr;
    fo.pvProducer = p;
    g_fonts.insert(p);
    return p;
}

void FontDelete(FontImpl *p)
{
    if (p == nullptr)
        return;
    g_fonts.erase(p);
    ReleaseFace(p->pEntry);
    delete p;
}

FONTOBJ *FontObjOf(FontImpl *p) { return p ? &p->fo : nullptr; }
void FontGetMetrics(FontImpl *p, FontMetrics *pm) { *pm = p->metrics; }
double FontAngle(FontImpl *p) { return p->dAngle; }

HGLYPH FontGlyphIndex(FontImpl *p, WCHAR wc) { return FT_Get_Char_Index(p->face, wc); }

namespace {

bool LoadGlyph(FontImpl *p, HGLYPH hg)
{
    FT_Set_Transform(p->face, &p->matrix, nullptr);
    if (FT_Load_Glyph(p->face, hg, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0)
        return false;
    if (p->fBold)
        FT_GlyphSlot_Embolden(p->face->glyph);
    return true;
}

} // namespace

bool FontGlyphAdvance(FontImpl *p, HGLYPH hg, POINTFIX *pptfx)
{
    FaceEntry::Glyph &g = p->pEntry->glyphs[hg];
    if (!g.fAdvance) {
        if (!LoadGlyph(p, hg))
            return false;
        // 26.6 with y upwards to 28.4 with y downwards.
        g.ptfxAdvance.x = static_cast<FIX>(p->face->glyph->advance.x / 4);
        g.ptfxAdvance.y = static_cast<FIX>(-p->face->glyph->advance.y / 4);
        g.fAdvance = true;
    }
    *pptfx = g.ptfxAdvance;
    return true;
}

GLYPHDATA *FontGlyph(FontImpl *p, HGLYPH hg)
{
    FaceEntry::Glyph &g = p->pEntry->glyphs[hg];
    if (g.fRendered)
        return &g.gd;
    if (!LoadGlyph(p, hg))
        return nullptr;
    FT_GlyphSlot slot = p->face->glyph;
    g.ptfxAdvance.x = static_cast<FIX>(slot->advance.x / 4);
    g.ptfxAdvance.y = static_cast<FIX>(-slot->advance.y / 4);
    g.fAdvance = true;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return nullptr;
    const FT_Bitmap &bm = slot->bitmap;
    LONG cx = static_cast<LONG>(bm.width), cy = static_cast<LONG>(bm.rows);
    LONG left = slot->bitmap_left, top = slot->bitmap_top;
    bool fBlank = cx == 0 || cy == 0;
    if (fBlank) {
        cx = cy = 1;
        left = top = 0;
    }
    size_t cbRow = (static_cast<size_t>(cx) + 7) / 8;
    size_t cb = offsetof(GLYPHBITS, aj) + cbRow * cy;
    g.pbBits.reset(new (std::nothrow) BYTE[std::max(cb, sizeof(GLYPHBITS))]);
    if (!g.pbBits)
        return nullptr;
    memset(g.pbBits.get(), 0, std::max(cb, sizeof(GLYPHBITS)));
    GLYPHBITS *pgb = reinterpret_cast<GLYPHBITS *>(g.pbBits.get());
    pgb->ptlOrigin = POINTL{left, -top};
    pgb->sizlBitmap = SIZEL{cx, cy};
    BYTE *pbRows = g.pbBits.get() + offsetof(GLYPHBITS, aj);
    if (!fBlank && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (LONG y = 0; y < cy; y++) {
            const unsigned char *src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            BYTE *dst = pbRows + cbRow * y;
            memcpy(dst, src, cbRow);
            if (cx & 7)
                dst[cbRow - 1] &= static_cast<BYTE>(0xFF00 >> (cx & 7));
        }
    }
    GLYPHDATA &gd = g.gd;
    gd.gdf.pgb = pgb;
    gd.hg = hg;
    gd.fxD = static_cast<FIX>(std::lround(std::hypot(g.ptfxAdvance.x, g.ptfxAdvance.y)));
    gd.fxA = left * 16;
    gd.fxAB = (left + cx) * 16;
    gd.fxInkTop = top * 16;
    gd.fxInkBottom = (top - cy) * 16;
    gd.rclInk = RECTL{left, -top, left + cx, -top + cy};
    gd.ptqD.x[1] = g.ptfxAdvance.x >> 4;
    gd.ptqD.y[1] = g.ptfxAdvance.y >> 4;
    g.fRendered = true;
    return &gd;
}

StrImpl *StrFromObj(STROBJ *pstro)
{
    return (pstro != nullptr && g_strs.count(pstro)) ? reinterpret_cast<StrImpl *>(pstro) : nullptr;
}
void StrRegister(StrImpl *p) { g_strs.insert(p); }
void StrUnregister(StrImpl *p) { g_strs.erase(p); }

size_t StrCount() { return g_strs.size(); }

} // namespace engine

using namespace engine;

extern "C" {

// One glyph's bitmap (FO_GLYPHBITS) at a time; the GLYPHDATA stays valid as
// long as the font. 0 and no data when the glyph cannot be given.
ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph)
{
    if (ppvGlyph != nullptr)
        *ppvGlyph = nullptr;
    if (pfo == nullptr || !g_fonts.count(pfo->pvProducer) || iMode != FO_GLYPHBITS || cGlyph != 1 ||
        phg == nullptr || ppvGlyph == nullptr)
        return 0;
    if (Emu_ShouldFail(EMU_FAULT_GETGLYPHS))
        return 0;
    GLYPHDATA *pgd = FontGlyph(static_cast<FontImpl *>(pfo->pvProducer), *phg);
    if (pgd == nullptr)
        return 0;
    *ppvGlyph = pgd;
    return 1;
}

VOID APIENTRY STROBJ_vEnumStart(STROBJ *pstro)
{
    if (StrImpl *p = StrFromObj(pstro))
        p->iEnum = 0;
}

// The glyph positions in batches; TRUE when more follow. The batch returned
// with FALSE is the last and still valid.
BOOL APIENTRY STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos)
{
    if (pc != nullptr)
        *pc = 0;
    if (ppgpos != nullptr)
        *ppgpos = nullptr;
    StrImpl *p = StrFromObj(pstro);
    if (p == nullptr || pc == nullptr || ppgpos == nullptr)
        return FALSE;
    size_t cLeft = p->glyphs.size() - std::min(p->iEnum, p->glyphs.size());
    size_t c = (p->so.pgp != nullptr || p->cBatch == 0) ? cLeft : std::min<size_t>(cLeft, p->cBatch);
    if (c == 0)
        return FALSE;
    *pc = static_cast<ULONG>(c);
    *ppgpos = p->glyphs.data() + p->iEnum;
    p->iEnum += c;
    return p->iEnum < p->glyphs.size() ? TRUE : FALSE;
}

} // extern "C"
