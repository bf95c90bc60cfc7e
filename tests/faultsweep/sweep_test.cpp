// The fault sweep over a small job of each kind: drawing, host 2-bit pages
// with collated copies, pages over an overlay, an overlay recording, test
// pages of a utility job, a reset between pages that ends the job, and
// pagesend. Each kind of platform fault is made to happen at the first call
// of every place it comes from and at the last call (FAULT_SWEEP=full: at
// every call; scripts/fault-sweep.sh).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devmode.h"
#include "pageinfo.h"
#include "pagesend.h"
#include "sweep.h"
#include "uiemu.h"
#include "windows.h"
#include "winspool.h"

namespace {

namespace fs = std::filesystem;

const char kDriverDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";
const char kOverlay[] = "C:\\FORMS\\FORM.OVL";
const char kRecorded[] = "C:\\FORMS\\NEW.OVL";
const char kTestFile[] = "C:\\UTIL\\NOZZLE.PRN";
const char kSendFile[] = "C:\\SEND\\plain.prn";

// The files an installation puts beside the driver.
void InstallDataFiles(TestMachine &machine)
{
    for (const char *name : {"TQSET01.INI", "TQ11PCT.bin", "TQ12PC.bin", "TQCMMN2.dll", "TQI11B01.cmm", "TQOCMY1.cmm",
                             "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMYKP.cmm"})
        fs::copy_file(TestMachine::BinDir() + "/" + name, machine.HostPath(std::string(kDriverDir) + name),
                      fs::copy_options::overwrite_existing);
}

void WriteMachineFile(TestMachine &machine, const std::string &winPath, const std::vector<BYTE> &bytes)
{
    std::string host = machine.HostPath(winPath);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (BYTE)(i * 7 + i / 251);
    return v;
}

// ---- drawing ------------------------------------------------------------------------------

struct Dib {
    std::vector<BYTE> info, bits;
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(info.data()); }
};

Dib MakeDib(int bpp, int w, int h)
{
    Dib d;
    int colours = bpp <= 8 ? (1 << bpp) : 0;
    d.info.resize(sizeof(BITMAPINFOHEADER) + 4 * (size_t)colours);
    BITMAPINFOHEADER hdr = {};
    hdr.biSize = sizeof(hdr);
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = (WORD)bpp;
    hdr.biCompression = BI_RGB;
    memcpy(d.info.data(), &hdr, sizeof(hdr));
    for (int i = 0; i < colours; i++) {
        d.info[sizeof(hdr) + 4 * (size_t)i] = (BYTE)(i * 37);
        d.info[sizeof(hdr) + 4 * (size_t)i + 1] = (BYTE)(255 - i * 53);
        d.info[sizeof(hdr) + 4 * (size_t)i + 2] = (BYTE)(i * 91);
    }
    size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
    d.bits.resize(stride * (size_t)h);
    for (size_t i = 0; i < d.bits.size(); i++)
        d.bits[i] = (BYTE)(i * 13 + i / stride * 29);
    return d;
}

