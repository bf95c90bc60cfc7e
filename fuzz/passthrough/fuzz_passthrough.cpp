// Hands DrvEscape pass-through data of any content, in an ordinary job and
// in a utility job whose blocks name test files. The input sits in a block of
// exactly its own size, so a read past what the application gave shows under
// the sanitizers. The first byte chooses the job; the rest is the escape's
// input (count word and data). A job reported as printed must have sent the
// test page it reported sent exactly as its file holds it, and nothing when
// it sent none (stream_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bandstore.h"
#include "escape.h"
#include "fuzz_machine.h"
#include "pdev.h"
#include "sorter_api.h"
#include "stream_check.h"

namespace {

// The bytes of the file a test page names, read as the sorter reads it.
std::vector<uint8_t> FileBytes(const char *pszName)
{
    std::vector<uint8_t> bytes;
    HFILE hFile = _lopen(pszName, OF_READ);
    if (hFile == HFILE_ERROR)
        fuzzmachine::Fail("a test page reported as sent names a file that cannot be read");
    uint8_t ab[4096];
    LONG lRead;
    while ((lRead = _hread(hFile, ab, sizeof(ab))) > 0)
        bytes.insert(bytes.end(), ab, ab + lRead);
    _lclose(hFile);
    return bytes;
}

// The name a pass-through block of a utility job gives: its data up to the
// first NUL (count word, then data, as much of it as the input holds).
std::string TestPageName(const uint8_t *pbIn, size_t cbIn)
{
    if (cbIn < ESCAPE_PASSTHROUGH_HEAD)
        return std::string();
    size_t cbData = (size_t)pbIn[0] | (size_t)pbIn[1] << 8;
    if (cbData > cbIn - ESCAPE_PASSTHROUGH_HEAD)
        cbData = cbIn - ESCAPE_PASSTHROUGH_HEAD;
    const char *pszData = reinterpret_cast<const char *>(pbIn + ESCAPE_PASSTHROUGH_HEAD);
    return std::string(pszData, strnlen(pszData, cbData));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static bool s_bReady = false;
    if (!s_bReady) {
        fuzzmachine::SetUp("passthrough");
        fuzzmachine::KeepLargeBlocks();
        fuzzmachine::AddPrinter();
        // Test files a short name can reach.
        fuzzmachine::WriteFile("C:\\T", "test page", 9);
        fuzzmachine::WriteFile("C:\\U\\A.PRN", "\x1B%-12345X", 9);
        s_bReady = true;
    }

    PDEV *pdev = static_cast<PDEV *>(calloc(1, sizeof(PDEV)));
    BandStore *lpStore = static_cast<BandStore *>(calloc(1, sizeof(BandStore)));
    pdev->dwMagic1 = pdev->dwMagic2 = PDEV_MAGIC;
    pdev->jobFlags = (data[0] & 1) ? JOBFLAG_UTILITY : 0;
    pdev->bandStore = (data[0] & 2) ? lpStore : nullptr;
    SURFOBJ so = {};
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);

    JobInfo job;
    memset(&job, 0, sizeof(job));
    job.wSize = JOBINFO_VERSION;
    job.wCopies = 1;
    job.dwPrinterHandle = fuzzmachine::SpoolHandle();
    static streamcheck::JobStream s_stream;
    s_stream.Begin();
    lpStore->lpSorterJob = Sorter_ApiOpenJob(&job);

    size_t cbIn = size - 1;
    uint8_t *pbIn = static_cast<uint8_t *>(malloc(cbIn ? cbIn : 1));
    memcpy(pbIn, data + 1, cbIn);
    uint32_t out[4] = {};
    ULONG ulSent = DrvEscape(&so, PASSTHROUGH, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, 0, nullptr);
    // A block of an ordinary job is dropped; a utility job sends the file it names.
    std::vector<uint8_t> expected;
    if (ulSent == 1)
        expected = FileBytes(TestPageName(pbIn, cbIn).c_str());
    DrvEscape(&so, QUERYESCSUPPORT, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, 0, nullptr);
    DrvEscape(&so, SETCOPYCOUNT, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, sizeof(out), out);
    DrvDrawEscape(&so, QUERYESCSUPPORT, nullptr, nullptr, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr);
    free(pbIn);

    s_stream.Exact(Sorter_ApiCloseJob(lpStore->lpSorterJob), expected);
    fuzzmachine::CheckTempEmpty();
    free(lpStore);
    free(pdev);
    return 0;
}
