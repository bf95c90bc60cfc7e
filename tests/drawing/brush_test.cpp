// Brushes: hatch patterns, the realisation of pattern bitmaps of every
// format and size, brush records of the obj file, selection with origins
// and mixes, and brush numbers across sheets.
#include "drawing_fixture.h"

namespace {

// The pixel (x, y) of a 32 x 32 pattern.
int Bit(const BYTE *p, int x, int y) { return Pattern_GetBit(p, 32, 32, x, y); }
int Bit(const Bytes &record, int x, int y) { return Bit(record.data() + 8, x, y); }
// The pattern of a brush record, and a pattern of the hatch table.
Bytes PatternOf(const Bytes &record) { return record.size() == 136 ? Bytes(record.begin() + 8, record.end()) : Bytes(); }
Bytes Hatch(int i) { return Bytes(HatchTable[i], HatchTable[i] + 128); }

class BrushTest : public DrawingTest {
protected:
    HDC hdc = nullptr;
    HBRUSH hbr = nullptr;
    BRUSHOBJ *pbo = nullptr;
    ULONG aulTable[2] = {0x00112233, 0x00445566}; // foreground, background (device colours)
    XLATEOBJ xlo = {};

    void SetUp() override
    {
        DrawingTest::SetUp();
        DriverDevMode dm = TestMachine::DefaultDevmode();
        hdc = CreateDCW(u"WINSPOOL", u"QR-T5072", nullptr, &dm.dmPublic);
        ASSERT_NE(hdc, nullptr);
        hbr = CreateHatchBrush(HS_CROSS, RGB(0x33, 0x22, 0x11));
        pbo = EngEmu_GetBrushObj(hdc, hbr);
        ASSERT_NE(pbo, nullptr);
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = 2;
        xlo.pulXlate = aulTable;
    }
    void TearDown() override
    {
        DeleteDC(hdc);
        DeleteObject(hbr);
        DrawingTest::TearDown();
    }

    // Realises the brush object anew as a hatch or from a pattern surface.
    const RealizedBrush *Realize(ULONG iHatch, SURFOBJ *psoPattern = nullptr, XLATEOBJ *pxlo = nullptr)
    {
        pbo->pvRbrush = nullptr;
        if (!DrvRealizeBrush(pbo, &surf, psoPattern, nullptr, pxlo ? pxlo : &xlo, iHatch))
            return nullptr;
        return static_cast<const RealizedBrush *>(pbo->pvRbrush);
    }

    // A pattern surface over bits held by the test.
    struct Pattern {
        SURFOBJ so = {};
        std::vector<BYTE> bits;
        Pattern(LONG cx, LONG cy, ULONG iFormat, int bpp, bool topDown = true)
        {
            so.sizlBitmap.cx = cx;
            so.sizlBitmap.cy = cy;
            so.iBitmapFormat = iFormat;
            so.iType = STYPE_BITMAP;
            so.fjBitmap = topDown ? BMF_TOPDOWN : 0;
            LONG stride = ((cx * bpp + 31) / 32) * 4;
            bits.assign((size_t)(stride > 0 ? stride : 4) * (cy > 0 ? cy : 1), 0);
            so.lDelta = stride;
            so.pvBits = bits.data();
            so.pvScan0 = bits.data();
            so.cjBits = (ULONG)bits.size();
        }
        LONG Stride() const { return so.lDelta; }
    };
};

TEST_F(BrushTest, HatchTableLinesAreSetBits)
{
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            int r16 = y < 16 ? y : 31 - y;
            EXPECT_EQ(Bit(HatchTable[HS_HORIZONTAL], x, y), y <= 1);
            EXPECT_EQ(Bit(HatchTable[HS_VERTICAL], x, y), x >= 30);
            EXPECT_EQ(Bit(HatchTable[HS_FDIAGONAL], x, y), x == y || x == (y + 1) % 32);
            EXPECT_EQ(Bit(HatchTable[HS_BDIAGONAL], x, y), x == (62 - y) % 32 || x == 31 - y);
            EXPECT_EQ(Bit(HatchTable[HS_CROSS], x, y), x >= 30 || y >= 30);
            EXPECT_EQ(Bit(HatchTable[HS_DIAGCROSS], x, y),
                      x == r16 || x == r16 + 1 || x == 30 - r16 || x == 31 - r16);
        }
}

