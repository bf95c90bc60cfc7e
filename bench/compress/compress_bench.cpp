// Plane compression over the four planes of a 600-dpi band (616 bytes a row,
// 256 rows) screened from different contents, with no cap or with the cap of
// a host band (an eighth of the plane: a plane past it is given up and sent
// raw), and a whole image command
// from its record in the bit-block file to the image record in the output
// buffer (scaling, conversion, screening, compression).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "color.h"
#include "compress.h"
#include "dlcimage.h"
#include "halftone.h"
#include "sorter.h"

namespace {

const unsigned kWidth = 4928, kRows = 256;
const WORD kRowBytes = 616;

BenchMachine &TheMachine()
{
    static BenchMachine machine({"TQ11PCT.bin", "TQSET01.INI"});
    return machine;
}

// RGB pixel of a content: 0 white paper, 1 a page of text and flat
// graphics, 2 a photo-like gradient, 3 noise.
uint32_t Content(int kind, size_t x, size_t y, std::mt19937 &rng)
{
    static const uint32_t palette[6] = {0x000000, 0x2040C0, 0xC02020, 0x20A040, 0x808080, 0xF0D010};
    switch (kind) {
    case 0: return 0xFFFFFF;
    case 1: return (x % 40 < 30 && y % 24 < 18) ? palette[((x / 40) * 7 + (y / 24) * 3) % 6] : 0xFFFFFF;
    case 2: return (uint32_t)((x * 255 / kWidth) | ((y * 255 / kRows) << 8) | (((x + y) % 256) << 16));
    default: return (uint32_t)rng() & 0xFFFFFF;
    }
}

const char *KindName(int kind)
{
    static const char *const names[] = {"white", "page", "photo", "noise"};
    return names[kind];
}

// The four planes of a band of that content, screened with the 600-dpi set.
std::vector<uint8_t> BandPlanes(int kind)
{
    TheMachine();
    HalftoneState ht{};
    if (!Halftone_Load(&ht, kBenchDriverDir, HALFTONE_FINE, 60, 1, PAGECOLOR_COLOR))
        abort();
    std::vector<uint8_t> cmyk((size_t)kWidth * kRows * 4);
    std::mt19937 rng(7);
    for (size_t y = 0; y < kRows; y++) {
        for (size_t x = 0; x < kWidth; x++) {
            uint32_t v = Content(kind, x, y, rng);
            uint8_t *p = &cmyk[4 * (y * kWidth + x)];
            int c = 255 - (v & 0xFF), m = 255 - ((v >> 8) & 0xFF), ye = 255 - ((v >> 16) & 0xFF);
            int k = std::min(c, std::min(m, ye));
            p[0] = (uint8_t)(c - k);
            p[1] = (uint8_t)(m - k);
            p[2] = (uint8_t)(ye - k);
            p[3] = (uint8_t)k;
        }
    }
    const size_t plane = (size_t)kRowBytes * kRows;
    std::vector<uint8_t> planes(4 * plane);
    BYTE *apPlanes[HALFTONE_INKS] = {&planes[0], &planes[plane], &planes[2 * plane], &planes[3 * plane]};
    Halftone_ScreenBand1Bit(&ht, cmyk.data(), apPlanes, kWidth, kRows, kRowBytes, 0);
    Halftone_Free(&ht);
    return planes;
}

void BM_CompressBandPlanes(benchmark::State &state)
{
    const int kind = (int)state.range(0);
    const bool capped = state.range(1) != 0;
    std::vector<uint8_t> planes = BandPlanes(kind);
    const size_t plane = (size_t)kRowBytes * kRows;
    const DWORD cap = capped ? (DWORD)(plane / 8) : (DWORD)(kRows * COMP_ROW_RECORD_MAX(kRowBytes));
    std::vector<uint8_t> out(cap + COMP_ROW_RECORD_MAX(kRowBytes));
    size_t packed = 0;
    int fitted = 0;
    for (auto _ : state) {
        packed = 0;
        fitted = 0;
        for (int k = 0; k < 4; k++) {
            DWORD n = Comp_CompressPlane(&planes[k * plane], out.data(), kRowBytes, kRows, cap);
            packed += n != 0 ? n : plane;
            fitted += n != 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)planes.size());
    state.SetLabel(std::string(KindName(kind)) + (capped ? ", capped: " : ", no cap: ") + std::to_string(fitted) +
                   " planes compressed, " + std::to_string(packed) + " of " + std::to_string(planes.size()) +
                   " bytes sent");
}
BENCHMARK(BM_CompressBandPlanes)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// A job context with one bit-block file holding a 24-bit record: a source of
// 600 x 128 pixels shown at 1200 x 256 (state range 1: enlarged) or a source
// of 2400 x 512 shown at 1200 x 256 (range 0: reduced).
struct ImageJob {
    SorterContext *ctx = nullptr;
    std::string path;
    BandCommand cmd = {};

