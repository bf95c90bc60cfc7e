// Image records of a printer-rendered page (0xBC): the plane code in which
// their C, M, Y and K planes travel, the records' headers, and whole images
// put together from one record or from one record per plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veza {

// ---- plane code ------------------------------------------------------------------------------
// A compressed plane is one row record per row: u16 length (itself
// included), then tokens that change the row before (the seed row, zero
// before the first row). Each token: byte T (bit 7 repeat/literal, bits 6-3
// skip, bits 2-0 count), a skip extension when the skip field is 15, a count
// extension when the count field is 7, then one value byte (repeat) or the
// count data bytes (literal). Repeat counts are field + 2 (9 + extension),
// literal counts field + 1 (8 + extension); an extension is 0xFF bytes and
// one byte below 0xFF, summed.

// Decodes the row record at p (avail bytes there) into seed, which holds the
// row before and receives the new row of rowBytes bytes. Returns the
// record's length, or 0 with the reason when it is cut short, shorter than
// its own length field, or its tokens run past the row or the record.
size_t DecodeRowRecord(const uint8_t *p, size_t avail, uint8_t *seed, size_t rowBytes, std::string &why);

// Decodes a whole plane of rows x rowBytes bytes, which must use exactly
// size bytes. plane receives rows x rowBytes bytes; without a plane the rows
// are decoded and dropped (the plane is only checked).
bool DecompressPlane(const uint8_t *p, size_t size, size_t rowBytes, size_t rows, std::vector<uint8_t> &plane,
                     std::string &why);
bool DecompressPlane(const uint8_t *p, size_t size, size_t rowBytes, size_t rows, std::vector<uint8_t> *plane,
                     std::string &why);

// ---- image records -----------------------------------------------------------------------------
struct ImageHeader {
    int x = 0;                      // page x of the left edge
    int y = 0;                      // page y of the top row
    int zero = 0;                   // byte 5
    int width = 0;                  // W
    int height = 0;                 // H
    uint32_t sizes[4] = {};         // compressed C, M, Y, K bytes in this record; 0 absent
};

// Reads the 22-byte header of an image record; false when shorter.
bool ReadImageHeader(const std::vector<uint8_t> &record, ImageHeader &out);

// Bytes of a plane row of an image W pixels wide (rows padded to 32 pixels).
inline size_t ImageRowBytes(int width) { return (((size_t)width + 31) >> 3) & ~(size_t)3; }

struct Image {
    ImageHeader header;             // of the first record; sizes summed over the records
    size_t rowBytes = 0;
    bool present[4] = {};           // C, M, Y, K planes sent
    std::vector<uint8_t> planes[4]; // height rows of rowBytes each; absent planes empty
    size_t record = 0;              // index of its first record in Page::records
    int records = 0;                // 1, or one per plane sent

    // The device colour of pixel (i, j): 0xFF in each ink whose bit is set,
    // as C | M << 8 | Y << 16 | K << 24.
    uint32_t DeviceAt(int i, int j) const;
};

// Collects a page's images in record order. A record with the C, M and Y
// planes (and K) is one image; records that each carry one plane, C first,
// then M, Y and K, with equal headers, form one image together. bThreeInks
// says that the page prints without black (its colour byte 0x0E), so no K
// plane may come. Reports in why (and false) a record that cannot be
// decoded: a plane that does not decode to H rows in exactly its size, a
// lone plane out of order, a K plane on a three-ink page, an empty image.
class ImageCollector {
public:
    explicit ImageCollector(bool bThreeInks) : m_threeInks(bThreeInks) {}

    // Takes the image record at index in the page's records. started tells
    // whether it began a new image (false when it continued the last one).
    bool Add(const std::vector<uint8_t> &record, size_t index, bool &started, std::string &why);
    // After the last record: false when a per-plane image lacks M or Y.
    bool Finish(std::string &why);

    std::vector<Image> images;

private:
    bool m_threeInks;
    int m_nextPlane = -1;           // plane that may continue the last image, -1 none

    bool CheckComplete(std::string &why);
};

} // namespace veza
