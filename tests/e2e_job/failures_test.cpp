// Jobs that end early or fail on the way: aborted documents, sheets that
// cannot start, full disks and a printer that stops taking bytes. Every job
// leaves the temporary directory empty and reports what went wrong.
#include "job_fixture.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "doc.h"

namespace {

TEST_F(JobTest, AbortedDocumentsLeaveNoFile)
{
    const struct {
        const char *name;
        WORD nup;
        int pagesDone;
        bool pageOpen;
        WORD copies;
    } cases[] = {
        {"open page, 1-up", 1, 0, true, 1},
        {"open page after one sent", 1, 1, true, 1},
        {"part-filled 4-up sheet", 4, 2, false, 1},
        {"open page in a 4-up sheet", 4, 2, true, 1},
        {"collated copies", 1, 2, true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = Devmode();
        dm.dmPrivate.pagesPerSheet = c.nup;
        dm.dmPublic.dmCopies = (SHORT)c.copies;
        dm.dmPublic.dmCollate = DMCOLLATE_TRUE;
        HDC hdc = Dc(dm);
        ASSERT_GT(Doc(hdc), 0);
        for (int i = 0; i < c.pagesDone; i++)
            EXPECT_EQ(BlankPage(hdc), 1);
        if (c.pageOpen) {
            EXPECT_EQ(StartPage(hdc), 1);
        }
        EXPECT_FALSE(machine.ListTemp().empty());
        EXPECT_EQ(AbortDoc(hdc), 1);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        // The device prints again afterwards.
        ASSERT_GT(Doc(hdc), 0);
        EXPECT_EQ(BlankPage(hdc), 1);
        EXPECT_EQ(EndDoc(hdc), 1);
        // Collated copies repeat the whole job.
        EXPECT_EQ(Parse(machine.ReadPortOutput()).jobs.size(), (size_t)c.copies);
        EXPECT_TRUE(DeleteDC(hdc));
    }
}

// A sheet that cannot start is reported, and the job has failed: a document
// without that page must not print as if it were whole. Its later pages
// are refused, its end fails and the printer gets nothing; the next
// document prints.
TEST_F(JobTest, ASheetThatCannotStartFailsTheJob)
{
    HDC hdc = Dc(Devmode());
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(BlankPage(hdc), 1);
    EmuFailAfter(EMU_FAULT_LCREAT, 3, 1);
    EXPECT_EQ(StartPage(hdc), SP_ERROR);
    EmuClearFaults();
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    EXPECT_EQ(StartPage(hdc), SP_ERROR);
    EXPECT_EQ(EndDoc(hdc), SP_ERROR);
    EXPECT_TRUE(machine.ReadPortOutput().empty());
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(BlankPage(hdc), 1);
    EXPECT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
    veza::Stream s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].pages.size(), 1u);
}

