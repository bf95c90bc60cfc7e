// Fixture of the drawing tests: an installed printer, a spooler job for the
// sorter, and a PDEV of our own with an open job and sheet, so that the
// drawing code can be called directly and its band commands and side-file
// payloads read back from the sheet's files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bandstore.h"
#include "coverage.h"
#include "doc.h"
#include "engemu.h"
#include "pdev.h"
#include "pdev_job.h"
#include "test_machine.h"
#include "winemu.h"
#include "winspool.h"

typedef std::vector<BYTE> Bytes;

// A command of a band, with the band it lies in.
struct Cmd {
    int band = 0;
    BandCommand c = {};
    BYTE code() const { return c.ab[0]; }
};

// A mix of two copy-pen ROP2s, as the engine hands it to the fill hooks.
const MIX kCopy = R2_COPYPEN | (R2_COPYPEN << 8);

inline POINTFIX FixOf(double x, double y) { return POINTFIX{(FIX)lround(x * 16), (FIX)lround(y * 16)}; }

class DrawingTest : public PdevJobTest {
protected:
    // Engine paths and clips of the test, deleted at its end.
    std::vector<PATHOBJ *> paths;
    std::vector<CLIPOBJ *> clips;

    void TearDown() override
    {
        for (PATHOBJ *p : paths)
            EngDeletePath(p);
        for (CLIPOBJ *c : clips)
            EngDeleteClip(c);
        PdevJobTest::TearDown();
    }

    // A path of figures of pixel points, closed when asked.
    PATHOBJ *PathOf(const std::vector<std::vector<RefPoint>> &figures, bool close)
    {
        PATHOBJ *ppo = EngCreatePath();
        paths.push_back(ppo);
        for (const auto &fig : figures) {
            if (fig.empty())
                continue;
            EXPECT_TRUE(PATHOBJ_bMoveTo(ppo, FixOf(fig[0].x, fig[0].y)));
            std::vector<POINTFIX> rest;
            for (size_t i = 1; i < fig.size(); i++)
                rest.push_back(FixOf(fig[i].x, fig[i].y));
            if (!rest.empty()) {
                EXPECT_TRUE(PATHOBJ_bPolyLineTo(ppo, rest.data(), (ULONG)rest.size()));
            }
            if (close) {
                EXPECT_TRUE(PATHOBJ_bCloseFigure(ppo));
            }
        }
        return ppo;
    }
    CLIPOBJ *Clip(BYTE complexity, std::vector<RECTL> rects, const RECTL *bounds = nullptr)
    {
        CLIPOBJ *pco = EngEmu_CreateClipObj(complexity, bounds, rects.data(), (ULONG)rects.size());
        clips.push_back(pco);
        return pco;
    }

    // The sheet as written (after the end-of-page flush); its files are read
    // and then dropped.
    struct Sheet {
        PageInfo info = {};
        LONG written = 0;
        Bytes cmd, obj, gra;
        std::vector<std::vector<BandCommand>> bands;
        // Every command but colour commands, or of one code, in band order.
        std::vector<Cmd> All(BYTE code = 0) const
        {
            std::vector<Cmd> out;
            for (size_t b = 0; b < bands.size(); b++)
                for (const BandCommand &c : bands[b])
                    if (code == 0 || c.ab[0] == code)
                        out.push_back(Cmd{(int)b, c});
            return out;
        }
        // The Graph-file payload of a command.
        Bytes Payload(const BandCommand &c, size_t cb) const
        {
            size_t off = c.graph.dwOffset;
            if (off < PAGEFILE_TITLE_SIZE || off + cb > gra.size())
                return Bytes();
            return Bytes(gra.begin() + off, gra.begin() + off + cb);
        }
        Bytes Payload(const BandCommand &c) const
        {
            size_t cb = c.ab[0] == BANDCMD_RAWSPANS ? (size_t)(c.rawSpans.bSpansMinus1 + 1) *
                                                          (c.rawSpans.bRowsMinus1 + 1) * 4
                                                    : c.graph.wLength;
            return Payload(c, cb);
        }
        // The brush record n of the obj file.
        Bytes Brush(DWORD n) const
        {
            size_t off = PAGEFILE_TITLE_SIZE + (size_t)(n - 1) * 136;
            if (n == 0 || off + 136 > obj.size())
                return Bytes();
            return Bytes(obj.begin() + off, obj.begin() + off + 136);
        }
        size_t BrushCount() const { return (obj.size() - PAGEFILE_TITLE_SIZE) / 136; }
    };

    Sheet Finish()
    {
        Page_FlushAndDump(pdev);
        pdev->pageOpen = 0;
        Sheet s;
        s.written = DLCMF_WriteCommandFile(pdev, &s.info);
        s.cmd = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_CMD]);
        s.obj = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_OBJ]);
        s.gra = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_GRA]);
        EXPECT_EQ(DLCMF_HandOver(pdev, &s.info, FALSE, s.written), s.written);
        // Band table, then each band's commands up to its band end.
        if (s.cmd.size() < PAGEFILE_TITLE_SIZE + 2)
            return s;
        size_t entries = s.cmd[PAGEFILE_TITLE_SIZE + 1];
        size_t pos = PAGEFILE_TITLE_SIZE + 2 + 12 * entries;
        while (pos + 8 <= s.cmd.size() && memcmp(&s.cmd[pos], "WSMF", 4) != 0) {
            std::vector<BandCommand> band;
            while (pos + 8 <= s.cmd.size() && s.cmd[pos] != BANDCMD_BANDEND) {
                BandCommand c;
                memcpy(c.ab, &s.cmd[pos], 8);
                band.push_back(c);
                pos += 8;
            }
            pos += 8;
            s.bands.push_back(band);
        }
        return s;
    }

    // A DrawState of a mix and background.
    static DrawState State(WORD mix = R2_COPYPEN, WORD bg = GX_BACKGROUND_OPAQUE)
    {
        DrawState st = {};
        st.wMix = mix;
        st.wBackgroundMode = bg;
        return st;
    }
    // Makes a solid colour (COLORREF order) and mix current.
    void Solid(DWORD dwColorRef, MIX mix = R2_COPYPEN | (R2_COPYPEN << 8))
    {
        BRUSHOBJ bo = {};
        bo.iSolidColor = ((dwColorRef & 0xFF) << 16) | (dwColorRef & 0xFF00) | ((dwColorRef >> 16) & 0xFF);
        ASSERT_TRUE(Brush_Select(pdev, &bo, mix, 0, 0));
    }
    // One row of spans through ScanLine.
    void Row(SHORT y, std::vector<GXSpan> spans, const RECTL *clip = nullptr, WORD vertical = 0)
    {
        std::vector<GXSpan> entries;
        entries.push_back(GXSpan{0, y});
        entries.insert(entries.end(), spans.begin(), spans.end());
        ScanlineArgs a = {pdev, vertical, (WORD)entries.size(), entries.data(), clip};
        EXPECT_EQ(ScanLine(&a), 1);
    }
};

inline Bytes CmdBytes(const BandCommand &c) { return Bytes(c.ab, c.ab + 8); }
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes Le16(int v) { return Bytes{(BYTE)v, (BYTE)(v >> 8)}; }
