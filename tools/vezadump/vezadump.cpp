// vezadump: prints a printer stream's PJL lines, block headers and records,
// one a line, and checks their framing. Exits 1 with the offset and what was
// expected at the first byte that does not fit, 2 when the file cannot be read.
#include <cstdio>

#include "vezaread.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vezadump STREAMFILE\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!veza::ReadWholeFile(argv[1], data)) {
        fprintf(stderr, "vezadump: cannot read '%s'\n", argv[1]);
        return 2;
    }
    veza::Stream stream;
    veza::Error err;
    bool ok = veza::ParseStream(data, stream, err);
    for (const veza::Item &item : stream.items)
        printf("%s\n", veza::FormatItem(item).c_str());
    if (!ok) {
        fflush(stdout);
        fprintf(stderr, "vezadump: %s: offset %zu (0x%zx): expected %s\n", argv[1], err.offset, err.offset,
                err.expected.c_str());
        return 1;
    }
    for (size_t j = 0; j < stream.jobs.size(); j++) {
        const veza::Job &job = stream.jobs[j];
        printf("job %zu \"%s\": %zu page(s), %s", j + 1, job.name.c_str(), job.pages.size(),
               job.synchronized ? "synchronized" : "not synchronized");
        for (size_t p = 0; p < job.pages.size(); p++)
            printf("%s page %zu: %zu band(s), copies %u", p == 0 ? ";" : ",", p + 1, job.pages[p].bandEnds.size(),
                   job.pages[p].copies);
        printf("\n");
    }
    return 0;
}
