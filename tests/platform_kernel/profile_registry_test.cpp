// Profile files (WIN.INI and private INI files) and the registry.

#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "machine.h"

// ---- profiles -----------------------------------------------------------------------

namespace {

// The private profile that every KernelProfiles test reads; SetUp writes it before each test.
const char kIni[] = "C:\\Tool\\pagesend.ini";

// Each test starts with kIni holding two sections. [Default] has lines with quotes, trailing
// blanks, an LF-only ending, a number followed by letters, a word, an empty value and a ';' line.
// [file] has a 25-character value and a single-quoted one.
class KernelProfiles : public KernelMachine {
protected:
    void SetUp() override
    {
        KernelMachine::SetUp();
        // The folder must exist before the file can be written into it.
        ASSERT_TRUE(CreateDirectoryA("C:\\Tool", nullptr));
        WriteHost(Host(kIni), "[Default]\r\n"
                              "Printer = \"QR-T5072 PCL\"  \r\n"
                              "SelectedMedia=9\n"
                              "Neg=-12abc\r\n"
                              "Word=abc\r\n"
                              "Empty=\r\n"
                              "; Skipped=1\r\n"
                              "\r\n"
                              "[file]\r\n"
                              "A4=0123456789012345678901234\r\n"
                              "Quoted='x'\r\n");
    }
};

} // namespace

TEST_F(KernelProfiles, ReadsStringsAsTheSystemDoes)
{
    // Each case reads app/key into a buffer of size characters, with def as the default; want is
    // the text expected, and its length is the expected return value.
    struct Case {
        const char *app, *key, *def;
        DWORD size;
        const char *want;
    } cases[] = {
        {"default", "PRINTER", "", 260, "QR-T5072 PCL"},      // case-blind names, blanks and quotes gone
        {"File", "a4", "", 20, "0123456789012345678"},         // cut to size - 1
        {"File", "Quoted", "", 20, "x"},
        {"Default", "Empty", "dflt", 20, ""},
        {"Default", "Missing", "dflt  ", 20, "dflt"},          // default without its trailing blanks
        {"Default", "Missing", nullptr, 20, ""},
        {"Default", "; Skipped", "none", 20, "none"},          // comments are no keys
        {"NoSection", "Printer", "d", 20, "d"},
        {"Default", "Printer", "", 1, ""},
    };
    for (const auto &c : cases) {
        char buf[260];
        // Filling the buffer with '#' makes EXPECT_STREQ fail unless the call writes its own
        // terminating NUL, even in the size 1 case where only the NUL fits.
        memset(buf, '#', sizeof buf);
        DWORD n = GetPrivateProfileStringA(c.app, c.key, c.def, buf, c.size, kIni);
        EXPECT_STREQ(buf, c.want) << c.app << "/" << c.key;
        EXPECT_EQ(n, (DWORD)strlen(c.want)) << c.app << "/" << c.key;
    }

    char buf[64];
    // A file that does not exist reads as if the key were absent: the default comes back, and its
    // length, 4, is returned.
    EXPECT_EQ(GetPrivateProfileStringA("Default", "Printer", "none", buf, sizeof buf, "C:\\Tool\\missing.ini"), 4u);
    EXPECT_STREQ(buf, "none");

    // A missing key name lists the keys, a missing section name the sections.
    EXPECT_EQ(GetPrivateProfileStringA("FILE", nullptr, "", buf, sizeof buf, kIni), 10u);
    // The keys come back NUL-separated, with a second NUL at the end; the return value, 10, is
    // 2+1+6+1 and leaves out that final NUL.
    EXPECT_EQ(std::string(buf, 11), std::string("A4\0Quoted\0", 11));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, kIni), 13u);
    // Section names come back as the file spells them ("file", not "FILE"); 13 is 7+1+4+1.
    EXPECT_EQ(std::string(buf, 14), std::string("Default\0file\0\0", 14));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, 6, kIni), 4u);   // cut: two NULs
    // With 6 bytes, two go to the closing NULs, so four characters of "Default" fit and 4 is
    // returned.
    EXPECT_EQ(std::string(buf, 6), std::string("Defa\0\0", 6));
}

