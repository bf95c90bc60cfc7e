// Pages printed through the engine with the package's colour files beside
// the driver (colour library, profiles, threshold files, settings file with
// colour matching on), rendered by the printer and by the driver itself,
// read back from the printer's port: black text and greys take black ink
// alone, and a colour prints the same ink however it is drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_print.h"
#include "icc_measure.h"
#include "page_regions.h"
#include "pageinfo.h"
#include "test_machine.h"
#include "vezahost.h"
#include "vezaread.h"

namespace {

const char kDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";

class PackageColourTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char *name : {"TQ11PCT.bin", "TQ12PC.bin", "TQCMMN2.dll", "TQI11B01.cmm", "TQOCMY1.cmm",
                                 "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMYKP.cmm"})
            std::filesystem::copy_file(TestMachine::BinDir() + "/" + name,
                                       machine.HostPath(std::string(kDriverDir) + name),
                                       std::filesystem::copy_options::overwrite_existing);
        // The shipped settings, with pixel runs converted by the colour
        // library whatever the file's own choice.
        std::ifstream in(TestMachine::BinDir() + "/TQSET01.INI", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string ini = text.str();
        size_t at = ini.find("COLORMATCHING=0");
        if (at != std::string::npos)
            ini.replace(at, 15, "COLORMATCHING=1");
        ASSERT_NE(ini.find("COLORMATCHING=1"), std::string::npos);
        std::ofstream(machine.HostPath(std::string(kDriverDir) + "TQSET01.INI"), std::ios::binary) << ini;
    }
};

// Ink coverage (0-1) of a host page inside a rectangle of page pixels.
struct Coverage {
    double ink[4] = {0, 0, 0, 0};
    long colourUnderBlack = 0; // pixels with black and a colour ink
    long blackPixels = 0;
};

Coverage Measure(const veza::HostPage &host, RECT r)
{
    Coverage cov;
    long n = 0;
    for (size_t b = 0; b < host.bands.size(); b++) {
        if (!host.bands[b].drawn)
            continue;
        for (int y = 0; y < host.rows; y++) {
            int pageY = (int)b * host.rows + y;
            if (pageY < r.top || pageY >= r.bottom)
                continue;
            for (int x = r.left; x < r.right; x++) {
                int level[4];
                for (int i = 0; i < 4; i++) {
                    level[i] = host.Level((int)b, i, x, y);
                    cov.ink[i] += level[i] / 255.0;
                }
                if (level[3] > 0) {
                    cov.blackPixels++;
                    if (level[0] + level[1] + level[2] > 0)
                        cov.colourUnderBlack++;
                }
                n++;
            }
        }
    }
    for (double &v : cov.ink)
        v /= n > 0 ? n : 1;
    return cov;
}

