// The colour library on Little CMS with the generated profiles.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour_fixture.h"

namespace {

// Before each test the fixture installs the data files and the colour library file, so
// Color_LoadLibrary finds a real library and the generated profiles.
class RealLibrary : public ColourMachine {
protected:
    void SetUp() override
    {
        ColourMachine::SetUp();
        InstallDataFiles();
        Install(COLOR_LIBRARY_FILE);
    }

    // Runs one conversion through the job's colour state with four bytes per pixel in and out. The
    // row count is the byte count over four times the width, and both values are passed as WORD,
    // so they must stay below 65536.
    std::vector<uint8_t> Convert(ColourJob &job, std::vector<uint8_t> rgbx, unsigned width)
    {
        std::vector<uint8_t> out(rgbx.size());
        EXPECT_TRUE(Color_RunCms(job.color, rgbx.data(), out.data(), (WORD)width, (WORD)(rgbx.size() / 4 / width)));
        return out;
    }
};

TEST_F(RealLibrary, PaperStaysWhiteAndNeutralsGoToBlack)
{
    struct Case {
        WORD colorMode, media, intent;
    } cases[] = {{4, 1, 0}, {4, 8, 1}, {4, 10, 2}, {6, 1, 3}, {3, 1, 0}};
    for (const Case &c : cases) {
        ColourJob job(driverDir);
        ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
        PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
        page.wColorMode = c.colorMode;
        page.wMediaType = c.media;
        page.wRenderIntent = c.intent;
        Color_SetupPage(job.color, &job.ht, &page);
        Color_MakeCms(job.color);
        ASSERT_NE(job.color->runTransform, nullptr);
        // The input is sixteen greys from white (255) down to black (0) in steps of 17, then pure
        // red, one pixel per row.
        std::vector<uint8_t> in;
        for (int grey = 255; grey >= 0; grey -= 17)
            in.insert(in.end(), {(uint8_t)grey, (uint8_t)grey, (uint8_t)grey, 0});
        in.insert(in.end(), {255, 0, 0, 0});
        std::vector<uint8_t> out = Convert(job, in, 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
        int lastK = -1;
        // White at pixel 0 and red at the end are skipped; black at pixel 15 is inside the range,
        // and K may only grow as the greys darken.
        for (size_t i = 1; i + 1 < out.size() / 4; i++) {
            const uint8_t *p = &out[4 * i];
            EXPECT_GE(p[3], lastK) << "grey " << 255 - 17 * i;
            lastK = p[3];
            if (c.colorMode == 3) { // pages without a K plane: no black ink at all
                EXPECT_EQ(p[3], 0) << "grey " << 255 - 17 * i;
            } else { // black only, or nearly
                EXPECT_LE(std::max({p[0], p[1], p[2]}), 8) << "grey " << 255 - 17 * i;
            }
        }
        // The second-to-last pixel is the black input, grey 0.
        const uint8_t *black = &out[out.size() - 8];
        if (c.colorMode == 3) {
            EXPECT_GE(std::min({black[0], black[1], black[2]}), 128);
        } else {
            EXPECT_GE(black[3], 250);
            // Every intent prints black with black alone (text without
            // colour fringes, and no rich black).
            EXPECT_LE(std::max({black[0], black[1], black[2]}), 8);
        }
        // Pure red must print as magenta and yellow, with little cyan or black.
        const uint8_t *red = &out[out.size() - 4];
        EXPECT_LE(red[0], 40);
        EXPECT_GE(red[1], 200);
        EXPECT_GE(red[2], 200);
        EXPECT_LE(red[3], 40);
    }
}

// The library's remembered colours give what Little CMS gives.
TEST_F(RealLibrary, SameResultAsADirectTransform)
{
    ColourJob job(driverDir);
    ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
    PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
    Color_SetupPage(job.color, &job.ht, &page);
    cmsHPROFILE in = cmsOpenProfileFromFile(HostFile("TQI11B01.cmm").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(HostFile("TQOCMYKP.cmm").c_str(), "r");
    ASSERT_TRUE(in != nullptr && out != nullptr);
    cmsHTRANSFORM direct = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(direct, nullptr);
    // The image is 4928 by 40 pixels. Its first half holds random colours and its second half six
    // palette colours repeated, so remembered colours are reused many times; the fixed seed makes
    // every run the same.
    const unsigned width = 4928, rows = 40;
    std::mt19937 rng(5);
    std::vector<uint8_t> px((size_t)width * rows * 4);
    const uint32_t palette[6] = {0xFFFFFF, 0x000000, 0x0000FF, 0x33AA55, 0x808080, 0xF0E0D0};
    for (size_t i = 0; i < (size_t)width * rows; i++) {
        uint32_t v = i < (size_t)width * rows / 2 ? (uint32_t)rng() : palette[rng() % 6];
        // Copies the 32-bit value in host byte order into the pixel's four bytes.
        memcpy(&px[4 * i], &v, 4);
    }
    std::vector<uint8_t> want(px.size());
    cmsDoTransform(direct, px.data(), want.data(), width * rows);
    // Whole-buffer equality means every pixel served from the library's remembered colours must
    // match the direct transform exactly.
    EXPECT_EQ(Convert(job, px, width), want);
    cmsDeleteTransform(direct);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

TEST_F(RealLibrary, AFileThatIsNotAProfileIsRefused)
{
    // Overwrites the output profile with 4000 bytes that are not a profile before the job loads
    // it.
    WriteFile("TQOCMYKP.cmm", std::string(4000, 'x'));
    ColourJob job(driverDir);
    ASSERT_NE(Color_LoadLibrary(job.color), nullptr);
    PageInfo page = Page(PAGECOLOR_COLOR, COLOR_METHOD_LIBRARY);
    Color_SetupPage(job.color, &job.ht, &page);
    Color_MakeCms(job.color);
    EXPECT_EQ(job.color->outProfile, nullptr);
    EXPECT_EQ(job.color->runTransform, nullptr);
    // The conversion still succeeds without a transform. The expected pixel fits K = 255 - max(r,
    // g, b) = 55, with each ink 255 - channel - K, giving 0, 100 and 100.
    std::vector<uint8_t> out = Convert(job, {200, 100, 100, 0}, 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 100, 100, 55}));
}

} // namespace
