// Host rendering of a page (render modes 1 and 2). Until the host renderer is
// in place such a page is sent with its header and trailer only.
#include "sorter.h"

LONG HostBand_RenderPage(SorterContext *lpCtx, BOOL bTwoBit)
{
    (void)lpCtx;
    (void)bTwoBit;
    return 1;
}
