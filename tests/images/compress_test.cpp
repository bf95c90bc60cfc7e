// Plane compression: the bytes of single rows as the printer decodes them,
// the cap and the early give-up, and round trips of planes (random, of few
// values, screened) through the stream reader's decoder and through a second
// decoder written here from the format alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "color_simd.h"
#include "compress.h"
#include "vezaimage.h"

namespace {

typedef std::vector<uint8_t> Bytes_t;

// Compresses a plane without cap; empty on failure.
Bytes_t Compress(const Bytes_t &plane, size_t rowBytes)
{
    size_t rows = plane.size() / rowBytes;
    Bytes_t out(rows * COMP_ROW_RECORD_MAX(rowBytes) + COMP_ROW_RECORD_MAX(rowBytes));
    DWORD n = Comp_CompressPlane(plane.data(), out.data(), static_cast<WORD>(rowBytes), static_cast<WORD>(rows),
                                 static_cast<DWORD>(out.size() - COMP_ROW_RECORD_MAX(rowBytes)));
    out.resize(n);
    return out;
}

Bytes_t Hex(const std::string &text)
{
    Bytes_t out;
    for (size_t i = 0; i < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes_t &bytes)
{
    std::string s;
    char sz[4];
    for (uint8_t b : bytes) {
        snprintf(sz, sizeof(sz), s.empty() ? "%02X" : " %02X", b);
        s += sz;
    }
    return s;
}

// A decoder of the plane code written from its description alone, apart
// from the stream reader's: false when the bytes do not make exactly `rows`
// row records of rowBytes bytes.
bool DecodeByTheFormat(const Bytes_t &packed, size_t rowBytes, size_t rows, Bytes_t &plane)
{
    plane.assign(rowBytes * rows, 0);
    Bytes_t seed(rowBytes, 0);
    size_t at = 0;
    for (size_t r = 0; r < rows; r++) {
        if (at + 2 > packed.size())
            return false;
        const size_t end = at + (packed[at] | packed[at + 1] << 8);
        if (end < at + 2 || end > packed.size())
            return false;
        size_t i = at + 2, x = 0;
        // An extension: 0xFF bytes and one below, summed onto base.
        auto chain = [&](size_t base, size_t &value) {
            value = base;
            while (i < end) {
                uint8_t b = packed[i++];
                value += b;
                if (b != 0xFF)
                    return true;
            }
            return false;
        };
        while (i < end) {
            const uint8_t t = packed[i++];
            const bool repeat = (t & 0x80) != 0;
            size_t skip = (t >> 3) & 15, count = (t & 7) + (repeat ? 2 : 1);
            if (skip == 15 && !chain(15, skip))
                return false;
            if ((t & 7) == 7 && !chain(repeat ? 9 : 8, count))
                return false;
            x += skip;
            if (x + count > rowBytes || i + (repeat ? 1 : count) > end)
                return false;
            if (repeat)
                memset(&seed[x], packed[i++], count);
            else
                memcpy(&seed[x], &packed[i], count), i += count;
            x += count;
        }
        memcpy(&plane[r * rowBytes], seed.data(), rowBytes);
        at = end;
    }
    return at == packed.size();
}

// Checks that the plane decodes back to itself, with the stream reader's
// decoder and with DecodeByTheFormat, with every row record within the bound.
void ExpectRoundTrip(const Bytes_t &plane, size_t rowBytes, const std::string &what)
{
    Bytes_t packed = Compress(plane, rowBytes);
    ASSERT_FALSE(packed.empty()) << what;
    std::vector<uint8_t> decoded;
    std::string why;
    ASSERT_TRUE(veza::DecompressPlane(packed.data(), packed.size(), rowBytes, plane.size() / rowBytes, decoded, why))
        << what << ": " << why;
    EXPECT_EQ(decoded, plane) << what;
    Bytes_t again;
    ASSERT_TRUE(DecodeByTheFormat(packed, rowBytes, plane.size() / rowBytes, again)) << what;
    EXPECT_EQ(again, plane) << what;
    size_t pos = 0;
    while (pos + 2 <= packed.size()) {
        size_t length = packed[pos] | packed[pos + 1] << 8;
        EXPECT_LE(length, COMP_ROW_RECORD_MAX(rowBytes)) << what << " at " << pos;
        pos += length;
    }
}

} // namespace

TEST(PlaneCompression, RowsCodeAsThePrinterReadsThem)
{
    // A repeat costs two bytes, a literal one over its data: runs of two or
    // more become repeats between literals, and inside a literal only runs
    // of four, or of three that end it, since the literal must start again.
    const struct {
        const char *row;       // first row of a plane, coded against zeros
        const char *record;
    } cases[] = {
        {"00 00 00 00", "02 00"},
        {"00 AA AA AA AA 00", "04 00 8A AA"},
        {"AA AA AA", "04 00 81 AA"},
        {"01 02 03 04 05 06 07 08", "0C 00 07 00 01 02 03 04 05 06 07 08"},
        {"07 07 07 07 07 07 07 07 07", "05 00 87 00 07"},
        {"01 02 02 03", "07 00 03 01 02 02 03"},
        {"09 09 09 09 01 02 03 03", "09 00 82 09 03 01 02 03 03"},
        {"01 05 05 05 05 02", "08 00 00 01 82 05 00 02"},
        {"01 05 05 05", "06 00 00 01 81 05"},
        {"01 05 05 05 02", "08 00 04 01 05 05 05 02"},
    };
    for (const auto &c : cases) {
        Bytes_t row = Hex(c.row);
        EXPECT_EQ(ToHex(Compress(row, row.size())), c.record) << c.row;
    }

    // Skips: 20 and 285 zero bytes before a 05.
    Bytes_t skip20(21, 0), skip285(286, 0);
    skip20.back() = 5;
    skip285.back() = 5;
    EXPECT_EQ(ToHex(Compress(skip20, skip20.size())), "05 00 78 05 05");
    EXPECT_EQ(ToHex(Compress(skip285, skip285.size())), "06 00 78 FF 0F 05");

    // Long runs: a repeat of 9 + 255 + 36 = 300 and a literal of 8 + 255.
    Bytes_t repeat(300, 0x33);
    EXPECT_EQ(ToHex(Compress(repeat, repeat.size())), "06 00 87 FF 24 33");
    Bytes_t literal(263);
    for (size_t i = 0; i < literal.size(); i++)
        literal[i] = static_cast<uint8_t>(1 + i % 2);
    Bytes_t packed = Compress(literal, literal.size());
    ASSERT_EQ(packed.size(), 2u + 3u + 263u);
    EXPECT_EQ(ToHex(Bytes_t(packed.begin(), packed.begin() + 5)), "0C 01 07 FF 00");
}

TEST(PlaneCompression, LaterRowsCodeOnlyTheirChanges)
{
    // Row 2 equals row 1; row 3 changes byte 2 only (skip 2, literal of 1);
    // row 4 equals row 3.
    Bytes_t plane = Hex("11 22 33 44 55 66 "
                        "11 22 33 44 55 66 "
                        "11 22 00 44 55 66 "
                        "11 22 00 44 55 66");
    EXPECT_EQ(ToHex(Compress(plane, 6)), "09 00 05 11 22 33 44 55 66 02 00 04 00 10 00 02 00");

    // A repeat reaches over bytes that equal the row before: FF FF FF FF FF
    // over 00 FF 00 FF 00 changes three bytes that one repeat of five codes.
    Bytes_t screen = Hex("00 FF 00 FF 00 FF "
                         "FF FF FF FF FF FF");
    EXPECT_EQ(ToHex(Compress(screen, 6)), "08 00 08 FF 08 FF 08 FF 04 00 83 FF");
    // A run whose changed bytes are only its first: nothing beyond them.
    Bytes_t edge = Hex("00 00 00 00 00 00 "
                       "FF FF 00 00 00 00 "
                       "00 00 00 00 00 00");
    EXPECT_EQ(ToHex(Compress(edge, 6)), "02 00 04 00 80 FF 04 00 80 00");
}

TEST(PlaneCompression, CapIsCheckedAfterEveryRow)
{
    // Three rows of 8 distinct bytes: each record is 12 bytes.
    Bytes_t plane(24);
    for (size_t i = 0; i < plane.size(); i++)
        plane[i] = static_cast<uint8_t>(i + 1);
    Bytes_t out(64 + COMP_ROW_RECORD_MAX(8));
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 8, 3, 36), 36u);
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 8, 3, 35), 0u);  // only the last row goes over
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 8, 0, 64), 0u);
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 0, 3, 64), 0u);
}

