// The driver DEVMODE: defaults, the merge of an application's DEVMODE and the
// conversion between DEVMODE sizes.
//
// An application's DEVMODE is read and written only within the bytes it
// declares: dmSize bytes of public part followed by dmDriverExtra bytes of
// private part. Fields beyond those count as absent.
#include "devmode.h"

#include <cstring>

#include "trace.h"

#define DEVMODE_SPEC_VERSION 0x401
#define DEVMODE_DRIVER_VERSION 0x400

// Version words of the three known public-part sizes.
#define DEVMODE_SIZE_320 188
#define DEVMODE_SIZE_400 212

// True when the public part of pdm holds the cb bytes at offset.
static BOOL DevMode_HasField(const DEVMODEW *pdm, size_t offset, size_t cb)
{
    return offset + cb <= pdm->dmSize;
}

#define DEVMODE_HAS(pdm, field) DevMode_HasField((pdm), offsetof(DEVMODEW, field), sizeof(((DEVMODEW *)0)->field))

// Reads a word of pdm's private part at the given private offset; a word
// that lies beyond dmDriverExtra reads as 0.
static WORD DevMode_PrivateWord(const DEVMODEW *pdm, size_t offset)
{
    WORD w = 0;
    if (offset + sizeof(WORD) <= pdm->dmDriverExtra)
        memcpy(&w, reinterpret_cast<const BYTE *>(pdm) + pdm->dmSize + offset, sizeof(w));
    return w;
}

void Util_WideCopyN(WCHAR *pwszDst, const WCHAR *pwszSrc, UINT cch)
{
    if (cch == 0)
        return;
    UINT i = 0;
    if (pwszSrc)
        for (; i < cch - 1 && pwszSrc[i] != 0; i++)
            pwszDst[i] = pwszSrc[i];
    for (; i < cch; i++)
        pwszDst[i] = 0;
}

BOOL DevMode_SetDefaults(DriverDevMode *pdm, LPCWSTR pwszDeviceName)
{
    memset(pdm, 0, sizeof(*pdm));
    DEVMODEW *pPub = DevMode_Public(pdm);
    DevModePrivate *pPriv = &pdm->dmPrivate;

    // Only the first 16 characters of the engine's device name are kept.
    if (pwszDeviceName)
        for (int i = 0; i < 16 && pwszDeviceName[i] != 0; i++)
            pPub->dmDeviceName[i] = pwszDeviceName[i];

    pPub->dmSpecVersion = DEVMODE_SPEC_VERSION;
    pPub->dmDriverVersion = DEVMODE_DRIVER_VERSION;
    pPub->dmSize = DEVMODE_PUBLIC_SIZE;
    pPub->dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    pPub->dmFields = DEVMODE_DEFAULT_FIELDS;
    pPub->dmOrientation = DMORIENT_PORTRAIT;
    pPub->dmPaperSize = DMPAPER_LETTER;
    pPub->dmPaperLength = 0;
    pPub->dmPaperWidth = 0;
    pPub->dmScale = 100;
    pPub->dmCopies = 1;
    pPub->dmDefaultSource = DMBIN_AUTO;
    pPub->dmPrintQuality = 600;
    pPub->dmColor = DMCOLOR_COLOR;
    pPub->dmDuplex = DMDUP_SIMPLEX;
    pPub->dmYResolution = 600;
    pPub->dmTTOption = DMTT_DOWNLOAD;
    pPub->dmCollate = 0;
    static const WCHAR wszLetter[] = u"Letter";
    memcpy(pPub->dmFormName, wszLetter, sizeof(wszLetter));
    pPub->dmBitsPerPel = 24;
    pPub->dmICMMethod = DMICMMETHOD_NONE;
    pPub->dmICMIntent = 0;
    pPub->dmMediaType = DMMEDIA_STANDARD;
    pPub->dmDitherType = DMDITHER_FINE;

    pPriv->pagesPerSheet = 1;
    pPriv->nupBorder = 1;
    pPriv->overlayScope = 2;
    pPriv->colorMethod = 2;
    pPriv->colorMode = 6;
    pPriv->brightness = 50;
    pPriv->contrast = 50;
    pPriv->vividness = 50;
    pPriv->redGain = 50;
    pPriv->greenGain = 50;
    pPriv->blueGain = 50;
    pPriv->monoBrightness = 50;
    pPriv->face = 1;
    pPriv->reserved19C = 12;
    pPriv->bandWeightLimit = 150000;
    return TRUE;
}

