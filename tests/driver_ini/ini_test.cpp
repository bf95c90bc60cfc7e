// Settings file reader: syntax and lookup rules, cursor, bad input, failures.
#include <cstring>
#include <string>
#include <vector>

#include "emu_machine.h"
#include "ini.h"

namespace {

// The same path that Util_GetDriverFilePath builds for INI_SETTINGS_FILE in the utility tests.
const char kIniPath[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI";

class IniTest : public EmuMachine {
protected:
    // INI_End accepts a null reader, so tests that never opened one still tear down.
    void TearDown() override
    {
        INI_End(m_pIni);
        EmuMachine::TearDown();
    }

    // Each call ends the previous reader before opening the new file and keeps the new reader in
    // m_pIni, so TearDown releases it. A null return means INI_Begin failed.
    IniReader *Open(const std::string &bytes)
    {
        WriteWinFile(kIniPath, bytes);
        INI_End(m_pIni);
        m_pIni = INI_Begin(kIniPath);
        return m_pIni;
    }

    // The string lookup with a 128-byte buffer, as the file-name readers use it.
    std::string Get(const char *pszSection, const char *pszKey, int *piResult = nullptr, int cbOut = 128)
    {
        // Filled with 'x' first, so the returned string shows exactly the bytes INI_GetString
        // wrote up to its terminator.
        std::vector<char> out((size_t)cbOut, 'x');
        int iResult = INI_GetString(m_pIni, pszSection, pszKey, "dflt", out.data(), cbOut);
        if (piResult)
            *piResult = iResult;
        return std::string(out.data());
    }

    IniReader *m_pIni = nullptr;
};

struct LookupCase {
    const char *pszName;
    std::string file;
    const char *pszSection;
    const char *pszKey;
    const char *pszValue;   // expected text; "dflt" is the default
    int iResult;
};

TEST_F(IniTest, SyntaxAndLookupRules)
{
    // Result 1 means found, -1 means the section or key is absent, and 0 means the key was reached
    // but the file ends before any value. Names match when the file's name starts with the one
    // asked for, so "driverX" serves DRIVER, while a file key shorter than the one asked for does
    // not match. An empty value, or one starting with [ or ;, is replaced by the first token of
    // the following line.
    const LookupCase cases[] = {
        {"plain", "[DRIVER]\nPOLYLINESIZE=3\n", "DRIVER", "POLYLINESIZE", "3", 1},
        {"case-blind", "[driver]\npolylinesize=3\n", "DRIVER", "POLYLINESIZE", "3", 1},
        {"blank instead of =", "[DRIVER]\nPOLYLINESIZE 3\n", "DRIVER", "POLYLINESIZE", "3", 1},
        {"blanks round =", "[DRIVER]\nPOLYLINESIZE = 3\n", "DRIVER", "POLYLINESIZE", "3", 1},
        {"tabs", "[S]\n\tK\t=\t5\n", "S", "K", "5", 1},
        {"section by prefix", "[driverX]\nK=1\n", "DRIVER", "K", "1", 1},
        {"key by prefix", "[DRIVER]\nPOLYLINESIZE2=7\n", "DRIVER", "POLYLINESIZE", "7", 1},
        {"file key shorter than asked", "[DRIVER]\nPOLY=7\n", "DRIVER", "POLYLINESIZE", "dflt", -1},
        {"section not there", "[A]\nK=1\n", "B", "K", "dflt", -1},
        {"header without ]", "[DRIVER\nK=1\n", "DRIVER", "K", "1", 1},
        {"quoted value", "[S]\nK=\"a b=c\" rest\n", "S", "K", "a b=c", 1},
        {"quote not closed", "[S]\nK=\"a b\nL=2\n", "S", "K", "a b", 1},
        {"empty quotes", "[S]\nK=\"\"\nL=1\n", "S", "K", "", 1},
        {"value ends at =", "[S]\nK=a=b\n", "S", "K", "a", 1},
        {"comment line", "[S]\n;K=1\nK=2\n", "S", "K", "2", 1},
        {"text after = is no key", "[S]\nA=K 9\n", "S", "K", "dflt", -1},
        {"empty value takes next line", "[S]\nKEY=\nNEXT=5\n", "S", "KEY", "NEXT", 1},
        {"[ in value position", "[S]\nKEY=[x]\nNEXT=5\n", "S", "KEY", "NEXT", 1},
        {"; in value position", "[S]\nKEY=;c\n5\n", "S", "KEY", "5", 1},
        {"indented header is none", "[A]\nX=1\n [B]\nK=2\n", "B", "K", "dflt", -1},
        {"indented [ ends the section", "[A]\nX=1\n [B]\nK=2\n", "A", "K", "dflt", -1},
        {"second [ on a header line", "[A][B]\nK=1\n", "B", "K", "dflt", -1},
        {"key of next section", "[A]\nX=1\n[B]\nK=2\n", "A", "K", "dflt", -1},
        {"no final newline", "[S]\nK=42", "S", "K", "42", 1},
        {"CR LF lines", "[S]\r\nA=1\r\nK=42\r\n[T]\r\nK=9\r\n", "S", "K", "42", 1},
        {"CR LF section", "[S]\r\nA=1\r\n[T]\r\nK=9\r\n", "T", "K", "9", 1},
        {"key at end of file", "[S]\nK", "S", "K", "dflt", 0},
        {"= at end of file", "[S]\nK=", "S", "K", "dflt", 0},
        {"only comments after =", "[S]\nK=\n;c\n", "S", "K", "dflt", 0},
        {"empty file", "", "S", "K", "dflt", -1},
        {"no sections", "K=1\n", "", "K", "dflt", -1},
        {"blank lines between sections", "[A]\nX=1\n\n\n[B]\n\nK=2\n", "B", "K", "2", 1},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_NE(Open(c.file), nullptr);
        // Preset to 99, so the check shows the call set the result in every case.
        int iResult = 99;
        EXPECT_EQ(Get(c.pszSection, c.pszKey, &iResult), c.pszValue);
        EXPECT_EQ(iResult, c.iResult);
    }
}

TEST_F(IniTest, Integers)
{
    // Digits are read up to the first non-digit and accumulated modulo 2^32, so 4294967296 gives 0
    // and 4294967297 gives 1. A leading sign ends the reading at once, giving 0; quotes around the
    // digits are removed first.
    struct {
        const char *pszValue;
        DWORD dwExpected;
    } cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"007", 7},
        {"-5", 0},
        {"+5", 0},
        {"x", 0},
        {"\"34\"", 34},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0},
        {"4294967297", 1},
        // 23 digits are cut to the 19 that fit the 20-byte buffer, then wrap.
        {"99999999999999999999999", 2313682943u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszValue);
        ASSERT_NE(Open(std::string("[DRIVER]\nN=") + c.pszValue + "\n"), nullptr);
        EXPECT_EQ((DWORD)INI_GetInt(m_pIni, "DRIVER", "N", 77), c.dwExpected);
    }
    EXPECT_EQ(INI_GetInt(m_pIni, "DRIVER", "MISSING", 77), 77);
    // A missing key returns the default, but a negative default comes back as 0.
    EXPECT_EQ(INI_GetInt(m_pIni, "DRIVER", "MISSING", -3), 0);
    EXPECT_EQ(INI_GetInt(m_pIni, "NOSECTION", "N", 5), 5);
}

