// Pixels a second over one 600-dpi host band (4928 x 256): the formula
// converters, the library converter (per-row calls into TQCMMN2.dll) next to
// a direct Little CMS transform of the same pixels, 1-bit and 2-bit
// screening, and a plain copy of the same bytes.
//
// COLOUR_BENCH_SIMD=<level> caps the kernels' instruction set (1 scalar,
// 2 SSE2, 3 AVX2, 4 AVX-512 F and BW, 5 with VBMI and VNNI), to see what a
// processor without the wider sets would get.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "color.h"
#include "color_simd.h"
#include "halftone.h"

namespace {

const unsigned kWidth = 4928, kRows = 256;
const size_t kPixels = (size_t)kWidth * kRows;

BenchMachine &TheMachine()
{
    static BenchMachine machine({"TQI11B01.cmm", "TQOCMYKP.cmm", "TQ11PCT.bin", "TQSET01.INI", "TQCMMN2.dll"});
    return machine;
}

// Band contents: 0 a page of text and flat graphics in a few colours,
// 1 noise (every pixel a new colour).
std::vector<uint8_t> Band(int kind)
{
    std::vector<uint8_t> px(kPixels * 4);
    std::mt19937 rng(1);
    const uint32_t palette[8] = {0xFFFFFF, 0x000000, 0x2040C0, 0xC02020, 0x20A040, 0x808080, 0xF0D010, 0xFFFFFF};
    for (size_t i = 0; i < kPixels; i++) {
        uint32_t v;
        if (kind == 1) {
            v = (uint32_t)rng() & 0xFFFFFF;
        } else {
            size_t x = i % kWidth, y = i / kWidth;
            unsigned cell = (unsigned)((x / 40) * 7 + (y / 24) * 3);
            v = (x % 40 < 30 && y % 24 < 18) ? palette[cell % 8] : 0xFFFFFF;
        }
        memcpy(&px[4 * i], &v, 4);
    }
    return px;
}

const char *Kind(int kind) { return kind == 0 ? "page" : "noise"; }

DWORD SimdCap()
{
    const char *psz = getenv("COLOUR_BENCH_SIMD");
    return psz != nullptr ? (DWORD)atoi(psz) : SIMD_BEST;
}

void BM_Copy(benchmark::State &state)
{
    std::vector<uint8_t> in = Band(0), out(in.size());
    for (auto _ : state) {
        memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kPixels);
}

struct FormulaSetup {
    ColorState *color = Color_CreateState("", 0, TRUE);
    PageInfo page{};
    FormulaSetup(WORD pageColor, bool adjusted)
    {
        color->dwSimdCap = SimdCap();
        page.wPageColor = pageColor;
        color->lpPage = &page;
        if (adjusted)
            Color_BuildAdjustTables(&color->adjust, 70, 45, 50, 55, 60);
        else
            Color_BuildAdjustTables(&color->adjust, 50, 50, 50, 50, 50);
    }
    ~FormulaSetup() { Color_FreeState(&color); }
};

void Converter(benchmark::State &state, RunConverterFn fn, WORD pageColor, bool adjusted)
{
    FormulaSetup setup(pageColor, adjusted);
    std::vector<uint8_t> in = Band((int)state.range(0)), out(in.size());
    for (auto _ : state) {
        fn(setup.color, in.data(), out.data(), kWidth, kRows);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(Kind((int)state.range(0)));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kPixels);
}

void BM_Formula(benchmark::State &state) { Converter(state, Color_RunFormula, PAGECOLOR_COLOR, false); }
void BM_FormulaAdjust(benchmark::State &state) { Converter(state, Color_RunFormulaAdjust, PAGECOLOR_COLOR, true); }
void BM_KeepGrey(benchmark::State &state) { Converter(state, Color_RunKeepGrey, PAGECOLOR_COLOR, false); }
void BM_FormulaMono(benchmark::State &state) { Converter(state, Color_RunFormula, PAGECOLOR_MONO, false); }

void BM_LibraryConverter(benchmark::State &state)
{
    TheMachine();
    ColorState *color = Color_CreateState(kBenchDriverDir, 0, TRUE);
    color->dwSimdCap = SimdCap();
    HalftoneState ht{};
    if (Color_LoadLibrary(color) == nullptr) {
        state.SkipWithError("colour library not bound");
        return;
    }
    PageInfo page{};
    page.wPageColor = PAGECOLOR_COLOR;
    page.wColorMethod = COLOR_METHOD_LIBRARY;
    page.wColorMode = 4;
    page.wBrightness = page.wContrast = page.wVividness = page.wRedGain = page.wGreenGain = page.wBlueGain = 50;
    page.wHalftoneType = HALFTONE_COARSE;
    page.wXResolution = 60;
    page.wMediaType = 1;
    Color_SetupPage(color, &ht, &page);
    Color_SelectRunConverter(color, 5, 0xCC);
    std::vector<uint8_t> band = Band((int)state.range(0)), in = band, out(band.size());
    for (auto _ : state) {
        color->runConverter(color, in.data(), out.data(), kWidth, kRows);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        memcpy(in.data(), band.data(), band.size()); // the converter packs its input in place
        state.ResumeTiming();
    }
    state.SetLabel(Kind((int)state.range(0)));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kPixels);
    Halftone_Free(&ht);
    Color_FreeState(&color);
}

