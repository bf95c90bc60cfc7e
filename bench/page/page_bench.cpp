// Whole pages through the whole driver: an application draws a page through
// the graphics engine, the driver's hooks record it into the band store, and
// at the page's end the sorter replays every band into the printer stream,
// which goes through WritePrinter to a port bound to the null device (the
// spooler takes every byte and keeps none). Each render mode (printer, host
// 2-bit, host 1-bit) at 600 and 1200 dpi, over the drawing sample, a page of
// small text, a full-page photo-like image drawn unscaled (24-bit, and 32-bit
// which the engine draws for the driver) and a blank page.
//
// BM_Page times one page of a running document (the job's start-up and a
// first page are done before the timing): the CPU column is the process's
// CPU time a page, all threads counted. Its counters:
//   Mpx        pixels of the page (the device surface) a CPU second;
//   x_copy     CPU time a page over the time of a plain copy of the page's C,
//              M, Y and K planes (1 bit a pixel, 2 for host 2-bit pages),
//              measured in the same run just before and after the pages;
//   stream_KiB bytes of a page's printer stream (a page printed to a file
//              before the timing and read back with the stream reader: every
//              band there, the drawing decoded);
//   heap_MiB   the most memory the driver held at once during the document
//              (its LocalAlloc and GlobalAlloc blocks) over what it held
//              before;
//   peak_MiB   the process's peak resident size during the document over its
//              size just before it: the driver's memory and the graphics
//              engine's, the application's image aside;
//   rss_MiB    the process's whole peak resident size during the document
//              less the application's image and the benchmark's own copy
//              buffers (program, libraries, engine and driver together);
//   grow_KiB   resident size after the last page over that after the first,
//              a page;
//   held_KiB   memory the driver holds after the last page over what it held
//              after the first, a page (what it keeps page after page).
// BM_OneJob times a whole one-page job of the drawing sample at 600 dpi:
// device context, document, page, end of the document (wall time).
// BM_PlaneCopy is the copy the pages are compared with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

#include "bench_print.h"
#include "vezahost.h"
#include "vezaread.h"
#include "winemu.h"

namespace {

PackageMachine *g_machine = nullptr;

double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long StatusKiB(const char *pszField)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = strlen(pszField);
    while (std::getline(in, line))
        if (line.compare(0, n, pszField) == 0)
            return atol(line.c_str() + n);
    return -1;
}

// Starts the peak resident size again from the present size.
bool ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return (bool)out;
}

// Bytes of the page's four planes: 1 bit a pixel, 2 on host 2-bit pages.
size_t PlaneBytes(int renderMode, long width, long height)
{
    size_t bits = renderMode == 1 ? 2 : 1;
    return 4 * (((size_t)width * bits + 7) / 8) * (size_t)height;
}

