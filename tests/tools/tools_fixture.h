// A fresh machine with the package installed by the built setup program,
// and the built programs run on it as a person runs them from a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "test_machine.h"

class ToolsTest : public ::testing::Test {
protected:
    TestMachine machine;

    void SetUp() override
    {
        std::string out;
        ASSERT_EQ(Run("tqsetup", {"--bin", TestMachine::BinDir(), "--printer", "QR-T5072", "--port", "LPT1:"}, &out),
                  0)
            << out;
    }

    // Runs a built program with these arguments on this test's machine, in
    // the machine's root folder (files a program writes by relative names
    // land there); its output and error output go to *out. Returns the exit
    // status, -1 when it did not exit (a crash).
    int Run(const std::string &program, const std::vector<std::string> &args, std::string *out)
    {
        return RunWith("WINEMU_ROOT=" + Quote(machine.Root()), program, args, out, nullptr);
    }

    // The same with the output and the error output apart.
    int Run(const std::string &program, const std::vector<std::string> &args, std::string *out, std::string *err)
    {
        return RunWith("WINEMU_ROOT=" + Quote(machine.Root()), program, args, out, err);
    }

    // Runs a built program in the machine's root folder with the
    // environment changed as `env` says (words of env(1): "-u WINEMU_ROOT",
    // "WINEMU_ROOT=/x"). The error output goes to *err, or with the output
    // to *out when err is null.
    int RunWith(const std::string &env, const std::string &program, const std::vector<std::string> &args,
                std::string *out, std::string *err)
    {
        std::string errFile = machine.Root() + ".stderr"; // beside the machine, not in it
        // A program that waits for ever is stopped, and fails the test.
        std::string cmd = "cd " + Quote(machine.Root()) + " && timeout -s KILL 300 env " + env + " " +
                          Quote(TestMachine::BinDir() + "/" + program);
        for (const std::string &a : args)
            cmd += " " + Quote(a);
        cmd += err != nullptr ? " 2>" + Quote(errFile) : std::string(" 2>&1");
        out->clear();
        FILE *p = popen(cmd.c_str(), "r");
        if (p == nullptr)
            return -1;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out->append(buf, n);
        int status = pclose(p);
        if (err != nullptr) {
            std::vector<BYTE> bytes = TestMachine::ReadHostFile(errFile);
            err->assign(bytes.begin(), bytes.end());
            remove(errFile.c_str());
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the printer's port LPT1: received from the last job.
    std::vector<BYTE> PortBytes() const { return TestMachine::ReadHostFile(machine.Root() + "/ports/LPT1.prn"); }

    static std::string Quote(const std::string &s)
    {
        std::string q = "'";
        for (char c : s)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
};

// The programs run on a machine that nothing was installed into.
class BareToolsTest : public ToolsTest {
protected:
    void SetUp() override {}
};
