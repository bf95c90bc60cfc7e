// Overlays through the engine: a document recorded as an overlay and later
// documents printed over it, on the first page only or on every page, with
// patterns and glyphs in both; pages that do not fit the overlay; overlay
// files that are missing, foreign or damaged; and the overlay's temporary
// copies, which live exactly as long as the overlay is in use.
#include "overlay_fixture.h"

namespace {

const uint8_t kBricks[8] = {0x00, 0x7F, 0x7F, 0x7F, 0x00, 0xF7, 0xF7, 0xF7};
const uint8_t kDiagonal[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

Bytes GlyphBits(uint8_t seed)
{
    Bytes bits(32);
    for (size_t i = 0; i < bits.size(); i++)
        bits[i] = static_cast<uint8_t>(seed ^ (i * 0x1D));
    return bits;
}

// The form: a red brick pattern, a blue box and a green glyph (font 3, 'A').
void DrawForm(HDC hdc, PDEV *pdev)
{
    PatternRect(hdc, kBricks, RGB(200, 0, 0), 200, 200, 1200, 700);
    SolidRect(hdc, RGB(0, 0, 220), 2000, 300, 600, 400);
    PutGlyph(pdev, 3000, 1100, 3, 0x41, 16, 16, GlyphBits(0x5A), RGB(0, 160, 0));
}

// A page's own drawing: a green diagonal pattern over both shapes of the
// form, a glyph of the same font and code but other bits, and a box further
// down the page. With a font number of its own when drawn into one page
// together with the form.
void DrawContent(HDC hdc, PDEV *pdev, uint8_t font = 3)
{
    PatternRect(hdc, kDiagonal, RGB(0, 100, 0), 800, 600, 1400, 900);
    PutGlyph(pdev, 3500, 1100, font, 0x41, 16, 16, GlyphBits(0xC3), RGB(150, 0, 0));
    SolidRect(hdc, RGB(120, 0, 160), 500, 5200, 900, 300);
}

class OverlayJobTest : public OverlayTest {
protected:
    // Records the form as an overlay (a second page that is not kept).
    void RecordForm()
    {
        ASSERT_EQ(PrintDoc(Devmode(1), 2,
                           [](HDC hdc, PDEV *pdev, int page) {
                               if (page == 0)
                                   DrawForm(hdc, pdev);
                               else
                                   SolidRect(hdc, RGB(0, 0, 0), 100, 100, 4000, 6000);
                           }),
                  1);
        // No sorter job: nothing reached the printer.
        EXPECT_EQ(TakeOutput(), Bytes());
    }

    // Reference pages drawn without an overlay: the form and the content
    // together, and the content alone.
    void References(veza::Page &both, veza::Page &alone)
    {
        ASSERT_EQ(PrintDoc(Devmode(), 1,
                           [](HDC hdc, PDEV *pdev, int) {
                               DrawForm(hdc, pdev);
                               DrawContent(hdc, pdev, 5);
                           }),
                  1);
        std::vector<veza::Page> pages = Pages(TakeOutput());
        ASSERT_EQ(pages.size(), 1u);
        both = pages[0];
        ASSERT_EQ(PrintDoc(Devmode(), 1, [](HDC hdc, PDEV *pdev, int) { DrawContent(hdc, pdev); }), 1);
        pages = Pages(TakeOutput());
        ASSERT_EQ(pages.size(), 1u);
        alone = pages[0];
    }

    void PrintOverTheForm(WORD scope);
};

TEST_F(OverlayJobTest, TheRecordedFileHoldsTheFirstPage)
{
    RecordForm();
    Bytes file = machine.ReadMachineFile(OVERLAY_PATH);
    ASSERT_GT(file.size(), static_cast<size_t>(OVERLAY_CMD_OFFSET));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + PAGEFILE_TITLE_SIZE),
              Bytes(OVERLAY_TITLE, &OVERLAY_TITLE[PAGEFILE_TITLE_SIZE]));
    EXPECT_EQ(Bytes(file.begin() + 19, file.begin() + 38),
              Bytes(OVERLAY_JOBINFO_TEXT, &OVERLAY_JOBINFO_TEXT[sizeof(OVERLAY_JOBINFO_TEXT)]));
    OverlayDirectory dir;
    memcpy(&dir, file.data() + OVERLAY_DIRECTORY_OFFSET, sizeof(dir));
    WORD wSize = dir.wSize;
    DWORD dwCmd = dir.dwCmd, dwGra = dir.dwGra, dwEnd = dir.dwEnd;
    EXPECT_EQ(wSize, OVERLAY_DIRECTORY_VERSION);
    EXPECT_EQ(dwCmd, static_cast<DWORD>(OVERLAY_CMD_OFFSET));
    EXPECT_EQ(dwEnd, file.size());
    EXPECT_EQ(std::string(file.begin() + dwGra, file.begin() + dwGra + 16), "Graph Data    \r\n");
}

