// Where job and page control hand over to colour conversion and halftoning.
// The colour and halftone state lives behind lpColorState and
// lpHalftoneState of the job context; these calls set it up per job and per
// page and release it at the job's end.
#include <cstring>

#include "color.h"
#include "halftone.h"
#include "sorter.h"
#include "util.h"

// Allocates the colour and halftone state of the job on first use.
static BOOL Sorter_EnsureColorState(SorterContext *lpCtx)
{
    if (lpCtx->lpColorState == NULL) {
        CHAR szDir[256];
        Util_GetDriverDirectory(szDir, sizeof(szDir));
        lpCtx->lpColorState = Color_CreateState(szDir, lpCtx->job.wMonoBrightnessSwitch,
                                                (lpCtx->dwSwitches & SW_COLORMATCHING) != 0);
    }
    if (lpCtx->lpHalftoneState == NULL)
        lpCtx->lpHalftoneState = (HalftoneState *)LocalAlloc(LPTR, sizeof(HalftoneState));
    return lpCtx->lpColorState != NULL && lpCtx->lpHalftoneState != NULL;
}

BOOL Sorter_LoadColorLibrary(SorterContext *lpCtx)
{
    if (!Sorter_EnsureColorState(lpCtx))
        return FALSE;
    Color_LoadLibrary(lpCtx->lpColorState);
    return TRUE;
}

BOOL Sorter_SetupPageColor(SorterContext *lpCtx, PageInfo *lpPageInfo)
{
    if (!Sorter_EnsureColorState(lpCtx))
        return FALSE;
    return Color_SetupPage(lpCtx->lpColorState, lpCtx->lpHalftoneState, lpPageInfo);
}

void Sorter_ReleaseColor(SorterContext *lpCtx)
{
    if (lpCtx->lpHalftoneState != NULL) {
        Halftone_Free(lpCtx->lpHalftoneState);
        LocalFree(lpCtx->lpHalftoneState);
        lpCtx->lpHalftoneState = NULL;
    }
    Color_FreeState(&lpCtx->lpColorState);
}

void Sorter_SelectImageConverter(SorterContext *lpCtx, BYTE bImageType)
{
    if (lpCtx->lpColorState != NULL)
        Color_SelectRunConverter(lpCtx->lpColorState, bImageType, lpCtx->bCurrentRop);
}
