// A whole host-rendered page: a Letter page at 600 dpi (26 bands) of mixed
// content - coloured rectangles, polygon-like span tables and delta spans, a
// pattern brush, lines of text and a photo in every third band - drawn band
// by band, converted, screened into 1-bit or 2-bit planes, compressed and
// sent. Every block goes through WritePrinter to a spooler job on a port
// bound to the null device, which takes the bytes and keeps none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_print.h"
#include "color.h"
#include "halftone.h"
#include "hostband.h"
#include "page_writer.h"
#include "sorter.h"
#include "winspool.h"

namespace {

const int kBands = 26;

// The package installed with its printer on a port bound to the null device.
PackageMachine &TheMachine()
{
    static PackageMachine machine(BenchBinDir());
    static bool bound = machine.BindPort("NUL");
    if (!bound)
        abort();
    return machine;
}

// A document on the printer, to take the page's stream.
HANDLE StartNullJob()
{
    HANDLE hPrinter = nullptr;
    char szPrinter[] = "QR-T5072", szDoc[] = "hostband";
    DOC_INFO_1A doc = {szDoc, nullptr, nullptr};
    if (!OpenPrinterA(szPrinter, &hPrinter, nullptr) || StartDocPrinterA(hPrinter, 1, (LPBYTE)&doc) == 0)
        abort();
    return hPrinter;
}

void Put16(std::vector<uint8_t> &v, int x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

// The page's files: every band holds flat graphics and text, every third a photo.
PageInfo WritePage(int renderMode)
{
    PageInfo pi = TestPageInfo();
    pi.wRenderMode = (WORD)renderMode;
    pi.wPageHeight = (WORD)(kBands * 256 - 100);
    pi.wBrightness = pi.wContrast = pi.wVividness = 50;
    pi.wRedGain = pi.wGreenGain = pi.wBlueGain = pi.wMonoBrightness = 50;
    PageWriter w(kBands);
    w.SetRenderMode(renderMode);
    std::mt19937 rng(5);

    // A pattern brush and a glyph: a 40 x 50 letter-like shape.
    std::vector<uint8_t> brush(8, 0);
    brush[0] = 0x20, brush[1] = 0x40, brush[2] = 0xC0; // colour 0
    brush[4] = brush[5] = brush[6] = 0xF0;             // colour 1
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 4; c++)
            brush.push_back((uint8_t)((r / 4 + c) % 2 ? 0xCC : 0x33));
    w.AddPayload(PAGEFILE_OBJ, brush);
    std::vector<uint8_t> glyph = {1, 'A', 0, 0, 0, 0, 0, 0};
    Put16(glyph, 40);
    Put16(glyph, 40);
    Put16(glyph, 50);
    glyph.insert(glyph.end(), {5 * 50, 0, 0});
    for (int r = 0; r < 50; r++)
        for (int c = 0; c < 5; c++)
            glyph.push_back((uint8_t)(r % 10 < 3 || c == 0 || c == 4 ? 0xFF : 0x00));
    uint32_t glyphAt = w.AddPayload(PAGEFILE_FNT, glyph);

    // A photo: 600 x 128 stored pixels shown at 1800 x 256.
    BitBltRecord photo{};
    photo.wX = 2800;
    photo.wWidth = 1800;
    photo.wHeight = 256;
    photo.wColumns = 600;
    photo.wRows = 128;
    photo.fXStep = 600.0f / 1800;
    photo.fYStep = 0.5f;
    std::vector<uint8_t> image((const uint8_t *)&photo, (const uint8_t *)&photo + sizeof(photo));
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 600; x++) {
            image.push_back((uint8_t)(x * 255 / 600));
            image.push_back((uint8_t)(y * 2));
            image.push_back((uint8_t)((x + y) % 256));
        }
    uint32_t photoAt = w.AddPayload(PAGEFILE_BBT, image);

