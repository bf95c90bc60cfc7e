// The temporary files of a job and their record.
//
// Every temporary file a job makes (the page files of the band store, the
// sorter's copies of an overlay and its collate capture, an overlay being
// recorded) is named in the job's record before the file is made, and taken
// out of it once the file is deleted. The record is a file "own<n>.TMP" in
// the system's temporary directory that the job holds open, shared for
// reading only, for as long as it lives; the system lets it go when the job's
// process ends in any way. So when a job is killed on the way, the next job
// that starts (TempRecord_Sweep) finds a record that nobody holds, deletes
// the files it names and then the record; the records of jobs still running,
// in this process or another, are held and left alone.
//
// Record layout: the 17-byte title TEMPRECORD_TITLE, then slots of
// TEMPRECORD_SLOT_SIZE bytes, each empty (first byte 0) or an ANSI path and
// its NUL.
#pragma once

#include <windows.h>

#define TEMPRECORD_PREFIX "own"
#define TEMPRECORD_TITLE "Job Temp Files\r\n" // with its NUL: 17 bytes
#define TEMPRECORD_TITLE_SIZE 17
#define TEMPRECORD_SLOTS 8
#define TEMPRECORD_SLOT_SIZE MAX_PATH

typedef struct TempRecord {
    HANDLE hRecord;                  // NULL until the first file is made
    UINT uNextNumber;                // next unique number to try for a name
    WCHAR wszPath[MAX_PATH];         // the record's own path
    CHAR aszSlot[TEMPRECORD_SLOTS][TEMPRECORD_SLOT_SIZE]; // "" for a free slot
} TempRecord;

// Deletes what the records of ended jobs name, and those records. Called
// when a job starts.
void TempRecord_Sweep(void);

// Makes a new, empty, owner-only file with a unique name "<prefix><hex>.TMP"
// in pszDir (a Windows directory; NULL: the system's temporary directory) and
// writes its ANSI path into pszOut (cbOut bytes). The file is named in the
// record (made with the first file) before it is made. With lpRecord NULL the
// system's temporary-name service makes the file and nothing is recorded.
// Returns pszOut, or NULL with pszOut empty when no file could be made, the
// path does not fit cbOut, or the record cannot take it.
LPSTR TempRecord_MakeFile(TempRecord *lpRecord, LPCSTR pszDir, LPCSTR pszPrefix, LPSTR pszOut, UINT cbOut);

// Takes a file out of the record (it was deleted, or it now belongs to
// someone else). A path the record does not name is ignored.
void TempRecord_Forget(TempRecord *lpRecord, LPCSTR pszPath);

// Deletes a file (OpenFile with OF_DELETE) and takes it out of the record.
// An empty path is skipped; lpRecord may be NULL.
void TempRecord_DeleteFile(TempRecord *lpRecord, LPCSTR pszPath);

// Ends the record: deletes the files it still names, then the record itself.
void TempRecord_End(TempRecord *lpRecord);
