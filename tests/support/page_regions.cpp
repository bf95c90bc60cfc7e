/*
 * Builds an owner map of the printer page one band at a time. Each drawing operation of the band
 * paints its pixels in order, so the last operation on a pixel owns it. Operations whose raster
 * operation is not a plain copy of the pattern or the source clear ownership instead. Owned pixels
 * are then summed into regions keyed by kind, brush or image, and square, together with the ink
 * the host page's planes carry at the same pixel, read through HostRows. Region ids index keys and
 * sums densely in order of first use, and they are gathered into a map only at the end.
 */
#include "page_regions.h"

#include <algorithm>
#include <vector>

void HostRows(const veza::HostPage &host, int y, const uint8_t *rows[4])
{
    // host.rows rows make one host band: with 64 rows, page row 130 is row 2 of band 2.
    const int band = y / host.rows, row = y % host.rows;
    // A band past the end of the list is treated like an undrawn one.
    const bool drawn = band < (int)host.bands.size() && host.bands[band].drawn;
    for (int k = 0; k < 4; k++)
        rows[k] = drawn ? host.bands[band].planes[k].data() + (size_t)row * host.rowBytes : nullptr;
}

namespace {

// A brush's content as a key: its device colour, or a hash of its planes.
uint64_t BrushKey(const veza::Brush &brush)
{
    if (!brush.pattern)
        return brush.color;
    // An FNV-1a hash over the 4 x 128 pattern bytes. Bit 63 is set so that a pattern's key differs
    // from any colour key that has bit 63 clear.
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 128; i++)
            h = (h ^ brush.planes[k][i]) * 1099511628211ull;
    return h | 1ull << 63;
}

} // namespace

// (Written for speed in unoptimised builds: raw rows, no call a pixel where
// it can be helped.)
std::map<RegionKey, Region> RegionsOf(const veza::PageDrawing &printer, const veza::HostPage &host, int square)
{
    const int width = printer.bandWidth, height = printer.bandHeight;
    std::map<RegionKey, int> ids;
    std::vector<RegionKey> keys;
    std::vector<Region> sums;
    // Owner and device colour are held for one band at a time and reused; owner -1 marks a pixel
    // that no counted operation holds.
    std::vector<int32_t> ownerBuffer((size_t)width * height);
    std::vector<uint32_t> deviceBuffer((size_t)width * height);
    int32_t *owner = ownerBuffer.data();
    uint32_t *device = deviceBuffer.data();
    // Squares across a row, rounded up: width 4928 with square 100 gives 50.
    const int squares = (width + square - 1) / square;
    std::vector<int> idOf((size_t)squares);
    for (int b = 0; b < printer.bands; b++) {
        std::fill(ownerBuffer.begin(), ownerBuffer.end(), -1);
        const int top = b * height;
        for (const veza::DrawOp &op : printer.ops) {
            if (op.band != b)
                continue;
            const veza::Brush *brush = op.brush >= 0 ? &printer.brushes[op.brush] : nullptr;
            // With the source set, the operation copies the pattern when
            // it gives P whatever the destination (bits 7 and 6 set, 3 and
            // 2 clear); an image record copies its source under 0xCC.
            const bool image = op.kind == veza::DrawOp::Image;
            // For example, 0xF0 & 0xCC is 0xC0 and counts, while 0xFA & 0xCC is 0xC8 and does not.
            // An operation without a brush never counts.
            const bool counted = image ? op.rop == 0xCC : brush != nullptr && (op.rop & 0xCC) == 0xC0;
            const int kind = image ? IMAGES
                             : op.kind == veza::DrawOp::Glyph ? TEXT
                             : op.kind == veza::DrawOp::Chain ? LINES
                                                               : FILLS;
            // Operations with neither a brush nor an image all share the key value 0.
            const uint64_t what = image ? (uint64_t)op.image : brush ? BrushKey(*brush) : 0;
            // The region id is cached by square column for the current operation only, so two
            // operations never share a cached id.
            std::fill(idOf.begin(), idOf.end(), -1);
            // Marks pixel x of band row y as the op's, printing dev.
            auto paint = [&](int x, int y, uint32_t dev) {
                size_t at = (size_t)y * width + x;
                // A non-counted operation takes the pixel back from whatever drew it before, so
                // only what a plain copy leaves last is summed.
                if (!counted) {
                    owner[at] = -1;
                    return;
                }
                int &id = idOf[(size_t)(x / square)];
                if (id < 0) {
                    RegionKey key(kind, what, x / square, (top + y) / square);
                    // emplace keeps an existing id, while a new key gets the next id, keys.size(),
                    // and a fresh Region.
                    auto it = ids.emplace(key, (int)keys.size()).first;
                    if (it->second == (int)keys.size()) {
                        keys.push_back(key);
                        sums.emplace_back();
                    }
                    id = it->second;
                }
                owner[at] = id;
                device[at] = dev;
            };
            // The brush's device colour at pixel x of band row y: a pattern
            // prints full ink where its plane has a bit.
            auto brushAt = [&](int x, int y) -> uint32_t {
                if (!brush->pattern)
                    return brush->color;
                uint32_t dev = 0;
                // Patterns are 32 x 32 bits, four bytes a row, repeating over the page; a set bit
                // in plane k sets byte k of the colour to 255. For example, x 37 on page row 5
                // reads byte 20, bit 0x04.
                int at = ((top + y) % 32) * 4 + (x % 32) / 8;
                for (int k = 0; k < 4; k++)
                    if (brush->planes[k][at] & (0x80 >> (x % 8)))
                        dev |= 0xFFu << (8 * k);
                return dev;
            };
            if (image) {
                const veza::Image &img = printer.images[op.image];
                for (int j = 0; j < img.header.height; j++) {
                    int y = img.header.y + j - top;
                    if (y >= 0 && y < height)
                        for (int i = 0; i < img.header.width && img.header.x + i < width; i++)
                            paint(img.header.x + i, y, img.DeviceAt(i, j));
                }
            } else if (kind == TEXT) {
                const veza::GlyphBitmap &g = printer.glyphs[op.glyph];
                // Glyph rows are padded to whole bytes, and a bitmap shorter than its size is read
                // only as far as it goes.
                const int rowBytes = (g.width + 7) / 8;
                for (int gy = 0; gy < g.height; gy++) {
                    int y = op.pageY + gy - top;
                    if (y < 0 || y >= height)
                        continue;
                    for (int gx = 0; gx < g.width && op.pageX + gx < width; gx++) {
                        size_t at = (size_t)gy * rowBytes + gx / 8;
                        if (at < g.bits.size() && (g.bits[at] & (0x80 >> (gx % 8))))
                            paint(op.pageX + gx, y, counted ? brushAt(op.pageX + gx, y) : 0);
                    }
                }
            } else {
                // Span ends are exclusive, and sp.y is used as a row within the band.
                for (const veza::Span &sp : op.spans)
                    for (int x = sp.x1; x < sp.x2; x++)
                        paint(x, sp.y, counted ? brushAt(x, sp.y) : 0);
            }
        }
        const uint8_t *rows[4];
        for (int y = 0; y < height; y++) {
            HostRows(host, top + y, rows);
            const int32_t *o = owner + (size_t)y * width;
            const uint32_t *d = device + (size_t)y * width;
            for (int x = 0; x < width; x++) {
                // Pixels that no counted operation owns add nothing.
                if (o[x] < 0)
                    continue;
                // A region whose pixels were all taken by later operations keeps 0 pixels and its
                // initial bounds.
                Region &r = sums[(size_t)o[x]];
                r.pixels++;
                for (int k = 0; k < 4; k++) {
                    r.printer[k] += (d[x] >> (8 * k)) & 0xFF;
                    // Two-bit host pixels sit four to a byte from the high bits and scale 0..3 to
                    // 0, 85, 170 or 255, so pixel 5 reads byte 1 shifted right by 4. One-bit
                    // pixels read as 0 or 255.
                    if (rows[k] != nullptr)
                        r.host[k] += host.twoBit ? 85 * ((rows[k][x / 4] >> (6 - 2 * (x % 4))) & 3)
                                                 : 255 * ((rows[k][x / 8] >> (7 - x % 8)) & 1);
                }
                r.left = std::min(r.left, x), r.right = std::max(r.right, x);
                r.top = std::min(r.top, top + y), r.bottom = std::max(r.bottom, top + y);
            }
        }
    }
    std::map<RegionKey, Region> regions;
    for (size_t i = 0; i < keys.size(); i++)
        regions[keys[i]] = sums[i];
    return regions;
}
