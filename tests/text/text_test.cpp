// DrvTextOut: GlyphRecords of the font file, glyph commands in every band a
// glyph touches, glyph image records for clipped and large glyphs, fixed
// pitch, font numbers, strings in every form, failures.
#include <algorithm>
#include <set>

#include "text_fixture.h"

namespace {

// The engine's glyph bits turned a quarter turn clockwise: rows of the
// result are the source's columns, left column first; its columns run up
// the source's rows.
Bytes Turned(const EngineGlyph &g)
{
    size_t cbRow = (size_t)(g.cy + 7) / 8;
    Bytes out(cbRow * g.cx, 0);
    for (LONG r = 0; r < g.cx; r++)
        for (LONG c = 0; c < g.cy; c++)
            if (g.Bit(r, g.cy - 1 - c))
                out[r * cbRow + c / 8] |= (BYTE)(0x80 >> (c & 7));
    return out;
}

const ULONG kSolid = 0x00112233; // red 0x11, green 0x22, blue 0x33 as the engine hands it (blue low)

} // namespace

TEST_F(TextTest, GlyphRecordsAndPlacements)
{
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        Pub()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Geometry();
        Begin();
        HFONT h = Font(40);
        FONTOBJ *pfo = FontObj(h);
        STROBJ *s = Str(h, 100, 150, u"AgA");
        std::vector<EngineGlyph> glyphs = Glyphs(s, pfo);
        ASSERT_TRUE(Text(s, pfo, nullptr, kSolid));
        Sheet sheet = Finish();

        ASSERT_GE(sheet.fnt.size(), (size_t)PAGEFILE_TITLE_SIZE);
        EXPECT_EQ(Bytes(sheet.fnt.begin(), sheet.fnt.begin() + PAGEFILE_TITLE_SIZE),
                  Bytes(PAGEFILE_TITLE_FNT, &PAGEFILE_TITLE_FNT[PAGEFILE_TITLE_SIZE]));
        std::map<DWORD, GlyphRec> recs = sheet.Records();
        ASSERT_EQ(recs.size(), 2u); // "A" once
        auto it = recs.begin();
        const EngineGlyph *src[2] = {&glyphs[0], &glyphs[1]};
        const WORD codes[2] = {u'A', u'g'};
        for (int k = 0; k < 2; k++, ++it) {
            const GlyphRec &r = it->second;
            const EngineGlyph &g = *src[k];
            EXPECT_EQ(r.font, 1);
            EXPECT_EQ(r.code, codes[k]);
            EXPECT_EQ(r.reserved, Bytes(5, 0));
            LONG W = landscape ? g.cy : g.cx, H = landscape ? g.cx : g.cy;
            EXPECT_EQ(r.width, W);
            EXPECT_EQ(r.width2, W);
            EXPECT_EQ(r.rows, H);
            EXPECT_EQ(r.size, (DWORD)((W + 7) / 8 * H));
            EXPECT_EQ(r.bits, landscape ? Turned(g) : g.bits);
        }
        EXPECT_EQ(recs.begin()->first, (DWORD)PAGEFILE_TITLE_SIZE);

        // Three placements, each right behind the text colour command, and
        // together the glyphs' ink where the logical page puts it.
        std::vector<Cmd> placed = sheet.All(BANDCMD_GLYPH);
        ASSERT_EQ(placed.size(), 3u);
        for (size_t i = 0; i < placed.size(); i++) {
            EXPECT_EQ(placed[i].code(), 0x80);
            EXPECT_TRUE(recs.count(placed[i].glyphOffset()));
            LONG x, y;
            ToSheet(glyphs[i].x, landscape ? glyphs[i].y + glyphs[i].cy - 1 : glyphs[i].y, &x, &y);
            EXPECT_EQ(placed[i].c.glyph.wX, x);
            EXPECT_EQ(placed[i].c.glyph.wY, y);
        }
        EXPECT_EQ(placed[0].glyphOffset(), placed[2].glyphOffset());
        BandCommand prev;
        ASSERT_TRUE(sheet.Before(placed[0], &prev));
        EXPECT_EQ(CmdBytes(prev), (Bytes{0x11, 0xE2, 0x00, 0x01, 0x11, 0x22, 0x33, 0x00}));
        std::string where;
        Pixels ref = Reference(glyphs), got = sheet.Drawn();
        EXPECT_GT(ref.Count(), 100u);
        EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
        EXPECT_EQ(got.Missing(ref, &where), 0u) << where;
        EXPECT_TRUE(sheet.bbt.size() == PAGEFILE_TITLE_SIZE); // no images
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->jobFlags = 0;
    }
}

