// A library loaded by the module tests. It exports undecorated names, as the
// colour library does, and counts the loader's calls of its entry point.
#include <cstdlib>

#include "windows.h"

static int s_attached = 0;

extern "C" DECLSPEC_EXPORT BOOL WINAPI DllMain(HINSTANCE hModule, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (getenv("KERNEL_TESTMOD_REFUSE") != nullptr)
            return FALSE;
        ++s_attached;
    }
    return TRUE;
}

extern "C" DECLSPEC_EXPORT int CMW_Construct(void)
{
    return 42;
}

extern "C" DECLSPEC_EXPORT int TestMod_Attached(void)
{
    return s_attached;
}
