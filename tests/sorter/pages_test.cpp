// Pages that cannot be read as written, failing output, test pages and jobs
// that cannot be opened. Every case ends with the temporary directory empty.
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>

#include "sorter_fixture.h"

namespace {

// One page of three bands: band 0 a rectangle, band 1 a pixel chain, band 2
// a glyph. Offsets of the command file's parts are known to the cases.
struct BadPage {
    PageWriter writer{3};
    uint32_t graOffset = 0;
    uint32_t fntOffset = 0;

    BadPage()
    {
        writer.AddCommand(0, PageWriter::Color(0));
        writer.AddCommand(0, PageWriter::Rect(0, 9, 10, 20));
        std::vector<uint8_t> chain(100, 0xA5);
        graOffset = writer.AddPayload(PAGEFILE_GRA, chain);
        writer.AddCommand(1, PageWriter::Color(0x0000FF));
        writer.AddCommand(1, PageWriter::Graph(BANDCMD_CHAIN, 5, 100, graOffset));
        std::vector<uint8_t> glyph(17 + 40, 0);
        glyph[14] = 40; // 40 bitmap bytes
        fntOffset = writer.AddPayload(PAGEFILE_FNT, glyph);
        writer.AddCommand(2, PageWriter::Color(0));
        writer.AddCommand(2, PageWriter::Glyph(fntOffset, 600, 30));
    }
};

typedef std::vector<std::vector<uint8_t>> Files;

const size_t kTableEnd = PAGEFILE_TITLE_SIZE + 2 + 3 * 12;

} // namespace

struct BadPageCase {
    const char *name;
    // Changes the files before they are written, in page-file order.
    std::function<void(std::vector<std::vector<uint8_t>> &files, const BadPage &page)> damage;
    std::function<void(PageInfo &pi)> damageInfo;
    BOOL result;      // the page went out whole (its stream is well formed either way)
    int pages;        // pages in the stream
    size_t bandEnds;  // band ends of the page
    BOOL closed = TRUE; // the job's result at its close
};

