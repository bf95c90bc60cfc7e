// Host-rendered pages: bands screened, compressed and sent as plane records,
// read back with the stream reader; the planes it decodes against the
// screened planes and against the inks of the colours drawn; the overlay
// pass, hostile page files and failed allocations.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "emu_root.h"
#include "hostband_fixture.h"

namespace {

uint32_t Rgb24(const PaletteColor &c) { return c.r | c.g << 8 | c.b << 16; }

// Size slots of a plane record.
uint32_t SlotOf(const Bytes_t &rec, int k) { return rec[1 + 3 * k] | rec[2 + 3 * k] << 8 | rec[3 + 3 * k] << 16; }

// Records of a page from its first band record to its last band end.
Records BandRecordsOf(const veza::Page &page)
{
    Records out;
    bool in = false;
    for (const veza::Item &rec : page.records) {
        uint8_t op = rec.opcode();
        if (op == 0x11 || op == 0xBF || op == 0x1E || op == 0x1F)
            in = true;
        if (in && (op == 0x05 || op == 0x17))
            break;
        if (in)
            out.push_back(rec.bytes);
    }
    return out;
}

// The opcodes of records, in order.
std::vector<uint8_t> Opcodes(const Records &records)
{
    std::vector<uint8_t> out;
    for (const Bytes_t &r : records)
        out.push_back(r[0]);
    return out;
}

std::vector<uint8_t> SubBand() { return {0x11, 0xBF, 0xBF, 0xBF, 0xBF, 0x1E}; }

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Palette colour rectangles, one per palette entry, 40 x 30 pixels each from
// column 8 k, band row 20.
void PaletteRects(PageWriter &w, int band)
{
    for (int k = 1; k < 8; k++) {
        w.AddCommand(band, PageWriter::Color(Rgb24(kPalette[k])));
        w.AddCommand(band, PageWriter::Rect(20, 29, static_cast<uint16_t>(50 * k), 40));
    }
}

} // namespace

