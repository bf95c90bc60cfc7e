// Image records and the plane code. See vezaimage.h.
#include "vezaimage.h"
#include "vezabytes.h"

#include <cstring>

namespace veza {

namespace {

const char *const kPlaneNames[4] = {"C", "M", "Y", "K"};
const size_t kImageHeaderSize = 22;

// Reads an extension chain at p[*pos] (end: the record's end) and adds it to *value.
bool ReadChain(const uint8_t *p, size_t end, size_t *pos, size_t *value)
{
    // Each byte is added as it is read, and only a byte below 0xFF stops the chain: a skip field
    // of 15 followed by FF 03 gives 15 + 255 + 3 = 273. Reaching end first fails.
    for (;;) {
        if (*pos >= end)
            return false;
        uint8_t b = p[(*pos)++];
        *value += b;
        if (b != 0xFF)
            return true;
    }
}

} // namespace

size_t DecodeRowRecord(const uint8_t *p, size_t avail, uint8_t *seed, size_t rowBytes, std::string &why)
{
    if (avail < 2) {
        why = "a row record's length";
        return 0;
    }
    // The length counts its own two bytes, so a success returns at least 2, and 0 is free to mean
    // failure.
    size_t length = U16(p);
    if (length < 2) {
        why = "a row record length of at least 2, not " + std::to_string(length);
        return 0;
    }
    if (length > avail) {
        why = "a row record of " + std::to_string(length) + " bytes, " + std::to_string(avail) + " left";
        return 0;
    }
    // pos walks the record and at walks the row. Bytes no token reaches keep the seed row's
    // values, so each row is stored as changes to the row before.
    size_t pos = 2, at = 0;
    while (pos < length) {
        uint8_t t = p[pos++];
        bool repeat = (t & 0x80) != 0;
        // For example, T = 0x8A is a repeat with skip 1 and count field 2: skip one byte, then
        // write the next value byte 2 + 2 = 4 times.
        size_t skip = (t >> 3) & 0x0F, count = t & 7;
        if (skip == 15 && !ReadChain(p, length, &pos, &skip)) {
            why = "the rest of a skip extension inside the row record";
            return 0;
        }
        count += repeat ? 2 : 1;
        if ((t & 7) == 7 && !ReadChain(p, length, &pos, &count)) {
            why = "the rest of a count extension inside the row record";
            return 0;
        }
        at += skip;
        // This fails at once when the skip alone passes the row, and compares count with the room
        // left rather than with a sum.
        if (at > rowBytes || count > rowBytes - at) {
            why = "a token within the row of " + std::to_string(rowBytes) + " bytes (it reaches byte " +
                  std::to_string(at + count) + ")";
            return 0;
        }
        size_t data = repeat ? 1 : count;
        if (data > length - pos) {
            why = "the token's " + std::to_string(data) + " data bytes inside the row record";
            return 0;
        }
        if (repeat)
            memset(seed + at, p[pos], count);
        else
            memcpy(seed + at, p + pos, count);
        pos += data;
        at += count;
    }
    return length;
}

bool DecompressPlane(const uint8_t *p, size_t size, size_t rowBytes, size_t rows, std::vector<uint8_t> &plane,
                     std::string &why)
{
    return DecompressPlane(p, size, rowBytes, rows, &plane, why);
}

bool DecompressPlane(const uint8_t *p, size_t size, size_t rowBytes, size_t rows, std::vector<uint8_t> *plane,
                     std::string &why)
{
    // Every row record takes at least its length field: a plane cannot have
    // more rows than that, and its memory is not taken before it is known.
    if (rows > size / 2) {
        why = "a plane of " + std::to_string(rows) + " rows in " + std::to_string(size) +
              " bytes (a row record takes at least 2)";
        return false;
    }
    if (plane != nullptr)
        plane->assign(rowBytes * rows, 0);
    // seed carries across rows, so row r decodes against row r - 1 and the first row against
    // zeros.
    std::vector<uint8_t> seed(rowBytes, 0);
    size_t pos = 0;
    for (size_t r = 0; r < rows; r++) {
        std::string reason;
        size_t n = DecodeRowRecord(p + pos, size - pos, seed.data(), rowBytes, reason);
        if (n == 0) {
            why = "row " + std::to_string(r) + ": " + reason;
            return false;
        }
        pos += n;
        // Without a plane the rows are still decoded into seed, which is all the check needs.
        if (plane != nullptr && rowBytes > 0)
            memcpy(plane->data() + r * rowBytes, seed.data(), rowBytes);
    }
    // Every byte must be used: a plane whose rows end 3 bytes before size fails here.
    if (pos != size) {
        why = "a plane of " + std::to_string(rows) + " rows in " + std::to_string(size) + " bytes, not " +
              std::to_string(pos);
        return false;
    }
    return true;
}

bool ReadImageHeader(const std::vector<uint8_t> &record, ImageHeader &out)
{
    if (record.size() < kImageHeaderSize || record[0] != 0xBC)
        return false;
    const uint8_t *p = record.data();
    // Header layout: x at byte 1, y at 3, the zero byte at 5, width at 6, height at 8, then four
    // 24-bit sizes at 10, 13, 16 and 19, which ends at byte 22.
    out.x = (int)U16(p + 1);
    out.y = (int)U16(p + 3);
    out.zero = p[5];
    out.width = (int)U16(p + 6);
    out.height = (int)U16(p + 8);
    for (int k = 0; k < 4; k++)
        out.sizes[k] = U24(p + 10 + 3 * k);
    return true;
}

uint32_t Image::DeviceAt(int i, int j) const
{
    uint32_t device = 0;
    // One bit a pixel, leftmost in bit 7: pixel i = 10 is byte 1 of its row with mask 0x20. Ink k
    // lands in byte k of the result, and an absent plane adds nothing.
    size_t at = (size_t)j * rowBytes + (size_t)i / 8;
    uint8_t mask = (uint8_t)(0x80 >> (i % 8));
    for (int k = 0; k < 4; k++) {
        if (present[k] && (planes[k][at] & mask))
            device |= 0xFFu << (8 * k);
    }
    return device;
}

bool ImageCollector::CheckComplete(std::string &why)
{
    // Nothing is pending when no lone plane may follow. A pending image needs M and Y, but a
    // missing K is allowed.
    if (m_nextPlane < 0 || images.empty())
        return true;
    const Image &last = images.back();
    if (!last.present[1] || !last.present[2]) {
        why = std::string("the ") + kPlaneNames[m_nextPlane] + " plane record of the image at record " +
              std::to_string(last.record);
        return false;
    }
    return true;
}

bool ImageCollector::Finish(std::string &why)
{
    bool ok = CheckComplete(why);
    m_nextPlane = -1;
    return ok;
}

bool ImageCollector::Add(const std::vector<uint8_t> &record, size_t index, bool &started, std::string &why)
{
    ImageHeader h;
    started = false;
    if (!ReadImageHeader(record, h)) {
        why = "an image header of 22 bytes";
        return false;
    }
    if (h.zero != 0) {
        why = "0 in byte 5 of the image header";
        return false;
    }
    if (h.width == 0 || h.height == 0) {
        why = "an image of at least one pixel";
        return false;
    }
    size_t total = 0;
    int planes = 0, only = -1;
    for (int k = 0; k < 4; k++) {
        total += h.sizes[k];
        if (h.sizes[k] != 0) {
            planes++;
            only = k;
        }
    }
    // The record must be exactly its header plus the four sizes, so the plane data can be walked
    // in C, M, Y, K order with no gap.
    if (record.size() != kImageHeaderSize + total) {
        why = "an image record as long as its plane sizes";
        return false;
    }
    if (m_threeInks && h.sizes[3] != 0) {
        why = "no K plane on a three-ink page";
        return false;
    }

    // A record of one plane other than C continues the image before it.
    bool continues = planes == 1 && only != 0;
    if (continues) {
        // The lone plane must be the expected next one and must repeat the first record's x, y,
        // width and height. Its rows use that first record's row bytes.
        if (m_nextPlane != only || images.empty()) {
            why = std::string("no lone ") + kPlaneNames[only] + " plane record here";
            return false;
        }
        Image &last = images.back();
        const ImageHeader &f = last.header;
        if (f.x != h.x || f.y != h.y || f.width != h.width || f.height != h.height) {
            why = std::string("the ") + kPlaneNames[only] + " plane record with the header of its image";
            return false;
        }
    } else {
        // A new image first closes the pending one, so a lone C followed by a full record fails
        // asking for M.
        if (!CheckComplete(why))
            return false;
        if (planes == 0) {
            why = "an image record with planes";
            return false;
        }
        if (planes > 1 && (h.sizes[0] == 0 || h.sizes[1] == 0 || h.sizes[2] == 0)) {
            why = "the C, M and Y planes in an image record";
            return false;
        }
        Image img;
        img.header = h;
        // Sizes are zeroed here and summed back as each plane decodes, so for a per-plane image
        // they total all its records.
        memset(img.header.sizes, 0, sizeof(img.header.sizes));
        img.rowBytes = ImageRowBytes(h.width);
        img.record = index;
        // Each plane is made when its record is decoded.
        images.push_back(std::move(img));
        started = true;
    }

    Image &img = images.back();
    img.records++;
    const uint8_t *p = record.data() + kImageHeaderSize;
    for (int k = 0; k < 4; k++) {
        if (h.sizes[k] == 0)
            continue;
        std::string reason;
        // Each plane must decode to height rows in exactly its size, and p then moves on to the
        // next plane's data.
        if (!DecompressPlane(p, h.sizes[k], img.rowBytes, (size_t)h.height, img.planes[k], reason)) {
            why = std::string(kPlaneNames[k]) + " plane: " + reason;
            return false;
        }
        img.present[k] = true;
        img.header.sizes[k] += h.sizes[k];
        p += h.sizes[k];
    }
    // After a single C plane the M plane follows; after M, Y; after Y, K.
    m_nextPlane = planes == 1 && only < 3 ? only + 1 : -1;
    if (m_nextPlane == 3 && m_threeInks)
        m_nextPlane = -1;
    return true;
}

} // namespace veza
