// The setup program tqsetup, run on the test's machine: it copies the
// package from a bin folder, installs through the library, and fails
// without a trace when the package or the port is not whole.
#include "installer_fixture.h"

#include <sys/wait.h>

namespace {

// Stand-ins for every file of the package in the bin folder.
const char *const kBuilt[] = {"TQTAVRN2.DLL", "TQUIN2.DLL",   "TQHELPN1.HLP", "TQCMMN2.dll",  "tqset01.ini",
                              "TQ11PCT.bin",  "TQ12PC.bin",   "TQI11B01.cmm", "TQOCMY1.cmm",  "TQOCMYKT.cmm",
                              "TQOCMYKC.cmm", "TQOCMYKP.cmm"};

// Fixture that fills a bin folder under the emulated root with the package, runs the tqsetup
// executable through the shell with that root and folder, and reads back the files it leaves on
// the emulated machine.
class SetupProgramTest : public InstallerTest {
public:
    std::filesystem::path bin;

    void SetUp() override
    {
        InstallerTest::SetUp();
        // The bin folder lies under root, so the before-and-after snapshots of the refusal tests
        // must leave it out by name.
        bin = root / "bin";
        std::filesystem::create_directories(bin);
        // devset.dll is copied from the build; every other package file is a short text naming
        // itself, so a test can tell which source file reached each destination.
        std::filesystem::copy_file(std::filesystem::path(TAVREN_BIN_DIR) / "devset.dll", bin / "devset.dll");
        for (const char *name : kBuilt) {
            std::ofstream(bin / name, std::ios::binary) << "contents of " << name;
        }
        // A 128-byte header, otherwise zero, with "mntr" at offset 12 and "acsp" at offset 36, the
        // device-class and signature fields of an ICC profile header.
        std::string header(128, '\0');
        header.replace(12, 4, "mntr");
        header.replace(36, 4, "acsp");
        std::ofstream(bin / "tqsrgb.icm", std::ios::binary) << header;
    }

    int Run(const std::string &args, std::string &out, std::string &err)
    {
        std::filesystem::path o = root / "out.txt", e = root / "err.txt";
        // Each path is single-quoted for the shell, while args is appended unquoted so one string
        // can carry several options; stdout and stderr go to files under root and are read back
        // after the command ends.
        std::string cmd = "WINEMU_ROOT='" + root.string() + "' '" TAVREN_BIN_DIR "/tqsetup' --bin '" + bin.string() +
                          "' " + args + " >'" + o.string() + "' 2>'" + e.string() + "'";
        int rc = std::system(cmd.c_str());
        auto slurp = [](const std::filesystem::path &p) {
            std::ifstream f(p);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        out = slurp(o);
        err = slurp(e);
        // A run ended by a signal, or whose status cannot be read, gives -1, which matches none of
        // the statuses the tests expect.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string MachineFile(const std::string &winPath)
    {
        char host[4096];
        // Maps the Windows path to its host file on the emulated machine.
        EXPECT_TRUE(EmuMapPathA(winPath.c_str(), host, sizeof(host)));
        std::ifstream f(host, std::ios::binary);
        // A missing file reads as "(missing)", so a failed comparison names the cause instead of
        // showing an empty string.
        return f ? std::string(std::istreambuf_iterator<char>(f), {}) : "(missing)";
    }
};

TEST_F(SetupProgramTest, CopiesThePackageAndInstallsThePrinter)
{
    std::string out, err;
    ASSERT_EQ(Run("--printer Office --port LPT2:", out, err), 0) << out << err;
    EXPECT_NE(out.find("installed printer \"Office\" on LPT2:"), std::string::npos) << out;

    std::string dir = DriverDirectory();
    EXPECT_EQ(MachineFile(dir + "\\Tqtavrn2.dll"), "contents of TQTAVRN2.DLL");
    EXPECT_EQ(MachineFile(dir + "\\Tqset01.ini"), "contents of tqset01.ini");
    EXPECT_EQ(MachineFile(dir + "\\Tquin2.dll"), "contents of TQUIN2.DLL");
    EXPECT_EQ(MachineFile(dir + "\\3\\TQTAVRN2.DLL"), "contents of TQTAVRN2.DLL"); // the driver's folder
    EXPECT_EQ(MachineFile(dir + "\\3\\Tqcmmn2.dll"), "contents of TQCMMN2.dll");
    EXPECT_EQ(MachineFile(SystemDirectory() + "\\spool\\drivers\\color\\tqsrgb.icm").size(), 128u);
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"Office"});
    EXPECT_EQ(DeviceLine(), "Office,,LPT2:");

