// The output profiles as the build generates them, measured through Little
// CMS and each profile's own printer model (icc_measure.h).
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "icc_measure.h"
#include "test_machine.h"

namespace {

using namespace iccmeasure;
using iccmeasure::Describe;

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

std::string Describe(const OutputProfile &p, int iIntent)
{
    return std::string(p.pszFile) + " intent " + std::to_string(iIntent);
}

// Printing a profile of the build's through one rendering intent.
struct BuiltPrinter : Printer {
    BuiltPrinter(const char *pszFile, int iIntent) : Printer(TestMachine::BinDir(), pszFile, iIntent) {}
};

// What the colour library and the driver expect of an output profile, and
// the tags an ICC output profile must carry.
TEST(OutputProfiles, AreCmykOutputProfilesWithEveryRequiredTag)
{
    const cmsTagSignature tags[] = {cmsSigProfileDescriptionTag, cmsSigMediaWhitePointTag, cmsSigCopyrightTag,
                                    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
                                    cmsSigBToA2Tag, cmsSigGamutTag};
    for (const OutputProfile &p : kProfiles) {
        cmsHPROFILE h = cmsOpenProfileFromFile((TestMachine::BinDir() + "/" + p.pszFile).c_str(), "r");
        ASSERT_NE(h, nullptr) << p.pszFile;
        EXPECT_EQ(cmsGetDeviceClass(h), cmsSigOutputClass) << p.pszFile;
        EXPECT_EQ(cmsGetColorSpace(h), cmsSigCmykData) << p.pszFile;
        EXPECT_EQ(cmsGetPCS(h), cmsSigLabData) << p.pszFile;
        for (cmsTagSignature tag : tags)
            EXPECT_TRUE(cmsIsTag(h, tag)) << p.pszFile << ": tag " << std::hex << (unsigned)tag;
        cmsCloseProfile(h);
    }
}

TEST(OutputProfiles, ColourCheckerPrintsCloseToItsColours)
{
    for (const OutputProfile &p : kProfiles) {
        BuiltPrinter printer(p.pszFile, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(printer.Ready()) << p.pszFile;
        double sum = 0.0;
        for (const Patch &patch : kChecker) {
            double dE = printer.DeltaE(patch.rgb);
            sum += dE;
            EXPECT_LE(dE, 10.0) << p.pszFile << ": " << patch.pszName;
        }
        EXPECT_LE(sum / 24.0, 2.5) << p.pszFile << ": mean ΔE76 of the colour checker";
    }
}

// Saturated colours that the inks cannot reach keep their lightness: the
// primaries and secondaries at half strength, and dark colours of the
// drawing sample that used to print far too light. Nothing prints darker
// than black, in any intent, so a colour darker than black keeps black's
// lightness instead.
TEST(OutputProfiles, DarkSaturatedColoursKeepTheirLightness)
{
    std::vector<Rgb> colours = {{0, 120, 0}, {210, 0, 0}, {120, 0, 160}, {0, 40, 120}};
    for (const Rgb &rgb : Primaries(128))
        colours.push_back(rgb);
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue; // without black the darkest blue is far lighter than (0, 0, 128)
        for (int intent : kIntents) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            const double floorL = printer.Printed(Rgb{0, 0, 0}).L;
            for (const Rgb &rgb : colours) {
                cmsCIELab want = printer.Wanted(rgb), got = printer.Printed(rgb);
                EXPECT_NEAR(got.L, std::max(want.L, floorL), 4.0)
                    << Describe(p, intent) << ": " << Describe(rgb) << " " << Describe(printer.InksOf(rgb));
            }
        }
    }
}

// The colorimetric intents print what the inks can make as it is: the
// primaries and secondaries at half strength, which the inks cannot reach,
// print with their own lightness, within 2.9. Where that lightness is below
// black's, as (0, 0, 128)'s (L* 11.3), which black and two colour inks
// could print, the colour prints at black's lightness instead, within 2:
// nothing prints darker than black.
TEST(OutputProfiles, HalfStrengthColoursKeepTheirLightnessColorimetrically)
{
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue;
        for (int intent : {INTENT_RELATIVE_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC}) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            const double blackL = printer.Printed(Rgb{0, 0, 0}).L;
            for (const Rgb &rgb : Primaries(128)) {
                const double wantL = printer.Wanted(rgb).L;
                EXPECT_NEAR(printer.Printed(rgb).L, std::max(wantL, blackL), wantL < blackL ? 2.0 : 2.9)
                    << Describe(p, intent) << ": " << Describe(rgb) << " " << Describe(printer.InksOf(rgb));
            }
        }
    }
}

