// Engine objects on their own: bitmaps of every format and row order, clip
// enumeration, path records, regions and colour translations.

#include <cstring>

#include <gtest/gtest.h>

#include "engemu.h"
#include "windows.h"
#include "winddi.h"

namespace {

// Every test in this fixture ends in TearDown, which checks three counts: the engine's GDI
// objects, its engine objects and its surfaces must all be back to zero. So each test must delete
// every bitmap, clip, path, region, translation and DC it made. A leak fails the leaking test
// itself rather than one that runs later.
class ObjectsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EngEmuDrawCounts counts = {};
        EngEmu_GetDrawCounts(&counts);
        EXPECT_EQ(counts.cGdiObjects, 0u);
        EXPECT_EQ(counts.cEngineObjects, 0u);
        EngEmuCounts c = {};
        EngEmu_GetCounts(&c);
        EXPECT_EQ(c.cSurfaces, 0u);
    }
};

// Compares all four edges, so one rectangle equals another only when left, top, right and bottom
// all match.
bool SameRect(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- bitmaps -----------------------------------------------------------------------------------

TEST_F(ObjectsTest, BitmapsOfEveryFormatAndRowOrder)
{
    // lStride is the expected row size in bytes, rounded up to a multiple of four. Worked: 1 bpp ×
    // 13 = 13 bits → 2 bytes → 4; 1 bpp × 33 → 5 → 8; 4 bpp × 9 = 36 bits → 5 → 8; 24 bpp × 5 = 15
    // → 16; 24 bpp × 4 = 12 stays 12.
    struct Case {
        ULONG iFormat;
        LONG cx;
        LONG lStride;
    } cases[] = {{BMF_1BPP, 13, 4},  {BMF_1BPP, 33, 8},  {BMF_4BPP, 9, 8},    {BMF_8BPP, 5, 8},
                 {BMF_16BPP, 3, 8},  {BMF_24BPP, 5, 16}, {BMF_24BPP, 4, 12}, {BMF_32BPP, 7, 28}};
    for (const Case &c : cases) {
        for (FLONG fl : {FLONG(0), FLONG(BMF_TOPDOWN)}) {
            SCOPED_TRACE(testing::Message() << "format " << c.iFormat << " cx " << c.cx << " fl " << fl);
            // Each bitmap is six rows high. Width 0 lets the engine choose the stride, and null
            // bits make it allocate the storage itself.
            HBITMAP hbm = EngCreateBitmap(SIZEL{c.cx, 6}, 0, c.iFormat, fl, nullptr);
            ASSERT_NE(hbm, nullptr);
            SURFOBJ *pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
            ASSERT_NE(pso, nullptr);
            EXPECT_EQ(pso->iType, STYPE_BITMAP);
            EXPECT_EQ(pso->iBitmapFormat, c.iFormat);
            // The size is the stride times six rows, e.g. 16 × 6 = 96 bytes for 24 bpp, five
            // pixels wide.
            EXPECT_EQ(pso->cjBits, static_cast<ULONG>(c.lStride * 6));
            const BYTE *pb = static_cast<const BYTE *>(pso->pvBits);
            if (fl & BMF_TOPDOWN) {
                EXPECT_EQ(pso->fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
                EXPECT_EQ(pso->lDelta, c.lStride);
                EXPECT_EQ(pso->pvScan0, pso->pvBits);
            } else {
                EXPECT_EQ(pso->fjBitmap & BMF_TOPDOWN, 0);
                // A bottom-up bitmap has a negative lDelta, and pvScan0 is the last row in memory:
                // row 5 of rows 0..5, at pb + 5 × stride. Adding lDelta then walks up through
                // memory, one row at a time.
                EXPECT_EQ(pso->lDelta, -c.lStride);
                EXPECT_EQ(pso->pvScan0, pb + 5 * c.lStride);
            }
            // Bits the engine allocates must start at zero, in every format and both row orders.
            for (ULONG i = 0; i < pso->cjBits; i++)
                ASSERT_EQ(pb[i], 0) << "not zeroed at " << i;
            EngUnlockSurface(pso);
            EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(hbm)));
        }
    }
    // Refused: no size, an unknown format, rows of the caller shorter than a row.
    EXPECT_EQ(EngCreateBitmap(SIZEL{0, 5}, 0, BMF_8BPP, 0, nullptr), nullptr);
    // BMF_4RLE is a compressed format; no plain bitmap is made for it.
    EXPECT_EQ(EngCreateBitmap(SIZEL{5, 5}, 0, BMF_4RLE, 0, nullptr), nullptr);
    BYTE rows[64];
    // With caller-supplied bits, a stride of 4 is shorter than one 24 bpp row of five pixels (15
    // bytes), so the call is refused. A stride of 32 is accepted: two rows of 32 bytes fill
    // rows[64] exactly.
    EXPECT_EQ(EngCreateBitmap(SIZEL{5, 2}, 4, BMF_24BPP, 0, rows), nullptr);
    HBITMAP hbm = EngCreateBitmap(SIZEL{5, 2}, 32, BMF_24BPP, BMF_TOPDOWN, rows);
    ASSERT_NE(hbm, nullptr);
    SURFOBJ *pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    // The bitmap uses the caller's buffer directly, at the stride the caller gave.
    EXPECT_EQ(pso->pvBits, rows);
    EXPECT_EQ(pso->lDelta, 32);
    EngUnlockSurface(pso);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

// ---- clip enumeration ----------------------------------------------------------------------------

struct Enumerated {
    // Every rectangle in the order it arrived, and the count each call returned.
    std::vector<RECTL> rects;
    std::vector<ULONG> batches;
    // Counts the calls that returned TRUE, so a test can check that only the last batch came with
    // FALSE.
    int cTrue = 0;
};

// Starts an enumeration in the given direction with a limit of 0. It then calls CLIPOBJ_bEnum with
// room for cRoom rectangles until a call returns FALSE. The batch that comes with FALSE is
// recorded too, because it may still hold rectangles. The guard ends the loop after 100000 calls
// if FALSE never comes.
Enumerated Enumerate(CLIPOBJ *pco, ULONG iDirection, ULONG cRoom)
{
    Enumerated e;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, iDirection, 0);
    // The buffer holds a leading count and then four LONGs per RECTL. For cRoom 7 that is 1 + 28 =
    // 29 ULONGs, or 116 bytes.
    std::vector<ULONG> buf(1 + 4 * cRoom);
    for (int guard = 0; guard < 100000; guard++) {
        BOOL fMore = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buf.size() * sizeof(ULONG)), buf.data());
        ULONG c = buf[0];
        e.batches.push_back(c);
        for (ULONG i = 0; i < c; i++) {
            RECTL r;
            // Copies each rectangle out of the ULONG buffer byte for byte, without casting the
            // buffer to RECTL.
            memcpy(&r, &buf[1 + 4 * i], sizeof(r));
            e.rects.push_back(r);
        }
        if (!fMore)
            break;
        e.cTrue++;
    }
    return e;
}

