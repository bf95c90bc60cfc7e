// The emulated machine: its root directory, the mapping of Windows paths
// into it, fault injection, last error, the reported version and the clock.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emu_internal.h"
#include "kernel_private.h"

// ---- last error -----------------------------------------------------------------

static thread_local DWORD t_lastError = 0;

// Each thread keeps its own last error, starting at 0, so one thread's failures never show in
// another thread's GetLastError.
extern "C" DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}

extern "C" void WINAPI SetLastError(DWORD dwErrCode)
{
    t_lastError = dwErrCode;
}

// ---- root -------------------------------------------------------------------------------

static std::mutex g_rootLock;
// The machine's absolute host folder, with no trailing slash unless it is "/"; it is written only
// under g_rootLock.
static std::string g_root;
// Stays false until the first EmuSetRoot has created its folder; while it is false, Emu_Root and
// Emu_AppendRoot set up the default root first.
static bool g_rootSet = false;
// Each listener is called, in the order added, after every EmuSetRoot that creates the root
// folder.
static std::vector<void (*)(void)> g_rootListeners;

// The folders every machine has. C:\TEMP is owner-only.
static const char *const s_fixedFolders[] = {
    "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3",
    "C:\\WINNT\\system32\\spool\\drivers\\color",
    "C:\\WINNT\\system32\\spool\\PRINTERS",
};
// Kept apart from s_fixedFolders because it is created with mode 0700 and its mode is checked
// afterwards.
static const char s_tempFolder[] = "C:\\TEMP";

// Resolves a relative folder against the working directory, dropping a leading "./": with a cwd of
// /srv, "./winemu" becomes "/srv/winemu" and "." becomes "/srv". If getcwd fails, the folder comes
// back unchanged.
static std::string MakeAbsolute(const std::string &dir)
{
    if (!dir.empty() && dir[0] == '/')
        return dir;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return dir;
    std::string abs = cwd;
    if (dir != "." && !dir.empty())
        abs += "/" + (dir.compare(0, 2, "./") == 0 ? dir.substr(2) : dir);
    return abs;
}

// The folder comes from hostDir, then WINEMU_ROOT, then "./winemu". The root is stored before any
// machine folder is mapped. If a folder cannot be made, the call returns FALSE but the new root
// stays set.
extern "C" BOOL EmuSetRoot(const char *hostDir)
{
    std::string dir;
    if (hostDir != nullptr && *hostDir != '\0') {
        dir = hostDir;
    } else {
        const char *env = getenv("WINEMU_ROOT");
        dir = (env != nullptr && *env != '\0') ? env : "./winemu";
    }
    dir = MakeAbsolute(dir);
    // Strips trailing slashes so that joins below never double them; "/" itself is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!Emu_MakeDirs(dir, 0700))
        return FALSE;

    // The listeners are copied under the lock and called after it is released. A listener that
    // reads the root would otherwise lock the non-recursive g_rootLock again.
    std::vector<void (*)(void)> listeners;
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        g_root = dir;
        g_rootSet = true;
        listeners = g_rootListeners;
    }

    BOOL ok = TRUE;
    std::string host;
    // Emu_MapPath reaches Emu_AppendRoot here, and that call now sees g_rootSet; it does not call
    // EmuSetRoot again.
    for (const char *folder : s_fixedFolders) {
        if (!Emu_MapPath(folder, host) || !Emu_MakeDirs(host, 0755))
            ok = FALSE;
    }
    // The temporary folder is the machine's own; its mode is set only when
    // it differs, so that a machine on a read-only disk still opens.
    struct stat st;
    if (!Emu_MapPath(s_tempFolder, host) || !Emu_MakeDirs(host, 0700) || stat(host.c_str(), &st) != 0 ||
        ((st.st_mode & 07777) != 0700 && chmod(host.c_str(), 0700) != 0))
        ok = FALSE;

    // These run only after the folders exist, and before the listeners.
    Kernel_ResetTempPath();
    Kernel_ResetModulePath();
    for (auto fn : listeners)
        fn();
    return ok;
}

// Emu_Root sets up the default root if none is set yet, so the returned text is never that of an
// unset root.
extern "C" const char *EmuGetRoot(void)
{
    Emu_Root();
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_root.c_str();
}

