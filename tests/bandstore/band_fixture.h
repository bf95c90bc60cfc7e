// Fixture of the band-store tests: a machine with the printer installed, a
// spooler job for the sorter to write into, and a PDEV set up as
// DrvEnablePDEV sets it up. Sheets are written with DLCMF_WriteCommandFile
// so that their files can be read before they are handed over or dropped.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bandstore.h"
#include "doc.h"
#include "pdev.h"
#include "pdev_job.h"
#include "test_machine.h"
#include "winemu.h"
#include "winspool.h"

#define DRIVER_INI "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI"

inline std::vector<BYTE> BytesOf(const void *p, size_t cb)
{
    const BYTE *b = static_cast<const BYTE *>(p);
    return std::vector<BYTE>(b, b + cb);
}

// Band commands.
inline BandCommand ColorCmd(DWORD dwColor, BYTE bRop = 0xE2, BYTE bArg = COLORARG_OPAQUE)
{
    BandCommand c = {};
    c.color.bCode = BANDCMD_COLOR;
    c.color.bRop3 = bRop;
    c.color.bArg = bArg;
    c.color.dwColor = dwColor;
    return c;
}
inline BandCommand RectCmd(BYTE bY, BYTE bRowsMinus1, WORD wX, WORD wWidth)
{
    BandCommand c = {};
    c.rect.bCode = BANDCMD_RECT;
    c.rect.bY = bY;
    c.rect.bRowsMinus1 = bRowsMinus1;
    c.rect.wX = wX;
    c.rect.wWidth = wWidth;
    return c;
}
inline std::vector<BYTE> CmdBytes(const BandCommand &c) { return BytesOf(c.ab, BANDCMD_SIZE); }

class BandStoreTest : public PdevJobTest {
protected:
    void SetDpi(int dpi)
    {
        Pub()->dmPrintQuality = (SHORT)dpi;
        Pub()->dmYResolution = (SHORT)dpi;
        Geometry();
    }

    void SetIni(const std::string &text)
    {
        std::string host = machine.HostPath(DRIVER_INI);
        FILE *f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    void Open() { ASSERT_EQ(DLCMF_OpenJob(pdev), DLCMF_OK); }
    void Start() { ASSERT_EQ(DLCMF_StartPage(pdev), DLCMF_OK); }

    // Writes the sheet; the files stay for reading until Drop or Send.
    struct Sheet {
        PageInfo info;
        LONG written;
        std::vector<BYTE> cmd, obj, bbt, gra, fnt;
    };
    Sheet Finish()
    {
        Sheet s;
        s.written = DLCMF_WriteCommandFile(pdev, &s.info);
        s.cmd = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_CMD]);
        s.obj = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_OBJ]);
        s.bbt = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_BBT]);
        s.gra = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_GRA]);
        s.fnt = machine.ReadMachineFile(s.info.aszPagePath[PAGEFILE_FNT]);
        return s;
    }
    // Drops a finished sheet (its files are deleted).
    void Drop(const Sheet &s) { EXPECT_EQ(DLCMF_HandOver(pdev, &s.info, FALSE, s.written), s.written); }

    // Start of band i's records in a command file with n table entries.
    static size_t BandsStart(size_t entries) { return PAGEFILE_TITLE_SIZE + 2 + 12 * entries; }
};