TEST_F(ObjectsTest, ClipEnumerationGivesTheLastBatchWithFalse)
{
    // One rectangle: one call, which returns it together with FALSE.
    RECTL one = {10, 20, 30, 40};
    // No bounds are passed here, yet the clip's rclBounds must come out equal to its single
    // rectangle.
    CLIPOBJ *pco = EngEmu_CreateClipObj(DC_COMPLEX, nullptr, &one, 1);
    Enumerated e = Enumerate(pco, CD_ANY, 1);
    EXPECT_EQ(e.batches, (std::vector<ULONG>{1}));
    ASSERT_EQ(e.rects.size(), 1u);
    EXPECT_TRUE(SameRect(e.rects[0], one));
    EXPECT_TRUE(SameRect(pco->rclBounds, one));
    EngDeleteClip(pco);

    // No rectangle: a batch of none, FALSE at once.
    pco = EngEmu_CreateClipObj(DC_COMPLEX, nullptr, nullptr, 0);
    e = Enumerate(pco, CD_RIGHTDOWN, 1);
    EXPECT_EQ(e.batches, (std::vector<ULONG>{0}));
    EngDeleteClip(pco);

    // A trivial clip enumerates its bounds.
    RECTL bounds = {0, 0, 100, 50};
    // A trivial clip has no rectangle list; its bounds are enumerated as one rectangle.
    pco = EngEmu_CreateClipObj(DC_TRIVIAL, &bounds, nullptr, 0);
    e = Enumerate(pco, CD_ANY, 4);
    ASSERT_EQ(e.rects.size(), 1u);
    EXPECT_TRUE(SameRect(e.rects[0], bounds));
    EngDeleteClip(pco);
}

