// Fixture of the blit tests: an installed printer, a spooler job for the
// sorter, a PDEV of our own with an open job and sheet whose device surface
// the blit hooks are called on, engine bitmaps of every format in both row
// orders, and the image pieces of a finished sheet read back from its
// command and bbt files (and drawn, device pixel by device pixel, the way
// the back ends place the stored pixels).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bandstore.h"
#include "doc.h"
#include "engemu.h"
#include "image.h"
#include "pdev.h"
#include "pdev_job.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"
#include "winspool.h"

typedef std::vector<BYTE> Bytes;

// A device colour 0x00RRGGBB; kNone where no image covers a pixel.
const ULONG kNone = 0xFFFFFFFF;

// One image piece of a sheet: its image command, the colour command in
// force, and the record it refers to.
struct Piece {
    int band = 0;
    BYTE type = 0;
    WORD cmdX = 0;
    BYTE rop = 0;
    DWORD brush = 0;
    DWORD offset = 0;
    BitBltRecord h = {};
    Bytes rows;
    int PageY(int bandHeight) const { return band * bandHeight + h.wY; }
    // Bytes of a stored row.
    size_t RowBytes() const
    {
        switch (type) {
        case BITBLT_TYPE_MONO: return ((size_t)h.wWidth + 15) / 16 * 2;
        case BITBLT_TYPE_RGB: return (size_t)h.wColumns * 3;
        default: return ((size_t)h.wColumns + 7) / 8;
        }
    }
    size_t StoredRows() const { return type == BITBLT_TYPE_MONO ? h.wHeight : h.wRows; }
    // The device colour a stored pixel shows.
    ULONG Stored(size_t col, size_t row) const
    {
        const BYTE *r = rows.data() + row * RowBytes();
        switch (type) {
        case BITBLT_TYPE_MONO: {
            DWORD c = (r[col >> 3] & (0x80 >> (col & 7))) ? h.dwColor1 : h.dwColor0;
            return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); // red in the low byte
        }
        case BITBLT_TYPE_RGB: return ((ULONG)r[3 * col + 2] << 16) | (r[3 * col + 1] << 8) | r[3 * col];
        default: return ((r[col >> 3] & (0x80 >> (col & 7))) ? h.dwColor1 : h.dwColor0) & 0xFFFFFF;
        }
    }
};

// Stored index of a walked position, kept inside the stored range as the
// back ends keep it.
inline size_t WalkIndex(double pos, size_t count)
{
    if (!(pos < (double)count))
        return count - 1;
    return pos < 1.0 ? 0 : (size_t)pos;
}

// Device pixels of a window of the sheet, as drawn by image pieces.
struct Canvas {
    RECTL win = {};
    std::vector<ULONG> px;
    size_t covered = 0;   // pixels drawn
    size_t stray = 0;     // pixels drawn outside the window
    Canvas(const RECTL &w) : win(w), px((size_t)(w.right - w.left) * (w.bottom - w.top), kNone) {}
    ULONG At(LONG x, LONG y) const
    {
        if (x < win.left || y < win.top || x >= win.right || y >= win.bottom)
            return kNone;
        return px[(size_t)(y - win.top) * (win.right - win.left) + (x - win.left)];
    }
    void Set(LONG x, LONG y, ULONG c)
    {
        if (x < win.left || y < win.top || x >= win.right || y >= win.bottom) {
            stray++;
            return;
        }
        ULONG &p = px[(size_t)(y - win.top) * (win.right - win.left) + (x - win.left)];
        covered += p == kNone;
        p = c;
    }
    void Draw(const Piece &p, int bandHeight)
    {
        LONG y0 = p.PageY(bandHeight);
        if (p.type == BITBLT_TYPE_MONO) {
            for (size_t j = 0; j < p.h.wHeight; j++)
                for (size_t i = 0; i < p.h.wWidth; i++)
                    Set(p.h.wX + (LONG)i, y0 + (LONG)j, p.Stored(i, j));
            return;
        }
        double yy = p.h.fYStart;
        for (size_t j = 0; j < p.h.wHeight; j++, yy += p.h.fYStep) {
            double xx = p.h.fXStart;
            for (size_t i = 0; i < p.h.wWidth; i++, xx += p.h.fXStep)
                Set(p.h.wX + (LONG)i, y0 + (LONG)j,
                    p.Stored(WalkIndex(xx, p.h.wColumns), WalkIndex(yy, p.h.wRows)));
        }
    }
};

class BlitTest : public PdevJobTest {
protected:
    std::vector<HSURF> bitmaps;
    std::vector<std::vector<BYTE>> userRows;
    std::vector<XLATEOBJ *> xlates;
    std::vector<CLIPOBJ *> clips;

    void SetUp() override
    {
        PdevJobTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Geometry();
        EngEmu_ClearFallbacks();
    }

