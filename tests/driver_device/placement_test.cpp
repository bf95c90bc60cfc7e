// Where each logical page lies on its sheet and how its coordinates map.
#include <vector>

#include "device_fixture.h"

namespace {

class PlacementTest : public DeviceTest {};

// Stores the page number in logicalPageCount before calling AdjPageOrigin, because the origin is
// worked out from that count. The count stays set afterwards, so later Page_MapPoint and
// Page_MapRect calls on the same device use this page's placement.
POINTL OriginOfPage(PDEV *pdev, int page)
{
    pdev->logicalPageCount = page;
    AdjPageOrigin(pdev);
    return {pdev->pageOriginX, pdev->pageOriginY};
}

// Places the page as OriginOfPage does, then passes the rectangle from Page_GetCellRect through
// Page_MapRect, so the result is in the same sheet coordinates as the origins. Right and bottom
// are exclusive, as the full-sheet result 0..4928 by 0..6330 shows.
RECTL MappedCell(PDEV *pdev, int page)
{
    pdev->logicalPageCount = page;
    AdjPageOrigin(pdev);
    RECTL rc;
    Page_GetCellRect(pdev, &rc);
    Page_MapRect(pdev, &rc);
    return rc;
}

TEST_F(PlacementTest, FourUpOrigins)
{
    DeviceSettings s;
    s.nup = 4;
    TestPdev pdev(s);
    // Order 0 splits the 4928 by 6330 sheet in halves, 2464 across and 3165 down. Pages 5 to 8
    // reuse the same four places through (page - 1) % 4, so page 6 gets index 1 and origin (2464,
    // 0).
    const POINTL kOrder0[] = {{0, 0}, {2464, 0}, {0, 3165}, {2464, 3165}};
    for (int page = 1; page <= 8; page++) {
        POINTL pt = OriginOfPage(pdev.get(), page);
        EXPECT_EQ(pt.x, kOrder0[(page - 1) % 4].x) << page;
        EXPECT_EQ(pt.y, kOrder0[(page - 1) % 4].y) << page;
    }
    // The order is changed on the live devmode without rebuilding the device. Under order 1, page
    // 2 moves to the lower left cell, and a four-page sheet stays unrotated.
    pdev->devmode.dmPrivate.nupOrder = 1;
    POINTL pt = OriginOfPage(pdev.get(), 2);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 3165);
    EXPECT_EQ(pdev->rotateFlag, 0);
}

TEST_F(PlacementTest, TwoUpPortrait)
{
    DeviceSettings s;
    s.nup = 2;
    TestPdev pdev(s);
    // With two pages the cell is 3165 wide, half the sheet height, and rotateFlag is set. The two
    // logical pages therefore share one x and are stacked 3165 rows apart.
    EXPECT_EQ(pdev->cellPaper.cxPrintable, 3165);
    EXPECT_EQ(pdev->cellPaper.cyPrintable, 4065);
    EXPECT_EQ(pdev->rotateFlag, 1);
    POINTL p1 = OriginOfPage(pdev.get(), 1);
    POINTL p2 = OriginOfPage(pdev.get(), 2);
    EXPECT_EQ(p1.x, 4496);
    EXPECT_EQ(p1.y, 0);
    EXPECT_EQ(p2.x, 4496);
    EXPECT_EQ(p2.y, 3165);
    // Order 1 swaps them; orders 2 and 3 place the pages as order 0 does.
    const POINTL kExpected[4][2] = {{{4496, 0}, {4496, 3165}},
                                    {{4496, 3165}, {4496, 0}},
                                    {{4496, 0}, {4496, 3165}},
                                    {{4496, 0}, {4496, 3165}}};
    // Orders 4 to 7 are checked against the rows for 0 to 3 through order & 3, so only the low two
    // bits of nupOrder change this placement.
    for (int order = 0; order < 8; order++) {
        pdev->devmode.dmPrivate.nupOrder = (WORD)order;
        for (int page = 1; page <= 2; page++) {
            POINTL pt = OriginOfPage(pdev.get(), page);
            EXPECT_EQ(pt.x, kExpected[order & 3][page - 1].x) << order << "/" << page;
            EXPECT_EQ(pt.y, kExpected[order & 3][page - 1].y) << order << "/" << page;
        }
    }
}

TEST_F(PlacementTest, OneUpLandscape)
{
    DeviceSettings s;
    s.orientation = 2;
    TestPdev pdev(s);
    // In landscape the origin sits on the last column, 4927 of a 4928-wide sheet. The point (10,
    // 20) maps to x = 4927 - 20 = 4907 and y = 0 + 10 = 10, so logical y runs leftward from that
    // column and logical x runs down the sheet.
    POINTL origin = OriginOfPage(pdev.get(), 1);
    EXPECT_EQ(origin.x, 4927);
    EXPECT_EQ(origin.y, 0);
    POINTS pt = {10, 20};
    Page_MapPoint(pdev.get(), &pt);
    EXPECT_EQ(pt.x, 4907);
    EXPECT_EQ(pt.y, 10);
    // The whole logical page covers the sheet exactly.
    RECTL rc = MappedCell(pdev.get(), 1);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 4928);
    EXPECT_EQ(rc.bottom, 6330);
}

