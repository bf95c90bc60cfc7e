// Reads a settings file of any content and looks up the keys the driver
// asks for, in file order and out of it.
#include <cstdint>

#include "fuzz_machine.h"
#include "ini.h"

namespace {
const char *const kWinPath = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI";

struct Lookup {
    const char *pszSection;
    const char *pszKey;
};
const Lookup kLookups[] = {
    {"BANDWEIGHT", "BITMAPS1"}, {"DRIVER", "POLYLINESIZE"}, {"DRIVER", "1UPBORDER"},
    {"NEWFUNCTION", "HWCOLLATE"}, {"DEBUG_WINDOWS", "SYNCRONIZE"}, {"FINE_PLAIN600", "CWIDTH"},
    {"DRIVER", "A"}, {"", ""},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzmachine::SetUp("ini");
    fuzzmachine::WriteFile(kWinPath, data, size);

    IniReader *pIni = INI_Begin(kWinPath);
    char szValue[64];
    for (const Lookup &lookup : kLookups)
        INI_GetString(pIni, lookup.pszSection, lookup.pszKey, "default", szValue, sizeof(szValue));
    for (int i = static_cast<int>(sizeof(kLookups) / sizeof(kLookups[0])) - 1; i >= 0; --i)
        INI_GetInt(pIni, kLookups[i].pszSection, kLookups[i].pszKey, 7);
    INI_End(pIni);
    return 0;
}
