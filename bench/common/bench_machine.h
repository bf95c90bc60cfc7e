// What the benchmarks share: an emulated machine with some of the package's
// data files beside the driver, and a sorter job context for one page.
#pragma once

#include <initializer_list>
#include <string>

#include "sorter.h"

// The driver directory of the emulated machine.
extern const char kBenchDriverDir[];

// An emulated machine under the host's temporary directory: the named files
// of the build's bin folder copied into the driver directory, and the
// temporary directory C:\TEMP. The root is removed again with the object.
// Failing to set it up aborts the run.
struct BenchMachine {
    std::string root;
    explicit BenchMachine(std::initializer_list<const char *> files);
    ~BenchMachine();
    BenchMachine(const BenchMachine &) = delete;
    BenchMachine &operator=(const BenchMachine &) = delete;
};

// A sorter job context for the page pPage: an output buffer in page mode,
// the colour state of the driver directory (no colour matching) and the
// halftone state set up for the page.
SorterContext *Bench_NewSorterJob(const PageInfo *pPage);
void Bench_FreeSorterJob(SorterContext *lpCtx);
