// Page files that cannot be made or written, and the overlay file of an
// overlay-recording job.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

#include "band_fixture.h"

namespace {

// A sheet that cannot start leaves no file, and the job has failed: it
// starts no further sheet (a job without that page must not print as if it
// were whole) and reports the failure at its end. The next job prints.
TEST_F(BandStoreTest, ASheetThatCannotStartLeavesNoFile)
{
    std::string longDir = "C:\\LONGTEMP\\" + std::string(120, 'd');
    const struct {
        const char *name;
        EmuFault fault;
        int succeed;
        bool longTemp; // names that do not fit the 128-byte path fields
    } cases[] = {
        {"third file cannot be created", EMU_FAULT_LCREAT, 2, false},
        {"no name for the last file", EMU_FAULT_TEMPFILENAME, 4, false},
        {"title of the second file", EMU_FAULT_HWRITE, 1, false},
        {"temporary names too long", EMU_FAULT_COUNT_, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (c.longTemp)
            EmuSetTempPath(longDir.c_str());
        else
            EmuFailAfter(c.fault, c.succeed, 1);
        EXPECT_EQ(DLCMF_StartPage(pdev), DLCMF_ERR_FILE);
        EmuClearFaults();
        EmuSetTempPath(nullptr);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_FALSE(DLCMF_IsPageOpen(pdev));
        EXPECT_TRUE(DLCMF_JobFailed(pdev));
        EXPECT_EQ(DLCMF_StartPage(pdev), DLCMF_ERR_FILE);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 0);
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(machine.HostPath(longDir), ec));
    Open();
    Start();
    EXPECT_EQ(machine.ListTemp().size(), 5u);
    EXPECT_EQ(DLCMF_EndPage(pdev, FALSE), DLCMF_OK);
}

TEST_F(BandStoreTest, PageFilesAreOwnerOnly)
{
    Open();
    Start();
    for (const std::string &name : machine.ListTemp()) {
        auto perms = std::filesystem::status(machine.HostPath("C:\\TEMP\\" + name)).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    }
    DLCMF_DropPage(pdev);
}

TEST_F(BandStoreTest, AFailedWriteDropsTheSheetAndFailsTheJob)
{
    // Payloads are held back and written in large pieces: one larger than
    // the write buffer is written at once, and its failure refuses it and
    // every later payload; a small one is written, and fails, at the sheet's
    // end.
    const struct {
        const char *name;
        size_t payload; // bytes of the graph payload put; 0: none
        bool refused;   // the put itself reports the failure
        int mode;
    } cases[] = {
        {"graph payload written at once", BANDSTORE_WRITE_BUFFER, true, EMU_FAULTMODE_ERROR},
        {"graph payload held back", 4, false, EMU_FAULTMODE_ERROR},
        {"command file cut short", 0, false, EMU_FAULTMODE_SHORT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Start();
        BandCommand black = ColorCmd(0);
        ASSERT_TRUE(DLCMF_PutColorCmd(pdev, 0, &black, 8, 0));
        EmuSetFaultMode(EMU_FAULT_HWRITE, c.mode);
        EmuFailAfter(EMU_FAULT_HWRITE, 0, 1);
        if (c.payload != 0) {
            std::vector<BYTE> payload(c.payload, 0x5A);
            DWORD dwOffset = DLCMF_PutGraphData(pdev, 0, payload.data(), (DWORD)payload.size());
            if (c.refused) {
                EXPECT_EQ(dwOffset, 0u);
                EXPECT_EQ(DLCMF_PutGraphData(pdev, 0, "abcd", 4), 0u);
            } else {
                EXPECT_EQ(dwOffset, (DWORD)PAGEFILE_TITLE_SIZE);
            }
        }
        EXPECT_EQ(DLCMF_EndPage(pdev, TRUE), DLCMF_ERR_WRITE);
        EmuClearFaults();
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        // No further sheet; the job reports the loss.
        EXPECT_EQ(DLCMF_StartPage(pdev), DLCMF_ERR_FILE);
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 0);
    }
    // Nothing of the lost sheets reached the printer.
    EndDocPrinter(hPrinter);
    ClosePrinter(hPrinter);
    hPrinter = nullptr;
    EXPECT_TRUE(machine.ReadPortOutput().empty());
}

// Payloads of every size, held back or written at once, land in their
// files in order at the offsets the puts return, the command file too.
TEST_F(BandStoreTest, PayloadsLandAtTheOffsetsTheirPutsReturn)
{
    Open();
    Start();
    const size_t sizes[] = {1, 7, BANDSTORE_WRITE_BUFFER - 20, 30, BANDSTORE_WRITE_BUFFER, 3,
                            2 * BANDSTORE_WRITE_BUFFER + 5, BANDSTORE_WRITE_BUFFER - 1, 1};
    std::vector<BYTE> expected(PAGEFILE_TITLE_SIZE);
    memcpy(expected.data(), PAGEFILE_TITLE_GRA, PAGEFILE_TITLE_SIZE);
    std::vector<DWORD> offsets;
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++) {
        std::vector<BYTE> payload(sizes[i]);
        for (size_t j = 0; j < payload.size(); j++)
            payload[j] = (BYTE)(i * 31 + j);
        offsets.push_back(DLCMF_PutGraphData(pdev, (ULONG)(i % 2), payload.data(), (DWORD)payload.size()));
        EXPECT_EQ(offsets.back(), (DWORD)expected.size()) << "payload " << i;
        expected.insert(expected.end(), payload.begin(), payload.end());
        BandCommand r = RectCmd(1, 2, (WORD)i, 4);
        ASSERT_TRUE(DLCMF_PutCmd(pdev, (ULONG)(i % 2), &r, 8, 1));
    }
    Sheet s = Finish();
    ASSERT_EQ(s.written, DLCMF_OK);
    EXPECT_TRUE(s.gra == expected) << s.gra.size() << " bytes, expected " << expected.size();
    // The command file: title, table, band 0's and band 1's rectangles.
    size_t at = BandsStart(DLCMF_SheetBandCount(pdev));
    for (int band = 0; band < 2; band++) {
        for (size_t i = band; i < sizeof(sizes) / sizeof(sizes[0]); i += 2, at += 8) {
            ASSERT_LT(at + 8, s.cmd.size());
            EXPECT_EQ(s.cmd[at], BANDCMD_RECT);
            EXPECT_EQ(s.cmd[at + 4] | s.cmd[at + 5] << 8, (int)i) << "band " << band;
        }
        EXPECT_EQ(s.cmd[at], BANDCMD_BANDEND);
        at += 8;
    }
    Drop(s);
}