TEST_F(BrushTest, HatchRecordsPortraitAndLandscape)
{
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        Pub()->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Geometry();
        Begin();
        const RealizedBrush *rb = Realize(HS_CROSS);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(int(rb->wType), BRUSH_TYPE_HATCH);
        EXPECT_EQ(DWORD(rb->dwBrushValue), 0x02000001u);
        EXPECT_EQ(int(rb->wMarker), 1);
        Sheet s = Finish();
        ASSERT_EQ(s.BrushCount(), 1u);
        Bytes rec = s.Brush(1);
        // Colours with bytes 0 and 2 exchanged: red in the low byte.
        EXPECT_EQ(U32At(rec, 0), 0x00332211u);
        EXPECT_EQ(U32At(rec, 4), 0x00665544u);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Turned a quarter clockwise, as the landscape page lies
                // on the sheet: the line columns become rows 30 and 31,
                // the line rows columns 1 and 0.
                bool line = landscape ? (y >= 30 || x <= 1) : (x >= 30 || y >= 30);
                ASSERT_EQ(Bit(rec, x, y), line) << x << "," << y;
            }
        ASSERT_EQ(DLCMF_CloseJob(pdev, FALSE), 1);
        pdev->logicalPageCount = 0;
    }
}

TEST_F(BrushTest, PatternSizes)
{
    Begin();
    struct Case {
        LONG cx, cy;
        bool ok;
    } cases[] = {
        {8, 0, false},  {0, 8, false},  {-8, 8, false}, {33, 8, false}, {8, 40, false}, {12, 12, false},
        {12, 8, false}, // passes the size check but cannot be enlarged
        {8, 8, true},   {4, 8, true},   {16, 32, true}, {32, 32, true}, {32, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        Pattern p(c.cx, c.cy, BMF_1BPP, 1);
        memset(p.bits.data(), 0xFF, p.bits.size());
        const RealizedBrush *rb = Realize(HS_DDI_MAX, &p.so);
        EXPECT_EQ(rb != nullptr, c.ok);
        if (rb != nullptr) {
            // Every pixel set: the enlargement covers the whole pattern.
            for (int k = 0; k < 128; k++)
                ASSERT_EQ(rb->abPattern[k], 0xFF) << k;
        }
    }
}

TEST_F(BrushTest, PatternFormatsThatAreRefused)
{
    Begin();
    const struct {
        ULONG iFormat;
        int bpp;
    } formats[] = {{BMF_4BPP, 4}, {BMF_16BPP, 16}, {BMF_32BPP, 32}, {BMF_4RLE, 4}, {BMF_8RLE, 8}, {BMF_JPEG, 8}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.iFormat);
        Pattern p(8, 8, f.iFormat, f.bpp);
        EXPECT_EQ(Realize(HS_DDI_MAX, &p.so), nullptr);
    }
    // No pattern surface, no bits, fewer bits than the size needs.
    EXPECT_EQ(Realize(HS_DDI_MAX, nullptr), nullptr);
    Pattern noBits(8, 8, BMF_1BPP, 1);
    noBits.so.pvBits = nullptr;
    EXPECT_EQ(Realize(HS_DDI_MAX, &noBits.so), nullptr);
    Pattern shortBits(32, 32, BMF_24BPP, 24);
    shortBits.so.cjBits = 32 * 96 - 1;
    EXPECT_EQ(Realize(HS_DDI_MAX, &shortBits.so), nullptr);
    // Nothing was recorded for the refused brushes.
    Sheet s = Finish();
    EXPECT_EQ(s.BrushCount(), 0u);
    EXPECT_EQ(pdev->brushIdCounter, 1u);
}

