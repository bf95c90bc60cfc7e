/*
 * Wraps one Little CMS context, the input profile, an output profile and a Lab profile in a
 * Printer whose five transforms measure how sRGB prints. The constructor opens the profiles and
 * builds the transforms in a fixed order. The first failure stops every later step and leaves its
 * reason in m_why, so Ready is false and Why names that one cause. The measuring methods then
 * chain the transforms one pixel at a time: sRGB to inks and inks back to Lab give the printed
 * colour, and sRGB straight to Lab gives the wanted one.
 */
#include "icc_measure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace iccmeasure {

const Patch kChecker[24] = {
    {"dark skin", {115, 82, 68}},     {"light skin", {194, 150, 130}},  {"blue sky", {98, 122, 157}},
    {"foliage", {87, 108, 67}},       {"blue flower", {133, 128, 177}}, {"bluish green", {103, 189, 170}},
    {"orange", {214, 126, 44}},       {"purplish blue", {80, 91, 166}}, {"moderate red", {193, 90, 99}},
    {"purple", {94, 60, 108}},        {"yellow green", {157, 188, 64}}, {"orange yellow", {224, 163, 46}},
    {"blue", {56, 61, 150}},          {"green", {70, 148, 73}},         {"red", {175, 54, 60}},
    {"yellow", {231, 199, 31}},       {"magenta", {187, 86, 149}},      {"cyan", {8, 133, 161}},
    {"white", {243, 243, 242}},       {"neutral 8", {200, 200, 200}},   {"neutral 6.5", {160, 160, 160}},
    {"neutral 5", {122, 122, 121}},   {"neutral 3.5", {85, 85, 85}},    {"black", {52, 52, 52}},
};

std::array<Rgb, 6> Primaries(uint8_t v)
{
    return {Rgb{v, 0, 0}, Rgb{0, v, 0}, Rgb{0, 0, v}, Rgb{0, v, v}, Rgb{v, 0, v}, Rgb{v, v, 0}};
}

const Rgb kDarkColours[16] = {
    {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {0, 128, 128}, {128, 0, 128}, {128, 128, 0},
    {128, 64, 0},  {0, 128, 64},  {64, 0, 128},  {128, 0, 64},  {64, 128, 0},  {0, 64, 128},
    {40, 32, 48},  {48, 40, 32},  {32, 48, 40},  {8, 8, 12},
};

namespace {

// Little CMS's error handler: the context's user data is the address of m_lcmsError, so each
// message overwrites that string and only the last message of a call is kept. The context holds
// this object's own member, so a copy would report into the original's string.
void KeepError(cmsContext context, cmsUInt32Number, const char *pszText)
{
    *static_cast<std::string *>(cmsGetContextUserData(context)) = pszText;
}

const char *IntentName(int iIntent)
{
    switch (iIntent) {
    case INTENT_PERCEPTUAL: return "perceptual";
    case INTENT_RELATIVE_COLORIMETRIC: return "relative colorimetric";
    case INTENT_SATURATION: return "saturation";
    case INTENT_ABSOLUTE_COLORIMETRIC: return "absolute colorimetric";
    default: return "unknown";
    }
}

} // namespace

// Each step runs only when the one before it succeeded. The output profile is opened only if the
// input opened, the Lab profile only if the output opened, and Transform gives nullptr once m_why
// is set. Handles left null are skipped by the destructor, so it frees just what was made.
Printer::Printer(const std::string &dir, const char *pszFile, int iIntent)
{
    m_context = cmsCreateContext(nullptr, &m_lcmsError);
    if (m_context == nullptr) {
        m_why = "Little CMS cannot start";
        return;
    }
    cmsSetLogErrorHandlerTHR(m_context, KeepError);
    m_output = pszFile;
    hInput = Open(dir + "/TQI11B01.cmm", cmsSigRgbData, "an RGB input");
    hOutput = hInput != nullptr ? Open(dir + "/" + pszFile, cmsSigCmykData, "a CMYK output") : nullptr;
    hLab = hOutput != nullptr ? cmsCreateLab4ProfileTHR(m_context, nullptr) : nullptr;
    if (hLab == nullptr) {
        if (m_why.empty())
            m_why = "Little CMS cannot make a Lab profile";
        return;
    }
    // The two transforms into inks take the chosen intent, and the three into Lab always use
    // relative colorimetric, so only the way into inks changes with the intent.
    hToInks = Transform(hInput, TYPE_RGB_8, hOutput, TYPE_CMYK_8, iIntent);
    hWanted = Transform(hInput, TYPE_RGB_8, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
    hPrinted = Transform(hOutput, TYPE_CMYK_8, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
    hLabToInks = Transform(hLab, TYPE_Lab_DBL, hOutput, TYPE_CMYK_16, iIntent);
    hInksToLab = Transform(hOutput, TYPE_CMYK_16, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC);
}

// The file is opened with fopen first, so a missing or unreadable file is reported with errno's
// reason rather than as a file that is no profile.
cmsHPROFILE Printer::Open(const std::string &path, cmsColorSpaceSignature space, const char *pszKind)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        m_why = "cannot read " + path + ": " + strerror(errno);
        return nullptr;
    }
    fclose(f);
    m_lcmsError.clear();
    cmsHPROFILE h = cmsOpenProfileFromFileTHR(m_context, path.c_str(), "r");
    if (h == nullptr) {
        m_why = path + " is no ICC profile Little CMS can read" +
                (m_lcmsError.empty() ? std::string() : " (" + m_lcmsError + ")");
        return nullptr;
    }
    if (cmsGetColorSpace(h) != space) {
        m_why = path + " is not " + pszKind + " profile";
        cmsCloseProfile(h);
        return nullptr;
    }
    return h;
}

cmsHTRANSFORM Printer::Transform(cmsHPROFILE hFrom, cmsUInt32Number from, cmsHPROFILE hTo, cmsUInt32Number to,
                                 int iIntent)
{
    // Once any step has failed, no later transform is tried, so m_why keeps the first reason.
    if (!m_why.empty())
        return nullptr;
    m_lcmsError.clear();
    cmsHTRANSFORM h = cmsCreateTransformTHR(m_context, hFrom, from, hTo, to, iIntent, 0);
    if (h == nullptr) {
        // The wording depends on which end is Lab. For example, the transform from the output
        // profile to Lab failing under relative colorimetric gives "Little CMS makes no relative
        // colorimetric transform from <output file> to Lab", with Little CMS's message in brackets
        // when it sent one.
        m_why = std::string("Little CMS makes no ") + IntentName(iIntent) + " transform " +
                (hFrom == hLab ? "from Lab to " + m_output
                 : hTo == hLab ? "from " + std::string(hFrom == hInput ? "TQI11B01.cmm" : m_output) + " to Lab"
                               : "from TQI11B01.cmm to " + m_output) +
                (m_lcmsError.empty() ? std::string() : " (" + m_lcmsError + ")");
    }
    return h;
}

Printer::~Printer()
{
    for (cmsHTRANSFORM h : {hToInks, hWanted, hPrinted, hLabToInks, hInksToLab})
        if (h != nullptr)
            cmsDeleteTransform(h);
    for (cmsHPROFILE h : {hInput, hOutput, hLab})
        if (h != nullptr)
            cmsCloseProfile(h);
    if (m_context != nullptr)
        cmsDeleteContext(m_context);
}

bool Printer::Ready() const
{
    return hToInks != nullptr && hWanted != nullptr && hPrinted != nullptr && hLabToInks != nullptr &&
           hInksToLab != nullptr;
}

Inks Printer::InksOf(const Rgb &rgb) const
{
    Inks inks;
    cmsDoTransform(hToInks, rgb.data(), inks.data(), 1);
    return inks;
}

// A grey becomes black ink alone at the inverse of its level, without the profile: (128, 128, 128)
// gives K127 and sRGB black gives K255. Anything not exactly grey goes through InksOf.
Inks Printer::SingleColourInks(const Rgb &rgb) const
{
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2])
        return Inks{0, 0, 0, (uint8_t)(255 - rgb[0])};
    return InksOf(rgb);
}

