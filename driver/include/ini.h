// Reader of the driver's settings file (TQSET01.INI in the printer-driver
// directory). The file is read whole into memory when the reader is opened;
// its section headers are indexed once, and lookups of one section in file
// order continue from the cursor instead of rescanning the section.
//
// Syntax, as the reader understands it:
//  - Lines end in LF; CR, blanks and tabs are white space.
//  - A section header is a line whose first byte is '['; its name runs to the
//    first ']', CR or LF. Only the first INI_MAX_SECTIONS headers are indexed.
//  - A key is a token ending at '=', blank, tab, CR, LF or the end of the file;
//    ';' or '=' where a key is expected skips the rest of the line, '[' there
//    ends the section being searched.
//  - The value is the next token after the key ('=' and white space skipped);
//    "quoted" values run to the closing quote or the line end. ';' or '[' where
//    a value is expected skips the rest of that line.
//  - Section and key names match without regard to case (ASCII letters) and
//    by prefix: the name in the file only has to begin with the one asked for.
//  - Integers are the leading decimal digits of the value in 32-bit
//    wrap-around arithmetic; there is no sign.
//
// Limits: header and key tokens are compared in place in the file image and
// have no length limit; a value longer than the caller's buffer is cut to
// the buffer (always NUL-terminated) and the rest of it is skipped; the path
// given to INI_Begin must fit INI_PATH_SIZE bytes with its NUL.
#pragma once

#include <windows.h>

#define INI_MAGIC 0xABCDu
#define INI_PATH_SIZE 256
#define INI_MAX_SECTIONS 100
#define INI_INT_BUFFER 20
#define INI_SETTINGS_FILE "TQSET01.INI"

// One open settings file. Allocated zero-filled by INI_Begin, freed by INI_End.
typedef struct IniReader {
    DWORD dwMagic;                       // INI_MAGIC while valid, 0 after release
    CHAR szPath[INI_PATH_SIZE];          // path given to INI_Begin
    LPBYTE lpData;                       // the whole file image
    LONG lSize;                          // bytes in the file image
    LONG lPos;                           // cursor: offset of the next byte to read
    LONG lCount;                         // section headers indexed
    LONG lCurrent;                       // section of the last lookup
    LONG alSections[INI_MAX_SECTIONS];   // offset of the '[' of each header
} IniReader;

// Opens and indexes the file. Returns NULL when the path is too long or the
// file cannot be opened, read or held in memory; lookups on NULL give defaults.
// *pbNoMemory (when given) tells the last case apart: the file may hold
// settings that the caller then cannot know.
IniReader *INI_Begin(LPCSTR pszPath, BOOL *pbNoMemory = NULL);

// Releases a reader and sets the caller's pointer to NULL. Returns 1 when a
// valid reader was released, 0 (doing nothing) for NULL or a reader whose
// magic does not match.
int INI_End(IniReader *&pIni);

// Puts the value of [section] key into pszOut (cbOut bytes, always
// terminated). Returns 1 when a value was read, 0 when the key was found but
// the file ends before a value, -1 when there is no reader, section or key;
// in the last two cases pszOut holds the default (cut to cbOut when needed).
// pszDefault may be pszOut itself.
int INI_GetString(IniReader *pIni, LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszDefault, LPSTR pszOut,
                  int cbOut);

// The value of [section] key as an integer, or the default. A negative
// default reads back as 0 (it is formatted and parsed like a value).
LONG INI_GetInt(IniReader *pIni, LPCSTR pszSection, LPCSTR pszKey, LONG lDefault);

// Steps of the reader, each working at the cursor.
// Finds the next header that begins a line; *plHeader gets the offset of its '['.
BOOL INI_NextSection(IniReader *pIni, LONG *plHeader);
// Reads the next key token of the section (offset and length in the image);
// FALSE at the end of the section ('[' where a key is expected, or end of file).
BOOL INI_NextKey(IniReader *pIni, LONG *plKey, LONG *pcbKey);
// Reads a value token into pszOut (cut to cbOut); FALSE when the file ends first.
BOOL INI_GetValue(IniReader *pIni, LPSTR pszOut, int cbOut);
// Moves the cursor past the next LF, or to the end of the file.
void INI_SkipLine(IniReader *pIni);
// The leading decimal digits of the text, in 32-bit wrap-around arithmetic.
DWORD INI_ParseInt(LPCSTR pszText);