TEST_F(BrushTest, OneBitPatternsAreEnlargedAndFlipped)
{
    Begin();
    // 8 x 8, a diagonal, top-down and bottom-up.
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown);
        Pattern p(8, 8, BMF_1BPP, 1, topDown);
        for (int y = 0; y < 8; y++)
            p.bits[(size_t)y * p.Stride()] = (BYTE)(0x80 >> y);
        const RealizedBrush *rb = Realize(HS_DDI_MAX, &p.so);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(int(rb->wType), BRUSH_TYPE_PATTERN);
        // Set bits take entry 1 of the table, clear bits entry 0 (bytes 0 and 2 exchanged).
        EXPECT_EQ(DWORD(rb->dwColor0), 0x00665544u);
        EXPECT_EQ(DWORD(rb->dwColor1), 0x00332211u);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                int row = topDown ? y / 4 : 7 - y / 4; // bottom-up rows come first in memory
                ASSERT_EQ(Bit(rb->abPattern, x, y), x / 4 == row) << x << "," << y;
            }
    }
    // 4 x 8: pixels narrower than a byte keep their bits, 8 pixels wide each.
    Pattern narrow(4, 8, BMF_1BPP, 1);
    for (int y = 0; y < 8; y++)
        narrow.bits[(size_t)y * narrow.Stride()] = 0xA0;  // pixels 0 and 2
    const RealizedBrush *rb = Realize(HS_DDI_MAX, &narrow.so);
    ASSERT_NE(rb, nullptr);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(Bit(rb->abPattern, x, y), (x / 8) % 2 == 0) << x << "," << y;
    // Without a table of two colours: white on set bits, black elsewhere.
    XLATEOBJ none = {};
    none.flXlate = XO_TRIVIAL;
    rb = Realize(HS_DDI_MAX, &narrow.so, &none);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(DWORD(rb->dwColor0), 0x00FFFFFFu);
    EXPECT_EQ(DWORD(rb->dwColor1), 0u);
}

TEST_F(BrushTest, ColourPatternsKeepTwoColours)
{
    Begin();
    // 16 x 16 24-bpp with three colours: the first pixel's and two others.
    Pattern p(16, 16, BMF_24BPP, 24);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            BYTE *px = &p.bits[(size_t)y * p.Stride() + 3 * x];
            DWORD c = (x + y) % 3 == 0 ? 0x102030 : (x < 8 ? 0x405060 : 0x708090);
            px[0] = (BYTE)c;
            px[1] = (BYTE)(c >> 8);
            px[2] = (BYTE)(c >> 16);
        }
    const RealizedBrush *rb = Realize(HS_DDI_MAX, &p.so);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(DWORD(rb->dwColor0), 0x302010u);
    EXPECT_EQ(DWORD(rb->dwColor1), 0x908070u); // the last one met
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(Bit(rb->abPattern, x, y), (x / 2 + y / 2) % 3 == 0) << x << "," << y;

    // 8 x 8 8-bpp through the table; one colour only: colour 1 is 0.
    ULONG table[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    XLATEOBJ x4 = {};
    x4.flXlate = XO_TABLE;
    x4.cEntries = 4;
    x4.pulXlate = table;
    Pattern p8(8, 8, BMF_8BPP, 8);
    memset(p8.bits.data(), 2, p8.bits.size());
    rb = Realize(HS_DDI_MAX, &p8.so, &x4);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(DWORD(rb->dwColor0), 0x00FF00u);
    EXPECT_EQ(DWORD(rb->dwColor1), 0u);
    // An index beyond a 4-entry table is not looked up there.
    p8.bits[9] = 200;
    EXPECT_EQ(Realize(HS_DDI_MAX, &p8.so, &x4), nullptr);
    // A hatch without a usable table is refused as well.
    XLATEOBJ empty = {};
    empty.flXlate = XO_TABLE;
    EXPECT_EQ(Realize(HS_CROSS, nullptr, &empty), nullptr);
}

TEST_F(BrushTest, RecordsAreNumberedFromOneOnEverySheet)
{
    Begin();
    for (ULONG i = 0; i < 3; i++) {
        const RealizedBrush *rb = Realize(i);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(DWORD(rb->dwBrushValue), 0x02000000u | (i + 1));
    }
    Sheet s = Finish();
    ASSERT_EQ(s.BrushCount(), 3u);
    for (ULONG i = 0; i < 3; i++)
        EXPECT_EQ(PatternOf(s.Brush(i + 1)), Hatch(i));
    NextPage();
    ASSERT_NE(Realize(HS_VERTICAL), nullptr);
    s = Finish();
    ASSERT_EQ(s.BrushCount(), 1u);
    EXPECT_EQ(U32At(s.obj, 17), 0x00332211u); // brush 1 at byte 17
}

