// Where job and page control hand over to colour conversion and halftoning.
// The colour and halftone state lives behind lpColorState and
// lpHalftoneState of the job context; these calls set it up per job and per
// page and release it at the job's end.
#include "sorter.h"

void Sorter_LoadColorLibrary(SorterContext *lpCtx)
{
    (void)lpCtx;
}

BOOL Sorter_SetupPageColor(SorterContext *lpCtx, PageInfo *lpPageInfo)
{
    (void)lpCtx;
    (void)lpPageInfo;
    return TRUE;
}

void Sorter_ReleaseColor(SorterContext *lpCtx)
{
    (void)lpCtx;
}

void Sorter_SelectImageConverter(SorterContext *lpCtx, BYTE bImageType)
{
    (void)lpCtx;
    (void)bImageType;
}
