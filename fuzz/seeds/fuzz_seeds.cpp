// fuzz_seeds KIND DIR: writes the starting inputs of a fuzz target's corpus
// into DIR, for the targets whose inputs are files of a structure that
// random bytes seldom reach:
//   pagefile   pages as the band store writes them: flat colours, spans,
//              pixel chains, column runs, a pattern brush, a glyph and images
//              of every type, on one band and two, at 600 and 1200 dpi, in
//              colour, three inks and monochrome, and a host page of two bits
//   overlay    overlay files of such pages, as a recording job writes them
//   stream     printer streams the sorter made of such pages, in every render
//              mode, with and without the printer features of the settings
//   cms        an RGB input and small CMYK output profiles, with pixels
//   threshold  settings of small matrices for each halftone type, resolution
//              and media, with the threshold bytes they read
// The corpora kept in the repository grew from these by fuzzing and were
// cut down with -merge=1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lcms2.h>

#include "fuzz_machine.h"
#include "fuzz_pagefile.h"
#include "page_writer.h"
#include "sorter.h"
#include "winemu.h"
#include "winspool.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes &v, unsigned x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

void Put32(Bytes &v, unsigned x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// An image record of a type: a small picture of w x h device pixels from
// columns x rows stored pixels.
Bytes Image(uint8_t bType, uint16_t w, uint16_t h, uint16_t columns, uint16_t rows)
{
    BitBltRecord r{};
    r.wX = 200;
    r.wWidth = w;
    r.wHeight = h;
    r.wColumns = columns;
    r.wRows = rows;
    r.dwColor0 = 0x00FFFFFF;
    r.dwColor1 = 0x00203040;
    r.fXStep = (float)columns / w;
    r.fYStep = (float)rows / h;
    Bytes out((const uint8_t *)&r, (const uint8_t *)&r + sizeof(r));
    size_t rowBytes = bType == BITBLT_TYPE_MONO ? (size_t)((w + 15) / 16) * 2
                      : bType == BITBLT_TYPE_GREY ? columns
                      : bType == BITBLT_TYPE_RGB  ? (size_t)columns * 3
                                                  : (size_t)(columns + 7) / 8;
    size_t count = bType == BITBLT_TYPE_MONO ? h : rows;
    for (size_t y = 0; y < count; y++)
        for (size_t x = 0; x < rowBytes; x++)
            out.push_back((uint8_t)(x * 37 + y * 11));
    return out;
}

// A page of every kind of command in band 0 (and a rectangle in band 1).
PageWriter Mixed(int bands, int renderMode)
{
    PageWriter w(bands);
    w.SetRenderMode(renderMode);
    w.AddCommand(0, PageWriter::Color(0x00C08040));
    w.AddCommand(0, PageWriter::Rect(10, 20, 100, 300));

    Bytes spans;
    for (int r = 0; r < 8; r++)
        Put16(spans, 300 + r), Put16(spans, 400 - r);
    BandCommand raw = {};
    raw.rawSpans.bCode = BANDCMD_RAWSPANS;
    raw.rawSpans.bY = 30;
    raw.rawSpans.bRowsMinus1 = 7;
    raw.rawSpans.dwOffset = w.AddPayload(PAGEFILE_GRA, spans);
    w.AddCommand(0, raw);

    Bytes delta;
    Put16(delta, 500), Put16(delta, 520);
    delta.push_back(0xF1);
    delta.push_back(0x8E);
    delta.push_back(12);
    w.AddCommand(0, PageWriter::Graph(BANDCMD_DELTASPANS, 40, (uint16_t)delta.size(),
                                      w.AddPayload(PAGEFILE_GRA, delta)));

    Bytes chain = {0x00, 0x00};
    for (int i = 0; i < 40; i++)
        chain.push_back((uint8_t)(i % 3 + 1));
    w.AddCommand(0, PageWriter::Graph(BANDCMD_CHAIN, 50, (uint16_t)chain.size(), w.AddPayload(PAGEFILE_GRA, chain)));

    Bytes runs;
    for (unsigned v : {700u, 10u, 60u, 701u, 12u, 58u})
        Put16(runs, v);
    BandCommand columns = {};
    columns.columnRuns.bCode = BANDCMD_COLUMNRUNS;
    columns.ab[2] = (uint8_t)runs.size();
    columns.columnRuns.dwOffset = w.AddPayload(PAGEFILE_GRA, runs);
    w.AddCommand(0, columns);

    Bytes brush;
    Put32(brush, 0x00204080);
    Put32(brush, 0x00F0F0F0);
    for (int i = 0; i < 128; i++)
        brush.push_back((uint8_t)(i % 8 < 4 ? 0xCC : 0x33));
    w.AddPayload(PAGEFILE_OBJ, brush);
    w.AddCommand(0, PageWriter::Color(BRUSHREF_PATTERN << 24 | 1));
    w.AddCommand(0, PageWriter::Rect(60, 9, 900, 200));
    w.AddCommand(0, PageWriter::Color(BRUSHREF_HATCH << 24 | 1, 0xE2, 1));
    w.AddCommand(0, PageWriter::Rect(72, 9, 900, 200));

    Bytes glyph = {1, 'A', 0, 0, 0, 0, 0, 0};
    Put16(glyph, 12), Put16(glyph, 12), Put16(glyph, 10);
    glyph.insert(glyph.end(), {20, 0, 0});
    for (int i = 0; i < 20; i++)
        glyph.push_back((uint8_t)(i % 2 ? 0xF0 : 0x0F));
    uint32_t glyphAt = w.AddPayload(PAGEFILE_FNT, glyph);
    w.AddCommand(0, PageWriter::Color(0, 0xE2, 1));
    w.AddCommand(0, PageWriter::Glyph(glyphAt, 90, 1200));

    const struct {
        uint8_t bType;
        uint16_t w, h, columns, rows;
    } images[] = {{BITBLT_TYPE_MONO, 40, 12, 40, 12},
                  {BITBLT_TYPE_GREY, 60, 20, 30, 10},
                  {BITBLT_TYPE_RGB, 50, 16, 25, 8},
                  {BITBLT_TYPE_MONODIB, 64, 8, 32, 8}};
    for (const auto &im : images) {
        w.AddCommand(0, PageWriter::Color(0, 0xCC));
        BandCommand cmd = {};
        cmd.image.bCode = BANDCMD_IMAGE;
        cmd.image.bImageType = im.bType;
        cmd.image.wX = 200;
        cmd.image.dwOffset = w.AddPayload(PAGEFILE_BBT, Image(im.bType, im.w, im.h, im.columns, im.rows));
        w.AddCommand(0, cmd);
    }
    if (bands > 1) {
        w.AddCommand(1, PageWriter::Color(0x000000FF));
        w.AddCommand(1, PageWriter::Rect(0, 40, 50, 500));
    }
    return w;
}

bool Save(const std::string &dir, const std::string &name, const Bytes &bytes)
{
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool bOk = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && bOk;
}

Bytes ReadBuildFile(const char *pszName)
{
    std::ifstream in(std::string(TAVREN_BIN_DIR) + "/" + pszName, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Append(Bytes &to, const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    to.insert(to.end(), b, b + n);
}

// Leading bytes, then parts each ended by the separator.
Bytes Join(Bytes head, std::initializer_list<Bytes> parts)
{
    Bytes joined = fuzzmachine::JoinParts(std::vector<Bytes>(parts));
    head.insert(head.end(), joined.begin(), joined.end());
    return head;
}

// The kinds of page of the page-file and stream seeds.
const struct PageKind {
    const char *name;
    uint8_t bFlags;
    int bands, renderMode;
} kPages[] = {
    {"mixed", 0, 1, 0},
    {"mixed-two-bands", PAGEFUZZ_TWOBANDS, 2, 0},
    {"mixed-1200", PAGEFUZZ_1200DPI, 1, 0},
    {"mixed-mono", PAGEFUZZ_MONO, 1, 0},
    {"mixed-cmy", PAGEFUZZ_CMY, 1, 0},
    {"mixed-host-two-bit", PAGEFUZZ_HOST | PAGEFUZZ_TWOBIT, 1, 1},
};

bool PageFileSeeds(const std::string &dir)
{
    bool bOk = Save(dir, "blank", PageFuzz_Join(0, PageWriter(1).Files()));
    for (const PageKind &p : kPages)
        bOk = Save(dir, p.name, PageFuzz_Join(p.bFlags, Mixed(p.bands, p.renderMode).Files())) && bOk;
    return bOk;
}

// An overlay file as a recording job writes it: title, the job's JobInfo
// marked as an overlay, the directory, the sheet's PageInfo and its five
// page files whole (cmd, obj, bbt, fnt, gra).
Bytes OverlayFile(const PageInfo &pi, const PageWriter &w)
{
    Bytes out(OVERLAY_TITLE, OVERLAY_TITLE + PAGEFILE_TITLE_SIZE);
    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = 1;
    memcpy(reinterpret_cast<BYTE *>(&job) + 2, OVERLAY_JOBINFO_TEXT, sizeof(OVERLAY_JOBINFO_TEXT));
    Append(out, &job, sizeof(job));
    std::vector<Bytes> files = w.Files();
    const int order[PAGEFILE_COUNT] = {PAGEFILE_CMD, PAGEFILE_OBJ, PAGEFILE_BBT, PAGEFILE_FNT, PAGEFILE_GRA};
    OverlayDirectory d;
    d.wSize = OVERLAY_DIRECTORY_VERSION;
    d.dwPageInfo = OVERLAY_PAGEINFO_OFFSET;
    DWORD adwAt[PAGEFILE_COUNT + 1] = {OVERLAY_CMD_OFFSET};
    for (int i = 0; i < PAGEFILE_COUNT; i++)
        adwAt[i + 1] = adwAt[i] + (DWORD)files[order[i]].size();
    d.dwCmd = adwAt[0];
    d.dwObj = adwAt[1];
    d.dwBbt = adwAt[2];
    d.dwFnt = adwAt[3];
    d.dwGra = adwAt[4];
    d.dwEnd = adwAt[5];
    memcpy(d.achTag, "Nelk", 4);
    Append(out, &d, sizeof(d));
    Append(out, &pi, sizeof(pi));
    for (int i : order)
        out.insert(out.end(), files[i].begin(), files[i].end());
    return out;
}

bool OverlaySeeds(const std::string &dir)
{
    // The page the target prints over it: Letter, 600 dpi, one band.
    PageInfo pi = TestPageInfo();
    pi.wPageHeight = 100;
    bool bOk = Save(dir, "blank", OverlayFile(pi, PageWriter(1)));
    bOk = Save(dir, "mixed", OverlayFile(pi, Mixed(1, 0))) && bOk;
    PageInfo host = pi;
    host.wRenderMode = RENDERMODE_HOST2BIT;
    bOk = Save(dir, "mixed-host-two-bit", OverlayFile(host, Mixed(1, 1))) && bOk;
    PageInfo tall = pi;
    tall.wPageHeight = 300;
    bOk = Save(dir, "mixed-two-bands", OverlayFile(tall, Mixed(2, 0))) && bOk;
    PageInfo a4 = pi;
    a4.wPaperCode = 9;
    bOk = Save(dir, "other-paper", OverlayFile(a4, Mixed(1, 0))) && bOk;
    return bOk;
}

// The stream of one job of one page through a printer whose port writes
// into a file.
Bytes PrintStream(const PageKind &p, WORD wCopies)
{
    std::string printer = fuzzmachine::kPrinter, docName = "seed";
    HANDLE hPrinter = nullptr;
    DOC_INFO_1A doc = {};
    doc.pDocName = docName.data();
    if (!OpenPrinterA(printer.data(), &hPrinter, nullptr) ||
        StartDocPrinterA(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)) == 0)
        return Bytes();
    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = wCopies;
    job.wColorMethod = 1;
    job.dwPrinterHandle = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hPrinter));
    SorterContext *ctx = Sorter_ApiOpenJob(&job);
    if (ctx != nullptr) {
        PageWriter w = Mixed(p.bands, p.renderMode);
        PageInfo pi = PageFuzz_PageInfo(p.bFlags, p.renderMode == 1 ? RENDERMODE_HOST2BIT : RENDERMODE_PRINTER);
        if (w.Write(pi))
            Sorter_ApiOutputPage(ctx, &pi);
        Sorter_ApiCloseJob(ctx);
    }
    EndDocPrinter(hPrinter);
    ClosePrinter(hPrinter);
    char szPort[4096];
    if (!EmuGetPortFile(fuzzmachine::kPort, szPort, sizeof(szPort)))
        return Bytes();
    std::ifstream in(szPort, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool StreamSeeds(const std::string &dir)
{
    fuzzmachine::SetUp("seeds");
    fuzzmachine::AddPrinter();
    // The port writes into a file, to read the streams back.
    if (!EmuAddFilePort(fuzzmachine::kPort, "C:\\OUTPUT\\FUZZ.PRN", nullptr))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(fuzzmachine::HostPath("C:\\OUTPUT"), ec);
    fuzzmachine::InstallBuildFile("TQ11PCT.bin");
    fuzzmachine::InstallBuildFile("TQ12PC.bin");
    const std::string ini = std::string(fuzzmachine::kDriverDir) + "TQSET01.INI";
    bool bOk = true;
    for (int features = 0; features < 2; features++) {
        // Every printer feature of the settings on: band weights, blocks,
        // page ends, duplex, face and mirror records.
        const char kFeatures[] = "[NEWFUNCTION]\r\nBANDWEIGHT=1\r\nSYNCRONIZE=1\r\nPAGEEND=1\r\nDUPLEX=1\r\n"
                                 "FACE=1\r\nMIRROR=1\r\n";
        fuzzmachine::WriteFile(ini.c_str(), kFeatures, features ? sizeof(kFeatures) - 1 : 0);
        for (const PageKind &p : kPages) {
            Bytes stream = PrintStream(p, features ? 2 : 1);
            bOk = !stream.empty() && Save(dir, std::string(p.name) + (features ? "-features" : ""), stream) && bOk;
        }
    }
    return bOk;
}

// A small CMYK output profile made by Little CMS: Lab to CMYK and back
// through tables of a few grid points.
Bytes CmykProfile(double dVersion)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, dVersion);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsPipeline *b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage *toCmyk = cmsStageAllocCLut16bit(nullptr, 3, 3, 4, nullptr);
    cmsStageSampleCLut16bit(
        toCmyk,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *) -> cmsInt32Number {
            out[0] = (cmsUInt16Number)(0xFFFF - in[0]);
            out[1] = in[1];
            out[2] = in[2];
            out[3] = (cmsUInt16Number)((0xFFFF - in[0]) / 2);
            return TRUE;
        },
        nullptr, 0);
    // Curves on both sides of the tables, as both tag types can hold them.
    cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(b2a, cmsAT_END, toCmyk);
    cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipeline *a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *toLab = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        toLab,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *) -> cmsInt32Number {
            out[0] = (cmsUInt16Number)(0xFFFF - (in[0] / 2 + in[3] / 2));
            out[1] = 0x8000;
            out[2] = 0x8000;
            return TRUE;
        },
        nullptr, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(a2b, cmsAT_END, toLab);
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsMLU *desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "seed CMYK");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsPipelineFree(b2a);
    cmsPipelineFree(a2b);
    cmsUInt32Number cb = 0;
    Bytes out;
    if (cmsSaveProfileToMem(h, nullptr, &cb) && cb != 0) {
        out.resize(cb);
        if (!cmsSaveProfileToMem(h, out.data(), &cb))
            out.clear();
    }
    cmsCloseProfile(h);
    return out;
}

