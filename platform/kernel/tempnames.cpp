// Temporary directory and names, and the system's fixed directories.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emu_internal.h"
#include "kernel_private.h"

namespace {

const char kDefaultTempPath[] = "C:\\TEMP\\";
const char kSystemDirectory[] = "C:\\WINNT\\system32";
const char kWindowsDirectory[] = "C:\\WINNT";

std::mutex g_tempLock;
std::string g_tempPath = kDefaultTempPath;   // UTF-8 Windows path ending in a backslash
UINT g_lastUnique = 0;                        // last number GetTempFileName tried

std::string TempPath()
{
    std::lock_guard<std::mutex> lock(g_tempLock);
    return g_tempPath;
}

// Copies text with its NUL when the buffer holds it and returns its length;
// otherwise returns the size needed including the NUL.
template <typename Ch>
DWORD CopyOut(const std::basic_string<Ch> &text, Ch *buffer, DWORD cchBuffer)
{
    if (buffer != nullptr && cchBuffer > text.size()) {
        memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Ch));
        return (DWORD)text.size();
    }
    return (DWORD)text.size() + 1;
}

std::u16string HexName(UINT u)
{
    static const char digits[] = "0123456789ABCDEF";
    std::u16string hex;
    do {
        hex.insert(hex.begin(), (char16_t)digits[u & 15]);
        u >>= 4;
    } while (u != 0);
    return hex;
}

} // namespace

void Kernel_ResetTempPath()
{
    std::lock_guard<std::mutex> lock(g_tempLock);
    g_tempPath = kDefaultTempPath;
}

extern "C" void EmuSetTempPath(LPCSTR pszWinPath)
{
    std::string path = pszWinPath != nullptr ? Emu_AnsiToUtf8(pszWinPath) : std::string(kDefaultTempPath);
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    {
        std::lock_guard<std::mutex> lock(g_tempLock);
        g_tempPath = path;
    }
    std::string host;
    if (Emu_MapPath(path, host))
        Emu_MakeDirs(host, 0700);
}

extern "C" DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return CopyOut(Emu_Utf8ToWide(TempPath()), reinterpret_cast<char16_t *>(lpBuffer), nBufferLength);
}

extern "C" DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    return CopyOut(Emu_Utf8ToAnsi(TempPath()), lpBuffer, nBufferLength);
}

// The name is <dir>\<first three characters of the prefix><hex number>.TMP.
// With uUnique 0 the number is chosen so that no file of that name exists
// (names compared without regard to case), and the file is created empty,
// exclusively and owner-only, which reserves the name; the caller deletes it.
// With a nonzero uUnique only the name is made, from its low 16 bits.
// lpTempFileName must hold MAX_PATH characters.
extern "C" UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                        LPWSTR lpTempFileName)
{
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (Emu_ShouldFail(EMU_FAULT_TEMPFILENAME)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::u16string dir(lpPathName, Emu_WideLen(lpPathName));
    if (dir.size() > MAX_PATH - 14) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::u16string base = dir;
    if (base.empty() || (base.back() != u'\\' && base.back() != u'/'))
        base += u'\\';
    if (lpPrefixString != nullptr)
        base.append(lpPrefixString, Emu_WideLen(lpPrefixString) < 3 ? Emu_WideLen(lpPrefixString) : 3);

    if (uUnique != 0) {
        std::u16string name = base + HexName(uUnique & 0xFFFF) + u".TMP";
        memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return uUnique;
    }

    std::string hostDir;
    if (!Emu_MapPath(Emu_WideToUtf8(dir), hostDir))
        return 0;
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }

    UINT u;
    {
        std::lock_guard<std::mutex> lock(g_tempLock);
        if (g_lastUnique == 0)
            g_lastUnique = (UINT)(getpid() * 7919u + (UINT)time(nullptr)) & 0xFFFF;
        u = g_lastUnique;
    }
    for (int tries = 0; tries < 0x10000; ++tries) {
        u = (u + 1) & 0xFFFF;
        if (u == 0)
            continue;
        std::u16string name = base + HexName(u) + u".TMP";
        std::string host;
        if (!Emu_MapPath(Emu_WideToUtf8(name), host))
            return 0;
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            SetLastError(Emu_ErrnoToWin(errno));
            return 0;
        }
        close(fd);
        {
            std::lock_guard<std::mutex> lock(g_tempLock);
            g_lastUnique = u;
        }
        memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return u;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

extern "C" UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string dir = Emu_AnsiToWide(lpPathName);
    std::u16string prefix = Emu_AnsiToWide(lpPrefixString != nullptr ? lpPrefixString : "");
    WCHAR name[MAX_PATH];
    UINT u = GetTempFileNameW(reinterpret_cast<LPCWSTR>(dir.c_str()), reinterpret_cast<LPCWSTR>(prefix.c_str()),
                              uUnique, name);
    if (u != 0) {
        std::string ansi = Emu_WideToAnsi(std::u16string_view(name, Emu_WideLen(name)));
        memcpy(lpTempFileName, ansi.c_str(), ansi.size() + 1);
    }
    return u;
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return CopyOut(std::string(kSystemDirectory), lpBuffer, uSize);
}

extern "C" UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize)
{
    return CopyOut(Emu_Utf8ToWide(kSystemDirectory), reinterpret_cast<char16_t *>(lpBuffer), uSize);
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return CopyOut(std::string(kWindowsDirectory), lpBuffer, uSize);
}
