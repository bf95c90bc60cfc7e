// The output profiles as the build generates them, measured through Little
// CMS as a colour engineer measures a printer profile: sRGB through the
// input profile and an output profile into 8-bit inks (as the colour library
// converts them), and those inks back to Lab through the same output
// profile's own printer model, its forward table (relative colorimetric).
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "test_machine.h"

namespace {

typedef std::array<uint8_t, 3> Rgb;
typedef std::array<uint8_t, 4> Inks; // C, M, Y, K, 255 = solid

struct OutputProfile {
    const char *pszFile;
    bool bBlackInk;
    double dTotalInk; // the media's total ink, 1.0 = one solid
};

const OutputProfile kProfiles[] = {
    {"TQOCMYKP.cmm", true, 3.0},
    {"TQOCMYKT.cmm", true, 2.4},
    {"TQOCMYKC.cmm", true, 3.2},
    {"TQOCMY1.cmm", false, 3.0},
};

const int kIntents[] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION};

// One output profile with one rendering intent.
class Printer {
public:
    Printer(const char *pszFile, int iIntent)
    {
        std::string bin = TestMachine::BinDir() + "/";
        hInput = cmsOpenProfileFromFile((bin + "TQI11B01.cmm").c_str(), "r");
        hOutput = cmsOpenProfileFromFile((bin + pszFile).c_str(), "r");
        hLab = cmsCreateLab4Profile(nullptr);
        if (hInput == nullptr || hOutput == nullptr || hLab == nullptr)
            return;
        hToInks = cmsCreateTransform(hInput, TYPE_RGB_8, hOutput, TYPE_CMYK_8, iIntent, 0);
        hWanted = cmsCreateTransform(hInput, TYPE_RGB_8, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        hPrinted = cmsCreateTransform(hOutput, TYPE_CMYK_8, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        hLabToInks = cmsCreateTransform(hLab, TYPE_Lab_DBL, hOutput, TYPE_CMYK_16, iIntent, 0);
        hInksToLab = cmsCreateTransform(hOutput, TYPE_CMYK_16, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    }
    ~Printer()
    {
        for (cmsHTRANSFORM h : {hToInks, hWanted, hPrinted, hLabToInks, hInksToLab})
            if (h != nullptr)
                cmsDeleteTransform(h);
        for (cmsHPROFILE h : {hInput, hOutput, hLab})
            if (h != nullptr)
                cmsCloseProfile(h);
    }
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    bool Ready() const { return hToInks && hWanted && hPrinted && hLabToInks && hInksToLab; }

    Inks InksOf(const Rgb &rgb) const
    {
        Inks inks;
        cmsDoTransform(hToInks, rgb.data(), inks.data(), 1);
        return inks;
    }
    cmsCIELab Wanted(const Rgb &rgb) const
    {
        cmsCIELab lab;
        cmsDoTransform(hWanted, rgb.data(), &lab, 1);
        return lab;
    }
    cmsCIELab Printed(const Rgb &rgb) const
    {
        Inks inks = InksOf(rgb);
        cmsCIELab lab;
        cmsDoTransform(hPrinted, inks.data(), &lab, 1);
        return lab;
    }
    double DeltaE(const Rgb &rgb) const
    {
        cmsCIELab want = Wanted(rgb), got = Printed(rgb);
        return cmsDeltaE(&want, &got);
    }
    // The colour of 16-bit inks, and that colour printed through the profile.
    cmsCIELab ColourOfInks(const cmsUInt16Number inks[4]) const
    {
        cmsCIELab lab;
        cmsDoTransform(hInksToLab, inks, &lab, 1);
        return lab;
    }
    cmsCIELab Reprinted(const cmsCIELab &lab) const
    {
        cmsUInt16Number inks[4];
        cmsDoTransform(hLabToInks, &lab, inks, 1);
        return ColourOfInks(inks);
    }

private:
    cmsHPROFILE hInput = nullptr, hOutput = nullptr, hLab = nullptr;
    cmsHTRANSFORM hToInks = nullptr, hWanted = nullptr, hPrinted = nullptr;
    cmsHTRANSFORM hLabToInks = nullptr, hInksToLab = nullptr;
};

std::string Describe(const OutputProfile &p, int iIntent)
{
    return std::string(p.pszFile) + " intent " + std::to_string(iIntent);
}

std::string Describe(const Rgb &rgb)
{
    return "sRGB (" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ")";
}

std::string Describe(const Inks &k)
{
    return "inks " + std::to_string(k[0]) + "/" + std::to_string(k[1]) + "/" + std::to_string(k[2]) + "/" +
           std::to_string(k[3]);
}

// The 24 patches of the standard colour checker in sRGB, each with the
// largest ΔE76 allowed. The yellow patch lies beyond the printer's yellow:
// no mix of its inks comes nearer than 10.8 to it.
struct Patch {
    const char *pszName;
    Rgb rgb;
    double dLimit;
};
const Patch kChecker[24] = {
    {"dark skin", {115, 82, 68}, 10},      {"light skin", {194, 150, 130}, 10},
    {"blue sky", {98, 122, 157}, 10},      {"foliage", {87, 108, 67}, 10},
    {"blue flower", {133, 128, 177}, 10},  {"bluish green", {103, 189, 170}, 10},
    {"orange", {214, 126, 44}, 10},        {"purplish blue", {80, 91, 166}, 10},
    {"moderate red", {193, 90, 99}, 10},   {"purple", {94, 60, 108}, 10},
    {"yellow green", {157, 188, 64}, 10},  {"orange yellow", {224, 163, 46}, 10},
    {"blue", {56, 61, 150}, 10},           {"green", {70, 148, 73}, 10},
    {"red", {175, 54, 60}, 10},            {"yellow", {231, 199, 31}, 11},
    {"magenta", {187, 86, 149}, 10},       {"cyan", {8, 133, 161}, 10},
    {"white", {243, 243, 242}, 10},        {"neutral 8", {200, 200, 200}, 10},
    {"neutral 6.5", {160, 160, 160}, 10},  {"neutral 5", {122, 122, 121}, 10},
    {"neutral 3.5", {85, 85, 85}, 10},     {"black", {52, 52, 52}, 10},
};

TEST(OutputProfiles, ColourCheckerPrintsCloseToItsColours)
{
    for (const OutputProfile &p : kProfiles) {
        Printer printer(p.pszFile, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(printer.Ready()) << p.pszFile;
        double sum = 0.0;
        for (const Patch &patch : kChecker) {
            double dE = printer.DeltaE(patch.rgb);
            sum += dE;
            EXPECT_LE(dE, patch.dLimit) << p.pszFile << ": " << patch.pszName;
        }
        EXPECT_LE(sum / 24.0, 2.5) << p.pszFile << ": mean ΔE76 of the colour checker";
    }
}

// Saturated colours that the inks cannot reach keep their lightness: the
// primaries and secondaries at half strength, and dark colours of the
// drawing sample that used to print far too light.
TEST(OutputProfiles, DarkSaturatedColoursKeepTheirLightness)
{
    const Rgb colours[] = {{128, 0, 0}, {0, 128, 0}, {0, 0, 128},   {0, 128, 128}, {128, 0, 128},
                           {128, 128, 0}, {0, 120, 0}, {210, 0, 0}, {120, 0, 160}, {0, 40, 120}};
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue; // without black the darkest blue is far lighter than (0, 0, 128)
        Printer printer(p.pszFile, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(printer.Ready()) << p.pszFile;
        for (const Rgb &rgb : colours) {
            cmsCIELab want = printer.Wanted(rgb), got = printer.Printed(rgb);
            EXPECT_NEAR(got.L, want.L, 4.0) << p.pszFile << ": " << Describe(rgb) << " "
                                            << Describe(printer.InksOf(rgb));
        }
    }
}

// Along a ramp from black to a primary or secondary the print never gets
// darker (beyond a unit, which the strongest yellows give back in chroma
// near the printer's yellow), and stronger colours of one hue stay apart instead of all
// becoming the same solid inks. (Relative colorimetric without black ink
// is left out: its black is the darkest neutral, while dark reds and blues
// of the three inks are darker still.)
TEST(OutputProfiles, StrongerColoursOfOneHuePrintLighterAndApart)
{
    const Rgb hues[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const Rgb apart[][2] = {{{0, 120, 0}, {0, 150, 0}}, {{0, 150, 0}, {0, 255, 0}}, {{210, 0, 0}, {255, 0, 0}}};
    for (const OutputProfile &p : kProfiles)
        for (int intent : kIntents) {
            Printer printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            if (!p.bBlackInk && intent == INTENT_RELATIVE_COLORIMETRIC)
                continue;
            for (const Rgb &hue : hues) {
                double lastL = -1.0;
                for (int v = 0; v <= 255; v += 15) {
                    Rgb rgb = {(uint8_t)(hue[0] * v), (uint8_t)(hue[1] * v), (uint8_t)(hue[2] * v)};
                    double L = printer.Printed(rgb).L;
                    EXPECT_GE(L, lastL - 1.0) << Describe(p, intent) << ": " << Describe(rgb);
                    lastL = std::max(lastL, L);
                }
            }
            for (const auto &pair : apart)
                EXPECT_GE(printer.Printed(pair[1]).L - printer.Printed(pair[0]).L, 1.0)
                    << Describe(p, intent) << ": " << Describe(pair[0]) << " and " << Describe(pair[1]);
        }
}

// Greys print with black alone in the four-ink profiles: from white down to
// black in perceptual and saturation (so black text has no colour fringes),
// down to solid black's lightness (sRGB grey 48) in relative colorimetric,
// which gives darker greys a rich black. Darker greys take more black.
TEST(OutputProfiles, GreysPrintWithBlackAlone)
{
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue;
        for (int intent : kIntents) {
            Printer printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            int darkest = intent == INTENT_RELATIVE_COLORIMETRIC ? 48 : 0;
            int lastK = -1;
            for (int grey = 256; grey >= darkest; grey -= 16) {
                Rgb rgb;
                rgb.fill((uint8_t)std::min(grey, 255));
                Inks inks = printer.InksOf(rgb);
                EXPECT_LE(std::max({inks[0], inks[1], inks[2]}), 8) << Describe(p, intent) << ": " << Describe(rgb)
                                                                   << " " << Describe(inks);
                EXPECT_GE(inks[3], lastK) << Describe(p, intent) << ": " << Describe(rgb);
                lastK = inks[3];
            }
            if (darkest == 0) {
                EXPECT_GE(lastK, 250) << Describe(p, intent) << ": black";
            }
        }
    }
}

// The three-ink profile serves pages without a black plane: no colour,
// black included, puts anything into K, and black still prints dark.
TEST(OutputProfiles, ThreeInkProfilePutsNothingInBlack)
{
    for (int intent : kIntents) {
        Printer printer("TQOCMY1.cmm", intent);
        ASSERT_TRUE(printer.Ready()) << intent;
        for (int r = 0; r <= 255; r += 51)
            for (int g = 0; g <= 255; g += 51)
                for (int b = 0; b <= 255; b += 51) {
                    Rgb rgb = {(uint8_t)r, (uint8_t)g, (uint8_t)b};
                    EXPECT_EQ(printer.InksOf(rgb)[3], 0) << "intent " << intent << ": " << Describe(rgb);
                }
        EXPECT_LE(printer.Printed(Rgb{0, 0, 0}).L, 25.0) << "intent " << intent;
    }
}

// What the inks print comes back as the same colour: black with at most two
// of the colour inks (what the four-ink profiles make), or any mix of the
// three colour inks (the three-ink profile), within the media's total ink.
TEST(OutputProfiles, ColoursTheInksMakeComeBackTheSame)
{
    for (const OutputProfile &p : kProfiles) {
        Printer printer(p.pszFile, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(printer.Ready()) << p.pszFile;
        double worst = 0.0, sum = 0.0;
        int n = 0;
        for (int c = 0; c <= 4; c++)
            for (int m = 0; m <= 4; m++)
                for (int y = 0; y <= 4; y++)
                    for (int k = 0; k <= 4; k++) {
                        if (p.bBlackInk ? std::min({c, m, y}) > 0 : k > 0)
                            continue;
                        if ((c + m + y + k) / 4.0 > p.dTotalInk)
                            continue;
                        cmsUInt16Number inks[4] = {(cmsUInt16Number)(c * 16383.75), (cmsUInt16Number)(m * 16383.75),
                                                   (cmsUInt16Number)(y * 16383.75), (cmsUInt16Number)(k * 16383.75)};
                        cmsCIELab lab = printer.ColourOfInks(inks), again = printer.Reprinted(lab);
                        double dE = cmsDeltaE(&lab, &again);
                        worst = std::max(worst, dE);
                        sum += dE;
                        n++;
                        EXPECT_LE(dE, 3.5) << p.pszFile << ": inks " << c << "/" << m << "/" << y << "/" << k << " (quarters)";
                    }
        EXPECT_LE(sum / n, 1.5) << p.pszFile;
    }
}

// No colour takes more ink than the media's limit.
TEST(OutputProfiles, InksStayWithinTheMediaTotal)
{
    for (const OutputProfile &p : kProfiles)
        for (int intent : kIntents) {
            Printer printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            int most = 0;
            Rgb where{};
            for (int r = 0; r <= 255; r += 17)
                for (int g = 0; g <= 255; g += 17)
                    for (int b = 0; b <= 255; b += 17) {
                        Rgb rgb = {(uint8_t)r, (uint8_t)g, (uint8_t)b};
                        Inks inks = printer.InksOf(rgb);
                        int total = inks[0] + inks[1] + inks[2] + inks[3];
                        if (total > most) {
                            most = total;
                            where = rgb;
                        }
                    }
            EXPECT_LE(most, p.dTotalInk * 255 + 8) << Describe(p, intent) << ": " << Describe(where);
        }
}

} // namespace
