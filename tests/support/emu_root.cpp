#include "emu_root.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "winemu.h"

namespace fs = std::filesystem;

namespace {

void RemoveRoot(const std::string &root)
{
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

} // namespace

std::string NewEmuRoot()
{
    std::string tmpl = (fs::temp_directory_path() / "tavren-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        return std::string();
    std::string root(buf.data());
    if (!EmuSetRoot(root.c_str())) {
        RemoveRoot(root);
        return std::string();
    }
    return root;
}

void MachineTest::SetUp()
{
    m_root = NewEmuRoot();
    ASSERT_FALSE(m_root.empty()) << "cannot set up an emulated machine under " << fs::temp_directory_path();
    EmuClearFaults();
}

void MachineTest::TearDown()
{
    EmuClearFaults();
    RemoveRoot(m_root);
}
