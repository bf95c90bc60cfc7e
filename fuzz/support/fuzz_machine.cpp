#include "fuzz_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "winemu.h"
#include "winspool.h"

// Present in the sanitizer runtimes; absent in a build without them.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace fuzzmachine {

namespace {

const char kTempDir[] = "C:\\TEMP";

std::string g_root;
// The job's history lives in a file of the root, written without the heap
// (libFuzzer takes an input that leaves more blocks than it found for a leak
// to look for).
int g_fdHistory = -1;
size_t g_cHistory = 0;

bool ReadAll(int fd, void *p, size_t n)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    while (n > 0) {
        ssize_t r = read(fd, b, n);
        if (r <= 0)
            return false;
        b += r;
        n -= (size_t)r;
    }
    return true;
}

void WriteHistory()
{
    if (g_cHistory == 0)
        return;
    const char *pszDir = getenv("FUZZ_HISTORY_DIR");
    if (pszDir == nullptr || pszDir[0] == '\0') {
        fprintf(stderr, "fuzz: the job had %zu input(s) before this one; set FUZZ_HISTORY_DIR to keep them\n",
                g_cHistory);
        return;
    }
    if (lseek(g_fdHistory, 0, SEEK_SET) != 0)
        return;
    for (size_t i = 0; i < g_cHistory; i++) {
        uint64_t cb = 0;
        if (!ReadAll(g_fdHistory, &cb, sizeof(cb)))
            break;
        std::vector<uint8_t> input(cb);
        if (!ReadAll(g_fdHistory, input.data(), input.size()))
            break;
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s/history-%ld-%03zu", pszDir, (long)getpid(), i);
        FILE *f = fopen(szPath, "wb");
        if (f == nullptr)
            continue;
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
    }
    fprintf(stderr, "fuzz: the job's %zu earlier input(s) are in %s/history-%ld-*\n", g_cHistory, pszDir,
            (long)getpid());
}

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

// A RAM disk when the host has one, else the temporary directory.
std::string RootParent()
{
    const char *pszTmp = getenv("TMPDIR");
    if (pszTmp != nullptr && pszTmp[0] != '\0')
        return pszTmp;
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

} // namespace

void SetUp(const char *pszTag)
{
    if (!g_root.empty())
        return;
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(WriteHistory);
    std::string tmpl = RootParent() + "/fuzz-" + pszTag + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        perror("fuzz: cannot make the machine's root");
        abort();
    }
    g_root = tmpl;
    atexit(RemoveRoot);
    if (!EmuSetRoot(g_root.c_str()))
        abort();
}

void KeepLargeBlocks()
{
    static bool s_bOn = false;
    if (!s_bOn)
        EmuKeepFreedBlocks(1);
    s_bOn = true;
}

std::string HostPath(const char *pszWin)
{
    char szHost[4096];
    if (!EmuMapPathA(pszWin, szHost, sizeof(szHost)))
        abort();
    return szHost;
}

void WriteFile(const char *pszWin, const void *pData, size_t cb)
{
    std::string host = HostPath(pszWin);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    FILE *f = fopen(host.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (cb != 0 && fwrite(pData, 1, cb, f) != cb)
        abort();
    if (fclose(f) != 0)
        abort();
}

void WriteHost(const std::string &host, const void *pData, size_t cb)
{
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("cannot write a file of the machine");
    const uint8_t *p = static_cast<const uint8_t *>(pData);
    while (cb > 0) {
        ssize_t n = write(fd, p, cb);
        if (n <= 0)
            Fail("cannot write a file of the machine");
        p += n;
        cb -= (size_t)n;
    }
    close(fd);
}

void InstallBuildFile(const char *pszName)
{
    std::string target = HostPath((std::string(kDriverDir) + pszName).c_str());
    std::error_code ec;
    std::filesystem::copy_file(std::string(TAVREN_BIN_DIR) + "/" + pszName, target,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        fprintf(stderr, "fuzz: cannot install %s: %s\n", pszName, ec.message().c_str());
        abort();
    }
}

void AddPrinter()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    // The driver is registered from a placeholder: no device is made, so
    // the library itself is never loaded.
    WriteFile((std::string(kDriverDir) + "TQTAVRN2.DLL").c_str(), "MZ", 2);
    std::string name = "Quorvalen QR-T5072", env = "Windows NT x86", file = "TQTAVRN2.DLL", type = "RAW";
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = name.data();
    di.pEnvironment = env.data();
    di.pDriverPath = file.data();
    di.pDataFile = file.data();
    di.pConfigFile = file.data();
    di.pDefaultDataType = type.data();
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di)) || !EmuAddFilePort(kPort, "NUL", "Fuzz port"))
        abort();
    std::string printer = kPrinter, port = kPort, proc = "WinPrint";
    PRINTER_INFO_2A pi = {};
    pi.pPrinterName = printer.data();
    pi.pPortName = port.data();
    pi.pDriverName = name.data();
    pi.pPrintProcessor = proc.data();
    pi.pDatatype = type.data();
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE hPrinter = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (hPrinter == nullptr)
        abort();
    ClosePrinter(hPrinter);
}

