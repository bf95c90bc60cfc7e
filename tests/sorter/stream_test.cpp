// The printer stream of a job: PJL header and trailer, job and page records
// under every switch, block headers, the output buffer's limits, the raw and
// spool writers and software collation.
#include <algorithm>
#include <functional>

#include "sorter_fixture.h"

namespace {

// The two escape lines differ only in the trailing @PJL; kUel opens a run of PJL lines, and kUel2
// stands where no PJL follows, as at the very start and end of the trailer.
const std::string kUel = "\x1B%-12345X@PJL\r\n";
const std::string kUel2 = "\x1B%-12345X\r\n";

// Appends the parts in the order given, so an expected stream reads top to bottom in the order the
// bytes reach the port.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// One page of three simple bands under default settings must match the port bytes exactly, byte
// for byte, and must then also parse back as one job named abc.
TEST_F(SorterTest, NamedJobStreamIsExact)
{
    Result r = Print(MakeJob("abc"), 1);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.pageResults, std::vector<BOOL>{TRUE});
    EXPECT_TRUE(r.closed);

    // The expected stream is built in order: PJL header, job records, page header, page reset, the
    // three identical bands, page trailer, job end, PJL trailer.
    std::vector<uint8_t> expected = Concat({
        Bytes(kUel + "@PJL COMMENT HEADER 193 DLC0091 \r\n" + "@PJL JOB END = 00000\r\n" +
              "@PJL JOB NAME = \"abc\"\r\n" + kUel + "@PJL ENTER LANGUAGE = VEZA\r\n"),
        {0x12, 0x00, 0x13, 0x00, 0x00},
        {0x19, 0x00, 0x14, 0x01, 0x01, 0x3C, 0x3C, 0x07, 0x00, 0x16, 0x00, 0x3B, 0x0F, 0x31, 0x00, 0xFF, 0x32, 0x00},
        {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xFF}, // page reset: all inks, ROP3 0xFF
        // Every band: its ROP3 again, black, the rectangle, the band end.
        {0x11, 0xE2, 0xF8, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x74, 0x64, 0x00, 0x00, 0xC8, 0x00, 0x09, 0x1E},
        {0x11, 0xE2, 0xF8, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x74, 0x64, 0x00, 0x00, 0xC8, 0x00, 0x09, 0x1E},
        {0x11, 0xE2, 0xF8, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x74, 0x64, 0x00, 0x00, 0xC8, 0x00, 0x09, 0x1E},
        {0x05, 0x00, 0x00, 0x03, 0x33, 0x03, 0x17, 0x01, 0x00},
        {0x12, 0x00},
        Bytes(kUel2 + kUel + "@PJL EOJ NAME = \"abc\"\r\n" + kUel2),
    });
    // A byte-exact compare catches any reordering or padding that the parser alone would tolerate.
    EXPECT_EQ(r.stream, expected);
    veza::Stream s = Parse(r.stream);
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].name, "abc");
}

// Opening and closing a job with no page in between still succeeds, but not even the PJL header is
// written.
TEST_F(SorterTest, JobWithoutPagesSendsNothing)
{
    Result r = Print(MakeJob("empty"), 0);
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.closed);
    // The header is only sent once a page arrives, so an empty job leaves the port file empty.
    EXPECT_TRUE(r.stream.empty());
}

// The quote and the newline in the document name each become a blank, in the JOB NAME line and in
// the EOJ trailer alike.
TEST_F(SorterTest, DocumentNameIsBlankedAndCounted)
{
    Result r = Print(MakeJob("a\"b\nc"), 1);
    veza::Stream s = Parse(r.stream);
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].name, "a b c");
    // The comment number follows the name length: the three-character "abc" gives 193 in the
    // exact-stream test, and this five-character name gives 195.
    EXPECT_EQ(s.jobs[0].commentNumber, 195);
    EXPECT_EQ(s.jobs[0].trailer[2], "@PJL EOJ NAME = \"a b c\"\r\n");
}

// One row of the switch table: the settings file text, an optional change to the job and page
// before printing, and what the parsed job must show.
struct SwitchCase {
    const char *name;
    const char *ini;
    std::function<void(JobInfo &, PageInfo &)> setup;
    std::vector<std::string> header;             // expected PJL header lines; empty: not checked
    std::vector<std::vector<uint8_t>> jobRecords; // expected job records
    std::function<void(const veza::Job &)> check;
};

