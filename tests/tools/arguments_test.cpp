// What the programs say when they cannot do what they were asked: --help,
// arguments they cannot take, a machine that is not there, cannot be one or
// holds no printer, a printer, overlay or stream file that is not there or
// not what it should be. Each says
// in words what is wrong, naming the argument, and does nothing.
#include <filesystem>
#include <fstream>

#include "tools_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every program prints its usage on stdout for --help and exits 0.
class HelpTest : public BareToolsTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(HelpTest, PrintsTheUsageOnStdout)
{
    std::string out, err;
    EXPECT_EQ(Run(GetParam(), {"--help"}, &out, &err), 0) << out << err;
    EXPECT_EQ(out.rfind(std::string("usage: ") + GetParam(), 0), 0u) << out;
    EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpTest,
                         ::testing::Values("tqsetup", "tqprint", "vezadump", "icc-measure", "gen-icc", "gen-halftone",
                                           "gen-ini", "pagesend"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name;
                             for (const char *p = info.param; *p; p++)
                                 if (*p != '-')
                                     name += *p;
                             return name;
                         });

struct Refusal {
    const char *label;
    const char *program;
    std::vector<std::string> args;
    int status;
    std::string said; // the line on stderr that tells what is wrong
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.label; }

// An argument a program cannot take is named with what is wrong with it,
// on one line, followed by the pointer to --help; not the whole usage.
class ArgumentTest : public BareToolsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ArgumentTest, NamesTheArgument)
{
    const Refusal &c = GetParam();
    std::string out, err;
    EXPECT_EQ(Run(c.program, c.args, &out, &err), c.status) << err;
    EXPECT_EQ(err, c.said + "\n" + std::string(c.program) + " --help shows the usage\n");
    EXPECT_EQ(out, "");
}

