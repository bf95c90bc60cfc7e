// Fixture of the text tests: an installed printer, a PDEV of our own with an
// open job and sheet, fonts and strings from the engine, and the sheet's
// files read back: band commands, GlyphRecords of the font file and glyph
// image records of the bit-block file, with what they draw on the sheet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bandstore.h"
#include "doc.h"
#include "engemu.h"
#include "pdev.h"
#include "pdev_job.h"
#include "test_machine.h"
#include "text.h"
#include "winemu.h"
#include "winspool.h"

typedef std::vector<BYTE> Bytes;

// A set of pixels around the sheet: rows of bits over x and y from
// kPixMin to kPixMax; pixels beyond are kept in a list.
struct Pixels {
    static constexpr LONG kPixMin = -4096, kPixMax = 16384;
    static constexpr size_t kWords = (kPixMax - kPixMin) / 64;
    std::vector<std::vector<unsigned long long>> rows;
    std::vector<std::pair<LONG, LONG>> outside;

    void Set(LONG x, LONG y)
    {
        if (x < kPixMin || x >= kPixMax || y < kPixMin || y >= kPixMax) {
            outside.push_back({x, y});
            return;
        }
        if (rows.empty())
            rows.resize(kPixMax - kPixMin);
        std::vector<unsigned long long> &r = rows[y - kPixMin];
        if (r.empty())
            r.resize(kWords, 0);
        r[(x - kPixMin) / 64] |= 1ull << ((x - kPixMin) % 64);
    }
    bool Has(LONG x, LONG y) const
    {
        if (x < kPixMin || x >= kPixMax || y < kPixMin || y >= kPixMax)
            return std::find(outside.begin(), outside.end(), std::make_pair(x, y)) != outside.end();
        if (rows.empty() || rows[y - kPixMin].empty())
            return false;
        return (rows[y - kPixMin][(x - kPixMin) / 64] >> ((x - kPixMin) % 64)) & 1;
    }
    void Add(const Pixels &other)
    {
        for (const auto &o : other.outside)
            Set(o.first, o.second);
        for (size_t y = 0; y < other.rows.size(); y++)
            for (size_t i = 0; i < other.rows[y].size(); i++)
                for (int b = 0; other.rows[y][i] != 0 && b < 64; b++)
                    if ((other.rows[y][i] >> b) & 1)
                        Set(kPixMin + (LONG)(i * 64) + b, kPixMin + (LONG)y);
    }
    size_t Count() const
    {
        size_t n = outside.size();
        for (const auto &r : rows)
            for (unsigned long long w : r)
                n += (size_t)__builtin_popcountll(w);
        return n;
    }
    // The pixels left of column `right`.
    Pixels Within(LONG right) const
    {
        Pixels out = *this;
        out.outside.clear();
        for (const auto &o : outside)
            if (o.first < right)
                out.outside.push_back(o);
        for (auto &r : out.rows)
            for (size_t i = 0; i < r.size(); i++) {
                LONG x0 = kPixMin + (LONG)i * 64;
                if (x0 >= right)
                    r[i] = 0;
                else if (x0 + 64 > right)
                    r[i] &= (1ull << (right - x0)) - 1;
            }
        return out;
    }
    // Pixels of this set missing from the other, a few of them named.
    size_t Missing(const Pixels &other, std::string *pWhere = nullptr) const
    {
        size_t n = 0;
        auto note = [&](LONG x, LONG y) {
            if (pWhere && n < 5)
                *pWhere += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
            n++;
        };
        for (const auto &o : outside)
            if (!other.Has(o.first, o.second))
                note(o.first, o.second);
        for (size_t y = 0; y < rows.size(); y++)
            for (size_t i = 0; i < rows[y].size(); i++) {
                unsigned long long w = rows[y][i];
                if (w == 0)
                    continue;
                if (!other.rows.empty() && !other.rows[y].empty())
                    w &= ~other.rows[y][i];
                for (int b = 0; w != 0 && b < 64; b++)
                    if ((w >> b) & 1)
                        note(kPixMin + (LONG)(i * 64) + b, kPixMin + (LONG)y);
            }
        return n;
    }
};