// Pages printed over the form look like pages on which the form and the
// page's own drawing were drawn together.
void OverlayJobTest::PrintOverTheForm(WORD scope)
{
    RecordForm();
    veza::Page both, alone;
    References(both, alone);
    ASSERT_EQ(FirstDifferentBand(both, alone), 0) << "the form shows in the first band";

    ASSERT_EQ(PrintDoc(Devmode(2, OVERLAY_PATH, scope), 2, [](HDC hdc, PDEV *pdev, int) { DrawContent(hdc, pdev); }),
              1);
    std::vector<veza::Page> pages = Pages(TakeOutput());
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); i++) {
        SCOPED_TRACE(i);
        bool bOver = scope == 2 || i == 0;
        EXPECT_EQ(FirstDifferentBand(pages[i], bOver ? both : alone), -1);
        // The form's glyph goes into its own glyph set; the page's glyph of
        // the same font and code is a glyph of its own.
        veza::PageDrawing d = Draw(pages[i]);
        std::vector<uint16_t> sets = bOver ? std::vector<uint16_t>{0x83, 0x03} : std::vector<uint16_t>{0x03};
        EXPECT_EQ(d.declaredSets, sets);
        EXPECT_EQ(d.glyphs.size(), sets.size());
        EXPECT_EQ(pages[i].colorByte, both.colorByte);
    }
}

TEST_F(OverlayJobTest, FirstPageOverTheForm) { PrintOverTheForm(1); }

TEST_F(OverlayJobTest, EveryPageOverTheForm) { PrintOverTheForm(2); }

// The band-weight table of a page printed over the form is the sum of both.
TEST_F(OverlayJobTest, BandWeightsAddTheForm)
{
    RecordForm();
    WriteMachineFile("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI",
                     Bytes{'[', 'N', 'E', 'W', 'F', 'U', 'N', 'C', 'T', 'I', 'O', 'N', ']', '\n', 'B', 'A', 'N', 'D',
                           'W', 'E', 'I', 'G', 'H', 'T', '=', '1', '\n'});
    auto draw = [](HDC hdc, PDEV *pdev, int) { DrawContent(hdc, pdev); };
    ASSERT_EQ(PrintDoc(Devmode(), 1, draw), 1);
    std::vector<veza::Page> alone = Pages(TakeOutput());
    ASSERT_EQ(PrintDoc(Devmode(2), 1, draw), 1);
    std::vector<veza::Page> over = Pages(TakeOutput());
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(over.size(), 1u);
    ASSERT_TRUE(over[0].hasBandTable);
    ASSERT_EQ(over[0].bandTable.size(), alone[0].bandTable.size());
    // Bands 0 to 4 hold parts of the form; band 20 only the page's box.
    for (int band : {0, 4}) {
        EXPECT_GT(over[0].bandTable[band].commands, alone[0].bandTable[band].commands);
        EXPECT_GT(over[0].bandTable[band].weight, alone[0].bandTable[band].weight);
    }
    EXPECT_EQ(over[0].bandTable[20].commands, alone[0].bandTable[20].commands);
}

