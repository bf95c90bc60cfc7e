// Printing through the graphics engine, as an application does, on the
// package's printer of a fresh machine, and reading back what reached the
// printer's port.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devmode.h"
#include "test_machine.h"
#include "vezaread.h"
#include "windows.h"

// Prints one document on the machine's printer: a page for each drawing
// function, started with the stock objects aiStock selected. Returns the
// bytes the printer's port received; engine calls that fail are test
// failures.
std::vector<uint8_t> PrintThroughEngine(const TestMachine &machine, const DriverDevMode &dm, const char16_t *pwszDoc,
                                        const std::vector<std::function<void(HDC)>> &pages,
                                        std::initializer_list<int> aiStock = {});

// A printer stream read back; a malformed stream is a test failure.
veza::Stream ParseOrFail(const std::vector<uint8_t> &stream);
// The drawing of a page; a page that cannot be decoded is a test failure.
veza::PageDrawing DrawOrFail(const veza::Page &page);

// The sheets of a printer stream of one job; a test failure when the stream
// is malformed or does not hold exactly one job.
std::vector<veza::Page> PagesOfOneJob(const std::vector<uint8_t> &stream);

// A page of a printer stream drawn as the printer would draw it, band by
// band when a band is first asked for; pixels are R, G, B. A page that
// cannot be decoded is a test failure and draws white.
class PagePicture {
public:
    explicit PagePicture(const veza::Page &page);
    bool Ok() const { return m_ok; }
    const veza::PageDrawing &Drawing() const { return m_d; }
    int Width() const { return m_d.bandWidth; }
    int Height() const { return m_d.bands * m_d.bandHeight; }
    // The pixel at (x, y); white outside the page.
    const uint8_t *Pixel(LONG x, LONG y);
    // Band b, rows of Width() pixels.
    const std::vector<uint8_t> &Band(int b);

private:
    bool m_ok = false;
    veza::PageDrawing m_d;
    std::vector<std::vector<uint8_t>> m_bands;
};

// The settings of a sheet that the comparisons with the engine's drawing
// print on, and where the sheet shows a logical page's pixels: portrait
// and landscape pages one a sheet, portrait pages four a sheet (600 dpi,
// without frames), at 600 or 1200 dpi, in any render mode.
struct SheetSetting {
    const char *name;
    WORD renderMode; // RENDERMODE_*
    bool landscape;
    int nup;         // 1 or 4
    int dpi;         // 600 or 1200
    DriverDevMode Devmode() const;
    // The sheet of logical page `page` of a job (counted from 0).
    int SheetOf(int page) const { return page / nup; }
    // The sheet pixel of logical pixel (x, y) of logical page `page`.
    POINT Map(int page, LONG x, LONG y) const;
};

// Puts the package's halftone threshold files beside the driver of the
// machine, which host-rendered pages need.
void InstallHalftoneFiles(const TestMachine &machine);

// The engine's own drawing of the pages on one memory DC, whose state
// carries from page to page as that of a printer's DC does: each page into
// a white bitmap of w x h pixels of its own, started with the stock objects
// aiStock selected. Pixels are R, G, B.
std::vector<std::vector<uint8_t>> DrawnByEngine(const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                                std::initializer_list<int> aiStock = {});

// How CompareWithEngine tells pixels apart: by colour class (the three
// channels each at least 128 or below, so that colours of whole inks
// compare exactly whatever the screening), or as ink (any colour but
// white, class 1) and paper (class 0).
enum class PixelClasses { Colour, Ink };

// The pixels of a logical page of w x h pixels (`map` puts each on the
// sheet) whose class on the sheet differs from that of the engine's drawing
// `ref` (as DrawnByEngine gives it). Unless bExact, an edge may lie a pixel
// away: a pixel does not count when one of the pictures has the other's
// class within one pixel.
struct ClassDifference {
    size_t pixels = 0;
    std::string where; // the first few, with the classes found and drawn
};
ClassDifference CompareWithEngine(PagePicture &sheet, const std::vector<uint8_t> &ref, LONG w, LONG h,
                                  const std::function<POINT(LONG, LONG)> &map, bool bExact = false,
                                  PixelClasses classes = PixelClasses::Colour);

// The settings drawing is checked in: printer-rendered portrait, landscape,
// 4-up and 1200 dpi sheets, and host-rendered (1 bit) portrait sheets.
const std::vector<SheetSetting> &DrawingSettings();

// Prints the pages as one job in a setting (the stock objects aiStock
// selected at the start of every page) and compares each logical page's
// first w x h pixels (fewer where the page is smaller) with the engine's
// own drawing of the same pages, ink against paper, pixel for pixel. One
// result a page.
std::vector<ClassDifference> InkAgainstEngine(const TestMachine &machine, const SheetSetting &setting,
                                              const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                              std::initializer_list<int> aiStock = {});

// A test that prints through the engine on a fresh machine with the
// package's printer. GDI objects handed to Keep are deleted after the test,
// faults are cleared, and no temporary file may be left behind.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    template <typename T> T Keep(T h)
    {
        objects.push_back(h);
        return h;
    }

    TestMachine machine;
    std::vector<HGDIOBJ> objects;
};
