// The sample application's drawing sample printed with colour matching by
// the system, on a machine set up by the setup program with the package's
// own files: rendered by the printer, and rendered on the host with 1 and 2
// bits a pixel. Region by region the host pages carry the ink the printer
// page asks for, and the 2-bit page is not the 1-bit page over again.
//
// What the printer prints is vezaread's model of it: a colour command
// prints its device colour as it stands (a tint is a share of ink), a
// downloaded pattern and an image print their bits. A region is what one
// colour or pattern draws within a square of the page (256 pixels at
// 600 dpi), kept apart by how it is drawn: fills and wide lines, one-pixel
// lines, text, images. The intent is relative colorimetric, under which
// single colours and pixel runs go through the same transform, so the two
// renderings differ only by their screening.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "emu_root.h"
#include "page_regions.h"
#include "test_machine.h"
#include "vezahost.h"
#include "vezaread.h"

namespace {

const char *const kInkNames[4] = {"C", "M", "Y", "K"};

// Pixels of page row y that print another level in some ink on a 2-bit
// page than on a 1-bit page (a set bit prints level 3).
long DifferingPixels(const veza::HostPage &one, const veza::HostPage &two, int y)
{
    static const struct Tables {
        uint16_t widened[256]; // bit j of a 1-bit byte into bits 2j and 2j + 1
        uint8_t fields[256];   // nonzero two-bit fields of a byte
        Tables() : widened(), fields()
        {
            for (int v = 0; v < 256; v++) {
                for (int j = 0; j < 8; j++)
                    if (v & (1 << j))
                        widened[v] |= (uint16_t)(3u << (2 * j));
                for (int j = 0; j < 4; j++)
                    fields[v] += ((v >> (2 * j)) & 3) != 0;
            }
        }
    } t;
    const uint8_t *a[4], *b[4];
    HostRows(one, y, a);
    HostRows(two, y, b);
    long n = 0;
    for (int i = 0; i < one.bandWidth / 8; i++) {
        unsigned hi = 0, lo = 0;
        for (int k = 0; k < 4; k++) {
            unsigned wide = a[k] != nullptr ? t.widened[a[k][i]] : 0;
            unsigned b0 = b[k] != nullptr ? b[k][2 * i] : 0, b1 = b[k] != nullptr ? b[k][2 * i + 1] : 0;
            hi |= (wide >> 8) ^ b0;
            lo |= (wide & 0xFF) ^ b1;
        }
        n += t.fields[hi] + t.fields[lo];
    }
    return n;
}

class DrawingSampleTest : public ::testing::Test {
protected:
    HostTempDir dir{"drawing-sample"};
    std::string root;

    void SetUp() override
    {
        root = dir.File("machine");
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directories(root);
        ASSERT_EQ(Run("tqsetup", "--bin '" + TestMachine::BinDir() + "' --printer QR-T5072 --port LPT1:"), 0);
    }

