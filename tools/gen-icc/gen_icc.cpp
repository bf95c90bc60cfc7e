// gen-icc OUTDIR: writes the colour profiles of the package.
//
//   TQI11B01.cmm  RGB input profile (sRGB).
//   TQOCMYKP.cmm  CMYK output profile, plain paper.
//   TQOCMYKT.cmm  CMYK output profile, transparencies.
//   TQOCMYKC.cmm  CMYK output profile, coated paper.
//   TQOCMY1.cmm   CMYK output profile for pages without a black plane: cyan,
//                 magenta and yellow only, never any black.
//   tqsrgb.icm    The printer's profile for the system's colour management:
//                 the printer takes sRGB, so an sRGB profile of the printer
//                 device class.
//
// The printer is modelled by block densities: each toner absorbs in the red,
// green and blue thirds of the spectrum with a solid density of its own
// (with the unwanted absorptions of real toners), and the densities of the
// layers add. The colour inks' halftone dots grow by a dot gain that
// depends on the media. Black is calibrated by the engine: the printer
// takes a neutral colour as black alone, grey g as black 255 - g (the
// driver sends single greys so), and prints black k with the lightness of
// the sRGB grey 255 - k, down to a knee a little above solid black's
// lightness; below the knee the lightness runs on smoothly into solid
// black's. The reflectance of each third then gives the colour as linear
// RGB on the paper's white, which the sRGB primaries (adapted to D50) turn
// into XYZ and Lab. The forward tables (CMYK to Lab) sample this model.
//
// The inverse tables (Lab to CMYK) solve it. The densities of a colour give
// the coverages of cyan, magenta and yellow alone by a 3 x 3 solve; black
// then takes the whole grey component (the part that all three share) up to
// solid, so a colour prints with black and at most two of the colour inks,
// and a neutral with black alone from the paper's white to solid black.
// Colour inks never carry grey under solid black (no rich black), so a
// black or grey prints the same whether it comes as text, a line, a fill or
// image pixels. The printer's gamut is what this separation makes with no
// ink below none or above solid and within the media's total ink; the
// three-ink profile has no black at all, its colours are the cyan, magenta
// and yellow of the solve.
//
// A colour outside the gamut moves to the nearest point of its edge that
// has no more chroma, where a lightness difference counts one to four times
// a chroma difference (four in the shadows, so that a dark saturated colour
// stays dark, with black added; one in the highlights, so that a light one
// keeps its colour) and a hue difference twice.
//
// Below the black's knee lightness follows the black's own curve, so that
// every grey prints with black alone at 255 - g in every intent, as the
// driver sends a single grey. In every intent of the four-ink profiles
// nothing prints darker than black alone, though black and two colour inks
// make the darkest reds, greens and blues darker than that: a ramp from
// black to such a colour would first darken, and the shadows of a photo
// would turn blotchy next to black. The gamut the tables map into ends at
// solid black's lightness. Relative colorimetric: colours in the gamut
// print as they are, except that the neutral and near-neutral colours (in
// proportion to how near) darker than the knee are pressed onto the
// black's curve, and that the lightness from 0 to a little above solid
// black's is eased into the range from solid black's up: a colour darker
// than black prints at black's lightness or a little above, with its hue,
// losing chroma as a dark colour does when light is added to it, the more
// the darker. Perceptual: below the knee every colour is lifted onto the
// black's curve: its lightness becomes what that curve gives a neutral of
// its lightness. From solid black's lightness up a colour keeps its a and
// b; darker, it loses chroma in the same way, so that a colour next to
// black prints with nearly black's inks, and a ramp from black to a dark
// colour starts at black and rises. The three-ink profile, which has no
// black and whose darkest colour is the three inks at their most, presses
// lightness below a higher knee into the range between that colour and the
// knee instead, so that shadows keep their steps. Saturation shares the
// perceptual table: the driver gives a page's single colours the
// saturation intent and its images and host-rendered bands the perceptual
// one, and both must print alike. Absolute colorimetric takes the relative
// colorimetric table (the media's white is the profile's white).
#include "cmdline_args.h"
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Solid densities in the red, green and blue thirds, the unwanted
// absorptions included. They give solids like those of a dry-toner colour
// laser printer on plain paper (Lab on the paper's white):
//   cyan     L 64  a -19  b -40  (hue 244)
//   magenta  L 54  a  67  b  -5
//   yellow   L 90  a  -5  b  80
//   black    L 18
// Real cyan toners sit nearer hue 235 and L 55-60, outside the sRGB
// primaries this model mixes from; the cyan here is as near as the model
// comes. The three colour inks together make a near-neutral dark brown
// (L 12, a -2, b 9), and their blue (cyan and magenta) stays lighter than
// black.
const double kSolid[4][3] = {
    {1.70, 0.41, 0.12},  // cyan
    {0.12, 1.32, 0.58},  // magenta
    {0.03, 0.12, 1.50},  // yellow
    {1.60, 1.60, 1.60},  // black
};
// sRGB primaries adapted to D50: linear RGB to XYZ.
const double kRgbToXyz[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};
const double kTolerance = 1e-6;     // on coverages: what counts as on the gamut's edge
const double kShadowKnee = 55.0;     // perceptual tables without black: lightness from here up stays as it is
const double kBlackKnee = 24.0;      // black k prints the lightness of sRGB grey 255 - k from here up
const double kNeutralChroma = 8.0;   // relative colorimetric: chroma of the near-neutral colours (a sample of the tables)

