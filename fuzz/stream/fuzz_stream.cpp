// Hands the printer stream reader (tools/vezadump's vezaread) a stream of
// any content, as vezadump reads a file: the framing of its jobs, pages,
// blocks and records, the listing of every item, the drawing records of
// every page read whole (also when a later byte does not fit), and the
// pictures of the bands that carry drawing.
#include <cstdint>
#include <vector>

#include "vezahost.h"
#include "vezaread.h"

namespace {

// Bands drawn per input: each is a full band bitmap (4928 x 256 pixels),
// so a stream of many bands would spend its time filling white.
const int kMaxBandsDrawn = 4;

void DrawPage(const veza::Page &page, int &bandsLeft, std::vector<uint8_t> &rgb)
{
    veza::PageDrawing drawing;
    veza::Error err;
    if (!veza::DecodeDrawing(page, drawing, err))
        return;
    std::vector<bool> drawn(static_cast<size_t>(drawing.bands), false);
    if (drawing.host) {
        for (size_t b = 0; b < drawing.host->bands.size() && b < drawn.size(); b++)
            drawn[b] = drawing.host->bands[b].drawn;
    } else {
        for (const veza::DrawOp &op : drawing.ops)
            if (op.band >= 0 && op.band < drawing.bands)
                drawn[static_cast<size_t>(op.band)] = true;
    }
    for (int b = 0; b < drawing.bands && bandsLeft > 0; b++) {
        if (!drawn[static_cast<size_t>(b)])
            continue;
        veza::RenderBand(drawing, b, rgb);
        bandsLeft--;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    veza::Stream stream;
    veza::Error err;
    veza::ParseStream(data, size, stream, err);
    size_t cchListing = 0;
    for (const veza::Item &item : stream.items)
        cchListing += veza::FormatItem(item).size();
    (void)cchListing;
    int bandsLeft = kMaxBandsDrawn;
    std::vector<uint8_t> rgb;
    for (const veza::Job &job : stream.jobs)
        for (const veza::Page &page : job.pages)
            DrawPage(page, bandsLeft, rgb);
    return 0;
}