TEST_F(SorterTest, SwitchVariants)
{
    const std::string comment = "@PJL COMMENT HEADER 193 DLC0091 \r\n";
    const std::string jobEnd = "@PJL JOB END = 00000\r\n";
    const std::string name = "@PJL JOB NAME = \"abc\"\r\n";
    const std::string enter = "@PJL ENTER LANGUAGE = VEZA\r\n";
    // With the settings used here, every case expects this 3-byte record first among the job
    // records.
    const std::vector<uint8_t> setupRec = {0x13, 0x00, 0x00};
    // The expected record for the second host user name: a 128-byte length, low byte first, then
    // the 128 letters the setup writes, so 300 is cut to the field's size.
    std::vector<uint8_t> longName = {0x26, 0x80, 0x00};
    for (int i = 0; i < 128; i++)
        longName.push_back(static_cast<uint8_t>('A' + i % 26));

    // Each case writes its own settings file, so a switch turned on in one case is off again in
    // the next one.
    const SwitchCase cases[] = {
        {"defaults", "", nullptr, {kUel, comment, jobEnd, name, kUel, enter}, {setupRec},
         [&](const veza::Job &j) {
             // With no switches the trailer has all four lines, and mirror, face and page end are
             // absent from the page, which the parser reports as -1 and false.
             EXPECT_EQ(j.trailer, (std::vector<std::string>{kUel2, kUel, "@PJL EOJ NAME = \"abc\"\r\n", kUel2}));
             EXPECT_EQ(j.pages[0].mirror, -1);
             EXPECT_EQ(j.pages[0].face, -1);
             EXPECT_FALSE(j.pages[0].pageEnd);
         }},
        {"REMOVEPJL", "[NEWFUNCTION]\nREMOVEPJL=1\n", nullptr, {kUel, comment, name, enter}, {setupRec},
         [&](const veza::Job &j) {
             // REMOVEPJL drops the JOB END line and the second escape line from the header, and
             // drops the leading kUel2 from the trailer.
             EXPECT_EQ(j.trailer, (std::vector<std::string>{kUel, "@PJL EOJ NAME = \"abc\"\r\n", kUel2}));
         }},
        {"SECURITY enabled", "[NEWFUNCTION]\nSECURITY=1\n",
         [](JobInfo &j, PageInfo &) {
             j.wSecurityEnabled = 1;
             // A time of 65535 is expected as "-1" in the header, so the field is printed as a
             // signed 16-bit number.
             j.wSecurityTime = 65535;
             j.wSecurityCode = 1234;
         },
         {kUel, comment, jobEnd, "@PJL SET SECURITYTIME = -1\r\n", "@PJL SET SECURITYCODE = 1234\r\n", name, kUel,
          enter},
         {setupRec}, nullptr},
        {"SECURITY without securityEnabled", "[NEWFUNCTION]\nSECURITY=1\n",
         [](JobInfo &j, PageInfo &) { j.wSecurityCode = 1234; }, {kUel, comment, jobEnd, name, kUel, enter},
         {setupRec}, nullptr},
        {"securityEnabled without SECURITY", "",
         [](JobInfo &j, PageInfo &) {
             // Neither the SECURITY switch alone nor the job flag alone adds security lines; the
             // expected header lists them only when both are set.
             j.wSecurityEnabled = 1;
             j.wSecurityCode = 1234;
         },
         {kUel, comment, jobEnd, name, kUel, enter}, {setupRec}, nullptr},
        {"HWCOLLATE printer collates", "[NEWFUNCTION]\nHWCOLLATE=1\n",
         [](JobInfo &j, PageInfo &) {
             // With HWCOLLATE on, the printer is asked to collate and the page keeps all 3 copies,
             // rather than the job being repeated in software.
             j.wCopies = 3;
             j.wCollate = 1;
             j.wPrinterCollate = 1;
         },
         {kUel, comment, jobEnd, "@PJL SET COLLATE = ON \r\n", name, kUel, enter}, {setupRec},
         [](const veza::Job &j) { EXPECT_EQ(j.pages[0].copies, 3); }},
        {"HWCOLLATE printerCollate 0", "[NEWFUNCTION]\nHWCOLLATE=1\n",
         [](JobInfo &j, PageInfo &) {
             // printerCollate 0 still sends a COLLATE line, now OFF, and the page still carries
             // the 3 copies.
             j.wCopies = 3;
             j.wCollate = 1;
         },
         {kUel, comment, jobEnd, "@PJL SET COLLATE = OFF \r\n", name, kUel, enter}, {setupRec},
         [](const veza::Job &j) { EXPECT_EQ(j.pages[0].copies, 3); }},
        {"copies without collate", "",
         [](JobInfo &j, PageInfo &) { j.wCopies = 4; }, {kUel, comment, jobEnd, name, kUel, enter}, {setupRec},
         [](const veza::Job &j) { EXPECT_EQ(j.pages[0].copies, 4); }},
        {"HOSTUSERNAME", "[NEWFUNCTION]\nHOSTUSERNAME=1\n",
         [](JobInfo &j, PageInfo &) {
             j.wHostUserName1Len = 5;
             memcpy(j.abHostUserName1, "abcdefgh", 8);
             // abHostUserName1 holds 8 bytes but only the 5 that its length names are sent; the
             // second length exceeds the field, so 128 bytes are sent.
             j.wHostUserName2Len = 300; // longer than the field: clamped to 128
             for (int i = 0; i < 128; i++)
                 j.abHostUserName2[i] = static_cast<BYTE>('A' + i % 26);
         },
         {}, {setupRec, {0x25, 0x05, 0x00, 'a', 'b', 'c', 'd', 'e'}, longName}, nullptr},
        {"DUPLEX", "[NEWFUNCTION]\nDUPLEX=1\n", [](JobInfo &j, PageInfo &) { j.wDuplex = 0xFFFF; }, {},
         {setupRec, {0x1A, 0xFF}}, nullptr},
        {"MIRROR and FACE", "[NEWFUNCTION]\nMIRROR=1\nFACE=1\n",
         [](JobInfo &, PageInfo &p) {
             p.wMirror = 2;
             // The face is expected to come out as 2 from 0x0102, so only the low byte reaches the
             // page.
             p.wFace = 0x0102;
         },
         {}, {setupRec},
         [](const veza::Job &j) {
             const veza::Page &p = j.pages[0];
             EXPECT_EQ(p.mirror, 2);
             EXPECT_EQ(p.face, 2);
             // With both switches on, the mirror and face records directly follow the first page
             // record, ahead of the record with opcode 0x14.
             ASSERT_GE(p.records.size(), 4u);
             EXPECT_EQ(p.records[1].opcode(), 0x21);
             EXPECT_EQ(p.records[2].opcode(), 0x22);
             EXPECT_EQ(p.records[3].opcode(), 0x14);
         }},
        {"PAGEEND", "[NEWFUNCTION]\nPAGEEND=1\n", nullptr, {}, {setupRec},
         [](const veza::Job &j) {
             EXPECT_TRUE(j.pages[0].pageEnd);
             EXPECT_EQ(j.pages[0].copies, 1);
         }},
        {"landscape host 2-bit colour page", "",
         [](JobInfo &, PageInfo &p) {
             // The expected orientation byte is 1 for an input of 2, and the host 2-bit mode gives
             // a colour byte that differs from the other colour cases below.
             p.wOrientation = 2;
             p.wRenderMode = RENDERMODE_HOST2BIT;
         },
         {}, {setupRec},
         [](const veza::Job &j) {
             EXPECT_EQ(j.pages[0].orientation, 1);
             EXPECT_EQ(j.pages[0].colorByte, 0x4F);
         }},
        {"colour mode 3", "", [](JobInfo &, PageInfo &p) { p.wColorMode = 3; }, {}, {setupRec},
         [](const veza::Job &j) { EXPECT_EQ(j.pages[0].colorByte, 0x0E); }},
        {"monochrome page", "", [](JobInfo &, PageInfo &p) { p.wPageColor = PAGECOLOR_MONO; }, {}, {setupRec},
         [](const veza::Job &j) { EXPECT_EQ(j.pages[0].colorByte, 0x01); }},
        {"grey-only page without overlay", "", [](JobInfo &, PageInfo &p) { p.wPageColor = PAGECOLOR_GREY; }, {},
         {setupRec}, [](const veza::Job &j) { EXPECT_EQ(j.pages[0].colorByte, 0x01); }},
        {"page fields", "",
         [](JobInfo &, PageInfo &p) {
             p.wPaperCode = 20;
             p.wMediaType = 11;
             p.wXResolution = p.wYResolution = 120;
             p.wSource = 4;
         },
         {}, {setupRec},
         [](const veza::Job &j) {
             const uint8_t paper[6] = {20, 11, 120, 120, 4, 0};
             EXPECT_EQ(0, memcmp(j.pages[0].paper, paper, 6));
             // The band count is checked by integer division: 600 / 128 is 4, so 5 band ends are
             // expected.
             EXPECT_EQ(j.pages[0].bandEnds.size(), 600u / 128 + 1);
         }},
    };

    // SCOPED_TRACE tags every failure inside the loop with the case name, because all the cases
    // share one test.
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetIni(c.ini);
        JobInfo job = MakeJob("abc");
        PageInfo pi = TestPageInfo();
        // A case with no setup prints the job and page as MakeJob and TestPageInfo build them.
        if (c.setup)
            c.setup(job, pi);
        Result r = Print(job, 1, pi);
        EXPECT_TRUE(r.closed);
        veza::Stream s = Parse(r.stream);
        ASSERT_EQ(s.jobs.size(), 1u);
        const veza::Job &j = s.jobs[0];
        ASSERT_EQ(j.pages.size(), 1u);
        // Cases that leave the header empty only check records, since their header matches the
        // defaults row.
        if (!c.header.empty()) {
            EXPECT_EQ(j.header, c.header);
        }
        std::vector<std::vector<uint8_t>> records;
        for (const veza::Item &rec : j.jobRecords)
            records.push_back(rec.bytes);
        // The job records are always compared in full, so a switch that adds an unexpected record
        // fails even when its own check passes.
        EXPECT_EQ(records, c.jobRecords);
        if (c.check)
            c.check(j);
    }
}

