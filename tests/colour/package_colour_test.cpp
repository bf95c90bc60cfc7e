// Pages printed through the engine with the package's colour files beside
// the driver (colour library, profiles, threshold files, settings file with
// colour matching on), rendered by the driver itself, read back from the
// printer's port: black text and greys take black ink alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_print.h"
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

} // namespace
