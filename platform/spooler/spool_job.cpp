// Jobs. A document started on a printer handle spools its bytes into
// <root>/spooler/jobs/<id>.spl. EndDocPrinter delivers them to the printer's
// port: the port's file is replaced by the job's bytes (so it always holds
// the last job that went through the port), and the spool file is kept as a
// record of the job. A document started with an output file goes to that
// file instead. AbortPrinter and a cancelled job drop the bytes.
//
// While the job runs, jobs/<id>.run names its printer; cancelling the job
// from outside (EmuCancelJob, SetJob) creates jobs/<id>.cancel, which the
// job's own process sees on its next WritePrinter or abort check.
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

// Copies the spool file over the port's file.
bool CopyToPort(const std::string &spl, const std::string &portFile) {
    size_t slash = portFile.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        Emu_MakeDirs(portFile.substr(0, slash), 0700);
    int in = open(spl.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    int out = open(portFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        SetLastError(Emu_ErrnoToWin(errno));
        return false;
    }
    bool ok = true;
    int err = 0;
    BYTE buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            err = EIO;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buf, (size_t)n, &err)) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0 && ok) {
        ok = false;
        err = EIO;
    }
    if (!ok)
        SetLastError(WriteError(err));
    return ok;
}

// Marks a running job as cancelled; FALSE when no such job runs.
bool CancelJobId(DWORD id) {
    std::string base = JobsDir() + "/" + std::to_string(id);
    if (!Exists(base + ".run"))
        return false;
    int fd = open((base + ".cancel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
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
    Emu_MakeDirs(JobsDir(), 0700);
    DWORD id = NextJobId();
    if (!id) {
        SetLastError(ERROR_WRITE_FAULT);
        return 0;
    }
    Job *job = new Job;
    job->id = id;
    if (doc->pOutputFile && *doc->pOutputFile)
        job->outputFile = WtoA(Convert(doc->pOutputFile));
    std::string base = JobsDir() + "/" + std::to_string(id);
    job->splPath = base + ".spl";
    job->runPath = base + ".run";
    job->cancelPath = base + ".cancel";
    unlink(job->cancelPath.c_str());
    job->fd = open(job->splPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string run = std::to_string(printerId) + "\t" + ToUtf8(p->name) + "\n";
    if (job->fd < 0 || !Emu_WriteWholeFile(job->runPath, run, 0600)) {
        DWORD err = job->fd < 0 ? Emu_ErrnoToWin(errno) : ERROR_WRITE_FAULT;
        if (job->fd >= 0)
            close(job->fd);
        unlink(job->splPath.c_str());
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
    if (job->fd >= 0)
        close(job->fd);
    bool cancelled = IsCancelledLocked(*job);
    unlink(job->runPath.c_str());
    unlink(job->cancelPath.c_str());
    bool ok = true;
    if (!deliver || cancelled) {
        unlink(job->splPath.c_str());
        if (deliver) {
            SetLastError(ERROR_PRINT_CANCELLED);
            ok = false;
        }
    } else {
        Lock lock;
        State st = Load();
        Printer *p = FindPrinterById(st, printerId);
        Port *port = p ? FindPort(st, p->portName) : nullptr;
        std::string target;
        if (!job->outputFile.empty()) {
            if (!Emu_MapPathA(job->outputFile.c_str(), target))
                target.clear();
        } else if (port) {
            target = PortHostPath(*port);
        }
        if (!p) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            ok = false;
        } else if (!port && job->outputFile.empty()) {
            SetLastError(ERROR_UNKNOWN_PORT);
            ok = false;
        } else if (target.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            ok = false;
        } else {
            ok = CopyToPort(job->splPath, target);
        }
        if (ok) {
            p->lastJob = job->id;
            Save(st);
        }
    }
    delete job;
    return ok;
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

// Appends to the running job. A cancelled job takes no more bytes
// (ERROR_PRINT_CANCELLED); an armed EMU_FAULT_WRITEPRINTER fails the call or,
// in the short mode, takes only the first half of the bytes.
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
        if (cb && !WriteAll(job->fd, (const BYTE *)pBuf, cb, &werr)) {
            err = WriteError(werr);
            return;
        }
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
    if (!p->lastJob) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string path = JobsDir() + "/" + std::to_string(p->lastJob) + ".spl";
    return CopyHostPath(path, pszHost, cbHost);
}

} // extern "C"
