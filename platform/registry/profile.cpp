// Profile (INI) calls: WIN.INI (C:\WINNT\win.ini) and private profile files.
//
// Files are read on every call and written back whole, so other processes
// see a write at once. Section and key names are found without regard to
// case; the first of duplicate sections or keys counts. Lines that begin
// with ';' are comments. Values lose the blanks around them and one pair of
// matching surrounding quotes. A file name without a path lies in the
// Windows directory. Written lines end in CR LF.

#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include "../kernel/emu_internal.h"

namespace {

const char kWinIni[] = "C:\\WINNT\\win.ini";
const char kWindowsDirectory[] = "C:\\WINNT\\";

std::mutex g_profileLock;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return Emu_CompareNoCaseA(a, b) == 0;
}

// "[name]" (the closing bracket may be missing); returns the trimmed name.
bool SectionOf(const std::string &line, std::string_view &name)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    t.remove_prefix(1);
    size_t close = t.find(']');
    name = Trim(t.substr(0, close));
    return true;
}

// "key=value", or a bare "key" with an empty value; not comments or blanks.
bool KeyOf(const std::string &line, std::string_view &key, std::string_view &value)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    size_t eq = t.find('=');
    key = Trim(t.substr(0, eq));
    value = eq == std::string_view::npos ? std::string_view() : Trim(t.substr(eq + 1));
    return true;
}

struct Profile {
    std::vector<std::string> lines;

    // Index of the first section of that name, or -1.
    long FindSection(std::string_view app) const
    {
        std::string_view name;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (SectionOf(lines[i], name) && EqualNoCase(name, app))
                return (long)i;
        }
        return -1;
    }

    // One past the last line of the section that starts at index s.
    size_t SectionEnd(long s) const
    {
        std::string_view name;
        size_t i = (size_t)s + 1;
        while (i < lines.size() && !SectionOf(lines[i], name))
            ++i;
        return i;
    }

    long FindKey(long s, std::string_view key) const
    {
        std::string_view k, v;
        size_t end = SectionEnd(s);
        for (size_t i = (size_t)s + 1; i < end; ++i) {
            if (KeyOf(lines[i], k, v) && EqualNoCase(k, key))
                return (long)i;
        }
        return -1;
    }
};

bool ProfileHostPath(LPCSTR lpFileName, std::string &host)
{
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string name = Emu_AnsiToUtf8(lpFileName);
    if (name.find_first_of("\\/") == std::string::npos)
        name = kWindowsDirectory + name;
    return Emu_MapPath(name, host);
}

// A missing file reads as empty (the last error then says so).
Profile Load(const std::string &host)
{
    Profile p;
    std::string data;
    if (!Emu_ReadWholeFile(host, data))
        return p;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string line = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        p.lines.push_back(line);
        pos = nl == std::string::npos ? data.size() : nl + 1;
    }
    return p;
}

bool Save(const std::string &host, const Profile &p)
{
    std::string data;
    for (const auto &line : p.lines)
        data += line + "\r\n";
    return Emu_WriteWholeFile(host, data, 0600);
}

std::string Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool LookUp(const Profile &p, LPCSTR lpAppName, LPCSTR lpKeyName, std::string &value)
{
    long s = p.FindSection(lpAppName);
    if (s < 0)
        return false;
    long k = p.FindKey(s, lpKeyName);
    if (k < 0)
        return false;
    std::string_view key, v;
    KeyOf(p.lines[(size_t)k], key, v);
    value = Unquote(v);
    return true;
}

// Copies one string cut to nSize - 1 characters; returns the characters copied.
DWORD CopyString(const std::string &text, LPSTR out, DWORD nSize)
{
    size_t n = text.size() < nSize - 1 ? text.size() : nSize - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
    return (DWORD)n;
}

// Copies a list of names, each with its NUL, and a final NUL. When they do
// not fit, the last one is cut and followed by two NULs and the result is
// nSize - 2.
DWORD CopyList(const std::vector<std::string> &names, LPSTR out, DWORD nSize)
{
    std::string all;
    for (const auto &name : names) {
        all += name;
        all += '\0';
    }
    all += '\0';
    if (all.size() <= nSize) {
        memcpy(out, all.data(), all.size());
        return (DWORD)all.size() - 1;
    }
    if (nSize < 2) {
        out[0] = '\0';
        return 0;
    }
    memcpy(out, all.data(), nSize - 2);
    out[nSize - 2] = '\0';
    out[nSize - 1] = '\0';
    return nSize - 2;
}

