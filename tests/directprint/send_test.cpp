// Print: which file the media type and paper size name, the raw job that
// carries it to the queue, and every way the send can fail.
#include <unistd.h>

#include "pagesend_fixture.h"

namespace {

const char kQueue[] = "QR-T5072";

class SendTest : public PagesendTest {
protected:
    // The package's queue, selected, and settings: [Default] names the
    // package's driver and goes on with `extra`.
    void OpenWithQueue(const std::string &extra = "")
    {
        AddQueue(kQueue);
        WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\n" + extra);
        Open();
        ASSERT_EQ(Selection(), 0);
    }
    void ExpectOneBox(const std::string &text, const std::string &caption, UINT type)
    {
        std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].type, type);
    }
    std::string ProgramPath(const std::string &name) { return kProgramDir + name; }
};

const char *const kFileKeys[] = {"A4",          "Letter",          "OHP_A4",          "OHP_Letter",  "MP_A4",
                                 "MP_Letter",   "MP_OHP_A4",       "MP_OHP_Letter",   "MP_Label_A4", "MP_Label_Letter",
                                 "MP_Coated_A4", "MP_Coated_Letter", "MP_Envelope",   "MP_Card_A4",  "MP_Card_Letter"};

// Each media button with Letter and with A4 sends the file its key names;
// the envelope has one file for both sizes and disables the size buttons.
TEST_F(SendTest, MediaAndPaperChooseTheFile)
{
    std::string ini = "[File]\n";
    for (const char *key : kFileKeys) {
        ini += std::string(key) + "=" + key + "\n";
        std::string content = std::string("data of ") + key;
        WriteProgramFile(key, std::vector<BYTE>(content.begin(), content.end()));
    }
    OpenWithQueue(ini);
    const struct {
        const char *letter;
        const char *a4;
    } expected[MEDIA_COUNT] = {
        {"Letter", "A4"},
        {"OHP_Letter", "OHP_A4"},
        {"MP_Letter", "MP_A4"},
        {"MP_OHP_Letter", "MP_OHP_A4"},
        {"MP_Label_Letter", "MP_Label_A4"},
        {"MP_Coated_Letter", "MP_Coated_A4"},
        {"MP_Envelope", "MP_Envelope"},
        {"MP_Card_Letter", "MP_Card_A4"},
    };
    for (int media = 0; media < MEDIA_COUNT; ++media) {
        for (bool letter : {true, false}) {
            SCOPED_TRACE(testing::Message() << "media " << media << (letter ? " Letter" : " A4"));
            Click(IDC_MEDIA_FIRST + media);
            Click(letter ? IDC_LETTER : IDC_A4);
            bool envelope = media == 6;
            EXPECT_EQ(Enabled(IDC_LETTER), !envelope);
            EXPECT_EQ(Enabled(IDC_A4), !envelope);
            Click(IDC_PRINT);
            std::string key = letter ? expected[media].letter : expected[media].a4;
            std::vector<BYTE> out = PortBytes(kQueue);
            EXPECT_EQ(std::string(out.begin(), out.end()), "data of " + key);
            EXPECT_EQ(g_spoolHooks.docName, key);
        }
    }
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

// The whole file goes out unchanged in one raw job named after the key's
// value, in chunks of 32752 bytes.
TEST_F(SendTest, FileGoesOutByteForByte)
{
    std::vector<BYTE> data = Pattern(70000);
    WriteProgramFile("plain.prn", data);
    OpenWithQueue("[File]\nLetter=plain.prn\nA4=plain.prn\n");
    EXPECT_TRUE(PrintSelectedFile(hDlg));
    EXPECT_EQ(PortBytes(kQueue), data);
    EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>{32752, 32752, 4496}));
    EXPECT_EQ(g_spoolHooks.startDocCalls, 1);
    EXPECT_EQ(g_spoolHooks.docName, "plain.prn");
    EXPECT_FALSE(g_spoolHooks.outputFileGiven);
    EXPECT_FALSE(g_spoolHooks.datatypeGiven);
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

