// A fresh emulated machine's root for each test, under the host's temporary
// directory and removed at the end; a plain host directory of the test's
// own for files that live outside the machine; and a run in a child process
// that is stopped when it waits too long.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Makes a new directory under the host's temporary directory and makes it
// the emulated machine's root. Returns its host path, empty on failure.
std::string NewEmuRoot();
// Removes a host directory with everything in it; an empty path is left alone.
void RemoveHostDir(const std::string &dir);

// Everything under a host directory, by path relative to it: each file with
// its contents, each folder as "path/" with none, anything else (a pipe) as
// no regular file. Entries whose first component is one of `skip` are left
// out. For checking that a program left a machine as it found it.
std::map<std::string, std::string> HostTree(const std::string &dir, const std::vector<std::string> &skip = {});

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

// Runs fn in a child process and returns what it returns (0-255), or
// kStoppedInChild when the child had not ended after the given seconds (it
// is stopped then) or died. Something that would wait for ever, such as a
// pipe opened as a file, fails a test in seconds this way instead of
// holding up the suite. Test failures inside fn stay in the child: fn tells
// by its result.
const int kStoppedInChild = -1;
int RunInChild(const std::function<int()> &fn, unsigned seconds = 20);
