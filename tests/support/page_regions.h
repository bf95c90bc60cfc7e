// A printer-rendered page and a host-rendered page of the same drawing,
// compared region by region: what the printer page prints (vezaread's model
// of it: a colour command prints its device colour as it stands, a tint
// being a share of ink; a downloaded pattern and an image print their
// bits) against the ink the host page's planes carry on the same pixels.
// A region is what one colour, pattern or image draws within a square of
// the page, kept apart by how it is drawn: fills and wide lines, one-pixel
// lines, text, images.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "vezahost.h"
#include "vezaread.h"

struct Region {
    long pixels = 0;
    long printer[4] = {}, host[4] = {}; // ink sums, 0 .. 255 a pixel
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

enum RegionKind { FILLS, LINES, TEXT, IMAGES };
inline const char *const kKindNames[4] = {"fill", "one-pixel line", "text", "image"};

// kind, what draws it (a device colour, a pattern's bits or an image), square x, square y
using RegionKey = std::tuple<int, uint64_t, int, int>;

// The plane rows of a host page for page row y, C, M, Y, K; null where the
// band was sent undrawn (no ink).
void HostRows(const veza::HostPage &host, int y, const uint8_t *rows[4]);

// Sums, per region of the printer page (squares of square pixels), the ink
// it prints and the ink the host page prints on the same pixels. Pixels
// that a raster operation other than a plain copy of the pattern or the
// source leaves last are not counted.
std::map<RegionKey, Region> RegionsOf(const veza::PageDrawing &printer, const veza::HostPage &host, int square);
