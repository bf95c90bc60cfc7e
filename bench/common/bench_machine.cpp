#include "bench_machine.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "color.h"
#include "halftone.h"
#include "winemu.h"

namespace fs = std::filesystem;

const char kBenchDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3";

BenchMachine::BenchMachine(std::initializer_list<const char *> files)
{
    std::string tmpl = (fs::temp_directory_path() / "tavren-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr || !EmuSetRoot(buf.data()))
        abort();
    root = buf.data();
    char host[4096];
    EmuMapPathA(kBenchDriverDir, host, sizeof(host));
    fs::create_directories(host);
    for (const char *name : files)
        fs::copy_file(std::string(TAVREN_BIN_DIR) + "/" + name, std::string(host) + "/" + name);
    EmuMapPathA("C:\\TEMP", host, sizeof(host));
    fs::create_directories(host);
}

BenchMachine::~BenchMachine()
{
    std::error_code ec;
    fs::remove_all(root, ec);
}

SorterContext *Bench_NewSorterJob(const PageInfo *pPage)
{
    SorterContext *lpCtx = (SorterContext *)LocalAlloc(LPTR, sizeof(SorterContext));
    lpCtx->lpOut = Out_AllocBuffer(lpCtx);
    lpCtx->lpOut->dwMode = OUT_MODE_PAGE;
    lpCtx->page = *pPage;
    lpCtx->lpColorState = Color_CreateState(kBenchDriverDir, 0, FALSE);
    lpCtx->lpHalftoneState = (HalftoneState *)LocalAlloc(LPTR, sizeof(HalftoneState));
    Color_SetupPage(lpCtx->lpColorState, lpCtx->lpHalftoneState, &lpCtx->page);
    return lpCtx;
}

void Bench_FreeSorterJob(SorterContext *lpCtx)
{
    Halftone_Free(lpCtx->lpHalftoneState);
    LocalFree(lpCtx->lpHalftoneState);
    Color_FreeState(&lpCtx->lpColorState);
    Out_FreeBuffer(lpCtx);
    HostBand_FreeBuffers(lpCtx);
    Sorter_FreeReaders(lpCtx);
    LocalFree(lpCtx);
}
