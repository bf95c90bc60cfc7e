// A fresh emulated machine for each test, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>
#include <winemu.h>

class EmuMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavren-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        ASSERT_TRUE(EmuSetRoot(m_root.c_str()));
        EmuClearFaults();
    }

    void TearDown() override
    {
        EmuClearFaults();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // Writes bytes to a Windows path of the machine.
    void WriteWinFile(const char *pszWinPath, const std::string &bytes)
    {
        char szHost[1024];
        ASSERT_TRUE(EmuMapPathA(pszWinPath, szHost, sizeof(szHost)));
        std::filesystem::create_directories(std::filesystem::path(szHost).parent_path());
        std::ofstream out(szHost, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        ASSERT_TRUE(out.good());
    }

    std::string m_root;
};
