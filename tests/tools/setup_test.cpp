// The setup program's verdict when a printer cannot be made whole: it says
// in words which step failed with what, whether the queue was made, and
// exits with failure either way; a port it cannot use changes nothing.
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tools_fixture.h"

namespace {

struct SetupFailureCase {
    const char *label;
    const char *port;
    bool blockProfileKey; // a file where the queue's registry key goes
    bool pipeForPackage;  // a named pipe where the settings file of the package goes
    const char *said;     // what tqsetup says, in words (<bin>: the bin folder)
    bool queueMade;
};

const SetupFailureCase kSetupFailures[] = {
    {"ProfileKeysNotMade", "LPT1:", true, false,
     "tqsetup: message box \"Error\": Error: 501, 1018: making the printer's colour-profile key failed: the "
     "registry key cannot be used (error 1018)\n"
     "tqsetup: printer \"Second\" was created on LPT1:, but not all of its settings were made\n",
     true},
    {"PortThatIsNotThere", "NOPE9:", false, false,
     "tqsetup: cannot create the printer: the machine has no port NOPE9: (its ports: LPT1:, LPT2:, LPT3:, COM1:, "
     "COM2:, COM3:, COM4:, FILE:); nothing was installed; the machine is as it was\n",
     false},
    {"PipeWhereAFileGoes", "LPT1:", false, true,
     "tqsetup: cannot copy <bin>/TQSET01.INI to C:\\WINNT\\system32\\spool\\drivers\\w32x86\\Tqset01.ini: access is "
     "denied (error 5)\n"
     "tqsetup: the package was not copied whole; nothing was installed; the machine is as it was\n",
     false},
};

class SetupFailureTest : public ToolsTest, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(SetupFailureTest, SaysWhatFailedAndWhetherTheQueueWasMade)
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
    if (c.pipeForPackage) {
        // Copying onto it must neither wait for a writer nor replace it.
        std::string settings = machine.Root() + "/c/WINNT/system32/spool/drivers/w32x86/Tqset01.ini";
        ASSERT_EQ(remove(settings.c_str()), 0);
        ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    }
    auto before = HostTree(machine.Root());
    std::string out, err;
    EXPECT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", "Second", "--port", c.port}, &out, &err),
              1)
        << out;
    std::string said = c.said;
    if (size_t at = said.find("<bin>"); at != std::string::npos)
        said.replace(at, 5, TestMachine::BinDir());
    EXPECT_EQ(err, said);
    if (!c.queueMade) {
        EXPECT_TRUE(HostTree(machine.Root()) == before) << "the machine was changed";
    }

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
