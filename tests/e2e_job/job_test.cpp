// Documents printed through the engine: sheets and their bands in the
// printer stream, N-up grouping, device resets within a document.
#include <algorithm>
#include <array>

#include "job_fixture.h"

namespace {

// The band (counted from 0) in which each record of a page lies.
int BandOfFirst(const veza::Page &page, uint8_t opcode)
{
    int band = 0;
    for (const veza::Item &rec : page.records) {
        if (rec.opcode() == opcode)
            return band;
        if (rec.opcode() == 0x1E || rec.opcode() == 0x1F)
            band++;
    }
    return -1;
}

TEST_F(JobTest, BlankDocumentsReachThePrinter)
{
    const struct {
        const char *name;
        void (*arrange)(DriverDevMode &);
        int pages, sheets, bands, orientation; // orientation as the page record has it: 0 portrait
    } cases[] = {
        {"Letter 600", [](DriverDevMode &) {}, 3, 3, 25, 0},
        {"A4 1200", [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_A4; dm.dmPublic.dmPrintQuality = 1200; },
         2, 2, 106, 0},
        {"Letter landscape", [](DriverDevMode &dm) { dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; }, 1, 1, 25, 1},
        {"Legal 2-up", [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_LEGAL; dm.dmPrivate.pagesPerSheet = 2; },
         3, 2, 32, 0},
        {"Letter 4-up", [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 4; }, 6, 2, 25, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = Devmode();
        c.arrange(dm);
        veza::Stream s = Parse(PrintBlank(dm, c.pages, u"Blank \"pages\""));
        ASSERT_EQ(s.jobs.size(), 1u);
        EXPECT_EQ(s.jobs[0].name, "Blank  pages ");
        ASSERT_EQ(s.jobs[0].pages.size(), (size_t)c.sheets);
        for (const veza::Page &page : s.jobs[0].pages) {
            EXPECT_EQ(page.bandEnds, std::vector<uint8_t>(c.bands, 0x1E));
            EXPECT_EQ(page.orientation, c.orientation);
            EXPECT_EQ(page.copies, 1u);
        }
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }
}

TEST_F(JobTest, FourUpSixPagesMakeTwoSheets)
{
    DriverDevMode dm = Devmode();
    dm.dmPrivate.pagesPerSheet = 4;
    HDC hdc = Dc(dm);
    ASSERT_GT(Doc(hdc), 0);
    for (int i = 1; i <= 6; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(StartPage(hdc), 1);
        // Pages 1 and 5 start a sheet: its five files appear.
        EXPECT_EQ(machine.ListTemp().size(), 5u);
        EXPECT_EQ(PdevOf(hdc)->sheetNumber, i <= 4 ? 1 : 2);
        ASSERT_EQ(EndPage(hdc), 1);
        // The fourth page ends sheet 1 and hands it over.
        EXPECT_EQ(machine.ListTemp().size(), i == 4 ? 0u : 5u);
    }
    // Sheet 2 holds pages 5 and 6 and is ended by the end of the document.
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
    veza::Stream s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].pages.size(), 2u);
}