TEST_F(HostBandTest, BandsWithoutCommandsAreBareBandEnds)
{
    for (int mode : {RENDERMODE_HOST1BIT, RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        PageWriter w(3);
        w.SetRenderMode(mode);
        std::vector<veza::Page> pages = Pages(PrintPage(w, HostPageInfo(mode)));
        ASSERT_EQ(pages.size(), 1u);
        std::vector<uint8_t> ends(mode == RENDERMODE_HOST2BIT ? 6 : 3, 0x1E);
        EXPECT_EQ(Opcodes(BandRecordsOf(pages[0])), ends);
        EXPECT_EQ(pages[0].colorByte & 0x40, mode == RENDERMODE_HOST2BIT ? 0x40 : 0);
    }
}

TEST_F(HostBandTest, AColourCommandAloneSendsTheBand)
{
    for (int mode : {RENDERMODE_HOST1BIT, RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        PageWriter w(3);
        w.SetRenderMode(mode);
        w.AddCommand(1, PageWriter::Color(0x00FF0000));
        std::vector<veza::Page> pages = Pages(PrintPage(w, HostPageInfo(mode)));
        ASSERT_EQ(pages.size(), 1u);
        Records records = BandRecordsOf(pages[0]);
        if (mode == RENDERMODE_HOST1BIT)
            EXPECT_EQ(Opcodes(records), Join({{0x1E}, SubBand(), {0x1E}}));
        else
            EXPECT_EQ(Opcodes(records), Join({{0x1E, 0x1E}, SubBand(), SubBand(), {0x1E, 0x1E}}));
        for (const Bytes_t &rec : records) {
            if (rec[0] == 0x11) {
                EXPECT_EQ(rec, (Bytes_t{0x11, 0xCC}));
            }
        }
        std::vector<veza::HostPage> hosts = HostPages(PrintPage(w, HostPageInfo(mode)));
        ASSERT_EQ(hosts.size(), 1u);
        const veza::HostPage &host = hosts[0];
        for (const veza::HostBand &band : host.bands) {
            if (!band.drawn)
                continue;
            for (int k = 0; k < 4; k++) {
                EXPECT_FALSE(band.raw[k]);
                EXPECT_LE(band.sizes[k], 19712u);
                EXPECT_EQ(band.planes[k], Bytes_t(host.rowBytes * host.rows, 0)) << "plane " << k;
            }
        }
    }
}

TEST_F(HostBandTest, SubBandsOfEachResolutionAndRenderMode)
{
    struct Case {
        int mode;
        bool b1200;
        int rows;
        size_t rowBytes;
    } cases[] = {
        {RENDERMODE_HOST1BIT, false, 256, 616},
        {RENDERMODE_HOST2BIT, false, 128, 1232},
        {RENDERMODE_HOST1BIT, true, 128, 1232},
        {RENDERMODE_HOST2BIT, true, 64, 2464},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "render mode " << c.mode << (c.b1200 ? " 1200" : " 600") << " dpi");
        PageInfo pi = HostPageInfo(c.mode, 2, c.b1200);
        PageWriter w(Sorter_PageBandCount(&pi));
        w.SetRenderMode(c.mode);
        // Black in the last row of band 0 and the first of band 1.
        const int h = c.b1200 ? 128 : 256;
        w.AddCommand(0, PageWriter::Color(0));
        w.AddCommand(0, PageWriter::Rect(static_cast<uint8_t>(h - 1), 0, 3, 5));
        w.AddCommand(1, PageWriter::Color(0));
        w.AddCommand(1, PageWriter::Rect(0, 0, 3, 5));
        std::vector<veza::HostPage> hosts = HostPages(PrintPage(w, pi));
        ASSERT_EQ(hosts.size(), 1u);
        const veza::HostPage &host = hosts[0];
        EXPECT_EQ(host.rows, c.rows);
        EXPECT_EQ(host.rowBytes, c.rowBytes);
        EXPECT_EQ(host.rows * host.rowBytes, 157696u);
        const size_t perBand = c.mode == RENDERMODE_HOST2BIT ? 2 : 1;
        ASSERT_EQ(host.bands.size(), 2 * perBand);
        // The black rows lie at the seam of the two bands.
        const int last = (int)perBand - 1, first = (int)perBand;
        for (int x = 0; x < 10; x++) {
            bool in = x >= 3 && x < 8;
            EXPECT_EQ(host.Level(last, 3, x, host.rows - 1), in ? 255 : 0) << x;
            EXPECT_EQ(host.Level(first, 3, x, 0), in ? 255 : 0) << x;
            EXPECT_EQ(host.Level(last, 3, x, host.rows - 2), 0) << x;
            EXPECT_EQ(host.Level(first, 3, x, 1), 0) << x;
        }
    }
}

TEST_F(HostBandTest, PlaneRecordsCarryTheirSizeInTheirSlotAndRawPlanesWhenTheyDoNotShrink)
{
    // A band of noise (a 24-bit image of random pixels) does not compress
    // within an eighth; a band of a few rectangles does.
    std::mt19937 rng(7);
    Bytes_t noise(4928 * 3);
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>(rng() & 0x80 ? 255 : 0);
    // Rows that all differ: every destination row reads the same stored row
    // shifted by a random x start.
    for (int mode : {RENDERMODE_HOST1BIT, RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        PageWriter w(3);
        w.SetRenderMode(mode);
        for (int j = 0; j < 256; j++) {
            BitBltRecord row = ImageHeader(0, static_cast<uint16_t>(j), 4900, 1, 4928, 1, 1.0f, 0.0f,
                                           static_cast<float>(rng() % 28));
            w.AddCommand(0, PageWriter::Color(0, 0xCC));
            w.AddCommand(0, ImageCommand(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageBytes(row, noise))));
        }
        PaletteRects(w, 2);
        std::vector<uint8_t> stream = PrintPage(w, HostPageInfo(mode));
        std::vector<veza::Page> pages = Pages(stream);
        ASSERT_EQ(pages.size(), 1u);
        int raw = 0, compressed = 0;
        for (const Bytes_t &rec : BandRecordsOf(pages[0])) {
            if (rec[0] != 0xBF)
                continue;
            int filled = 0;
            for (int k = 0; k < 4; k++) {
                uint32_t size = SlotOf(rec, k);
                if (size == 0)
                    continue;
                filled++;
                if (size == 0xFFFFFF) {
                    EXPECT_EQ(rec.size(), 13u + 157696u);
                    raw++;
                } else {
                    EXPECT_EQ(rec.size(), 13u + size);
                    EXPECT_LE(size, 19712u);
                    compressed++;
                }
            }
            EXPECT_EQ(filled, 1);
        }
        // Band 0: every ink of the noise is raw (K, and C, M, Y of the
        // colours between); band 2 is compressed.
        EXPECT_GE(raw, mode == RENDERMODE_HOST2BIT ? 2 : 1);
        EXPECT_GE(compressed, 4 * (mode == RENDERMODE_HOST2BIT ? 2 : 1));
        std::vector<veza::HostPage> hosts = HostPages(stream);
        ASSERT_EQ(hosts.size(), 1u);
    }
}

TEST_F(HostBandTest, ScreenedPlanesShowTheInksOfTheColoursDrawn)
{
    // With all-zero thresholds an ink sets its bit (or level 3) wherever it is above 0.
    for (int mode : {RENDERMODE_HOST1BIT, RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        PageWriter w(3);
        w.SetRenderMode(mode);
        PaletteRects(w, 1);
        std::vector<veza::HostPage> hosts = HostPages(PrintPage(w, HostPageInfo(mode)));
        ASSERT_EQ(hosts.size(), 1u);
        const veza::HostPage &host = hosts[0];
        const int sub = mode == RENDERMODE_HOST2BIT ? 2 : 1;
        ASSERT_EQ(host.bands.size(), 3u * sub);
        const veza::HostBand &band = host.bands[sub];
        ASSERT_TRUE(band.drawn);
        for (int k = 1; k < 8; k++) {
            for (int x = 50 * k - 1; x <= 50 * k + 40; x++) {
                for (int y : {19, 20, 35, 49, 50}) {
                    bool in = x >= 50 * k && x < 50 * k + 40 && y >= 20 && y < 50;
                    for (int ink = 0; ink < 4; ink++) {
                        int want = in && (kPalette[k].inks >> ink & 1) ? 255 : 0;
                        ASSERT_EQ(host.Level(sub, ink, x, y), want)
                            << "colour " << k << " ink " << ink << " at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST_F(HostBandTest, DecodedPlanesEqualTheScreenedPlanes)
{
    for (bool twoBit : {false, true}) {
        SCOPED_TRACE(twoBit ? "two-bit" : "one-bit");
        HostContext hc(twoBit);
        hc.ctx->wBandNumber = 2;
        // A band of colour runs in varying widths and positions.
        std::mt19937 rng(11);
        for (int i = 0; i < 400; i++) {
            int y = rng() % 256, x = rng() % 4900, n = 1 + rng() % 300;
            const PaletteColor &c = kPalette[rng() % 8];
            for (int j = x; j < std::min(x + n, 4928); j++)
                hc.Px(j, y) = c.r | c.g << 8 | c.b << 16;
        }
        const DWORD rowBytes = hc.ctx->host.dwPlaneRowBytes, rows = twoBit ? 128 : 256;
        BOOL sent = twoBit ? HostBand_Send2Bit(hc.ctx, rowBytes, rows, rows * rowBytes, rows * rowBytes / 8)
                           : HostBand_Send1Bit(hc.ctx, rowBytes, rows, rows * rowBytes, rows * rowBytes / 8);
        ASSERT_TRUE(sent);
        veza::Page page;
        page.paper[2] = 60;
        page.colorByte = twoBit ? 0x4F : 0x0F;
        for (const Bytes_t &rec : hc.Take()) {
            veza::Item item;
            item.bytes = rec;
            page.records.push_back(item);
        }
        veza::HostPage host;
        veza::Error e;
        ASSERT_TRUE(veza::DecodeHostPage(page, host, e)) << e.expected;
        ASSERT_EQ(host.bands.size(), twoBit ? 2u : 1u);
        const BYTE *planes[4] = {hc.ctx->host.lpPlaneC, hc.ctx->host.lpPlaneM, hc.ctx->host.lpPlaneY,
                                 hc.ctx->host.lpPlaneK};
        for (size_t b = 0; b < host.bands.size(); b++)
            for (int k = 0; k < 4; k++) {
                const BYTE *want = planes[k] + b * rows * rowBytes;
                EXPECT_TRUE(host.bands[b].planes[k] == Bytes_t(want, want + rows * rowBytes))
                    << "band " << b << " plane " << k;
            }
    }
}

TEST_F(HostBandTest, OverlayCommandsComeFirstInEveryBand)
{
    HostContext hc;
    hc.ctx->job.wOverlayMode = 1;
    // The overlay: band 0 a red rectangle, then its end; the page: band 0 a
    // blue rectangle over part of it, band 1 a blue one.
    auto cmds = [](std::initializer_list<BandCommand> list) {
        Bytes_t out;
        for (const BandCommand &c : list)
            out.insert(out.end(), c.ab, c.ab + 8);
        return out;
    };
    BandCommand end = {};
    end.ab[0] = BANDCMD_BANDEND;
    Bytes_t overlay = cmds({PageWriter::Color(0x000000FF), PageWriter::Rect(0, 9, 0, 20), end});
    Bytes_t page = cmds({PageWriter::Color(0x00FF0000), PageWriter::Rect(0, 9, 10, 20), end,
                         PageWriter::Color(0x00FF0000), PageWriter::Rect(0, 9, 10, 20), end});
    page.insert(page.end(), {'W', 'S', 'M', 'F'});
    hc.Open(PAGEFILE_CMD, true, overlay);
    hc.Open(PAGEFILE_CMD, false, page);
    _llseek(hc.ctx->ahOverlayFile[PAGEFILE_CMD], PAGEFILE_TITLE_SIZE, FILE_BEGIN);
    _llseek(hc.ctx->ahPageFile[PAGEFILE_CMD], PAGEFILE_TITLE_SIZE, FILE_BEGIN);
    HostBand_FreeBuffers(hc.ctx);
    EXPECT_EQ(HostBand_RenderPage(hc.ctx, FALSE), 1);
    // The buffers stay for the job's later pages.
    EXPECT_TRUE(hc.ctx->host.bBuffersReady);

    veza::Page vp;
    vp.paper[2] = 60;
    vp.colorByte = 0x0F;
    for (const Bytes_t &rec : hc.Take()) {
        veza::Item item;
        item.bytes = rec;
        vp.records.push_back(item);
    }
    veza::HostPage host;
    veza::Error e;
    ASSERT_TRUE(veza::DecodeHostPage(vp, host, e)) << e.expected;
    ASSERT_EQ(host.bands.size(), 2u);
    // Red is M and Y, blue C and M: blue over red where they overlap.
    for (int x = 0; x < 35; x++) {
        bool red = x < 10, blue = x >= 10 && x < 30;
        EXPECT_EQ(host.Level(0, 0, x, 5), blue ? 255 : 0) << x;
        EXPECT_EQ(host.Level(0, 2, x, 5), red ? 255 : 0) << x;
        EXPECT_EQ(host.Level(1, 0, x, 5), blue ? 255 : 0) << x;
        EXPECT_EQ(host.Level(1, 2, x, 5), 0) << x;
    }
}

TEST_F(HostBandTest, FailedAllocationsEndThePageWithoutAPartialBand)
{
    // The buffers (band bitmap, four planes, converted row, compressed
    // planes: seven allocations, the first page of a job makes them): each
    // failure ends the page; nothing of a band is written.
    for (int n = 0; n <= 6; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        HostContext hc;
        BandCommand end = {};
        end.ab[0] = BANDCMD_BANDEND;
        Bytes_t page;
        for (const BandCommand &c : {PageWriter::Color(0), PageWriter::Rect(0, 9, 10, 20), end, end})
            page.insert(page.end(), c.ab, c.ab + 8);
        hc.Open(PAGEFILE_CMD, false, page);
        _llseek(hc.ctx->ahPageFile[PAGEFILE_CMD], PAGEFILE_TITLE_SIZE, FILE_BEGIN);
        HostBand_FreeBuffers(hc.ctx);
        EmuFailAfter(EMU_FAULT_LOCALALLOC, n, 1);
        EXPECT_EQ(HostBand_RenderPage(hc.ctx, n % 2), 0);
        EmuClearFaults();
        EXPECT_TRUE(hc.Take().empty());
        EXPECT_FALSE(hc.ctx->host.bBuffersReady);
        EXPECT_EQ(HostBand_AllocBuffers(hc.ctx), TRUE);
    }
}

// ---- what a band leaves behind ---------------------------------------------------------------

namespace {

// A drawn rectangle of a host band, in band coordinates.
struct BandRect {
    int band, x, width, y, rows;
};

// Where the planes of a decoded host page carry ink, against where the
// rectangles were drawn: every set bit or level inside one of them, and
// some ink in each of them.
void ExpectInkOnlyIn(const veza::HostPage &host, int bandRows, const std::vector<BandRect> &rects)
{
    const int perBand = host.twoBit ? 2 : 1, pixelsPerByte = host.twoBit ? 4 : 8;
    std::vector<bool> inked(rects.size(), false);
    for (size_t b = 0; b < host.bands.size(); b++) {
        if (!host.bands[b].drawn)
            continue;
        int band = (int)b / perBand, rowBase = (int)(b % perBand) * host.rows;
        for (int k = 0; k < 4; k++) {
            const std::vector<uint8_t> &plane = host.bands[b].planes[k];
            for (size_t i = 0; i < plane.size(); i++) {
                if (plane[i] == 0)
                    continue;
                int y = rowBase + (int)(i / host.rowBytes), x0 = (int)(i % host.rowBytes) * pixelsPerByte;
                bool inside = false;
                for (size_t r = 0; r < rects.size(); r++) {
                    const BandRect &c = rects[r];
                    if (c.band == band && y >= c.y && y < c.y + c.rows && x0 + pixelsPerByte > c.x &&
                        x0 < c.x + c.width) {
                        inside = true;
                        inked[r] = true;
                    }
                }
                ASSERT_TRUE(inside) << "ink " << k << " at band " << band << ", row " << y << ", column " << x0
                                    << " of " << bandRows;
            }
        }
    }
    for (size_t r = 0; r < rects.size(); r++)
        EXPECT_TRUE(inked[r]) << "rectangle " << r << " has no ink";
}

} // namespace

TEST_F(HostBandTest, NothingOfAnEarlierBandOrPageShowsLater)
{
    // Page 1 draws in bands 0 and 1, page 2 of the same job elsewhere in
    // band 0 and nothing in band 1 (a colour command alone sends it), in the
    // same or another resolution and render mode: page 2 shows its own
    // rectangle only.
    struct Case {
        const char *name;
        int mode1;
        bool hi1;
        int mode2;
        bool hi2;
    } cases[] = {
        {"one-bit twice", RENDERMODE_HOST1BIT, false, RENDERMODE_HOST1BIT, false},
        {"two-bit twice", RENDERMODE_HOST2BIT, false, RENDERMODE_HOST2BIT, false},
        {"one-bit, then two-bit", RENDERMODE_HOST1BIT, false, RENDERMODE_HOST2BIT, false},
        {"600, then 1200 dpi", RENDERMODE_HOST1BIT, false, RENDERMODE_HOST1BIT, true},
        {"two-bit 1200, then one-bit 600 dpi", RENDERMODE_HOST2BIT, true, RENDERMODE_HOST1BIT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter first(3), second(3);
        first.SetRenderMode(c.mode1);
        second.SetRenderMode(c.mode2);
        first.AddCommand(0, PageWriter::Color(0));
        first.AddCommand(0, PageWriter::Rect(10, 11, 100, 300));
        first.AddCommand(1, PageWriter::Color(0x0000FF));
        first.AddCommand(1, PageWriter::Rect(5, 4, 1000, 100));
        const BandRect own = {0, 2000, 100, 30, 10};
        second.AddCommand(0, PageWriter::Color(0x0000FF));
        second.AddCommand(0, PageWriter::Rect((uint8_t)own.y, (uint8_t)(own.rows - 1), (uint16_t)own.x,
                                              (uint16_t)own.width));
        second.AddCommand(1, PageWriter::Color(0));

        JobInfo job = MakeJob("host pages");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        PageInfo pi1 = HostPageInfo(c.mode1, 3, c.hi1), pi2 = HostPageInfo(c.mode2, 3, c.hi2);
        ASSERT_TRUE(first.Write(pi1));
        ASSERT_TRUE(second.Write(pi2));
        EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi1));
        EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi2));
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        std::vector<veza::HostPage> hosts = HostPages(EndSpool());
        ASSERT_EQ(hosts.size(), 2u);
        ExpectInkOnlyIn(hosts[1], c.hi2 ? 128 : 256, {own});
    }
}

TEST_F(HostBandTest, WhiteThatConvertsToInkIsScreenedOverTheWholeBand)
{
    // A red gain of 0 turns white into cyan ink: every pixel of a sent band
    // carries it, drawn or not; at the neutral gain only the drawing does.
    for (int gain : {ADJUST_NEUTRAL, 0}) {
        SCOPED_TRACE(testing::Message() << "red gain " << gain);
        PageWriter w(3);
        w.SetRenderMode(RENDERMODE_HOST1BIT);
        w.AddCommand(1, PageWriter::Color(0));
        w.AddCommand(1, PageWriter::Rect(0, 9, 0, 64));
        PageInfo pi = HostPageInfo(RENDERMODE_HOST1BIT);
        pi.wRedGain = (WORD)gain;
        std::vector<veza::HostPage> hosts = HostPages(PrintPage(w, pi));
        ASSERT_EQ(hosts.size(), 1u);
        ASSERT_TRUE(hosts[0].bands[1].drawn);
        const std::vector<uint8_t> &cyan = hosts[0].bands[1].planes[0];
        size_t inked = 0;
        for (uint8_t v : cyan)
            inked += v != 0;
        if (gain == ADJUST_NEUTRAL)
            EXPECT_EQ(inked, 0u);
        else
            EXPECT_GT(inked, cyan.size() / 4) << "of " << cyan.size() << " bytes";
    }
}

// ---- hostile page files ---------------------------------------------------------------------------

namespace {

struct HostileCase {
    const char *name;
    std::function<void(PageWriter &w)> band1; // payloads and band 1's commands
    bool drawn;                               // false: refused in band 1 (the last), which is not sent
};

} // namespace

TEST_F(HostBandTest, HostilePageFilesEndThePageCleanly)
{
    const uint8_t blank[128] = {};
    const HostileCase cases[] = {
        {"pixel chain longer than the payload buffer",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 0, 9000, w.AddPayload(PAGEFILE_GRA, Bytes_t(9000, 1))));
         },
         false},
        {"pixel chain of 8192 bytes stepping far off the band",
         [](PageWriter &w) {
             Bytes_t chain = {0xFF, 0x7F};
             for (int i = 0; i < 2730; i++)
                 chain.insert(chain.end(), {0x3D, 0xFF, 0xFF}); // 65535 steps up and right
             chain.resize(8192, 0x1B);
             w.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 255, 8192, w.AddPayload(PAGEFILE_GRA, chain)));
         },
         true},
        {"delta spans of 65535 bytes",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_DELTASPANS, 0, 65535, w.AddPayload(PAGEFILE_GRA, {0, 0, 1, 0})));
         },
         false},
        {"delta spans with huge deltas",
         [](PageWriter &w) {
             Bytes_t p = Cat({Le16(0x8000), Le16(0x7FFF), {0x8F, 0xFF, 0x7F, 0x00, 0x80, 0x80, 0x7F, 0x80}});
             w.AddCommand(1, PageWriter::Graph(BANDCMD_DELTASPANS, 250, static_cast<uint16_t>(p.size()),
                                               w.AddPayload(PAGEFILE_GRA, p)));
         },
         true},
        {"delta spans beyond the end of the graph file",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Graph(BANDCMD_DELTASPANS, 0, 100, w.AddPayload(PAGEFILE_GRA, Bytes_t(50, 1))));
         },
         false},
        {"raw spans 256 x 256",
         [](PageWriter &w) { w.AddCommand(1, RawSpans(0, 255, 255, w.AddPayload(PAGEFILE_GRA, Bytes_t(8192, 0)))); },
         false},
        {"raw spans far outside the band",
         [](PageWriter &w) {
             w.AddCommand(1, RawSpans(250, 0, 9, w.AddPayload(PAGEFILE_GRA, Cat({Le16(0x8000), Le16(0x7FFF),
                                                                                  Bytes_t(36, 0x80)}))));
         },
         true},
        {"column runs of 9000 bytes",
         [](PageWriter &w) { w.AddCommand(1, ColumnRuns(9000, w.AddPayload(PAGEFILE_GRA, Bytes_t(9000, 0)))); },
         false},
        {"column runs of 2 bytes", [](PageWriter &w) { w.AddCommand(1, ColumnRuns(2, w.AddPayload(PAGEFILE_GRA, {1, 2}))); },
         true},
        {"column runs far outside the page",
         [](PageWriter &w) {
             Bytes_t runs = Cat({Le16(0xFFFF), Le16(0), Le16(0x8000), Le16(0x7FFF), Le16(0x7FFF), Le16(0x8000)});
             w.AddCommand(1, ColumnRuns(static_cast<uint16_t>(runs.size()), w.AddPayload(PAGEFILE_GRA, runs)));
         },
         true},
        {"rectangle wider than the band", [](PageWriter &w) { w.AddCommand(1, PageWriter::Rect(255, 255, 0xFFFF, 0xFFFF)); },
         true},
        {"pattern brush number 0", [](PageWriter &w) { w.AddCommand(1, Pattern(0)); }, false},
        {"pattern brush beyond every record",
         [&](PageWriter &w) {
             w.AddPayload(PAGEFILE_OBJ, BrushBytes(0, 0x00FFFFFF, blank));
             w.AddCommand(1, Pattern(0xFFFFFF));
             w.AddCommand(1, PageWriter::Rect(0, 0, 0, 10));
         },
         false},
        {"glyph whose size does not cover its rows",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 'A', 64, 64, Bytes_t(8, 0xFF))),
                                               300, 40));
         },
         false},
        {"glyph at the page's bottom right corner",
         [](PageWriter &w) {
             w.AddCommand(1, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, GlyphBytes(1, 'A', 64, 64, Bytes_t(512, 0xFF))),
                                               0xFFF0, 0xFFF0));
         },
         true},
        {"glyph offset beyond the font file",
         [](PageWriter &w) { w.AddCommand(1, PageWriter::Glyph(0x7FFFFFFF, 300, 40)); }, false},
        {"image taller than the band",
         [](PageWriter &w) {
             BitBltRecord h = ImageHeader(0, 0, 4, 1000, 4, 1);
             w.AddCommand(1, ImageCommand(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageBytes(h, Bytes_t(12, 0)))));
         },
         false},
        {"image reaching past the band's corner",
         [](PageWriter &w) {
             BitBltRecord h = ImageHeader(4900, 200, 4000, 256, 2, 2, 1e-3f, 1e-3f);
             w.AddCommand(1, ImageCommand(BITBLT_TYPE_RGB, 0, w.AddPayload(PAGEFILE_BBT, ImageBytes(h, Bytes_t(12, 0)))));
         },
         true},
        {"image with steps far past its source",
         [](PageWriter &w) {
             BitBltRecord h = ImageHeader(0, 0, 100, 100, 2, 2, 1e30f, 1e30f, -1e30f, 1e30f);
             w.AddCommand(1, ImageCommand(BITBLT_TYPE_GREY, 0, w.AddPayload(PAGEFILE_BBT, ImageBytes(h, Bytes_t(4, 0)))));
         },
         true},
        {"image type 9",
         [](PageWriter &w) {
             BitBltRecord h = ImageHeader(0, 0, 4, 4, 4, 4);
             w.AddCommand(1, ImageCommand(9, 0, w.AddPayload(PAGEFILE_BBT, ImageBytes(h, Bytes_t(48, 0)))));
         },
         false},
        {"image offset beyond the file",
         [](PageWriter &w) { w.AddCommand(1, ImageCommand(BITBLT_TYPE_RGB, 0, 0x7FFFFFF0)); }, false},
    };
    for (const HostileCase &c : cases) {
        for (int mode : {RENDERMODE_HOST1BIT, RENDERMODE_HOST2BIT}) {
            SCOPED_TRACE(testing::Message() << c.name << ", render mode " << mode);
            PageWriter w(2);
            w.SetRenderMode(mode);
            // Band 0 is sent as bare band ends; band 1 holds the case.
            w.AddCommand(1, PageWriter::Color(0));
            w.AddCommand(1, PageWriter::Rect(0, 0, 0, 10));
            c.band1(w);
            expectPrinted = c.drawn;
            std::vector<veza::HostPage> hosts = HostPages(PrintPage(w, HostPageInfo(mode, 2)));
            ASSERT_EQ(hosts.size(), 1u);
            size_t perBand = mode == RENDERMODE_HOST2BIT ? 2 : 1;
            EXPECT_EQ(hosts[0].bands.size(), (c.drawn ? 2 : 1) * perBand);
        }
    }
}

