// Enabling and disabling a device on an installed printer: the PDEV, its
// device description, the halftone information of the printer data, the
// device surface, and the failure paths.
#include <engemu.h>
#include <winspool.h>

#include <vector>

#include "device_fixture.h"
#include "test_machine.h"

namespace {

class EnableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmuClearFaults();
        EngEmu_ClearFaults();
    }
    void TearDown() override
    {
        EmuClearFaults();
        EngEmu_ClearFaults();
        if (m_hPrinter)
            ClosePrinter(m_hPrinter);
    }

    bool Install(const TestMachine::PrinterSetup &setup = TestMachine::PrinterSetup())
    {
        if (!m_machine.AddPrinter(setup))
            return false;
        std::u16string name = m_machine.PrinterW();
        return OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str())), &m_hPrinter, nullptr) &&
               m_hPrinter != nullptr;
    }

    PDEV *Enable(DEVMODEW *pdm, LPCWSTR pwszDevice = u"QR-T5072")
    {
        memset(&m_gi, 0xEE, sizeof(m_gi));
        memset(&m_di, 0xEE, sizeof(m_di));
        return reinterpret_cast<PDEV *>(DrvEnablePDEV(pdm, nullptr, 0, nullptr, sizeof(m_gi),
                                                      reinterpret_cast<ULONG *>(&m_gi), sizeof(m_di), &m_di,
                                                      nullptr, const_cast<LPWSTR>(pwszDevice), m_hPrinter));
    }

    static void ExpectNothingLeftInTheEngine()
    {
        EngEmuCounts counts;
        EngEmu_GetCounts(&counts);
        EXPECT_EQ(counts.cSurfaces, 0u);
        EXPECT_EQ(counts.cPalettes, 0u);
    }

    TestMachine m_machine;
    HANDLE m_hPrinter = nullptr;
    GDIINFO m_gi;
    DEVINFO m_di;
};

TEST_F(EnableTest, DefaultDeviceFromStartToEnd)
{
    ASSERT_TRUE(Install());
    HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(2), reinterpret_cast<HSURF>(3)};
    PDEV *pdev = reinterpret_cast<PDEV *>(DrvEnablePDEV(
        nullptr, nullptr, 2, patterns, sizeof(m_gi), reinterpret_cast<ULONG *>(&m_gi), sizeof(m_di), &m_di, nullptr,
        const_cast<LPWSTR>(u"Quorvalen QR-T5072 on QRFILE:"), m_hPrinter));
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(patterns[0], nullptr);
    EXPECT_EQ(patterns[1], nullptr);
    EXPECT_EQ(patterns[2], reinterpret_cast<HSURF>(3));

    EXPECT_TRUE(PDEV_IsValid(pdev));
    EXPECT_EQ(pdev->hPrinter, (ULONG)(ULONG_PTR)m_hPrinter);
    ASSERT_NE(pdev->pDataFile, nullptr);
    std::u16string dataFile(reinterpret_cast<const char16_t *>(pdev->pDataFile));
    EXPECT_NE(dataFile.find(u"TQTAVRN2.DLL"), std::u16string::npos);
    EXPECT_EQ(pdev->orientation, 1);
    EXPECT_EQ(pdev->jobFlags, 0u);
    const DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(pPub->dmDeviceName)), u"Quorvalen QR-T50");

    EXPECT_EQ(m_gi.ulHorzRes, 4928u);
    EXPECT_EQ(m_gi.ulVertRes, 6330u);
    EXPECT_EQ(m_gi.ulLogPixelsX, 600u);
    EXPECT_EQ(m_gi.ulHorzSize, 209u);
    EXPECT_EQ(m_gi.ulVertSize, 268u);
    EXPECT_EQ(m_gi.ptlPhysOffset.x, 86);
    EXPECT_EQ(m_gi.ptlPhysOffset.y, 133);
    EXPECT_EQ(m_gi.szlPhysSize.cx, 5100);
    EXPECT_EQ(m_gi.szlPhysSize.cy, 6600);
    EXPECT_EQ(m_gi.ulHTPatternSize, 7u);
    EXPECT_EQ(m_gi.ciDevice.Red.x, 6380);
    EXPECT_EQ(m_di.flGraphicsCaps, 0x203Cu);
    EXPECT_EQ(m_di.hpalDefault, pdev->hpalDefault);
    EXPECT_NE(m_di.hpalDefault, nullptr);

    DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), reinterpret_cast<HDEV>((ULONG_PTR)7));
    EXPECT_EQ(pdev->hdev, 7u);

    HSURF hsurf = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
    ASSERT_NE(hsurf, nullptr);
    EXPECT_EQ(pdev->hsurf, hsurf);
    ASSERT_NE(pdev->pSurfaceFormat->pWorkBuffer, nullptr);
    EXPECT_EQ(pdev->pSurfaceFormat->bMarker, 0xFF);
    SURFOBJ *pso = EngLockSurface(hsurf);
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->sizlBitmap.cx, 4928);
    EXPECT_EQ(pso->sizlBitmap.cy, 6330);
    EXPECT_EQ(pso->iBitmapFormat, (ULONG)BMF_24BPP);
    EXPECT_EQ(pso->dhsurf, reinterpret_cast<DHSURF>(pdev));
    EngUnlockSurface(pso);

    DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
    EXPECT_EQ(pdev->hsurf, nullptr);
    EXPECT_EQ(pdev->pSurfaceFormat->pWorkBuffer, nullptr);
    DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev)); // nothing left to free
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    ExpectNothingLeftInTheEngine();
}

