// tqprint describe shows the device the driver made of the settings, not
// the settings asked for.
#include "tools_fixture.h"

namespace {

struct NupCase {
    const char *asked;
    const char *made;
};

void PrintTo(const NupCase &c, std::ostream *os) { *os << c.asked << "-up"; }

class DescribeNupTest : public ToolsTest, public ::testing::WithParamInterface<NupCase> {};

TEST_P(DescribeNupTest, ShowsThePagesPerSheetOfTheDevice)
{
    std::string out;
    ASSERT_EQ(Run("tqprint", {"describe", "--nup", GetParam().asked}, &out), 0) << out;
    std::string made = GetParam().made;
    std::string line = "N-up:           " + made + (made == "1" ? " logical page per sheet\n" : " logical pages per sheet\n");
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(GetParam().asked) + "-up, scale"), std::string::npos) << out;
}

// The driver makes 2-, 4-, 9- and 16-up sheets (tqprint refuses any other
// count, which the driver would print 1-up: arguments_test).
INSTANTIATE_TEST_SUITE_P(Counts, DescribeNupTest,
                         ::testing::Values(NupCase{"1", "1"}, NupCase{"2", "2"}, NupCase{"4", "4"}, NupCase{"9", "9"},
                                           NupCase{"16", "16"}));

// describe only reads the machine: it works on a machine on a read-only
// disk. The machine's folder is mounted read-only in a mount namespace of
// the program's own (as root, or in a user namespace of its own).
TEST_F(ToolsTest, DescribeWorksOnAReadOnlyMachine)
{
    const std::string root = Quote(machine.Root());
    const std::string readOnly = "mount --bind " + root + " " + root + " && mount -o remount,bind,ro " + root;
    std::string unshare;
    for (const char *how : {"unshare -m", "unshare -r -m"}) {
        std::string probe = std::string(how) + " sh -c " + Quote(readOnly + " && ! touch " + root + "/probe") +
                            " >/dev/null 2>&1";
        if (system(probe.c_str()) == 0) {
            unshare = how;
            break;
        }
    }
    if (unshare.empty())
        GTEST_SKIP() << "no mount namespace to make the machine read-only in";
    std::string out;
    EXPECT_EQ(RunWith("WINEMU_ROOT=" + root + " " + unshare + " sh -c " + Quote(readOnly + " && exec \"$0\" \"$@\""),
                      "tqprint", {"describe", "--nup", "4"}, &out, nullptr),
              0)
        << out;
    EXPECT_NE(out.find("N-up:           4 logical pages per sheet\n"), std::string::npos) << out;
}

} // namespace
