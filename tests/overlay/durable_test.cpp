// Recording an overlay over one that exists: the new overlay is written
// beside the old one and takes its place only when it is complete. A
// recording that fails, or whose process is killed at any write, leaves the
// old overlay as it was, and what it made is gone once the next job starts.
#include "overlay_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The full sweeps (every write) run when this is set; the test build runs a
// sample that reaches every kind of write (scripts/kill-sweep.sh).
bool FullSweep() { return getenv("TAVREN_FULL_SWEEP") != nullptr; }

const uint8_t kDiagonalRows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

void DrawOld(HDC hdc, PDEV *, int) { SolidRect(hdc, RGB(0, 0, 200), 300, 300, 2000, 700); }

// The new overlay: an image, a pattern, a glyph and a rectangle, so that
// every page file has payloads to copy.
void DrawNew(HDC hdc, PDEV *, int)
{
    PatternRect(hdc, kDiagonalRows, RGB(0, 120, 0), 800, 600, 1400, 900);
    HFONT font = CreateFontW(-90, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
    HGDIOBJ oldFont = SelectObject(hdc, font);
    SetTextColor(hdc, RGB(150, 0, 0));
    TextOutW(hdc, 3500, 1100, u"Form", 4);
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    SolidRect(hdc, RGB(120, 0, 160), 500, 5200, 900, 300);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = 64;
    bmi.bmiHeader.biHeight = 64;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> pixels(64 * 64 * 3);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    StretchDIBits(hdc, 2000, 3000, 640, 640, 0, 0, 64, 64, pixels.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
}

class DurableOverlayTest : public OverlayTest {
protected:
    Bytes m_old;

    void SetUp() override
    {
        OverlayTest::SetUp();
        ASSERT_EQ(PrintDoc(Devmode(1), 1, DrawOld), 1);
        m_old = machine.ReadMachineFile(OVERLAY_PATH);
        ASSERT_GT(m_old.size(), static_cast<size_t>(OVERLAY_CMD_OFFSET));
    }

    // Files in the overlay's folder other than the overlay itself.
    std::vector<std::string> StrayFormFiles() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(machine.HostPath("C:\\FORMS")))
            if (e.path().filename() != "LETTERHEAD.OVL")
                names.push_back(e.path().filename().string());
        return names;
    }

    int RecordNew() { return PrintDoc(Devmode(1), 1, DrawNew); }

    // Writes (_hwrite calls) of a whole recording of the new overlay.
    int CountRecordingWrites()
    {
        EmuClearFaults();
        Bytes before = machine.ReadMachineFile(OVERLAY_PATH);
        EXPECT_EQ(RecordNew(), 1);
        int writes = EmuCallCount(EMU_FAULT_HWRITE);
        WriteMachineFile(OVERLAY_PATH, before);
        EmuClearFaults();
        return writes;
    }
};

// Every write of a re-recording fails in turn (an error or a full disk):
// the job reports the failure and the old overlay stays whole.
TEST_F(DurableOverlayTest, AFailedWriteKeepsTheOldOverlay)
{
    int writes = CountRecordingWrites();
    ASSERT_GE(writes, 3); // the title, the JobInfo and at least one page-file write
    for (int mode : {EMU_FAULTMODE_ERROR, EMU_FAULTMODE_SHORT}) {
        for (int n = 0; n < writes; n++) {
            // Every write fails once with an error; a full disk at a sample.
            if (mode == EMU_FAULTMODE_SHORT && !FullSweep() && n % 8 != 3)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", write " << n << " of " << writes);
            EmuSetFaultMode(EMU_FAULT_HWRITE, mode);
            EmuFailAfter(EMU_FAULT_HWRITE, n, 1);
            strict = false;
            int result = RecordNew();
            strict = true;
            EmuClearFaults();
            EXPECT_LE(result, 0);
            ASSERT_EQ(machine.ReadMachineFile(OVERLAY_PATH), m_old);
            ASSERT_EQ(StrayFormFiles(), std::vector<std::string>());
            ASSERT_EQ(machine.ListTemp(), std::vector<std::string>());
        }
    }
    // Without a fault the new overlay takes the old one's place.
    ASSERT_EQ(RecordNew(), 1);
    Bytes fresh = machine.ReadMachineFile(OVERLAY_PATH);
    EXPECT_NE(fresh, m_old);
    EXPECT_GT(fresh.size(), static_cast<size_t>(OVERLAY_CMD_OFFSET));
    EXPECT_EQ(StrayFormFiles(), std::vector<std::string>());
}

