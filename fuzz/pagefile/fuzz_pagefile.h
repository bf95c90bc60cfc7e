// The input of the page-file fuzz target and its seeds: one byte of flags,
// then the five page files of one page without their titles, in page-file
// order, each ended by kPartEnd.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "bandfmt.h"
#include "pageinfo.h"

#define PAGEFUZZ_TWOBANDS 0x01 // a page of two bands, else one
#define PAGEFUZZ_1200DPI 0x02
#define PAGEFUZZ_MONO 0x04
#define PAGEFUZZ_CMY 0x08      // three inks: colour mode 3
#define PAGEFUZZ_TWOBIT 0x10   // the host page with two bits a pixel

inline const char kFuzzDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";
inline const uint8_t kPartEnd[4] = {0xF1, 'P', 'F', 0xF1};

struct PageFuzzInput {
    uint8_t bFlags = 0;
    std::vector<uint8_t> aParts[PAGEFILE_COUNT];
};

// Splits an input; false when it is empty.
inline bool PageFuzz_Split(const uint8_t *data, size_t size, PageFuzzInput *lpIn)
{
    if (size == 0)
        return false;
    lpIn->bFlags = data[0];
    size_t at = 1;
    for (int i = 0; i < PAGEFILE_COUNT && at < size; i++) {
        size_t end = at;
        while (end < size && !(end + sizeof(kPartEnd) <= size && memcmp(data + end, kPartEnd, sizeof(kPartEnd)) == 0))
            end++;
        lpIn->aParts[i].assign(data + at, data + end);
        at = end + sizeof(kPartEnd);
    }
    return true;
}

// An input of the flags and the five files as the band store writes them
// (titles included).
inline std::vector<uint8_t> PageFuzz_Join(uint8_t bFlags, const std::vector<std::vector<uint8_t>> &files)
{
    std::vector<uint8_t> out(1, bFlags);
    for (const std::vector<uint8_t> &file : files) {
        if (file.size() > PAGEFILE_TITLE_SIZE)
            out.insert(out.end(), file.begin() + PAGEFILE_TITLE_SIZE, file.end());
        out.insert(out.end(), kPartEnd, kPartEnd + sizeof(kPartEnd));
    }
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
