// The driver's exports, its hook table and what the hooks do with a device
// pointer that is not a valid PDEV.
#include <functional>

#include "device_fixture.h"

namespace {

// Tests the driver's exported entry points one call at a time, each against PDEVs that TestPdev
// builds from default DeviceSettings. They cover the DLL notifications, the DrvQueryDriverInfo
// size handshake, the version and size checks of DrvEnableDriver, and the order of its hook table.
// They also check the two magic fields PDEV_IsValid depends on and how every hook reacts to a PDEV
// whose magic is broken. Before each hook call the last error is cleared, so the error the call
// leaves can be read without ambiguity.
class EntryTest : public DeviceTest {};

TEST_F(EntryTest, DllEntryPointAcceptsEveryNotification)
{
    // The last value, 77, is no defined notification; it must still return TRUE.
    for (DWORD reason : {(DWORD)DLL_PROCESS_ATTACH, (DWORD)DLL_THREAD_ATTACH, (DWORD)DLL_THREAD_DETACH,
                         (DWORD)DLL_PROCESS_DETACH, 77u})
        EXPECT_TRUE(DllEntryPoint(nullptr, reason, nullptr));
}

TEST_F(EntryTest, QueryDriverInfo)
{
    // Each row gives the mode, whether a buffer is passed, its size, the expected result, and the
    // expected values of needed and of the first DWORD. 0xCCCCCCCC and 0xDDDDDDDD are the prefill
    // values, so expecting them means "left untouched".
    struct {
        DWORD mode;
        bool buffer;
        DWORD cb;
        BOOL result;
        DWORD needed;
        DWORD value;
    } const cases[] = {
        {DRVQUERY_USERMODE, true, 3, FALSE, 4, 0xCCCCCCCC},
        {DRVQUERY_USERMODE, true, 4, TRUE, 4, 1},
        {DRVQUERY_USERMODE, true, 8, TRUE, 4, 1},
        {DRVQUERY_USERMODE, false, 4, FALSE, 4, 0xCCCCCCCC},
        {2, true, 4, FALSE, 0xDDDDDDDD, 0xCCCCCCCC},
        {0, true, 4, FALSE, 0xDDDDDDDD, 0xCCCCCCCC},
    };
    // Worked case: a 3-byte buffer is one short of the 4 bytes the user-mode query needs, so the
    // call returns FALSE, still sets needed to 4 and leaves the buffer as filled. Modes other than
    // DRVQUERY_USERMODE touch neither needed nor the buffer.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.cb);
        DWORD buf[2] = {0xCCCCCCCC, 0xCCCCCCCC};
        DWORD needed = 0xDDDDDDDD;
        EXPECT_EQ(DrvQueryDriverInfo(c.mode, c.buffer ? buf : nullptr, c.cb, &needed), c.result);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(buf[0], c.value);
        // Even with an 8-byte buffer only the first DWORD may be written.
        EXPECT_EQ(buf[1], 0xCCCCCCCCu);
    }
}

TEST_F(EntryTest, EnableDriverRefusesOldEnginesAndShortBlocks)
{
    struct {
        ULONG version;
        ULONG cb;
    } const cases[] = {{0x1FFFF, sizeof(DRVENABLEDATA)}, {0x20000, 8}, {0x30000, 0}, {0, sizeof(DRVENABLEDATA)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " size " << std::dec << c.cb);
        DRVENABLEDATA ded;
        // The 0xCC fill lets the iDriverVersion check prove that a refused call writes nothing
        // into the block.
        memset(&ded, 0xCC, sizeof(ded));
        SetLastError(0);
        EXPECT_FALSE(DrvEnableDriver(c.version, c.cb, &ded));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_DRIVER_LEVEL);
        EXPECT_EQ(ded.iDriverVersion, 0xCCCCCCCCu);
    }
}

