// Small utilities shared by the front end and the sorter: the driver data
// directory, the clock source and the conversions between ANSI and wide
// text. None of them keeps state or needs a device.
#pragma once

#include <windows.h>

// Subfolder of the printer-driver directory that holds this driver's data.
#define UTIL_DRIVER_SUBDIR "\\3"

// The printer-driver directory of the local machine followed by "\3", as an
// ANSI path in pszOut (cbOut bytes). When the spooler cannot report it or the
// path does not fit, pszOut is the empty string. Returns pszOut.
LPSTR Util_GetDriverDirectory(LPSTR pszOut, int cbOut);

// Builds "<driver directory>\<file name>" in pszOut (cbOut bytes). Returns
// FALSE, with pszOut empty, when the directory is not available or the path
// does not fit; a cut path is never returned.
BOOL Util_GetDriverFilePath(LPSTR pszOut, int cbOut, LPCSTR pszFileName);

// Clock source of the driver: always 255, so every elapsed time is 0.
DWORD Util_GetTickStub(void);

// ANSI (system code page) to wide text. cchOut is the size of pwszOut in wide
// characters and must be given (a value of 0 or less converts nothing and
// returns NULL). The whole of pszIn, its NUL included, is converted and the
// last character of pwszOut is always set to 0. Returns pwszOut, or NULL
// when the text did not fit or could not be converted; pwszOut then holds
// the part that fits, terminated.
LPWSTR Util_AnsiToWide(LPWSTR pwszOut, LPCSTR pszIn, int cchOut);

// Wide to ANSI text, the same contract; cbOut is the size of pszOut in bytes.
LPSTR Util_WideToAnsi(LPSTR pszOut, LPCWSTR pwszIn, int cbOut);

// The conversions proper, in the system's ANSI code page without flags. All
// sizes are in bytes. Each returns the number of bytes written (0 on failure,
// including an output buffer that is too small) and stores it through
// pcbResult when that is given.
int Util_MultiByteToWide(LPWSTR pwszOut, int cbOut, int *pcbResult, LPCSTR pszIn, int cbIn);
int Util_WideToMultiByte(LPSTR pszOut, int cbOut, int *pcbResult, LPCWSTR pwszIn, int cbIn);
