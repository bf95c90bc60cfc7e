// An emulated machine whose driver directory holds chosen package files:
// the generated profiles, threshold files and settings file, and either the
// real colour library or the recording one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color.h"
#include "color_simd.h"
#include "halftone.h"
#include "test_machine.h"
#include "util.h"

class ColourMachine : public ::testing::Test {
protected:
    TestMachine machine;
    std::string driverDir; // Windows path of the driver directory

    void SetUp() override
    {
        char szDir[256];
        Util_GetDriverDirectory(szDir, sizeof(szDir));
        driverDir = szDir;
        ASSERT_FALSE(driverDir.empty());
        std::filesystem::create_directories(machine.HostPath(driverDir));
    }

    std::string HostFile(const std::string &name) const { return machine.HostPath(driverDir + "\\" + name); }

    // Copies a built file into the driver directory (under another name when given).
    void Install(const std::string &builtName, const std::string &asName = std::string())
    {
        std::filesystem::copy_file(TestMachine::BinDir() + "/" + builtName,
                                   HostFile(asName.empty() ? builtName : asName),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void InstallDataFiles()
    {
        for (const char *name : {"TQI11B01.cmm", "TQOCMY1.cmm", "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMYKP.cmm",
                                 "TQ11PCT.bin", "TQ12PC.bin", "TQSET01.INI"})
            Install(name);
    }

    void WriteFile(const std::string &name, const std::string &bytes)
    {
        std::ofstream(HostFile(name), std::ios::binary) << bytes;
    }

public:
    static PageInfo Page(WORD color = PAGECOLOR_COLOR, WORD method = COLOR_METHOD_FORMULA)
    {
        PageInfo page{};
        page.wSize = PAGEINFO_VERSION;
        page.dwRecordType = PAGEINFO_RECORD_PAGE;
        page.wPageColor = color;
        page.wColorMethod = method;
        page.wColorMode = 4;
        page.wBrightness = page.wContrast = page.wVividness = 50;
        page.wRedGain = page.wGreenGain = page.wBlueGain = page.wMonoBrightness = 50;
        page.wDitherClass = page.wHalftoneType = HALFTONE_COARSE;
        page.wXResolution = page.wYResolution = 60;
        page.wMediaType = 1;
        return page;
    }
};

// Every instruction-set level this processor runs, lowest first, each to be
// put in a state's cap so that its kernels are checked too.
inline std::vector<DWORD> SimdLevels()
{
    std::vector<DWORD> levels;
    for (DWORD level = SIMD_SCALAR; level <= Simd_Level(SIMD_BEST); level++)
        levels.push_back(level);
    return levels;
}

// The colour and halftone state of one job, released at the end.
struct ColourJob {
    ColorState *color = nullptr;
    HalftoneState ht{};
    explicit ColourJob(const std::string &dir, BOOL colorMatching = TRUE, WORD monoSwitch = 0)
        : color(Color_CreateState(dir.c_str(), monoSwitch, colorMatching))
    {
    }
    ~ColourJob()
    {
        Halftone_Free(&ht);
        Color_FreeState(&color);
    }
};
