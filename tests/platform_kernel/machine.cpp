/*
 * Test fixture helpers. SetUp runs the base machine setup and then fixes the emulated version. The
 * file helpers map Windows paths to host paths through EmuMapPathA and then use ordinary host file
 * calls to read, write and inspect the files.
 */
#include "machine.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

void KernelMachine::SetUp()
{
    MachineTest::SetUp();
    EmuSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
}

std::string KernelMachine::Host(const char *winPath)
{
    char buf[4096];
    // A failed mapping is recorded as a test failure naming the path, but the test keeps running.
    EXPECT_TRUE(EmuMapPathA(winPath, buf, sizeof buf)) << winPath;
    return buf;
}

std::string KernelMachine::ReadHost(const std::string &host)
{
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void KernelMachine::WriteHost(const std::string &host, const std::string &data)
{
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << data;
}

bool KernelMachine::Exists(const std::string &host)
{
    struct stat st;
    // lstat counts a dangling symbolic link as existing.
    return lstat(host.c_str(), &st) == 0;
}

unsigned KernelMachine::Mode(const std::string &host)
{
    struct stat st;
    // stat follows links; 0 means either missing or no permission bits.
    return stat(host.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 0u;
}