TEST_F(JobTest, AResetThatKeepsTheJob)
{
    DriverDevMode dm = Devmode();
    HDC hdc = Dc(dm);
    ASSERT_GT(Doc(hdc), 0);
    ASSERT_EQ(BlankPage(hdc), 1);
    PDEV *pdevOld = PdevOf(hdc);
    BandStore *lpStore = pdevOld->bandStore;

    // Landscape and 1200 dpi: the job goes on in the new device.
    dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPublic.dmPrintQuality = 1200;
    ASSERT_EQ(ResetDCW(hdc, &dm.dmPublic), hdc);
    PDEV *pdev = PdevOf(hdc);
    EXPECT_NE(pdev, pdevOld);
    EXPECT_EQ(pdev->bandStore, lpStore);
    EXPECT_TRUE(pdev->jobFlags & JOBFLAG_RESET);
    EXPECT_EQ(pdev->sheetNumber, 1);

    // Drawing in the last band of the 1200-dpi sheet.
    ASSERT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(pdev->bandStore->wBandCount, 99);
    BandCommand black = {};
    black.color.bCode = BANDCMD_COLOR;
    black.color.bRop3 = 0xE2;
    black.color.bArg = COLORARG_OPAQUE;
    BandCommand rect = {};
    rect.rect.bCode = BANDCMD_RECT;
    rect.rect.bY = 4;
    rect.rect.bRowsMinus1 = 9;
    rect.rect.wX = 100;
    rect.rect.wWidth = 200;
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 98, &black, 8, 0));
    ASSERT_TRUE(DLCMF_PutCmd(pdev, 98, &rect, 8, 1));
    ASSERT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(pdev->sheetNumber, 2);
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));

    veza::Stream s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 1u);
    ASSERT_EQ(s.jobs[0].pages.size(), 2u);
    const veza::Page &first = s.jobs[0].pages[0];
    const veza::Page &second = s.jobs[0].pages[1];
    EXPECT_EQ(first.bandEnds.size(), 25u);
    EXPECT_EQ(first.orientation, 0);
    EXPECT_EQ(second.bandEnds.size(), 99u);
    EXPECT_EQ(second.orientation, 1);
    EXPECT_EQ(BandOfFirst(second, 0x74), 98);
}

// The solid rectangles a page's rectangle records draw, as page pixels
// (left, top, right, bottom): rows of one span each, joined where they
// follow one another.
std::vector<RECTL> SolidRectangles(const veza::Page &page)
{
    veza::PageDrawing d = DrawOrFail(page);
    std::vector<std::array<LONG, 3>> rows; // x1, x2, page row
    for (const veza::DrawOp &op : d.ops) {
        if (op.kind != veza::DrawOp::Rect)
            continue;
        for (const veza::Span &sp : op.spans)
            rows.push_back({sp.x1, sp.x2, op.band * d.bandHeight + sp.y});
    }
    std::sort(rows.begin(), rows.end());
    std::vector<RECTL> out;
    for (const auto &r : rows) {
        if (!out.empty() && out.back().left == r[0] && out.back().right == r[1] && out.back().bottom == r[2])
            out.back().bottom++;
        else if (out.empty() || out.back().left != r[0] || out.back().right != r[1] || out.back().bottom <= r[2])
            out.push_back(RECTL{r[0], r[2], r[1], r[2] + 1});
    }
    return out;
}