TEST_F(EntryTest, EnableDriverHandsTheHookTable)
{
    struct Hook {
        ULONG index;
        PFN fn;
    };
// The cast goes through a plain void(*)() function pointer, so hooks of any signature convert to
// PFN.
#define HOOK(i, f) {i, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f))}
    // Listed in the order the driver's table is expected to hold them, not in index order (18, 20,
    // 19, ...). The comparison below is by position.
    const Hook kExpected[] = {
        HOOK(0, DrvEnablePDEV),     HOOK(1, DrvCompletePDEV),  HOOK(2, DrvDisablePDEV),
        HOOK(3, DrvEnableSurface),  HOOK(4, DrvDisableSurface), HOOK(18, DrvBitBlt),
        HOOK(20, DrvStretchBlt),    HOOK(19, DrvCopyBits),     HOOK(23, DrvTextOut),
        HOOK(17, DrvPaint),         HOOK(14, DrvStrokePath),   HOOK(15, DrvFillPath),
        HOOK(16, DrvStrokeAndFillPath), HOOK(12, DrvRealizeBrush), HOOK(24, DrvEscape),
        HOOK(25, DrvDrawEscape),    HOOK(37, DrvGetGlyphMode), HOOK(7, DrvResetPDEV),
        HOOK(35, DrvStartDoc),      HOOK(33, DrvStartPage),    HOOK(32, DrvSendPage),
        HOOK(34, DrvEndDoc),
    };
#undef HOOK
    // The driver reports version 0x20000 back whether the engine offers 0x20000 or 0x30000.
    for (ULONG version : {0x20000u, 0x30000u}) {
        DRVENABLEDATA ded;
        memset(&ded, 0, sizeof(ded));
        ASSERT_TRUE(DrvEnableDriver(version, sizeof(ded), &ded));
        EXPECT_EQ(ded.iDriverVersion, 0x20000u);
        // ASSERT rather than EXPECT, so the loop never reads past the table when the count
        // differs.
        ASSERT_EQ(ded.c, 22u);
        ASSERT_NE(ded.pdrvfn, nullptr);
        for (ULONG i = 0; i < 22; i++) {
            EXPECT_EQ(ded.pdrvfn[i].iFunc, kExpected[i].index) << "entry " << i + 1;
            EXPECT_EQ(ded.pdrvfn[i].pfn, kExpected[i].fn) << "entry " << i + 1;
        }
    }
    DrvDisableDriver();
}

TEST_F(EntryTest, GlyphModeIsGlyphBits)
{
    // The same mode comes back for a null PDEV and null font as for a real PDEV.
    EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), (ULONG)FO_GLYPHBITS);
    TestPdev pdev(DeviceSettings{});
    EXPECT_EQ(DrvGetGlyphMode(reinterpret_cast<DHPDEV>(pdev.get()), nullptr), (ULONG)FO_GLYPHBITS);
}

TEST_F(EntryTest, PdevValidation)
{
    // Validity needs both dwMagic1 and dwMagic2 equal to PDEV_MAGIC. Breaking either one alone
    // fails the check, and restoring both makes it pass again.
    EXPECT_FALSE(PDEV_IsValid(nullptr));
    TestPdev pdev(DeviceSettings{});
    EXPECT_TRUE(PDEV_IsValid(pdev.get()));
    // PDEV_MAGIC is laid out in memory as the four characters "DDSP".
    EXPECT_EQ(memcmp(&pdev->dwMagic1, "DDSP", 4), 0);
    pdev->dwMagic2 = 0;
    EXPECT_FALSE(PDEV_IsValid(pdev.get()));
    pdev->dwMagic2 = PDEV_MAGIC;
    pdev->dwMagic1 = 0x50534445;
    EXPECT_FALSE(PDEV_IsValid(pdev.get()));
    pdev->dwMagic1 = PDEV_MAGIC;
    EXPECT_TRUE(PDEV_IsValid(pdev.get()));
}

