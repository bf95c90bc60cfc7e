// Image records that the front end never writes: no pixels, more rows than
// a band, sizes and positions beyond what the bit-block file holds, steps
// that are not numbers, unknown types, and allocations that fail. Each is
// refused (the page ends at once, with its trailer, and is reported as not
// printed) or drawn within bounds.
#include <cmath>
#include <functional>

#include "color.h"
#include "halftone.h"
#include "image_fixture.h"
#include "winemu.h"

namespace {

struct HostileCase {
    const char *name;
    uint8_t type;
    BitBltRecord header;
    size_t storedBytes;              // row bytes behind the header in the bbt file
    size_t bandEnds;                 // 1: refused in band 1; 3: drawn
    bool b1200 = false;
    uint32_t offset = 0;             // nonzero: the command's record offset instead
};

BitBltRecord Hdr(uint16_t width, uint16_t height, uint16_t columns, uint16_t rows, float step = 1.0f,
                 float start = 0.0f)
{
    return ImageHeader(10, 0, width, height, columns, rows, step, step, start, start);
}

} // namespace

TEST_F(ImageTest, HostileImageRecordsEndThePageCleanly)
{
    const HostileCase cases[] = {
        {"width 0", BITBLT_TYPE_RGB, Hdr(0, 4, 4, 4), 48, 1},
        {"height 0", BITBLT_TYPE_RGB, Hdr(4, 0, 4, 4), 48, 1},
        {"two-colour height 0", BITBLT_TYPE_MONO, Hdr(4, 0, 4, 4), 8, 1},
        {"height above the band", BITBLT_TYPE_RGB, Hdr(4, 1000, 4, 1000), 12000, 1},
        {"height of a band", BITBLT_TYPE_RGB, Hdr(4, 256, 4, 256), 3072, 3},
        {"height above a 1200-dpi band", BITBLT_TYPE_MONO, Hdr(8, 129, 8, 129), 258, 1, true},
        {"height of a 1200-dpi band", BITBLT_TYPE_MONO, Hdr(8, 128, 8, 128), 256, 3, true},
        {"no stored columns", BITBLT_TYPE_RGB, Hdr(4, 2, 0, 2), 0, 1},
        {"no stored rows", BITBLT_TYPE_GREY, Hdr(4, 2, 4, 0), 0, 1},
        {"step not a number", BITBLT_TYPE_RGB, Hdr(4, 2, 4, 2, NAN), 24, 1},
        {"start infinite", BITBLT_TYPE_MONODIB, Hdr(4, 2, 4, 2, 1.0f, INFINITY), 2, 1},
        {"two-colour ignores its steps", BITBLT_TYPE_MONO, Hdr(4, 2, 4, 2, NAN, NAN), 4, 3},
        {"huge steps stay on the last stored pixel", BITBLT_TYPE_RGB, Hdr(300, 200, 2, 2, 3e38f), 12, 3},
        {"rows beyond the end of the file", BITBLT_TYPE_RGB, Hdr(4, 3, 4, 3), 12, 1},
        {"two-colour rows beyond the end of the file", BITBLT_TYPE_MONO, Hdr(17, 3, 17, 3), 8, 1},
        {"header beyond the end of the file", BITBLT_TYPE_RGB, Hdr(4, 1, 4, 1), 12, 1, false, 0x10000},
        {"offset at the top of the range", BITBLT_TYPE_RGB, Hdr(4, 1, 4, 1), 12, 1, false, 0xFFFFFFF0u},
        {"stored rows wider than 16 bits of bytes", BITBLT_TYPE_RGB, Hdr(2, 1, 30000, 1, 15000.0f), 90000, 3},
        {"widest two-colour piece", BITBLT_TYPE_MONO, Hdr(65535, 1, 65535, 1), 8192, 3},
        {"type 6", 6, Hdr(4, 1, 4, 1), 12, 1},
        {"type 0", 0, Hdr(4, 1, 4, 1), 12, 1},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        PageInfo pi = ImagePageInfo(c.b1200, 3);
        PageWriter w(Sorter_PageBandCount(&pi));
        Bytes_t stored(c.storedBytes);
        for (size_t i = 0; i < stored.size(); i++)
            stored[i] = static_cast<uint8_t>(i * 7);
        uint32_t offset = w.AddPayload(PAGEFILE_BBT, ImageBytes(c.header, stored));
        for (int band = 0; band < 3; band++) {
            w.AddCommand(band, PageWriter::Color(0, 0xCC));
            if (band == 1)
                w.AddCommand(band, ImageCommand(c.type, c.header.wX, c.offset ? c.offset : offset));
            else
                w.AddCommand(band, PageWriter::Rect(0, 0, 0, 10));
        }
        expectPrinted = c.bandEnds == 3;
        std::vector<veza::Page> pages = Pages(PrintPage(w, pi));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].bandEnds.size(), c.bandEnds);
        EXPECT_EQ(CountOf(pages[0], 0xBC), c.bandEnds == 3 ? 1u : 0u);
        ImagesOf(pages[0]);   // what was sent decodes
    }
}

TEST_F(ImageTest, FailedAllocationsSendNothing)
{
    // One 24-bit piece replayed by hand, with the n-th allocation failing
    // for n = 0, 1, ...: every failure gives 0 and no record, until the
    // piece needs no more allocations than succeed.
    DirectContext dc;
    SorterContext *ctx = dc.ctx;
    ctx->page = ImagePageInfo();
    ctx->dlc.wBandHeight = DLC_BAND_HEIGHT_600;
    ctx->lpColorState = Color_CreateState("", 0, FALSE);
    ctx->lpHalftoneState = static_cast<HalftoneState *>(LocalAlloc(LPTR, sizeof(HalftoneState)));
    ASSERT_TRUE(Color_SetupPage(ctx->lpColorState, ctx->lpHalftoneState, &ctx->page));

    BitBltRecord h = ImageHeader(0, 0, 6, 3, 3, 3, 0.5f, 1.0f);
    Bytes_t file = ImageBytes(h, RgbRows({{1, 2, 3}, {4, 5, 6}, {7, 0, 1}}));
    dc.Open(PAGEFILE_BBT, false, file);
    BandCommand cmd = ImageCommand(BITBLT_TYPE_RGB, 0, PAGEFILE_TITLE_SIZE);

    int failures = 0;
    for (int n = 0; n < 40; n++) {
        EmuFailAfter(EMU_FAULT_LOCALALLOC, n, 1);
        LONG lResult = Dlc_StretchImage(ctx, &cmd, 1);
        EmuClearFaults();
        Records records = dc.Take();
        if (lResult == 0) {
            failures++;
            EXPECT_TRUE(records.empty()) << "allocation " << n;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << "allocation " << n;
        EXPECT_EQ(records[0][0], DLCREC_IMAGE);
        break;
    }
    // The source row, column map, RGB row, planes, CMYK row and record (the
    // planes are coded with their seed rows on the stack).
    EXPECT_EQ(failures, 6);

    Halftone_Free(ctx->lpHalftoneState);
    LocalFree(ctx->lpHalftoneState);
    Color_FreeState(&ctx->lpColorState);
}
