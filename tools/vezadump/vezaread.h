// Reader of the printer stream: PJL job header and trailer, the page
// language's job, page and band records, and the block headers that frame
// the records when the stream is synchronised. Used by the vezadump program
// and by the tests, which check the driver's output through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vezaimage.h"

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
// Reads a stream that is still being written: as ParseStream, but its last
// job may stop between two of its pages (or before its first), without its
// job trailer. Its Job::end stays 0.
bool ParseStreamSoFar(const uint8_t *pData, size_t cbData, Stream &out, Error &err);

// One line of listing for an item (no line end).
std::string FormatItem(const Item &item);

// Reads a whole file; false when it cannot be read (a folder cannot), with
// the reason in *pWhy when that is given.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data, std::string *pWhy = nullptr);

// ---- drawing of a printer-rendered page ------------------------------------------------------
// The page-language records that draw: brushes (0x11 ROP3, 0xF8 device
// colour, 0x08 pattern planes, 0x09 pattern reset, 0x38 pattern select),
// glyphs (0x04 set declared, 0x05 set selected, 0x02 glyph sent, 0x06 glyph
// placed) and vectors (0x70 pixel chain, 0x71 delta spans, 0x72 raw spans,
// 0x73 column runs, 0x74 rectangle), decoded into what each draws.

// A run of pixels of one band row: x1 <= x < x2, y counted from the band's top.
struct Span {
    int y = 0;
    int x1 = 0;
    int x2 = 0;
    bool operator==(const Span &o) const { return y == o.y && x1 == o.x1 && x2 == o.x2; }
};

// The brush in force: a device colour (C | M << 8 | Y << 16 | K << 24) or
// the four pattern planes that a 0x38 selected (32 rows of 4 bytes each,
// leftmost pixel in the high bit, anchored at the page origin).
struct Brush {
    bool pattern = false;
    uint32_t color = 0xFFFFFFFF;
    int slot = 0;                       // pattern slot: ids 0x800 + 8 slot + plane
    uint8_t planes[4][128] = {};
    size_t record = 0;                  // the 0xF8 or 0x38 record (index in Page::records)
};

// A glyph that a 0x02 sent: into the glyph set current at that point.
struct GlyphBitmap {
    uint16_t set = 0;
    uint16_t code = 0;
    uint16_t field4 = 0, field6 = 0;    // header words 4-5 and 6-7 as sent
    uint16_t width = 0;                 // pixels
    uint16_t height = 0;                // rows
    std::vector<uint8_t> bits;          // rows of (width + 7) / 8 bytes
    size_t record = 0;
};

struct DrawOp {
    enum Kind { Rect, Chain, DeltaSpans, RawSpans, ColumnRuns, Glyph, Image };
    Kind kind = Rect;
    size_t record = 0;                  // index in Page::records
    int band = 0;
    uint8_t rop = 0;                    // ROP3 in force (0 before any 0x11)
    int brush = -1;                     // index in PageDrawing::brushes, -1 before any
    std::vector<Span> spans;            // what a vector record covers (inside the band); a
                                        // chain's pixels are spans of one, in plotting order
    // Vector records: y of the record (band row), rectangle x and width,
    // column runs' identifier.
    int y = 0;
    int x = 0;
    int width = 0;
    uint16_t runSet = 0;
    // Glyph placements: page position, code, set and the glyph placed.
    int pageX = 0, pageY = 0;
    uint16_t code = 0;
    uint16_t set = 0;
    int glyph = -1;                     // index in PageDrawing::glyphs
    // Images: index in PageDrawing::images (placed at its header's x and y).
    int image = -1;
};

struct HostPage;  // vezahost.h

struct PageDrawing {
    int bandWidth = 0;                  // 4928, or 9856 at 1200 dpi
    int bandHeight = 0;                 // 256, or 128 at 1200 dpi
    int bands = 0;                      // band ends of the page
    std::vector<Brush> brushes;         // every brush set, in order
    std::vector<GlyphBitmap> glyphs;    // every glyph sent, in order
    std::vector<Image> images;          // every image (0xBC, one record or one per plane), in order
    std::vector<DrawOp> ops;            // drawing records, in order
    std::vector<uint16_t> declaredSets; // 0x04, in order
    std::vector<uint16_t> selectedSets; // 0x05 before the page trailer, in order
    int patternDownloads = 0;           // 0x08 records
    int patternResets = 0;              // 0x09 records
    int undrawn = 0;                    // records of other kinds that draw
    // A host-rendered page: its sent bands (bands, bandHeight are theirs).
    std::shared_ptr<const HostPage> host;
};

// Decodes the drawing records of a page. Fails at the first record that
// cannot be drawn: a pattern select of planes not downloaded since the page
// began or the last 0x09, a glyph sent into an undeclared set or placed
// without having been sent on the page, a payload whose codes do not fit its
// length, a band row outside the band, an image record whose planes do not
// decode or whose per-plane records are out of order (see ImageCollector).
bool DecodeDrawing(const Page &page, PageDrawing &out, Error &err);
// Whether a page draws: DecodeDrawing's checks, without keeping the planes
// of a host-rendered page (for a caller that only asks, page after page).
bool CheckDrawing(const Page &page, Error &err);

// A host-rendered page (vezahost.h) is decoded into its sent bands instead.
//
// Draws one band as 8-bit RGB, bandWidth x bandHeight pixels starting
// white. A device colour shows as R = 255 - min(255, C + K), G and B alike
// from M and Y; every ROP3 works bit by bit on these RGB bytes, as on a
// screen, with the source set where a vector covers a pixel or a glyph bit
// is set; an image's source is the colour its pixel shows. Under the three
// codes whose pattern term is inverted (0x2A, 0x2E, 0xAE: D AND NOT P, NOT
// P, D OR NOT P where the source is set) the driver sends the complement
// of a solid colour, so that the colour converted to inks is the colour
// that prints: the printer takes that colour as NOT P. A pattern's colours
// come as they are.
void RenderBand(const PageDrawing &drawing, int band, std::vector<uint8_t> &rgb);
// The whole page: bandWidth x bands x bandHeight RGB pixels.
void RenderPage(const PageDrawing &drawing, std::vector<uint8_t> &rgb);
// Writes the page as an RGB PNG, rendered band by band.
bool WritePagePng(const PageDrawing &drawing, const std::string &path, std::string &err);
// Reads an 8-bit RGB PNG (for checking written pictures).
bool ReadPng(const std::string &path, int &width, int &height, std::vector<uint8_t> &rgb);

} // namespace veza
