// Jobs whose process is killed (kill -9) on the way: the page files, the
// sorter's overlay copies and collate capture, and the spooler's run marker
// and partial file they leave are removed when the next job starts, and the
// printer never gets part of a killed job. The files of a job that another
// process is still running are left alone.
#include "job_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

#define FORM_PATH "C:\\FORMS\\FORM.OVL"

// The full sweeps (every call) run when this is set; the test build runs a
// sample (scripts/kill-sweep.sh).
bool FullSweep() { return getenv("TAVREN_FULL_SWEEP") != nullptr; }

void Draw(HDC hdc, int page)
{
    HBRUSH hbr = CreateSolidBrush(RGB(200, 40 * page, 0));
    HGDIOBJ old = SelectObject(hdc, hbr);
    PatBlt(hdc, 300 + 200 * page, 400, 1500, 900, PATCOPY);
    SelectObject(hdc, old);
    DeleteObject(hbr);
}

class KilledJobTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        std::filesystem::create_directories(machine.HostPath("C:\\FORMS"));
        DriverDevMode dm = Devmode();
        dm.dmPrivate.overlayMode = 1;
        strcpy(dm.dmPrivate.overlayPath, FORM_PATH);
        ASSERT_EQ(PrintPages(dm, 1), 1);
    }

    // A job of collated copies over the form: page files, overlay copies, a
    // collate capture and the spooler's files all exist while it runs.
    static DriverDevMode BusyDevmode()
    {
        DriverDevMode dm = Devmode();
        dm.dmPrivate.overlayMode = 2;
        strcpy(dm.dmPrivate.overlayPath, FORM_PATH);
        dm.dmPublic.dmCopies = 2;
        dm.dmPublic.dmCollate = DMCOLLATE_TRUE;
        return dm;
    }

    // Prints pages drawn by Draw; EndDoc's result (0 when nothing started).
    int PrintPages(const DriverDevMode &dm, int pages)
    {
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        if (hdc == nullptr)
            return 0;
        int result = 0;
        if (Doc(hdc) > 0) {
            for (int i = 0; i < pages; i++) {
                if (StartPage(hdc) > 0) {
                    Draw(hdc, i);
                    EndPage(hdc);
                }
            }
            result = EndDoc(hdc);
        }
        DeleteDC(hdc);
        return result;
    }

    // Files under the machine's root that the spooler keeps for a job, and
    // the temporaries of whole-file writes (".<name>.~...") cut short.
    std::vector<std::string> SpoolLeftovers() const
    {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::recursive_directory_iterator(EmuGetRoot())) {
            std::string ext = e.path().extension().string();
            std::string name = e.path().filename().string();
            bool bCutWrite = name[0] == '.' && name.find(".~") != std::string::npos;
            if (ext == ".spl" || ext == ".run" || ext == ".cancel" || bCutWrite)
                found.push_back(e.path().string());
        }
        return found;
    }

    // Calls of a kind that a whole busy job makes.
    int CountCalls(EmuFault fault)
    {
        EmuClearFaults();
        EXPECT_EQ(PrintPages(BusyDevmode(), 2), 1);
        int calls = EmuCallCount(fault);
        EmuClearFaults();
        return calls;
    }

    // Runs the busy job (or the job of dm) in a child process that is killed
    // at call n of the kind; TRUE when it was killed.
    bool KillAt(EmuFault fault, int n, const DriverDevMode &dm = BusyDevmode())
    {
        pid_t pid = fork();
        if (pid == 0) {
            EmuSetFaultMode(fault, EMU_FAULTMODE_KILL);
            EmuFailAfter(fault, n, 1);
            PrintPages(dm, 2);
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(KilledJobTest, TheNextJobRemovesWhatAKilledJobLeft)
{
    const EmuFault kinds[] = {EMU_FAULT_HWRITE, EMU_FAULT_WRITEPRINTER, EMU_FAULT_TEMPFILENAME};
    for (EmuFault fault : kinds) {
        int calls = CountCalls(fault);
        ASSERT_GT(calls, 2) << fault;
        std::vector<uint8_t> before = machine.ReadPortOutput();
        bool bLeftSomething = false;
        for (int n = 0; n < calls; n++) {
            // A sample: the first calls, a spread, and the last calls.
            if (!FullSweep() && n >= 2 && n % 16 != 5 && n < calls - 2)
                continue;
            SCOPED_TRACE(testing::Message() << "killed at call " << n << " of " << calls << " of kind " << fault);
            ASSERT_TRUE(KillAt(fault, n));
            // The printer has none of the killed job.
            ASSERT_EQ(machine.ReadPortOutput(), before);
            bLeftSomething = bLeftSomething || !machine.ListTemp().empty() || !SpoolLeftovers().empty();

            ASSERT_EQ(PrintPages(Devmode(), 1), 1);
            before = machine.ReadPortOutput();
            EXPECT_EQ(Parse(before).jobs.size(), 1u);
            ASSERT_EQ(machine.ListTemp(), std::vector<std::string>());
            ASSERT_EQ(SpoolLeftovers(), std::vector<std::string>());
        }
        EXPECT_TRUE(bLeftSomething) << fault;
    }
}

// A killed job that was recording an overlay into a folder that leads out
// of the machine left the new overlay's temporary file out there, named in
// its record. The next job follows the record only to real paths inside the
// machine: it leaves that file, as it leaves any overlay file outside.
TEST_F(KilledJobTest, TheNextJobFollowsNoRecordOutOfTheMachine)
{
    namespace fs = std::filesystem;
    HostTempDir outside("outside-the-machine");
    const fs::path dir = fs::path(outside.File("x")).parent_path();
    fs::create_directory_symlink(dir, machine.HostPath("C:\\FORMS") + "/LINKED");
    DriverDevMode dm = Devmode();
    dm.dmPrivate.overlayMode = 1;
    strcpy(dm.dmPrivate.overlayPath, "C:\\FORMS\\LINKED\\FORM.OVL");
    ASSERT_TRUE(KillAt(EMU_FAULT_HWRITE, 0, dm)); // at the new overlay's title
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].compare(0, 3, "ovl"), 0) << left[0];

    ASSERT_EQ(PrintPages(Devmode(), 1), 1);
    EXPECT_TRUE(fs::exists(dir / left[0]));
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>());
}

