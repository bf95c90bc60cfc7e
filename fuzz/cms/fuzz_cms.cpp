// Hands the colour library (TQCMMN2.dll, platform/cms) an input and an
// output profile of any content and calls its ten entry points as the
// driver does: a context, the two profiles (the input one with a rendering
// intent, also one it must refuse), a transform, single colours and rows of
// pixels of any width and padding, then everything destroyed in turn. A
// handle of the wrong kind must be refused. Then the two profiles serve as
// the driver's own (the library loaded from the driver directory, as a job
// that matches colours by profiles loads it) for a page of a sorter job,
// printer-rendered or host-rendered with two bits a pixel; a job reported
// as printed must have sent a stream that reads whole and whose page draws
// (stream_check.h).
//
// The input: a byte of flags (bits 0-2 the intent, also the page's, 3 the
// input profile through ConstructProfile_SelectRender, 4 the context ended
// by Destruct alone, 5 the page host-rendered), a byte of row shape (bits
// 0-4 the width in 8s, 5-7 the lines), then the input profile, the output
// profile and the pixels (R, G, B), each ended by the separator of
// fuzz_machine.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color.h"
#include "fuzz_machine.h"
#include "halftone.h"
#include "sample_job.h"
#include "windows.h"

#define CMW_IMPORT extern "C"
CMW_IMPORT HANDLE WINAPI CMW_Construct(void);
CMW_IMPORT BOOL WINAPI CMW_Delete(HANDLE hContext);
CMW_IMPORT BOOL WINAPI CMW_Destruct(HANDLE hContext);
CMW_IMPORT HANDLE WINAPI CMW_ConstructProfile(HANDLE hContext, LPCSTR pszPath);
CMW_IMPORT HANDLE WINAPI CMW_ConstructProfile_SelectRender(HANDLE hContext, LPCSTR pszPath, DWORD dwIntent);
CMW_IMPORT BOOL WINAPI CMW_DestructProfile(HANDLE hContext, HANDLE hProfile);
CMW_IMPORT HANDLE WINAPI CMW_ConstructTransform(HANDLE hContext, HANDLE hInput, HANDLE hOutput, DWORD dwFlags);
CMW_IMPORT BOOL WINAPI CMW_DestructTransform(HANDLE hContext, HANDLE hTransform);
CMW_IMPORT BOOL WINAPI CMW_Translate(HANDLE hTransform, const DWORD *lpdwIn, DWORD *lpdwOut);
CMW_IMPORT BOOL WINAPI CMW_TranslateRGBs(HANDLE hContext, HANDLE hTransform, const BYTE *lpIn, DWORD dwWidth,
                                         DWORD dwLines, DWORD dwInPadding, BYTE *lpOut, DWORD dwOutFormat);

