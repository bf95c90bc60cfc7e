// Device description handed to the engine: GDIINFO and DEVINFO, the logical
// page's paper for every paper, resolution, scale, N-up value and orientation.
#include <engemu.h>

#include "device_fixture.h"
#include "geometry_model.h"

namespace {

// Checks what the driver reports to the engine against the exact-fraction model in
// geometry_model.h. That covers the GDIINFO from PDEV_FillGdiInfo, the DEVINFO from
// PDEV_FillDevInfo, and the cell and sheet paper rows that TestPdev's PDEV holds. The sweeps run
// every combination of paper, resolution, scale, N-up and orientation, and stop at the first
// failing combination through HasFailure so one fault does not flood the output. The halftone
// pattern size and half-up rounding helpers are tested directly. The engine emulator's counters
// and fault injection check palette handling.
class GeometryTest : public DeviceTest {};

// Everything PDEV_FillGdiInfo reports, for a device without halftone
// information of its own.
void ExpectGdiInfo(const GDIINFO &gi, const DeviceSettings &s)
{
    // Worked for default Letter at 600 dpi: the resolution is 4928 by 6330 at 600 pixels per inch.
    // Horizontal size is (2*254*4928 + 6000) / 12000 = 209 mm and vertical size is (2*254*6330 +
    // 6000) / 12000 = 268 mm.
    model::Geometry g = model::Device(s.paper, s.dpi, s.scale, s.nup, s.orientation);
    model::Cell c = model::LogicalPage(s.paper, s.dpi, s.scale, s.nup, s.orientation);
    EXPECT_EQ(gi.ulVersion, 0x500u);
    EXPECT_EQ(gi.ulTechnology, (ULONG)DT_RASPRINTER);
    EXPECT_EQ(gi.ulHorzSize, (ULONG)g.horzSize);
    EXPECT_EQ(gi.ulVertSize, (ULONG)g.vertSize);
    EXPECT_EQ(gi.ulHorzRes, (ULONG)g.horzRes);
    EXPECT_EQ(gi.ulVertRes, (ULONG)g.vertRes);
    EXPECT_EQ(gi.cBitsPixel, 24u);
    EXPECT_EQ(gi.cPlanes, 1u);
    // Eight colours for DMCOLOR_COLOR; any other colour setting reports two.
    EXPECT_EQ(gi.ulNumColors, s.color == DMCOLOR_COLOR ? 8u : 2u);
    EXPECT_EQ(gi.flRaster, 0u);
    EXPECT_EQ(gi.ulLogPixelsX, (ULONG)g.logPixelsX);
    EXPECT_EQ(gi.ulLogPixelsY, (ULONG)g.logPixelsY);
    EXPECT_EQ(gi.flTextCaps, 0x801u);
    EXPECT_EQ(gi.ulDACRed + gi.ulDACGreen + gi.ulDACBlue, 0u);
    EXPECT_EQ(gi.ulAspectX, 600u);
    EXPECT_EQ(gi.ulAspectY, 600u);
    EXPECT_EQ(gi.ulAspectXY, 848u);
    EXPECT_EQ(gi.xStyleStep, 1);
    EXPECT_EQ(gi.yStyleStep, 1);
    // 24 at 600 dpi, 48 at 1200 dpi.
    EXPECT_EQ(gi.denStyleStep, s.dpi / 25);
    // Offset and physical size come from the logical page, so N-up shrinking and the landscape
    // turn both show up here.
    EXPECT_EQ(gi.ptlPhysOffset.x, c.x);
    EXPECT_EQ(gi.ptlPhysOffset.y, c.y);
    EXPECT_EQ(gi.szlPhysSize.cx, c.pw);
    EXPECT_EQ(gi.szlPhysSize.cy, c.ph);
    EXPECT_EQ(gi.ulNumPalReg, 0u);
    EXPECT_EQ(gi.ciDevice.Red.x, 6380);
    EXPECT_EQ(gi.ciDevice.Red.y, 3350);
    EXPECT_EQ(gi.ciDevice.Green.x, 2345);
    EXPECT_EQ(gi.ciDevice.Blue.y, 932);
    EXPECT_EQ(gi.ciDevice.Cyan.y, 2450);
    EXPECT_EQ(gi.ciDevice.Magenta.x, 5210);
    EXPECT_EQ(gi.ciDevice.Yellow.y, 5100);
    EXPECT_EQ(gi.ciDevice.AlignmentWhite.x, 3127);
    EXPECT_EQ(gi.ciDevice.AlignmentWhite.y, 3290);
    EXPECT_EQ(gi.ciDevice.AlignmentWhite.Y, 0);
    EXPECT_EQ(gi.ciDevice.RedGamma, 12500);
    EXPECT_EQ(gi.ciDevice.BlueGamma, 12500);
    EXPECT_EQ(gi.ciDevice.MagentaInCyanDye, 585);
    EXPECT_EQ(gi.ciDevice.YellowInCyanDye, 120);
    EXPECT_EQ(gi.ciDevice.CyanInMagentaDye, 0);
    EXPECT_EQ(gi.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(gi.ulDevicePelsDPI, 0u);
    EXPECT_EQ(gi.ulPrimaryOrder, 0u);
    // 11 at 1200 dpi and 7 at 600 dpi, matching PDEV_HTPatternSize without the smaller flag.
    EXPECT_EQ(gi.ulHTPatternSize, s.dpi == 1200 ? 11u : 7u);
    EXPECT_EQ(gi.ulHTOutputFormat, 2u);
    EXPECT_EQ(gi.flHTFlags, 2u);
    // Every field behind flHTFlags is zero.
    const BYTE *pTail = reinterpret_cast<const BYTE *>(&gi) + offsetof(GDIINFO, ulVRefresh);
    for (size_t i = 0; i < sizeof(GDIINFO) - offsetof(GDIINFO, ulVRefresh); i++)
        EXPECT_EQ(pTail[i], 0) << i;
}

TEST_F(GeometryTest, GdiInfoForEveryLayout)
{
    const int kPapers[] = {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_ENV_10, DMPAPER_EXECUTIVE};
    const int kDpis[] = {600, 1200};
    // 1 and 1000 are the extremes; scale 1 at 600 dpi leaves only 6 logical pixels per inch. Scale
    // 50 also selects monochrome.
    const int kScales[] = {100, 50, 1, 333, 1000};
    // 3 is not a supported N-up value, so the model and the driver treat it as 1-up.
    const int kNups[] = {1, 2, 3, 4, 9, 16};
    for (int paper : kPapers)
        for (int dpi : kDpis)
            for (int scale : kScales)
                for (int nup : kNups)
                    for (int orientation : {1, 2}) {
                        DeviceSettings s;
                        s.paper = paper;
                        s.dpi = dpi;
                        s.scale = scale;
                        s.nup = nup;
                        s.orientation = orientation;
                        s.color = (scale == 50) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
                        SCOPED_TRACE(testing::Message() << "paper " << paper << " dpi " << dpi << " scale " << scale
                                                        << " nup " << nup << " orientation " << orientation);
                        TestPdev pdev(s);
                        GDIINFO gi;
                        // The 0xEE fill exposes any field the function leaves unwritten.
                        memset(&gi, 0xEE, sizeof(gi));
                        PDEV_FillGdiInfo(pdev.get(), sizeof(gi), &gi);
                        ExpectGdiInfo(gi, s);
                        // Stop the whole sweep at the first failing combination.
                        if (HasFailure())
                            return;
                    }
}

// The logical page's paper row, the sheet's row and the other set-up fields.
TEST_F(GeometryTest, LogicalPagePaper)
{
    // 256 is no code in the table, so the model falls back to the Letter row.
    const int kPapers[] = {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_ENV_10, 256};
    for (int paper : kPapers)
        for (int dpi : {600, 1200})
            for (int scale : {100, 75, 400})
                for (int nup : {1, 2, 4, 7, 9, 16})
                    for (int orientation : {1, 2}) {
                        SCOPED_TRACE(testing::Message() << "paper " << paper << " dpi " << dpi << " scale " << scale
                                                        << " nup " << nup << " orientation " << orientation);
                        DeviceSettings s;
                        s.paper = paper;
                        s.dpi = dpi;
                        s.scale = scale;
                        s.nup = nup;
                        s.orientation = orientation;
                        TestPdev pdev(s);
                        model::Cell c = model::LogicalPage(paper, dpi, scale, nup, orientation);
                        const PaperRow &cell = pdev->cellPaper;
                        EXPECT_EQ(cell.cxPrintable, c.w);
                        EXPECT_EQ(cell.cyPrintable, c.h);
                        EXPECT_EQ(cell.xOffset, c.x);
                        EXPECT_EQ(cell.yOffset, c.y);
                        EXPECT_EQ(cell.cxPhysical, c.pw);
                        EXPECT_EQ(cell.cyPhysical, c.ph);
                        EXPECT_EQ(cell.cxExtra, c.ew);
                        EXPECT_EQ(cell.cyExtra, c.eh);
                        int n = model::EffectiveNup(nup);
                        // A cell that is effectively 1-up carries 8 as its N-up value, the same
                        // value the sheet row always has.
                        EXPECT_EQ(cell.nNup, n == 1 ? 8 : n);
                        EXPECT_EQ(cell.nOne, 1);

                        // The sheet row stays the unshrunk table row for every N-up value and
                        // orientation.
                        const model::Paper *p = model::PaperFor(paper, dpi);
                        const PaperRow &sheet = pdev->sheetPaper;
                        EXPECT_EQ(sheet.nNup, 8);
                        EXPECT_EQ(sheet.nPaperCode, p->code);
                        EXPECT_EQ(sheet.nSentPaperCode, p->code);
                        EXPECT_EQ(cell.nSentPaperCode, p->code);
                        EXPECT_EQ(sheet.cxPrintable, p->w);
                        EXPECT_EQ(sheet.cyPrintable, p->h);
                        EXPECT_EQ(sheet.xOffset, p->x);

                        EXPECT_EQ(pdev->orientation, orientation);
                        // Bands are 256 rows at 600 dpi and 128 rows at 1200 dpi.
                        EXPECT_EQ(pdev->bandHeight, dpi == 1200 ? 128 : 256);
                        // Landscape pages are drawn turned, except two to a sheet,
                        // where portrait pages are turned instead.
                        bool turned = (orientation == 2) != (n == 2);
                        EXPECT_EQ(pdev->rotateFlag, turned ? 1 : 0);
                        if (HasFailure())
                            return;
                    }
}

TEST_F(GeometryTest, SecondOffsetsOfTheTable)
{
    TestPdev letter(DeviceSettings{});
    // For Letter at 600 dpi, yOffset2 is 132 while the table's yOffset is 133; only these exact
    // values are checked.
    EXPECT_EQ(letter->sheetPaper.xOffset2, 86);
    EXPECT_EQ(letter->sheetPaper.yOffset2, 132);
    DeviceSettings s;
    s.dpi = 1200;
    s.paper = DMPAPER_ENV_10;
    TestPdev env(s);
    EXPECT_EQ(env->sheetPaper.xOffset2, 192);
    EXPECT_EQ(env->sheetPaper.yOffset2, 130);
    EXPECT_EQ(env->sheetPaper.cxExtra, 0);
}

// The worked values of the default device and its common variants.
TEST_F(GeometryTest, KnownDevices)
{
    // DeviceSettings initializers run paper, dpi, scale, nup, orientation; members left out keep
    // their defaults.
    struct {
        const char *name;
        DeviceSettings s;
        ULONG horzRes, vertRes, logPixels, horzSize, vertSize;
        LONG physX, physY, physW, physH;
    } const cases[] = {
        {"default Letter", {}, 4928, 6330, 600, 209, 268, 86, 133, 5100, 6600},
        {"landscape Letter", {1, 600, 100, 1, 2}, 6330, 4928, 600, 268, 209, 133, 86, 6600, 5100},
        {"scale 50", {1, 600, 50}, 4928, 6330, 300, 417, 536, 86, 133, 5100, 6600},
        {"4-up", {1, 600, 100, 4}, 2464, 3165, 300, 209, 268, 43, 66, 2550, 3300},
        {"2-up portrait", {1, 600, 100, 2}, 3165, 4065, 385, 209, 268, 55, 85, 3275, 4238},
        {"3 per sheet is 1-up", {1, 600, 100, 3}, 4928, 6330, 600, 209, 268, 86, 133, 5100, 6600},
        {"1200 dpi", {1, 1200}, 9856, 12660, 1200, 209, 268, 172, 266, 10200, 13200},
        {"Executive prints as Letter", {DMPAPER_EXECUTIVE}, 4928, 6330, 600, 209, 268, 86, 133, 5100, 6600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestPdev pdev(c.s);
        GDIINFO gi;
        PDEV_FillGdiInfo(pdev.get(), sizeof(gi), &gi);
        EXPECT_EQ(gi.ulHorzRes, c.horzRes);
        EXPECT_EQ(gi.ulVertRes, c.vertRes);
        EXPECT_EQ(gi.ulLogPixelsX, c.logPixels);
        EXPECT_EQ(gi.ulLogPixelsY, c.logPixels);
        EXPECT_EQ(gi.ulHorzSize, c.horzSize);
        EXPECT_EQ(gi.ulVertSize, c.vertSize);
        EXPECT_EQ(gi.ptlPhysOffset.x, c.physX);
        EXPECT_EQ(gi.ptlPhysOffset.y, c.physY);
        EXPECT_EQ(gi.szlPhysSize.cx, c.physW);
        EXPECT_EQ(gi.szlPhysSize.cy, c.physH);
    }
}

// Only min(cb, sizeof(GDIINFO)) bytes may be written, so a size of 0 writes nothing and a larger
// buffer keeps its tail.
TEST_F(GeometryTest, GdiInfoCopiedUpToTheCallersSize)
{
    TestPdev pdev(DeviceSettings{});
    BYTE buf[sizeof(GDIINFO) + 16];
    for (ULONG cb : {0u, 1u, 100u, (ULONG)sizeof(GDIINFO), (ULONG)sizeof(buf)}) {
        SCOPED_TRACE(cb);
        memset(buf, 0xEE, sizeof(buf));
        PDEV_FillGdiInfo(pdev.get(), cb, reinterpret_cast<GDIINFO *>(buf));
        size_t cbCopied = cb < sizeof(GDIINFO) ? cb : sizeof(GDIINFO);
        for (size_t i = cbCopied; i < sizeof(buf); i++)
            ASSERT_EQ(buf[i], 0xEE) << i;
        // ulTechnology sits at byte offset 4, so it is read only when the buffer holds at least 8
        // bytes.
        if (cb >= 8) {
            EXPECT_EQ(ReadU32(buf, 4), (unsigned long)DT_RASPRINTER);
        }
    }
}

TEST_F(GeometryTest, SurfaceFormatByColour)
{
    for (int color : {DMCOLOR_COLOR, DMCOLOR_MONOCHROME, 0}) {
        SCOPED_TRACE(color);
        DeviceSettings s;
        s.color = color;
        TestPdev pdev(s);
        // Every SurfaceFormat field before pWorkBuffer is preset to 0x77, so each expected value
        // has to be written by PDEV_FillGdiInfo.
        memset(pdev->pSurfaceFormat, 0x77, offsetof(SurfaceFormat, pWorkBuffer));
        GDIINFO gi;
        PDEV_FillGdiInfo(pdev.get(), sizeof(gi), &gi);
        const SurfaceFormat *f = pdev->pSurfaceFormat;
        // A colour setting of 0 gets the same monochrome format as DMCOLOR_MONOCHROME.
        bool colour = color == DMCOLOR_COLOR;
        EXPECT_EQ(f->cColors, colour ? 8 : 2);
        EXPECT_EQ(f->iFormat, colour ? BMF_24BPP : BMF_8BPP);
        EXPECT_EQ(f->bMonoMarker, colour ? 1 : 0xFF);
        EXPECT_EQ(f->fFlags, 0);
        EXPECT_EQ(f->dwWork, 0u);
        EXPECT_EQ(f->bMarker, 0xFF);
        EXPECT_EQ(gi.ulNumColors, colour ? 8u : 2u);
        EXPECT_EQ(gi.ulHTOutputFormat, 2u);
    }
}

TEST_F(GeometryTest, DevInfo)
{
    TestPdev pdev(DeviceSettings{});
    DEVINFO di;
    memset(&di, 0xEE, sizeof(di));
    ASSERT_TRUE(PDEV_FillDevInfo(pdev.get(), sizeof(di), &di));
    EXPECT_EQ(di.flGraphicsCaps, 0x203Cu);
    EXPECT_EQ(di.cFonts, 0u);
    EXPECT_EQ(di.iDitherFormat, (ULONG)BMF_24BPP);
    EXPECT_EQ(di.cxDither, 0);
    EXPECT_EQ(di.cyDither, 0);
    EXPECT_EQ(di.flGraphicsCaps2, 0u);
    EXPECT_NE(di.hpalDefault, nullptr);
    EXPECT_EQ(di.hpalDefault, pdev->hpalDefault);
    // The three LOGFONTW fields starting at lfDefaultFont must all be zero.
    const BYTE *pFonts = reinterpret_cast<const BYTE *>(&di.lfDefaultFont);
    for (size_t i = 0; i < 3 * sizeof(LOGFONTW); i++)
        ASSERT_EQ(pFonts[i], 0) << i;

    // A second call replaces the palette; a short buffer gets only its bytes.
    EngEmuCounts before;
    EngEmu_GetCounts(&before);
    BYTE small[8];
    memset(small, 0xEE, sizeof(small));
    // With a 4-byte buffer only flGraphicsCaps is copied and small[4] keeps its fill, yet the call
    // still succeeds.
    ASSERT_TRUE(PDEV_FillDevInfo(pdev.get(), 4, reinterpret_cast<DEVINFO *>(small)));
    EXPECT_EQ(ReadU32(small, 0), 0x203Cul);
    EXPECT_EQ(small[4], 0xEE);
    EngEmuCounts after;
    EngEmu_GetCounts(&after);
    // The emulator's palette count is the same before and after the second call.
    EXPECT_EQ(after.cPalettes, before.cPalettes);
}

TEST_F(GeometryTest, DevInfoWithoutPalette)
{
    TestPdev pdev(DeviceSettings{});
    DEVINFO di;
    // Palette creation fails, so PDEV_FillDevInfo returns FALSE and the PDEV keeps no default
    // palette.
    EngEmu_FailAfter(ENGEMU_FAULT_CREATEPALETTE, 0, 1);
    EXPECT_FALSE(PDEV_FillDevInfo(pdev.get(), sizeof(di), &di));
    EngEmu_ClearFaults();
    EXPECT_EQ(pdev->hpalDefault, nullptr);
}

TEST(HalftonePatternSize, ByResolution)
{
    // Thresholds from the rows are 2400 for 15, 1800 for 13, 1200 for 11, 900 for 9, 400 for 7 and
    // 180 for 5, with 3 below that. The 600 by 300 and 2399 by 5000 rows show that the lower of
    // the two resolutions decides. The smaller flag drops one step, giving 9 at 1200 dpi and 5 at
    // 600 dpi.
    struct {
        ULONG x, y;
        BOOL smaller;
        ULONG expected;
    } const cases[] = {
        {2400, 2400, FALSE, 15}, {2399, 5000, FALSE, 13}, {1800, 1800, FALSE, 13}, {1799, 1799, FALSE, 11},
        {1200, 1200, FALSE, 11}, {1199, 1199, FALSE, 9},  {900, 900, FALSE, 9},    {899, 899, FALSE, 7},
        {600, 600, FALSE, 7},    {400, 400, FALSE, 7},    {399, 399, FALSE, 5},    {180, 180, FALSE, 5},
        {179, 179, FALSE, 3},    {0, 0, FALSE, 3},        {600, 300, FALSE, 5},    {1200, 1200, TRUE, 9},
        {600, 600, TRUE, 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PDEV_HTPatternSize(c.x, c.y, c.smaller), c.expected) << c.x << " x " << c.y;
}

TEST(RoundHalfUp, Cases)
{
    struct {
        double x;
        LONG expected;
    } const cases[] = {{208.62, 209}, {208.5, 209}, {208.49, 208}, {267.97, 268}, {3.0, 3}, {0.0, 0}, {0.5, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(PDEV_RoundHalfUp(c.x), c.expected) << c.x;
}

} // namespace
