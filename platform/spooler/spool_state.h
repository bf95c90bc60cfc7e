// Private to the spooler: the persistent state (monitors, drivers, ports,
// printers with their printer data and DEVMODE), its text files under the
// machine root, the handle table and the text helpers the API files share.
//
// Files (all under <root>/spooler/):
//   monitors.txt, drivers.txt, ports.txt, printers.txt   one record a line
//   nextjob                                                next job id
//   jobs/<id>.run   exists while the job runs, locked (flock, shared) by the
//                   job's process: printer id and name, then the host path
//                   of the job's partial file beside its target
//   jobs/<id>.cancel  created when the job is cancelled from outside
//   .lock           flock()ed around every change
// Records are tab-separated fields; text is UTF-8 with '%', TAB, CR, LF and
// NUL written as %XX; binary values are hex. The files are read again on
// every call, so a change made by another process is seen at once.
#pragma once

#include <winbase.h>
#include <winspool.h>

#include <cstdint>
#include <string>
#include <vector>

namespace spool {

typedef std::u16string wstr;

struct Monitor {
    wstr name, environment, dll;
};

struct Driver {
    wstr environment; // canonical: "Windows NT x86" or "Windows 4.0"
    DWORD version = 0;
    wstr name, driverPath, dataFile, configFile, helpFile;
    std::vector<wstr> dependentFiles;
    wstr monitor, defaultDataType;
    wstr mfgName, oemUrl, hardwareId, provider;
};

struct Port {
    wstr name, monitor, description;
    DWORD type = 0;
    std::string target; // Windows path of the port's file; empty: <root>/ports/<name>.prn
};

struct DataValue {
    wstr name;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

struct Printer {
    DWORD id = 0; // stable, never reused
    wstr name, shareName, portName, driverName, comment, location;
    wstr sepFile, printProcessor, datatype, parameters;
    DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0;
    std::vector<BYTE> devmode; // empty: none stored
    std::vector<DataValue> data;
    DWORD lastJob = 0; // last delivered job
    std::string lastJobFile; // host path its bytes were delivered to
};

struct State {
    std::vector<Monitor> monitors;
    std::vector<Driver> drivers;
    std::vector<Port> ports;
    std::vector<Printer> printers; // creation order
    DWORD nextPrinterId = 1;
};

extern const char16_t kEnvNtX86[];  // "Windows NT x86"
extern const char16_t kEnvWin40[];  // "Windows 4.0"
extern const char kDriverRoot[];    // "C:\WINNT\system32\spool\drivers"

// ---- text ----
wstr AtoW(LPCSTR psz);                          // ANSI (NULL: empty)
wstr AtoW(const char *p, size_t cb);            // ANSI bytes
std::string WtoA(const wstr &s);                // to ANSI
wstr WZ(LPCWSTR psz);                           // NULL: empty
std::string ToUtf8(const wstr &s);
wstr FromUtf8(const std::string &s);
bool EqualNoCase(const wstr &a, const wstr &b);
// A queue name: not empty, none of ',' '!' '\\'.
bool ValidPrinterName(const wstr &name);

// Canonical environment name for a caller's name (NULL/empty: the local
// "Windows NT x86"); empty result: unknown environment.
wstr CanonicalEnvironment(const wstr *pEnv);
// Windows directories of the driver files.
std::string DriverDirectory(const wstr &env);                  // ...\w32x86 or ...\win40
std::string VersionDirectory(const wstr &env, DWORD version);  // ...\w32x86\3, ...\win40
// Last component of a Windows path.
wstr BaseName(const wstr &path);

// ---- state files ----
// The whole state as the files hold it now (defaults where a file is absent).
State Load();
// Writes the state back (each file replaced atomically). FALSE on failure.
bool Save(const State &st);
// Save for the calls: FALSE with ERROR_WRITE_FAULT on failure.
BOOL SaveOrFail(const State &st);
// Serialises changes between processes and threads; Load/modify/Save inside.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    int m_fd;
};
std::string SpoolDir();         // host path of <root>/spooler
std::string JobsDir();          // host path of <root>/spooler/jobs
std::string PortHostPath(const Port &port);
// A port bound to NUL, the null device: its jobs' bytes are taken and
// dropped. PortHostPath gives such a port the host path kNullDevice.
bool IsNullPort(const Port &port);
inline constexpr char kNullDevice[] = "/dev/null";
// Hands a host path to the caller's buffer of cbHost bytes; FALSE with
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
BOOL CopyHostPath(const std::string &path, char *pszHost, size_t cbHost);
DWORD NextJobId();              // takes the lock itself

Printer *FindPrinter(State &st, const wstr &name);
Printer *FindPrinterById(State &st, DWORD id);
Port *FindPort(State &st, const wstr &name);
// The newest version of a driver; env NULL: prefer "Windows NT x86", then any.
Driver *FindDriver(State &st, const wstr &name, const wstr *env);

// ---- handles ----
struct Job {
    DWORD id = 0;
    int fd = -1;    // the partial file
    int runFd = -1; // the run marker, locked while the job lives
    std::string partPath, targetPath, runPath, cancelPath; // host paths
    uint64_t cbWritten = 0;
    bool discard = false;   // its target is the null device: no partial file, nothing delivered
    DWORD pages = 0;
    bool cancelled = false;
};

struct OpenPrinterEntry {
    DWORD printerId = 0;
    Job *job = nullptr;
};

// The table lives behind a mutex; these take it. Never call them while the
// state Lock is held (the lock order is table first, then the state files).
HANDLE NewHandle(DWORD printerId);
bool CloseHandleEntry(HANDLE h, OpenPrinterEntry *out); // removes and returns the entry
// Runs fn with the entry under the table's mutex; FALSE for an unknown handle.
template <class F> bool WithHandle(HANDLE h, F fn);
// The printer id behind a handle; 0 for an unknown handle.
DWORD PrinterIdOf(HANDLE h);
OpenPrinterEntry *LookupLocked(HANDLE h);
void TableLock();
void TableUnlock();

template <class F> bool WithHandle(HANDLE h, F fn) {
    TableLock();
    OpenPrinterEntry *e = LookupLocked(h);
    if (e)
        fn(*e);
    TableUnlock();
    return e != nullptr;
}

// ---- jobs (spool_job.cpp) ----
// Ends a document taken off its handle: delivers its bytes to the printer's
// port (deliver) or drops them, and frees the job. FALSE with the last error
// set when delivery failed or the job had been cancelled.
bool FinishJob(Job *job, DWORD printerId, bool deliver);
// Removes what jobs of processes that are gone left behind: their run
// markers, cancel marks and partial files. Takes the state lock itself.
void SweepDeadJobs();

} // namespace spool