// Blocks are numbered from the job records on; every flush counts, an empty
// one too, and the trailer's header repeats the next number.
TEST_F(SorterTest, BlockHeadersUnderSyncronize)
{
    // SYNCRONIZE puts a 9-byte block header before each flushed block; the second half of the test
    // measures exactly that overhead.
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
    Result r = Print(MakeJob("abc"), 2);
    veza::Stream s = Parse(r.stream);
    ASSERT_EQ(s.jobs.size(), 1u);
    const veza::Job &j = s.jobs[0];
    EXPECT_TRUE(j.synchronized);
    struct B {
        uint32_t length, number;
        bool trailer;
        bool operator==(const B &o) const { return length == o.length && number == o.number && trailer == o.trailer; }
    };
    std::vector<B> blocks;
    for (const veza::Item &b : j.blocks)
        blocks.push_back({b.blockLength, b.blockNumber, b.trailer});
    // A page: 18 bytes of header, 8 of page reset, 3 bands of 16 bytes, 9 bytes of trailer.
    const std::vector<B> expected = {{3, 0, false},  {83, 1, false}, {0, 2, false}, {0, 3, false},
                                     {83, 4, false}, {0, 5, false},  {0, 6, true}};
    // Block 0 holds the 3-byte job record; each page is 18+8+3×16+9 = 83 bytes in one block; two
    // empty blocks follow each page, and the trailer's header repeats the next number.
    EXPECT_TRUE(blocks == expected);
    ASSERT_EQ(j.pages.size(), 2u);
    // Every record of a page lies in the single block that page was flushed in, block 1 for the
    // first page and block 4 for the second.
    for (const veza::Item &rec : j.pages[0].records)
        EXPECT_EQ(rec.block, 1);
    for (const veza::Item &rec : j.pages[1].records)
        EXPECT_EQ(rec.block, 4);

    // The same job without the switch: the same records, no headers.
    SetIni("");
    // The same two pages without the switch; only the block headers should differ.
    Result plain = Print(MakeJob("abc"), 2);
    veza::Stream p = Parse(plain.stream);
    ASSERT_EQ(p.jobs.size(), 1u);
    EXPECT_FALSE(p.jobs[0].synchronized);
    EXPECT_TRUE(p.jobs[0].blocks.empty());
    // Seven headers of 9 bytes each make 63 bytes, which must account for the whole difference in
    // length.
    size_t headerBytes = 9 * j.blocks.size();
    EXPECT_EQ(plain.stream.size() + headerBytes, r.stream.size());
}