TEST_F(TextTest, GlyphsAcrossBandsAndSheets)
{
    Begin();
    HFONT h = Font(60);
    FONTOBJ *pfo = FontObj(h);
    // Baselines so that the glyphs straddle the border of bands 0 and 1.
    STROBJ *s1 = Str(h, 100, 270, u"HIH");
    STROBJ *s2 = Str(h, 600, 1000, u"IH");
    std::vector<EngineGlyph> g1 = Glyphs(s1, pfo), g2 = Glyphs(s2, pfo);
    ASSERT_LT(g1[0].y, 256);
    ASSERT_GT(g1[0].y + g1[0].cy, 256);
    ASSERT_TRUE(Text(s1, pfo));
    ASSERT_TRUE(Text(s2, pfo));
    Sheet sheet = Finish();
    std::map<DWORD, GlyphRec> recs = sheet.Records();
    EXPECT_EQ(recs.size(), 2u); // H and I, once on the sheet
    std::vector<Cmd> placed = sheet.All(BANDCMD_GLYPH);
    // The first string's glyphs in bands 0 and 1 with the same command; the
    // second string's in band 3 only.
    ASSERT_EQ(placed.size(), 3u * 2 + 2);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(placed[i].band, 0);
        EXPECT_EQ(placed[3 + i].band, 1);
        EXPECT_EQ(CmdBytes(placed[i].c), CmdBytes(placed[3 + i].c));
    }
    EXPECT_EQ(placed[6].band, 3);
    // Each band starts its glyphs with its own colour command.
    for (int band : {0, 1, 3}) {
        ASSERT_FALSE(sheet.bands[band].empty());
        EXPECT_EQ(sheet.bands[band][0].ab[0], BANDCMD_COLOR);
    }
    // Render weights: a colour command (200 + 0) and a glyph command
    // (200 + 2 units) per placement, units = rows in the band x 32-pixel
    // words the glyph touches.
    size_t entry = PAGEFILE_TITLE_SIZE + 2;
    unsigned long weight0 = U32At(sheet.cmd, entry + 8);
    unsigned long expect0 = 200;
    for (size_t i = 0; i < 3; i++) {
        GlyphRec r = recs[placed[i].glyphOffset()];
        unsigned w = ((placed[i].c.glyph.wX + r.width) >> 5) - (placed[i].c.glyph.wX >> 5) + 1;
        expect0 += 200 + 2 * (256 - placed[i].c.glyph.wY) * w;
    }
    EXPECT_EQ(weight0, expect0);
    std::vector<EngineGlyph> all = g1;
    all.insert(all.end(), g2.begin(), g2.end());
    std::string where;
    Pixels ref = Reference(all), got = sheet.Drawn();
    EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
    EXPECT_EQ(got.Missing(ref, &where), 0u) << where;

    // A new sheet stores its glyphs again, under the same font number.
    NextPage();
    ASSERT_TRUE(Text(s2, pfo));
    Sheet next = Finish();
    std::map<DWORD, GlyphRec> recs2 = next.Records();
    ASSERT_EQ(recs2.size(), 2u);
    EXPECT_EQ(recs2.begin()->first, (DWORD)PAGEFILE_TITLE_SIZE);
    EXPECT_EQ(recs2.begin()->second.font, 1);
}

