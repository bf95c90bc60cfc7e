#include "bench_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <strings.h>
#include <unistd.h>

#include "sample_drawing.h"
#include "winemu.h"
#include "winspool.h"

namespace fs = std::filesystem;

namespace {

const char kPrinter[] = "QR-T5072";
const char16_t kPrinterW[] = u"QR-T5072";
const char kPort[] = "BENCH:";

[[noreturn]] void Fail(const std::string &what)
{
    fprintf(stderr, "bench: %s\n", what.c_str());
    exit(2);
}

std::string MakeTempDir(const char *pszPrefix)
{
    std::string tmpl = (fs::temp_directory_path() / (std::string(pszPrefix) + "-XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        Fail("cannot make a folder under " + fs::temp_directory_path().string());
    return buf.data();
}

std::string Quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

const char *ContentName(int content)
{
    static const char *const names[] = {"drawing", "text", "photo", "blank", "photo32"};
    return content >= 0 && content < CONTENT_COUNT_ ? names[content] : "?";
}

const char *ColourName(int colour)
{
    static const char *const names[] = {"library", "formula", "mono"};
    return colour >= 0 && colour < COLOUR_COUNT_ ? names[colour] : "?";
}

const char *RenderName(int renderMode)
{
    static const char *const names[] = {"printer", "host2", "host1"};
    return renderMode >= 0 && renderMode <= 2 ? names[renderMode] : "?";
}

std::string BenchBinDir()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

PackageMachine::PackageMachine(const std::string &binDir, const std::string &driverFile)
{
    m_root = MakeTempDir("tavren-bench");
    if (!EmuSetRoot(m_root.c_str()))
        Fail("cannot open the machine " + m_root);
    // The package's files as the setup program takes them: the bin folder,
    // with another driver library in place of the built one when asked.
    std::string source = binDir;
    if (!driverFile.empty()) {
        m_stage = MakeTempDir("tavren-bench-package");
        std::error_code ec;
        for (const fs::directory_entry &e : fs::directory_iterator(binDir, ec))
            if (strcasecmp(e.path().filename().c_str(), "TQTAVRN2.DLL") != 0)
                fs::create_symlink(fs::absolute(e.path()), fs::path(m_stage) / e.path().filename(), ec);
        fs::copy_file(driverFile, fs::path(m_stage) / "TQTAVRN2.DLL", ec);
        if (ec)
            Fail("cannot take the driver " + driverFile + ": " + ec.message());
        source = m_stage;
    }
    if (!EmuAddFilePort(kPort, "NUL", "Benchmark port"))
        Fail("cannot add the port");
    setenv("WINEMU_ROOT", m_root.c_str(), 1);
    std::string cmd = Quoted(binDir + "/tqsetup") + " --bin " + Quoted(source) + " --printer " + kPrinter +
                      " --port " + kPort + " >/dev/null";
    if (system(cmd.c_str()) != 0)
        Fail("the setup program failed: " + cmd);
    // The setup program's changes to the spooler are read again.
    if (!EmuSetRoot(m_root.c_str()))
        Fail("cannot open the machine " + m_root);
}

PackageMachine::~PackageMachine()
{
    std::error_code ec;
    fs::remove_all(m_root, ec);
    if (!m_stage.empty())
        fs::remove_all(m_stage, ec);
}

bool PackageMachine::BindPort(const char *pszWinPath)
{
    if (strcasecmp(pszWinPath, "NUL") != 0) {
        char szHost[4096];
        if (!EmuMapPathA(pszWinPath, szHost, sizeof(szHost)))
            return false;
        std::error_code ec;
        fs::create_directories(fs::path(szHost).parent_path(), ec);
    }
    return EmuAddFilePort(kPort, pszWinPath, "Benchmark port");
}

std::string PackageMachine::PortFile() const
{
    char szHost[4096];
    return EmuGetPortFile(kPort, szHost, sizeof(szHost)) ? std::string(szHost) : std::string();
}

DriverDevMode SettingsDevmode(const PrintSettings &s)
{
    DriverDevMode dm;
    DevMode_SetDefaults(&dm, kPrinterW);
    dm.dmPublic.dmPrintQuality = s.dpi;
    dm.dmPublic.dmYResolution = s.dpi;
    dm.dmPublic.dmColor = s.colour == COLOUR_MONO ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    dm.dmPrivate.renderMode = s.renderMode;
    dm.dmPrivate.pagesPerSheet = s.nup;
    if (s.frame)
        dm.dmPrivate.privateFlags |= PRIVFLAG_NUPBORDER;
    if (s.colour == COLOUR_FORMULA)
        dm.dmPrivate.colorMethod = 1;
    return dm;
}

HDC CreateSettingsDC(const PrintSettings &s)
{
    DriverDevMode dm = SettingsDevmode(s);
    return CreateDCW(u"WINSPOOL", kPrinterW, nullptr, &dm.dmPublic);
}

void MakePageImage(HDC hdc, PageImage &image, int bitCount)
{
    const int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    const size_t cbPixel = bitCount == 32 ? 4 : 3;
    const size_t stride = ((size_t)w * cbPixel + 3) & ~(size_t)3;
    image.info = {};
    image.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    image.info.bmiHeader.biWidth = w;
    image.info.bmiHeader.biHeight = h;
    image.info.bmiHeader.biPlanes = 1;
    image.info.bmiHeader.biBitCount = (WORD)(bitCount == 32 ? 32 : 24);
    image.bits.assign(stride * (size_t)h, 0);
    // A landscape: a sky that darkens upwards with a sun, fields of
    // changing green under a horizon at two thirds, and grain, so that no
    // two neighbouring pixels need be equal.
    std::vector<int> sunX(w), waveX(w);
    for (int x = 0; x < w; x++) {
        double dx = (x - w * 0.62) / (w * 0.12);
        sunX[x] = (int)(255 * exp(-dx * dx));
        waveX[x] = (int)(40 * sin(x * 6.2831853 / (w / 7.0)));
    }
    uint32_t grain = 12345;
    for (int y = 0; y < h; y++) {
        BYTE *row = &image.bits[stride * (size_t)(h - 1 - y)];
        double dy = (y - h * 0.25) / (h * 0.09);
        int sunY = (int)(255 * exp(-dy * dy));
        bool sky = y < h * 2 / 3;
        int t = y * 255 / h;
        for (int x = 0; x < w; x++) {
            grain = grain * 1664525u + 1013904223u;
            int n = (int)(grain >> 28) - 8;
            int r, g, b;
            if (sky) {
                int sun = sunX[x] * sunY / 255;
                r = 60 + t / 2 + sun * 3 / 4 + n;
                g = 110 + t / 3 + sun / 2 + n;
                b = 230 - t / 4 + n;
            } else {
                r = 50 + waveX[x] / 2 + t / 5 + n;
                g = 120 + waveX[x] + (x * 60 / w) + n;
                b = 30 + t / 6 + n;
            }
            BYTE *p = row + (size_t)x * cbPixel;
            p[0] = (BYTE)std::min(255, std::max(0, b));
            p[1] = (BYTE)std::min(255, std::max(0, g));
            p[2] = (BYTE)std::min(255, std::max(0, r));
        }
    }
}

namespace {

// A page of small text: a heading and lines of 8-point text, black, with a
// few words in colour, from the top margin to the bottom.
bool DrawTextPage(HDC hdc, int page)
{
    static const char *const words[] = {"printer", "band",    "the",  "of",      "page",   "colour", "a",
                                        "screen",  "driver",  "and",  "stream",  "plane",  "to",     "record",
                                        "glyph",   "image",   "in",   "sorter",  "cache",  "is",     "halftone",
                                        "spooler", "job",     "with", "profile", "output", "for",    "settings"};
    const int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    HFONT hHeading = CreateFontW(-(14 * dpi / 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                 u"DejaVu Sans");
    HFONT hBody = CreateFontW(-(8 * dpi / 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"DejaVu Sans");
    if (hHeading == nullptr || hBody == nullptr)
        return false;
    SetBkMode(hdc, TRANSPARENT);
    SetTextAlign(hdc, TA_TOP | TA_LEFT);
    HGDIOBJ hOld = SelectObject(hdc, hHeading);
    SetTextColor(hdc, RGB(0, 0, 0));
    bool bOk = TextOutW(hdc, w / 20, h / 30, u"Report on the state of the printing system", 42);
    SelectObject(hdc, hBody);
    const int lineHeight = 8 * dpi / 72 * 5 / 4;
    const int right = w - w / 20;
    uint32_t pick = (uint32_t)page * 7919u + 17u;
    for (int y = h / 30 + 3 * lineHeight; y + lineHeight < h - h / 30 && bOk; y += lineHeight) {
        int x = w / 20;
        while (bOk) {
            pick = pick * 1103515245u + 12345u;
            const char *word = words[(pick >> 16) % (sizeof(words) / sizeof(words[0]))];
            std::u16string text(word, word + strlen(word));
            text += u' ';
            SIZE size = {};
            if (!GetTextExtentPoint32W(hdc, text.c_str(), (int)text.size(), &size) || x + size.cx > right)
                break;
            SetTextColor(hdc, (pick >> 8) % 29 == 0 ? RGB(180, 20, 20) : RGB(0, 0, 0));
            bOk = TextOutW(hdc, x, y, text.c_str(), (int)text.size());
            x += size.cx;
        }
    }
    SelectObject(hdc, hOld);
    DeleteObject(hHeading);
    DeleteObject(hBody);
    return bOk;
}

} // namespace

bool DrawContent(HDC hdc, int content, int page, int nup, const PageImage *pImage)
{
    switch (content) {
    case CONTENT_DRAWING:
        DrawSamplePage(hdc, page, nup);
        return true;
    case CONTENT_TEXT:
        return DrawTextPage(hdc, page);
    case CONTENT_PHOTO:
    case CONTENT_PHOTO32: {
        if (pImage == nullptr)
            return false;
        const int w = pImage->info.bmiHeader.biWidth, h = pImage->info.bmiHeader.biHeight;
        return StretchDIBits(hdc, 0, 0, w, h, 0, 0, w, h, pImage->bits.data(), &pImage->info, DIB_RGB_COLORS,
                             SRCCOPY) == h;
    }
    default:
        return true;
    }
}

bool PrintDocument(const PrintSettings &s, int content, int pages, const PageImage *pImage)
{
    HDC hdc = CreateSettingsDC(s);
    if (hdc == nullptr) {
        fprintf(stderr, "bench: no device context (error %u)\n", GetLastError());
        return false;
    }
    PageImage own;
    if ((content == CONTENT_PHOTO || content == CONTENT_PHOTO32) && pImage == nullptr) {
        MakePageImage(hdc, own, content == CONTENT_PHOTO32 ? 32 : 24);
        pImage = &own;
    }
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"Benchmark document";
    bool bOk = StartDocW(hdc, &di) > 0;
    for (int i = 0; i < pages && bOk; i++)
        bOk = StartPage(hdc) > 0 && DrawContent(hdc, content, i, s.nup, pImage) && EndPage(hdc) > 0;
    if (bOk)
        bOk = EndDoc(hdc) > 0;
    else
        AbortDoc(hdc);
    if (!bOk)
        fprintf(stderr, "bench: the document failed (error %u)\n", GetLastError());
    DeleteDC(hdc);
    return bOk;
}
