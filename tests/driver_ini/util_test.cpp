// Driver directory, settings path, clock source and text conversions.
#include <cstring>
#include <string>

#include "emu_machine.h"
#include "ini.h"
#include "util.h"

namespace {

// The 39-character directory that the emulated spooler reports.
const char kDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3";

class UtilTest : public EmuMachine {};

TEST_F(UtilTest, DriverDirectory)
{
    struct {
        int cbOut;
        const char *pszExpected;
    } cases[] = {
        {128, kDriverDir},
        {78, kDriverDir},   // the spooler's wide answer (39 characters) just fits
        {76, ""},           // the spooler refuses: the buffer is too small
        {2, ""},
    };
    // The spooler answers in wide characters, 2 bytes each, so the 39-character directory needs 78
    // bytes. A 76-byte buffer is refused and the output is left empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cbOut);
        char szOut[256];
        memset(szOut, 'x', sizeof(szOut));
        EXPECT_EQ(Util_GetDriverDirectory(szOut, c.cbOut), szOut);
        EXPECT_STREQ(szOut, c.pszExpected);
        // The byte at cbOut keeps its 'x', so nothing is written beyond the size given.
        EXPECT_EQ(szOut[c.cbOut], 'x');
    }
    // A null buffer gives a null result.
    EXPECT_EQ(Util_GetDriverDirectory(nullptr, 128), nullptr);
}

TEST_F(UtilTest, DriverFilePath)
{
    const std::string expected = std::string(kDriverDir) + "\\TQSET01.INI";
    char szPath[128];
    EXPECT_TRUE(Util_GetDriverFilePath(szPath, sizeof(szPath), INI_SETTINGS_FILE));
    EXPECT_EQ(szPath, expected);
    // The size must hold the path and its terminator; one byte less fails and leaves an empty
    // string. An empty or null file name fails as well.
    EXPECT_TRUE(Util_GetDriverFilePath(szPath, (int)expected.size() + 1, INI_SETTINGS_FILE));
    EXPECT_EQ(szPath, expected);
    EXPECT_FALSE(Util_GetDriverFilePath(szPath, (int)expected.size(), INI_SETTINGS_FILE));
    EXPECT_STREQ(szPath, "");
    EXPECT_FALSE(Util_GetDriverFilePath(szPath, sizeof(szPath), ""));
    EXPECT_FALSE(Util_GetDriverFilePath(szPath, sizeof(szPath), nullptr));

    // The settings reader finds the file at that path.
    WriteWinFile(expected.c_str(), "[DRIVER]\nPOLYLINESIZE=4\n");
    ASSERT_TRUE(Util_GetDriverFilePath(szPath, sizeof(szPath), INI_SETTINGS_FILE));
    IniReader *pIni = INI_Begin(szPath);
    EXPECT_EQ(INI_GetInt(pIni, "DRIVER", "POLYLINESIZE", 1), 4);
    EXPECT_EQ(INI_End(pIni), 1);
}

TEST_F(UtilTest, TickStub)
{
    // Both calls return 255, even across a 20 ms sleep, so the value does not follow the clock.
    EXPECT_EQ(Util_GetTickStub(), 255u);
    Sleep(20);
    EXPECT_EQ(Util_GetTickStub(), 255u);
}

