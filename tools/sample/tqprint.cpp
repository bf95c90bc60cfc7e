// tqprint: the sample application. It prints through the graphics engine as
// any Windows application would: it creates a device context for a printer,
// and the engine loads and drives the printer's driver.
//
//   tqprint describe [--printer NAME] [--paper letter|a4|legal|env10] [--dpi 600|1200]
//                    [--orientation portrait|landscape] [--nup 1|2|4|9|16] [--scale S] [--mono]
//       enables the printer's device with these settings and shows what the
//       driver made of them
//   tqprint print [--printer NAME] [--pages N] [--copies N] [--collate] [--nup 1|2|4|9|16]
//                 [--paper letter|a4|legal|env10] [--dpi 600|1200] [--orientation portrait|landscape]
//                 [--render printer|host2|host1] [--icm INTENT] [--doc NAME] [--sample blank|drawing]
//                 [--frame] [--media plain|transparency|coated|label|card] [--tray auto|mpt]
//                 [--overlay-record PATH | --overlay PATH] [--test-page FILE]...
//       prints a document of N pages with these settings and tells where
//       the printer stream went. --icm asks for colour matching by the
//       system (the DEVMODE's ICM method): the driver converts colours
//       through its ICC profiles with the rendering intent INTENT
//       (perceptual, colorimetric, saturation or absolute). The pages are
//       blank, or with --sample drawing show filled polygons under both
//       fill rules, stars, hatched and patterned areas, a clipped fill,
//       solid, dashed, dotted, wide
//       and clipped lines, proportional, monospaced, bold, turned and
//       clipped text in several sizes and colours, and images: a photo-like
//       24-bit picture and an 8-bit paletted one stretched, a 1-bit bitmap
//       and the paletted picture copied unscaled (one part on each logical
//       page of an N-up sheet; --orientation landscape turns the text and
//       the images with the page); --frame asks for the N-up frame.
//       --media and --tray choose the media type and the paper source (the
//       automatic choice or the multi-purpose tray); envelopes are fed from
//       the multi-purpose tray whatever these say.
//       --overlay-record records the document's first page into the overlay
//       file PATH instead of printing; --overlay prints every page over the
//       overlay file PATH (paths of the emulated machine, at most 127
//       characters). --test-page makes the document a utility job that sends
//       FILE to the printer unchanged, once for each --test-page
//
// Names and paths on the command line are UTF-8 text whose characters all
// have a place in the machine's code page 1252 (see cmdline_text.h).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cmdline_args.h"
#include "cmdline_machine.h"
#include "cmdline_text.h"
#include "bandfmt.h"
#include "devmode.h"
#include "engemu.h"
#include "sample_drawing.h"
#include "page.h"
#include "pdev.h"
#include "winddi.h"
#include "winemu.h"
#include "windows.h"
#include "winspool.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultPrinter[] = "QR-T5072";

const char kUsage[] =
    "usage: tqprint describe [--printer NAME] [--paper letter|a4|legal|env10] [--dpi 600|1200]\n"
    "                        [--orientation portrait|landscape] [--nup 1|2|4|9|16] [--scale S] [--mono]\n"
    "       tqprint print [--printer NAME] [--pages N] [--copies N] [--collate] [--nup 1|2|4|9|16]\n"
    "                     [--paper letter|a4|legal|env10] [--dpi 600|1200]\n"
    "                     [--orientation portrait|landscape] [--render printer|host2|host1]\n"
    "                     [--icm perceptual|colorimetric|saturation|absolute] [--doc NAME]\n"
    "                     [--sample blank|drawing] [--frame]\n"
    "                     [--media plain|transparency|coated|label|card] [--tray auto|mpt]\n"
    "                     [--overlay-record PATH | --overlay PATH] [--test-page FILE]...\n"
    "--nup is the number of pages on a sheet, one of those the driver lays out.\n"
    "The printer is QR-T5072 unless --printer names another. The emulated machine is\n"
    "the folder WINEMU_ROOT names (not set: ./winemu). Exit status: 0 done, 1 the\n"
    "machine, printer or overlay is not there or the job failed, 2 bad arguments.\n";

