// The JobInfo and PageInfo that the band store builds from the PDEV, byte by
// byte.
#include "band_fixture.h"

namespace {

struct Field {
    size_t offset;
    size_t width; // 2 or 4, or a byte count for blocks compared by content
    unsigned long value;
};

// Every byte outside the listed fields is 0.
void ExpectOnlyFields(const std::vector<BYTE> &v, const std::vector<std::pair<size_t, size_t>> &ranges)
{
    // Each range is a pair of start offset and byte count; every byte it covers is marked as
    // allowed to be nonzero.
    std::vector<bool> listed(v.size(), false);
    for (auto r : ranges)
        for (size_t i = r.first; i < r.first + r.second; i++)
            listed[i] = true;
    for (size_t i = 0; i < v.size(); i++) {
        if (!listed[i]) {
            EXPECT_EQ(v[i], 0) << "byte 0x" << std::hex << i;
        }
    }
}

// Any width other than 2 is read as a 4-byte value, so a block width in a Field is never compared
// by content here.
void ExpectFields(const std::vector<BYTE> &v, const std::vector<Field> &fields)
{
    for (const Field &f : fields) {
        // The trace names the field's offset in hex, so a failed comparison points at the byte
        // position in the structure.
        SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << f.offset);
        EXPECT_EQ(f.width == 2 ? U16At(v, f.offset) : U32At(v, f.offset), f.value);
    }
}

TEST_F(BandStoreTest, JobInfoFields)
{
    Pub()->dmCopies = 3;
    Pub()->dmCollate = 1;
    Pub()->dmDuplex = 2;
    Priv()->jobExtra = 0x1111;
    Priv()->securityCode = 1234;
    Priv()->securityTime = 0xFFFF;
    Priv()->pagesPerSheet = 4;
    Priv()->colorMethod = 1;
    Priv()->overlayMode = 2;
    strcpy(Priv()->overlayPath, "C:\\FORMS\\A.OVL");
    Priv()->overlayScope = 1;
    Priv()->jobOptions = 0x08;
    Priv()->reserved194 = 0x01020304;
    Priv()->reserved198 = 0x05060708;
    Priv()->reserved19C = 0x090A;
    Priv()->hostUserName1Len = 5;
    memcpy(Priv()->hostUserName1, "alice", 5);
    Priv()->hostUserName2Len = 3;
    memcpy(Priv()->hostUserName2, "bob", 3);
    Priv()->monoBrightnessSwitch = 1;
    Priv()->printerCollate = 1;
    Priv()->securityEnabled = 1;
    strcpy(pdev->documentName, "Quarterly report");
    pdev->hPrinter = 0x12345;

    JobInfo job;
    // Filling with 0xCC first means any byte the builder leaves unwritten stays 0xCC and fails
    // ExpectOnlyFields, so the test proves the whole structure is set.
    memset(&job, 0xCC, sizeof(job));
    DLCMF_MakeJobInfo(&job, pdev);
    std::vector<BYTE> v = BytesOf(&job, sizeof(job));
    // 1090 is 0x442, the value the builder also writes into the first field at offset 0.
    ASSERT_EQ(v.size(), 1090u);
    // The copies count 3 lands at 0x2AA. dmDuplex 2 becomes 1 at 0x206. The name lengths 5 and 3
    // sit just before their names at 0x2AE and 0x330.
    ExpectFields(v, {{0x000, 2, 0x442},  {0x202, 2, 0x1111}, {0x204, 2, 1},       {0x206, 2, 1},
                     {0x208, 2, 1234},   {0x20A, 2, 0xFFFF}, {0x210, 4, 0x12345}, {0x214, 2, 4},
                     {0x216, 2, 1},      {0x218, 2, 2},      {0x29A, 2, 1},       {0x29C, 4, 8},
                     {0x2A0, 4, 0x01020304}, {0x2A4, 4, 0x05060708}, {0x2A8, 2, 0x090A}, {0x2AA, 2, 3},
                     {0x2AC, 2, 5},      {0x32E, 2, 3},      {0x3B0, 2, 1},       {0x3B6, 2, 1},
                     {0x3BA, 2, 1},      {0x3BE, 4, 0x2A}});
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v[0x102])), "Quarterly report");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v[0x21A])), "C:\\FORMS\\A.OVL");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v[0x2AE]), 5), "alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v[0x330]), 3), "bob");
    // Eight UTF-16 units from offset 2 fill the 16-byte range listed below.
    const char16_t kName[] = u"QR-T5072";
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(U16At(v, 2 + 2 * i), (unsigned)kName[i]);
    // Ranges are whole field widths. Bytes after a string's terminator inside its field, such as
    // the tail of the 82-byte document-name field, may be anything.
    ExpectOnlyFields(v, {{0x000, 2}, {0x002, 16}, {0x102, 82}, {0x202, 10}, {0x210, 6}, {0x216, 4}, {0x21A, 128},
                         {0x29A, 2}, {0x29C, 14}, {0x2AA, 2}, {0x2AC, 2}, {0x2AE, 128}, {0x32E, 2}, {0x330, 128},
                         {0x3B0, 2}, {0x3B6, 2}, {0x3BA, 2}, {0x3BE, 4}});
}

