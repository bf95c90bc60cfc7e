/*
 * Prints drawings through the emulated graphics engine onto the machine's printer, reads the
 * port's bytes back with vezaread, and checks them against the engine's own drawing of the same
 * pages. InkAgainstEngine runs the whole path. PrintThroughEngine makes the stream and
 * PagesOfOneJob splits it into sheets. PagePicture renders a sheet band by band on demand, while
 * DrawnByEngine draws each logical page on a memory DC. CompareWithEngine then maps each logical
 * pixel onto its sheet through SheetSetting::Map and counts pixels whose classes differ. Failures
 * become gtest failures, and the helpers return empty or partial results so a test can carry on.
 */
#include "engine_print.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "pageinfo.h"
#include "winemu.h"

std::vector<uint8_t> PrintThroughEngine(const TestMachine &machine, const DriverDevMode &dm, const char16_t *pwszDoc,
                                        const std::vector<std::function<void(HDC)>> &pages,
                                        std::initializer_list<int> aiStock)
{
    std::u16string printer = machine.PrinterW();
    HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm.dmPublic);
    EXPECT_NE(hdc, nullptr);
    // Without a DC nothing is printed and the port is not read; the empty result then yields no
    // sheets.
    if (hdc == nullptr)
        return {};
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = pwszDoc;
    EXPECT_GT(StartDocW(hdc, &di), 0);
    for (const auto &draw : pages) {
        EXPECT_GT(StartPage(hdc), 0);
        // The stock objects are selected anew after every StartPage.
        for (int iStock : aiStock)
            SelectObject(hdc, GetStockObject(iStock));
        draw(hdc);
        EXPECT_GT(EndPage(hdc), 0);
    }
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));
    return machine.ReadPortOutput();
}

veza::Stream ParseOrFail(const std::vector<uint8_t> &stream)
{
    veza::Stream s;
    veza::Error e;
    // On failure the partly filled stream is still returned, so callers must not rely on its
    // contents.
    if (!veza::ParseStream(stream, s, e))
        ADD_FAILURE() << "stream malformed at offset " << e.offset << ": expected " << e.expected;
    return s;
}

veza::PageDrawing DrawOrFail(const veza::Page &page)
{
    veza::PageDrawing d;
    veza::Error e;
    if (!veza::DecodeDrawing(page, d, e))
        ADD_FAILURE() << "drawing not decodable at offset " << e.offset << ": expected " << e.expected;
    return d;
}

std::vector<veza::Page> PagesOfOneJob(const std::vector<uint8_t> &stream)
{
    veza::Stream s;
    veza::Error e;
    if (!veza::ParseStream(stream, s, e)) {
        ADD_FAILURE() << "stream malformed at " << e.offset << ": expected " << e.expected;
        return {};
    }
    EXPECT_EQ(s.jobs.size(), 1u);
    // With more than one job, the count check fails and only the first job's sheets are returned.
    return s.jobs.empty() ? std::vector<veza::Page>() : s.jobs[0].pages;
}

PagePicture::PagePicture(const veza::Page &page)
{
    veza::Error e;
    m_ok = veza::DecodeDrawing(page, m_d, e);
    if (!m_ok)
        ADD_FAILURE() << "page not decodable at " << e.offset << ": expected " << e.expected;
    // Bands are sized even when decoding failed; they stay empty then, because Pixel answers white
    // without touching them.
    m_bands.resize(m_d.bands);
}

const uint8_t *PagePicture::Pixel(LONG x, LONG y)
{
    static const uint8_t white[3] = {255, 255, 255};
    if (!m_ok || x < 0 || y < 0 || x >= Width() || y >= Height())
        return white;
    const std::vector<uint8_t> &band = Band(y / m_d.bandHeight);
    // A band's rows are bandWidth RGB triples. With bandHeight 100, pixel (10, 250) lies in band
    // 2, row 50, at byte (50 * bandWidth + 10) * 3.
    return &band[((size_t)(y % m_d.bandHeight) * m_d.bandWidth + x) * 3];
}

const std::vector<uint8_t> &PagePicture::Band(int b)
{
    // A band is rendered the first time it is asked for and then kept. b must lie in 0 .. bands -
    // 1, which Pixel's bounds check ensures.
    if (m_bands[b].empty())
        veza::RenderBand(m_d, b, m_bands[b]);
    return m_bands[b];
}