TEST_F(PackageColourTest, BlackTextAndGreysOnAHostPagePrintWithBlackInkAlone)
{
    const RECT text = {200, 150, 3000, 450}, black = {200, 600, 1200, 1000}, grey = {1400, 600, 2400, 1000},
               green = {2600, 600, 3600, 1000};
    auto draw = [&](HDC hdc) {
        SelectObject(hdc, Keep(CreateFontW(-160, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans")));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(0, 0, 0));
        TextOutW(hdc, text.left, text.top, u"Black text HHH", 14);
        const struct {
            RECT r;
            COLORREF colour;
        } fills[] = {{black, RGB(0, 0, 0)}, {grey, RGB(100, 100, 100)}, {green, RGB(0, 150, 0)}};
        for (const auto &f : fills) {
            SelectObject(hdc, Keep(CreateSolidBrush(f.colour)));
            Rectangle(hdc, f.r.left, f.r.top, f.r.right, f.r.bottom);
        }
    };
    for (WORD mode : {(WORD)RENDERMODE_HOST1BIT, (WORD)RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(mode == RENDERMODE_HOST1BIT ? "host 1-bit" : "host 2-bit");
        DriverDevMode dm = TestMachine::DefaultDevmode(); // colours by the library, perceptual
        dm.dmPrivate.renderMode = mode;
        std::vector<veza::Page> pages = PagesOfOneJob(PrintThroughEngine(machine, dm, u"Black", {draw}, {NULL_PEN}));
        ASSERT_EQ(pages.size(), 1u);
        veza::HostPage host;
        veza::Error e;
        ASSERT_TRUE(veza::DecodeHostPage(pages[0], host, e)) << e.expected;

        Coverage t = Measure(host, text);
        EXPECT_GT(t.blackPixels, 20000);
        EXPECT_EQ(t.colourUnderBlack, 0) << "black text: C " << t.ink[0] << " M " << t.ink[1] << " Y " << t.ink[2];
        Coverage b = Measure(host, black);
        EXPECT_GT(b.ink[3], 0.99);
        EXPECT_EQ(b.colourUnderBlack, 0) << "black: C " << b.ink[0] << " M " << b.ink[1] << " Y " << b.ink[2];
        Coverage g = Measure(host, grey);
        EXPECT_NEAR(g.ink[3], 0.5, 0.25);
        EXPECT_LT(g.ink[0] + g.ink[1] + g.ink[2], 0.02) << "grey";
        // The green goes through the profile, which prints it without
        // magenta, and not by formula (C 1, M 0.41, Y 1).
        Coverage gr = Measure(host, green);
        EXPECT_LT(gr.ink[1], 0.05) << "green: C " << gr.ink[0] << " M " << gr.ink[1] << " Y " << gr.ink[2];
        EXPECT_GT(gr.ink[2], 0.9);
    }
}

// ---- a page of patches, drawn as fills and as images --------------------------------------------

// How a page asks for colour: by the driver's own settings (colour mode 6,
// which sends a grey single colour as black alone) with a rendering intent,
// or by colour matching by the system (colour mode 4) with an intent.
struct ColourCase {
    bool bSystem;
    WORD wIntent;
    const char *pszName;
};

const ColourCase kColourCases[] = {
    {false, 0, "DriverPerceptual"},   {false, 1, "DriverColorimetric"}, {false, 2, "DriverSaturation"},
    {false, 3, "DriverAbsolute"},     {true, 0, "SystemPerceptual"},    {true, 1, "SystemColorimetric"},
    {true, 2, "SystemSaturation"},    {true, 3, "SystemAbsolute"},
};

void PrintTo(const ColourCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class ColourPageTest : public PackageColourTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    // A page of squares of kSquare pixels: the patch colours (the greys
    // from black to white and the colour checker), each as a fill in one
    // square and as an image in the square below; then black and
    // near-black text and one-pixel lines.
    static const int kSquare = 256, kPatch = 160, kMargin = 48, kColumns = 18;

    static std::vector<COLORREF> PatchColours()
    {
        std::vector<COLORREF> colours;
        for (int grey = 0; grey <= 255; grey += 15)
            colours.push_back(RGB(grey, grey, grey));
        for (const iccmeasure::Patch &p : iccmeasure::kChecker)
            colours.push_back(RGB(p.rgb[0], p.rgb[1], p.rgb[2]));
        return colours;
    }

    // The square of patch i, as a fill or as an image.
    static std::pair<int, int> SquareOf(size_t i, bool bImage)
    {
        return {(int)(i % kColumns), 2 * (int)(i / kColumns) + (bImage ? 1 : 0)};
    }

    static int TextRow() { return 2 * (int)((PatchColours().size() + kColumns - 1) / kColumns); }

    void Draw(HDC hdc)
    {
        std::vector<COLORREF> colours = PatchColours();
        for (size_t i = 0; i < colours.size(); i++) {
            auto [fx, fy] = SquareOf(i, false);
            SelectObject(hdc, Keep(CreateSolidBrush(colours[i])));
            Rectangle(hdc, fx * kSquare + kMargin, fy * kSquare + kMargin, fx * kSquare + kMargin + kPatch + 1,
                      fy * kSquare + kMargin + kPatch + 1);
            auto [ix, iy] = SquareOf(i, true);
            std::vector<BYTE> pixels((size_t)kPatch * kPatch * 3);
            for (size_t p = 0; p < pixels.size(); p += 3) {
                pixels[p] = GetBValue(colours[i]);
                pixels[p + 1] = GetGValue(colours[i]);
                pixels[p + 2] = GetRValue(colours[i]);
            }
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi.bmiHeader.biWidth = kPatch;
            bi.bmiHeader.biHeight = kPatch;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            StretchDIBits(hdc, ix * kSquare + kMargin, iy * kSquare + kMargin, kPatch, kPatch, 0, 0, kPatch, kPatch,
                          pixels.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        }
        // Text and one-pixel lines in black and a near-black grey, each in
        // squares of their own.
        SelectObject(hdc, Keep(CreateFontW(-120, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans")));
        const COLORREF inks[2] = {RGB(0, 0, 0), RGB(40, 40, 40)};
        for (int i = 0; i < 2; i++) {
            const int top = (TextRow() + i) * kSquare + kMargin;
            SetTextColor(hdc, inks[i]);
            SetBkMode(hdc, TRANSPARENT);
            TextOutW(hdc, kMargin, top, u"HHH", 3);
            SetBkMode(hdc, OPAQUE); // a line over a transparent background would mask, not copy
            SelectObject(hdc, Keep(CreatePen(PS_SOLID, 1, inks[i])));
            for (int k = 0; k < 8; k++) {
                const int x = 2 * kSquare + k * 2 * kSquare + kMargin;
                MoveToEx(hdc, x, top, nullptr);
                LineTo(hdc, x + kPatch, top + (k % 2 ? kPatch : 0));
            }
            SelectObject(hdc, GetStockObject(NULL_PEN));
        }
    }

    // The page printed with the case's colour settings in a render mode.
    std::vector<veza::Page> Print(WORD wRenderMode)
    {
        DriverDevMode dm = TestMachine::DefaultDevmode(); // colours by the library, colour mode 6
        dm.dmPrivate.renderMode = wRenderMode;
        if (GetParam().bSystem) {
            dm.dmPublic.dmICMMethod = DMICMMETHOD_SYSTEM;
            dm.dmPrivate.icmRenderIntent = GetParam().wIntent;
        } else {
            dm.dmPrivate.renderIntent = GetParam().wIntent;
        }
        return PagesOfOneJob(
            PrintThroughEngine(machine, dm, u"Patches", {[this](HDC hdc) { Draw(hdc); }}, {NULL_PEN}));
    }
};

// The largest region of a kind in a square.
const Region *RegionIn(const std::map<RegionKey, Region> &regions, int kind, std::pair<int, int> square)
{
    const Region *best = nullptr;
    for (const auto &[key, r] : regions)
        if (std::get<0>(key) == kind && std::get<2>(key) == square.first && std::get<3>(key) == square.second &&
            (best == nullptr || r.pixels > best->pixels))
            best = &r;
    return best;
}

// A colour prints with the same mean of every ink, within a halftone's
// noise (0.04, as the drawing sample's areas), whether it is drawn as a
// fill or as image pixels, rendered by the printer or on the host with 1 or
// 2 bits a pixel, in every intent; the printer page's fill, its device
// colour as the driver sends it, is the reference. A grey prints with black
// alone throughout. Black and near-black text and one-pixel lines print
// with black alone too, without colour under any of their pixels: on the
// printer page their colour commands carry black alone, on the host pages
// no pixel of them takes cyan, magenta or yellow.
TEST_P(ColourPageTest, AColourPrintsTheSameInkHoweverItIsDrawn)
{
    const char *const kInks[4] = {"C", "M", "Y", "K"};
    std::vector<veza::Page> printerPages = Print(RENDERMODE_PRINTER);
    ASSERT_EQ(printerPages.size(), 1u);
    veza::PageDrawing printer = DrawOrFail(printerPages[0]);
    ASSERT_TRUE(printer.host == nullptr);
    const std::vector<COLORREF> colours = PatchColours();
    for (WORD mode : {(WORD)RENDERMODE_HOST1BIT, (WORD)RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(mode == RENDERMODE_HOST1BIT ? "host 1-bit" : "host 2-bit");
        std::vector<veza::Page> pages = Print(mode);
        ASSERT_EQ(pages.size(), 1u);
        veza::HostPage host;
        veza::Error e;
        ASSERT_TRUE(veza::DecodeHostPage(pages[0], host, e)) << e.expected;
        std::map<RegionKey, Region> regions = RegionsOf(printer, host, kSquare);

        for (size_t i = 0; i < colours.size(); i++) {
            const COLORREF c = colours[i];
            const bool grey = GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
            std::string name = "sRGB (" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
                               std::to_string(GetBValue(c)) + ")";
            const Region *fill = RegionIn(regions, FILLS, SquareOf(i, false));
            const Region *image = RegionIn(regions, IMAGES, SquareOf(i, true));
            ASSERT_TRUE(fill != nullptr && image != nullptr) << name;
            ASSERT_GT(fill->pixels, kPatch * kPatch / 2) << name;
            ASSERT_GT(image->pixels, kPatch * kPatch / 2) << name;
            for (int k = 0; k < 4; k++) {
                const double want = fill->printer[k] / (255.0 * fill->pixels);
                const struct {
                    const char *what;
                    double ink;
                } got[] = {
                    {"host fill", fill->host[k] / (255.0 * fill->pixels)},
                    {"printer image", image->printer[k] / (255.0 * image->pixels)},
                    {"host image", image->host[k] / (255.0 * image->pixels)},
                };
                for (const auto &g : got)
                    EXPECT_NEAR(g.ink, want, 0.04) << name << ", ink " << kInks[k] << ": " << g.what
                                                   << " against the printer's fill";
                if (grey && k < 3) {
                    EXPECT_EQ(fill->printer[k], 0) << name << ": colour ink in a grey fill, ink " << kInks[k];
                    EXPECT_LE(image->printer[k] / (255.0 * image->pixels), 0.01)
                        << name << ": colour ink in a grey image, ink " << kInks[k];
                }
            }
        }

        int checked = 0;
        for (const auto &[key, r] : regions) {
            const int kind = std::get<0>(key);
            if ((kind != TEXT && kind != LINES) || std::get<3>(key) < TextRow())
                continue;
            checked++;
            EXPECT_GT(r.printer[3], 0) << kKindNames[kind] << " at (" << r.left << ", " << r.top << ")";
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(r.printer[k], 0) << kKindNames[kind] << " at (" << r.left << ", " << r.top
                                           << "): printer page, ink " << kInks[k];
                EXPECT_EQ(r.host[k], 0) << kKindNames[kind] << " at (" << r.left << ", " << r.top
                                        << "): host page, ink " << kInks[k];
            }
        }
        EXPECT_GE(checked, 10) << "text and line regions";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryIntent, ColourPageTest, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase> &info) { return info.param.pszName; });

} // namespace
