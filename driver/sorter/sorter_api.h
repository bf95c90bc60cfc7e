// The sorter's entry layer: the only calls through which the front end
// reaches the sorter. A job is opened with the JobInfo when a document
// starts, handed every physical page (a PageInfo whose five page files then
// belong to the sorter) and every test page (a TestPageRecord), and closed
// when the document ends. The sorter reads nothing of the PDEV.
#pragma once

#include <windows.h>

#include "jobinfo.h"
#include "pageinfo.h"

struct SorterContext;

// Opens a job. Returns the job handle, or NULL when the JobInfo is refused
// (wrong size word, no printer handle) or the job cannot be set up.
struct SorterContext *Sorter_ApiOpenJob(const JobInfo *lpJobInfo);

// Outputs a page (or sends a test page when the record is a TestPageRecord,
// passed through the same pointer type). Returns 1 when the page was output,
// 0 when the record is refused, the page cannot be started, the job's output
// has failed, and for every test page. A page's five files are deleted by
// this call whatever the result, except when the record was refused before
// its files were looked at (no job, no record, wrong size word).
BOOL Sorter_ApiOutputPage(struct SorterContext *lpJob, const PageInfo *lpPageInfo);

// Sends a test page (the file a TestPageRecord names, unchanged) and tells
// whether it reached the printer: 1 when the whole file was read and handed
// to the spooler, 0 when the record is refused, the file cannot be opened or
// read, or the job's output has failed.
BOOL Sorter_ApiSendTestPage(struct SorterContext *lpJob, const TestPageRecord *lpRecord);

// Closes a job: job trailer, software-collated copies, final flush, release.
// Returns 1; 0 without a job, or when the job's output failed on the way
// (a failed WritePrinter, a failed capture of the collated copies). The
// handle is invalid afterwards.
BOOL Sorter_ApiCloseJob(struct SorterContext *lpJob);

// Ends a job that its document will never end (the device goes while the
// job is open): nothing more reaches the printer (no job trailer, no
// collated copies, no held-back bytes), and everything the job holds is
// released and its files deleted. Returns 1; 0 without a job. The handle is
// invalid afterwards.
BOOL Sorter_ApiAbandonJob(struct SorterContext *lpJob);