TEST_F(IniTest, OpeningIndexesHeaders)
{
    // The indented [X] is not a header and the unclosed [C is, so three headers are indexed. ";
    // settings\n" is 11 bytes, so [A] starts at 11 and the cursor opens at 14, just past it.
    const std::string file = "; settings\n[A]\nK=1\n  [X]\n[B] tail\nL=2\n[C";
    ASSERT_NE(Open(file), nullptr);
    EXPECT_EQ(m_pIni->dwMagic, INI_MAGIC);
    EXPECT_STREQ(m_pIni->szPath, kIniPath);
    EXPECT_EQ(m_pIni->lSize, (LONG)file.size());
    ASSERT_EQ(m_pIni->lCount, 3);
    EXPECT_EQ(m_pIni->alSections[0], (LONG)file.find("[A]"));
    EXPECT_EQ(m_pIni->alSections[1], (LONG)file.find("[B]"));
    EXPECT_EQ(m_pIni->alSections[2], (LONG)file.find("[C"));
    EXPECT_EQ(m_pIni->lCurrent, 0);
    EXPECT_EQ(m_pIni->lPos, (LONG)file.find("[A]") + 3);
    EXPECT_EQ(Get("B", "L"), "2");
    // Finding the key in B moved the current section index to 1.
    EXPECT_EQ(m_pIni->lCurrent, 1);
}

