// A small application that leaves engine objects behind and returns from
// main, as programs do: the exit test runs it and expects a clean exit with
// its buffered output delivered.
//
//   engine_leftovers CASE [PRINTER]
//
// CASE says what is left:
//   default-font  text drawn on a memory DC with the DC's own font, every
//                 object the program made deleted again (the engine keeps
//                 the font it realised for the stock font)
//   font          a created font, used for text on a memory DC, not deleted
//   objects       a memory DC with a bitmap, brush, pen, font and clip region
//                 selected, and a brush, pen, region and bitmap of its own,
//                 none of them deleted
//   printer       a printer DC on PRINTER (the package's driver) inside a
//                 page with text drawn with a created font and a brush: no
//                 EndPage, EndDoc or DeleteDC
//
// On success it prints "left CASE" to stdout without flushing it and returns
// 0; a step that fails prints what failed and returns 2.

#include <cstdio>
#include <string>

#include "windows.h"

namespace {

int Fail(const char *pszStep)
{
    std::printf("%s failed (error %u)\n", pszStep, static_cast<unsigned>(GetLastError()));
    return 2;
}

// A memory DC with a 64 x 32 24-bit DIB section selected; the bitmap's
// handle and the DC's first bitmap go to *phbm and *phbmOld.
HDC MemoryDc(HBITMAP *phbm, HGDIOBJ *phbmOld)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hdc == nullptr)
        return nullptr;
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -32, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *pv = nullptr;
    *phbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    if (*phbm == nullptr)
        return nullptr;
    *phbmOld = SelectObject(hdc, *phbm);
    return hdc;
}

HFONT NewFont() { return CreateFontW(-20, 0, 0, 0, FW_BOLD, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans"); }

int DefaultFont()
{
    HBITMAP hbm = nullptr;
    HGDIOBJ hbmOld = nullptr;
    HDC hdc = MemoryDc(&hbm, &hbmOld);
    if (hdc == nullptr)
        return Fail("a memory DC");
    if (!TextOutW(hdc, 2, 2, u"Exit", 4))
        return Fail("TextOutW");
    SelectObject(hdc, hbmOld);
    if (!DeleteObject(hbm) || !DeleteDC(hdc))
        return Fail("deleting");
    return 0;
}

int Font()
{
    HBITMAP hbm = nullptr;
    HGDIOBJ hbmOld = nullptr;
    HDC hdc = MemoryDc(&hbm, &hbmOld);
    HFONT hf = NewFont();
    if (hdc == nullptr || hf == nullptr)
        return Fail("a memory DC and a font");
    HGDIOBJ hfOld = SelectObject(hdc, hf);
    if (!TextOutW(hdc, 2, 2, u"Exit", 4))
        return Fail("TextOutW");
    SelectObject(hdc, hfOld);
    SelectObject(hdc, hbmOld);
    if (!DeleteObject(hbm) || !DeleteDC(hdc))
        return Fail("deleting");
    return 0;
}

int Objects()
{
    HBITMAP hbm = nullptr;
    HGDIOBJ hbmOld = nullptr;
    HDC hdc = MemoryDc(&hbm, &hbmOld);
    HBRUSH hbr = CreateHatchBrush(HS_CROSS, RGB(0x20, 0x40, 0x60));
    HPEN hpen = CreatePen(PS_DASH, 1, RGB(0x80, 0, 0));
    HFONT hf = NewFont();
    HRGN hrgn = CreateRectRgn(1, 1, 60, 30);
    if (hdc == nullptr || hbr == nullptr || hpen == nullptr || hf == nullptr || hrgn == nullptr)
        return Fail("the objects");
    SelectObject(hdc, hbr);
    SelectObject(hdc, hpen);
    SelectObject(hdc, hf);
    if (SelectClipRgn(hdc, hrgn) == ERROR)
        return Fail("SelectClipRgn");
    if (!Rectangle(hdc, 0, 0, 50, 20) || !TextOutW(hdc, 2, 2, u"Exit", 4))
        return Fail("drawing");
    // Objects of their own, never selected.
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *pv = nullptr;
    if (CreateSolidBrush(RGB(1, 2, 3)) == nullptr || CreatePen(PS_SOLID, 3, 0) == nullptr ||
        CreateRectRgn(0, 0, 5, 5) == nullptr ||
        CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0) == nullptr)
        return Fail("the unselected objects");
    return 0;
}

int Printer(const char *pszPrinter)
{
    std::u16string printer;
    for (const char *p = pszPrinter; *p; p++)
        printer += static_cast<char16_t>(*p);
    HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
    if (hdc == nullptr)
        return Fail("CreateDCW");
    DOCINFOW di = {sizeof(di), u"left open", nullptr, nullptr, 0};
    if (StartDocW(hdc, &di) <= 0 || StartPage(hdc) <= 0)
        return Fail("the document");
    SelectObject(hdc, NewFont());
    SelectObject(hdc, CreateSolidBrush(RGB(0x10, 0x20, 0x30)));
    if (!TextOutW(hdc, 100, 100, u"Exit", 4) || !Rectangle(hdc, 10, 10, 90, 60))
        return Fail("drawing");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::printf("usage: engine_leftovers default-font|font|objects|printer [PRINTER]\n");
        return 2;
    }
    std::string which = argv[1];
    int rc;
    if (which == "default-font")
        rc = DefaultFont();
    else if (which == "font")
        rc = Font();
    else if (which == "objects")
        rc = Objects();
    else if (which == "printer" && argc > 2)
        rc = Printer(argv[2]);
    else
        rc = Fail(argv[1]);
    if (rc == 0)
        std::printf("left %s\n", which.c_str());
    return rc;
}
