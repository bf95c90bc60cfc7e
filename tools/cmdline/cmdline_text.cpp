#include "cmdline_text.h"

#include <cstdio>
#include <cstring>

#include "windows.h"

namespace {

std::u16string Utf8ToWide(const char *psz, size_t cb, bool *pbValid)
{
    *pbValid = true;
    if (cb == 0)
        return std::u16string();
    int cch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, psz, (int)cb, nullptr, 0);
    if (cch <= 0) {
        *pbValid = false;
        return std::u16string();
    }
    std::u16string wide((size_t)cch, u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, psz, (int)cb, wide.data(), cch);
    return wide;
}

// The code point of the character at wide[i] (a surrogate pair counts as one).
unsigned long CodePointAt(const std::u16string &wide, size_t i)
{
    unsigned long c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
    return c;
}

} // namespace

bool CmdLine_ToAnsi(const char *pszArg, std::string *pAnsi, std::string *pError)
{
    pAnsi->clear();
    bool bValid = true;
    std::u16string wide = Utf8ToWide(pszArg, strlen(pszArg), &bValid);
    if (!bValid) {
        *pError = "the text is not UTF-8";
        return false;
    }
    for (size_t i = 0; i < wide.size(); i++) {
        char b = 0;
        BOOL bDefault = FALSE;
        if (WideCharToMultiByte(CP_ACP, 0, &wide[i], 1, &b, 1, nullptr, &bDefault) != 1 || bDefault) {
            char sz[96];
            snprintf(sz, sizeof(sz), "the character U+%04lX has no place in code page 1252",
                     CodePointAt(wide, i));
            *pError = sz;
            pAnsi->clear();
            return false;
        }
        *pAnsi += b;
    }
    return true;
}

bool CmdLine_OptionToAnsi(const char *pszProgram, const char *pszOption, const char *pszArg, std::string *pAnsi)
{
    std::string why;
    if (CmdLine_ToAnsi(pszArg, pAnsi, &why))
        return true;
    fprintf(stderr, "%s: %s \"%s\": %s\n", pszProgram, pszOption, pszArg, why.c_str());
    return false;
}

std::u16string CmdLine_AnsiToWide(const std::string &ansi)
{
    if (ansi.empty())
        return std::u16string();
    int cch = MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
    std::u16string wide((size_t)(cch > 0 ? cch : 0), u'\0');
    if (cch > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), wide.data(), cch);
    return wide;
}

std::string CmdLine_AnsiToUtf8(const std::string &ansi)
{
    std::u16string wide = CmdLine_AnsiToWide(ansi);
    if (wide.empty())
        return std::string();
    int cb = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)(cb > 0 ? cb : 0), '\0');
    if (cb > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), out.data(), cb, nullptr, nullptr);
    return out;
}
