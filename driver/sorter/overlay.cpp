// Overlays printed under the pages of a job. Until the overlay reader is in
// place a job that asks to print over an overlay prints without it.
#include "sorter.h"
#include "trace.h"

BOOL Overlay_Open(SorterContext *lpCtx, LPCSTR pszPath)
{
    Trace("Overlay_Open: overlays are not read, '%.127s' ignored\n", pszPath);
    lpCtx->job.wOverlayMode = 0;
    return TRUE;
}

BOOL Overlay_SettingCheck(SorterContext *lpCtx)
{
    (void)lpCtx;
    return TRUE;
}

BOOL Overlay_Close(SorterContext *lpCtx)
{
    if (!Sorter_OverlayActive(lpCtx))
        return TRUE;
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        if (lpCtx->ahOverlayFile[i] != 0) {
            _lclose(lpCtx->ahOverlayFile[i]);
            lpCtx->ahOverlayFile[i] = 0;
        }
        Sorter_DeleteFile(lpCtx->aszOverlayPath[i]);
        lpCtx->aszOverlayPath[i][0] = '\0';
    }
    lpCtx->job.wOverlayMode = 0;
    return TRUE;
}