TEST_F(JobTest, FullDiskAndFailingPrinter)
{
    const struct {
        const char *name;
        EmuFault fault;
        int mode, count;
        int failAt;       // the page whose end meets the fault
        bool ok;          // the job still prints whole
    } cases[] = {
        {"disk full at the first sheet", EMU_FAULT_HWRITE, EMU_FAULTMODE_ERROR, -1, 1, false},
        {"disk full at the second sheet", EMU_FAULT_HWRITE, EMU_FAULTMODE_SHORT, 1, 2, false},
        {"printer stops at the first sheet", EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_ERROR, -1, 1, false},
        {"printer stops later", EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_ERROR, 1, 2, false},
        {"printer stops at the third sheet", EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_ERROR, 1, 3, false},
        {"printer takes half of some writes", EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_SHORT, 3, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HDC hdc = Dc(Devmode());
        ASSERT_GT(Doc(hdc), 0);
        std::vector<int> results;
        for (int page = 1; page <= 3; page++) {
            int r = StartPage(hdc);
            if (page == c.failAt) {
                EmuSetFaultMode(c.fault, c.mode);
                EmuFailAfter(c.fault, 0, c.count);
            }
            if (r > 0)
                r = EndPage(hdc);
            results.push_back(r);
        }
        // A page-file failure shows at the sheet it hit.
        if (c.fault == EMU_FAULT_HWRITE) {
            EXPECT_EQ(results[c.failAt - 1], SP_ERROR);
        }
        for (int page = 1; page < c.failAt; page++)
            EXPECT_EQ(results[page - 1], 1);
        EXPECT_EQ(EndDoc(hdc), c.ok ? 1 : SP_ERROR);
        EmuClearFaults();
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_TRUE(DeleteDC(hdc));
        // A failed job is taken back: the printer gets none of it.
        std::vector<uint8_t> out = machine.ReadPortOutput();
        if (c.ok) {
            veza::Stream s = Parse(out);
            ASSERT_EQ(s.jobs.size(), 1u);
            EXPECT_EQ(s.jobs[0].pages.size(), 3u);
        } else {
            EXPECT_EQ(out.size(), 0u);
        }
    }
}

// A drawing job whose allocations all fail from some point on, or whose one
// allocation fails: whatever the job reached, it reports a failure and the
// printer gets nothing. It prints only when it reports success, and then
// whole (the last allocations, after the document, do not touch it).
TEST_F(JobTest, AllocationFailuresNeverPrintPartOfAJob)
{
    // Returns whether every call of the job reported success.
    auto printJob = [&]() {
        bool ok = true;
        DriverDevMode dm = Devmode();
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        if (hdc == nullptr)
            return false;
        if (Doc(hdc) > 0) {
            ok = StartPage(hdc) > 0 && ok;
            HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
            HGDIOBJ old = SelectObject(hdc, red);
            SetPolyFillMode(hdc, WINDING);
            POINT star[5] = {{400, 100}, {520, 460}, {210, 240}, {590, 240}, {280, 460}};
            ok = Polygon(hdc, star, 5) && ok;
            ok = Rectangle(hdc, 700, 100, 900, 700) && ok;
            ok = TextOutW(hdc, 100, 800, u"Lost", 4) && ok;
            SelectObject(hdc, old);
            DeleteObject(red);
            ok = EndPage(hdc) > 0 && ok;
            ok = EndDoc(hdc) > 0 && ok;
        } else {
            ok = false;
        }
        DeleteDC(hdc);
        return ok;
    };
    EmuClearFaults();
    ASSERT_TRUE(printJob());
    int calls = EmuCallCount(EMU_FAULT_LOCALALLOC);
    std::vector<uint8_t> whole = machine.ReadPortOutput();
    ASSERT_FALSE(whole.empty());
    ASSERT_GT(calls, 8);
    for (int count : {-1, 1}) {
        for (int n : {0, calls / 4, calls / 2, 3 * calls / 4, calls - 1, calls}) {
            SCOPED_TRACE(testing::Message() << (count < 0 ? "every allocation failing after " : "allocation ") << n);
            std::error_code ec;
            std::filesystem::remove(machine.HostPath(machine.Setup().portFile), ec);
            EmuClearFaults();
            EmuFailAfter(EMU_FAULT_LOCALALLOC, n, count);
            bool ok = printJob();
            EmuClearFaults();
            if (n <= 3 * calls / 4) {
                EXPECT_FALSE(ok);
            }
            if (n >= calls) {
                EXPECT_TRUE(ok);
            }
            EXPECT_EQ(machine.ReadPortOutput(), ok ? whole : std::vector<uint8_t>());
            EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        }
    }
}

// Once drawing of a job was lost, the application learns it from every later
// call of the job, whichever drawing hook the call reaches: the drawing
// calls fail and draw nothing, the page's end, the next page's start and
// the document's end fail, and the printer gets nothing. An aborted job's
// calls still succeed without drawing.
TEST_F(JobTest, ALostDrawingFailsEveryLaterCall)
{
    BYTE abBits[4 * 4 * 4] = {};
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    const struct {
        const char *name;
        std::function<bool(HDC)> draw;
    } calls[] = {
        {"Rectangle (fill path)", [](HDC hdc) { return Rectangle(hdc, 100, 100, 300, 300) != FALSE; }},
        {"PatBlt (bit-block fill)", [](HDC hdc) { return PatBlt(hdc, 100, 400, 200, 100, BLACKNESS) != FALSE; }},
        {"Polyline (stroke)",
         [](HDC hdc) {
             POINT pts[3] = {{10, 10}, {500, 40}, {20, 90}};
             return Polyline(hdc, pts, 3) != FALSE;
         }},
        {"TextOut", [](HDC hdc) { return TextOutW(hdc, 100, 600, u"Text", 4) != FALSE; }},
        {"StretchDIBits", [&](HDC hdc) {
             return StretchDIBits(hdc, 100, 700, 40, 40, 0, 0, 4, 4, abBits, &bmi, DIB_RGB_COLORS, SRCCOPY) > 0;
         }},
    };
    for (bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted job" : "failed job");
        HDC hdc = Dc(Devmode());
        ASSERT_GT(Doc(hdc), 0);
        ASSERT_EQ(StartPage(hdc), 1);
        if (aborted) {
            ASSERT_TRUE(EmuAbortJob(hdc));
        } else {
            // The polygon's first command block cannot be had.
            EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, -1);
            POINT tri[3] = {{100, 100}, {400, 150}, {200, 400}};
            EXPECT_FALSE(Polygon(hdc, tri, 3));
            EmuClearFaults();
        }
        for (const auto &c : calls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.draw(hdc), aborted);
        }
        EXPECT_EQ(EndPage(hdc), SP_ERROR);
        EXPECT_EQ(StartPage(hdc), SP_ERROR);
        EXPECT_EQ(EndDoc(hdc), SP_ERROR);
        EXPECT_TRUE(machine.ReadPortOutput().empty());
        EXPECT_TRUE(DeleteDC(hdc));
    }
}