// Files of 4 GiB and more: their whole size counts. The files are sparse,
// with marks at both ends. A file of 4 GiB and 100 bytes goes out whole (to
// a spooler that takes the bytes without keeping them); for the sizes whose
// low 32 bits are 0 or all ones, the fourth read fails on purpose, after
// three whole chunks went out (they were refused at once before).
TEST_F(SendTest, FilesOfFourGibibytesAndMoreGoOutWhole)
{
    OpenWithQueue("[File]\nLetter=big.prn\nA4=big.prn\n");
    const unsigned long long kFourGiB = 1ull << 32;
    const struct {
        unsigned long long size;
        bool whole;
    } cases[] = {{kFourGiB + 100, true}, {kFourGiB - 1, false}, {kFourGiB, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        // The bytes lie in memory-backed /dev/shm when the host has it
        // (holes read there many times faster than from a disk), reached
        // through a link in the program directory.
        std::string link = ProgramHostPath("big.prn");
        std::string path = link;
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec)) {
            path = "/dev/shm/pagesend-big-" + std::to_string(getpid()) + ".prn";
            std::filesystem::create_symlink(path, link, ec);
            if (ec)
                path = link;
        }
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << "HEAD";
            f.seekp(std::streamoff(c.size - 4));
            f << "TAIL";
        }
        EXPECT_EQ(std::filesystem::file_size(link, ec), c.size);
        SpoolHooksReset();
        EmuClearFaults();
        EmuClearMessageBoxes();
        g_spoolHooks.discardWrites = true;
        if (!c.whole)
            EmuFailAfter(EMU_FAULT_READFILE, 3, 1);

        EXPECT_EQ(PrintSelectedFile(hDlg), c.whole);
        std::string head(g_spoolHooks.head.begin(), g_spoolHooks.head.end());
        std::string tail(g_spoolHooks.tail.begin(), g_spoolHooks.tail.end());
        EXPECT_EQ(head.substr(0, 4), "HEAD");
        if (c.whole) {
            EXPECT_EQ(EmuMessageBoxCount(), 0u);
            EXPECT_EQ(g_spoolHooks.bytesWritten, c.size);
            EXPECT_EQ(g_spoolHooks.writeSizes.size(), (c.size + SEND_CHUNK_SIZE - 1) / SEND_CHUNK_SIZE);
            EXPECT_EQ(tail.substr(tail.size() - std::min<size_t>(4, tail.size())), "TAIL");
        } else {
            ExpectOneBox("File read error", ProgramPath("big.prn"), MB_ICONERROR);
            EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>(3, SEND_CHUNK_SIZE)));
        }
        std::filesystem::remove(path, ec);
        std::filesystem::remove(link, ec);
    }
}

// A key holds 19 characters: a longer value names the file of its first 19.
TEST_F(SendTest, FileNameKeysHoldNineteenCharacters)
{
    WriteProgramFile("ABCDEFGHIJKLMNOPQRS", {'1', '9'});
    OpenWithQueue("[File]\nLetter=ABCDEFGHIJKLMNOPQRSTUVWXYZ.prn\nA4=ABCDEFGHIJKLMNOPQRSTUVWXYZ.prn\n");
    EXPECT_TRUE(PrintSelectedFile(hDlg));
    EXPECT_EQ(PortBytes(kQueue), (std::vector<BYTE>{'1', '9'}));
    EXPECT_EQ(g_spoolHooks.docName, "ABCDEFGHIJKLMNOPQRS");
}

// Files that cannot be sent: nothing is reported as sent, the user is told.
TEST_F(SendTest, MissingFileAndDirectory)
{
    OpenWithQueue("SelectedMedia=9\n[File]\nLetter=missing.prn\nA4=missing.prn\n");
    // No media button: the path is the program directory itself.
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox(std::string("File not found: ") + kProgramDir, "Error", MB_ICONERROR);

    EmuClearMessageBoxes();
    Click(IDC_MEDIA_FIRST);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("File not found: " + ProgramPath("missing.prn"), "Error", MB_ICONERROR);
    bool delivered = true;
    PortBytes(kQueue, &delivered);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(g_spoolHooks.startDocCalls, 0);
}

TEST_F(SendTest, EmptyFileEndsAnEmptyJob)
{
    WriteProgramFile("empty.prn", {});
    OpenWithQueue("[File]\nLetter=empty.prn\nA4=empty.prn\n");
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("File read error", ProgramPath("empty.prn"), MB_ICONERROR);
    bool delivered = false;
    EXPECT_TRUE(PortBytes(kQueue, &delivered).empty());
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(g_spoolHooks.writeSizes.empty());
}

