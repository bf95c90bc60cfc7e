// sample_streams: prints every sample page in every setting through the
// package and keeps what the printer received, so that the streams of two
// builds can be compared.
//
//   sample_streams [--driver FILE] [--keep] [--only TEXT] OUTDIR
//       installs the package of this build's bin folder (with the driver
//       library FILE in place of the built one, for example another build's
//       TQTAVRN2.DLL, so that both sides use the same data files, engine and
//       drawing) and prints each sample (drawing, text, photo, blank, photo32) in each
//       render mode (printer, host2, host1), resolution (600, 1200), colour
//       setting (library, formula, mono) and N-up (1, 4 framed). Writes
//       OUTDIR/streams.txt, one line a document:
//           NAME BYTES STREAM-DIGEST DECODED-DIGEST
//       where the decoded digest covers every record with the planes of
//       image and host band records decoded to their bits (so it stays the
//       same when only the plane encoding changes) and leaves out the block
//       headers, whose lengths follow the records. --keep keeps each stream
//       as OUTDIR/NAME.prn; --only prints the documents whose names contain
//       TEXT.
//   sample_streams --compare BEFORE AFTER
//       compares two such folders: for each document, "same bytes", "same
//       planes" (only the plane encoding differs; sizes before and after) or
//       "DIFFERENT". Exits 1 when a document differs or is missing.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline_args.h"
#include "bench_print.h"
#include "vezahost.h"
#include "vezaread.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Add(const void *p, size_t n)
    {
        const uint8_t *b = (const uint8_t *)p;
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    void Add(const std::vector<uint8_t> &v)
    {
        uint64_t n = v.size();
        Add(&n, sizeof(n));
        Add(v.data(), v.size());
    }
    void Add(const std::string &s) { Add(std::vector<uint8_t>(s.begin(), s.end())); }
    void AddInt(int64_t v) { Add(&v, sizeof(v)); }
    std::string Hex() const
    {
        char sz[17];
        snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)h);
        return sz;
    }
};

// The digest of what a stream tells the printer, with planes as bits:
// PJL lines and records in order, image and host plane records replaced by
// their decoded images and bands. Empty when the stream does not read back.
std::string DecodedDigest(const std::vector<uint8_t> &data, std::string &why)
{
    veza::Stream stream;
    veza::Error err;
    if (!veza::ParseStream(data, stream, err)) {
        why = "stream does not read back at " + std::to_string(err.offset) + ": " + err.expected;
        return std::string();
    }
    Digest d;
    for (const veza::Job &job : stream.jobs) {
        for (const std::string &line : job.header)
            d.Add(line);
        for (const veza::Item &item : job.jobRecords)
            d.Add(item.bytes);
        for (const veza::Page &page : job.pages) {
            veza::PageDrawing drawing;
            if (!veza::DecodeDrawing(page, drawing, err)) {
                why = "page does not decode at " + std::to_string(err.offset) + ": " + err.expected;
                return std::string();
            }
            for (const veza::Item &item : page.records)
                if (item.opcode() != 0xBC && item.opcode() != 0xBF)
                    d.Add(item.bytes);
            for (const veza::Image &image : drawing.images) {
                d.AddInt(image.header.x), d.AddInt(image.header.y), d.AddInt(image.header.width);
                d.AddInt(image.header.height);
                for (int i = 0; i < 4; i++) {
                    d.AddInt(image.present[i]);
                    d.Add(image.planes[i]);
                }
            }
            if (drawing.host) {
                for (const veza::HostBand &band : drawing.host->bands) {
                    d.AddInt(band.drawn), d.AddInt(band.end);
                    for (int i = 0; i < 4; i++)
                        d.Add(band.planes[i]);
                }
            }
        }
        for (const std::string &line : job.trailer)
            d.Add(line);
    }
    return d.Hex();
}

struct Document {
    std::string name;
    PrintSettings settings;
    int content = CONTENT_DRAWING;
    int pages = 1;
};

std::vector<Document> AllDocuments()
{
    std::vector<Document> docs;
    for (int content = 0; content < CONTENT_COUNT_; content++)
        for (WORD render : {0, 1, 2})
            for (SHORT dpi : {600, 1200})
                for (int colour = 0; colour < COLOUR_COUNT_; colour++)
                    for (WORD nup : {1, 4}) {
                        Document doc;
                        doc.content = content;
                        doc.settings.renderMode = render;
                        doc.settings.dpi = dpi;
                        doc.settings.colour = colour;
                        doc.settings.nup = nup;
                        doc.settings.frame = nup > 1;
                        // Two pages show what a page leaves to the next; on
                        // 4-up sheets the drawing needs 7 pages for its parts.
                        doc.pages = content == CONTENT_PHOTO || content == CONTENT_PHOTO32 ? nup : content == CONTENT_DRAWING && nup > 1 ? 8
                                                                                                            : 2 * nup;
                        doc.name = std::string(ContentName(content)) + "-" + RenderName(render) + "-" +
                                   std::to_string(dpi) + "-" + ColourName(colour) + "-" + std::to_string(nup) +
                                   "up";
                        docs.push_back(doc);
                    }
    return docs;
}

