// The input of the page-file fuzz target and its seeds: one byte of flags,
// then the five page files of one page without their titles, in page-file
// order, each ended by the separator of fuzz_machine.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bandfmt.h"
#include "fuzz_machine.h"
#include "pageinfo.h"

#define PAGEFUZZ_TWOBANDS 0x01 // a page of two bands, else one
#define PAGEFUZZ_1200DPI 0x02
#define PAGEFUZZ_MONO 0x04
#define PAGEFUZZ_CMY 0x08      // three inks: colour mode 3
#define PAGEFUZZ_TWOBIT 0x10   // the host page with two bits a pixel
#define PAGEFUZZ_HOST 0x20     // the page rendered by the host, else by the printer

struct PageFuzzInput {
    uint8_t bFlags = 0;
    std::vector<std::vector<uint8_t>> aParts;
};

// Splits an input; false when it is empty.
inline bool PageFuzz_Split(const uint8_t *data, size_t size, PageFuzzInput *lpIn)
{
    if (size == 0)
        return false;
    lpIn->bFlags = data[0];
    lpIn->aParts = fuzzmachine::SplitParts(data + 1, size - 1, PAGEFILE_COUNT);
    return true;
}

// An input of the flags and the five files as the band store writes them
// (titles left out).
inline std::vector<uint8_t> PageFuzz_Join(uint8_t bFlags, const std::vector<std::vector<uint8_t>> &files)
{
    std::vector<std::vector<uint8_t>> parts;
    for (const std::vector<uint8_t> &file : files)
        parts.emplace_back(file.size() > PAGEFILE_TITLE_SIZE ? file.begin() + PAGEFILE_TITLE_SIZE : file.end(),
                           file.end());
    std::vector<uint8_t> out(1, bFlags);
    std::vector<uint8_t> joined = fuzzmachine::JoinParts(parts);
    out.insert(out.end(), joined.begin(), joined.end());
    return out;
}

// The five files of an input, each behind its title.
inline std::vector<std::vector<uint8_t>> PageFuzz_Files(const PageFuzzInput &in)
{
    static const char *const apszTitles[PAGEFILE_COUNT] = {PAGEFILE_TITLE_CMD, PAGEFILE_TITLE_BBT,
                                                           PAGEFILE_TITLE_GRA, PAGEFILE_TITLE_OBJ,
                                                           PAGEFILE_TITLE_FNT};
    std::vector<std::vector<uint8_t>> files(PAGEFILE_COUNT);
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        files[i].assign(apszTitles[i], apszTitles[i] + PAGEFILE_TITLE_SIZE);
        files[i].insert(files[i].end(), in.aParts[i].begin(), in.aParts[i].end());
    }
    return files;
}

// Writes the five files of a page under fixed names in the machine's
// temporary folder and puts the names into the PageInfo (the sorter reads
// the files by those names and deletes them).
inline void PageFuzz_WriteFiles(PageInfo &pi, const std::vector<std::vector<uint8_t>> &files)
{
    static char s_aszWin[PAGEFILE_COUNT][PAGEFILE_PATH_SIZE];
    static std::string s_aHost[PAGEFILE_COUNT];
    if (s_aHost[0].empty()) {
        for (int i = 0; i < PAGEFILE_COUNT; i++) {
            snprintf(s_aszWin[i], PAGEFILE_PATH_SIZE, "C:\\TEMP\\FUZZPAGE.%d", i);
            s_aHost[i] = fuzzmachine::HostPath(s_aszWin[i]);
        }
    }
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        memcpy(pi.aszPagePath[i], s_aszWin[i], PAGEFILE_PATH_SIZE);
        fuzzmachine::WriteHost(s_aHost[i], files[i].data(), files[i].size());
    }
}

// The page the flags describe, in a render mode: Letter width, one band or
// two, colour (four or three inks) or monochrome.
inline PageInfo PageFuzz_PageInfo(uint8_t bFlags, WORD wRenderMode)
{
    PageInfo pi;
    memset(&pi, 0, sizeof(pi));
    pi.wSize = PAGEINFO_VERSION;
    pi.dwRecordType = PAGEINFO_RECORD_PAGE;
    pi.wRenderMode = wRenderMode;
    pi.wPageColor = (bFlags & PAGEFUZZ_MONO) ? PAGECOLOR_MONO : PAGECOLOR_COLOR;
    pi.wColorMode = (bFlags & PAGEFUZZ_CMY) ? 3 : 6;
    pi.wColorMethod = 1;
    pi.wDitherClass = pi.wHalftoneType = 5;
    pi.wPaperCode = 1;
    const bool b1200 = (bFlags & PAGEFUZZ_1200DPI) != 0;
    const WORD wBandHeight = b1200 ? BAND_HEIGHT_1200 : BAND_HEIGHT_600;
    pi.wXResolution = pi.wYResolution = b1200 ? BAND_XRES_1200 : 60;
    pi.wPageWidth = b1200 ? 9600 : 4800;
    pi.wPageHeight = (bFlags & PAGEFUZZ_TWOBANDS) ? wBandHeight + wBandHeight / 2 : wBandHeight / 2;
    pi.wSource = 7;
    pi.wOrientation = 1;
    pi.wMediaType = 1;
    pi.wFace = 1;
    pi.wBrightness = pi.wContrast = pi.wVividness = 50;
    pi.wRedGain = pi.wGreenGain = pi.wBlueGain = pi.wMonoBrightness = 50;
    return pi;
}