const std::string kLongName(256, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentTest,
    ::testing::Values(
        Refusal{"Paper", "tqprint", {"print", "--paper", "a3"}, 2,
                "tqprint print: --paper \"a3\": must be letter, a4, legal or env10"},
        Refusal{"Dpi", "tqprint", {"describe", "--dpi", "300"}, 2, "tqprint describe: --dpi \"300\": must be 600 or 1200"},
        Refusal{"Pages", "tqprint", {"print", "--pages", "0"}, 2,
                "tqprint print: --pages \"0\": must be a whole number from 1 to 9999"},
        Refusal{"Nup", "tqprint", {"print", "--nup", "3"}, 2, "tqprint print: --nup \"3\": must be 1, 2, 4, 9 or 16"},
        Refusal{"NupToDescribe", "tqprint", {"describe", "--nup", "12"}, 2,
                "tqprint describe: --nup \"12\": must be 1, 2, 4, 9 or 16"},
        Refusal{"Render", "tqprint", {"print", "--render", "host4"}, 2,
                "tqprint print: --render \"host4\": must be printer, host2 or host1"},
        Refusal{"Unknown", "tqprint", {"print", "--colour"}, 2, "tqprint print: unknown argument \"--colour\""},
        Refusal{"OtherCommand", "tqprint", {"describe", "--pages", "2"}, 2,
                "tqprint describe: --pages is not an option of describe"},
        Refusal{"NoValue", "tqprint", {"print", "--sample"}, 2, "tqprint print: --sample needs a value"},
        Refusal{"Command", "tqprint", {"show"}, 2, "tqprint: unknown command \"show\" (describe or print)"},
        Refusal{"TwoOverlays", "tqprint", {"print", "--overlay", "C:\\A.OVL", "--overlay-record", "C:\\B.OVL"}, 2,
                "tqprint print: --overlay-record: one overlay a job (--overlay-record or --overlay)"},
        Refusal{"Media", "pagesend", {"--media", "8"}, 2, "pagesend: --media \"8\": must be a whole number from 0 to 7"},
        Refusal{"Language", "pagesend", {"--lang", "es"}, 2, "pagesend: --lang \"es\": must be en, de or fr"},
        Refusal{"PagesendUnknown", "pagesend", {"--printer", "QR-T5072"}, 2, "pagesend: unknown argument \"--printer\""},
        Refusal{"SetupUnknown", "tqsetup", {"--name", "QR-T5072"}, 2, "tqsetup: unknown argument \"--name\""},
        Refusal{"SetupNoValue", "tqsetup", {"--port"}, 2, "tqsetup: --port needs a value"},
        Refusal{"SetupLongName", "tqsetup", {"--printer", kLongName}, 2,
                "tqsetup: --printer: a name of 1 to 255 characters (this one has 256)"},
        Refusal{"SetupComma", "tqsetup", {"--printer", "Office,2"}, 2,
                "tqsetup: --printer \"Office,2\": a printer name cannot hold a comma, an exclamation mark or a "
                "backslash"},
        Refusal{"SetupBackslash", "tqsetup", {"--printer", "Office\\2"}, 2,
                "tqsetup: --printer \"Office\\2\": a printer name cannot hold a comma, an exclamation mark or a "
                "backslash"},
        Refusal{"SetupNoBin", "tqsetup", {"--bin", "no-such-bin"}, 2, "tqsetup: --bin \"no-such-bin\": no such folder"},
        Refusal{"DumpTwoFiles", "vezadump", {"a.prn", "b.prn"}, 2,
                "vezadump: one stream file at a time (\"a.prn\" and \"b.prn\")"},
        Refusal{"DumpUnknown", "vezadump", {"--pgn", "x", "a.prn"}, 2, "vezadump: unknown argument \"--pgn\""},
        Refusal{"MeasureTwoFolders", "icc-measure", {"a", "b"}, 2,
                "icc-measure: one folder only (\"b\" is one too many)"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

// A printer name the registry cannot hold as a key is refused before
// anything is made: no file copied, no queue.
TEST_F(BareToolsTest, SetupRefusesANameTheRegistryCannotHoldBeforeMakingAnything)
{
    std::string out;
    EXPECT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", kLongName, "--port", "LPT1:"}, &out), 2)
        << out;
    EXPECT_FALSE(fs::exists(machine.HostPath("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\Tqtavrn2.dll")));
    EXPECT_FALSE(fs::exists(machine.Root() + "/spooler/printers.txt"));

    // The longest name it takes makes a whole queue.
    std::string longest(255, 'n');
    EXPECT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", longest, "--port", "LPT1:"}, &out), 0)
        << out;
    EXPECT_EQ(Run("tqprint", {"print", "--printer", longest}, &out), 0) << out;
}

// The N-up counts tqprint takes are those the driver lays out, and its
// usage says so.
TEST_F(BareToolsTest, UsageListsThePagesPerSheetTheDriverTakes)
{
    std::string out;
    EXPECT_EQ(Run("tqprint", {"--help"}, &out), 0);
    EXPECT_NE(out.find("[--nup 1|2|4|9|16]"), std::string::npos) << out;
}

// A machine folder that cannot be one is named with the reason, and
// nothing is made.
TEST_F(BareToolsTest, SetupSaysWhyItCannotOpenTheMachine)
{
    const std::string file = machine.Root() + "/a-file";
    std::ofstream(file) << "not a machine";
    for (const std::string &folder : {file, file + "/machine"}) {
        SCOPED_TRACE(folder);
        std::string out, err;
        EXPECT_EQ(RunWith("WINEMU_ROOT=" + Quote(folder), "tqsetup", {"--bin", TestMachine::BinDir()}, &out, &err),
                  1);
        EXPECT_EQ(err, "tqsetup: cannot open the machine at " + folder + " (WINEMU_ROOT=" + folder + "): " + file +
                           " is a file, not a folder\n");
        EXPECT_EQ(out, "");
    }
}

// icc-measure names a profile it cannot use with the reason, before it
// prints any table.
struct MeasureCase {
    const char *label;
    const char *replaced; // a profile of the folder replaced by `with`; nullptr: no folder
    const char *with;     // text, or the name of another profile of the folder
    std::string said;     // the start of the message; <dir> is the folder
};

void PrintTo(const MeasureCase &c, std::ostream *os) { *os << c.label; }

class MeasureTest : public BareToolsTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(MeasureTest, NamesTheProfileAndTheReason)
{
    const MeasureCase &c = GetParam();
    const std::string dir = machine.Root() + "/profiles";
    if (c.replaced != nullptr) {
        fs::create_directories(dir);
        for (const char *name : {"TQI11B01.cmm", "TQOCMYKP.cmm", "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMY1.cmm"})
            fs::copy_file(TestMachine::BinDir() + "/" + name, dir + "/" + name);
        std::string with = TestMachine::BinDir() + "/" + c.with;
        if (fs::exists(with))
            fs::copy_file(with, dir + "/" + c.replaced, fs::copy_options::overwrite_existing);
        else
            std::ofstream(dir + "/" + c.replaced) << c.with;
    }
    std::string said = c.said;
    for (size_t at; (at = said.find("<dir>")) != std::string::npos;)
        said.replace(at, 5, dir);
    std::string out, err;
    EXPECT_EQ(Run("icc-measure", {dir}, &out, &err), 1) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("icc-measure: " + said, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureTest,
    ::testing::Values(
        MeasureCase{"NoFolder", nullptr, nullptr,
                    "cannot use <dir>/TQOCMYKP.cmm: cannot read <dir>/TQI11B01.cmm: No such file or directory\n"},
        MeasureCase{"NotAProfile", "TQOCMYKT.cmm", "no profile",
                    "cannot use <dir>/TQOCMYKT.cmm: <dir>/TQOCMYKT.cmm is no ICC profile Little CMS can read"},
        MeasureCase{"InputProfileAsOutput", "TQOCMYKC.cmm", "TQI11B01.cmm",
                    "cannot use <dir>/TQOCMYKC.cmm: <dir>/TQOCMYKC.cmm is not a CMYK output profile\n"}),
    [](const ::testing::TestParamInfo<MeasureCase> &info) { return std::string(info.param.label); });

// vezadump reads any file it is given, or tells why it cannot (exit 2).
TEST_F(BareToolsTest, StreamFilesThatCannotBeReadAreNamed)
{
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {machine.Root(), "Is a directory"},
        {machine.Root() + "/no-such.prn", "No such file or directory"},
    };
    for (const auto &c : cases) {
        std::string out, err;
        EXPECT_EQ(Run("vezadump", {c.path}, &out, &err), 2) << err;
        EXPECT_EQ(err, "vezadump: cannot read '" + c.path + "': " + c.why + "\n");
    }
}

// With WINEMU_ROOT not set, or set to a folder that is not there, a program
// says which machine it looked for and makes none; on a machine without a
// printer it says that the machine holds none. Both name WINEMU_ROOT.
struct MachineCase {
    const char *label;
    std::string env;       // as RunWith takes it; <root> is the test's folder
    std::string machine;   // the folder named; <root> as above
    bool exists;           // the folder is there (empty)
};

void PrintTo(const MachineCase &c, std::ostream *os) { *os << c.label; }

class MachineChoiceTest : public BareToolsTest, public ::testing::WithParamInterface<MachineCase> {
protected:
    std::string Fill(std::string s)
    {
        for (size_t at; (at = s.find("<root>")) != std::string::npos;)
            s.replace(at, 6, machine.Root());
        return s;
    }
};

TEST_P(MachineChoiceTest, NamesTheMachineAndWinemuRoot)
{
    const MachineCase &c = GetParam();
    std::string folder = Fill(c.machine), env = Fill(c.env);
    std::string origin =
        c.env == "-u WINEMU_ROOT" ? "WINEMU_ROOT is not set, so the machine is ./winemu" : env.substr(0, env.find(' '));
    if (c.exists)
        fs::create_directories(folder);
    const std::string advice = "; set WINEMU_ROOT to the folder tqsetup installed the package into\n";
    const std::string told = c.exists ? "the machine at " + folder + " (" + origin + ") holds no printer" + advice
                                      : "there is no machine at " + folder + " (" + origin + ")" + advice;
    for (const char *program : {"tqprint", "pagesend"}) {
        SCOPED_TRACE(program);
        std::vector<std::string> args =
            std::string(program) == "tqprint" ? std::vector<std::string>{"print"} : std::vector<std::string>{};
        std::string out, err;
        EXPECT_EQ(RunWith(env, program, args, &out, &err), 1) << out << err;
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), std::string(program) + ": " + told);
        if (!c.exists) {
            EXPECT_FALSE(fs::exists(folder));
        }
    }
    // The setup program makes the machine, and says which one it made.
    std::string out;
    EXPECT_EQ(RunWith(env, "tqsetup", {"--bin", TestMachine::BinDir()}, &out, nullptr), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "machine: " + folder + " (" + origin + ")\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MachineChoiceTest,
    ::testing::Values(MachineCase{"NotSet", "-u WINEMU_ROOT", "<root>/winemu", false},
                      MachineCase{"Mistyped", "WINEMU_ROOT=<root>/machnie", "<root>/machnie", false},
                      MachineCase{"Empty", "WINEMU_ROOT=<root>/empty", "<root>/empty", true}),
    [](const ::testing::TestParamInfo<MachineCase> &info) { return std::string(info.param.label); });

// A printer, an overlay file or an overlay folder that is not there is
// named, and no job starts.
struct MissingCase {
    const char *label;
    std::vector<std::string> args;
    std::string said;
};

void PrintTo(const MissingCase &c, std::ostream *os) { *os << c.label; }

class MissingTest : public ToolsTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingTest, SaysWhatIsNotThere)
{
    const MissingCase &c = GetParam();
    fs::create_directories(machine.HostPath("C:\\FORMS"));
    std::ofstream(machine.HostPath("C:\\FORMS\\NOTE.TXT")) << "a note, not an overlay\n";
    std::string said = c.said;
    for (size_t at; (at = said.find("<root>")) != std::string::npos;)
        said.replace(at, 6, machine.Root());
    std::string out, err;
    EXPECT_EQ(Run("tqprint", c.args, &out, &err), 1) << out << err;
    EXPECT_EQ(err, "tqprint: " + said + "\n");
    EXPECT_TRUE(PortBytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingTest,
    ::testing::Values(
        MissingCase{"Printer", {"print", "--printer", "QR-T5027"},
                    "the machine at <root> holds no printer \"QR-T5027\"; its printers: \"QR-T5072\""},
        MissingCase{"PrinterToDescribe", {"describe", "--printer", "Office"},
                    "the machine at <root> holds no printer \"Office\"; its printers: \"QR-T5072\""},
        MissingCase{"OverlayFile", {"print", "--overlay", "C:\\FORMS\\NONE.OVL"},
                    "the overlay file C:\\FORMS\\NONE.OVL does not exist (<root>/c/FORMS/NONE.OVL)"},
        MissingCase{"NotAnOverlay", {"print", "--overlay", "C:\\FORMS\\NOTE.TXT"},
                    "the file C:\\FORMS\\NOTE.TXT is not an overlay: it does not begin as an overlay file does "
                    "(<root>/c/FORMS/NOTE.TXT); --overlay-record records one"},
        MissingCase{"OverlayFolder", {"print", "--overlay-record", "C:\\NOPE\\FORM.OVL"},
                    "the folder C:\\NOPE of the overlay file C:\\NOPE\\FORM.OVL does not exist (<root>/c/NOPE)"}),
    [](const ::testing::TestParamInfo<MissingCase> &info) { return std::string(info.param.label); });

} // namespace