namespace {

const char kInputProfile[] = "C:\\WINNT\\system32\\spool\\drivers\\color\\FUZZIN.ICM";
const char kOutputProfile[] = "C:\\WINNT\\system32\\spool\\drivers\\color\\FUZZOUT.ICM";
const DWORD kFormatCmyk = 2;

[[noreturn]] void Fail(const char *pszWhat)
{
    fprintf(stderr, "fuzz_cms: %s\n", pszWhat);
    abort();
}

// Rows of width pixels with dwPadding bytes behind each row but the last,
// in a block of exactly that size, filled from the pixels of the input.
void TranslateRows(HANDLE hCtx, HANDLE hXf, const std::vector<uint8_t> &pixels, DWORD dwWidth, DWORD dwLines,
                   DWORD dwPadding)
{
    const size_t cbIn = (size_t)(dwLines - 1) * (dwWidth * 3 + dwPadding) + (size_t)dwWidth * 3;
    std::unique_ptr<BYTE[]> in(new BYTE[cbIn]);
    for (size_t i = 0; i < cbIn; i++)
        in[i] = pixels.empty() ? (BYTE)(i * 37) : pixels[i % pixels.size()];
    std::unique_ptr<BYTE[]> out(new BYTE[(size_t)dwWidth * dwLines * 4]);
    if (!CMW_TranslateRGBs(hCtx, hXf, in.get(), dwWidth, dwLines, dwPadding, out.get(), kFormatCmyk))
        Fail("TranslateRGBs failed on a transform it made");
    // Again: now the colours are known to the transform.
    if (!CMW_TranslateRGBs(hCtx, hXf, in.get(), dwWidth, dwLines, dwPadding, out.get(), kFormatCmyk))
        Fail("TranslateRGBs failed the second time");
    // Other output formats are refused.
    if (CMW_TranslateRGBs(hCtx, hXf, in.get(), dwWidth, dwLines, dwPadding, out.get(), 1))
        Fail("TranslateRGBs took output format 1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        fuzzmachine::SetUp("cms");
        fuzzmachine::KeepLargeBlocks();
        fuzzmachine::AddPrinter();
        fuzzmachine::InstallBuildFile("TQCMMN2.dll");
        fuzzmachine::InstallBuildFile("TQ11PCT.bin");
        fuzzmachine::InstallBuildFile("TQ12PC.bin");
        s_bReady = true;
    }
    if (size < 2)
        return 0;
    const uint8_t bFlags = data[0], bShape = data[1];
    std::vector<std::vector<uint8_t>> parts = fuzzmachine::SplitParts(data + 2, size - 2, 3);
    fuzzmachine::WriteFile(kInputProfile, parts[0].data(), parts[0].size());
    fuzzmachine::WriteFile(kOutputProfile, parts[1].data(), parts[1].size());
    const std::vector<uint8_t> &pixels = parts[2];

    HANDLE hCtx = CMW_Construct();
    if (hCtx == nullptr)
        Fail("no context");
    const DWORD dwIntent = bFlags & 7;
    HANDLE hIn = (bFlags & 8) ? CMW_ConstructProfile_SelectRender(hCtx, kInputProfile, dwIntent)
                              : CMW_ConstructProfile(hCtx, kInputProfile);
    if (dwIntent > 3 && (bFlags & 8) && hIn != nullptr)
        Fail("an intent above 3 was taken");
    HANDLE hOut = CMW_ConstructProfile(hCtx, kOutputProfile);
    HANDLE hXf = CMW_ConstructTransform(hCtx, hIn, hOut, 0);

    // Handles of another kind are refused.
    DWORD dwColor = 0x00336699, dwCmyk = 0;
    if (CMW_Translate(hIn, &dwColor, &dwCmyk) || CMW_Translate(hCtx, &dwColor, &dwCmyk) ||
        CMW_DestructTransform(hCtx, hOut) || CMW_DestructProfile(hCtx, hXf) || CMW_Delete(hIn) ||
        CMW_ConstructTransform(hCtx, hXf, hOut, 0) != nullptr)
        Fail("a handle of another kind was taken");

    if (hXf != nullptr) {
        for (size_t i = 0; i + 3 <= pixels.size() && i < 48; i += 3) {
            dwColor = pixels[i] | (DWORD)pixels[i + 1] << 8 | (DWORD)pixels[i + 2] << 16;
            if (!CMW_Translate(hXf, &dwColor, &dwCmyk))
                Fail("Translate failed on a transform it made");
        }
        DWORD dwWidth = 1 + (bShape & 0x1F) * 8u, dwLines = 1 + (bShape >> 5);
        TranslateRows(hCtx, hXf, pixels, dwWidth, dwLines, (DWORD)(pixels.size() % 7));
        if (!CMW_DestructTransform(hCtx, hXf))
            Fail("DestructTransform refused its transform");
    }
    if (hIn != nullptr && !CMW_DestructProfile(hCtx, hIn))
        Fail("DestructProfile refused the input profile");
    if (hOut != nullptr && !CMW_DestructProfile(hCtx, hOut))
        Fail("DestructProfile refused the output profile");
    if (!(bFlags & 0x10) && !CMW_Delete(hCtx))
        Fail("Delete refused its context");
    if (!CMW_Destruct(hCtx))
        Fail("Destruct refused its context");

    // The page of a plain-paper colour job: the input profile and the
    // output profile of four inks on plain paper.
    const std::string dir = fuzzmachine::kDriverDir;
    fuzzmachine::WriteFile((dir + COLOR_INPUT_PROFILE).c_str(), parts[0].data(), parts[0].size());
    fuzzmachine::WriteFile((dir + COLOR_PROFILE_PLAIN).c_str(), parts[1].data(), parts[1].size());
    const bool bHost = (bFlags & 0x20) != 0;
    samplejob::Print(samplejob::Page(bHost ? RENDERMODE_HOST2BIT : RENDERMODE_PRINTER, false, PAGECOLOR_COLOR,
                                     HALFTONE_FINE, 1, COLOR_METHOD_LIBRARY, (WORD)dwIntent));
    return 0;
}