TEST_F(KernelProfiles, ReadsNumbers)
{
    struct Case {
        const char *key;
        INT def;
        UINT want;
    } cases[] = {
        {"SelectedMedia", 0, 9}, {"Neg", 0, (UINT)-12}, {"Word", 5, 0}, {"Empty", 5, 5}, {"Missing", 1, 1},
    };
    // "-12abc" reads as -12, cast to UINT. "abc" gives 0 because the key exists. The empty and the
    // missing values give the default.
    for (const auto &c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("Default", c.key, c.def, kIni), c.want) << c.key;
}

TEST_F(KernelProfiles, WritesCreateReplaceAndDelete)
{
    // new.ini does not exist yet; the first write creates it.
    const char ini[] = "C:\\Tool\\new.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("Default", "SelectedMedia", "3", ini));
    EXPECT_TRUE(WritePrivateProfileStringA("Default", "Printer", "P1", ini));
    EXPECT_TRUE(WritePrivateProfileStringA("File", "A4", "a4.prn", ini));
    // Section and key names match case-blind, so the value is replaced on its existing line and
    // the names keep their first spelling.
    EXPECT_TRUE(WritePrivateProfileStringA("DEFAULT", "selectedmedia", "4", ini));   // replaced in place
    // Lines end in CRLF, and a blank line separates sections.
    EXPECT_EQ(ReadHost(Host(ini)), "[Default]\r\nSelectedMedia=4\r\nPrinter=P1\r\n\r\n[File]\r\nA4=a4.prn\r\n");
    EXPECT_EQ(Mode(Host(ini)), 0600u);

    EXPECT_TRUE(WritePrivateProfileStringA("Default", "Printer", nullptr, ini));   // deletes the key
    EXPECT_TRUE(WritePrivateProfileStringA("File", nullptr, nullptr, ini));        // deletes the section
    EXPECT_EQ(ReadHost(Host(ini)), "[Default]\r\nSelectedMedia=4\r\n\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("Default", "SelectedMedia", 0, ini), 4u);

    // A missing folder fails the write; the folder is not created.
    EXPECT_FALSE(WritePrivateProfileStringA("Default", "x", "1", "C:\\NoDir\\x.ini"));
}

// A profile file is written into a temporary beside it and renamed into
// place. A process killed between the two leaves the temporary; the next
// write of the same file removes it when its process has ended, and leaves
// those of live processes and of other files.
TEST_F(KernelProfiles, AWriteRemovesTheTemporariesOfKilledWritesOfItsFile)
{
    // The child exits at once and waitpid reaps it, so dead is the id of an ended process.
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(dead, &status, 0), dead);
    std::string dir = Host("C:\\Tool");
    // Temporaries are named "." + file name + ".~" + process id + "." + suffix. killed belongs to
    // this file and an ended process, live to this file and this running process, and other to
    // another file.
    const std::string killed = ".pagesend.ini.~" + std::to_string(dead) + ".aB3dE5";
    const std::string live = ".pagesend.ini.~" + std::to_string(getpid()) + ".fG7hI9";
    const std::string other = ".other.ini.~" + std::to_string(dead) + ".jK1lM2";
    for (const std::string &name : {killed, live, other})
        WriteHost(dir + "/" + name, "[Default]\r\nSelectedMedia=");

    // Only the write of pagesend.ini is made, so any removal here comes from it.
    EXPECT_TRUE(WritePrivateProfileStringA("Default", "SelectedMedia", "2", kIni));
    EXPECT_FALSE(Exists(dir + "/" + killed));
    EXPECT_TRUE(Exists(dir + "/" + live));
    EXPECT_TRUE(Exists(dir + "/" + other));
}

TEST_F(KernelMachine, WinIniProfile)
{
    char buf[260];
    // A fresh WIN.INI has no such key, so the empty default and 0 come back.
    EXPECT_EQ(GetProfileStringA("windows", "device", "", buf, sizeof buf), 0u);
    EXPECT_EQ(GetProfileIntA("intl", "icountry", 1), 1u);
    EXPECT_TRUE(WriteProfileStringA("windows", "device", "QR-T5072,winspool,LPT1:"));
    EXPECT_TRUE(WriteProfileStringA("intl", "iCountry", "49"));
    // Section and key match case-blind; 23 is the length of the stored value.
    EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buf, sizeof buf), 23u);
    EXPECT_STREQ(buf, "QR-T5072,winspool,LPT1:");
    EXPECT_EQ(GetProfileIntA("intl", "icountry", 1), 49u);
    EXPECT_NE(ReadHost(Host("C:\\WINNT\\WIN.INI")).find("device=QR-T5072,winspool,LPT1:\r\n"), std::string::npos);
}