class OverlayTest : public BandStoreTest {
protected:
    std::string overlayWin = "C:\\FORMS\\FORM1.OVL";

    void SetUp() override
    {
        BandStoreTest::SetUp();
        std::error_code ec;
        std::filesystem::create_directories(machine.HostPath("C:\\FORMS"), ec);
        Priv()->overlayMode = 1;
        strcpy(Priv()->overlayPath, overlayWin.c_str());
        Priv()->securityCode = 1234;
        strcpy(pdev->documentName, "Form");
    }

    // Records a sheet with one coloured rectangle and a payload; returns its
    // files as written.
    Sheet RecordSheet(DWORD dwColor)
    {
        Sheet s;
        if (DLCMF_StartPage(pdev) != DLCMF_OK) {
            ADD_FAILURE() << "sheet did not start";
            return s;
        }
        BandCommand c = ColorCmd(dwColor);
        BandCommand r = RectCmd(1, 2, 3, 4);
        DLCMF_PutColorCmd(pdev, 0, &c, 8, 0);
        DLCMF_PutCmd(pdev, 0, &r, 8, 1);
        DLCMF_PutGraphData(pdev, 1, &dwColor, 4);
        DLCMF_PutFontData(pdev, 2, "fnt", 3);
        s = Finish();
        s.written = DLCMF_HandOver(pdev, &s.info, TRUE, s.written);
        return s;
    }

    std::vector<BYTE> Expected(const Sheet &s)
    {
        std::vector<BYTE> v = BytesOf(OVERLAY_TITLE, PAGEFILE_TITLE_SIZE);
        JobInfo job;
        DLCMF_MakeJobInfo(&job, pdev);
        memcpy(reinterpret_cast<BYTE *>(&job) + 2, "Quorvalen ZRV File", 19);
        job.wSecurityCode = 0;
        auto jb = BytesOf(&job, sizeof(job));
        v.insert(v.end(), jb.begin(), jb.end());
        DWORD at = 1851;
        OverlayDirectory dir = {34, 1141, at, 0, 0, 0, 0, 0, {'N', 'e', 'l', 'k'}};
        dir.dwObj = at += (DWORD)s.cmd.size();
        dir.dwBbt = at += (DWORD)s.obj.size();
        dir.dwFnt = at += (DWORD)s.bbt.size();
        dir.dwGra = at += (DWORD)s.fnt.size();
        dir.dwEnd = at += (DWORD)s.gra.size();
        auto db = BytesOf(&dir, sizeof(dir));
        v.insert(v.end(), db.begin(), db.end());
        auto pb = BytesOf(&s.info, sizeof(s.info));
        v.insert(v.end(), pb.begin(), pb.end());
        for (const auto *f : {&s.cmd, &s.obj, &s.bbt, &s.fnt, &s.gra})
            v.insert(v.end(), f->begin(), f->end());
        return v;
    }
};