// Names are kept in code page 1252, as the command line gave them.
std::u16string Widen(const std::string &s) { return CmdLine_AnsiToWide(s); }
std::string Shown(const std::string &s) { return CmdLine_AnsiToUtf8(s); }

std::string HostPath(const std::string &winPath)
{
    char szHost[4096];
    return EmuMapPathA(winPath.c_str(), szHost, sizeof(szHost)) ? std::string(szHost) : std::string();
}

// ---- describe --------------------------------------------------------------------------------

struct Settings {
    std::string printer = kDefaultPrinter;
    SHORT paper = DMPAPER_LETTER;
    const char *paperName = "Letter";
    SHORT dpi = 600;
    SHORT orientation = DMORIENT_PORTRAIT;
    WORD nup = 1;
    SHORT scale = 100;
    bool mono = false;
    // Printing only.
    int pages = 1;
    SHORT copies = 1;
    bool collate = false;
    WORD renderMode = 0;
    int icmIntent = -1;             // colour matching by the system with this intent; -1 none
    int media = 0;                  // index in kMedia
    int tray = 0;                   // index in kTrays
    std::string docName = "tqprint sample document";
    std::string sample = "blank";
    bool frame = false;
    WORD overlayMode = 0;           // 1 record, 2 print over
    std::string overlayPath;
    std::vector<std::string> testPages;
};

// Media types and paper sources by name, with the DEVMODE codes the driver
// knows them by (the low byte of dmMediaType; dmDefaultSource).
struct NamedCode {
    const char *name;
    const char *shown;
    DWORD code;
};
const NamedCode kMedia[] = {{"plain", "plain paper", DMMEDIA_STANDARD}, {"transparency", "transparency", 8},
                            {"coated", "coated paper", 10},            {"label", "label", 13},
                            {"card", "card", 14}};
const NamedCode kTrays[] = {{"auto", "chosen by the printer", DMBIN_AUTO},
                            {"mpt", "multi-purpose tray", DMBIN_MANUAL}};

// The driver's DEVMODE with its defaults, as the printer's user-interface
// library hands it to applications, with the chosen settings applied.
DriverDevMode BuildDevmode(const Settings &s)
{
    DriverDevMode dm;
    std::u16string device = Widen(s.printer);
    DevMode_SetDefaults(&dm, device.c_str());
    DEVMODEW &pub = dm.dmPublic;
    pub.dmOrientation = s.orientation;
    pub.dmPaperSize = s.paper;
    pub.dmScale = s.scale;
    pub.dmCopies = s.copies;
    pub.dmPrintQuality = s.dpi;
    pub.dmYResolution = s.dpi;
    pub.dmColor = s.mono ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    pub.dmCollate = s.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    if (s.icmIntent >= 0)
        pub.dmICMMethod = DMICMMETHOD_SYSTEM;
    pub.dmMediaType = kMedia[s.media].code;
    pub.dmDefaultSource = (SHORT)kTrays[s.tray].code;
    std::u16string form = Widen(s.paperName);
    memset(pub.dmFormName, 0, sizeof(pub.dmFormName));
    for (size_t i = 0; i < form.size() && i < 31; i++)
        pub.dmFormName[i] = form[i];

    DevModePrivate &priv = dm.dmPrivate;
    priv.renderMode = s.renderMode;
    if (s.icmIntent >= 0)
        priv.icmRenderIntent = static_cast<WORD>(s.icmIntent);
    priv.pagesPerSheet = s.nup;
    priv.overlayMode = s.overlayMode;
    strncpy(priv.overlayPath, s.overlayPath.c_str(), sizeof(priv.overlayPath) - 1);
    if (s.frame)
        priv.privateFlags |= PRIVFLAG_NUPBORDER;
    return dm;
}

