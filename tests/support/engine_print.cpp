#include "engine_print.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "pageinfo.h"
#include "winemu.h"

std::vector<uint8_t> PrintThroughEngine(const TestMachine &machine, const DriverDevMode &dm, const char16_t *pwszDoc,
                                        const std::vector<std::function<void(HDC)>> &pages,
                                        std::initializer_list<int> aiStock)
{
    std::u16string printer = machine.PrinterW();
    HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm.dmPublic);
    EXPECT_NE(hdc, nullptr);
    if (hdc == nullptr)
        return {};
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = pwszDoc;
    EXPECT_GT(StartDocW(hdc, &di), 0);
    for (const auto &draw : pages) {
        EXPECT_GT(StartPage(hdc), 0);
        for (int iStock : aiStock)
            SelectObject(hdc, GetStockObject(iStock));
        draw(hdc);
        EXPECT_GT(EndPage(hdc), 0);
    }
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));
    return machine.ReadPortOutput();
}

veza::Stream ParseOrFail(const std::vector<uint8_t> &stream)
{
    veza::Stream s;
    veza::Error e;
    if (!veza::ParseStream(stream, s, e))
        ADD_FAILURE() << "stream malformed at offset " << e.offset << ": expected " << e.expected;
    return s;
}

veza::PageDrawing DrawOrFail(const veza::Page &page)
{
    veza::PageDrawing d;
    veza::Error e;
    if (!veza::DecodeDrawing(page, d, e))
        ADD_FAILURE() << "drawing not decodable at offset " << e.offset << ": expected " << e.expected;
    return d;
}

std::vector<veza::Page> PagesOfOneJob(const std::vector<uint8_t> &stream)
{
    veza::Stream s;
    veza::Error e;
    if (!veza::ParseStream(stream, s, e)) {
        ADD_FAILURE() << "stream malformed at " << e.offset << ": expected " << e.expected;
        return {};
    }
    EXPECT_EQ(s.jobs.size(), 1u);
    return s.jobs.empty() ? std::vector<veza::Page>() : s.jobs[0].pages;
}

PagePicture::PagePicture(const veza::Page &page)
{
    veza::Error e;
    m_ok = veza::DecodeDrawing(page, m_d, e);
    if (!m_ok)
        ADD_FAILURE() << "page not decodable at " << e.offset << ": expected " << e.expected;
    m_bands.resize(m_d.bands);
}

const uint8_t *PagePicture::Pixel(LONG x, LONG y)
{
    static const uint8_t white[3] = {255, 255, 255};
    if (!m_ok || x < 0 || y < 0 || x >= Width() || y >= Height())
        return white;
    const std::vector<uint8_t> &band = Band(y / m_d.bandHeight);
    return &band[((size_t)(y % m_d.bandHeight) * m_d.bandWidth + x) * 3];
}

const std::vector<uint8_t> &PagePicture::Band(int b)
{
    if (m_bands[b].empty())
        veza::RenderBand(m_d, b, m_bands[b]);
    return m_bands[b];
}

DriverDevMode SheetSetting::Devmode() const
{
    DriverDevMode dm = TestMachine::DefaultDevmode();
    dm.dmPrivate.renderMode = renderMode;
    dm.dmPrivate.pagesPerSheet = (WORD)nup;
    if (landscape)
        dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPublic.dmPrintQuality = dm.dmPublic.dmYResolution = (short)dpi;
    return dm;
}

POINT SheetSetting::Map(int page, LONG x, LONG y) const
{
    const LONG sheetWidth = dpi == 1200 ? 9856 : 4928;
    if (nup == 4) {
        // The cells of a Letter sheet at 600 dpi, left to right, top to bottom.
        EXPECT_EQ(dpi, 600);
        EXPECT_FALSE(landscape);
        const LONG cellWidth = 2464, cellHeight = 3165;
        return POINT{(page % 2) * cellWidth + x, (page % 4 / 2) * cellHeight + y};
    }
    // Landscape pages are turned: the logical top edge runs down the
    // sheet's right edge.
    return landscape ? POINT{sheetWidth - 1 - y, x} : POINT{x, y};
}

