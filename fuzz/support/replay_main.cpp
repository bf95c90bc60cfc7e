// Replays the inputs kept for a fuzz target through its
// LLVMFuzzerTestOneInput, without libFuzzer: every file of each folder in
// FUZZ_INPUT_DIRS ("|" between folders), in name order. An input passes when
// the target returns and the sanitizers report nothing; the name of each
// input goes to stderr before it runs, so that a report names its input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::string> InputDirs()
{
    std::vector<std::string> dirs;
    std::string list = FUZZ_INPUT_DIRS;
    size_t at = 0;
    while (at < list.size()) {
        size_t bar = list.find('|', at);
        if (bar == std::string::npos)
            bar = list.size();
        if (bar > at)
            dirs.push_back(list.substr(at, bar - at));
        at = bar + 1;
    }
    return dirs;
}

class KeptInputs : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptInputs, RunClean)
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(GetParam()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << GetParam() << " holds no input";
    for (const std::filesystem::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << file;
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), data.size());
        // Each input in a block of exactly its size, as libFuzzer hands it over.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
        std::copy(data.begin(), data.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), data.size()), 0) << file;
    }
}

std::string FolderName(const ::testing::TestParamInfo<std::string> &info)
{
    return std::filesystem::path(info.param).filename().string();
}

INSTANTIATE_TEST_SUITE_P(Replay, KeptInputs, ::testing::ValuesIn(InputDirs()), FolderName);

} // namespace
