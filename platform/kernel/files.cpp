// File calls: the 16-bit compatible set (_lopen ... OpenFile), the Win32 set
// (CreateFile ... CloseHandle) and directories.
//
// Both sets share one table of open files. A handle is a small positive
// number that is never 0 (the package keeps 0 for "no file"); the HFILE and
// the HANDLE of a file are the same number, as on the system. Numbers are
// handed out in rising order and not reused soon, so a stale handle fails
// instead of reaching another file. Files the machine creates are owner-only
// (0600).
//
// Sharing modes: a file opened through CreateFile with share mode 0 is held
// exclusively, any other CreateFile handle shares it (a host lock, flock, on
// the open file): an exclusive open fails with ERROR_SHARING_VIOLATION while
// another CreateFile handle of any process has the file open, and an open
// fails while someone holds it exclusively. The lock goes with the handle,
// and with the process when it dies. Finer modes (read against write) and
// the 16-bit calls take no part.

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emu_internal.h"

namespace {

std::mutex g_fileLock;
struct OpenHostFile {
    int fd;
    std::string deleteOnClose; // host path removed when the handle closes
};
std::map<int, OpenHostFile> g_files;   // handle -> host file
int g_nextHandle = 1;

int AddFile(int fd, const std::string &deleteOnClose = std::string())
{
    std::lock_guard<std::mutex> lock(g_fileLock);
    for (;;) {
        int h = g_nextHandle;
        g_nextHandle = g_nextHandle >= 0x3FFFFFFF ? 1 : g_nextHandle + 1;
        if (g_files.find(h) == g_files.end()) {
            g_files[h] = OpenHostFile{fd, deleteOnClose};
            return h;
        }
    }
}

int FdOf(int h)
{
    std::lock_guard<std::mutex> lock(g_fileLock);
    auto it = g_files.find(h);
    if (it == g_files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return it->second.fd;
}

// The open file is still the one the path names (through links).
bool SameFile(int fd, const std::string &host)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(host.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file to delete on close goes while its handle (and its lock) is still
// held, so that nobody opens it in between.
bool RemoveFile(int h)
{
    OpenHostFile file;
    {
        std::lock_guard<std::mutex> lock(g_fileLock);
        auto it = g_files.find(h);
        if (it == g_files.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        file = it->second;
        g_files.erase(it);
    }
    if (!file.deleteOnClose.empty() && SameFile(file.fd, file.deleteOnClose))
        unlink(file.deleteOnClose.c_str());
    close(file.fd);
    return true;
}

int HandleToInt(HANDLE h)
{
    intptr_t v = reinterpret_cast<intptr_t>(h);
    return (v > 0 && v <= 0x3FFFFFFF) ? (int)v : -1;
}

HANDLE IntToHandle(int h)
{
    return reinterpret_cast<HANDLE>((intptr_t)h);
}

// The error of a failed open: a missing folder on the way is "path not found".
DWORD OpenError(int err, const std::string &host)
{
    if (err == ENOENT) {
        size_t slash = host.rfind('/');
        struct stat st;
        if (slash != std::string::npos && slash > 0 &&
            (stat(host.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return Emu_ErrnoToWin(err);
}

// Opens a host file; refuses, at once, whatever is no regular file (a
// folder, a named pipe, a socket, a device): ERROR_ACCESS_DENIED. Returns
// the fd or -1 with the last error set.
int OpenHost(const std::string &host, int oflags, mode_t mode)
{
    int fd = Emu_OpenFile(host, oflags, mode);
    if (fd < 0)
        SetLastError(errno == EISDIR || errno == ENXIO ? ERROR_ACCESS_DENIED : OpenError(errno, host));
    return fd;
}

ssize_t ReadAll(int fd, void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = read(fd, static_cast<char *>(buf) + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += (size_t)r;
    }
    return (ssize_t)done;
}

ssize_t WriteAll(int fd, const void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, static_cast<const char *>(buf) + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return done > 0 ? (ssize_t)done : -1;
        if (w == 0)
            break;
        done += (size_t)w;
    }
    return (ssize_t)done;
}

int AccessFlags(int iReadWrite)
{
    switch (iReadWrite & 3) {
    case OF_WRITE: return O_WRONLY;
    case OF_READWRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}

// The 16-bit create: create or truncate, read-write, never through a link.
// A file that is there and empty is left as it is rather than truncated:
// a truncation makes ext4 write the file's next data out when it is closed,
// and temporary files are made empty first (GetTempFileName) and then
// created over.
int CreateHost16(const std::string &host, int oflags, int iAttribute)
{
    mode_t mode = (iAttribute & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
    int fd = OpenHost(host, oflags | O_CREAT | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size == 0)
        return fd;
    if (ftruncate(fd, 0) != 0) {
        SetLastError(OpenError(errno, host));
        close(fd);
        return -1;
    }
    return fd;
}

LONG Read16(HFILE hFile, LPVOID lpBuffer, LONG lBytes)
{
    int fd = FdOf(hFile);
    if (fd < 0)
        return HFILE_ERROR;
    if (lBytes < 0 || (lpBuffer == nullptr && lBytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    size_t n = (size_t)lBytes;
    if (Emu_ShouldFailOnFd(EMU_FAULT_HREAD, fd)) {
        SetLastError(ERROR_READ_FAULT);
        if (Emu_FaultMode(EMU_FAULT_HREAD) != EMU_FAULTMODE_SHORT)
            return HFILE_ERROR;
        n /= 2;
    }
    ssize_t r = ReadAll(fd, lpBuffer, n);
    if (r < 0) {
        SetLastError(ERROR_READ_FAULT);
        return HFILE_ERROR;
    }
    return (LONG)r;
}

// A count of 0 cuts the file at the current position, as on the system.
LONG Write16(HFILE hFile, LPCSTR lpBuffer, LONG lBytes)
{
    int fd = FdOf(hFile);
    if (fd < 0)
        return HFILE_ERROR;
    if (lBytes < 0 || (lpBuffer == nullptr && lBytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    size_t n = (size_t)lBytes;
    if (Emu_ShouldFailOnFd(EMU_FAULT_HWRITE, fd)) {
        SetLastError(ERROR_DISK_FULL);
        if (Emu_FaultMode(EMU_FAULT_HWRITE) != EMU_FAULTMODE_SHORT || n == 0)
            return HFILE_ERROR;
        n /= 2;
    } else if (n == 0) {
        off_t pos = lseek(fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(fd, pos) != 0) {
            SetLastError(Emu_ErrnoToWin(errno));
            return HFILE_ERROR;
        }
        return 0;
    }
    ssize_t w = WriteAll(fd, lpBuffer, n);
    if (w < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return HFILE_ERROR;
    }
    if ((size_t)w < n)
        SetLastError(ERROR_DISK_FULL);
    return (LONG)w;
}

// Deletes a file, never a folder; a link is removed, not what it names.
BOOL DeleteHost(const std::string &host)
{
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        SetLastError(OpenError(errno, host));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(host.c_str()) != 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return FALSE;
    }
    return TRUE;
}

void FillOfstruct(LPOFSTRUCT ofs, const std::string &fullUtf8, DWORD err)
{
    if (ofs == nullptr)
        return;
    ofs->cBytes = (BYTE)sizeof(OFSTRUCT);
    ofs->fFixedDisk = 1;
    ofs->nErrCode = (WORD)err;
    std::string ansi = Emu_Utf8ToAnsi(fullUtf8);
    lstrcpynA(ofs->szPathName, ansi.c_str(), OFS_MAXPATHNAME);
}

} // namespace

// ---- 16-bit compatible calls ---------------------------------------------------------

extern "C" HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite)
{
    std::string host;
    if (!Emu_MapPathA(lpPathName, host))
        return HFILE_ERROR;
    if (Emu_ShouldFail(EMU_FAULT_LOPEN, host.c_str())) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return HFILE_ERROR;
    }
    int fd = OpenHost(host, AccessFlags(iReadWrite), 0);
    return fd < 0 ? HFILE_ERROR : AddFile(fd);
}

extern "C" HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute)
{
    std::string host;
    if (!Emu_MapPathA(lpPathName, host))
        return HFILE_ERROR;
    if (Emu_ShouldFail(EMU_FAULT_LCREAT, host.c_str())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HFILE_ERROR;
    }
    int fd = CreateHost16(host, O_RDWR, iAttribute);
    return fd < 0 ? HFILE_ERROR : AddFile(fd);
}

extern "C" LONG WINAPI _hread(HFILE hFile, LPVOID lpBuffer, LONG lBytes)
{
    return Read16(hFile, lpBuffer, lBytes);
}

extern "C" LONG WINAPI _hwrite(HFILE hFile, LPCSTR lpBuffer, LONG lBytes)
{
    return Write16(hFile, lpBuffer, lBytes);
}

extern "C" UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes)
{
    return (UINT)Read16(hFile, lpBuffer, uBytes > 0x7FFFFFFF ? 0x7FFFFFFF : (LONG)uBytes);
}

extern "C" UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes)
{
    return (UINT)Write16(hFile, lpBuffer, uBytes > 0x7FFFFFFF ? 0x7FFFFFFF : (LONG)uBytes);
}

// A position past the end is allowed (a read there gives 0 bytes); a negative
// one fails with ERROR_NEGATIVE_SEEK, one beyond 2 GB with ERROR_INVALID_PARAMETER.
extern "C" LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin)
{
    int fd = FdOf(hFile);
    if (fd < 0)
        return HFILE_ERROR;
    off_t base;
    switch (iOrigin) {
    case FILE_BEGIN:
        base = 0;
        break;
    case FILE_CURRENT:
        base = lseek(fd, 0, SEEK_CUR);
        break;
    case FILE_END:
        base = lseek(fd, 0, SEEK_END);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    if (base < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return HFILE_ERROR;
    }
    long long target = (long long)base + lOffset;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return HFILE_ERROR;
    }
    if (target > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    if (lseek(fd, (off_t)target, SEEK_SET) < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return HFILE_ERROR;
    }
    return (LONG)target;
}

extern "C" HFILE WINAPI _lclose(HFILE hFile)
{
    return RemoveFile(hFile) ? 0 : HFILE_ERROR;
}

// OF_DELETE, OF_EXIST and OF_PARSE give 1 (OF_PARSE 0) instead of a handle;
// OF_CREATE creates or truncates like _lcreat; otherwise the file is opened
// with the access of the low bits. OF_REOPEN takes the name from the OFSTRUCT.
// The OFSTRUCT receives the full Windows path and, on failure, the error.
extern "C" HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle)
{
    std::string name;
    if ((uStyle & OF_REOPEN) != 0 && lpReOpenBuff != nullptr) {
        name.assign(lpReOpenBuff->szPathName, strnlen(lpReOpenBuff->szPathName, OFS_MAXPATHNAME));
    } else if (lpFileName != nullptr) {
        name = lpFileName;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        FillOfstruct(lpReOpenBuff, "", ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    std::string utf8 = Emu_AnsiToUtf8(name);
    std::string full, host;
    if (!Emu_FullWinPath(utf8, full) || !Emu_MapPath(utf8, host)) {
        FillOfstruct(lpReOpenBuff, utf8, GetLastError());
        return HFILE_ERROR;
    }
    FillOfstruct(lpReOpenBuff, full, 0);
    if ((uStyle & OF_PARSE) != 0)
        return 0;

    DWORD err = 0;
    HFILE result = HFILE_ERROR;
    if ((uStyle & OF_DELETE) != 0) {
        if (DeleteHost(host))
            result = 1;
        else
            err = GetLastError();
    } else if ((uStyle & OF_EXIST) != 0) {
        struct stat st;
        if (stat(host.c_str(), &st) != 0)
            err = OpenError(errno, host);
        else if (S_ISDIR(st.st_mode))
            err = ERROR_ACCESS_DENIED;
        else
            result = 1;
    } else {
        int access = AccessFlags((int)uStyle);
        int fd;
        if ((uStyle & OF_CREATE) != 0)
            fd = CreateHost16(host, access == O_RDONLY ? O_RDWR : access, 0);
        else
            fd = OpenHost(host, access, 0);
        if (fd < 0)
            err = GetLastError();
        else
            result = AddFile(fd);
    }
    if (result == HFILE_ERROR) {
        SetLastError(err);
        if (lpReOpenBuff != nullptr)
            lpReOpenBuff->nErrCode = (WORD)err;
    }
    return result;
}

// ---- Win32 calls -----------------------------------------------------------------------------

static HANDLE CreateFileHost(const std::string &host, DWORD dwDesiredAccess, DWORD dwShareMode,
                             DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes)
{
    const DWORD kReadBits = GENERIC_READ | 0x10000000UL /* GENERIC_ALL */ | 0x0001 /* FILE_READ_DATA */;
    const DWORD kWriteBits = GENERIC_WRITE | 0x10000000UL | 0x0002 /* FILE_WRITE_DATA */ | 0x0004 /* FILE_APPEND_DATA */;
    bool bRead = (dwDesiredAccess & kReadBits) != 0;
    bool bWrite = (dwDesiredAccess & kWriteBits) != 0;
    int oflags = bWrite ? (bRead ? O_RDWR : O_WRONLY) : O_RDONLY;

    struct stat st;
    bool bExisted = lstat(host.c_str(), &st) == 0;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!bWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        oflags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
    int fd = OpenHost(host, oflags, mode);
    if (fd < 0) {
        if (GetLastError() == ERROR_FILE_EXISTS || (dwCreationDisposition == CREATE_NEW && bExisted))
            SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (flock(fd, (dwShareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Removed (or replaced) by its holder between the open and the lock.
    if (!SameFile(fd, host)) {
        close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool bSays = bExisted && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(bSays ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return IntToHandle(AddFile(fd, (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0 ? host : std::string()));
}

extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    std::string host;
    if (!Emu_MapPathA(lpFileName, host))
        return INVALID_HANDLE_VALUE;
    return CreateFileHost(host, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    std::string host;
    if (!Emu_MapPathW(lpFileName, host))
        return INVALID_HANDLE_VALUE;
    return CreateFileHost(host, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    int fd = FdOf(HandleToInt(hFile));
    if (fd < 0)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t n = nNumberOfBytesToRead;
    if (Emu_ShouldFailOnFd(EMU_FAULT_READFILE, fd)) {
        SetLastError(ERROR_READ_FAULT);
        if (Emu_FaultMode(EMU_FAULT_READFILE) != EMU_FAULTMODE_SHORT)
            return FALSE;
        n /= 2;
    }
    ssize_t r = ReadAll(fd, lpBuffer, n);
    if (r < 0) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = (DWORD)r;
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    int fd = FdOf(HandleToInt(hFile));
    if (fd < 0)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t w = WriteAll(fd, lpBuffer, nNumberOfBytesToWrite);
    if (w < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return FALSE;
    }
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = (DWORD)w;
    if ((DWORD)w < nNumberOfBytesToWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    int fd = FdOf(HandleToInt(hFile));
    if (fd < 0)
        return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = (uint64_t)st.st_size;
    if (lpFileSizeHigh != nullptr)
        *lpFileSizeHigh = (DWORD)(size >> 32);
    if ((DWORD)size == INVALID_FILE_SIZE)
        SetLastError(NO_ERROR);
    return (DWORD)size;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                       DWORD dwMoveMethod)
{
    int fd = FdOf(HandleToInt(hFile));
    if (fd < 0)
        return INVALID_SET_FILE_POINTER;
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t distance = lpDistanceToMoveHigh != nullptr
                           ? (int64_t)(((uint64_t)(uint32_t)*lpDistanceToMoveHigh << 32) | (uint32_t)lDistanceToMove)
                           : (int64_t)lDistanceToMove;
    off_t pos = lseek(fd, (off_t)distance, whence);
    if (pos < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Emu_ErrnoToWin(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh != nullptr)
        *lpDistanceToMoveHigh = (LONG)((uint64_t)pos >> 32);
    else if ((uint64_t)pos > 0xFFFFFFFEull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(NO_ERROR);
    return (DWORD)pos;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject)
{
    return RemoveFile(HandleToInt(hObject)) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    std::string host;
    return Emu_MapPathA(lpFileName, host) ? DeleteHost(host) : FALSE;
}

extern "C" BOOL WINAPI DeleteFileW(LPCWSTR lpFileName)
{
    std::string host;
    return Emu_MapPathW(lpFileName, host) ? DeleteHost(host) : FALSE;
}

// Copies the bytes and the permission bits; the target is never reached
// through a link.
extern "C" BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    std::string src, dst;
    if (!Emu_MapPathA(lpExistingFileName, src) || !Emu_MapPathA(lpNewFileName, dst))
        return FALSE;
    int in = OpenHost(src, O_RDONLY, 0);
    if (in < 0)
        return FALSE;
    struct stat sst, dstSt;
    fstat(in, &sst);
    if (stat(dst.c_str(), &dstSt) == 0 && dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) {
        close(in);
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    int oflags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | (bFailIfExists ? O_EXCL : 0);
    int out = OpenHost(dst, oflags, sst.st_mode & 0777);
    if (out < 0) {
        close(in);
        return FALSE;
    }
    BOOL ok = TRUE;
    char buf[65536];
    for (;;) {
        ssize_t r = ReadAll(in, buf, sizeof buf);
        if (r < 0) {
            SetLastError(ERROR_READ_FAULT);
            ok = FALSE;
            break;
        }
        if (r == 0)
            break;
        if (WriteAll(out, buf, (size_t)r) != r) {
            SetLastError(ERROR_DISK_FULL);
            ok = FALSE;
            break;
        }
    }
    close(in);
    if (close(out) != 0 && ok) {
        SetLastError(Emu_ErrnoToWin(errno));
        ok = FALSE;
    }
    return ok;
}

// New folders are owner-only.
static BOOL CreateDirectoryHost(const std::string &host)
{
    if (mkdir(host.c_str(), 0700) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : Emu_ErrnoToWin(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    std::string host;
    return Emu_MapPathA(lpPathName, host) ? CreateDirectoryHost(host) : FALSE;
}

extern "C" BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    std::string host;
    return Emu_MapPathW(lpPathName, host) ? CreateDirectoryHost(host) : FALSE;
}

static BOOL RemoveDirectoryHost(const std::string &host)
{
    if (rmdir(host.c_str()) != 0) {
        int err = errno;
        SetLastError(err == ENOTDIR ? ERROR_DIRECTORY
                     : (err == ENOTEMPTY || err == EEXIST) ? ERROR_DIR_NOT_EMPTY
                                                            : OpenError(err, host));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName)
{
    std::string host;
    return Emu_MapPathA(lpPathName, host) ? RemoveDirectoryHost(host) : FALSE;
}

extern "C" BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName)
{
    std::string host;
    return Emu_MapPathW(lpPathName, host) ? RemoveDirectoryHost(host) : FALSE;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    std::string host;
    if (!Emu_MapPathA(lpFileName, host))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(OpenError(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DEVICE; // pipes, sockets and device nodes
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= FILE_ATTRIBUTE_READONLY;
    // A link is a reparse point; the other attributes are those of what it
    // leads to. A link that leads nowhere is not found.
    struct stat lst;
    if (lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attrs != 0 ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is
// replaced in one step (whoever opens the target sees the old file or the
// new one), unless it is a folder or read-only. Both names must lie on one
// host file system (no copy is made).
extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    std::string from, to;
    if (!Emu_MapPathA(lpExistingFileName, from) || !Emu_MapPathA(lpNewFileName, to))
        return FALSE;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        SetLastError(OpenError(errno, from));
        return FALSE;
    }
    if (lstat(to.c_str(), &st) == 0) {
        if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : OpenError(errno, to));
        return FALSE;
    }
    return TRUE;
}

// ---- finding files ------------------------------------------------------------------------------
// A search lists its folder once, at FindFirstFileW; its handle is a number
// of its own, apart from the file handles.

namespace {

struct FindState {
    std::string hostDir;
    std::vector<std::string> names; // entries that match, in the folder's order
    size_t next = 0;
};

std::map<int, FindState> g_finds;
int g_nextFind = 1;
const int kFindHandleBase = 0x40000000;

// '*' any run of characters, '?' any one; letters compare without regard to case.
bool MatchesMask(std::u16string_view name, std::u16string_view mask)
{
    size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || Emu_FoldCase(mask[m]) == Emu_FoldCase(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u16string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool FillFindData(const std::string &hostDir, const std::string &name, LPWIN32_FIND_DATAW lpData)
{
    struct stat st;
    if (lstat((hostDir + "/" + name).c_str(), &st) != 0)
        return false;
    std::u16string wide = Emu_Utf8ToWide(name);
    if (wide.size() >= MAX_PATH)
        return false;
    memset(lpData, 0, sizeof(*lpData));
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= FILE_ATTRIBUTE_READONLY;
    lpData->dwFileAttributes = attrs != 0 ? attrs : FILE_ATTRIBUTE_NORMAL;
    lpData->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    lpData->nFileSizeLow = (DWORD)st.st_size;
    memcpy(lpData->cFileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return true;
}

// Hands out the next entry that still exists; FALSE when none is left.
BOOL NextFound(FindState &find, LPWIN32_FIND_DATAW lpData)
{
    while (find.next < find.names.size())
        if (FillFindData(find.hostDir, find.names[find.next++], lpData))
            return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

} // namespace

extern "C" HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string path(reinterpret_cast<const char16_t *>(lpFileName), Emu_WideLen(lpFileName));
    size_t slash = path.find_last_of(u"\\/");
    std::u16string dir = slash == std::u16string::npos ? u"." : path.substr(0, slash + 1);
    std::u16string mask = slash == std::u16string::npos ? path : path.substr(slash + 1);
    FindState find;
    if (mask.empty() || !Emu_MapPath(Emu_WideToUtf8(dir), find.hostDir))
        return INVALID_HANDLE_VALUE;
    DIR *d = opendir(find.hostDir.c_str());
    if (d == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Emu_ErrnoToWin(errno));
        return INVALID_HANDLE_VALUE;
    }
    while (struct dirent *de = readdir(d)) {
        std::string name = de->d_name;
        if (MatchesMask(Emu_Utf8ToWide(name), mask))
            find.names.push_back(name);
    }
    closedir(d);
    if (!NextFound(find, lpFindFileData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(g_fileLock);
    int h = kFindHandleBase + g_nextFind;
    g_nextFind = g_nextFind >= 0x3FFFFFFF - kFindHandleBase ? 1 : g_nextFind + 1;
    g_finds[h] = std::move(find);
    return reinterpret_cast<HANDLE>((intptr_t)h);
}

extern "C" BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_fileLock);
    auto it = g_finds.find((int)reinterpret_cast<intptr_t>(hFindFile));
    if (it == g_finds.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return NextFound(it->second, lpFindFileData);
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile)
{
    std::lock_guard<std::mutex> lock(g_fileLock);
    if (g_finds.erase((int)reinterpret_cast<intptr_t>(hFindFile)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
