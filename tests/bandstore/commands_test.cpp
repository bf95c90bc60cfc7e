// The command file of a sheet: band table, command blocks, band ends and the
// end mark, and the rules by which commands are recorded, dropped or marked.
#include "band_fixture.h"

namespace {

std::vector<BYTE> Title(const char *pszTitle) { return BytesOf(pszTitle, PAGEFILE_TITLE_SIZE); }

std::vector<BYTE> EmptyCommandFile(int bands, int entries)
{
    std::vector<BYTE> v = Title(PAGEFILE_TITLE_CMD);
    v.push_back(0x20);
    v.push_back((BYTE)entries);
    v.resize(v.size() + 12 * entries, 0);
    for (int i = 0; i < bands; i++) {
        const BYTE end[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0};
        v.insert(v.end(), end, end + 8);
    }
    v.insert(v.end(), {'W', 'S', 'M', 'F'});
    return v;
}

// The commands of band i, band end excluded, from a command file whose
// bands have the given command counts.
std::vector<std::vector<BYTE>> SplitBands(const std::vector<BYTE> &cmd, size_t entries, size_t bands)
{
    std::vector<std::vector<BYTE>> out;
    size_t pos = PAGEFILE_TITLE_SIZE + 2 + 12 * entries;
    for (size_t b = 0; b < bands && pos + 8 <= cmd.size(); b++) {
        std::vector<BYTE> band;
        while (pos + 8 <= cmd.size() && cmd[pos] != BANDCMD_BANDEND) {
            band.insert(band.end(), cmd.begin() + pos, cmd.begin() + pos + 8);
            pos += 8;
        }
        pos += 8;
        out.push_back(band);
    }
    return out;
}

TEST_F(BandStoreTest, EmptySheetsForEachGeometry)
{
    const struct {
        const char *name;
        int paper, dpi, renderMode, bands, entries;
    } cases[] = {
        {"Letter 600", DMPAPER_LETTER, 600, 0, 25, 25},
        {"Letter 1200", DMPAPER_LETTER, 1200, 0, 99, 99},
        {"A4 600 host 1-bit", DMPAPER_A4, 600, 2, 27, 27},
        {"Legal 1200 host 2-bit", DMPAPER_LEGAL, 1200, 1, 127, 254},
        {"Envelope 600, render mode 3", DMPAPER_ENV_10, 600, 3, 22, 22},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pub()->dmPaperSize = (SHORT)c.paper;
        Priv()->renderMode = (WORD)c.renderMode;
        SetDpi(c.dpi);
        Open();
        Start();
        Sheet s = Finish();
        EXPECT_EQ(s.written, DLCMF_OK);
        EXPECT_EQ(s.cmd, EmptyCommandFile(c.bands, c.entries));
        EXPECT_EQ(s.obj, Title(PAGEFILE_TITLE_OBJ));
        EXPECT_EQ(s.bbt, Title(PAGEFILE_TITLE_BBT));
        EXPECT_EQ(s.gra, Title(PAGEFILE_TITLE_GRA));
        EXPECT_EQ(s.fnt, Title(PAGEFILE_TITLE_FNT));
        EXPECT_EQ(s.info.wRenderMode, c.renderMode == 3 ? 0 : c.renderMode);
        Drop(s);
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 1);
    }
}

TEST_F(BandStoreTest, TheHundredTwentyNinthCommandStartsASecondBlock)
{
    Open();
    Start();
    BandCommand black = ColorCmd(0);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 3, &black, 8, 0));
    for (int i = 0; i < 128; i++) {
        BandCommand r = RectCmd((BYTE)i, 0, (WORD)i, 10);
        ASSERT_TRUE(DLCMF_PutCmd(pdev, 3, &r, 8, 1));
    }
    ASSERT_NE(pdev->bandStore->lpBands[3].lpChainHead, pdev->bandStore->lpBands[3].lpChainTail);
    Sheet s = Finish();
    auto bands = SplitBands(s.cmd, 25, 25);
    ASSERT_EQ(bands.size(), 25u);
    ASSERT_EQ(bands[3].size(), 129u * 8);
    EXPECT_EQ(std::vector<BYTE>(bands[3].begin(), bands[3].begin() + 8), CmdBytes(black));
    for (int i = 0; i < 128; i++)
        EXPECT_EQ(std::vector<BYTE>(bands[3].begin() + 8 * (i + 1), bands[3].begin() + 8 * (i + 2)),
                  CmdBytes(RectCmd((BYTE)i, 0, (WORD)i, 10)));
    // Table entry and band end count both blocks.
    size_t entry = PAGEFILE_TITLE_SIZE + 2 + 12 * 3;
    EXPECT_EQ(U32At(s.cmd, entry), 129u);
    EXPECT_EQ(U32At(s.cmd, entry + 4), 129u * 8);
    EXPECT_EQ(U32At(s.cmd, entry + 8), 200u + 128 * 401);
    size_t end = BandsStart(25) + 3 * 8 + 129 * 8;
    EXPECT_EQ(s.cmd[end], 0x7F);
    EXPECT_EQ(U16At(s.cmd, end + 2), 129u);
    EXPECT_EQ(U16At(s.cmd, end + 4), 129u * 8);
    EXPECT_EQ(U16At(s.cmd, end + 6), (200u + 128 * 401) & 0xFFFF);
    Drop(s);
}

