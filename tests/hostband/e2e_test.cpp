// One drawing printed through the engine in the three render modes, with the
// package's threshold files beside the driver: the host-rendered pictures
// (1-bit and 2-bit) must show what the printer-rendered picture shows, block
// by block within what screening changes; and vezadump draws a host page's
// screened planes into its PNG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "engemu.h"
#include "engine_print.h"
#include "pageinfo.h"
#include "test_machine.h"
#include "vezahost.h"
#include "vezaread.h"
#include "winemu.h"

namespace {

class HostE2ETest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallHalftoneFiles(machine);
    }

    // Prints one page, with no pen to start with, and returns the stream.
    std::vector<uint8_t> Print(const DriverDevMode &dm, const std::function<void(HDC)> &draw)
    {
        return PrintThroughEngine(machine, dm, u"Host", {draw}, {NULL_PEN});
    }

    static bool OnePage(const std::vector<uint8_t> &stream, veza::Page &page)
    {
        std::vector<veza::Page> pages = PagesOfOneJob(stream);
        if (pages.size() != 1) {
            ADD_FAILURE() << "expected one page, got " << pages.size();
            return false;
        }
        page = pages[0];
        return true;
    }

    struct Picture {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
    };

    static bool Render(const veza::Page &page, Picture &pic)
    {
        veza::PageDrawing d;
        veza::Error e;
        if (!veza::DecodeDrawing(page, d, e)) {
            ADD_FAILURE() << "page not decodable at " << e.offset << ": expected " << e.expected;
            return false;
        }
        pic.width = d.bandWidth;
        pic.height = d.bands * d.bandHeight;
        veza::RenderPage(d, pic.rgb);
        return true;
    }
};

const int kBlock = 64;

// Mean of each shown channel over blocks of kBlock x kBlock pixels, block
// rows after block rows, three values a block.
std::vector<double> PictureMeans(const std::vector<uint8_t> &rgb, int width, int height)
{
    const int bw = width / kBlock, bh = height / kBlock;
    std::vector<double> sums((size_t)bw * bh * 3, 0.0);
    const uint8_t *p = rgb.data();
    for (int y = 0; y < bh * kBlock; y++) {
        double *row = sums.data() + (size_t)(y / kBlock) * bw * 3;
        p = rgb.data() + (size_t)y * width * 3;
        for (int x = 0; x < bw * kBlock; x++, p += 3) {
            double *b = row + (x / kBlock) * 3;
            b[0] += p[0], b[1] += p[1], b[2] += p[2];
        }
    }
    for (double &v : sums)
        v /= kBlock * kBlock;
    return sums;
}

// The same from a host page's planes: a channel shows 255 less its ink and
// black, which adds up as the printer picture's device colours do wherever
// no pixel carries both.
std::vector<double> HostMeans(const veza::HostPage &host, int width, int height)
{
    const int bw = width / kBlock, bh = height / kBlock;
    const int perByte = host.twoBit ? 4 : 8;
    int levels[256];
    for (int v = 0; v < 256; v++) {
        levels[v] = 0;
        for (int i = 0; i < perByte; i++)
            levels[v] += host.twoBit ? 85 * ((v >> (2 * i)) & 3) : 255 * ((v >> i) & 1);
    }
    std::vector<double> ink((size_t)bw * bh * 4, 0.0);
    for (size_t b = 0; b < host.bands.size(); b++) {
        if (!host.bands[b].drawn)
            continue;
        for (int y = 0; y < host.rows; y++) {
            int pageRow = (int)b * host.rows + y;
            if (pageRow >= bh * kBlock)
                break;
            double *row = ink.data() + (size_t)(pageRow / kBlock) * bw * 4;
            for (int k = 0; k < 4; k++) {
                const uint8_t *q = host.bands[b].planes[k].data() + (size_t)y * host.rowBytes;
                for (int i = 0; i < bw * kBlock / perByte; i++)
                    row[(i * perByte / kBlock) * 4 + k] += levels[q[i]];
            }
        }
    }
    std::vector<double> means((size_t)bw * bh * 3);
    for (size_t i = 0; i < (size_t)bw * bh; i++)
        for (int c = 0; c < 3; c++)
            means[3 * i + c] = 255.0 - (ink[4 * i + c] + ink[4 * i + 3]) / (kBlock * kBlock);
    return means;
}