// Collate is 0 for a single copy even with dmCollate set, and PRIVFLAG_COLLATE sets it without
// dmCollate. Duplex is dmDuplex minus one, so 1→0, 3→2, and 0 gives 0xFFFF.
TEST_F(BandStoreTest, JobInfoCollateDuplexAndColourMatching)
{
    const struct {
        SHORT copies, collate, duplex;
        DWORD privateFlags;
        WORD wantCollate, wantDuplex;
    } cases[] = {
        {1, 1, 1, 0, 0, 0},      {2, 0, 1, PRIVFLAG_COLLATE, 1, 0}, {2, 1, 3, 0, 1, 2},
        {2, 0, 0, 0, 0, 0xFFFF}, {5, 0, 2, PRIVFLAG_NUPBORDER, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.copies << " copies, collate " << c.collate << ", flags "
                                        << c.privateFlags);
        Pub()->dmCopies = c.copies;
        Pub()->dmCollate = c.collate;
        Pub()->dmDuplex = c.duplex;
        Priv()->privateFlags = c.privateFlags;
        JobInfo job;
        DLCMF_MakeJobInfo(&job, pdev);
        EXPECT_EQ(job.wCollate, c.wantCollate);
        EXPECT_EQ(job.wDuplex, c.wantDuplex);
    }

    // Colour matching by the system switches the device's own colour block
    // to the colour library, for the job and every sheet.
    Pub()->dmICMMethod = DMICMMETHOD_SYSTEM;
    Priv()->colorMethod = 1;
    Priv()->renderIntent = 0;
    Priv()->icmRenderIntent = 3;
    Priv()->colorMode = 6;
    JobInfo job;
    DLCMF_MakeJobInfo(&job, pdev);
    EXPECT_EQ(job.wColorMethod, 2);
    EXPECT_EQ(Priv()->colorMethod, 2);
    EXPECT_EQ(Priv()->renderIntent, 3);
    EXPECT_EQ(Priv()->colorMode, 4);
}

