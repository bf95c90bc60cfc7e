// Fixtures of the page-language back-end tests: pages printed through a
// sorter job and read back with the stream reader, a job context driven by
// hand for the cases a whole job cannot reach (the overlay pass), and the
// side-file records the band store writes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "color.h"
#include "dlc.h"
#include "halftone.h"
#include "sorter_fixture.h"

typedef std::vector<uint8_t> Bytes_t;
typedef std::vector<Bytes_t> Records;

// The small test page with every colour adjustment neutral.
inline PageInfo BackendPageInfo()
{
    PageInfo pi = TestPageInfo();
    pi.wBrightness = pi.wContrast = pi.wVividness = ADJUST_NEUTRAL;
    pi.wRedGain = pi.wGreenGain = pi.wBlueGain = pi.wMonoBrightness = ADJUST_NEUTRAL;
    return pi;
}

class BackendTest : public SorterTest {
protected:
    // Whether the pages PrintPages prints are to be reported as printed; a
    // page the sorter cannot replay whole is reported as failed, and so is
    // the job, while its stream still ends well formed.
    bool expectPrinted = true;

    // Prints the pages as one job and returns what reached the printer (the
    // spooler job is ended whatever the sorter reports, so that the stream
    // of a failed page can be looked at).
    std::vector<uint8_t> PrintPages(const std::vector<const PageWriter *> &pages, PageInfo pi = BackendPageInfo())
    {
        JobInfo job = MakeJob("backend");
        job.dwPrinterHandle = StartSpool();
        SorterContext *ctx = Sorter_ApiOpenJob(&job);
        EXPECT_NE(ctx, nullptr);
        bool printed = true;
        for (const PageWriter *w : pages) {
            PageInfo page = pi;
            EXPECT_TRUE(w->Write(page));
            if (ctx != nullptr)
                printed = Sorter_ApiOutputPage(ctx, &page) && printed;
        }
        if (ctx != nullptr) {
            EXPECT_EQ(printed, expectPrinted) << "what the sorter reported of the pages";
            EXPECT_EQ(Sorter_ApiCloseJob(ctx) != FALSE, expectPrinted) << "what the sorter reported of the job";
        }
        return EndSpool();
    }

    std::vector<uint8_t> PrintPage(const PageWriter &page, PageInfo pi = BackendPageInfo())
    {
        return PrintPages({&page}, pi);
    }

    // The pages of a one-job stream.
    static std::vector<veza::Page> Pages(const std::vector<uint8_t> &stream)
    {
        veza::Stream s = Parse(stream);
        if (s.jobs.size() != 1) {
            ADD_FAILURE() << "expected one job, found " << s.jobs.size();
            return {};
        }
        return s.jobs[0].pages;
    }

    // A page's records from its page reset (the first 0xF8) to its last band end.
    static Records BandRecords(const veza::Page &page)
    {
        Records out;
        size_t first = page.records.size(), last = 0;
        for (size_t i = 0; i < page.records.size(); i++) {
            uint8_t op = page.records[i].opcode();
            if (op == 0xF8 && first == page.records.size())
                first = i;
            if (op == 0x1E || op == 0x1F)
                last = i;
        }
        for (size_t i = first; i <= last && i < page.records.size(); i++)
            out.push_back(page.records[i].bytes);
        return out;
    }

    static veza::PageDrawing Draw(const veza::Page &page) { return DrawOrFail(page); }

    // The device colour that a page's single-colour converter makes of rgb.
    static uint32_t DeviceColor(uint32_t rgb, PageInfo pi = BackendPageInfo())
    {
        ColorState *color = Color_CreateState("", 0, FALSE);
        HalftoneState ht;
        memset(&ht, 0, sizeof(ht));
        Color_SetupPage(color, &ht, &pi);
        DWORD dw = rgb;
        Color_ConvertOne(color, &dw);
        Halftone_Free(&ht);
        Color_FreeState(&color);
        return dw;
    }
};

