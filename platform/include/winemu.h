// Control of the emulated machine. Not part of Windows: tests, tools and the
// platform itself use these calls to choose the machine's root directory,
// map Windows paths into it, pick the reported system version and make
// chosen platform calls fail on cue.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// The machine lives under one host directory. Without a call to EmuSetRoot
// the root is taken from the environment variable WINEMU_ROOT, else "./winemu".
// EmuSetRoot creates the directory and the machine's fixed folders
// (C:\WINNT\system32\spool\drivers\w32x86\3, C:\WINNT\system32\spool\drivers\color,
// C:\TEMP, ...) and forgets every cached state of a previous root (the
// temporary path and program path chosen below return to their defaults;
// armed faults and the chosen version are kept). C:\TEMP is made owner-only
// (0700). hostDir NULL takes WINEMU_ROOT or "./winemu" again. A relative
// hostDir is made absolute against the working directory.
BOOL EmuSetRoot(const char *hostDir);
const char *EmuGetRoot(void);

// Maps a Windows path ("C:\WINNT\x.ini", "c:/temp/cmd1.tmp") to a host path
// under the root. Backslashes become slashes; every existing component is
// found without regard to case; components that do not exist yet keep their
// spelling. A path that begins with '/' is a host path and is taken as it is.
// Returns FALSE when the result does not fit into cbHost bytes.
BOOL EmuMapPathA(LPCSTR pszWinPath, char *pszHost, size_t cbHost);
BOOL EmuMapPathW(LPCWSTR pwszWinPath, char *pszHost, size_t cbHost);

// Faults. EmuFailAfter(f, n, count): after n more successful calls of the
// kind f, the next `count` calls fail (count -1: every later call fails) with
// the failure the real call reports (NULL, HFILE_ERROR, a short write, FALSE)
// and a matching last error. EmuClearFaults ends every armed fault.
typedef enum EmuFault {
    EMU_FAULT_LOCALALLOC = 0,
    EMU_FAULT_GLOBALALLOC,
    EMU_FAULT_LOPEN,
    EMU_FAULT_LCREAT,
    EMU_FAULT_HREAD,
    EMU_FAULT_HWRITE,
    EMU_FAULT_TEMPFILENAME,
    EMU_FAULT_WRITEPRINTER,
    EMU_FAULT_LOADLIBRARY,
    EMU_FAULT_READFILE,      // ReadFile
    EMU_FAULT_REGCREATEKEY,  // RegCreateKeyExA, RegOpenKeyExA: ERROR_ACCESS_DENIED
    EMU_FAULT_REGSETVALUE,   // RegSetValueExA: ERROR_ACCESS_DENIED
    EMU_FAULT_ALLOCRBRUSH,   // BRUSHOBJ_pvAllocRbrush: NULL, ERROR_NOT_ENOUGH_MEMORY
    EMU_FAULT_GETGLYPHS,     // FONTOBJ_cGetGlyphs: 0 and no glyph data
    EMU_FAULT_COUNT_
} EmuFault;
void EmuFailAfter(EmuFault fault, int nSucceed, int count);
void EmuClearFaults(void);
// How a failing read or write shows itself (EMU_FAULT_HREAD, EMU_FAULT_HWRITE,
// EMU_FAULT_READFILE, EMU_FAULT_WRITEPRINTER). EMU_FAULTMODE_ERROR (the
// default): nothing is transferred and the call reports its error (-1 from
// _hread/_hwrite, FALSE from ReadFile/WritePrinter). EMU_FAULTMODE_SHORT: only
// the first half of the bytes (rounded down) is transferred and that count is
// reported, as a full disk or an early end of file does. EMU_FAULTMODE_KILL,
// for any kind: the call that would fail kills the process instead (SIGKILL,
// as kill -9 from outside), before it does anything. EmuClearFaults restores
// EMU_FAULTMODE_ERROR.
#define EMU_FAULTMODE_ERROR 0
#define EMU_FAULTMODE_SHORT 1
#define EMU_FAULTMODE_KILL 2
void EmuSetFaultMode(EmuFault fault, int mode);
// Number of calls of the kind made since the last EmuClearFaults.
int EmuCallCount(EmuFault fault);

// Call records. While recording is on, every counted call of a faultable
// kind is noted with where it was made from and what it worked on, so that
// a test can make a call fail at each place the calls come from. The place
// is a key of the return addresses of the first three callers outside the
// platform (the same for every call made along the same way), with their
// names as far as the loader knows them (module and offset otherwise). The
// target is the host path of the file or module the call worked on, "" for
// calls without one. EmuClearFaults forgets the records; recording stays as
// it was set (off at start).
typedef struct EmuCallRecord {
    unsigned long long ullSite;
    char szSite[512];
    char szTarget[512];
} EmuCallRecord;
void EmuRecordCalls(BOOL bOn);
// The record of the call with this index (from 0, in the order EmuCallCount
// counts them) of the kind; FALSE when it was not recorded.
BOOL EmuGetCallRecord(EmuFault fault, int index, EmuCallRecord *pRecord);