WORD DevMode_GetSpecVersion(const DEVMODEW *pdm)
{
    if (!pdm)
        return 0;
    switch (pdm->dmSize) {
    case DEVMODE_SIZE_320:
        return 0x320;
    case DEVMODE_SIZE_400:
        return 0x400;
    case DEVMODE_PUBLIC_SIZE:
        return 0x401;
    }
    // A public part too short to hold its own size fields has no version.
    if (pdm->dmSize < offsetof(DEVMODEW, dmFields))
        return 0;
    return pdm->dmSpecVersion;
}

LONG DevMode_Convert(DEVMODEW *pdmSrc, DEVMODEW *pdmDst)
{
    WORD wSrcVersion = DevMode_GetSpecVersion(pdmSrc);
    WORD wDstVersion = DevMode_GetSpecVersion(pdmDst);
    if (wSrcVersion == 0 || wDstVersion == 0)
        return -1;

    // The driver knows 600 and 1200 dpi only, square.
    if (DEVMODE_HAS(pdmSrc, dmPrintQuality)) {
        if (pdmSrc->dmPrintQuality != 600 && pdmSrc->dmPrintQuality != 1200)
            pdmSrc->dmPrintQuality = 600;
        if (DEVMODE_HAS(pdmSrc, dmYResolution))
            pdmSrc->dmYResolution = pdmSrc->dmPrintQuality;
    }
    if (DEVMODE_HAS(pdmSrc, dmScale) && pdmSrc->dmScale == 0)
        pdmSrc->dmScale = 100;

    WORD wDriverVersion = pdmDst->dmDriverVersion;
    WORD wSize = pdmDst->dmSize;
    WORD wDriverExtra = pdmDst->dmDriverExtra;
    WORD wSrcSize = pdmSrc->dmSize;
    WORD wSrcExtra = pdmSrc->dmDriverExtra;

    size_t cbPublic = wSrcSize < wSize ? wSrcSize : wSize;
    memcpy(pdmDst, pdmSrc, cbPublic);
    pdmDst->dmDriverVersion = wDriverVersion;
    pdmDst->dmSize = wSize;
    pdmDst->dmDriverExtra = wDriverExtra;
    pdmDst->dmSpecVersion = wDstVersion;

    size_t cbPrivate = wSrcExtra < wDriverExtra ? wSrcExtra : wDriverExtra;
    memcpy(reinterpret_cast<BYTE *>(pdmDst) + wSize, reinterpret_cast<const BYTE *>(pdmSrc) + wSrcSize, cbPrivate);
    return (LONG)(cbPublic + cbPrivate);
}