// Appends straight from the stored root when one is set, without building a copy. Otherwise it
// falls back to Emu_Root, which sets up the default root.
void Emu_AppendRoot(std::string &out)
{
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        if (g_rootSet) {
            out += g_root;
            return;
        }
    }
    out += Emu_Root();
}

// Returns a copy of the root. On first use it sets up the default root through
// EmuSetRoot(nullptr), which is called after the lock is dropped because EmuSetRoot takes the lock
// itself.
std::string Emu_Root()
{
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        if (g_rootSet)
            return g_root;
    }
    EmuSetRoot(nullptr);
    std::lock_guard<std::mutex> lock(g_rootLock);
    return g_root;
}

// Adding the same function twice keeps a single entry, so it runs once per root change.
void Emu_AddRootListener(void (*pfnChanged)(void))
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (std::find(g_rootListeners.begin(), g_rootListeners.end(), pfnChanged) == g_rootListeners.end())
        g_rootListeners.push_back(pfnChanged);
}

// ---- paths ----------------------------------------------------------------------------------

namespace {

// The parsed form of a path, shared by Emu_MapPath and Emu_FullWinPath.
struct WinPath {
    bool bHost = false;      // a host path, taken as it is
    char drive = 'c';        // lower-case drive letter
    // These views point into the string given to ParseWinPath, so they are valid only while that
    // string lives.
    std::vector<std::string_view> parts; // into the text parsed
};

bool IsSep(char c)
{
    return c == '\\' || c == '/';
}

// Splits a Windows path into drive and components. Sets the last error.
bool ParseWinPath(std::string_view path, WinPath &out)
{
    // The output is reset first, because Emu_MapPath passes the same thread-local WinPath on every
    // call.
    out.bHost = false;
    out.drive = 'c';
    out.parts.clear();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A leading '/' marks a host path. Its parts skip the name checks and ".." handling below.
    if (path[0] == '/') {
        out.bHost = true;
    } else if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        SetLastError(ERROR_BAD_PATHNAME);   // network names have no place in the machine
        return false;
    } else if (path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        // ORing with 0x20 lower-cases an ASCII letter, so 'C' (0x43) becomes 'c' (0x63). "C:foo"
        // is treated like "C:\foo".
        out.drive = (char)(path[0] | 0x20);
        path.remove_prefix(2);
    }

    size_t pos = 0;
    // The bound includes path.size() so that the last part is taken even without a trailing
    // separator. Empty parts from doubled or trailing separators are skipped.
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSep(path[end]))
            ++end;
        std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (out.bHost) {
            out.parts.emplace_back(part);
            continue;
        }
        // ".." removes the previous part and cannot climb above the drive:
        // "c:\Dir\.\x\..\..\..\f.txt" yields drive 'c' and parts [f.txt].
        if (part == "..") {
            if (!out.parts.empty())
                out.parts.pop_back();
            continue;
        }
        // Control characters and <>:"|?* are refused in any part, so "C:\a:b" fails with
        // ERROR_INVALID_NAME.
        for (char c : part) {
            unsigned char u = (unsigned char)c;
            if (u < 32 || strchr("<>:\"|?*", c) != nullptr) {
                SetLastError(ERROR_INVALID_NAME);
                return false;
            }
        }
        out.parts.emplace_back(part);
    }
    return true;
}