TEST_F(SorterTest, DamagedPagesEndEarlyAndAreDeleted)
{
    const BadPageCase cases[] = {
        {"intact", nullptr, nullptr, TRUE, 1, 3},
        {"command file cut inside a record of band 1",
         [](Files &f, const BadPage &) { f[PAGEFILE_CMD].resize(kTableEnd + 3 * 8 + 8 + 3); }, nullptr, FALSE, 1, 1,
         FALSE},
        {"command file without its end mark",
         [](Files &f, const BadPage &) { f[PAGEFILE_CMD].resize(f[PAGEFILE_CMD].size() - 4); }, nullptr, TRUE, 1, 3},
        // A command file without a band table that describes the page
        // cannot be replayed as the page: the page fails, nothing of it is
        // sent, and the job reports the failure.
        {"command file of the title only",
         [](Files &f, const BadPage &) { f[PAGEFILE_CMD].resize(PAGEFILE_TITLE_SIZE); }, nullptr, FALSE, 0, 0, FALSE},
        {"empty command file", [](Files &f, const BadPage &) { f[PAGEFILE_CMD].clear(); }, nullptr, FALSE, 0, 0,
         FALSE},
        {"band table cut short",
         [](Files &f, const BadPage &) { f[PAGEFILE_CMD].resize(PAGEFILE_TITLE_SIZE + 2 + 12); }, nullptr, FALSE, 0,
         0, FALSE},
        {"no band table mark", [](Files &f, const BadPage &) { f[PAGEFILE_CMD][PAGEFILE_TITLE_SIZE] = 0x7F; },
         nullptr, FALSE, 0, 0, FALSE},
        {"band table of another page",
         [](Files &f, const BadPage &) { f[PAGEFILE_CMD][PAGEFILE_TITLE_SIZE + 1] = 2; }, nullptr, FALSE, 0, 0,
         FALSE},
        {"page shorter than its command file", nullptr,
         [](PageInfo &pi) { pi.wPageHeight = 300; }, FALSE, 0, 0, FALSE},
        {"page taller than its command file", nullptr,
         [](PageInfo &pi) { pi.wPageHeight = 1200; }, FALSE, 0, 0, FALSE},
        {"more bands than the page has",
         [](Files &f, const BadPage &) {
             // Two more band ends before the end mark; the table still says 3.
             const uint8_t end[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0};
             f[PAGEFILE_CMD].insert(f[PAGEFILE_CMD].end() - 4, end, end + 8);
             f[PAGEFILE_CMD].insert(f[PAGEFILE_CMD].end() - 4, end, end + 8);
         },
         nullptr, TRUE, 1, 3},
        {"pixel chain beyond the end of the graph file",
         [](Files &f, const BadPage &page) { f[PAGEFILE_GRA].resize(page.graOffset + 50); }, nullptr, FALSE, 1, 1,
         FALSE},
        {"glyph bitmap cut short", [](Files &f, const BadPage &) { f[PAGEFILE_FNT].resize(f[PAGEFILE_FNT].size() - 10); },
         nullptr, FALSE, 1, 2, FALSE},
        {"page file missing", nullptr,
         [](PageInfo &pi) { strcpy(pi.aszPagePath[PAGEFILE_BBT], "C:\\TEMP\\missing.tmp"); }, FALSE, 0, 0, FALSE},
        {"page path without its end", nullptr,
         [](PageInfo &pi) { memset(pi.aszPagePath[PAGEFILE_OBJ], 'x', PAGEFILE_PATH_SIZE); }, FALSE, 0, 0, FALSE},
    };

    for (const BadPageCase &c : cases) {
        SCOPED_TRACE(c.name);
        BadPage page;
        Files files = page.writer.Files();
        if (c.damage)
            c.damage(files, page);
        JobInfo job = MakeJob("bad");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        PageInfo pi = TestPageInfo();
        ASSERT_TRUE(PageWriter::WriteFiles(pi, files));
        PageInfo written = pi;
        if (c.damageInfo)
            c.damageInfo(pi);
        EXPECT_EQ(Sorter_ApiOutputPage(ctx, &pi), c.result);
        EXPECT_EQ(Sorter_ApiCloseJob(ctx), c.closed);
        std::vector<uint8_t> stream = EndSpool();
        for (int i = 0; i < PAGEFILE_COUNT; i++) {
            // Files that the damaged PageInfo no longer names are the test's to remove.
            if (HostFileExists(written.aszPagePath[i]) &&
                memcmp(written.aszPagePath[i], pi.aszPagePath[i], PAGEFILE_PATH_SIZE) != 0) {
                std::remove(HostPathOf(written.aszPagePath[i]).c_str());
                continue;
            }
            EXPECT_FALSE(HostFileExists(written.aszPagePath[i])) << written.aszPagePath[i];
        }
        if (c.pages == 0) {
            EXPECT_TRUE(stream.empty());
            continue;
        }
        veza::Stream s = Parse(stream);
        ASSERT_EQ(s.jobs.size(), 1u);
        ASSERT_EQ(s.jobs[0].pages.size(), static_cast<size_t>(c.pages));
        EXPECT_EQ(s.jobs[0].pages[0].bandEnds.size(), c.bandEnds);
        EXPECT_EQ(s.jobs[0].pages[0].copies, 1); // the page is closed with its trailer
    }
}

TEST_F(SorterTest, APageWhoseBandTableDisagreesIsNotSent)
{
    // Between two good pages, one whose PageInfo gives two bands while its
    // command file holds three: the printer gets the two good pages whole,
    // the page's call and the job's close report the failure.
    JobInfo job = MakeJob("mismatch");
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        PageWriter w = SimplePage(3);
        PageInfo pi = WritePage(w);
        if (i == 1)
            pi.wPageHeight = 300;
        EXPECT_EQ(Sorter_ApiOutputPage(ctx, &pi), i != 1);
    }
    EXPECT_FALSE(Sorter_ApiCloseJob(ctx));
    veza::Stream s = Parse(EndSpool());
    ASSERT_EQ(s.jobs.size(), 1u);
    ASSERT_EQ(s.jobs[0].pages.size(), 2u);
    for (const veza::Page &page : s.jobs[0].pages) {
        EXPECT_EQ(page.bandEnds.size(), 3u);
        veza::PageDrawing d = DrawOrFail(page);
        EXPECT_EQ(d.ops.size(), 3u); // a rectangle in every band
    }
}