BOOL DevMode_Merge(DriverDevMode *pdm, DEVMODEW *pdmInput)
{
    if (!pdmInput)
        return TRUE;

    DEVMODEW *pPub = DevMode_Public(pdm);

    // The input has to declare a public part that holds at least its size
    // fields and dmFields; anything shorter is not merged at all.
    if (!DEVMODE_HAS(pdmInput, dmFields)) {
        Trace("DevMode_Merge: public part of %u bytes refused\n", (unsigned)pdmInput->dmSize);
        return FALSE;
    }

    // Private part: as much as the input has, unchecked.
    size_t cbPrivate = pdmInput->dmDriverExtra < DEVMODE_PRIVATE_SIZE ? pdmInput->dmDriverExtra : DEVMODE_PRIVATE_SIZE;
    memcpy(&pdm->dmPrivate, reinterpret_cast<const BYTE *>(pdmInput) + pdmInput->dmSize, cbPrivate);

    // A DEVMODE that does not come from the printer's own user interface
    // keeps the driver's colour unless both host user names are present.
    if (pdmInput->dmFields != pPub->dmFields) {
        WORD cchName1 = DevMode_PrivateWord(pdmInput, offsetof(DevModePrivate, hostUserName1Len));
        WORD cchName2 = DevMode_PrivateWord(pdmInput, offsetof(DevModePrivate, hostUserName2Len));
        if ((cchName1 == 0 || cchName2 == 0) && DEVMODE_HAS(pdmInput, dmColor))
            pdmInput->dmColor = pPub->dmColor;
    }

    DriverDevMode *pWork = static_cast<DriverDevMode *>(LocalAlloc(LPTR, sizeof(DriverDevMode)));
    if (!pWork) {
        Trace("DevMode_Merge: can't allocate memory : %d\n", (int)sizeof(DriverDevMode));
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    memcpy(pWork, pdm, sizeof(DriverDevMode));
    DEVMODEW *pCopy = DevMode_Public(pWork);
    if (DevMode_Convert(pdmInput, pCopy) <= 0) {
        Trace("DevMode_Merge: DEVMODE of %u bytes not converted\n", (unsigned)pdmInput->dmSize);
        LocalFree(pWork);
        return FALSE;
    }

    // The user interface's own DEVMODE is taken whole.
    if (pCopy->dmFields == pPub->dmFields)
        memcpy(pPub, pCopy, sizeof(DEVMODEW));

    DWORD dwFields = pCopy->dmFields;
    if (dwFields & DM_DEFAULTSOURCE) {
        pPub->dmDefaultSource = pCopy->dmDefaultSource;
        pPub->dmFields |= DM_DEFAULTSOURCE;
    }
    if (dwFields & DM_ORIENTATION) {
        pPub->dmOrientation = (pCopy->dmOrientation == DMORIENT_PORTRAIT || pCopy->dmOrientation == DMORIENT_LANDSCAPE)
                                  ? pCopy->dmOrientation
                                  : (SHORT)DMORIENT_PORTRAIT;
        pPub->dmFields |= DM_ORIENTATION;
    }
    if (pCopy->dmPaperSize == DMPAPER_USER && pCopy->dmPaperWidth > 0 && pCopy->dmPaperLength > 0) {
        // A user-defined size; the paper code itself stays.
        pPub->dmPaperLength = pCopy->dmPaperLength;
        pPub->dmPaperWidth = pCopy->dmPaperWidth;
        pPub->dmFields &= ~(DWORD)(DM_PAPERSIZE | DM_FORMNAME);
        pPub->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    } else if (dwFields & DM_PAPERSIZE) {
        pPub->dmPaperSize = pCopy->dmPaperSize;
        pPub->dmFields &= ~(DWORD)(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
        pPub->dmFields |= DM_PAPERSIZE;
    } else if (dwFields & DM_FORMNAME) {
        Util_WideCopyN(pPub->dmFormName, pCopy->dmFormName, CCHFORMNAME);
        pPub->dmFields &= ~(DWORD)(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
        pPub->dmFields |= DM_FORMNAME;
    }
    if (dwFields & DM_SCALE) {
        pPub->dmScale = (pCopy->dmScale >= 1 && pCopy->dmScale <= 1000) ? pCopy->dmScale : (SHORT)100;
        pPub->dmFields |= DM_SCALE;
    }
    if (dwFields & DM_COPIES) {
        pPub->dmCopies = (pCopy->dmCopies >= 1 && pCopy->dmCopies <= 999) ? pCopy->dmCopies : (SHORT)1;
        pPub->dmFields |= DM_COPIES;
    }
    if (dwFields & DM_PRINTQUALITY) {
        SHORT sQuality = pCopy->dmPrintQuality;
        if (sQuality != 400 && sQuality != 600)
            sQuality = pCopy->dmYResolution;
        pPub->dmPrintQuality = sQuality;
        // The device has square resolutions only: the vertical resolution
        // follows, so that the page never claims 600 dpi for a 1200-dpi page.
        pPub->dmYResolution = sQuality;
        pPub->dmFields |= DM_PRINTQUALITY;
    }
    if (dwFields & DM_COLOR)
        pPub->dmColor = pCopy->dmColor;

    LocalFree(pWork);
    return TRUE;
}