TEST_F(BandStoreTest, WhiteRectanglesBeforeAnyDrawingAreDropped)
{
    Open();
    Start();
    BandCommand white = ColorCmd(0x00FFFFFF);
    BandCommand rect = RectCmd(0, 255, 0, 4928);
    for (ULONG b = 0; b < 25; b++) {
        ASSERT_TRUE(DLCMF_PutColorCmd(pdev, b, &white, 8, 0));
        ASSERT_TRUE(DLCMF_PutCmd(pdev, b, &rect, 8, 1));
    }
    // A black line, then white again: now the white rectangle is drawn.
    BandCommand black = ColorCmd(0);
    BandCommand line = RectCmd(10, 0, 0, 100);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 5, &black, 8, 0));
    ASSERT_TRUE(DLCMF_PutCmd(pdev, 5, &line, 8, 1));
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 5, &white, 8, 0));
    ASSERT_TRUE(DLCMF_PutCmd(pdev, 5, &rect, 8, 1));
    Sheet s = Finish();
    auto bands = SplitBands(s.cmd, 25, 25);
    ASSERT_EQ(bands.size(), 25u);
    for (int b = 0; b < 25; b++) {
        SCOPED_TRACE(b);
        std::vector<BYTE> want = CmdBytes(white);
        if (b == 5)
            for (const BandCommand &c : {black, line, white, rect}) {
                auto v = CmdBytes(c);
                want.insert(want.end(), v.begin(), v.end());
            }
        EXPECT_EQ(bands[b], want);
    }
    // The dropped rectangles weigh nothing.
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 8), 200u);
    Drop(s);
}

TEST_F(BandStoreTest, EqualColourCommandsAreRecordedOncePerBand)
{
    Open();
    Start();
    BandCommand red = ColorCmd(0x000000FF);
    BandCommand red2 = red;
    BandCommand red3 = red;
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &red, 8, 0));
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &red2, 8, 0));
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 1, &red3, 8, 0));
    Sheet s = Finish();
    auto bands = SplitBands(s.cmd, 25, 25);
    EXPECT_EQ(bands[0], CmdBytes(red));
    EXPECT_EQ(bands[1], CmdBytes(red));
    EXPECT_EQ(s.info.wPageColor, PAGECOLOR_COLOR);
    Drop(s);

    // A new sheet forgets the last colours.
    Start();
    BandCommand again = ColorCmd(0x000000FF);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &again, 8, 0));
    Sheet s2 = Finish();
    EXPECT_EQ(SplitBands(s2.cmd, 25, 25)[0], CmdBytes(red));
    Drop(s2);
}

TEST_F(BandStoreTest, BlackAfterAnXorRunIsMarked)
{
    const struct {
        const char *name;
        BYTE rops[4];
        int count;
        LONG lastUnits;
        BYTE wantArg;
    } cases[] = {
        {"two XORPEN then black", {0x6A, 0x6A, 0xE2}, 3, 0, COLORARG_XORMARK},
        {"NOT then black", {0x66, 0xE2}, 2, 0, COLORARG_XORMARK},
        {"two XORPEN then black without mark", {0x6A, 0x6A, 0xE2}, 3, -1, COLORARG_OPAQUE},
        {"black alone", {0xE2}, 1, 0, COLORARG_OPAQUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Start();
        for (int i = 0; i + 1 < c.count; i++) {
            BandCommand x = ColorCmd(0x00336699, c.rops[i]);
            ASSERT_TRUE(DLCMF_PutColorCmd(pdev, (ULONG)i, &x, 8, 0));
        }
        BandCommand black = ColorCmd(0, c.rops[c.count - 1]);
        ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 10, &black, 8, c.lastUnits));
        EXPECT_EQ(black.color.bArg, c.wantArg);
        EXPECT_EQ(pdev->bandStore->lXorRunCount, c.wantArg == COLORARG_XORMARK ? c.count - 1 : 0);
        Sheet s = Finish();
        EXPECT_EQ(SplitBands(s.cmd, 25, 25)[10], CmdBytes(black));
        Drop(s);
        DLCMF_CloseJob(pdev, TRUE);
    }

    // After a marked run a black brush counts as black too; a non-black colour
    // ends the run.
    Open();
    Start();
    BandCommand x = ColorCmd(0x00336699, 0x6A);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &x, 8, 0));
    pdev->drawState.dwColor0 = 0;
    BandCommand brush = ColorCmd((BRUSHREF_PATTERN << 24) | 1);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 1, &brush, 8, 0));
    EXPECT_EQ(brush.color.bArg, COLORARG_XORMARK);
    BandCommand blue = ColorCmd(0x00FF0000);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 2, &blue, 8, 0));
    BandCommand black = ColorCmd(0);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 3, &black, 8, 0));
    EXPECT_EQ(black.color.bArg, COLORARG_OPAQUE);
    DLCMF_DropPage(pdev);
}