TEST_F(TextTest, GlyphOffsetsBeyond16MB)
{
    // The command carries bits 24-30 of the offset in its first byte.
    Begin();
    Text_PutGlyphCmd(pdev, 10, 20, 0x01000000, 0, 5, 1);
    Text_PutGlyphCmd(pdev, 10, 20, 0x7F123456, 0, 5, 1);
    Sheet sheet = Finish();
    std::vector<Cmd> placed = sheet.All(BANDCMD_GLYPH);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(CmdBytes(placed[0].c), (Bytes{0x81, 0x00, 0x00, 0x00, 20, 0, 10, 0}));
    EXPECT_EQ(CmdBytes(placed[1].c), (Bytes{0xFF, 0x56, 0x34, 0x12, 20, 0, 10, 0}));
}

TEST_F(TextTest, FixedPitchRunsAreDrawn)
{
    Begin();
    HFONT h = Font(36, true);
    FONTOBJ *pfo = FontObj(h);
    struct Case {
        const char *name;
        ULONG batch;
        bool clip;
        bool onlyFirst; // positions after the first not given
    } cases[] = {{"whole", 0, false, false}, {"clip around", 0, true, false}, {"batches", 2, false, false},
                 {"first position only", 0, false, true}, {"first only, batches", 3, true, true}};
    LONG y = 100;
    std::vector<EngineGlyph> all;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        STROBJ *s = Str(h, 200, y, u"Mono iii", c.batch);
        ASSERT_NE(s->ulCharInc, 0u);
        std::vector<EngineGlyph> g = Glyphs(s, pfo);
        all.insert(all.end(), g.begin(), g.end());
        if (c.onlyFirst) {
            if (s->pgp)
                for (ULONG i = 1; i < s->cGlyphs; i++)
                    s->pgp[i].ptl = POINTL{0, 0};
            else {
                // Spoil the positions the enumeration hands out.
                STROBJ_vEnumStart(s);
                ULONG n = 0;
                GLYPHPOS *p = nullptr;
                BOOL more;
                bool first = true;
                do {
                    more = STROBJ_bEnum(s, &n, &p);
                    for (ULONG i = first ? 1 : 0; i < n; i++)
                        p[i].ptl = POINTL{5, 5};
                    first = false;
                } while (more);
            }
        }
        CLIPOBJ *pco = c.clip ? RectClip(0, 0, 4000, 4000) : nullptr;
        ASSERT_TRUE(Text(s, pfo, pco));
        y += 80;
    }
    Sheet sheet = Finish();
    std::string where;
    Pixels ref = Reference(all), got = sheet.Drawn();
    EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
    EXPECT_EQ(got.Missing(ref, &where), 0u) << where;
    // Every glyph of every run placed (the space too), some in two bands.
    std::set<Bytes> distinct;
    for (const Cmd &c : sheet.All(BANDCMD_GLYPH))
        distinct.insert(CmdBytes(c.c));
    EXPECT_EQ(distinct.size(), 8u * 5);
}

