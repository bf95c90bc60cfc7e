// Spooler calls of the test program, placed in front of the platform's own:
// pagesend's objects are linked into the test program, so its calls reach
// these first. They pass every call on and can make the printer
// enumeration fail or lose a queue, make StartDocPrinterA fail, cancel the
// job after a number of writes, and record what the tool handed over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows.h"

struct SpoolHooks {
    // Enumeration calls with a buffer, per level (1, 2): the call whose
    // 0-based number equals failEnumAt[level] fails with ERROR_ACCESS_DENIED.
    int failEnumAt[3] = {-1, -1, -1};
    int enumBufferCalls[3] = {0, 0, 0};
    // The enumeration with a buffer at this level reports one queue fewer
    // than it holds (a queue removed between the two levels' calls).
    int dropLastAtLevel = 0;
    // Called after each level-1 enumeration with a buffer (a queue may be
    // added before the level-2 call).
    std::function<void()> afterLevel1;
    // StartDocPrinterA fails with this error when nonzero.
    DWORD startDocError = 0;
    // After this many successful WritePrinter calls the job is cancelled
    // from outside (0: never).
    int cancelAfterWrites = 0;
    std::string cancelPrinter;
    // WritePrinter takes the bytes without passing them on (for jobs too
    // large to keep); the job then ends empty.
    bool discardWrites = false;

    // Records.
    int startDocCalls = 0;
    bool docNameGiven = false;
    std::string docName;
    bool outputFileGiven = false;
    bool datatypeGiven = false;
    std::vector<DWORD> writeSizes; // cbBuf of every WritePrinter call
    unsigned long long bytesWritten = 0; // the sum of the calls' cbBuf
    std::vector<BYTE> head, tail;  // the job's first and last (up to) 16 bytes
};

extern SpoolHooks g_spoolHooks;
void SpoolHooksReset();