// Appends to host, a folder, "/" and the name of its entry that equals name
// without regard to case: the exact spelling first (unless the caller has
// just found it missing), else the first of the case-blind matches in byte
// order. False, with host as it was, when there is none.
bool AppendNoCase(std::string &host, std::string_view name, bool bExactMissing)
{
    // The folder's length is kept so that host can be cut back to the folder after the
    // exact-spelling test.
    const size_t cchDir = host.size();
    host += '/';
    host += name;
    struct stat st;
    // lstat also accepts a dangling symbolic link as an existing exact spelling.
    if (!bExactMissing && lstat(host.c_str(), &st) == 0)
        return true;
    // From here on host is just the folder again, which keeps the promise that host is unchanged
    // when nothing matches.
    host.resize(cchDir);
    // The entries are read into a buffer on the stack (a directory stream
    // would take a heap block for each search).
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // getdents64 fills this buffer with variable-length records; each record's d_reclen gives the
    // offset of the next.
    alignas(8) char buf[8192];
    char szFound[sizeof(dirent64::d_name)];
    bool bHave = false;
    for (;;) {
        ssize_t n = getdents64(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const struct dirent64 *ent = reinterpret_cast<const struct dirent64 *>(buf + off);
            off += ent->d_reclen;
            if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
                continue;
            // Among several entries that match without regard to case, the one lowest in strcmp
            // order wins, e.g. "Foo" over "foo", whatever order the folder lists them in.
            if (Emu_CompareNoCaseUtf8(ent->d_name, name) == 0 && (!bHave || strcmp(szFound, ent->d_name) > 0)) {
                snprintf(szFound, sizeof(szFound), "%s", ent->d_name);
                bHave = true;
            }
        }
    }
    close(fd);
    if (bHave) {
        host += '/';
        host += szFound;
    }
    return bHave;
}

} // namespace

// The result is the root, "/", the drive letter, then each part, spelled as found on disk where
// possible. After a successful parse it always returns true, even when the file does not exist.
bool Emu_MapPath(std::string_view winUtf8, std::string &host)
{
    // Mapped for every file call: the parts are views into the text, kept in
    // a vector that keeps its room from call to call.
    // The root comes first: the first call sets the machine up, which maps
    // paths of its own.
    const bool bHostPath = !winUtf8.empty() && winUtf8[0] == '/';
    // t_wp is shared by every call on this thread. If the root were fetched after parsing, the
    // first call's EmuSetRoot would map its own folders through t_wp and replace the parts being
    // used here.
    std::string root;
    if (!bHostPath)
        Emu_AppendRoot(root);
    static thread_local WinPath t_wp;
    WinPath &wp = t_wp;
    if (!ParseWinPath(winUtf8, wp))
        return false;
    // Host paths are rebuilt from their parts, which folds doubled slashes and "." away; no parts
    // at all gives "/".
    if (wp.bHost) {
        host.clear();
        for (const auto &part : wp.parts) {
            host += '/';
            host += part;
        }
        if (host.empty())
            host = "/";
        return true;
    }
    // The drive folder is taken as spelled, lower-case; only the names below it are searched
    // without regard to case.
    host = std::move(root);
    host += '/';
    host += wp.drive;
    const size_t cchDrive = host.size();
    // Most paths are spelled as their files are: when the whole path, or all
    // of it but the last name, is there as spelled, each name in it is its
    // own exact spelling, which is what the search below takes first.
    size_t cExact = 0;
    bool bLastMissing = false;
    if (!wp.parts.empty()) {
        for (const auto &part : wp.parts) {
            host += '/';
            host += part;
        }
        struct stat st;
        // The whole path exists as spelled, so no folder needs to be read.
        if (lstat(host.c_str(), &st) == 0)
            return true;
        host.resize(host.size() - wp.parts.back().size() - 1);
        // If the parent exists as spelled, only the last name needs a search. AppendNoCase is told
        // that the exact spelling was already found missing, so it skips that lstat.
        if (wp.parts.size() == 1 || lstat(host.c_str(), &st) == 0) {
            cExact = wp.parts.size() - 1;
            bLastMissing = true;
        } else {
            host.resize(cchDrive);
        }
    }
    bool bExists = true;
    // Each name is searched in the folder found so far. Once one name matches nothing, it and
    // every name after it are appended as spelled, so "C:\New\File" maps even when "New" does not
    // exist yet.
    for (size_t i = cExact; i < wp.parts.size(); ++i) {
        const std::string_view part = wp.parts[i];
        if (!bExists || !AppendNoCase(host, part, bLastMissing && i == cExact)) {
            bExists = false;
            host += '/';
            host += part;
        }
    }
    return true;
}

