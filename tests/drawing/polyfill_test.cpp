// The polygon filler: rows and spans for both fill rules, with and without
// centre sampling, the growth of its edge store, and its numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "pdev.h"
#include "winemu.h"

namespace {

// Rows the filler hands to its span callback.
struct Rows {
    std::map<int, std::vector<std::pair<int, int>>> rows;
    int calls = 0;
};
Rows *g_rows = nullptr;

LONG Record(ScanlineArgs *a)
{
    g_rows->calls++;
    auto &row = g_rows->rows[a->lpEntries[0].x2];
    for (WORD i = 1; i < a->wCount; i++)
        row.push_back({a->lpEntries[i].x1, a->lpEntries[i].x2});
    return 1;
}

class PolyFillTest : public ::testing::Test {
protected:
    PDEV *pdev = nullptr;
    Rows rows;
    void SetUp() override
    {
        pdev = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
        g_rows = &rows;
    }
    void TearDown() override
    {
        EmuClearFaults();
        LocalFree(pdev);
        g_rows = nullptr;
    }
    LONG Fill(const std::vector<POINTS> &pts, DWORD options)
    {
        rows = Rows();
        PolygonFillArgs a = {pdev, (WORD)pts.size(), pts.data(), nullptr, options, Record};
        return GX_PolygonFill(&a);
    }
    // Whether pixel (x, y) is covered by the recorded spans.
    bool Covered(int x, int y) const
    {
        auto it = rows.rows.find(y);
        if (it == rows.rows.end())
            return false;
        for (auto &s : it->second)
            if (s.first <= x && x < s.second)
                return true;
        return false;
    }
};

typedef std::vector<std::pair<int, int>> Spans;

TEST_F(PolyFillTest, FewerThanThreeVerticesFillNothing)
{
    EXPECT_EQ(Fill({}, 2), 1);
    EXPECT_EQ(Fill({{5, 5}}, 2), 1);
    EXPECT_EQ(Fill({{0, 0}, {10, 10}}, 1), 1);
    EXPECT_EQ(rows.calls, 0);
}

TEST_F(PolyFillTest, SquareRowsByRuleAndSampling)
{
    const std::vector<POINTS> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        DWORD options;
        int x1, x2;
    } cases[] = {{2, 0, 10}, {0, 0, 10}, {1, 1, 11}, {3, 1, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Fill(square, c.options), 1);
        ASSERT_EQ(rows.rows.size(), 10u);
        for (int y = 0; y < 10; y++)
            EXPECT_EQ(rows.rows[y], Spans({{c.x1, c.x2}})) << "row " << y;
        EXPECT_EQ(rows.rows.count(10), 0u);
    }
}

TEST_F(PolyFillTest, TriangleRowsByRuleAndSampling)
{
    // Right edge x = y, left edge x = 0.
    const std::vector<POINTS> tri = {{0, 0}, {8, 8}, {0, 8}};
    EXPECT_EQ(Fill(tri, 2), 1);
    ASSERT_EQ(rows.rows.size(), 8u);
    for (int y = 0; y < 8; y++)
        EXPECT_EQ(rows.rows[y], Spans({{0, y}})) << "row " << y;
    // Centre sampling: the edges are taken half a row down, the left one a pixel to the right.
    EXPECT_EQ(Fill(tri, 1), 1);
    ASSERT_EQ(rows.rows.size(), 8u);
    for (int y = 0; y < 8; y++)
        EXPECT_EQ(rows.rows[y], Spans({{1, y + 1}})) << "row " << y;
}