bool CmsSeeds(const std::string &dir)
{
    Bytes rgb = ReadBuildFile("tqsrgb.icm");
    Bytes v2 = CmykProfile(2.1), v4 = CmykProfile(4.3);
    Bytes pixels;
    for (int i = 0; i < 96; i++)
        pixels.push_back((uint8_t)(i * 53 + (i / 3) * 17));
    if (rgb.empty() || v2.empty() || v4.empty()) {
        fprintf(stderr, "fuzz_seeds: profiles of %zu, %zu and %zu bytes\n", rgb.size(), v2.size(), v4.size());
        return false;
    }
    // Flags: intent 1 through SelectRender; shape: 17 pixels, 2 lines.
    bool bOk = Save(dir, "srgb-to-cmyk-v2", Join({0x09, 0x22}, {rgb, v2, pixels}));
    bOk = Save(dir, "srgb-to-cmyk-v4", Join({0x00, 0xE7}, {rgb, v4, pixels})) && bOk;
    // A CMYK profile as the input profile: no transform can be made.
    bOk = Save(dir, "cmyk-to-cmyk", Join({0x1B, 0x01}, {v4, v2, pixels})) && bOk;
    return bOk;
}

// A settings section of small matrices for a halftone type (widths Y, M,
// C, K) and the threshold bytes behind SEGMENT x BASE_FILE_INDEX.
bool ThresholdSeeds(const std::string &dir)
{
    const struct {
        const char *name;
        uint8_t bPage;        // as the target reads it
        const char *section;
        const char *group;    // of the width keys
        const char *fileKey;
        const char *file;
    } kSets[] = {
        {"coarse-plain-600", 0x10, "COARSE_PLAIN_600", "PLAIN", "PLAIN_600", "TQ11PCT.bin"},
        {"fine-trans-600", 0x51, "FINE_TRANS_600", "TRANS", "TRANS_600", "TQ11PCT.bin"},
        {"fine-coated-1200-mono", 0x6D, "FINE_COATED_1200", "COATED", "COATED_1200", "TQ12PC.bin"},
        {"coarse-plain-1200", 0x04, "COARSE_PLAIN_1200", "PLAIN", "PLAIN_1200", "TQ12PC.bin"},
        {"photo-600", 0x02, "PHOTO_600", "PLAIN", "PLAIN_600", "TQ11PCT.bin"},
    };
    bool bOk = true;
    for (const auto &set : kSets) {
        // The page's own set at 8 x 1, the photo set (three thresholds a
        // cell) at 16 x 2, both sides small.
        std::string ini;
        for (int photo = 0; photo < 2; photo++) {
            const char *section = photo ? (strstr(set.section, "1200") ? "PHOTO_1200" : "PHOTO_600") : set.section;
            if (photo && strncmp(set.section, "PHOTO", 5) == 0)
                break;
            const char *group = photo ? "PLAIN" : set.group;
            const char *fileKey = photo ? (strstr(set.section, "1200") ? "PLAIN_1200" : "PLAIN_600") : set.fileKey;
            char sz[512];
            snprintf(sz, sizeof(sz),
                     "[%s]\r\nY_WIDTH_%s=4\r\nM_WIDTH_%s=3\r\nC_WIDTH_%s=5\r\nK_WIDTH_%s=6\r\n%s=%s\r\n"
                     "BASE_FILE_INDEX=%d\r\nSEGMENT=%d\r\n",
                     section, group, group, group, group, fileKey, set.file, photo ? 2 : 1, photo ? 16 : 8);
            ini += sz;
        }
        Bytes thresholds;
        for (int i = 0; i < 32 + 3 * (16 + 9 + 25 + 36); i++)
            thresholds.push_back((uint8_t)(i * 97 + 13));
        bOk = Save(dir, set.name, Join({set.bPage, 0x00}, {Bytes(ini.begin(), ini.end()), thresholds})) && bOk;
    }
    return bOk;
}

} // namespace

int main(int argc, char **argv)
{
    const struct {
        const char *kind;
        bool (*write)(const std::string &dir);
    } kKinds[] = {{"pagefile", PageFileSeeds}, {"overlay", OverlaySeeds}, {"stream", StreamSeeds},
                  {"cms", CmsSeeds},           {"threshold", ThresholdSeeds}};
    if (argc == 3) {
        for (const auto &k : kKinds) {
            if (strcmp(argv[1], k.kind) != 0)
                continue;
            std::error_code ec;
            std::filesystem::create_directories(argv[2], ec);
            if (!k.write(argv[2])) {
                fprintf(stderr, "fuzz_seeds: cannot write the %s seeds into %s\n", k.kind, argv[2]);
                return 1;
            }
            return 0;
        }
    }
    fprintf(stderr, "usage: fuzz_seeds pagefile|overlay|stream|cms|threshold DIR\n");
    return 2;
}