// Memory: the bytes of the live blocks of LocalAlloc and GlobalAlloc (all
// threads), and the most there were at once since the start or the last
// EmuResetMemoryPeak, which starts the peak again from the live bytes.
// Benchmarks read what a driver holds with them. Either pointer may be NULL.
void EmuGetMemoryUse(SIZE_T *pcbLive, SIZE_T *pcbPeak);
void EmuResetMemoryPeak(void);

// Large blocks (64 KiB and more) freed with LocalFree or GlobalFree wait,
// poisoned for the address sanitizer, to serve a later block of the same
// size once cWait more blocks of that size have been freed after them (at
// most 32 blocks and 128 MiB wait; the oldest are freed first); 0 (the
// start) frees each block at once. Under the sanitizer a large block is
// otherwise fresh memory each time (mapped, faulted in and unmapped, or
// taken from behind its quarantine), which costs a fuzz target that opens
// a job for every input more than the rest of its job.
void EmuKeepFreedBlocks(UINT cWait);

// The system version GetVersionExA reports (default: Windows 2000, NT 5.0
// build 2195). A platform id of 0xFFFFFFFF makes GetVersionExA fail.
void EmuSetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild);

// The temporary directory GetTempPathW reports, as a Windows path
// (default "C:\TEMP\"). Lets tests try long temporary paths. A backslash is
// added when missing; the directory is created (owner-only) when it does not
// exist. NULL returns to the default.
void EmuSetTempPath(LPCSTR pszWinPath);

// The path GetModuleFileNameA(NULL) reports for the running program, as a
// Windows path (for example "C:\Program Files\Tool\tool.exe"), so that a
// program's "own directory" can be placed inside the machine. NULL returns to
// the default: the executable's Windows path when it lies inside the root,
// else its host path with backslashes ("/work\build\bin\tool"), which the
// path mapping takes back to the host file.
void EmuSetModulePath(LPCSTR pszWinPath);

// ---- spooler ----
// Ports are bound to files of the machine. The default ports (LPT1: to LPT3:,
// COM1: to COM4:, FILE:) write to <root>/ports/<name without colon>.prn.
// A job's bytes are written once, into <port file>.<job id>.spl beside the
// port's file; the job that ends (EndDocPrinter) replaces the port's file
// with it, so the port's file always holds whole jobs. A job that is
// aborted, cancelled or whose process dies never reaches the port, and
// nothing of a delivered job is kept in the spooler. The next document
// started on the machine removes what a dead process's jobs left behind.
// EmuAddFilePort adds a port, or rebinds an existing one, to the file at a
// Windows path (NULL: the default file); description NULL: "Local Port".
// The path "NUL" binds the port to the null device: WritePrinter takes its
// jobs' bytes (cancelled jobs and armed faults fail as on any port) and keeps
// none, so nothing is spooled or delivered, and EmuGetPortFile names
// /dev/null.
BOOL EmuAddFilePort(LPCSTR pszPortName, LPCSTR pszWinPath, LPCSTR pszDescription);
// Removes a port (NULL: every port, so that nothing is left to list).
BOOL EmuRemovePort(LPCSTR pszPortName);
// Changes the data file of every registered version of a driver; NULL or ""
// leaves the driver without one, so GetPrinterDriverW reports a null
// pDataFile (a damaged registration the real spooler can hold).
BOOL EmuSetDriverDataFile(LPCSTR pszDriverName, LPCSTR pszDataFile);
// A sink for the bytes of jobs on the null device, for a program that reads
// back what its jobs wrote without a file between (the fuzz targets check
// their streams so): every WritePrinter of such a job that takes bytes hands
// them to pfnSink as well, in order, before it returns. NULL: no sink (the
// start). One sink for the process; it is called on the writing thread.
typedef void (*EmuNullDeviceSink)(void *pContext, const void *pData, DWORD cbData);
void EmuSetNullDeviceSink(EmuNullDeviceSink pfnSink, void *pContext);
// Host path of the file a port writes to.
BOOL EmuGetPortFile(LPCSTR pszPortName, char *pszHost, size_t cbHost);
// Host path of the file the last job delivered for a printer went to (its
// port's file or the document's output file; a later job that went there
// has replaced its contents).
BOOL EmuGetLastJobFile(LPCSTR pszPrinterName, char *pszHost, size_t cbHost);
// Cancels every running job of a printer, or one job by its id, as a user
// would in the queue window (from this or any other process). The job's next
// WritePrinter fails with ERROR_PRINT_CANCELLED and its bytes are dropped.
// FALSE when no such job runs.
BOOL EmuCancelJob(LPCSTR pszPrinterName);
BOOL EmuCancelJobId(DWORD dwJobId);

#ifdef __cplusplus
}
#endif
