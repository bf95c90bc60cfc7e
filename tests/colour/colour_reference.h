// Plain pixel-by-pixel forms of the conversion and screening rules, to check
// the driver's faster code against.
#pragma once

#include <cstdint>
#include <vector>

#include "halftone.h"

namespace ref {

// Formula with full black removal, or keep-grey (no removal from colours
// with two equal channels); result C | M << 8 | Y << 16 | K << 24.
uint32_t Formula(int r, int g, int b, bool keepGrey);
// Mono branch: grey through the luma weights 0.30, 0.59, 0.11 and the tone curve.
uint32_t Mono(const uint8_t tone[256], int r, int g, int b);

// Threshold of page pixel (x, y) for ink i (0 C, 1 M, 2 Y, 3 K); plane p of a
// type-8 set (0: t0, 1: t1, 2: t2).
int Threshold(const HalftoneState &ht, int ink, unsigned x, unsigned y, int plane = 0);

// Host screens of a band into planes of rowBytes a row.
void Screen1(const HalftoneState &ht, const uint8_t *cmyk, unsigned width, unsigned rows, unsigned firstRow,
             unsigned rowBytes, std::vector<uint8_t> planes[4]);
void Screen2(const HalftoneState &ht, const uint8_t *cmyk, unsigned width, unsigned rows, unsigned firstRow,
             unsigned rowBytes, std::vector<uint8_t> planes[4]);

} // namespace ref
