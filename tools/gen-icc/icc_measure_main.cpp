// icc-measure DIR: the measures of the output profiles in DIR (beside the
// input profile TQI11B01.cmm), as Markdown tables: ΔE76 of the colour
// checker and of the primaries and secondaries at full and half strength
// (with the largest lightness difference at half strength), and the inks of
// sRGB black and of greys, for the perceptual and the relative colorimetric
// intent.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cmdline_args.h"
#include "icc_measure.h"

using namespace iccmeasure;

namespace {

const char *const kOutputProfiles[] = {"TQOCMYKP.cmm", "TQOCMYKT.cmm", "TQOCMYKC.cmm", "TQOCMY1.cmm"};
const int kIntents[] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC};
const char *const kIntentNames[] = {"perceptual", "relative"};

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
    "colour checker, of the primaries and secondaries, and the inks of greys.\n";

int main(int argc, char **argv)
{
    if (CmdLine_WantsHelp(argc, argv))
        return CmdLine_Help(kUsage);
    if (argc < 2) {
        fputs(kUsage, stderr);
        return CMDLINE_BAD_ARGUMENTS;
    }
    if (argc > 2)
        return CmdLine_ArgError("icc-measure", "one folder only (\"%s\" is one too many)", argv[2]);
    printf("| profile | intent | checker mean / max | full strength mean / max | half strength mean / max | "
           "half strength largest dL |\n|---|---|---|---|---|---|\n");
    for (const char *pszFile : kOutputProfiles)
        for (int i = 0; i < 2; i++) {
            Printer printer(argv[1], pszFile, kIntents[i]);
            if (!printer.Ready()) {
                fprintf(stderr, "icc-measure: cannot use %s/%s\n", argv[1], pszFile);
                return 1;
            }
            Spread checker, full, half;
            for (const Patch &p : kChecker)
                checker.Add(printer.DeltaE(p.rgb), 0.0);
            for (int strength : {255, 128})
                for (const Rgb &rgb : Primaries((uint8_t)strength))
                    (strength == 255 ? full : half).Add(printer.DeltaE(rgb), printer.Printed(rgb).L - printer.Wanted(rgb).L);
            printf("| %s | %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %.2f |\n", pszFile, kIntentNames[i],
                   checker.sum / checker.n, checker.largest, full.sum / full.n, full.largest, half.sum / half.n,
                   half.largest, half.largestL);
        }
    printf("\nInks (C/M/Y/K) of greys, from sRGB black (0) to white (255):\n\n| profile | intent |");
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
                Inks inks = printer.InksOf(Rgb{g, g, g});
                printf(" %d/%d/%d/%d |", inks[0], inks[1], inks[2], inks[3]);
            }
            printf("\n");
        }
    return 0;
}
