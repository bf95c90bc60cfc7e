// The setup program tqsetup, run on the test's machine: it copies what the
// bin folder has, reports what it lacks and installs through the library.
#include "installer_fixture.h"

#include <sys/wait.h>

namespace {

class SetupProgramTest : public InstallerTest {
public:
    std::filesystem::path bin;

    void SetUp() override
    {
        InstallerTest::SetUp();
        bin = root / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(std::filesystem::path(TAVREN_BIN_DIR) / "devset.dll", bin / "devset.dll");
        // Stand-ins for the package files; the colour library is missing.
        for (const char *name : {"TQTAVRN2.DLL", "tqset01.ini", "TQ11PCT.bin", "TQ12PC.bin", "TQI11B01.cmm",
                                 "TQOCMY1.cmm", "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMYKP.cmm"}) {
            std::ofstream(bin / name, std::ios::binary) << "contents of " << name;
        }
        std::string header(128, '\0');
        header.replace(12, 4, "mntr");
        header.replace(36, 4, "acsp");
        std::ofstream(bin / "tqsrgb.icm", std::ios::binary) << header;
    }

    int Run(const std::string &args, std::string &out, std::string &err)
    {
        std::filesystem::path o = root / "out.txt", e = root / "err.txt";
        std::string cmd = "WINEMU_ROOT='" + root.string() + "' '" TAVREN_BIN_DIR "/tqsetup' --bin '" + bin.string() +
                          "' " + args + " >'" + o.string() + "' 2>'" + e.string() + "'";
        int rc = std::system(cmd.c_str());
        auto slurp = [](const std::filesystem::path &p) {
            std::ifstream f(p);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        out = slurp(o);
        err = slurp(e);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string MachineFile(const std::string &winPath)
    {
        char host[4096];
        EXPECT_TRUE(EmuMapPathA(winPath.c_str(), host, sizeof(host)));
        std::ifstream f(host, std::ios::binary);
        return f ? std::string(std::istreambuf_iterator<char>(f), {}) : "(missing)";
    }
};

TEST_F(SetupProgramTest, CopiesThePackageAndInstallsThePrinter)
{
    std::string out, err;
    ASSERT_EQ(Run("--printer Office --port LPT2:", out, err), 0) << out << err;
    EXPECT_NE(err.find("TQCMMN2.dll not found"), std::string::npos) << err;
    EXPECT_NE(out.find("installed printer \"Office\" on LPT2:"), std::string::npos) << out;

    std::string dir = DriverDirectory();
    EXPECT_EQ(MachineFile(dir + "\\Tqtavrn2.dll"), "contents of TQTAVRN2.DLL");
    EXPECT_EQ(MachineFile(dir + "\\Tqset01.ini"), "contents of tqset01.ini");
    EXPECT_EQ(MachineFile(dir + "\\3\\TQTAVRN2.DLL"), "contents of TQTAVRN2.DLL"); // the driver's folder
    EXPECT_EQ(MachineFile(SystemDirectory() + "\\spool\\drivers\\color\\tqsrgb.icm").size(), 128u);
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"Office"});
    EXPECT_EQ(DeviceLine(), "Office,,LPT2:");

    // Once more: the name is taken, the copy name is reported.
    ASSERT_EQ(Run("--printer Office --port LPT2:", out, err), 0) << out << err;
    EXPECT_NE(out.find("installed printer \"Office (Copy 2)\""), std::string::npos) << out;
}

TEST_F(SetupProgramTest, ShowsTheInstallersErrors)
{
    std::string out, err;
    EXPECT_EQ(Run("--port NOPORT:", out, err), 1);
    EXPECT_NE(err.find("message box \"Error\": Error: 500, 1796"), std::string::npos) << err;
    EXPECT_EQ(Run("--port", out, err), 2);
}

} // namespace