void InstallHalftoneFiles(const TestMachine &machine)
{
    for (const char *name : {"TQ11PCT.bin", "TQ12PC.bin"}) {
        std::error_code ec;
        std::string target = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\" + std::string(name);
        std::filesystem::copy_file(TestMachine::BinDir() + "/" + name, machine.HostPath(target),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << name << ": " << ec.message();
    }
}

std::vector<std::vector<uint8_t>> DrawnByEngine(const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                                std::initializer_list<int> aiStock)
{
    std::vector<std::vector<uint8_t>> pictures;
    HDC hdc = CreateCompatibleDC(nullptr);
    EXPECT_NE(hdc, nullptr);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    for (const auto &draw : pages) {
        std::vector<uint8_t> rgb((size_t)w * h * 3, 0xFF);
        void *pv = nullptr;
        HBITMAP hbm = hdc != nullptr ? CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0) : nullptr;
        EXPECT_NE(pv, nullptr);
        if (pv != nullptr) {
            memset(pv, 0xFF, (size_t)w * h * 4);
            HGDIOBJ old = SelectObject(hdc, hbm);
            for (int iStock : aiStock)
                SelectObject(hdc, GetStockObject(iStock));
            draw(hdc);
            const uint8_t *p = static_cast<const uint8_t *>(pv);
            for (size_t i = 0; i < (size_t)w * h; i++) {
                rgb[3 * i] = p[4 * i + 2];
                rgb[3 * i + 1] = p[4 * i + 1];
                rgb[3 * i + 2] = p[4 * i];
            }
            SelectObject(hdc, old);
        }
        if (hbm != nullptr)
            DeleteObject(hbm);
        pictures.push_back(std::move(rgb));
    }
    if (hdc != nullptr)
        DeleteDC(hdc);
    return pictures;
}

ClassDifference CompareWithEngine(PagePicture &sheet, const std::vector<uint8_t> &ref, LONG w, LONG h,
                                  const std::function<POINT(LONG, LONG)> &map)
{
    auto classOf = [](const uint8_t *p) { return (p[0] >= 128) << 2 | (p[1] >= 128) << 1 | (p[2] >= 128); };
    std::vector<uint8_t> got((size_t)w * h), want((size_t)w * h);
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            POINT p = map(x, y);
            got[(size_t)y * w + x] = (uint8_t)classOf(sheet.Pixel(p.x, p.y));
            want[(size_t)y * w + x] = (uint8_t)classOf(&ref[((size_t)y * w + x) * 3]);
        }
    // Whether `in` holds class c within one pixel of (x, y).
    auto near = [&](const std::vector<uint8_t> &in, LONG x, LONG y, uint8_t c) {
        for (LONG dy = -1; dy <= 1; dy++)
            for (LONG dx = -1; dx <= 1; dx++)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && in[(size_t)(y + dy) * w + x + dx] == c)
                    return true;
        return false;
    };
    ClassDifference d;
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            const uint8_t g = got[(size_t)y * w + x], r = want[(size_t)y * w + x];
            // An edge a pixel away: one picture has the other's class close by.
            if (g == r || near(want, x, y, g) || near(got, x, y, r))
                continue;
            if (d.pixels++ < 5)
                d.where += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(g) + " for " +
                           std::to_string(r) + "; ";
        }
    return d;
}

void EngineTest::SetUp() { ASSERT_TRUE(machine.AddPrinter()); }

void EngineTest::TearDown()
{
    for (HGDIOBJ h : objects)
        DeleteObject(h);
    EmuClearFaults();
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
}

// ---- the engine's own drawing, compared with the printed sheets ----------------

size_t Ink::Count() const
{
    size_t n = 0;
    for (uint8_t v : px)
        n += v;
    return n;
}