DriverDevMode SheetSetting::Devmode() const
{
    DriverDevMode dm = TestMachine::DefaultDevmode();
    dm.dmPrivate.renderMode = renderMode;
    dm.dmPrivate.pagesPerSheet = (WORD)nup;
    if (landscape)
        dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    // The dpi goes into both the print quality and the Y resolution fields.
    dm.dmPublic.dmPrintQuality = dm.dmPublic.dmYResolution = (short)dpi;
    return dm;
}

POINT SheetSetting::Map(int page, LONG x, LONG y) const
{
    // At 600 dpi a landscape pixel (x, y) lands at (4927 - y, x), so logical (0, 0) is the sheet's
    // top-right pixel.
    const LONG sheetWidth = dpi == 1200 ? 9856 : 4928;
    if (nup == 4) {
        // The cells of a Letter sheet at 600 dpi, left to right, top to bottom.
        EXPECT_EQ(dpi, 600);
        EXPECT_FALSE(landscape);
        const LONG cellWidth = 2464, cellHeight = 3165;
        // page % 2 picks the column and page % 4 / 2 the row. Page 3, pixel (10, 20) lands at
        // (2474, 3185); page 4 starts the next sheet at the first cell.
        return POINT{(page % 2) * cellWidth + x, (page % 4 / 2) * cellHeight + y};
    }
    // Landscape pages are turned: the logical top edge runs down the
    // sheet's right edge.
    return landscape ? POINT{sheetWidth - 1 - y, x} : POINT{x, y};
}

void InstallHalftoneFiles(const TestMachine &machine)
{
    for (const char *name : {"TQ11PCT.bin", "TQ12PC.bin"}) {
        std::error_code ec;
        std::string target = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\" + std::string(name);
        // Existing files are overwritten, so a second install succeeds. A failing copy is
        // reported, and the other file is still tried.
        std::filesystem::copy_file(TestMachine::BinDir() + "/" + name, machine.HostPath(target),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << name << ": " << ec.message();
    }
}

std::vector<std::vector<uint8_t>> DrawnByEngine(const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                                std::initializer_list<int> aiStock)
{
    std::vector<std::vector<uint8_t>> pictures;
    HDC hdc = CreateCompatibleDC(nullptr);
    EXPECT_NE(hdc, nullptr);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so the first row of the bits is the page's top
    // row.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    for (const auto &draw : pages) {
        // The picture starts white, so a page whose bitmap cannot be made compares as blank paper.
        std::vector<uint8_t> rgb((size_t)w * h * 3, 0xFF);
        void *pv = nullptr;
        HBITMAP hbm = hdc != nullptr ? CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0) : nullptr;
        EXPECT_NE(pv, nullptr);
        if (pv != nullptr) {
            // 0xFF in every byte, including the unused fourth, makes the bitmap white before
            // drawing.
            memset(pv, 0xFF, (size_t)w * h * 4);
            HGDIOBJ old = SelectObject(hdc, hbm);
            for (int iStock : aiStock)
                SelectObject(hdc, GetStockObject(iStock));
            draw(hdc);
            const uint8_t *p = static_cast<const uint8_t *>(pv);
            for (size_t i = 0; i < (size_t)w * h; i++) {
                // Each 32-bit pixel is stored B, G, R, unused; it is reordered into R, G, B.
                rgb[3 * i] = p[4 * i + 2];
                rgb[3 * i + 1] = p[4 * i + 1];
                rgb[3 * i + 2] = p[4 * i];
            }
            // The previous bitmap is put back, so the new one is no longer selected when it is
            // deleted.
            SelectObject(hdc, old);
        }
        if (hbm != nullptr)
            DeleteObject(hbm);
        pictures.push_back(std::move(rgb));
    }
    if (hdc != nullptr)
        DeleteDC(hdc);
    return pictures;
}

