#include "engine_print.h"

#include <string>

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

void EngineTest::SetUp() { ASSERT_TRUE(machine.AddPrinter()); }

void EngineTest::TearDown()
{
    for (HGDIOBJ h : objects)
        DeleteObject(h);
    EmuClearFaults();
    EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
}
