// tqprint's drawing sample, run to its end in this build (with the
// sanitizers in the test build): every setting gives a whole job that reads
// back, with every part drawn and no temporary file left behind.
#include "engine_print.h"
#include "tools_fixture.h"

namespace {

struct SampleCase {
    const char *name;
    std::vector<std::string> args;
    size_t sheets;
    bool host;
};

void PrintTo(const SampleCase &c, std::ostream *os) { *os << c.name; }

class SampleTest : public ToolsTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleTest, PrintsEveryPartAndCleansUp)
{
    const SampleCase &c = GetParam();
    std::vector<std::string> args = {"print", "--sample", "drawing"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    ASSERT_EQ(Run("tqprint", args, &out), 0) << out;
    EXPECT_NE(out.find("Printer stream: port LPT1:"), std::string::npos) << out;

    std::vector<veza::Page> sheets = PagesOfOneJob(PortBytes());
    ASSERT_EQ(sheets.size(), c.sheets);
    for (const veza::Page &sheet : sheets) {
        veza::PageDrawing d = DrawOrFail(sheet);
        if (c.host) {
            EXPECT_NE(d.host, nullptr);
            continue;
        }
        EXPECT_FALSE(d.ops.empty());
    }
    if (!c.host && c.sheets == 1) {
        // The 1-up page holds every part: text, and the four images (the
        // photo, the rings stretched and copied unscaled, the 1-bit bitmap).
        veza::PageDrawing d = DrawOrFail(sheets[0]);
        EXPECT_FALSE(d.glyphs.empty());
        EXPECT_GE(d.images.size(), 4u);
    }
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Settings, SampleTest,
                         ::testing::Values(SampleCase{"OneUp", {}, 1, false},
                                           SampleCase{"Landscape", {"--orientation", "landscape"}, 1, false},
                                           SampleCase{"A4At1200", {"--paper", "a4", "--dpi", "1200"}, 1, false},
                                           SampleCase{"FourUpFramed", {"--nup", "4", "--pages", "8", "--frame"}, 2,
                                                      false},
                                           SampleCase{"HostRendered", {"--render", "host1"}, 1, true}),
                         [](const ::testing::TestParamInfo<SampleCase> &info) { return info.param.name; });

} // namespace