// Record builders.
inline Bytes_t Le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Bytes_t Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline Bytes_t Cat(std::initializer_list<Bytes_t> parts)
{
    Bytes_t out;
    for (const Bytes_t &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A BrushRecord: colour 0 on set bits, colour 1 elsewhere, 32 rows of 4 bytes.
inline Bytes_t BrushBytes(uint32_t color0, uint32_t color1, const uint8_t pattern[128])
{
    Bytes_t out = Cat({Le32(color0), Le32(color1)});
    out.insert(out.end(), pattern, pattern + 128);
    return out;
}

// A GlyphRecord: header and bitmap.
inline Bytes_t GlyphBytes(uint8_t font, uint16_t code, uint16_t width, uint16_t rows, const Bytes_t &bitmap,
                          uint32_t size = 0xFFFFFFFF)
{
    if (size == 0xFFFFFFFF)
        size = static_cast<uint32_t>(bitmap.size());
    Bytes_t out = Cat({{font}, Le16(code), {0, 0, 0, 0, 0}, Le16(width), Le16(width), Le16(rows),
                       {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16)}});
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

inline BandCommand Pattern(uint32_t brush, uint8_t rop3 = 0xE2, uint8_t arg = 2, uint32_t type = BRUSHREF_PATTERN)
{
    return PageWriter::Color(type << 24 | brush, rop3, arg);
}

inline BandCommand RawSpans(uint8_t y, uint8_t spansMinus1, uint8_t rowsMinus1, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.rawSpans.bCode = BANDCMD_RAWSPANS;
    cmd.rawSpans.bY = y;
    cmd.rawSpans.bSpansMinus1 = spansMinus1;
    cmd.rawSpans.bRowsMinus1 = rowsMinus1;
    cmd.rawSpans.dwOffset = offset;
    return cmd;
}

inline BandCommand ColumnRuns(uint16_t length, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.columnRuns.bCode = BANDCMD_COLUMNRUNS;
    cmd.ab[2] = static_cast<BYTE>(length);
    cmd.ab[3] = static_cast<BYTE>(length >> 8);
    cmd.columnRuns.dwOffset = offset;
    return cmd;
}

// A job context driven by hand: page records collect in its output buffer
// and side files are opened from bytes given by the test.
class DirectContext {
public:
    SorterContext *ctx;

    DirectContext()
    {
        ctx = static_cast<SorterContext *>(LocalAlloc(LPTR, sizeof(SorterContext)));
        ctx->lpOut = Out_AllocBuffer(ctx);
        ctx->lpOut->dwMode = OUT_MODE_PAGE;
        ctx->page = TestPageInfo();
    }

    ~DirectContext()
    {
        for (size_t i = 0; i < m_files.size(); i++) {
            _lclose(m_files[i]);
            TempRecord_DeleteFile(nullptr, m_paths[i].c_str());
        }
        HashTable_Free(&ctx->dlc.lpCharCache);
        Out_FreeBuffer(ctx);
        Sorter_FreeReaders(ctx);
        LocalFree(ctx);
    }

    // Opens a side file of the page (or of the overlay) holding bytes
    // behind its title.
    void Open(int file, bool overlay, const Bytes_t &bytes)
    {
        char szPath[PAGEFILE_PATH_SIZE];
        ASSERT_NE(DLCMF_GetTempFileName(nullptr, "tst", szPath), nullptr);
        Bytes_t content(PAGEFILE_TITLE_SIZE, 'T');
        content.insert(content.end(), bytes.begin(), bytes.end());
        ASSERT_TRUE(WriteHostFile(szPath, content));
        HFILE h = _lopen(szPath, OF_READ);
        ASSERT_NE(h, HFILE_ERROR);
        m_files.push_back(h);
        m_paths.push_back(szPath);
        (overlay ? ctx->ahOverlayFile : ctx->ahPageFile)[file] = h;
    }

    // The records collected since the last call.
    Records Take()
    {
        Records out;
        const uint8_t *p = ctx->lpOut->abData;
        size_t n = ctx->lpOut->dwFill, pos = 0;
        while (pos < n) {
            bool known = false;
            size_t len = veza::RecordLength(p + pos, n - pos, &known);
            if (!known || len > n - pos) {
                ADD_FAILURE() << "collected bytes do not split into records at " << pos;
                break;
            }
            out.emplace_back(p + pos, p + pos + len);
            pos += len;
        }
        ctx->lpOut->dwFill = 0;
        ctx->lpOut->dwMark = 0;
        return out;
    }

private:
    std::vector<HFILE> m_files;
    std::vector<std::string> m_paths;
};
