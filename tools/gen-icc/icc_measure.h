// Measuring an output profile as a colour engineer measures a printer
// profile, through Little CMS: sRGB through the input profile and the output
// profile into 8-bit inks (as the colour library converts them), and those
// inks back to Lab through the same output profile's own printer model, its
// forward table (relative colorimetric). Used by the tests and icc-measure.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <string>

namespace iccmeasure {

typedef std::array<uint8_t, 3> Rgb;
typedef std::array<uint8_t, 4> Inks; // C, M, Y, K, 255 = solid

// The 24 patches of the standard colour checker, in sRGB.
struct Patch {
    const char *pszName;
    Rgb rgb;
};
extern const Patch kChecker[24];

// The six primaries and secondaries at strength v.
std::array<Rgb, 6> Primaries(uint8_t v);

// Dark colours that ramps from black lead to: the primaries and
// secondaries at half strength, colours between two of their hues, and a
// few colours a little off the neutral axis, one of them next to black.
extern const Rgb kDarkColours[16];

// A ramp from black to a colour as printed, one step for each level of the
// colour's largest component: its lowest lightness and where, and the
// largest fall below a lighter step before it and where.
struct Ramp {
    double dLowest = 0.0, dLargestFall = 0.0;
    Rgb lowestAt{}, fallAt{};
};

// One output profile (beside the input profile TQI11B01.cmm in dir) with one
// rendering intent.
class Printer {
public:
    Printer(const std::string &dir, const char *pszFile, int iIntent);
    ~Printer();
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    bool Ready() const;
    // Why the profiles cannot be used with the intent, when not Ready: a
    // file that cannot be read, one Little CMS does not take as a profile,
    // a profile of the wrong kind, a transform it cannot make (with Little
    // CMS's own message).
    const std::string &Why() const { return m_why; }
    Inks InksOf(const Rgb &rgb) const;
    // The inks the driver sends for rgb as a single colour (a fill, a line,
    // text) on a page of colour mode 6: a grey g as black alone, 255 - g,
    // any other colour through the profile as InksOf.
    Inks SingleColourInks(const Rgb &rgb) const;
    cmsCIELab ColourOf(const Inks &inks) const; // what 8-bit inks print
    cmsCIELab Wanted(const Rgb &rgb) const;  // the colour of rgb
    cmsCIELab Printed(const Rgb &rgb) const; // the colour of its inks
    double DeltaE(const Rgb &rgb) const;     // ΔE76 between the two
    Ramp RampFromBlack(const Rgb &rgb) const;
    // The colour of 16-bit inks, and that colour printed through the profile.
    cmsCIELab ColourOfInks(const cmsUInt16Number inks[4]) const;
    cmsCIELab Reprinted(const cmsCIELab &lab) const;

private:
    cmsHPROFILE Open(const std::string &path, cmsColorSpaceSignature space, const char *pszKind);
    cmsHTRANSFORM Transform(cmsHPROFILE hFrom, cmsUInt32Number from, cmsHPROFILE hTo, cmsUInt32Number to, int iIntent);

    cmsContext m_context = nullptr; // Little CMS's messages go into m_lcmsError
    std::string m_why, m_lcmsError, m_output;
    cmsHPROFILE hInput = nullptr, hOutput = nullptr, hLab = nullptr;
    cmsHTRANSFORM hToInks = nullptr, hWanted = nullptr, hPrinted = nullptr;
    cmsHTRANSFORM hLabToInks = nullptr, hInksToLab = nullptr;
};

std::string Describe(const Rgb &rgb);
std::string Describe(const Inks &inks);

} // namespace iccmeasure
