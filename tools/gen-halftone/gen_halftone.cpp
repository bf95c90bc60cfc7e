// gen-halftone OUTDIR: writes the threshold files TQ11PCT.bin (600 dpi) and
// TQ12PC.bin (1200 dpi).
//
// Layout of each file (the driver's default settings): 16384 unused bytes,
// then the 1-bit set (one threshold a cell) Y 88 x 88, M 88 x 88,
// C 80 x 80, K 128 x 128, and right behind it, at 54656, the 2-bit set
// (three thresholds a cell: t0, t1, t2) of the same sides.
//
// Each ink gets a clustered-dot screen of square cells turned to its own
// angle: Y 60, M 74, C 16 and K 31 degrees at 600 dpi (Y 60, M 74, C 16,
// K 31 at 1200 dpi, with cells of twice the side). A screen is given by a
// pair (a, b): the tile of side w holds a * a + b * b cells whose sides are
// w (a, -b) / (a * a + b * b) and w (b, a) / (a * a + b * b) pixels (x to
// the right, y down), so the tile repeats without seams while the dot
// centres lie between pixels wherever the angle puts them (a supercell).
//
// No ink has its cells along the page's rows, columns or diagonals: a line
// one pixel wide along any of them meets the dots of its screen at every
// phase of the cell, so it prints with the coverage of its tone. A screen
// whose cells line up with such a line (0 or 45 degrees, or a small cell
// vector like (4, 4)) prints a line through the dot centres nearly solid
// and a line between them nearly blank. The pairs are the ones, near the
// classic angles turned off 0 and 45 degrees, whose one-pixel lines at 0,
// 45, 90 and 135 degrees stay within 0.10 of their tone at every phase and
// tone from 10 to 90 per cent.
//
// Every cell grows its dot in the same order (a round dot that becomes a
// round hole past half): all cells take their k-th pixel before any takes
// its (k+1)-th, in a spread-out order of cells, so a tone between two dot
// sizes is an even pattern of slightly larger dots.
//
// The 2-bit set screens with the same order, a pixel's three steps (to
// levels 1, 2 and 3) each taken in dot order over half of the tone scale,
// the three overlapping: the steps to level 1 run from no tone to half, those
// to level 2 from a sixth to five sixths, those to level 3 from half to full
// (kLevelSpread). So a dot's core goes a level up while its edge is still
// growing, and at no tone between none and full do all pixels print one
// level (a laser prints an even partial exposure unevenly, and a ramp would
// change its texture where the levels met); the mean level a pixel prints
// (0, 1/3, 2/3, full) is the tone, and the middle levels still carry much
// of every tone.
#include "cmdline_args.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kHeaderBytes = 16384;

struct InkScreen {
    int iWidth;    // side of the tile
    int a, b;      // the tile holds a * a + b * b cells turned by atan(b / a)
};

// Y, M, C, K: the order of the file.
const InkScreen kScreens600[4] = {
    {88, 7, 12},  // 59.7 degrees, cell side 6.33 pixels
    {88, 4, 14},  // 74.1 degrees, 6.04
    {80, 14, 4},  // 15.9 degrees, 5.49
    {128, 18, 11}, // 31.4 degrees, 6.07
};
const InkScreen kScreens1200[4] = {
    {88, 4, 7},   // 60.3 degrees, 10.92
    {88, 2, 7},   // 74.1 degrees, 12.09
    {80, 7, 2},   // 15.9 degrees, 10.99
    {128, 10, 6}, // 31.0 degrees, 10.98
};

// How far a level's steps spread, on the scale on which one level's first
// step lies 1 after the level before's: 1 gives three tone ranges one after
// the other (every pixel at level 1 at a third of full tone), 2 makes each
// range overlap half of the next.
const double kLevelSpread = 2.0;

