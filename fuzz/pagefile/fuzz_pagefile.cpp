// Hands the sorter the five page files of one page with any content and
// replays the page through both back ends: rendered by the printer (render
// mode 0) and by the host (render mode 2, or 1 when the flags ask), so that
// every reader of the command file and the side files runs under the
// sanitizers. Every way out of a job must leave no page file behind.
// fuzz_pagefile_seeds writes a starting corpus of well-formed pages.
//
// The input: one byte of flags, then the five files behind their titles,
// in page-file order (cmd, bbt, gra, obj, fnt), each ended by the separator
// (fuzzmachine::kPartEnd); missing files are empty. Flags: 1 a page of two
// bands (else one), 2 1200 dpi, 4 monochrome, 8 three inks (colour mode 3),
// 16 the host page with two bits a pixel.
#include <cstdint>
#include <cstring>

#include "fuzz_machine.h"
#include "fuzz_pagefile.h"
#include "page_writer.h"
#include "sorter.h"

namespace {

void PrintPage(const PageFuzzInput &in, WORD wRenderMode)
{
    PageInfo pi = PageFuzz_PageInfo(in.bFlags, wRenderMode);
    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = 1;
    job.wColorMethod = 1;
    job.dwPrinterHandle = fuzzmachine::SpoolHandle();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    if (ctx == nullptr)
        abort();
    if (PageWriter::WriteFiles(pi, PageFuzz_Files(in)))
        Sorter_ApiOutputPage(ctx, &pi);
    Sorter_ApiCloseJob(ctx);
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
        s_bReady = true;
    }
    PageFuzzInput in;
    if (!PageFuzz_Split(data, size, &in))
        return 0;
    PrintPage(in, RENDERMODE_PRINTER);
    PrintPage(in, (in.bFlags & PAGEFUZZ_TWOBIT) ? RENDERMODE_HOST2BIT : RENDERMODE_HOST1BIT);
    fuzzmachine::CheckTempEmpty();
    return 0;
}
