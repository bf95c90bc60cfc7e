// The examples of the README's "Using the tools", run line by line as they
// stand, on a fresh machine set up as `make demo` sets it up (the README's
// own first line installs the package; C:\FORMS is made for the overlay
// examples). A line with optional parts runs once without them and once
// with all of them, each choice "a|b" taken as its first ("[... ...]" is
// left out).
#include <filesystem>
#include <fstream>

#include "tools_fixture.h"

namespace {

struct Example {
    std::string line;
    std::vector<std::string> words;                // the words always given
    std::vector<std::vector<std::string>> groups;  // the words of each [...]
    std::vector<size_t> groupAt;                   // the number of words before each group
};

// The shell words of an example line ('single quotes' kept together,
// "# comment" dropped), with its [...] groups apart.
Example Parse(const std::string &line)
{
    Example ex;
    ex.line = line;
    std::vector<std::string> *group = nullptr;
    std::string word;
    bool quoted = false, inWord = false;
    auto end = [&]() {
        if (!inWord)
            return;
        bool closes = group != nullptr && !word.empty() && word.back() == ']';
        if (closes)
            word.pop_back();
        (group ? *group : ex.words).push_back(word);
        if (closes)
            group = nullptr;
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
        } else if (c == '\'') {
            quoted = inWord = true;
        } else if (c == ' ') {
            end();
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '[' && !inWord) {
            ex.groups.emplace_back();
            ex.groupAt.push_back(ex.words.size());
            group = &ex.groups.back();
        } else {
            word += c;
            inWord = true;
        }
    }
    end();
    return ex;
}

std::vector<Example> ReadmeExamples()
{
    std::ifstream f(std::string(TAVREN_SOURCE_DIR) + "/README.md");
    std::string line;
    bool section = false, block = false;
    std::vector<Example> examples;
    while (std::getline(f, line)) {
        if (line.rfind("## ", 0) == 0)
            section = line == "## Using the tools";
        else if (section && line.rfind("```", 0) == 0)
            block = !block;
        else if (section && block && line.rfind("$BIN/", 0) == 0)
            examples.push_back(Parse(line));
    }
    return examples;
}

class ReadmeTest : public ToolsTest {
protected:
    void SetUp() override {} // the README's first line installs the package
};

TEST_F(ReadmeTest, EveryExampleWorks)
{
    std::vector<Example> examples = ReadmeExamples();
    ASSERT_GE(examples.size(), 2u);
    EXPECT_EQ(examples.front().words[0], "$BIN/tqsetup");
    std::filesystem::create_directories(machine.HostPath("C:\\FORMS"));
    for (const Example &ex : examples) {
        std::vector<std::vector<std::string>> variants;
        for (bool withGroups : {false, true}) {
            std::vector<std::string> args;
            for (size_t i = 0; i <= ex.words.size(); i++) {
                for (size_t g = 0; withGroups && g < ex.groups.size(); g++) {
                    bool elided = false;
                    for (const std::string &w : ex.groups[g])
                        elided = elided || w == "...";
                    for (size_t k = 0; ex.groupAt[g] == i && !elided && k < ex.groups[g].size(); k++)
                        args.push_back(ex.groups[g][k].substr(0, ex.groups[g][k].find('|')));
                }
                if (i < ex.words.size())
                    args.push_back(ex.words[i]);
            }
            for (std::string &a : args) {
                if (a == "$BIN")
                    a = TestMachine::BinDir();
                for (size_t at; (at = a.find("<root>")) != std::string::npos;)
                    a.replace(at, 6, machine.Root());
            }
            if (variants.empty() || variants.back() != args)
                variants.push_back(args);
        }
        for (std::vector<std::string> &args : variants) {
            std::string program = args[0].substr(5);
            args.erase(args.begin());
            std::string shown = program;
            for (const std::string &a : args)
                shown += " " + a;
            SCOPED_TRACE(shown);
            std::string out;
            EXPECT_EQ(Run(program, args, &out), 0) << out;
        }
    }
}

} // namespace
