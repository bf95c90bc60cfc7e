// A fresh emulated machine's root for each test, under the host's temporary
// directory and removed at the end.
#pragma once

#include <string>

#include <gtest/gtest.h>

// Makes a new directory under the host's temporary directory and makes it
// the emulated machine's root. Returns its host path, empty on failure.
std::string NewEmuRoot();

// A test fixture on a fresh emulated machine with no platform faults armed;
// faults are cleared and the root m_root removed after the test.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string m_root;
};
