#include "page_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "winemu.h"

namespace {

const char *TitleOf(int file)
{
    switch (file) {
    case PAGEFILE_CMD: return PAGEFILE_TITLE_CMD;
    case PAGEFILE_BBT: return PAGEFILE_TITLE_BBT;
    case PAGEFILE_GRA: return PAGEFILE_TITLE_GRA;
    case PAGEFILE_OBJ: return PAGEFILE_TITLE_OBJ;
    default: return PAGEFILE_TITLE_FNT;
    }
}

const char *PrefixOf(int file)
{
    switch (file) {
    case PAGEFILE_CMD: return PAGEFILE_PREFIX_CMD;
    case PAGEFILE_BBT: return PAGEFILE_PREFIX_BBT;
    case PAGEFILE_GRA: return PAGEFILE_PREFIX_GRA;
    case PAGEFILE_OBJ: return PAGEFILE_PREFIX_OBJ;
    default: return PAGEFILE_PREFIX_FNT;
    }
}

template <typename T> void Put(std::vector<uint8_t> &out, const T &value)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

} // namespace

PageWriter::PageWriter(int bands)
    : m_bands(bands), m_commands(bands), m_weights(bands, 0), m_dataBytes(bands, 0)
{
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        const char *title = TitleOf(i);
        m_side[i].assign(title, title + PAGEFILE_TITLE_SIZE);
    }
}

uint32_t PageWriter::AddPayload(int file, const std::vector<uint8_t> &bytes)
{
    uint32_t offset = static_cast<uint32_t>(m_side[file].size());
    m_side[file].insert(m_side[file].end(), bytes.begin(), bytes.end());
    return offset;
}

void PageWriter::AddCommand(int band, const BandCommand &cmd)
{
    m_commands[band].push_back(cmd);
    m_dataBytes[band] += BANDCMD_SIZE;
}

BandTableEntry PageWriter::Entry(int band) const
{
    BandTableEntry e;
    e.dwCommands = static_cast<DWORD>(m_commands[band].size());
    e.dwDataBytes = m_dataBytes[band];
    e.dwWeight = m_weights[band];
    return e;
}

std::vector<uint8_t> PageWriter::CommandFile() const
{
    std::vector<uint8_t> out(PAGEFILE_TITLE_CMD, &PAGEFILE_TITLE_CMD[PAGEFILE_TITLE_SIZE]);
    int twice = m_renderMode == 1 ? 2 : 1;
    BandTableHead head = {BANDTABLE_MARK, static_cast<BYTE>(m_bands * twice)};
    Put(out, head);
    for (int b = 0; b < m_bands; b++) {
        BandTableEntry e = Entry(b);
        if (m_renderMode != 0)
            e.dwWeight = 0;
        for (int t = 0; t < twice; t++)
            Put(out, e);
    }
    for (int b = 0; b < m_bands; b++) {
        for (const BandCommand &cmd : m_commands[b])
            Put(out, cmd);
        BandEndRecord end = {BANDCMD_BANDEND, static_cast<BYTE>(m_weights[b] > BAND_HEAVY_WEIGHT ? 1 : 0),
                             static_cast<WORD>(m_commands[b].size()), static_cast<WORD>(m_dataBytes[b]),
                             static_cast<WORD>(m_weights[b])};
        Put(out, end);
    }
    out.insert(out.end(), CMDFILE_END_MARK, &CMDFILE_END_MARK[CMDFILE_END_MARK_SIZE]);
    return out;
}

std::vector<std::vector<uint8_t>> PageWriter::Files() const
{
    std::vector<std::vector<uint8_t>> files(m_side, m_side + PAGEFILE_COUNT);
    files[PAGEFILE_CMD] = CommandFile();
    return files;
}

bool PageWriter::WriteFiles(PageInfo &pi, const std::vector<std::vector<uint8_t>> &files)
{
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        char szPath[PAGEFILE_PATH_SIZE];
        if (DLCMF_GetTempFileName(nullptr, PrefixOf(i), szPath) == nullptr)
            return false;
        memset(pi.aszPagePath[i], 0, PAGEFILE_PATH_SIZE);
        strcpy(pi.aszPagePath[i], szPath);
        if (!WriteHostFile(szPath, files[i]))
            return false;
    }
    return true;
}

BandCommand PageWriter::Color(uint32_t color, uint8_t rop3, uint8_t arg)
{
    BandCommand cmd = {};
    cmd.color.bCode = BANDCMD_COLOR;
    cmd.color.bRop3 = rop3;
    cmd.color.bArg = arg;
    cmd.color.dwColor = color;
    return cmd;
}

BandCommand PageWriter::Rect(uint8_t y, uint8_t rowsMinus1, uint16_t x, uint16_t width)
{
    BandCommand cmd = {};
    cmd.rect.bCode = BANDCMD_RECT;
    cmd.rect.bY = y;
    cmd.rect.bRowsMinus1 = rowsMinus1;
    cmd.rect.wX = x;
    cmd.rect.wWidth = width;
    return cmd;
}

BandCommand PageWriter::Graph(uint8_t code, uint8_t y, uint16_t length, uint32_t offset)
{
    BandCommand cmd = {};
    cmd.graph.bCode = code;
    cmd.graph.bY = y;
    cmd.graph.wLength = length;
    cmd.graph.dwOffset = offset;
    return cmd;
}

BandCommand PageWriter::Glyph(uint32_t fntOffset, uint16_t y, uint16_t x)
{
    BandCommand cmd = {};
    cmd.ab[0] = static_cast<BYTE>(BANDCMD_GLYPH | ((fntOffset >> 24) & 0x7F));
    cmd.ab[1] = static_cast<BYTE>(fntOffset);
    cmd.ab[2] = static_cast<BYTE>(fntOffset >> 8);
    cmd.ab[3] = static_cast<BYTE>(fntOffset >> 16);
    cmd.glyph.wY = y;
    cmd.glyph.wX = x;
    return cmd;
}

PageInfo TestPageInfo()
{
    PageInfo pi;
    memset(&pi, 0, sizeof(pi));
    pi.wSize = PAGEINFO_VERSION;
    pi.dwRecordType = PAGEINFO_RECORD_PAGE;
    pi.wPageColor = PAGECOLOR_COLOR;
    pi.wColorMode = 6;
    pi.wDitherClass = pi.wHalftoneType = 5;
    pi.wPaperCode = 1;
    pi.wPageWidth = 4800;
    pi.wPageHeight = 600;
    pi.wSource = 7;
    pi.wOrientation = 1;
    pi.wXResolution = 60;
    pi.wYResolution = 60;
    pi.wMediaType = 1;
    pi.wFace = 1;
    return pi;
}

std::string HostPathOf(const std::string &winPath)
{
    char szHost[4096];
    if (!EmuMapPathA(winPath.c_str(), szHost, sizeof(szHost)))
        return std::string();
    return szHost;
}

bool HostFileExists(const std::string &winPath)
{
    std::error_code ec;
    return std::filesystem::exists(HostPathOf(winPath), ec);
}

bool WriteHostFile(const std::string &winPath, const std::vector<uint8_t> &bytes)
{
    std::string host = HostPathOf(winPath);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
