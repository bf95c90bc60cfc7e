// The blit hooks' decisions: which raster operations DrvBitBlt records
// unscaled, forwards to the stretch path (with the call's ROP3), records
// from a source the engine translates, or hands to EngBitBlt; what
// DrvCopyBits forwards; the busy bit that refuses a second forwarding; the
// checks every hook makes first.
#include "blit_fixture.h"

namespace {

ULONG Colour(LONG x, LONG y) { return Rgb((x * 9) & 0xFF, (y * 7) & 0xFF, 0x40); }

enum Outcome { kNothing, kRecorded, kForwarded, kTranslated, kEngine, kFill };

} // namespace

TEST_F(BlitTest, RasterOperationTriage)
{
    // Recorded pieces are unscaled (colour class 0), forwarded ones come from
    // the stretch path (colour class 4); both carry the ROP3 drawn. What the
    // engine would draw over a white bitmap of its own (an operation that
    // reads the page or the brush) gets only its source from the engine, a
    // copy onto a bitmap, and is recorded unscaled.
    struct {
        ROP4 rop4;
        bool fits;      // the unscaled test passes
        bool mask;      // a mask surface is given
        Outcome outcome;
        BYTE rop3;      // of the recorded or forwarded pieces; of the colour command of a fill
    } cases[] = {
        {0xAAAA, true, false, kNothing, 0},
        {0xCCCC, true, false, kRecorded, 0xCC},
        {0xCCCC, false, false, kForwarded, 0xCC},
        {0x8888, true, false, kRecorded, 0x88},
        {0x8888, false, false, kForwarded, 0x88},
        {0x6666, false, false, kForwarded, 0x66},
        {0xEEEE, false, false, kForwarded, 0xEE},
        {0x3333, true, false, kRecorded, 0x33},
        {0x3333, false, false, kForwarded, 0x33},
        {0xBBBB, false, false, kForwarded, 0xBB},
        {0xCCAA, false, true, kForwarded, 0xCC},  // masked: the source operation is drawn
        {0x88AA, false, true, kForwarded, 0x88},
        {0x22AA, false, true, kForwarded, 0x22},
        {0xB8B8, true, false, kRecorded, 0xB8},
        {0xB8B8, false, false, kTranslated, 0xB8},
        {0x00B8, true, false, kRecorded, 0xB8},
        {0xE2E2, false, false, kTranslated, 0xE2},
        {0xC0C0, true, false, kRecorded, 0xC0},   // other operations with equal bytes
        {0xC0C0, false, false, kTranslated, 0xC0},
        {0xCCF0, true, false, kEngine, 0},        // bytes that differ
        {0xF0F0, true, false, kFill, 0xE2},
        {0x5555, true, false, kFill, 0x66},       // the brush and the page alone: the mix
        {0x0505, true, false, kFill, 0x26},
        {0xAFAF, true, false, kFill, 0xAE},
        {0x0000, true, false, kFill, 0x22},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << tc.rop4 << (tc.fits ? " fits" : " does not fit"));
        Begin();
        EngEmu_ClearFallbacks();
        SURFOBJ *src = Bitmap(BMF_24BPP, 50, 50, true, Colour);
        SURFOBJ *mask = tc.mask ? Bitmap(BMF_1BPP, 50, 50, true, [](LONG, LONG) { return 1u; }) : nullptr;
        bool usesSource = tc.rop4 != 0xAAAA && tc.outcome != kFill;
        // Not fitting: the target starts left of the surface.
        RECTL trg = tc.fits ? RECTL{10, 10, 30, 30} : RECTL{-5, 10, 15, 30};
        BOOL ok = Blt(usesSource ? src : nullptr, nullptr, trg, POINTL{0, 0}, tc.rop4, nullptr, nullptr, mask);
        Sheet s = Finish();
        std::vector<EngEmuFallback> f = Fallbacks();
        switch (tc.outcome) {
        case kNothing:
            EXPECT_TRUE(ok);
            EXPECT_EQ(s.Count(BANDCMD_COLOR) + s.Count(BANDCMD_IMAGE) + s.Count(BANDCMD_RECT), 0u);
            EXPECT_TRUE(f.empty());
            break;
        case kRecorded:
        case kForwarded:
            EXPECT_TRUE(ok);
            EXPECT_TRUE(f.empty());
            ASSERT_FALSE(s.pieces.empty());
            for (const Piece &p : s.pieces) {
                EXPECT_EQ(p.rop, tc.rop3);
                EXPECT_EQ(p.h.wColorClass, tc.outcome == kRecorded ? 0 : 4);
            }
            break;
        case kTranslated:
            EXPECT_TRUE(ok);
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_BITBLT);
            EXPECT_EQ(f[0].rop4, 0xCCCCu);
            EXPECT_TRUE(f[0].fResult);
            ASSERT_FALSE(s.pieces.empty());
            for (const Piece &p : s.pieces) {
                EXPECT_EQ(p.rop, tc.rop3);
                EXPECT_EQ(p.h.wColorClass, 0);
                EXPECT_EQ(p.cmdX, 15); // the part of the target on the surface
            }
            break;
        case kEngine:
            // The engine cannot draw on this surface: the fall-back fails.
            EXPECT_FALSE(ok);
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_BITBLT);
            EXPECT_EQ(f[0].rop4, tc.rop4);
            EXPECT_TRUE(s.pieces.empty());
            break;
        case kFill:
            EXPECT_TRUE(ok);
            EXPECT_TRUE(f.empty());
            EXPECT_EQ(s.Count(BANDCMD_RECT), 1u);
            EXPECT_TRUE(s.pieces.empty());
            for (const auto &band : s.bands)
                for (const BandCommand &c : band) {
                    if (c.ab[0] == BANDCMD_COLOR) {
                        EXPECT_EQ(c.ab[1], tc.rop3);
                    }
                }
            break;
        }
        EXPECT_EQ(pdev->pSurfaceFormat->fFlags & SURFFLAG_BUSY, 0);
        EXPECT_EQ(pdev->pSurfaceFormat->dwWork, 0u);
        EXPECT_EQ(pdev->dwForwardRop, 0u);
    }
}

