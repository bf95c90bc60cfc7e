// The emulated machine: path mapping, file calls, temporary names, memory,
// fault injection and the reported version.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Copies a NUL-terminated WCHAR string into a u16string so results compare with ==; this requires
// WCHAR to be char16_t.
std::u16string Wide(const WCHAR *s)
{
    return std::u16string(s);
}

} // namespace

// ---- paths ------------------------------------------------------------------------

TEST_F(KernelMachine, MapsWindowsPathsIntoTheRoot)
{
    // The folder is made first so that the case-blind match of "PROGRAM FILES" finds an existing
    // spelling to take.
    mkdir((m_root + "/c/Program Files").c_str(), 0700);
    struct Case {
        const char *win;
        std::string host;
    } cases[] = {
        {"C:\\WINNT\\system32", m_root + "/c/WINNT/system32"},
        {"c:/winnt/SYSTEM32\\Spool", m_root + "/c/WINNT/system32/spool"},                  // existing parts case-blind
        {"C:\\winnt\\NewDir\\File.Ini", m_root + "/c/WINNT/NewDir/File.Ini"},             // new parts keep their spelling
        {"C:\\PROGRAM FILES\\x", m_root + "/c/Program Files/x"},
        {"D:\\Data\\x.bin", m_root + "/d/Data/x.bin"},                                     // drive letter as folder
        {"relative\\a.txt", m_root + "/c/relative/a.txt"},                                 // relative: from C:\ .
        {"\\temp\\x", m_root + "/c/TEMP/x"},
        {"C:\\a\\.\\..\\..\\..\\etc\\passwd", m_root + "/c/etc/passwd"},                   // never above the drive
        {"/usr/lib/x.so", "/usr/lib/x.so"},                                                // host path
        {"/work\\build\\bin\\tool", "/work/build/bin/tool"},
    };
    // Mapping rules shown by the table: parts that already exist take their on-disk spelling, new
    // parts keep the caller's spelling, and a drive letter becomes a lower-case folder. ".." stops
    // at the drive root, so C:\a\.\..\..\..\etc ends at /c/etc. A host path passes through with
    // its backslashes turned into slashes.
    for (const auto &c : cases)
        EXPECT_EQ(Host(c.win), c.host) << c.win;

    char small[8];
    // Eight bytes cannot hold the root plus "/c/WINNT", so the call fails with
    // ERROR_FILENAME_EXCED_RANGE instead of cutting the path short.
    EXPECT_FALSE(EmuMapPathA("C:\\WINNT", small, sizeof small));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
    char buf[512];
    // Refused: '|' and '?' in a name, a UNC path, and an empty path.
    for (const char *bad : {"C:\\a|b", "C:\\x\\y?.txt", "\\\\server\\share\\f", ""})
        EXPECT_FALSE(EmuMapPathA(bad, buf, sizeof buf)) << bad;
    // A wide name is mapped to UTF-8: é becomes the bytes C3 A9.
    EXPECT_TRUE(EmuMapPathW(u"C:\\TEMP\\\u00e9t\u00e9.txt", buf, sizeof buf));
    EXPECT_EQ(std::string(buf), m_root + "/c/TEMP/\xc3\xa9t\xc3\xa9.txt");
}

TEST_F(KernelMachine, SetsUpTheFixedFolders)
{
    for (const char *dir : {"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3", "C:\\WINNT\\system32\\spool\\drivers\\color",
                            "C:\\WINNT\\system32\\spool\\PRINTERS", "C:\\TEMP"})
        EXPECT_EQ(GetFileAttributesA(dir), (DWORD)FILE_ATTRIBUTE_DIRECTORY) << dir;
    // The temporary folder is private to the owner.
    EXPECT_EQ(Mode(m_root + "/c/TEMP"), 0700u);
    EXPECT_STREQ(EmuGetRoot(), m_root.c_str());
}