TEST_F(BandStoreTest, HeavyBandMarkAndWeights)
{
    // Overflowing factors saturate instead of wrapping.
    SetIni("[BANDWEIGHT]\nCOLOROP0=200\nRECTANG1=1\nBITMAPS1=4000000000\n");
    Open();
    Start();
    // Band 0: 200 + 400 + 149400 = 150000, not heavy; band 1: one more.
    const struct {
        ULONG band;
        LONG units;
        BYTE heavy;
        DWORD weight;
    } cases[] = {{0, 149400, 0, 150000}, {1, 149401, 1, 150001}};
    for (const auto &c : cases) {
        BandCommand black = ColorCmd(0);
        BandCommand r = RectCmd(0, 0, 0, 1);
        ASSERT_TRUE(DLCMF_PutColorCmd(pdev, c.band, &black, 8, 0));
        ASSERT_TRUE(DLCMF_PutCmd(pdev, c.band, &r, 8, c.units));
    }
    std::vector<BYTE> image(64, 0);
    ASSERT_EQ(DLCMF_PutBitBltData(pdev, 2, image.data(), 64, FALSE), 17u);
    ASSERT_EQ(DLCMF_PutGraphData(pdev, 3, image.data(), 10), 17u);
    ASSERT_EQ(DLCMF_PutGraphData(pdev, 3, image.data(), 6), 27u);
    Sheet s = Finish();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 12 * c.band + 8), c.weight);
    }
    size_t pos = BandsStart(25) + 16;
    EXPECT_EQ(s.cmd[pos + 1], 0);
    EXPECT_EQ(U16At(s.cmd, pos + 6), 150000u & 0xFFFF);
    pos += 24;
    EXPECT_EQ(s.cmd[pos + 1], 1);
    EXPECT_EQ(U16At(s.cmd, pos + 6), 150001u & 0xFFFF);
    // Band 2: 64 x 4000000000 / 50 does not fit 32 bits; band 3: 2 x 16.
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 24 + 8), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 24 + 4), 64u);
    EXPECT_EQ(s.cmd[BandsStart(25) + 48 + 1], 1);
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 36 + 8), 32u);
    EXPECT_EQ(U32At(s.cmd, PAGEFILE_TITLE_SIZE + 2 + 36 + 4), 16u);
    Drop(s);
}

TEST_F(BandStoreTest, RenderModeTables)
{
    const struct {
        WORD renderMode;
        int entries;
        bool twice, weights;
    } cases[] = {{0, 25, false, true}, {1, 50, true, false}, {2, 25, false, false}, {3, 25, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renderMode);
        Priv()->renderMode = c.renderMode;
        Open();
        Start();
        BandCommand black = ColorCmd(0);
        ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 1, &black, 8, 0));
        Sheet s = Finish();
        ASSERT_EQ(s.cmd[PAGEFILE_TITLE_SIZE + 1], c.entries);
        size_t e1 = PAGEFILE_TITLE_SIZE + 2 + 12 * (c.twice ? 2 : 1);
        EXPECT_EQ(U32At(s.cmd, e1), 1u);
        EXPECT_EQ(U32At(s.cmd, e1 + 4), 8u);
        EXPECT_EQ(U32At(s.cmd, e1 + 8), c.weights ? 200u : 0u);
        if (c.twice) {
            EXPECT_EQ(std::vector<BYTE>(s.cmd.begin() + e1, s.cmd.begin() + e1 + 12),
                      std::vector<BYTE>(s.cmd.begin() + e1 + 12, s.cmd.begin() + e1 + 24));
        }
        // The band ends keep the band's own weight.
        EXPECT_EQ(U16At(s.cmd, BandsStart(c.entries) + 8 + 8 + 6), 200u);
        Drop(s);
        DLCMF_CloseJob(pdev, TRUE);
    }
}

