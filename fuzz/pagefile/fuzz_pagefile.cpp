// Hands the sorter the five page files of one page with any content and
// replays the page through one of the back ends, as the flags say: rendered
// by the printer (render mode 0) or by the host (render mode 1 or 2), so
// that every reader of the command file and the side files runs under the
// sanitizers. (One back end an input: a page through both cost twice as
// much, and the mutator reaches the other back end by one bit of the flags.)
// Every page must leave no page file behind, and a page reported as printed
// must have sent records that read as one whole page and draw
// (stream_check.h).
//
// As in a real job, one job of each back end takes page after page, failed
// pages too (new jobs replace them after a run of pages); the inputs of the
// running jobs are kept for a finding (fuzz_machine.h).
//
// The input: one byte of flags, then the five files behind their titles,
// in page-file order (cmd, bbt, gra, obj, fnt), each ended by the separator
// (fuzzmachine::kPartEnd); missing files are empty. Flags: 1 a page of two
// bands (else one), 2 1200 dpi, 4 monochrome, 8 three inks (colour mode 3),
// 16 the host page with two bits a pixel, 32 the page rendered by the host.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_machine.h"
#include "fuzz_pagefile.h"
#include "sorter.h"
#include "stream_check.h"

namespace {

// Pages a job takes before a new one replaces it.
const int kPagesPerJob = 256;

struct KeptJob {
    SorterContext *ctx = nullptr;
    int cPages = 0;
    streamcheck::JobStream stream;
};
KeptJob g_printerJob, g_hostJob;

void EndJob(KeptJob &kept)
{
    if (kept.ctx == nullptr)
        return;
    Sorter_ApiCloseJob(kept.ctx);
    kept.stream.Drop();
    kept.ctx = nullptr;
    kept.cPages = 0;
}

void EndJobs()
{
    EndJob(g_printerJob);
    EndJob(g_hostJob);
}

SorterContext *JobFor(KeptJob &kept)
{
    if (kept.cPages >= kPagesPerJob) {
        EndJobs();
        fuzzmachine::HistoryClear();
    }
    if (kept.ctx == nullptr) {
        JobInfo job;
        memset(&job, 0, sizeof(job));
        job.wSize = JOBINFO_VERSION;
        job.wCopies = 1;
        job.wColorMethod = 1;
        job.dwPrinterHandle = fuzzmachine::SpoolHandle();
        kept.stream.Begin();
        kept.ctx = Sorter_ApiOpenJob(&job);
        if (kept.ctx == nullptr)
            fuzzmachine::Fail("a sorter job cannot be opened");
    }
    kept.cPages++;
    return kept.ctx;
}

void PrintPage(const PageFuzzInput &in, KeptJob &kept, WORD wRenderMode)
{
    SorterContext *ctx = JobFor(kept);
    PageInfo pi = PageFuzz_PageInfo(in.bFlags, wRenderMode);
    PageFuzz_WriteFiles(pi, PageFuzz_Files(in));
    // A page that failed leaves the job going, as in a real job (only an
    // output that failed would stop it, and the null port takes everything).
    // The spool writer holds nothing back after a page: its bytes are all out.
    kept.stream.Page(Sorter_ApiOutputPage(ctx, &pi));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        fuzzmachine::SetUp("pagefile");
        fuzzmachine::AddPrinter();
        // The threshold files, so that host pages and images are screened
        // as in a real installation.
        fuzzmachine::InstallBuildFile("TQ11PCT.bin");
        fuzzmachine::InstallBuildFile("TQ12PC.bin");
        // The jobs end at exit, before the spooler's state goes.
        atexit(EndJobs);
        s_bReady = true;
    }
    PageFuzzInput in;
    if (!PageFuzz_Split(data, size, &in))
        return 0;
    if (in.bFlags & PAGEFUZZ_HOST)
        PrintPage(in, g_hostJob, (in.bFlags & PAGEFUZZ_TWOBIT) ? RENDERMODE_HOST2BIT : RENDERMODE_HOST1BIT);
    else
        PrintPage(in, g_printerJob, RENDERMODE_PRINTER);
    fuzzmachine::HistoryAdd(data, size);
    fuzzmachine::CheckTempEmpty();
    return 0;
}
