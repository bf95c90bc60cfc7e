// Settings file reader: the whole file in one buffer, its headers indexed at
// opening, lookups by case-blind prefix with a cursor per reader.
#include "ini.h"

#include <cstdio>
#include <cstring>

#include "trace.h"

static BOOL INI_IsBlank(BYTE c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A key or unquoted value token ends at '=', a blank, a tab, CR or LF.
static BOOL INI_IsTokenEnd(BYTE c)
{
    return c == '=' || INI_IsBlank(c);
}

static BYTE INI_Fold(BYTE c)
{
    return (c >= 'a' && c <= 'z') ? (BYTE)(c - 'a' + 'A') : c;
}

// TRUE when the cbText bytes at lpText begin with pszName, case-blind.
static BOOL INI_BeginsWith(const BYTE *lpText, LONG cbText, LPCSTR pszName)
{
    LONG i = 0;
    for (; pszName[i] != '\0'; i++) {
        if (i >= cbText || INI_Fold(lpText[i]) != INI_Fold((BYTE)pszName[i]))
            return FALSE;
    }
    return TRUE;
}

// Offset just behind the header text ("[" name, and "]" when present) that
// starts at lHeader.
static LONG INI_HeaderEnd(const IniReader *pIni, LONG lHeader)
{
    LONG lPos = lHeader + 1;
    while (lPos < pIni->lSize && pIni->lpData[lPos] != ']' && pIni->lpData[lPos] != '\r' &&
           pIni->lpData[lPos] != '\n')
        lPos++;
    if (lPos < pIni->lSize && pIni->lpData[lPos] == ']')
        lPos++;
    return lPos;
}

static BOOL INI_SectionMatches(const IniReader *pIni, LONG lIndex, LPCSTR pszSection)
{
    LONG lName = pIni->alSections[lIndex] + 1;
    return INI_BeginsWith(pIni->lpData + lName, INI_HeaderEnd(pIni, pIni->alSections[lIndex]) - lName, pszSection);
}

// Copies text into a buffer of cbOut bytes, cut and terminated.
static void INI_CopyCut(LPSTR pszOut, int cbOut, const void *pvText, size_t cbText)
{
    if (cbText > (size_t)(cbOut - 1))
        cbText = (size_t)(cbOut - 1);
    memmove(pszOut, pvText, cbText);
    pszOut[cbText] = '\0';
}

static void INI_PutDefault(LPCSTR pszDefault, LPSTR pszOut, int cbOut)
{
    if (pszDefault == pszOut)
        pszOut[cbOut - 1] = '\0';
    else if (pszDefault == NULL)
        pszOut[0] = '\0';
    else
        INI_CopyCut(pszOut, cbOut, pszDefault, strlen(pszDefault));
}

void INI_SkipLine(IniReader *pIni)
{
    while (pIni->lPos < pIni->lSize) {
        if (pIni->lpData[pIni->lPos++] == '\n')
            break;
    }
}

BOOL INI_NextSection(IniReader *pIni, LONG *plHeader)
{
    // A header counts only where its '[' begins a line.
    if (pIni->lPos > 0 && pIni->lPos < pIni->lSize && pIni->lpData[pIni->lPos - 1] != '\n')
        INI_SkipLine(pIni);
    while (pIni->lPos < pIni->lSize) {
        if (pIni->lpData[pIni->lPos] != '[') {
            INI_SkipLine(pIni);
            continue;
        }
        *plHeader = pIni->lPos;
        pIni->lPos = INI_HeaderEnd(pIni, pIni->lPos);
        return TRUE;
    }
    return FALSE;
}

BOOL INI_NextKey(IniReader *pIni, LONG *plKey, LONG *pcbKey)
{
    const BYTE *lpData = pIni->lpData;
    for (;;) {
        while (pIni->lPos < pIni->lSize && INI_IsBlank(lpData[pIni->lPos]))
            pIni->lPos++;
        if (pIni->lPos >= pIni->lSize)
            return FALSE;
        BYTE c = lpData[pIni->lPos];
        if (c == ';' || c == '=') {
            INI_SkipLine(pIni);
            continue;
        }
        if (c == '[')
            return FALSE;   // the cursor stays on the '[' that ends the section
        LONG lStart = pIni->lPos;
        while (pIni->lPos < pIni->lSize && !INI_IsTokenEnd(lpData[pIni->lPos]))
            pIni->lPos++;
        *plKey = lStart;
        *pcbKey = pIni->lPos - lStart;
        return TRUE;
    }
}

BOOL INI_GetValue(IniReader *pIni, LPSTR pszOut, int cbOut)
{
    const BYTE *lpData = pIni->lpData;
    for (;;) {
        while (pIni->lPos < pIni->lSize && (INI_IsBlank(lpData[pIni->lPos]) || lpData[pIni->lPos] == '='))
            pIni->lPos++;
        if (pIni->lPos >= pIni->lSize)
            return FALSE;
        BYTE c = lpData[pIni->lPos];
        if (c == ';' || c == '[') {
            INI_SkipLine(pIni);
            continue;
        }
        LONG lStart, lEnd;
        if (c == '"') {
            lStart = ++pIni->lPos;
            while (pIni->lPos < pIni->lSize && lpData[pIni->lPos] != '"' && lpData[pIni->lPos] != '\r' &&
                   lpData[pIni->lPos] != '\n')
                pIni->lPos++;
            lEnd = pIni->lPos;
            if (pIni->lPos < pIni->lSize && lpData[pIni->lPos] == '"')
                pIni->lPos++;
        } else {
            lStart = pIni->lPos;
            while (pIni->lPos < pIni->lSize && !INI_IsTokenEnd(lpData[pIni->lPos]))
                pIni->lPos++;
            lEnd = pIni->lPos;
        }
        // A value longer than the buffer is cut; the cursor is behind the whole token.
        INI_CopyCut(pszOut, cbOut, lpData + lStart, (size_t)(lEnd - lStart));
        return TRUE;
    }
}

DWORD INI_ParseInt(LPCSTR pszText)
{
    DWORD dwValue = 0;
    for (; *pszText >= '0' && *pszText <= '9'; pszText++)
        dwValue = dwValue * 10u + (DWORD)(*pszText - '0');
    return dwValue;
}

IniReader *INI_Begin(LPCSTR pszPath, BOOL *pbNoMemory)
{
    if (pbNoMemory != NULL)
        *pbNoMemory = FALSE;
    if (pszPath == NULL)
        return NULL;
    size_t cchPath = strlen(pszPath);
    if (cchPath >= INI_PATH_SIZE) {
        Trace("Can't Open File '%s' in INI_Begin\n", pszPath);
        return NULL;
    }

    IniReader *pIni = (IniReader *)LocalAlloc(LPTR, sizeof(IniReader));
    if (pIni == NULL) {
        Trace("Can't allocate memory : %d in INI_Begin\n", (int)sizeof(IniReader));
        if (pbNoMemory != NULL)
            *pbNoMemory = TRUE;
        return NULL;
    }
    memcpy(pIni->szPath, pszPath, cchPath + 1);

    HFILE hFile = _lopen(pszPath, OF_READ);
    if (hFile == HFILE_ERROR) {
        Trace("Can't Open File '%s' in INI_Begin\n", pszPath);
        LocalFree(pIni);
        return NULL;
    }
    LONG lSize = _llseek(hFile, 0, FILE_END);
    if (lSize < 0 || _llseek(hFile, 0, FILE_BEGIN) != 0) {
        Trace("Can't read file '%s' in INI_Begin\n", pszPath);
        _lclose(hFile);
        LocalFree(pIni);
        return NULL;
    }
    // One byte more than the file, so that an empty file still has a buffer.
    pIni->lpData = (LPBYTE)LocalAlloc(LPTR, (SIZE_T)lSize + 1);
    if (pIni->lpData == NULL) {
        Trace("Can't allocate memory : %d in INI_Begin\n", (int)lSize);
        _lclose(hFile);
        LocalFree(pIni);
        if (pbNoMemory != NULL)
            *pbNoMemory = TRUE;
        return NULL;
    }
    if (_hread(hFile, pIni->lpData, lSize) != lSize) {
        Trace("Can't read file '%s' in INI_Begin\n", pszPath);
        _lclose(hFile);
        LocalFree(pIni->lpData);
        LocalFree(pIni);
        return NULL;
    }
    _lclose(hFile);

    pIni->lSize = lSize;
    pIni->lPos = 0;
    LONG lHeader;
    // Headers beyond the index are not found; their keys take the defaults.
    while (pIni->lCount < INI_MAX_SECTIONS && INI_NextSection(pIni, &lHeader))
        pIni->alSections[pIni->lCount++] = lHeader;

    pIni->lCurrent = 0;
    if (pIni->lCount > 0) {
        pIni->lPos = pIni->alSections[0];
        INI_NextSection(pIni, &lHeader);
    } else {
        pIni->lPos = 0;
    }
    pIni->dwMagic = INI_MAGIC;
    return pIni;
}

int INI_End(IniReader *&pIni)
{
    if (pIni == NULL || pIni->dwMagic != INI_MAGIC)
        return 0;
    pIni->dwMagic = 0;
    LocalFree(pIni->lpData);
    LocalFree(pIni);
    pIni = NULL;
    return 1;
}

int INI_GetString(IniReader *pIni, LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszDefault, LPSTR pszOut,
                  int cbOut)
{
    if (pszOut == NULL || cbOut <= 0)
        return -1;
    if (pIni == NULL || pIni->dwMagic != INI_MAGIC || pszSection == NULL || pszKey == NULL || pIni->lCount <= 0) {
        INI_PutDefault(pszDefault, pszOut, cbOut);
        return -1;
    }

    LONG lSection = pIni->lCurrent;
    LONG lBody;
    BOOL fSecondPass = FALSE;
    if (lSection >= 0 && lSection < pIni->lCount && INI_SectionMatches(pIni, lSection, pszSection)) {
        // Same section as the last lookup: go on from the cursor when it lies
        // inside the section, and wrap round to its beginning once.
        lBody = INI_HeaderEnd(pIni, pIni->alSections[lSection]);
        LONG lLimit = lSection + 1 < pIni->lCount ? pIni->alSections[lSection + 1] : pIni->lSize;
        if (pIni->lPos > lBody && pIni->lPos < lLimit)
            fSecondPass = TRUE;
        else
            pIni->lPos = lBody;
    } else {
        for (lSection = 0; lSection < pIni->lCount; lSection++) {
            if (INI_SectionMatches(pIni, lSection, pszSection))
                break;
        }
        if (lSection >= pIni->lCount) {
            INI_PutDefault(pszDefault, pszOut, cbOut);
            return -1;
        }
        pIni->lCurrent = lSection;
        lBody = INI_HeaderEnd(pIni, pIni->alSections[lSection]);
        pIni->lPos = lBody;
    }

    for (;;) {
        LONG lKey, cbKey;
        while (INI_NextKey(pIni, &lKey, &cbKey)) {
            if (!INI_BeginsWith(pIni->lpData + lKey, cbKey, pszKey))
                continue;
            if (INI_GetValue(pIni, pszOut, cbOut))
                return 1;
            INI_PutDefault(pszDefault, pszOut, cbOut);
            return 0;
        }
        if (!fSecondPass)
            break;
        fSecondPass = FALSE;
        pIni->lPos = lBody;
    }
    INI_PutDefault(pszDefault, pszOut, cbOut);
    return -1;
}

LONG INI_GetInt(IniReader *pIni, LPCSTR pszSection, LPCSTR pszKey, LONG lDefault)
{
    CHAR szValue[INI_INT_BUFFER];
    snprintf(szValue, sizeof(szValue), "%d", (int)lDefault);
    INI_GetString(pIni, pszSection, pszKey, szValue, szValue, sizeof(szValue));
    return (LONG)INI_ParseInt(szValue);
}