// A GlyphRecord of the font file.
struct GlyphRec {
    BYTE font = 0;
    WORD code = 0;
    WORD width = 0, width2 = 0, rows = 0;
    DWORD size = 0;
    Bytes reserved;  // bytes 3-7
    Bytes bits;
    bool Bit(ULONG x, ULONG y) const
    {
        size_t i = (size_t)y * ((width + 7) / 8) + x / 8;
        return i < bits.size() && (bits[i] & (0x80 >> (x & 7)));
    }
};

// A command of a band, with its band.
struct Cmd {
    int band = 0;
    BandCommand c = {};
    BYTE code() const { return c.ab[0]; }
    DWORD glyphOffset() const { return BandCmd_GlyphOffset(&c); }
};

// The bits of one glyph of a string, as the engine gives them, at its
// logical top-left.
struct EngineGlyph {
    LONG x = 0, y = 0;          // logical top-left of the bitmap
    LONG cx = 0, cy = 0;
    Bytes bits;                 // rows of (cx + 7) / 8 bytes
    bool Bit(LONG i, LONG j) const { return bits[(size_t)j * ((cx + 7) / 8) + i / 8] & (0x80 >> (i & 7)); }
};

class TextTest : public PdevJobTest {
protected:
    HDC hdcMem = nullptr;       // for fonts and strings
    std::vector<HFONT> fonts;
    std::vector<STROBJ *> strings;

    void SetUp() override
    {
        PdevJobTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        hdcMem = CreateCompatibleDC(nullptr);
        ASSERT_NE(hdcMem, nullptr);
    }

    void TearDown() override
    {
        EngEmu_SetStringBatch(0);
        for (STROBJ *s : strings)
            EngEmu_DeleteStrObj(s);
        for (HFONT f : fonts)
            DeleteObject(f);
        if (hdcMem != nullptr)
            DeleteDC(hdcMem);
        PdevJobTest::TearDown();
    }

