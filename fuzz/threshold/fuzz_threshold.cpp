// Loads the threshold matrices of a page from a settings file and threshold
// files of any content, as the page set-up does, and screens with them as
// the image writer and the host bands do: one row at a time into planes of
// the row's exact size and whole bands, of one bit a pixel with a 1-bit set
// and two bits with the photo set, at any page position; when the input
// asks, also with the other kind, which loads its set in turn. Then a page
// of that kind goes through a sorter job with the same files, as a printer
// gets it: printer-rendered with an image, or host-rendered with one bit a
// pixel, or, for the photo set, with two; a job reported as printed must
// have sent a stream that reads whole and whose page draws (stream_check.h).
//
// The input: a byte of page (bits 0-1 the halftone type: coarse, fine, photo
// or one without settings; bit 2 1200 dpi; bit 3 a monochrome page; bits
// 4-6 the media; bit 7 both kinds of screen), a byte of screen (bits 0-2 the
// instruction-set cap, bits 3-4 the column, 5-6 the row, bit 7 the page of a
// 1-bit set host-rendered), then the settings file TQSET01.INI (whose
// switches the job reads as well) and the threshold file (installed under
// both default names), each ended by the separator of fuzz_machine.h.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "halftone.h"
#include "pageinfo.h"
#include "sample_job.h"

namespace {

const WORD kTypes[4] = {HALFTONE_COARSE, HALFTONE_FINE, HALFTONE_PHOTO, 1};
const WORD kMedia[8] = {1, 2, 3, 5, 6, 8, 10, 12};
const DWORD kWidth = 133; // pixels of a screened row: past two 64-pixel groups and a tail
const DWORD kRows = 3;

std::unique_ptr<BYTE[]> Pixels(DWORD n)
{
    std::unique_ptr<BYTE[]> cmyk(new BYTE[n * 4]);
    for (DWORD i = 0; i < n * 4; i++)
        cmyk[i] = (BYTE)(i * 29 + (i >> 4) * 7);
    return cmyk;
}

// Rows one at a time, as the image writer screens them.
void ScreenRows(HalftoneState *lpHt, const BYTE *lpCmyk, WORD wX, WORD wY)
{
    const DWORD cbRow = (kWidth + 7) / 8;
    std::unique_ptr<BYTE[]> planes[HALFTONE_INKS];
    for (auto &plane : planes) {
        plane.reset(new BYTE[cbRow]);
        memset(plane.get(), 0, cbRow);
    }
    for (DWORD r = 0; r < kRows; r++)
        Halftone_ScreenRect(lpHt, lpCmyk + (size_t)4 * r * kWidth, planes[0].get(), planes[1].get(), planes[2].get(),
                            planes[3].get(), 1, kWidth, wX, (WORD)(wY + r));
}

// A band of kRows rows, as the host bands screen it.
void ScreenBand(HalftoneState *lpHt, const BYTE *lpCmyk, BOOL bTwoBit, WORD wFirstRow)
{
    const DWORD dwRowBytes = 4 * ((kWidth * (bTwoBit ? 2 : 1) + 31) / 32);
    std::unique_ptr<BYTE[]> planes[HALFTONE_INKS];
    BYTE *apPlanes[HALFTONE_INKS];
    for (int i = 0; i < HALFTONE_INKS; i++) {
        planes[i].reset(new BYTE[kRows * dwRowBytes]);
        apPlanes[i] = planes[i].get();
    }
    if (bTwoBit)
        Halftone_ScreenBand2Bit(lpHt, lpCmyk, apPlanes, kWidth, kRows, dwRowBytes, wFirstRow);
    else
        Halftone_ScreenBand1Bit(lpHt, lpCmyk, apPlanes, kWidth, kRows, dwRowBytes, wFirstRow);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        fuzzmachine::SetUp("threshold");
        fuzzmachine::KeepLargeBlocks();
        fuzzmachine::AddPrinter();
        s_bReady = true;
    }
    if (size < 2)
        return 0;
    const uint8_t bPage = data[0], bScreen = data[1];
    std::vector<std::vector<uint8_t>> parts = fuzzmachine::SplitParts(data + 2, size - 2, 2);
    const std::string dir = fuzzmachine::kDriverDir;
    fuzzmachine::WriteFile((dir + "TQSET01.INI").c_str(), parts[0].data(), parts[0].size());
    for (const char *pszName : {HALFTONE_FILE_600, HALFTONE_FILE_1200})
        fuzzmachine::WriteFile((dir + pszName).c_str(), parts[1].data(), parts[1].size());

    const WORD wType = kTypes[bPage & 3];
    const WORD wResolution = (bPage & 4) ? 120 : 60;
    const WORD wPageColor = (bPage & 8) ? PAGECOLOR_MONO : PAGECOLOR_COLOR;
    const WORD wMedia = kMedia[(bPage >> 4) & 7];
    // Positions near the origin, inside a page, and where 16-bit columns wrap.
    static const WORD kPositions[4] = {0, 77, 9000, 0xFFC0};
    const WORD wX = kPositions[(bScreen >> 3) & 3], wY = kPositions[(bScreen >> 5) & 3];

    HalftoneState ht;
    memset(&ht, 0, sizeof(ht));
    ht.dwSimdCap = bScreen & 7;
    ht.wPageType = wType == HALFTONE_PHOTO ? HALFTONE_FINE : wType;
    Halftone_Load(&ht, fuzzmachine::kDriverDir, wType, wResolution, wMedia, wPageColor);
    std::unique_ptr<BYTE[]> cmyk = Pixels(kWidth * kRows);
    const bool bPhoto = wType == HALFTONE_PHOTO, bBoth = (bPage & 0x80) != 0;
    if (!bPhoto || bBoth) {
        ScreenRows(&ht, cmyk.get(), wX, wY);
        ScreenBand(&ht, cmyk.get(), FALSE, wY);
    }
    if (bPhoto || bBoth)
        ScreenBand(&ht, cmyk.get(), TRUE, wY);
    if (bPhoto && bBoth)
        ScreenBand(&ht, cmyk.get(), FALSE, (WORD)(wY + 1));
    Halftone_Free(&ht);

    const WORD wRenderMode = bPhoto ? RENDERMODE_HOST2BIT : (bScreen & 0x80) ? RENDERMODE_HOST1BIT : RENDERMODE_PRINTER;
    samplejob::Print(samplejob::Page(wRenderMode, wResolution == 120, wPageColor, bPhoto ? HALFTONE_FINE : wType,
                                     wMedia, 1, 0));
    return 0;
}
