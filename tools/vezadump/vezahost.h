// Host-rendered pages of the printer stream: bands that the driver drew and
// screened itself and sends as plane records (0xBF), each band opened by the
// ROP record 11 CC and closed by a band end. Render mode 1 pages (colour
// byte with 0x40) carry two bits a pixel and two half-height bands for each
// band of the page; render mode 2 pages one bit a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vezaread.h"

namespace veza {

struct HostBand {
    bool drawn = false;                 // planes sent (else a bare band end)
    uint8_t end = 0x1E;                 // its band end, 0x1E or 0x1F
    bool raw[4] = {};                   // C, M, Y, K sent uncompressed
    uint32_t sizes[4] = {};             // bytes sent for each plane
    std::vector<uint8_t> planes[4];     // rows x rowBytes each when drawn
    size_t record = 0;                  // index of its first record in Page::records
};

struct HostPage {
    bool twoBit = false;                // two bits a pixel (render mode 1)
    int bandWidth = 0;                  // pixels: 4928, or 9856 at 1200 dpi
    int rows = 0;                       // rows of a sent band
    size_t rowBytes = 0;                // bytes of a plane row
    std::vector<HostBand> bands;        // in the order sent

    // Ink level 0-255 of pixel x, row y of sent band b for ink i (0 C, 1 M,
    // 2 Y, 3 K): a set bit is 255, a two-bit level L is 85 L.
    int Level(int b, int ink, int x, int y) const;
};

// A page is host-rendered when it carries plane records or its colour byte
// says render mode 1.
bool IsHostPage(const Page &page);

// Decodes the bands of a host-rendered page. Fails at the first record that
// does not fit: a ROP other than 11 CC, plane records out of C, M, Y, K
// order or not behind 11 CC, a plane record with more or fewer than one size
// slot, a plane that does not decode to its rows in exactly its size (or a
// raw one of another size), a band end after one to three planes, or a
// record that only printer-rendered pages carry. Without keepPlanes the
// planes are decoded and checked, but not kept (every band's planes empty).
bool DecodeHostPage(const Page &page, HostPage &out, Error &err, bool keepPlanes = true);

// Draws sent band b as 8-bit RGB, bandWidth x rows pixels: each ink's level
// shows as on a printer-rendered page, R = 255 - min(255, C + K), G and B
// alike from M and Y.
void RenderHostBand(const HostPage &host, int b, std::vector<uint8_t> &rgb);

// The hook of DecodeDrawing: a drawing whose bands are the sent bands.
bool DecodeHostDrawing(const Page &page, PageDrawing &out, Error &err);

} // namespace veza