const char *FormatName(ULONG iFormat)
{
    switch (iFormat) {
    case BMF_1BPP: return "1 bit per pixel (BMF_1BPP)";
    case BMF_4BPP: return "4 bits per pixel (BMF_4BPP)";
    case BMF_8BPP: return "8 bits per pixel (BMF_8BPP)";
    case BMF_16BPP: return "16 bits per pixel (BMF_16BPP)";
    case BMF_24BPP: return "24 bits per pixel (BMF_24BPP)";
    case BMF_32BPP: return "32 bits per pixel (BMF_32BPP)";
    default: return "unknown format";
    }
}

// A device context for the printer with the chosen settings; NULL, with a
// message, when the engine cannot make one.
HDC CreatePrinterDC(const Settings &s)
{
    DriverDevMode dm = BuildDevmode(s);
    std::u16string printer = Widen(s.printer);
    HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm.dmPublic);
    if (hdc == nullptr)
        fprintf(stderr, "tqprint: cannot create a device for \"%s\" (error %u)\n", Shown(s.printer).c_str(),
                GetLastError());
    return hdc;
}

// The logical pages per sheet of the device the driver made (it makes
// 1-up devices of counts it does not lay out).
UINT DeviceNup(HDC hdc)
{
    const PDEV *pdev = reinterpret_cast<const PDEV *>(EngEmu_GetDhpdev(hdc));
    return pdev != nullptr ? Page_PagesPerSheet(&pdev->devmode) : 1;
}

int Describe(const Settings &s)
{
    HDC hdc = CreatePrinterDC(s);
    if (hdc == nullptr)
        return 1;
    GDIINFO gi;
    DEVINFO di;
    SURFOBJ *pso = nullptr;
    EngEmu_GetDeviceInfo(hdc, &gi, &di, &pso);

    int horzRes = GetDeviceCaps(hdc, HORZRES), vertRes = GetDeviceCaps(hdc, VERTRES);
    int logX = GetDeviceCaps(hdc, LOGPIXELSX), logY = GetDeviceCaps(hdc, LOGPIXELSY);
    printf("Printer:        %s\n", Shown(s.printer).c_str());
    printf("Asked for:      %s, %d dpi, %s, %u-up, scale %d%%, %s\n", s.paperName, s.dpi,
           s.orientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait", s.nup, s.scale,
           s.mono ? "monochrome" : "colour");
    printf("Page:           %d x %d pixels, %d x %d mm\n", horzRes, vertRes, GetDeviceCaps(hdc, HORZSIZE),
           GetDeviceCaps(hdc, VERTSIZE));
    printf("Resolution:     %d x %d dpi (logical page)\n", logX, logY);
    printf("Physical page:  %d x %d pixels, printable area at offset (%d, %d)\n",
           GetDeviceCaps(hdc, PHYSICALWIDTH), GetDeviceCaps(hdc, PHYSICALHEIGHT),
           GetDeviceCaps(hdc, PHYSICALOFFSETX), GetDeviceCaps(hdc, PHYSICALOFFSETY));
    UINT nup = DeviceNup(hdc);
    printf("N-up:           %u logical page%s per sheet\n", nup, nup == 1 ? "" : "s");
    printf("Colour:         %s, %d colours, %d bits per pixel\n",
           GetDeviceCaps(hdc, NUMCOLORS) > 2 ? "colour" : "monochrome", GetDeviceCaps(hdc, NUMCOLORS),
           GetDeviceCaps(hdc, BITSPIXEL));
    printf("Halftone:       pattern size %u, output format %u\n", gi.ulHTPatternSize, gi.ulHTOutputFormat);
    if (pso != nullptr)
        printf("Surface:        %d x %d, %s\n", static_cast<int>(pso->sizlBitmap.cx),
               static_cast<int>(pso->sizlBitmap.cy), FormatName(pso->iBitmapFormat));
    DeleteDC(hdc);
    return 0;
}