double LightnessOfY(double Y)
{
    return Y > 216.0 / 24389.0 ? 116.0 * std::cbrt(Y) - 16.0 : Y * 24389.0 / 27.0;
}

double YOfLightness(double L)
{
    double f = (L + 16.0) / 116.0;
    return L > 8.0 ? f * f * f : L * 27.0 / 24389.0;
}

// sRGB tone (0-1) and its linear light.
double SrgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double y)
{
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
}

// Lightness of solid black on the paper.
double SolidBlackLightness()
{
    return LightnessOfY(std::pow(10.0, -kSolid[3][0]));
}

// The lightness that the neutral of lightness L prints with: L from the
// black's knee up; below, pressed into the range from solid black to the
// knee by the curve s(x) = a x + (1 - a) x^q of x = L / knee, which meets
// the knee at the same slope and still rises at black (a > 0), so that the
// blackest greys keep apart a little and a colour a hair off solid black
// does not take much less black.
const double kBlackToe = 0.25; // a: the curve's slope at black, as a share of its mean slope

// The curve s(x) with its slope at 1 given as a share of its mean slope:
// pressing a range from 0 to a top into the part of it from a bottom up, so
// that it meets the top at the same slope, takes top / (top - bottom).
double ToeCurve(double x, double ratio)
{
    const double q = (ratio - kBlackToe) / (1.0 - kBlackToe);
    return kBlackToe * x + (1.0 - kBlackToe) * std::pow(x, q);
}

double ShadowCurve(double x)
{
    return ToeCurve(x, kBlackKnee / (kBlackKnee - SolidBlackLightness()));
}

double ShadowLightness(double L)
{
    if (L >= kBlackKnee)
        return L;
    const double black = SolidBlackLightness();
    return black + (kBlackKnee - black) * ShadowCurve(std::max(L, 0.0) / kBlackKnee);
}

// A colour darker than solid black, lifted to lightness L: it comes nearer
// to what adding the light of a neutral (the paper's white, scaled) to it
// makes, the darker the nearer, wholly at lightness 0. Light added to a
// dark colour takes chroma away, so that a colour next to black prints next
// to black, with black's inks, and not with less black and colour inks that
// the tables would mix with solid black's inks into darker colours.
cmsCIELab LiftedBelowBlack(const cmsCIELab &lab, double L)
{
    cmsCIELab lifted{L, lab.a, lab.b};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    const double added = YOfLightness(lifted.L) - xyz.Y;
    xyz.X += added * cmsD50X;
    xyz.Y += added;
    xyz.Z += added * cmsD50Z;
    cmsCIELab lit;
    cmsXYZ2Lab(cmsD50_XYZ(), &lit, &xyz);
    const double x = std::max(lab.L, 0.0) / SolidBlackLightness(), kept = x * x;
    lifted.a = lit.a + kept * (lab.a - lit.a);
    lifted.b = lit.b + kept * (lab.b - lit.b);
    return lifted;
}

// Perceptual: a colour darker than the black's knee, lifted onto the
// black's curve: its lightness becomes ShadowLightness of its own. From
// solid black's lightness up it keeps its a and b; darker it is lifted as
// LiftedBelowBlack lifts it.
cmsCIELab ShadowColour(const cmsCIELab &lab)
{
    if (lab.L >= kBlackKnee)
        return lab;
    if (lab.L >= SolidBlackLightness())
        return cmsCIELab{ShadowLightness(lab.L), lab.a, lab.b};
    return LiftedBelowBlack(lab, ShadowLightness(lab.L));
}

// Relative colorimetric: a colour keeps its lightness where the inks make
// it, and nothing prints darker than solid black. The lightness from 0 to
// kBlackEase above solid black's is pressed into the range from solid
// black's up by the black's kind of curve (the same toe, meeting the
// lightness at the top at the same slope): a colour darker than black
// prints at black's lightness or a little above, the lighter the higher,
// lifted as LiftedBelowBlack lifts it; a colour within kBlackEase above
// black prints up to 0.9 lighter. A ramp from black to a dark colour thus
// rises from black, if gently, instead of running flat at black's
// lightness, where the tables' interpolation would print it by turns
// lighter and darker. The neutral and near-neutral colours (in proportion
// to how near) darker than the knee are pressed onto the black's curve
// instead, as the greys print with black alone.
const double kBlackEase = 2.0; // lightness above solid black's that colours darker than it are eased into