DWORD GetString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize,
                const std::string &host)
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    Profile p;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        p = Load(host);
    }
    if (lpAppName == nullptr) {
        std::vector<std::string> names;
        std::string_view name;
        for (const auto &line : p.lines) {
            if (SectionOf(line, name))
                names.emplace_back(name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    if (lpKeyName == nullptr) {
        std::vector<std::string> names;
        long s = p.FindSection(lpAppName);
        if (s >= 0) {
            std::string_view k, v;
            size_t end = p.SectionEnd(s);
            for (size_t i = (size_t)s + 1; i < end; ++i) {
                if (KeyOf(p.lines[i], k, v))
                    names.emplace_back(k);
            }
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    std::string value;
    if (!LookUp(p, lpAppName, lpKeyName, value)) {
        std::string_view def = lpDefault != nullptr ? lpDefault : "";
        while (!def.empty() && def.back() == ' ')
            def.remove_suffix(1);
        value = std::string(def);
    }
    return CopyString(value, lpReturnedString, nSize);
}

// Leading blanks, a sign and the decimal digits that follow; a key that is
// missing or empty gives the default.
UINT GetInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, const std::string &host)
{
    if (lpAppName == nullptr || lpKeyName == nullptr)
        return (UINT)nDefault;
    Profile p;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        p = Load(host);
    }
    std::string value;
    if (!LookUp(p, lpAppName, lpKeyName, value) || value.empty())
        return (UINT)nDefault;
    size_t i = 0;
    bool bNegative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        bNegative = value[i++] == '-';
    uint32_t n = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        n = n * 10u + (uint32_t)(value[i++] - '0');
    return bNegative ? 0u - n : n;
}

// lpKeyName NULL deletes the section, lpString NULL deletes the key; else the
// key is set, the file, section and key made when missing.
BOOL WriteString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, const std::string &host)
{
    if (lpAppName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_profileLock);
    Profile p = Load(host);
    long s = p.FindSection(lpAppName);
    if (lpKeyName == nullptr) {
        if (s < 0)
            return TRUE;
        p.lines.erase(p.lines.begin() + s, p.lines.begin() + (long)p.SectionEnd(s));
    } else if (lpString == nullptr) {
        long k = s < 0 ? -1 : p.FindKey(s, lpKeyName);
        if (k < 0)
            return TRUE;
        p.lines.erase(p.lines.begin() + k);
    } else {
        if (s < 0) {
            if (!p.lines.empty() && !Trim(p.lines.back()).empty())
                p.lines.emplace_back();
            p.lines.push_back(std::string("[") + lpAppName + "]");
            s = (long)p.lines.size() - 1;
        }
        long k = p.FindKey(s, lpKeyName);
        if (k >= 0) {
            std::string_view key, v;
            KeyOf(p.lines[(size_t)k], key, v);
            p.lines[(size_t)k] = std::string(key) + "=" + lpString;
        } else {
            // After the section's last non-blank line.
            size_t at = p.SectionEnd(s);
            while (at > (size_t)s + 1 && Trim(p.lines[at - 1]).empty())
                --at;
            p.lines.insert(p.lines.begin() + (long)at, std::string(lpKeyName) + "=" + lpString);
        }
    }
    return Save(host, p) ? TRUE : FALSE;
}

} // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                 LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    std::string host;
    if (!ProfileHostPath(lpFileName, host)) {
        if (lpReturnedString != nullptr && nSize > 0)
            lpReturnedString[0] = '\0';
        return 0;
    }
    return GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, host);
}

extern "C" UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    std::string host;
    if (!ProfileHostPath(lpFileName, host))
        return (UINT)nDefault;
    return GetInt(lpAppName, lpKeyName, nDefault, host);
}

extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                  LPCSTR lpFileName)
{
    std::string host;
    if (!ProfileHostPath(lpFileName, host))
        return FALSE;
    return WriteString(lpAppName, lpKeyName, lpString, host);
}

extern "C" DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                          LPSTR lpReturnedString, DWORD nSize)
{
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni);
}

extern "C" BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString)
{
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, kWinIni);
}

extern "C" UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault)
{
    return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, kWinIni);
}