TEST_F(EnableTest, SurfaceOfEachDevice)
{
    ASSERT_TRUE(Install());
    struct {
        const char *name;
        SHORT orientation, color, quality;
        WORD nup;
        LONG cx, cy;
        ULONG format;
    } const cases[] = {
        {"colour", 1, DMCOLOR_COLOR, 600, 1, 4928, 6330, BMF_24BPP},
        {"landscape", 2, DMCOLOR_COLOR, 600, 1, 6330, 4928, BMF_24BPP},
        {"monochrome", 1, DMCOLOR_MONOCHROME, 600, 1, 4928, 6330, BMF_8BPP},
        {"1200 dpi 2-up", 1, DMCOLOR_COLOR, 1200, 2, 6330, 8130, BMF_24BPP},
        {"landscape 16-up", 2, DMCOLOR_COLOR, 600, 16, 1582, 1232, BMF_24BPP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppDevMode in(220, 482);
        in.Public()->dmOrientation = c.orientation;
        in.Public()->dmColor = c.color;
        in.Public()->dmPrintQuality = c.quality;
        in.SetPrivateWord(0xE4, c.nup);
        PDEV *pdev = Enable(in.Public());
        ASSERT_NE(pdev, nullptr);
        HSURF hsurf = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
        ASSERT_NE(hsurf, nullptr);
        SURFOBJ *pso = EngLockSurface(hsurf);
        ASSERT_NE(pso, nullptr);
        EXPECT_EQ(pso->sizlBitmap.cx, c.cx);
        EXPECT_EQ(pso->sizlBitmap.cy, c.cy);
        EXPECT_EQ(pso->iBitmapFormat, c.format);
        EngUnlockSurface(pso);
        EXPECT_EQ((LONG)m_gi.ulHorzRes, c.cx);
        EXPECT_EQ((LONG)m_gi.ulVertRes, c.cy);
        EXPECT_EQ(pdev->pSurfaceFormat->pWorkBuffer != nullptr, c.format == BMF_24BPP);
        DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    }
    ExpectNothingLeftInTheEngine();
}

TEST_F(EnableTest, ApplicationDevmodeIsNormalisedInPlace)
{
    ASSERT_TRUE(Install());
    AppDevMode in(220, 482, DM_COLOR | DM_PRINTQUALITY | DM_SCALE);
    in.Public()->dmColor = DMCOLOR_MONOCHROME;
    in.Public()->dmPrintQuality = 1200;
    in.Public()->dmYResolution = 600;
    in.Public()->dmScale = 0;
    PDEV *pdev = Enable(in.Public());
    ASSERT_NE(pdev, nullptr);
    // No host user names: the driver's colour stands, also in the application's copy.
    EXPECT_EQ(in.Public()->dmColor, DMCOLOR_COLOR);
    EXPECT_EQ(in.Public()->dmYResolution, 1200);
    EXPECT_EQ(in.Public()->dmScale, 100);
    const DEVMODEW *pPub = DevMode_Public(&pdev->devmode);
    EXPECT_EQ(pPub->dmPrintQuality, 1200);
    EXPECT_EQ(pPub->dmYResolution, 1200);
    EXPECT_EQ(m_gi.ulLogPixelsX, 1200u);
    EXPECT_EQ(m_gi.denStyleStep, 48);
    EXPECT_EQ(m_gi.ulHTPatternSize, 11u);
    EXPECT_EQ(m_gi.ulNumColors, 8u);
    EXPECT_EQ(pdev->bandHeight, 128);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

TEST_F(EnableTest, HalftoneInformationOfThePrinter)
{
    auto htInfo = [](DWORD patternSize, DWORD pelsDpi, size_t cb) {
        std::vector<BYTE> v(cb, 0);
        DEVHTINFO ht = {};
        ht.HTPatternSize = patternSize;
        ht.DevPelsDPI = pelsDpi;
        ht.ColorInfo.Red.x = 6400;
        ht.ColorInfo.RedGamma = 20000;
        memcpy(v.data(), &ht, cb < sizeof(ht) ? cb : sizeof(ht));
        return v;
    };
    struct {
        const char *name;
        std::vector<BYTE> value;
        SHORT scale;
        ULONG patternSize, pelsDpi;
        LDECI4 redX;
    } const cases[] = {
        {"absent", {}, 100, 7, 0, 6380},
        {"132 bytes", htInfo(9, 300, 132), 100, 9, 300, 6400},
        {"132 bytes, scale 50", htInfo(9, 300, 132), 50, 9, 150, 6400},
        {"pattern size 15 kept", htInfo(15, 0, 132), 100, 15, 0, 6400},
        {"pattern size 20 replaced", htInfo(20, 600, 132), 100, 5, 600, 6400},
        {"140 bytes ignored", htInfo(9, 300, 140), 100, 7, 0, 6380},
        {"131 bytes ignored", htInfo(9, 300, 131), 100, 7, 0, 6380},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        TestMachine::PrinterSetup setup;
        setup.curDevHTInfo = c.value;
        ASSERT_TRUE(machine.AddPrinter(setup));
        HANDLE hPrinter = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QR-T5072"), &hPrinter, nullptr));

        DEVHTINFO ht;
        EXPECT_EQ(PDEV_ReadHTInfo((ULONG)(ULONG_PTR)hPrinter, &ht), c.value.size() == sizeof(DEVHTINFO));

        AppDevMode in(220, 482, DM_SCALE);
        in.Public()->dmScale = c.scale;
        GDIINFO gi;
        PDEV *pdev = reinterpret_cast<PDEV *>(DrvEnablePDEV(in.Public(), nullptr, 0, nullptr, sizeof(gi),
                                                            reinterpret_cast<ULONG *>(&gi), 0, nullptr, nullptr,
                                                            const_cast<LPWSTR>(u"QR-T5072"), hPrinter));
        ASSERT_NE(pdev, nullptr);
        EXPECT_EQ(gi.ulHTPatternSize, c.patternSize);
        EXPECT_EQ(gi.ulDevicePelsDPI, c.pelsDpi);
        EXPECT_EQ(gi.ciDevice.Red.x, c.redX);
        EXPECT_EQ(gi.ciDevice.RedGamma, c.redX == 6400 ? 20000 : 12500);
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
        ClosePrinter(hPrinter);
    }
}

TEST_F(EnableTest, RefusedWithoutPrinterDriverInformation)
{
    ASSERT_TRUE(Install());
    HANDLE hClosed = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QR-T5072"), &hClosed, nullptr));
    ClosePrinter(hClosed);
    for (HANDLE h : {(HANDLE) nullptr, hClosed, reinterpret_cast<HANDLE>((ULONG_PTR)0x7777)}) {
        GDIINFO gi;
        DEVINFO di;
        DHPDEV dh = DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof(gi), reinterpret_cast<ULONG *>(&gi),
                                  sizeof(di), &di, nullptr, const_cast<LPWSTR>(u"QR-T5072"), h);
        EXPECT_EQ(dh, nullptr);
    }
    ExpectNothingLeftInTheEngine();
}

TEST_F(EnableTest, RefusedWhenTheDriverHasNoDataFile)
{
    ASSERT_TRUE(Install());
    ASSERT_TRUE(EmuSetDriverDataFile("Quorvalen QR-T5072", nullptr));
    EXPECT_EQ(Enable(nullptr), nullptr);
    ExpectNothingLeftInTheEngine();

    // Through the engine the device context is not created either.
    std::u16string name = m_machine.PrinterW();
    EXPECT_EQ(CreateDCW(u"WINSPOOL", reinterpret_cast<LPCWSTR>(name.c_str()), nullptr, nullptr), nullptr);
    ExpectNothingLeftInTheEngine();
}

TEST_F(EnableTest, EveryAllocationFailureIsCleanedUp)
{
    ASSERT_TRUE(Install());
    int failures = 0;
    for (int n = 0; n < 20; n++) {
        SCOPED_TRACE(n);
        EmuFailAfter(EMU_FAULT_LOCALALLOC, n, 1);
        PDEV *pdev = Enable(nullptr);
        EmuClearFaults();
        if (!pdev) {
            ExpectNothingLeftInTheEngine();
            failures++;
            continue;
        }
        // Once the device is complete, later allocations belong to the surface.
        EXPECT_TRUE(PDEV_IsValid(pdev));
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
        break;
    }
    EXPECT_EQ(failures, 3); // the PDEV, the driver information, the surface format
    ExpectNothingLeftInTheEngine();
}

// A DEVMODE that cannot be merged for want of memory makes no device: the
// application's copies would otherwise be dropped unseen. A DEVMODE that is
// refused for its content still leaves the device with the defaults.
TEST_F(EnableTest, MergeWithoutMemoryMakesNoDevice)
{
    ASSERT_TRUE(Install());
    AppDevMode in(220, 482, DM_COPIES);
    in.Public()->dmCopies = 5;
    in.SetPrivateWord(0xE4, 4);
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 3, 1); // PDEV, driver information, surface format, then the merge
    EXPECT_EQ(Enable(in.Public()), nullptr);
    EmuClearFaults();
    ExpectNothingLeftInTheEngine();

    AppDevMode shortOne(0x48, 0, 0); // ends before dmFields: refused
    PDEV *pdev = Enable(shortOne.Public());
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(DevMode_Public(&pdev->devmode)->dmCopies, 1);
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
}

