// The driver DEVMODE: defaults, merge of an application's DEVMODE, size
// conversion and the bounded wide copy.
#include <functional>
#include <vector>

#include "device_fixture.h"

namespace {

class DevModeTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        DevMode_SetDefaults(&m_dm, u"Quorvalen QR-T5072 PCL");
        memcpy(&m_defaults, &m_dm, sizeof(m_dm));
    }
    DEVMODEW *Pub() { return DevMode_Public(&m_dm); }

    alignas(8) DriverDevMode m_dm;
    alignas(8) DriverDevMode m_defaults;
};

// ---- defaults -----------------------------------------------------------------------------

struct FieldValue {
    size_t offset;
    int width; // bytes
    unsigned long value;
};

TEST_F(DevModeTest, DefaultsAtTheirOffsets)
{
    static const FieldValue kDefaults[] = {
        {0x40, 2, 0x401},     {0x42, 2, 0x400},  {0x44, 2, 220},    {0x46, 2, 482},   {0x48, 4, 0x0200FF13},
        {0x4C, 2, 1},         {0x4E, 2, 1},      {0x50, 2, 0},      {0x52, 2, 0},     {0x54, 2, 100},
        {0x56, 2, 1},         {0x58, 2, 7},      {0x5A, 2, 600},    {0x5C, 2, 2},     {0x5E, 2, 1},
        {0x60, 2, 600},       {0x62, 2, 2},      {0x64, 2, 0},      {0xA6, 2, 0},     {0xA8, 4, 24},
        {0xAC, 4, 0},         {0xB0, 4, 0},      {0xB4, 4, 0},      {0xB8, 4, 0},     {0xBC, 4, 1},
        {0xC0, 4, 0},         {0xC4, 4, 1},      {0xC8, 4, 3},      {0xCC, 4, 0},     {0xD8, 4, 0},
        // private part
        {0xDC, 4, 0},         {0xE0, 2, 0},      {0xE2, 2, 0},      {0xE4, 2, 1},     {0xE6, 2, 1},
        {0xE8, 2, 0},         {0xEA, 2, 0},      {0xEC, 4, 0},      {0x16C, 2, 2},    {0x16E, 2, 2},
        {0x170, 2, 0},        {0x172, 2, 6},     {0x174, 2, 0},     {0x176, 2, 50},   {0x178, 2, 50},
        {0x17A, 2, 50},       {0x17C, 2, 50},    {0x17E, 2, 50},    {0x180, 2, 50},   {0x182, 2, 50},
        {0x184, 2, 0},        {0x186, 2, 0},     {0x188, 4, 0},     {0x18C, 4, 1},    {0x190, 4, 0},
        {0x194, 4, 0},        {0x198, 4, 0},     {0x19C, 2, 12},    {0x19E, 4, 150000}, {0x1A2, 2, 0},
        {0x224, 2, 0},        {0x2A6, 2, 0},     {0x2AC, 2, 0},     {0x2B0, 2, 0},    {0x2B4, 4, 0},
        {0x2B8, 2, 0},        {0x2BA, 4, 0},
    };
    for (const FieldValue &f : kDefaults) {
        SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << f.offset);
        unsigned long v = f.width == 2 ? ReadU16(&m_dm, f.offset) : ReadU32(&m_dm, f.offset);
        EXPECT_EQ(v, f.value);
    }
    // "Letter" as wide text, the rest of the form name zero.
    const char16_t kLetter[] = u"Letter";
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(ReadU16(&m_dm, 0x66 + 2 * i), i < 6 ? (unsigned)kLetter[i] : 0u) << i;
    // Only the first 16 characters of the device name, the rest zero.
    const char16_t kName[] = u"Quorvalen QR-T5072 PCL";
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(ReadU16(&m_dm, 2 * i), i < 16 ? (unsigned)kName[i] : 0u) << i;
}

TEST_F(DevModeTest, DefaultsWithoutDeviceName)
{
    alignas(8) DriverDevMode dm;
    memset(&dm, 0xCC, sizeof(dm));
    EXPECT_TRUE(DevMode_SetDefaults(&dm, nullptr));
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(ReadU16(&dm, 2 * i), 0u);
    EXPECT_EQ(ReadU16(&dm, 0x44), 220u);
}

