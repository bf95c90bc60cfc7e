// Code pages and strings: the machine's ANSI code page is Windows-1252; UTF-8
// is the other code page the conversions know.

#include <cstdarg>
#include <cstring>

#include "emu_internal.h"

// ---- code page 1252 ------------------------------------------------------------

// Bytes 0x80-0x9F. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) convert to the control characters of the same value, as
// the system's conversion does; every other byte is its own code point.
static const WCHAR s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Used only by MultiByteToWideChar to fail on these bytes under MB_ERR_INVALID_CHARS; without that
// flag they convert through the table like any other byte.
static bool IsUndefined1252(BYTE b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Only 0x80-0x9F go through the table, e.g. 0x85 reads s_cp1252High[5]; every other byte, such as
// 0xE9, is the code point of the same value.
WCHAR Emu_Cp1252ToWide(BYTE b)
{
    return (b >= 0x80 && b <= 0x9F) ? s_cp1252High[b - 0x80] : (WCHAR)b;
}

// The reverse of Emu_Cp1252ToWide: below 0x80 and 0xA0-0xFF the code point is the byte; anything
// else is looked up in the 32 entries and found at 0x80 + index. U+0081 sits at index 1 and
// returns 0x81, so the undefined bytes survive a round trip; U+0080, absent from the table, gives
// -1.
int Emu_WideToCp1252(WCHAR wc)
{
    if (wc < 0x80 || (wc >= 0xA0 && wc <= 0xFF))
        return wc;
    for (int i = 0; i < 32; ++i) {
        if (s_cp1252High[i] == wc)
            return 0x80 + i;
    }
    return -1;
}

// Folds to the capital, so comparisons order by capitals: '_' (0x5F) sorts after 'a', which folds
// to 'A' (0x41). 0xE0-0xFE move down by 0x20 (0xE9 to 0xC9), skipping 0xF7; the switch maps four
// small letters to capitals outside that block, each of both forms found in the code page table.
WCHAR Emu_FoldCase(WCHAR wc)
{
    if (wc >= 'a' && wc <= 'z')
        return (WCHAR)(wc - 0x20);
    if (wc >= 0xE0 && wc <= 0xFE && wc != 0xF7)
        return (WCHAR)(wc - 0x20);
    switch (wc) {
    case 0x00FF: return 0x0178;
    case 0x0161: return 0x0160;
    case 0x0153: return 0x0152;
    case 0x017E: return 0x017D;
    default: return wc;
    }
}

// Compares folded UTF-16 units one by one, returning -1, 0 or 1; when one string is a prefix of
// the other, the shorter sorts first.
int Emu_CompareNoCaseW(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = Emu_FoldCase(a[i]), y = Emu_FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The bytes are first turned into code points through code page 1252, so bytes 0x80-0x9F fold by
// the letters they stand for rather than by their byte value.
int Emu_CompareNoCaseA(std::string_view a, std::string_view b)
{
    return Emu_CompareNoCaseW(Emu_AnsiToWide(a), Emu_AnsiToWide(b));
}

int Emu_CompareNoCaseUtf8(std::string_view a, std::string_view b)
{
    // Names of ASCII alone, most of them, are compared as they stand.
    size_t n = a.size() < b.size() ? a.size() : b.size(), i = 0;
    for (; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 0x80 || y >= 0x80)
            break;
        WCHAR fx = Emu_FoldCase(x), fy = Emu_FoldCase(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // The quick answer stands only when the common prefix was all ASCII and the byte after it in
    // the longer string is ASCII too; otherwise both strings are decoded in full and compared as
    // UTF-16.
    if (i == n && (i == a.size() || (unsigned char)a[i] < 0x80) && (i == b.size() || (unsigned char)b[i] < 0x80))
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    return Emu_CompareNoCaseW(Emu_Utf8ToWide(a), Emu_Utf8ToWide(b));
}

// ---- UTF-8 -----------------------------------------------------------------------

// Decodes one UTF-8 sequence at s[i]; returns the code point, or -1 for an
// invalid sequence (i then moves past its first byte only).
static long DecodeUtf8(std::string_view s, size_t &i)
{
    // A byte below 0x80 is its own code point and takes one byte.
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    long cp;
    long min;
    // C0 and C1 are not accepted as leads, since they could only start an overlong two-byte form;
    // 80-BF (continuations) and F5-FF fall to the invalid branch.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1; cp = c & 0x1F; min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2; cp = c & 0x0F; min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3; cp = c & 0x07; min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    // The extra bytes must all lie inside s: for "\xE2\x41", i = 0, 0 + 2 >= 2, so this fails and
    // the 'A' is decoded on the next call.
    if (i + (size_t)extra >= s.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        // Six payload bits per continuation: "\xC3\xA9" gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (t & 0x3F);
    }
    // Rejects overlong forms through min (E0 80 80 yields 0, below 0x800), values past 0x10FFFF
    // from F4 90 and up, and encoded surrogates, which UTF-16 cannot carry.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += extra + 1;
    return cp;
}

// Takes a code point no higher than 0x10FFFF and not a surrogate, as DecodeUtf8 or U+FFFD
// provides. U+1F600 becomes 0xF600 after the subtraction, then 0xD800 + 0x3D = 0xD83D and 0xDC00 +
// 0x200 = 0xDE00.
static void AppendUtf16(std::u16string &out, long cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += (char16_t)(0xD800 + (cp >> 10));
        out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
        out += (char16_t)cp;
    }
}

// One to four bytes chosen by range, e.g. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The
// input must not exceed 0x10FFFF, which WideToUtf8's pairing cannot produce.
static void AppendUtf8(std::string &out, unsigned long cp)
{
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// UTF-16 to UTF-8; lone surrogates become U+FFFD. bInvalid tells whether any did.
static std::string WideToUtf8(std::u16string_view text, bool *pbInvalid)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long cp = text[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is consumed too.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            if (pbInvalid)
                *pbInvalid = true;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// DecodeUtf8 moves one byte past a bad sequence, so every bad lead or stray byte yields its own
// U+FFFD and decoding goes on from the next byte.
static std::u16string Utf8ToWide(std::string_view text, bool *pbInvalid)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        long cp = DecodeUtf8(text, i);
        if (cp < 0) {
            cp = 0xFFFD;
            if (pbInvalid)
                *pbInvalid = true;
        }
        AppendUtf16(out, cp);
    }
    return out;
}

// ---- conversion helpers --------------------------------------------------------

size_t Emu_WideLen(LPCWSTR pwsz)
{
    // A null pointer has length 0.
    size_t n = 0;
    if (pwsz != nullptr) {
        while (pwsz[n] != 0)
            ++n;
    }
    return n;
}

std::string Emu_WideToUtf8(std::u16string_view text)
{
    return WideToUtf8(text, nullptr);
}

std::u16string Emu_Utf8ToWide(std::string_view text)
{
    return Utf8ToWide(text, nullptr);
}

// Every byte has a code point, so this conversion never loses anything and never fails.
std::u16string Emu_AnsiToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out += Emu_Cp1252ToWide((BYTE)c);
    return out;
}

// A unit with no byte in code page 1252, e.g. U+4E2D or a surrogate, becomes '?'.
std::string Emu_WideToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t wc : text) {
        int b = Emu_WideToCp1252(wc);
        out += b < 0 ? '?' : (char)b;
    }
    return out;
}

