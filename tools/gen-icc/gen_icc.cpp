// gen-icc OUTDIR: writes the colour profiles of the package.
//
//   TQI11B01.cmm  RGB input profile (sRGB).
//   TQOCMYKP.cmm  CMYK output profile, plain paper.
//   TQOCMYKT.cmm  CMYK output profile, transparencies.
//   TQOCMYKC.cmm  CMYK output profile, coated paper.
//   TQOCMY1.cmm   CMYK output profile with black only in the shadows.
//   tqsrgb.icm    The printer's profile for the system's colour management:
//                 the printer takes sRGB, so an sRGB profile of the printer
//                 device class.
//
// The printer is modelled by block densities: each toner absorbs in the red,
// green and blue thirds of the spectrum with a solid density of its own
// (with the unwanted absorptions of real toners), halftone dots grow by a
// dot gain that depends on the media, and the densities of the layers add.
// The reflectance of each third then gives the colour as linear RGB on the
// paper's white, which the sRGB primaries (adapted to D50) turn into XYZ and
// Lab. The forward tables (CMYK to Lab) sample this model; the inverse
// tables (Lab to CMYK) solve it: the CMY densities that give a colour are
// found by a 3 x 3 solve, the largest black that the colour allows (full
// grey-component replacement) is taken out of them, and the inks are
// limited to the media's total ink.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Solid densities in the red, green and blue thirds.
const double kSolid[4][3] = {
    {1.40, 0.48, 0.16},  // cyan
    {0.12, 1.32, 0.58},  // magenta
    {0.03, 0.10, 1.08},  // yellow
    {1.60, 1.60, 1.60},  // black
};
// sRGB primaries adapted to D50: linear RGB to XYZ.
const double kRgbToXyz[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};
const double kMaxDensity = 2.6; // a deeper colour than any ink mix reaches

struct InkModel {
    const char *pszFile;
    const char *pszDescription;
    double dDotGain;     // dot gain at 50 %
    double dTotalInk;    // total ink limit, 1.0 = one solid
    bool bShadowBlack;   // black only in the shadows instead of full replacement
};

const InkModel kModels[] = {
    {"TQOCMYKP.cmm", "QR-T5072 plain paper", 0.15, 3.00, false},
    {"TQOCMYKT.cmm", "QR-T5072 transparency", 0.08, 2.40, false},
    {"TQOCMYKC.cmm", "QR-T5072 coated paper", 0.10, 3.20, false},
    {"TQOCMY1.cmm", "QR-T5072 colour ink", 0.15, 3.00, true},
};

struct Solver {
    const InkModel *lpModel;
    double aInv[3][3];  // inverse of the CMY density matrix
    double aBlack[3];   // CMY effective coverages that match the black solid
    int iIntent;
    double dBlackL;     // L* of the deepest neutral (for the perceptual tables)
};

double Gain(const InkModel &m, double c) { return c + 4.0 * m.dDotGain * c * (1.0 - c); }

double UnGain(const InkModel &m, double t)
{
    // t = c + g c (1 - c) with g = 4 x dot gain: solve g c^2 - (1 + g) c + t = 0.
    double g = 4.0 * m.dDotGain;
    if (g == 0.0)
        return t;
    double disc = (1.0 + g) * (1.0 + g) - 4.0 * g * t;
    double c = ((1.0 + g) - std::sqrt(disc < 0.0 ? 0.0 : disc)) / (2.0 * g);
    return c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c);
}

cmsCIELab Forward(const InkModel &m, const double cmyk[4])
{
    double rgb[3];
    for (int band = 0; band < 3; band++) {
        double d = 0.0;
        for (int i = 0; i < 4; i++)
            d += Gain(m, cmyk[i]) * kSolid[i][band];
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

// Lab to ink coverages, with the black generation and the ink limit.
void Inverse(const Solver &s, cmsCIELab lab, double cmyk[4])
{
    const InkModel &m = *s.lpModel;
    if (s.iIntent != INTENT_RELATIVE_COLORIMETRIC && s.iIntent != INTENT_ABSOLUTE_COLORIMETRIC) {
        // Perceptual and saturation: the lightness range ends at the deepest
        // neutral the printer makes, so shadows keep their detail.
        lab.L = s.dBlackL + lab.L * (100.0 - s.dBlackL) / 100.0;
        if (s.iIntent == INTENT_SATURATION) {
            lab.a *= 1.15;
            lab.b *= 1.15;
        }
    }
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    double xyzv[3] = {xyz.X, xyz.Y, xyz.Z}, xyzToRgb[3][3], rgb[3];
    Invert3(kRgbToXyz, xyzToRgb);
    Mul3(xyzToRgb, xyzv, rgb);
    double dens[3];
    for (int band = 0; band < 3; band++) {
        double r = rgb[band];
        double rMin = std::pow(10.0, -kMaxDensity);
        if (r < rMin)
            r = rMin;
        if (r > 1.0)
            r = 1.0;
        dens[band] = -std::log10(r);
    }
    double t0[3];
    Mul3(s.aInv, dens, t0);
    // The largest black whose removal leaves no ink negative.
    double kMax = 1.0;
    for (int i = 0; i < 3; i++) {
        double ti = t0[i] < 0.0 ? 0.0 : t0[i];
        if (s.aBlack[i] > 0.0 && ti / s.aBlack[i] < kMax)
            kMax = ti / s.aBlack[i];
    }
    if (kMax < 0.0)
        kMax = 0.0;
    double k = kMax;
    if (m.bShadowBlack)
        k = kMax <= 0.5 ? 0.0 : (kMax - 0.5) / 0.5 * kMax;
    double tk = k; // coverage that gives the black density
    for (int i = 0; i < 3; i++) {
        double t = t0[i] - tk * s.aBlack[i];
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        cmyk[i] = UnGain(m, t);
    }
    cmyk[3] = UnGain(m, tk > 1.0 ? 1.0 : tk);
    double sum = cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3];
    if (sum > m.dTotalInk) {
        double f = (m.dTotalInk - cmyk[3]) / (sum - cmyk[3]);
        for (int i = 0; i < 3; i++)
            cmyk[i] *= f < 0.0 ? 0.0 : f;
    }
}

cmsInt32Number SampleForward(const cmsUInt16Number In[], cmsUInt16Number Out[], void *lpCargo)
{
    const Solver &s = *static_cast<const Solver *>(lpCargo);
    double cmyk[4];
    for (int i = 0; i < 4; i++)
        cmyk[i] = In[i] / 65535.0;
    cmsCIELab lab = Forward(*s.lpModel, cmyk);
    cmsFloat2LabEncodedV2(Out, &lab);
    return TRUE;
}

cmsInt32Number SampleInverse(const cmsUInt16Number In[], cmsUInt16Number Out[], void *lpCargo)
{
    const Solver &s = *static_cast<const Solver *>(lpCargo);
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, In);
    double cmyk[4];
    Inverse(s, lab, cmyk);
    for (int i = 0; i < 4; i++) {
        double v = std::floor(cmyk[i] * 65535.0 + 0.5);
        Out[i] = (cmsUInt16Number)(v < 0.0 ? 0.0 : (v > 65535.0 ? 65535.0 : v));
    }
    return TRUE;
}