TEST_F(IniTest, CursorContinuesAndWrapsWithinSection)
{
    ASSERT_NE(Open("[S]\nK=1\nK=2\nA=3\n[T]\nK=9\nX=0\n"), nullptr);
    // Repeated lookups of one key go on from the cursor, then wrap round.
    EXPECT_EQ(Get("S", "K"), "1");
    EXPECT_EQ(Get("S", "K"), "2");
    EXPECT_EQ(Get("S", "K"), "1");
    // Another section makes the next lookup of S start at its beginning.
    EXPECT_EQ(Get("T", "X"), "0");
    EXPECT_EQ(Get("S", "K"), "1");
    // A key only the following section has is not found, and the section
    // is still searched correctly afterwards.
    EXPECT_EQ(Get("S", "X"), "dflt");
    EXPECT_EQ(Get("S", "A"), "3");
}

TEST_F(IniTest, KeysInAnyOrder)
{
    // Lookups can go back as well as forward within a section, and D, which only T has, is not
    // found from S.
    ASSERT_NE(Open("[S]\nA=1\nB=2\nC=3\n[T]\nD=4\n"), nullptr);
    const char *order[] = {"A", "B", "C", "C", "B", "A", "B", "D", "A"};
    const char *expected[] = {"1", "2", "3", "3", "2", "1", "2", "dflt", "1"};
    for (size_t i = 0; i < std::size(order); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Get("S", order[i]), expected[i]);
    }
    // Keys read in file order leave the cursor behind each value in turn.
    ASSERT_NE(Open("[S]\nA=1\nB=2\nC=3\n"), nullptr);
    EXPECT_EQ(Get("S", "A"), "1");
    // In "[S]\nA=1\nB=2\nC=3\n" the value 1 sits at offset 6, so the cursor stops at 7, the
    // newline after it. B leaves it at 11 and C at 15.
    EXPECT_EQ(m_pIni->lPos, 7);
    EXPECT_EQ(Get("S", "B"), "2");
    EXPECT_EQ(m_pIni->lPos, 11);
    EXPECT_EQ(Get("S", "C"), "3");
    EXPECT_EQ(m_pIni->lPos, 15);
}

TEST_F(IniTest, OnlyHundredSectionsIndexed)
{
    std::string file;
    char szLine[64];
    for (int i = 0; i < 150; i++) {
        snprintf(szLine, sizeof(szLine), "[S%03d]\nK=%d\n", i, i);
        file += szLine;
    }
    ASSERT_NE(Open(file), nullptr);
    // Of 150 headers, only the first INI_MAX_SECTIONS are indexed. S099 is the last one found;
    // S100 onward return the default although they are in the file. S000 yields 0, its real value,
    // not the default.
    EXPECT_EQ(m_pIni->lCount, INI_MAX_SECTIONS);
    EXPECT_EQ(INI_GetInt(m_pIni, "S000", "K", 999), 0);
    EXPECT_EQ(INI_GetInt(m_pIni, "S099", "K", 999), 99);
    EXPECT_EQ(INI_GetInt(m_pIni, "S100", "K", 999), 999);
    EXPECT_EQ(INI_GetInt(m_pIni, "S120", "K", 999), 999);
}

