// Hands the overlay reader an overlay file of any content and prints two
// pages over it, one rendered by the printer and one by the host, so that
// whatever the reader accepts also goes through both back ends. Every way out of a job
// must delete the copies the reader made, and a job reported as printed must
// have sent a stream that reads whole and whose pages draw (stream_check.h).
// The corpus started from overlays that tqprint --overlay-record writes.
#include <cstdint>
#include <cstring>

#include "fuzz_machine.h"
#include "fuzz_pagefile.h"
#include "page_writer.h"
#include "sorter.h"
#include "stream_check.h"

namespace {

const char kOverlayPath[] = "C:\\FORMS\\FUZZ.OVL";

// A page of one band (the host renderer's work grows with the bands) that
// fits an overlay recorded on Letter at 600 dpi, with the colour settings
// left neutral: a colour and a rectangle.
void OutputPage(SorterContext *ctx, WORD wRenderMode)
{
    PageInfo pi = TestPageInfo();
    pi.wRenderMode = wRenderMode;
    pi.wPageHeight = 100;
    pi.wBrightness = pi.wContrast = pi.wVividness = 50;
    pi.wRedGain = pi.wGreenGain = pi.wBlueGain = pi.wMonoBrightness = 50;
    PageWriter w(Sorter_PageBandCount(&pi));
    w.SetRenderMode(wRenderMode);
    w.AddCommand(0, PageWriter::Color(0x00C08040));
    w.AddCommand(0, PageWriter::Rect(10, 20, 100, 300));
    PageFuzz_WriteFiles(pi, w.Files());
    Sorter_ApiOutputPage(ctx, &pi);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        fuzzmachine::SetUp("overlay");
        fuzzmachine::KeepLargeBlocks();
        fuzzmachine::AddPrinter();
        fuzzmachine::InstallBuildFile("TQ11PCT.bin");
        fuzzmachine::InstallBuildFile("TQ12PC.bin");
        s_bReady = true;
    }
    fuzzmachine::WriteFile(kOverlayPath, data, size);

    // One job over the overlay: the first page printer-rendered, the second
    // printer-rendered or host-rendered with one or two bits a pixel; the
    // overlay under every page or only the first. The input is the overlay
    // file as a recording job writes it, so its length chooses: bit 0 the
    // scope, bits 1-4 the second page (0 host two-bit, 1 host one-bit, else
    // printer: a host job's first page clears a whole new band bitmap of
    // 5 MB, whose page faults cost more than all the rest of the input).
    const WORD wScope = (size & 1) ? 1 : 2;
    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = 1;
    job.wColorMethod = 1;
    job.wOverlayMode = 2;
    job.wOverlayScope = wScope;
    strcpy(job.szOverlayPath, kOverlayPath);
    job.dwPrinterHandle = fuzzmachine::SpoolHandle();
    static streamcheck::JobStream s_stream;
    s_stream.Begin();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    if (ctx != nullptr) {
        OutputPage(ctx, RENDERMODE_PRINTER);
        const size_t uSecond = (size >> 1) & 15;
        OutputPage(ctx, uSecond == 0   ? RENDERMODE_HOST2BIT
                        : uSecond == 1 ? RENDERMODE_HOST1BIT
                                       : RENDERMODE_PRINTER);
        s_stream.End(Sorter_ApiCloseJob(ctx));
    }
    fuzzmachine::CheckTempEmpty();
    return 0;
}