// Records go to the output buffer directly: a buffer filled exactly is not
// flushed, one more byte flushes it, and a record larger than the buffer
// goes out as a block of its own.
TEST_F(SorterTest, OutputBufferLimits)
{
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
    // The 18 bytes of page-header records the page header writes, as counted in the previous test.
    const DWORD kHeader = 18; // page header records
    struct Case {
        const char *name;
        DWORD firstPiece;   // 1: the image record is written as 1 byte + the rest
        DWORD recordSize;   // size of the image record
        bool bandEnd;       // a 1-byte band end follows
        std::vector<uint32_t> blockLengths; // page blocks
    };
    // The block lengths count from block 1. Exactly OUTBUF_SIZE stays in one block with the
    // trailer's 9 bytes in the next; an extra 1-byte band end joins the trailer to make 10; an
    // oversized record forces out the header's 18 bytes first and then goes alone.
    const Case cases[] = {
        {"fills the buffer exactly", 0, OUTBUF_SIZE - kHeader, false, {OUTBUF_SIZE, 9, 0}},
        {"one byte more flushes", 0, OUTBUF_SIZE - kHeader, true, {OUTBUF_SIZE, 1 + 9, 0}},
        {"record larger than the buffer", 1, OUTBUF_SIZE + 1, false, {kHeader, OUTBUF_SIZE + 1, 9, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JobInfo job = MakeJob("big");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        // The page state is set by hand so the page header and Out_Write calls can run without
        // Sorter_ApiOutputPage, which would write the page's own bands.
        ctx->page = TestPageInfo();
        ctx->dwState |= SORTER_STATE_PAGEOUTPUT;
        JobStream_WritePageHeader(ctx);
        std::vector<uint8_t> rec(c.recordSize, 0x55);
        // The image record gets a 22-byte head, opcode then zeros, with recordSize − 22 stored low
        // byte first at offsets 10–12; for OUTBUF_SIZE+1 that value is OUTBUF_SIZE−21.
        uint32_t planes = c.recordSize - 22;
        rec[0] = 0xBC;
        memset(&rec[1], 0, 21);
        rec[10] = planes & 0xFF;
        rec[11] = (planes >> 8) & 0xFF;
        rec[12] = (planes >> 16) & 0xFF;
        // Splitting the oversized record into a 1-byte piece marked OUT_RECORD_MORE checks that
        // the writer keeps the pieces together as one record.
        if (c.firstPiece) {
            Out_Write(ctx, rec.data(), c.firstPiece, OUT_RECORD_MORE);
            Out_Write(ctx, rec.data() + c.firstPiece, c.recordSize - c.firstPiece, OUT_RECORD_END);
        } else {
            Out_Write(ctx, rec.data(), c.recordSize, OUT_RECORD_END);
        }
        if (c.bandEnd) {
            BYTE b = 0x1E;
            Out_Write(ctx, &b, 1, OUT_RECORD_END);
        }
        JobStream_WritePageTrailer(ctx);
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        veza::Stream s = Parse(EndSpool());
        ASSERT_EQ(s.jobs.size(), 1u);
        std::vector<uint32_t> lengths;
        // Block 0, the job records, and the trailer's header are left out so that only the page's
        // own blocks are compared.
        for (const veza::Item &b : s.jobs[0].blocks) {
            if (b.blockNumber >= 1 && !b.trailer)
                lengths.push_back(b.blockLength);
        }
        EXPECT_EQ(lengths, c.blockLengths);
        ASSERT_EQ(s.jobs[0].pages.size(), 1u);
        const veza::Page &page = s.jobs[0].pages[0];
        // The image record must reach the stream unchanged whichever way it was split across
        // Out_Write calls.
        auto image = std::find_if(page.records.begin(), page.records.end(),
                                  [](const veza::Item &item) { return item.opcode() == 0xBC; });
        ASSERT_NE(image, page.records.end());
        EXPECT_EQ(image->bytes, rec);
    }
}

// A glyph record longer than the output buffer (only a damaged or hostile
// page file holds one: the front end sends larger glyphs as images) goes
// out whole as a block of its own, though its bitmap is written in pieces,
// and the page around it stays readable.
TEST_F(SorterTest, GlyphLongerThanTheBufferIsABlockOfItsOwn)
{
    // 2400 / 8 = 300 bytes a row, × 1024 rows = 307,200 bitmap bytes, and the 16-byte record head
    // makes 307,216.
    const uint16_t kWidth = 2400, kRows = 1024; // 300 bytes a row, 307,200 bytes
    const uint32_t kBitmap = kWidth / 8 * kRows, kRecord = 16 + kBitmap;
    static_assert(16 + 300u * 1024u > OUTBUF_SIZE, "a glyph record longer than the buffer");
    // The page file holds GLYPHRECORD_HEADER_SIZE bytes of header before the bitmap, while the
    // stream record has a 16-byte head, so the bitmap is compared from offset 16 of the output.
    std::vector<uint8_t> glyph(GLYPHRECORD_HEADER_SIZE + kBitmap);
    GlyphRecordHeader h = {};
    h.bFontNumber = 1;
    h.wCode = 0x41;
    h.wWidth8 = h.wWidth = kWidth;
    h.wRows = kRows;
    // The bitmap size is stored in three bytes, low first: 307,200 needs the third byte.
    h.abSize[0] = kBitmap & 0xFF;
    h.abSize[1] = (kBitmap >> 8) & 0xFF;
    h.abSize[2] = (kBitmap >> 16) & 0xFF;
    memcpy(glyph.data(), &h, sizeof(h));
    // Mixing the row number i/300 into the pattern makes each row differ, so a piece written out
    // of place or twice changes the bytes.
    for (uint32_t i = 0; i < kBitmap; i++)
        glyph[GLYPHRECORD_HEADER_SIZE + i] = (uint8_t)(i * 7 + i / 300);
    // The oversized record must come out whole both with and without block headers.
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "SYNCRONIZE" : "no block headers");
        SetIni(sync ? "[NEWFUNCTION]\nSYNCRONIZE=1\n" : "");
        PageWriter w(3);
        w.AddCommand(0, PageWriter::Color(0));
        w.AddCommand(0, PageWriter::Rect(0, 9, 100, 200));
        w.AddCommand(0, PageWriter::Glyph(w.AddPayload(PAGEFILE_FNT, glyph), 20, 300));
        w.AddCommand(2, PageWriter::Color(0));
        w.AddCommand(2, PageWriter::Rect(0, 9, 100, 200));
        PageInfo pi = WritePage(w);
        JobInfo job = MakeJob("glyph");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi));
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        veza::Stream s = Parse(EndSpool());
        ASSERT_EQ(s.jobs.size(), 1u);
        ASSERT_EQ(s.jobs[0].pages.size(), 1u);
        const veza::Page &page = s.jobs[0].pages[0];
        EXPECT_EQ(page.bandEnds.size(), 3u);
        auto rec = std::find_if(page.records.begin(), page.records.end(),
                                [](const veza::Item &item) { return item.opcode() == 0x02; });
        ASSERT_NE(rec, page.records.end());
        ASSERT_EQ(rec->bytes.size(), kRecord);
        EXPECT_TRUE(std::equal(glyph.begin() + GLYPHRECORD_HEADER_SIZE, glyph.end(), rec->bytes.begin() + 16));
        // With block headers on, the glyph's block holds exactly the record, nothing of the
        // rectangles around it.
        if (sync) {
            ASSERT_GE(rec->block, 0);
            const veza::Item &block = s.jobs[0].blocks[rec->block];
            EXPECT_EQ(block.blockLength, kRecord);
        }
        // Drawing the page checks the bands around the glyph still decode and that the glyph keeps
        // its 2400 × 1024 size.
        veza::PageDrawing d = DrawOrFail(page);
        ASSERT_EQ(d.glyphs.size(), 1u);
        EXPECT_EQ(d.glyphs[0].width, kWidth);
        EXPECT_EQ(d.glyphs[0].height, kRows);
    }
}

