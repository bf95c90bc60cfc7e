// Jobs. A document started on a printer handle writes its bytes once, into
// a partial file beside its target (the port's file, or the output file the
// document names): <target>.<id>.spl. EndDocPrinter renames it over the
// target, so the target holds either the last whole job that went there or
// what it held before; AbortPrinter, a cancelled job and a failed delivery
// remove it. Nothing of a delivered job stays in the spooler. A port bound
// to NUL, the null device, takes every WritePrinter and keeps nothing: no
// partial file, nothing delivered.
//
// While the job runs, jobs/<id>.run names its printer and its partial file,
// and the job's process holds a shared lock on it. A process that dies (kill
// -9) drops the lock; the next document started on the machine finds the
// marker unlocked and removes it with the partial file, when that is a
// regular file in the machine (SweepDeadJobs).
// Cancelling the job from outside (EmuCancelJob, SetJob) creates
// jobs/<id>.cancel, which the job's own process sees on its next
// WritePrinter or abort check.
#include "spool_internal.h"
#include "spool_state.h"

#include "../kernel/emu_internal.h"

#include <winbase.h>
#include <winemu.h>
#include <winspool.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace spool;

namespace {

bool Exists(const std::string &path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

bool WriteAll(int fd, const BYTE *p, size_t n, int *perr) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            *perr = w < 0 ? errno : ENOSPC;
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

DWORD WriteError(int err) { return err == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT; }

EmuNullDeviceSink g_pfnNullSink = nullptr;
void *g_pNullSinkContext = nullptr;

bool EndsWith(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// The host file a document's bytes go to: its output file, else its
// printer's port. Empty with the last error set when there is none.
std::string JobTarget(State &st, const Printer &p, const std::string &outputFile) {
    std::string target;
    if (!outputFile.empty()) {
        if (!Emu_MapPathA(outputFile.c_str(), target) || target.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return std::string();
        }
        return target;
    }
    Port *port = FindPort(st, p.portName);
    if (!port) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return std::string();
    }
    target = PortHostPath(*port);
    if (target.empty())
        SetLastError(ERROR_PATH_NOT_FOUND);
    return target;
}

// Creates the run marker, locked, and the job's partial file. Called with
// the state lock held, so that a sweep never sees a marker before its lock.
bool CreateJobFiles(Job *job, DWORD printerId, const wstr &printerName) {
    job->runFd = open(job->runPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (job->runFd < 0 || flock(job->runFd, LOCK_SH | LOCK_NB) != 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return false;
    }
    std::string run = std::to_string(printerId) + "\t" + ToUtf8(printerName) + "\n" + job->partPath + "\n";
    int err = 0;
    if (!WriteAll(job->runFd, (const BYTE *)run.data(), run.size(), &err)) {
        SetLastError(WriteError(err));
        return false;
    }
    size_t slash = job->partPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        Emu_MakeDirs(job->partPath.substr(0, slash), 0700);
    if (job->discard)
        return true;
    job->fd = open(job->partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (job->fd < 0) {
        SetLastError(Emu_ErrnoToWin(errno));
        return false;
    }
    return true;
}

// Whether a run marker's path can be its job's partial file: a file of the
// machine named "<target>.<id>.spl" after the marker's job id, by a path
// without "." or ".." parts. A marker that names anything else has been
// damaged, and what it names is left alone. (Where the path leads is
// checked when the file is removed: Emu_RemoveMachineFile.)
bool IsPartialFileOf(const std::string &path, const std::string &id) {
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::string root = Emu_Root() + "/";
    std::string tail = "." + id + ".spl";
    if (path.size() <= root.size() + tail.size() || path.compare(0, root.size(), root) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t at = root.size() - 1; at != std::string::npos; at = path.find('/', at + 1)) {
        size_t next = path.find('/', at + 1);
        std::string part = path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return true;
}

// Removes a job's files and closes what it holds open.
void DropJobFiles(Job *job) {
    if (job->fd >= 0) {
        close(job->fd);
        job->fd = -1;
        unlink(job->partPath.c_str());
    }
    unlink(job->cancelPath.c_str());
    if (job->runFd >= 0) {
        unlink(job->runPath.c_str());
        close(job->runFd);
        job->runFd = -1;
    }
}

// Marks a running job as cancelled; FALSE when no such job runs.
bool CancelJobId(DWORD id) {
    std::string base = JobsDir() + "/" + std::to_string(id);
    if (!Exists(base + ".run"))
        return false;
    int fd = Emu_OpenFile(base + ".cancel", O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool IsCancelledLocked(Job &job) {
    if (!job.cancelled && Exists(job.cancelPath))
        job.cancelled = true;
    return job.cancelled;
}

wstr Convert(const char *p) { return AtoW(p); }
wstr Convert(const char16_t *p) { return WZ(p); }

// Only raw data goes through: no data type, or one of the RAW kinds.
template <class C> bool IsRawDatatype(const C *p) {
    if (!p || !*p)
        return true;
    const char raw[] = "RAW";
    for (int i = 0; i < 3; i++)
        if (p[i] != (C)raw[i] && p[i] != (C)(raw[i] + 32))
            return false;
    return p[3] == 0 || p[3] == (C)' ';
}

template <class C, class DOC> DWORD StartDoc(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    const DOC *doc = (const DOC *)pDocInfo;
    if (!doc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsRawDatatype<C>(doc->pDatatype)) {
        SetLastError(ERROR_INVALID_DATATYPE);
        return 0;
    }
    bool busy = false;
    DWORD printerId = 0;
    if (!WithHandle(hPrinter, [&](OpenPrinterEntry &e) {
            busy = e.job != nullptr;
            printerId = e.printerId;
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (busy) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    State st = Load();
    Printer *p = FindPrinterById(st, printerId);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string outputFile;
    if (doc->pOutputFile && *doc->pOutputFile)
        outputFile = WtoA(Convert(doc->pOutputFile));
    std::string target = JobTarget(st, *p, outputFile);
    if (target.empty())
        return 0;
    Emu_MakeDirs(JobsDir(), 0700);
    DWORD id = NextJobId();
    if (!id) {
        SetLastError(ERROR_WRITE_FAULT);
        return 0;
    }
    Job *job = new Job;
    job->id = id;
    std::string base = JobsDir() + "/" + std::to_string(id);
    job->targetPath = target;
    job->discard = target == kNullDevice;
    job->partPath = target + "." + std::to_string(id) + ".spl";
    job->runPath = base + ".run";
    job->cancelPath = base + ".cancel";
    SweepDeadJobs();
    bool made;
    {
        Lock lock;
        unlink(job->cancelPath.c_str());
        made = CreateJobFiles(job, printerId, p->name);
    }
    if (!made) {
        DWORD err = GetLastError();
        DropJobFiles(job);
        delete job;
        SetLastError(err);
        return 0;
    }
    bool attached = false;
    WithHandle(hPrinter, [&](OpenPrinterEntry &e) {
        if (!e.job) {
            e.job = job;
            attached = true;
        }
    });
    if (!attached) {
        FinishJob(job, printerId, false);
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    return id;
}

// Takes the handle's job off it; NULL with the last error set when the
// handle is unknown or has no document.
Job *DetachJob(HANDLE hPrinter, DWORD *pPrinterId) {
    Job *job = nullptr;
    if (!WithHandle(hPrinter, [&](OpenPrinterEntry &e) {
            job = e.job;
            e.job = nullptr;
            *pPrinterId = e.printerId;
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!job)
        SetLastError(ERROR_SPL_NO_STARTDOC);
    return job;
}

BOOL PageCall(HANDLE hPrinter, bool start) {
    bool known, started = false;
    known = WithHandle(hPrinter, [&](OpenPrinterEntry &e) {
        if (e.job) {
            started = true;
            if (start)
                e.job->pages++;
        }
    });
    if (!known) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!started) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    return TRUE;
}

BOOL SetJobT(HANDLE hPrinter, DWORD JobId, DWORD Level, DWORD Command) {
    if (!PrinterIdOf(hPrinter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 0) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if ((Command != JOB_CONTROL_CANCEL && Command != JOB_CONTROL_DELETE) || !CancelJobId(JobId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool spool::FinishJob(Job *job, DWORD printerId, bool deliver) {
    bool cancelled = IsCancelledLocked(*job);
    bool ok = true;
    if (!deliver || cancelled) {
        if (deliver) {
            SetLastError(ERROR_PRINT_CANCELLED);
            ok = false;
        }
    } else if (!job->discard) {
        int err = close(job->fd) == 0 ? 0 : errno;
        job->fd = -1;
        if (err == 0 && rename(job->partPath.c_str(), job->targetPath.c_str()) != 0)
            err = errno;
        if (err != 0) {
            unlink(job->partPath.c_str());
            SetLastError(err == ENOSPC ? ERROR_DISK_FULL : Emu_ErrnoToWin(err));
            ok = false;
        } else {
            Lock lock;
            State st = Load();
            if (Printer *p = FindPrinterById(st, printerId)) {
                p->lastJob = job->id;
                p->lastJobFile = job->targetPath;
                Save(st);
            }
        }
    }
    DropJobFiles(job);
    delete job;
    return ok;
}

void spool::SweepDeadJobs() {
    Lock lock;
    // A state file's write killed before its rename.
    Emu_RemoveDeadWrites(SpoolDir(), std::string());
    DIR *dir = opendir(JobsDir().c_str());
    if (!dir)
        return;
    while (struct dirent *de = readdir(dir)) {
        std::string name = de->d_name;
        std::string path = JobsDir() + "/" + name;
        if (EndsWith(name, ".spl")) {
            // Kept copies of delivered jobs from before jobs were written once.
            unlink(path.c_str());
            continue;
        }
        if (EndsWith(name, ".cancel")) {
            // A cancel mark that came after its job had ended.
            if (!Exists(path.substr(0, path.size() - 7) + ".run"))
                unlink(path.c_str());
            continue;
        }
        if (!EndsWith(name, ".run"))
            continue;
        // A marker is a regular file; anything else in its place is left.
        int fd = Emu_OpenFile(path, O_RDONLY | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its job's process is gone.
            std::string text;
            if (Emu_ReadWholeFile(path, text)) {
                size_t nl = text.find('\n');
                size_t end = nl == std::string::npos ? std::string::npos : text.find('\n', nl + 1);
                std::string part = end != std::string::npos ? text.substr(nl + 1, end - nl - 1) : std::string();
                if (IsPartialFileOf(part, name.substr(0, name.size() - 4)))
                    Emu_RemoveMachineFile(part);
            }
            unlink((path.substr(0, path.size() - 4) + ".cancel").c_str());
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(dir);
}

BOOL Spool_IsJobCancelled(HANDLE hPrinter) {
    bool cancelled = false;
    WithHandle(hPrinter, [&](OpenPrinterEntry &e) { cancelled = e.job && IsCancelledLocked(*e.job); });
    return cancelled;
}

extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    return StartDoc<char16_t, DOC_INFO_1W>(hPrinter, Level, pDocInfo);
}

DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    return StartDoc<char, DOC_INFO_1A>(hPrinter, Level, pDocInfo);
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) { return PageCall(hPrinter, true); }

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) { return PageCall(hPrinter, false); }

// Appends to the running job (a job on the null device only counts the
// bytes, and hands them to the null-device sink when one is set). A
// cancelled job takes no more bytes (ERROR_PRINT_CANCELLED); an armed
// EMU_FAULT_WRITEPRINTER fails the call or, in the short mode, takes only
// the first half of the bytes.
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (!pcWritten) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcWritten = 0;
    DWORD err = 0;
    bool known = WithHandle(hPrinter, [&](OpenPrinterEntry &e) {
        Job *job = e.job;
        if (!job) {
            err = ERROR_SPL_NO_STARTDOC;
            return;
        }
        if (!pBuf && cbBuf) {
            err = ERROR_INVALID_PARAMETER;
            return;
        }
        if (IsCancelledLocked(*job)) {
            err = ERROR_PRINT_CANCELLED;
            return;
        }
        DWORD cb = cbBuf;
        if (Emu_ShouldFail(EMU_FAULT_WRITEPRINTER)) {
            if (Emu_FaultMode(EMU_FAULT_WRITEPRINTER) != EMU_FAULTMODE_SHORT) {
                err = ERROR_WRITE_FAULT;
                return;
            }
            cb = cbBuf / 2;
        }
        int werr = 0;
        if (cb && !job->discard && !WriteAll(job->fd, (const BYTE *)pBuf, cb, &werr)) {
            err = WriteError(werr);
            return;
        }
        if (cb && job->discard && g_pfnNullSink != nullptr)
            g_pfnNullSink(g_pNullSinkContext, pBuf, cb);
        job->cbWritten += cb;
        *pcWritten = cb;
    });
    if (!known) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (err) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

void EmuSetNullDeviceSink(EmuNullDeviceSink pfnSink, void *pContext) {
    g_pfnNullSink = pfnSink;
    g_pNullSinkContext = pContext;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    DWORD printerId = 0;
    Job *job = DetachJob(hPrinter, &printerId);
    if (!job)
        return FALSE;
    return FinishJob(job, printerId, true) ? TRUE : FALSE;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
    DWORD printerId = 0;
    Job *job = DetachJob(hPrinter, &printerId);
    if (!job)
        return FALSE;
    FinishJob(job, printerId, false);
    return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    return SetJobT(hPrinter, JobId, Level, Command);
}

BOOL WINAPI SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    return SetJobT(hPrinter, JobId, Level, Command);
}

BOOL EmuCancelJob(LPCSTR pszPrinterName) {
    State st = Load();
    Printer *p = FindPrinter(st, AtoW(pszPrinterName));
    if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::string prefix = std::to_string(p->id) + "\t";
    bool any = false;
    DIR *dir = opendir(JobsDir().c_str());
    if (dir) {
        while (struct dirent *de = readdir(dir)) {
            std::string name = de->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".run") != 0)
                continue;
            std::string text;
            DWORD id = (DWORD)strtoul(name.c_str(), nullptr, 10);
            if (id && Emu_ReadWholeFile(JobsDir() + "/" + name, text) && text.compare(0, prefix.size(), prefix) == 0)
                any = CancelJobId(id) || any;
        }
        closedir(dir);
    }
    if (!any) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL EmuCancelJobId(DWORD dwJobId) {
    if (!CancelJobId(dwJobId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL EmuGetLastJobFile(LPCSTR pszPrinterName, char *pszHost, size_t cbHost) {
    State st = Load();
    Printer *p = FindPrinter(st, AtoW(pszPrinterName));
    if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    if (p->lastJobFile.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return CopyHostPath(p->lastJobFile, pszHost, cbHost);
}

} // extern "C"