    // Once more: the name is taken, the copy name is reported.
    ASSERT_EQ(Run("--printer Office --port LPT2:", out, err), 0) << out << err;
    EXPECT_NE(out.find("installed printer \"Office (Copy 2)\""), std::string::npos) << out;
}

// A setup that cannot make a working printer fails before it changes the
// machine, and says which step cannot be done with which file or port.
struct RefusedSetup {
    // The label names the test instance and is all that PrintTo shows.
    const char *label;
    const char *lacking; // a file taken out of the bin folder
    std::string args;
    std::string said; // <bin> is the bin folder
};

// gtest calls this to print a parameter, so failure messages show the label instead of the
// struct's raw bytes.
void PrintTo(const RefusedSetup &c, std::ostream *os) { *os << c.label; }

class RefusedSetupTest : public SetupProgramTest, public ::testing::WithParamInterface<RefusedSetup> {};

TEST_P(RefusedSetupTest, LeavesTheMachineAsItWas)
{
    const RefusedSetup &c = GetParam();
    if (c.lacking != nullptr) {
        std::filesystem::remove(bin / c.lacking);
    }
    // The bin folder and the two output files change on every run, so they are left out of the
    // machine snapshot.
    const std::vector<std::string> notMachine = {"bin", "out.txt", "err.txt"};
    auto before = HostTree(root, notMachine);

    std::string out, err, said = c.said;
    // Each five-character "<bin>" in the expected text becomes the real folder path, since tqsetup
    // names the folder it read.
    for (size_t at; (at = said.find("<bin>")) != std::string::npos;) {
        said.replace(at, 5, bin.string());
    }
    // Status 1 marks a refusal; stderr must hold exactly the one message and its newline.
    EXPECT_EQ(Run(c.args, out, err), 1) << out << err;
    EXPECT_EQ(err, said + "\n");
    EXPECT_EQ(out.find("installed"), std::string::npos) << out;
    // An unchanged host tree shows that the refusal came before anything was written under root.
    EXPECT_TRUE(HostTree(root, notMachine) == before) << "the machine was changed";
    EXPECT_TRUE(QueueNames().empty());
}

// The last argument names each instance after its label, so labels must be distinct and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSetupTest,
    ::testing::Values(
        RefusedSetup{"DriverLibraryMissing", "TQTAVRN2.DLL", "--printer P",
                     "tqsetup: cannot copy the package: <bin> has no TQTAVRN2.DLL (the driver library); nothing was "
                     "installed"},
        RefusedSetup{"ColourLibraryMissing", "TQCMMN2.dll", "--printer P",
                     "tqsetup: cannot copy the package: <bin> has no TQCMMN2.dll (the colour library); nothing was "
                     "installed"},
        RefusedSetup{"InstallerMissing", "devset.dll", "--printer P",
                     "tqsetup: cannot copy the package: <bin> has no devset.dll (the installer library); nothing "
                     "was installed"},
        RefusedSetup{"PortNotThere", nullptr, "--printer P --port LPT9:",
                     "tqsetup: cannot create the printer: the machine has no port LPT9: (its ports: LPT1:, "
                     "LPT2:, LPT3:, COM1:, COM2:, COM3:, COM4:, FILE:); nothing was installed; the machine is as it "
                     "was"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SetupProgramTest, RefusesAnOptionWithoutItsValue)
{
    std::string out, err;
    // A value-taking option with nothing after it exits with status 2, apart from the refusal
    // status 1.
    EXPECT_EQ(Run("--port", out, err), 2);
}

} // namespace