TEST_F(BlitTest, SourceBlitsCarryTheBrush)
{
    // An operation with a pattern names the brush in its colour command; a
    // copy's colour command names black (no brush).
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 8, 8, true, Colour);
    BRUSHOBJ bo = {};
    bo.iSolidColor = 0x00112233;
    ASSERT_TRUE(Blt(src, nullptr, RECTL{0, 0, 8, 8}, POINTL{0, 0}, 0xB8B8, nullptr, &bo));
    ASSERT_TRUE(Blt(src, nullptr, RECTL{0, 100, 8, 108}, POINTL{0, 0}, 0xCCCC));
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 2u);
    EXPECT_EQ(s.pieces[0].brush, 0x00332211u);
    EXPECT_EQ(s.pieces[1].brush, 0u);
}

TEST_F(BlitTest, SourcesWithoutConversionGoToTheEngine)
{
    // 4- and 32-bit sources that fit: DrvBitBlt hands a copy to EngBitBlt,
    // and has the engine copy the source of an operation that reads the page
    // onto a 24-bit bitmap, which it records; DrvCopyBits forwards them to the stretch path (4-bit recorded there,
    // 32-bit drawn by EngStretchBlt).
    Begin();
    SURFOBJ *src32 = Bitmap(BMF_32BPP, 8, 8, true, Colour);
    SURFOBJ *src4 = Bitmap(BMF_4BPP, 8, 8, true, [](LONG x, LONG) { return (ULONG)x; });
    XLATEOBJ *xlo4 = Xlate(ENGEMU_XLATE_TABLE, std::vector<ULONG>(16, Rgb(1, 2, 3)));
    EngEmu_ClearFallbacks();
    Blt(src32, nullptr, RECTL{0, 0, 8, 8}, POINTL{0, 0}, 0xCCCC);
    Blt(src4, xlo4, RECTL{0, 0, 8, 8}, POINTL{0, 0}, 0x8888);
    std::vector<EngEmuFallback> f = Fallbacks();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_BITBLT);
    EXPECT_EQ(f[1].iKind, (ULONG)ENGEMU_FALLBACK_BITBLT);
    EXPECT_EQ(f[1].rop4, 0xCCCCu);
    EXPECT_TRUE(f[1].fResult);
    // A 32-bit source that does not fit goes the same way, not to the
    // stretch path, which would leave it to the engine's stretch (a copy).
    EngEmu_ClearFallbacks();
    EXPECT_TRUE(Blt(src32, nullptr, RECTL{-2, 20, 6, 28}, POINTL{0, 0}, 0x6666));
    f = Fallbacks();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].rop4, 0xCCCCu);
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 2u);
    EXPECT_EQ(s.pieces[0].rop, 0x88);
    EXPECT_EQ(s.pieces[0].h.wColorClass, 0);
    EXPECT_EQ(s.pieces[1].rop, 0x66);
    EXPECT_EQ(s.pieces[1].h.wColorClass, 0);
    EXPECT_EQ(s.pieces[1].cmdX, 6);

    Begin();
    EngEmu_ClearFallbacks();
    EXPECT_TRUE(CopyBits(src4, xlo4, RECTL{0, 0, 8, 8}, POINTL{0, 0}));
    CopyBits(src32, nullptr, RECTL{0, 20, 8, 28}, POINTL{0, 0});
    CopyBits(src4, xlo4, RECTL{0, 40, 8, 48}, POINTL{0, 0}, Clip(DC_COMPLEX, {{0, 40, 2, 42}, {4, 44, 6, 46}}));
    f = Fallbacks();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_STRETCHBLT);
    EXPECT_EQ(f[1].iKind, (ULONG)ENGEMU_FALLBACK_STRETCHBLT);
    s = Finish();
    ASSERT_EQ(s.pieces.size(), 1u);
    EXPECT_EQ(s.pieces[0].h.wColorClass, 4);
    EXPECT_EQ(s.pieces[0].h.wY, 0);
}

TEST_F(BlitTest, CopyOfASourceThatDoesNotFit)
{
    // 10 columns too wide, fitting in height: only the width is cut, and the
    // destination loses the same columns on the right. A negative source
    // origin draws what lies in the bitmap.
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 30, 30, true, Colour, true);
    ASSERT_TRUE(CopyBits(src, nullptr, RECTL{100, 100, 130, 120}, POINTL{10, 5}));
    ASSERT_TRUE(CopyBits(src, nullptr, RECTL{200, 100, 220, 120}, POINTL{-5, 20}));
    Sheet s = Finish();
    Canvas c = s.Draw(RECTL{0, 0, 300, 200}, BandHeight());
    EXPECT_EQ(c.covered, 20u * 20u + 15u * 10u);
    EXPECT_EQ(c.At(100, 100), Colour(10, 5));
    EXPECT_EQ(c.At(119, 119), Colour(29, 24));
    EXPECT_EQ(c.At(120, 100), kNone);
    EXPECT_EQ(c.At(205, 100), Colour(0, 20));
    EXPECT_EQ(c.At(219, 109), Colour(14, 29));
    EXPECT_EQ(c.At(204, 100), kNone);
    EXPECT_EQ(c.At(205, 110), kNone);
}

TEST_F(BlitTest, BusyBitRefusesASecondForwarding)
{
    Begin();
    SURFOBJ *src4 = Bitmap(BMF_4BPP, 8, 8, true, [](LONG x, LONG) { return (ULONG)x; });
    SURFOBJ *src24 = Bitmap(BMF_24BPP, 8, 8, true, Colour);
    XLATEOBJ *xlo4 = Xlate(ENGEMU_XLATE_TABLE, std::vector<ULONG>(16, 0));
    // As while a forwarded stretch runs: the engine calling back with a
    // source that does not fit is refused; one that fits is recorded.
    pdev->pSurfaceFormat->fFlags |= SURFFLAG_BUSY;
    EXPECT_FALSE(CopyBits(src4, xlo4, RECTL{0, 0, 8, 8}, POINTL{0, 0}));
    EXPECT_FALSE(Blt(src24, nullptr, RECTL{-2, 0, 6, 8}, POINTL{0, 0}, 0xCCCC));
    RECTL dst = {0, 0, 8, 8}, from = {0, 0, 8, 8};
    EXPECT_FALSE(Image_ForwardToStretchBlt(pdev, &surf, src24, nullptr, nullptr, nullptr, nullptr, nullptr, &dst,
                                           &from, nullptr, 0, IMAGE_ROP_SRCCOPY));
    EXPECT_TRUE(CopyBits(src24, nullptr, RECTL{0, 100, 8, 108}, POINTL{0, 0}));
    pdev->pSurfaceFormat->fFlags &= (BYTE)~SURFFLAG_BUSY;
    // Without the surface format block nothing is forwarded.
    SurfaceFormat *pFormat = pdev->pSurfaceFormat;
    pdev->pSurfaceFormat = nullptr;
    EXPECT_FALSE(CopyBits(src4, xlo4, RECTL{0, 0, 8, 8}, POINTL{0, 0}));
    EXPECT_FALSE(Blt(src24, nullptr, RECTL{0, 0, 8, 8}, POINTL{0, 0}, 0xCCCC));
    pdev->pSurfaceFormat = pFormat;
    // A forwarding leaves the block as it found it, with the neutral colour
    // adjustment filled in.
    pdev->jobFlags |= JOBFLAG_INVERTSRC;
    EXPECT_TRUE(Image_ForwardToStretchBlt(pdev, &surf, src24, nullptr, nullptr, nullptr, nullptr, nullptr, &dst,
                                          &from, nullptr, 1, 0x00660000));
    EXPECT_EQ(pdev->jobFlags & JOBFLAG_INVERTSRC, 0u);
    EXPECT_EQ(pdev->pSurfaceFormat->fFlags & SURFFLAG_BUSY, 0);
    EXPECT_EQ(pdev->pSurfaceFormat->dwWork, 0u);
    EXPECT_EQ(pdev->pSurfaceFormat->ca.caSize, sizeof(COLORADJUSTMENT));
    EXPECT_EQ(pdev->pSurfaceFormat->ca.caRedGamma, 10000);
    Sheet s = Finish();
    ASSERT_EQ(s.pieces.size(), 2u);
    EXPECT_EQ(s.pieces[0].rop, 0xCC);
    EXPECT_EQ(s.pieces[1].rop, 0x66);
}