// Every hook given a PDEV with a broken magic: its result and whether it
// reports ERROR_INVALID_PARAMETER.
TEST_F(EntryTest, HooksWithAnInvalidPdev)
{
    TestPdev good(DeviceSettings{});
    TestPdev bad(DeviceSettings{});
    // Only the second magic is broken, so the first-magic check alone cannot pass the bad PDEV.
    bad->dwMagic2 = 0x12345678;
    DHPDEV dhBad = reinterpret_cast<DHPDEV>(bad.get());
    DHPDEV dhGood = reinterpret_cast<DHPDEV>(good.get());
    SURFOBJ so;
    memset(&so, 0, sizeof(so));
    // Hooks that take a surface find their PDEV through so.dhpdev, so every SURFOBJ case below
    // reaches the bad PDEV.
    so.dhpdev = dhBad;
    SURFOBJ *pso = &so;
    // DrvTextOut refuses a missing string or font before it looks at the PDEV.
    STROBJ str = {};
    FONTOBJ font = {};

    // call wraps each hook in a std::function that returns ULONG_PTR; hooks returning void yield
    // 0. error says whether ERROR_INVALID_PARAMETER must be set.
    struct {
        const char *hook;
        std::function<ULONG_PTR()> call;
        ULONG_PTR result;
        bool error;
    } const cases[] = {
        {"DrvCompletePDEV", [&] { DrvCompletePDEV(dhBad, nullptr); return (ULONG_PTR)0; }, 0, true},
        {"DrvDisablePDEV", [&] { DrvDisablePDEV(dhBad); return (ULONG_PTR)0; }, 0, true},
        {"DrvEnableSurface", [&] { return (ULONG_PTR)DrvEnableSurface(dhBad); }, 0, true},
        {"DrvDisableSurface", [&] { DrvDisableSurface(dhBad); return (ULONG_PTR)0; }, 0, false},
        {"DrvResetPDEV old", [&] { return (ULONG_PTR)DrvResetPDEV(dhBad, dhGood); }, FALSE, true},
        {"DrvResetPDEV new", [&] { return (ULONG_PTR)DrvResetPDEV(dhGood, dhBad); }, FALSE, true},
        {"DrvStartDoc", [&] { return (ULONG_PTR)DrvStartDoc(pso, nullptr, 1); }, FALSE, true},
        {"DrvStartPage", [&] { return (ULONG_PTR)DrvStartPage(pso); }, FALSE, true},
        {"DrvSendPage", [&] { return (ULONG_PTR)DrvSendPage(pso); }, FALSE, true},
        {"DrvEndDoc", [&] { return (ULONG_PTR)DrvEndDoc(pso, 0); }, FALSE, true},
        {"DrvBitBlt",
         [&] {
             return (ULONG_PTR)DrvBitBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 0xCCCC);
         },
         FALSE, true},
        {"DrvStretchBlt",
         [&] {
             return (ULONG_PTR)DrvStretchBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, COLORONCOLOR);
         },
         FALSE, true},
        {"DrvCopyBits",
         [&] { return (ULONG_PTR)DrvCopyBits(pso, nullptr, nullptr, nullptr, nullptr, nullptr); }, FALSE, true},
        {"DrvTextOut",
         [&] {
             // str and font are non-null, so a refusal here comes from the PDEV check.
             return (ULONG_PTR)DrvTextOut(pso, &str, &font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          0x0D0D);
         },
         FALSE, true},
        {"DrvRealizeBrush",
         [&] { return (ULONG_PTR)DrvRealizeBrush(nullptr, pso, nullptr, nullptr, nullptr, 0); }, FALSE, true},
        {"DrvEscape", [&] { return (ULONG_PTR)DrvEscape(pso, QUERYESCSUPPORT, 0, nullptr, 0, nullptr); }, 0, true},
        {"DrvPaint", [&] { return (ULONG_PTR)DrvPaint(pso, nullptr, nullptr, nullptr, 0x0D0D); }, FALSE, false},
        {"DrvStrokePath",
         [&] {
             // The painting and path hooks, DrvDisableSurface and DrvDrawEscape fail or return
             // without setting any last error; their rows expect the error to stay 0.
             return (ULONG_PTR)DrvStrokePath(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D);
         },
         FALSE, false},
        {"DrvFillPath",
         [&] { return (ULONG_PTR)DrvFillPath(pso, nullptr, nullptr, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE); },
         FALSE, false},
        {"DrvStrokeAndFillPath",
         [&] {
             return (ULONG_PTR)DrvStrokeAndFillPath(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    0x0D0D, FP_ALTERNATEMODE);
         },
         FALSE, false},
        {"DrvDrawEscape", [&] { return (ULONG_PTR)DrvDrawEscape(pso, 99, nullptr, nullptr, 0, nullptr); }, 0, false},
    };
    // Clearing the last error first is what makes the 0 expected for rows with error false
    // meaningful.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hook);
        SetLastError(0);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(GetLastError(), c.error ? (DWORD)ERROR_INVALID_PARAMETER : 0u);
    }
    // A surface without a PDEV at all.
    so.dhpdev = nullptr;
    SetLastError(0);
    // A null dhpdev is refused with the same error as a broken magic.
    EXPECT_FALSE(DrvStartDoc(pso, nullptr, 1));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // A null SURFOBJ itself is also refused rather than dereferenced.
    EXPECT_FALSE(DrvSendPage(nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // The invalid PDEV was left alone.
    EXPECT_EQ(bad->dwMagic1, PDEV_MAGIC);
    EXPECT_EQ(bad->hdev, 0u);
}

TEST_F(EntryTest, ResetOfValidPdevs)
{
    TestPdev oldPdev(DeviceSettings{});
    TestPdev newPdev(DeviceSettings{});
    // Two valid PDEVs reset successfully.
    EXPECT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(oldPdev.get()), reinterpret_cast<DHPDEV>(newPdev.get())));
    // With orientation 0 in the old PDEV the reset fails, so DrvResetPDEV checks more than the
    // magics.
    oldPdev->orientation = 0; // never set up
    EXPECT_FALSE(DrvResetPDEV(reinterpret_cast<DHPDEV>(oldPdev.get()), reinterpret_cast<DHPDEV>(newPdev.get())));
}

TEST_F(EntryTest, CompletePdevKeepsTheDeviceHandle)
{
    TestPdev pdev(DeviceSettings{});
    // The handle passed in is stored unchanged in hdev.
    DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev.get()), reinterpret_cast<HDEV>((ULONG_PTR)0x1234));
    EXPECT_EQ(pdev->hdev, 0x1234u);
}

} // namespace