// A document whose job a reset ended goes on in a job of the new device in
// the same spooler job, and fails as a whole when any part of it fails: the
// job that ended (its pages before the reset), the start of the next, or
// the pages after the reset. Its end fails and the printer gets nothing,
// not even the part that went out whole.
TEST_F(JobTest, AResetJobFailsWhenAnyPartFails)
{
    enum When { FirstPage, AtReset, SecondPage };
    const struct {
        const char *name;
        When when;
        EmuFault fault;  // EMU_FAULT_COUNT_: none
        bool missingOverlay; // the new settings print over an overlay that is not there
    } cases[] = {
        {"the disk fills at the sheet before the reset", FirstPage, EMU_FAULT_HWRITE, false},
        {"the next job cannot open its overlay", AtReset, EMU_FAULT_COUNT_, true},
        {"the printer stops after the reset", SecondPage, EMU_FAULT_WRITEPRINTER, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove(machine.HostPath(machine.Setup().portFile), ec);
        DriverDevMode dm = Devmode();
        HDC hdc = Dc(dm);
        ASSERT_GT(Doc(hdc), 0);
        auto page = [&](bool fault) {
            int r = StartPage(hdc);
            if (fault)
                EmuFailAfter(c.fault, 0, -1);
            if (r > 0)
                r = EndPage(hdc);
            EmuClearFaults();
            return r;
        };
        EXPECT_EQ(page(c.when == FirstPage), c.when == FirstPage ? SP_ERROR : 1);
        dm.dmPublic.dmCopies = 2;
        if (c.missingOverlay) {
            dm.dmPrivate.overlayMode = 2;
            strcpy(dm.dmPrivate.overlayPath, "C:\\FORMS\\NONE.OVL");
        }
        EXPECT_EQ(ResetDCW(hdc, &dm.dmPublic), c.when == SecondPage ? hdc : nullptr);
        EXPECT_EQ(page(c.when == SecondPage), SP_ERROR);
        EXPECT_EQ(EndDoc(hdc), SP_ERROR);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_TRUE(machine.ReadPortOutput().empty());
        EXPECT_TRUE(DeleteDC(hdc));
    }
}

// The document hooks called directly on a device the engine made.
TEST_F(JobTest, DocumentHookEdges)
{
    HDC hdc = Dc(Devmode());
    SURFOBJ *pso = EngEmu_GetSurface(hdc);
    PDEV *pdev = PdevOf(hdc);
    ASSERT_NE(pso, nullptr);

    EXPECT_TRUE(DrvEndDoc(pso, 0));  // outside a document: nothing to do
    char16_t szName[] = u"Direct";
    ASSERT_TRUE(DrvStartDoc(pso, szName, 1));
    BandStore *lpStore = pdev->bandStore;
    ASSERT_NE(lpStore, nullptr);
    EXPECT_TRUE(DrvStartDoc(pso, szName, 1)); // a second start opens nothing
    EXPECT_EQ(pdev->bandStore, lpStore);
    EXPECT_STREQ(pdev->documentName, "Direct");

    pdev->dwMagic2 = 0;
    SetLastError(0);
    EXPECT_FALSE(DrvSendPage(pso));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DrvEndDoc(pso, 0));
    pdev->dwMagic2 = PDEV_MAGIC;

    // A long name keeps its first 81 characters.
    std::u16string longName(100, u'n');
    ASSERT_TRUE(DrvStartDoc(pso, longName.data(), 1));
    EXPECT_EQ(std::string(pdev->documentName), std::string(81, 'n'));

    // The device goes away with its job: the open sheet and the job go too.
    ASSERT_TRUE(DrvStartPage(pso));
    EXPECT_EQ(machine.ListTemp().size(), 5u);
    EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(JobTest, PagesThatAreNotSent)
{
    const struct {
        const char *name;
        ULONG flag;
        int pages;
    } cases[] = {
        {"utility job, part-filled sheet", JOBFLAG_UTILITY, 2},
        {"utility job, full sheet", JOBFLAG_UTILITY, 4},
        {"pass-through data, six pages", JOBFLAG_PASSTHROUGH, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = Devmode();
        dm.dmPrivate.pagesPerSheet = 4;
        HDC hdc = Dc(dm);
        ASSERT_GT(Doc(hdc), 0);
        PdevOf(hdc)->jobFlags |= c.flag;
        for (int i = 0; i < c.pages; i++)
            EXPECT_EQ(BlankPage(hdc), 1);
        EXPECT_EQ(EndDoc(hdc), 1);
        EXPECT_EQ(PdevOf(hdc)->jobFlags, 0u);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_TRUE(machine.ReadPortOutput().empty());
        EXPECT_TRUE(DeleteDC(hdc));
    }
}

TEST_F(JobTest, DriverSettingsAreReadAtEachDocument)
{
    const struct {
        const char *ini;
        WORD polyline;
        ULONG flags;
    } cases[] = {
        {"", 1, 0},
        {"[DRIVER]\nPOLYLINESIZE=40\n1UPBORDER=1\n", 40, DRIVERINI_1UPBORDER},
        {"[DRIVER]\nPOLYLINESIZE=7\n", 7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        SetIni(c.ini);
        HDC hdc = Dc(Devmode());
        ASSERT_GT(Doc(hdc), 0);
        PDEV *pdev = PdevOf(hdc);
        EXPECT_EQ(pdev->polylineSize, c.polyline);
        EXPECT_EQ(pdev->driverIniFlags, c.flags);
        // Lowered for a page, restored at the next.
        pdev->polylineSize = 1;
        EXPECT_EQ(BlankPage(hdc), 1);
        ASSERT_EQ(StartPage(hdc), 1);
        EXPECT_EQ(pdev->polylineSize, c.polyline);
        EXPECT_EQ(EndPage(hdc), 1);
        // 1UPBORDER asks every sheet for its frame.
        EXPECT_EQ((pdev->devmode.dmPrivate.privateFlags & PRIVFLAG_NUPBORDER) != 0, c.flags != 0);
        EXPECT_EQ(EndDoc(hdc), 1);
        EXPECT_TRUE(DeleteDC(hdc));
    }
}

// A named pipe in the place of a file that a job reads or cleans up (put
// there by any program: the temporary folder is shared) holds no job up:
// the clean-up leaves it, and a reader takes it for a damaged file and goes
// on as without it (no threshold file: every inked pixel at full ink; no
// profile: colours by formula; no settings file: the defaults). Each job
// runs in a child process, so that one that waits fails in seconds.
TEST_F(JobTest, APipeInThePlaceOfAFileHoldsNoJobUp)
{
    const std::string driverDir = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";
    const struct {
        const char *what;
        std::string host;
    } cases[] = {
        {"a record of temporary files", machine.HostPath("C:\\TEMP\\own7.TMP")},
        {"a run marker", machine.Root() + "/spooler/jobs/977.run"},
        {"the threshold file", machine.HostPath(driverDir + "TQ11PCT.bin")},
        {"the output profile", machine.HostPath(driverDir + "TQOCMYKP.cmm")},
        {"the settings file", machine.HostPath(DRIVER_INI)},
    };
    auto print = [] {
        DriverDevMode dm = Devmode();
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        if (hdc == nullptr || Doc(hdc) <= 0 || StartPage(hdc) <= 0)
            return 2;
        // A colour of its own, converted through the colour library.
        HBRUSH hbr = CreateSolidBrush(RGB(200, 40, 0));
        HGDIOBJ old = SelectObject(hdc, hbr);
        PatBlt(hdc, 300, 400, 1500, 900, PATCOPY);
        SelectObject(hdc, old);
        DeleteObject(hbr);
        int result = EndPage(hdc) > 0 && EndDoc(hdc) > 0 ? 0 : 1;
        DeleteDC(hdc);
        return result;
    };
    int stopped = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"TQ11PCT.bin", "TQ12PC.bin", "TQCMMN2.dll", "TQI11B01.cmm", "TQOCMYKP.cmm",
                                 "TQSET01.INI"})
            std::filesystem::copy_file(TestMachine::BinDir() + "/" + name, machine.HostPath(driverDir + name),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(std::filesystem::path(c.host).parent_path());
        std::filesystem::remove(c.host);
        ASSERT_EQ(mkfifo(c.host.c_str(), 0600), 0) << c.host;
        int result = RunInChild(print);
        stopped += result == kStoppedInChild;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Parse(machine.ReadPortOutput()).jobs.size(), 1u);
        struct stat st;
        EXPECT_TRUE(lstat(c.host.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        std::filesystem::remove(c.host);
        std::filesystem::remove(machine.HostPath(machine.Setup().portFile));
    }
    EXPECT_EQ(stopped, 0);
}

} // namespace