// ---- merge ----------------------------------------------------------------------------------

struct MergeCase {
    const char *name;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    std::function<void(AppDevMode &)> setup;
    BOOL result;
    std::function<void(const DriverDevMode &dm, AppDevMode &in)> check;
};

#define PUB(dm) DevMode_Public(&(dm))

TEST_F(DevModeTest, MergeCases)
{
    const DWORD kAll = DEVMODE_DEFAULT_FIELDS;
    const std::vector<MergeCase> cases = {
        {"user interface DEVMODE taken whole, out-of-range values fixed", 220, 482, kAll,
         [](AppDevMode &in) {
             DEVMODEW *p = in.Public();
             p->dmCopies = 0;
             p->dmScale = 5000;
             p->dmOrientation = 3;
             p->dmDuplex = 2;
             p->dmTTOption = 3;
             p->dmCollate = 1;
             p->dmICMMethod = 2;
             p->dmMediaType = 3;
             p->dmDitherType = 4;
             p->dmDefaultSource = 258;
             p->dmPrintQuality = 1200;
             p->dmYResolution = 600;
             memcpy(p->dmDeviceName, u"Other", 12);
             memcpy(p->dmFormName, u"A4\0", 6);
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             const DEVMODEW *p = PUB(dm);
             EXPECT_EQ(p->dmCopies, 1);
             EXPECT_EQ(p->dmScale, 100);
             EXPECT_EQ(p->dmOrientation, 1);
             EXPECT_EQ(p->dmDuplex, 2);
             EXPECT_EQ(p->dmTTOption, 3);
             EXPECT_EQ(p->dmCollate, 1);
             EXPECT_EQ(p->dmICMMethod, 2u);
             EXPECT_EQ(p->dmMediaType, 3u);
             EXPECT_EQ(p->dmDitherType, 4u);
             EXPECT_EQ(p->dmDefaultSource, 258);
             EXPECT_EQ(p->dmPrintQuality, 1200);
             EXPECT_EQ(p->dmYResolution, 1200);
             EXPECT_EQ(p->dmDeviceName[0], u'O');
             EXPECT_EQ(p->dmDeviceName[5], 0);
             EXPECT_EQ(p->dmFormName[0], u'A');
             EXPECT_EQ(p->dmFields, DEVMODE_DEFAULT_FIELDS);
             EXPECT_EQ(p->dmSize, 220);
             EXPECT_EQ(p->dmDriverExtra, 482);
             EXPECT_EQ(p->dmDriverVersion, 0x400);
             EXPECT_EQ(p->dmSpecVersion, 0x401);
         }},
        {"quality 300 becomes 600", 220, 482, DM_PRINTQUALITY,
         [](AppDevMode &in) { in.Public()->dmPrintQuality = 300; }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmPrintQuality, 600);
             EXPECT_EQ(PUB(dm)->dmYResolution, 600);
             EXPECT_EQ(in.Public()->dmPrintQuality, 600); // normalised in place
         }},
        {"quality 400 becomes 600", 220, 482, DM_PRINTQUALITY,
         [](AppDevMode &in) { in.Public()->dmPrintQuality = 400; }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(PUB(dm)->dmPrintQuality, 600); }},
        {"quality 1200 alone: both resolutions 1200", 220, 482, DM_PRINTQUALITY,
         [](AppDevMode &in) {
             in.Public()->dmPrintQuality = 1200;
             in.Public()->dmYResolution = 600;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmPrintQuality, 1200);
             EXPECT_EQ(PUB(dm)->dmYResolution, 1200);
             EXPECT_EQ(in.Public()->dmYResolution, 1200);
             EXPECT_EQ(PUB(dm)->dmFields, DEVMODE_DEFAULT_FIELDS);
         }},
        {"quality not asked for stays", 220, 482, DM_COPIES,
         [](AppDevMode &in) {
             in.Public()->dmPrintQuality = 1200;
             in.Public()->dmCopies = 7;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmPrintQuality, 600);
             EXPECT_EQ(PUB(dm)->dmYResolution, 600);
             EXPECT_EQ(PUB(dm)->dmCopies, 7);
         }},
        {"copies and scale at their limits", 220, 482, DM_COPIES | DM_SCALE,
         [](AppDevMode &in) {
             in.Public()->dmCopies = 999;
             in.Public()->dmScale = 1000;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmCopies, 999);
             EXPECT_EQ(PUB(dm)->dmScale, 1000);
         }},
        {"copies 1000 and negative scale", 220, 482, DM_COPIES | DM_SCALE,
         [](AppDevMode &in) {
             in.Public()->dmCopies = 1000;
             in.Public()->dmScale = -5;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmCopies, 1);
             EXPECT_EQ(PUB(dm)->dmScale, 100);
         }},
        {"scale 0 is 100 after conversion", 220, 482, DM_SCALE, [](AppDevMode &in) { in.Public()->dmScale = 0; },
         TRUE, [](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(PUB(dm)->dmScale, 100); }},
        {"landscape", 220, 482, DM_ORIENTATION, [](AppDevMode &in) { in.Public()->dmOrientation = 2; }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(PUB(dm)->dmOrientation, 2); }},
        {"user paper: length and width taken, code stays", 220, 482, DM_PAPERSIZE,
         [](AppDevMode &in) {
             in.Public()->dmPaperSize = 256;
             in.Public()->dmPaperWidth = 2159;
             in.Public()->dmPaperLength = 2794;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmPaperSize, 1);
             EXPECT_EQ(PUB(dm)->dmPaperWidth, 2159);
             EXPECT_EQ(PUB(dm)->dmPaperLength, 2794);
             EXPECT_EQ(PUB(dm)->dmFields, (DEVMODE_DEFAULT_FIELDS & ~(DWORD)DM_PAPERSIZE) | DM_PAPERLENGTH |
                                              DM_PAPERWIDTH);
         }},
        {"user paper with width 0 is a paper code", 220, 482, DM_PAPERSIZE,
         [](AppDevMode &in) {
             in.Public()->dmPaperSize = 256;
             in.Public()->dmPaperWidth = 0;
             in.Public()->dmPaperLength = 2794;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmPaperSize, 256);
             EXPECT_EQ(PUB(dm)->dmPaperLength, 0);
         }},
        {"paper code", 220, 482, DM_PAPERSIZE | DM_FORMNAME, [](AppDevMode &in) { in.Public()->dmPaperSize = 9; },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmPaperSize, 9);
             EXPECT_EQ(PUB(dm)->dmFormName[0], u'L'); // the form name is not taken
             EXPECT_TRUE(PUB(dm)->dmFields & DM_PAPERSIZE);
             EXPECT_FALSE(PUB(dm)->dmFields & DM_FORMNAME);
         }},
        {"form name only: cut to 31 characters", 220, 482, DM_FORMNAME,
         [](AppDevMode &in) {
             for (int i = 0; i < 32; i++)
                 in.Public()->dmFormName[i] = (WCHAR)(u'a' + (i % 26));
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             for (int i = 0; i < 31; i++)
                 EXPECT_EQ(PUB(dm)->dmFormName[i], (WCHAR)(u'a' + (i % 26))) << i;
             EXPECT_EQ(PUB(dm)->dmFormName[31], 0);
             EXPECT_EQ(PUB(dm)->dmPaperSize, 1);
             EXPECT_EQ(PUB(dm)->dmFields, (DEVMODE_DEFAULT_FIELDS & ~(DWORD)DM_PAPERSIZE) | DM_FORMNAME);
         }},
        {"short form name: rest of the field zero", 220, 482, DM_FORMNAME,
         [](AppDevMode &in) {
             for (int i = 0; i < 32; i++)
                 in.Public()->dmFormName[i] = u'x';
             in.Public()->dmFormName[2] = 0;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmFormName[1], u'x');
             for (int i = 2; i < 32; i++)
                 EXPECT_EQ(PUB(dm)->dmFormName[i], 0) << i;
         }},
        {"colour dropped when a host user name is empty", 220, 482, DM_COLOR,
         [](AppDevMode &in) {
             in.Public()->dmColor = 1;
             in.SetPrivateWord(0x1A2, 4); // first name present, second empty
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmColor, 2);
             EXPECT_EQ(in.Public()->dmColor, 2); // written back into the application's DEVMODE
         }},
        {"colour taken when both host user names are present", 220, 482, DM_COLOR,
         [](AppDevMode &in) {
             in.Public()->dmColor = 1;
             in.SetPrivateWord(0x1A2, 4);
             in.SetPrivateWord(0x224, 5);
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmColor, 1);
             EXPECT_EQ(in.Public()->dmColor, 1);
             EXPECT_EQ(dm.dmPrivate.hostUserName2Len, 5);
         }},
        {"colour of the user interface's own DEVMODE is taken", 220, 482, kAll,
         [](AppDevMode &in) { in.Public()->dmColor = 1; }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(PUB(dm)->dmColor, 1); }},
        {"second name length cut by the private part counts as empty", 220, 0x149, DM_COLOR,
         [](AppDevMode &in) {
             in.Public()->dmColor = 1;
             in.SetPrivateWord(0x1A2, 4);
             in.Private()[0x148] = 5; // low byte of the second length, its high byte missing
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmColor, 2);
             EXPECT_EQ(in.Public()->dmColor, 2);
         }},
        {"no private part: private defaults stay, colour rule applies", 220, 0, DM_COLOR,
         [](AppDevMode &in) { in.Public()->dmColor = 1; }, TRUE,
         [this](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmColor, 2);
             EXPECT_EQ(memcmp(&dm.dmPrivate, &m_defaults.dmPrivate, sizeof(DevModePrivate)), 0);
         }},
        {"100 private bytes: only those taken", 220, 100, kAll,
         [](AppDevMode &in) {
             memset(in.Private(), 0, 100);
             in.SetPrivateWord(0xE4, 4); // pagesPerSheet
             in.SetPrivateWord(0xE0, 2); // renderMode
         },
         TRUE,
         [this](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(dm.dmPrivate.pagesPerSheet, 4);
             EXPECT_EQ(dm.dmPrivate.renderMode, 2);
             EXPECT_EQ(dm.dmPrivate.nupBorder, 0); // within the 100 bytes
             const BYTE *pGot = reinterpret_cast<const BYTE *>(&dm.dmPrivate);
             const BYTE *pDef = reinterpret_cast<const BYTE *>(&m_defaults.dmPrivate);
             EXPECT_EQ(memcmp(pGot + 100, pDef + 100, DEVMODE_PRIVATE_SIZE - 100), 0);
             EXPECT_EQ(dm.dmPrivate.colorMethod, 2);
             EXPECT_EQ(dm.dmPrivate.contrast, 50);
         }},
        {"private values are not checked", 220, 482, kAll,
         [](AppDevMode &in) {
             in.SetPrivateWord(0xE4, 3);
             in.SetPrivateWord(0x178, 900);
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(dm.dmPrivate.pagesPerSheet, 3);
             EXPECT_EQ(dm.dmPrivate.contrast, 900);
         }},
        {"longer private part: 482 bytes taken", 220, 600, kAll,
         [](AppDevMode &in) { memset(in.Private(), 0x11, 600); }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(dm.dmPrivate.reserved2BA[3], 0x11); }},
        {"188-byte DEVMODE: its 188 bytes only", 188, 482, kAll,
         [](AppDevMode &in) {
             in.Public()->dmSpecVersion = 0x320;
             in.Public()->dmDuplex = 3;
             in.Public()->dmLogPixels = 77;
             in.SetPrivateWord(0xE4, 9);
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmSpecVersion, 0x401);
             EXPECT_EQ(PUB(dm)->dmSize, 220);
             EXPECT_EQ(PUB(dm)->dmDuplex, 3);
             EXPECT_EQ(PUB(dm)->dmLogPixels, 77);
             EXPECT_EQ(PUB(dm)->dmICMMethod, 1u);  // at 188: not in the input
             EXPECT_EQ(PUB(dm)->dmMediaType, 1u);  // default
             EXPECT_EQ(PUB(dm)->dmDitherType, 3u); // default
             EXPECT_EQ(dm.dmPrivate.pagesPerSheet, 9);
         }},
        {"212-byte DEVMODE", 212, 482, kAll, [](AppDevMode &in) { in.Public()->dmMediaType = 2; }, TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmMediaType, 2u);
             EXPECT_EQ(PUB(dm)->dmReserved1, 0u);
         }},
        {"unknown size with a version word is merged", 200, 482, DM_COPIES,
         [](AppDevMode &in) {
             in.Public()->dmSpecVersion = 0x350;
             in.Public()->dmCopies = 3;
             in.SetPrivateWord(0xE4, 2);
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmCopies, 3);
             EXPECT_EQ(dm.dmPrivate.pagesPerSheet, 2);
         }},
        {"unknown size without a version word: private part only", 200, 482, DM_COPIES,
         [](AppDevMode &in) {
             in.Public()->dmSpecVersion = 0;
             in.Public()->dmCopies = 3;
             in.SetPrivateWord(0xE4, 2);
         },
         FALSE,
         [](const DriverDevMode &dm, AppDevMode &) {
             EXPECT_EQ(PUB(dm)->dmCopies, 1);
             EXPECT_EQ(dm.dmPrivate.pagesPerSheet, 2);
         }},
        {"short public part: only its fields are normalised", 0x58, 16, DM_SCALE,
         [](AppDevMode &in) {
             in.Public()->dmSpecVersion = 0x100;
             in.Public()->dmScale = 0;
         },
         TRUE,
         [](const DriverDevMode &dm, AppDevMode &in) {
             EXPECT_EQ(PUB(dm)->dmScale, 100);
             EXPECT_EQ(in.Public()->dmScale, 100);
             EXPECT_EQ(PUB(dm)->dmPrintQuality, 600);
         }},
        {"public part of 20 bytes: nothing merged", 20, 0x48 - 20, DM_COPIES, [](AppDevMode &) {}, FALSE,
         [this](const DriverDevMode &dm, AppDevMode &) { EXPECT_EQ(memcmp(&dm, &m_defaults, sizeof(dm)), 0); }},
    };

    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        DevMode_SetDefaults(&m_dm, u"Quorvalen QR-T5072 PCL");
        AppDevMode in(c.dmSize, c.dmDriverExtra, c.dmFields);
        c.setup(in);
        EXPECT_EQ(DevMode_Merge(&m_dm, in.Public()), c.result);
        c.check(m_dm, in);
    }
}

