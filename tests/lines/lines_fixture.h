// Fixture of the line tests: the drawing fixture's PDEV with an open sheet,
// engine paths, clips and line attributes for DrvStrokePath, and what a
// sheet's commands cover.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "coverage.h"
#include "drawing_fixture.h"

class LineTest : public DrawingTest {
protected:
    BRUSHOBJ black = {};

    void SetUp() override
    {
        DrawingTest::SetUp();
        // POLYLINESIZE as a document without a settings file has it.
        pdev->polylineSize = 1;
        pdev->savedDriverIni.polylineSize = 1;
    }

    // The job and its first page, or the next page once a sheet is finished.
    void SetUpSheet()
    {
        if (pdev->bandStore == nullptr)
            Begin();
        else
            NextPage();
    }

    // A path of figures of pixel points, open unless asked.
    PATHOBJ *Path(const std::vector<std::vector<RefPoint>> &figures, bool close = false)
    {
        return PathOf(figures, close);
    }

    // Cosmetic line attributes, styled when the style is not empty.
    struct Attrs {
        LINEATTRS la = {};
        std::vector<FLOAT_LONG> style;
        LINEATTRS *Get()
        {
            la.cstyle = (ULONG)style.size();
            la.pstyle = style.empty() ? nullptr : style.data();
            return &la;
        }
    };
    static Attrs Cosmetic(std::vector<LONG> style = {}, FLONG fl = 0)
    {
        Attrs a;
        a.la.fl = fl | (style.empty() ? 0 : LA_STYLED);
        a.la.elWidth.l = 1;
        for (LONG l : style) {
            FLOAT_LONG f;
            f.l = l;
            a.style.push_back(f);
        }
        return a;
    }
    static Attrs Geometric(float width)
    {
        Attrs a;
        a.la.fl = LA_GEOMETRIC;
        a.la.elWidth.e = width;
        a.la.eMiterLimit = 10.0f;
        return a;
    }

    BOOL Stroke(PATHOBJ *ppo, CLIPOBJ *pco, LINEATTRS *pla, BRUSHOBJ *pbo = nullptr, MIX mix = kCopy)
    {
        return DrvStrokePath(&surf, ppo, pco, nullptr, pbo ? pbo : &black, nullptr, pla, mix);
    }

    // What a sheet covers in a window of the page; pixels outside count as stray.
    Mask Cover(const Sheet &s, const RECTL &win) const
    {
        Mask m(win.left, win.top, win.right, win.bottom);
        for (const Cmd &c : s.All())
            EXPECT_TRUE(CoverCommand(m, c.c, c.band, pdev->bandHeight, s.gra)) << "band " << c.band;
        return m;
    }
    static void ExpectSame(const Mask &got, const Mask &ref)
    {
        size_t n = 0;
        std::string where;
        for (size_t i = 0; i < ref.px.size(); i++)
            if ((got.px[i] != 0) != (ref.px[i] != 0) && n++ < 8)
                where += "(" + std::to_string(ref.x0 + (int)(i % ref.w)) + "," +
                         std::to_string(ref.y0 + (int)(i / ref.w)) + (got.px[i] ? "+" : "-") + ") ";
        EXPECT_EQ(n, 0u) << "pixels differ (+ extra, - missing): " << where;
        EXPECT_EQ(got.stray, ref.stray) << "pixels outside the window";
    }
    // The drawing commands of a sheet (no colour commands) in band order.
    static Bytes Codes(const Sheet &s)
    {
        Bytes out;
        for (const Cmd &c : s.All())
            if (c.code() != BANDCMD_COLOR)
                out.push_back(c.code());
        return out;
    }
    // A logical point on the page.
    POINTS Page(SHORT x, SHORT y) const
    {
        POINTS pt = {x, y};
        Page_MapPoint(pdev, &pt);
        return pt;
    }
};

// A disc of the table's shape in a mask (rows of half-widths h, top down).
inline void RefDisc(Mask &m, int cx, int cy, const std::vector<int> &h)
{
    int r = (int)h.size() - 1;
    for (int i = 0; i <= r; i++)
        m.Span(cy - r + i, cx - h[i], cx + h[i] + 1);
    for (int k = 1; k <= r; k++)
        m.Span(cy + k, cx - h[r - k], cx + h[r - k] + 1);
}
