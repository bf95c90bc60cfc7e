// A fresh emulated machine's root for each test, under the host's temporary
// directory and removed at the end; and a plain host directory of the test's
// own for files that live outside the machine.
#pragma once

#include <string>

#include <gtest/gtest.h>

// Makes a new directory under the host's temporary directory and makes it
// the emulated machine's root. Returns its host path, empty on failure.
std::string NewEmuRoot();
// Removes a host directory with everything in it; an empty path is left alone.
void RemoveHostDir(const std::string &dir);

// A test fixture on a fresh emulated machine with no platform faults armed;
// faults are cleared and the root m_root removed after the test.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string m_root;
};

// A new directory under the host's temporary directory, its name beginning
// with prefix, removed with the object with everything in it.
class HostTempDir {
public:
    explicit HostTempDir(const std::string &prefix);
    ~HostTempDir();
    HostTempDir(const HostTempDir &) = delete;
    HostTempDir &operator=(const HostTempDir &) = delete;

    // Host path of a file in the directory; empty when the directory could
    // not be made.
    std::string File(const std::string &name) const { return m_path.empty() ? m_path : m_path + "/" + name; }

private:
    std::string m_path;
};