std::string Emu_AnsiToUtf8(std::string_view text)
{
    return Emu_WideToUtf8(Emu_AnsiToWide(text));
}

// Invalid UTF-8 turns into U+FFFD on the way and so into '?'.
std::string Emu_Utf8ToAnsi(std::string_view text)
{
    return Emu_WideToAnsi(Emu_Utf8ToWide(text));
}

// ---- the system calls ----------------------------------------------------------------

extern "C" UINT WINAPI GetACP(void)
{
    // The ANSI code page is fixed; no setting changes it.
    return 1252;
}

static bool Is1252(UINT cp)
{
    return cp == CP_ACP || cp == 1252;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar)
{
    // A null or empty input, a count below -1, a negative output size, or a null buffer with a
    // nonzero size fails before any conversion.
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (lpWideCharStr == nullptr && cchWideChar != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!Is1252(CodePage) && CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // MB_PRECOMPOSED is accepted for code page 1252 only; for UTF-8 it, like every other flag but
    // MB_ERR_INVALID_CHARS, fails with ERROR_INVALID_FLAGS.
    DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
    if ((dwFlags & ~allowed) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminating NUL is converted too and counted: "abc" gives 4.
    size_t cb = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : (size_t)cbMultiByte;
    std::string_view in(lpMultiByteStr, cb);

    std::u16string out;
    bool bInvalid = false;
    if (CodePage == CP_UTF8) {
        out = Utf8ToWide(in, &bInvalid);
    } else {
        // Only the five undefined bytes count as invalid here, and only with MB_ERR_INVALID_CHARS
        // do they make the call fail.
        for (char c : in)
            bInvalid = bInvalid || IsUndefined1252((BYTE)c);
        out = Emu_AnsiToWide(in);
    }
    // This check comes before the size query, so invalid input fails even when cchWideChar is 0.
    if (bInvalid && (dwFlags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > (size_t)0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A zero cchWideChar asks for the size only; nothing is written.
    if (cchWideChar == 0)
        return (int)out.size();
    // A buffer too small is still filled with the first cchWideChar units, unterminated, before
    // the call fails: "abcd" with cbMultiByte 4 into 2 units leaves "ab" and returns 0.
    if (out.size() > (size_t)cchWideChar) {
        memcpy(lpWideCharStr, out.data(), (size_t)cchWideChar * sizeof(WCHAR));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return (int)out.size();
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar)
{
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!Is1252(CodePage) && CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For UTF-8 any default character argument fails the call, even a pointer that only asks
    // whether a default was used.
    if (CodePage == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t cch = cchWideChar == -1 ? Emu_WideLen(lpWideCharStr) + 1 : (size_t)cchWideChar;
    std::u16string_view in(lpWideCharStr, cch);

    std::string out;
    if (CodePage == CP_UTF8) {
        // Lone surrogates become U+FFFD here without failing the call.
        out = WideToUtf8(in, nullptr);
    } else {
        // No best-fit mapping: a character without a byte in the code page
        // becomes the default character.
        char def = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
        BOOL bUsed = FALSE;
        out.reserve(in.size());
        for (char16_t wc : in) {
            int b = Emu_WideToCp1252(wc);
            if (b < 0) {
                out += def;
                bUsed = TRUE;
            } else {
                out += (char)b;
            }
        }
        // lpUsedDefaultChar is written only on this code page 1252 path, where a default can be
        // used.
        if (lpUsedDefaultChar != nullptr)
            *lpUsedDefaultChar = bUsed;
    }
    if (out.size() > (size_t)0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbMultiByte == 0)
        return (int)out.size();
    // As in MultiByteToWideChar, a short buffer gets the first cbMultiByte bytes and the call
    // returns 0.
    if (out.size() > (size_t)cbMultiByte) {
        memcpy(lpMultiByteStr, out.data(), (size_t)cbMultiByte);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpMultiByteStr, out.data(), out.size());
    return (int)out.size();
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar)
{
    (void)TestChar;
    // No byte starts a two-byte character, so callers that walk strings with it advance one byte
    // at a time.
    return FALSE;   // code page 1252 is single-byte
}

extern "C" LPSTR WINAPI CharNextA(LPCSTR lpsz)
{
    if (lpsz == nullptr)
        return nullptr;
    // At the NUL the same pointer comes back, so a loop over CharNextA must test *p itself to
    // stop.
    return const_cast<LPSTR>(*lpsz != '\0' ? lpsz + 1 : lpsz);
}

extern "C" int WINAPI lstrlenA(LPCSTR lpString)
{
    return lpString == nullptr ? 0 : (int)strlen(lpString);
}

extern "C" int WINAPI lstrlenW(LPCWSTR lpString)
{
    return (int)Emu_WideLen(lpString);
}

// Case-blind comparison of the code page's letters, character by character
// (an ordinal comparison of the capitals, not a linguistic sort).
extern "C" int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2)
{
    // A null string sorts before any other and two nulls are equal.
    if (lpString1 == nullptr || lpString2 == nullptr)
        return lpString1 == lpString2 ? 0 : (lpString1 == nullptr ? -1 : 1);
    return Emu_CompareNoCaseA(lpString1, lpString2);
}

extern "C" LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2)
{
    // With either pointer null nothing is copied and null is returned.
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    // memmove, so source and destination may overlap.
    memmove(lpString1, lpString2, strlen(lpString2) + 1);
    return lpString1;
}

extern "C" LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength)
{
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    if (iMaxLength <= 0)
        return lpString1;
    size_t n = 0;
    // Copies at most iMaxLength - 1 characters and always terminates: "hello" with 3 gives "he".
    while (n + 1 < (size_t)iMaxLength && lpString2[n] != '\0')
        ++n;
    memmove(lpString1, lpString2, n);
    lpString1[n] = '\0';
    return lpString1;
}

extern "C" LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2)
{
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    // Appends at the destination's current NUL; the destination must hold both strings and one
    // NUL.
    memmove(lpString1 + strlen(lpString1), lpString2, strlen(lpString2) + 1);
    return lpString1;
}

// ---- wsprintfA -------------------------------------------------------------------------

// Conversions: %c %d %i %u %x %X %s %% with the flags '-' and '0', a width and,
// for %s, a precision; 'l' and 'h' are accepted. As on the system, LONG and
// DWORD are 32 bits, so %ld/%lu take a 32-bit argument. The output stops at
// 1024 characters including the NUL. An unknown conversion is copied as it is.
extern "C" int CDECL wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...)
{
    const size_t kMax = 1024;
    if (lpOut == nullptr || lpFmt == nullptr)
        return 0;
    std::string out;
    va_list ap;
    va_start(ap, lpFmt);
    const char *p = lpFmt;
    // Stops taking input once 1023 characters are out; a field may still run past that and is cut
    // below.
    while (*p != '\0' && out.size() < kMax - 1) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // start keeps the '%' so that an unknown conversion can be copied whole.
        const char *start = p++;
        bool bLeft = false, bZero = false;
        for (;; ++p) {
            if (*p == '-')
                bLeft = true;
            else if (*p == '0')
                bZero = true;
            else
                break;
        }
        size_t width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (size_t)(*p++ - '0');
        // -1 means no precision was given; only %s uses it.
        long prec = -1;
        if (*p == '.') {
            ++p;
            prec = 0;
            while (*p >= '0' && *p <= '9')
                prec = prec * 10 + (*p++ - '0');
        }
        // Size prefixes change nothing: every numeric argument is read as a 32-bit int.
        while (*p == 'l' || *p == 'h')
            ++p;
        std::string field;
        bool bNumber = true;
        switch (*p) {
        case 'd':
        case 'i': {
            int v = va_arg(ap, int);
            // Negated in long long so that INT_MIN prints as -2147483648 without overflowing.
            long long w = v;
            if (w < 0) {
                field = "-";
                w = -w;
            }
            field += std::to_string(w);
            break;
        }
        case 'u':
            field = std::to_string(va_arg(ap, unsigned int));
            break;
        case 'x':
        case 'X': {
            unsigned int v = va_arg(ap, unsigned int);
            const char *digits = *p == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
            // Digits are built from the lowest up, and the do loop gives "0" for 0; 255 gives
            // "ff".
            do {
                field.insert(field.begin(), digits[v & 15]);
                v >>= 4;
            } while (v != 0);
            break;
        }
        case 'c':
            field = (char)va_arg(ap, int);
            // bNumber false makes the '0' flag pad a %c or %s field with spaces.
            bNumber = false;
            break;
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (s == nullptr)
                s = "(null)";
            size_t n = strlen(s);
            if (prec >= 0 && (size_t)prec < n)
                n = (size_t)prec;
            field.assign(s, n);
            bNumber = false;
            break;
        }
        // Flags, width and precision between the two '%' are dropped.
        case '%':
            out += '%';
            ++p;
            continue;
        default:
            // Not a conversion: copy it as it stands.
            out.append(start, (size_t)(p - start));
            if (*p != '\0')
                out += *p++;
            continue;
        }
        ++p;
        if (field.size() < width) {
            size_t pad = width - field.size();
            // '-' wins over '0'. Zeros go after a minus sign: "%05d" of -42 pads "-42" by two at
            // index 1, giving "-0042".
            if (bLeft)
                field.append(pad, ' ');
            else if (bZero && bNumber)
                field.insert(field[0] == '-' ? 1 : 0, pad, '0');
            else
                field.insert(0, pad, ' ');
        }
        out += field;
    }
    va_end(ap);
    // lpOut must hold 1024 bytes; the returned count leaves out the NUL.
    if (out.size() > kMax - 1)
        out.resize(kMax - 1);
    memcpy(lpOut, out.c_str(), out.size() + 1);
    return (int)out.size();
}