TEST_F(DevModeTest, MergeWithoutInputKeepsDefaults)
{
    EXPECT_TRUE(DevMode_Merge(&m_dm, nullptr));
    EXPECT_EQ(memcmp(&m_dm, &m_defaults, sizeof(m_dm)), 0);
}

TEST_F(DevModeTest, MergeWithoutMemoryKeepsPrivatePartAndColourRule)
{
    AppDevMode in(220, 482, DM_COPIES | DM_COLOR);
    in.Public()->dmCopies = 5;
    in.Public()->dmColor = 1;
    in.SetPrivateWord(0xE4, 16);
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    EXPECT_FALSE(DevMode_Merge(&m_dm, in.Public()));
    EmuClearFaults();
    EXPECT_EQ(Pub()->dmCopies, 1);
    EXPECT_EQ(m_dm.dmPrivate.pagesPerSheet, 16);
    EXPECT_EQ(in.Public()->dmColor, 2);
}

// ---- versions and conversion --------------------------------------------------------------------

TEST_F(DevModeTest, SpecVersionFromSize)
{
    struct {
        WORD dmSize;
        WORD dmSpecVersion;
        WORD expected;
    } const cases[] = {
        {188, 0x401, 0x320}, {212, 0x401, 0x400}, {212, 0, 0x400}, {220, 0x320, 0x401},
        {200, 0x350, 0x350}, {300, 0, 0},         {20, 0x401, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dmSize);
        AppDevMode in(c.dmSize, c.dmSize < 0x48 ? (WORD)(0x48 - c.dmSize) : 0);
        if (c.dmSize >= 0x42)
            in.Public()->dmSpecVersion = c.dmSpecVersion;
        EXPECT_EQ(DevMode_GetSpecVersion(in.Public()), c.expected);
    }
    EXPECT_EQ(DevMode_GetSpecVersion(nullptr), 0);
}