TEST_F(PlacementTest, UnsupportedPagesPerSheetIsOneUp)
{
    DeviceSettings s;
    // Three pages per sheet is not one of the handled layouts. Every page gets origin (0, 0) with
    // no rotation, and points map to themselves.
    s.nup = 3;
    TestPdev pdev(s);
    EXPECT_EQ(pdev->rotateFlag, 0);
    for (int page = 1; page <= 4; page++) {
        POINTL pt = OriginOfPage(pdev.get(), page);
        EXPECT_EQ(pt.x, 0);
        EXPECT_EQ(pt.y, 0);
    }
    POINTS p = {10, 20};
    Page_MapPoint(pdev.get(), &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
}

TEST_F(PlacementTest, MapRectUnrotatedAndNone)
{
    DeviceSettings s;
    s.nup = 4;
    TestPdev pdev(s);
    // Called only for its side effect of placing page 4 at (2464, 3165). The rectangle is then
    // only shifted: left 1 + 2464 = 2465, top 2 + 3165 = 3167, right 30 + 2464 = 2494, bottom 40 +
    // 3165 = 3205.
    OriginOfPage(pdev.get(), 4);
    RECTL rc = {1, 2, 30, 40};
    Page_MapRect(pdev.get(), &rc);
    EXPECT_EQ(rc.left, 2465);
    EXPECT_EQ(rc.top, 3167);
    EXPECT_EQ(rc.right, 2494);
    EXPECT_EQ(rc.bottom, 3205);
    // A null rectangle must be accepted; the test passes as long as the call returns.
    Page_MapRect(pdev.get(), nullptr);
}

// Every cell of every layout: inside the sheet, disjoint from the others,
// each logical page in its own cell, and points mapped as rectangles are.
TEST_F(PlacementTest, EveryCellOfEveryLayout)
{
    // Four papers, two resolutions, five layouts, two orientations, four orders and two document
    // orientations make 640 devices, each checked page by page.
    for (int paper : {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_LEGAL, DMPAPER_ENV_10})
        for (int dpi : {600, 1200})
            for (int nup : {1, 2, 4, 9, 16})
                for (int orientation : {1, 2})
                    for (int order = 0; order < 4; order++)
                        for (bool landscapeDoc : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << "paper " << paper << " dpi " << dpi << " nup " << nup << " orientation "
                                         << orientation << " order " << order << " landscape doc " << landscapeDoc);
                            DeviceSettings s;
                            s.paper = paper;
                            s.dpi = dpi;
                            s.nup = nup;
                            s.orientation = orientation;
                            s.nupOrder = order;
                            TestPdev pdev(s);
                            // The landscape job flag is set after the device is built, so only the
                            // placement and mapping calls made from here on can see it.
                            if (landscapeDoc)
                                pdev->jobFlags |= JOBFLAG_LANDSCAPE;
                            LONG W = pdev->sheetPaper.cxPrintable;
                            LONG H = pdev->sheetPaper.cyPrintable;
                            LONG cw = pdev->cellPaper.cxPrintable;
                            LONG ch = pdev->cellPaper.cyPrintable;

                            std::vector<RECTL> cells;
                            for (int page = 1; page <= nup; page++) {
                                RECTL rc = MappedCell(pdev.get(), page);
                                EXPECT_GE(rc.left, 0) << page;
                                EXPECT_GE(rc.top, 0) << page;
                                EXPECT_LE(rc.right, W) << page;
                                EXPECT_LE(rc.bottom, H) << page;
                                // Comparing areas instead of width and height lets a rotated cell,
                                // with its sides swapped, pass while still requiring the cell size
                                // to be unchanged.
                                EXPECT_EQ((int64_t)(rc.right - rc.left) * (rc.bottom - rc.top), (int64_t)cw * ch)
                                    << page;
                                for (const RECTL &other : cells) {
                                    // Right and bottom are exclusive, so cells that only share an
                                    // edge count as apart. Only an overlap on both axes fails.
                                    bool apart = rc.right <= other.left || other.right <= rc.left ||
                                                 rc.bottom <= other.top || other.bottom <= rc.top;
                                    EXPECT_TRUE(apart) << page;
                                }
                                cells.push_back(rc);

                                // The logical page's corner pixels land inside its mapped cell.
                                const POINTS corners[] = {{0, 0},
                                                          {(SHORT)(cw - 1), 0},
                                                          {0, (SHORT)(ch - 1)},
                                                          {(SHORT)(cw - 1), (SHORT)(ch - 1)}};
                                // Each corner is mapped on a copy. cw - 1 and ch - 1 are the last
                                // pixel of the logical page, and the SHORT casts hold because the
                                // largest printable size in the paper table, 16252, is below
                                // 32767.
                                for (POINTS pt : corners) {
                                    Page_MapPoint(pdev.get(), &pt);
                                    EXPECT_TRUE(pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top &&
                                                pt.y < rc.bottom)
                                        << page << ": " << pt.x << "," << pt.y;
                                }
                                // The next sheet repeats the places.
                                RECTL again = MappedCell(pdev.get(), page + nup);
                                // Page page + nup takes the same cell on the next sheet, so its
                                // top left corner must match; only that corner is compared.
                                EXPECT_EQ(again.left, rc.left);
                                EXPECT_EQ(again.top, rc.top);
                            }
                            // Stops after the first combination that fails, so one bad layout
                            // reports its own messages without hundreds of later ones.
                            if (HasFailure())
                                return;
                        }
}

