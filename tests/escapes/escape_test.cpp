// Escapes through the engine's ExtEscape and DrawEscape: the support query,
// copy counts, the technology name, pass-through data, and utility jobs that
// send ready-made printer files unchanged. The engine hands the driver a copy
// of exactly the bytes the application gave, so reading past them shows
// under the address sanitizer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engemu.h"
#include "pdev.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const char kMarker[] = "NTUtilityIssue!";

class EscapeTest : public ::testing::Test {
protected:
    TestMachine machine;
    HDC hdc = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(machine.AddPrinter());
        DriverDevMode dm = TestMachine::DefaultDevmode();
        hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        ASSERT_NE(hdc, nullptr);
    }

    void TearDown() override
    {
        EmuClearFaults();
        if (hdc != nullptr)
            DeleteDC(hdc);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }

    // What reached the printer since the last call (the port file is removed).
    Bytes TakeOutput()
    {
        Bytes out = machine.ReadPortOutput();
        std::error_code ec;
        std::filesystem::remove(machine.HostPath(machine.Setup().portFile), ec);
        return out;
    }

    PDEV *Pdev() const { return reinterpret_cast<PDEV *>(EngEmu_GetDhpdev(hdc)); }

    // Writes a file of the machine (its folders made) and returns its bytes.
    Bytes PutFile(const std::string &winPath, const Bytes &bytes)
    {
        std::string host = machine.HostPath(winPath);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return bytes;
    }

    static int Doc(HDC h)
    {
        DOCINFOW di = {};
        di.cbSize = sizeof(di);
        di.lpszDocName = u"Escapes";
        return StartDocW(h, &di);
    }

    // Pass-through input: the count word, then the data.
    static Bytes PassThrough(const Bytes &data, int count = -1)
    {
        uint16_t w = static_cast<uint16_t>(count < 0 ? data.size() : count);
        Bytes in = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
        in.insert(in.end(), data.begin(), data.end());
        return in;
    }
    static Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

    int Escape(int esc, const Bytes &in, void *out = nullptr, int cbOut = 0)
    {
        return ExtEscape(hdc, esc, static_cast<int>(in.size()),
                         in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()), cbOut,
                         static_cast<LPSTR>(out));
    }
    int SendPassThrough(const Bytes &data, int count = -1) { return Escape(PASSTHROUGH, PassThrough(data, count)); }
    int SendMarker() { return SendPassThrough(Text(kMarker)); }

    static Bytes Pattern(size_t n)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; i++)
            b[i] = static_cast<uint8_t>(i * 7 + i / 251);
        return b;
    }

    static veza::Stream Parse(const Bytes &bytes)
    {
        veza::Stream s;
        veza::Error e;
        EXPECT_TRUE(veza::ParseStream(bytes, s, e)) << "offset " << e.offset << ": " << e.expected;
        return s;
    }
};

Bytes Word(uint16_t w) { return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }
Bytes Dword(uint32_t d)
{
    return {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
            static_cast<uint8_t>(d >> 24)};
}

TEST_F(EscapeTest, SupportQueryAndUnsupportedEscapes)
{
    const struct {
        Bytes in;
        int expected;
    } queries[] = {
        {Word(SETCOPYCOUNT), 999}, {Dword(SETCOPYCOUNT), 999}, {Word(GETTECHNOLOGY), 1}, {Word(GETDEVICEUNITS), 1},
        {Word(QUERYESCSUPPORT), 1}, {Word(PASSTHROUGH), 1},  {Word(4), 0},             {Word(0), 0},
        // Only 16 bits of the queried escape count.
        {Dword(0x7FFFFFFF), 0}, {Dword(0x10011), 999},
        // Too short to hold an escape number, or nothing at all.
        {{SETCOPYCOUNT}, 0}, {{}, 0},
    };
    for (const auto &q : queries) {
        SCOPED_TRACE(testing::PrintToString(q.in));
        EXPECT_EQ(Escape(QUERYESCSUPPORT, q.in), q.expected);
    }

    // Reported as supported, but not carried out; unknown escapes set no error.
    uint8_t out[64] = {};
    for (int esc : {GETDEVICEUNITS, 0x7FFFFFFF, 4, 1000}) {
        SCOPED_TRACE(esc);
        SetLastError(0);
        EXPECT_EQ(Escape(esc, Dword(1), out, sizeof(out)), 0);
        EXPECT_EQ(GetLastError(), 0u);
    }
    EXPECT_EQ(Bytes(out, out + sizeof(out)), Bytes(sizeof(out), 0));
}

