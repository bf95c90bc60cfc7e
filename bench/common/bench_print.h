// Printing whole documents through the graphics engine on an emulated
// machine with the package installed by its setup program: what the page
// benchmark and the stream tool share. The application side (device
// contexts, drawing) is the engine's; everything from the driver's hooks on
// is the package's own code, down to WritePrinter.
#pragma once

#include <string>
#include <vector>

#include "devmode.h"
#include "windows.h"

// The pages the benchmarks print.
enum PageContent {
    CONTENT_DRAWING, // the sample application's drawing sample
    CONTENT_TEXT,    // a page of small text
    CONTENT_PHOTO,   // a photo-like 24-bit image over the whole page, unscaled
    CONTENT_BLANK,   // nothing drawn
    CONTENT_PHOTO32, // the same photo as a 32-bit image (drawn by the engine for the driver)
    CONTENT_COUNT_
};
const char *ContentName(int content);

// Colour settings of a document.
enum ColourSetting {
    COLOUR_LIBRARY, // colour, matched through the colour library (the default)
    COLOUR_FORMULA, // colour, converted by formula
    COLOUR_MONO,    // monochrome
    COLOUR_COUNT_
};
const char *ColourName(int colour);

struct PrintSettings {
    WORD renderMode = 0; // 0 printer, 1 host 2-bit, 2 host 1-bit
    SHORT dpi = 600;
    WORD nup = 1;
    bool frame = false;
    int colour = COLOUR_LIBRARY;
};
const char *RenderName(int renderMode); // "printer", "host2", "host1"

// An emulated machine under the host's temporary directory with the package
// installed by the setup program (bin/tqsetup) from the build's bin folder,
// and the printer "QR-T5072" on the port "BENCH:". A driver library from
// elsewhere (another build) may replace the built one; the data files are
// always the bin folder's. The machine is removed with the object; a failed
// set-up aborts the run with a message.
class PackageMachine {
public:
    explicit PackageMachine(const std::string &binDir, const std::string &driverFile = std::string());
    ~PackageMachine();
    PackageMachine(const PackageMachine &) = delete;
    PackageMachine &operator=(const PackageMachine &) = delete;

    // Binds the printer's port to a file of the machine (a Windows path), or
    // to "NUL", the null device, whose WritePrinter takes the bytes and keeps
    // none.
    bool BindPort(const char *pszWinPath);
    // Host path of the port's file.
    std::string PortFile() const;
    const std::string &Root() const { return m_root; }

private:
    std::string m_root, m_stage;
};

// The build's bin folder (where the benchmark programs lie).
std::string BenchBinDir();

// The driver's DEVMODE with its defaults and these settings.
DriverDevMode SettingsDevmode(const PrintSettings &s);
// A device context for the printer "QR-T5072" with these settings; NULL
// when the engine cannot make one.
HDC CreateSettingsDC(const PrintSettings &s);

// The application's image for CONTENT_PHOTO (CONTENT_PHOTO32): a bottom-up
// 24-bit (32-bit) DIB as large as the DC's logical page.
struct PageImage {
    BITMAPINFO info = {};
    std::vector<BYTE> bits;
};
void MakePageImage(HDC hdc, PageImage &image, int bitCount = 24);

// Draws page number `page` (from 0) of the content on a started page; with
// N-up, the logical page. CONTENT_PHOTO and CONTENT_PHOTO32 need the image
// made for the DC.
// FALSE when a drawing call fails.
bool DrawContent(HDC hdc, int content, int page, int nup, const PageImage *pImage);

// Prints a document of `pages` pages of the content; FALSE with a message
// on stderr when a step fails.
bool PrintDocument(const PrintSettings &s, int content, int pages, const PageImage *pImage);