TEST_F(BandStoreTest, PageInfoFields)
{
    Priv()->renderMode = 2;
    Priv()->colorMethod = 2;
    Priv()->renderIntent = 1;
    Priv()->colorMode = 6;
    Priv()->icmRenderIntent = 3;
    Priv()->brightness = 51;
    Priv()->contrast = 52;
    Priv()->vividness = 53;
    Priv()->redGain = 54;
    Priv()->greenGain = 55;
    Priv()->blueGain = 56;
    Priv()->monoBrightness = 57;
    Priv()->face = 0x10002;
    Priv()->mirror = 1;
    Priv()->graphicsIntent = 0xA0B0C0D0;
    Pub()->dmDitherType = DMDITHER_FINE;
    Pub()->dmDefaultSource = 2;
    Pub()->dmMediaType = 0x103;
    Pub()->dmPaperSize = DMPAPER_A4;
    SetDpi(1200);

    // A zeroed store with only dwGreyOnly and the five page paths set; the test expects 1 in the
    // 4-byte field at offset 2.
    alignas(8) BandStore store = {};
    store.dwGreyOnly = 1;
    const char *names[BANDFILE_COUNT] = {"C:\\TEMP\\cmd1.tmp", "C:\\TEMP\\obj1.tmp", "C:\\TEMP\\bbt1.tmp",
                                         "C:\\TEMP\\gra1.tmp", "C:\\TEMP\\fnt1.tmp"};
    for (int i = 0; i < BANDFILE_COUNT; i++)
        strcpy(store.aszPagePath[i], names[i]);
    PageInfo pi;
    memset(&pi, 0xCC, sizeof(pi));
    DLCMF_MakePageInfo(&pi, &store, pdev);
    std::vector<BYTE> v = BytesOf(&pi, sizeof(pi));
    // 710 is 0x2C6, matching the size field at offset 0.
    ASSERT_EQ(v.size(), 710u);
    ExpectFields(v, {{0x000, 2, 0x2C6}, {0x002, 4, 1},   {0x006, 2, 0},     {0x008, 2, 3},     {0x00A, 2, 2},
                     {0x00C, 2, 1},     {0x00E, 2, 6},   {0x010, 2, 3},     {0x012, 2, 51},    {0x014, 2, 52},
                     {0x016, 2, 53},    {0x018, 2, 54},  {0x01A, 2, 55},    {0x01C, 2, 56},    {0x01E, 2, 57},
                     {0x020, 2, 5},     {0x022, 2, 5},   {0x024, 2, 9},     {0x026, 2, 9472},  {0x028, 2, 13560},
                     {0x02E, 2, 2},     {0x030, 2, 1},   {0x034, 2, 120},   {0x036, 2, 120},   {0x038, 2, 3},
                     {0x2BA, 2, 2},     {0x2BC, 2, 1},   {0x2BE, 4, 0xA0B0C0D0}, {0x2C2, 4, 0x2A}});
    // The slots are 0x80 apart but not in BANDFILE order. By offset they hold cmd, bbt, gra, obj,
    // fnt.
    const size_t slots[BANDFILE_COUNT] = {0x3A, 0x1BA, 0xBA, 0x13A, 0x23A};
    for (int i = 0; i < BANDFILE_COUNT; i++)
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v[slots[i]])), names[i]);
    // Only strlen(names[0]) bytes per slot are excused, and all five names are 16 characters. The
    // rest of each slot must therefore be zero.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, 0x2A}, {0x2E, 4}, {0x34, 6}, {0x2BA, 12}};
    for (size_t slot : slots)
        ranges.push_back({slot, strlen(names[0])});
    ExpectOnlyFields(v, ranges);
}

// Envelope paper forces source 4 and media 11 whatever the bin or media. Media 14 keeps bin 7 but
// turns bin 1 into 4. Media 21 forces source 4, while media 12 keeps bin 2. Mirroring gives 1 in
// portrait and 2 in landscape.
TEST_F(BandStoreTest, PageInfoSourceMediaAndMirror)
{
    const struct {
        const char *name;
        SHORT paper, source, orientation;
        DWORD media, mirror;
        WORD wantSource, wantMedia, wantMirror;
    } cases[] = {
        {"envelope", DMPAPER_ENV_10, 1, DMORIENT_PORTRAIT, 1, 0, 4, 11, 0},
        {"envelope from bin 7", DMPAPER_ENV_10, 7, DMORIENT_PORTRAIT, 14, 0, 4, 11, 0},
        {"media 14, bin 7", DMPAPER_LETTER, 7, DMORIENT_PORTRAIT, 14, 0, 7, 14, 0},
        {"media 14, bin 1", DMPAPER_LETTER, 1, DMORIENT_PORTRAIT, 14, 0, 4, 14, 0},
        {"media 21", DMPAPER_A4, 2, DMORIENT_PORTRAIT, 21, 0, 4, 21, 0},
        {"media 12", DMPAPER_LETTER, 2, DMORIENT_PORTRAIT, 12, 0, 2, 12, 0},
        {"mirrored portrait", DMPAPER_LETTER, 7, DMORIENT_PORTRAIT, 1, 1, 7, 1, 1},
        {"mirrored landscape", DMPAPER_LETTER, 7, DMORIENT_LANDSCAPE, 1, 1, 7, 1, 2},
    };
    // One zeroed store serves every case, so page colour is expected to stay PAGECOLOR_COLOR
    // throughout.
    alignas(8) BandStore store = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pub()->dmPaperSize = c.paper;
        Pub()->dmDefaultSource = c.source;
        Pub()->dmOrientation = c.orientation;
        Pub()->dmMediaType = c.media;
        Priv()->mirror = c.mirror;
        // Called after paper and orientation change and before building the page info, so the
        // device settings match the case.
        Geometry();
        PageInfo pi;
        DLCMF_MakePageInfo(&pi, &store, pdev);
        EXPECT_EQ(pi.wSource, c.wantSource);
        EXPECT_EQ(pi.wMediaType, c.wantMedia);
        EXPECT_EQ(pi.wMirror, c.wantMirror);
        EXPECT_EQ(pi.wPageColor, PAGECOLOR_COLOR);
    }
}

} // namespace
