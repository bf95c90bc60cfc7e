// Vector commands drawn into the host band bitmap: each command's pixels
// byte for byte against a reference drawing of the runs it stands for, in a
// plain colour and through brush patterns, cut to the band at its edges.
#include <functional>

#include "hostband_fixture.h"

namespace {

// A side file built up from payloads; offsets count its title.
struct SideFile {
    Bytes_t bytes;
    uint32_t Add(const Bytes_t &payload)
    {
        uint32_t offset = PAGEFILE_TITLE_SIZE + static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return offset;
    }
};

Bytes_t S16s(std::initializer_list<int> values)
{
    Bytes_t out;
    for (int v : values) {
        Bytes_t b = Le16(static_cast<uint32_t>(v));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Wraps PageWriter::Rect. rowsMinus1 is one less than the row count: Rect(10, 4, 100, 50) is
// expected to fill rows 10 to 14, columns 100 to 149.
BandCommand Rect(uint8_t y, uint8_t rowsMinus1, uint16_t x, uint16_t width)
{
    return PageWriter::Rect(y, rowsMinus1, x, width);
}

// Mix indexes and the ROP3 codes the front end writes for them.
const uint8_t kMixRop[16] = {0x22, 0x26, 0x2A, 0x2E, 0x62, 0x66, 0x6A, 0x6E,
                             0xA2, 0xA6, 0xAA, 0xAE, 0xE2, 0xE6, 0xEA, 0xEE};
// Mix indexes into kMixRop: kCopyPen 12 writes ROP3 0xE2, kXorPen 6 writes 0x6A, kNop 10 writes
// 0xAA and kMaskPen 8 writes 0xA2.
const int kCopyPen = 12, kXorPen = 6, kNop = 10, kMaskPen = 8;

// The test brush: bit (r, c) set where (3 r + c) mod 7 < 3.
uint8_t g_brushBits[128];
// Foreground and background colours that BrushRecordBytes puts in the brush record.
const uint32_t kFore = 0x00102030, kBack = 0x00C0B0A0;

Bytes_t BrushRecordBytes()
{
    // Rows are four bytes, most significant bit first, and bits are only ever ORed in. Row 0 sets
    // columns 0, 1, 2 and 7 in its first byte, giving 0xE1.
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            if ((3 * r + c) % 7 < 3)
                g_brushBits[r * 4 + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    return BrushBytes(kFore, kBack, g_brushBits);
}

// The brush as the raster back end must expand it.
void ExpectedPattern(uint32_t pat[32][32], uint32_t clear)
{
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            pat[r][c] = (3 * r + c) % 7 < 3 ? kFore : clear;
}

// Routes a command by its first byte. An unknown code returns -1, which fails the caller's check
// for 1.
LONG Dispatch(SorterContext *ctx, const BandCommand &cmd)
{
    switch (cmd.ab[0]) {
    case BANDCMD_CHAIN: return Rast_PixelChain(ctx, &cmd);
    case BANDCMD_DELTASPANS: return Rast_DeltaSpans(ctx, &cmd);
    case BANDCMD_RAWSPANS: return Rast_SpanList(ctx, &cmd);
    case BANDCMD_COLUMNRUNS: return Rast_ColumnRuns(ctx, &cmd);
    case BANDCMD_RECT: return Rast_Rect(ctx, &cmd);
    default: return -1;
    }
}

// One drawing case. commands builds the band commands and appends their payloads to the graphics
// side file. expect draws the same pixels into the reference.
struct VectorCase {
    const char *name;
    uint32_t color;      // colour word: plain colour or brush reference (brush 1)
    // Index into kMixRop, given to SetBrush as a ROP3 code and to the reference as the mix.
    int mix;
    uint8_t arg;
    WORD band;           // band number
    std::function<std::vector<BandCommand>(SideFile &gra)> commands;
    // Draws the expected pixels: (ref, colour or pattern).
    std::function<void(RefBand &ref, int mix, uint32_t color, const uint32_t pat[32][32])> expect;
};

// The top byte of a colour word picks its kind: 0 for the plain colours, 2 for kHatch and 3 for
// kPattern, each with a low part of 1.
const uint32_t kRed = 0x000000FF, kBlue = 0x00FF0000, kHatch = (2u << 24) | 1, kPattern = (3u << 24) | 1;

} // namespace

TEST_F(BackendTest, HostVectorCommandsDrawTheirRuns)
{
    const VectorCase cases[] = {
        {"rectangle", kRed, kCopyPen, 2, 0,
         [](SideFile &) { return std::vector<BandCommand>{Rect(10, 4, 100, 50)}; },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             for (int y = 10; y < 15; y++)
                 ref.Run(y, 100, 150, m, c);
         }},
        {"rectangle cut at the band's bottom and right edge", kRed, kCopyPen, 2, 0,
         [](SideFile &) { return std::vector<BandCommand>{Rect(250, 19, 4900, 100)}; },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             // Twenty rows from row 250 and columns 4900 to 4999 are cut to the band's last row
             // 255 and its width of 4928 columns.
             for (int y = 250; y < 256; y++)
                 ref.Run(y, 4900, 4928, m, c);
         }},
        {"rectangles through every mix over a rectangle", kBlue, kMaskPen, 2, 0,
         [](SideFile &) { return std::vector<BandCommand>{Rect(0, 3, 0, 40)}; },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             for (int y = 0; y < 4; y++)
                 ref.Run(y, 0, 40, m, c);
         }},
        {"span table with empty, reversed and cut spans", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // Two span pairs are read per row, for rows 254, 255 and 256. The empty (30, 30) and
             // reversed (60, 50) spans draw nothing. (-7, 3) falls on row 256, which is past the
             // band.
             Bytes_t spans = S16s({10, 20, 30, 30, 5, 8, 60, 50, -7, 3, 4920, 5000});
             return std::vector<BandCommand>{RawSpans(254, 1, 2, gra.Add(spans))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             ref.Run(254, 10, 20, m, c);
             ref.Run(255, 5, 8, m, c);
             ref.Run(256, 0, 3, m, c); // below the band: nothing
         }},
        {"delta spans through every code", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             Bytes_t p = S16s({100, 120});
             Bytes_t codes = {0x7F, 0xF8, 0x80, 0xFB, 0x0A, 0x83, 0x8E, 0x00, 0x8E, 0x02, 0x8F};
             p.insert(p.end(), codes.begin(), codes.end());
             Bytes_t tail = S16s({-300, 300});
             p.insert(p.end(), tail.begin(), tail.end());
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_DELTASPANS, 40, static_cast<uint16_t>(p.size()), gra.Add(p))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             ref.Run(40, 100, 120, m, c);
             ref.Run(41, 107, 119, m, c); // 7F: +7, -1
             ref.Run(42, 106, 111, m, c); // F8: -1, -8
             int x1 = 106, x2 = 111;
             // Worked through to the last row: x1 goes 101, 96, 91, 86, 81, 76 and x2 goes 121,
             // 131, 141, 151, 161, 171. Row 49 then spans -224 to 471 before the cut.
             x1 -= 5, x2 += 10; // 80 FB 0A
             ref.Run(43, x1, x2, m, c);
             for (int y = 44; y < 47; y++) { // 83: three rows of the same delta
                 x1 -= 5, x2 += 10;
                 ref.Run(y, x1, x2, m, c);
             }
             for (int y = 47; y < 49; y++) { // 8E 00: none; 8E 02: two
                 x1 -= 5, x2 += 10;
                 ref.Run(y, x1, x2, m, c);
             }
             ref.Run(49, x1 - 300, x2 + 300, m, c); // 8F: 16-bit deltas, cut at column 0
         }},
        {"delta spans run off the band's bottom", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // No delta code precedes the repeats, so each repeated row keeps the start span 0 to
             // 4. The two 8E FF repeats ask for far more rows than the 56 left from row 200.
             Bytes_t p = S16s({0, 4});
             p.push_back(0x8E);
             p.push_back(0xFF);
             p.push_back(0x8E);
             p.push_back(0xFF);
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_DELTASPANS, 200, static_cast<uint16_t>(p.size()), gra.Add(p))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             // Only rows 200 to 255 are expected. Any row past the band's bottom must leave the
             // bitmap unchanged.
             for (int y = 200; y < 256; y++)
                 ref.Run(y, 0, 4, m, c);
         }},
        {"column runs cut to the band's rows, right to left", kRed, kCopyPen, 2, 1,
         [](SideFile &gra) {
             // Band 1 covers page rows 256 to 511.
             Bytes_t p = Cat({Le16(300), Le16(7), S16s({250, 260, 500, 600, 300, 300, 400, 401, 0, 0x7FFF})});
             // The payload length counts this byte, and the case expects it to be ignored because
             // it is not a whole pair.
             p.push_back(0xEE); // a stray byte behind the last whole run
             return std::vector<BandCommand>{ColumnRuns(static_cast<uint16_t>(p.size()), gra.Add(p))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             // Reference rows are page rows minus 256. Each pair moves one column left from 300:
             // 250..260 is cut to 256..259, and 500..600 is cut to 500..511.
             for (int y = 256; y < 260; y++)
                 ref.Run(y - 256, 300, 301, m, c);
             for (int y = 500; y < 512; y++)
                 ref.Run(y - 256, 299, 300, m, c);
             // Column 298 gets (300, 300), an empty run that draws nothing. Column 297 gets the
             // single row 400.
             ref.Run(400 - 256, 297, 298, m, c);
             // (0, 0x7FFF) on column 296 covers every row of the band.
             for (int y = 256; y < 512; y++)
                 ref.Run(y - 256, 296, 297, m, c);
         }},
        {"column runs of 4 to 7 bytes draw nothing", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // A 7-byte length leaves three bytes after the four-byte header, and a 4-byte length
             // leaves none. Neither holds a whole pair, so the expect lambda draws nothing.
             return std::vector<BandCommand>{ColumnRuns(7, gra.Add(Cat({Le16(10), Le16(0), S16s({0})}))),
                                             ColumnRuns(4, gra.Add(Cat({Le16(10), Le16(0)})))};
         },
         [](RefBand &, int, uint32_t, const uint32_t (*)[32]) {}},
        {"column runs beyond the band's sides", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // p steps through columns 1, 0 and -1, so only columns 0 and 1 draw. q steps through
             // 4930, 4929, 4928 and 4927, so only 4927 lies inside the 4928-column band.
             Bytes_t p = Cat({Le16(1), Le16(0), S16s({0, 2, 0, 2, 0, 2})});
             Bytes_t q = Cat({Le16(4930), Le16(0), S16s({0, 2, 0, 2, 0, 2, 0, 2})});
             return std::vector<BandCommand>{ColumnRuns(static_cast<uint16_t>(p.size()), gra.Add(p)),
                                             ColumnRuns(static_cast<uint16_t>(q.size()), gra.Add(q))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             for (int y = 0; y < 2; y++) {
                 ref.Run(y, 0, 2, m, c);
                 ref.Run(y, 4927, 4928, m, c);
             }
         }},
        {"pixel chain through every kind of step", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             Bytes_t p = Cat({Le16(100), {0x03, 0xA2, 0x1C, 0x00, 0x1D, 0x04, 0x00, 0x40, 0x23, 0xDE, 0x02, 0x01,
                                          0xFF, 0x05, 0x00, 0x02}});
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_CHAIN, 50, static_cast<uint16_t>(p.size()), gra.Add(p))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             // Each plotted pixel is a one-pixel run. Plotting the same pixel again under the copy
             // pen leaves it as it was.
             auto plot = [&](int x, int y) { ref.Run(y, x, x + 1, m, c); };
             plot(100, 50);
             for (int i = 1; i <= 3; i++) plot(100 + i, 50);  // 03: three steps right
             for (int i = 1; i <= 2; i++) plot(103, 50 + i);  // A2: two steps down
             for (int i = 1; i <= 4; i++) plot(103 + i, 52);  // 1C 00: none; 1D 0004: four right
             plot(107, 49);                                   // 40 23: jump (0, -3)
             plot(109, 50);                                   // DE 02 01: jump (+2, +1)
             plot(104, 52);                                   // FF 0005 02: jump (-5, +2)
         }},
        {"pixel chain whose jump of nothing undoes an exclusive-or plot", 0x00FFFFFF, kXorPen, 2, 0,
         [](SideFile &gra) {
             // The start (5, 5) is XORed twice, once when plotted and once by the jump of nothing,
             // so it returns to grey. The final step leaves only column 6 changed.
             Bytes_t p = Cat({Le16(5), {0xE0, 0x00, 0x01}});
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_CHAIN, 5, static_cast<uint16_t>(p.size()), gra.Add(p))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) { ref.Run(5, 6, 7, m, c); }},
        {"pixel chains stepping off the band", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // p reaches columns 4927 to 4930 on row 254 and then rows 255 to 258. Only
             // (4926..4927, 254) is expected to draw.
             Bytes_t p = Cat({Le16(4926), {0x04, 0xA4}});       // right past the width, then down
             // 0xFFFE is column -2. Four steps right reach column 2, so columns 0 to 2 draw.
             Bytes_t q = Cat({Le16(0xFFFE), {0x04}});           // from column -2 to the right
             // Five steps up from row 2 pass row 0. Rows 2, 1 and 0 of column 10 draw.
             Bytes_t r = Cat({Le16(10), {0x45}});               // up past row 0
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_CHAIN, 254, static_cast<uint16_t>(p.size()), gra.Add(p)),
                 PageWriter::Graph(BANDCMD_CHAIN, 0, static_cast<uint16_t>(q.size()), gra.Add(q)),
                 PageWriter::Graph(BANDCMD_CHAIN, 2, static_cast<uint16_t>(r.size()), gra.Add(r))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             ref.Run(254, 4926, 4928, m, c);
             ref.Run(0, 0, 3, m, c);
             for (int y = 0; y <= 2; y++)
                 ref.Run(y, 10, 11, m, c);
         }},
        {"pixel chains of 65535 steps wrap their 16-bit pen", 0x00FFFFFF, kXorPen, 2, 0,
         [](SideFile &gra) {
             Bytes_t p = Cat({Le16(10), {0x1D, 0xFF, 0xFF}});  // right, through -32768, back to column 9
             Bytes_t q = Cat({Le16(0), {0xDD, 0xFF, 0xFF}});   // down and right from (0, 0)
             Bytes_t r = Cat({Le16(3), {0x7D, 0xFF, 0xFF, 0x1D, 0x00, 0x01}}); // up and right, then right
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_CHAIN, 5, static_cast<uint16_t>(p.size()), gra.Add(p)),
                 PageWriter::Graph(BANDCMD_CHAIN, 0, static_cast<uint16_t>(q.size()), gra.Add(q)),
                 PageWriter::Graph(BANDCMD_CHAIN, 100, static_cast<uint16_t>(r.size()), gra.Add(r))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) {
             // Starting at 10, the 65535 steps visit every 16-bit column exactly once before
             // ending at 9. Each band column of row 5 is XORed once.
             ref.Run(5, 0, 4928, m, c);
             // Only steps 0 to 255 of the diagonal fall inside the 256-row band.
             for (int k = 0; k < 256; k++)
                 ref.Run(k, k, k + 1, m, c);
             for (int k = 0; k <= 100; k++)
                 ref.Run(100 - k, 3 + k, 4 + k, m, c);
             // Through the wrap the pen comes back at (0, 103), (1, 102) and
             // ends at (2, 101); then 256 steps to the right.
             ref.Run(103, 0, 1, m, c);
             ref.Run(102, 1, 2, m, c);
             ref.Run(101, 2, 3, m, c);
             // 256 steps from column 2 end at column 258, covering 3 to 258. (2, 101) itself was
             // already drawn by the diagonal.
             ref.Run(101, 3, 259, m, c);
         }},
        {"a chain without codes plots its start", kRed, kCopyPen, 2, 0,
         [](SideFile &gra) {
             // A length of 2 covers only the start column 33. The chain has no codes, so only (33,
             // 7) is plotted.
             return std::vector<BandCommand>{PageWriter::Graph(BANDCMD_CHAIN, 7, 2, gra.Add(Le16(33)))};
         },
         [](RefBand &ref, int m, uint32_t c, const uint32_t (*)[32]) { ref.Run(7, 33, 34, m, c); }},
        {"no-operation mix reads the payload and draws nothing", kRed, kNop, 2, 0,
         [](SideFile &gra) {
             // The 5-byte delta payload is the start pair and one code. Both commands must still
             // return 1 while leaving the grey background untouched.
             return std::vector<BandCommand>{
                 PageWriter::Graph(BANDCMD_DELTASPANS, 0, 5, gra.Add(Cat({S16s({0, 100}), {0x01}}))),
                 Rect(0, 9, 0, 100)};
         },
         [](RefBand &, int, uint32_t, const uint32_t (*)[32]) {}},
        {"pattern rectangle in band 1, two runs side by side", kPattern, kCopyPen, 2, 1,
         [](SideFile &) { return std::vector<BandCommand>{Rect(3, 40, 5, 30), Rect(3, 40, 35, 70)}; },
         [](RefBand &ref, int m, uint32_t, const uint32_t pat[32][32]) {
             // One run from 5 to 105 stands for both rectangles, since their edges meet at column
             // 35. The pattern continues across that edge as if it were a single fill. 256 is
             // passed as band 1's first page row.
             for (int y = 3; y < 44; y++)
                 ref.PatternRun(y, 256, 5, 105, m, pat);
         }},
        {"transparent hatch through every command", kHatch, kCopyPen, 1, 0,
         [](SideFile &gra) {
             Bytes_t spans = S16s({3, 90, 100, 140});
             // Start span 200 to 260 at row 80. Code 0x11 shifts both ends by one. 8E 05 repeats
             // that shift for five more rows, so rows 81 to 86 move right by y - 80.
             Bytes_t delta = Cat({S16s({200, 260}), {0x11, 0x8E, 0x05}});
             Bytes_t runs = Cat({Le16(400), Le16(0), S16s({0, 50, 10, 60})});
             return std::vector<BandCommand>{
                 Rect(60, 9, 1000, 77), RawSpans(70, 1, 0, gra.Add(spans)),
                 PageWriter::Graph(BANDCMD_DELTASPANS, 80, static_cast<uint16_t>(delta.size()), gra.Add(delta)),
                 ColumnRuns(static_cast<uint16_t>(runs.size()), gra.Add(runs))};
         },
         [](RefBand &ref, int m, uint32_t, const uint32_t pat[32][32]) {
             for (int y = 60; y < 70; y++)
                 ref.PatternRun(y, 0, 1000, 1077, m, pat);
             ref.PatternRun(70, 0, 3, 90, m, pat);
             ref.PatternRun(70, 0, 100, 140, m, pat);
             ref.PatternRun(80, 0, 200, 260, m, pat);
             for (int y = 81; y <= 86; y++)
                 ref.PatternRun(y, 0, 200 + (y - 80), 260 + (y - 80), m, pat);
             // Column 400 takes the pair (0, 50). The next pair, (10, 60), moves one column left
             // to 399.
             for (int y = 0; y < 50; y++)
                 ref.PatternRun(y, 0, 400, 401, m, pat);
             for (int y = 10; y < 60; y++)
                 ref.PatternRun(y, 0, 399, 400, m, pat);
         }},
    };
    // Built once for all cases. Each case's object side file gets this brush record as its first
    // and only payload.
    Bytes_t brush = BrushRecordBytes();
    for (const VectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        HostContext hc;
        SideFile gra, obj;
        obj.Add(brush);
        // Must run before the graphics file is opened, because building the commands fills gra.
        std::vector<BandCommand> cmds = c.commands(gra);
        hc.Open(PAGEFILE_GRA, false, gra.bytes);
        hc.Open(PAGEFILE_OBJ, false, obj.bytes);
        // Set after the side files are opened and before any command is dispatched. Band 1 cases
        // depend on it to place their page rows.
        hc.ctx->wBandNumber = c.band;
        // A grey background, so that every mix shows.
        for (int y = 0; y < hc.Height(); y++)
            for (int x = 0; x < 200; x++)
                hc.Px(x, y) = 0x00808080;
        RefBand ref(hc.Width(), hc.Height());
        for (int y = 0; y < hc.Height(); y++)
            for (int x = 0; x < 200; x++)
                ref.At(x, y) = 0x00808080;

        // Brush, ROP3 code and arg are set once. Every command of the case draws with them.
        hc.SetBrush(c.color, kMixRop[c.mix], c.arg);
        for (const BandCommand &cmd : cmds)
            EXPECT_EQ(Dispatch(hc.ctx, cmd), 1);
        uint32_t pat[32][32];
        // The expected brush uses kClear where its bits are unset only for a hatch with arg 1, so
        // those pixels keep their background.
        ExpectedPattern(pat, (c.color >> 24) == 2 && c.arg == 1 ? kClear : kBack);
        c.expect(ref, c.mix, c.color, pat);
        std::vector<uint32_t> got = hc.Band();
        // Compares the whole band, so any pixel drawn outside the expected runs fails the case.
        EXPECT_TRUE(got == ref.px) << "first difference " << FirstDifference(got, ref.px, hc.Width());
    }
}

