// The setup program's verdict when a queue cannot be made whole: it says
// whether the queue was made, and exits with failure either way.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tools_fixture.h"

namespace {

struct SetupFailureCase {
    const char *label;
    const char *port;
    bool blockProfileKey;  // a file where the queue's registry key goes
    const char *box;       // the installer's message, as tqsetup shows it
    const char *verdict;
    bool queueMade;
};

const SetupFailureCase kSetupFailures[] = {
    {"ProfileKeysNotMade", "LPT1:", true, "Error: 501, ", "printer \"Second\" was created on LPT1:, but not all of its settings were made",
     true},
    {"PortThatIsNotThere", "NOPE9:", false, "Error: 500, ", "the printer was not created", false},
};

class SetupFailureTest : public ToolsTest, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(SetupFailureTest, SaysWhetherTheQueueWasMade)
{
    const SetupFailureCase &c = GetParam();
    if (c.blockProfileKey) {
        // The installer's colour-profile key of the queue is
        // Printers\Second below HKLM; a plain file in the key's place makes
        // creating it fail.
        std::string printers = machine.Root() + "/registry/HKLM/System/CurrentControlSet/Control/Print/Printers";
        ASSERT_EQ(system(("mkdir -p " + Quote(printers)).c_str()), 0);
        std::ofstream(printers + "/Second") << "in the way";
    }
    std::string out;
    EXPECT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", "Second", "--port", c.port}, &out), 1)
        << out;
    EXPECT_NE(out.find(c.box), std::string::npos) << out;
    EXPECT_NE(out.find(c.verdict), std::string::npos) << out;

    // The queue the program says it made takes a job.
    std::string printed;
    int status = Run("tqprint", {"print", "--printer", "Second"}, &printed);
    if (c.queueMade)
        EXPECT_EQ(status, 0) << printed;
    else
        EXPECT_NE(status, 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupFailureTest, ::testing::ValuesIn(kSetupFailures),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