long FloorDiv(long n, long d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
long Mod(long n, long d) { return n - FloorDiv(n, d) * d; }

// Rank of every pixel of the tile (a permutation of 0 .. w * w - 1): the
// order in which the pixels take ink as the tone grows.
std::vector<long> Ranks(const InkScreen &s)
{
    const double kPi = 3.14159265358979323846;
    const long w = s.iWidth, a = s.a, b = s.b, n2 = a * a + b * b, twoW = 2 * w;
    struct Pixel {
        long cell;
        double spot;
    };
    std::vector<Pixel> pixels((size_t)(w * w));
    // Cells by their centre in the tile, in units of 1 / (2 (a a + b b)) pixel.
    std::map<std::pair<long, long>, long> cellIds;
    std::vector<std::pair<double, double>> centres;
    const long mod = 2 * n2 * w;
    for (long y = 0; y < w; y++) {
        for (long x = 0; x < w; x++) {
            // Cell coordinates of the pixel's centre, times 2w.
            long nu = a * (2 * x + 1) - b * (2 * y + 1), nv = b * (2 * x + 1) + a * (2 * y + 1);
            long U = FloorDiv(nu, twoW), V = FloorDiv(nv, twoW);
            std::pair<long, long> centre{Mod(w * (a * (2 * U + 1) + b * (2 * V + 1)), mod),
                                         Mod(w * (-b * (2 * U + 1) + a * (2 * V + 1)), mod)};
            auto it = cellIds.find(centre);
            if (it == cellIds.end()) {
                it = cellIds.emplace(centre, (long)centres.size()).first;
                centres.push_back({(double)centre.first / (2.0 * n2), (double)centre.second / (2.0 * n2)});
            }
            double fu = (double)Mod(nu, twoW) / twoW, fv = (double)Mod(nv, twoW) / twoW;
            pixels[(size_t)(y * w + x)] = {it->second, std::cos(2 * kPi * fu) + std::cos(2 * kPi * fv)};
        }
    }
    size_t nCells = centres.size();
    if ((long)nCells != n2) {
        fprintf(stderr, "gen-halftone: %zu cells in the tile of side %ld, not %ld\n", nCells, w, n2);
        return {};
    }

    // Cells in a spread-out order: each next cell is the one farthest from
    // those already taken (distances on the torus of the tile).
    std::vector<long> order(nCells, -1);
    std::vector<double> nearest(nCells, 1e30);
    size_t current = 0;
    for (size_t k = 0; k < nCells; k++) {
        order[current] = (long)k;
        size_t next = 0;
        double far = -1.0;
        for (size_t j = 0; j < nCells; j++) {
            if (order[j] >= 0)
                continue;
            double dx = std::fabs(centres[j].first - centres[current].first);
            double dy = std::fabs(centres[j].second - centres[current].second);
            dx = std::min(dx, w - dx);
            dy = std::min(dy, w - dy);
            nearest[j] = std::min(nearest[j], dx * dx + dy * dy);
            if (nearest[j] > far) {
                far = nearest[j];
                next = j;
            }
        }
        current = next;
    }

    // Within a cell, largest spot value first; cells differ by a pixel in
    // size, so a pixel's place is its share of its cell's dot.
    std::vector<std::vector<size_t>> members(nCells);
    for (size_t i = 0; i < pixels.size(); i++)
        members[(size_t)pixels[i].cell].push_back(i);
    std::vector<double> share(pixels.size());
    for (std::vector<size_t> &m : members) {
        std::stable_sort(m.begin(), m.end(), [&](size_t p, size_t q) { return pixels[p].spot > pixels[q].spot; });
        for (size_t k = 0; k < m.size(); k++)
            share[m[k]] = (k + 0.5) / (double)m.size();
    }
    std::vector<size_t> byRank(pixels.size());
    for (size_t i = 0; i < byRank.size(); i++)
        byRank[i] = i;
    std::stable_sort(byRank.begin(), byRank.end(), [&](size_t p, size_t q) {
        if (share[p] != share[q])
            return share[p] < share[q];
        return order[(size_t)pixels[p].cell] < order[(size_t)pixels[q].cell];
    });
    std::vector<long> ranks(pixels.size());
    for (size_t r = 0; r < byRank.size(); r++)
        ranks[byRank[r]] = (long)r;
    return ranks;
}

// The three thresholds t0, t1, t2 of every cell of a 2-bit set from the
// pixels' ranks. Each pixel's steps to levels 1, 2 and 3 are placed on one
// scale, the step to level l + 1 of the pixel of rank r at
// l + kLevelSpread (r + 1/2) / n; the 3n steps in that order get the
// thresholds from 0 to 255, t2 the step to level 1, t1 to level 2, t0 to
// level 3.
std::vector<uint8_t> TwoBitThresholds(const std::vector<long> &ranks)
{
    const long n = (long)ranks.size();
    struct Step {
        double at;
        int level;
        long rank;
    };
    std::vector<Step> steps;
    steps.reserve((size_t)(3 * n));
    for (int level = 0; level < 3; level++)
        for (long r = 0; r < n; r++)
            steps.push_back({level + kLevelSpread * ((double)r + 0.5) / (double)n, level, r});
    std::sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) {
        if (a.at != b.at)
            return a.at < b.at;
        return a.level != b.level ? a.level < b.level : a.rank < b.rank;
    });
    std::vector<uint8_t> byRank((size_t)(3 * n)); // t0, t1, t2 of the pixel of each rank
    for (long q = 0; q < 3 * n; q++)
        byRank[(size_t)(3 * steps[(size_t)q].rank + 2 - steps[(size_t)q].level)] = (uint8_t)(q * 255 / (3 * n));
    std::vector<uint8_t> cells;
    cells.reserve((size_t)(3 * n));
    for (long r : ranks)
        cells.insert(cells.end(), &byRank[(size_t)(3 * r)], &byRank[(size_t)(3 * r)] + 3);
    return cells;
}

bool WriteFile(const std::string &path, const InkScreen screens[4])
{
    std::vector<uint8_t> data((size_t)kHeaderBytes, 0);
    std::vector<std::vector<long>> ranks;
    for (int i = 0; i < 4; i++) {
        ranks.push_back(Ranks(screens[i]));
        if (ranks.back().empty())
            return false;
    }
    for (size_t i = 0; i < 4; i++) { // one threshold a cell
        long n = (long)ranks[i].size();
        for (long r : ranks[i])
            data.push_back((uint8_t)(r * 255 / n));
    }
    for (size_t i = 0; i < 4; i++) { // t0, t1, t2 a cell
        std::vector<uint8_t> cells = TwoBitThresholds(ranks[i]);
        data.insert(data.end(), cells.begin(), cells.end());
    }
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f != nullptr && fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f != nullptr)
        ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "gen-halftone: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

static const char kUsage[] =
    "usage: gen-halftone OUTDIR\n"
    "Writes the halftone threshold files TQ11PCT.bin and TQ12PC.bin into the folder OUTDIR.\n";

int main(int argc, char **argv)
{
    int status = CmdLine_OneArgument("gen-halftone", kUsage, "argument", argc, argv);
    if (status >= 0)
        return status;
    std::string dir = argv[1];
    bool ok = WriteFile(dir + "/TQ11PCT.bin", kScreens600);
    ok = WriteFile(dir + "/TQ12PC.bin", kScreens1200) && ok;
    return ok ? 0 : 1;
}