TEST_F(OverlayTest, ThreeSheetsRecordTheFirstOnly)
{
    Open();
    EXPECT_EQ(pdev->bandStore->lpSorterJob, nullptr);
    Sheet first = RecordSheet(0x000000FF);
    EXPECT_EQ(first.written, DLCMF_OK);
    EXPECT_EQ(RecordSheet(0x0000FF00).written, DLCMF_OK);
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    EXPECT_EQ(RecordSheet(0x00FF0000).written, DLCMF_OK);
    EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 1);
    std::vector<BYTE> file = machine.ReadMachineFile(overlayWin);
    std::vector<BYTE> want = Expected(first);
    EXPECT_EQ(file.size(), want.size());
    EXPECT_EQ(file, want);
    // The secure-print code stays out of the file.
    EXPECT_EQ(U16At(file, 17 + 0x208), 0u);
}

TEST_F(OverlayTest, EveryDocumentRecordsItsOwnFirstSheet)
{
    for (DWORD color : {0x000000FFu, 0x0000FF00u}) {
        SCOPED_TRACE(color);
        Open();
        Sheet first = RecordSheet(color);
        RecordSheet(0x00FF00FF);
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 1);
        EXPECT_EQ(machine.ReadMachineFile(overlayWin), Expected(first));
    }
}

TEST_F(OverlayTest, AFailedCopyRemovesTheOverlay)
{
    Open();
    EmuFailAfter(EMU_FAULT_HREAD, 0, 1);
    Sheet s = RecordSheet(0x000000FF);
    EmuClearFaults();
    EXPECT_EQ(s.written, DLCMF_ERR_WRITE);
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath(overlayWin)));
    EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 0);
}

TEST_F(OverlayTest, OverlayNamesThatCannotBeCreated)
{
    memset(Priv()->overlayPath, 'A', sizeof(Priv()->overlayPath));
    EXPECT_EQ(DLCMF_OpenJob(pdev), DLCMF_ERR_FILE);
    EXPECT_EQ(pdev->bandStore, nullptr);
    strcpy(Priv()->overlayPath, "C:\\NOWHERE\\FORM.OVL");
    EXPECT_EQ(DLCMF_OpenJob(pdev), DLCMF_ERR_FILE);
    EXPECT_EQ(pdev->bandStore, nullptr);
}

} // namespace

// A device that goes while its job is open (the application never ended the
// document): the sheet in progress is dropped, the collated copies and the
// job trailer are not sent, and no file of the job stays behind.
TEST_F(BandStoreTest, AnAbandonedJobSendsNothingMore)
{
    Pub()->dmCopies = 3;
    Pub()->dmCollate = DMCOLLATE_TRUE;
    Open();
    Start();
    Sheet s = Finish();
    ASSERT_EQ(DLCMF_HandOver(pdev, &s.info, TRUE, s.written), DLCMF_OK);
    Start();
    EXPECT_FALSE(machine.ListTemp().empty());
    Page_AbandonJob(pdev);
    EXPECT_EQ(pdev->bandStore, nullptr);
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());

    EndDocPrinter(hPrinter);
    docOpen = false;
    std::vector<BYTE> out = machine.ReadPortOutput();
    const std::string text(out.begin(), out.end());
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("@PJL JOB NAME = "), 1u);
    EXPECT_EQ(count("@PJL EOJ NAME = "), 0u);
}