cmsPipeline *SampledPipeline(int nIn, int nOut, int nGrid, cmsSAMPLER16 sampler, Solver *lpSolver)
{
    cmsPipeline *lpPipe = cmsPipelineAlloc(nullptr, nIn, nOut);
    cmsStage *lpClut = cmsStageAllocCLut16bit(nullptr, nGrid, nIn, nOut, nullptr);
    if (lpPipe == nullptr || lpClut == nullptr || !cmsStageSampleCLut16bit(lpClut, sampler, lpSolver, 0) ||
        !cmsPipelineInsertStage(lpPipe, cmsAT_END, lpClut)) {
        fprintf(stderr, "gen-icc: cannot build a table\n");
        return nullptr;
    }
    return lpPipe;
}

bool WriteText(cmsHPROFILE h, cmsTagSignature sig, const char *pszText)
{
    cmsMLU *lpMlu = cmsMLUalloc(nullptr, 1);
    bool ok = lpMlu != nullptr && cmsMLUsetASCII(lpMlu, "en", "US", pszText) && cmsWriteTag(h, sig, lpMlu);
    cmsMLUfree(lpMlu);
    return ok;
}

bool WriteOutputProfile(const std::string &dir, const InkModel &m)
{
    Solver s{};
    s.lpModel = &m;
    double a[3][3];
    for (int band = 0; band < 3; band++)
        for (int i = 0; i < 3; i++)
            a[band][i] = kSolid[i][band];
    Invert3(a, s.aInv);
    Mul3(s.aInv, kSolid[3], s.aBlack);
    // The deepest neutral: black solid with the most CMY the ink limit allows.
    s.iIntent = INTENT_RELATIVE_COLORIMETRIC;
    double darkest[4];
    cmsCIELab black = {0.0, 0.0, 0.0};
    Inverse(s, black, darkest);
    s.dBlackL = Forward(m, darkest).L;

    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.4);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    bool ok = WriteText(h, cmsSigProfileDescriptionTag, m.pszDescription) &&
              WriteText(h, cmsSigCopyrightTag, "No copyright, use freely") &&
              cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline *lpForward = SampledPipeline(4, 3, 11, SampleForward, &s);
    // One forward table serves all intents.
    ok = ok && lpForward != nullptr && cmsWriteTag(h, cmsSigAToB0Tag, lpForward) &&
         cmsLinkTag(h, cmsSigAToB1Tag, cmsSigAToB0Tag) && cmsLinkTag(h, cmsSigAToB2Tag, cmsSigAToB0Tag);
    if (lpForward != nullptr)
        cmsPipelineFree(lpForward);

    const cmsTagSignature kInverseTags[3] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
    const int kIntents[3] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION};
    for (int i = 0; i < 3 && ok; i++) {
        s.iIntent = kIntents[i];
        cmsPipeline *lpInverse = SampledPipeline(3, 4, 33, SampleInverse, &s);
        ok = lpInverse != nullptr && cmsWriteTag(h, kInverseTags[i], lpInverse);
        if (lpInverse != nullptr)
            cmsPipelineFree(lpInverse);
    }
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

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gen-icc OUTDIR\n");
        return 2;
    }
    bool ok = WriteSrgbProfile(argv[1], "TQI11B01.cmm", "QR-T5072 RGB input (sRGB)", cmsSigInputClass);
    ok = WriteSrgbProfile(argv[1], "tqsrgb.icm", "QR-T5072 printer (sRGB)", cmsSigOutputClass) && ok;
    for (const InkModel &m : kModels)
        ok = WriteOutputProfile(argv[1], m) && ok;
    return ok ? 0 : 1;
}