TEST(PlaneCompression, GivesUpOnceTheRowsLeftCannotFit)
{
    // A row of 8 distinct bytes (a 12-byte record) and three rows equal to
    // it (2 bytes each): 18 bytes. With a cap of 17 the plane is out of
    // reach after its first row, since every row left needs its 2 bytes:
    // nothing is written behind the first record.
    Bytes_t plane(32);
    for (size_t i = 0; i < plane.size(); i++)
        plane[i] = static_cast<uint8_t>(i % 8 + 1);
    const uint8_t kUntouched = 0xEE;
    Bytes_t out(64 + COMP_ROW_RECORD_MAX(8), kUntouched);
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 8, 4, 18), 18u);
    std::fill(out.begin(), out.end(), kUntouched);
    EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), 8, 4, 17), 0u);
    EXPECT_EQ(Bytes_t(out.begin() + 12, out.end()), Bytes_t(out.size() - 12, kUntouched));
}

TEST(PlaneCompression, PlaneIsGivenUpOnceTheLeastItsRowsLeftTakeCannotFit)
{
    // Each row takes at least its length field, a token when it changed and
    // a literal byte for each changed byte equal to neither neighbour. Once
    // the rows coded so far, at their rate, would pass the cap, the encoder
    // adds up that least of the rows left and gives up when it cannot fit.
    const uint8_t kUntouched = 0xEE;
    const struct {
        const char *rows;
        WORD wRowBytes, wRows;
        DWORD dwCap;
        DWORD dwExpected;
        size_t cbWritten; // bytes from the start of the output that may be written
    } cases[] = {
        // "01 02 03" then an equal row: at least 6 and 2, and it takes exactly that.
        {"01 02 03 01 02 03", 3, 2, 8, 8, 8},
        // Pairs may become repeats: "05 05 09 09" has no byte alone, at least
        // 3; it takes "06 00 80 05 80 09", the equal row "02 00".
        {"05 05 09 09 05 05 09 09", 4, 2, 8, 8, 8},
        // Four rows of eight new bytes: the first record is 12 bytes, and 48
        // at that rate pass 40; the three rows left take at least 11 each, so
        // nothing is written behind the first record (two bytes a row left
        // would have let two more rows be coded).
        {"01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18 21 22 23 24 25 26 27 28 31 32 33 34 35 36 37 38", 8, 4,
         40, 0, 12},
    };
    for (const auto &c : cases) {
        Bytes_t plane = Hex(c.rows);
        Bytes_t out(c.dwCap + COMP_ROW_RECORD_MAX(c.wRowBytes), kUntouched);
        EXPECT_EQ(Comp_CompressPlane(plane.data(), out.data(), c.wRowBytes, c.wRows, c.dwCap), c.dwExpected) << c.rows;
        EXPECT_EQ(Bytes_t(out.begin() + c.cbWritten, out.end()), Bytes_t(out.size() - c.cbWritten, kUntouched))
            << c.rows;
    }
}

