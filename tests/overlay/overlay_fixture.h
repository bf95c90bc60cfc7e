// Fixture of the overlay tests: documents recorded as overlays and printed
// over them through the engine, overlay files put together by hand from page
// files, and the printer stream read back and drawn band by band.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bandstore.h"
#include "engemu.h"
#include "engine_print.h"
#include "page_writer.h"
#include "pdev.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"

typedef std::vector<uint8_t> Bytes;

#define OVERLAY_PATH "C:\\FORMS\\LETTERHEAD.OVL"

class OverlayTest : public ::testing::Test {
protected:
    TestMachine machine;

    void SetUp() override
    {
        ASSERT_TRUE(machine.AddPrinter());
        std::filesystem::create_directories(machine.HostPath("C:\\FORMS"));
    }

    void TearDown() override
    {
        EmuClearFaults();
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }

    // The default DEVMODE with an overlay mode, path and scope.
    static DriverDevMode Devmode(WORD mode = 0, const char *path = OVERLAY_PATH, WORD scope = 2)
    {
        DriverDevMode dm = TestMachine::DefaultDevmode();
        dm.dmPrivate.overlayMode = mode;
        strncpy(dm.dmPrivate.overlayPath, path, sizeof(dm.dmPrivate.overlayPath) - 1);
        dm.dmPrivate.overlayScope = scope;
        return dm;
    }

    typedef std::function<void(HDC, PDEV *, int)> DrawPage;

    // Prints a document of n pages, each drawn by draw (page number from 0).
    // Returns EndDoc's result, or 0 when the document did not start. Pages
    // that fail are reported unless strict is cleared.
    bool strict = true;
    int PrintDoc(const DriverDevMode &dm, int pages, const DrawPage &draw)
    {
        HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        EXPECT_NE(hdc, nullptr);
        if (hdc == nullptr)
            return 0;
        DOCINFOW di = {};
        di.cbSize = sizeof(di);
        di.lpszDocName = u"Overlay";
        int result = 0;
        if (StartDocW(hdc, &di) > 0) {
            for (int i = 0; i < pages; i++) {
                bool bStarted = StartPage(hdc) == 1;
                if (bStarted && draw)
                    draw(hdc, PdevOf(hdc), i);
                bool bEnded = bStarted && EndPage(hdc) == 1;
                if (strict) {
                    EXPECT_TRUE(bStarted && bEnded) << "page " << i;
                }
            }
            result = EndDoc(hdc);
        }
        DeleteDC(hdc);
        return result;
    }

    static PDEV *PdevOf(HDC hdc) { return reinterpret_cast<PDEV *>(EngEmu_GetDhpdev(hdc)); }

    // What reached the printer since the last call (the port file is removed).
    Bytes TakeOutput()
    {
        Bytes out = machine.ReadPortOutput();
        std::error_code ec;
        std::filesystem::remove(machine.HostPath(machine.Setup().portFile), ec);
        return out;
    }

