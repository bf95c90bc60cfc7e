/*
 * Gives each test a fresh emulated machine root or a plain host directory under the host's
 * temporary directory. Both are made by MakeTempDir and removed through RemoveHostDir, which
 * ignores errors and empty paths. HostTree snapshots a directory as a sorted map from relative
 * path to contents, so two snapshots can be compared. RunInChild forks, runs a function under an
 * alarm, and turns the child's end into a 0-255 result or kStoppedInChild.
 */
#include "emu_root.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "winemu.h"

namespace fs = std::filesystem;

void RemoveHostDir(const std::string &dir)
{
    if (!dir.empty()) {
        // Errors go into ec instead of being thrown, so a removal that fails is ignored.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

std::map<std::string, std::string> HostTree(const std::string &dir, const std::vector<std::string> &skip)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), dir, ec).string();
        // Only the first path component is compared with skip; a name with no '/' is compared
        // whole, so skip {"tmp"} leaves out "tmp" and "tmp/a" but not "x/tmp".
        if (std::find(skip.begin(), skip.end(), rel.substr(0, rel.find('/'))) != skip.end()) {
            // Not descending into a skipped folder keeps its contents out without testing each
            // entry.
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(ec)) {
            // Folders get a trailing '/' and an empty value, so an empty folder still shows in the
            // tree.
            tree[rel + "/"];
        } else if (!it->is_regular_file(ec)) {
            tree[rel] = "(no regular file)"; // a pipe is not opened: that would wait for a writer
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            tree[rel].assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

namespace {

// A new directory under the host's temporary directory; empty on failure.
std::string MakeTempDir(const std::string &prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // path.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        return std::string();
    return buf.data();
}

} // namespace

std::string NewEmuRoot()
{
    std::string root = MakeTempDir("tavren");
    if (root.empty())
        return root;
    // The new directory is removed when it cannot become the root, so a failure leaves nothing
    // behind.
    if (!EmuSetRoot(root.c_str())) {
        RemoveHostDir(root);
        return std::string();
    }
    return root;
}

void MachineTest::SetUp()
{
    m_root = NewEmuRoot();
    ASSERT_FALSE(m_root.empty()) << "cannot set up an emulated machine under " << fs::temp_directory_path();
    // Faults are cleared before and after each test, so none armed by another test carries over.
    EmuClearFaults();
}

void MachineTest::TearDown()
{
    EmuClearFaults();
    RemoveHostDir(m_root);
}

HostTempDir::HostTempDir(const std::string &prefix) : m_path(MakeTempDir(prefix))
{
    if (m_path.empty())
        ADD_FAILURE() << "cannot make a directory under " << fs::temp_directory_path();
}

HostTempDir::~HostTempDir() { RemoveHostDir(m_path); }

int RunInChild(const std::function<int()> &fn, unsigned seconds)
{
    // Flushing before fork keeps buffered output from being written once by each process.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot start a child process";
        return kStoppedInChild;
    }
    if (pid == 0) {
        // The default action of the alarm ends the child.
        signal(SIGALRM, SIG_DFL);
        // alarm(0) sets no alarm, so seconds 0 runs fn without a time limit.
        alarm(seconds);
        int result = fn();
        fflush(nullptr);
        // The exit status holds 8 bits, so a result of -1 becomes 255 and 256 becomes 0; _exit
        // skips the copied process's exit handlers.
        _exit(result & 0xFF);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "lost the child process";
            return kStoppedInChild;
        }
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child process was stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                      << " (after at most " << seconds << " s)";
        return kStoppedInChild;
    }
    return WEXITSTATUS(status);
}