// A recording whose first sheet cannot start, or that has no page, records
// nothing: the old overlay stays, and where there was none, none is made
// (no overlay of a title and JobInfo only).
TEST_F(DurableOverlayTest, ARecordingWithoutItsPageLeavesTheOldOverlay)
{
    const struct {
        const char *name;
        bool oldOverlay;
        int pages;
        EmuFault fault; // fails from its first call
    } cases[] = {
        {"first sheet cannot start", true, 1, EMU_FAULT_LCREAT},
        {"first sheet cannot start, no old overlay", false, 1, EMU_FAULT_LCREAT},
        {"no page", true, 0, EMU_FAULT_COUNT_},
        {"no page, no old overlay", false, 0, EMU_FAULT_COUNT_},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        if (c.oldOverlay)
            WriteMachineFile(OVERLAY_PATH, m_old);
        else
            std::filesystem::remove(machine.HostPath(OVERLAY_PATH), ec);
        if (c.fault != EMU_FAULT_COUNT_)
            EmuFailAfter(c.fault, 0, -1);
        strict = false;
        PrintDoc(Devmode(1), c.pages, DrawNew);
        strict = true;
        EmuClearFaults();
        if (c.oldOverlay)
            EXPECT_EQ(machine.ReadMachineFile(OVERLAY_PATH), m_old);
        else
            EXPECT_FALSE(std::filesystem::exists(machine.HostPath(OVERLAY_PATH)));
        EXPECT_EQ(StrayFormFiles(), std::vector<std::string>());
    }
}

// A folder or a read-only file where the overlay goes: the job does not start.
TEST_F(DurableOverlayTest, AnOverlayThatCannotBeReplacedFailsTheJobStart)
{
    std::string host = machine.HostPath(OVERLAY_PATH);
    chmod(host.c_str(), 0400);
    EXPECT_EQ(RecordNew(), 0);
    chmod(host.c_str(), 0600);
    EXPECT_EQ(machine.ReadMachineFile(OVERLAY_PATH), m_old);
    std::string folder = "C:\\FORMS\\FOLDER.OVL";
    std::filesystem::create_directories(machine.HostPath(folder));
    EXPECT_EQ(PrintDoc(Devmode(1, folder.c_str()), 1, DrawNew), 0);
    EXPECT_TRUE(std::filesystem::is_directory(machine.HostPath(folder)));
    std::filesystem::remove(machine.HostPath(folder));
    EXPECT_EQ(StrayFormFiles(), std::vector<std::string>());
}

// kill -9 at a write of the re-recording (the platform's kill fault stops the
// child process before that write): the old overlay stays whole, and the
// next job removes the new overlay's partial file and the page files.
TEST_F(DurableOverlayTest, AKilledRecordingKeepsTheOldOverlay)
{
    int writes = CountRecordingWrites();
    std::vector<int> sample;
    for (int n = 0; n < writes; n++) {
        // The overlay's title and JobInfo (the first two writes), the first
        // sheet's files, a spread through the drawing and the command file,
        // and the overlay's directory, PageInfo and segment copies at the end.
        bool bSampled = n < 8 || n % 16 == 0 || n >= writes - 12;
        if (FullSweep() || bSampled)
            sample.push_back(n);
    }
    for (int n : sample) {
        SCOPED_TRACE(testing::Message() << "killed at write " << n << " of " << writes);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            EmuSetFaultMode(EMU_FAULT_HWRITE, EMU_FAULTMODE_KILL);
            EmuFailAfter(EMU_FAULT_HWRITE, n, 1);
            strict = false;
            RecordNew();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(machine.ReadMachineFile(OVERLAY_PATH), m_old);

        // The next job (one that prints over the overlay) cleans up.
        ASSERT_EQ(PrintDoc(Devmode(2), 1, DrawOld), 1);
        EXPECT_EQ(Pages(TakeOutput()).size(), 1u);
        ASSERT_EQ(StrayFormFiles(), std::vector<std::string>());
        ASSERT_EQ(machine.ListTemp(), std::vector<std::string>());
    }
}

} // namespace