ClassDifference CompareWithEngine(PagePicture &sheet, const std::vector<uint8_t> &ref, LONG w, LONG h,
                                  const std::function<POINT(LONG, LONG)> &map, bool bExact, PixelClasses classes)
{
    auto classOf = [classes](const uint8_t *p) {
        if (classes == PixelClasses::Ink)
            return (p[0] & p[1] & p[2]) != 255 ? 1 : 0;
        // Bit 2 is set for red, bit 1 for green and bit 0 for blue at 128 or more, so (200, 50,
        // 130) is class 5.
        return (p[0] >= 128) << 2 | (p[1] >= 128) << 1 | (p[2] >= 128);
    };
    std::vector<uint8_t> got((size_t)w * h), want((size_t)w * h);
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            POINT p = map(x, y);
            got[(size_t)y * w + x] = (uint8_t)classOf(sheet.Pixel(p.x, p.y));
            want[(size_t)y * w + x] = (uint8_t)classOf(&ref[((size_t)y * w + x) * 3]);
        }
    // Whether `in` holds class c within one pixel of (x, y).
    auto near = [&](const std::vector<uint8_t> &in, LONG x, LONG y, uint8_t c) {
        for (LONG dy = -1; dy <= 1; dy++)
            for (LONG dx = -1; dx <= 1; dx++)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && in[(size_t)(y + dy) * w + x + dx] == c)
                    return true;
        return false;
    };
    ClassDifference d;
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            const uint8_t g = got[(size_t)y * w + x], r = want[(size_t)y * w + x];
            // An edge a pixel away: one picture has the other's class close by.
            if (g == r || (!bExact && (near(want, x, y, g) || near(got, x, y, r))))
                continue;
            // Every differing pixel is counted, but only the first five are listed, each as "(x,y)
            // found for drawn; ".
            if (d.pixels++ < 5)
                d.where += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(g) + " for " +
                           std::to_string(r) + "; ";
        }
    return d;
}

const std::vector<SheetSetting> &DrawingSettings()
{
    // Built once on first use; each entry gives the name, render mode, landscape flag, pages per
    // sheet and dpi.
    static const std::vector<SheetSetting> settings = {
        {"portrait", RENDERMODE_PRINTER, false, 1, 600},
        {"landscape", RENDERMODE_PRINTER, true, 1, 600},
        {"4-up", RENDERMODE_PRINTER, false, 4, 600},
        {"1200 dpi", RENDERMODE_PRINTER, false, 1, 1200},
        {"host-rendered", RENDERMODE_HOST1BIT, false, 1, 600},
    };
    return settings;
}

std::vector<ClassDifference> InkAgainstEngine(const TestMachine &machine, const SheetSetting &setting,
                                              const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                              std::initializer_list<int> aiStock)
{
    // Only render modes other than the printer's need the halftone files.
    if (setting.renderMode != RENDERMODE_PRINTER)
        InstallHalftoneFiles(machine);
    // The logical page, as the printer's device context tells it.
    LONG lPageW = 0, lPageH = 0;
    std::vector<std::function<void(HDC)>> printed;
    for (const auto &draw : pages)
        printed.push_back([&](HDC hdc) {
            lPageW = GetDeviceCaps(hdc, HORZRES);
            lPageH = GetDeviceCaps(hdc, VERTRES);
            draw(hdc);
        });
    std::vector<veza::Page> sheets =
        PagesOfOneJob(PrintThroughEngine(machine, setting.Devmode(), u"Drawing", printed, aiStock));
    std::vector<ClassDifference> result(pages.size());
    // A missing page size means printing failed, which PrintThroughEngine has already reported;
    // every page then shows zero differences.
    if (pages.empty() || lPageW <= 0 || lPageH <= 0)
        return result;
    // Five pages 4-up need two sheets: SheetOf(4) is 1, so 1 + 1 sheets are expected.
    EXPECT_EQ(sheets.size(), (size_t)setting.SheetOf((int)pages.size() - 1) + 1);
    // Only the area that both the requested size and the logical page cover is compared.
    const LONG lW = w < lPageW ? w : lPageW, lH = h < lPageH ? h : lPageH;
    std::vector<std::vector<uint8_t>> ref = DrawnByEngine(pages, lW, lH, aiStock);
    std::vector<PagePicture> pictures;
    for (const veza::Page &sheet : sheets)
        pictures.emplace_back(sheet);
    for (size_t i = 0; i < pages.size(); i++) {
        size_t s = (size_t)setting.SheetOf((int)i);
        // A page whose sheet is missing counts every compared pixel as different.
        if (s >= pictures.size()) {
            result[i].pixels = (size_t)lW * lH;
            result[i].where = "no sheet";
            continue;
        }
        result[i] = CompareWithEngine(
            pictures[s], ref[i], lW, lH, [&](LONG x, LONG y) { return setting.Map((int)i, x, y); }, true,
            PixelClasses::Ink);
    }
    return result;
}

// No test can run without the printer, so a failure here stops the test.
void EngineTest::SetUp() { ASSERT_TRUE(machine.AddPrinter()); }

void EngineTest::TearDown()
{
    for (HGDIOBJ h : objects)
        DeleteObject(h);
    EmuClearFaults();
    // Every test must leave the machine's temporary list empty, even one that has already failed.
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
}
