// Runs the profile (INI) calls of the platform over a file of any content:
// reads of strings, numbers, section and key lists into buffers of any size,
// writes and deletions of keys and sections, through the private-file calls
// and the WIN.INI ones. Every result must end inside its buffer, and a key
// written with a name and value the file can hold must read back as
// written.
//
// The input: the file's content, the separator of fuzz_machine.h, then the
// calls. Each call is a byte (bits 0-2 the call, bit 3 WIN.INI instead of
// the private file, bits 4-7 the buffer size) and up to three strings
// (section, key, value or default), each ended by a zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "windows.h"

namespace {

const char kPrivateFile[] = "C:\\FUZZ\\FUZZ.INI";
const char kWinIni[] = "C:\\WINNT\\win.ini";
const DWORD kSizes[16] = {0, 1, 2, 3, 4, 5, 8, 13, 16, 31, 64, 100, 255, 256, 1024, 4096};
const int kMaxCalls = 64;

[[noreturn]] void Fail(const char *pszWhat, const std::string &detail)
{
    fprintf(stderr, "fuzz_profile: %s: %s\n", pszWhat, detail.c_str());
    abort();
}

struct Script {
    const uint8_t *p;
    const uint8_t *end;

    std::string Next()
    {
        const uint8_t *z = static_cast<const uint8_t *>(memchr(p, 0, static_cast<size_t>(end - p)));
        const uint8_t *stop = z != nullptr ? z : end;
        std::string s(p, stop);
        p = z != nullptr ? z + 1 : end;
        return s;
    }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Names and values a line "key=value" under "[section]" holds as they are:
// no line ends, no blanks around them, and no character that ends or
// changes the name or value when read back.
bool Holds(const std::string &app, const std::string &key, const std::string &value)
{
    auto plain = [](const std::string &s) {
        return s.find_first_of("\r\n") == std::string::npos && (s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())));
    };
    if (!plain(app) || !plain(key) || !plain(value))
        return false;
    if (app.find(']') != std::string::npos || key.find('=') != std::string::npos)
        return false;
    if (!key.empty() && (key.front() == ';' || key.front() == '['))
        return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return false;
    return true;
}

// A read into a buffer of exactly nSize bytes; the result must end inside it.
DWORD Read(bool bWinIni, const char *pszApp, const char *pszKey, const char *pszDefault, DWORD nSize,
           std::string *pValue)
{
    std::unique_ptr<char[]> buf(new char[nSize == 0 ? 1 : nSize]);
    DWORD n = bWinIni ? GetProfileStringA(pszApp, pszKey, pszDefault, nSize ? buf.get() : nullptr, nSize)
                      : GetPrivateProfileStringA(pszApp, pszKey, pszDefault, nSize ? buf.get() : nullptr, nSize,
                                                 kPrivateFile);
    if (nSize == 0) {
        if (n != 0)
            Fail("a read into no buffer returned", std::to_string(n));
        return 0;
    }
    if (n >= nSize || buf[n] != '\0')
        Fail("a read did not end inside its buffer", std::to_string(n) + " of " + std::to_string(nSize));
    if (pValue != nullptr)
        pValue->assign(buf.get(), n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzmachine::SetUp("profile");
    std::vector<std::vector<uint8_t>> parts = fuzzmachine::SplitParts(data, size, 2);
    fuzzmachine::WriteFile(kPrivateFile, parts[0].data(), parts[0].size());
    fuzzmachine::WriteFile(kWinIni, parts[0].data(), parts[0].size());

    Script script{parts[1].data(), parts[1].data() + parts[1].size()};
    for (int i = 0; i < kMaxCalls && script.p < script.end; i++) {
        const uint8_t bCall = *script.p++;
        const bool bWinIni = (bCall & 8) != 0;
        const DWORD nSize = kSizes[bCall >> 4];
        const std::string app = script.Next(), key = script.Next(), text = script.Next();
        switch (bCall & 7) {
        case 0:
            Read(bWinIni, app.c_str(), key.c_str(), text.c_str(), nSize, nullptr);
            break;
        case 1: // the section names
            Read(bWinIni, nullptr, nullptr, text.c_str(), nSize, nullptr);
            break;
        case 2: // the key names of a section
            Read(bWinIni, app.c_str(), nullptr, text.c_str(), nSize, nullptr);
            break;
        case 3:
            if (bWinIni)
                GetProfileIntA(app.c_str(), key.c_str(), 7);
            else
                GetPrivateProfileIntA(app.c_str(), key.c_str(), 7, kPrivateFile);
            break;
        case 4: {
            BOOL bOk = bWinIni ? WriteProfileStringA(app.c_str(), key.c_str(), text.c_str())
                               : WritePrivateProfileStringA(app.c_str(), key.c_str(), text.c_str(), kPrivateFile);
            if (!bOk)
                Fail("a write failed", "[" + app + "] " + key);
            if (Holds(app, key, text)) {
                std::string back;
                Read(bWinIni, app.c_str(), key.c_str(), "\x01", (DWORD)text.size() + 2, &back);
                if (back != text)
                    Fail("a written key read back otherwise", "[" + app + "] " + key + "=" + text + " read " + back);
            }
            break;
        }
        case 5: // the key deleted
            if (bWinIni)
                WriteProfileStringA(app.c_str(), key.c_str(), nullptr);
            else
                WritePrivateProfileStringA(app.c_str(), key.c_str(), nullptr, kPrivateFile);
            break;
        case 6: // the section deleted
            if (bWinIni)
                WriteProfileStringA(app.c_str(), nullptr, nullptr);
            else
                WritePrivateProfileStringA(app.c_str(), nullptr, nullptr, kPrivateFile);
            break;
        default: // a call without a section
            if (bWinIni ? WriteProfileStringA(nullptr, key.c_str(), text.c_str())
                        : WritePrivateProfileStringA(nullptr, key.c_str(), text.c_str(), kPrivateFile))
                Fail("a write without a section was taken", key);
            if (bWinIni ? GetProfileIntA(nullptr, key.c_str(), 7) != 7
                        : GetPrivateProfileIntA(nullptr, key.c_str(), 7, kPrivateFile) != 7)
                Fail("a number without a section was not the default", key);
            break;
        }
    }
    return 0;
}