TEST_F(ObjectsTest, ThousandsOfRectanglesInEveryOrder)
{
    // A checkerboard of 60 x 60 one-pixel squares: 1800 rectangles.
    std::vector<RECTL> squares;
    // Row y starts at column y & 1 and steps by 2, giving 30 squares per row; 60 rows make 1800.
    // Each x is then doubled, so squares sit at columns 0, 4, 8… on even rows and 2, 6, 10… on odd
    // rows, with gaps between them.
    for (LONG y = 0; y < 60; y++)
        for (LONG x = (y & 1); x < 60; x += 2)
            squares.push_back(RECTL{x * 2, y, x * 2 + 1, y + 1});
    CLIPOBJ *pco = EngEmu_CreateClipObj(DC_COMPLEX, nullptr, squares.data(), static_cast<ULONG>(squares.size()));
    EXPECT_EQ(pco->iFComplexity, FC_COMPLEX);
    // When the limit (5000) is at least the count, the start returns 1800. When the limit (100) is
    // below the count, it returns 0xFFFFFFFF.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 5000), 1800u);
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 100), 0xFFFFFFFFu);

    struct Dir {
        ULONG iDirection;
        bool fUp, fLeft;
    } dirs[] = {{CD_RIGHTDOWN, false, false}, {CD_LEFTDOWN, false, true}, {CD_RIGHTUP, true, false},
                {CD_LEFTUP, true, true},      {CD_ANY, false, false}};
    // Each direction must return all 1800 rectangles in batches of 7: 257 full batches come with
    // TRUE, and the last batch of 1800 % 7 = 1 comes with FALSE. Inside a row, left must strictly
    // rise, or fall for the leftward directions. Between rows, top must rise, or fall for the
    // upward directions. CD_ANY is checked as right-down.
    for (const Dir &d : dirs) {
        SCOPED_TRACE(d.iDirection);
        Enumerated e = Enumerate(pco, d.iDirection, 7);
        ASSERT_EQ(e.rects.size(), 1800u);
        EXPECT_EQ(e.cTrue, static_cast<int>(e.batches.size()) - 1);
        EXPECT_EQ(e.batches.back(), 1800u % 7);
        for (size_t i = 1; i < e.rects.size(); i++) {
            const RECTL &a = e.rects[i - 1], &b = e.rects[i];
            if (a.top == b.top)
                EXPECT_TRUE(d.fLeft ? a.left > b.left : a.left < b.left);
            else
                EXPECT_TRUE(d.fUp ? a.top > b.top : a.top < b.top);
        }
    }
    EngDeleteClip(pco);
}

// ---- paths -------------------------------------------------------------------------------------

std::vector<PATHDATA> Records(PATHOBJ *ppo)
{
    std::vector<PATHDATA> v;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    for (int guard = 0; guard < 100000; guard++) {
        BOOL fMore = PATHOBJ_bEnum(ppo, &pd);
        v.push_back(pd);
        if (!fMore)
            break;
    }
    return v;
}

TEST_F(ObjectsTest, PathRecordsAndTheirFlags)
{
    // No point: one empty record with FALSE.
    PATHOBJ *ppo = EngCreatePath();
    auto recs = Records(ppo);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].count, 0u);
    EngDeletePath(ppo);

    // One point.
    ppo = EngCreatePath();
    // A lone MoveTo is a figure of one point, so its one record both begins and ends the subpath.
    PATHOBJ_bMoveTo(ppo, POINTFIX{16, 32});
    recs = Records(ppo);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].count, 1u);
    EXPECT_EQ(recs[0].flags & (PD_BEGINSUBPATH | PD_ENDSUBPATH), PD_BEGINSUBPATH | PD_ENDSUBPATH);
    EngDeletePath(ppo);

    // A closed square, then an open figure that starts with a curve and goes on with lines.
    ppo = EngCreatePath();
    // The first figure is the square (0,0)-(160,160): a MoveTo and three line points, closed. The
    // test counts four sides, one Bézier and two lines, for 7 curves in all.
    POINTFIX sq[3] = {{160, 0}, {160, 160}, {0, 160}};
    PATHOBJ_bMoveTo(ppo, POINTFIX{0, 0});
    PATHOBJ_bPolyLineTo(ppo, sq, 3);
    PATHOBJ_bCloseFigure(ppo);
    POINTFIX bez[3] = {{320, 0}, {480, 0}, {480, 160}};
    POINTFIX line[2] = {{480, 320}, {320, 320}};
    PATHOBJ_bMoveTo(ppo, POINTFIX{320, 160});
    PATHOBJ_bPolyBezierTo(ppo, bez, 3);
    PATHOBJ_bPolyLineTo(ppo, line, 2);
    EXPECT_EQ(ppo->fl & PO_BEZIERS, PO_BEZIERS);
    EXPECT_EQ(ppo->cCurves, 4u + 1u + 2u);
    recs = Records(ppo);
    // The closed square comes back whole in one record. The second figure splits where the Bézier
    // gives way to lines: first its start point and three Bézier points, then the two line points.
    // PD_RESETSTYLE is masked only on the first records of each figure; the continuation record
    // must carry exactly PD_ENDSUBPATH.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].flags & ~PD_RESETSTYLE, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    EXPECT_EQ(recs[0].count, 4u);
    EXPECT_EQ(recs[1].flags & ~PD_RESETSTYLE, PD_BEGINSUBPATH | PD_BEZIERS);
    EXPECT_EQ(recs[1].count, 4u);
    EXPECT_EQ(recs[2].flags, PD_ENDSUBPATH);
    EXPECT_EQ(recs[2].count, 2u);
    // The last line point, (320, 320).
    EXPECT_EQ(recs[2].pptfx[1].x, 320);
    // The enumeration can be repeated.
    auto again = Records(ppo);
    ASSERT_EQ(again.size(), recs.size());
    // Repeating the enumeration gives the same record pointers, not fresh copies.
    EXPECT_EQ(again[2].pptfx, recs[2].pptfx);
    RECTFX rcfx;
    // The bounds are the extremes of all points added: x up to 480, y up to 320.
    PATHOBJ_vGetBounds(ppo, &rcfx);
    EXPECT_EQ(rcfx.xRight, 480);
    EXPECT_EQ(rcfx.yBottom, 320);
    EngDeletePath(ppo);
}

