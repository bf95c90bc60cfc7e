// Overlays printed under the pages of a job. The overlay file (title, the
// recording job's JobInfo, a directory, the recorded page's PageInfo and its
// five page files whole) is unpacked when the job opens into five temporary
// files, which the replay reads before each band's own commands while the
// overlay is active. A page that does not fit the overlay switches it off for
// the rest of the job. An overlay file is outside input: everything in it is
// checked before it is used, and every copy made from it is deleted on every
// way out.
#include "overlay.h"

#include <cstring>

#include "trace.h"

// The overlay's segments in the order in which they follow in the file, with
// the prefix of their temporary copies and their slot among the job's overlay
// files (page-file order: cmd, bbt, gra, obj, fnt).
static const struct {
    LPCSTR pszPrefix;
    int iSlot;
} s_aOverlaySegments[PAGEFILE_COUNT] = {
    {PAGEFILE_PREFIX_CMD, PAGEFILE_CMD}, {PAGEFILE_PREFIX_OBJ, PAGEFILE_OBJ}, {PAGEFILE_PREFIX_BBT, PAGEFILE_BBT},
    {PAGEFILE_PREFIX_FNT, PAGEFILE_FNT}, {PAGEFILE_PREFIX_GRA, PAGEFILE_GRA},
};

BOOL Sorter_IsPlainFile(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           !(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

BOOL Overlay_CopySegment(SorterContext *lpCtx, HFILE hFrom, HFILE hTo, DWORD dwBytes)
{
    while (dwBytes != 0) {
        LONG lPiece = dwBytes < OVERLAY_COPY_PIECE ? (LONG)dwBytes : OVERLAY_COPY_PIECE;
        if (_hread(hFrom, lpCtx->abIoBuffer, lPiece) != lPiece ||
            _hwrite(hTo, (LPCSTR)lpCtx->abIoBuffer, lPiece) != lPiece)
            return FALSE;
        dwBytes -= (DWORD)lPiece;
    }
    return TRUE;
}

// Closes and deletes the copies that were made; slots never filled are left
// alone.
static void Overlay_ReleaseCopies(SorterContext *lpCtx)
{
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        if (lpCtx->ahOverlayFile[i] != 0) {
            _lclose(lpCtx->ahOverlayFile[i]);
            lpCtx->ahOverlayFile[i] = 0;
        }
        Sorter_DeleteFile(lpCtx, lpCtx->aszOverlayPath[i]);
        lpCtx->aszOverlayPath[i][0] = '\0';
    }
}

static BOOL Overlay_Read(HFILE hFile, void *lpBuffer, LONG lBytes)
{
    return _hread(hFile, lpBuffer, lBytes) == lBytes;
}

// Reads and checks the head of the overlay file: title, JobInfo, directory
// and PageInfo, in the order the recorder writes them. The segment offsets of
// the directory must not go backwards.
static BOOL Overlay_ReadHead(HFILE hFile, OverlayDirectory *lpDir, PageInfo *lpPage)
{
    CHAR achTitle[PAGEFILE_TITLE_SIZE];
    JobInfo job;
    if (!Overlay_Read(hFile, achTitle, PAGEFILE_TITLE_SIZE) || memcmp(achTitle, OVERLAY_TITLE, PAGEFILE_TITLE_SIZE) != 0) {
        Trace("Overlay_Open: not an overlay file\n");
        return FALSE;
    }
    if (!Overlay_Read(hFile, &job, sizeof(job)) || job.wSize != JOBINFO_VERSION) {
        Trace("Overlay_Open: Version inconsistent in the overlay's JobInfo\n");
        return FALSE;
    }
    if (!Overlay_Read(hFile, lpDir, sizeof(*lpDir)) || lpDir->wSize != OVERLAY_DIRECTORY_VERSION) {
        Trace("Overlay_Open: Version inconsistent in the overlay's directory\n");
        return FALSE;
    }
    if (!Overlay_Read(hFile, lpPage, sizeof(*lpPage)) || lpPage->wSize != PAGEINFO_VERSION) {
        Trace("Overlay_Open: Version inconsistent in the overlay's PageInfo\n");
        return FALSE;
    }
    const DWORD adwAt[PAGEFILE_COUNT + 1] = {lpDir->dwCmd, lpDir->dwObj, lpDir->dwBbt,
                                             lpDir->dwFnt, lpDir->dwGra, lpDir->dwEnd};
    for (int i = 0; i < PAGEFILE_COUNT; i++) {
        if (adwAt[i + 1] < adwAt[i]) {
            Trace("Overlay_Open: segment %d ends before it starts\n", i);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL Overlay_Open(SorterContext *lpCtx, LPCSTR pszPath)
{
    CHAR szPath[PAGEFILE_PATH_SIZE];
    OverlayDirectory dir;
    PageInfo page;
    memset(&dir, 0, sizeof(dir));

    // The name must end inside its field.
    if (memchr(pszPath, '\0', PAGEFILE_PATH_SIZE) == NULL || pszPath[0] == '\0') {
        Trace("Couldn't open Overlay file:'%s'\n", "(no name)");
        return FALSE;
    }
    memcpy(szPath, pszPath, strlen(pszPath) + 1);
    HFILE hFile = Sorter_IsPlainFile(szPath) ? _lopen(szPath, OF_READ) : HFILE_ERROR;
    if (hFile == HFILE_ERROR) {
        Trace("Couldn't open Overlay file:'%s'\n", szPath);
        return FALSE;
    }

    BOOL bOk = Overlay_ReadHead(hFile, &dir, &page);
    if (bOk)
        memcpy(&lpCtx->overlayPage, &page, sizeof(PageInfo));
    const DWORD adwAt[PAGEFILE_COUNT + 1] = {dir.dwCmd, dir.dwObj, dir.dwBbt, dir.dwFnt, dir.dwGra, dir.dwEnd};
    for (int i = 0; i < PAGEFILE_COUNT && bOk; i++) {
        // The copy is the file the name service made for it, opened in place.
        int iSlot = s_aOverlaySegments[i].iSlot;
        LPSTR pszCopy = lpCtx->aszOverlayPath[iSlot];
        if (DLCMF_GetTempFileName(&lpCtx->tempRecord, s_aOverlaySegments[i].pszPrefix, pszCopy) == NULL) {
            bOk = FALSE;
            break;
        }
        HFILE hCopy = _lcreat(pszCopy, 0);
        if (hCopy == HFILE_ERROR) {
            Trace("Overlay_Open: Could not create file '%s'\n", pszCopy);
            bOk = FALSE;
            break;
        }
        lpCtx->ahOverlayFile[iSlot] = hCopy;
        if (!Overlay_CopySegment(lpCtx, hFile, hCopy, adwAt[i + 1] - adwAt[i])) {
            Trace("Overlay_Open: segment %d of '%s' cut short\n", i, szPath);
            bOk = FALSE;
            break;
        }
        bOk = _llseek(hCopy, PAGEFILE_TITLE_SIZE, FILE_BEGIN) == PAGEFILE_TITLE_SIZE;
    }
    _lclose(hFile);
    if (!bOk) {
        Overlay_ReleaseCopies(lpCtx);
        return FALSE;
    }
    return TRUE;
}

static LPCSTR Overlay_PaperName(WORD wPaperCode)
{
    switch (wPaperCode) {
    case DMPAPER_LETTER:
        return "Letter";
    case DMPAPER_LEGAL:
        return "Legal";
    case DMPAPER_A4:
        return "A4";
    case DMPAPER_ENV_10:
        return "Envelope #10";
    default:
        return "unknown";
    }
}

BOOL Overlay_SettingCheck(SorterContext *lpCtx)
{
    const PageInfo *lpOverlay = &lpCtx->overlayPage;
    PageInfo *lpPage = &lpCtx->page;
    if (lpPage->wXResolution != lpOverlay->wXResolution) {
        Trace("Overlay_SettingCheck: Resolution different\nSource_%d != Overlay_%d\nDISABLE overlay function\n",
              lpPage->wXResolution * 10, lpOverlay->wXResolution * 10);
        Overlay_Close(lpCtx);
    } else if (lpPage->wPaperCode != lpOverlay->wPaperCode) {
        Trace("Overlay_SettingCheck: Paper size different\nSource_%s != Overlay_%s\nDISABLE overlay function\n",
              Overlay_PaperName(lpPage->wPaperCode), Overlay_PaperName(lpOverlay->wPaperCode));
        Overlay_Close(lpCtx);
    } else if (lpPage->wPageColor == PAGECOLOR_GREY) {
        // A grey page over a colour overlay is a colour page.
        lpPage->wPageColor = lpOverlay->wPageColor == PAGECOLOR_COLOR ? PAGECOLOR_COLOR : PAGECOLOR_MONO;
    }
    return TRUE;
}

BOOL Overlay_Close(SorterContext *lpCtx)
{
    if (!Sorter_OverlayActive(lpCtx))
        return TRUE;
    Overlay_ReleaseCopies(lpCtx);
    lpCtx->job.wOverlayMode = 0;
    return TRUE;
}