TEST_F(SorterTest, RefusedRecordsLeaveTheFiles)
{
    JobInfo job = MakeJob("refused");
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    PageWriter w = SimplePage();
    PageInfo pi = WritePage(w);
    PageInfo wrong = pi;
    wrong.wSize = 0x2C5;
    EXPECT_FALSE(Sorter_ApiOutputPage(ctx, &wrong));
    EXPECT_FALSE(Sorter_ApiOutputPage(nullptr, &pi));
    EXPECT_FALSE(Sorter_ApiOutputPage(ctx, nullptr));
    for (int i = 0; i < PAGEFILE_COUNT; i++)
        EXPECT_TRUE(HostFileExists(pi.aszPagePath[i]));
    EXPECT_TRUE(Sorter_ApiOutputPage(ctx, &pi));
    EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
    EXPECT_FALSE(Sorter_ApiCloseJob(nullptr));
    EXPECT_TRUE(EndSpool().size() > 0);
}

TEST_F(SorterTest, TestPagesGoOutUnchanged)
{
    std::vector<uint8_t> file(40000);
    for (size_t i = 0; i < file.size(); i++)
        file[i] = static_cast<uint8_t>(i % 253);
    std::filesystem::create_directories(HostPathOf("C:\\DATA"));
    ASSERT_TRUE(WriteHostFile("C:\\DATA\\TEST.PRN", file));

    struct Case {
        const char *fileName;
        bool noEnd;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"C:\\DATA\\TEST.PRN", false, file},
        {"C:\\DATA\\MISSING.PRN", false, {}},
        {"", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
        JobInfo job = MakeJob("utility", 2);
        job.wCollate = 1;
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        ASSERT_NE(ctx, nullptr);
        TestPageRecord rec;
        memset(&rec, 0, sizeof(rec));
        rec.wSize = PAGEINFO_VERSION;
        rec.dwRecordType = PAGEINFO_RECORD_TESTPAGE;
        if (c.noEnd)
            memset(rec.szFileName, 'x', sizeof(rec.szFileName));
        else
            strcpy(rec.szFileName, c.fileName);
        EXPECT_FALSE(Sorter_ApiOutputPage(ctx, reinterpret_cast<const PageInfo *>(&rec)));
        EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        EXPECT_EQ(EndSpool(), c.expected);
    }
    EXPECT_EQ(TestMachine::ReadHostFile(HostPathOf("C:\\DATA\\TEST.PRN")), file);
}

// A failing WritePrinter ends the job's output without a crash and the
// failure reaches the close; short writes are completed.
TEST_F(SorterTest, WritePrinterFailures)
{
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\n");
    JobInfo job = MakeJob("fail", 2);
    job.wCollate = 1;
    Result normal = Print(job, 3);
    ASSERT_TRUE(normal.closed);

    for (int after : {0, 1, 2, 4, 6}) {
        SCOPED_TRACE("WritePrinter fails after " + std::to_string(after));
        EmuFailAfter(EMU_FAULT_WRITEPRINTER, after, -1);
        Result r = Print(job, 3);
        EmuClearFaults();
        EXPECT_FALSE(r.closed);
        EXPECT_LT(r.stream.size(), normal.stream.size());
        EXPECT_TRUE(std::equal(r.stream.begin(), r.stream.end(), normal.stream.begin()));
    }

    EmuSetFaultMode(EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_SHORT);
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 1, 3);
    Result shortWrites = Print(job, 3);
    EmuClearFaults();
    EXPECT_TRUE(shortWrites.closed);
    EXPECT_EQ(shortWrites.stream, normal.stream);
}

