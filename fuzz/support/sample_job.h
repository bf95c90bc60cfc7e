// A job of one small page for the targets whose input is a file the page's
// set-up reads (threshold sets, colour profiles, the settings file): the
// page (one band) holds a rectangle in a colour and an RGB image of a
// gradient, so that every ink is converted and screened at many levels, and
// the stream the job sends is checked (stream_check.h). Needs
// tests/sorter/page_writer.cpp and fuzz/pagefile among the target's sources
// and includes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_pagefile.h"
#include "page_writer.h"
#include "sorter.h"
#include "stream_check.h"

namespace samplejob {

// An RGB image record of w x h pixels at page column x of the band's top row.
inline std::vector<uint8_t> GradientImage(uint16_t x, uint16_t w, uint16_t h)
{
    BitBltRecord r;
    memset(&r, 0, sizeof(r));
    r.wX = x;
    r.wWidth = r.wColumns = w;
    r.wHeight = r.wRows = h;
    r.fXStep = r.fYStep = 1.0f;
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t *>(&r), reinterpret_cast<const uint8_t *>(&r) + sizeof(r));
    for (unsigned y = 0; y < h; y++) {
        for (unsigned i = 0; i < w; i++) {
            unsigned v = i * 255 / (w - 1u);
            out.push_back((uint8_t)v);                 // blue
            out.push_back((uint8_t)(255 - v));         // green
            out.push_back((uint8_t)((v + y * 16) & 0xFF)); // red
        }
    }
    return out;
}

// The page: Letter width, one band, at 600 or 1200 dpi, in a render mode
// and with the colour settings given (colorMethod 2: the colour library).
inline PageInfo Page(WORD wRenderMode, bool b1200, WORD wPageColor, WORD wHalftoneType, WORD wMediaType,
                     WORD wColorMethod, WORD wRenderIntent)
{
    PageInfo pi = PageFuzz_PageInfo(b1200 ? PAGEFUZZ_1200DPI : 0, wRenderMode);
    pi.wPageColor = wPageColor;
    pi.wDitherClass = pi.wHalftoneType = wHalftoneType;
    pi.wMediaType = wMediaType;
    pi.wColorMethod = wColorMethod;
    pi.wRenderIntent = wRenderIntent;
    return pi;
}

// Prints the page in a job of its own (the JobInfo's colorMethod is the
// page's) and checks the job's stream when the job reports it printed.
// Every temporary file of the job must be gone afterwards.
inline void Print(const PageInfo &page)
{
    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = 1;
    job.wColorMethod = page.wColorMethod;
    job.dwPrinterHandle = fuzzmachine::SpoolHandle();
    static streamcheck::JobStream s_stream;
    s_stream.Begin();
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    if (ctx != nullptr) {
        PageInfo pi = page;
        PageWriter w(Sorter_PageBandCount(&pi));
        w.SetRenderMode(pi.wRenderMode);
        w.AddCommand(0, PageWriter::Color(0x00C08040));
        w.AddCommand(0, PageWriter::Rect(10, 20, 100, 300));
        BandCommand image;
        memset(&image, 0, sizeof(image));
        image.image.bCode = BANDCMD_IMAGE;
        image.image.bImageType = BITBLT_TYPE_RGB;
        image.image.wX = 500;
        image.image.dwOffset = w.AddPayload(PAGEFILE_BBT, GradientImage(500, 200, 24));
        w.AddCommand(0, image);
        PageFuzz_WriteFiles(pi, w.Files());
        Sorter_ApiOutputPage(ctx, &pi);
        s_stream.End(Sorter_ApiCloseJob(ctx));
    }
    fuzzmachine::CheckTempEmpty();
}

} // namespace samplejob