// The drawing: filled rectangles across band borders in pure colours and
// tints, hatches on transparent and opaque backgrounds, a pattern brush, a
// star, an inverted area, lines, fills and lines under the mixes that
// invert the pen, text and two images. Every colour has a channel at 255 or
// is a grey, so that it takes no black beside other inks: the printer
// picture adds C and K where the screened one shows whichever dot a pixel
// has, and the two agree only when one of them is 0.
void DrawSample(HDC hdc, std::function<HGDIOBJ(HGDIOBJ)> keep)
{
    const COLORREF colours[] = {RGB(255, 0, 0),     RGB(0, 160, 255), RGB(0, 0, 255),   RGB(128, 128, 128),
                                RGB(255, 150, 100), RGB(0, 0, 0),     RGB(255, 255, 0), RGB(90, 200, 255)};
    for (int i = 0; i < 8; i++) {
        SelectObject(hdc, keep(CreateSolidBrush(colours[i])));
        Rectangle(hdc, 200 + 450 * i, 180, 200 + 450 * i + 400, 700);
    }
    // Hatches over a yellow field.
    SelectObject(hdc, keep(CreateSolidBrush(RGB(255, 255, 0))));
    Rectangle(hdc, 200, 900, 2200, 1500);
    SelectObject(hdc, keep(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255))));
    SetBkMode(hdc, TRANSPARENT);
    Rectangle(hdc, 300, 1000, 1100, 1400);
    SetBkMode(hdc, OPAQUE);
    SetBkColor(hdc, RGB(255, 200, 255));
    Rectangle(hdc, 1300, 1000, 2100, 1400);
    // A pattern brush of an 8 x 8 two-colour bitmap.
    const uint8_t pattern[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
    HBITMAP bm = (HBITMAP)keep(CreateBitmap(8, 8, 1, 1, pattern));
    SelectObject(hdc, keep(CreatePatternBrush(bm)));
    SetTextColor(hdc, RGB(0, 0, 0));
    SetBkColor(hdc, RGB(255, 255, 255));
    Rectangle(hdc, 2400, 900, 3400, 1500);
    // A star.
    SelectObject(hdc, keep(CreateSolidBrush(RGB(255, 0, 160))));
    POINT star[5];
    for (int k = 0; k < 5; k++) {
        double a = -M_PI / 2 + (2 * k % 5) * 2 * M_PI / 5;
        star[k] = POINT{(LONG)lround(4000 + 500 * cos(a)), (LONG)lround(1300 + 500 * sin(a))};
    }
    Polygon(hdc, star, 5);
    // An inverted band over two of the rectangles.
    PatBlt(hdc, 600, 400, 900, 120, DSTINVERT);
    // Lines.
    SelectObject(hdc, keep(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))));
    for (int k = 0; k < 10; k++) {
        MoveToEx(hdc, 200, 1700 + 10 * k, nullptr);
        LineTo(hdc, 2000, 1700 + 40 * k);
    }
    SelectObject(hdc, GetStockObject(NULL_PEN));
    // The three mixes that invert the pen, a fill and lines each, in red
    // over a yellow field and the page.
    SelectObject(hdc, keep(CreateSolidBrush(RGB(255, 255, 0))));
    Rectangle(hdc, 200, 3300, 3400, 3450);
    SelectObject(hdc, keep(CreateSolidBrush(RGB(255, 0, 0))));
    SelectObject(hdc, keep(CreatePen(PS_SOLID, 1, RGB(255, 0, 0))));
    const int notPen[3] = {R2_NOTCOPYPEN, R2_MASKNOTPEN, R2_MERGENOTPEN};
    for (int i = 0; i < 3; i++) {
        SetROP2(hdc, notPen[i]);
        Rectangle(hdc, 400 + 1000 * i, 3350, 1000 + 1000 * i, 3600);
        for (int k = 0; k < 8; k++) {
            MoveToEx(hdc, 300 + 1000 * i, 3320 + 40 * k, nullptr);
            LineTo(hdc, 1100 + 1000 * i, 3320 + 40 * k);
        }
    }
    SetROP2(hdc, R2_COPYPEN);
    SelectObject(hdc, GetStockObject(NULL_PEN));
    // Text.
    SelectObject(hdc, keep(CreateFontW(-120, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans")));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 255));
    TextOutW(hdc, 2300, 1700, u"Host bands", 10);
    // A 24-bit gradient, enlarged, and a two-colour image.
    const int w = 64, h = 48;
    std::vector<uint8_t> bits((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &bits[3 * ((size_t)y * w + x)];
            p[0] = 255, p[1] = (uint8_t)(5 * y), p[2] = (uint8_t)(4 * x); // blue, green, red
        }
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(hdc, 200, 2200, 640, 480, 0, 0, w, h, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(hdc, 1000, 2200, 1280, 960, 0, 0, w, h, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
}

} // namespace

TEST_F(HostE2ETest, HostPicturesMatchThePrinterPicture)
{
    auto keep = [&](HGDIOBJ h) { return Keep(h); };
    DriverDevMode dm = TestMachine::DefaultDevmode();
    dm.dmPrivate.renderMode = 0;
    veza::Page printerPage;
    ASSERT_TRUE(OnePage(Print(dm, [&](HDC hdc) { DrawSample(hdc, keep); }), printerPage));
    Picture printer;
    ASSERT_TRUE(Render(printerPage, printer));
    ASSERT_FALSE(veza::IsHostPage(printerPage));
    const std::vector<double> a = PictureMeans(printer.rgb, printer.width, printer.height);

    for (WORD mode : {(WORD)RENDERMODE_HOST1BIT, (WORD)RENDERMODE_HOST2BIT}) {
        SCOPED_TRACE(mode == RENDERMODE_HOST1BIT ? "--render host1" : "--render host2");
        dm.dmPrivate.renderMode = mode;
        veza::Page hostPage;
        ASSERT_TRUE(OnePage(Print(dm, [&](HDC hdc) { DrawSample(hdc, keep); }), hostPage));
        ASSERT_TRUE(veza::IsHostPage(hostPage));
        veza::HostPage host;
        veza::Error e;
        ASSERT_TRUE(veza::DecodeHostPage(hostPage, host, e)) << e.expected;
        EXPECT_EQ(host.twoBit, mode == RENDERMODE_HOST2BIT);
        ASSERT_EQ(host.bandWidth, printer.width);
        ASSERT_EQ((int)host.bands.size() * host.rows, printer.height);
        const std::vector<double> b = HostMeans(host, printer.width, printer.height);

        // Each channel's mean within screening's reach of the printer
        // picture's, and inked blocks inked in both.
        int inked = 0, far = 0;
        double worst = 0, total = 0;
        const int blocksX = printer.width / kBlock;
        for (size_t i = 0; i < a.size() / 3; i++) {
            if (a[3 * i] < 250 || a[3 * i + 1] < 250 || a[3 * i + 2] < 250)
                inked++;
            for (int c = 0; c < 3; c++) {
                double d = std::fabs(a[3 * i + c] - b[3 * i + c]);
                total += d;
                worst = std::max(worst, d);
                if (d > 24 && ++far <= 5)
                    ADD_FAILURE() << "block at " << (i % blocksX) * kBlock << ", " << (i / blocksX) * kBlock
                                  << " channel " << c << ": printer " << a[3 * i + c] << ", host " << b[3 * i + c];
            }
        }
        EXPECT_GT(inked, 300);
        EXPECT_EQ(far, 0) << "worst difference " << worst;
        EXPECT_LT(total / (double)a.size(), 1.0);
    }
}