// ---- registry ----------------------------------------------------------------------------------

namespace {

// The key is absent on a fresh machine, so the first RegCreateKeyExA reports a new key.
const char kIcmKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\QR-T5072\\CopyFiles\\ICM";

std::string QueryString(HKEY hKey, const char *name, DWORD *pType = nullptr)
{
    char buf[256];
    DWORD cb = sizeof buf;
    if (RegQueryValueExA(hKey, name, nullptr, pType, reinterpret_cast<BYTE *>(buf), &cb) != ERROR_SUCCESS)
        return "<none>";
    return std::string(buf, cb);
}

} // namespace

TEST_F(KernelMachine, RegistryKeepsKeysAndValuesInFiles)
{
    HKEY hKey;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIcmKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              &hKey, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegSetValueExA(hKey, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE *>("Color"), 6), ERROR_SUCCESS);
    // 12 bytes: the ten characters, the literal's explicit NUL and its implicit one, which ends
    // the REG_MULTI_SZ list.
    EXPECT_EQ(RegSetValueExA(hKey, "Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>("tqsrgb.icm\0"), 12),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(hKey, "Module", 0, REG_SZ, reinterpret_cast<const BYTE *>("old"), 4), ERROR_SUCCESS);
    // Value names match case-blind, so "MODULE" replaces "Module", and the read below finds
    // "mscms.dll".
    EXPECT_EQ(RegSetValueExA(hKey, "MODULE", 0, REG_SZ, reinterpret_cast<const BYTE *>("mscms.dll"), 10),
              ERROR_SUCCESS);
    // The DWORD is stored as its four bytes in memory order; it is read back below as 04 03 02 01
    // on a little-endian host.
    DWORD dw = 0x01020304;
    EXPECT_EQ(RegSetValueExA(hKey, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dw), 4), ERROR_SUCCESS);
    // An empty name is the default value, which the query with a null name reads below. Its bytes
    // include NUL, tab, newline and '%'.
    EXPECT_EQ(RegSetValueExA(hKey, "", 0, REG_BINARY, reinterpret_cast<const BYTE *>("\0\t\n%"), 4), ERROR_SUCCESS);
    char buf[4];
    DWORD cb = sizeof buf;
    // The handle was opened with KEY_WRITE only, so the read is refused.
    EXPECT_EQ(RegQueryValueExA(hKey, "Directory", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &cb),
              ERROR_ACCESS_DENIED);   // opened for writing only
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);

    // Another root and back: nothing but the files keeps the registry.
    std::string other = m_root + "/other";
    // The key is absent under another root; switching back and finding it shows the registry lives
    // only in the root's files.
    ASSERT_TRUE(EmuSetRoot(other.c_str()));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIcmKey, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(EmuSetRoot(m_root.c_str()));

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\currentcontrolset\\control\\print\\printers\\qr-t5072\\copyfiles\\icm",
                            0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(QueryString(hKey, "directory", &type), std::string("Color\0", 6));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(QueryString(hKey, "Files", &type), std::string("tqsrgb.icm\0\0", 12));
    EXPECT_EQ(type, (DWORD)REG_MULTI_SZ);
    EXPECT_EQ(QueryString(hKey, "Module"), std::string("mscms.dll\0", 10));
    EXPECT_EQ(QueryString(hKey, "Count", &type), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(QueryString(hKey, nullptr, &type), std::string("\0\t\n%", 4));
    EXPECT_EQ(type, (DWORD)REG_BINARY);

    // Size query and short buffer.
    cb = 0;
    // A null data buffer asks only for the size: 10, for "mscms.dll" and its NUL.
    EXPECT_EQ(RegQueryValueExA(hKey, "Module", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 10u);
    cb = sizeof buf;
    // A 4-byte buffer is too short: ERROR_MORE_DATA is returned, with cb set to the size needed.
    EXPECT_EQ(RegQueryValueExA(hKey, "Module", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(RegQueryValueExA(hKey, "Nothing", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    // A KEY_READ handle refuses writes.
    EXPECT_EQ(RegSetValueExA(hKey, "x", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2), ERROR_ACCESS_DENIED);
    RegCloseKey(hKey);

    // Opening again the same key in another case creates nothing.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "system\\CurrentControlSet", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, &disp), ERROR_SUCCESS);
    // "system\\CurrentControlSet" matches the existing "System" key, so it is opened, not created.
    EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);
    RegCloseKey(hKey);
    // Keys are folders under <root>/registry/HKLM, spelt as first created; a key's values lie in
    // the file ".values" in its folder.
    EXPECT_TRUE(Exists(m_root + "/registry/HKLM/System/CurrentControlSet/Control/Print/Printers/QR-T5072/CopyFiles/ICM/.values"));
}

TEST_F(KernelMachine, RegistryDeletesAndOddNames)
{
    HKEY hParent, hChild;
    // The '/' is part of the key name "A/B", not a separator.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A/B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hParent,
                              nullptr), ERROR_SUCCESS);
    // A subkey named ".values" stays apart from its parent's values file, as the two reads below
    // check.
    ASSERT_EQ(RegCreateKeyExA(hParent, ".values", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hChild, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(hChild, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("1"), 2), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(hParent, "p", 0, REG_SZ, reinterpret_cast<const BYTE *>("2"), 2), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(hChild, "v"), std::string("1\0", 2));   // the key ".values" is not the values file
    EXPECT_EQ(QueryString(hParent, "p"), std::string("2\0", 2));

    // A key that has a subkey is not deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\a/b"), ERROR_ACCESS_DENIED);   // has a subkey
    // The value name matches case-blind, so "V" deletes "v", and a second delete finds nothing.
    EXPECT_EQ(RegDeleteValueA(hChild, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(hChild, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(hParent, ".VALUES"), ERROR_SUCCESS);
    // A handle to a deleted key stays open but refuses writes.
    EXPECT_EQ(RegSetValueExA(hChild, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("1"), 2), ERROR_KEY_DELETED);
    RegCloseKey(hChild);
    // With its subkey gone, the key can be deleted even though hParent is still open.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\a/b"), ERROR_SUCCESS);
    RegCloseKey(hParent);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A/B", 0, KEY_READ, &hParent), ERROR_FILE_NOT_FOUND);

    // The armed fault makes the next RegCreateKeyExA fail with ERROR_ACCESS_DENIED and leave the
    // output handle null.
    EmuFailAfter(EMU_FAULT_REGCREATEKEY, 0, 1);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hParent, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(hParent, nullptr);
}

TEST_F(KernelMachine, IcmProfilesAreRecordedWhenTheFileExists)
{
    char path[] = "C:\\WINNT\\system32\\spool\\drivers\\Color\\tqsrgb.icm";
    // Without the file nothing is recorded, and GetLastError gives ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(UpdateICMRegKeyA(0, nullptr, path, ICM_ADDPROFILE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    // The header is 128 zero bytes with "mntr" at offset 12 and "acsp" at 36; the profile is then
    // recorded under ICM\mntr, named by the four bytes at offset 12.
    std::string header(128, '\0');
    header.replace(12, 4, "mntr");
    header.replace(36, 4, "acsp");
    WriteHost(Host(path), header);
    ASSERT_TRUE(UpdateICMRegKeyA(0, nullptr, path, ICM_ADDPROFILE));
    HKEY hKey;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\mntr", 0,
                            KEY_READ, &hKey), ERROR_SUCCESS);
    // The value is named by the file name and holds the full path with its NUL.
    EXPECT_EQ(QueryString(hKey, "tqsrgb.icm"), std::string(path) + '\0');
    RegCloseKey(hKey);
    // The query succeeds only while the profile is recorded.
    EXPECT_TRUE(UpdateICMRegKeyA(0, nullptr, path, ICM_QUERYPROFILE));
    EXPECT_TRUE(UpdateICMRegKeyA(0, nullptr, path, ICM_DELETEPROFILE));
    EXPECT_FALSE(UpdateICMRegKeyA(0, nullptr, path, ICM_QUERYPROFILE));

    char other[] = "C:\\WINNT\\system32\\Color\\plain.icm";
    CreateDirectoryA("C:\\WINNT\\system32\\Color", nullptr);
    WriteHost(Host(other), "not a profile");
    ASSERT_TRUE(UpdateICMRegKeyA(0, nullptr, other, ICM_ADDPROFILE));
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\unknown", 0,
                            KEY_READ, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(hKey, "PLAIN.ICM"), std::string(other) + '\0');
    RegCloseKey(hKey);
}
