// The drawing sample of the sample application: a page of every kind of
// drawing, drawn through the graphics engine's application calls. tqprint
// prints it, and the benchmarks draw the same page.
#pragma once

#include "windows.h"

// The drawing sample on one logical page of hdc: all parts, two a row, or
// with N-up (nup > 1) the part page % 7 on the logical page.
void DrawSamplePage(HDC hdc, int page, int nup);
