// A fresh emulated machine for each test: its own root, removed at the end,
// with faults cleared and the default version.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "windows.h"
#include "winemu.h"

class KernelMachine : public MachineTest {
protected:
    void SetUp() override;

    // Host path of a Windows path (through EmuMapPathA).
    std::string Host(const char *winPath);
    static std::string ReadHost(const std::string &host);
    static void WriteHost(const std::string &host, const std::string &data);
    static bool Exists(const std::string &host);
    // Permission bits of a host file or folder.
    static unsigned Mode(const std::string &host);
};