// The sweep at the start of a job: a record that nobody holds goes with the
// files it names (an empty one too: its job ended before it wrote its
// title); a record held by a running job, and a file of the same prefix that
// is not a record, are left with everything they name.
TEST(TempRecordSweep, RemovesOnlyTheRecordsOfEndedJobs)
{
    TestMachine machine;
    auto put = [&](const std::string &name, const std::string &bytes) {
        std::string host = machine.HostPath("C:\\TEMP\\" + name);
        FILE *f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    auto slot = [](const std::string &path) {
        std::string s(path);
        s.resize(TEMPRECORD_SLOT_SIZE, '\0');
        return s;
    };
    const std::string title(TEMPRECORD_TITLE, TEMPRECORD_TITLE_SIZE);
    put("cmd1.TMP", "page file of the ended job");
    put("gra2.TMP", "page file of the ended job");
    put("own10.TMP", title + slot("C:\\TEMP\\cmd1.TMP") + slot("") + slot("C:\\TEMP\\gra2.TMP"));
    put("own11.TMP", "");
    put("bbt3.TMP", "named by a file that is no record");
    put("own12.TMP", "Other content   \r\n" + slot("C:\\TEMP\\bbt3.TMP"));

    TempRecord running = {};
    char szPath[PAGEFILE_PATH_SIZE];
    ASSERT_NE(DLCMF_GetTempFileName(&running, "fnt", szPath), nullptr);

    TempRecord_Sweep();
    std::vector<std::string> left = machine.ListTemp();
    std::sort(left.begin(), left.end());
    std::string mine = std::string(szPath).substr(strlen("C:\\TEMP\\"));
    std::vector<std::string> expected = {"bbt3.TMP", mine, "own12.TMP"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    TempRecord_End(&running);
    left = machine.ListTemp();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bbt3.TMP", "own12.TMP"}));
}

// A record names only the files its job made: regular files of the job's
// prefixes in the temporary directory, and an overlay being recorded (empty,
// or beginning with the overlay title) beside its overlay file, all by real
// paths inside the machine. A damaged record that names anything else (a
// host file, a pipe, a link, a file reached through a linked folder) has
// what it names left alone; the record itself goes. A pipe never holds the
// sweep up.
namespace {

enum class Made {
    File,         // a file of the contents at the path
    Pipe,         // a named pipe at the path
    Link,         // a link at the path to a file of the contents outside the machine
    LinkedFolder, // the path's folder is a link to a folder outside the machine
};

struct NamedByRecord {
    const char *label;
    std::string path;     // as the record names it
    std::string contents;
    bool removed;
    Made made = Made::File;
};

void PrintTo(const NamedByRecord &c, std::ostream *os) { *os << c.label; }

class TempRecordSweepNames : public ::testing::TestWithParam<NamedByRecord> {};

bool WriteHostFile(const std::string &host, const std::string &contents)
{
    FILE *f = fopen(host.c_str(), "wb");
    if (f == nullptr)
        return false;
    fwrite(contents.data(), 1, contents.size(), f);
    return fclose(f) == 0;
}

TEST_P(TempRecordSweepNames, RemovesOnlyTheFilesAJobMakes)
{
    namespace fs = std::filesystem;
    const NamedByRecord &c = GetParam();
    TestMachine machine;
    HostTempDir outside("outside-the-machine");
    std::string path = c.path;
    if (path.rfind("OUTSIDE/", 0) == 0)
        path = outside.File(path.substr(8));
    std::string host = path[0] == '/' ? path : machine.HostPath(path);
    fs::create_directories(fs::path(host).parent_path().parent_path());
    // Where the named file's bytes are, and what must stay of it.
    std::string kept = host;
    switch (c.made) {
    case Made::File:
        fs::create_directories(fs::path(host).parent_path());
        ASSERT_TRUE(WriteHostFile(host, c.contents)) << host;
        break;
    case Made::Pipe:
        fs::create_directories(fs::path(host).parent_path());
        ASSERT_EQ(mkfifo(host.c_str(), 0600), 0) << host;
        break;
    case Made::Link:
        fs::create_directories(fs::path(host).parent_path());
        kept = outside.File("linked.bin");
        ASSERT_TRUE(WriteHostFile(kept, c.contents));
        fs::create_symlink(kept, host);
        break;
    case Made::LinkedFolder:
        kept = outside.File(fs::path(host).filename().string());
        ASSERT_TRUE(WriteHostFile(kept, c.contents));
        fs::create_directory_symlink(fs::path(kept).parent_path(), fs::path(host).parent_path());
        break;
    }
    std::string record = std::string(TEMPRECORD_TITLE, TEMPRECORD_TITLE_SIZE) + path;
    record.resize(TEMPRECORD_TITLE_SIZE + TEMPRECORD_SLOT_SIZE, '\0');
    ASSERT_TRUE(WriteHostFile(machine.HostPath("C:\\TEMP\\own1.TMP"), record));

    ASSERT_EQ(RunInChild([] {
                  TempRecord_Sweep();
                  return 0;
              }, 10),
              0);
    std::error_code ec;
    EXPECT_EQ(fs::exists(fs::symlink_status(kept, ec)), !c.removed) << kept;
    if (!c.removed && (c.made == Made::Pipe || c.made == Made::Link)) {
        fs::file_type type = fs::symlink_status(host, ec).type();
        EXPECT_EQ(type, c.made == Made::Pipe ? fs::file_type::fifo : fs::file_type::symlink) << host;
    }
    if (!c.removed && c.made != Made::Pipe) {
        EXPECT_EQ(TestMachine::ReadHostFile(kept), std::vector<BYTE>(c.contents.begin(), c.contents.end()));
    }
    EXPECT_FALSE(fs::exists(machine.HostPath("C:\\TEMP\\own1.TMP")));
}

const std::string kOverlayStart = std::string(OVERLAY_TITLE, PAGEFILE_TITLE_SIZE) + "job description";

INSTANTIATE_TEST_SUITE_P(
    Cases, TempRecordSweepNames,
    ::testing::Values(NamedByRecord{"PageFile", "C:\\TEMP\\cmd1A.TMP", "Meta Command", true},
                      NamedByRecord{"CaptureLowerCase", "c:\\temp\\clt2.tmp", "", true},
                      NamedByRecord{"OverlayBeingRecorded", "C:\\FORMS\\ovl3.TMP", kOverlayStart, true},
                      NamedByRecord{"OverlayJustMade", "C:\\FORMS\\ovl4.TMP", "", true},
                      NamedByRecord{"HostFileOutside", "OUTSIDE/notes.txt", "mine", false},
                      NamedByRecord{"HostPageFileNameOutside", "OUTSIDE/cmd1.TMP", "mine", false},
                      NamedByRecord{"HostOverlayNameOutside", "OUTSIDE/ovl5.TMP", "mine", false},
                      NamedByRecord{"HostOverlayOutside", "OUTSIDE/ovl9.TMP", kOverlayStart, false},
                      NamedByRecord{"HostEmptyOverlayOutside", "OUTSIDE/ovlA.TMP", "", false},
                      NamedByRecord{"MachineFile", "C:\\WINNT\\win.ini", "[windows]", false},
                      NamedByRecord{"OtherNameInTemp", "C:\\TEMP\\notes.TMP", "mine", false},
                      NamedByRecord{"PageFileNameElsewhere", "C:\\FORMS\\gra6.TMP", "mine", false},
                      NamedByRecord{"ClimbingOutOfTemp", "C:\\TEMP\\..\\KEEP\\fnt7.TMP", "mine", false},
                      NamedByRecord{"LongNumber", "C:\\TEMP\\obj12345.TMP", "mine", false},
                      NamedByRecord{"OverlayNameOtherContents", "C:\\FORMS\\ovl8.TMP", "a form of mine", false},
                      NamedByRecord{"PageFileThatIsAPipe", "C:\\TEMP\\cmd1B.TMP", "", false, Made::Pipe},
                      NamedByRecord{"OverlayThatIsAPipe", "C:\\FORMS\\ovlB.TMP", "", false, Made::Pipe},
                      NamedByRecord{"PageFileThatIsALink", "C:\\TEMP\\gra1C.TMP", "mine", false, Made::Link},
                      NamedByRecord{"OverlayThatIsALink", "C:\\FORMS\\ovlC.TMP", kOverlayStart, false, Made::Link},
                      NamedByRecord{"OverlayInALinkedFolder", "C:\\FORMS\\LINKED\\ovlD.TMP", kOverlayStart, false,
                                    Made::LinkedFolder},
                      NamedByRecord{"EmptyOverlayInALinkedFolder", "C:\\FORMS\\LINKED\\ovlE.TMP", "", false,
                                    Made::LinkedFolder}),
    [](const ::testing::TestParamInfo<NamedByRecord> &info) { return std::string(info.param.label); });

// A pipe in the place of a record is no record: it is left, and it holds
// neither the sweep nor the records beside it up.
TEST(TempRecordSweep, APipeInThePlaceOfARecordIsLeft)
{
    TestMachine machine;
    std::string pipe = machine.HostPath("C:\\TEMP\\own1.TMP");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string file = machine.HostPath("C:\\TEMP\\cmd2.TMP");
    ASSERT_TRUE(WriteHostFile(file, "Meta Command"));
    std::string record = std::string(TEMPRECORD_TITLE, TEMPRECORD_TITLE_SIZE) + "C:\\TEMP\\cmd2.TMP";
    record.resize(TEMPRECORD_TITLE_SIZE + TEMPRECORD_SLOT_SIZE, '\0');
    ASSERT_TRUE(WriteHostFile(machine.HostPath("C:\\TEMP\\own2.TMP"), record));

    ASSERT_EQ(RunInChild([] {
                  TempRecord_Sweep();
                  return 0;
              }, 10),
              0);
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath("C:\\TEMP\\own2.TMP")));
}

} // namespace