Compared CompareInk(const Ink &got, const Ink &ref)
{
    Compared c;
    const bool bSameWindow = got.x0 == ref.x0 && got.y0 == ref.y0 && got.w == ref.w && got.h == ref.h;
    for (LONG y = ref.y0; y < ref.y0 + ref.h; y++) {
        if (bSameWindow && memcmp(&got.px[(size_t)(y - ref.y0) * ref.w], &ref.px[(size_t)(y - ref.y0) * ref.w],
                                  (size_t)ref.w) == 0)
            continue;
        for (LONG x = ref.x0; x < ref.x0 + ref.w; x++) {
            uint8_t v = got.At(x, y);
            if (v == ref.At(x, y))
                continue;
            c.exact++;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++)
                for (int dx = -1; dx <= 1 && !near; dx++)
                    near = ref.In(x + dx, y + dy) && ref.At(x + dx, y + dy) == v;
            if (!near) {
                if (c.beyond < 5)
                    c.where += std::string(v ? "+" : "-") + "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                c.beyond++;
            }
        }
    }
    return c;
}

Ink InkOf(PagePicture &pic, const RECTL &win)
{
    Ink ink(win.left, win.top, win.right, win.bottom);
    const LONG lBandHeight = pic.Drawing().bandHeight;
    for (LONG y = win.top < 0 ? 0 : win.top; y < win.bottom && y < pic.Height(); y++) {
        const uint8_t *row = &pic.Band(y / lBandHeight)[(size_t)(y % lBandHeight) * pic.Width() * 3];
        uint8_t *out = &ink.px[(size_t)(y - win.top) * ink.w];
        for (LONG x = win.left < 0 ? 0 : win.left; x < win.right && x < pic.Width(); x++) {
            const uint8_t *p = row + (size_t)x * 3;
            out[x - win.left] = (p[0] & p[1] & p[2]) != 255;
        }
    }
    return ink;
}

namespace {

// A memory device context drawing into a white 32-bit bitmap of w x h pixels.
class EngineBitmap {
public:
    EngineBitmap(LONG w, LONG h) : m_w(w), m_h(h)
    {
        m_hdc = CreateCompatibleDC(nullptr);
        EXPECT_NE(m_hdc, nullptr);
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        m_hbm = CreateDIBSection(m_hdc, &bmi, DIB_RGB_COLORS, &m_pv, nullptr, 0);
        EXPECT_NE(m_hbm, nullptr);
        if (m_hbm != nullptr)
            m_old = SelectObject(m_hdc, m_hbm);
    }
    ~EngineBitmap()
    {
        if (m_hbm != nullptr) {
            SelectObject(m_hdc, m_old);
            DeleteObject(m_hbm);
        }
        DeleteDC(m_hdc);
    }
    EngineBitmap(const EngineBitmap &) = delete;
    EngineBitmap &operator=(const EngineBitmap &) = delete;
    bool Ok() const { return m_pv != nullptr; }
    HDC Dc() const { return m_hdc; }
    // The drawing of one page: the bitmap cleared, then drawn on.
    Ink Draw(const std::function<void(HDC)> &draw, const RECTL &win, const SheetMap &map,
             std::initializer_list<int> aiStock = {})
    {
        Ink ink(win.left, win.top, win.right, win.bottom);
        if (!Ok())
            return ink;
        memset(m_pv, 0xFF, (size_t)m_w * m_h * 4);
        for (int iStock : aiStock)
            SelectObject(m_hdc, GetStockObject(iStock));
        draw(m_hdc);
        const uint32_t *p = static_cast<const uint32_t *>(m_pv);
        for (LONG y = 0; y < m_h; y++)
            for (LONG x = 0; x < m_w; x++)
                if ((p[(size_t)y * m_w + x] & 0xFFFFFF) != 0xFFFFFF) {
                    POINT pt = map(x, y);
                    ink.Set(pt.x, pt.y);
                }
        return ink;
    }

private:
    LONG m_w, m_h;
    HDC m_hdc = nullptr;
    HBITMAP m_hbm = nullptr;
    HGDIOBJ m_old = nullptr;
    void *m_pv = nullptr;
};

} // namespace

