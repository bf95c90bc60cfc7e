// vezadump: prints a printer stream's PJL lines, block headers and records,
// one a line, checks their framing and the drawing records of every page,
// and with --png PREFIX draws every page into PREFIX-NNN.png (pages counted
// from 1 through the whole stream), making PREFIX's folder when it is not
// there. --summary leaves out the line-by-line listing. Exits 1 with the
// offset and what was expected at the first byte that does not fit, 2 when
// the file cannot be read or a picture cannot be written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cmdline_args.h"
#include "vezahost.h"
#include "vezaread.h"

// Also printed to stderr when no stream file is given.
static const char kUsage[] =
    "usage: vezadump [--summary] [--png PREFIX] STREAMFILE\n"
    "Lists the PJL lines and records of a printer stream, one a line, checks their\n"
    "framing and the drawing records of every page, and with --png PREFIX draws\n"
    "every page into PREFIX-NNN.png (PREFIX's folder is made when it is not there).\n"
    "--summary prints, instead of the listing, how many lines it has, then as\n"
    "always a line for each job and page. Exit status: 0 well formed, 1 a malformed\n"
    "stream (with the offset and what was expected), 2 bad arguments, a file that\n"
    "cannot be read or a picture that cannot be written.\n";

// The folder of the pictures' prefix, made when it is not there. False
// after telling why it cannot be.
static bool MakePictureFolder(const char *pszPrefix)
{
    // A prefix with no folder part, such as "out", has an empty parent, so nothing is made;
    // "pics/out" needs "pics".
    std::filesystem::path folder = std::filesystem::path(pszPrefix).parent_path();
    std::error_code ec;
    // The error_code overloads report failure through ec and do not throw.
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return true;
    // Makes every missing level of the path, not just the last.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fprintf(stderr, "vezadump: cannot make the folder '%s' for the pictures: %s\n", folder.c_str(),
                ec.message().c_str());
        return false;
    }
    return true;
}

// Parses the arguments, reads the file, checks its framing, prints the listing or summary, then
// decodes each page's drawing and writes its picture when asked.
int main(int argc, char **argv)
{
    if (CmdLine_WantsHelp(argc, argv))
        return CmdLine_Help(kUsage);
    const char *pszPrefix = nullptr;
    const char *pszFile = nullptr;
    bool summary = false;
    // Options may come in any order; a lone "-" is taken as the file name, not an option.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else if (strcmp(argv[i], "--png") == 0) {
            if (i + 1 >= argc)
                return CmdLine_MissingValue("vezadump", argv[i]);
            pszPrefix = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return CmdLine_Unknown("vezadump", argv[i]);
        } else if (pszFile == nullptr) {
            pszFile = argv[i];
        } else {
            return CmdLine_ArgError("vezadump", "one stream file at a time (\"%s\" and \"%s\")", pszFile, argv[i]);
        }
    }
    if (pszFile == nullptr) {
        fputs(kUsage, stderr);
        return CMDLINE_BAD_ARGUMENTS;
    }

    std::vector<uint8_t> data;
    std::string why;
    // A read failure exits 2 before any parsing.
    if (!veza::ReadWholeFile(pszFile, data, &why)) {
        fprintf(stderr, "vezadump: cannot read '%s': %s\n", pszFile, why.c_str());
        return 2;
    }
    veza::Stream stream;
    veza::Error err;
    bool ok = veza::ParseStream(data, stream, err);
    // The listing or summary is printed before the framing result is checked, so it comes out on
    // both paths.
    if (summary)
        printf("%s: %zu PJL lines and records%s\n", pszFile, stream.items.size(), ok ? ", well framed" : "");
    else
        for (const veza::Item &item : stream.items)
            printf("%s\n", veza::FormatItem(item).c_str());
    if (!ok) {
        // Flushing stdout first keeps the error after the listing when both streams go to the same
        // place.
        fflush(stdout);
        fprintf(stderr, "vezadump: %s: offset %zu (0x%zx): expected %s\n", pszFile, err.offset, err.offset,
                err.expected.c_str());
        return 1;
    }

    // The folder is made only after the stream frames correctly, so a malformed stream leaves no
    // folder behind.
    if (pszPrefix != nullptr && !MakePictureFolder(pszPrefix))
        return 2;
    int result = 0;
    // Pages are numbered across all jobs, so the second page of the second job, after a one-page
    // first job, is PREFIX-003.png.
    size_t pageNumber = 0;
    for (size_t j = 0; j < stream.jobs.size(); j++) {
        const veza::Job &job = stream.jobs[j];
        printf("job %zu \"%s\": %zu page(s), %s", j + 1, job.name.c_str(), job.pages.size(),
               job.synchronized ? "synchronized" : "not synchronized");
        for (size_t p = 0; p < job.pages.size(); p++)
            printf("%s page %zu: %zu band(s), copies %u", p == 0 ? ";" : ",", p + 1, job.pages[p].bandEnds.size(),
                   job.pages[p].copies);
        printf("\n");
        for (size_t p = 0; p < job.pages.size(); p++) {
            pageNumber++;
            veza::PageDrawing drawing;
            // The first page whose drawing fails ends the run with 1; later pages are not decoded.
            if (!veza::DecodeDrawing(job.pages[p], drawing, err)) {
                fflush(stdout);
                fprintf(stderr, "vezadump: %s: job %zu page %zu: offset %zu (0x%zx): expected %s\n", pszFile, j + 1,
                        p + 1, err.offset, err.offset, err.expected.c_str());
                return 1;
            }
            printf("page %zu: %zu drawing record(s), %zu brush(es), %d pattern plane(s), %d pattern reset(s), "
                   "%zu glyph(s) sent, %zu image(s)",
                   pageNumber, drawing.ops.size(), drawing.brushes.size(), drawing.patternDownloads,
                   drawing.patternResets, drawing.glyphs.size(), drawing.images.size());
            if (drawing.undrawn != 0)
                printf(", %d record(s) not drawn", drawing.undrawn);
            if (drawing.host) {
                // Adds up the bands that carried planes, over all the host bands sent.
                size_t drawn = 0;
                for (const veza::HostBand &band : drawing.host->bands)
                    drawn += band.drawn;
                printf(", host-rendered %d-bit: %zu band(s) sent, %zu with planes", drawing.host->twoBit ? 2 : 1,
                       drawing.host->bands.size(), drawn);
            }
            printf("\n");
            if (pszPrefix == nullptr)
                continue;
            // A page with no band gets no picture and no file.
            if (drawing.bands == 0) {
                printf("page %zu: no band, no picture\n", pageNumber);
                continue;
            }
            char szSuffix[32];
            // Numbers are padded to three digits; page 1000 and up simply get more digits.
            snprintf(szSuffix, sizeof(szSuffix), "-%03zu.png", pageNumber);
            std::string path = std::string(pszPrefix) + szSuffix;
            // A picture that cannot be written sets exit status 2, but the remaining pages are
            // still decoded and written.
            if (!veza::WritePagePng(drawing, path, why)) {
                fprintf(stderr, "vezadump: page %zu: %s\n", pageNumber, why.c_str());
                result = 2;
                continue;
            }
            printf("page %zu: %s\n", pageNumber, path.c_str());
        }
    }
    return result;
}