TEST_F(BandStoreTest, SideDataOffsetsAndGreySheets)
{
    Open();
    Start();
    const BYTE grey[8] = {0x40, 0x40, 0x40, 0, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(DLCMF_PutColorRopData(pdev, 0, grey, 8), 17u);
    EXPECT_EQ(DLCMF_PutColorRopData(pdev, 0, grey, 8), 25u);
    EXPECT_EQ(DLCMF_PutFontData(pdev, 7, "glyph", 5), 17u);
    BYTE header[44] = {};
    header[0x24] = 2;
    EXPECT_EQ(DLCMF_PutBitBltData(pdev, 4, header, sizeof(header), TRUE), 17u);
    BandCommand dark = ColorCmd(0x00202020);
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &dark, 8, 0));
    // Out of range, or a colour command that is not one.
    BandCommand rect = RectCmd(0, 0, 0, 1);
    EXPECT_FALSE(DLCMF_PutCmd(pdev, 25, &rect, 8, 0));
    EXPECT_EQ(DLCMF_PutGraphData(pdev, 25, grey, 8), 0u);
    EXPECT_FALSE(DLCMF_PutColorCmd(pdev, 0, &rect, 8, 0));
    Sheet s = Finish();
    EXPECT_EQ(s.info.wPageColor, PAGECOLOR_GREY);
    EXPECT_EQ(s.obj.size(), 17u + 16);
    EXPECT_EQ(std::vector<BYTE>(s.fnt.begin() + 17, s.fnt.end()), BytesOf("glyph", 5));
    Drop(s);

    const struct {
        const char *name;
        void (*put)(PDEV *);
    } colourful[] = {
        {"red colour", [](PDEV *p) { BandCommand c = ColorCmd(0xFF); DLCMF_PutColorCmd(p, 0, &c, 8, 0); }},
        {"brush record", [](PDEV *p) { const DWORD rec[2] = {0x000000FF, 0}; DLCMF_PutColorRopData(p, 0, rec, 8); }},
        {"image of class 1", [](PDEV *p) { BYTE h[44] = {}; h[0x24] = 1; DLCMF_PutBitBltData(p, 0, h, 44, TRUE); }},
        {"two-colour image", [](PDEV *p) { BYTE h[44] = {}; h[0x24] = 2; h[0x0C] = 9; DLCMF_PutBitBltData(p, 0, h, 44, TRUE); }},
    };
    for (const auto &c : colourful) {
        SCOPED_TRACE(c.name);
        Start();
        c.put(pdev);
        Sheet sc = Finish();
        EXPECT_EQ(sc.info.wPageColor, PAGECOLOR_COLOR);
        Drop(sc);
    }
    // A monochrome job's sheets are mono whatever they hold.
    Pub()->dmColor = DMCOLOR_MONOCHROME;
    Start();
    Sheet sm = Finish();
    EXPECT_EQ(sm.info.wPageColor, PAGECOLOR_MONO);
    Drop(sm);
}

TEST_F(BandStoreTest, NothingIsRecordedOutsideASheet)
{
    BandCommand rect = RectCmd(0, 0, 0, 1);
    EXPECT_FALSE(DLCMF_PutCmd(pdev, 0, &rect, 8, 0));
    EXPECT_EQ(DLCMF_StartPage(pdev), DLCMF_ERR_STATE);
    EXPECT_EQ(DLCMF_EndPage(pdev, TRUE), DLCMF_ERR_STATE);
    Open();
    EXPECT_FALSE(DLCMF_PutCmd(pdev, 0, &rect, 8, 0));
    EXPECT_EQ(DLCMF_PutGraphData(pdev, 0, "x", 1), 0u);
    EXPECT_EQ(DLCMF_EndPage(pdev, TRUE), DLCMF_ERR_STATE);
}

TEST_F(BandStoreTest, ALostColourCommandIsPutAgain)
{
    Open();
    Start();
    BandCommand red = ColorCmd(0xFF);
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(DLCMF_PutColorCmd(pdev, 0, &red, 8, 0));
    EmuClearFaults();
    EXPECT_TRUE(DLCMF_PutColorCmd(pdev, 0, &red, 8, 0));
    Sheet s = Finish();
    EXPECT_EQ(SplitBands(s.cmd, 25, 25)[0], CmdBytes(red));
    Drop(s);
}

} // namespace