TEST_F(EscapeTest, DrawEscapeAnswersOnlyItsOwnQuery)
{
    const struct {
        int esc;
        Bytes in;
        int expected;
    } cases[] = {
        {QUERYESCSUPPORT, Word(QUERYESCSUPPORT), 1}, {QUERYESCSUPPORT, Dword(QUERYESCSUPPORT), 1},
        {QUERYESCSUPPORT, Word(SETCOPYCOUNT), 0},   {GETTECHNOLOGY, Word(QUERYESCSUPPORT), 0},
        {QUERYESCSUPPORT, {QUERYESCSUPPORT}, 0},    {QUERYESCSUPPORT, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(DrawEscape(hdc, c.esc, static_cast<int>(c.in.size()),
                             c.in.empty() ? nullptr : reinterpret_cast<LPCSTR>(c.in.data())),
                  c.expected);
    }
}

TEST_F(EscapeTest, InvalidDevice)
{
    SURFOBJ so = {};
    std::vector<uint8_t> notAPdev(sizeof(PDEV), 0);
    so.dhpdev = reinterpret_cast<DHPDEV>(notAPdev.data());
    Bytes in = Word(SETCOPYCOUNT);
    for (SURFOBJ *pso : {static_cast<SURFOBJ *>(nullptr), &so}) {
        SetLastError(0);
        EXPECT_EQ(DrvEscape(pso, QUERYESCSUPPORT, static_cast<ULONG>(in.size()), in.data(), 0, nullptr), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // DrvDrawEscape does not look at the device.
    in = Word(QUERYESCSUPPORT);
    EXPECT_EQ(DrvDrawEscape(&so, QUERYESCSUPPORT, nullptr, nullptr, static_cast<ULONG>(in.size()), in.data()), 1u);
}

TEST_F(EscapeTest, CopyCountIsClampedAndOnlyReported)
{
    const struct {
        uint32_t asked, reported;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}, {998, 998}, {999, 999}, {1500, 999}, {0x80000001u, 999}, {0xFFFFFFFFu, 999}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        uint32_t out[2] = {0xAAAAAAAA, 0xBBBBBBBB};
        EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(c.asked), out, 4), 1);
        EXPECT_EQ(out[0], c.reported);
        EXPECT_EQ(out[1], 0xBBBBBBBBu);
        // Without an output the count is still taken.
        EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(c.asked)), 1);
    }
    // No count: -1; an output too small for a count is left alone.
    uint32_t out = 0xAAAAAAAA;
    EXPECT_EQ(Escape(SETCOPYCOUNT, {}, &out, 4), -1);
    EXPECT_EQ(Escape(SETCOPYCOUNT, {5, 0}, &out, 4), -1);
    EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(5), &out, 2), 1);
    EXPECT_EQ(out, 0xAAAAAAAAu);

    // The printed copies stay those of the DEVMODE.
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(5), &out, 4), 1);
    ASSERT_EQ(StartPage(hdc), 1);
    ASSERT_EQ(EndPage(hdc), 1);
    ASSERT_EQ(EndDoc(hdc), 1);
    veza::Stream s = Parse(TakeOutput());
    ASSERT_EQ(s.jobs.size(), 1u);
    ASSERT_EQ(s.jobs[0].pages.size(), 1u);
    EXPECT_EQ(s.jobs[0].pages[0].copies, 1u);
}