    void TearDown() override
    {
        EmuClearFaults();
        for (CLIPOBJ *pco : clips)
            EngDeleteClip(pco);
        for (XLATEOBJ *pxlo : xlates)
            EngEmu_DeleteXlateObj(pxlo);
        for (HSURF h : bitmaps)
            EngDeleteSurface(h);
        PdevJobTest::TearDown();
    }

    // Geometry from the PDEV's DEVMODE; the device surface is the printable
    // area of a cell.
    void Geometry()
    {
        Page_SetupFromDevmode(pdev, &pdev->devmode);
        surf.sizlBitmap.cx = pdev->cellPaper.cxPrintable;
        surf.sizlBitmap.cy = pdev->cellPaper.cyPrintable;
    }
    void Landscape()
    {
        Pub()->dmOrientation = DMORIENT_LANDSCAPE;
        Geometry();
    }
    int BandHeight() const { return pdev->bandHeight > 0 ? pdev->bandHeight : 256; }

    // Opens the job and the first page (after dropping a job still open).
    void Begin()
    {
        if (pdev->bandStore != nullptr)
            Page_AbandonJob(pdev);
        PdevJobTest::Begin();
    }

    struct Sheet {
        PageInfo info = {};
        std::vector<std::vector<BandCommand>> bands;
        Bytes bbt;
        std::vector<Piece> pieces;
        size_t Count(BYTE code) const
        {
            size_t n = 0;
            for (const auto &b : bands)
                for (const BandCommand &c : b)
                    n += c.ab[0] == code;
            return n;
        }
        // The window drawn by every piece.
        Canvas Draw(const RECTL &win, int bandHeight) const
        {
            Canvas c(win);
            for (const Piece &p : pieces)
                c.Draw(p, bandHeight);
            return c;
        }
    };