    int Run(const std::string &program, const std::string &args)
    {
        std::string cmd = "WINEMU_ROOT='" + root + "' '" + TestMachine::BinDir() + "/" + program + "' " + args +
                          " >>'" + dir.File("output.txt") + "' 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // The printer stream of the drawing sample printed with these options
    // (with colour matching by the system unless icm is cleared).
    std::vector<uint8_t> Print(const std::string &options, bool icm = true)
    {
        std::string args = std::string("print --sample drawing ") + (icm ? "--icm colorimetric " : "") + options;
        if (Run("tqprint", args) != 0) {
            ADD_FAILURE() << "tqprint " << args << " failed; see " << dir.File("output.txt");
            return {};
        }
        std::ifstream in(root + "/ports/LPT1.prn", std::ios::binary | std::ios::ate);
        std::vector<uint8_t> stream(in ? (size_t)in.tellg() : 0);
        in.seekg(0);
        EXPECT_TRUE(in.read(reinterpret_cast<char *>(stream.data()), (std::streamsize)stream.size()));
        return stream;
    }

    static bool Decode(const std::vector<uint8_t> &stream, veza::PageDrawing &d)
    {
        veza::Stream s;
        veza::Error e;
        if (!veza::ParseStream(stream, s, e) || s.jobs.size() != 1 || s.jobs[0].pages.size() != 1) {
            ADD_FAILURE() << "not one page in one job (" << e.expected << " at " << e.offset << ")";
            return false;
        }
        if (!veza::DecodeDrawing(s.jobs[0].pages[0], d, e)) {
            ADD_FAILURE() << "page not decodable: " << e.expected << " at " << e.offset;
            return false;
        }
        return true;
    }
};

// Each region's mean of every ink on the host page within a halftone's
// noise of the printer page's: 0.04 for areas of at least 1000 pixels (a
// screen prints a flat tint within 0.005 over its tile and within 0.03 over
// any square millimetre, and the area holds some 30 dot cells; measured at
// most 0.02), 0.12 for the stretch of a one-pixel line in a square, of at
// least 200 pixels (the screens keep a straight line at 0, 45, 90 or 135
// degrees within 0.10 of its tone over a tile's length, and a stretch is
// shorter; the spiral runs through every direction, also along an ink's own
// screen angle, where any clustered dot prints a line off its tone; measured
// at most 0.06 with 1 bit, 0.04 with 2 bits). Screens whose dots line up
// along the page's rows and diagonals print a straight stretch up to 0.43
// off its tone.
TEST_F(DrawingSampleTest, HostPagesPrintTheInkOfThePrinterPage)
{
    const int kSquare = 256;
    veza::PageDrawing printer;
    ASSERT_TRUE(Decode(Print("--render printer"), printer));
    ASSERT_TRUE(printer.host == nullptr);
    std::shared_ptr<const veza::HostPage> hosts[2];
    for (int twoBit = 0; twoBit < 2; twoBit++) {
        SCOPED_TRACE(twoBit ? "--render host2" : "--render host1");
        veza::PageDrawing d;
        ASSERT_TRUE(Decode(Print(twoBit ? "--render host2" : "--render host1"), d));
        ASSERT_TRUE(d.host != nullptr);
        hosts[twoBit] = d.host;
        const veza::HostPage &host = *d.host;
        ASSERT_EQ(host.twoBit, twoBit == 1);
        ASSERT_EQ(host.bandWidth, printer.bandWidth);
        ASSERT_EQ((int)host.bands.size() * host.rows, printer.bands * printer.bandHeight);

        std::map<RegionKey, Region> regions = RegionsOf(printer, host, kSquare);
        int compared = 0, kinds[4] = {};
        for (const auto &[key, r] : regions) {
            const int kind = std::get<0>(key);
            if (r.pixels < (kind == LINES ? 200 : 1000))
                continue;
            compared++;
            kinds[kind]++;
            const double tolerance = kind == LINES ? 0.12 : 0.04;
            for (int k = 0; k < 4; k++) {
                double p = r.printer[k] / (255.0 * r.pixels), h = r.host[k] / (255.0 * r.pixels);
                EXPECT_NEAR(h, p, tolerance) << kKindNames[kind] << " of " << r.pixels << " pixels in (" << r.left
                                             << ", " << r.top << ") - (" << r.right << ", " << r.bottom << "), ink "
                                             << kInkNames[k];
            }
        }
        // Fills, lines, text and images all take part.
        EXPECT_GT(compared, 100);
        for (int kind = 0; kind < 4; kind++)
            EXPECT_GT(kinds[kind], 3) << kKindNames[kind];
    }

    // The 2-bit page differs from the 1-bit page in at least 1 per cent of
    // its pixels: its middle levels print where the 1-bit page has a dot or
    // none.
    ASSERT_TRUE(hosts[0] && hosts[1]);
    const int rows = (int)hosts[0]->bands.size() * hosts[0]->rows;
    long differ = 0;
    for (int y = 0; y < rows; y++)
        differ += DifferingPixels(*hosts[0], *hosts[1], y);
    EXPECT_GE((double)differ / ((double)rows * hosts[0]->bandWidth), 0.01) << differ << " pixels differ";
}

// A job of two pages of the drawing sample prints its second page as its
// first in every render mode: what the first page leaves set on the device
// context (a transparent background, for one) is what an application's
// next page starts with, and the sample's parts set what they depend on.
TEST_F(DrawingSampleTest, EveryPageOfAJobPrintsAsTheFirst)
{
    for (const char *mode : {"printer", "host1", "host2"}) {
        SCOPED_TRACE(std::string("--render ") + mode);
        veza::Stream s;
        veza::Error e;
        ASSERT_TRUE(veza::ParseStream(Print(std::string("--pages 2 --render ") + mode), s, e)) << e.expected;
        ASSERT_EQ(s.jobs.size(), 1u);
        ASSERT_EQ(s.jobs[0].pages.size(), 2u);
        // The same records draw the same page.
        const std::vector<veza::Item> &r0 = s.jobs[0].pages[0].records, &r1 = s.jobs[0].pages[1].records;
        if (std::equal(r0.begin(), r0.end(), r1.begin(), r1.end(),
                       [](const veza::Item &a, const veza::Item &b) { return a.bytes == b.bytes; }))
            continue;
        veza::PageDrawing d[2];
        for (int i = 0; i < 2; i++)
            ASSERT_TRUE(veza::DecodeDrawing(s.jobs[0].pages[i], d[i], e)) << e.expected << " at " << e.offset;
        ASSERT_EQ(d[0].bands, d[1].bands);
        long differ = 0;
        std::vector<uint8_t> first, second;
        for (int b = 0; b < d[0].bands; b++) {
            veza::RenderBand(d[0], b, first);
            veza::RenderBand(d[1], b, second);
            ASSERT_EQ(first.size(), second.size());
            for (size_t i = 0; i < first.size(); i += 3)
                differ += first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2];
        }
        EXPECT_EQ(differ, 0) << "pixels of page 2 that differ from page 1";
    }
}

// A type-8 set that cannot be loaded, here for a side of 2000 in the photo
// section of the installed settings file, prints the host two-bit page with
// every inked pixel at full ink, as a missing threshold file does: never a
// page without ink. Each ink prints only levels 0 and 3, on at least as many
// pixels as the page of the intact set inks. (The colours of the two pages
// differ a little: a page whose set did not load is not matched by the
// colour library but by formula.)
TEST_F(DrawingSampleTest, DamagedPhotoSettingsPrintFullInkNotABlankPage)
{
    veza::PageDrawing intact, damaged;
    ASSERT_TRUE(Decode(Print("--render host2", false), intact));
    const std::filesystem::path driverDir = root + "/c/WINNT/system32/spool/drivers/w32x86/3";
    std::filesystem::path ini;
    for (const auto &entry : std::filesystem::directory_iterator(driverDir))
        if (strcasecmp(entry.path().filename().c_str(), "TQSET01.INI") == 0)
            ini = entry.path();
    ASSERT_FALSE(ini.empty());
    std::string text;
    {
        std::ifstream in(ini, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t section = text.find("[PHOTO_600]");
    const size_t key = text.find("Y_WIDTH_PLAIN=88", section);
    ASSERT_NE(section, std::string::npos);
    ASSERT_NE(key, std::string::npos);
    text.replace(key, strlen("Y_WIDTH_PLAIN=88"), "Y_WIDTH_PLAIN=2000");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    ASSERT_TRUE(Decode(Print("--render host2", false), damaged));

    ASSERT_TRUE(intact.host && damaged.host);
    const veza::HostPage &a = *intact.host, &b = *damaged.host;
    ASSERT_TRUE(b.twoBit);
    ASSERT_EQ(a.bands.size(), b.bands.size());
    // Pixels of each ink inked on either page, and at levels 1 or 2 on the damaged page.
    long intactInked[4] = {}, damagedInked[4] = {}, middle = 0;
    for (size_t band = 0; band < b.bands.size(); band++) {
        for (int k = 0; k < 4; k++) {
            const std::vector<uint8_t> &pa = a.bands[band].planes[k], &pb = b.bands[band].planes[k];
            for (uint8_t v : pa)
                for (int j = 0; j < 4; j++)
                    intactInked[k] += ((v >> (2 * j)) & 3) != 0;
            for (uint8_t v : pb)
                for (int j = 0; j < 4; j++) {
                    int level = (v >> (2 * j)) & 3;
                    damagedInked[k] += level != 0;
                    middle += level == 1 || level == 2;
                }
        }
    }
    for (int k = 0; k < 4; k++) {
        EXPECT_GT(intactInked[k], 0) << "ink " << kInkNames[k];
        EXPECT_GE(damagedInked[k], intactInked[k]) << "ink " << kInkNames[k];
    }
    EXPECT_EQ(middle, 0) << "pixels at levels 1 or 2";
}

} // namespace
