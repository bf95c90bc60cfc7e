// The package's driver enabled through the engine on an installed printer,
// as an application would: the device it describes for the main settings.

#include <gtest/gtest.h>

#include "engemu.h"
#include "test_machine.h"
#include "winddi.h"

namespace {

HDC CreatePrinterDc(const DriverDevMode *pdm)
{
    return CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, pdm ? &pdm->dmPublic : nullptr);
}

TEST(RealDriverTest, DefaultDeviceIsLetterAt600DpiInColour)
{
    TestMachine machine;
    ASSERT_TRUE(machine.AddPrinter());
    HDC hdc = CreatePrinterDc(nullptr);
    ASSERT_NE(hdc, nullptr) << GetLastError();

    EXPECT_EQ(GetDeviceCaps(hdc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4928);
    EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 6330);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALOFFSETX), 86);
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALOFFSETY), 133);
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 5100);
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALHEIGHT), 6600);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZSIZE), 209);
    EXPECT_EQ(GetDeviceCaps(hdc, VERTSIZE), 268);
    EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(hdc, NUMCOLORS), 8);

    GDIINFO gi;
    DEVINFO di;
    SURFOBJ *pso = nullptr;
    ASSERT_TRUE(EngEmu_GetDeviceInfo(hdc, &gi, &di, &pso));
    EXPECT_EQ(gi.ulHTPatternSize, 7u);
    EXPECT_EQ(di.flGraphicsCaps, 0x203Cu);
    EXPECT_NE(di.hpalDefault, nullptr);
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->sizlBitmap.cx, 4928);
    EXPECT_EQ(pso->sizlBitmap.cy, 6330);
    EXPECT_EQ(pso->iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(pso->iType, STYPE_DEVICE);
    EXPECT_EQ(pso->dhpdev, EngEmu_GetDhpdev(hdc));
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_TRUE(machine.ListTemp().empty());

    EngEmuCounts counts;
    EngEmu_GetCounts(&counts);
    EXPECT_EQ(counts.cDCs + counts.cPdevs + counts.cSurfaces + counts.cPalettes + counts.cDrivers, 0u);
}

TEST(RealDriverTest, ApplicationDevmodeShapesTheDevice)
{
    TestMachine machine;
    ASSERT_TRUE(machine.AddPrinter());
    const struct {
        const char *name;
        void (*arrange)(DriverDevMode &);
        int horzRes, vertRes, logPixels, numColors;
        ULONG format;
    } cases[] = {
        {"defaults", [](DriverDevMode &) {}, 4928, 6330, 600, 8, BMF_24BPP},
        {"landscape", [](DriverDevMode &dm) { dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; }, 6330, 4928, 600, 8,
         BMF_24BPP},
        {"4-up", [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 4; }, 2464, 3165, 300, 8, BMF_24BPP},
        {"monochrome", [](DriverDevMode &dm) { dm.dmPublic.dmColor = DMCOLOR_MONOCHROME; }, 4928, 6330, 600, 2,
         BMF_8BPP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode dm = TestMachine::DefaultDevmode();
        c.arrange(dm);
        HDC hdc = CreatePrinterDc(&dm);
        ASSERT_NE(hdc, nullptr) << GetLastError();
        EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), c.horzRes);
        EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), c.vertRes);
        EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), c.logPixels);
        EXPECT_EQ(GetDeviceCaps(hdc, NUMCOLORS), c.numColors);
        SURFOBJ *pso = EngEmu_GetSurface(hdc);
        ASSERT_NE(pso, nullptr);
        EXPECT_EQ(pso->iBitmapFormat, c.format);
        DeleteDC(hdc);
    }

    // A reset to landscape turns the device of the same DC.
    DriverDevMode dm = TestMachine::DefaultDevmode();
    HDC hdc = CreatePrinterDc(&dm);
    ASSERT_NE(hdc, nullptr);
    dm.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
    EXPECT_EQ(ResetDCW(hdc, &dm.dmPublic), hdc);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 6330);
    EXPECT_EQ(EngEmu_GetSurface(hdc)->sizlBitmap.cx, 6330);
    DeleteDC(hdc);
}

TEST(RealDriverTest, PrinterDataHalftoneInfoReachesTheDevice)
{
    TestMachine machine;
    TestMachine::PrinterSetup setup;
    DEVHTINFO ht = {};
    ht.HTPatternSize = 9;
    ht.DevPelsDPI = 300;
    ht.ColorInfo.RedGamma = 11000;
    setup.curDevHTInfo.assign(reinterpret_cast<BYTE *>(&ht), reinterpret_cast<BYTE *>(&ht) + sizeof(ht));
    ASSERT_TRUE(machine.AddPrinter(setup));
    HDC hdc = CreatePrinterDc(nullptr);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    GDIINFO gi;
    ASSERT_TRUE(EngEmu_GetDeviceInfo(hdc, &gi, nullptr, nullptr));
    EXPECT_EQ(gi.ulHTPatternSize, 9u);
    EXPECT_EQ(gi.ulDevicePelsDPI, 300u);
    EXPECT_EQ(gi.ciDevice.RedGamma, 11000);
    DeleteDC(hdc);
}

} // namespace