TEST_F(EnableTest, RefusedWithoutPalette)
{
    ASSERT_TRUE(Install());
    EngEmu_FailAfter(ENGEMU_FAULT_CREATEPALETTE, 0, 1);
    EXPECT_EQ(Enable(nullptr), nullptr);
    EngEmu_ClearFaults();
    ExpectNothingLeftInTheEngine();
}

TEST_F(EnableTest, SurfaceFailures)
{
    ASSERT_TRUE(Install());
    PDEV *pdev = Enable(nullptr);
    ASSERT_NE(pdev, nullptr);
    DHPDEV dh = reinterpret_cast<DHPDEV>(pdev);

    EngEmu_FailAfter(ENGEMU_FAULT_CREATEDEVICESURFACE, 0, 1);
    EXPECT_EQ(DrvEnableSurface(dh), nullptr);
    EngEmu_ClearFaults();
    EXPECT_EQ(pdev->hsurf, nullptr);

    DrvDisableSurface(dh); // frees the work buffer made on the way
    EXPECT_EQ(pdev->pSurfaceFormat->pWorkBuffer, nullptr);
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_EQ(DrvEnableSurface(dh), nullptr);
    EmuClearFaults();
    EXPECT_EQ(pdev->hsurf, nullptr);

    HSURF hsurf = DrvEnableSurface(dh);
    EXPECT_NE(hsurf, nullptr);
    DrvDisableSurface(dh);
    DrvDisablePDEV(dh);
    ExpectNothingLeftInTheEngine();
}

} // namespace