// Something of every drawing path on a page: filled polygons, hatched and
// patterned areas, a clipped fill, thin, styled and wide lines, text, and
// images stretched and copied. It keeps to the first two bands, so that a
// page rendered on the host stays quick.
void DrawSample(HDC hdc, JobRun &run)
{
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 20));
    HGDIOBJ oldBrush = SelectObject(hdc, red);
    SetPolyFillMode(hdc, WINDING);
    POINT star[5] = {{400, 60}, {520, 460}, {210, 200}, {590, 200}, {280, 460}};
    run.Check(Polygon(hdc, star, 5), "Polygon");
    POINT tri[3] = {{700, 150}, {900, 480}, {650, 420}};
    run.Check(Polygon(hdc, tri, 3), "Polygon");

    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
    SelectObject(hdc, hatch);
    run.Check(Rectangle(hdc, 1000, 60, 1300, 400), "Rectangle hatched");
    BYTE abPattern[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP hbmPattern = CreateBitmap(8, 8, 1, 1, abPattern);
    HBRUSH pattern = CreatePatternBrush(hbmPattern);
    SelectObject(hdc, pattern);
    run.Check(Ellipse(hdc, 1400, 60, 1700, 380), "Ellipse patterned");

    // A fill clipped to a triangle.
    POINT clip[3] = {{1800, 100}, {2100, 100}, {1950, 420}};
    HRGN rgn = CreatePolygonRgn(clip, 3, ALTERNATE);
    SelectClipRgn(hdc, rgn);
    SelectObject(hdc, red);
    run.Check(Rectangle(hdc, 1750, 80, 2150, 450), "Rectangle clipped");
    SelectClipRgn(hdc, nullptr);

    // Lines.
    HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 120, 0));
    SelectObject(hdc, thin);
    POINT line[4] = {{2200, 60}, {2900, 100}, {2300, 300}, {3000, 350}};
    run.Check(Polyline(hdc, line, 4), "Polyline");
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(hdc, dash);
    run.Check(MoveToEx(hdc, 2200, 400, nullptr) && LineTo(hdc, 3200, 480), "LineTo dashed");
    LOGBRUSH lb = {BS_SOLID, RGB(120, 0, 120), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 24, &lb, 0, nullptr);
    SelectObject(hdc, wide);
    POINT zig[3] = {{3300, 100}, {3500, 400}, {3700, 100}};
    run.Check(Polyline(hdc, zig, 3), "Polyline wide");
    SelectObject(hdc, GetStockObject(NULL_PEN));

    // Text, upright and turned.
    HFONT font = CreateFontW(-60, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, u"Arial");
    HFONT turned = CreateFontW(-40, 0, 900, 900, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, u"Courier New");
    HGDIOBJ oldFont = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 160));
    run.Check(TextOutW(hdc, 3800, 60, u"Fault sweep", 11), "TextOut");
    SelectObject(hdc, turned);
    run.Check(TextOutW(hdc, 4600, 460, u"turned", 6), "TextOut turned");
    SelectObject(hdc, oldFont);

    // Images: a 24-bit one enlarged, a paletted one copied, a 1-bit bitmap.
    Dib photo = MakeDib(24, 24, 16);
    run.Check(StretchDIBits(hdc, 3800, 200, 240, 160, 0, 0, 24, 16, photo.bits.data(), photo.Info(), DIB_RGB_COLORS,
                            SRCCOPY) == 16,
              "StretchDIBits 24-bit");
    Dib paletted = MakeDib(8, 40, 30);
    run.Check(StretchDIBits(hdc, 4100, 200, 40, 30, 0, 0, 40, 30, paletted.bits.data(), paletted.Info(),
                            DIB_RGB_COLORS, SRCCOPY) == 30,
              "StretchDIBits 8-bit");
    BYTE abMono[32 * 4];
    for (size_t i = 0; i < sizeof(abMono); i++)
        abMono[i] = (BYTE)((i / 4) % 3 ? 0xF0 : 0x0F);
    HBITMAP hbmMono = CreateBitmap(32, 32, 1, 1, abMono);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ oldBitmap = SelectObject(mem, hbmMono);
    run.Check(BitBlt(hdc, 4200, 200, 32, 32, mem, 0, 0, SRCCOPY), "BitBlt 1-bit");
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);

    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    for (HGDIOBJ h : {(HGDIOBJ)red, (HGDIOBJ)hatch, (HGDIOBJ)pattern, (HGDIOBJ)hbmPattern, (HGDIOBJ)rgn, (HGDIOBJ)thin,
                      (HGDIOBJ)dash, (HGDIOBJ)wide, (HGDIOBJ)font, (HGDIOBJ)turned, (HGDIOBJ)hbmMono})
        DeleteObject(h);
}

void DrawSmall(HDC hdc, JobRun &run)
{
    HBRUSH blue = CreateSolidBrush(RGB(0, 60, 200));
    HGDIOBJ old = SelectObject(hdc, blue);
    run.Check(PatBlt(hdc, 300, 600, 600, 100, PATCOPY), "PatBlt");
    SelectObject(hdc, old);
    DeleteObject(blue);
}

typedef void (*PageDraw)(HDC, JobRun &);

// A document printed as an application that never gives up would: it goes
// on after failed calls and always ends the document.
void PrintDocument(const DriverDevMode &dm, const std::vector<PageDraw> &pages, JobRun &run,
                   const std::function<void(HDC, JobRun &)> &inDocument = nullptr)
{
    HDC hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
    if (!run.Check(hdc != nullptr, "CreateDC"))
        return;
    DOCINFOW di = {};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"Sweep";
    if (run.Check(StartDocW(hdc, &di) > 0, "StartDoc")) {
        if (inDocument)
            inDocument(hdc, run);
        for (size_t i = 0; i < pages.size(); i++) {
            std::string page = " page " + std::to_string(i + 1);
            if (!run.Check(StartPage(hdc) > 0, "StartPage" + page))
                continue;
            if (pages[i])
                pages[i](hdc, run);
            run.Check(EndPage(hdc) > 0, "EndPage" + page);
        }
        run.Check(EndDoc(hdc) > 0, "EndDoc");
    }
    DeleteDC(hdc);
}

DriverDevMode Devmode() { return TestMachine::DefaultDevmode(); }

// ---- the jobs ------------------------------------------------------------------------------

int Escape(HDC hdc, const std::string &data)
{
    std::vector<BYTE> in = {(BYTE)data.size(), (BYTE)(data.size() >> 8)};
    in.insert(in.end(), data.begin(), data.end());
    return ExtEscape(hdc, PASSTHROUGH, (int)in.size(), reinterpret_cast<LPCSTR>(in.data()), 0, nullptr);
}

