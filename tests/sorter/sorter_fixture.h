// Fixture of the sorter tests: a machine with one printer, a spooler job
// whose bytes land in the printer's port file, the settings file, and jobs
// run through the sorter's three entry calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_print.h"
#include "page_writer.h"
#include "sorter.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"
#include "winspool.h"

#define DRIVER_INI "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI"

class SorterTest : public ::testing::Test {
protected:
    TestMachine machine;
    HANDLE hPrinter = nullptr;

    void SetUp() override { ASSERT_TRUE(machine.AddPrinter()); }

    void TearDown() override
    {
        EmuClearFaults();
        if (hPrinter != nullptr)
            EndSpool();
        // No temporary file outlives its job.
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }

    void SetIni(const std::string &text)
    {
        ASSERT_TRUE(WriteHostFile(DRIVER_INI, std::vector<uint8_t>(text.begin(), text.end())));
    }

    static JobInfo MakeJob(const char *pszName, WORD wCopies = 1)
    {
        JobInfo job;
        memset(&job, 0, sizeof(job));
        job.wSize = JOBINFO_VERSION;
        strncpy(job.szDocumentName, pszName, JOBINFO_DOCNAME_SIZE - 1);
        job.wCopies = wCopies;
        job.wDuplex = 0;
        job.wColorMethod = 1;
        return job;
    }

    // Opens the printer and starts a spooler job; returns the handle as the
    // JobInfo carries it.
    DWORD StartSpool()
    {
        std::u16string name = machine.PrinterW();
        EXPECT_TRUE(OpenPrinterW(name.data(), &hPrinter, nullptr));
        DOC_INFO_1W doc = {};
        char16_t szDoc[] = u"sorter test";
        doc.pDocName = szDoc;
        EXPECT_NE(StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        EXPECT_LE(reinterpret_cast<ULONG_PTR>(hPrinter), 0xFFFFFFFFull);
        return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hPrinter));
    }

    // Ends the spooler job and returns what reached the port.
    std::vector<uint8_t> EndSpool()
    {
        EndDocPrinter(hPrinter);
        ClosePrinter(hPrinter);
        hPrinter = nullptr;
        return machine.ReadPortOutput();
    }

    // A page of `bands` bands with one rectangle in each, files written.
    static PageInfo WritePage(PageWriter &writer, PageInfo pi = TestPageInfo())
    {
        EXPECT_TRUE(writer.Write(pi));
        return pi;
    }

    static PageWriter SimplePage(int bands = 3, int renderMode = 0)
    {
        PageWriter w(bands);
        w.SetRenderMode(renderMode);
        for (int b = 0; b < bands; b++) {
            w.AddCommand(b, PageWriter::Color(0));
            w.AddCommand(b, PageWriter::Rect(0, 9, 100, 200));
            w.SetWeight(b, 1000u * (b + 1));
        }
        return w;
    }

    struct Result {
        bool opened = false;
        std::vector<BOOL> pageResults;
        BOOL closed = FALSE;
        std::vector<uint8_t> stream;
    };

    // Prints a job of n simple pages through the three entry calls.
    Result Print(JobInfo job, int pages, PageInfo pi = TestPageInfo())
    {
        Result r;
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        r.opened = ctx != nullptr;
        for (int i = 0; i < pages && ctx; i++) {
            PageWriter w = SimplePage(Sorter_PageBandCount(&pi), pi.wRenderMode);
            PageInfo page = WritePage(w, pi);
            r.pageResults.push_back(Sorter_ApiOutputPage(ctx, &page));
        }
        if (ctx)
            r.closed = Sorter_ApiCloseJob(ctx);
        r.stream = EndSpool();
        return r;
    }

    static veza::Stream Parse(const std::vector<uint8_t> &bytes) { return ParseOrFail(bytes); }
};

inline std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }
