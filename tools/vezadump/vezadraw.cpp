// Decoding of the drawing records of a printer-rendered page and their
// rendering into ink levels. See vezaread.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "vezabytes.h"
#include "vezahost.h"
#include "vezaread.h"

namespace veza {

namespace {

// Reads the two bytes as a signed 16-bit value, so bytes FF FF give -1 and 00 80 give -32768.
int S16(const uint8_t *p) { return (int16_t)(uint16_t)U16(p); }

// Unit steps of the pixel-chain directions.
const int kChainDx[8] = {1, -1, 0, 1, -1, 0, 1, -1};
// Chain indexes both tables with the top three bits of a code byte, so v = 6 steps (+1, +1) and v
// = 2 steps (0, -1).
const int kChainDy[8] = {0, 0, -1, -1, -1, 1, 1, 1};

// Walks one page's records once, in order, keeping the current band, ROP, brush, glyph set and
// pattern planes as it goes, and appends brushes, glyph bitmaps, draw ops and images to the
// PageDrawing; the first record that does not fit sets the Error and ends the walk.
class Decoder {
public:
    // The image collector gets a flag that is true only when the low nibble of the page's colour
    // byte is 0x0E.
    Decoder(const Page &page, PageDrawing &out, Error &err)
        : m_page(page), m_out(out), m_err(err), m_images((page.colorByte & 0x0F) == 0x0E)
    {
    }

    bool Run()
    {
        // Either choice gives the same pixel count per band: 9856 x 128 and 4928 x 256 are both
        // 1,261,568.
        bool b1200 = m_page.paper[2] == 120;
        m_out.bandWidth = b1200 ? 9856 : 4928;
        m_out.bandHeight = b1200 ? 128 : 256;
        // Once band reaches this count the loop stops, so records after the last band end are
        // never decoded.
        m_out.bands = (int)m_page.bandEnds.size();
        int band = 0;
        for (size_t i = 0; i < m_page.records.size() && band < m_out.bands; i++) {
            const Item &rec = m_page.records[i];
            m_index = i;
            m_rec = &rec;
            m_band = band;
            // Every record other than 0xBC closes a pending image first, so an image's plane
            // records must follow one another directly.
            if (rec.opcode() != 0xBC && !FinishImage())
                return false;
            switch (rec.opcode()) {
            case 0x1E:
            case 0x1F: band++; break;
            // The ROP is only stored here; NewOp copies it into each op made afterwards.
            case 0x11: m_rop = rec.bytes[1]; break;
            case 0xF8: SolidBrush(); break;
            case 0x09:
                // After a reset, a pattern select fails until its four planes are downloaded
                // again.
                m_patterns.clear();
                m_out.patternResets++;
                break;
            case 0x08: PatternPlane(); break;
            case 0x38:
                if (!SelectPattern())
                    return false;
                break;
            // Every declaration is appended, duplicates included; SendGlyph only checks
            // membership.
            case 0x04: m_out.declaredSets.push_back((uint16_t)U16(&rec.bytes[1])); break;
            case 0x05:
                // The current set applies to every later 0x02 and 0x06 until the next 0x05.
                m_set = (uint16_t)U16(&rec.bytes[1]);
                m_out.selectedSets.push_back(m_set);
                break;
            case 0x02:
                if (!SendGlyph())
                    return false;
                break;
            case 0x06:
                if (!PlaceGlyph())
                    return false;
                break;
            case 0x70:
            case 0x71:
            case 0x72:
            case 0x73:
            case 0x74:
                if (!Vector())
                    return false;
                break;
            case 0xBC:
                if (!ImageRecord())
                    return false;
                break;
            case 0xBF: m_out.undrawn++; break;
            default: break;
            }
        }
        // Closes an image whose plane records are the last ones walked.
        if (!FinishImage())
            return false;
        // The images move out at the end because ImageRecord's ops hold indexes into this list
        // while the walk goes on.
        m_out.images = std::move(m_images.images);
        return true;
    }

private:
    const Page &m_page;
    PageDrawing &m_out;
    Error &m_err;
    size_t m_index = 0;
    const Item *m_rec = nullptr;
    int m_band = 0;
    uint8_t m_rop = 0;
    // -1 means no brush; the renderer then paints P as black, since Shown(0xFFFFFFFF) gives 0 in
    // every channel.
    int m_brush = -1;
    uint16_t m_set = 0;
    std::map<int, std::vector<uint8_t>> m_patterns;          // id -> plane
    // A glyph sent again under the same (set, code) replaces the entry, so later placements use
    // the newer bitmap.
    std::map<std::pair<int, int>, int> m_glyphs;             // (set, code) -> glyph
    std::vector<uint16_t> m_declared;
    ImageCollector m_images;

    // The offset is the current record's start plus at, a byte index into the record; it always
    // returns false so callers can write return Fail(...).
    bool Fail(size_t at, const std::string &expected)
    {
        m_err.offset = m_rec->offset + at;
        m_err.expected = expected;
        return false;
    }

    // Byte 0 is the opcode; Vector switches on it.
    const uint8_t *B() const { return m_rec->bytes.data(); }

    void SolidBrush()
    {
        Brush brush;
        // The colour is the little-endian word at bytes 2..5, shown later through Shown.
        brush.color = U32(B() + 2);
        brush.record = m_index;
        m_out.brushes.push_back(brush);
        m_brush = (int)m_out.brushes.size() - 1;
    }

    void PatternPlane()
    {
        // The plane id is bytes 1..2 and its plane is the 128 bytes at 10..137; a second download
        // of the same id replaces the first.
        m_patterns[(int)U16(B() + 1)].assign(B() + 10, B() + 138);
        m_out.patternDownloads++;
    }

    bool SelectPattern()
    {
        Brush brush;
        brush.pattern = true;
        brush.record = m_index;
        // A select names four consecutive plane ids starting at id0, one for each byte of the
        // device colour; id0 0x0810 gives slot 2.
        int id0 = (int)U16(B() + 2);
        brush.slot = (id0 - 0x800) / 8;
        for (int k = 0; k < 4; k++) {
            auto it = m_patterns.find(id0 + k);
            if (it == m_patterns.end()) {
                char sz[96];
                snprintf(sz, sizeof(sz), "pattern 0x%04X downloaded on the page before it is selected", id0 + k);
                // The offset points at the 16-bit id field that would name plane k.
                return Fail(2 + 2 * k, sz);
            }
            // Each plane is a 32 x 32 tile, 4 bytes a row, as BrushAt reads it.
            memcpy(brush.planes[k], it->second.data(), 128);
        }
        m_out.brushes.push_back(brush);
        m_brush = (int)m_out.brushes.size() - 1;
        return true;
    }

    bool SendGlyph()
    {
        // The current set must have been declared by an earlier 0x04 on this page.
        if (std::find(m_out.declaredSets.begin(), m_out.declaredSets.end(), m_set) == m_out.declaredSets.end())
            return Fail(0, "glyph set " + std::to_string(m_set) + " declared (0x04) before a glyph is sent into it");
        GlyphBitmap g;
        g.set = m_set;
        g.code = (uint16_t)U16(B() + 1);
        g.field4 = (uint16_t)U16(B() + 6);
        g.field6 = (uint16_t)U16(B() + 8);
        g.width = (uint16_t)U16(B() + 10);
        g.height = (uint16_t)U16(B() + 12);
        // The bitmap length is the 24-bit field at bytes 3..5, and the bits start at byte 16.
        g.bits.assign(B() + 16, B() + 16 + U24(B() + 3));
        g.record = m_index;
        m_out.glyphs.push_back(g);
        m_glyphs[{g.set, g.code}] = (int)m_out.glyphs.size() - 1;
        return true;
    }

    bool PlaceGlyph()
    {
        DrawOp op = NewOp(DrawOp::Glyph);
        // Coordinates are page-wide; RenderBand subtracts the band's top row from pageY.
        op.pageX = (int)U16(B() + 1);
        op.pageY = (int)U16(B() + 3);
        op.code = (uint16_t)U16(B() + 5);
        op.set = m_set;
        auto it = m_glyphs.find({m_set, op.code});
        // The offset points at the code field, bytes 5..6.
        if (it == m_glyphs.end())
            return Fail(5, "a glyph sent (0x02) on the page for set " + std::to_string(m_set) + ", code " +
                               std::to_string(op.code));
        op.glyph = it->second;
        m_out.ops.push_back(std::move(op));
        return true;
    }

    // An image record: a new image is drawn where its record stands; a
    // record of one more plane completes the image before it.
    bool ImageRecord()
    {
        bool started = false;
        std::string why;
        // started is set only when this record opens a new image; a record that adds a plane to
        // the pending image adds no op.
        if (!m_images.Add(m_rec->bytes, m_index, started, why))
            return Fail(0, why);
        if (started) {
            DrawOp op = NewOp(DrawOp::Image);
            // The op refers to the new image by its index, which stays valid once the images move
            // into m_out.
            op.image = (int)m_images.images.size() - 1;
            op.pageX = m_images.images.back().header.x;
            op.pageY = m_images.images.back().header.y;
            m_out.ops.push_back(std::move(op));
        }
        return true;
    }

    bool FinishImage()
    {
        std::string why;
        // A failure is reported at byte 0 of the record that forced the image closed.
        return m_images.Finish(why) || Fail(0, why);
    }

    // Snapshots the per-record state, so a later change of ROP or brush does not affect ops
    // already made.
    DrawOp NewOp(DrawOp::Kind kind) const
    {
        DrawOp op;
        op.kind = kind;
        op.record = m_index;
        op.band = m_band;
        op.rop = m_rop;
        op.brush = m_brush;
        return op;
    }

    // Adds the span x1 <= x < x2 of band row y, cut to the band.
    void AddSpan(DrawOp &op, int64_t y, int64_t x1, int64_t x2) const
    {
        // A row outside the band drops the whole span; x is cut to the band, so x1 = -5, x2 = 3
        // keeps 0 <= x < 3.
        if (y < 0 || y >= m_out.bandHeight)
            return;
        x1 = std::max<int64_t>(x1, 0);
        x2 = std::min<int64_t>(x2, m_out.bandWidth);
        if (x1 < x2)
            op.spans.push_back({(int)y, (int)x1, (int)x2});
    }

    // Plots t = 1..k unit steps from (x, y) in (dx, dy), only those inside
    // the band, and moves (x, y) to the last.
    void Steps(DrawOp &op, int64_t &x, int64_t &y, int dx, int dy, int64_t k) const
    {
        // Finds the range lo..hi of t whose point stays inside the band on both axes without
        // testing all k; for x = -3, dx = 1, k = 10 it gives lo = 3, so only x = 0..7 are plotted.
        int64_t lo = 1, hi = k;
        auto limit = [&](int64_t p, int d, int64_t size) {
            // With no movement on an axis, either every point is inside or none is (hi = 0 empties
            // the loop).
            if (d == 0) {
                if (p < 0 || p >= size)
                    hi = 0;
            } else if (d > 0) {
                lo = std::max(lo, -p);
                hi = std::min(hi, size - 1 - p);
            } else {
                // Moving left from p, the point p - t stays below size only for t >= p - (size -
                // 1) and stays >= 0 only for t <= p.
                lo = std::max(lo, p - (size - 1));
                hi = std::min(hi, p);
            }
        };
        limit(x, dx, m_out.bandWidth);
        limit(y, dy, m_out.bandHeight);
        for (int64_t t = lo; t <= hi; t++)
            AddSpan(op, y + t * dy, x + t * dx, x + t * dx + 1);
        // The position moves the full k steps even when some or all of them were clipped.
        x += k * dx;
        y += k * dy;
    }

    bool Chain(DrawOp &op, const uint8_t *p, size_t n)
    {
        if (n < 2)
            return Fail(4, "a pixel chain of at least 2 bytes (the first x)");
        // The chain starts at the 16-bit x in bytes 0..1 and at the record's first row, and that
        // start pixel is plotted.
        int64_t x = (int64_t)U16(p), y = op.y;
        AddSpan(op, y, x, x + 1);
        size_t i = 2;
        while (i < n) {
            uint8_t c = p[i++];
            // The top three bits give the direction and the low five bits give the count or the
            // kind of jump.
            int v = c >> 5, f = c & 31;
            int dx = kChainDx[v], dy = kChainDy[v];
            // f 1..27 carry their count inline and need no more bytes; 28 and 29 take a one- or
            // two-byte count; 0, 30 and 31 are jumps with 1, 2 or 3 bytes of distances.
            size_t need = f == 28 || f == 0 ? 1 : f == 29 || f == 30 ? 2 : f == 31 ? 3 : 0;
            // Chain data starts at record byte 4, so 4 + i - 1 is the record offset of the code
            // byte itself.
            if (n - i < need)
                return Fail(4 + i - 1, "the " + std::to_string(need) + " byte(s) of a chain code");
            if (f >= 1 && f <= 29) {
                int64_t k = f <= 27 ? f : f == 28 ? p[i] : (int64_t)U16(p + i);
                Steps(op, x, y, dx, dy, k);
            } else {
                // A jump moves a columns and b rows in the direction's signs and plots only where
                // it lands; code 0xC0 with byte 0x35 has v = 6, a = 3, b = 5, so it moves (+3,
                // +5).
                int64_t a = f == 0 ? p[i] >> 4 : f == 30 ? p[i] : (int64_t)U16(p + i);
                int64_t b = f == 0 ? p[i] & 15 : f == 30 ? p[i + 1] : p[i + 2];
                x += a * dx;
                y += b * dy;
                AddSpan(op, y, x, x + 1);
            }
            i += need;
        }
        return true;
    }

    bool Delta(DrawOp &op, const uint8_t *p, size_t n)
    {
        if (n < 4)
            return Fail(4, "delta spans of at least 4 bytes (the first span)");
        // The first span is signed x1..x2 on the record's first row; the deltas then carry over
        // from one code to the next.
        int64_t x1 = S16(p), x2 = S16(p + 2), row = op.y;
        int64_t d1 = 0, d2 = 0;
        AddSpan(op, row, x1, x2);
        size_t i = 4;
        // A nibble is a signed 4-bit delta: 0xF gives -1 and 0x8 gives -8.
        auto nib = [](int v) { return v >= 8 ? v - 16 : v; };
        while (i < n) {
            uint8_t c = p[i++];
            int64_t rows = 1;
            // 0x80 takes two signed byte deltas, 0x8E one count byte, 0x8F two signed 16-bit
            // deltas; every other code is complete in its one byte.
            size_t need = c == 0x80 ? 2 : c == 0x8E ? 1 : c == 0x8F ? 4 : 0;
            if (n - i < need)
                return Fail(4 + i - 1, "the " + std::to_string(need) + " byte(s) of a delta code");
            // Both nibbles become new deltas for one row; 0x1F moves x1 by +1 and x2 by -1.
            if ((c >> 4) != 8) {
                d1 = nib(c >> 4);
                d2 = nib(c & 15);
            } else if (c == 0x80) {
                d1 = (int8_t)p[i];
                d2 = (int8_t)p[i + 1];
            } else if (c == 0x8E) {
                rows = p[i];
            } else if (c == 0x8F) {
                d1 = S16(p + i);
                d2 = S16(p + i + 2);
            } else {
                // 0x81..0x8D repeat the previous deltas for c & 15 rows; 0x83 gives three more
                // rows.
                rows = c & 15;
            }
            i += need;
            // Each row adds the deltas, then plots; a 0x8E count of 0 adds no row.
            for (int64_t r = 0; r < rows; r++) {
                x1 += d1;
                x2 += d2;
                row++;
                AddSpan(op, row, x1, x2);
            }
        }
        return true;
    }