    void WriteMachineFile(const std::string &winPath, const Bytes &bytes) const
    {
        std::string host = machine.HostPath(winPath);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static veza::Stream Parse(const Bytes &bytes) { return ParseOrFail(bytes); }

    // The pages of a one-job stream.
    static std::vector<veza::Page> Pages(const Bytes &stream)
    {
        veza::Stream s = Parse(stream);
        if (s.jobs.size() != 1) {
            ADD_FAILURE() << "expected one job, found " << s.jobs.size();
            return {};
        }
        return s.jobs[0].pages;
    }

    static veza::PageDrawing Draw(const veza::Page &page) { return DrawOrFail(page); }

    // The first band in which two pages look different, or -1.
    static int FirstDifferentBand(const veza::Page &a, const veza::Page &b)
    {
        veza::PageDrawing da = Draw(a), db = Draw(b);
        if (da.bands != db.bands)
            return 0;
        std::vector<uint8_t> ra, rb;
        for (int band = 0; band < da.bands; band++) {
            veza::RenderBand(da, band, ra);
            veza::RenderBand(db, band, rb);
            if (ra != rb)
                return band;
        }
        return -1;
    }
};

// ---- drawing helpers ----------------------------------------------------------------------

// A glyph placed straight into the band store, as the text code records one:
// its colour command, its record in the glyph file and its placement.
inline void PutGlyph(PDEV *pdev, int x, int y, uint8_t font, uint16_t code, uint16_t width, uint16_t rows,
                     const Bytes &bits, COLORREF color)
{
    ULONG band = static_cast<ULONG>(y / pdev->bandHeight);
    BandCommand col = {};
    col.color.bCode = BANDCMD_COLOR;
    col.color.bRop3 = 0xE2;
    col.color.bArg = COLORARG_TRANSPARENT;
    col.color.dwColor = color;
    ASSERT_TRUE(DLCMF_PutColorCmd(pdev, band, &col, 8, -1));
    GlyphRecordHeader head = {};
    head.bFontNumber = font;
    head.wCode = code;
    head.wWidth8 = head.wWidth = width;
    head.wRows = rows;
    head.abSize[0] = static_cast<BYTE>(bits.size());
    head.abSize[1] = static_cast<BYTE>(bits.size() >> 8);
    Bytes record(reinterpret_cast<const uint8_t *>(&head), reinterpret_cast<const uint8_t *>(&head) + sizeof(head));
    record.insert(record.end(), bits.begin(), bits.end());
    DWORD offset = DLCMF_PutFontData(pdev, band, record.data(), static_cast<DWORD>(record.size()));
    ASSERT_NE(offset, 0u);
    BandCommand g = {};
    g.glyph.bCodeOffsetHigh = static_cast<BYTE>(BANDCMD_GLYPH | (offset >> 24));
    g.glyph.abOffsetLow[0] = static_cast<BYTE>(offset);
    g.glyph.abOffsetLow[1] = static_cast<BYTE>(offset >> 8);
    g.glyph.abOffsetLow[2] = static_cast<BYTE>(offset >> 16);
    g.glyph.wY = static_cast<WORD>(y);
    g.glyph.wX = static_cast<WORD>(x);
    ASSERT_TRUE(DLCMF_PutCmd(pdev, band, &g, 8, static_cast<LONG>(bits.size())));
}

// Fills a rectangle with an 8 x 8 monochrome pattern brush in a colour.
inline void PatternRect(HDC hdc, const uint8_t rows[8], COLORREF color, int x, int y, int w, int h)
{
    BYTE bits[16] = {};
    for (int i = 0; i < 8; i++)
        bits[2 * i] = rows[i];
    HBITMAP hbm = CreateBitmap(8, 8, 1, 1, bits);
    SetTextColor(hdc, color);
    SetBkColor(hdc, RGB(255, 255, 255));
    HBRUSH hbr = CreatePatternBrush(hbm);
    HGDIOBJ old = SelectObject(hdc, hbr);
    PatBlt(hdc, x, y, w, h, PATCOPY);
    SelectObject(hdc, old);
    DeleteObject(hbr);
    DeleteObject(hbm);
}

inline void SolidRect(HDC hdc, COLORREF color, int x, int y, int w, int h)
{
    HBRUSH hbr = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(hdc, hbr);
    PatBlt(hdc, x, y, w, h, PATCOPY);
    SelectObject(hdc, old);
    DeleteObject(hbr);
}

// ---- overlay files by hand ----------------------------------------------------------------

// A PageInfo that fits the default Letter page at 600 dpi.
inline PageInfo LetterPageInfo()
{
    PageInfo pi = TestPageInfo();
    pi.wPaperCode = DMPAPER_LETTER;
    pi.wXResolution = 60;
    pi.wYResolution = 60;
    pi.wPageColor = PAGECOLOR_COLOR;
    return pi;
}

// The parts of an overlay file, each changeable before it is put together.
struct OverlayParts {
    Bytes title = Bytes(OVERLAY_TITLE, &OVERLAY_TITLE[PAGEFILE_TITLE_SIZE]);
    JobInfo job = {};
    OverlayDirectory dir = {};
    PageInfo page = LetterPageInfo();
    std::vector<Bytes> segments;  // cmd, obj, bbt, fnt, gra

    explicit OverlayParts(const PageWriter &writer)
    {
        job.wSize = JOBINFO_VERSION;
        memcpy(reinterpret_cast<BYTE *>(&job) + 2, OVERLAY_JOBINFO_TEXT, sizeof(OVERLAY_JOBINFO_TEXT));
        std::vector<Bytes> files = writer.Files();
        segments = {files[PAGEFILE_CMD], files[PAGEFILE_OBJ], files[PAGEFILE_BBT], files[PAGEFILE_FNT],
                    files[PAGEFILE_GRA]};
        SetDirectory();
    }

    // The directory as the recorder computes it from the segment sizes.
    void SetDirectory()
    {
        dir.wSize = OVERLAY_DIRECTORY_VERSION;
        dir.dwPageInfo = OVERLAY_PAGEINFO_OFFSET;
        DWORD at = OVERLAY_CMD_OFFSET;
        DWORD *slots[6] = {&dir.dwCmd, &dir.dwObj, &dir.dwBbt, &dir.dwFnt, &dir.dwGra, &dir.dwEnd};
        for (int i = 0; i < 6; i++) {
            *slots[i] = at;
            if (i < 5)
                at += static_cast<DWORD>(segments[i].size());
        }
        memcpy(dir.achTag, "Nelk", 4);
    }

    Bytes File() const
    {
        Bytes out = title;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&job);
        out.insert(out.end(), p, p + sizeof(job));
        p = reinterpret_cast<const uint8_t *>(&dir);
        out.insert(out.end(), p, p + sizeof(dir));
        p = reinterpret_cast<const uint8_t *>(&page);
        out.insert(out.end(), p, p + sizeof(page));
        for (const Bytes &s : segments)
            out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};
