// Merges an application DEVMODE of any size and content into the driver's
// defaults. The input sits in a block of exactly its own size, so any read
// or write outside what the application gave is caught by the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devmode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The engine hands the driver only DEVMODEs whose declared bytes are
    // there: make dmSize + dmDriverExtra agree with the block.
    BYTE *input = static_cast<BYTE *>(malloc(size));
    memcpy(input, data, size);
    if (size >= offsetof(DEVMODEW, dmFields)) {
        DEVMODEW *pdm = reinterpret_cast<DEVMODEW *>(input);
        WORD cbPublic = pdm->dmSize;
        if (cbPublic > size)
            cbPublic = static_cast<WORD>(size);
        if (cbPublic < offsetof(DEVMODEW, dmFields))
            cbPublic = offsetof(DEVMODEW, dmFields);
        pdm->dmSize = cbPublic;
        pdm->dmDriverExtra = static_cast<WORD>(size - cbPublic);
    }
    DriverDevMode dm;
    DevMode_SetDefaults(&dm, const_cast<LPWSTR>(u"QR-T5072"));
    DevMode_Merge(&dm, size >= offsetof(DEVMODEW, dmFields) ? reinterpret_cast<DEVMODEW *>(input) : nullptr);
    free(input);
    return 0;
}