TEST_F(UtilTest, AnsiToWide)
{
    struct {
        const char *pszIn;
        int cchOut;
        std::u16string expected;
        bool fOk;
    } cases[] = {
        {"abc", 10, u"abc", true},
        {"abc", 4, u"abc", true},   // exactly fits
        {"abc", 3, u"ab", false},   // too long: cut, terminated, reported
        {"abc", 1, u"", false},
        {"", 1, u"", true},
        {"\x80\xE9", 3, u"\u20AC\u00E9", true},
        {"\x80\xE9", 2, u"\u20AC", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszIn);
        SCOPED_TRACE(c.cchOut);
        WCHAR awc[16];
        for (WCHAR &w : awc)
            w = 0xAAAA;
        // cchOut counts WCHARs including the terminator. When the text does not fit, what fits is
        // copied, the last slot gets the terminator and null is returned; nothing at or past
        // cchOut is touched. 0x80 and 0xE9 become U+20AC and U+00E9.
        LPWSTR pResult = Util_AnsiToWide(awc, c.pszIn, c.cchOut);
        EXPECT_EQ(pResult, c.fOk ? awc : nullptr);
        EXPECT_EQ(std::u16string(awc), c.expected);
        for (int i = c.cchOut; i < 16; i++)
            EXPECT_EQ(awc[i], 0xAAAA);
    }
    WCHAR awc[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    // A zero size returns null without writing. A null source also returns null but writes an
    // empty string.
    EXPECT_EQ(Util_AnsiToWide(awc, "abc", 0), nullptr);   // the size must be given
    EXPECT_EQ(awc[0], 0xAAAA);
    EXPECT_EQ(Util_AnsiToWide(awc, nullptr, 4), nullptr);
    EXPECT_EQ(awc[0], 0);
}

TEST_F(UtilTest, WideToAnsi)
{
    struct {
        const char16_t *pwszIn;
        int cbOut;
        std::string expected;
        bool fOk;
    } cases[] = {
        {u"abc", 10, "abc", true},
        {u"abc", 4, "abc", true},
        {u"abc", 3, "ab", false},
        {u"abc", 1, "", false},
        {u"", 1, "", true},
        {u"\u20AC\u00E9", 3, "\x80\xE9", true},
        {u"\u20AC\u00E9", 2, "\x80", false},
        {u"C:\\TEMP\\cmd1.tmp", 17, "C:\\TEMP\\cmd1.tmp", true},
        {u"C:\\TEMP\\cmd1.tmp", 16, "C:\\TEMP\\cmd1.tm", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        SCOPED_TRACE(c.cbOut);
        char sz[32];
        memset(sz, 'x', sizeof(sz));
        // cbOut counts bytes including the terminator. The 16-character path needs 17, and with 16
        // it is cut to 15 characters and null is returned.
        LPSTR pResult = Util_WideToAnsi(sz, c.pwszIn, c.cbOut);
        EXPECT_EQ(pResult, c.fOk ? sz : nullptr);
        EXPECT_EQ(std::string(sz), c.expected);
        for (int i = c.cbOut; i < 32; i++)
            EXPECT_EQ(sz[i], 'x');
    }
    char sz[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Util_WideToAnsi(sz, u"abc", 0), nullptr);
    EXPECT_EQ(sz[0], 'x');
}

TEST_F(UtilTest, ConversionsProper)
{
    WCHAR awc[4] = {};
    int cbResult = -1;
    // Both sizes are in bytes, and the source length here includes its terminator. Two characters
    // plus NUL become three WCHARs, or 6 bytes, which is both the return value and cbResult.
    EXPECT_EQ(Util_MultiByteToWide(awc, sizeof(awc), &cbResult, "\xE9" "b", 3), 6);
    EXPECT_EQ(cbResult, 6);
    EXPECT_EQ(std::u16string(awc), u"\u00E9b");
    // A 4-byte buffer has room for two of the three WCHARs, so the call returns 0 and sets
    // cbResult to 0.
    EXPECT_EQ(Util_MultiByteToWide(awc, 4, &cbResult, "ab", 3), 0);   // two characters of room
    EXPECT_EQ(cbResult, 0);
    EXPECT_EQ(Util_MultiByteToWide(awc, sizeof(awc), nullptr, "ab", 2), 4);

    char sz[4] = {};
    // The six source bytes are three WCHARs: the euro sign, a and the terminator. They become the
    // three bytes 0x80, a and NUL; with two bytes of room the call returns 0.
    EXPECT_EQ(Util_WideToMultiByte(sz, 3, &cbResult, u"\u20ACa", 6), 3);
    EXPECT_EQ(cbResult, 3);
    EXPECT_STREQ(sz, "\x80" "a");
    EXPECT_EQ(Util_WideToMultiByte(sz, 2, &cbResult, u"\u20ACa", 6), 0);
    EXPECT_EQ(cbResult, 0);
}

}  // namespace