// The stream reader takes what the printer takes: blocks of at most the
// buffer's size, and a longer block only for one record alone.
TEST_F(SorterTest, ReaderTakesALongBlockOnlyForOneRecord)
{
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
    // 0x30000 is 196,608 bytes; two make 393,216, more than one buffer holds.
    const DWORD kRecord = 0x30000; // two of them are longer than the buffer
    std::vector<uint8_t> rec(kRecord, 0x55);
    uint32_t planes = kRecord - 22;
    rec[0] = 0xBC;
    memset(&rec[1], 0, 21);
    rec[10] = planes & 0xFF;
    rec[11] = (planes >> 8) & 0xFF;
    rec[12] = (planes >> 16) & 0xFF;
    for (bool oneBlock : {false, true}) {
        SCOPED_TRACE(oneBlock ? "both records in one block" : "a block each");
        JobInfo job = MakeJob("blocks");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        ctx->page = TestPageInfo();
        ctx->dwState |= SORTER_STATE_PAGEOUTPUT;
        JobStream_WritePageHeader(ctx);
        // The page header is flushed first so the hand-written block headers below start on a
        // block boundary.
        Out_FlushBlock(ctx, ctx->lpOut->dwFill);
        for (int i = 0; i < 2; i++) {
            // The post-increment spends one block number per header, keeping the numbering the
            // reader checks; in the one-block case a single header claims both records.
            if (i == 0 || !oneBlock)
                Out_PutBlockHeader(ctx, oneBlock ? 2 * kRecord : kRecord, ctx->lpOut->dwBlockNumber++);
            Out_RawWrite(ctx, rec.data(), kRecord);
        }
        JobStream_WritePageTrailer(ctx);
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        veza::Stream s;
        veza::Error e;
        // The reader must accept a long block holding one record and reject one holding two, with
        // a message naming the one-record rule.
        EXPECT_EQ(veza::ParseStream(EndSpool(), s, e), !oneBlock) << e.expected;
        if (oneBlock) {
            EXPECT_NE(e.expected.find("one record alone"), std::string::npos) << e.expected;
        }
    }
}

