// pagesend on a machine the setup program installed: its settings file and
// prepared print files are in place, so the README's example prints a real
// prepared file, and every media choice names a stream printed for it.
#include <set>

#include "engine_print.h"
#include "tools_fixture.h"

namespace {

const std::string kToolDir = "C:\\Program Files\\Quorvalen\\pagesend\\";

class PagesendTest : public ToolsTest {
protected:
    std::string Setting(const char *section, const char *key)
    {
        char sz[MAX_PATH];
        GetPrivateProfileStringA(section, key, "(none)", sz, sizeof(sz), (kToolDir + "pagesend.ini").c_str());
        return sz;
    }
};

TEST_F(PagesendTest, TheReadmeExamplePrintsThePreparedFile)
{
    std::string out;
    ASSERT_EQ(Run("pagesend", {"--select", "QR-T5072", "--media", "0", "--letter", "--print"}, &out), 0) << out;
    EXPECT_EQ(out, "");
    std::vector<BYTE> file = machine.ReadMachineFile(kToolDir + Setting("File", "Letter"));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(PortBytes(), file);
    veza::Stream stream = ParseOrFail(PortBytes());
    ASSERT_EQ(stream.jobs.size(), 1u);
    EXPECT_EQ(stream.jobs[0].name, Setting("File", "Letter"));
}

// The settings name the driver the installer registers, and for each media
// type and paper size a stream of one page printed with them: record 14 of
// the page carries paper code, media type and paper source (4 the
// multi-purpose tray, 7 the printer's choice).
TEST_F(PagesendTest, EveryMediaChoiceNamesAStreamPrintedForIt)
{
    EXPECT_EQ(Setting("Default", "Printer"), "Quorvalen QR-T5072");
    EXPECT_EQ(Setting("File", "AutoSelect"), "1");
    const struct {
        const char *key;
        int paper, media, source;
    } cases[] = {
        {"A4", 9, 1, 7},            {"Letter", 1, 1, 7},           {"OHP_A4", 9, 8, 7},
        {"OHP_Letter", 1, 8, 7},    {"MP_A4", 9, 1, 4},            {"MP_Letter", 1, 1, 4},
        {"MP_OHP_A4", 9, 8, 4},     {"MP_OHP_Letter", 1, 8, 4},    {"MP_Label_A4", 9, 13, 4},
        {"MP_Label_Letter", 1, 13, 4}, {"MP_Coated_A4", 9, 10, 4}, {"MP_Coated_Letter", 1, 10, 4},
        {"MP_Envelope", 20, 11, 4}, {"MP_Card_A4", 9, 14, 4},      {"MP_Card_Letter", 1, 14, 4},
    };
    std::set<std::string> files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        std::string name = Setting("File", c.key);
        EXPECT_LE(name.size(), 19u);
        files.insert(name);
        std::vector<veza::Page> pages = PagesOfOneJob(machine.ReadMachineFile(kToolDir + name));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].paper[0], c.paper);
        EXPECT_EQ(pages[0].paper[1], c.media);
        EXPECT_EQ(pages[0].paper[4], c.source);
        EXPECT_FALSE(DrawOrFail(pages[0]).ops.empty());
    }
    EXPECT_EQ(files.size(), std::size(cases));
}

} // namespace
