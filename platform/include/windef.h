// Basic Windows types for the emulated platform.
//
// The build is 64-bit Linux, so every Windows width is pinned explicitly:
// LONG, ULONG and DWORD are 32 bits, WCHAR is a 16-bit UTF-16 unit, and
// wide literals are written u"...".
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDCALL
#define CDECL
#define FAR
#define NEAR
// CONST and VOID expand to the C keywords, so declarations written in the Windows style compile
// unchanged.
#define CONST const
#define VOID void
#define IN
#define OUT
#define OPTIONAL

#if defined(__GNUC__)
// GCC and Clang give the symbol default visibility, so it stays exported from a shared library
// built with hidden visibility; other compilers get nothing.
#define DECLSPEC_EXPORT __attribute__((visibility("default")))
#else
#define DECLSPEC_EXPORT
#endif

#ifdef __cplusplus
// In C++ the declaration gets C linkage, so the symbol keeps its unmangled name and C code can
// call it.
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif

#ifndef TRUE
// Each guard keeps an earlier definition of TRUE, FALSE or NULL from a system header.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

// BOOL is a 32-bit int: any nonzero value counts as true in a condition, so a BOOL of 2 is true
// yet compares unequal to TRUE.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t FLONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
// Pointer-sized integers are pinned at 64 bits to hold a pointer of the 64-bit build; LPARAM,
// WPARAM and LRESULT below rest on them.
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef int64_t INT_PTR;
typedef uint64_t UINT_PTR;
typedef uint64_t SIZE_T;
typedef int64_t SSIZE_T;
typedef float FLOAT;
typedef float FLOATL;
// WCHAR is char16_t rather than wchar_t, which is 32 bits on Linux, so u"..." literals fit LPCWSTR
// and L"..." literals do not.
typedef char16_t WCHAR;
typedef int32_t FIX;
typedef int32_t LDECI4;
typedef BYTE BOOLEAN;

typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef BOOL *PBOOL;
typedef BOOL *LPBOOL;
typedef BYTE *PBYTE;
typedef BYTE *LPBYTE;
typedef WORD *PWORD;
typedef WORD *LPWORD;
typedef SHORT *PSHORT;
typedef USHORT *PUSHORT;
typedef INT *PINT;
typedef INT *LPINT;
typedef UINT *PUINT;
typedef LONG *PLONG;
typedef LONG *LPLONG;
typedef ULONG *PULONG;
typedef DWORD *PDWORD;
typedef DWORD *LPDWORD;
typedef FLONG *PFLONG;
typedef CHAR *PCHAR;
typedef CHAR *LPSTR;
typedef CHAR *PSTR;
typedef const CHAR *LPCSTR;
typedef const CHAR *PCSTR;
typedef WCHAR *PWCHAR;
typedef WCHAR *LPWSTR;
typedef WCHAR *PWSTR;
typedef WCHAR *PWSZ;
typedef const WCHAR *LPCWSTR;
typedef const WCHAR *PCWSTR;

typedef WORD ATOM;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef DWORD COLORREF;
typedef DWORD *LPCOLORREF;
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)

typedef void *HANDLE;
typedef HANDLE *PHANDLE;
typedef HANDLE *LPHANDLE;

// Handles are distinct opaque pointer types, as with STRICT.
#define DECLARE_HANDLE(name) \
    struct name##__ { int unused; }; \
    typedef struct name##__ *name
// Each DECLARE_HANDLE gives its own struct pointer type, so passing an HDC where an HWND is
// expected fails to compile; HMODULE is the same type as HINSTANCE.
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HGDIOBJ__);
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
// HGDIOBJ is a plain void pointer, so every distinct handle type above converts to it without a
// cast.
typedef HANDLE HGDIOBJ;
typedef HKEY *PHKEY;

// A procedure address. Declared as void (*)(void) so that it converts to any
// function pointer type without a cast warning.
typedef void (*FARPROC)(void);
typedef void (*PROC)(void);

// MAKEWORD(0x34, 0x12) is 0x1234: a becomes the low byte and b the high byte, each cut to 8 bits
// first.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// MAKELONG(0x5678, 0x1234) is 0x12345678; the result is a signed LONG, so a high word of 0x8000 or
// more gives a negative value.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// Red is the low byte: RGB(0x11, 0x22, 0x33) is 0x00332211, which GetRValue, GetGValue and
// GetBValue take apart again.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define MAX_PATH 260

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct _RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *PRECTL, *LPRECTL;
typedef const RECTL *LPCRECTL;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE *PSIZEL;

typedef struct tagPOINTS {
    SHORT x;
    SHORT y;
} POINTS, *PPOINTS;

// The 64-bit count is split into two DWORDs, so the struct needs only 4-byte alignment; combine
// them as ((ULONGLONG)dwHighDateTime << 32) | dwLowDateTime.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// These asserts fail the build if a typedef above changes a width, which would shift every
// structure built from them.
static_assert(sizeof(RECTL) == 16, "RECTL layout");
static_assert(sizeof(POINTL) == 8, "POINTL layout");
static_assert(sizeof(SIZEL) == 8, "SIZEL layout");
static_assert(sizeof(POINTS) == 4, "POINTS layout");
static_assert(sizeof(WCHAR) == 2, "WCHAR is one UTF-16 unit");
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4, "32-bit Windows widths");