    for (int b = 0; b < kBands; b++) {
        // Flat colour rectangles.
        for (int i = 0; i < 6; i++) {
            w.AddCommand(b, PageWriter::Color(0x00204080u * (uint32_t)(i + 1) & 0x00FFFFFF));
            w.AddCommand(b, PageWriter::Rect((uint8_t)(rng() % 200), 40, (uint16_t)(rng() % 4000), 600));
        }
        // A polygon fill as a span table (64 rows of two spans) and a
        // triangle in delta spans.
        std::vector<uint8_t> spans;
        for (int r = 0; r < 64; r++) {
            Put16(spans, 300 + r), Put16(spans, 900 - r), Put16(spans, 1200 + 2 * r), Put16(spans, 1800);
        }
        w.AddCommand(b, PageWriter::Color(0x000000C0));
        BandCommand table = {};
        table.rawSpans.bCode = BANDCMD_RAWSPANS;
        table.rawSpans.bY = 100;
        table.rawSpans.bSpansMinus1 = 1;
        table.rawSpans.bRowsMinus1 = 63;
        table.rawSpans.dwOffset = w.AddPayload(PAGEFILE_GRA, spans);
        w.AddCommand(b, table);
        std::vector<uint8_t> delta;
        Put16(delta, 2000), Put16(delta, 2002);
        delta.push_back(0xF1);
        delta.push_back(0x8E);
        delta.push_back(120);
        w.AddCommand(b, PageWriter::Graph(BANDCMD_DELTASPANS, 10, (uint16_t)delta.size(),
                                          w.AddPayload(PAGEFILE_GRA, delta)));
        // A pattern-filled rectangle.
        w.AddCommand(b, PageWriter::Color(3u << 24 | 1));
        w.AddCommand(b, PageWriter::Rect(150, 99, 100, 1500));
        // Two lines of text.
        w.AddCommand(b, PageWriter::Color(0, 0xE2, 1));
        for (int line = 0; line < 2; line++)
            for (int i = 0; i < 80; i++)
                w.AddCommand(b, PageWriter::Glyph(glyphAt, (uint16_t)(b * 256 + 20 + 120 * line),
                                                  (uint16_t)(200 + 48 * i)));
        if (b % 3 == 0) {
            w.AddCommand(b, PageWriter::Color(0, 0xCC));
            BandCommand cmd = {};
            cmd.image.bCode = BANDCMD_IMAGE;
            cmd.image.bImageType = BITBLT_TYPE_RGB;
            cmd.image.wX = photo.wX;
            cmd.image.dwOffset = photoAt;
            w.AddCommand(b, cmd);
        }
    }
    if (!w.Write(pi))
        abort();
    return pi;
}

void BM_HostPage(benchmark::State &state)
{
    TheMachine();
    const bool twoBit = state.range(0) != 0;
    PageInfo pi = WritePage(twoBit ? RENDERMODE_HOST2BIT : RENDERMODE_HOST1BIT);
    SorterContext *ctx = Bench_NewSorterJob(&pi);
    HANDLE hPrinter = StartNullJob();
    ctx->dwOutputHandle = (DWORD)(ULONG_PTR)hPrinter;
    DWORD dwBlocks = 0, dwBands = 0;
    for (auto _ : state) {
        if (!Sorter_OpenPageFiles(ctx, &pi)) {
            state.SkipWithError("page files");
            break;
        }
        ctx->page = pi;
        ctx->wBandNumber = 0;
        ctx->wPageBands = Sorter_PageBandCount(&pi);
        if (!Sorter_SendBandWeights(ctx, FALSE)) {
            state.SkipWithError("band table");
            break;
        }
        ctx->lpOut->dwFill = 0;
        ctx->lpOut->dwMark = 0;
        ctx->lpOut->dwBlockNumber = 0;
        ctx->lpOut->dwMode = OUT_MODE_PAGE;
        if (HostBand_RenderPage(ctx, twoBit) != 1)
            state.SkipWithError("page not rendered");
        // The page's last block goes out, and the chunk the spooler writer
        // holds back.
        Out_Control(ctx, OUT_MODE_PAGEEND);
        Spool_Flush(ctx);
        dwBlocks = ctx->lpOut->dwBlockNumber;
        dwBands = ctx->wBandNumber;
        Sorter_ClosePageFiles(ctx);
        if (ctx->dwFailure != 0 || dwBands != kBands) {
            state.SkipWithError("the page was not sent whole");
            break;
        }
    }
    state.SetLabel(std::string(twoBit ? "2-bit" : "1-bit") + ", " + std::to_string(dwBands) + " bands, " +
                   std::to_string(dwBlocks) + " output blocks a page");
    Sorter_DeletePageFiles(ctx, &pi);
    Bench_FreeSorterJob(ctx);
    EndDocPrinter(hPrinter);
    ClosePrinter(hPrinter);
}
BENCHMARK(BM_HostPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