// ---- print ---------------------------------------------------------------------------------

// An overlay file begins with the overlay title; a file that does not is
// no overlay (the driver would not start the job). A file that is not a
// plain file is not opened: a pipe could hold the program up for good.
// False after telling what is wrong.
bool CheckOverlayTitle(const std::string &path)
{
    std::string shown = Shown(path), host = HostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "tqprint: the overlay file %s is not a plain file (%s)\n", shown.c_str(), host.c_str());
        return false;
    }
    char achTitle[PAGEFILE_TITLE_SIZE] = {};
    DWORD cbRead = 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "tqprint: the overlay file %s cannot be read: %s (%s)\n", shown.c_str(),
                CmdLine_ErrorText(GetLastError()).c_str(), host.c_str());
        return false;
    }
    BOOL bRead = ReadFile(h, achTitle, sizeof(achTitle), &cbRead, nullptr);
    CloseHandle(h);
    if (!bRead || cbRead != sizeof(achTitle) || memcmp(achTitle, OVERLAY_TITLE, sizeof(achTitle)) != 0) {
        fprintf(stderr,
                "tqprint: the file %s is not an overlay: it does not begin as an overlay file does (%s); "
                "--overlay-record records one\n",
                shown.c_str(), host.c_str());
        return false;
    }
    return true;
}

// The overlay of the job is there before the job starts: the file printed
// over, or the folder an overlay is recorded into. False after telling
// what is missing.
bool CheckOverlay(const Settings &s)
{
    if (s.overlayMode == 0)
        return true;
    std::string shown = Shown(s.overlayPath);
    DWORD dwAttributes = GetFileAttributesA(s.overlayPath.c_str());
    if (s.overlayMode == 2) {
        if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "tqprint: the overlay file %s does not exist (%s)\n", shown.c_str(),
                    HostPath(s.overlayPath).c_str());
            return false;
        }
        if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            fprintf(stderr, "tqprint: the overlay file %s is a folder (%s)\n", shown.c_str(),
                    HostPath(s.overlayPath).c_str());
            return false;
        }
        return CheckOverlayTitle(s.overlayPath);
    }
    size_t cut = s.overlayPath.find_last_of("\\/");
    if (cut == std::string::npos)
        return true; // in the working folder
    std::string folder = s.overlayPath.substr(0, cut == 0 ? 1 : cut);
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    DWORD dwFolder = GetFileAttributesA(folder.c_str());
    if (dwFolder == INVALID_FILE_ATTRIBUTES || !(dwFolder & FILE_ATTRIBUTE_DIRECTORY)) {
        fprintf(stderr, "tqprint: the folder %s of the overlay file %s does not exist (%s)\n",
                Shown(folder).c_str(), shown.c_str(), HostPath(folder).c_str());
        return false;
    }
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fprintf(stderr, "tqprint: the overlay file %s is a folder (%s)\n", shown.c_str(),
                HostPath(s.overlayPath).c_str());
        return false;
    }
    return true;
}

const char *RenderName(WORD wMode)
{
    switch (wMode) {
    case 1: return "host, 2 bits per colour";
    case 2: return "host, 1 bit per colour";
    default: return "printer";
    }
}