TEST(PlaneCompression, EveryInstructionSetLevelCodesTheSameBytes)
{
    // Rows of every length around the widths the levels read at once (16,
    // 32 and 64 bytes and the byte after them), of few values so that runs,
    // pairs and bytes alone are all common, against caps that cut planes
    // anywhere; the lowest level is the reference.
    std::mt19937 rng(77);
    std::vector<DWORD> levels;
    for (DWORD level = SIMD_SCALAR; level <= Simd_Level(SIMD_BEST); level++)
        levels.push_back(level);
    for (size_t rowBytes = 1; rowBytes <= 200; rowBytes++) {
        for (int kind = 0; kind < 3; kind++) {
            const size_t rows = 1 + rng() % 6;
            Bytes_t plane(rowBytes * rows);
            for (size_t i = 0; i < plane.size(); i++) {
                uint8_t v = kind == 0 ? static_cast<uint8_t>(rng() % 3) : static_cast<uint8_t>(rng());
                // Rows that mostly repeat the row before.
                plane[i] = kind == 2 && i >= rowBytes && rng() % 8 ? plane[i - rowBytes] : v;
            }
            const DWORD caps[] = {static_cast<DWORD>(plane.size() * 2 + 16),
                                  static_cast<DWORD>(rng() % (plane.size() + 8))};
            for (DWORD cap : caps) {
                Bytes_t reference;
                for (DWORD level : levels) {
                    Bytes_t out(cap + COMP_ROW_RECORD_MAX(rowBytes));
                    DWORD n = Comp_CompressPlaneAt(level, plane.data(), out.data(), static_cast<WORD>(rowBytes),
                                                   static_cast<WORD>(rows), cap);
                    out.resize(n);
                    if (level == levels.front())
                        reference = out;
                    else
                        EXPECT_EQ(out, reference) << "level " << level << ", rows of " << rowBytes << ", cap " << cap;
                }
            }
        }
    }
}