TEST_F(PolyFillTest, LongEdgesStayOnTheirLines)
{
    // Edges 28000 rows long: on every row a span starts at the first pixel
    // whose point lies on or right of the left edge (upright pages), or
    // right of it where the edge leans right going down (turned pages), and
    // ends likewise at the right edge: exactly, however far the edge runs.
    const std::vector<POINTS> wedge = {{100, -20000}, {30000, 8000}, {-2000, 7000}};
    auto floorDiv = [](long long n, long long d) { return n / d - (n % d != 0 && n < 0); }; // d > 0
    auto ceilDiv = [&](long long n, long long d) { return -floorDiv(-n, d); };
    for (DWORD options : {0u, 1u}) {
        SCOPED_TRACE(options);
        Fill(wedge, options);
        size_t wrong = 0;
        for (int y = -20000; y < 7000; y++) {
            // Left edge (100, -20000) to (-2000, 7000), right edge to (30000, 8000).
            long long nl = (long long)(y + 20000) * -2100, nr = (long long)(y + 20000) * 29900;
            long long left = 100 + ceilDiv(nl, 27000);
            long long right = 100 + (options ? floorDiv(nr, 28000) + 1 : ceilDiv(nr, 28000));
            if (rows.rows[y] != Spans({{(int)left, (int)right}}) && wrong++ < 3)
                ADD_FAILURE() << "row " << y << ": " << rows.rows[y][0].first << "," << rows.rows[y][0].second
                              << " for " << left << "," << right;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(PolyFillTest, StarByRule)
{
    // A pentagram drawn as one self-crossing figure.
    std::vector<POINTS> star;
    for (int k = 0; k < 5; k++) {
        double a = -M_PI / 2 + (2 * k % 5) * 2 * M_PI / 5;
        star.push_back({(SHORT)lround(200 + 100 * cos(a)), (SHORT)lround(200 + 100 * sin(a))});
    }
    for (DWORD options : {1u, 0u}) {
        Fill(star, options);
        EXPECT_FALSE(Covered(200, 200)) << "alternate: the inner pentagon stays empty";
        EXPECT_TRUE(Covered(200, 130)) << "a point of the star";
        // The middle row crosses the star's arms: two spans with the hole between.
        EXPECT_EQ(rows.rows[200].size(), 2u);
    }
    for (DWORD options : {2u, 3u}) {
        Fill(star, options);
        EXPECT_TRUE(Covered(200, 200)) << "winding: the inner pentagon is filled";
        EXPECT_TRUE(Covered(200, 130));
        EXPECT_EQ(rows.rows[200].size(), 1u);
    }
}

TEST_F(PolyFillTest, ManyActiveEdgesGrowTheStore)
{
    // A comb of 20 teeth: 40 edges active on the rows 0..99.
    std::vector<POINTS> comb;
    for (int i = 0; i < 20; i++) {
        comb.push_back({(SHORT)(10 * i), 100});
        comb.push_back({(SHORT)(10 * i), 0});
        comb.push_back({(SHORT)(10 * i + 5), 0});
        comb.push_back({(SHORT)(10 * i + 5), 100});
    }
    comb.push_back({195, 110});
    comb.push_back({0, 110});
    for (DWORD options : {1u, 2u}) {
        SCOPED_TRACE(options);
        int d = options & 1;
        EXPECT_EQ(Fill(comb, options), 1);
        ASSERT_EQ(rows.rows.size(), 110u);
        Spans teeth;
        for (int i = 0; i < 20; i++)
            teeth.push_back({10 * i + d, 10 * i + 5 + d});
        for (int y = 0; y < 100; y++)
            ASSERT_EQ(rows.rows[y], teeth) << "row " << y;
        for (int y = 100; y < 110; y++)
            ASSERT_EQ(rows.rows[y], Spans({{d, 195 + d}})) << "row " << y;
    }
}

TEST_F(PolyFillTest, HundredsOfCrossingEdges)
{
    // A zig-zag star of 300 spikes around a centre: hundreds of active edges
    // that cross and swap; every row's spans stay ordered.
    std::vector<POINTS> spikes;
    for (int k = 0; k < 600; k++) {
        double a = k * M_PI / 300 * 149;
        double r = (k % 2) ? 300 : 20;
        spikes.push_back({(SHORT)lround(1000 + r * cos(a)), (SHORT)lround(1000 + r * sin(a))});
    }
    for (DWORD options : {1u, 2u}) {
        EXPECT_EQ(Fill(spikes, options), 1);
        EXPECT_GT(rows.rows.size(), 500u);
        for (auto &r : rows.rows) {
            int last = -32768;
            for (auto &s : r.second) {
                ASSERT_LE(s.first, s.second) << "row " << r.first;
                ASSERT_GE(s.first, last) << "row " << r.first;
                last = s.second;
            }
        }
    }
}

TEST_F(PolyFillTest, CrossingEdgesSwapPlaces)
{
    // A bow tie: the two slanted edges cross at row 50.
    EXPECT_EQ(Fill({{0, 0}, {100, 100}, {0, 100}, {100, 0}}, 2), 1);
    ASSERT_EQ(rows.rows.size(), 100u);
    EXPECT_EQ(rows.rows[10], Spans({{10, 90}}));
    EXPECT_EQ(rows.rows[90], Spans({{10, 90}}));
    for (auto &r : rows.rows)
        for (auto &s : r.second)
            EXPECT_LE(s.first, s.second) << "row " << r.first;
}

TEST_F(PolyFillTest, NarrowPolygonsGiveEmptySpans)
{
    EXPECT_EQ(Fill({{10, 0}, {10, 50}, {10, 100}}, 2), 1);
    for (auto &r : rows.rows)
        for (auto &s : r.second)
            EXPECT_EQ(s.first, s.second);
}

TEST_F(PolyFillTest, SixteenBitLimits)
{
    EXPECT_EQ(Fill({{-32768, -32768}, {32767, -32768}, {32767, -32760}, {-32768, -32760}}, 1), 1);
    EXPECT_EQ(rows.rows.size(), 8u);
    for (auto &r : rows.rows)
        for (auto &s : r.second)
            EXPECT_LE(s.first, s.second);
}

TEST_F(PolyFillTest, OutOfMemory)
{
    std::vector<POINTS> comb;
    for (int i = 0; i < 20; i++) {
        comb.push_back({(SHORT)(10 * i), 100});
        comb.push_back({(SHORT)(10 * i), 0});
        comb.push_back({(SHORT)(10 * i + 5), 0});
        comb.push_back({(SHORT)(10 * i + 5), 100});
    }
    comb.push_back({195, 110});
    comb.push_back({0, 110});
    // The vertex array, the first growth of the stores, a later growth.
    for (int nSucceed : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(nSucceed);
        EmuFailAfter(EMU_FAULT_LOCALALLOC, nSucceed, 1);
        EXPECT_EQ(Fill(comb, 2), 0);
        EmuClearFaults();
        EXPECT_EQ(rows.calls, 0);
    }
}

TEST_F(PolyFillTest, TooManyVerticesAreRefused)
{
    std::vector<POINTS> pts(65535, POINTS{0, 0});
    for (size_t i = 0; i < pts.size(); i++)
        pts[i] = {(SHORT)(i % 2 ? 100 : 0), (SHORT)(i / 2)};
    EXPECT_EQ(Fill(pts, 1), 0);
    EXPECT_EQ(rows.calls, 0);
}

TEST_F(PolyFillTest, VerticesSortByRowWithEqualRowsInDescendingOrder)
{
    PolygonVertex v[6] = {};
    SHORT ys[5] = {5, 1, 5, 0, 1};
    for (int i = 1; i <= 5; i++)
        v[i].y = ys[i - 1];
    WORD first = GX_SortVertices(v, 1, 5);
    std::vector<int> order;
    for (WORD i = first; i != 0; i = v[i].wNext)
        order.push_back(i);
    EXPECT_EQ(order, std::vector<int>({4, 5, 2, 3, 1}));
    EXPECT_EQ(v[0].wNext, first);
}

TEST_F(PolyFillTest, Rounding)
{
    EXPECT_EQ((int)GX_RoundUp(2.000005), 2);
    EXPECT_EQ((int)GX_RoundUp(2.00002), 3);
    EXPECT_EQ((int)GX_RoundUp(-2.5), -2);
    EXPECT_EQ((int)GX_RoundDown(-2.00005), -2);
    EXPECT_EQ((int)GX_RoundDown(-2.0002), -3);
    EXPECT_EQ((int)GX_RoundDown(2.7), 2);
    EXPECT_EQ((int)GX_RoundDown(0), 0);
}

TEST_F(PolyFillTest, WalkEdge)
{
    SHORT out[16] = {};
    EXPECT_EQ(GX_WalkEdge(2, 5, 9, 5, out, 0, 1), 1);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(GX_WalkEdge(2, 5, 9, 5, out, 0, 0), 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(GX_WalkEdge(2.5, 5, 9, 5, out, 10, 0), 1);
    EXPECT_EQ(out[0], 13);
    // From row 4 (the greater y) up to row 0, x = y: up-rounded x of each row.
    EXPECT_EQ(GX_WalkEdge(0, 0, 4, 4, out, 1, 0), 5);
    EXPECT_EQ(std::vector<SHORT>(out, out + 5), std::vector<SHORT>({5, 4, 3, 2, 1}));
}

TEST_F(PolyFillTest, MemRealloc)
{
    BYTE *p = static_cast<BYTE *>(LocalAlloc(LPTR, 8));
    memcpy(p, "abcdefgh", 8);
    BYTE *q = static_cast<BYTE *>(GX_MemRealloc(p, 8, 12));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(memcmp(q, "abcdefgh\0\0\0\0", 12), 0);
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_EQ(GX_MemRealloc(q, 12, 20), nullptr);
    EmuClearFaults();
    EXPECT_EQ(q[0], 'a'); // the old block is left as it was
    LocalFree(q);
}

} // namespace