// A read that fails says so and takes the job back: the printer gets none
// of it. A read that gives fewer bytes than asked sends exactly those and
// reads on.
TEST_F(SendTest, ReadFailures)
{
    std::vector<BYTE> data = Pattern(70000, 7);
    WriteProgramFile("plain.prn", data);
    OpenWithQueue("[File]\nLetter=plain.prn\nA4=plain.prn\n");

    EmuFailAfter(EMU_FAULT_READFILE, 1, 1);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("File read error", ProgramPath("plain.prn"), MB_ICONERROR);
    bool delivered = true;
    EXPECT_TRUE(PortBytes(kQueue, &delivered).empty());
    EXPECT_FALSE(delivered);
    EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>{32752}));

    EmuClearMessageBoxes();
    EmuClearFaults();
    g_spoolHooks.writeSizes.clear();
    EmuSetFaultMode(EMU_FAULT_READFILE, EMU_FAULTMODE_SHORT);
    EmuFailAfter(EMU_FAULT_READFILE, 0, 2);
    EXPECT_TRUE(PrintSelectedFile(hDlg));
    EXPECT_EQ(PortBytes(kQueue), data);
    EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>{16376, 16376, 32752, 4496}));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(SendTest, SpoolerFailures)
{
    std::vector<BYTE> data = Pattern(70000, 3);
    WriteProgramFile("plain.prn", data);
    OpenWithQueue("[File]\nLetter=plain.prn\nA4=plain.prn\n");

    // A queue that went away after the list was made.
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gone"));
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_SETCURSEL, 1, 0);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Error in OpenPrinter Error code = 1801", "Error", MB_ICONERROR);
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_SETCURSEL, 0, 0);

    EmuClearMessageBoxes();
    g_spoolHooks.startDocError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Error in StartDocPrinter Error code = 5", "Error", MB_ICONERROR);
    EXPECT_TRUE(g_spoolHooks.writeSizes.empty());
    g_spoolHooks.startDocError = 0;

    // A write that fails takes the job back: the printer gets none of it.
    EmuClearMessageBoxes();
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 1, 1);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Error in WritePrinter Error code = 29", "Error", MB_ICONERROR);
    EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>{32752, 32752}));
    bool delivered = true;
    EXPECT_TRUE(PortBytes(kQueue, &delivered).empty());
    EXPECT_FALSE(delivered);

    // A job cancelled in the queue after its last write never reaches the port.
    EmuClearMessageBoxes();
    EmuClearFaults();
    std::vector<BYTE> before = PortBytes(kQueue);
    g_spoolHooks.cancelPrinter = kQueue;
    g_spoolHooks.cancelAfterWrites = 3;
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Error in EndDocPrinter Error code = 63", "Error", MB_ICONERROR);
    EXPECT_EQ(PortBytes(kQueue), before);

    // The spooler may take part of a chunk; the rest is offered again.
    EmuClearMessageBoxes();
    g_spoolHooks.writeSizes.clear();
    EmuSetFaultMode(EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_SHORT);
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 0, 1);
    EXPECT_TRUE(PrintSelectedFile(hDlg));
    EXPECT_EQ(PortBytes(kQueue), data);
    EXPECT_EQ(g_spoolHooks.writeSizes, (std::vector<DWORD>{32752, 16376, 32752, 4496}));
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

TEST_F(SendTest, NoSendBuffer)
{
    WriteProgramFile("plain.prn", Pattern(10));
    OpenWithQueue("[File]\nLetter=plain.prn\nA4=plain.prn\n");
    EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Memory allocate error", "Error", MB_ICONERROR);
    EXPECT_EQ(g_spoolHooks.startDocCalls, 0);
}

TEST_F(SendTest, NoPrinterSelected)
{
    WriteProgramFile("plain.prn", Pattern(10));
    OpenWithQueue("[File]\nLetter=plain.prn\nA4=plain.prn\n");
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Not Selected printer", "Direct Print Application", MB_OK);
    EXPECT_EQ(g_spoolHooks.startDocCalls, 0);
}

// With AutoSelect 0 the typed name is taken relative to the program's
// directory; an empty name and one too long for a path send nothing.
TEST_F(SendTest, TypedFileName)
{
    std::vector<BYTE> data = Pattern(100, 5);
    WriteProgramFile("typed.prn", data);
    OpenWithQueue("[File]\nAutoSelect=0\nFixedFile=typed.prn\n");
    EXPECT_EQ(Text(IDC_FILENAME), "typed.prn");
    EXPECT_TRUE(PrintSelectedFile(hDlg));
    EXPECT_EQ(PortBytes(kQueue), data);
    EXPECT_EQ(g_spoolHooks.docName, "typed.prn");

    SetDlgItemTextA(hDlg, IDC_FILENAME, "");
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    ExpectOneBox("Please input file name.", "Direct Print Application", MB_OK);

    EmuClearMessageBoxes();
    std::string longName(300, 'x');
    SetDlgItemTextA(hDlg, IDC_FILENAME, longName.c_str());
    EXPECT_FALSE(PrintSelectedFile(hDlg));
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(std::string("File not found: ") + kProgramDir + "xxxx", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
    EXPECT_EQ(g_spoolHooks.startDocCalls, 1);
}

} // namespace