TEST_F(BackendTest, HostRectanglesThroughEveryMix)
{
    HostContext hc;
    for (int m = 0; m < 16; m++) {
        // Each mix gets its own four-row strip, 4m to 4m + 3. Its background varies by column
        // through x * 0x010203.
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 64; x++)
                hc.Px(x, y + 4 * m) = 0x00A05030u ^ (uint32_t)(x * 0x010203);
    }
    RefBand ref(hc.Width(), hc.Height());
    for (int m = 0; m < 16; m++) {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 64; x++)
                ref.At(x, y + 4 * m) = 0x00A05030u ^ (uint32_t)(x * 0x010203);
        hc.SetBrush(0x00336699, kMixRop[m]);
        // Draws columns 8 to 55, leaving columns 0 to 7 and 56 to 63 of each strip as their
        // background.
        BandCommand cmd = Rect(static_cast<uint8_t>(4 * m), 3, 8, 48);
        EXPECT_EQ(Rast_Rect(hc.ctx, &cmd), 1);
        for (int y = 0; y < 4; y++)
            ref.Run(4 * m + y, 8, 56, m, 0x00336699);
    }
    std::vector<uint32_t> got = hc.Band();
    EXPECT_TRUE(got == ref.px) << "first difference " << FirstDifference(got, ref.px, hc.Width());
}

TEST_F(BackendTest, HostVectorCommandsAtTheBandsOf1200Dpi)
{
    HostContext hc(false, true);
    // At this resolution the band is twice as wide and half as tall as the 4928 x 256 band of the
    // other tests.
    ASSERT_EQ(hc.Width(), 9856);
    ASSERT_EQ(hc.Height(), 128);
    hc.SetBrush(0x00010203);
    // Rows 120 to 140 and columns 9850 to 9879 are cut to rows 120 to 127 and columns 9850 to
    // 9855.
    BandCommand cmd = Rect(120, 20, 9850, 30);
    EXPECT_EQ(Rast_Rect(hc.ctx, &cmd), 1);
    RefBand ref(hc.Width(), hc.Height());
    for (int y = 120; y < 128; y++)
        ref.Run(y, 9850, 9856, kCopyPen, 0x00010203);
    std::vector<uint32_t> got = hc.Band();
    EXPECT_TRUE(got == ref.px) << "first difference " << FirstDifference(got, ref.px, hc.Width());
}
