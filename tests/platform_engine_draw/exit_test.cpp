// A program that leaves engine objects behind still exits cleanly: status 0
// and its buffered output delivered, whatever it left (the engine_leftovers
// program, run as a child process on this test's machine with the package's
// printer installed).

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

struct Outcome {
    int status = -1;  // waitpid status
    std::string out;  // output and error output
};

// Runs the leftovers program with these arguments on the machine under
// root, its output and error output captured together.
Outcome RunLeftovers(const std::string &root, const std::vector<std::string> &args)
{
    Outcome o;
    int fds[2];
    if (pipe(fds) != 0)
        return o;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("WINEMU_ROOT", root.c_str(), 1);
        std::vector<char *> argv = {const_cast<char *>(LEFTOVERS_PROGRAM)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(LEFTOVERS_PROGRAM, argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        o.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, &o.status, 0);
    return o;
}

TEST(ExitTest, LeftoversDoNotStopAProgramExiting)
{
    TestMachine machine;
    ASSERT_TRUE(machine.AddPrinter());

    for (const char *pszCase : {"default-font", "font", "objects", "printer"}) {
        SCOPED_TRACE(pszCase);
        Outcome o = RunLeftovers(machine.Root(), {pszCase, machine.Setup().printerName});
        EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0)
            << (WIFSIGNALED(o.status) ? "signal " + std::to_string(WTERMSIG(o.status))
                                      : "status " + std::to_string(WEXITSTATUS(o.status)))
            << "\n"
            << o.out;
        EXPECT_NE(o.out.find(std::string("left ") + pszCase + "\n"), std::string::npos) << "its output is lost";
    }
}

} // namespace
