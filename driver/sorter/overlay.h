// Overlays printed under the pages of a job: the overlay file is unpacked
// into five temporary page files when the job opens, checked against every
// page, and replayed band by band before the page's own commands.
#pragma once

#include "sorter.h"

// Temporary copies of the overlay's segments are read from behind their
// titles, like page files.
#define OVERLAY_COPY_PIECE SORTER_IOBUFFER_SIZE

// Copies dwBytes from the current position of hFrom to hTo through the job's
// I/O buffer, in pieces of at most OVERLAY_COPY_PIECE bytes. FALSE when a
// read or a write falls short.
BOOL Overlay_CopySegment(SorterContext *lpCtx, HFILE hFrom, HFILE hTo, DWORD dwBytes);

// TRUE when a name from outside the job (the overlay file, a test-page file,
// a file a record of temporary files names) names a plain file: neither a
// directory nor a pipe or device, which is no file to read or remove.
BOOL Sorter_IsPlainFile(LPCSTR pszPath);