TEST_F(DevModeTest, ConvertSmallerIntoDriverDevMode)
{
    AppDevMode src(212, 100);
    src.Public()->dmPrintQuality = 300;
    src.Public()->dmYResolution = 150;
    src.Public()->dmScale = 0;
    src.Public()->dmCopies = 4;
    src.Public()->dmDriverVersion = 0x123;
    memset(src.Private(), 0x5A, 100);

    EXPECT_EQ(DevMode_Convert(src.Public(), Pub()), 212 + 100);
    // The source is normalised in place.
    EXPECT_EQ(src.Public()->dmPrintQuality, 600);
    EXPECT_EQ(src.Public()->dmYResolution, 600);
    EXPECT_EQ(src.Public()->dmScale, 100);
    // The destination keeps its own size fields and gets its own version.
    EXPECT_EQ(Pub()->dmDriverVersion, 0x400);
    EXPECT_EQ(Pub()->dmSize, 220);
    EXPECT_EQ(Pub()->dmDriverExtra, 482);
    EXPECT_EQ(Pub()->dmSpecVersion, 0x401);
    EXPECT_EQ(Pub()->dmCopies, 4);
    EXPECT_EQ(Pub()->dmPrintQuality, 600);
    const BYTE *pPriv = reinterpret_cast<const BYTE *>(&m_dm) + 220;
    EXPECT_EQ(pPriv[0], 0x5A);
    EXPECT_EQ(pPriv[99], 0x5A);
    EXPECT_EQ(ReadU16(&m_dm, 0xDC + 100), ReadU16(&m_defaults, 0xDC + 100));
}

