// gen-halftone OUTDIR: writes the threshold files TQ11PCT.bin (600 dpi) and
// TQ12PC.bin (1200 dpi).
//
// Layout of each file (the driver's default settings): 16384 unused bytes,
// then the 1-bit set (one threshold a cell) Y 88 x 88, M 88 x 88,
// C 80 x 80, K 128 x 128, and right behind it, at 54656, the 2-bit set
// (three thresholds a cell: t0, t1, t2) of the same sides.
//
// Each ink gets a clustered-dot screen at its own angle (C 15, M 75, Y 0,
// K 45 degrees). The dot centres form a lattice of integer vectors that
// contains the matrix side in both directions, so the matrix tiles the page
// without seams; the lattice is the one closest to a square cell of the
// wanted size at the wanted angle. Every cell grows its dot in the same
// order (a round dot that becomes a round hole past half), and the cells
// take turns in a spread-out order, so a tone between two dot sizes is an
// even pattern of slightly larger dots.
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
    int iWidth;
    double dAngle; // degrees
    double dArea;  // pixels a cell at 600 dpi
};

// Y, M, C, K: the order of the file.
const InkScreen kInks[4] = {
    {88, 0.0, 40.0},
    {88, 75.0, 36.0},
    {80, 15.0, 36.0},
    {128, 45.0, 32.0},
};

struct Lattice {
    long a, b, c, d; // v1 = (a, b), v2 = (c, d)
    long Det() const { return a * d - b * c; }
};

long FloorDiv(long n, long d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
long Mod(long n, long d) { return n - FloorDiv(n, d) * d; }

Lattice FindLattice(int w, double angle, double area)
{
    const double kPi = 3.14159265358979323846;
    Lattice best{0, 0, 0, 0};
    double bestCost = 1e30;
    for (long a = -24; a <= 24; a++) {
        for (long b = -24; b <= 24; b++) {
            if (a == 0 && b == 0)
                continue;
            for (long c = -b - 4; c <= -b + 4; c++) {
                for (long d = a - 4; d <= a + 4; d++) {
                    Lattice l{a, b, c, d};
                    long det = l.Det();
                    if (det <= 0 || det < area * 0.5 || det > area * 2.0)
                        continue;
                    if ((w * a) % det || (w * b) % det || (w * c) % det || (w * d) % det)
                        continue; // the matrix would not tile
                    double len1 = std::hypot((double)a, (double)b), len2 = std::hypot((double)c, (double)d);
                    double ang = std::atan2((double)b, (double)a) * 180.0 / kPi;
                    double angErr = std::fmod(std::fabs(ang - angle), 90.0);
                    angErr = std::min(angErr, 90.0 - angErr);
                    double ortho = std::fabs((double)(a * c + b * d)) / (len1 * len2);
                    double ratio = std::fabs(len1 - len2) / std::max(len1, len2);
                    double cost = angErr / 3.0 + ortho * 6.0 + ratio * 6.0 + std::fabs(std::log(det / area)) * 3.0;
                    if (cost < bestCost) {
                        bestCost = cost;
                        best = l;
                    }
                }
            }
        }
    }
    return best;
}

// Rank of every pixel of a w x w matrix (a permutation of 0 .. w * w - 1).
std::vector<long> Ranks(int w, double angle, double area)
{
    const double kPi = 3.14159265358979323846;
    Lattice l = FindLattice(w, angle, area);
    long det = l.Det();
    if (det == 0) {
        fprintf(stderr, "gen-halftone: no lattice for side %d\n", w);
        return {};
    }
    long twoDet = 2 * det;
    struct Pixel {
        long fu, fv; // position in the cell, in 1 / (2 det)
        long cell;
    };
    std::vector<Pixel> pixels((size_t)w * w);
    std::map<std::pair<long, long>, long> cellIds;
    std::vector<std::pair<long, long>> cellCentres;
    for (long y = 0; y < w; y++) {
        for (long x = 0; x < w; x++) {
            long X = 2 * x + 1, Y = 2 * y + 1;
            long nu = l.d * X - l.c * Y, nv = -l.b * X + l.a * Y;
            long U = FloorDiv(nu, twoDet), V = FloorDiv(nv, twoDet);
            std::pair<long, long> centre{Mod(U * l.a + V * l.c, w), Mod(U * l.b + V * l.d, w)};
            auto it = cellIds.find(centre);
            if (it == cellIds.end()) {
                it = cellIds.emplace(centre, (long)cellCentres.size()).first;
                cellCentres.push_back(centre);
            }
            pixels[(size_t)(y * w + x)] = {Mod(nu, twoDet), Mod(nv, twoDet), it->second};
        }
    }
    // Order of the positions within a cell: largest spot value first.
    std::map<std::pair<long, long>, double> spots;
    for (const Pixel &p : pixels) {
        double fu = (double)p.fu / twoDet, fv = (double)p.fv / twoDet;
        spots[{p.fu, p.fv}] = std::cos(2 * kPi * fu) + std::cos(2 * kPi * fv);
    }
    std::vector<std::pair<long, long>> positions;
    for (auto &e : spots)
        positions.push_back(e.first);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](const auto &p, const auto &q) { return spots[p] > spots[q]; });
    std::map<std::pair<long, long>, long> inCell;
    for (size_t i = 0; i < positions.size(); i++)
        inCell[positions[i]] = (long)i;

    // Cells in a spread-out order: each next cell is the one farthest from
    // those already taken (distances on the torus of the matrix).
    size_t nCells = cellCentres.size();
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
            double dx = std::fabs((double)(cellCentres[j].first - cellCentres[current].first));
            double dy = std::fabs((double)(cellCentres[j].second - cellCentres[current].second));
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
    std::vector<long> ranks(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++)
        ranks[i] = inCell[{pixels[i].fu, pixels[i].fv}] * (long)nCells + order[(size_t)pixels[i].cell];
    return ranks;
}

bool WriteFile(const std::string &path, double areaScale)
{
    std::vector<uint8_t> data((size_t)kHeaderBytes, 0);
    std::vector<std::vector<long>> ranks;
    for (const InkScreen &ink : kInks) {
        ranks.push_back(Ranks(ink.iWidth, ink.dAngle, ink.dArea * areaScale));
        if (ranks.back().empty())
            return false;
    }
    for (size_t i = 0; i < 4; i++) { // one threshold a cell
        long n = (long)ranks[i].size();
        for (long r : ranks[i])
            data.push_back((uint8_t)(r * 255 / n));
    }
    for (size_t i = 0; i < 4; i++) { // t0, t1, t2: each pixel goes through levels 1, 2, 3 in turn
        long n = 3 * (long)ranks[i].size();
        for (long r : ranks[i]) {
            data.push_back((uint8_t)((3 * r + 2) * 255 / n));
            data.push_back((uint8_t)((3 * r + 1) * 255 / n));
            data.push_back((uint8_t)((3 * r) * 255 / n));
        }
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

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gen-halftone OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = WriteFile(dir + "/TQ11PCT.bin", 1.0);
    ok = WriteFile(dir + "/TQ12PC.bin", 4.0) && ok;
    return ok ? 0 : 1;
}
