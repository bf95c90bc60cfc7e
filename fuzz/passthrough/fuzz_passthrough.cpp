// Hands DrvEscape pass-through data of any content, in an ordinary job and
// in a utility job whose blocks name test files. The input sits in a block of
// exactly its own size, so a read past what the application gave shows under
// the sanitizers. The first byte chooses the job; the rest is the escape's
// input (count word and data).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bandstore.h"
#include "fuzz_machine.h"
#include "pdev.h"
#include "sorter_api.h"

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
    lpStore->lpSorterJob = Sorter_ApiOpenJob(&job);

    size_t cbIn = size - 1;
    uint8_t *pbIn = static_cast<uint8_t *>(malloc(cbIn ? cbIn : 1));
    memcpy(pbIn, data + 1, cbIn);
    uint32_t out[4] = {};
    DrvEscape(&so, PASSTHROUGH, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, 0, nullptr);
    DrvEscape(&so, QUERYESCSUPPORT, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, 0, nullptr);
    DrvEscape(&so, SETCOPYCOUNT, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr, sizeof(out), out);
    DrvDrawEscape(&so, QUERYESCSUPPORT, nullptr, nullptr, static_cast<ULONG>(cbIn), cbIn ? pbIn : nullptr);
    free(pbIn);

    Sorter_ApiCloseJob(lpStore->lpSorterJob);
    fuzzmachine::CheckTempEmpty();
    free(lpStore);
    free(pdev);
    return 0;
}