TEST_F(ObjectsTest, LongPathsAndCoordinatesAtTheSixteenBitLimits)
{
    PATHOBJ *ppo = EngCreatePath();
    // FIX is 28.4 fixed point, so × 16 gives whole pixels. x alternates between −32768 and 32767
    // pixels, and y walks from −32768 upward, wrapping every 65536 points. 100000 points with at
    // most 8190 per record need at least 13 records. Only the first may begin the subpath, and
    // only the last may end and close it. The points must come back unchanged and in order.
    std::vector<POINTFIX> pts(100000);
    for (size_t i = 0; i < pts.size(); i++)
        pts[i] = POINTFIX{(i & 1) ? 32767 * 16 : -32768 * 16, static_cast<FIX>((i % 65536) * 16 - 32768 * 16)};
    PATHOBJ_bMoveTo(ppo, pts[0]);
    PATHOBJ_bPolyLineTo(ppo, pts.data() + 1, static_cast<ULONG>(pts.size() - 1));
    PATHOBJ_bCloseFigure(ppo);
    auto recs = Records(ppo);
    size_t cTotal = 0;
    for (size_t i = 0; i < recs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_LE(recs[i].count, 8190u);
        EXPECT_EQ((recs[i].flags & PD_BEGINSUBPATH) != 0, i == 0);
        EXPECT_EQ((recs[i].flags & PD_ENDSUBPATH) != 0, i + 1 == recs.size());
        for (ULONG k = 0; k < recs[i].count; k++)
            ASSERT_TRUE(recs[i].pptfx[k].x == pts[cTotal + k].x && recs[i].pptfx[k].y == pts[cTotal + k].y);
        cTotal += recs[i].count;
    }
    EXPECT_GT(recs.size(), 1u);
    EXPECT_EQ(cTotal, pts.size());
    EXPECT_EQ(recs.back().flags & PD_CLOSEFIGURE, PD_CLOSEFIGURE);
    EngDeletePath(ppo);
}

// ---- regions and translations ----------------------------------------------------------------------

TEST_F(ObjectsTest, PolygonRegionsFollowTheFillRule)
{
    // A pentagram: its centre is inside under WINDING only.
    POINT star[5] = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
    // The star's centre pentagon is crossed by two edges on each side. So ALTERNATE leaves it out,
    // while WINDING counts it twice and fills it. The 2 × 2 square around (50, 50) shows which.
    HRGN hAlt = CreatePolygonRgn(star, 5, ALTERNATE), hWind = CreatePolygonRgn(star, 5, WINDING);
    HRGN hCentre = CreateRectRgn(49, 49, 51, 51), hOut = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(hOut, hCentre, hAlt, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(hOut, hCentre, hWind, RGN_AND), SIMPLEREGION);
    RECT rc;
    // Bounds come from the points: x from 2, right edge at most 98 (the rightmost point is 97),
    // bottom 90, top 1.
    EXPECT_EQ(GetRgnBox(hWind, &rc), COMPLEXREGION);
    EXPECT_EQ(rc.left, 2);
    EXPECT_EQ(rc.top, 1); // the tip at row 0 covers no pixel centre
    EXPECT_LE(rc.right, 98);
    EXPECT_EQ(rc.bottom, 90);
    // A rectangle as a polygon is the rectangle: pixels left..right-1, top..bottom-1.
    POINT box[4] = {{10, 10}, {20, 10}, {20, 30}, {10, 30}};
    // XOR of the polygon region and CreateRectRgn(10, 10, 20, 30) being empty shows the two cover
    // the same pixels.
    HRGN hBox = CreatePolygonRgn(box, 4, ALTERNATE), hRect = CreateRectRgn(10, 10, 20, 30);
    EXPECT_EQ(CombineRgn(hOut, hBox, hRect, RGN_XOR), NULLREGION);
    for (HRGN h : {hAlt, hWind, hCentre, hOut, hBox, hRect})
        EXPECT_TRUE(DeleteObject(h));
}