namespace {

DWORD g_dwDocument = 0;

void EndDocument()
{
    HANDLE hPrinter = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(g_dwDocument));
    AbortPrinter(hPrinter);
    ClosePrinter(hPrinter);
    g_dwDocument = 0;
}

} // namespace

DWORD SpoolHandle()
{
    if (g_dwDocument != 0)
        return g_dwDocument;
    std::string printer = kPrinter, docName = "fuzz";
    DOC_INFO_1A doc = {};
    doc.pDocName = docName.data();
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterA(printer.data(), &hPrinter, nullptr) ||
        StartDocPrinterA(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)) == 0)
        Fail("cannot start a spool document");
    g_dwDocument = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hPrinter));
    // Ended before the spooler's own state goes at exit.
    atexit(EndDocument);
    return g_dwDocument;
}

void HistoryAdd(const uint8_t *data, size_t size)
{
    if (g_fdHistory < 0) {
        std::string path = g_root + "/history";
        g_fdHistory = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (g_fdHistory < 0)
            return;
    }
    uint64_t cb = size;
    if (write(g_fdHistory, &cb, sizeof(cb)) != (ssize_t)sizeof(cb) ||
        (size != 0 && write(g_fdHistory, data, size) != (ssize_t)size))
        return;
    g_cHistory++;
}

void HistoryClear()
{
    g_cHistory = 0;
    if (g_fdHistory >= 0 && ftruncate(g_fdHistory, 0) == 0)
        lseek(g_fdHistory, 0, SEEK_SET);
}

void Fail(const char *pszWhat)
{
    fprintf(stderr, "fuzz: %s\n", pszWhat);
    WriteHistory();
    abort();
}

void CheckTempEmpty()
{
    static std::string s_temp;
    if (s_temp.empty())
        s_temp = HostPath(kTempDir);
    DIR *dir = opendir(s_temp.c_str());
    if (dir == nullptr)
        return;
    bool bLeft = false;
    while (struct dirent *de = readdir(dir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        fprintf(stderr, "fuzz: left in the temporary folder: %s\n", de->d_name);
        bLeft = true;
    }
    closedir(dir);
    if (bLeft)
        Fail("a job left temporary files behind");
}

std::vector<std::vector<uint8_t>> SplitParts(const uint8_t *data, size_t size, size_t cParts)
{
    std::vector<std::vector<uint8_t>> parts(cParts);
    size_t at = 0;
    for (size_t i = 0; i < cParts && at < size; i++) {
        const uint8_t *end = data + size;
        const uint8_t *p = data + at;
        const uint8_t *sep = end;
        while (p + sizeof(kPartEnd) <= end) {
            p = static_cast<const uint8_t *>(memchr(p, kPartEnd[0], static_cast<size_t>(end - p)));
            if (p == nullptr || p + sizeof(kPartEnd) > end)
                break;
            if (memcmp(p, kPartEnd, sizeof(kPartEnd)) == 0) {
                sep = p;
                break;
            }
            p++;
        }
        parts[i].assign(data + at, sep);
        at = static_cast<size_t>(sep - data) + sizeof(kPartEnd);
    }
    return parts;
}

std::vector<uint8_t> JoinParts(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
        out.insert(out.end(), kPartEnd, kPartEnd + sizeof(kPartEnd));
    }
    return out;
}

} // namespace fuzzmachine