TEST_F(JobTest, AResolutionResetInsideAnNupSheet)
{
    // Logical pages drawn on part of a sheet, a reset to the other
    // resolution that keeps the job, more pages: the open sheet is ended at
    // the reset in the geometry it began with, and the later pages begin a
    // sheet of the new geometry. Each page draws a black block of half its
    // size in its middle, so every sheet shows the solid blocks of its own
    // pages at its own resolution.
    struct Size {
        LONG w, h;
    };
    auto run = [&](WORD nup, short dpiBefore, short dpiAfter) {
        // Half of a 2-up sheet, two cells of the others.
        const int perPart = nup == 2 ? 1 : 2;
        DriverDevMode dm = Devmode();
        dm.dmPrivate.pagesPerSheet = nup;
        dm.dmPublic.dmPrintQuality = dpiBefore;
        HDC hdc = Dc(dm);
        ASSERT_GT(Doc(hdc), 0);
        std::vector<Size> blocks;
        auto page = [&] {
            ASSERT_EQ(StartPage(hdc), 1);
            HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
            LONG w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
            EXPECT_TRUE(PatBlt(hdc, w / 4, h / 4, w / 2, h / 2, PATCOPY));
            blocks.push_back({w / 2, h / 2});
            SelectObject(hdc, old);
            ASSERT_EQ(EndPage(hdc), 1);
        };
        for (int i = 0; i < perPart; i++)
            page();
        dm.dmPublic.dmPrintQuality = dpiAfter;
        ASSERT_EQ(ResetDCW(hdc, &dm.dmPublic), hdc);
        for (int i = 0; i < perPart; i++)
            page();
        ASSERT_EQ(EndDoc(hdc), 1);
        EXPECT_TRUE(DeleteDC(hdc));

        veza::Stream s = Parse(machine.ReadPortOutput());
        ASSERT_EQ(s.jobs.size(), 1u);
        ASSERT_EQ(s.jobs[0].pages.size(), 2u);
        for (int sheet = 0; sheet < 2; sheet++) {
            SCOPED_TRACE("sheet " + std::to_string(sheet + 1));
            const veza::Page &p = s.jobs[0].pages[sheet];
            short dpi = sheet == 0 ? dpiBefore : dpiAfter;
            EXPECT_EQ(p.paper[2], dpi / 10);
            EXPECT_EQ(p.bandEnds.size(), dpi == 600 ? 25u : 99u);
            std::vector<RECTL> drawn = SolidRectangles(p);
            ASSERT_EQ(drawn.size(), (size_t)perPart);
            std::vector<std::pair<LONG, LONG>> got, want;
            for (int i = 0; i < perPart; i++) {
                // A 2-up page lies turned on its sheet.
                got.push_back(std::minmax(drawn[i].right - drawn[i].left, drawn[i].bottom - drawn[i].top));
                const Size &b = blocks[perPart * sheet + i];
                want.push_back(std::minmax(b.w, b.h));
            }
            EXPECT_EQ(got, want);
        }
    };
    for (WORD nup : {2, 4, 9}) {
        for (const auto &dpi : {std::pair<short, short>{600, 1200}, std::pair<short, short>{1200, 600}}) {
            SCOPED_TRACE(std::to_string(nup) + "-up, " + std::to_string(dpi.first) + " to " +
                         std::to_string(dpi.second) + " dpi");
            run(nup, dpi.first, dpi.second);
        }
    }
}

