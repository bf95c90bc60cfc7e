// Fixtures of the host-rendering tests: a job context driven by hand with the
// host band buffers of one page, its side files made from bytes, and a
// plain reference of the raster operations to compare band pixels with.
#pragma once

#include <cstring>
#include <vector>

#include "halftone.h"
#include "hostband.h"
#include "image_fixture.h"
#include "raster.h"
#include "rop.h"
#include "vezahost.h"

// ---- plain reference of the raster operations --------------------------------------------------

// A ROP2 (mix index m = R2 code - 1) bit by bit: bit 2P + D of m.
inline uint32_t RefRop2(int m, uint32_t d, uint32_t p)
{
    uint32_t r = 0;
    for (int pb = 0; pb < 2; pb++)
        for (int db = 0; db < 2; db++)
            if ((m >> (2 * pb + db)) & 1)
                r |= (pb ? p : ~p) & (db ? d : ~d);
    return r;
}

// A ROP3 bit by bit: bit 4P + 2S + D of the code.
inline uint32_t RefRop3(uint8_t rop, uint32_t d, uint32_t s, uint32_t p)
{
    uint32_t r = 0;
    for (int i = 0; i < 8; i++)
        if ((rop >> i) & 1)
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kClear = 0xFF000000u;  // transparent pattern pixel

// A job context with the host buffers of one page (600 dpi unless asked),
// side files made from bytes, and a colour set-up whose thresholds are all
// zero (every ink above 0 sets its bit).
class HostContext : public DirectContext {
public:
    explicit HostContext(bool twoBit = false, bool b1200 = false)
    {
        ctx->page = ImagePageInfo(b1200, 4);
        ctx->page.wRenderMode = twoBit ? RENDERMODE_HOST2BIT : RENDERMODE_HOST1BIT;
        ctx->wPageBands = Sorter_PageBandCount(&ctx->page);
        ctx->host.bTwoBit = twoBit;
        EXPECT_TRUE(HostBand_AllocBuffers(ctx));
        HostBand_ClearBand(ctx);
        ctx->lpColorState = Color_CreateState("", 0, FALSE);
        ctx->lpHalftoneState = static_cast<HalftoneState *>(LocalAlloc(LPTR, sizeof(HalftoneState)));
        EXPECT_TRUE(Color_SetupPage(ctx->lpColorState, ctx->lpHalftoneState, &ctx->page));
    }
    ~HostContext()
    {
        HostBand_FreeBuffers(ctx);
        Halftone_Free(ctx->lpHalftoneState);
        LocalFree(ctx->lpHalftoneState);
        Color_FreeState(&ctx->lpColorState);
    }

    int Width() const { return ctx->host.wBandWidth; }
    int Height() const { return ctx->host.wBandHeight; }
    // A pixel to write: it counts as drawn, as the raster back end's pixels do.
    uint32_t &Px(int x, int y)
    {
        HostBand_MarkDrawn(&ctx->host, y, x, x + 1);
        return ctx->host.lpBandPixels[(size_t)y * Width() + x];
    }
    std::vector<uint32_t> Band() const
    {
        return std::vector<uint32_t>(ctx->host.lpBandPixels,
                                     ctx->host.lpBandPixels + (size_t)ctx->host.wBandWidth * ctx->host.wBandHeight);
    }
    void SetBrush(uint32_t color, uint8_t rop3 = 0xE2, uint8_t arg = 2)
    {
        BandCommand cmd = PageWriter::Color(color, rop3, arg);
        EXPECT_EQ(Rast_SetBrush(ctx, &cmd), 1);
    }
};

// A band image to compare with: white, and pixels set by a reference.
struct RefBand {
    int width, height;
    std::vector<uint32_t> px;
    RefBand(int w, int h) : width(w), height(h), px((size_t)w * h, kWhite) {}
    uint32_t &At(int x, int y) { return px[(size_t)y * width + x]; }
    // The run [x1, x2) of row y through mix m with colour c, cut to the band.
    void Run(int y, int x1, int x2, int m, uint32_t c)
    {
        if (y < 0 || y >= height)
            return;
        for (int x = std::max(x1, 0); x < std::min(x2, width); x++)
            At(x, y) = RefRop2(m, At(x, y), c);
    }
    // The same with a 32 x 32 pattern anchored at the page origin.
    void PatternRun(int y, int pageTop, int x1, int x2, int m, const uint32_t pat[32][32])
    {
        if (y < 0 || y >= height)
            return;
        for (int x = std::max(x1, 0); x < std::min(x2, width); x++) {
            uint32_t p = pat[(pageTop + y) % 32][x % 32];
            if (p != kClear)
                At(x, y) = RefRop2(m, At(x, y), p);
        }
    }
};

// First differing pixel of two bands, for messages.
inline std::string FirstDifference(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int width)
{
    for (size_t i = 0; i < got.size() && i < want.size(); i++) {
        if (got[i] != want[i]) {
            char sz[96];
            snprintf(sz, sizeof(sz), "(%d, %d): %08X, expected %08X", (int)(i % width), (int)(i / width), got[i],
                     want[i]);
            return sz;
        }
    }
    return got.size() == want.size() ? "none" : "sizes differ";
}

class HostBandTest : public BackendTest {
protected:
    // The host pages of a one-job stream, decoded.
    static std::vector<veza::HostPage> HostPages(const std::vector<uint8_t> &stream)
    {
        std::vector<veza::HostPage> out;
        for (const veza::Page &page : Pages(stream)) {
            veza::HostPage host;
            veza::Error e;
            if (!veza::DecodeHostPage(page, host, e))
                ADD_FAILURE() << "host page not decodable at " << e.offset << ": expected " << e.expected;
            out.push_back(host);
        }
        return out;
    }

    // A PageInfo of `bands` bands in a host render mode.
    static PageInfo HostPageInfo(int renderMode, int bands = 3, bool b1200 = false)
    {
        PageInfo pi = ImagePageInfo(b1200, bands);
        pi.wRenderMode = static_cast<WORD>(renderMode);
        return pi;
    }
};
