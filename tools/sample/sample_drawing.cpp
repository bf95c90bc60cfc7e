// The drawing sample: filled polygons under both fill rules, stars, hatched
// and patterned areas, a clipped fill, solid, dashed, dotted, wide and
// clipped lines, text in several fonts, sizes and colours, and images.
#include "sample_drawing.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// A point at fractions (fx, fy) of a box.
POINT At(const RECT &box, double fx, double fy)
{
    return POINT{box.left + (LONG)((box.right - box.left) * fx), box.top + (LONG)((box.bottom - box.top) * fy)};
}

std::vector<POINT> StarIn(const RECT &box, double cx, double cy, double r)
{
    std::vector<POINT> pts;
    for (int k = 0; k < 5; k++) {
        double a = -3.14159265358979 / 2 + (2 * k % 5) * 2 * 3.14159265358979 / 5;
        pts.push_back(At(box, cx + r * cos(a), cy + r * sin(a) * (box.right - box.left) / (box.bottom - box.top)));
    }
    return pts;
}

// One part of the sample in a box of the page.
void DrawSamplePart(HDC hdc, int part, const RECT &box)
{
    std::vector<HGDIOBJ> made;
    auto brush = [&](HBRUSH h) {
        made.push_back(h);
        SelectObject(hdc, h);
    };
    switch (part) {
    case 0: {
        // Two stars: alternate fills leave the middle empty, winding fills it.
        SetPolyFillMode(hdc, ALTERNATE);
        brush(CreateSolidBrush(RGB(0, 0, 0)));
        std::vector<POINT> star = StarIn(box, 0.27, 0.3, 0.22);
        Polygon(hdc, star.data(), (int)star.size());
        SetPolyFillMode(hdc, WINDING);
        brush(CreateSolidBrush(RGB(30, 60, 200)));
        star = StarIn(box, 0.73, 0.3, 0.22);
        Polygon(hdc, star.data(), (int)star.size());
        // A ring of spikes drawn as one self-crossing figure, both ways.
        for (int side = 0; side < 2; side++) {
            SetPolyFillMode(hdc, side ? WINDING : ALTERNATE);
            brush(CreateSolidBrush(side ? RGB(200, 30, 30) : RGB(0, 130, 60)));
            std::vector<POINT> ring;
            for (int k = 0; k < 60; k++) {
                double a = k * 3.14159265358979 / 30 * 29, r = (k % 2) ? 0.2 : 0.06;
                ring.push_back(At(box, (side ? 0.73 : 0.27) + r * cos(a),
                                  0.75 + r * sin(a) * (box.right - box.left) / (box.bottom - box.top)));
            }
            Polygon(hdc, ring.data(), (int)ring.size());
        }
        break;
    }
    case 1: {
        // Overlapping squares, alternate (the overlap stays white) and winding.
        for (int side = 0; side < 2; side++) {
            SetPolyFillMode(hdc, side ? WINDING : ALTERNATE);
            brush(CreateSolidBrush(side ? RGB(0, 150, 0) : RGB(210, 0, 0)));
            double x = side ? 0.55 : 0.08;
            POINT pts[8] = {At(box, x, 0.1),        At(box, x + 0.25, 0.1), At(box, x + 0.25, 0.35),
                            At(box, x, 0.35),       At(box, x + 0.12, 0.22), At(box, x + 0.37, 0.22),
                            At(box, x + 0.37, 0.47), At(box, x + 0.12, 0.47)};
            INT counts[2] = {4, 4};
            PolyPolygon(hdc, pts, counts, 2);
        }
        // A triangle, an ellipse and a region painted with the DC's brush.
        brush(CreateSolidBrush(RGB(240, 180, 0)));
        POINT tri[3] = {At(box, 0.1, 0.9), At(box, 0.3, 0.55), At(box, 0.45, 0.9)};
        Polygon(hdc, tri, 3);
        brush(CreateSolidBrush(RGB(120, 0, 160)));
        POINT e0 = At(box, 0.55, 0.58), e1 = At(box, 0.9, 0.9);
        Ellipse(hdc, e0.x, e0.y, e1.x, e1.y);
        break;
    }
    case 2: {
        // The six hatch styles, then two pattern brushes.
        static const COLORREF colours[6] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 120, 0),
                                            RGB(0, 0, 200), RGB(150, 0, 150), RGB(0, 0, 0)};
        for (int i = 0; i < 6; i++) {
            brush(CreateHatchBrush(i, colours[i]));
            POINT a = At(box, 0.05 + 0.31 * (i % 3), 0.05 + 0.3 * (i / 3));
            POINT b = At(box, 0.05 + 0.31 * (i % 3) + 0.27, 0.05 + 0.3 * (i / 3) + 0.25);
            PatBlt(hdc, a.x, a.y, b.x - a.x, b.y - a.y, PATCOPY);
        }
        // Bricks: an 8 x 8 monochrome pattern in the text and background colours.
        static const BYTE bricks[16] = {0x00, 0, 0x7F, 0, 0x7F, 0, 0x7F, 0, 0x00, 0, 0xF7, 0, 0xF7, 0, 0xF7, 0};
        HBITMAP hbm = CreateBitmap(8, 8, 1, 1, bricks);
        made.push_back(hbm);
        SetTextColor(hdc, RGB(160, 40, 20));
        SetBkColor(hdc, RGB(255, 255, 255));
        brush(CreatePatternBrush(hbm));
        POINT a = At(box, 0.05, 0.65), b = At(box, 0.45, 0.95);
        PatBlt(hdc, a.x, a.y, b.x - a.x, b.y - a.y, PATCOPY);
        SetTextColor(hdc, RGB(0, 0, 0));
        // A 16 x 16 colour pattern of two colours, as a packed DIB.
        std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 16 * 16 * 3);
        BITMAPINFOHEADER *bih = reinterpret_cast<BITMAPINFOHEADER *>(dib.data());
        bih->biSize = sizeof(BITMAPINFOHEADER);
        bih->biWidth = 16;
        bih->biHeight = 16;
        bih->biPlanes = 1;
        bih->biBitCount = 24;
        BYTE *px = dib.data() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                bool dot = (x - 7) * (x - 7) + (y - 7) * (y - 7) < 25;
                BYTE *p = px + (y * 16 + x) * 3;
                p[0] = dot ? 40 : 250;  // blue
                p[1] = dot ? 40 : 230;  // green
                p[2] = dot ? 220 : 200; // red
            }
        brush(CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS));
        a = At(box, 0.55, 0.65), b = At(box, 0.95, 0.95);
        PatBlt(hdc, a.x, a.y, b.x - a.x, b.y - a.y, PATCOPY);
        break;
    }
    case 4: {
        // Lines: one-pixel polylines solid, dashed, dotted and dash-dotted,
        // wide lines with round and square ends, and a spiral seen through
        // a diamond with a window cut out of it.
        auto pen = [&](HPEN h) {
            made.push_back(h);
            SelectObject(hdc, h);
        };
        pen(CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
        std::vector<POINT> zigzag;
        for (int k = 0; k <= 12; k++)
            zigzag.push_back(At(box, 0.05 + 0.4 * k / 12, (k % 2) ? 0.05 : 0.2));
        Polyline(hdc, zigzag.data(), (int)zigzag.size());
        static const int styles[4] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT};
        static const COLORREF colours[4] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 120, 0), RGB(0, 0, 200)};
        for (int i = 0; i < 4; i++) {
            pen(CreatePen(styles[i], 1, colours[i]));
            POINT a = At(box, 0.05, 0.28 + 0.05 * i), b = At(box, 0.45, 0.28 + 0.05 * i);
            MoveToEx(hdc, a.x, a.y, nullptr);
            LineTo(hdc, b.x, b.y);
        }
        pen(CreatePen(PS_DASH, 1, RGB(0, 0, 0)));
        POINT r0 = At(box, 0.05, 0.5), r1 = At(box, 0.45, 0.62);
        Rectangle(hdc, r0.x, r0.y, r1.x, r1.y);
        int wide = (box.right - box.left) / 60 + 2;
        pen(CreatePen(PS_SOLID, wide, RGB(30, 60, 200)));
        POINT w0 = At(box, 0.08, 0.72), w1 = At(box, 0.42, 0.95);
        MoveToEx(hdc, w0.x, w0.y, nullptr);
        LineTo(hdc, w1.x, w1.y);
        LOGBRUSH lb = {BS_SOLID, RGB(200, 30, 30), 0};
        pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_MITER, wide, &lb, 0, nullptr));
        POINT v[3] = {At(box, 0.1, 0.95), At(box, 0.25, 0.75), At(box, 0.4, 0.95)};
        Polyline(hdc, v, 3);
        // The spiral, clipped.
        POINT d[4] = {At(box, 0.75, 0.05), At(box, 0.97, 0.5), At(box, 0.75, 0.95), At(box, 0.53, 0.5)};
        HRGN hClip = CreatePolygonRgn(d, 4, ALTERNATE);
        POINT c0 = At(box, 0.7, 0.42), c1 = At(box, 0.8, 0.58);
        HRGN hWindow = CreateRectRgn(c0.x, c0.y, c1.x, c1.y);
        CombineRgn(hClip, hClip, hWindow, RGN_DIFF);
        made.push_back(hWindow);
        made.push_back(hClip);
        SelectClipRgn(hdc, hClip);
        pen(CreatePen(PS_SOLID, 0, RGB(120, 0, 160)));
        std::vector<POINT> spiral;
        for (int k = 0; k < 400; k++) {
            double a = k * 3.14159265358979 / 20, r = 0.45 * k / 400;
            spiral.push_back(At(box, 0.75 + r * cos(a), 0.5 + r * sin(a) * (box.right - box.left) /
                                                            (box.bottom - box.top)));
        }
        Polyline(hdc, spiral.data(), (int)spiral.size());
        SelectClipRgn(hdc, nullptr);
        SelectObject(hdc, GetStockObject(NULL_PEN));
        break;
    }
    case 5: {
        // Text: proportional lines in four sizes and colours, monospaced and
        // bold lines, a line turned a quarter turn, and a large line seen
        // through a window that cuts its glyphs.
        int bh = box.bottom - box.top;
        auto font = [&](int height, const char16_t *face, int weight = FW_NORMAL, int escapement = 0) {
            HFONT h = CreateFontW(-height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
            made.push_back(h);
            SelectObject(hdc, h);
        };
        auto line = [&](COLORREF colour, double fx, double fy, const char16_t *text) {
            SetTextColor(hdc, colour);
            POINT p = At(box, fx, fy);
            TextOutW(hdc, p.x, p.y, text, (int)std::char_traits<char16_t>::length(text));
        };
        SetBkMode(hdc, TRANSPARENT);
        SetTextAlign(hdc, TA_TOP | TA_LEFT);
        font(bh / 28, u"DejaVu Sans");
        line(RGB(0, 0, 0), 0.04, 0.03, u"The quick brown fox jumps over the lazy dog.");
        font(bh / 20, u"DejaVu Sans");
        line(RGB(200, 0, 0), 0.04, 0.09, u"Proportional text in red");
        font(bh / 14, u"DejaVu Sans");
        line(RGB(0, 120, 0), 0.04, 0.17, u"Green, larger");
        font(bh / 9, u"DejaVu Sans");
        line(RGB(30, 60, 200), 0.04, 0.27, u"Blue Qgjy");
        font(bh / 18, u"Courier New");
        line(RGB(0, 0, 0), 0.04, 0.42, u"Monospaced: for (i = 0; i < 10; i++)");
        font(bh / 12, u"DejaVu Sans Mono", FW_NORMAL);
        line(RGB(120, 0, 160), 0.04, 0.50, u"MONO 0123");
        font(bh / 16, u"DejaVu Sans", FW_BOLD);
        line(RGB(0, 0, 0), 0.04, 0.62, u"Bold and repeated: aaaa bbbb");
        font(bh / 16, u"DejaVu Sans", FW_NORMAL, 900);
        line(RGB(200, 0, 0), 0.92, 0.95, u"Turned");
        // The window: a pale box, and a line that runs across its edges.
        brush(CreateSolidBrush(RGB(255, 240, 170)));
        POINT w0 = At(box, 0.12, 0.73), w1 = At(box, 0.62, 0.95);
        PatBlt(hdc, w0.x, w0.y, w1.x - w0.x, w1.y - w0.y, PATCOPY);
        font(bh / 7, u"DejaVu Sans");
        SetTextColor(hdc, RGB(0, 0, 0));
        RECT window = {w0.x, w0.y, w1.x, w1.y};
        POINT t = At(box, 0.04, 0.76);
        ExtTextOutW(hdc, t.x, t.y, ETO_CLIPPED, &window, u"Clipped text", 12, nullptr);
        SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        break;
    }
    case 6: {
        // Images: a photo-like 24-bit picture enlarged, an 8-bit paletted
        // picture stretched, a 1-bit bitmap copied unscaled from a memory
        // DC, and the paletted picture once more as an unscaled copy.
        const int pw = 96, ph = 64;
        std::vector<BYTE> photo((size_t)pw * 3 * ph);
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) {
                double dx = x - pw * 0.62, dy = y - ph * 0.4;
                double sun = exp(-(dx * dx + dy * dy) / 90.0);
                BYTE *p = &photo[((size_t)(ph - 1 - y) * pw + x) * 3]; // bottom-up rows
                p[0] = (BYTE)(y < ph * 2 / 3 ? 230 - y : 60 + 40 * sin(x / 5.0));            // blue
                p[1] = (BYTE)(y < ph * 2 / 3 ? 150 + y + (100 - y) * sun : 120 + 50 * sin(x / 7.0)); // green
                p[2] = (BYTE)(y < ph * 2 / 3 ? 80 + 175 * sun : 40 + y);                             // red
            }
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = pw;
        bi.bmiHeader.biHeight = ph;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        POINT a = At(box, 0.04, 0.04), b = At(box, 0.56, 0.48);
        StretchDIBits(hdc, a.x, a.y, b.x - a.x, b.y - a.y, 0, 0, pw, ph, photo.data(), &bi, DIB_RGB_COLORS, SRCCOPY);

        // A 160 x 160 paletted picture: rings of 256 hues, top-down.
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        BITMAPINFO *pbi = reinterpret_cast<BITMAPINFO *>(info.data());
        pbi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        pbi->bmiHeader.biWidth = 160;
        pbi->bmiHeader.biHeight = -160;
        pbi->bmiHeader.biPlanes = 1;
        pbi->bmiHeader.biBitCount = 8;
        RGBQUAD *palette = reinterpret_cast<RGBQUAD *>(info.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; i++) {
            double h = i / 256.0 * 6.0;
            auto ramp = [&](double o) {
                double v = fabs(fmod(h + o, 6.0) - 3.0) - 1.0;
                return (BYTE)(255 * (v < 0 ? 0 : v > 1 ? 1 : v));
            };
            palette[i] = RGBQUAD{ramp(4), ramp(2), ramp(0), 0};
        }
        // The hue index runs on past 255 towards the corners (up to 269)
        // and starts the palette again there.
        std::vector<BYTE> rings(160 * 160);
        for (int y = 0; y < 160; y++)
            for (int x = 0; x < 160; x++) {
                int hue = (int)(sqrt((x - 79.5) * (x - 79.5) + (y - 79.5) * (y - 79.5)) * 2.4);
                rings[y * 160 + x] = (BYTE)(hue % 256);
            }
        a = At(box, 0.62, 0.04), b = At(box, 0.96, 0.48);
        StretchDIBits(hdc, a.x, a.y, b.x - a.x, b.y - a.y, 0, 0, 160, 160, rings.data(), pbi, DIB_RGB_COLORS,
                      SRCCOPY);
        a = At(box, 0.62, 0.56);
        StretchDIBits(hdc, a.x, a.y, 160, 160, 0, 0, 160, 160, rings.data(), pbi, DIB_RGB_COLORS, SRCCOPY);

        // A 1-bit bitmap of 640 x 320: a checkerboard with a diagonal band,
        // its clear bits in the text colour and set bits in the background.
        std::vector<BYTE> bits(80 * 320);
        for (int y = 0; y < 320; y++)
            for (int x = 0; x < 640; x++)
                if (((x / 32 + y / 32) % 2 == 0) != (abs(x - 2 * y) < 40))
                    bits[y * 80 + x / 8] |= (BYTE)(0x80 >> (x % 8));
        HBITMAP hbm = CreateBitmap(640, 320, 1, 1, bits.data());
        made.push_back(hbm);
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, hbm);
        SetTextColor(hdc, RGB(0, 40, 120));
        SetBkColor(hdc, RGB(255, 255, 255));
        a = At(box, 0.04, 0.56);
        BitBlt(hdc, a.x, a.y, 640, 320, mem, 0, 0, SRCCOPY);
        SetTextColor(hdc, RGB(0, 0, 0));
        SelectObject(mem, old);
        DeleteDC(mem);
        break;
    }
    default: {
        // A clipped fill: a big star and a hatch seen through an octagon with
        // a window cut out of it.
        std::vector<POINT> oct;
        for (int k = 0; k < 8; k++) {
            double a = (k + 0.5) * 3.14159265358979 / 4;
            oct.push_back(At(box, 0.5 + 0.42 * cos(a), 0.5 + 0.42 * sin(a) * (box.right - box.left) /
                                                                    (box.bottom - box.top)));
        }
        HRGN hClip = CreatePolygonRgn(oct.data(), (int)oct.size(), ALTERNATE);
        POINT w0 = At(box, 0.4, 0.4), w1 = At(box, 0.6, 0.6);
        HRGN hWindow = CreateRectRgn(w0.x, w0.y, w1.x, w1.y);
        CombineRgn(hClip, hClip, hWindow, RGN_DIFF);
        made.push_back(hWindow);
        made.push_back(hClip);
        SelectClipRgn(hdc, hClip);
        brush(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 90, 200)));
        PatBlt(hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
        SetPolyFillMode(hdc, WINDING);
        brush(CreateSolidBrush(RGB(220, 120, 0)));
        std::vector<POINT> star = StarIn(box, 0.5, 0.5, 0.5);
        Polygon(hdc, star.data(), (int)star.size());
        SelectClipRgn(hdc, nullptr);
        break;
    }
    }
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    for (HGDIOBJ h : made)
        DeleteObject(h);
}

} // namespace

const int kSampleParts = 7;

// The drawing sample on one logical page: all parts, two a row, or with
// N-up one part on each logical page.
void DrawSamplePage(HDC hdc, int page, int nup)
{
    SelectObject(hdc, GetStockObject(NULL_PEN));
    int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    if (nup > 1) {
        RECT box = {w / 20, h / 20, w - w / 20, h - h / 20};
        DrawSamplePart(hdc, page % kSampleParts, box);
        return;
    }
    const int rows = (kSampleParts + 1) / 2;
    for (int part = 0; part < kSampleParts; part++) {
        RECT box = {(part % 2) * w / 2 + w / 40, (part / 2) * h / rows + h / 40, (part % 2 + 1) * w / 2 - w / 40,
                    (part / 2 + 1) * h / rows - h / 40};
        DrawSamplePart(hdc, part, box);
    }
}
