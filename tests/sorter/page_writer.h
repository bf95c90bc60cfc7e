// A small writer of band-store page files for the sorter tests: the five
// files of one page with their titles, the command file's band table, the
// bands' commands and band ends and the end mark, plus payloads appended to
// the side files. Files are made in the machine's temporary directory, as
// the band store makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bandfmt.h"
#include "pageinfo.h"

class PageWriter {
public:
    explicit PageWriter(int bands);

    // Appends a payload to a side file (PAGEFILE_OBJ, _BBT, _GRA, _FNT);
    // returns its absolute offset.
    uint32_t AddPayload(int file, const std::vector<uint8_t> &bytes);
    void AddCommand(int band, const BandCommand &cmd);
    void SetWeight(int band, uint32_t weight) { m_weights[band] = weight; }
    // Render mode of the band table (1: every band twice, weights 0).
    void SetRenderMode(int mode) { m_renderMode = mode; }

    // The whole command file as the band store writes it.
    std::vector<uint8_t> CommandFile() const;
    // Side file contents, title included.
    const std::vector<uint8_t> &SideFile(int file) const { return m_side[file]; }
    // Expected band table entries.
    BandTableEntry Entry(int band) const;

    // The five files' contents, in page-file order (PAGEFILE_CMD ...).
    std::vector<std::vector<uint8_t>> Files() const;
    // Writes the five files into new temporary files and puts their paths
    // into the PageInfo; WriteFiles writes the contents given instead.
    bool Write(PageInfo &pi) const { return WriteFiles(pi, Files()); }
    static bool WriteFiles(PageInfo &pi, const std::vector<std::vector<uint8_t>> &files);

    // Command helpers.
    static BandCommand Color(uint32_t color, uint8_t rop3 = 0xE2, uint8_t arg = 2);
    static BandCommand Rect(uint8_t y, uint8_t rowsMinus1, uint16_t x, uint16_t width);
    static BandCommand Graph(uint8_t code, uint8_t y, uint16_t length, uint32_t offset);
    static BandCommand Glyph(uint32_t fntOffset, uint16_t y, uint16_t x);

private:
    int m_bands;
    int m_renderMode = 0;
    std::vector<std::vector<BandCommand>> m_commands;
    std::vector<uint32_t> m_weights;
    std::vector<uint32_t> m_dataBytes;
    std::vector<uint8_t> m_side[PAGEFILE_COUNT];
};

// A PageInfo of a small page: 600 dpi, 600 rows (3 bands), colour, portrait.
PageInfo TestPageInfo();

// Host path of a Windows path of the current machine.
std::string HostPathOf(const std::string &winPath);
bool HostFileExists(const std::string &winPath);
bool WriteHostFile(const std::string &winPath, const std::vector<uint8_t> &bytes);
