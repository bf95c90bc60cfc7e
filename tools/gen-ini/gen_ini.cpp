// gen-ini FILE: writes the default settings file of the driver, TQSET01.INI,
// with every section and key the driver reads, each at the value the driver
// also takes when the key is missing, except COLORMATCHING: the file ships
// with it on, so that pixel runs (images, and whole host-rendered pages)
// go through the same ICC profiles as single colours whenever a job asks
// for the colour library; with it off a host-rendered page would convert by
// formula while the same page rendered by the printer converts its colours
// through the profiles. Lines end in CR LF.
#include "cmdline_args.h"
#include <cstdio>
#include <string>

namespace {

struct Key {
    const char *pszName;
    const char *pszValue;
};

void Section(std::string &out, const char *pszComment, const char *pszName, const Key *keys, size_t n)
{
    out += "; ";
    out += pszComment;
    out += "\r\n[";
    out += pszName;
    out += "]\r\n";
    for (size_t i = 0; i < n; i++) {
        out += keys[i].pszName;
        out += "=";
        out += keys[i].pszValue;
        out += "\r\n";
    }
    out += "\r\n";
}

void Halftone(std::string &out, const char *pszName, const char *pszMedia, const char *pszFileKey,
              const char *pszFile, const char *pszBase)
{
    std::string y = std::string("Y_WIDTH_") + pszMedia, m = std::string("M_WIDTH_") + pszMedia;
    std::string c = std::string("C_WIDTH_") + pszMedia, k = std::string("K_WIDTH_") + pszMedia;
    const Key keys[] = {
        {y.c_str(), "88"}, {m.c_str(), "88"}, {c.c_str(), "80"}, {k.c_str(), "128"},
        {pszFileKey, pszFile}, {"BASE_FILE_INDEX", pszBase}, {"SEGMENT", "128"},
    };
    Section(out, "Threshold matrices: sides, file, and where they start (SEGMENT x BASE_FILE_INDEX)", pszName,
            keys, sizeof(keys) / sizeof(keys[0]));
}

} // namespace

static const char kUsage[] =
    "usage: gen-ini FILE\n"
    "Writes the default settings file of the driver (TQSET01.INI) to FILE.\n";

int main(int argc, char **argv)
{
    int status = CmdLine_OneArgument("gen-ini", kUsage, "argument", argc, argv);
    if (status >= 0)
        return status;
    std::string out = "; Settings of the QR-T5072 printer driver\r\n\r\n";
    const Key bandWeight[] = {
        {"COLOROP0", "200"}, {"COLOROP1", "1"}, {"BITMAPS0", "400"}, {"BITMAPS1", "4"},
        {"GRAPHIC0", "400"}, {"GRAPHIC1", "1"}, {"RECTANG0", "400"}, {"RECTANG1", "1"},
        {"TEXTCMD0", "200"}, {"TEXTCMD1", "2"},
    };
    Section(out, "Render weight of a band: X0 per command and X1 per unit, by command class", "BANDWEIGHT",
            bandWeight, sizeof(bandWeight) / sizeof(bandWeight[0]));
    const Key driver[] = {{"POLYLINESIZE", "1"}, {"1UPBORDER", "0"}};
    Section(out, "Thinnest line width, and a border around single pages on N-up sheets", "DRIVER", driver, 2);
    const Key newFunction[] = {
        {"BANDWEIGHT", "0"}, {"SYNCRONIZE", "0"}, {"PAGEEND", "0"},     {"DUPLEX", "0"},
        {"FACE", "0"},       {"MIRROR", "0"},     {"SECURITY", "0"},    {"HWCOLLATE", "0"},
        {"REMOVEPJL", "0"},  {"HOSTUSERNAME", "0"}, {"COLORMATCHING", "1"},
    };
    Section(out, "Printer features: 1 turns a feature on", "NEWFUNCTION", newFunction,
            sizeof(newFunction) / sizeof(newFunction[0]));
    const Key debug[] = {{"DEBUGNULLJOB", "0"}};
    Section(out, "Diagnostics", "DEBUG_WINDOWS", debug, 1);

    const char *kTypes[2] = {"COARSE", "FINE"};
    for (const char *pszType : kTypes) {
        std::string s = pszType;
        Halftone(out, (s + "_PLAIN_600").c_str(), "PLAIN", "PLAIN_600", "TQ11PCT.bin", "128");
        Halftone(out, (s + "_TRANS_600").c_str(), "TRANS", "TRANS_600", "TQ11PCT.bin", "128");
        Halftone(out, (s + "_COATED_600").c_str(), "COATED", "COATED_600", "TQ11PCT.bin", "128");
        Halftone(out, (s + "_PLAIN_1200").c_str(), "PLAIN", "PLAIN_1200", "TQ12PC.bin", "128");
        Halftone(out, (s + "_COATED_1200").c_str(), "COATED", "COATED_1200", "TQ12PC.bin", "128");
    }
    // Two-bit host screening: three thresholds a cell, right behind the 1-bit set.
    Halftone(out, "PHOTO_600", "PLAIN", "PLAIN_600", "TQ11PCT.bin", "427");
    Halftone(out, "PHOTO_1200", "PLAIN", "PLAIN_1200", "TQ12PC.bin", "427");

    FILE *f = fopen(argv[1], "wb");
    bool ok = f != nullptr && fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f != nullptr)
        ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "gen-ini: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