cmsCIELab ColorimetricShadowColour(const cmsCIELab &lab)
{
    const double black = SolidBlackLightness(), top = black + kBlackEase;
    double L = lab.L;
    if (L < top)
        L = black + kBlackEase * ToeCurve(std::max(L, 0.0) / top, top / kBlackEase);
    const double near = std::clamp(1.0 - std::hypot(lab.a, lab.b) / kNeutralChroma, 0.0, 1.0);
    L += near * (ShadowLightness(lab.L) - L);
    if (lab.L >= black)
        return cmsCIELab{L, lab.a, lab.b};
    return LiftedBelowBlack(lab, L);
}

double ShadowLightnessInverse(double L)
{
    const double black = SolidBlackLightness();
    if (L >= kBlackKnee)
        return L;
    if (L <= black)
        return 0.0;
    double s = (L - black) / (kBlackKnee - black), lo = 0.0, hi = 1.0;
    for (int it = 0; it < 60; it++) {
        double mid = 0.5 * (lo + hi);
        (ShadowCurve(mid) < s ? lo : hi) = mid;
    }
    return kBlackKnee * 0.5 * (lo + hi);
}

// How much lightness counts against chroma when a colour of lightness L is
// moved into the gamut: most in the shadows, where the inks have little
// chroma to give and darkness is what shows, least in the highlights, where
// a light colour would otherwise lose all its chroma.
double LightnessWeight(double L)
{
    static const double kPoints[3][2] = {{20.0, 4.0}, {50.0, 2.0}, {80.0, 1.0}};
    if (L <= kPoints[0][0])
        return kPoints[0][1];
    for (int i = 1; i < 3; i++)
        if (L <= kPoints[i][0])
            return kPoints[i - 1][1] + (kPoints[i][1] - kPoints[i - 1][1]) * (L - kPoints[i - 1][0]) /
                                           (kPoints[i][0] - kPoints[i - 1][0]);
    return kPoints[2][1];
}

struct Media {
    const char *pszFile;
    const char *pszDescription;
    double dDotGain;     // dot gain at 50 %
    double dTotalInk;    // total ink limit, 1.0 = one solid
    bool bBlackInk;      // false: cyan, magenta and yellow only
};

const Media kMedia[] = {
    {"TQOCMYKP.cmm", "QR-T5072 plain paper", 0.15, 3.00, true},
    {"TQOCMYKT.cmm", "QR-T5072 transparency", 0.08, 2.40, true},
    {"TQOCMYKC.cmm", "QR-T5072 coated paper", 0.10, 3.20, true},
    {"TQOCMY1.cmm", "QR-T5072 three inks, no black", 0.15, 3.00, false},
};