int Print(const std::string &driver, bool keep, const std::string &only, const std::string &outDir)
{
    std::error_code ec;
    fs::create_directories(outDir, ec);
    std::ofstream list(outDir + "/streams.txt");
    if (!list) {
        fprintf(stderr, "sample_streams: cannot write %s/streams.txt\n", outDir.c_str());
        return 2;
    }
    PackageMachine machine(BenchBinDir(), driver);
    if (!machine.BindPort("C:\\OUTPUT\\SAMPLE.PRN"))
        return 2;
    int failed = 0;
    for (const Document &doc : AllDocuments()) {
        if (!only.empty() && doc.name.find(only) == std::string::npos)
            continue;
        fs::remove(machine.PortFile(), ec);
        std::vector<uint8_t> data;
        std::string why;
        if (!PrintDocument(doc.settings, doc.content, doc.pages, nullptr))
            why = "not printed";
        else if (!veza::ReadWholeFile(machine.PortFile(), data))
            why = "no stream";
        Digest bytes;
        bytes.Add(data.data(), data.size());
        std::string decoded = why.empty() ? DecodedDigest(data, why) : std::string();
        if (!why.empty()) {
            fprintf(stderr, "sample_streams: %s: %s\n", doc.name.c_str(), why.c_str());
            failed++;
            decoded = "-";
        }
        list << doc.name << ' ' << data.size() << ' ' << bytes.Hex() << ' ' << decoded << '\n';
        printf("%-36s %10zu bytes\n", doc.name.c_str(), data.size());
        fflush(stdout);
        if (keep)
            fs::copy_file(machine.PortFile(), outDir + "/" + doc.name + ".prn", fs::copy_options::overwrite_existing,
                          ec);
    }
    return failed ? 1 : 0;
}

struct Entry {
    unsigned long long bytes = 0;
    std::string digest, decoded;
};

bool ReadList(const std::string &dir, std::vector<std::string> &order, std::map<std::string, Entry> &entries)
{
    std::ifstream in(dir + "/streams.txt");
    if (!in) {
        fprintf(stderr, "sample_streams: cannot read %s/streams.txt\n", dir.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        Entry e;
        if (fields >> name >> e.bytes >> e.digest >> e.decoded) {
            order.push_back(name);
            entries[name] = e;
        }
    }
    return true;
}

int Compare(const std::string &before, const std::string &after)
{
    std::vector<std::string> order, orderAfter;
    std::map<std::string, Entry> a, b;
    if (!ReadList(before, order, a) || !ReadList(after, orderAfter, b))
        return 2;
    for (const std::string &name : orderAfter)
        if (a.find(name) == a.end())
            order.push_back(name);
    int same = 0, planes = 0, different = 0;
    unsigned long long totalA = 0, totalB = 0;
    for (const std::string &name : order) {
        auto ia = a.find(name), ib = b.find(name);
        if (ia == a.end() || ib == b.end()) {
            printf("%-36s MISSING %s\n", name.c_str(), ia == a.end() ? "before" : "after");
            different++;
            continue;
        }
        const Entry &ea = ia->second, &eb = ib->second;
        totalA += ea.bytes, totalB += eb.bytes;
        if (ea.digest == eb.digest && ea.bytes == eb.bytes) {
            printf("%-36s same bytes       %12llu\n", name.c_str(), ea.bytes);
            same++;
        } else if (ea.decoded == eb.decoded && ea.decoded != "-") {
            printf("%-36s same planes      %12llu -> %12llu (%+.1f%%)\n", name.c_str(), ea.bytes, eb.bytes,
                   100.0 * ((double)eb.bytes - (double)ea.bytes) / (double)ea.bytes);
            planes++;
        } else {
            printf("%-36s DIFFERENT        %12llu -> %12llu\n", name.c_str(), ea.bytes, eb.bytes);
            different++;
        }
    }
    printf("%d same bytes, %d same planes, %d different; %llu -> %llu bytes in all\n", same, planes, different,
           totalA, totalB);
    return different ? 1 : 0;
}

const char kUsage[] = "usage: sample_streams [--driver FILE] [--keep] [--only TEXT] OUTDIR\n"
                      "       sample_streams --compare BEFORE AFTER\n";

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (CmdLine_WantsHelp(argc, argv))
        return CmdLine_Help(kUsage);
    std::string driver, only, outDir;
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--compare")
            return argc == 4 && i == 1 ? Compare(argv[2], argv[3]) : Usage();
        if (a == "--driver" && i + 1 < argc)
            driver = fs::absolute(argv[++i]).string();
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (outDir.empty() && a[0] != '-')
            outDir = fs::absolute(a).string();
        else
            return Usage();
    }
    if (outDir.empty())
        return Usage();
    return Print(driver, keep, only, outDir);
}