// A capture file that cannot be written: the collated copies cannot be
// made, so the page it failed on and the job are reported as failed (the
// pages' streams still end whole). A capture file that cannot be made
// refuses the job: left to the printer, its copies would come out
// uncollated.
TEST_F(SorterTest, CaptureFailures)
{
    struct Case {
        const char *name;
        int succeed;       // _hwrite calls that succeed first
        bool opened;
        size_t pages;      // pages in the stream
    };
    const Case cases[] = {
        {"capture write fails", 1, true, 2},
        {"capture title fails", 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JobInfo job = MakeJob("capture", 3);
        job.wCollate = 1;
        EmuSetFaultMode(EMU_FAULT_HWRITE, EMU_FAULTMODE_SHORT);
        EmuFailAfter(EMU_FAULT_HWRITE, c.succeed, -1);
        Result r = Print(job, 2);
        EmuClearFaults();
        EXPECT_EQ(r.opened, c.opened);
        EXPECT_FALSE(r.closed);
        EXPECT_EQ(r.pageResults, (c.opened ? std::vector<BOOL>{FALSE, TRUE} : std::vector<BOOL>{}));
        if (c.pages == 0) {
            EXPECT_TRUE(r.stream.empty());
            continue;
        }
        veza::Stream s = Parse(r.stream);
        ASSERT_EQ(s.jobs.size(), 1u);
        ASSERT_EQ(s.jobs[0].pages.size(), c.pages);
        EXPECT_EQ(s.jobs[0].pages[0].copies, 1);
    }
}

TEST_F(SorterTest, JobsThatCannotOpen)
{
    JobInfo job = MakeJob("open");
    job.dwPrinterHandle = StartSpool();
    JobInfo wrong = job;
    wrong.wSize = 0x441;
    EXPECT_EQ(Sorter_ApiOpenJob(&wrong), nullptr);
    EXPECT_EQ(Sorter_ApiOpenJob(nullptr), nullptr);
    JobInfo noPrinter = job;
    noPrinter.dwPrinterHandle = 0;
    EXPECT_EQ(Sorter_ApiOpenJob(&noPrinter), nullptr);

    // Every allocation of the job open failing in turn: no job or a whole
    // one, and no capture file left behind.
    job.wCopies = 2;
    job.wCollate = 1;
    int refused = 0;
    for (int n = 0; n < 8; n++) {
        EmuFailAfter(EMU_FAULT_LOCALALLOC, n, 1);
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        EmuClearFaults();
        if (ctx == nullptr) {
            refused++;
        } else {
            EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
        }
    }
    EXPECT_GE(refused, 2); // the context and the output buffer
    EXPECT_TRUE(EndSpool().empty());
}

// What the payload readers hand the back ends: a short read fails, brush
// records too (read as zeros they would print a wrong pattern).
TEST_F(SorterTest, PayloadReaders)
{
    JobInfo job = MakeJob("readers");
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    PageWriter w(3);
    uint32_t obj = w.AddPayload(PAGEFILE_OBJ, std::vector<uint8_t>(10, 0x11));
    uint32_t gra = w.AddPayload(PAGEFILE_GRA, {1, 2, 3, 4, 5, 6});
    PageInfo pi = TestPageInfo();
    ASSERT_TRUE(w.Write(pi));
    ASSERT_TRUE(Sorter_OpenPageFiles(ctx, &pi));

    struct Case {
        BYTE code;
        uint32_t offset;
        LONG bytes;
        BOOL result;
        std::vector<uint8_t> data; // expected buffer when read
    };
    const Case cases[] = {
        {BANDCMD_CHAIN, gra, 6, TRUE, {1, 2, 3, 4, 5, 6}},
        {BANDCMD_RAWSPANS, gra + 2, 4, TRUE, {3, 4, 5, 6}},
        {BANDCMD_DELTASPANS, gra + 2, 6, FALSE, {}},
        {BANDCMD_COLOR, obj + 6, 4, TRUE, {0x11, 0x11, 0x11, 0x11}},
        {BANDCMD_COLOR, obj + 6, 8, FALSE, {}},
        {BANDCMD_COLOR, 100000, 4, FALSE, {}},
        {BANDCMD_RECT, 0, 4, TRUE, {0xEE, 0xEE, 0xEE, 0xEE}},
        {BANDCMD_BANDEND, 0, 4, TRUE, {0xEE, 0xEE, 0xEE, 0xEE}},
        {0x12, gra, 4, FALSE, {}},
        {BANDCMD_GLYPH, PAGEFILE_TITLE_SIZE, 1, FALSE, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " offset " + std::to_string(c.offset));
        std::vector<uint8_t> buffer(c.bytes, 0xEE);
        EXPECT_EQ(Sorter_ReadRecordDataAt(ctx, c.code, c.offset, buffer.data(), c.bytes), c.result);
        if (!c.data.empty()) {
            EXPECT_EQ(buffer, c.data);
        }
    }
    // Sequential reads go on where the last one stopped.
    uint8_t two[2];
    ASSERT_TRUE(Sorter_ReadRecordDataAt(ctx, BANDCMD_COLUMNRUNS, gra, two, 2));
    ASSERT_TRUE(Sorter_ReadRecordData(ctx, BANDCMD_COLUMNRUNS, two, 2));
    EXPECT_EQ(two[0], 3);
    EXPECT_FALSE(Sorter_ReadRecordData(ctx, BANDCMD_COLUMNRUNS, two, 2) && Sorter_ReadRecordData(ctx, BANDCMD_COLUMNRUNS, two, 2));

    Sorter_DeletePageFiles(ctx, &pi);
    EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
}

// The readers serve payloads from windows of their files: reads that cross a
// window's edge, jump back and forth, are larger than a window or end past
// the file's end give the file's bytes, as reads straight from the file do.
TEST_F(SorterTest, PayloadReadsThroughWindowsGiveTheFilesBytes)
{
    JobInfo job = MakeJob("windows");
    job.dwPrinterHandle = StartSpool();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    ASSERT_NE(ctx, nullptr);
    const uint32_t size = 3 * PAGEFILE_WINDOW_SIZE + 1000;
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; i++)
        bytes[i] = (uint8_t)(i * 7 + i / 251);
    PageWriter w(3);
    const uint32_t at = w.AddPayload(PAGEFILE_BBT, bytes);
    PageInfo pi = TestPageInfo();
    ASSERT_TRUE(w.Write(pi));
    ASSERT_TRUE(Sorter_OpenPageFiles(ctx, &pi));

    struct Read {
        int64_t offset; // from the payload's start; -1: where the last read stopped
        uint32_t bytes;
    };
    const Read reads[] = {
        {0, 8},                                      // fills a window
        {-1, PAGEFILE_WINDOW_SIZE},                  // crosses its edge
        {-1, 100},
        {5, 3},                                      // back to the start
        {2 * PAGEFILE_WINDOW_SIZE + 77, 20},         // a jump ahead
        {300, 16},                                   // and back: windows after jumps are small
        {301, 16},
        {300 + PAGEFILE_WINDOW_MIN - 4, 8},          // across a small window's edge
        {10, PAGEFILE_WINDOW_SIZE + 5},              // larger than a window
        {-1, 40},
        {size - 30, 30},                             // the file's last bytes
    };
    int64_t last = 0;
    for (const Read &r : reads) {
        int64_t from = r.offset < 0 ? last : r.offset;
        SCOPED_TRACE(testing::Message() << "offset " << from << ", " << r.bytes << " bytes");
        std::vector<uint8_t> got(r.bytes, 0xEE);
        BOOL ok = r.offset < 0 ? Sorter_ReadRecordData(ctx, BANDCMD_IMAGE, got.data(), (LONG)r.bytes)
                               : Sorter_ReadRecordDataAt(ctx, BANDCMD_IMAGE, at + (uint32_t)from, got.data(),
                                                         (LONG)r.bytes);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + from));
        last = from + r.bytes;
    }
    // Past the end: short, so refused; a sequential read there finds nothing.
    std::vector<uint8_t> got(64);
    EXPECT_FALSE(Sorter_ReadRecordDataAt(ctx, BANDCMD_IMAGE, at + size - 10, got.data(), 64));
    EXPECT_FALSE(Sorter_ReadRecordData(ctx, BANDCMD_IMAGE, got.data(), 1));

    Sorter_DeletePageFiles(ctx, &pi);
    EXPECT_TRUE(Sorter_ApiCloseJob(ctx));
}