// A reset between pages that changes what a running job cannot change (the
// paper, the copies, the N-up count, collation) ends the job on the old
// device with the pages drawn so far, part-filled sheet and all, and the
// later pages print as a job of their own with the new settings, in the
// same spooler job. A change the job can take (the orientation) keeps the
// job. Each page draws a black block of its own width, so every sheet of
// the stream shows which pages it holds.
TEST_F(JobTest, AResetBetweenPagesThatEndsTheJob)
{
    struct JobWant {
        std::vector<std::vector<int>> sheets; // the pages on each sheet, from 1
        uint16_t copies;                      // as each page trailer says
        size_t bands;                         // 25 Letter, 32 Legal
    };
    const struct {
        const char *name;
        WORD nup;
        void (*before)(DriverDevMode &);
        void (*change)(DriverDevMode &);
        std::vector<JobWant> jobs;
    } cases[] = {
        {"paper to Legal", 1, [](DriverDevMode &) {},
         [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_LEGAL; },
         {{{{1}, {2}}, 1, 25}, {{{3}, {4}, {5}}, 1, 32}}},
        {"copies 1 to 2", 1, [](DriverDevMode &) {}, [](DriverDevMode &dm) { dm.dmPublic.dmCopies = 2; },
         {{{{1}, {2}}, 1, 25}, {{{3}, {4}, {5}}, 2, 25}}},
        {"1-up to 4-up", 1, [](DriverDevMode &) {}, [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 4; },
         {{{{1}, {2}}, 1, 25}, {{{3, 4, 5}}, 1, 25}}},
        // Collated copies repeat the job they belong to, and only that one.
        {"collation on", 1, [](DriverDevMode &dm) { dm.dmPublic.dmCopies = 2; },
         [](DriverDevMode &dm) { dm.dmPublic.dmCollate = DMCOLLATE_TRUE; },
         {{{{1}, {2}}, 2, 25}, {{{3}, {4}, {5}}, 1, 25}, {{{3}, {4}, {5}}, 1, 25}}},
        {"4-up, paper to Legal", 4, [](DriverDevMode &) {},
         [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_LEGAL; },
         {{{{1, 2}}, 1, 25}, {{{3, 4, 5}}, 1, 32}}},
        {"4-up, copies 1 to 3", 4, [](DriverDevMode &) {}, [](DriverDevMode &dm) { dm.dmPublic.dmCopies = 3; },
         {{{{1, 2}}, 1, 25}, {{{3, 4, 5}}, 3, 25}}},
        {"4-up to 2-up", 4, [](DriverDevMode &) {}, [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 2; },
         {{{{1, 2}}, 1, 25}, {{{3, 4}, {5}}, 1, 25}}},
        {"4-up, collation off", 4,
         [](DriverDevMode &dm) {
             dm.dmPublic.dmCopies = 2;
             dm.dmPublic.dmCollate = DMCOLLATE_TRUE;
         },
         [](DriverDevMode &dm) { dm.dmPublic.dmCollate = DMCOLLATE_FALSE; },
         {{{{1, 2}}, 1, 25}, {{{1, 2}}, 1, 25}, {{{3, 4, 5}}, 2, 25}}},
        {"orientation only: the job goes on", 1, [](DriverDevMode &) {},
         [](DriverDevMode &dm) { dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; },
         {{{{1}, {2}, {3}, {4}, {5}}, 1, 25}}},
        {"4-up, orientation only: the sheet goes on", 4, [](DriverDevMode &) {},
         [](DriverDevMode &dm) { dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; },
         {{{{1, 2, 3, 4}, {5}}, 1, 25}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = Devmode();
        dm.dmPrivate.pagesPerSheet = c.nup;
        c.before(dm);
        HDC hdc = Dc(dm);
        int iJob = Doc(hdc);
        ASSERT_GT(iJob, 0);
        std::vector<std::pair<LONG, LONG>> blocks; // of each page, smaller side first
        auto page = [&](int n) {
            ASSERT_EQ(StartPage(hdc), 1);
            HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
            LONG w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
            EXPECT_TRUE(PatBlt(hdc, w / 8, h / 8, w * n / 12, h / 10, PATCOPY));
            blocks.push_back(std::minmax(w * n / 12, h / 10));
            SelectObject(hdc, old);
            ASSERT_EQ(EndPage(hdc), 1);
        };
        page(1);
        page(2);
        c.change(dm);
        ASSERT_EQ(ResetDCW(hdc, &dm.dmPublic), hdc);
        // Still the one spooler job.
        EXPECT_EQ(EngEmu_GetJobId(hdc), (DWORD)iJob);
        page(3);
        page(4);
        page(5);
        ASSERT_EQ(EndDoc(hdc), 1);
        EXPECT_TRUE(DeleteDC(hdc));

        veza::Stream s = Parse(machine.ReadPortOutput());
        ASSERT_EQ(s.jobs.size(), c.jobs.size());
        for (size_t j = 0; j < c.jobs.size(); j++) {
            SCOPED_TRACE("job " + std::to_string(j + 1));
            const JobWant &want = c.jobs[j];
            EXPECT_EQ(s.jobs[j].name, "Report");
            ASSERT_EQ(s.jobs[j].pages.size(), want.sheets.size());
            for (size_t i = 0; i < want.sheets.size(); i++) {
                SCOPED_TRACE("sheet " + std::to_string(i + 1));
                const veza::Page &p = s.jobs[j].pages[i];
                EXPECT_EQ(p.copies, want.copies);
                EXPECT_EQ(p.bandEnds.size(), want.bands);
                std::vector<std::pair<LONG, LONG>> got, drawn;
                for (const RECTL &r : SolidRectangles(p))
                    got.push_back(std::minmax(r.right - r.left, r.bottom - r.top));
                for (int n : want.sheets[i])
                    drawn.push_back(blocks[(size_t)n - 1]);
                std::sort(got.begin(), got.end());
                std::sort(drawn.begin(), drawn.end());
                EXPECT_EQ(got, drawn);
            }
        }
    }
}

TEST_F(JobTest, AResetThatEndsTheJobLeavesTheNextDocumentItsSettings)
{
    DriverDevMode dm = Devmode();
    dm.dmPrivate.pagesPerSheet = 2;
    HDC hdc = Dc(dm);
    ASSERT_GT(Doc(hdc), 0);
    ASSERT_EQ(BlankPage(hdc), 1);
    PDEV *pdevOld = PdevOf(hdc);
    BandStore *lpStore = pdevOld->bandStore;

    // Two copies cannot start in the middle of a job: the running one ends
    // on the old device and the document goes on in a job of the new one.
    dm.dmPublic.dmCopies = 2;
    ASSERT_EQ(ResetDCW(hdc, &dm.dmPublic), hdc);
    EXPECT_NE(PdevOf(hdc)->bandStore, nullptr);
    EXPECT_NE(PdevOf(hdc)->bandStore, lpStore);
    EXPECT_EQ(PdevOf(hdc)->jobFlags, (ULONG)JOBFLAG_INDOC);
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    ASSERT_EQ(EndDoc(hdc), 1);
    veza::Stream s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 1u); // the second job has no page
    ASSERT_EQ(s.jobs[0].pages.size(), 1u);
    EXPECT_EQ(s.jobs[0].pages[0].copies, 1u);

    // The next document is a job with the new settings.
    ASSERT_GT(Doc(hdc), 0);
    ASSERT_EQ(BlankPage(hdc), 1);
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
    s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 1u);
    ASSERT_EQ(s.jobs[0].pages.size(), 1u);
    EXPECT_EQ(s.jobs[0].pages[0].copies, 2u);
}