// The overlay's five copies exist from the job's start until the overlay is
// no longer used, and no longer.
TEST_F(OverlayJobTest, TemporaryCopiesLiveWithTheOverlay)
{
    RecordForm();
    for (WORD scope : {1, 2}) {
        SCOPED_TRACE(scope);
        DriverDevMode dm = Devmode(2, OVERLAY_PATH, scope);
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        ASSERT_NE(hdc, nullptr);
        DOCINFOW di = {};
        di.cbSize = sizeof(di);
        di.lpszDocName = u"Overlay";
        ASSERT_GT(StartDocW(hdc, &di), 0);
        std::vector<std::string> copies = machine.ListTemp();
        ASSERT_EQ(copies.size(), 5u);
        std::vector<std::string> prefixes;
        for (const std::string &name : copies) {
            prefixes.push_back(name.substr(0, 3));
            struct stat st;
            ASSERT_EQ(stat(machine.HostPath("C:\\TEMP\\" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
        std::sort(prefixes.begin(), prefixes.end());
        EXPECT_EQ(prefixes, (std::vector<std::string>{"bbt", "cmd", "fnt", "gra", "obj"}));
        for (int page = 0; page < 2; page++) {
            ASSERT_EQ(StartPage(hdc), 1);
            EXPECT_EQ(machine.ListTemp().size(), scope == 1 && page == 1 ? 5u : 10u);
            ASSERT_EQ(EndPage(hdc), 1);
            EXPECT_EQ(machine.ListTemp().size(), scope == 1 ? 0u : 5u);
        }
        ASSERT_EQ(EndDoc(hdc), 1);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        // An abandoned document takes its copies along too.
        ASSERT_GT(StartDocW(hdc, &di), 0);
        ASSERT_EQ(StartPage(hdc), 1);
        EXPECT_EQ(AbortDoc(hdc), 1);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        DeleteDC(hdc);
        TakeOutput();
    }
}

// A page at another resolution or on another paper prints as if there were
// no overlay, and so do all later pages of the job.
TEST_F(OverlayJobTest, PagesThatDoNotFitTheForm)
{
    RecordForm();
    const struct {
        const char *what;
        void (*change)(DriverDevMode &);
    } cases[] = {
        {"1200 dpi", [](DriverDevMode &dm) { dm.dmPublic.dmPrintQuality = dm.dmPublic.dmYResolution = 1200; }},
        {"A4", [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_A4; }},
    };
    auto draw = [](HDC hdc, PDEV *pdev, int) { DrawContent(hdc, pdev); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevMode plain = Devmode(), over = Devmode(2);
        c.change(plain);
        c.change(over);
        ASSERT_EQ(PrintDoc(plain, 2, draw), 1);
        Bytes expected = TakeOutput();
        ASSERT_EQ(PrintDoc(over, 2, draw), 1);
        EXPECT_EQ(TakeOutput(), expected);
    }
}

// A colour job's page that stayed grey prints as a colour page over a colour
// form and as a monochrome page over a grey one.
TEST_F(OverlayJobTest, GreyPagesTakeTheFormsColour)
{
    auto greyPage = [](HDC hdc, PDEV *, int) { SolidRect(hdc, RGB(0, 0, 0), 300, 300, 500, 500); };
    ASSERT_EQ(PrintDoc(Devmode(), 1, greyPage), 1);
    int mono = Pages(TakeOutput()).at(0).colorByte;
    ASSERT_EQ(PrintDoc(Devmode(), 1, [](HDC hdc, PDEV *, int) { SolidRect(hdc, RGB(0, 0, 200), 0, 0, 9, 9); }), 1);
    int colour = Pages(TakeOutput()).at(0).colorByte;
    ASSERT_NE(mono, colour);

    const struct {
        COLORREF form;
        int expected;
    } cases[] = {{RGB(0, 0, 200), colour}, {RGB(90, 90, 90), mono}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        COLORREF form = c.form;
        ASSERT_EQ(PrintDoc(Devmode(1), 1, [form](HDC hdc, PDEV *, int) { SolidRect(hdc, form, 0, 0, 99, 99); }),
                  1);
        ASSERT_EQ(PrintDoc(Devmode(2), 2, greyPage), 1);
        for (const veza::Page &page : Pages(TakeOutput()))
            EXPECT_EQ(page.colorByte, c.expected);
    }
}

// An overlay file that is missing or not an overlay ends the job at once:
// the document does not start and nothing reaches the printer.
TEST_F(OverlayJobTest, MissingOrForeignOverlayFiles)
{
    RecordForm();
    const Bytes good = machine.ReadMachineFile(OVERLAY_PATH);
    auto with = [&good](size_t offset, const Bytes &bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
        return b;
    };
    OverlayDirectory dir;
    memcpy(&dir, good.data() + OVERLAY_DIRECTORY_OFFSET, sizeof(dir));
    const size_t kDir = OVERLAY_DIRECTORY_OFFSET;
    const struct {
        const char *what;
        Bytes file;  // written to C:\FORMS\TEST.OVL unless empty
        std::string path;
        bool starts;
    } cases[] = {
        {"missing", {}, "C:\\FORMS\\MISSING.OVL", false},
        {"no name", {}, "", false},
        {"a folder", {}, "C:\\FORMS", false},
        {"empty file", Bytes(), "C:\\FORMS\\EMPTY.OVL", false},
        {"the head only", Bytes(good.begin(), good.begin() + 500), "", false},
        {"another title", with(0, {'d'}), "", false},
        {"JobInfo size word", with(17, {0x43, 0x04}), "", false},
        {"directory size word", with(kDir, {35, 0}), "", false},
        {"PageInfo size word", with(OVERLAY_PAGEINFO_OFFSET, {0xC5, 0x02}), "", false},
        {"ends inside the gra segment", Bytes(good.begin(), good.end() - 10), "", false},
        {"ends inside the cmd segment", Bytes(good.begin(), good.begin() + OVERLAY_CMD_OFFSET + 40), "", false},
        {"segments out of order", with(kDir + 14, {static_cast<uint8_t>(dir.dwObj - 1), static_cast<uint8_t>((dir.dwObj - 1) >> 8)}), "", false},
        {"device name text changed", with(19, {'X', 'Y', 'Z'}), "", true},
        {"directory tag changed", with(kDir + 30, {'K', 'l', 'e', 'n'}), "", true},
        {"bytes behind the end", [&good] { Bytes b = good; b.resize(b.size() + 100, 0xEE); return b; }(), "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.path;
        if (!c.file.empty() || c.path == "C:\\FORMS\\EMPTY.OVL") {
            if (path.empty())
                path = "C:\\FORMS\\TEST.OVL";
            WriteMachineFile(path, c.file);
        }
        int result = PrintDoc(Devmode(2, path.c_str()), 1, [](HDC hdc, PDEV *pdev, int) { DrawContent(hdc, pdev); });
        EXPECT_EQ(result, c.starts ? 1 : 0);
        Bytes out = TakeOutput();
        if (c.starts) {
            EXPECT_EQ(Pages(out).size(), 1u);
        } else {
            EXPECT_EQ(out, Bytes());
        }
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }
}

TEST_F(OverlayJobTest, OverlayNamesThatCannotBeRead)
{
    // A name that fills its field has no end: it is not looked up at all.
    DriverDevMode dm = Devmode(2);
    memset(dm.dmPrivate.overlayPath, 'A', sizeof(dm.dmPrivate.overlayPath));
    EXPECT_EQ(PrintDoc(dm, 1, nullptr), 0);
    // A pipe would hold the job up; it is not opened.
    ASSERT_EQ(mkfifo(machine.HostPath("C:\\FORMS\\PIPE.OVL").c_str(), 0600), 0);
    EXPECT_EQ(PrintDoc(Devmode(2, "C:\\FORMS\\PIPE.OVL"), 1, nullptr), 0);
    EXPECT_EQ(TakeOutput(), Bytes());
}

// Failures while the overlay is unpacked, at every step: the job does not
// start or prints without harm, and no copy stays behind.
TEST_F(OverlayJobTest, FailuresWhileUnpacking)
{
    RecordForm();
    auto draw = [](HDC hdc, PDEV *, int) { PatternRect(hdc, kDiagonal, RGB(0, 100, 0), 800, 600, 1400, 900); };
    for (EmuFault fault : {EMU_FAULT_TEMPFILENAME, EMU_FAULT_LCREAT, EMU_FAULT_LOPEN, EMU_FAULT_HREAD,
                           EMU_FAULT_HWRITE}) {
        int failedStarts = 0;
        for (int after = 0; after < 16; after++) {
            SCOPED_TRACE(testing::Message() << "fault " << fault << " after " << after);
            EmuFailAfter(fault, after, 1);
            strict = false;
            if (PrintDoc(Devmode(2), 1, draw) == 0)
                failedStarts++;
            strict = true;
            EmuClearFaults();
            TakeOutput();
            ASSERT_EQ(machine.ListTemp(), std::vector<std::string>());
        }
        EXPECT_GT(failedStarts, 0) << "fault " << fault;
    }
}

} // namespace