    // Ends the sheet: reads its files back and hands it to the sorter (send)
    // or drops it.
    Sheet Finish(bool send = false)
    {
        Page_FlushAndDump(pdev);
        pdev->pageOpen = 0;
        Sheet s;
        LONG written = DLCMF_WriteCommandFile(pdev, &s.info);
        Bytes cmd = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_CMD]);
        s.bbt = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_BBT]);
        EXPECT_EQ(DLCMF_HandOver(pdev, &s.info, send, written), written);
        if (cmd.size() < PAGEFILE_TITLE_SIZE + 2)
            return s;
        size_t entries = cmd[PAGEFILE_TITLE_SIZE + 1];
        size_t pos = PAGEFILE_TITLE_SIZE + 2 + 12 * entries;
        while (pos + 8 <= cmd.size() && memcmp(&cmd[pos], "WSMF", 4) != 0) {
            std::vector<BandCommand> band;
            while (pos + 8 <= cmd.size() && cmd[pos] != BANDCMD_BANDEND) {
                BandCommand c;
                memcpy(c.ab, &cmd[pos], 8);
                band.push_back(c);
                pos += 8;
            }
            pos += 8;
            s.bands.push_back(band);
        }
        for (size_t b = 0; b < s.bands.size(); b++) {
            BYTE rop = 0;
            DWORD brush = 0;
            for (const BandCommand &c : s.bands[b]) {
                if (c.ab[0] == BANDCMD_COLOR) {
                    rop = c.color.bRop3;
                    brush = c.color.dwColor;
                }
                if (c.ab[0] != BANDCMD_IMAGE)
                    continue;
                Piece p;
                p.band = (int)b;
                p.type = c.image.bImageType;
                p.cmdX = c.image.wX;
                p.rop = rop;
                p.brush = brush;
                p.offset = c.image.dwOffset;
                if (p.offset + sizeof(BitBltRecord) > s.bbt.size()) {
                    ADD_FAILURE() << "image record beyond the bbt file";
                    continue;
                }
                memcpy(&p.h, &s.bbt[p.offset], sizeof(p.h));
                size_t cb = p.RowBytes() * p.StoredRows();
                size_t at = p.offset + sizeof(BitBltRecord);
                if (at + cb > s.bbt.size()) {
                    ADD_FAILURE() << "image rows beyond the bbt file";
                    continue;
                }
                p.rows.assign(s.bbt.begin() + at, s.bbt.begin() + at + cb);
                s.pieces.push_back(p);
            }
        }
        return s;
    }

    // Closes the job after sent sheets and returns the pages of the stream.
    std::vector<veza::Page> EndJob()
    {
        EXPECT_EQ(DLCMF_CloseJob(pdev, TRUE), 1);
        pdev->jobFlags &= ~JOBFLAG_INDOC;
        EndDocPrinter(hPrinter);
        docOpen = false;
        veza::Stream s;
        veza::Error e;
        if (!veza::ParseStream(machine.ReadPortOutput(), s, e)) {
            ADD_FAILURE() << "stream malformed at " << e.offset << ": expected " << e.expected;
            return {};
        }
        return s.jobs.empty() ? std::vector<veza::Page>() : s.jobs[0].pages;
    }

    // ---- engine objects ----------------------------------------------------------------------

    // An engine bitmap; user rows of exactly stride x cy bytes when exact
    // (so that a read past its last row is seen), filled by fill(x, y)
    // with raw pixel values.
    template <typename F>
    SURFOBJ *Bitmap(ULONG iFormat, LONG cx, LONG cy, bool topDown, F fill, bool exact = false)
    {
        static const ULONG bpp[] = {0, 1, 4, 8, 16, 24, 32};
        LONG stride = (LONG)(((size_t)cx * bpp[iFormat] + 31) / 32 * 4);
        PVOID pv = nullptr;
        if (exact) {
            userRows.emplace_back((size_t)stride * cy);
            pv = userRows.back().data();
        }
        HBITMAP hbm = EngCreateBitmap(SIZEL{cx, cy}, stride, iFormat, topDown ? BMF_TOPDOWN : 0, pv);
        EXPECT_NE(hbm, nullptr);
        if (hbm == nullptr)
            return nullptr;
        bitmaps.push_back(reinterpret_cast<HSURF>(hbm));
        SURFOBJ *pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
        EngUnlockSurface(pso);
        for (LONG y = 0; y < cy; y++)
            for (LONG x = 0; x < cx; x++)
                PutPixel(pso, x, y, fill(x, y));
        return pso;
    }
    static void PutPixel(SURFOBJ *pso, LONG x, LONG y, ULONG v)
    {
        BYTE *row = static_cast<BYTE *>(pso->pvScan0) + (ptrdiff_t)y * pso->lDelta;
        switch (pso->iBitmapFormat) {
        case BMF_1BPP:
            row[x >> 3] = (BYTE)((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7))));
            break;
        case BMF_4BPP:
            row[x >> 1] = (x & 1) ? (BYTE)((row[x >> 1] & 0xF0) | (v & 15)) : (BYTE)((row[x >> 1] & 0x0F) | (v << 4));
            break;
        case BMF_8BPP: row[x] = (BYTE)v; break;
        case BMF_16BPP:
            row[2 * x] = (BYTE)v;
            row[2 * x + 1] = (BYTE)(v >> 8);
            break;
        case BMF_24BPP:
            for (int k = 0; k < 3; k++)
                row[3 * x + k] = (BYTE)(v >> (8 * k));
            break;
        default:
            for (int k = 0; k < 4; k++)
                row[4 * x + k] = (BYTE)(v >> (8 * k));
            break;
        }
    }
    XLATEOBJ *Xlate(ULONG kind, const std::vector<ULONG> &table = {})
    {
        XLATEOBJ *p = EngEmu_CreateXlateObj(kind, table.empty() ? nullptr : table.data(), (ULONG)table.size());
        EXPECT_NE(p, nullptr);
        xlates.push_back(p);
        return p;
    }
    CLIPOBJ *Clip(BYTE complexity, const std::vector<RECTL> &rects, const RECTL *bounds = nullptr)
    {
        CLIPOBJ *p = EngEmu_CreateClipObj(complexity, bounds, rects.data(), (ULONG)rects.size());
        EXPECT_NE(p, nullptr);
        clips.push_back(p);
        return p;
    }

    // ---- calls --------------------------------------------------------------------------------------
    BOOL CopyBits(SURFOBJ *src, XLATEOBJ *xlo, RECTL trg, POINTL from, CLIPOBJ *pco = nullptr)
    {
        return DrvCopyBits(&surf, src, pco, xlo, &trg, &from);
    }
    BOOL Blt(SURFOBJ *src, XLATEOBJ *xlo, RECTL trg, POINTL from, ROP4 rop4, CLIPOBJ *pco = nullptr,
             BRUSHOBJ *pbo = nullptr, SURFOBJ *mask = nullptr)
    {
        POINTL org = {0, 0}, ptlMask = {0, 0};
        return DrvBitBlt(&surf, src, mask, pco, xlo, &trg, src ? &from : nullptr, mask ? &ptlMask : nullptr, pbo,
                         &org, rop4);
    }
    BOOL Stretch(SURFOBJ *src, XLATEOBJ *xlo, RECTL dst, RECTL from, CLIPOBJ *pco = nullptr)
    {
        COLORADJUSTMENT ca = {};
        POINTL org = {0, 0};
        return DrvStretchBlt(&surf, src, nullptr, pco, xlo, &ca, &org, &dst, &from, nullptr, HALFTONE);
    }

    // Engine fall-backs since the last clear.
    static std::vector<EngEmuFallback> Fallbacks()
    {
        std::vector<EngEmuFallback> v(EngEmu_GetFallbackCount());
        for (ULONG i = 0; i < v.size(); i++)
            EngEmu_GetFallback(i, &v[i]);
        return v;
    }
};

// A device colour for each of a few small indexes: every pixel of a test
// image names its own source position.
inline ULONG Rgb(int r, int g, int b) { return ((ULONG)r << 16) | ((ULONG)g << 8) | (ULONG)b; }