const std::vector<SweepJob> &Jobs()
{
    static const std::vector<SweepJob> jobs = {
        {"Drawing", nullptr, [](TestMachine &, JobRun &run) { PrintDocument(Devmode(), {DrawSample}, run); }},
        {"HostTwoBitCollated", nullptr,
         [](TestMachine &, JobRun &run) {
             DriverDevMode dm = Devmode();
             dm.dmPrivate.renderMode = RENDERMODE_HOST2BIT;
             dm.dmPublic.dmCopies = 2;
             dm.dmPublic.dmCollate = DMCOLLATE_TRUE;
             PrintDocument(dm, {DrawSample, DrawSmall}, run);
         }},
        {"OverOverlay",
         [](TestMachine &machine) {
             fs::create_directories(machine.HostPath("C:\\FORMS"));
             DriverDevMode dm = Devmode();
             dm.dmPrivate.overlayMode = 1;
             strcpy(dm.dmPrivate.overlayPath, kOverlay);
             JobRun run;
             PrintDocument(dm, {DrawSmall}, run);
             ASSERT_TRUE(run.ok) << run.firstFailure;
         },
         [](TestMachine &, JobRun &run) {
             DriverDevMode dm = Devmode();
             dm.dmPrivate.overlayMode = 2;
             strcpy(dm.dmPrivate.overlayPath, kOverlay);
             PrintDocument(dm, {DrawSample, DrawSmall}, run);
         },
         nullptr, kOverlay},
        {"RecordOverlay", [](TestMachine &machine) { fs::create_directories(machine.HostPath("C:\\FORMS")); },
         [](TestMachine &, JobRun &run) {
             DriverDevMode dm = Devmode();
             dm.dmPrivate.overlayMode = 1;
             strcpy(dm.dmPrivate.overlayPath, kRecorded);
             PrintDocument(dm, {DrawSample, DrawSmall}, run);
         },
         kRecorded},
        {"TestPages", [](TestMachine &machine) { WriteMachineFile(machine, kTestFile, Pattern(40000)); },
         [](TestMachine &, JobRun &run) {
             PrintDocument(Devmode(), {DrawSmall}, run, [](HDC hdc, JobRun &r) {
                 Escape(hdc, "NTUtilityIssue!"); // the marker answers 0
                 r.Check(Escape(hdc, kTestFile) == 1, "test page 1");
                 r.Check(Escape(hdc, kTestFile) == 1, "test page 2");
             });
         },
         nullptr, kTestFile},
        // A reset between pages that ends the job: the document goes on in a
        // job of the new device, within the same spooler job.
        {"ResetBetweenPages", nullptr,
         [](TestMachine &, JobRun &run) {
             DriverDevMode dm = Devmode();
             dm.dmPrivate.pagesPerSheet = 4;
             PrintDocument(dm, {DrawSmall, DrawSmall}, run, [dm](HDC hdc, JobRun &r) mutable {
                 r.Check(StartPage(hdc) > 0, "StartPage before the reset");
                 DrawSmall(hdc, r);
                 r.Check(EndPage(hdc) > 0, "EndPage before the reset");
                 dm.dmPublic.dmCopies = 2;
                 dm.dmPrivate.pagesPerSheet = 1;
                 r.Check(ResetDCW(hdc, &dm.dmPublic) == hdc, "ResetDC");
             });
         }},
        {"Pagesend", [](TestMachine &machine) { WriteMachineFile(machine, kSendFile, Pattern(70000)); },
         [](TestMachine &, JobRun &run) {
             EmuClearMessageBoxes();
             char szPrinter[] = "QR-T5072", szDoc[] = "plain.prn";
             run.Check(SendFileToPrinter(nullptr, szPrinter, kSendFile, szDoc), "SendFileToPrinter");
             // A failure is told to the user.
             if (!run.ok) {
                 EXPECT_GT(EmuMessageBoxCount(), 0u) << "pagesend failed without a word";
             }
         },
         nullptr, kSendFile},
    };
    return jobs;
}

struct SweepCase {
    size_t job;
    const char *family;
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    TestMachine machine;
};

TEST_P(FaultSweep, JobKeepsTheRule)
{
    const SweepJob &job = Jobs()[GetParam().job];
    ASSERT_TRUE(machine.AddPrinter());
    InstallDataFiles(machine);
    if (job.prepare)
        job.prepare(machine);
    ASSERT_FALSE(HasFatalFailure());
    int runs = SweepJobWithFaults(machine, job, FaultFamily(GetParam().family));
    RecordProperty("faulted_runs", runs);
    EmuClearFaults();
}

std::vector<SweepCase> AllCases()
{
    std::vector<SweepCase> cases;
    for (size_t j = 0; j < Jobs().size(); j++)
        for (const char *family : {"Memory", "Reads", "Writes"})
            cases.push_back({j, family});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase> &info)
{
    return std::string(Jobs()[info.param.job].name) + "_" + info.param.family;
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultSweep, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