// The raw writer cuts its bytes into chunks of 65535, copies each into the
// capture file first, and the spool writer holds the last chunk back.
// The stream reader reads a stream that is still being written up to where
// it stands between two pages (or before the first), not inside a page.
TEST_F(SorterTest, ReaderReadsAStreamSoFarBetweenPages)
{
    Result r = Print(MakeJob("so far"), 2);
    ASSERT_TRUE(r.closed);
    veza::Stream whole = Parse(r.stream);
    ASSERT_EQ(whole.jobs.size(), 1u);
    ASSERT_EQ(whole.jobs[0].pages.size(), 2u);
    // Page offsets from the full parse mark where each page starts in the stream.
    const size_t first = whole.jobs[0].pages[0].offset, second = whole.jobs[0].pages[1].offset;
    const struct {
        size_t cut;
        bool reads;
        size_t pages;
    } cases[] = {{first, true, 0}, {first + 1, false, 0}, {second - 1, false, 0}, {second, true, 1}};
    for (const auto &c : cases) {
        veza::Stream s;
        veza::Error e;
        // A cut exactly at a page start reads, with only the pages before it; one byte past it, or
        // one byte short of the next page, falls inside a page and fails.
        EXPECT_EQ(veza::ParseStreamSoFar(r.stream.data(), c.cut, s, e), c.reads) << c.cut << ": " << e.expected;
        // The whole-stream reader rejects every cut, since none of them reach the trailer.
        EXPECT_FALSE(veza::ParseStream(r.stream.data(), c.cut, s, e)) << c.cut;
        if (c.reads) {
            EXPECT_TRUE(veza::ParseStreamSoFar(r.stream.data(), c.cut, s, e));
            ASSERT_EQ(s.jobs.size(), 1u);
            EXPECT_EQ(s.jobs[0].pages.size(), c.pages);
        }
    }
}