TEST_F(JobTest, JobsOnTwoDevicesInterleaved)
{
    SetIni("[NEWFUNCTION]\nSYNCRONIZE=1\nBANDWEIGHT=1\n");
    TestMachine::PrinterSetup second;
    second.printerName = "SECOND";
    second.registerDriver = false;
    second.portName = "SECFILE:";
    second.portFile = "C:\\OUTPUT\\SECOND.PRN";
    ASSERT_TRUE(machine.AddPrinter(second));
    std::string firstPort = machine.HostPath("C:\\OUTPUT\\QR-T5072.PRN");
    std::string secondPort = machine.HostPath(second.portFile);

    DriverDevMode dmA = Devmode();
    DriverDevMode dmB = Devmode();
    dmB.dmPublic.dmPrintQuality = 1200;
    dmB.dmPrivate.pagesPerSheet = 4;

    auto run = [&](bool interleaved) {
        HDC a = Dc(dmA);
        HDC b = Dc(dmB, u"SECOND");
        EXPECT_GT(Doc(a, u"A"), 0);
        EXPECT_GT(Doc(b, u"B"), 0);
        for (int i = 0; i < 3 && interleaved; i++) {
            EXPECT_EQ(BlankPage(a), 1);
            EXPECT_EQ(BlankPage(b), 1);
        }
        for (int i = 0; i < 3 && !interleaved; i++)
            EXPECT_EQ(BlankPage(a), 1);
        for (int i = 0; i < 3 && !interleaved; i++)
            EXPECT_EQ(BlankPage(b), 1);
        EXPECT_EQ(EndDoc(a), 1);
        EXPECT_EQ(EndDoc(b), 1);
        DeleteDC(a);
        DeleteDC(b);
        return std::make_pair(TestMachine::ReadHostFile(firstPort), TestMachine::ReadHostFile(secondPort));
    };
    auto one = run(false);
    auto two = run(true);
    EXPECT_EQ(Parse(one.first).jobs.size(), 1u);
    EXPECT_EQ(Parse(one.second).jobs.size(), 1u);
    EXPECT_FALSE(one.first.empty());
    EXPECT_EQ(one.first, two.first);
    EXPECT_EQ(one.second, two.second);
}

} // namespace