void BM_LcmsDirect(benchmark::State &state)
{
    cmsHPROFILE in = cmsOpenProfileFromFile((std::string(TAVREN_BIN_DIR) + "/TQI11B01.cmm").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile((std::string(TAVREN_BIN_DIR) + "/TQOCMYKP.cmm").c_str(), "r");
    cmsHTRANSFORM xf = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> band = Band((int)state.range(0)), cmyk(band.size());
    for (auto _ : state) {
        cmsDoTransform(xf, band.data(), cmyk.data(), (cmsUInt32Number)kPixels);
        benchmark::DoNotOptimize(cmyk.data());
        state.PauseTiming(); // the same pause as the library converter's
        state.ResumeTiming();
    }
    state.SetLabel(Kind((int)state.range(0)));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kPixels);
    cmsDeleteTransform(xf);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

void Screen(benchmark::State &state, bool twoBit)
{
    TheMachine();
    HalftoneState ht{};
    ht.dwSimdCap = SimdCap();
    if (!Halftone_Load(&ht, kBenchDriverDir, twoBit ? HALFTONE_PHOTO : HALFTONE_COARSE, 60, 1, PAGECOLOR_COLOR)) {
        state.SkipWithError("no threshold file");
        return;
    }
    // A converted band: ramps and flat areas in every ink.
    std::vector<uint8_t> cmyk(kPixels * 4);
    std::mt19937 rng(3);
    for (size_t i = 0; i < cmyk.size(); i++)
        cmyk[i] = state.range(0) == 1 ? (uint8_t)rng() : (uint8_t)((i / 4 % kWidth) * 255 / kWidth + (i % 4) * 40);
    unsigned rowBytes = 4 * ((kWidth * (twoBit ? 2 : 1) + 31) / 32);
    std::vector<uint8_t> planes[4];
    BYTE *lp[4];
    for (int i = 0; i < 4; i++) {
        planes[i].assign((size_t)rowBytes * kRows, 0);
        lp[i] = planes[i].data();
    }
    WORD wRow = 0;
    for (auto _ : state) {
        if (twoBit)
            Halftone_ScreenBand2Bit(&ht, cmyk.data(), lp, kWidth, kRows, rowBytes, wRow);
        else
            Halftone_ScreenBand1Bit(&ht, cmyk.data(), lp, kWidth, kRows, rowBytes, wRow);
        wRow = (WORD)(wRow + kRows);
        benchmark::DoNotOptimize(lp[0]);
        benchmark::ClobberMemory();
    }
    state.SetLabel(Kind((int)state.range(0)));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)kPixels);
    Halftone_Free(&ht);
}

void BM_Screen1Bit(benchmark::State &state) { Screen(state, false); }
void BM_Screen2Bit(benchmark::State &state) { Screen(state, true); }

} // namespace

BENCHMARK(BM_Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Formula)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepGrey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormulaAdjust)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormulaMono)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen1Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen2Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryConverter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LcmsDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
