// Reader of the printer stream: PJL job header and trailer, the page
// language's job, page and band records, and the block headers that frame
// the records when the stream is synchronised. Used by the vezadump program
// and by the tests, which check the driver's output through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veza {

struct Item {
    enum Kind { Pjl, Record, Block };
    Kind kind = Record;
    size_t offset = 0;            // in the stream
    std::vector<uint8_t> bytes;   // the item's bytes as they stand
    // Block headers: length and number; trailer marks the header that opens
    // the job trailer (length 0, the next number, not counted).
    uint32_t blockLength = 0;
    uint32_t blockNumber = 0;
    bool trailer = false;
    // Records: index of the block that holds the record, -1 outside blocks.
    int block = -1;

    uint8_t opcode() const { return bytes.empty() ? 0 : bytes[0]; }
};

struct BandTableEntry {
    uint32_t commands = 0;
    uint32_t dataBytes = 0;
    uint32_t weight = 0;
};

struct Page {
    size_t offset = 0;
    std::vector<Item> records;         // every record from 19 00 to the copies record
    std::vector<uint8_t> bandEnds;     // 0x1E or 0x1F, one per band sent
    int mirror = -1;                   // record 21, -1 when absent
    int face = -1;                     // record 22
    uint8_t paper[6] = {};             // record 14: paper, media, x res, y res, source, 0
    int orientation = -1;              // record 16
    int colorByte = -1;                // record 3B
    bool hasBandTable = false;
    std::vector<BandTableEntry> bandTable;
    uint16_t copies = 0;               // record 17
    bool pageEnd = false;              // 0x1B "PageEnd" behind the copies
};

struct Job {
    size_t offset = 0;
    size_t end = 0;
    std::vector<std::string> header;   // PJL lines of the job header, each with its line end
    std::vector<std::string> trailer;  // PJL lines of the job trailer
    std::string name;                  // the job name between its quotes
    int commentNumber = -1;            // N of "@PJL COMMENT HEADER N DLC0091"
    std::vector<Item> jobRecords;      // 13 ..., 25, 26, 1A
    std::vector<Page> pages;
    bool synchronized = false;
    std::vector<Item> blocks;          // block headers in order, trailer header last
};

struct Stream {
    std::vector<Job> jobs;
    std::vector<Item> items;           // everything in stream order, for listing
};

struct Error {
    size_t offset = 0;
    std::string expected;
};

// Length of the record that starts at p (avail bytes there), or 0 when the
// opcode is unknown; needed > avail tells that the record runs past the data.
size_t RecordLength(const uint8_t *p, size_t avail, bool *pbKnown);

// Reads a whole stream of one or more jobs. Returns false at the first byte
// that does not fit the framing, with its offset and what was expected.
bool ParseStream(const uint8_t *pData, size_t cbData, Stream &out, Error &err);
bool ParseStream(const std::vector<uint8_t> &data, Stream &out, Error &err);

// One line of listing for an item (no line end).
std::string FormatItem(const Item &item);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data);

} // namespace veza