Ink EngineInk(const std::function<void(HDC)> &draw, LONG w, LONG h, const RECTL &win, const SheetMap &map)
{
    EngineBitmap bitmap(w, h);
    return bitmap.Draw(draw, win, map);
}

const std::vector<PrintSetting> &DrawingSettings()
{
    static const std::vector<PrintSetting> settings = {
        {"portrait", [](DriverDevMode &) {}},
        {"landscape", [](DriverDevMode &dm) { dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; }},
        {"4-up", [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 4; }},
        {"1200 dpi",
         [](DriverDevMode &dm) {
             dm.dmPublic.dmPrintQuality = 1200;
             dm.dmPublic.dmYResolution = 1200;
         }},
        {"host-rendered", [](DriverDevMode &dm) { dm.dmPrivate.renderMode = RENDERMODE_HOST1BIT; }},
    };
    return settings;
}

PagePlace PlaceOfPage(const DriverDevMode &dm, LONG w, LONG h, size_t i)
{
    const size_t cCells = dm.dmPrivate.pagesPerSheet > 1 ? dm.dmPrivate.pagesPerSheet : 1;
    const bool bTurned = dm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE;
    EXPECT_TRUE(cCells == 1 || (cCells == 4 && !bTurned)) << "a layout the tests do not know";
    // Logical (x, y) of a turned page lies at sheet (page height - 1 - y, x);
    // the cells of a 4-up sheet go left to right, top to bottom.
    LONG c = (LONG)(i % cCells);
    LONG ox = (c % 2) * w, oy = (c / 2) * h;
    PagePlace place;
    place.sheet = i / cCells;
    if (bTurned)
        place.map = [h](LONG x, LONG y) { return POINT{h - 1 - y, x}; };
    else
        place.map = [ox, oy](LONG x, LONG y) { return POINT{ox + x, oy + y}; };
    return place;
}

std::vector<Compared> CompareWithEngine(const TestMachine &machine, const PrintSetting &setting,
                                        const std::vector<std::function<void(HDC)>> &pages, LONG w, LONG h,
                                        std::initializer_list<int> aiStock)
{
    if (pages.empty())
        return {};
    DriverDevMode dm = TestMachine::DefaultDevmode();
    setting.apply(dm);
    // The logical page, as the printer's device context tells it.
    LONG lPageW = 0, lPageH = 0;
    std::vector<std::function<void(HDC)>> printed;
    for (const auto &draw : pages)
        printed.push_back([&](HDC hdc) {
            lPageW = GetDeviceCaps(hdc, HORZRES);
            lPageH = GetDeviceCaps(hdc, VERTRES);
            draw(hdc);
        });
    std::vector<veza::Page> sheets = PagesOfOneJob(PrintThroughEngine(machine, dm, u"Drawing", printed, aiStock));
    EXPECT_EQ(sheets.size(), PlaceOfPage(dm, lPageW, lPageH, pages.size() - 1).sheet + 1);
    std::vector<Compared> result(pages.size());
    if (lPageW <= 0 || lPageH <= 0)
        return result;
    const LONG lW = w < lPageW ? w : lPageW, lH = h < lPageH ? h : lPageH;
    EngineBitmap bitmap(lW, lH);
    std::vector<PagePicture> pictures;
    for (const veza::Page &sheet : sheets)
        pictures.emplace_back(sheet);
    for (size_t i = 0; i < pages.size(); i++) {
        PagePlace place = PlaceOfPage(dm, lPageW, lPageH, i);
        POINT a = place.map(0, 0), b = place.map(lW - 1, lH - 1);
        RECTL win = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, (a.x > b.x ? a.x : b.x) + 1,
                     (a.y > b.y ? a.y : b.y) + 1};
        Ink ref = bitmap.Draw(pages[i], win, place.map, aiStock);
        if (place.sheet >= pictures.size() || !pictures[place.sheet].Ok()) {
            result[i].exact = result[i].beyond = ref.Count() + 1;
            result[i].where = "no sheet";
            continue;
        }
        result[i] = CompareInk(InkOf(pictures[place.sheet], win), ref);
    }
    return result;
}