TEST_F(BrushTest, SelectionWithOriginsAndMixes)
{
    Begin();
    ASSERT_NE(Realize(HS_CROSS), nullptr);
    ASSERT_TRUE(Brush_Select(pdev, pbo, R2_COPYPEN | (R2_COPYPEN << 8), 5, 0));
    ULONG count = pdev->brushSelectCount;
    // 37 mod 32 = 5: nothing changes.
    ASSERT_TRUE(Brush_Select(pdev, pbo, R2_COPYPEN | (R2_COPYPEN << 8), 37, 0));
    EXPECT_EQ(pdev->brushSelectCount, count);
    // Another origin writes the hatch again, shifted.
    ASSERT_TRUE(Brush_Select(pdev, pbo, R2_COPYPEN | (R2_COPYPEN << 8), 3, -32));
    EXPECT_EQ(int(pdev->currentBrush.bOriginX), 3);
    EXPECT_EQ(int(pdev->currentBrush.bOriginY), 0);
    DWORD dwValue = pdev->currentBrush.dwBrushValue;
    // A background mix of R2_NOP makes a hatch's background transparent,
    // under any foreground mix; 0x0D0D is opaque.
    ASSERT_TRUE(Brush_Select(pdev, pbo, 0x0B0D, 3, 0));
    EXPECT_EQ(pdev->drawState.wMix, R2_COPYPEN);
    EXPECT_EQ(pdev->drawState.wBackgroundMode, GX_BACKGROUND_TRANSPARENT);
    ASSERT_TRUE(Brush_Select(pdev, pbo, 0x0B07, 3, 0));
    EXPECT_EQ(pdev->drawState.wMix, R2_XORPEN);
    EXPECT_EQ(pdev->drawState.wBackgroundMode, GX_BACKGROUND_TRANSPARENT);
    ASSERT_TRUE(Brush_Select(pdev, pbo, 0x0D0D, 3, 0));
    EXPECT_EQ(pdev->drawState.wMix, R2_COPYPEN);
    EXPECT_EQ(pdev->drawState.wBackgroundMode, GX_BACKGROUND_OPAQUE);
    EXPECT_EQ(DWORD(pdev->currentBrush.dwBrushValue), dwValue);
    // Solid brushes: the colour with red in the low byte; none is black.
    BRUSHOBJ solid = {};
    solid.iSolidColor = 0x00AABBCC;
    ASSERT_TRUE(Brush_Select(pdev, &solid, 0x0D0D, 0, 0));
    EXPECT_EQ(DWORD(pdev->currentBrush.dwBrushValue), 0x00CCBBAAu);
    EXPECT_EQ(pdev->drawState.dwColor0, 0x00AABBCCu);
    // A solid brush has no background pixels: over a transparent background
    // it still covers.
    ASSERT_TRUE(Brush_Select(pdev, &solid, 0x0B0D, 0, 0));
    EXPECT_EQ(pdev->drawState.wMix, R2_COPYPEN);
    EXPECT_EQ(pdev->drawState.wBackgroundMode, GX_BACKGROUND_OPAQUE);
    ASSERT_TRUE(Brush_Select(pdev, nullptr, 0x0D0D, 0, 0));
    EXPECT_EQ(DWORD(pdev->currentBrush.dwBrushValue), 0u);

    Sheet s = Finish();
    ASSERT_EQ(s.BrushCount(), 3u); // realised, origin 5, origin 3
    Bytes rec3 = s.Brush(3);
    EXPECT_EQ(dwValue, 0x02000003u);
    // The origin is where the pattern's left column lies: the record is
    // shifted right by 3 pixels (column x shows column x - 3).
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(Bit(rec3, x, y), Bit(HatchTable[HS_CROSS], (x + 29) % 32, y)) << x << "," << y;
}

TEST_F(BrushTest, ABrushOfTheLastSheetIsWrittenAgain)
{
    // The hatch is the last brush of sheet 1 and the first of sheet 2.
    Begin();
    RECTL rcl = {10, 10, 100, 100};
    ASSERT_TRUE(Fill_Rect(pdev, pbo, &rcl, 0x0D0D, 0, 0));
    Sheet s1 = Finish();
    NextPage();
    ASSERT_TRUE(Fill_Rect(pdev, pbo, &rcl, 0x0D0D, 0, 0));
    Sheet s2 = Finish();
    for (const Sheet *s : {&s1, &s2}) {
        auto colours = s->All(BANDCMD_COLOR);
        ASSERT_EQ(colours.size(), 1u);
        DWORD dwRef = colours[0].c.color.dwColor;
        EXPECT_EQ(dwRef >> 24, 2u);
        Bytes rec = s->Brush(dwRef & 0xFFFFFF);
        ASSERT_EQ(rec.size(), 136u);
        EXPECT_EQ(U32At(rec, 0), 0x00112233u) << "the hatch's foreground";
        EXPECT_EQ(PatternOf(rec), Hatch(HS_CROSS));
    }
}