// Along a ramp from black to a primary or secondary the print never gets
// darker (beyond a unit, which the strongest yellows give back in chroma
// near the printer's yellow), in any intent, with or without black ink, and
// stronger colours of one hue stay apart instead of all becoming the same
// solid inks.
TEST(OutputProfiles, StrongerColoursOfOneHuePrintLighterAndApart)
{
    const Rgb hues[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const Rgb apart[][2] = {{{0, 120, 0}, {0, 150, 0}}, {{0, 150, 0}, {0, 255, 0}}, {{210, 0, 0}, {255, 0, 0}}};
    for (const OutputProfile &p : kProfiles)
        for (int intent : kIntents) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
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

// Nothing prints darker than black, in any intent: a ramp from black to a
// dark colour (a dark red, green or blue, a mixture, a colour a little off
// the neutral axis) starts at black's lightness and never falls below it or
// below a lighter step before it, so shadow detail next to black does not
// turn darker than black, nor a gradient show a dark band where it leaves
// black. That holds under the colorimetric intents too, though black and
// two colour inks could print the darkest reds, greens and blues darker
// than black alone. What a ramp may still lose is the tables' noise where
// lightness hardly changes: three quarters of a unit below black, a unit
// below an earlier step.
TEST(OutputProfiles, RampsFromBlackNeverPrintDarkerThanBlack)
{
    for (const OutputProfile &p : kProfiles)
        for (int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                           INTENT_ABSOLUTE_COLORIMETRIC}) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            const double blackL = printer.Printed(Rgb{0, 0, 0}).L;
            for (const Rgb &rgb : kDarkColours) {
                Ramp ramp = printer.RampFromBlack(rgb);
                EXPECT_GE(ramp.dLowest, blackL - 0.75) << Describe(p, intent) << ": towards " << Describe(rgb)
                                                       << ", at " << Describe(ramp.lowestAt);
                EXPECT_LE(ramp.dLargestFall, 1.0) << Describe(p, intent) << ": towards " << Describe(rgb) << ", at "
                                                  << Describe(ramp.fallAt);
            }
        }
}

// Greys print with black alone in the four-ink profiles, from white down to
// black in every intent (so black text has no colour fringes, and no rich
// black). Darker greys take more black.
TEST(OutputProfiles, GreysPrintWithBlackAlone)
{
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue;
        for (int intent : kIntents) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            int lastK = -1;
            for (int grey = 256; grey >= 0; grey -= 16) {
                Rgb rgb;
                rgb.fill((uint8_t)std::min(grey, 255));
                Inks inks = printer.InksOf(rgb);
                EXPECT_LE(std::max({inks[0], inks[1], inks[2]}), 8) << Describe(p, intent) << ": " << Describe(rgb)
                                                                   << " " << Describe(inks);
                EXPECT_GE(inks[3], lastK) << Describe(p, intent) << ": " << Describe(rgb);
                lastK = inks[3];
            }
            EXPECT_GE(lastK, 250) << Describe(p, intent) << ": black";
        }
    }
}

// On a page of colour mode 6 the driver sends a grey single colour (a fill,
// a line, text) as black alone, 255 - g, for a printer whose black is
// calibrated so. Image pixels, and every pixel of a host-rendered page, go
// through the profiles: in every intent they give each grey that same
// black and no colour ink, so a grey prints alike however it is drawn; and
// by the profiles' own printer model that black prints the grey's
// lightness, down to the greys a little lighter than solid black.
TEST(OutputProfiles, GreysTakeTheBlackTheDriverSendsForThem)
{
    for (const OutputProfile &p : kProfiles) {
        if (!p.bBlackInk)
            continue;
        for (int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                           INTENT_ABSOLUTE_COLORIMETRIC}) {
            BuiltPrinter printer(p.pszFile, intent);
            ASSERT_TRUE(printer.Ready()) << Describe(p, intent);
            for (int grey = 0; grey <= 255; grey++) {
                Rgb rgb;
                rgb.fill((uint8_t)grey);
                Inks inks = printer.InksOf(rgb);
                EXPECT_NEAR(inks[3], 255 - grey, 1) << Describe(p, intent) << ": " << Describe(rgb);
                EXPECT_LE(std::max({inks[0], inks[1], inks[2]}), 1) << Describe(p, intent) << ": " << Describe(rgb)
                                                                   << " " << Describe(inks);
                if (grey >= 64) {
                    EXPECT_NEAR(printer.ColourOf(Inks{0, 0, 0, (uint8_t)(255 - grey)}).L, printer.Wanted(rgb).L, 1.0)
                        << Describe(p, intent) << ": " << Describe(rgb) << " sent as black alone";
                }
            }
        }
    }
}

// The three-ink profile serves pages without a black plane: no colour,
// black included, puts anything into K, and black still prints dark.
TEST(OutputProfiles, ThreeInkProfilePutsNothingInBlack)
{
    for (int intent : kIntents) {
        BuiltPrinter printer("TQOCMY1.cmm", intent);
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
// Black and two colour inks also make colours darker than solid black,
// which the four-ink profiles never print (nothing prints darker than
// black): those come back lifted, no darker than black and no lighter than
// the black's knee.
TEST(OutputProfiles, ColoursTheInksMakeComeBackTheSame)
{
    const cmsUInt16Number solidBlack[4] = {0, 0, 0, 65535};
    for (const OutputProfile &p : kProfiles) {
        BuiltPrinter printer(p.pszFile, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(printer.Ready()) << p.pszFile;
        const double blackL = printer.ColourOfInks(solidBlack).L;
        double sum = 0.0;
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
                        const std::string where = std::string(p.pszFile) + ": inks " + std::to_string(c) + "/" +
                                                  std::to_string(m) + "/" + std::to_string(y) + "/" +
                                                  std::to_string(k) + " (quarters)";
                        if (p.bBlackInk && lab.L < blackL) {
                            EXPECT_GE(again.L, blackL - 0.5) << where;
                            EXPECT_LE(again.L, 24.0) << where;
                            continue;
                        }
                        double dE = cmsDeltaE(&lab, &again);
                        sum += dE;
                        n++;
                        EXPECT_LE(dE, 3.5) << where;
                    }
        EXPECT_LE(sum / n, 1.5) << p.pszFile;
    }
}

// No colour takes more ink than the media's limit.
TEST(OutputProfiles, InksStayWithinTheMediaTotal)
{
    for (const OutputProfile &p : kProfiles)
        for (int intent : kIntents) {
            BuiltPrinter printer(p.pszFile, intent);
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
