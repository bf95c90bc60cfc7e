// The emulated machine of a fuzz target, set up once per process: its root
// lies in memory where the host has a RAM disk (/dev/shm), so that the files
// each input goes through cost no disk work, and it is removed when the
// process ends. Targets that run sorter jobs also get one printer, whose
// port is the null device, and one spool document for the whole process:
// WritePrinter takes every byte and keeps none, so the sorter works exactly
// as in a document of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace fuzzmachine {

// The driver directory of the machine, with its trailing backslash.
inline const char kDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";

// Makes the machine's root once per process (later calls do nothing).
void SetUp(const char *pszTag);

// For a target that opens a job or a library for every input, whose large
// blocks of the same sizes (a job's output buffer and page windows, a host
// band) the sanitizer would map, fault in and unmap each time: a freed large
// block waits, poisoned, until one more of its size has been freed, then
// serves a later input (EmuKeepFreedBlocks). Blocks whose sizes follow the
// input gain nothing: each would wait in vain. Later calls do nothing.
void KeepLargeBlocks();

// Host path of a Windows path of the machine; aborts when it cannot be mapped.
std::string HostPath(const char *pszWin);

// Writes a file of the machine (folders made as needed); aborts on failure.
void WriteFile(const char *pszWin, const void *pData, size_t cb);
// Writes a file by its host path (HostPath of a file in a folder that
// exists); aborts on failure.
void WriteHost(const std::string &host, const void *pData, size_t cb);

// Copies a file the build made (in TAVREN_BIN_DIR) into the driver directory.
void InstallBuildFile(const char *pszName);

// Registers the printer that sorter jobs write to (once per process), its
// port bound to the null device.
inline const char kPrinter[] = "FUZZ";
inline const char kPort[] = "FUZZ:";
void AddPrinter();

// The printer handle for a JobInfo: the process's spool document (ended at
// exit).
DWORD SpoolHandle();

// A target that keeps a job across inputs, as a real job takes page after
// page, remembers the inputs the running job has had. When the process dies
// of a sanitizer report or a failed check, they are written in order into
// the folder that FUZZ_HISTORY_DIR names (history-<pid>-<n>), so that the
// finding can be replayed as the job saw it: the target run once over those
// files and then the finding's input.
void HistoryAdd(const uint8_t *data, size_t size);
void HistoryClear();

// Ends the process as a finding: the message, the job's history written out.
[[noreturn]] void Fail(const char *pszWhat);

// Ends the process with the names of what is left in the machine's
// temporary folder: every way out of a job must delete the temporary files
// it made.
void CheckTempEmpty();

// Splits an input into cParts parts, each ended by the separator kPartEnd
// or by the end of the input; parts not present are empty, and what follows
// the last part's separator is left out.
inline const uint8_t kPartEnd[4] = {0xF1, 'P', 'F', 0xF1};
std::vector<std::vector<uint8_t>> SplitParts(const uint8_t *data, size_t size, size_t cParts);
// Joins parts with the separator behind each.
std::vector<uint8_t> JoinParts(const std::vector<std::vector<uint8_t>> &parts);

} // namespace fuzzmachine