// Fails with ERROR_INVALID_PARAMETER on null.
bool Emu_MapPathA(LPCSTR pszWin, std::string &host)
{
    if (pszWin == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Text of code page 1252 below 0x80 is its own UTF-8.
    const char *p = pszWin;
    // If every byte is below 0x80, the text is mapped as it stands with no conversion. The view
    // covers the bytes before the terminator.
    while (*p != '\0' && (unsigned char)*p < 0x80)
        ++p;
    if (*p == '\0')
        return Emu_MapPath(std::string_view(pszWin, (size_t)(p - pszWin)), host);
    return Emu_MapPath(Emu_AnsiToUtf8(pszWin), host);
}

// Converts the UTF-16 text, up to its terminator, to UTF-8 and maps that; fails with
// ERROR_INVALID_PARAMETER on null.
bool Emu_MapPathW(LPCWSTR pwszWin, std::string &host)
{
    if (pwszWin == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return Emu_MapPath(Emu_WideToUtf8(std::u16string_view(pwszWin, Emu_WideLen(pwszWin))), host);
}

// Gives the canonical Windows spelling: an upper-case drive, ":\" and the parts joined with '\',
// so "c:/a/./b/../x" becomes "C:\a\x". Host paths come back as they were given.
bool Emu_FullWinPath(std::string_view winUtf8, std::string &full)
{
    WinPath wp;
    if (!ParseWinPath(winUtf8, wp))
        return false;
    if (wp.bHost) {
        full = std::string(winUtf8);
        return true;
    }
    full.clear();
    full += (char)(wp.drive - 'a' + 'A');
    full += ":\\";
    for (size_t i = 0; i < wp.parts.size(); ++i) {
        if (i != 0)
            full += '\\';
        full += wp.parts[i];
    }
    return true;
}

// Turns a host path back into a Windows path. Paths under the root's drive folders become drive
// paths, so "<root>/c/a/b" becomes "C:\a\b" and "<root>/c" becomes "C:\".
std::string Emu_HostToWinPath(const std::string &host)
{
    std::string root = Emu_Root();
    // When host does not start with the root as stored, it is compared with the root's resolved
    // real path instead.
    if (host.compare(0, root.size(), root) != 0) {
        // The host path may be spelled through the root's real path.
        char real[PATH_MAX];
        if (realpath(root.c_str(), real) != nullptr)
            root = real;
    }
    std::string win;
    // The letter after the root must be a lower-case drive folder that either ends the path or is
    // followed by '/'.
    if (host.size() >= root.size() + 2 && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/' &&
        host[root.size() + 1] >= 'a' && host[root.size() + 1] <= 'z' &&
        (host.size() == root.size() + 2 || host[root.size() + 2] == '/')) {
        win += (char)(host[root.size() + 1] - 'a' + 'A');
        win += ":\\";
        size_t pos = root.size() + 3;
        if (pos < host.size())
            win += host.substr(pos);
    } else {
        // Other absolute paths keep their first '/' and get '\' after it. ParseWinPath splits on
        // both separators, so mapping the result again gives back the same host path.
        win = host;
        if (!win.empty() && win[0] == '/')
            std::replace(win.begin() + 1, win.end(), '/', '\\');
        return win;
    }
    std::replace(win.begin(), win.end(), '/', '\\');
    return win;
}

// Hands a mapped host path to the caller's buffer of cbHost bytes.
static BOOL CopyHostPath(const std::string &host, char *pszHost, size_t cbHost)
{
    // The buffer must hold the text and its terminator, i.e. host.size() + 1 bytes. A null or
    // short buffer fails with ERROR_FILENAME_EXCED_RANGE.
    if (pszHost == nullptr || host.size() + 1 > cbHost) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    memcpy(pszHost, host.c_str(), host.size() + 1);
    return TRUE;
}

// On failure the last error comes from the mapping or from the buffer check, and the buffer is
// written only on success.
extern "C" BOOL EmuMapPathA(LPCSTR pszWinPath, char *pszHost, size_t cbHost)
{
    std::string host;
    return Emu_MapPathA(pszWinPath, host) ? CopyHostPath(host, pszHost, cbHost) : FALSE;
}

extern "C" BOOL EmuMapPathW(LPCWSTR pwszWinPath, char *pszHost, size_t cbHost)
{
    std::string host;
    return Emu_MapPathW(pwszWinPath, host) ? CopyHostPath(host, pszHost, cbHost) : FALSE;
}

// ---- faults ------------------------------------------------------------------------------------

namespace {

// Scripted failures for one kind of call, changed only under g_faultLock.
struct FaultState {
    bool bArmed;
    int nSucceed;   // successful calls still to come before the failures
    int nFail;      // failures still to give; -1: every later call
    // Counts every call checked since the last EmuClearFaults, armed or not.
    int nCalls;
    // Only EMU_FAULTMODE_ERROR, EMU_FAULTMODE_SHORT or EMU_FAULTMODE_KILL is stored through
    // EmuSetFaultMode.
    int mode;
};

std::mutex g_faultLock;
FaultState g_faults[EMU_FAULT_COUNT_];
bool g_bRecordCalls = false;
// A record is added only while its count of entries equals nCalls. Turning recording on after
// calls were counted therefore records nothing until EmuClearFaults resets both.
std::vector<EmuCallRecord> g_callRecords[EMU_FAULT_COUNT_];

// Callers of a call, as names where the loader has them, else as a module
// and an offset.
void NameFrame(void *pc, const Dl_info &info, std::string &out)
{
    char sz[160];
    // The module is named by the last part of its file path, or "?" when the loader gives no file.
    const char *pszModule = info.dli_fname ? strrchr(info.dli_fname, '/') : nullptr;
    pszModule = pszModule ? pszModule + 1 : (info.dli_fname ? info.dli_fname : "?");
    // With a symbol, the offset is from the symbol's start; without one, it is from the module's
    // load address. Names longer than the 160-byte buffer are truncated.
    if (info.dli_sname != nullptr)
        snprintf(sz, sizeof(sz), "%s+0x%lx", info.dli_sname,
                 (unsigned long)((char *)pc - (char *)info.dli_saddr));
    else
        snprintf(sz, sizeof(sz), "%s+0x%lx", pszModule, (unsigned long)((char *)pc - (char *)info.dli_fbase));
    // Frames are joined innermost first, e.g. "f+0x12 < g+0x40".
    if (!out.empty())
        out += " < ";
    out += sz;
}

// Where the current call came from: its first callers outside the platform.
void RecordCall(EmuCallRecord &rec)
{
    static Dl_info s_platform;
    // The platform's own module is looked up once. Frames in that module are skipped, so the
    // record names the callers of the platform.
    static bool s_bPlatform = dladdr((void *)&RecordCall, &s_platform) != 0;
    void *aFrames[32];
    int n = backtrace(aFrames, 32);
    unsigned long long ullKey = 1469598103934665603ull;
    std::string site;
    int nOutside = 0;
    // Frame 0 is this function. At most three frames outside the platform are used, and frames the
    // loader cannot place are skipped.
    for (int i = 1; i < n && nOutside < 3; i++) {
        Dl_info info = {};
        if (!dladdr(aFrames[i], &info))
            continue;
        if (s_bPlatform && info.dli_fbase == s_platform.dli_fbase)
            continue;
        // Module-relative, so that the key does not depend on where it was loaded.
        unsigned long long ullPc = (unsigned long long)((char *)aFrames[i] - (char *)info.dli_fbase);
        // Each of the offset's eight bytes, lowest first, is folded into the key by XOR and then
        // multiply. The same call site therefore gets the same key wherever its module is loaded.
        for (int b = 0; b < 8; b++)
            ullKey = (ullKey ^ ((ullPc >> (8 * b)) & 0xFF)) * 1099511628211ull;
        NameFrame(aFrames[i], info, site);
        nOutside++;
    }
    // szSite may be truncated; ullSite still reflects all frames used.
    rec.ullSite = ullKey;
    snprintf(rec.szSite, sizeof(rec.szSite), "%s", site.c_str());
}

bool ValidFault(EmuFault fault)
{
    return (int)fault >= 0 && (int)fault < (int)EMU_FAULT_COUNT_;
}

} // namespace

// The next nSucceed calls succeed, then count calls fail (negative: every later call). A count of
// 0 disarms. EmuFailAfter(f, 2, 1) lets calls 1 and 2 through, fails call 3, and lets call 4
// through.
extern "C" void EmuFailAfter(EmuFault fault, int nSucceed, int count)
{
    if (!ValidFault(fault))
        return;
    std::lock_guard<std::mutex> lock(g_faultLock);
    FaultState &f = g_faults[fault];
    f.bArmed = count != 0;
    // A negative nSucceed is treated as 0, so failures start with the next call.
    f.nSucceed = nSucceed > 0 ? nSucceed : 0;
    f.nFail = count < 0 ? -1 : count;
}

// Resets every fault's state, call count and mode, and drops all call records.
extern "C" void EmuClearFaults(void)
{
    std::lock_guard<std::mutex> lock(g_faultLock);
    for (auto &f : g_faults)
        f = FaultState();
    for (auto &v : g_callRecords)
        v.clear();
}

extern "C" void EmuRecordCalls(BOOL bOn)
{
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_bRecordCalls = bOn != FALSE;
}

// index counts the calls recorded for that fault since the last EmuClearFaults, from 0.
extern "C" BOOL EmuGetCallRecord(EmuFault fault, int index, EmuCallRecord *pRecord)
{
    if (!ValidFault(fault) || pRecord == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_faultLock);
    const std::vector<EmuCallRecord> &v = g_callRecords[fault];
    if (index < 0 || (size_t)index >= v.size())
        return FALSE;
    *pRecord = v[(size_t)index];
    return TRUE;
}

extern "C" int EmuCallCount(EmuFault fault)
{
    if (!ValidFault(fault))
        return 0;
    std::lock_guard<std::mutex> lock(g_faultLock);
    return g_faults[fault].nCalls;
}

// An unknown mode is stored as EMU_FAULTMODE_ERROR.
extern "C" void EmuSetFaultMode(EmuFault fault, int mode)
{
    if (!ValidFault(fault))
        return;
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_faults[fault].mode = (mode == EMU_FAULTMODE_SHORT || mode == EMU_FAULTMODE_KILL) ? mode : EMU_FAULTMODE_ERROR;
}

// The file behind fd is looked up through /proc only while recording is on, so calls cost nothing
// extra when recording is off.
bool Emu_ShouldFailOnFd(EmuFault fault, int fd)
{
    bool bRecord;
    {
        std::lock_guard<std::mutex> lock(g_faultLock);
        bRecord = g_bRecordCalls;
    }
    if (!bRecord || fd < 0)
        return Emu_ShouldFail(fault);
    char szLink[64], szPath[512];
    snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(szLink, szPath, sizeof(szPath) - 1);
    // If readlink fails, the target is recorded as empty.
    szPath[n > 0 ? n : 0] = '\0';
    return Emu_ShouldFail(fault, szPath);
}

// The call is counted, and recorded if enabled, before the armed check, so EmuCallCount also
// covers unarmed faults.
bool Emu_ShouldFail(EmuFault fault, const char *pszTarget)
{
    if (!ValidFault(fault))
        return false;
    std::lock_guard<std::mutex> lock(g_faultLock);
    FaultState &f = g_faults[fault];
    if (g_bRecordCalls && (size_t)f.nCalls == g_callRecords[fault].size()) {
        EmuCallRecord rec = {};
        RecordCall(rec);
        snprintf(rec.szTarget, sizeof(rec.szTarget), "%s", pszTarget ? pszTarget : "");
        g_callRecords[fault].push_back(rec);
    }
    ++f.nCalls;
    if (!f.bArmed)
        return false;
    // Scripted successes are used up before any failure.
    if (f.nSucceed > 0) {
        --f.nSucceed;
        return false;
    }
    // A positive count disarms after its last failure; with -1 the fault stays armed until
    // EmuFailAfter or EmuClearFaults.
    if (f.nFail > 0 && --f.nFail == 0)
        f.bArmed = false;
    // SIGKILL cannot be caught, so in this mode the process ends at the failing call.
    if (f.mode == EMU_FAULTMODE_KILL)
        raise(SIGKILL);
    return true;
}

int Emu_FaultMode(EmuFault fault)
{
    if (!ValidFault(fault))
        return EMU_FAULTMODE_ERROR;
    std::lock_guard<std::mutex> lock(g_faultLock);
    return g_faults[fault].mode;
}

// ---- host files ----------------------------------------------------------------------------------

DWORD Emu_ErrnoToWin(int err)
{
    // Maps an errno value to the closest Windows error; anything not listed becomes
    // ERROR_ACCESS_DENIED.
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;   // EACCES, EPERM, EISDIR, ELOOP, EROFS, ...
    }
}

// Creates each missing folder along host with the given mode, from the top down. An existing
// non-folder along the way fails with ERROR_PATH_NOT_FOUND.
bool Emu_MakeDirs(const std::string &host, mode_t mode)
{
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Starting at 1 skips the leading '/', so "/a/b" checks "/a" and then "/a/b".
    size_t pos = 1;
    for (;;) {
        size_t slash = host.find('/', pos);
        std::string sub = host.substr(0, slash);
        struct stat st;
        if (stat(sub.c_str(), &st) != 0) {
            // EEXIST is tolerated: another process may create the same folder between stat and
            // mkdir.
            if (mkdir(sub.c_str(), mode) != 0 && errno != EEXIST) {
                SetLastError(Emu_ErrnoToWin(errno));
                return false;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (slash == std::string::npos)
            return true;
        pos = slash + 1;
    }
}

// Only regular files are opened; anything else is closed and reported as EACCES. O_NONBLOCK is
// cleared again, so reads and writes on the returned fd block normally.
int Emu_OpenFile(const std::string &host, int oflags, mode_t mode)
{
    // Without waiting: a pipe opens at once (for writing: fails at once)
    // instead of waiting for its other end, and is then turned away.
    int fd = open(host.c_str(), oflags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Reads in 64 KiB chunks until end of file, retrying reads cut short by a signal. On failure data
// may hold part of the file.
bool Emu_ReadWholeFile(const std::string &host, std::string &data)
{
    data.clear();
    int fd = Emu_OpenFile(host, O_RDONLY);
    if (fd < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(ERROR_READ_FAULT);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

// Removes host only if it is a regular file, not a link, and its folder lies inside the root. No
// last error is set on failure.
bool Emu_RemoveMachineFile(const std::string &host)
{
    size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string name = host.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    // The folder is opened once, and both the inside-the-root check and the unlink use that fd. A
    // path changed between the two steps therefore cannot redirect the unlink.
    int dirFd = open(host.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    // Where the open folder is, links resolved, against where the root is.
    char szLink[64], szDir[PATH_MAX], szRoot[PATH_MAX];
    snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", dirFd);
    ssize_t cchDir = readlink(szLink, szDir, sizeof(szDir) - 1);
    bool bInside = false;
    if (cchDir > 0 && realpath(Emu_Root().c_str(), szRoot) != nullptr) {
        szDir[cchDir] = '\0';
        size_t cchRoot = strlen(szRoot);
        // The match must end at a path boundary, so a root "/m" does not accept "/mm".
        bInside = strncmp(szDir, szRoot, cchRoot) == 0 && (szDir[cchRoot] == '\0' || szDir[cchRoot] == '/');
    }
    struct stat st;
    bool bRemoved = bInside && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    unlinkat(dirFd, name.c_str(), 0) == 0;
    close(dirFd);
    return bRemoved;
}

namespace {

const char kWriteMark[] = ".~";

// The process that made a whole-file write's temporary, by its name
// ".<name>.~<pid>.XXXXXX"; 0 when the entry is no such temporary (of that
// file, when name is not empty).
pid_t WriterOf(const char *pszEntry, const std::string &name)
{
    // The entry must start with '.' and have at least one character of name before the marker.
    if (pszEntry[0] != '.')
        return 0;
    const char *pszMark = strstr(pszEntry + 1, kWriteMark);
    // The last ".~" is the marker, so names containing ".~" still parse: ".a.~b.~12.Xy3zQ9" gives
    // name "a.~b" and pid 12.
    while (pszMark != nullptr && strstr(pszMark + 1, kWriteMark) != nullptr)
        pszMark = strstr(pszMark + 1, kWriteMark);
    if (pszMark == nullptr || pszMark == pszEntry + 1)
        return 0;
    // When a name is given, the text between the leading '.' and the marker must equal it exactly.
    if (!name.empty() && (size_t)(pszMark - pszEntry - 1) != name.size())
        return 0;
    if (!name.empty() && name.compare(0, name.size(), pszEntry + 1, name.size()) != 0)
        return 0;
    const char *p = pszMark + 2;
    long pid = 0;
    // Digits stop once pid reaches INT_MAX / 10. Any digit left then makes the '.' test fail, so
    // an overlong number gives 0.
    for (; *p >= '0' && *p <= '9' && pid < INT_MAX / 10; p++)
        pid = pid * 10 + (*p - '0');
    // After the pid there must be '.' and exactly six characters, matching the XXXXXX that
    // mkostemp fills in.
    if (pid <= 0 || *p != '.' || strlen(p + 1) != 6)
        return 0;
    return (pid_t)pid;
}

// Only ESRCH counts as gone; EPERM means the process exists under another user, so its temporary
// is kept.
bool ProcessIsGone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

// Deletes leftover temporaries of name (of any file if name is empty) whose writing process no
// longer exists. A live writer's temporary, including this process's own, is kept.
void Emu_RemoveDeadWrites(const std::string &dir, const std::string &name)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *de = readdir(d)) {
        pid_t pid = WriterOf(de->d_name, name);
        if (pid != 0 && ProcessIsGone(pid))
            unlinkat(dirfd(d), de->d_name, 0);
    }
    closedir(d);
}

// Writes a temporary in the same folder and renames it over host. Readers see either the old or
// the whole new file.
bool Emu_WriteWholeFile(const std::string &host, std::string_view data, mode_t mode)
{
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : host.substr(0, slash);
    std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    std::string tmp = dir + "/." + name + kWriteMark + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    // mkostemp replaces the trailing XXXXXX and creates the file exclusively. A missing folder is
    // reported as ERROR_PATH_NOT_FOUND rather than file not found.
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Emu_ErrnoToWin(errno));
        return false;
    }
    struct stat st;
    // An existing file keeps its permission bits; a new file gets mode.
    mode_t newMode = stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode;
    bool ok = fchmod(fd, newMode) == 0;
    const char *p = data.data();
    size_t left = data.size();
    while (ok && left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is treated as a full disk, which keeps the loop from spinning.
        if (n <= 0) {
            SetLastError(n < 0 ? Emu_ErrnoToWin(errno) : ERROR_DISK_FULL);
            ok = false;
            break;
        }
        p += n;
        left -= (size_t)n;
    }
    if (close(fd) != 0 && ok) {
        SetLastError(Emu_ErrnoToWin(errno));
        ok = false;
    }
    if (ok && rename(tmpl.data(), host.c_str()) != 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        ok = false;
    }
    // A failed write leaves no temporary behind. A successful one also clears temporaries of this
    // file left by writers that have exited.
    if (!ok)
        unlink(tmpl.data());
    else
        Emu_RemoveDeadWrites(dir, name);
    return ok;
}

// ---- version and clock ------------------------------------------------------------------------------

namespace {
std::mutex g_versionLock;
DWORD g_platformId = VER_PLATFORM_WIN32_NT;
// Reported by GetVersionExA until EmuSetVersion changes them.
DWORD g_major = 5, g_minor = 0, g_build = 2195;
} // namespace

// A platform id of 0xFFFFFFFF makes GetVersionExA fail with ERROR_CALL_NOT_IMPLEMENTED.
extern "C" void EmuSetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild)
{
    std::lock_guard<std::mutex> lock(g_versionLock);
    g_platformId = dwPlatformId;
    g_major = dwMajor;
    g_minor = dwMinor;
    g_build = dwBuild;
}

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    if (lpVersionInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the size field is checked; a larger structure is accepted and only the fields below are
    // written.
    if (lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_versionLock);
    if (g_platformId == 0xFFFFFFFF) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    lpVersionInformation->dwMajorVersion = g_major;
    lpVersionInformation->dwMinorVersion = g_minor;
    lpVersionInformation->dwBuildNumber = g_build;
    lpVersionInformation->dwPlatformId = g_platformId;
    // The service-pack text is always empty.
    memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    return TRUE;
}

extern "C" DWORD WINAPI GetTickCount(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock, cut to 32 bits, so the count wraps every 2^32 ms, about
    // 49.7 days.
    return (DWORD)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

extern "C" void WINAPI Sleep(DWORD dwMilliseconds)
{
    struct timespec ts;
    ts.tv_sec = dwMilliseconds / 1000;
    ts.tv_nsec = (long)(dwMilliseconds % 1000) * 1000000L;
    // nanosleep writes the time still left into ts, so a sleep cut short by a signal resumes for
    // only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