TEST_F(BlitTest, HookChecks)
{
    Begin();
    SURFOBJ *src = Bitmap(BMF_24BPP, 8, 8, true, Colour);
    RECTL trg = {0, 0, 8, 8}, from = {0, 0, 8, 8};
    POINTL ptl = {0, 0};
    COLORADJUSTMENT ca = {};
    // A surface whose PDEV is not valid.
    PDEV *bogus = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
    SURFOBJ bad = surf;
    bad.dhpdev = reinterpret_cast<DHPDEV>(bogus);
    SetLastError(0);
    EXPECT_FALSE(DrvBitBlt(&bad, src, nullptr, nullptr, nullptr, &trg, &ptl, nullptr, nullptr, &ptl, 0xCCCC));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_FALSE(DrvStretchBlt(&bad, src, nullptr, nullptr, nullptr, &ca, &ptl, &trg, &from, nullptr, HALFTONE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_FALSE(DrvCopyBits(&bad, src, nullptr, nullptr, &trg, &ptl));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    LocalFree(bogus);
    // DrvCopyBits onto a bitmap instead of the device.
    SURFOBJ onBitmap = surf;
    onBitmap.iType = STYPE_BITMAP;
    SetLastError(0);
    EXPECT_FALSE(DrvCopyBits(&onBitmap, src, nullptr, nullptr, &trg, &ptl));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A source that is not an engine bitmap: the target is erased to white.
    EngEmu_ClearFallbacks();
    SURFOBJ device = surf;
    DrvCopyBits(&surf, &device, nullptr, nullptr, &trg, &ptl);
    std::vector<EngEmuFallback> f = Fallbacks();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].iKind, (ULONG)ENGEMU_FALLBACK_ERASESURFACE);
    // An aborted job draws nothing and goes on.
    pdev->jobFlags |= JOBFLAG_ABORTED;
    EXPECT_TRUE(DrvBitBlt(&surf, src, nullptr, nullptr, nullptr, &trg, &ptl, nullptr, nullptr, &ptl, 0xCCCC));
    EXPECT_TRUE(DrvStretchBlt(&surf, src, nullptr, nullptr, nullptr, &ca, &ptl, &trg, &from, nullptr, HALFTONE));
    EXPECT_TRUE(DrvCopyBits(&surf, src, nullptr, nullptr, &trg, &ptl));
    pdev->jobFlags &= ~JOBFLAG_ABORTED;
    Sheet s = Finish();
    EXPECT_TRUE(s.pieces.empty());
}
