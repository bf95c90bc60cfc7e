// The examples of the README's "Using the tools", pasted line by line into
// a shell as they stand, on a machine set up as `make demo` sets it up (the
// package installed with the printer QR-T5072 on LPT1:, and C:\FORMS for
// the overlay examples). The README's exports point the tools at the demo
// machine and the build's programs; here the same two variables name this
// test's machine and the built programs.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools_fixture.h"

namespace {

struct Block {
    std::vector<std::string> exports;  // the variables the export lines set
    std::vector<std::string> commands; // the other lines
};

Block ReadmeBlock()
{
    std::ifstream f(std::string(TAVREN_SOURCE_DIR) + "/README.md");
    std::string line;
    bool section = false, block = false;
    int blocks = 0;
    Block b;
    while (std::getline(f, line)) {
        if (line.rfind("## ", 0) == 0)
            section = line == "## Using the tools";
        else if (section && line.rfind("```", 0) == 0)
            block = !block && blocks++ == 0; // the section's first block
        else if (section && block && line.rfind("export ", 0) == 0)
            b.exports.push_back(line.substr(7, line.find('=') - 7));
        else if (section && block && !line.empty())
            b.commands.push_back(line);
    }
    return b;
}

class ReadmeTest : public ToolsTest {};

TEST_F(ReadmeTest, EveryExampleWorksAsPasted)
{
    Block b = ReadmeBlock();
    EXPECT_EQ(b.exports, (std::vector<std::string>{"WINEMU_ROOT", "BIN"}));
    ASSERT_GE(b.commands.size(), 2u);
    EXPECT_EQ(b.commands.front().rfind("$BIN/tqsetup ", 0), 0u);
    std::filesystem::create_directories(machine.HostPath("C:\\FORMS"));
    for (const std::string &line : b.commands) {
        SCOPED_TRACE(line);
        std::string cmd = "cd " + Quote(machine.Root()) + " && WINEMU_ROOT=" + Quote(machine.Root()) +
                          " BIN=" + Quote(TestMachine::BinDir()) + " sh -c " + Quote(line) + " 2>&1";
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out.append(buf, n);
        int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        // The stream's line draws its pictures into a folder of the build
        // and says in a few lines what it found.
        if (line.rfind("$BIN/vezadump ", 0) == 0) {
            EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 12) << out;
            EXPECT_TRUE(std::filesystem::exists(machine.Root() + "/build/pages/page-001.png"));
        }
    }
}

} // namespace