TEST_F(TextTest, ClippedRunsKeepEveryVisibleGlyph)
{
    struct Case {
        const char *name;
        bool landscape;
        bool reversed; // the run advances to the left
        RECTL clip;
    } cases[] = {
        {"left to right", false, false, {130, 60, 330, 400}},
        {"right to left", false, true, {130, 60, 330, 400}},
        {"rotated", true, false, {130, 60, 330, 400}},
        {"rotated, right to left", true, true, {130, 60, 330, 400}},
        {"top and bottom cut", false, false, {0, 110, 4000, 140}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pub()->dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Geometry();
        Begin();
        HFONT h = Font(48);
        FONTOBJ *pfo = FontObj(h);
        STROBJ *s = Str(h, 100, 150, u"HOMEWORK");
        if (c.reversed) {
            // The same glyphs laid out from right to left: glyph 0 rightmost.
            std::vector<POINTL> pos;
            for (ULONG i = 0; i < s->cGlyphs; i++)
                pos.push_back(s->pgp[i].ptl);
            std::vector<HGLYPH> hg;
            for (ULONG i = 0; i < s->cGlyphs; i++)
                hg.push_back(s->pgp[s->cGlyphs - 1 - i].hg);
            std::reverse(s->pwszOrg, s->pwszOrg + s->cGlyphs);
            for (ULONG i = 0; i < s->cGlyphs; i++) {
                s->pgp[i].hg = hg[i];
                s->pgp[i].ptl = pos[s->cGlyphs - 1 - i];
            }
            s->flAccel |= SO_REVERSED;
        }
        std::vector<EngineGlyph> glyphs = Glyphs(s, pfo);
        CLIPOBJ *pco = RectClip(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        ASSERT_TRUE(Text(s, pfo, pco));
        Sheet sheet = Finish();
        RECTL vis = {std::max(c.clip.left, s->rclBkGround.left), std::max(c.clip.top, s->rclBkGround.top),
                     std::min(c.clip.right, s->rclBkGround.right), std::min(c.clip.bottom, s->rclBkGround.bottom)};
        std::string where;
        Pixels ref = Reference(glyphs, vis), got = sheet.Drawn();
        EXPECT_GT(ref.Count(), 200u);
        EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
        EXPECT_EQ(got.Missing(ref, &where), 0u) << where;
        if (c.clip.left == 130) {
            // Whole glyphs inside go as glyph commands, cut ones as images.
            EXPECT_GE(sheet.All(BANDCMD_GLYPH).size(), 2u);
            EXPECT_GE(sheet.All(BANDCMD_IMAGE).size(), 1u);
        }
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->jobFlags = 0;
    }
}

TEST_F(TextTest, GlyphImageRecords)
{
    // A glyph cut by the left clip edge 3 pixels in: rows from its fourth
    // column, at x = the clip's left edge.
    Begin();
    HFONT h = Font(40);
    FONTOBJ *pfo = FontObj(h);
    STROBJ *s = Str(h, 100, 300, u"H");
    std::vector<EngineGlyph> g = Glyphs(s, pfo);
    LONG L = g[0].x + 3;
    ASSERT_TRUE(Text(s, pfo, RectClip(L, 0, 1000, 1000)));
    Sheet sheet = Finish();
    std::vector<Cmd> images = sheet.All(BANDCMD_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].c.image.bImageType, BITBLT_TYPE_MONO);
    EXPECT_EQ(images[0].c.image.wX, g[0].x);
    BandCommand prev;
    ASSERT_TRUE(sheet.Before(images[0], &prev));
    EXPECT_EQ(CmdBytes(prev), (Bytes{0x11, 0xE2, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
    BitBltRecord hdr;
    Bytes rows;
    ASSERT_TRUE(sheet.Image(images[0].c.image.dwOffset, &hdr, &rows));
    LONG w = g[0].cx - 3;
    EXPECT_EQ(hdr.wX, L);
    EXPECT_EQ(hdr.wY, g[0].y % 256);
    EXPECT_EQ(hdr.wWidth, w);
    EXPECT_EQ(hdr.wHeight, g[0].cy);
    EXPECT_EQ(hdr.wColumns, w);
    EXPECT_EQ(hdr.wRows, g[0].cy);
    EXPECT_EQ(hdr.dwColor0, 0xFF000000u);
    EXPECT_EQ(hdr.dwColor1, 0x00FFFFFFu);
    EXPECT_EQ(hdr.fXStep, 1.0f);
    EXPECT_EQ(hdr.fYStep, 1.0f);
    EXPECT_EQ(hdr.fXStart, 0.0f);
    EXPECT_EQ(hdr.fYStart, 0.0f);
    EXPECT_EQ(hdr.wColorClass, 2);
    EXPECT_EQ(hdr.wColorFlag, 1);
    size_t cbRow = (size_t)((w + 15) / 16) * 2;
    EXPECT_EQ(hdr.dwSize, 44 + cbRow * g[0].cy);
    for (LONG j = 0; j < g[0].cy; j++)
        for (LONG i = 0; i < (LONG)cbRow * 8; i++)
            ASSERT_EQ((rows[j * cbRow + i / 8] >> (7 - i % 8)) & 1, i < w && g[0].Bit(i + 3, j)) << i << "," << j;
    // Black glyph images keep the sheet grey.
    EXPECT_EQ(sheet.info.wPageColor, 3);
}

TEST_F(TextTest, SpacesOfClippedRuns)
{
    // A wholly visible run stores its spaces like any glyph; a clipped run
    // leaves characters 0x0020 and 0x8140 out.
    Begin();
    HFONT h = Font(30);
    FONTOBJ *pfo = FontObj(h);
    STROBJ *whole = Str(h, 100, 100, u"A B\u8140");
    STROBJ *cut = Str(h, 100, 300, u"A B\u8140");
    ASSERT_TRUE(Text(whole, pfo));
    ASSERT_TRUE(Text(cut, pfo, RectClip(0, 0, 4000, 295)));
    Sheet sheet = Finish();
    std::map<DWORD, GlyphRec> recs = sheet.Records();
    std::vector<WORD> codes;
    for (auto &r : recs)
        codes.push_back(r.second.code);
    EXPECT_EQ(codes, (std::vector<WORD>{u'A', u' ', u'B', 0x8140}));
    // The clipped run: A and B cut at the bottom, as images; nothing for the spaces.
    EXPECT_EQ(sheet.All(BANDCMD_GLYPH).size(), 4u);
    EXPECT_EQ(sheet.All(BANDCMD_IMAGE).size(), 2u);
}

TEST_F(TextTest, EveryFontOfASheetHasItsOwnNumber)
{
    Begin();
    HFONT h = Font(30);
    FONTOBJ *pfo = FontObj(h);
    // Another font whose iUniq has the same low 8 (and 16) bits... as far as
    // the sheet can tell: the same producer, iUniq + 256 and + 65536.
    FONTOBJ twin = *pfo, far = *pfo;
    twin.iUniq = pfo->iUniq + 256;
    far.iUniq = pfo->iUniq + 65536;
    STROBJ *s = Str(h, 100, 100, u"AA");
    ASSERT_TRUE(Text(s, pfo));
    ASSERT_TRUE(Text(s, &twin));
    ASSERT_TRUE(Text(s, &far));
    ASSERT_TRUE(Text(s, pfo));
    // The same font drawn by glyph handles (no characters) is told apart too.
    STROBJ *byIndex = Str(h, 100, 200, u"A");
    byIndex->pwszOrg = nullptr;
    ASSERT_TRUE(Text(byIndex, pfo));
    Sheet sheet = Finish();
    std::map<DWORD, GlyphRec> recs = sheet.Records();
    ASSERT_EQ(recs.size(), 4u);
    std::vector<std::pair<int, int>> keys;
    for (auto &r : recs)
        keys.push_back({r.second.font, r.second.code});
    HGLYPH hgA = s->pgp[0].hg;
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{1, u'A'}, {2, u'A'}, {3, u'A'}, {4, (int)(hgA & 0xFFFF)}}));
    EXPECT_EQ(sheet.All(BANDCMD_GLYPH).size(), 9u);
}

TEST_F(TextTest, FontsBeyondTheNumbersAreStoredEveryTime)
{
    Begin();
    HFONT h = Font(20);
    FONTOBJ *pfo = FontObj(h);
    std::vector<FONTOBJ> many(TEXT_FONT_NUMBERS + 1, *pfo);
    STROBJ *s = Str(h, 100, 100, u"ii");
    for (size_t k = 0; k < many.size(); k++) {
        many[k].iUniq = pfo->iUniq + 256 * (ULONG)k;
        ASSERT_TRUE(Text(s, &many[k]));
    }
    Sheet sheet = Finish();
    std::map<DWORD, GlyphRec> recs = sheet.Records();
    // 127 fonts store "i" once; the 128th stores it at each placement under number 0.
    ASSERT_EQ(recs.size(), (size_t)TEXT_FONT_NUMBERS + 2);
    int n = 1;
    for (auto &r : recs) {
        EXPECT_EQ(r.second.font, n <= TEXT_FONT_NUMBERS ? n : 0);
        n++;
    }
}

TEST_F(TextTest, StringsInEveryForm)
{
    // Whole glyph array, batches of 1 and 3, and no characters: the same
    // placements; the codes come from the glyph handles without characters.
    HFONT h = 0;
    FONTOBJ *pfo = nullptr;
    std::vector<Bytes> firstSheet;
    Begin();
    h = Font(32);
    pfo = FontObj(h);
    struct Case {
        ULONG batch;
        bool chars;
    } cases[] = {{0, true}, {1, true}, {3, true}, {0, false}, {2, false}};
    std::vector<std::vector<Bytes>> placements;
    std::vector<std::vector<WORD>> codes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        STROBJ *s = Str(h, 120, 400, u"Text run", c.batch);
        if (!c.chars)
            s->pwszOrg = nullptr;
        ASSERT_TRUE(Text(s, pfo, RectClip(0, 0, 4000, 4000)));
        Sheet sheet = Finish();
        std::vector<Bytes> p;
        for (const Cmd &cmd : sheet.All(BANDCMD_GLYPH))
            p.push_back(Bytes(cmd.c.ab + 4, cmd.c.ab + 8));
        placements.push_back(p);
        std::vector<WORD> cs;
        for (const Cmd &cmd : sheet.All(BANDCMD_GLYPH)) {
            GlyphRec r;
            ASSERT_TRUE(sheet.Record(cmd.glyphOffset(), &r));
            cs.push_back(r.code);
        }
        codes.push_back(cs);
        NextPage();
    }
    for (size_t i = 1; i < placements.size(); i++)
        EXPECT_EQ(placements[i], placements[0]) << i;
    EXPECT_EQ(codes[0], (std::vector<WORD>{u'T', u'e', u'x', u't', u' ', u'r', u'u', u'n'}));
    EXPECT_EQ(codes[1], codes[0]);
    EXPECT_EQ(codes[2], codes[0]);
    STROBJ *s = Str(h, 0, 0, u"Text run");
    std::vector<WORD> handles;
    for (ULONG i = 0; i < s->cGlyphs; i++)
        handles.push_back((WORD)s->pgp[i].hg);
    EXPECT_EQ(codes[3], handles);
    EXPECT_EQ(codes[4], handles);
}