TEST_F(EscapeTest, TechnologyName)
{
    char out[16];
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(Escape(GETTECHNOLOGY, {}, out, 9), 1);
    EXPECT_EQ(Bytes(out, out + 10), Text(std::string("Tavren 2\0x", 10)));

    for (int cb : {8, 0}) {
        SCOPED_TRACE(cb);
        memset(out, 'x', sizeof(out));
        SetLastError(0);
        EXPECT_EQ(Escape(GETTECHNOLOGY, {}, out, cb), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(out[0], 'x');
    }
    SetLastError(0);
    EXPECT_EQ(Escape(GETTECHNOLOGY, {}, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Pass-through data in an ordinary job is dropped and no page of the job is
// sent; only the exact 15-byte marker starts a utility job.
TEST_F(EscapeTest, PassThroughDataDropsTheJobsPages)
{
    const struct {
        const char *name;
        Bytes in;
        ULONG flags;
    } cases[] = {
        {"data", PassThrough(Text("@PJL INFO STATUS\r\n")), JOBFLAG_PASSTHROUGH},
        {"marker with its NUL", PassThrough(Text(std::string(kMarker, 16))), JOBFLAG_PASSTHROUGH},
        {"marker cut short", PassThrough(Text(std::string(kMarker, 14))), JOBFLAG_PASSTHROUGH},
        {"marker", PassThrough(Text(kMarker)), JOBFLAG_UTILITY},
        // The count claims more than the input holds: only the bytes there count.
        {"count past the input", PassThrough(Text("0123456789"), 600), JOBFLAG_PASSTHROUGH},
        {"marker claiming more", PassThrough(Text(kMarker), 600), JOBFLAG_UTILITY},
        {"count of 0", PassThrough({}), JOBFLAG_PASSTHROUGH},
        {"no count", {PASSTHROUGH}, 0},
        {"nothing", {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(Doc(hdc), 0);
        ASSERT_EQ(StartPage(hdc), 1);
        EXPECT_EQ(Escape(PASSTHROUGH, c.in), 0);
        EXPECT_EQ(Pdev()->jobFlags & (JOBFLAG_UTILITY | JOBFLAG_PASSTHROUGH), c.flags);
        ASSERT_EQ(EndPage(hdc), 1);
        ASSERT_EQ(StartPage(hdc), 1);
        ASSERT_EQ(EndPage(hdc), 1);
        ASSERT_EQ(EndDoc(hdc), 1);
        EXPECT_EQ(Pdev()->jobFlags, 0u);
        Bytes out = TakeOutput();
        if (c.flags == 0) {
            EXPECT_EQ(Parse(out).jobs.at(0).pages.size(), 2u);
        } else {
            EXPECT_EQ(out, Bytes());
        }
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }
}

// The printer utility's job: the marker, then one block per test file. The
// files reach the printer as they are, nothing else does, and the files stay.
TEST_F(EscapeTest, UtilityJobSendsTestFilesRaw)
{
    Bytes first = PutFile("C:\\UTIL\\NOZZLE.PRN", Pattern(70000));
    Bytes second = PutFile("C:\\UTIL\\Status Page.prn", Text("\x1B%-12345X@PJL ENTER LANGUAGE = TEST\r\n\0\xFF"));

    DriverDevMode dm = TestMachine::DefaultDevmode();
    dm.dmPrivate.pagesPerSheet = 4;
    ASSERT_NE(ResetDCW(hdc, &dm.dmPublic), nullptr);
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(SendMarker(), 0);
    // Pages drawn meanwhile are not sent, full sheets or not.
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(StartPage(hdc), 1);
        PatBlt(hdc, 100, 100, 300, 300, BLACKNESS);
        ASSERT_EQ(EndPage(hdc), 1);
        if (i == 1) {
            EXPECT_EQ(SendPassThrough(Text("C:\\UTIL\\NOZZLE.PRN")), 1);
        }
    }
    // A lower-case name with a space; the data ends at its NUL.
    EXPECT_EQ(SendPassThrough(Text(std::string("c:\\util\\status page.prn\0junk", 28))), 1);
    // Missing, a folder, no name: nothing is sent.
    EXPECT_EQ(SendPassThrough(Text("C:\\UTIL\\MISSING.PRN")), 0);
    EXPECT_EQ(SendPassThrough(Text("C:\\UTIL")), 0);
    EXPECT_EQ(SendPassThrough({}), 0);
    ASSERT_EQ(EndDoc(hdc), 1);

    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(TakeOutput(), expected);
    EXPECT_EQ(machine.ReadMachineFile("C:\\UTIL\\NOZZLE.PRN"), first);
    EXPECT_EQ(Pdev()->jobFlags, 0u);
}

// A pipe is never opened: it would hold the driver up until someone wrote to it.
TEST_F(EscapeTest, TestFileThatIsAPipe)
{
    std::string host = machine.HostPath("C:\\UTIL\\FIFO.PRN");
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(SendMarker(), 0);
    EXPECT_EQ(SendPassThrough(Text("C:\\UTIL\\FIFO.PRN")), 0);
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_EQ(TakeOutput(), Bytes());
}

// The name must end inside the record's 648-byte name area.
TEST_F(EscapeTest, TestFileNamesOfEveryLength)
{
    Bytes file = PutFile("C:\\T.PRN", Text("test page"));
    // "C:" + "\\." x k + "\\T.PRN": a name of any length that names the file.
    auto name = [](size_t length) {
        std::string s = "C:";
        while (s.size() + 2 + 6 <= length)
            s += "\\.";
        s += std::string(length - s.size() - 6, '\\') + "\\T.PRN";
        return s;
    };
    ASSERT_EQ(name(647).size(), 647u);
    const struct {
        const char *what;
        Bytes in;
        int result;
    } cases[] = {
        {"short", PassThrough(Text("C:\\T.PRN")), 1},
        {"647 bytes", PassThrough(Text(name(647))), 1},
        {"647 bytes and NUL", PassThrough(Text(name(647) + std::string(1, '\0'))), 1},
        {"648 bytes", PassThrough(Text(name(648))), 0},
        {"5000 bytes", PassThrough(Text(name(5000))), 0},
        {"NUL early in 5000", PassThrough(Text("C:\\T.PRN" + std::string(4992, '\0'))), 1},
        {"NUL early, junk behind", PassThrough(Text("C:\\T.PRN" + std::string(1, '\0') + std::string(4991, 'j'))),
         1},
        {"count past the input", PassThrough(Text("C:\\T.PRN"), 5000), 1},
        {"count shorter than the name", PassThrough(Text("C:\\T.PRNX"), 8), 1},
    };
    Bytes expected;
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(SendMarker(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escape(PASSTHROUGH, c.in), c.result);
        if (c.result == 1)
            expected.insert(expected.end(), file.begin(), file.end());
    }
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_EQ(TakeOutput(), expected);
}

// The marker outside a document makes the next document a utility job; the
// document's end clears it.
TEST_F(EscapeTest, MarkerBeforeTheDocument)
{
    Bytes file = PutFile("C:\\T.PRN", Text("raw bytes"));
    EXPECT_EQ(SendMarker(), 0);
    EXPECT_EQ(Pdev()->jobFlags, static_cast<ULONG>(JOBFLAG_UTILITY));
    // No job to send with yet.
    EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 0);
    ASSERT_GT(Doc(hdc), 0);
    ASSERT_EQ(StartPage(hdc), 1);
    ASSERT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 1);
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_EQ(TakeOutput(), file);

    // The next document is an ordinary one.
    ASSERT_GT(Doc(hdc), 0);
    ASSERT_EQ(StartPage(hdc), 1);
    ASSERT_EQ(EndPage(hdc), 1);
    ASSERT_EQ(EndDoc(hdc), 1);
    EXPECT_EQ(Parse(TakeOutput()).jobs.at(0).pages.size(), 1u);
}

// A test page that cannot reach the printer is reported, and so is the job.
TEST_F(EscapeTest, TestPageWhoseOutputFails)
{
    PutFile("C:\\T.PRN", Pattern(100));
    ASSERT_GT(Doc(hdc), 0);
    EXPECT_EQ(SendMarker(), 0);
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 0, -1);
    // The spool writer holds the last piece back; the failure shows when it
    // goes out with the next one.
    EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 1);
    EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 0);
    EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 0);
    EXPECT_LE(EndDoc(hdc), 0);
    EmuClearFaults();
    EXPECT_EQ(TakeOutput(), Bytes());

    // A test file that is there but cannot be read whole fails the job: the
    // printer gets nothing of it, not even the test page sent before it. A
    // file that is not there is only reported; the rest of the job prints.
    Bytes big = PutFile("C:\\BIG.PRN", Pattern(40000));
    const struct {
        const char *name;
        const char *file;
        EmuFault fault;
        int succeed;
        bool jobPrints;
    } cases[] = {
        {"a read fails midway", "C:\\BIG.PRN", EMU_FAULT_HREAD, 1, false},
        {"the file cannot be opened", "C:\\BIG.PRN", EMU_FAULT_LOPEN, 0, false},
        {"the file is not there", "C:\\NONE.PRN", EMU_FAULT_COUNT_, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(Doc(hdc), 0);
        EXPECT_EQ(SendMarker(), 0);
        EXPECT_EQ(SendPassThrough(Text("C:\\T.PRN")), 1);
        EmuFailAfter(c.fault, c.succeed, 1);
        EXPECT_EQ(SendPassThrough(Text(c.file)), 0);
        EmuClearFaults();
        EXPECT_EQ(EndDoc(hdc), c.jobPrints ? 1 : SP_ERROR);
        EXPECT_EQ(TakeOutput(), c.jobPrints ? Pattern(100) : Bytes());
    }
    EXPECT_EQ(machine.ReadMachineFile("C:\\BIG.PRN"), big);
}

} // namespace