// Reading order of upright portrait sheets: left to right, top to bottom.
TEST_F(PlacementTest, PortraitReadingOrder)
{
    for (int nup : {4, 9, 16}) {
        SCOPED_TRACE(nup);
        DeviceSettings s;
        s.nup = nup;
        TestPdev pdev(s);
        // side is the square root of the page count: 2, 3 or 4.
        int side = nup == 4 ? 2 : nup == 9 ? 3 : 4;
        for (int page = 1; page <= nup; page++) {
            POINTL pt = OriginOfPage(pdev.get(), page);
            int col = (page - 1) % side;
            int row = (page - 1) / side;
            // Integer division floors each offset. With nine pages, column 2 starts at 2 * 4928 /
            // 3 = 3285 and row 2 at 2 * 6330 / 3 = 4220.
            EXPECT_EQ(pt.x, (LONG)(col * 4928 / side)) << page;
            EXPECT_EQ(pt.y, (LONG)(row * 6330 / side)) << page;
        }
    }
}

TEST_F(PlacementTest, FourUpOrdersPlaceEachPageOnce)
{
    // Cells 0..3 read left to right, top to bottom; each row lists the page in each cell.
    const int kPageInCell[4][4] = {{1, 2, 3, 4}, {1, 3, 2, 4}, {2, 1, 4, 3}, {3, 1, 4, 2}};
    const POINTL kCell[4] = {{0, 0}, {2464, 0}, {0, 3165}, {2464, 3165}};
    for (int order = 0; order < 4; order++) {
        DeviceSettings s;
        s.nup = 4;
        s.nupOrder = order;
        TestPdev pdev(s);
        for (int cell = 0; cell < 4; cell++) {
            // Each order row is a permutation of pages 1 to 4, so every cell is reached once. For
            // order 3, cell 0 holds page 3, so page 3 must have origin (0, 0).
            POINTL pt = OriginOfPage(pdev.get(), kPageInCell[order][cell]);
            EXPECT_EQ(pt.x, kCell[cell].x) << order << "/" << cell;
            EXPECT_EQ(pt.y, kCell[cell].y) << order << "/" << cell;
        }
    }
}

TEST_F(PlacementTest, BeforeTheFirstPage)
{
    DeviceSettings s;
    s.nup = 4;
    TestPdev pdev(s);
    // Page 0 comes before any real page. Only a place somewhere on the 4928 by 6330 sheet is
    // required, not a particular cell.
    POINTL pt = OriginOfPage(pdev.get(), 0);
    EXPECT_GE(pt.x, 0);
    EXPECT_LT(pt.x, 4928);
    EXPECT_GE(pt.y, 0);
    EXPECT_LT(pt.y, 6330);
}

TEST(PaperTable, Lookup)
{
    struct {
        int code, dpi;
        SHORT w, h;
    } const cases[] = {
        {1, 600, 4928, 6330},   {9, 600, 4736, 6780},    {5, 600, 4928, 8126},     {20, 600, 2304, 5502},
        {1, 1200, 9856, 12660}, {9, 1200, 9472, 13560},  {5, 1200, 9856, 16252},   {20, 1200, 4608, 11004},
        {7, 600, 4928, 6330},   {256, 1200, 9856, 12660}, {9, 300, 4736, 6780},
    };
    // Codes 1, 9, 5 and 20 are the DMPAPER values the layout test uses, and the 1200 dpi sizes are
    // exactly twice the 600 dpi ones, for example 4928 and 9856. Code 7 at 600, code 256 at 1200
    // and 300 dpi all still find a row: the first two get the code 1 sizes and the last gets the
    // 600 dpi row.
    for (const auto &c : cases) {
        const PaperRow *row = Page_FindPaper(c.code, c.dpi);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cxPrintable, c.w) << c.code << "@" << c.dpi;
        EXPECT_EQ(row->cyPrintable, c.h) << c.code << "@" << c.dpi;
    }
}

} // namespace