// Shortest time of a plain copy of n bytes, over a few copies.
double CopySeconds(std::vector<uint8_t> &from, std::vector<uint8_t> &to)
{
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// One page printed to a file and read back: its stream's size and its bands.
struct PageCheck {
    bool ok = false;
    std::string why;
    size_t bytes = 0;
    size_t bands = 0;
};

PageCheck CheckPage(const PrintSettings &s, int content, const PageImage *pImage)
{
    PageCheck check;
    g_machine->BindPort("C:\\OUTPUT\\CHECK.PRN");
    bool printed = PrintDocument(s, content, 1, pImage);
    std::vector<uint8_t> data;
    veza::ReadWholeFile(g_machine->PortFile(), data);
    g_machine->BindPort("NUL");
    veza::Stream stream;
    veza::Error err;
    veza::PageDrawing drawing;
    if (!printed) {
        check.why = "the page was not printed";
    } else if (!veza::ParseStream(data, stream, err) || stream.jobs.size() != 1 ||
               stream.jobs[0].pages.size() != 1) {
        check.why = "the stream does not read back as one page: " + err.expected;
    } else if (!veza::DecodeDrawing(stream.jobs[0].pages[0], drawing, err)) {
        check.why = "the page does not decode: " + err.expected;
    } else {
        check.ok = true;
        check.bytes = data.size();
        check.bands = stream.jobs[0].pages[0].bandEnds.size();
    }
    return check;
}

void BM_Page(benchmark::State &state)
{
    PrintSettings s;
    s.renderMode = (WORD)state.range(0);
    s.dpi = (SHORT)state.range(1);
    const int content = (int)state.range(2);

    HDC hdc = CreateSettingsDC(s);
    if (hdc == nullptr) {
        state.SkipWithError("no device context");
        return;
    }
    const long width = GetDeviceCaps(hdc, HORZRES), height = GetDeviceCaps(hdc, VERTRES);
    PageImage image;
    if (content == CONTENT_PHOTO || content == CONTENT_PHOTO32)
        MakePageImage(hdc, image, content == CONTENT_PHOTO32 ? 32 : 24);

    // The stream of one such page, and of a blank one: both must carry every band.
    PageCheck check = CheckPage(s, content, &image);
    PageCheck blank = CheckPage(s, CONTENT_BLANK, nullptr);
    if (!check.ok || !blank.ok || check.bands != blank.bands || check.bands == 0) {
        DeleteDC(hdc);
        state.SkipWithError((check.ok ? blank.why.empty() ? std::string("band count differs from a blank page's")
                                                          : blank.why
                                      : check.why)
                                .c_str());
        return;
    }

    std::vector<uint8_t> from(PlaneBytes(s.renderMode, width, height), 1), to(from.size(), 2);
    double copy = CopySeconds(from, to);

    // Freed memory goes back to the system first, so that the document's
    // own growth shows.
    malloc_trim(0);
    const long rssBefore = StatusKiB("VmRSS:");
    const bool peakReset = ResetPeakRss();
    SIZE_T cbHeldBefore = 0, cbHeldPeak = 0;
    EmuResetMemoryPeak();
    EmuGetMemoryUse(&cbHeldBefore, nullptr);
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"Page benchmark";
    bool bOk = StartDocW(hdc, &di) > 0 && StartPage(hdc) > 0 && DrawContent(hdc, content, 0, 1, &image) &&
               EndPage(hdc) > 0;
    const long rssFirst = StatusKiB("VmRSS:");
    SIZE_T cbHeldFirst = 0, cbHeldLast = 0;
    EmuGetMemoryUse(&cbHeldFirst, nullptr);
    int page = 1;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!bOk)
            break;
        bOk = StartPage(hdc) > 0 && DrawContent(hdc, content, page++, 1, &image) && EndPage(hdc) > 0;
    }
    const double cpu = (ProcessCpuSeconds() - cpu0) / std::max<double>(1, (double)state.iterations());
    const long rssLast = StatusKiB("VmRSS:");
    const long peak = StatusKiB("VmHWM:");
    EmuGetMemoryUse(&cbHeldLast, &cbHeldPeak);
    bOk = bOk && EndDoc(hdc) > 0;
    DeleteDC(hdc);
    if (!bOk) {
        state.SkipWithError("a page failed");
        return;
    }
    copy = std::min(copy, CopySeconds(from, to));

    const double pixels = (double)width * (double)height;
    state.counters["Mpx"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_copy"] = cpu / copy;
    state.counters["stream_KiB"] = (double)check.bytes / 1024;
    state.counters["heap_MiB"] = (double)(cbHeldPeak - cbHeldBefore) / (1024 * 1024);
    if (peakReset) {
        state.counters["peak_MiB"] = (double)(peak - rssBefore) / 1024;
        state.counters["rss_MiB"] =
            ((double)peak * 1024 - (double)(image.bits.size() + from.size() + to.size())) / (1024 * 1024);
    }
    state.counters["grow_KiB"] = (double)(rssLast - rssFirst) / std::max<double>(1, (double)page - 1);
    state.counters["held_KiB"] =
        ((double)cbHeldLast - (double)cbHeldFirst) / 1024 / std::max<double>(1, (double)page - 1);
    state.SetLabel(std::string(RenderName(s.renderMode)) + " " + std::to_string(s.dpi) + " dpi " +
                   ContentName(content) + ", " + std::to_string(width) + " x " + std::to_string(height) +
                   " px, " + std::to_string(check.bands) + " bands");
}

void BM_OneJob(benchmark::State &state)
{
    PrintSettings s;
    s.renderMode = (WORD)state.range(0);
    s.dpi = (SHORT)state.range(1);
    for (auto _ : state) {
        if (!PrintDocument(s, CONTENT_DRAWING, 1, nullptr)) {
            state.SkipWithError("the job failed");
            break;
        }
    }
    state.SetLabel(std::string(RenderName(s.renderMode)) + " " + std::to_string(s.dpi) + " dpi drawing, one page");
}

void BM_PlaneCopy(benchmark::State &state)
{
    // The planes of the device's page at the resolution, 1 or 2 bits a pixel.
    PrintSettings s;
    s.dpi = (SHORT)state.range(0);
    const long bits = state.range(1);
    HDC hdc = CreateSettingsDC(s);
    if (hdc == nullptr) {
        state.SkipWithError("no device context");
        return;
    }
    const size_t bytes = PlaneBytes(bits == 2 ? 1 : 2, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
    DeleteDC(hdc);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
    state.SetLabel(std::to_string(s.dpi) + " dpi, " + std::to_string(bits) + "-bit planes");
}

double Min(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Page)
    ->ArgNames({"render", "dpi", "content"})
    ->ArgsProduct({{0, 1, 2}, {600, 1200}, {CONTENT_DRAWING, CONTENT_TEXT, CONTENT_PHOTO, CONTENT_BLANK, CONTENT_PHOTO32}})
    ->MeasureProcessCPUTime()
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneJob)
    ->ArgNames({"render", "dpi"})
    ->ArgsProduct({{0, 1, 2}, {600}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneCopy)
    ->ArgNames({"dpi", "bits"})
    ->ArgsProduct({{600, 1200}, {1, 2}})
    ->ComputeStatistics("min", Min)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PackageMachine machine(BenchBinDir());
    g_machine = &machine;
    if (!machine.BindPort("NUL"))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
