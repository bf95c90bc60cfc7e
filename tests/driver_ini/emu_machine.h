// A fresh emulated machine for each test, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>
#include <winemu.h>

#include "emu_root.h"

class EmuMachine : public MachineTest {
protected:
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
};