    // ---- fonts and strings -----------------------------------------------------------------------
    // A font of em height `height` pixels (proportional, or monospaced).
    HFONT Font(int height, bool mono = false, int weight = FW_NORMAL)
    {
        HFONT h = CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, mono ? (FIXED_PITCH | FF_MODERN) : VARIABLE_PITCH,
                              mono ? u"Courier New" : u"Arial");
        EXPECT_NE(h, nullptr);
        fonts.push_back(h);
        return h;
    }
    FONTOBJ *FontObj(HFONT h) { return EngEmu_GetFontObj(hdcMem, h); }
    // A string of the font from baseline origin (x, y); batch 0 hands its
    // glyph array over whole, else STROBJ_bEnum hands out batch glyphs a call.
    STROBJ *Str(HFONT h, LONG x, LONG y, const std::u16string &text, ULONG batch = 0)
    {
        STROBJ *s = EngEmu_CreateStrObj(hdcMem, h, x, y, text.data(), (ULONG)text.size(), batch);
        EXPECT_NE(s, nullptr);
        if (s)
            strings.push_back(s);
        return s;
    }
    // The engine's glyphs of a string (positions as the string carries them).
    std::vector<EngineGlyph> Glyphs(STROBJ *s, FONTOBJ *pfo)
    {
        std::vector<EngineGlyph> out;
        std::vector<GLYPHPOS> pos = Positions(s);
        for (const GLYPHPOS &gp : pos) {
            HGLYPH hg = gp.hg;
            GLYPHDATA *pgd = nullptr;
            EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, (PVOID *)&pgd), 1u);
            if (!pgd)
                continue;
            const GLYPHBITS *pgb = pgd->gdf.pgb;
            EngineGlyph g;
            g.x = gp.ptl.x + pgb->ptlOrigin.x;
            g.y = gp.ptl.y + pgb->ptlOrigin.y;
            g.cx = pgb->sizlBitmap.cx;
            g.cy = pgb->sizlBitmap.cy;
            const BYTE *p = reinterpret_cast<const BYTE *>(pgb) + offsetof(GLYPHBITS, aj);
            g.bits.assign(p, p + (size_t)((g.cx + 7) / 8) * g.cy);
            out.push_back(g);
        }
        return out;
    }
    static std::vector<GLYPHPOS> Positions(STROBJ *s)
    {
        std::vector<GLYPHPOS> pos;
        if (s->pgp) {
            pos.assign(s->pgp, s->pgp + s->cGlyphs);
            return pos;
        }
        STROBJ_vEnumStart(s);
        BOOL more;
        do {
            ULONG c = 0;
            GLYPHPOS *p = nullptr;
            more = STROBJ_bEnum(s, &c, &p);
            if (p)
                pos.insert(pos.end(), p, p + c);
        } while (more);
        return pos;
    }

    // ---- clip objects and the hook ----------------------------------------------------------------
    struct Clip {
        CLIPOBJ co = {};
    };
    std::vector<std::unique_ptr<Clip>> clips;
    CLIPOBJ *RectClip(LONG l, LONG t, LONG r, LONG b, BYTE complexity = DC_RECT)
    {
        clips.push_back(std::make_unique<Clip>());
        CLIPOBJ *co = &clips.back()->co;
        co->iDComplexity = complexity;
        co->rclBounds = RECTL{l, t, r, b};
        return co;
    }
    BOOL Text(STROBJ *s, FONTOBJ *pfo, CLIPOBJ *pco = nullptr, ULONG solid = 0)
    {
        BRUSHOBJ fore = {};
        fore.iSolidColor = solid;
        BRUSHOBJ back = {};
        back.iSolidColor = 0x00FFFFFF;
        POINTL org = {0, 0};
        return DrvTextOut(&surf, s, pfo, pco, nullptr, nullptr, &fore, &back, &org, R2_COPYPEN | (R2_NOP << 8));
    }

    // ---- the sheet as written ------------------------------------------------------------------------
    struct Sheet {
        PageInfo info = {};
        LONG written = 0;
        int bandHeight = 256;
        Bytes cmd, fnt, bbt;
        std::vector<std::vector<BandCommand>> bands;
        // Commands of one code (0x80: every glyph placement), in band order.
        std::vector<Cmd> All(BYTE code) const
        {
            std::vector<Cmd> out;
            for (size_t b = 0; b < bands.size(); b++)
                for (const BandCommand &c : bands[b])
                    if (c.ab[0] == code || (code == BANDCMD_GLYPH && c.ab[0] >= BANDCMD_GLYPH))
                        out.push_back(Cmd{(int)b, c});
            return out;
        }
        // The command in front of a command of a band.
        bool Before(const Cmd &cmd, BandCommand *pPrev) const
        {
            const auto &band = bands[cmd.band];
            for (size_t i = 1; i < band.size(); i++)
                if (memcmp(&band[i], &cmd.c, 8) == 0) {
                    *pPrev = band[i - 1];
                    return true;
                }
            return false;
        }
        bool Record(DWORD off, GlyphRec *pRec) const
        {
            if (off < PAGEFILE_TITLE_SIZE || off + GLYPHRECORD_HEADER_SIZE > fnt.size())
                return false;
            GlyphRec r;
            r.font = fnt[off];
            r.code = (WORD)U16At(fnt, off + 1);
            r.reserved.assign(fnt.begin() + off + 3, fnt.begin() + off + 8);
            r.width2 = (WORD)U16At(fnt, off + 8);
            r.width = (WORD)U16At(fnt, off + 10);
            r.rows = (WORD)U16At(fnt, off + 12);
            r.size = fnt[off + 14] | (fnt[off + 15] << 8) | (fnt[off + 16] << 16);
            if (off + GLYPHRECORD_HEADER_SIZE + r.size > fnt.size())
                return false;
            r.bits.assign(fnt.begin() + off + GLYPHRECORD_HEADER_SIZE, fnt.begin() + off + GLYPHRECORD_HEADER_SIZE + r.size);
            *pRec = r;
            return true;
        }
        // Every GlyphRecord of the font file, by offset.
        std::map<DWORD, GlyphRec> Records() const
        {
            std::map<DWORD, GlyphRec> out;
            DWORD off = PAGEFILE_TITLE_SIZE;
            GlyphRec r;
            while (Record(off, &r)) {
                out[off] = r;
                off += GLYPHRECORD_HEADER_SIZE + r.size;
            }
            EXPECT_EQ(off, fnt.size());
            return out;
        }
        bool Image(DWORD off, BitBltRecord *pHdr, Bytes *pRows) const
        {
            if (off < PAGEFILE_TITLE_SIZE || off + sizeof(BitBltRecord) > bbt.size())
                return false;
            memcpy(pHdr, &bbt[off], sizeof(BitBltRecord));
            size_t cb = (size_t)((pHdr->wWidth + 15) / 16) * 2 * pHdr->wHeight;
            if (off + sizeof(BitBltRecord) + cb > bbt.size())
                return false;
            pRows->assign(bbt.begin() + off + sizeof(BitBltRecord), bbt.begin() + off + sizeof(BitBltRecord) + cb);
            return true;
        }
        // What the glyph commands and glyph images draw, as the host
        // renderer draws them: each band its own rows.
        Pixels Drawn() const
        {
            Pixels p;
            for (size_t b = 0; b < bands.size(); b++) {
                LONG top = (LONG)b * bandHeight;
                for (const BandCommand &c : bands[b]) {
                    if (c.ab[0] >= BANDCMD_GLYPH) {
                        GlyphRec r;
                        EXPECT_TRUE(Record(BandCmd_GlyphOffset(&c), &r));
                        LONG y0 = c.glyph.wY, x0 = c.glyph.wX;
                        for (LONG j = 0; j < r.rows; j++) {
                            if (y0 + j < top || y0 + j >= top + bandHeight)
                                continue;
                            for (LONG i = 0; i < r.width; i++)
                                if (r.Bit(i, j))
                                    p.Set(x0 + i, y0 + j);
                        }
                    } else if (c.ab[0] == BANDCMD_IMAGE) {
                        BitBltRecord h = {};
                        Bytes rows;
                        EXPECT_TRUE(Image(c.image.dwOffset, &h, &rows));
                        EXPECT_EQ(c.image.bImageType, BITBLT_TYPE_MONO);
                        size_t cbRow = (size_t)((h.wWidth + 15) / 16) * 2;
                        for (LONG j = 0; j < h.wHeight; j++)
                            for (LONG i = 0; i < h.wWidth; i++)
                                if (rows[j * cbRow + i / 8] & (0x80 >> (i & 7)))
                                    p.Set(h.wX + i, top + h.wY + j);
                    }
                }
            }
            return p;
        }
    };

    Sheet Finish()
    {
        Page_FlushAndDump(pdev);
        pdev->pageOpen = 0;
        Sheet s;
        s.bandHeight = pdev->bandHeight;
        s.written = DLCMF_WriteCommandFile(pdev, &s.info);
        s.cmd = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_CMD]);
        s.fnt = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_FNT]);
        s.bbt = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_BBT]);
        EXPECT_EQ(DLCMF_HandOver(pdev, &s.info, FALSE, s.written), s.written);
        if (s.cmd.size() < PAGEFILE_TITLE_SIZE + 2)
            return s;
        size_t entries = s.cmd[PAGEFILE_TITLE_SIZE + 1];
        size_t pos = PAGEFILE_TITLE_SIZE + 2 + 12 * entries;
        while (pos + 8 <= s.cmd.size() && memcmp(&s.cmd[pos], "WSMF", 4) != 0) {
            std::vector<BandCommand> band;
            while (pos + 8 <= s.cmd.size() && s.cmd[pos] != BANDCMD_BANDEND) {
                BandCommand c;
                memcpy(c.ab, &s.cmd[pos], 8);
                band.push_back(c);
                pos += 8;
            }
            pos += 8;
            s.bands.push_back(band);
        }
        return s;
    }

    // ---- the reference -------------------------------------------------------------------------------------
    // The sheet pixel of a logical pixel.
    void ToSheet(LONG x, LONG y, LONG *px, LONG *py) const
    {
        if (pdev->rotateFlag) {
            *px = pdev->pageOriginX - y;
            *py = pdev->pageOriginY + x;
        } else {
            *px = pdev->pageOriginX + x;
            *py = pdev->pageOriginY + y;
        }
    }
    // The glyphs' ink inside a logical rectangle, on the sheet.
    Pixels Reference(const std::vector<EngineGlyph> &glyphs, RECTL clip = {-100000, -100000, 100000, 100000}) const
    {
        Pixels p;
        for (const EngineGlyph &g : glyphs)
            for (LONG j = 0; j < g.cy; j++)
                for (LONG i = 0; i < g.cx; i++) {
                    LONG x = g.x + i, y = g.y + j;
                    if (!g.Bit(i, j) || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
                        continue;
                    LONG sx, sy;
                    ToSheet(x, y, &sx, &sy);
                    p.Set(sx, sy);
                }
        return p;
    }
};

inline Bytes CmdBytes(const BandCommand &c) { return Bytes(c.ab, c.ab + 8); }
