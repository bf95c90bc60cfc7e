// Plane compression over the four planes of a 600-dpi band (616 bytes a row,
// 256 rows) screened from different contents, and a whole image command
// from its record in the bit-block file to the image record in the output
// buffer (scaling, conversion, screening, compression).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "color.h"
#include "compress.h"
#include "dlcimage.h"
#include "halftone.h"
#include "sorter.h"
#include "winemu.h"

namespace {

namespace fs = std::filesystem;

const unsigned kWidth = 4928, kRows = 256;
const WORD kRowBytes = 616;
const char kDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3";

// An emulated machine with the threshold file and settings, removed when
// the run ends.
struct Machine {
    std::string root;
    Machine()
    {
        std::string tmpl = (fs::temp_directory_path() / "tavren-bench-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr || !EmuSetRoot(buf.data()))
            abort();
        root = buf.data();
        char host[4096];
        EmuMapPathA(kDriverDir, host, sizeof(host));
        fs::create_directories(host);
        for (const char *name : {"TQ11PCT.bin", "TQSET01.INI"})
            fs::copy_file(std::string(TAVREN_BIN_DIR) + "/" + name, std::string(host) + "/" + name);
        EmuMapPathA("C:\\TEMP", host, sizeof(host));
        fs::create_directories(host);
    }
    ~Machine()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Machine &TheMachine()
{
    static Machine machine;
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
    if (!Halftone_Load(&ht, kDriverDir, HALFTONE_FINE, 60, 1, PAGECOLOR_COLOR))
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
    std::vector<uint8_t> planes = BandPlanes(kind);
    const size_t plane = (size_t)kRowBytes * kRows;
    const DWORD cap = (DWORD)(kRows * COMP_ROW_RECORD_MAX(kRowBytes));
    std::vector<uint8_t> out(cap + COMP_ROW_RECORD_MAX(kRowBytes));
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (int k = 0; k < 4; k++)
            packed += Comp_CompressPlane(&planes[k * plane], out.data(), kRowBytes, kRows, cap);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)planes.size());
    state.SetLabel(std::string(KindName(kind)) + ", " + std::to_string(packed) + " of " +
                   std::to_string(planes.size()) + " bytes");
}
BENCHMARK(BM_CompressBandPlanes)->DenseRange(0, 3);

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
        if (DLCMF_GetTempFileName("bbt", szPath) == NULL)
            abort();
        path = szPath;
        HFILE hFile = _lcreat(szPath, 0);
        _hwrite(hFile, (LPCSTR)file.data(), (LONG)file.size());
        _lclose(hFile);

        ctx = (SorterContext *)LocalAlloc(LPTR, sizeof(SorterContext));
        ctx->lpOut = Out_AllocBuffer(ctx);
        ctx->lpOut->dwMode = OUT_MODE_PAGE;
        ctx->page.wSize = PAGEINFO_VERSION;
        ctx->page.wPageColor = PAGECOLOR_COLOR;
        ctx->page.wColorMethod = 1;
        ctx->page.wColorMode = 6;
        ctx->page.wHalftoneType = HALFTONE_FINE;
        ctx->page.wXResolution = ctx->page.wYResolution = 60;
        ctx->page.wMediaType = 1;
        ctx->page.wBrightness = ctx->page.wContrast = ctx->page.wVividness = 50;
        ctx->page.wRedGain = ctx->page.wGreenGain = ctx->page.wBlueGain = ctx->page.wMonoBrightness = 50;
        ctx->dlc.wBandHeight = DLC_BAND_HEIGHT_600;
        ctx->lpColorState = Color_CreateState(kDriverDir, 0, FALSE);
        ctx->lpHalftoneState = (HalftoneState *)LocalAlloc(LPTR, sizeof(HalftoneState));
        Color_SetupPage(ctx->lpColorState, ctx->lpHalftoneState, &ctx->page);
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
        Sorter_DeleteFile(path.c_str());
        Halftone_Free(ctx->lpHalftoneState);
        LocalFree(ctx->lpHalftoneState);
        Color_FreeState(&ctx->lpColorState);
        Out_FreeBuffer(ctx);
        LocalFree(ctx);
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