void Invert3(const double a[3][3], double out[3][3])
{
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    out[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    out[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    out[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
}

void Mul3(const double m[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

cmsCIELab LabOf(double L, double C, double hDegrees)
{
    double h = hDegrees * M_PI / 180.0;
    return cmsCIELab{L, C * std::cos(h), C * std::sin(h)};
}

// The printer of one media: ink coverages (0 none, 1 solid) to colour and back.
class InkModel {
public:
    explicit InkModel(const Media &m) : media(m)
    {
        double a[3][3];
        for (int band = 0; band < 3; band++)
            for (int i = 0; i < 3; i++)
                a[band][i] = kSolid[i][band];
        Invert3(a, aInv);
        Mul3(aInv, kSolid[3], aBlack);
        Invert3(kRgbToXyz, aXyzToRgb);
    }

    const Media &media;

    cmsCIELab Forward(const double ink[4]) const
    {
        double rgb[3];
        for (int band = 0; band < 3; band++) {
            double d = 0.0;
            for (int i = 0; i < 4; i++)
                d += Gain(i, ink[i]) * kSolid[i][band];
            rgb[band] = std::pow(10.0, -d);
        }
        cmsCIEXYZ xyz;
        xyz.X = kRgbToXyz[0][0] * rgb[0] + kRgbToXyz[0][1] * rgb[1] + kRgbToXyz[0][2] * rgb[2];
        xyz.Y = kRgbToXyz[1][0] * rgb[0] + kRgbToXyz[1][1] * rgb[1] + kRgbToXyz[1][2] * rgb[2];
        xyz.Z = kRgbToXyz[2][0] * rgb[0] + kRgbToXyz[2][1] * rgb[1] + kRgbToXyz[2][2] * rgb[2];
        cmsCIELab lab;
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
        return lab;
    }

    // The darkest colour without rich black: solid black, or without black
    // ink the three colour inks as far as the total ink allows.
    cmsCIELab Darkest() const
    {
        double c = std::min(1.0, media.dTotalInk / 3.0);
        const double ink[2][4] = {{c, c, c, 0.0}, {0.0, 0.0, 0.0, 1.0}};
        return Forward(ink[media.bBlackInk ? 1 : 0]);
    }

    // Whether the printer makes lab, and its effective coverages when it
    // does. The colour inks never carry the grey component that solid black
    // cannot (no rich black).
    bool Printable(const cmsCIELab &lab, double t[4]) const
    {
        if (!Coverages(lab, false, t))
            return false;
        double total = 0.0;
        for (int i = 0; i < 4; i++) {
            if (t[i] < -kTolerance || t[i] > 1.0 + kTolerance)
                return false;
            total += t[i];
        }
        if (GreyLeft(t) > kTolerance)
            return false;
        // A dot grows, so the nominal coverages add up to no more than the effective ones.
        if (total > media.dTotalInk) {
            total = 0.0;
            for (int i = 0; i < 4; i++)
                total += UnGain(i, t[i]);
        }
        return total <= media.dTotalInk + kTolerance;
    }

    // The inks for a colour on or just outside the gamut's edge: each limit
    // applied in turn (the grey component beyond solid black dropped).
    void SeparateNearest(const cmsCIELab &lab, double ink[4]) const
    {
        double t[4];
        Coverages(lab, true, t);
        double grey = GreyLeft(t);
        for (int i = 0; i < 3; i++) {
            if (grey > 0.0)
                t[i] -= grey * aBlack[i];
            ink[i] = UnGain(i, std::clamp(t[i], 0.0, 1.0));
        }
        ink[3] = UnGain(3, std::clamp(t[3], 0.0, 1.0));
        double sum = ink[0] + ink[1] + ink[2] + ink[3];
        if (sum > media.dTotalInk) {
            double f = std::max(0.0, (media.dTotalInk - ink[3]) / (sum - ink[3]));
            for (int i = 0; i < 3; i++)
                ink[i] *= f;
        }
    }

    // Effective coverage of ink i at nominal coverage c: a colour ink's dot
    // grown by the dot gain; black as the engine calibrates it, the density
    // that prints the neutral's lightness (a share of solid black's).
    double Gain(int i, double c) const
    {
        if (i == 3) {
            double L = ShadowLightness(LightnessOfY(SrgbToLinear(1.0 - c)));
            return -std::log10(YOfLightness(L)) / kSolid[3][0];
        }
        return c + 4.0 * media.dDotGain * c * (1.0 - c);
    }

    double UnGain(int i, double t) const
    {
        if (i == 3) {
            if (t <= 0.0)
                return 0.0;
            if (t >= 1.0)
                return 1.0;
            double L = ShadowLightnessInverse(LightnessOfY(std::pow(10.0, -kSolid[3][0] * t)));
            return std::clamp(1.0 - LinearToSrgb(YOfLightness(L)), 0.0, 1.0);
        }
        // t = c + g c (1 - c) with g = 4 x dot gain: solve g c^2 - (1 + g) c + t = 0.
        double g = 4.0 * media.dDotGain;
        if (g == 0.0)
            return t;
        double disc = (1.0 + g) * (1.0 + g) - 4.0 * g * t;
        double c = ((1.0 + g) - std::sqrt(disc < 0.0 ? 0.0 : disc)) / (2.0 * g);
        return std::clamp(c, 0.0, 1.0);
    }

private:
    double aInv[3][3];      // densities to coverages of cyan, magenta and yellow
    double aBlack[3];       // coverages of cyan, magenta and yellow that match solid black
    double aXyzToRgb[3][3];

    // Effective coverages (C, M, Y, K) that give lab, black taking the grey
    // component up to solid. False when lab is lighter than the paper in some
    // third of the spectrum (then clamped to the paper when bClamp is set).
    bool Coverages(const cmsCIELab &lab, bool bClamp, double t[4]) const
    {
        // Lab to XYZ (D50), as cmsLab2XYZ does.
        const double fy = (lab.L + 16.0) / 116.0, f[3] = {fy + lab.a / 500.0, fy, fy - lab.b / 200.0};
        const double white[3] = {cmsD50X, cmsD50Y, cmsD50Z};
        double xyz[3], rgb[3], dens[3];
        for (int i = 0; i < 3; i++)
            xyz[i] = white[i] * (f[i] > 6.0 / 29.0 ? f[i] * f[i] * f[i] : 108.0 / 841.0 * (f[i] - 4.0 / 29.0));
        Mul3(aXyzToRgb, xyz, rgb);
        for (int band = 0; band < 3; band++) {
            if (!bClamp && (rgb[band] <= 0.0 || rgb[band] > 1.0 + kTolerance))
                return false;
            dens[band] = -std::log10(std::clamp(rgb[band], 1e-4, 1.0));
        }
        Mul3(aInv, dens, t);
        double k = 0.0;
        if (media.bBlackInk) {
            k = 1.0;
            for (int i = 0; i < 3; i++)
                k = std::min(k, t[i] / aBlack[i]);
            k = std::max(k, 0.0);
        }
        for (int i = 0; i < 3; i++)
            t[i] -= k * aBlack[i];
        t[3] = k;
        return true;
    }

    // The grey component that the colour inks still carry (0 unless black is solid).
    double GreyLeft(const double t[4]) const
    {
        if (!media.bBlackInk)
            return 0.0;
        double g = t[0] / aBlack[0];
        for (int i = 1; i < 3; i++)
            g = std::min(g, t[i] / aBlack[i]);
        return g;
    }
};

// The gamut of one ink model as chroma ranges
// over hue (1 degree) and lightness (half a unit), and the mapping of
// colours onto it. With black ink it ends at solid black's lightness (black
// and two colour inks make a few colours darker than black alone, which a
// ramp from black would first darken towards).
class Gamut {
public:
    explicit Gamut(const InkModel &m)
        : model(m), bAboveBlack(m.media.bBlackInk), aMin(kHues * kLevels), aMax(kHues * kLevels)
    {
        // The darkest neutral, from the paper's white down.
        double lo = 0.0, hi = 100.0;
        for (int it = 0; it < 40; it++) {
            double mid = 0.5 * (lo + hi);
            (In(cmsCIELab{mid, 0.0, 0.0}) ? hi : lo) = mid;
        }
        dBlackL = hi;
        for (int h = 0; h < kHues; h++) {
            aWidest[h] = 0.0;
            for (int i = 0; i < kLevels; i++) {
                BuildRange(h, i);
                aWidest[h] = std::max(aWidest[h], (double)aMax[h * kLevels + i]);
            }
        }
        // Between samples the chroma is interpolated from the next hue too.
        std::vector<double> widest(aWidest, aWidest + kHues);
        for (int h = 0; h < kHues; h++)
            aWidest[h] = std::max({widest[(h + kHues - 1) % kHues], widest[h], widest[(h + 1) % kHues]});
    }

    const InkModel &model;

    bool In(const cmsCIELab &lab) const
    {
        if (bAboveBlack && lab.L < SolidBlackLightness() - kTolerance)
            return false;
        double t[4];
        return model.Printable(lab, t);
    }

    // The colour that the printer makes for lab: lab itself when it can,
    // else the point of the gamut's edge nearest to it, never of more chroma,
    // where lightness differences count LightnessWeight times and hue
    // differences kHueWeight times as much as chroma differences.
    cmsCIELab Map(const cmsCIELab &lab) const
    {
        if (In(lab))
            return lab;
        double C0 = std::hypot(lab.a, lab.b);
        if (C0 < 1e-3)
            return cmsCIELab{std::clamp(lab.L, dBlackL, 100.0), 0.0, 0.0};
        double h0 = std::atan2(lab.b, lab.a) * 180.0 / M_PI;
        Target t{lab.L, C0, h0, LightnessWeight(lab.L)};
        // Coarse: the samples of the hues nearby, nearest first, each from the
        // colour's own lightness outwards, as long as they may still win.
        int hc = (int)std::lround(h0), l0 = (int)std::lround(lab.L / kLevelStep);
        double bestH = h0, bestL = -1.0, bestCost = HUGE_VAL;
        for (int k = 0; k <= 2 * kHueSpan; k++) {
            int dh = (k + 1) / 2 * (k % 2 ? 1 : -1);
            int h = ((hc + dh) % kHues + kHues) % kHues;
            double hueCost = t.LeastHueCost(hc + dh, aWidest[h]);
            if (hueCost >= bestCost)
                continue;
            const float *lpMin = &aMin[h * kLevels];
            const float *lpMax = lpMin - aMin.data() + aMax.data();
            for (int j = 0; j < kLevels; j += 2) {
                double dL = t.wL * std::max(0.0, j * kLevelStep - std::abs(lab.L - l0 * kLevelStep));
                if (dL * dL + hueCost >= bestCost)
                    break;
                for (int i : {l0 + j, l0 - j}) {
                    double C, cost = i < 0 || i >= kLevels ? HUGE_VAL : t.Cost(i * kLevelStep, hc + dh, lpMin[i], lpMax[i], &C);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestH = hc + dh;
                        bestL = i * kLevelStep;
                    }
                    if (j == 0)
                        break;
                }
            }
        }
        if (bestL < 0.0) // no printable colour of less chroma nearby
            return cmsCIELab{std::clamp(lab.L, dBlackL, 100.0), 0.0, 0.0};
        // Fine: a pattern search between the samples, its steps halving.
        double stepH = 1.0, stepL = 2.0 * kLevelStep, C = 0.0;
        bestCost = CostAt(t, bestH, bestL, &C);
        while (stepH > 0.005) {
            bool moved = false;
            const double tries[4][2] = {{stepH, 0.0}, {-stepH, 0.0}, {0.0, stepL}, {0.0, -stepL}};
            for (const auto &d : tries) {
                double h = bestH + d[0], L = std::clamp(bestL + d[1], 0.0, 100.0), c;
                double cost = CostAt(t, h, L, &c);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestH = h;
                    bestL = L;
                    moved = true;
                }
            }
            if (!moved) {
                stepH *= 0.5;
                stepL *= 0.5;
            }
        }
        CostAt(t, bestH, bestL, &C);
        return LabOf(bestL, C, bestH);
    }

private:
    static const int kHues = 360;
    static const int kLevels = 201;
    static const int kHueSpan = 20;               // degrees searched either side
    static constexpr double kLevelStep = 100.0 / (kLevels - 1);
    static constexpr double kChromaLimit = 160.0; // beyond any ink's chroma
    static constexpr double kHueWeight = 2.0;

    bool bAboveBlack;
    std::vector<float> aMin, aMax; // chroma range per hue and level; max < 0: none
    double aWidest[kHues];         // the most chroma of each hue and its neighbours
    double dBlackL;

    // A colour to be mapped, and the cost of a point of the gamut's edge.
    struct Target {
        double L0, C0, h0, wL;

        // The least cost that hue h can have, whatever its lightness, when
        // no chroma above cWidest is printable there.
        double LeastHueCost(double h, double cWidest) const
        {
            double s = std::sin((h - h0) * M_PI / 360.0);
            double C = std::clamp(C0 * (1.0 - 2.0 * kHueWeight * kHueWeight * s * s), 0.0, std::min(C0, cWidest));
            double dC = C0 - C, dH = kHueWeight * 2.0 * std::sqrt(C0 * C) * s;
            return dC * dC + dH * dH;
        }

        // At lightness L and hue h (degrees) with printable chroma from
        // cMin to cMax: the best chroma (*pC) and its cost.
        double Cost(double L, double h, double cMin, double cMax, double *pC) const
        {
            if (cMax < 0.0 || cMin > C0)
                return HUGE_VAL;
            double s = std::sin((h - h0) * M_PI / 360.0);
            double C = std::clamp(C0 * (1.0 - 2.0 * kHueWeight * kHueWeight * s * s), cMin, std::min(cMax, C0));
            double dL = wL * (L - L0), dC = C0 - C, dH = kHueWeight * 2.0 * std::sqrt(C0 * C) * s;
            *pC = C;
            return dL * dL + dC * dC + dH * dH;
        }
    };

    double CostAt(const Target &t, double h, double L, double *pC) const
    {
        double cMin, cMax;
        if (!Range(h, L, &cMin, &cMax))
            return HUGE_VAL;
        return t.Cost(L, h, cMin, cMax, pC);
    }

    void BuildRange(int h, int level)
    {
        double L = level * kLevelStep;
        auto in = [&](double C) { return In(LabOf(L, C, h)); };
        // From the neutral when it is printable, else from the first printable chroma.
        double first = 0.0;
        if (!in(0.0)) {
            first = -1.0;
            for (double C = 2.0; C <= kChromaLimit; C += 2.0)
                if (in(C)) {
                    first = C;
                    break;
                }
            if (first < 0.0) {
                aMin[h * kLevels + level] = aMax[h * kLevels + level] = -1.0f;
                return;
            }
            double lo = first - 2.0, hi = first; // lo out, hi in
            for (int it = 0; it < 12; it++) {
                double mid = 0.5 * (lo + hi);
                (in(mid) ? hi : lo) = mid;
            }
            first = hi;
        }
        double lo = first, hi = kChromaLimit; // lo in, hi out
        for (int it = 0; it < 16; it++) {
            double mid = 0.5 * (lo + hi);
            (in(mid) ? lo : hi) = mid;
        }
        aMin[h * kLevels + level] = (float)first;
        aMax[h * kLevels + level] = (float)lo;
    }

    // The chroma range at hue h (degrees) and lightness L, interpolated;
    // false where some neighbouring sample has none.
    bool Range(double h, double L, double *pMin, double *pMax) const
    {
        h = std::fmod(h, 360.0);
        if (h < 0.0)
            h += 360.0;
        int h0 = std::min((int)h, kHues - 1);
        double fh = h - h0;
        int h1 = (h0 + 1) % kHues;
        double x = std::clamp(L / kLevelStep, 0.0, (double)(kLevels - 1));
        int l0 = std::min((int)x, kLevels - 2);
        double fl = x - l0;
        double lo = 0.0, hi = 0.0;
        const int idx[4] = {h0 * kLevels + l0, h0 * kLevels + l0 + 1, h1 * kLevels + l0, h1 * kLevels + l0 + 1};
        const double w[4] = {(1 - fh) * (1 - fl), (1 - fh) * fl, fh * (1 - fl), fh * fl};
        for (int i = 0; i < 4; i++) {
            if (w[i] > 0.0 && aMax[idx[i]] < 0.0f)
                return false;
            lo += w[i] * aMin[idx[i]];
            hi += w[i] * aMax[idx[i]];
        }
        *pMin = lo;
        *pMax = hi;
        return hi >= lo;
    }
};

// One inverse table: the gamut it maps into, and whether it is perceptual.
// The relative colorimetric one keeps where it put each sample, for the
// gamut tag, which samples the same points.
struct InverseTable {
    const Gamut *lpGamut;
    bool bPerceptual;
    std::vector<cmsCIELab> aMapped;
};

const int kForwardPoints = 17; // samples per ink of the forward tables
const int kInversePoints = 33; // samples per Lab axis of the inverse tables and the gamut tag

size_t InverseSample(const cmsUInt16Number In[])
{
    size_t index = 0;
    for (int i = 0; i < 3; i++)
        index = index * kInversePoints + (In[i] * (kInversePoints - 1) + 32767) / 65535;
    return index;
}

cmsInt32Number SampleForward(const cmsUInt16Number In[], cmsUInt16Number Out[], void *lpCargo)
{
    const InkModel &model = *static_cast<const InkModel *>(lpCargo);
    double ink[4];
    for (int i = 0; i < 4; i++)
        ink[i] = In[i] / 65535.0;
    cmsCIELab lab = model.Forward(ink);
    cmsFloat2LabEncodedV2(Out, &lab);
    return TRUE;
}

// The colour of a sample of the inverse tables and the gamut tag. Curves in
// front of them stretch the lightness so that the paper's white (L 100,
// which the profile's Lab encoding puts short of the top) falls on the last
// sample: white stays without ink.
cmsCIELab SampleLab(const cmsUInt16Number In[])
{
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, In);
    lab.L = In[0] * 100.0 / 65535.0;
    return lab;
}

cmsInt32Number SampleInverse(const cmsUInt16Number In[], cmsUInt16Number Out[], void *lpCargo)
{
    InverseTable &t = *static_cast<InverseTable *>(lpCargo);
    const Gamut &gamut = *t.lpGamut;
    cmsCIELab lab = SampleLab(In);
    if (gamut.model.media.bBlackInk) {
        // Below the black's knee a grey's lightness follows the black's
        // curve, so a grey prints with black alone at 255 - g, as the
        // driver sends a grey; and nothing prints darker than black, in
        // either table.
        lab = t.bPerceptual ? ShadowColour(lab) : ColorimetricShadowColour(lab);
    } else if (t.bPerceptual && lab.L < kShadowKnee) {
        // The lightness below the knee is pressed into the range from the
        // printer's darkest colour to the knee, by a curve that meets the
        // knee at the same slope; the neutral axis bends to that colour,
        // which without black ink is not quite neutral.
        cmsCIELab black = gamut.model.Darkest();
        double knee = kShadowKnee, a = 2.0 - knee / (knee - black.L), x = lab.L / knee;
        double s = a * x + (1.0 - a) * x * x;
        lab.L = black.L + (knee - black.L) * s;
        lab.a += black.a * (1.0 - s);
        lab.b += black.b * (1.0 - s);
    }
    cmsCIELab mapped = gamut.Map(lab);
    if (!t.bPerceptual)
        t.aMapped[InverseSample(In)] = mapped;
    double ink[4];
    gamut.model.SeparateNearest(mapped, ink);
    // The table holds effective coverages, and curves behind it give the
    // inks: black changes steeply near solid, and a table of its nominal
    // value would interpolate dark colours far off.
    for (int i = 0; i < 4; i++)
        Out[i] = (cmsUInt16Number)std::clamp(std::floor(gamut.model.Gain(i, ink[i]) * 65535.0 + 0.5), 0.0, 65535.0);
    return TRUE;
}

// The gamut tag: 0 for what the printer makes, else how far the colour lies
// from where the relative colorimetric table puts it (ΔE 100 = 1).
cmsInt32Number SampleGamut(const cmsUInt16Number In[], cmsUInt16Number Out[], void *lpCargo)
{
    const InverseTable &t = *static_cast<const InverseTable *>(lpCargo);
    cmsCIELab lab = SampleLab(In);
    double dE = 0.0;
    if (!t.lpGamut->In(lab))
        dE = std::max(cmsDeltaE(&lab, &t.aMapped[InverseSample(In)]), 0.5);
    Out[0] = (cmsUInt16Number)std::min(65535.0, std::floor(dE / 100.0 * 65535.0 + 0.5));
    return TRUE;
}

// A stage of tabulated curves, channel c taking x (0-1) to f(c, x).
template <typename F> cmsStage *Curves(int nChannels, F f)
{
    const int kEntries = 4096;
    cmsToneCurve *curves[4] = {};
    std::vector<cmsUInt16Number> values(kEntries);
    bool ok = true;
    for (int c = 0; c < nChannels; c++) {
        for (int j = 0; j < kEntries; j++)
            values[(size_t)j] = (cmsUInt16Number)std::clamp(std::floor(f(c, j / (kEntries - 1.0)) * 65535.0 + 0.5),
                                                            0.0, 65535.0);
        ok = (curves[c] = cmsBuildTabulatedToneCurve16(nullptr, kEntries, values.data())) != nullptr && ok;
    }
    cmsStage *lpStage = ok ? cmsStageAllocToneCurves(nullptr, (cmsUInt32Number)nChannels, curves) : nullptr;
    for (cmsToneCurve *c : curves)
        if (c != nullptr)
            cmsFreeToneCurve(c);
    return lpStage;
}

// The curves in front of the inverse tables and the gamut tag: the encoded
// lightness stretched so that L 100 comes to the top (see SampleLab).
cmsStage *LightnessCurves()
{
    return Curves(3, [](int c, double x) { return c == 0 ? std::min(1.0, x * 65535.0 / 65280.0) : x; });
}

// The curves behind the inverse tables: effective coverages to inks.
cmsStage *InkCurves(const InkModel &model)
{
    return Curves(4, [&](int c, double x) { return model.UnGain(c, x); });
}

// A table sampled by sampler between the stages lpBefore and lpAfter (each
// may be null, and is the pipeline's once passed).
cmsPipeline *SampledPipeline(int nIn, int nOut, int nGrid, cmsSAMPLER16 sampler, void *lpCargo,
                             cmsStage *lpBefore = nullptr, cmsStage *lpAfter = nullptr)
{
    cmsPipeline *lpPipe = cmsPipelineAlloc(nullptr, nIn, nOut);
    cmsStage *lpClut = cmsStageAllocCLut16bit(nullptr, nGrid, nIn, nOut, nullptr);
    bool ok = lpPipe != nullptr && lpClut != nullptr && cmsStageSampleCLut16bit(lpClut, sampler, lpCargo, 0);
    for (cmsStage **lpp : {&lpBefore, &lpClut, &lpAfter})
        if (*lpp != nullptr && ok && (ok = cmsPipelineInsertStage(lpPipe, cmsAT_END, *lpp)))
            *lpp = nullptr;
    if (ok)
        return lpPipe;
    fprintf(stderr, "gen-icc: cannot build a table\n");
    for (cmsStage *lpStage : {lpBefore, lpClut, lpAfter})
        if (lpStage != nullptr)
            cmsStageFree(lpStage);
    if (lpPipe != nullptr)
        cmsPipelineFree(lpPipe);
    return nullptr;
}

bool WriteText(cmsHPROFILE h, cmsTagSignature sig, const char *pszText)
{
    cmsMLU *lpMlu = cmsMLUalloc(nullptr, 1);
    bool ok = lpMlu != nullptr && cmsMLUsetASCII(lpMlu, "en", "US", pszText) && cmsWriteTag(h, sig, lpMlu);
    cmsMLUfree(lpMlu);
    return ok;
}

bool WriteTable(cmsHPROFILE h, cmsTagSignature sig, int nIn, int nOut, int nGrid, cmsSAMPLER16 sampler,
                void *lpCargo, cmsStage *lpBefore = nullptr, cmsStage *lpAfter = nullptr)
{
    cmsPipeline *lpPipe = SampledPipeline(nIn, nOut, nGrid, sampler, lpCargo, lpBefore, lpAfter);
    bool ok = lpPipe != nullptr && cmsWriteTag(h, sig, lpPipe);
    if (lpPipe != nullptr)
        cmsPipelineFree(lpPipe);
    return ok;
}

bool WriteOutputProfile(const std::string &dir, const Media &m)
{
    InkModel model(m);
    Gamut gamut(model);
    InverseTable perceptual{&gamut, true, {}};
    InverseTable relative{&gamut, false, std::vector<cmsCIELab>(kInversePoints * kInversePoints * kInversePoints)};

    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.4);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    bool ok = WriteText(h, cmsSigProfileDescriptionTag, m.pszDescription) &&
              WriteText(h, cmsSigCopyrightTag, "No copyright, use freely") &&
              cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // One forward table serves all intents.
    ok = ok && WriteTable(h, cmsSigAToB0Tag, 4, 3, kForwardPoints, SampleForward, &model) &&
         cmsLinkTag(h, cmsSigAToB1Tag, cmsSigAToB0Tag) && cmsLinkTag(h, cmsSigAToB2Tag, cmsSigAToB0Tag);
    ok = ok &&
         WriteTable(h, cmsSigBToA0Tag, 3, 4, kInversePoints, SampleInverse, &perceptual, LightnessCurves(),
                    InkCurves(model)) &&
         cmsLinkTag(h, cmsSigBToA2Tag, cmsSigBToA0Tag) &&
         WriteTable(h, cmsSigBToA1Tag, 3, 4, kInversePoints, SampleInverse, &relative, LightnessCurves(),
                    InkCurves(model)) &&
         WriteTable(h, cmsSigGamutTag, 3, 1, kInversePoints, SampleGamut, &relative, LightnessCurves());
    std::string path = dir + "/" + m.pszFile;
    ok = ok && cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    if (!ok)
        fprintf(stderr, "gen-icc: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteSrgbProfile(const std::string &dir, const char *pszName, const char *pszDescription,
                      cmsProfileClassSignature deviceClass)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    std::string path = dir + "/" + pszName;
    if (h != nullptr)
        cmsSetDeviceClass(h, deviceClass);
    bool ok = h != nullptr && WriteText(h, cmsSigProfileDescriptionTag, pszDescription) &&
              cmsSaveProfileToFile(h, path.c_str());
    if (h != nullptr)
        cmsCloseProfile(h);
    if (!ok)
        fprintf(stderr, "gen-icc: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

static const char kUsage[] =
    "usage: gen-icc OUTDIR\n"
    "Writes the colour profiles of the package into the folder OUTDIR.\n";

int main(int argc, char **argv)
{
    int status = CmdLine_OneArgument("gen-icc", kUsage, "argument", argc, argv);
    if (status >= 0)
        return status;
    bool ok = WriteSrgbProfile(argv[1], "TQI11B01.cmm", "QR-T5072 RGB input (sRGB)", cmsSigInputClass);
    ok = WriteSrgbProfile(argv[1], "tqsrgb.icm", "QR-T5072 printer (sRGB)", cmsSigOutputClass) && ok;
    for (const Media &m : kMedia)
        ok = WriteOutputProfile(argv[1], m) && ok;
    return ok ? 0 : 1;
}