TEST_F(TextTest, MissingObjectsAndAbortedJobs)
{
    Begin();
    HFONT h = Font(20);
    FONTOBJ *pfo = FontObj(h);
    STROBJ *s = Str(h, 100, 100, u"x");
    BRUSHOBJ fore = {};
    POINTL org = {0, 0};
    SetLastError(0);
    EXPECT_FALSE(DrvTextOut(nullptr, s, pfo, nullptr, nullptr, nullptr, &fore, nullptr, &org, R2_COPYPEN));
    EXPECT_FALSE(DrvTextOut(&surf, nullptr, pfo, nullptr, nullptr, nullptr, &fore, nullptr, &org, R2_COPYPEN));
    EXPECT_FALSE(DrvTextOut(&surf, s, nullptr, nullptr, nullptr, nullptr, &fore, nullptr, &org, R2_COPYPEN));
    EXPECT_EQ(GetLastError(), 0u);
    SURFOBJ other = surf;
    PDEV *bad = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
    other.dhpdev = reinterpret_cast<DHPDEV>(bad);
    EXPECT_FALSE(DrvTextOut(&other, s, pfo, nullptr, nullptr, nullptr, &fore, nullptr, &org, R2_COPYPEN));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    LocalFree(bad);
    // An empty string and a clip that hides everything draw nothing.
    STROBJ *empty = Str(h, 100, 100, u"");
    EXPECT_TRUE(Text(empty, pfo));
    EXPECT_TRUE(Text(s, pfo, RectClip(500, 500, 400, 600)));
    // An aborted job takes the call without drawing.
    pdev->jobFlags |= JOBFLAG_ABORTED;
    EXPECT_TRUE(Text(s, pfo));
    pdev->jobFlags &= ~JOBFLAG_ABORTED;
    Sheet sheet = Finish();
    EXPECT_EQ(sheet.fnt.size(), (size_t)PAGEFILE_TITLE_SIZE);
    EXPECT_TRUE(sheet.All(BANDCMD_GLYPH).empty());
}