// ---- vezadump ------------------------------------------------------------------------------------

TEST_F(HostBandTest, VezadumpDrawsTheScreenedPlanesOfAHostPage)
{
    // Two-bit levels of full ink: a black bar across the border of bands 0
    // and 1, a red square in band 2.
    PageWriter w(3);
    w.SetRenderMode(RENDERMODE_HOST2BIT);
    w.AddCommand(0, PageWriter::Color(0));
    w.AddCommand(0, PageWriter::Rect(250, 5, 100, 200));
    w.AddCommand(1, PageWriter::Color(0));
    w.AddCommand(1, PageWriter::Rect(0, 9, 100, 200));
    w.AddCommand(2, PageWriter::Color(0x0000FF));
    w.AddCommand(2, PageWriter::Rect(10, 19, 400, 20));
    std::vector<uint8_t> stream = PrintPage(w, HostPageInfo(RENDERMODE_HOST2BIT));

    HostTempDir dir("hostband-png");
    {
        std::ofstream out(dir.File("page.prn"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    std::string command = std::string(TAVREN_BIN_DIR) + "/vezadump --png " + dir.File("pic") + " " +
                          dir.File("page.prn") + " > " + dir.File("listing.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(veza::ReadPng(dir.File("pic-001.png"), width, height, rgb));
    ASSERT_EQ(width, 4928);
    ASSERT_EQ(height, 3 * 256);
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> white = {255, 255, 255}, black = {0, 0, 0}, red = {255, 0, 0};
    const struct {
        int x, y;
        std::vector<int> expected;
    } pixels[] = {
        {99, 250, white}, {100, 250, black}, {299, 265, black}, {300, 265, white}, {100, 249, white},
        {100, 266, white}, {150, 255, black}, {150, 256, black}, {400, 522, red}, {419, 541, red},
        {420, 530, white}, {400, 542, white}, {4927, 767, white},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(at(p.x, p.y), p.expected) << "pixel " << p.x << ", " << p.y;
    // The picture is the reader's own rendering of the page.
    veza::PageDrawing d = Draw(Pages(stream)[0]);
    ASSERT_TRUE(d.host != nullptr);
    EXPECT_EQ(d.bands, 6);
    EXPECT_EQ(d.bandHeight, 128);
    std::vector<uint8_t> rendered;
    veza::RenderPage(d, rendered);
    EXPECT_TRUE(rendered == rgb);
}