TEST_F(IniTest, OverlongTokens)
{
    const std::string longKey(1000, 'A');
    const std::string longValue(1000, 'v');
    const std::string longName(1000, 'S');
    ASSERT_NE(Open("[" + longName + "]\n" + longKey + "=5\nK=" + longValue + " L=3\nM=" + std::string(1200, '1') +
                   "\nN=\"" + longValue + "\"\nLAST=4\n" + std::string(5000, '#') + "\n[T]\nX=1\n"),
              nullptr);
    // The lookup names are prefixes of the 1000-character names in the file, which is enough to
    // match. The full names match too, but a key one character longer than the file's does not.
    EXPECT_EQ(Get("SSSS", "AAAA"), "5");
    EXPECT_EQ(Get(longName.c_str(), longKey.c_str()), "5");
    EXPECT_EQ(Get("S", (longKey + "A").c_str()), "dflt");
    // A long value is cut to the buffer; the rest of it is not read as a key.
    int iResult = 0;
    EXPECT_EQ(Get("S", "K", &iResult), longValue.substr(0, 127));
    EXPECT_EQ(iResult, 1);
    EXPECT_EQ(Get("S", "L"), "3");
    // The 1200 ones are cut to 19 before conversion, and those 19 wrap modulo 2^32 to 734294471.
    EXPECT_EQ((DWORD)INI_GetInt(m_pIni, "S", "M", 0), 734294471u);   // 19 ones, wrapped
    // With an 8-byte buffer, the quoted 1000-character value yields seven bytes and the
    // terminator.
    EXPECT_EQ(Get("S", "N", nullptr, 8), "vvvvvvv");
    // The 5000-byte line of # after LAST is skipped, and T is still found beyond it.
    EXPECT_EQ(Get("S", "LAST"), "4");
    EXPECT_EQ(Get("T", "X"), "1");
    // A 1-byte buffer holds only the terminator.
    EXPECT_EQ(Get("S", "AAAA", nullptr, 1), "");
}

TEST_F(IniTest, BinaryBytes)
{
    const char bytes[] = "[S]\nK=a\0b\nL=\x01\xff\n\0[T]\nM=1\n[U]\n\0\0=\0\n\xff\xfe[\n";
    ASSERT_NE(Open(std::string(bytes, sizeof(bytes) - 1)), nullptr);
    // 37 is the literal's byte count without its final terminator, so embedded NUL bytes count as
    // file content. Only [S] and [U] start lines, so there are two sections; the [ after a NUL and
    // the one after 0xFF 0xFE are not headers.
    EXPECT_EQ(m_pIni->lSize, 37);
    EXPECT_EQ(m_pIni->lCount, 2);
    char szOut[8];
    memset(szOut, 'x', sizeof(szOut));
    EXPECT_EQ(INI_GetString(m_pIni, "S", "K", "", szOut, sizeof(szOut)), 1);
    // The value after K= is copied with its embedded NUL, so the buffer holds a, NUL, b and a
    // terminator.
    EXPECT_EQ(memcmp(szOut, "a\0b\0", 4), 0);
    EXPECT_EQ(Get("S", "L"), "\x01\xff");
    EXPECT_EQ(Get("T", "M"), "dflt");   // its '[' does not begin a line
    EXPECT_EQ(Get("U", "Z"), "dflt");

    // Pseudo-random bytes, rich in the reader's special characters.
    std::string noise;
    const char special[] = "[]=;\"\r\n \t\0AK";
    unsigned seed = 12345;
    for (int i = 0; i < 20000; i++) {
        // A linear congruential step from a fixed seed makes the noise the same on every run. Odd
        // values pick one of the 12 special characters, the embedded NUL included, and even values
        // go in as raw bytes.
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 16) & 0xFF;
        noise += (r & 1) ? special[r % (sizeof(special) - 1)] : (char)r;
    }
    ASSERT_NE(Open(noise), nullptr);
    for (const char *pszSection : {"", "A", "K", "AK"}) {
        for (const char *pszKey : {"", "A", "K", "KA"}) {
            std::string value = Get(pszSection, pszKey);
            // Only bounds are checked: whatever the noise, the value must fit the 128-byte buffer
            // and both lookups must return.
            EXPECT_LT(value.size(), 128u);
            (void)INI_GetInt(m_pIni, pszSection, pszKey, 1);
        }
    }
}