TEST(PlaneCompression, RowRecordLongerThanItsLengthFieldIsRefused)
{
    // 65535 bytes without two equal neighbours need more than 65535 bytes:
    // a literal of all of them, with its count extension.
    const size_t kRow = 65535;
    Bytes_t row(kRow);
    for (size_t i = 0; i < kRow; i++)
        row[i] = i % 2 == 0 ? 0x5A : 0xA5;
    Bytes_t out(COMP_ROW_RECORD_MAX(kRow) * 2);
    EXPECT_EQ(Comp_CompressPlane(row.data(), out.data(), kRow, 1, static_cast<DWORD>(out.size())), 0u);
    // Half of it fits.
    EXPECT_GT(Comp_CompressPlane(row.data(), out.data(), kRow / 2, 1, static_cast<DWORD>(out.size())), 0u);
}

TEST(PlaneCompression, PlanesRoundTripThroughTheDecoder)
{
    const size_t kRow = 616;  // a 600-dpi band row of one bit a pixel
    const size_t kRows = 16;
    std::mt19937 rng(1234);

    struct Plane {
        const char *name;
        Bytes_t bytes;
    };
    std::vector<Plane> planes;
    planes.push_back({"all white", Bytes_t(kRow * kRows, 0)});
    planes.push_back({"all black", Bytes_t(kRow * kRows, 0xFF)});
    Bytes_t alternating(kRow * kRows);
    for (size_t i = 0; i < alternating.size(); i++)
        alternating[i] = (i / kRow) % 2 ? 0xAA : 0x55;
    planes.push_back({"alternating rows", alternating});
    Bytes_t single(kRow * kRows, 0);
    for (size_t r = 1; r < kRows; r++) {
        std::copy(single.begin() + (r - 1) * kRow, single.begin() + r * kRow, single.begin() + r * kRow);
        single[r * kRow + (r * 37) % kRow] ^= 0x10;  // one byte changes per row
    }
    planes.push_back({"single changes", single});
    Bytes_t noise(kRow * kRows);
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>(rng());
    planes.push_back({"random bytes", noise});
    // Few distinct values make runs, pairs and the a b b pattern common.
    for (int alphabet : {2, 3}) {
        Bytes_t few(kRow * kRows);
        for (uint8_t &b : few)
            b = static_cast<uint8_t>(rng() % alphabet);
        planes.push_back({alphabet == 2 ? "two values" : "three values", few});
    }
    Bytes_t worst(kRow * kRows);
    for (size_t i = 0; i < worst.size(); i++)
        worst[i] = static_cast<uint8_t>(i % 3 == 0 ? 1 + (i / kRow) % 2 : 7 + (i / kRow) % 2);
    planes.push_back({"a b b", worst});
    // A screened grey: the same sparse dot rows repeat every four rows.
    Bytes_t dots(kRow * kRows, 0);
    for (size_t r = 0; r < kRows; r++)
        for (size_t i = (r % 4) * 2; i < kRow; i += 8)
            dots[r * kRow + i] = 0x88;
    planes.push_back({"screened dots", dots});

    // Screened inks as the host bands carry them: levels of a picture
    // against an 8 x 8 ordered threshold matrix, one bit a pixel.
    static const uint8_t bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                        {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                        {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    const struct {
        const char *name;
        int (*level)(size_t x, size_t y); // 0-255
    } pictures[] = {
        {"screened light grey", [](size_t, size_t) { return 26; }},
        {"screened mid grey", [](size_t, size_t) { return 128; }},
        {"screened dark grey", [](size_t, size_t) { return 230; }},
        {"screened gradient", [](size_t x, size_t) { return (int)(x * 255 / (kRow * 8)); }},
        {"screened disk", [](size_t x, size_t y) {
             long dx = (long)x - 2000, dy = (long)y * 40 - 300;
             return dx * dx + dy * dy < 1500L * 1500L ? 180 : 0;
         }},
        {"screened text", [](size_t x, size_t y) { return (x / 7 + y / 3) % 5 < 2 && x % 600 < 500 ? 255 : 0; }},
    };
    for (const auto &picture : pictures) {
        Bytes_t bits(kRow * kRows * 4, 0);
        for (size_t y = 0; y < kRows * 4; y++)
            for (size_t x = 0; x < kRow * 8; x++)
                if (picture.level(x, y) > bayer[y % 8][x % 8] * 4 + 2)
                    bits[y * kRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        planes.push_back({picture.name, bits});
    }

    for (const Plane &p : planes)
        ExpectRoundTrip(p.bytes, kRow, p.name);

    // Short rows of every length 1..40 with random content of few values.
    for (size_t r = 1; r <= 40; r++) {
        Bytes_t plane(r * 8);
        for (uint8_t &b : plane)
            b = static_cast<uint8_t>(rng() % 3);
        ExpectRoundTrip(plane, r, "rows of " + std::to_string(r) + " bytes");
    }
}

TEST(PlaneCompression, DecoderRefusesBrokenRecords)
{
    const struct {
        const char *name;
        const char *bytes;
    } cases[] = {
        {"length below 2", "01 00"},
        {"length beyond the data", "09 00 00 01"},
        {"literal past the row", "07 00 03 01 02 03 04"},
        {"skip past the row", "04 00 F8 0A"},
        {"literal data beyond the record", "04 00 02 01"},
        {"count extension beyond the record", "03 00 07"},
        {"trailing bytes", "02 00 02 00"},
    };
    for (const auto &c : cases) {
        Bytes_t bytes = Hex(c.bytes);
        std::vector<uint8_t> plane;
        std::string why;
        EXPECT_FALSE(veza::DecompressPlane(bytes.data(), bytes.size(), 3, 1, plane, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// A plane of more rows than its bytes can hold row records for is refused
// before its memory is taken: a header of the widest and tallest image over
// a few bytes would otherwise make the reader fill half a gigabyte a plane.
TEST(PlaneCompression, DecoderRefusesMoreRowsThanItsBytesHold)
{
    Bytes_t bytes = Hex("02 00 02 00 02 00");
    const size_t rowBytes = veza::ImageRowBytes(65535);
    std::vector<uint8_t> plane;
    std::string why;
    EXPECT_FALSE(veza::DecompressPlane(bytes.data(), bytes.size(), rowBytes, 65535, plane, why));
    EXPECT_NE(why.find("65535 rows in 6 bytes"), std::string::npos) << why;
    EXPECT_EQ(plane.capacity(), 0u);
    EXPECT_FALSE(veza::DecompressPlane(bytes.data(), bytes.size(), rowBytes, 4, plane, why)) << "one row short";
    ASSERT_TRUE(veza::DecompressPlane(bytes.data(), bytes.size(), rowBytes, 3, plane, why)) << why;
    EXPECT_EQ(plane, std::vector<uint8_t>(3 * rowBytes, 0));
}