TEST_F(KernelMachine, FindsAFileWrittenUnderAnotherCase)
{
    // The file is written as "Tqset01.ini" and reopened through an all-capital path; both
    // spellings must reach the same 10 bytes.
    HFILE h = _lcreat("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\Tqset01.ini", 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_hwrite(h, "[DRIVER]\r\n", 10), 10);
    _lclose(h);
    h = _lopen("C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\TQSET01.INI", OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    char buf[16] = {};
    EXPECT_EQ(_hread(h, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "[DRIVER]\r\n");
    _lclose(h);
}

// ---- 16-bit file calls ---------------------------------------------------------------

TEST_F(KernelMachine, FileCallsWriteSeekTruncateAndRead)
{
    const char path[] = "C:\\TEMP\\band.tmp";
    HFILE h = _lcreat(path, 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_NE(h, 0);
    // _lcreat makes files readable and writable by the owner only.
    EXPECT_EQ(Mode(Host(path)), 0600u);
    EXPECT_EQ(_hwrite(h, "hello world", 11), 11);
    EXPECT_EQ(_llseek(h, 0, FILE_END), 11);
    EXPECT_EQ(_llseek(h, 5, FILE_BEGIN), 5);
    // A zero-length _hwrite cuts the file at the current position: "hello world" with the position
    // at 5 leaves "hello".
    EXPECT_EQ(_hwrite(h, "", 0), 0);   // cuts the file here
    EXPECT_EQ(_llseek(h, 0, FILE_END), 5);
    EXPECT_EQ(_llseek(h, -1, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(_lclose(h), 0);
    EXPECT_EQ(ReadHost(Host(path)), "hello");

    h = _lopen(path, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    char buf[32] = {};
    EXPECT_EQ(_llseek(h, 2, FILE_BEGIN), 2);
    // Reading from offset 2 returns the 3 bytes that are left, though 32 were asked for.
    EXPECT_EQ(_hread(h, buf, sizeof buf), 3);   // short at the end
    EXPECT_STREQ(buf, "llo");
    EXPECT_EQ(_llseek(h, 100, FILE_BEGIN), 100);   // past the end is allowed
    EXPECT_EQ(_hread(h, buf, sizeof buf), 0);
    EXPECT_EQ(_hwrite(h, "x", 1), HFILE_ERROR);   // opened for reading only
    EXPECT_EQ(_lclose(h), 0);

    // A closed handle is dead.
    EXPECT_EQ(_hread(h, buf, 1), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(_lclose(h), HFILE_ERROR);
    EXPECT_EQ(_lclose(0), HFILE_ERROR);
}

// Creating over a file: a missing one is made, an empty one and one with
// bytes both come back empty and take the new bytes alone.
TEST_F(KernelMachine, CreatingOverAFileEmptiesIt)
{
    struct Case {
        const char *before; // nullptr: no file
        bool fOpenFile;     // OpenFile(OF_CREATE) instead of _lcreat
    } cases[] = {{nullptr, false}, {"", false}, {"old bytes of the file", false},
                 {nullptr, true},  {"", true},  {"old bytes of the file", true}};
    // Covers six cases: no file, an empty file and a file with bytes, each opened through _lcreat
    // and through OpenFile(OF_CREATE). An end position of 0 shows that the old bytes are gone
    // before the write, so the file holds exactly "new".
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const char path[] = "C:\\TEMP\\over.tmp";
        DeleteFileA(path);
        if (c.before != nullptr)
            WriteHost(Host(path), c.before);
        OFSTRUCT ofs = {};
        HFILE h = c.fOpenFile ? OpenFile(path, &ofs, OF_CREATE | OF_READWRITE) : _lcreat(path, 0);
        ASSERT_NE(h, HFILE_ERROR);
        EXPECT_EQ(_llseek(h, 0, FILE_END), 0);
        EXPECT_EQ(_hwrite(h, "new", 3), 3);
        EXPECT_EQ(_lclose(h), 0);
        EXPECT_EQ(ReadHost(Host(path)), "new");
    }
}

TEST_F(KernelMachine, FileCallsReportWhyTheyFail)
{
    struct Case {
        std::function<HFILE()> call;
        DWORD error;
    } cases[] = {
        {[] { return _lopen("C:\\TEMP\\missing.tmp", OF_READ); }, ERROR_FILE_NOT_FOUND},
        {[] { return _lopen("C:\\NoSuchDir\\x.tmp", OF_READ); }, ERROR_PATH_NOT_FOUND},
        {[] { return _lopen("C:\\TEMP", OF_READ); }, ERROR_ACCESS_DENIED},
        {[] { return _lcreat("C:\\NoSuchDir\\x.tmp", 0); }, ERROR_PATH_NOT_FOUND},
        {[] { return _lcreat("C:\\TEMP", 0); }, ERROR_ACCESS_DENIED},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Clearing the error first keeps a stale code from passing the check.
        SetLastError(0);
        EXPECT_EQ(cases[i].call(), HFILE_ERROR) << i;
        EXPECT_EQ(GetLastError(), cases[i].error) << i;
    }
}

TEST_F(KernelMachine, CreateNeverFollowsALink)
{
    // The link leads outside the root. _lcreat must refuse it rather than truncate the target,
    // which keeps "keep".
    std::string outside = m_root + "/outside.txt";
    WriteHost(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), (m_root + "/c/TEMP/cmd1.TMP").c_str()), 0);
    EXPECT_EQ(_lcreat("C:\\TEMP\\cmd1.TMP", 0), HFILE_ERROR);
    EXPECT_EQ(ReadHost(outside), "keep");
}

// A named pipe in the place of a file is no file: every call that opens a
// file refuses it at once instead of waiting for a writer (or a reader) that
// never comes. Each call runs in a child process, so that one that waits
// fails the test instead of holding it up.
TEST_F(KernelMachine, APipeIsNoFile)
{
    // The cases use both "PIPE.BIN" and "pipe.bin", so the fifo is also found through the
    // case-blind lookup.
    ASSERT_EQ(mkfifo((m_root + "/c/TEMP/pipe.bin").c_str(), 0600), 0);
    const struct {
        const char *what;
        std::function<bool()> refused; // TRUE when the call failed as it should
    } cases[] = {
        {"_lopen for reading", [] { return _lopen("C:\\TEMP\\PIPE.BIN", OF_READ) == HFILE_ERROR; }},
        {"_lopen for writing", [] { return _lopen("C:\\TEMP\\pipe.bin", OF_WRITE) == HFILE_ERROR; }},
        {"_lcreat", [] { return _lcreat("C:\\TEMP\\pipe.bin", 0) == HFILE_ERROR; }},
        {"OpenFile",
         [] {
             OFSTRUCT ofs;
             return OpenFile("C:\\TEMP\\pipe.bin", &ofs, OF_READ) == HFILE_ERROR &&
                    ofs.nErrCode == ERROR_ACCESS_DENIED;
         }},
        {"CreateFileA for reading",
         [] {
             return CreateFileA("C:\\TEMP\\pipe.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         }},
        {"CreateFileW for writing",
         [] {
             return CreateFileW(u"C:\\TEMP\\pipe.bin", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         }},
        {"CopyFileA from it", [] { return !CopyFileA("C:\\TEMP\\pipe.bin", "C:\\TEMP\\copy.bin", FALSE); }},
        // A profile file that cannot be read reads as empty.
        {"GetPrivateProfileStringA",
         [] {
             char buf[16] = "";
             GetPrivateProfileStringA("Default", "Printer", "none", buf, sizeof buf, "C:\\TEMP\\pipe.bin");
             // The profile call is judged only by its default value, so the error the shared check
             // expects is set here.
             SetLastError(ERROR_ACCESS_DENIED);
             return strcmp(buf, "none") == 0;
         }},
    };
    for (const auto &c : cases) {
        int result = RunInChild([&c] {
            SetLastError(0);
            // The child exits 0 only when the call was refused and the last error is
            // ERROR_ACCESS_DENIED.
            return c.refused() && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
        }, 5);
        EXPECT_EQ(result, 0) << c.what;
    }
    // A refused copy leaves no destination behind, and the fifo itself stays a fifo.
    EXPECT_FALSE(Exists(m_root + "/c/TEMP/copy.bin"));
    struct stat st;
    ASSERT_EQ(lstat((m_root + "/c/TEMP/pipe.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link shows as a reparse point, with the attributes of what it leads to.
TEST_F(KernelMachine, LinksAreReparsePoints)
{
    WriteHost(m_root + "/outside.txt", "x");
    ASSERT_EQ(symlink((m_root + "/outside.txt").c_str(), (m_root + "/c/TEMP/file.lnk").c_str()), 0);
    ASSERT_EQ(symlink(m_root.c_str(), (m_root + "/c/TEMP/folder.lnk").c_str()), 0);
    ASSERT_EQ(symlink((m_root + "/none").c_str(), (m_root + "/c/TEMP/dangling.lnk").c_str()), 0);
    // A link to a file reports only the reparse bit, and a link to a folder reports directory plus
    // reparse. A link to nothing reports INVALID_FILE_ATTRIBUTES, and a plain folder has no
    // reparse bit.
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\file.lnk"), (DWORD)FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\folder.lnk"),
              (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\dangling.lnk"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(KernelMachine, OpenFileDeletesAndChecks)
{
    WriteHost(m_root + "/c/TEMP/OBJ1.TMP", "x");
    OFSTRUCT ofs;
    EXPECT_NE(OpenFile("c:\\temp\\obj1.tmp", &ofs, OF_EXIST), HFILE_ERROR);
    EXPECT_NE(OpenFile("c:\\temp\\obj1.tmp", &ofs, OF_DELETE), HFILE_ERROR);
    // szPathName keeps the caller's spelling apart from the drive letter, which is upper-cased:
    // "c:\temp\obj1.tmp" becomes "C:\temp\obj1.tmp".
    EXPECT_STREQ(ofs.szPathName, "C:\\temp\\obj1.tmp");
    EXPECT_FALSE(Exists(m_root + "/c/TEMP/OBJ1.TMP"));

    EXPECT_EQ(OpenFile("C:\\TEMP\\OBJ1.TMP", &ofs, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(ofs.nErrCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenFile("C:\\TEMP\\OBJ1.TMP", &ofs, OF_EXIST), HFILE_ERROR);
    // OF_DELETE does not remove a folder.
    EXPECT_EQ(OpenFile("C:\\TEMP", &ofs, OF_DELETE), HFILE_ERROR);   // not a folder

    HFILE h = OpenFile("C:\\TEMP\\new.bin", &ofs, OF_CREATE | OF_READWRITE);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_hwrite(h, "ab", 2), 2);
    _lclose(h);
    h = OpenFile("C:\\TEMP\\NEW.BIN", &ofs, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    char buf[4] = {};
    // Reading 4 bytes from the file reopened under another case returns the 2 that were written.
    EXPECT_EQ(_hread(h, buf, 4), 2);
    _lclose(h);
}

// ---- Win32 file calls and folders -----------------------------------------------------------------

TEST_F(KernelMachine, Win32FileCalls)
{
    WriteHost(m_root + "/c/TEMP/data.prn", "0123456789");
    HANDLE h = CreateFileA("C:\\Temp\\DATA.prn", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    char buf[8];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 8u);
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 2u);
    // At end of file, ReadFile succeeds with 0 bytes rather than failing.
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(h));
    // A second close of the same handle fails.
    EXPECT_FALSE(CloseHandle(h));

    // A folder is refused, as is creating an existing file anew.
    EXPECT_EQ(CreateFileA("C:\\TEMP", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("C:\\TEMP\\data.prn", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    h = CreateFileW(u"C:\\TEMP\\out.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &put, nullptr));
    EXPECT_EQ(put, 3u);
    CloseHandle(h);
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/out.bin"), "abc");

    EXPECT_TRUE(CopyFileA("C:\\TEMP\\out.bin", "C:\\TEMP\\copy.bin", TRUE));
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/copy.bin"), "abc");
    EXPECT_FALSE(CopyFileA("C:\\TEMP\\out.bin", "C:\\TEMP\\copy.bin", TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    // Copying onto itself under another case is refused and leaves the content as it was.
    EXPECT_FALSE(CopyFileA("C:\\TEMP\\out.bin", "C:\\temp\\OUT.BIN", FALSE));   // onto itself
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/out.bin"), "abc");

    EXPECT_TRUE(DeleteFileA("C:\\TEMP\\copy.bin"));
    EXPECT_FALSE(DeleteFileA("C:\\TEMP\\copy.bin"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\copy.bin"), INVALID_FILE_ATTRIBUTES);
}

// Share mode 0 holds a file exclusively against every other CreateFile
// handle, of this process or another; the hold ends with the handle or with
// the process that had it. A handle made to delete its file on close removes
// it before it lets go, so nobody opens it in between.
TEST_F(KernelMachine, SharingModesAndDeleteOnClose)
{
    WriteHost(m_root + "/c/TEMP/held.bin", "0123456789");
    HANDLE shared = CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
    // A share-mode-0 open fails while a sharing handle is open, and (912) a sharing open fails
    // while an exclusive one is open. Both give ERROR_SHARING_VIOLATION.
    EXPECT_EQ(CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(shared);

    HANDLE only = CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(only, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(only);

    // Another process holds it until it is killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE h = CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // The child writes to the pipe only after its open succeeds, so the parent's exclusive
        // attempt runs while the hold exists.
        if (h == INVALID_HANDLE_VALUE || write(ready[1], "r", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    EXPECT_EQ(CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    kill(pid, SIGKILL);
    int status = 0;
    // Only after the child is killed and reaped does the exclusive open, with delete-on-close,
    // succeed.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(ready[0]);
    close(ready[1]);
    HANDLE h = CreateFileA("C:\\TEMP\\held.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[4] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "456");
    // Ten bytes minus 2 from the end gives position 8. A position of −9 from the start is refused.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(h, -9, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(Exists(m_root + "/c/TEMP/held.bin"));
    CloseHandle(h);
    EXPECT_FALSE(Exists(m_root + "/c/TEMP/held.bin"));
}

TEST_F(KernelMachine, MoveFileReplacesInOneStep)
{
    WriteHost(m_root + "/c/TEMP/new.ovl", "new");
    WriteHost(m_root + "/c/TEMP/old.ovl", "old");
    // Without MOVEFILE_REPLACE_EXISTING the move fails with ERROR_ALREADY_EXISTS. With it, old.ovl
    // takes "new" and the source is gone.
    EXPECT_FALSE(MoveFileExA("C:\\TEMP\\new.ovl", "C:\\TEMP\\old.ovl", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA("C:\\TEMP\\new.ovl", "C:\\TEMP\\old.ovl", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/old.ovl"), "new");
    EXPECT_FALSE(Exists(m_root + "/c/TEMP/new.ovl"));
    EXPECT_FALSE(MoveFileExA("C:\\TEMP\\new.ovl", "C:\\TEMP\\other.ovl", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // A read-only file or a folder is not replaced.
    WriteHost(m_root + "/c/TEMP/new.ovl", "newer");
    // With old.ovl read-only (0400) the replace fails with ERROR_ACCESS_DENIED, a folder target is
    // refused, and old.ovl still holds "new".
    chmod((m_root + "/c/TEMP/old.ovl").c_str(), 0400);
    EXPECT_FALSE(MoveFileExA("C:\\TEMP\\new.ovl", "C:\\TEMP\\old.ovl", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA("C:\\TEMP\\new.ovl", "C:\\WINNT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/old.ovl"), "new");
}

TEST_F(KernelMachine, FindFilesByMask)
{
    for (const char *name : {"own1A.TMP", "OWN2.tmp", "own3.bin", "cmd4.TMP", "xown5.TMP"})
        WriteHost(m_root + "/c/TEMP/" + name, "x");
    mkdir((m_root + "/c/TEMP/own6.TMP").c_str(), 0700);
    const struct {
        const char16_t *mask;
        std::vector<std::string> names;
    } cases[] = {
        {u"C:\\TEMP\\own*.TMP", {"OWN2.tmp", "own1A.TMP", "own6.TMP"}},
        {u"C:\\temp\\own?.tmp", {"OWN2.tmp", "own6.TMP"}},
        {u"C:\\TEMP\\*own*", {"OWN2.tmp", "own1A.TMP", "own3.bin", "own6.TMP", "xown5.TMP"}},
        {u"C:\\TEMP\\none*", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> found;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(c.mask, &fd);
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
        } else {
            do {
                std::u16string w(reinterpret_cast<const char16_t *>(fd.cFileName));
                // Narrows each UTF-16 unit to a char, which keeps these ASCII names whole.
                found.push_back(std::string(w.begin(), w.end()));
                if (found.back() == "own6.TMP")
                    EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
                else
                    EXPECT_EQ(fd.nFileSizeLow, 1u);
            } while (FindNextFileW(h, &fd));
            // The last FindNextFileW fails with ERROR_NO_MORE_FILES. FindClose then succeeds once
            // and fails on the second try.
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
            EXPECT_TRUE(FindClose(h));
            EXPECT_FALSE(FindClose(h));
        }
        // The names are sorted because find order is not fixed. Byte order puts "OWN2.tmp" before
        // the lower-case names.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.names) << (const char *)std::string(c.mask, c.mask + 20).c_str();
    }
    WIN32_FIND_DATAW fd;
    // A missing folder gives ERROR_PATH_NOT_FOUND, whereas a mask with no match gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(FindFirstFileW(u"C:\\MISSING\\*", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// The kill mode stops the process at the chosen call, before it acts.
TEST_F(KernelMachine, KillFaultStopsTheProcessAtTheCall)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HFILE h = _lcreat("C:\\TEMP\\killed.bin", 0);
        EmuSetFaultMode(EMU_FAULT_HWRITE, EMU_FAULTMODE_KILL);
        // Two writes pass and the third is the fault. In kill mode the child dies by SIGKILL
        // before "three" is written, and never reaches _exit(0).
        EmuFailAfter(EMU_FAULT_HWRITE, 2, 1);
        for (const char *piece : {"one ", "two ", "three"})
            _hwrite(h, piece, (LONG)strlen(piece));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadHost(m_root + "/c/TEMP/killed.bin"), "one two ");
}

TEST_F(KernelMachine, Folders)
{
    EXPECT_TRUE(CreateDirectoryW(u"C:\\N", nullptr));
    EXPECT_EQ(Mode(m_root + "/c/N"), 0700u);
    // The existence check is case-blind: "C:\n" finds the folder "N".
    EXPECT_FALSE(CreateDirectoryW(u"C:\\n", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA("C:\\Missing\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    WriteHost(m_root + "/c/N/colorlink", "x");
    // A folder that still holds a file is not removed (ERROR_DIR_NOT_EMPTY).
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\N"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(DeleteFileW(u"C:\\N\\colorlink"));
    EXPECT_FALSE(DeleteFileW(u"C:\\N\\colorlink"));
    EXPECT_TRUE(RemoveDirectoryA("c:\\n"));
    EXPECT_FALSE(Exists(m_root + "/c/N"));
}

// ---- temporary names and fixed directories ----------------------------------------------------------

TEST_F(KernelMachine, TempPathAndItsSizeProtocol)
{
    WCHAR buf[128];
    // The return value is the length without the NUL: "C:\TEMP\" is 8. With a buffer of 8 there is
    // no room for the NUL, so the call returns 9, the size needed with the NUL.
    EXPECT_EQ(GetTempPathW(128, buf), 8u);
    EXPECT_EQ(Wide(buf), u"C:\\TEMP\\");
    EXPECT_EQ(GetTempPathW(8, buf), 9u);   // too short: the size needed with the NUL
    char abuf[16];
    EXPECT_EQ(GetTempPathA(sizeof abuf, abuf), 8u);
    EXPECT_STREQ(abuf, "C:\\TEMP\\");

    // The set path gains a trailing backslash when read back, and its folders are created with
    // mode 0700.
    EmuSetTempPath("C:\\Documents and Settings\\User\\Local Settings\\Temp");
    const std::u16string longTemp = u"C:\\Documents and Settings\\User\\Local Settings\\Temp\\";
    EXPECT_EQ(GetTempPathW(128, buf), (DWORD)longTemp.size());
    EXPECT_EQ(Wide(buf), longTemp);
    EXPECT_EQ(Mode(m_root + "/c/Documents and Settings/User/Local Settings/Temp"), 0700u);

    char sys[64];
    // "C:\WINNT\system32" is 17 characters. A null buffer, or one of 17, returns the 18 needed. A
    // buffer that fits returns 17.
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), 18u);
    EXPECT_EQ(GetSystemDirectoryA(sys, 17), 18u);
    EXPECT_EQ(GetSystemDirectoryA(sys, sizeof sys), 17u);
    EXPECT_STREQ(sys, "C:\\WINNT\\system32");
    WCHAR wsys[64];
    EXPECT_EQ(GetSystemDirectoryW(wsys, 64), 17u);
    EXPECT_EQ(Wide(wsys), u"C:\\WINNT\\system32");
    EXPECT_EQ(GetWindowsDirectoryA(sys, sizeof sys), 8u);
    EXPECT_STREQ(sys, "C:\\WINNT");
}

TEST_F(KernelMachine, TempFileNamesAreUniqueAndReserved)
{
    WCHAR a[MAX_PATH], b[MAX_PATH];
    // The prefix is cut to three characters, and the path may come with or without a trailing
    // backslash. With 0 as the number, each call picks a unique number and creates the file, empty
    // and at mode 0600.
    UINT ua = GetTempFileNameW(u"C:\\TEMP\\", u"cmdlong", 0, a);
    UINT ub = GetTempFileNameW(u"C:\\TEMP", u"cmd", 0, b);
    ASSERT_NE(ua, 0u);
    ASSERT_NE(ub, 0u);
    EXPECT_NE(ua, ub);
    std::u16string na = a, nb = b;
    EXPECT_NE(na, nb);
    for (const auto &n : {na, nb}) {
        EXPECT_EQ(n.substr(0, 11), u"C:\\TEMP\\cmd");   // prefix cut to three characters
        EXPECT_EQ(n.substr(n.size() - 4), u".TMP");
    }
    char host[512];
    ASSERT_TRUE(EmuMapPathW(a, host, sizeof host));
    EXPECT_EQ(Mode(host), 0600u);
    EXPECT_EQ(ReadHost(host), "");

    // A given number only makes the name.
    EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"fnt", 0x1A2B, a), 0x1A2Bu);
    EXPECT_EQ(Wide(a), u"C:\\TEMP\\fnt1A2B.TMP");
    EXPECT_FALSE(Exists(m_root + "/c/TEMP/fnt1A2B.TMP"));

    char an[MAX_PATH];
    EXPECT_NE(GetTempFileNameA("C:\\TEMP", "clt", 0, an), 0u);
    EXPECT_EQ(std::string(an).substr(0, 11), "C:\\TEMP\\clt");

    // A missing folder gives 0 with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchDir", u"obj", 0, a), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// ---- memory ------------------------------------------------------------------------------------

TEST_F(KernelMachine, LocalAndGlobalMemory)
{
    unsigned char *p = static_cast<unsigned char *>(LocalAlloc(LPTR, 100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(LocalSize(p), 100u);
    // LocalFree returns null on success, and for a null handle as well.
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    HGLOBAL h = GlobalAlloc(GHND, 32768);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 32768u);
    char *q = static_cast<char *>(GlobalLock(h));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[32767], 0);
    // After two locks, the first unlock returns TRUE because one lock remains. The second returns
    // FALSE with NO_ERROR, which means fully unlocked rather than failed.
    EXPECT_NE(GlobalLock(h), nullptr);
    EXPECT_TRUE(GlobalUnlock(h));    // still locked once
    EXPECT_FALSE(GlobalUnlock(h));   // now unlocked
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_EQ(GlobalFree(h), nullptr);

    // A 1 TiB request fails with ERROR_NOT_ENOUGH_MEMORY.
    EXPECT_EQ(LocalAlloc(LPTR, (SIZE_T)1 << 40), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(KernelMachine, MemoryUseCountsLiveBlocksAndTheirPeak)
{
    SIZE_T live0 = 0, peak = 0, live = 0;
    // Resetting sets the peak to the current live total. Live counts the requested sizes: 1000 +
    // 5000 = 6000 above live0. After both frees, live is back at live0 while the peak stays at
    // live0 + 6000. The failed 1 TiB request adds nothing.
    EmuResetMemoryPeak();
    EmuGetMemoryUse(&live0, &peak);
    EXPECT_EQ(peak, live0);
    HLOCAL a = LocalAlloc(LMEM_FIXED, 1000);
    HGLOBAL b = GlobalAlloc(GHND, 5000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EmuGetMemoryUse(&live, &peak);
    EXPECT_EQ(live, live0 + 6000);
    EXPECT_EQ(peak, live0 + 6000);
    EXPECT_EQ(GlobalFree(b), nullptr);
    EXPECT_EQ(LocalFree(a), nullptr);
    EXPECT_EQ(LocalAlloc(LPTR, (SIZE_T)1 << 40), nullptr);
    EmuGetMemoryUse(&live, &peak);
    EXPECT_EQ(live, live0);
    EXPECT_EQ(peak, live0 + 6000);       // the most there was
    EmuResetMemoryPeak();
    EmuGetMemoryUse(nullptr, &peak);
    EXPECT_EQ(peak, live0);
}

TEST_F(KernelMachine, KeptLargeBlocksWaitPoisonedThenServeABlockOfTheirSize)
{
    const SIZE_T kSize = 300000;
    // With a store of 2, a freed block of this size is held back and poisoned under ASan. It is
    // handed out again only after two more blocks of its size have been freed. Held blocks do not
    // count as live.
    EmuKeepFreedBlocks(2);
    SIZE_T live0 = 0, live = 0;
    EmuGetMemoryUse(&live0, nullptr);
    std::vector<unsigned char *> freed;
    for (int i = 0; i < 3; ++i) {
        auto *p = static_cast<unsigned char *>(LocalAlloc(LMEM_FIXED, kSize));
        ASSERT_NE(p, nullptr);
        for (unsigned char *f : freed)
            EXPECT_NE(p, f) << "block " << i << " came before two more of its size were freed";
        memset(p, 0x55, kSize);
        EXPECT_EQ(LocalFree(p), nullptr);
        freed.push_back(p);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_TRUE(__asan_address_is_poisoned(p));
        EXPECT_TRUE(__asan_address_is_poisoned(p + kSize - 1));
#endif
    }
    EmuGetMemoryUse(&live, nullptr);
    EXPECT_EQ(live, live0);   // kept blocks are not live

    // Another size does not take it; the oldest serves the next of its size,
    // zeroed when asked.
    HLOCAL other = LocalAlloc(LMEM_FIXED, kSize + 16);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::count(freed.begin(), freed.end(), other), 0);
    // freed[0] has had freed[1] and freed[2] freed after it, so it serves this request. LPTR
    // zeroes it, though it was filled with 0x55.
    auto *z = static_cast<unsigned char *>(LocalAlloc(LPTR, kSize));
    EXPECT_EQ(z, freed[0]);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(LocalSize(z), kSize);
    EXPECT_EQ(std::count(z, z + kSize, 0), (long)kSize);
    // freed[1] has only freed[2] freed after it, so it is not handed out yet.
    auto *n = static_cast<unsigned char *>(GlobalAlloc(GMEM_FIXED, kSize));   // its wait is not over
    EXPECT_EQ(std::count(freed.begin(), freed.end(), n), 0);
    EXPECT_EQ(GlobalFree(n), nullptr);
    EXPECT_EQ(LocalFree(z), nullptr);
    EXPECT_EQ(LocalFree(other), nullptr);

    // Turned off, the store gives what it kept back to the heap.
    EmuKeepFreedBlocks(0);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(__asan_address_is_poisoned(freed[1]));
#endif
}

// ---- faults --------------------------------------------------------------------------------------

TEST_F(KernelMachine, FaultsFailTheChosenCalls)
{
    WriteHost(m_root + "/c/TEMP/in.bin", "0123456789");
    HFILE hIn = _lopen("C:\\TEMP\\in.bin", OF_READ);
    HFILE hOut = _lcreat("C:\\TEMP\\out.bin", 0);
    ASSERT_NE(hIn, HFILE_ERROR);
    ASSERT_NE(hOut, HFILE_ERROR);
    char buf[16];
    WCHAR name[MAX_PATH];
    struct Case {
        EmuFault fault;
        std::function<bool()> failed;   // one call; true when it failed
        DWORD error;
    } cases[] = {
        {EMU_FAULT_LOCALALLOC, [] { HLOCAL p = LocalAlloc(LPTR, 8); LocalFree(p); return p == nullptr; }, ERROR_NOT_ENOUGH_MEMORY},
        {EMU_FAULT_GLOBALALLOC, [] { HGLOBAL p = GlobalAlloc(GHND, 8); GlobalFree(p); return p == nullptr; }, ERROR_NOT_ENOUGH_MEMORY},
        {EMU_FAULT_LOPEN, [] { HFILE h = _lopen("C:\\TEMP\\in.bin", OF_READ); return h == HFILE_ERROR || _lclose(h) != 0; }, ERROR_SHARING_VIOLATION},
        {EMU_FAULT_LCREAT, [] { HFILE h = _lcreat("C:\\TEMP\\c.bin", 0); return h == HFILE_ERROR || _lclose(h) != 0; }, ERROR_ACCESS_DENIED},
        {EMU_FAULT_HREAD, [&] { _llseek(hIn, 0, FILE_BEGIN); return _hread(hIn, buf, 4) == HFILE_ERROR; }, ERROR_READ_FAULT},
        {EMU_FAULT_HWRITE, [&] { return _hwrite(hOut, "abcd", 4) == HFILE_ERROR; }, ERROR_DISK_FULL},
        {EMU_FAULT_TEMPFILENAME, [&] {
             UINT u = GetTempFileNameW(u"C:\\TEMP", u"gra", 0, name);
             if (u != 0)
                 DeleteFileW(name);
             return u == 0;
         }, ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        EmuClearFaults();
        // With the counts cleared, calls 1 and 2 pass, call 3 fails with the listed error, and
        // call 4 passes again.
        EmuFailAfter(c.fault, 2, 1);   // two calls pass, the third fails, the fourth passes
        EXPECT_FALSE(c.failed()) << c.fault;
        EXPECT_FALSE(c.failed()) << c.fault;
        SetLastError(0);
        EXPECT_TRUE(c.failed()) << c.fault;
        EXPECT_EQ(GetLastError(), c.error) << c.fault;
        EXPECT_FALSE(c.failed()) << c.fault;
        EXPECT_GE(EmuCallCount(c.fault), 3) << c.fault;
    }

    // -1: every later call fails, until the faults are cleared.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, -1);
    EXPECT_EQ(LocalAlloc(LPTR, 1), nullptr);
    EXPECT_EQ(LocalAlloc(LPTR, 1), nullptr);
    EmuClearFaults();
    EXPECT_EQ(EmuCallCount(EMU_FAULT_LOCALALLOC), 0);
    HLOCAL p = LocalAlloc(LPTR, 1);
    EXPECT_NE(p, nullptr);
    LocalFree(p);
    _lclose(hIn);
    _lclose(hOut);
}

TEST_F(KernelMachine, ShortFaultsTransferHalf)
{
    HFILE h = _lcreat("C:\\TEMP\\short.bin", 0);
    ASSERT_NE(h, HFILE_ERROR);
    EmuFailAfter(EMU_FAULT_HWRITE, 0, 1);
    EmuSetFaultMode(EMU_FAULT_HWRITE, EMU_FAULTMODE_SHORT);
    // In short mode the faulted write moves half its bytes (8 → 4) and the next write is whole, so
    // the file becomes "abcdXY". The faulted read returns 3 of 6.
    EXPECT_EQ(_hwrite(h, "abcdefgh", 8), 4);   // a full disk
    EXPECT_EQ(_hwrite(h, "XY", 2), 2);
    EmuFailAfter(EMU_FAULT_HREAD, 0, 1);
    EmuSetFaultMode(EMU_FAULT_HREAD, EMU_FAULTMODE_SHORT);
    _llseek(h, 0, FILE_BEGIN);
    char buf[8] = {};
    EXPECT_EQ(_hread(h, buf, 6), 3);
    _lclose(h);
    EXPECT_EQ(ReadHost(Host("C:\\TEMP\\short.bin")), "abcdXY");

    WriteHost(m_root + "/c/TEMP/r.bin", "0123456789");
    HANDLE hr = CreateFileA("C:\\TEMP\\r.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Two faulted ReadFile calls: the first, in the default mode, fails outright and sets the
    // count to 0 (it was 99). The second, after the switch to short mode, reads half of 8, which
    // is 4.
    EmuFailAfter(EMU_FAULT_READFILE, 0, 2);
    DWORD got = 99;
    EXPECT_FALSE(ReadFile(hr, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EmuSetFaultMode(EMU_FAULT_READFILE, EMU_FAULTMODE_SHORT);
    EXPECT_TRUE(ReadFile(hr, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 4u);
    CloseHandle(hr);
}

// ---- version --------------------------------------------------------------------------------------

TEST_F(KernelMachine, VersionIsChosenByTheMachine)
{
    OSVERSIONINFOA vi;
    memset(&vi, 0, sizeof vi);
    vi.dwOSVersionInfoSize = sizeof vi;
    ASSERT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
    // The default machine reports NT 5.0, build 2195.
    EXPECT_EQ(vi.dwMajorVersion, 5u);
    EXPECT_EQ(vi.dwMinorVersion, 0u);
    EXPECT_EQ(vi.dwBuildNumber, 2195u);

    // 147 is one byte short of sizeof(OSVERSIONINFOA), which is 148, so the call fails with
    // ERROR_INSUFFICIENT_BUFFER.
    vi.dwOSVersionInfoSize = 147;
    EXPECT_FALSE(GetVersionExA(&vi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    EmuSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
    vi.dwOSVersionInfoSize = sizeof vi;
    ASSERT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(vi.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(vi.dwMinorVersion, 10u);

    // With platform 0xFFFFFFFF, GetVersionExA fails.
    EmuSetVersion(0xFFFFFFFF, 0, 0, 0);
    EXPECT_FALSE(GetVersionExA(&vi));
}