TEST_F(SorterTest, RawWriterChunksCaptureAndHeldChunk)
{
    JobInfo job = MakeJob("raw", 2);
    job.wCollate = 1;
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    // Two collated copies make the job keep a capture file for its later copies.
    ASSERT_TRUE(ctx->dwState & SORTER_STATE_CAPTURE);
    std::string capture = ctx->szCapturePath;
    // The 18-byte length takes in the literal's terminating zero byte, so the capture begins with
    // 17 visible characters and a zero.
    EXPECT_EQ(TestMachine::ReadHostFile(HostPathOf(capture)), Bytes(std::string("Collate Header \r\n", 18)));

    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    int before = EmuCallCount(EMU_FAULT_WRITEPRINTER);
    Out_RawWrite(ctx, data.data(), static_cast<DWORD>(data.size()));
    EXPECT_EQ(EmuCallCount(EMU_FAULT_WRITEPRINTER) - before, 3); // 65535 x 3 written, 3395 held
    // 200,000 − 3 × 65,535 = 3,395 bytes stay in the spool writer.
    EXPECT_EQ(ctx->spool.wHeld, 3395);
    std::vector<uint8_t> captured = TestMachine::ReadHostFile(HostPathOf(capture));
    // The capture holds all the data, held bytes included, after its 18-byte header.
    ASSERT_EQ(captured.size(), 18 + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), captured.begin() + 18));

    // A pass-through write of nothing releases the held chunk.
    Spool_Write(ctx, nullptr, 0, SPOOL_MODE_THROUGH);
    EXPECT_EQ(ctx->spool.wHeld, 0);
    EXPECT_TRUE(Sorter_ApiCloseJob(ctx)); // no page: nothing replayed
    EXPECT_EQ(EndSpool(), data);
    // Closing the job removes the capture file.
    EXPECT_FALSE(HostFileExists(capture));
}

TEST_F(SorterTest, NothingHeldAfterAPage)
{
    JobInfo job = MakeJob("held");
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    PageWriter w = SimplePage();
    PageInfo pi = WritePage(w);
    EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi));
    // Writing a page leaves nothing held, so a page's bytes are all with the spooler once the call
    // returns.
    EXPECT_EQ(ctx->spool.wHeld, 0);
    EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
}

// Collation in software: the whole job, PJL header to trailer, once per
// copy, each page saying copies 1. HWCOLLATE off means software collation
// whatever printerCollate says, so no page is printed copies x copies times.
TEST_F(SorterTest, SoftwareCollationRepeatsTheJob)
{
    struct Case {
        const char *ini;
        WORD printerCollate;
    };
    // The second case has printerCollate 1 without HWCOLLATE, and the third adds block headers and
    // page ends; software collation must repeat the job in each.
    const Case cases[] = {{"", 0}, {"", 1}, {"[NEWFUNCTION]\nSYNCRONIZE=1\nPAGEEND=1\n", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " printerCollate " + std::to_string(c.printerCollate));
        SetIni(c.ini);
        JobInfo job = MakeJob("three", 3);
        job.wCollate = 1;
        job.wPrinterCollate = c.printerCollate;
        Result r = Print(job, 2);
        EXPECT_TRUE(r.closed);
        veza::Stream s = Parse(r.stream);
        // Three copies appear as three whole jobs in one stream.
        ASSERT_EQ(s.jobs.size(), 3u);
        std::vector<uint8_t> first(r.stream.begin(), r.stream.begin() + s.jobs[0].end);
        for (const veza::Job &j : s.jobs) {
            ASSERT_EQ(j.pages.size(), 2u);
            for (const veza::Page &p : j.pages)
                EXPECT_EQ(p.copies, 1);
            std::vector<uint8_t> copy(r.stream.begin() + j.offset, r.stream.begin() + j.end);
            // Every copy is byte-identical to the first, block numbers and PJL included, so the
            // replay holds no state carried from one copy to the next.
            EXPECT_EQ(copy, first);
            // No header line mentions COLLATE, since the printer is not asked to collate.
            for (const std::string &line : j.header)
                EXPECT_EQ(line.find("COLLATE"), std::string::npos);
        }
    }
}

