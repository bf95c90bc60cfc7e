// The pagesend program on the emulated machine, driven from its command
// line as a person drives it.
#include <cstdio>
#include <sys/wait.h>

#include "pagesend_fixture.h"

namespace {

class FrontEndTest : public PagesendTest {
protected:
    // Runs the built program on this test's machine; returns its exit status.
    int Run(const std::string &args, std::string *out)
    {
        std::string cmd = "WINEMU_ROOT='" + machine.Root() + "' '" + TestMachine::BinDir() +
                          "/pagesend' --program '" + kProgramDir + "pagesend.exe' " + args + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out->append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FrontEndTest, StepsDriveTheDialog)
{
    AddQueue("Other", "Other Printer Driver");
    AddQueue("QR-T5072");
    WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=0\n[File]\nMP_Letter=mp_letter.prn\n");
    std::vector<BYTE> data = Pattern(40000);
    WriteProgramFile("mp_letter.prn", data);

    std::string out;
    EXPECT_EQ(Run("--select Other --select QR-T5072 --media 2 --letter --show --print --exit", &out), 0) << out;
    EXPECT_EQ(PortBytes("QR-T5072"), data);
    EXPECT_NE(out.find("* QR-T5072"), std::string::npos) << out;
    EXPECT_NE(out.find("port: QR-T5072:"), std::string::npos) << out;
    EXPECT_NE(out.find("(x) MPT Plain Paper"), std::string::npos) << out;
    EXPECT_EQ(out.find("message box"), std::string::npos) << out;
    EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
              2u);

    // A message box is printed and makes the status 1; Esc leaves.
    out.clear();
    EXPECT_EQ(Run("--lang de --media 3 --a4 --print --esc", &out), 1) << out;
    EXPECT_NE(out.find("message box [Error]: Die Datei kann nicht gefunden werden.: "), std::string::npos) << out;
    EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", -5, (std::string(kProgramDir) + "pagesend.ini").c_str()),
              3u);

    out.clear();
    EXPECT_EQ(Run("--media 9", &out), 2);
    EXPECT_NE(out.find("pagesend: --media \"9\": must be a whole number from 0 to 7"), std::string::npos) << out;
}

// A step that cannot be played stops the input and fails the program, as
// a message box does; nothing is sent.
TEST_F(FrontEndTest, AStepThatCannotBePlayedFails)
{
    AddQueue("QR-T5072");
    WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\n[File]\nLetter=plain.prn\nMP_Envelope=plain.prn\n");
    WriteProgramFile("plain.prn", Pattern(100));
    const struct {
        const char *args;
        const char *why;
    } cases[] = {
        {"--select Nobody --print", "pagesend: the printer list holds no \"Nobody\""},
        {"--media 6 --letter --print", "pagesend: --letter: \"Letter\" is disabled"},
        {"--file plain.prn --print", "pagesend: the dialog shows no file-name field"},
        {"--exit --print", "pagesend: the dialog closed before --print"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(Run(c.args, &out), 1) << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        bool delivered = true;
        PortBytes("QR-T5072", &delivered);
        EXPECT_FALSE(delivered);
    }
}

} // namespace
