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

// The driver makes 2-, 4-, 9- and 16-up sheets; any other count is 1-up.
INSTANTIATE_TEST_SUITE_P(Counts, DescribeNupTest,
                         ::testing::Values(NupCase{"1", "1"}, NupCase{"2", "2"}, NupCase{"3", "1"}, NupCase{"4", "4"},
                                           NupCase{"6", "1"}, NupCase{"9", "9"}, NupCase{"16", "16"},
                                           NupCase{"12", "1"}));

} // namespace