TEST_F(SorterTest, BandWeightTableAndBandEnds)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "BANDWEIGHT on" : "BANDWEIGHT off");
        SetIni(on ? "[NEWFUNCTION]\nBANDWEIGHT=1\n" : "");
        JobInfo job = MakeJob("weights");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        PageWriter w = SimplePage();
        w.SetWeight(0, 150000);  // not heavy
        w.SetWeight(1, 150001);  // heavy
        w.SetWeight(2, 0x12345678);
        PageInfo pi = WritePage(w);
        EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi));
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        veza::Stream s = Parse(EndSpool());
        ASSERT_EQ(s.jobs.size(), 1u);
        const veza::Page &page = s.jobs[0].pages.at(0);
        // Weight 150,000 gives band end 0x1E and anything above it 0x1F, with or without the
        // table.
        EXPECT_EQ(page.bandEnds, (std::vector<uint8_t>{0x1E, 0x1F, 0x1F}));
        // The band table appears only when BANDWEIGHT is on, and its entries must equal what the
        // page writer recorded for each band.
        EXPECT_EQ(page.hasBandTable, on);
        if (on) {
            ASSERT_EQ(page.bandTable.size(), 3u);
            for (int b = 0; b < 3; b++) {
                BandTableEntry e = w.Entry(b);
                EXPECT_EQ(page.bandTable[b].commands, e.dwCommands);
                EXPECT_EQ(page.bandTable[b].dataBytes, e.dwDataBytes);
                EXPECT_EQ(page.bandTable[b].weight, e.dwWeight);
            }
            // The table follows the page header.
            EXPECT_EQ(page.records[6].opcode(), 0x20);
        }
    }
}

// Two jobs on two printers, page by page in turns, give the same streams as
// when each runs alone: nothing of a job's output state is shared.
TEST_F(SorterTest, InterleavedJobsKeepTheirOwnState)
{
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
    TestMachine::PrinterSetup second;
    second.printerName = "QR-B";
    second.portName = "QRB:";
    second.portFile = "C:\\OUTPUT\\B.PRN";
    second.registerDriver = false;
    // The first printer's setup is taken before the second printer is added; its port file is read
    // back later.
    TestMachine::PrinterSetup first = machine.Setup();
    ASSERT_TRUE(machine.AddPrinter(second));

    auto open = [](const std::string &printer, HANDLE &h) {
        std::u16string name(printer.begin(), printer.end());
        EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
        DOC_INFO_1W doc = {};
        char16_t szDoc[] = u"x";
        doc.pDocName = szDoc;
        EXPECT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
    };
    auto close = [](HANDLE h) {
        EndDocPrinter(h);
        ClosePrinter(h);
    };
    auto port = [&](const TestMachine::PrinterSetup &setup) {
        return TestMachine::ReadHostFile(HostPathOf(setup.portFile));
    };

    // Each job differs from the other in band count, page height and collation, so any state
    // leaking between them changes the bytes.
    const TestMachine::PrinterSetup *setups[2] = {&first, &second};
    struct Running {
        HANDLE h = nullptr;
        SorterContext *ctx = nullptr;
    };
    auto start = [&](int k, Running &run) {
        // The first job has two collated copies and so goes through the capture and replay path;
        // the second is a plain single copy.
        JobInfo job = k == 0 ? MakeJob("first", 2) : MakeJob("second");
        job.wCollate = k == 0 ? 1 : 0;
        job.dwPrinterHandle = open(setups[k]->printerName, run.h);
        run.ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(run.ctx, nullptr);
    };
    auto page = [&](int k, Running &run) {
        PageWriter w = SimplePage(3 + k);
        PageInfo pi = TestPageInfo();
        // Heights of 600 and 856 for the two printers.
        pi.wPageHeight = static_cast<WORD>(600 + 256 * k);
        pi = WritePage(w, pi);
        EXPECT_TRUE(Sorter_ApiOutputPage(run.ctx, &pi));
    };
    auto finish = [&](int k, Running &run) {
        EXPECT_TRUE(Sorter_ApiCloseJob(run.ctx));
        close(run.h);
        return port(*setups[k]);
    };

    // Each job runs alone first, on the same printer as in the interleaved run, for comparison.
    std::vector<uint8_t> alone[2], together[2];
    for (int k = 0; k < 2; k++) {
        Running run;
        start(k, run);
        for (int p = 0; p < 3; p++)
            page(k, run);
        alone[k] = finish(k, run);
    }
    Running runs[2];
    for (int k = 0; k < 2; k++)
        start(k, runs[k]);
    // Pages alternate between the two jobs, each page call working on the other job's context in
    // turn.
    for (int p = 0; p < 3; p++) {
        for (int k = 0; k < 2; k++)
            page(k, runs[k]);
    }
    for (int k = 0; k < 2; k++)
        together[k] = finish(k, runs[k]);
    EXPECT_FALSE(alone[0].empty());
    // The interleaved output must equal the solo output byte for byte for each printer.
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
    // The first printer's stream holds both software-collated copies.
    EXPECT_EQ(Parse(together[0]).jobs.size(), 2u);
}