    bool Vector()
    {
        const uint8_t *b = B();
        size_t n = m_rec->bytes.size();
        switch (b[0]) {
        case 0x74: {
            DrawOp op = NewOp(DrawOp::Rect);
            op.x = (int)U16(b + 1);
            // The rectangle's first row is byte 3, relative to the band, and it covers b[6] + 1
            // rows; rows past the band's bottom are dropped by AddSpan.
            op.y = b[3];
            op.width = (int)U16(b + 4);
            if (op.y >= m_out.bandHeight)
                return Fail(3, "a rectangle row inside the band");
            for (int r = 0; r <= b[6]; r++)
                AddSpan(op, op.y + r, op.x, (int64_t)op.x + op.width);
            m_out.ops.push_back(std::move(op));
            return true;
        }
        case 0x70:
        case 0x71:
        case 0x72: {
            DrawOp op = NewOp(b[0] == 0x70 ? DrawOp::Chain : b[0] == 0x71 ? DrawOp::DeltaSpans : DrawOp::RawSpans);
            // All three kinds start at the band row in byte 1, and their data begins at byte 4.
            op.y = b[1];
            if (op.y >= m_out.bandHeight)
                return Fail(1, "a first row inside the band");
            const uint8_t *p = b + 4;
            size_t len = n - 4;
            if (b[0] == 0x70 && !Chain(op, p, len))
                return false;
            if (b[0] == 0x71 && !Delta(op, p, len))
                return false;
            if (b[0] == 0x72) {
                // There are b[2] + 1 spans in each of b[3] + 1 rows, each 4 bytes of signed x1 and
                // x2; b[2] = 1, b[3] = 2 needs exactly 24 bytes.
                size_t spans = (size_t)b[2] + 1, rows = (size_t)b[3] + 1;
                if (spans * rows * 4 != len)
                    return Fail(2, "raw spans whose count fits the record (" + std::to_string(spans) + " x " +
                                       std::to_string(rows) + " spans in " + std::to_string(len) + " bytes)");
                for (size_t r = 0; r < rows; r++) {
                    for (size_t s = 0; s < spans; s++) {
                        const uint8_t *e = p + 4 * (r * spans + s);
                        AddSpan(op, op.y + (int64_t)r, S16(e), S16(e + 2));
                    }
                }
            }
            m_out.ops.push_back(std::move(op));
            return true;
        }
        case 0x73: {
            DrawOp op = NewOp(DrawOp::ColumnRuns);
            const uint8_t *p = b + 4;
            size_t len = n - 4;
            // The first 4 bytes of the data hold the starting column and runSet; every later
            // 4-byte group is one run of signed page rows y1..y2 in a column one left of the one
            // before.
            op.x = (int)U16(p);
            op.runSet = (uint16_t)U16(p + 2);
            // Runs are in page rows, so the band's top is subtracted; in band 2 with height 128,
            // rows 300..310 become band rows 44..54.
            int64_t top = (int64_t)m_band * m_out.bandHeight;
            // len / 4 groups less the first one; 16 bytes give runs k = 0, 1, 2.
            for (size_t k = 0; k + 1 < len / 4; k++) {
                int64_t x = (int64_t)op.x - (int64_t)k;
                int64_t y1 = std::max<int64_t>(S16(p + 4 + 4 * k) - top, 0);
                int64_t y2 = std::min<int64_t>(S16(p + 6 + 4 * k) - top, m_out.bandHeight);
                for (int64_t y = y1; y < y2; y++)
                    AddSpan(op, y, x, x + 1);
            }
            m_out.ops.push_back(std::move(op));
            return true;
        }
        }
        return true;
    }
};

// ROP3 bit by bit: bit 4P + 2S + D of the code gives the result.
inline uint8_t Rop3(uint8_t rop, uint8_t p, uint8_t s, uint8_t d)
{
    // Sums the minterms: bit 4P + 2S + D of rop set means that combination of P, S, D gives 1, so
    // 0xF0 returns P, 0xCC returns S and 0xAA returns D.
    uint8_t r = 0;
    for (int i = 0; i < 8; i++) {
        if (rop & (1 << i))
            r |= (uint8_t)(((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d));
    }
    return r;
}

// How a device colour shows.
inline void Shown(uint32_t device, uint8_t rgb[3])
{
    // Bytes 0..2 are one level per channel and byte 3 adds to all three; 0x40000010 gives 255 -
    // (0x10 + 0x40) = 0xAF in channel 0, and 0 maps to white.
    int k = (int)(device >> 24);
    for (int c = 0; c < 3; c++)
        rgb[c] = (uint8_t)(255 - std::min(255, (int)((device >> (8 * c)) & 0xFF) + k));
}

// The brush's colour at page column x, page row y.
inline void BrushAt(const Brush *brush, int x, int y, uint8_t rgb[3])
{
    if (brush == nullptr) {
        Shown(0xFFFFFFFF, rgb);
        return;
    }
    if (!brush->pattern) {
        Shown(brush->color, rgb);
        return;
    }
    uint32_t device = 0;
    // The tile repeats every 32 pixels, 4 bytes a row, highest bit first; x = 9, y = 1 reads byte
    // 5 with mask 0x40, and plane k sets byte k of the device colour.
    int at = (y % 32) * 4 + (x % 32) / 8;
    for (int k = 0; k < 4; k++) {
        if (brush->planes[k][at] & (0x80 >> (x % 8)))
            device |= 0xFFu << (8 * k);
    }
    Shown(device, rgb);
}

// The pattern term P of the ROP3 at page column x, page row y: the brush's
// colour, except that a solid colour sent with one of the three codes that
// invert P is that colour's complement already (the host inverts the colour
// before it converts it to inks), which the printer takes as NOT P.
inline void PatternAt(const Brush *brush, uint8_t rop, int x, int y, uint8_t p[3])
{
    BrushAt(brush, x, y, p);
    // Only solid brushes are inverted here; for pattern brushes P is the pattern as sent.
    if (brush != nullptr && !brush->pattern && (rop == 0x2A || rop == 0x2E || rop == 0xAE))
        for (int c = 0; c < 3; c++)
            p[c] = (uint8_t)~p[c];
}

// Applies the ROP3 with source s (0xFF or 0) to the pixel at page column x,
// page row y.
inline void Paint(uint8_t *px, const Brush *brush, uint8_t rop, uint8_t s, int x, int y)
{
    // s is 0xFF where the op's shape has ink and 0 elsewhere, applied to all three channels.
    uint8_t p[3];
    PatternAt(brush, rop, x, y, p);
    for (int c = 0; c < 3; c++)
        px[c] = Rop3(rop, p[c], s, px[c]);
}

// Applies the ROP3 with a source of its own per channel (an image pixel's colour).
inline void Paint(uint8_t *px, const Brush *brush, uint8_t rop, const uint8_t s[3], int x, int y)
{
    uint8_t p[3];
    PatternAt(brush, rop, x, y, p);
    for (int c = 0; c < 3; c++)
        px[c] = Rop3(rop, p[c], s[c], px[c]);
}

// The rows of an image that lie in the band starting at page row top.
void PaintImage(const PageDrawing &d, const DrawOp &op, int top, std::vector<uint8_t> &rgb)
{
    // The image is placed by its header in page coordinates; rows outside this band are skipped
    // and columns stop at the band's right edge.
    const Image &img = d.images[op.image];
    const Brush *brush = op.brush >= 0 ? &d.brushes[op.brush] : nullptr;
    const size_t stride = (size_t)d.bandWidth * 3;
    for (int j = 0; j < img.header.height; j++) {
        int y = img.header.y + j - top;
        if (y < 0 || y >= d.bandHeight)
            continue;
        uint8_t *row = rgb.data() + stride * y;
        for (int i = 0; i < img.header.width && img.header.x + i < d.bandWidth; i++) {
            int x = img.header.x + i;
            uint8_t s[3];
            Shown(img.DeviceAt(i, j), s);
            // The page row top + y is passed so a pattern brush lines up with the page and not the
            // band.
            Paint(row + 3 * x, brush, op.rop, s, x, top + y);
        }
    }
}

} // namespace

bool DecodeDrawing(const Page &page, PageDrawing &out, Error &err)
{
    // Both outputs are reset first, so nothing from an earlier page stays in them.
    out = PageDrawing();
    err = Error();
    // Host-rendered pages take a decoder of their own and skip the record walk.
    if (IsHostPage(page))
        return DecodeHostDrawing(page, out, err);
    Decoder decoder(page, out, err);
    return decoder.Run();
}

bool CheckDrawing(const Page &page, Error &err)
{
    if (IsHostPage(page)) {
        HostPage host;
        err = Error();
        // Host pages are checked with DecodeHostPage, its last argument false, and no drawing is
        // kept.
        return DecodeHostPage(page, host, err, false);
    }
    PageDrawing drawing;
    return DecodeDrawing(page, drawing, err);
}

void RenderBand(const PageDrawing &d, int band, std::vector<uint8_t> &rgb)
{
    if (d.host) {
        RenderHostBand(*d.host, band, rgb);
        return;
    }
    const size_t stride = (size_t)d.bandWidth * 3;
    // Each band starts white, and ops paint in record order, so each ROP's D term is what earlier
    // ops left.
    rgb.assign(stride * d.bandHeight, 0xFF);
    const int top = band * d.bandHeight;
    for (const DrawOp &op : d.ops) {
        if (op.band != band)
            continue;
        const Brush *brush = op.brush >= 0 ? &d.brushes[op.brush] : nullptr;
        if (op.kind == DrawOp::Image) {
            PaintImage(d, op, top, rgb);
            continue;
        }
        if (op.kind != DrawOp::Glyph) {
            for (const Span &s : op.spans) {
                // Spans were cut to the band by AddSpan, so s.y and the x range index inside the
                // buffer.
                uint8_t *row = rgb.data() + stride * s.y;
                for (int x = s.x1; x < s.x2; x++)
                    Paint(row + 3 * x, brush, op.rop, 0xFF, x, top + s.y);
            }
            continue;
        }
        const GlyphBitmap &g = d.glyphs[op.glyph];
        // Glyph rows are padded to whole bytes: a width of 10 uses 2 bytes a row.
        const int rowBytes = (g.width + 7) / 8;
        for (int gy = 0; gy < g.height; gy++) {
            int y = op.pageY + gy - top;
            if (y < 0 || y >= d.bandHeight)
                continue;
            uint8_t *row = rgb.data() + stride * y;
            for (int gx = 0; gx < g.width; gx++) {
                int x = op.pageX + gx;
                size_t at = (size_t)gy * rowBytes + gx / 8;
                // A row stops at the band's right edge or where the bitmap runs out.
                if (x >= d.bandWidth || at >= g.bits.size())
                    break;
                uint8_t s = (g.bits[at] & (0x80 >> (gx % 8))) ? 0xFF : 0;
                Paint(row + 3 * x, brush, op.rop, s, x, top + y);
            }
        }
    }
}

void RenderPage(const PageDrawing &d, std::vector<uint8_t> &rgb)
{
    // Bands stack top to bottom into one buffer, 3 bytes a pixel; a 9856 x 128 band is 3,784,704
    // bytes.
    const size_t bandBytes = (size_t)d.bandWidth * d.bandHeight * 3;
    rgb.clear();
    rgb.reserve(bandBytes * d.bands);
    std::vector<uint8_t> band;
    for (int b = 0; b < d.bands; b++) {
        RenderBand(d, b, band);
        rgb.insert(rgb.end(), band.begin(), band.end());
    }
}

} // namespace veza