TEST_F(ObjectsTest, ColourTranslations)
{
    // The swap exchanges the low and high bytes of the low 24 bits and drops the top byte. So
    // 0x0000FF becomes 0xFF0000, and 0xFF000000 becomes 0.
    const ULONG probe[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000};
    XLATEOBJ *pId = EngEmu_CreateXlateObj(ENGEMU_XLATE_IDENTITY, nullptr, 0);
    XLATEOBJ *pSwap = EngEmu_CreateXlateObj(ENGEMU_XLATE_SWAPRB, nullptr, 0);
    ULONG table[2] = {0x112233, 0x445566};
    XLATEOBJ *pTab = EngEmu_CreateXlateObj(ENGEMU_XLATE_TABLE, table, 2);
    EXPECT_EQ(pId->flXlate & XO_TRIVIAL, XO_TRIVIAL);
    EXPECT_EQ(pTab->flXlate & XO_TABLE, XO_TABLE);
    EXPECT_EQ(pTab->cEntries, 2u);
    const ULONG swapped[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(XLATEOBJ_iXlate(pId, probe[i]), probe[i]);
        EXPECT_EQ(XLATEOBJ_iXlate(pSwap, probe[i]), swapped[i]);
    }
    EXPECT_EQ(XLATEOBJ_iXlate(pTab, 1), 0x445566u);
    // Index 2 lies past the two-entry table and translates to 0xFFFFFFFF.
    EXPECT_EQ(XLATEOBJ_iXlate(pTab, 2), 0xFFFFFFFFu); // beyond the table
    EngEmu_DeleteXlateObj(pId);
    EngEmu_DeleteXlateObj(pSwap);
    EngEmu_DeleteXlateObj(pTab);
}

// ---- the engine's own drawing ------------------------------------------------------------------

TEST_F(ObjectsTest, MemoryDcDrawsIntoItsBitmap)
{
    HDC hmem = CreateCompatibleDC(nullptr);
    ASSERT_NE(hmem, nullptr);
    BITMAPINFO bmi = {};
    // The bitmap is 40 × 30, top-down, 24 bpp. A row is 40 × 3 = 120 bytes, already a multiple of
    // four, so px finds pixel (x, y) at 120·y + 3·x.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -30, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *pv = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    ASSERT_NE(hbm, nullptr);
    SelectObject(hmem, hbm);
    HBRUSH hbr = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    SelectObject(hmem, hbr);
    const BYTE *pb = static_cast<const BYTE *>(pv);
    auto px = [pb](int x, int y) { return pb + 120 * y + 3 * x; };
    // Width 2 from x = 1 fills pixels 1 and 2 of row 0 only. Pixels 0 and 3 stay black.
    ASSERT_TRUE(PatBlt(hmem, 1, 0, 2, 1, PATCOPY));
    EXPECT_EQ(px(1, 0)[0], 0x30); // blue, green, red
    EXPECT_EQ(px(1, 0)[1], 0x20);
    EXPECT_EQ(px(2, 0)[2], 0x10);
    EXPECT_EQ(px(0, 0)[0], 0);
    EXPECT_EQ(px(3, 0)[0], 0);
    // A filled ellipse: the engine fills the flattened curve itself.
    SelectObject(hmem, GetStockObject(NULL_PEN));
    // With NULL_PEN only the brush fill is drawn. The centre (20, 17) is filled. Points (1, 6) and
    // (38, 28), near the corners of the box (0,5)-(40,30), lie outside the ellipse and stay black.
    ASSERT_TRUE(Ellipse(hmem, 0, 5, 40, 30));
    EXPECT_EQ(px(20, 17)[0], 0x30);
    EXPECT_EQ(px(1, 6)[0], 0);
    EXPECT_EQ(px(38, 28)[0], 0);
    // The white stock brush replaces hbr first, so hbr is no longer selected when it is deleted.
    // The bitmap, by contrast, is deleted while still selected.
    SelectObject(hmem, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(hbr));
    EXPECT_TRUE(DeleteObject(hbm)); // still selected: goes with the DC
    EXPECT_TRUE(DeleteDC(hmem));
}

} // namespace
