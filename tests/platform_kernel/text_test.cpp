// Code page 1252, UTF-8, the size protocol of the conversions, and the string
// and formatting calls.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "windows.h"

TEST(KernelCodePage, Cp1252TableRoundTrips)
{
    // The ANSI code page is 1252.
    EXPECT_EQ(GetACP(), 1252u);
    char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = (char)i;
    WCHAR wide[256];
    // With an explicit length, the NUL byte is converted like any other and no terminator is
    // added, so 256 bytes give 256 units.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, all, 256, wide, 256), 256);
    struct {
        int byte;
        WCHAR wc;
    } samples[] = {{0x41, 0x41}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
                   {0x90, 0x0090}, {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}};
    for (const auto &s : samples)
        EXPECT_EQ(wide[s.byte], s.wc) << std::hex << s.byte;
    char back[256];
    BOOL bUsed = TRUE;
    ASSERT_EQ(WideCharToMultiByte(1252, 0, wide, 256, back, 256, nullptr, &bUsed), 256);
    // bUsed stays FALSE: no character needed the default, so every byte round-trips.
    EXPECT_FALSE(bUsed);
    EXPECT_EQ(memcmp(all, back, 256), 0);
}

TEST(KernelCodePage, UnmappableCharactersUseTheDefault)
{
    char out[8];
    BOOL bUsed = FALSE;
    // U+4E00 has no 1252 byte, so it becomes the default '?' and bUsed is set; U+20AC becomes
    // 0x80.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC\u4E00x", 3, out, sizeof out, nullptr, &bUsed), 3);
    EXPECT_EQ(std::string(out, 3), "\x80?x");
    EXPECT_TRUE(bUsed);
    // A given default character replaces '?'.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E00", 1, out, sizeof out, "#", nullptr), 1);
    EXPECT_EQ(out[0], '#');

    WCHAR w[4];
    // With MB_ERR_INVALID_CHARS the byte 0x81 is refused, though it maps to U+0081 without the
    // flag.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\x81", 2, w, 4), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

TEST(KernelCodePage, SizeProtocol)
{
    WCHAR w[16];
    // -1: up to and with the NUL; output size 0: only the size needed.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 16), 4);
    EXPECT_EQ(w[3], 0);
    // An explicit length writes no NUL and counts none.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 16), 3);
    // Three units hold less than the four needed, so 0 is returned.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 16), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, w, 16), 0);

    char a[16];
    // Sizes here count bytes: three characters and the NUL make 4.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00e9t\u00e9", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00e9t\u00e9", -1, a, 16, nullptr, nullptr), 4);
    EXPECT_STREQ(a, "\xe9t\xe9");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00e9t\u00e9", -1, a, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(KernelCodePage, Utf8)
{
    // U+1F600 is a surrogate pair in UTF-16 and four bytes in UTF-8.
    const char16_t text[] = u"Gr\u00fc\u00dfe \u20ac \U0001F600";
    char u8[64];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, u8, sizeof u8, nullptr, nullptr);
    EXPECT_STREQ(u8, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80");
    EXPECT_EQ(n, (int)strlen(u8) + 1);
    WCHAR back[64];
    // The count is in UTF-16 units including the NUL: 11, which is half of sizeof text.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, u8, -1, back, 64), (int)(sizeof text / 2));
    EXPECT_EQ(std::u16string(back), std::u16string(text));
    // A bad byte becomes U+FFFD, or an error when asked.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xff", 2, back, 64), 2);
    EXPECT_EQ(back[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, back, 64), 0);
    // UTF-8 takes no default character.
    BOOL bUsed;
    // Asking whether a default was used makes the UTF-8 conversion fail with 0.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, u8, 8, nullptr, &bUsed), 0);
}

TEST(KernelStrings, CompareCopyAndWalk)
{
    EXPECT_EQ(lstrcmpiA("TQSET01.INI", "Tqset01.ini"), 0);
    EXPECT_EQ(lstrcmpiA("\xe9t\xe9", "\xc9T\xc9"), 0);   // accented capitals of the code page
    EXPECT_LT(lstrcmpiA("a", "B"), 0);
    EXPECT_GT(lstrcmpiA("printer2", "PRINTER1"), 0);
    // A prefix orders before the longer string.
    EXPECT_LT(lstrcmpiA("abc", "abcd"), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abcd"), 4);

    char buf[8];
    // The count includes the NUL, so four characters are copied, and the call returns buf.
    EXPECT_EQ(lstrcpynA(buf, "abcdefghij", 5), buf);
    EXPECT_STREQ(buf, "abcd");
    lstrcpyA(buf, "ab");
    lstrcatA(buf, "cd");
    EXPECT_STREQ(buf, "abcd");

    const char *s = "a,b";
    EXPECT_EQ(CharNextA(s), s + 1);
    EXPECT_EQ(CharNextA(s + 3), s + 3);   // stays on the NUL
    // Code page 1252 has no lead bytes.
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
}

TEST(KernelStrings, Wsprintf)
{
    struct Case {
        std::string got;
        const char *want;
    };
    // Each case formats into its own buffer, and the comma operator passes that buffer on as the
    // text to check.
    char b[8][64];
    Case cases[] = {
        {(wsprintfA(b[0], "Error: %u, %lu", 400u, (DWORD)5), b[0]), "Error: 400, 5"},
        {(wsprintfA(b[1], "Error in OpenPrinter Error code = %d", -3), b[1]), "Error in OpenPrinter Error code = -3"},
        {(wsprintfA(b[2], "%s (Copy %u)", "QR-T5072", 2u), b[2]), "QR-T5072 (Copy 2)"},
        {(wsprintfA(b[3], "[%5d|%-4s|%05X|%x|%c|%%]", 42, "ab", 0xBEEFu, 255u, 'Z'), b[3]), "[   42|ab  |0BEEF|ff|Z|%]"},
        {(wsprintfA(b[4], "%ld %.2s %s", (LONG)-7, "abc", (const char *)nullptr), b[4]), "-7 ab (null)"},
        {(wsprintfA(b[5], "%05d", -42), b[5]), "-0042"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);

    // The output stops at 1024 characters with the NUL.
    std::string longText(2000, 'x');
    std::string out(2048, '\0');
    // 1023 characters plus the NUL make the 1024-character limit.
    EXPECT_EQ(wsprintfA(out.data(), "%s", longText.c_str()), 1023);
    EXPECT_EQ(strlen(out.c_str()), 1023u);
}