TEST_F(DevModeTest, ConvertLargerIntoSmaller)
{
    AppDevMode dst(188, 10);
    dst.Public()->dmSpecVersion = 0x320;
    memset(dst.Private(), 0, 10);
    Pub()->dmPrintQuality = 1200;
    Pub()->dmCopies = 9;
    EXPECT_EQ(DevMode_Convert(Pub(), dst.Public()), 188 + 10);
    EXPECT_EQ(dst.Public()->dmSize, 188);
    EXPECT_EQ(dst.Public()->dmDriverExtra, 10);
    EXPECT_EQ(dst.Public()->dmSpecVersion, 0x320);
    EXPECT_EQ(dst.Public()->dmCopies, 9);
    EXPECT_EQ(dst.Public()->dmPrintQuality, 1200);
    EXPECT_EQ(dst.Public()->dmYResolution, 1200);
    EXPECT_EQ(dst.PrivateWord(0xE4), 1u); // pagesPerSheet of the source
}

TEST_F(DevModeTest, ConvertRefusesVersionZero)
{
    AppDevMode src(300, 0);
    src.Public()->dmSpecVersion = 0;
    src.Public()->dmScale = 0;
    EXPECT_EQ(DevMode_Convert(src.Public(), Pub()), -1);
    EXPECT_EQ(memcmp(&m_dm, &m_defaults, sizeof(m_dm)), 0);
    EXPECT_EQ(src.Public()->dmScale, 0); // untouched
    EXPECT_EQ(DevMode_Convert(Pub(), src.Public()), -1);
}

// ---- bounded wide copy ------------------------------------------------------------------------------

TEST(UtilWideCopyN, Cases)
{
    struct {
        const char16_t *src;
        UINT cch;
        const char16_t *expected; // cch characters
    } const cases[] = {
        {u"abc", 6, u"abc\0\0\0"},
        {u"abcdef", 4, u"abc\0"},
        {u"abc", 4, u"abc\0"},
        {u"", 3, u"\0\0\0"},
        {u"abc", 1, u"\0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "cch " << c.cch);
        WCHAR dst[8];
        for (WCHAR &w : dst)
            w = u'#';
        Util_WideCopyN(dst, c.src, c.cch);
        for (UINT i = 0; i < c.cch; i++)
            EXPECT_EQ(dst[i], c.expected[i]) << i;
        for (UINT i = c.cch; i < 8; i++)
            EXPECT_EQ(dst[i], u'#') << i;
    }
    WCHAR dst[2] = {u'#', u'#'};
    Util_WideCopyN(dst, u"abc", 0);
    EXPECT_EQ(dst[0], u'#');
}

} // namespace