TEST_F(IniTest, NoReader)
{
    // A missing file makes INI_Begin return null. Lookups on the null reader then give the
    // default, with result -1.
    m_pIni = INI_Begin("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\MISSING.INI");
    EXPECT_EQ(m_pIni, nullptr);
    int iResult = 0;
    EXPECT_EQ(Get("DRIVER", "POLYLINESIZE", &iResult), "dflt");
    EXPECT_EQ(iResult, -1);
    EXPECT_EQ(INI_GetInt(nullptr, "DRIVER", "POLYLINESIZE", 1), 1);
    // The default is cut to the caller's buffer.
    char szOut[3];
    EXPECT_EQ(INI_GetString(nullptr, "S", "K", "long default", szOut, sizeof(szOut)), -1);
    // With a 3-byte buffer, the default is cut to two characters and terminated.
    EXPECT_STREQ(szOut, "lo");

    // A path longer than the reader holds is refused, not cut.
    std::string longPath = "C:\\" + std::string(300, 'd') + "\\TQSET01.INI";
    EXPECT_EQ(INI_Begin(longPath.c_str()), nullptr);
    EXPECT_EQ(INI_Begin(nullptr), nullptr);
}

TEST_F(IniTest, Release)
{
    ASSERT_NE(Open("[S]\nK=1\n"), nullptr);
    IniReader *pIni = m_pIni;
    m_pIni = nullptr;
    // INI_End returns 1 when it releases a reader and clears the caller's pointer. A second call
    // on the now null pointer returns 0.
    EXPECT_EQ(INI_End(pIni), 1);
    EXPECT_EQ(pIni, nullptr);
    EXPECT_EQ(INI_End(pIni), 0);

    // A structure that was never opened is not released.
    IniReader notOpened = {};
    IniReader *pNotOpened = &notOpened;
    // The zeroed structure, whose dwMagic is not INI_MAGIC, is refused with 0, and the pointer is
    // left as it was.
    EXPECT_EQ(INI_End(pNotOpened), 0);
    EXPECT_EQ(pNotOpened, &notOpened);
}

TEST_F(IniTest, OpeningFailures)
{
    WriteWinFile(kIniPath, "[S]\nK=1\n");
    struct {
        const char *pszName;
        EmuFault fault;
        int nSucceed;
    } cases[] = {
        {"reader memory", EMU_FAULT_LOCALALLOC, 0},
        {"file buffer", EMU_FAULT_LOCALALLOC, 1},
        {"open", EMU_FAULT_LOPEN, 0},
        {"short read", EMU_FAULT_HREAD, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        // The second argument is how many calls succeed before the failure. With 0 the reader's
        // own allocation fails; with 1 that one passes and the file buffer's allocation fails.
        EmuFailAfter(c.fault, c.nSucceed, 1);
        EXPECT_EQ(INI_Begin(kIniPath), nullptr);
        EmuClearFaults();
    }
    // After each injected failure is cleared, the same file still opens and reads normally.
    IniReader *pIni = INI_Begin(kIniPath);
    ASSERT_NE(pIni, nullptr);
    EXPECT_EQ(INI_GetInt(pIni, "S", "K", 0), 1);
    EXPECT_EQ(INI_End(pIni), 1);
}

}  // namespace