TEST_F(TextTest, TextColours)
{
    Begin();
    HFONT h = Font(20);
    FONTOBJ *pfo = FontObj(h);
    struct Case {
        ULONG solid;
        DWORD colour;
    } cases[] = {{0x00FF0000, 0x000000FF}, {0xFFFFFFFF, 0}, {0x000000FF, 0x00FF0000}};
    LONG y = 100;
    for (const Case &c : cases) {
        ASSERT_TRUE(Text(Str(h, 100, y, u"c"), pfo, nullptr, c.solid));
        y += 300;
    }
    Sheet sheet = Finish();
    std::vector<Cmd> placed = sheet.All(BANDCMD_GLYPH);
    ASSERT_EQ(placed.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        BandCommand prev;
        ASSERT_TRUE(sheet.Before(placed[i], &prev));
        EXPECT_EQ(prev.color.dwColor, cases[i].colour);
        EXPECT_EQ(prev.color.bRop3, 0xE2);
    }
}

TEST_F(TextTest, LargeGlyphs)
{
    // A 1281 x 1281 glyph: images when wholly visible, a GlyphRecord when a
    // clipped run holds it wholly inside the clip.
    Begin();
    // The full block of an em of 1078 pixels, 823 average widths wide.
    HFONT hf = CreateFontW(-1078, 823, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH,
                           u"Arial");
    fonts.push_back(hf);
    FONTOBJ *pfo = FontObj(hf);
    STROBJ *s = Str(hf, 100, 1400, u"\u2588");
    std::vector<EngineGlyph> g = Glyphs(s, pfo);
    ASSERT_EQ(g[0].cx, 1281);
    ASSERT_EQ(g[0].cy, 1281);
    ASSERT_TRUE(Text(s, pfo));
    Sheet sheet = Finish();
    EXPECT_EQ(sheet.fnt.size(), (size_t)PAGEFILE_TITLE_SIZE);
    EXPECT_TRUE(sheet.All(BANDCMD_GLYPH).empty());
    std::string where;
    Pixels ref = Reference(g), got = sheet.Drawn();
    EXPECT_EQ(ref.Count(), 1281u * 1281u);
    EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
    EXPECT_EQ(got.Missing(ref, &where), 0u) << where;

    // A clipped run that holds the glyph wholly inside its clip: the
    // background box (taller than the font's, as an engine may give it)
    // reaches further right than the clip.
    NextPage();
    RECTL box = {g[0].x - 2, g[0].y - 2, g[0].x + g[0].cx + 20, g[0].y + g[0].cy + 2};
    s->rclBkGround = box;
    ASSERT_TRUE(Text(s, pfo, RectClip(box.left, box.top, box.right - 10, box.bottom)));
    Sheet clipped = Finish();
    std::map<DWORD, GlyphRec> recs = clipped.Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs.begin()->second.size, 161u * 1281u);
    EXPECT_EQ(clipped.All(BANDCMD_IMAGE).size(), 0u);
    Pixels got2 = clipped.Drawn();
    EXPECT_EQ(ref.Missing(got2, &where), 0u) << where;
}