// The Windows path of the file the printer's port writes to, and its host path.
bool PortFile(const std::string &printer, std::string &winPath, std::string &hostPath)
{
    std::string name = printer;
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterA(name.data(), &hPrinter, nullptr))
        return false;
    DWORD cbNeeded = 0;
    GetPrinterA(hPrinter, 2, nullptr, 0, &cbNeeded);
    std::vector<uint64_t> buf((cbNeeded + 7) / 8 + 1);
    bool fOk = cbNeeded != 0 &&
               GetPrinterA(hPrinter, 2, reinterpret_cast<LPBYTE>(buf.data()), cbNeeded, &cbNeeded);
    ClosePrinter(hPrinter);
    const PRINTER_INFO_2A *pInfo = reinterpret_cast<const PRINTER_INFO_2A *>(buf.data());
    if (!fOk || pInfo->pPortName == nullptr)
        return false;
    char szHost[4096];
    if (!EmuGetPortFile(pInfo->pPortName, szHost, sizeof(szHost)))
        return false;
    hostPath = szHost;
    winPath = pInfo->pPortName;
    return true;
}

// The printer utility's job: the utility marker, then one pass-through block
// naming each test file, which the driver sends unchanged.
bool SendTestPages(HDC hdc, const Settings &s)
{
    auto passThrough = [hdc](const std::string &data) {
        std::vector<char> in(2 + data.size());
        in[0] = static_cast<char>(data.size());
        in[1] = static_cast<char>(data.size() >> 8);
        memcpy(in.data() + 2, data.data(), data.size());
        return ExtEscape(hdc, PASSTHROUGH, static_cast<int>(in.size()), in.data(), 0, nullptr);
    };
    passThrough("NTUtilityIssue!");
    bool bOk = true;
    for (const std::string &file : s.testPages) {
        if (passThrough(file) != 1) {
            fprintf(stderr, "tqprint: the test file %s was not sent\n", Shown(file).c_str());
            bOk = false;
        }
    }
    return bOk;
}

