// icc-measure DIR: the measures of the output profiles in DIR (beside the
// input profile TQI11B01.cmm), as Markdown tables: ΔE76 of the colour
// checker and of the primaries and secondaries at full and half strength
// (with the largest lightness difference at half strength, and the
// lightness of each at half strength), and the inks of
// sRGB black and of greys, for the perceptual and the relative colorimetric
// intent; and, for every intent, how single colours as the driver sends
// them (a grey as black alone) print against the same colours as image
// pixels, and the inks of black; and, for every intent, the lightness of
// the darkest greys and of colours next to black, and how ramps from black
// to dark colours print.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cmdline_args.h"
#include "icc_measure.h"

using namespace iccmeasure;

namespace {

// These are the four output profiles looked for in DIR, and every table walks them in this order.
const char *const kOutputProfiles[] = {"TQOCMYKP.cmm", "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMY1.cmm"};
const int kIntents[] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                        INTENT_ABSOLUTE_COLORIMETRIC};
// These are short names for kIntents, index for index; the loops with i < 2 take only the first
// two, perceptual and relative colorimetric.
const char *const kIntentNames[] = {"perceptual", "relative", "saturation", "absolute"};

// Spread sums ΔE76 values for a mean (sum / n), keeps their maximum, and keeps the largest
// lightness difference in either direction. Every use adds at least one value, so n is never zero
// where it divides.
struct Spread {
    double sum = 0.0, largest = 0.0, largestL = 0.0;
    int n = 0;
    void Add(double dE, double dL)
    {
        sum += dE;
        largest = std::max(largest, dE);
        largestL = std::max(largestL, std::fabs(dL));
        n++;
    }
};

} // namespace

static const char kUsage[] =
    "usage: icc-measure DIR\n"
    "Prints the measures of the output profiles in the folder DIR (beside the input\n"
    "profile TQI11B01.cmm) as Markdown tables: the colour difference (ΔE76) of the\n"
    "colour checker, of the primaries and secondaries (and their lightness at half\n"
    "strength), the inks of greys, and how\n"
    "single colours as the driver sends them print against image pixels, the\n"
    "lightness of the darkest greys and of colours next to black, and how ramps from\n"
    "black to dark colours print.\n";