TEST_F(TextTest, GlyphsOffTheSheetEdge)
{
    // A run from the page's left edge whose glyphs reach left of it: no
    // command carries a wrapped coordinate; what lies on the page is drawn.
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        Pub()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Geometry();
        Begin();
        HFONT h = Font(40);
        FONTOBJ *pfo = FontObj(h);
        STROBJ *s = Str(h, -12, 20, u"WAVE");
        std::vector<EngineGlyph> g = Glyphs(s, pfo);
        ASSERT_TRUE(Text(s, pfo));
        Sheet sheet = Finish();
        for (const Cmd &c : sheet.All(BANDCMD_GLYPH)) {
            EXPECT_LT(c.c.glyph.wX, 20000);
            EXPECT_LT(c.c.glyph.wY, 20000);
        }
        RECTL cell;
        Page_GetCellRect(pdev, &cell);
        std::string where;
        // What lies beyond the sheet's right edge the renderers leave out.
        Pixels ref = Reference(g, cell), got = sheet.Drawn().Within(pdev->sheetPaper.cxPrintable);
        EXPECT_GT(ref.Count(), 100u);
        EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
        EXPECT_EQ(got.Missing(ref, &where), 0u) << where;
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->jobFlags = 0;
    }
}

TEST_F(TextTest, LostGlyphsAreReported)
{
    Pub()->dmOrientation = DMORIENT_LANDSCAPE;
    Geometry();
    Begin();
    HFONT h = Font(30);
    FONTOBJ *pfo = FontObj(h);
    STROBJ *s = Str(h, 100, 100, u"AB");
    // No memory for the turned copy of the first glyph: it is lost, the
    // second is drawn, and the call says so.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(Text(s, pfo));
    EmuClearFaults();
    // A glyph the engine has no bitmap for.
    FONTOBJ broken = *pfo;
    broken.pvProducer = &broken;
    EXPECT_FALSE(Text(Str(h, 100, 300, u"C"), &broken));
    // A clipped glyph whose turned copy cannot be made.
    STROBJ *cut = Str(h, 100, 500, u"D");
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(Text(cut, pfo, RectClip(0, 0, 4000, 495)));
    EmuClearFaults();
    Sheet sheet = Finish();
    std::map<DWORD, GlyphRec> recs = sheet.Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs.begin()->second.code, u'B');
    EXPECT_EQ(sheet.All(BANDCMD_GLYPH).size(), 1u);
    EXPECT_TRUE(sheet.All(BANDCMD_IMAGE).empty());
}