int Print(const Settings &s)
{
    HDC hdc = CreatePrinterDC(s);
    if (hdc == nullptr)
        return 1;
    std::u16string docName = Widen(s.docName);
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = docName.c_str();
    if (StartDocW(hdc, &di) <= 0) {
        fprintf(stderr, "tqprint: the document cannot start (error %u)\n", GetLastError());
        DeleteDC(hdc);
        return 1;
    }
    int nup = (int)DeviceNup(hdc);
    bool bDrawing = s.sample == "drawing";
    bool bUtility = !s.testPages.empty();
    if (bUtility && !SendTestPages(hdc, s)) {
        AbortDoc(hdc);
        DeleteDC(hdc);
        return 1;
    }
    for (int i = 1; i <= s.pages && !bUtility; i++) {
        bool bOk = StartPage(hdc) > 0;
        if (bOk && bDrawing)
            DrawSamplePage(hdc, i - 1, nup);
        if (!bOk || EndPage(hdc) <= 0) {
            fprintf(stderr, "tqprint: page %d failed (error %u); the document is abandoned\n", i, GetLastError());
            AbortDoc(hdc);
            DeleteDC(hdc);
            return 1;
        }
    }
    if (EndDoc(hdc) <= 0) {
        fprintf(stderr, "tqprint: the document did not end well (error %u)\n", GetLastError());
        DeleteDC(hdc);
        return 1;
    }
    DeleteDC(hdc);

    printf("Printer:        %s\n", Shown(s.printer).c_str());
    if (bUtility) {
        printf("Utility job:    %zu test file%s sent unchanged\n", s.testPages.size(),
               s.testPages.size() == 1 ? "" : "s");
    } else {
        printf("Document:       \"%s\", %d %s page%s\n", Shown(s.docName).c_str(), s.pages,
               bDrawing ? "drawing" : "blank", s.pages == 1 ? "" : "s");
    }
    if (s.overlayMode == 1) {
        printf("Overlay:        page 1 recorded into %s\n                %s\n", Shown(s.overlayPath).c_str(),
               HostPath(s.overlayPath).c_str());
        return 0;
    }
    if (s.overlayMode == 2)
        printf("Overlay:        every page printed over %s\n", Shown(s.overlayPath).c_str());
    if (!bUtility) {
        printf("Settings:       %s, %d dpi, %s, %d-up, %d cop%s%s, rendered by the %s%s\n", s.paperName, s.dpi,
               s.orientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait", nup, s.copies,
               s.copies == 1 ? "y" : "ies", s.collate ? " collated" : "", RenderName(s.renderMode),
               s.icmIntent >= 0 ? ", colour matching by the system" : "");
        printf("Media:          %s, %s\n", kMedia[s.media].shown,
               s.paper == DMPAPER_ENV_10 ? "multi-purpose tray" : kTrays[s.tray].shown);
        printf("Sheets:         %d per copy\n", (s.pages + nup - 1) / nup);
    }
    std::string winPath, hostPath;
    if (PortFile(s.printer, winPath, hostPath)) {
        std::error_code ec;
        auto size = fs::file_size(hostPath, ec);
        printf("Printer stream: port %s, %llu bytes\n                %s\n", Shown(winPath).c_str(),
               ec ? 0ull : static_cast<unsigned long long>(size), hostPath.c_str());
    } else {
        printf("Printer stream: the port of \"%s\" is not a file\n", Shown(s.printer).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (CmdLine_WantsHelp(argc, argv))
        return CmdLine_Help(kUsage);
    if (argc < 2) {
        fputs(kUsage, stderr);
        return CMDLINE_BAD_ARGUMENTS;
    }
    std::string command = argv[1];
    if (command != "describe" && command != "print")
        return CmdLine_ArgError("tqprint", "unknown command \"%s\" (describe or print)", command.c_str());
    bool bPrint = command == "print";
    const std::string program = "tqprint " + command;
    const char *pszProgram = program.c_str();
    std::vector<std::string> args(argv + 2, argv + argc);

    static const char *const kPapers[] = {"letter", "a4", "legal", "env10"};
    static const char *const kFormNames[] = {"Letter", "A4", "Legal", "Envelope #10"};
    static const SHORT kPaperCodes[] = {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_ENV_10};
    static const char *const kDpis[] = {"600", "1200"};
    static const char *const kOrientations[] = {"portrait", "landscape"};
    // The pages per sheet the driver lays out; it prints any other count 1-up.
    static const char *const kNups[] = {"1", "2", "4", "9", "16"};
    static const char *const kRenders[] = {"printer", "host2", "host1"};
    static const char *const kIntents[] = {"perceptual", "colorimetric", "saturation", "absolute"};
    static const char *const kSamples[] = {"blank", "drawing"};
    const char *apszMedia[std::size(kMedia)];
    for (size_t k = 0; k < std::size(kMedia); k++)
        apszMedia[k] = kMedia[k].name;
    const char *apszTrays[std::size(kTrays)];
    for (size_t k = 0; k < std::size(kTrays); k++)
        apszTrays[k] = kTrays[k].name;

    // Options of describe and print, and those of print alone.
    static const char *const kCommon[] = {"--printer", "--paper", "--dpi", "--orientation", "--nup"};
    static const char *const kDescribeOnly[] = {"--scale", "--mono"};
    static const char *const kPrintOnly[] = {"--pages",  "--copies", "--collate", "--render",         "--icm",
                                             "--media",  "--tray",   "--doc",     "--sample",         "--frame",
                                             "--overlay-record",     "--overlay", "--test-page"};
    static const char *const kFlags[] = {"--mono", "--collate", "--frame"};
    auto among = [](const std::string &a, const auto &names) {
        for (const char *psz : names)
            if (a == psz)
                return true;
        return false;
    };

    Settings s;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool bOwn = bPrint ? among(a, kPrintOnly) : among(a, kDescribeOnly);
        bool bOther = bPrint ? among(a, kDescribeOnly) : among(a, kPrintOnly);
        if (!among(a, kCommon) && !bOwn) {
            if (bOther)
                return CmdLine_ArgError(pszProgram, "%s is not an option of %s", a.c_str(), command.c_str());
            return CmdLine_Unknown(pszProgram, a.c_str());
        }
        if (among(a, kFlags)) {
            if (a == "--mono")
                s.mono = true;
            else if (a == "--collate")
                s.collate = true;
            else
                s.frame = true;
            continue;
        }
        if (i + 1 >= args.size())
            return CmdLine_MissingValue(pszProgram, a.c_str());
        const char *v = args[++i].c_str();
        const char *o = a.c_str();
        long n = 0;
        int k = 0;
        // The value in code page 1252, for names and paths.
        std::string ansi;
        auto text = [&]() { return CmdLine_OptionToAnsi("tqprint", o, v, &ansi); };
        if (a == "--printer") {
            if (!text())
                return CMDLINE_BAD_ARGUMENTS;
            s.printer = ansi;
        } else if (a == "--paper") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kPapers)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.paper = kPaperCodes[k];
            s.paperName = kFormNames[k];
        } else if (a == "--dpi") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kDpis)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.dpi = k == 0 ? 600 : 1200;
        } else if (a == "--orientation") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kOrientations)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.orientation = k == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        } else if (a == "--nup") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kNups)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.nup = static_cast<WORD>(atoi(kNups[k]));
        } else if (a == "--scale") {
            if (!CmdLine_Number(pszProgram, o, v, 1, 1000, &n))
                return CMDLINE_BAD_ARGUMENTS;
            s.scale = static_cast<SHORT>(n);
        } else if (a == "--pages") {
            if (!CmdLine_Number(pszProgram, o, v, 1, 9999, &n))
                return CMDLINE_BAD_ARGUMENTS;
            s.pages = static_cast<int>(n);
        } else if (a == "--copies") {
            if (!CmdLine_Number(pszProgram, o, v, 1, 999, &n))
                return CMDLINE_BAD_ARGUMENTS;
            s.copies = static_cast<SHORT>(n);
        } else if (a == "--render") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kRenders)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.renderMode = static_cast<WORD>(k);
        } else if (a == "--icm") {
            if ((s.icmIntent = CmdLine_Choice(pszProgram, o, v, kIntents)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
        } else if (a == "--media") {
            if ((s.media = CmdLine_Choice(pszProgram, o, v, apszMedia)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
        } else if (a == "--tray") {
            if ((s.tray = CmdLine_Choice(pszProgram, o, v, apszTrays)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
        } else if (a == "--doc") {
            if (!text())
                return CMDLINE_BAD_ARGUMENTS;
            s.docName = ansi;
        } else if (a == "--sample") {
            if ((k = CmdLine_Choice(pszProgram, o, v, kSamples)) < 0)
                return CMDLINE_BAD_ARGUMENTS;
            s.sample = kSamples[k];
        } else if (a == "--overlay-record" || a == "--overlay") {
            if (s.overlayMode != 0)
                return CmdLine_ArgError(pszProgram, "%s: one overlay a job (--overlay-record or --overlay)", o);
            if (!text())
                return CMDLINE_BAD_ARGUMENTS;
            if (ansi.empty() || ansi.size() >= sizeof(DevModePrivate::overlayPath))
                return CmdLine_ArgError(pszProgram, "%s \"%s\": a path of 1 to %zu characters", o, v,
                                        sizeof(DevModePrivate::overlayPath) - 1);
            s.overlayMode = a == "--overlay-record" ? 1 : 2;
            s.overlayPath = ansi;
        } else if (a == "--test-page") {
            if (!text())
                return CMDLINE_BAD_ARGUMENTS;
            if (ansi.empty())
                return CmdLine_ArgError(pszProgram, "%s needs a file name", o);
            s.testPages.push_back(ansi);
        }
    }
    if (!CmdLine_OpenMachine("tqprint") || !CmdLine_CheckPrinter("tqprint", s.printer))
        return 1;
    if (bPrint && !CheckOverlay(s))
        return 1;
    return bPrint ? Print(s) : Describe(s);
}
