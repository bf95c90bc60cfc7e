// Names with characters above 0x7F on the command lines of tqsetup, tqprint
// and pagesend: the terminal's UTF-8 is taken into code page 1252, the
// same way by all three, and what has no place there is refused.
#include <filesystem>
#include <fstream>

#include "engine_print.h"
#include "tools_fixture.h"
#include "winspool.h"

namespace {

const char kCafe[] = "Caf\xC3\xA9";             // "Café" as a terminal sends it
const char kCafeAnsi[] = "Caf\xE9";             // and in code page 1252
const char kTokyo[] = "\xE6\x9D\xB1\xE4\xBA\xAC"; // two characters outside code page 1252
const char kProgram[] = "C:\\Program Files\\Quorvalen\\pagesend\\pagesend.exe";

std::vector<std::string> QueueNames()
{
    std::vector<std::string> names;
    DWORD cb = 0, n = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &cb, &n);
    std::vector<BYTE> buf(cb ? cb : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), cb, &cb, &n))
        return names;
    const PRINTER_INFO_5A *pi = reinterpret_cast<const PRINTER_INFO_5A *>(buf.data());
    for (DWORD i = 0; i < n; i++)
        names.push_back(pi[i].pPrinterName);
    return names;
}

class CodePageTest : public ToolsTest {
protected:
    std::vector<BYTE> Lpt2Bytes() const { return TestMachine::ReadHostFile(machine.Root() + "/ports/LPT2.prn"); }
};

TEST_F(CodePageTest, CafeNamesTheQueueTheDocumentAndTheChoice)
{
    std::string out;
    ASSERT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", kCafe, "--port", "LPT2:"}, &out), 0) << out;
    EXPECT_NE(out.find(std::string("installed printer \"") + kCafe + "\" on LPT2:"), std::string::npos) << out;
    EXPECT_EQ(QueueNames(), (std::vector<std::string>{"QR-T5072", kCafeAnsi}));

    std::string doc = std::string(kCafe) + " cr\xC3\xA8me";
    ASSERT_EQ(Run("tqprint", {"print", "--printer", kCafe, "--doc", doc}, &out), 0) << out;
    EXPECT_NE(out.find(std::string("Printer:        ") + kCafe + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Document:       \"" + doc + "\""), std::string::npos) << out;
    veza::Stream stream = ParseOrFail(Lpt2Bytes());
    ASSERT_EQ(stream.jobs.size(), 1u);
    EXPECT_EQ(stream.jobs[0].name, "Caf\xE9 cr\xE8me");

    // pagesend: the queue chosen by its name, a file name typed.
    std::string dir = machine.HostPath("C:\\Program Files\\Quorvalen\\pagesend");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/pagesend.ini") << "[Default]\nPrinter=Quorvalen QR-T5072\n[File]\nAutoSelect=0\n";
    std::ofstream(dir + "/" + kCafe + ".prn") << "bytes of the caf\xC3\xA9 file";
    ASSERT_EQ(Run("pagesend", {"--program", kProgram, "--select", kCafe, "--file", std::string(kCafe) + ".prn",
                               "--print", "--exit"},
                  &out),
              0)
        << out;
    std::vector<BYTE> sent = Lpt2Bytes();
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "bytes of the caf\xC3\xA9 file");
}

struct RefusedCase {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    const char *why;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedTextTest : public ToolsTest, public ::testing::WithParamInterface<RefusedCase> {};

// Text that code page 1252 cannot hold, or that is not UTF-8, is refused
// with the reason, and nothing is made of it.
TEST_P(RefusedTextTest, SaysWhyAndDoesNothing)
{
    const RefusedCase &c = GetParam();
    std::vector<std::string> args = c.args;
    if (std::string(c.program) == "tqsetup")
        args.insert(args.begin(), {"--bin", TestMachine::BinDir()});
    if (std::string(c.program) == "pagesend")
        args.insert(args.begin(), {"--program", kProgram});
    std::string out;
    EXPECT_EQ(Run(c.program, args, &out), 2) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"QR-T5072"});
    EXPECT_TRUE(PortBytes().empty());
}

const std::string kTokyoDoc = std::string(kTokyo) + ".prn";
const char kNotIn1252[] = "the character U+6771 has no place in code page 1252";
const char kNotUtf8[] = "the text is not UTF-8";

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedTextTest,
    ::testing::Values(RefusedCase{"SetupPrinter", "tqsetup", {"--printer", kTokyo}, kNotIn1252},
                      RefusedCase{"SetupLatin1", "tqsetup", {"--printer", kCafeAnsi}, kNotUtf8},
                      RefusedCase{"PrintPrinter", "tqprint", {"print", "--printer", kTokyo}, kNotIn1252},
                      RefusedCase{"PrintDocument", "tqprint", {"print", "--doc", kTokyo}, kNotIn1252},
                      RefusedCase{"PrintTestPage", "tqprint", {"print", "--test-page", kTokyoDoc}, kNotIn1252},
                      RefusedCase{"DescribeLatin1", "tqprint", {"describe", "--printer", kCafeAnsi}, kNotUtf8},
                      RefusedCase{"PagesendSelect", "pagesend", {"--select", kTokyo, "--print"}, kNotIn1252},
                      RefusedCase{"PagesendFile", "pagesend", {"--file", kTokyoDoc, "--print"}, kNotIn1252}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

} // namespace