TEST_F(BrushTest, ARecordThatCannotBeWrittenIsWrittenWhenSelected)
{
    // Realised with no sheet open: the record is lost and the number not used.
    ASSERT_EQ(DLCMF_OpenJob(pdev), DLCMF_OK);
    const RealizedBrush *rb = Realize(HS_HORIZONTAL);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(int(rb->wMarker), 0);
    ASSERT_GT(Page_Start(pdev), 0);
    EXPECT_EQ(pdev->brushIdCounter, 1u);
    RECTL rcl = {0, 0, 50, 50};
    ASSERT_TRUE(Fill_Rect(pdev, pbo, &rcl, 0x0D0D, 0, 0));
    Sheet s = Finish();
    ASSERT_EQ(s.BrushCount(), 1u);
    EXPECT_EQ(s.All(BANDCMD_COLOR)[0].c.color.dwColor, 0x02000001u);
    EXPECT_EQ(PatternOf(s.Brush(1)), Hatch(HS_HORIZONTAL));
}

TEST_F(BrushTest, RealisationChecksItsDevice)
{
    SURFOBJ other = {};
    SetLastError(0);
    EXPECT_FALSE(DrvRealizeBrush(pbo, &other, nullptr, nullptr, &xlo, HS_CROSS));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DrvRealizeBrush(pbo, nullptr, nullptr, nullptr, &xlo, HS_CROSS));
}

TEST_F(BrushTest, PatternOperations)
{
    BYTE p[128] = {};
    Pattern_SetBit(p, 32, 32, 3, 4, 1);
    EXPECT_EQ(Pattern_GetBit(p, 32, 32, 3, 4), 1);
    EXPECT_EQ(p[4 * 4], 0x10);
    Pattern_SetBit(p, 32, 32, 3, 4, 0);
    EXPECT_EQ(p[4 * 4], 0);
    EXPECT_EQ(Pattern_GetBit(p, 32, 32, 40, 4), 0); // outside: 0, and never written
    EXPECT_EQ(Pattern_SetBit(p, 32, 32, -1, 40, 1), 1);
    for (BYTE b : p)
        ASSERT_EQ(b, 0);
    // An 8 x 8 pattern held at 32 x 32 rows; sizes that do not divide are refused.
    BYTE q[128] = {};
    q[0] = 0x80;
    EXPECT_FALSE(Pattern_Expand(q, 12, 8, 32, 32));
    EXPECT_FALSE(Pattern_Expand(q, 64, 8, 32, 32));
    EXPECT_TRUE(Pattern_Expand(q, 32, 32, 32, 32));
    EXPECT_TRUE(Pattern_Scale(q, 8, 8, 32, 32, 1200));
    EXPECT_EQ(q[0], 0xF0);
    EXPECT_EQ(q[12], 0xF0);
    EXPECT_EQ(q[16], 0);
    // Rotation, a quarter clockwise: (x, y) to (h - 1 - y, x); patterns that
    // are not square stay.
    BYTE r[128] = {};
    Pattern_SetBit(r, 32, 32, 30, 5, 1);
    Pattern_Rotate90(r, 32, 32);
    EXPECT_EQ(Pattern_GetBit(r, 32, 32, 26, 30), 1);
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(r[i], i == 30 * 4 + 3 ? 0x20 : 0) << i;
    BYTE wide[128] = {0xAB};
    Pattern_Rotate90(wide, 64, 16);
    EXPECT_EQ(wide[0], 0xAB);
    Pattern_FlipVertical(r, 32, 32);
    EXPECT_EQ(Pattern_GetBit(r, 32, 32, 26, 1), 1);
    BYTE shifted[128];
    Pattern_Shift(r, 32, 32, shifted, 3, -2);
    EXPECT_EQ(Pattern_GetBit(shifted, 32, 32, 23, 3), 1);
}

} // namespace