int main(int argc, char **argv)
{
    // A non-negative status ends the program with that status; a negative one goes on with argv[1]
    // as the folder.
    int status = CmdLine_OneArgument("icc-measure", kUsage, "folder", argc, argv);
    if (status >= 0)
        return status;
    // Every profile with every intent before the first table, so that a
    // profile that cannot be used is named with the reason and no table is
    // begun.
    for (const char *pszFile : kOutputProfiles)
        for (int iIntent : kIntents) {
            // This Printer is built only to check the pair and is destroyed at once; each table
            // below builds its own Printer again for every profile and intent.
            Printer printer(argv[1], pszFile, iIntent);
            if (!printer.Ready()) {
                fprintf(stderr, "icc-measure: cannot use %s/%s: %s\n", argv[1], pszFile, printer.Why().c_str());
                return 1;
            }
        }
    // The table has eight rows, one for each of the four profiles with perceptual and then
    // relative colorimetric.
    printf("| profile | intent | checker mean / max | full strength mean / max | half strength mean / max | "
           "half strength largest dL |\n|---|---|---|---|---|---|\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 2; i++) { // perceptual and relative colorimetric
            Printer printer(argv[1], pszFile, kIntents[i]);
            Spread checker, full, half;
            for (const Patch &p : kChecker)
                checker.Add(printer.DeltaE(p.rgb), 0.0);
            // Half strength is 128. Each primary's lightness difference is printed less wanted,
            // and Spread keeps the largest of its absolute values.
            for (int strength : {255, 128})
                for (const Rgb &rgb : Primaries((uint8_t)strength))
                    (strength == 255 ? full : half).Add(printer.DeltaE(rgb), printer.Printed(rgb).L - printer.Wanted(rgb).L);
            printf("| %s | %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %.2f |\n", pszFile, kIntentNames[i],
                   checker.sum / checker.n, checker.largest, full.sum / full.n, full.largest, half.sum / half.n,
                   half.largest, half.largestL);
        }
    printf("\nLightness of the primaries and secondaries at half strength, printed by the profile's own printer "
           "model (wanted L* in the heading):\n\n| profile | intent |");
    {
        // Wanted goes from the input profile to Lab by relative colorimetric whatever the output
        // profile or intent, so one Printer gives the heading for all rows.
        Printer any(argv[1], kOutputProfiles[0], kIntents[0]);
        for (const Rgb &rgb : Primaries(128))
            printf(" %s, L* %.1f |", Describe(rgb).c_str(), any.Wanted(rgb).L);
    }
    // The separator has two label columns and one for each of the six primaries.
    printf("\n|---|---|---|---|---|---|---|---|\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 2; i++) {
            Printer printer(argv[1], pszFile, kIntents[i]);
            printf("| %s | %s |", pszFile, kIntentNames[i]);
            for (const Rgb &rgb : Primaries(128))
                printf(" %.1f |", printer.Printed(rgb).L);
            printf("\n");
        }
    printf("\nInks (C/M/Y/K) of greys, from sRGB black (0) to white (255):\n\n| profile | intent |");
    // Steps of 16 up to 256, with 256 clamped to 255, give 17 columns: 0 to 240, then white.
    for (int v = 0; v <= 256; v += 16)
        printf(" %d |", std::min(v, 255));
    printf("\n|---|---|");
    for (int v = 0; v <= 256; v += 16)
        printf("---|");
    printf("\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 2; i++) {
            Printer printer(argv[1], pszFile, kIntents[i]);
            printf("| %s | %s |", pszFile, kIntentNames[i]);
            for (int v = 0; v <= 256; v += 16) {
                uint8_t g = (uint8_t)std::min(v, 255);
                // These are the image-pixel inks through the profile, so grey 0 shows what the
                // profile gives rather than black alone.
                Inks inks = printer.InksOf(Rgb{g, g, g});
                printf(" %d/%d/%d/%d |", inks[0], inks[1], inks[2], inks[3]);
            }
            printf("\n");
        }

    printf("\nSingle colours against image pixels. On a page of colour mode 6 (the driver's default) the driver sends "
           "a grey g of a fill, a line or text as black alone, 255 - g, and other single colours through the "
           "four-ink profile; image pixels, and all of a host-rendered page, go through the profile. Coverage gap: the "
           "largest difference in black coverage (255 = 1) over the greys 0-255, single colour less image pixels, "
           "at the grey named; CMY: the most colour ink (C + M + Y) of a grey as image pixels; L*: what grey 128 "
           "prints by the profile's own printer model; checker: ΔE76 of the colour checker drawn as single colours; "
           "black: the inks of sRGB black through the profile, as the driver sends black text and lines in colour "
           "mode 4 (colour matching by the system). Each row takes its intent's table for single colours and "
           "images alike (on a page of the perceptual intent the driver gives single colours the saturation "
           "intent).\n\n| profile | intent | coverage gap (grey) | CMY | grey 128 L* wanted / single colour / "
           "image | checker as single colours mean / max | black |\n|---|---|---|---|---|---|---|\n");
    // For TQOCMY1.cmm the condition fails before the first intent, so it gets no row here; the
    // other three profiles get one row for each of the four intents.
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 4 && strcmp(pszFile, "TQOCMY1.cmm") != 0; i++) { // colour mode 3 has no such rule
            Printer printer(argv[1], pszFile, kIntents[i]);
            double gap = 0.0;
            int gapGrey = 0, mostColour = 0;
            for (int v = 0; v <= 255; v++) {
                Rgb grey{(uint8_t)v, (uint8_t)v, (uint8_t)v};
                Inks image = printer.InksOf(grey), single = printer.SingleColourInks(grey);
                // The difference is signed, in units of full coverage. If grey 128 gets K127 as a
                // single colour and K100 as image pixels, d is 27/255, about +0.106. Only a
                // strictly larger magnitude replaces gap, so on a tie the darker grey is kept.
                double d = (single[3] - image[3]) / 255.0;
                if (std::fabs(d) > std::fabs(gap))
                    gap = d, gapGrey = v;
                // This is the colour ink of a grey as image pixels, summed over C, M and Y, so it
                // can reach 765.
                mostColour = std::max(mostColour, image[0] + image[1] + image[2]);
            }
            Rgb mid{128, 128, 128};
            Spread checker;
            for (const Patch &p : kChecker) {
                // Grey patches go as black alone and the rest through the profile, as
                // SingleColourInks chooses, and each is measured against the colour wanted for the
                // same sRGB.
                cmsCIELab want = printer.Wanted(p.rgb), got = printer.ColourOf(printer.SingleColourInks(p.rgb));
                checker.Add(cmsDeltaE(&want, &got), 0.0);
            }
            // The last cell is sRGB black's inks through the profile, not its single-colour form,
            // which would be black alone.
            printf("| %s | %s | %+.3f (%d) | %d | %.1f / %.1f / %.1f | %.2f / %.2f | %s |\n", pszFile, kIntentNames[i], gap,
                   gapGrey, mostColour, printer.Wanted(mid).L, printer.ColourOf(printer.SingleColourInks(mid)).L,
                   printer.Printed(mid).L, checker.sum / checker.n, checker.largest,
                   Describe(printer.InksOf(Rgb{0, 0, 0})).c_str());
        }

    printf("\nShadows, by the profile's own printer model: the lightness of the darkest greys and of two colours next "
           "to black, as image pixels through the profile (on a page of colour mode 6 the driver sends a grey single "
           "colour as black alone, 255 - g, which the four-ink profiles give the greys too).\n\n| profile | intent |");
    // There are five greys from black in steps of 16, then two colours next to black; the
    // separator below has nine columns, two labels and these seven.
    const Rgb shadows[] = {{0, 0, 0}, {16, 16, 16}, {32, 32, 32}, {48, 48, 48}, {64, 64, 64}, {8, 8, 8}, {8, 8, 12}};
    for (const Rgb &rgb : shadows)
        printf(" (%d, %d, %d) |", rgb[0], rgb[1], rgb[2]);
    printf("\n|---|---|---|---|---|---|---|---|---|\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 4; i++) {
            Printer printer(argv[1], pszFile, kIntents[i]);
            printf("| %s | %s |", pszFile, kIntentNames[i]);
            for (const Rgb &rgb : shadows)
                printf(" %.1f |", printer.Printed(rgb).L);
            printf("\n");
        }

    printf("\nRamps from black to dark colours (the primaries and secondaries at half strength, colours between two of "
           "their hues, colours a little off the neutral axis), one step a level, by the profile's own printer "
           "model: the lightness of black, the lowest lightness on any ramp, and the largest fall below a lighter "
           "step before it on the same ramp.\n\n| profile | intent | black L* | lowest L* (at) | largest fall (at) "
           "|\n|---|---|---|---|---|\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 4; i++) {
            Printer printer(argv[1], pszFile, kIntents[i]);
            // The lowest starts at 100, so the first ramp below it replaces it. The largest fall
            // starts at 0, so with no fall anywhere the cell shows 0.00 at sRGB (0, 0, 0).
            Ramp worst;
            worst.dLowest = 100.0;
            // Each of the sixteen dark colours gets its own ramp from black; across all of them,
            // only the lowest L* and the largest fall are kept, each with the step where it
            // occurred.
            for (const Rgb &rgb : kDarkColours) {
                Ramp ramp = printer.RampFromBlack(rgb);
                if (ramp.dLowest < worst.dLowest) {
                    worst.dLowest = ramp.dLowest;
                    worst.lowestAt = ramp.lowestAt;
                }
                if (ramp.dLargestFall > worst.dLargestFall) {
                    worst.dLargestFall = ramp.dLargestFall;
                    worst.fallAt = ramp.fallAt;
                }
            }
            // Black's own lightness is printed beside the lowest, so a ramp step that prints
            // darker than black shows as a lowest L* below the black L* cell.
            printf("| %s | %s | %.2f | %.2f (%s) | %.2f (%s) |\n", pszFile, kIntentNames[i],
                   printer.Printed(Rgb{0, 0, 0}).L, worst.dLowest, Describe(worst.lowestAt).c_str(),
                   worst.dLargestFall, Describe(worst.fallAt).c_str());
        }
    return 0;
}
