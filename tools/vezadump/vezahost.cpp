// Host-rendered pages of the printer stream. See vezahost.h.
#include "vezahost.h"
#include "vezabytes.h"

#include <algorithm>
#include <memory>

namespace veza {

namespace {

// A size slot holding 0xFFFFFF marks a plane sent uncompressed, whose data must then be exactly
// rawSize bytes.
const uint32_t kRawPlane = 0xFFFFFF;
// Head of a plane record: the opcode and four 24-bit size slots for C, M, Y and K, 1 + 4 x 3 = 13
// bytes.
const size_t kPlaneRecordHead = 13;

bool PrinterDrawingRecord(uint8_t op)
{
    switch (op) {
    case 0x02: case 0x04: case 0x06: case 0x08: case 0x09: case 0x38: case 0xF8:
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0xBC:
        return true;
    default:
        return false;
    }
}

} // namespace

int HostPage::Level(int b, int ink, int x, int y) const
{
    const HostBand &band = bands[b];
    if (!band.drawn)
        return 0;
    // Rows lie rowBytes apart. With two bits, four pixels share a byte, the leftmost in the
    // highest bits, so x = 5 reads byte 1 shifted right by 4. The planes must have been kept by
    // DecodeHostPage.
    const uint8_t *row = band.planes[ink].data() + (size_t)y * rowBytes;
    if (twoBit)
        return 85 * ((row[x / 4] >> (6 - 2 * (x % 4))) & 3);
    return (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
}

bool IsHostPage(const Page &page)
{
    // A negative colour byte is passed over. Bit 0x40 alone makes the page host-rendered, or
    // failing that any plane record does.
    if (page.colorByte >= 0 && (page.colorByte & 0x40))
        return true;
    for (const Item &rec : page.records) {
        if (rec.opcode() == 0xBF)
            return true;
    }
    return false;
}

bool DecodeHostPage(const Page &page, HostPage &out, Error &err, bool keepPlanes)
{
    out = HostPage();
    err = Error();
    // A paper byte 2 of 120 doubles the width and halves the rows, and two bits a pixel halve them
    // again, so rows is 256, 128 or 64.
    const bool b1200 = page.paper[2] == 120;
    out.twoBit = page.colorByte >= 0 && (page.colorByte & 0x40);
    out.bandWidth = b1200 ? 9856 : 4928;
    out.rows = (b1200 ? 128 : 256) / (out.twoBit ? 2 : 1);
    const size_t bits = (size_t)out.bandWidth * (out.twoBit ? 2 : 1);
    // Rows are padded to whole 32-bit words. Every shape gives the same raw plane of 157696 bytes:
    // 616-byte rows x 256 at one bit, or 1232-byte rows x 128 at two bits.
    out.rowBytes = 4 * ((bits + 31) / 32);
    const size_t rawSize = out.rowBytes * out.rows;

    auto fail = [&](const Item &rec, size_t at, const std::string &expected) {
        err.offset = rec.offset + at;
        err.expected = expected;
        return false;
    };
    HostBand band;
    // rop says a band is open behind its 11 CC, and planes counts that band's plane records so
    // far, 0 to 4.
    bool rop = false;
    int planes = 0;
    for (size_t i = 0; i < page.records.size(); i++) {
        const Item &rec = page.records[i];
        const uint8_t *b = rec.bytes.data();
        const uint8_t op = rec.opcode();
        if (PrinterDrawingRecord(op))
            return fail(rec, 0, "no record of a printer-rendered page on a host-rendered page");
        switch (op) {
        case 0x11:
            if (b[1] != 0xCC)
                return fail(rec, 1, "the ROP 11 CC that opens a host band");
            if (rop)
                return fail(rec, 0, "the C plane record behind 11 CC");
            rop = true;
            band.record = i;
            break;
        case 0xBF: {
            if (!rop)
                return fail(rec, 0, "the ROP 11 CC before a host band's planes");
            if (planes >= 4)
                return fail(rec, 0, "a band end behind the K plane");
            // Exactly one size slot may be set, and its index must equal planes, which keeps C, M,
            // Y, K order: a band's third plane record may fill only slot 2.
            int slot = -1;
            for (int k = 0; k < 4; k++) {
                if (U24(b + 1 + 3 * k) == 0)
                    continue;
                if (slot >= 0)
                    return fail(rec, 1 + 3 * k, "one size slot of a plane record");
                slot = k;
            }
            if (slot != planes)
                return fail(rec, 1, std::string("the size slot of the ") + "CMYK"[planes] + " plane");
            const uint32_t size = U24(b + 1 + 3 * slot);
            const uint8_t *data = b + kPlaneRecordHead;
            const size_t have = rec.bytes.size() - kPlaneRecordHead;
            if (size == kRawPlane) {
                if (have != rawSize)
                    return fail(rec, 0, "a raw plane of " + std::to_string(rawSize) + " bytes");
                if (keepPlanes)
                    band.planes[slot].assign(data, data + have);
                band.raw[slot] = true;
                band.sizes[slot] = (uint32_t)have;
            } else {
                std::string why;
                // A compressed plane must decode to rows rows in exactly the bytes left. Without
                // keepPlanes a null plane is passed, so the rows are only checked.
                if (!DecompressPlane(data, have, out.rowBytes, out.rows, keepPlanes ? &band.planes[slot] : nullptr,
                                     why))
                    return fail(rec, kPlaneRecordHead, "a plane of " + std::to_string(out.rows) + " rows: " + why);
                band.sizes[slot] = size;
            }
            planes++;
            break;
        }
        case 0x1E:
        case 0x1F:
            // A band end takes no planes or all four. Behind 11 CC it needs all four, so a bare
            // band end is one with neither an 11 CC nor planes.
            if (planes != 0 && planes != 4)
                return fail(rec, 0, std::string("the ") + "CMYK"[planes] + " plane record");
            if (rop && planes == 0)
                return fail(rec, 0, "the C plane record behind 11 CC");
            band.drawn = planes == 4;
            band.end = op;
            if (!band.drawn)
                band.record = i;
            out.bands.push_back(std::move(band));
            band = HostBand();
            rop = false;
            planes = 0;
            break;
        default:
            if (rop)
                return fail(rec, 0, "the plane records of a host band");
            break;
        }
    }
    if (rop) {
        // A band still open when the records run out is reported at the last record, or at the
        // page when it has none.
        err.offset = page.records.empty() ? page.offset : page.records.back().offset;
        err.expected = "the band end of the last host band";
        return false;
    }
    return true;
}

void RenderHostBand(const HostPage &host, int b, std::vector<uint8_t> &rgb)
{
    rgb.assign((size_t)host.bandWidth * host.rows * 3, 0xFF);
    if (b < 0 || b >= (int)host.bands.size() || !host.bands[b].drawn)
        return;
    const HostBand &band = host.bands[b];
    const int bits = host.twoBit ? 2 : 1, perByte = 8 / bits, mask = (1 << bits) - 1;
    const int unit = host.twoBit ? 85 : 255;
    for (int y = 0; y < host.rows; y++) {
        uint8_t *px = rgb.data() + (size_t)y * host.bandWidth * 3;
        const uint8_t *rows[4];
        for (int k = 0; k < 4; k++)
            rows[k] = band.planes[k].data() + (size_t)y * host.rowBytes;
        for (int x = 0; x < host.bandWidth; x++, px += 3) {
            // Same bit order as Level: with two bits x = 5 gives 8 - 2 x 2 = 4, and with one bit x
            // = 3 gives 8 - 4 = 4.
            const int shift = 8 - bits * (x % perByte + 1);
            int level[4];
            for (int k = 0; k < 4; k++)
                level[k] = unit * ((rows[k][x / perByte] >> shift) & mask);
            for (int c = 0; c < 3; c++)
                px[c] = (uint8_t)(255 - std::min(255, level[c] + level[3]));
        }
    }
}

bool DecodeHostDrawing(const Page &page, PageDrawing &out, Error &err)
{
    // Being shared into the drawing, the HostPage keeps its decoded planes alive after this call.
    // Bare band ends count as bands too.
    auto host = std::make_shared<HostPage>();
    if (!DecodeHostPage(page, *host, err))
        return false;
    out.bandWidth = host->bandWidth;
    out.bandHeight = host->rows;
    out.bands = (int)host->bands.size();
    out.host = host;
    return true;
}

} // namespace veza