TEST_F(TextTest, RotateAndExtract)
{
    // 10 x 20 glyph bits (width x height) turn into 20 x 10, 3 bytes a row.
    const ULONG cx = 10, cy = 20;
    Bytes src((size_t)2 * cy);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = (BYTE)(i * 37 + 11) & (i % 2 ? 0xC0 : 0xFF);
    Bytes dst(3 * cx, 0xAA);
    EXPECT_EQ(Text_RotateGlyph90(src.data(), cy, 2, dst.data(), cy, cx, 3), 30u);
    for (ULONG r = 0; r < cx; r++)
        for (ULONG c = 0; c < 24; c++) {
            bool want = c < cy && (src[(cy - 1 - c) * 2 + r / 8] & (0x80 >> (r % 8)));
            EXPECT_EQ((dst[r * 3 + c / 8] >> (7 - c % 8)) & 1, want ? 1 : 0) << r << "," << c;
        }
    // Rows 3.. and columns 5..17 of a 20-column bitmap into 16-bit rows.
    Bytes bm(3 * 8);
    for (size_t i = 0; i < bm.size(); i++)
        bm[i] = (BYTE)(i * 53 + 7);
    Bytes out(2 * 4, 0xEE);
    EXPECT_EQ(Text_ExtractRows(bm.data(), out.data(), 5, 3, 13, 4, 20), 8u);
    for (ULONG j = 0; j < 4; j++)
        for (ULONG i = 0; i < 16; i++) {
            ULONG sx = 5 + i;
            bool want = i < 13 && (bm[(3 + j) * 3 + sx / 8] & (0x80 >> (sx % 8)));
            EXPECT_EQ((out[j * 2 + i / 8] >> (7 - i % 8)) & 1, want ? 1 : 0) << i << "," << j;
        }
}

TEST_F(TextTest, LogicalPagesOfASheetShareItsGlyphs)
{
    // 4-up: one record for the four pages; 2-up: pages turned on the sheet.
    for (int nup : {4, 2}) {
        SCOPED_TRACE(nup);
        Priv()->pagesPerSheet = (WORD)nup;
        Geometry();
        Begin();
        HFONT h = Font(36);
        FONTOBJ *pfo = FontObj(h);
        Pixels ref;
        for (int page = 0; page < nup; page++) {
            if (page > 0)
                NextPage();
            STROBJ *s = Str(h, 150, 120, u"Ab");
            std::vector<EngineGlyph> g = Glyphs(s, pfo);
            RECTL cell;
            Page_GetCellRect(pdev, &cell);
            ref.Add(Reference(g, cell));
            ASSERT_TRUE(Text(s, pfo, RectClip(0, 0, 3000, 3000)));
        }
        Sheet sheet = Finish();
        EXPECT_EQ(sheet.Records().size(), 2u);
        std::string where;
        Pixels got = sheet.Drawn();
        EXPECT_GT(ref.Count(), 200u);
        EXPECT_EQ(ref.Missing(got, &where), 0u) << where;
        EXPECT_EQ(got.Missing(ref, &where), 0u) << where;
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->jobFlags = 0;
        pdev->logicalPageCount = 0;
    }
}