// A job that another process is running keeps its files while the next
// one starts and cleans up, and ends as it would have.
TEST_F(KilledJobTest, AJobOfAnotherProcessIsLeftAlone)
{
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DriverDevMode dm = BusyDevmode();
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        bool ok = hdc != nullptr && Doc(hdc) > 0 && StartPage(hdc) > 0;
        if (ok)
            Draw(hdc, 0);
        ok = ok && EndPage(hdc) > 0 && StartPage(hdc) > 0;
        if (ok)
            Draw(hdc, 1);
        char b = 0;
        ok = write(ready[1], ok ? "r" : "x", 1) == 1 && ok;
        ok = read(go[0], &b, 1) == 1 && ok;
        ok = ok && EndPage(hdc) > 0 && EndDoc(hdc) > 0;
        _exit(ok ? 0 : 1);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 'r');
    std::vector<std::string> running = machine.ListTemp();
    EXPECT_GE(running.size(), 5u); // the open sheet's files, the overlay copies, the capture

    ASSERT_EQ(PrintPages(Devmode(), 1), 1);
    EXPECT_EQ(machine.ListTemp(), running);

    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    veza::Stream s = Parse(machine.ReadPortOutput());
    ASSERT_EQ(s.jobs.size(), 2u); // two collated copies
    EXPECT_EQ(s.jobs[0].pages.size(), 2u);
    for (int fd : {go[0], go[1], ready[0], ready[1]})
        close(fd);
}

} // namespace