    explicit ImageJob(int kind, bool enlarged)
    {
        TheMachine();
        const WORD width = 1200, height = 256;
        const WORD columns = enlarged ? 600 : 2400, rows = enlarged ? 128 : 512;
        BitBltRecord h{};
        h.wX = 100;
        h.wWidth = width;
        h.wHeight = height;
        h.wColumns = columns;
        h.wRows = rows;
        h.fXStep = (float)columns / width;
        h.fYStep = (float)rows / height;
        std::vector<uint8_t> file(PAGEFILE_TITLE_SIZE, 'T');
        file.insert(file.end(), (const uint8_t *)&h, (const uint8_t *)&h + sizeof(h));
        std::mt19937 rng(3);
        for (size_t y = 0; y < rows; y++) {
            for (size_t x = 0; x < columns; x++) {
                uint32_t v = Content(kind, x * kWidth / columns, y * kRows / rows, rng);
                file.push_back((uint8_t)(v >> 16));
                file.push_back((uint8_t)(v >> 8));
                file.push_back((uint8_t)v);
            }
        }
        char szPath[PAGEFILE_PATH_SIZE];
        if (DLCMF_GetTempFileName(nullptr, "bbt", szPath) == NULL)
            abort();
        path = szPath;
        HFILE hFile = _lcreat(szPath, 0);
        _hwrite(hFile, (LPCSTR)file.data(), (LONG)file.size());
        _lclose(hFile);

        PageInfo page{};
        page.wSize = PAGEINFO_VERSION;
        page.wPageColor = PAGECOLOR_COLOR;
        page.wColorMethod = 1;
        page.wColorMode = 6;
        page.wHalftoneType = HALFTONE_FINE;
        page.wXResolution = page.wYResolution = 60;
        page.wMediaType = 1;
        page.wBrightness = page.wContrast = page.wVividness = 50;
        page.wRedGain = page.wGreenGain = page.wBlueGain = page.wMonoBrightness = 50;
        ctx = Bench_NewSorterJob(&page);
        ctx->dlc.wBandHeight = DLC_BAND_HEIGHT_600;
        Color_SelectRunConverter(ctx->lpColorState, BITBLT_TYPE_RGB, 0xCC);
        ctx->ahPageFile[PAGEFILE_BBT] = _lopen(szPath, OF_READ);
        cmd.image.bCode = BANDCMD_IMAGE;
        cmd.image.bImageType = BITBLT_TYPE_RGB;
        cmd.image.wX = 100;
        cmd.image.dwOffset = PAGEFILE_TITLE_SIZE;
    }
    ~ImageJob()
    {
        _lclose(ctx->ahPageFile[PAGEFILE_BBT]);
        Sorter_DeleteFile(ctx, path.c_str());
        Bench_FreeSorterJob(ctx);
    }
};

void BM_ImageRecord(benchmark::State &state)
{
    const int kind = (int)state.range(0);
    const bool enlarged = state.range(1) != 0;
    ImageJob job(kind, enlarged);
    DWORD bytes = 0;
    for (auto _ : state) {
        job.ctx->lpOut->dwFill = 0;
        job.ctx->lpOut->dwMark = 0;
        if (Dlc_StretchImage(job.ctx, &job.cmd, 1) != 1) {
            state.SkipWithError("image not written");
            break;
        }
        bytes = job.ctx->lpOut->dwFill;
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 1200 * 256);
    state.SetLabel(std::string(KindName(kind)) + (enlarged ? ", enlarged" : ", reduced") + ", record of " +
                   std::to_string(bytes) + " bytes");
}
BENCHMARK(BM_ImageRecord)->ArgsProduct({{1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
