// The library's string resources, compiled in and found by LoadStringA
// through the module's resource export.
#include "devset.h"
#include "uiemu.h"

static const EMU_STRING_RESOURCE g_aDevsetStrings[] = {
    {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), IDS_ERROR_FORMAT, "Error: %u, %lu"},
    {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), IDS_COPY_SUFFIX, " (Copy %u)"},
};

static const EMU_RESOURCES g_DevsetResources = {
    sizeof(EMU_RESOURCES), g_aDevsetStrings, sizeof(g_aDevsetStrings) / sizeof(g_aDevsetStrings[0]), NULL, 0,
};

DEVSET_API const EMU_RESOURCES *EmuModuleResources(void)
{
    return &g_DevsetResources;
}