cmsCIELab Printer::ColourOf(const Inks &inks) const
{
    cmsCIELab lab;
    cmsDoTransform(hPrinted, inks.data(), &lab, 1);
    return lab;
}

cmsCIELab Printer::Wanted(const Rgb &rgb) const
{
    cmsCIELab lab;
    cmsDoTransform(hWanted, rgb.data(), &lab, 1);
    return lab;
}

cmsCIELab Printer::Printed(const Rgb &rgb) const
{
    return ColourOf(InksOf(rgb));
}

double Printer::DeltaE(const Rgb &rgb) const
{
    cmsCIELab want = Wanted(rgb), got = Printed(rgb);
    return cmsDeltaE(&want, &got);
}

// There is one step per level of the largest component, and each component is scaled by step/top
// and rounded by adding top/2. For (128, 64, 0), top is 128, and step 64 gives (128*64+64)/128 =
// 64 and (64*64+64)/128 = 32, so (64, 32, 0). std::max(top, 1) keeps black from dividing by zero,
// and black then has one step, itself.
Ramp Printer::RampFromBlack(const Rgb &rgb) const
{
    const int top = std::max({rgb[0], rgb[1], rgb[2]});
    Ramp ramp;
    double highest = 0.0;
    for (int step = 0; step <= top; step++) {
        Rgb at;
        for (int i = 0; i < 3; i++)
            at[i] = (uint8_t)((rgb[i] * step + top / 2) / std::max(top, 1));
        double L = Printed(at).L;
        if (step == 0 || L < ramp.dLowest) {
            ramp.dLowest = L;
            ramp.lowestAt = at;
        }
        // The fall is measured from the lightest step so far, not from the step just before, so a
        // slow drop over many steps counts in full.
        if (step > 0 && highest - L > ramp.dLargestFall) {
            ramp.dLargestFall = highest - L;
            ramp.fallAt = at;
        }
        highest = std::max(highest, L);
    }
    return ramp;
}

cmsCIELab Printer::ColourOfInks(const cmsUInt16Number inks[4]) const
{
    cmsCIELab lab;
    cmsDoTransform(hInksToLab, inks, &lab, 1);
    return lab;
}

// Lab goes to 16-bit inks by the chosen intent, then back to Lab by relative colorimetric; the
// difference from lab is what the round trip through the profile loses.
cmsCIELab Printer::Reprinted(const cmsCIELab &lab) const
{
    cmsUInt16Number inks[4];
    cmsDoTransform(hLabToInks, &lab, inks, 1);
    return ColourOfInks(inks);
}

std::string Describe(const Rgb &rgb)
{
    return "sRGB (" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ")";
}

std::string Describe(const Inks &inks)
{
    return "C" + std::to_string(inks[0]) + " M" + std::to_string(inks[1]) + " Y" + std::to_string(inks[2]) + " K" +
           std::to_string(inks[3]);
}

} // namespace iccmeasure
