// pagesend: sends a prepared print file, unchanged, as a raw job to a
// printer queue. The user picks the printer, a media type and a paper size;
// the file name comes from pagesend.ini in the program's directory.
#pragma once

#include "windows.h"

// ---- resources --------------------------------------------------------------------------
#define IDD_SAMPLER "SAMPLER"
#define IDI_PAGESEND 108

#define IDC_STATIC (-1)
#define IDC_PORT 1001          // read-only edit: port of the selected printer
#define IDC_EXIT 1005
#define IDC_PRINT 1008         // default push button
#define IDC_PRINTERLIST 1019
#define IDC_PRINTERGROUP 1020
#define IDC_FILENAME 1047      // typed file name (AutoSelect 0)
#define IDC_LETTER 1048
#define IDC_A4 1049
#define IDC_FILELABEL 1050
#define IDC_FILEGROUP 1051
#define IDC_SIZEGROUP 1052
#define IDC_MEDIA_FIRST 1053   // "Auto (Plain Paper)"
#define IDC_MEDIA_ENVELOPE 1059
#define IDC_MEDIA_LAST 1060    // "MPT Card"

#define IDS_NOT_SELECTED 114
#define IDS_FILE_NOT_FOUND 126
#define IDS_FILE_READ_ERROR 127
#define IDS_MEMORY_ERROR 128
#define IDS_INPUT_FILE_NAME 140
#define IDS_NO_PRINTER 141
#define IDS_DRIVER_INFO_ERROR 142

// ---- settings ----------------------------------------------------------------------------
#define PAGESEND_INI "pagesend.ini"
#define MEDIA_COUNT 8           // media buttons 1053 ... 1060
#define MEDIA_FILE_COUNT 15     // file-name keys of [File]
#define MEDIA_FILE_SIZE 20      // a file-name key holds up to 19 characters

// Read from pagesend.ini when the dialog opens; FixedFile goes straight into
// the file-name field.
typedef struct DirectPrintSettings {
    char szPrinter[MAX_PATH];   // [Default] Printer: driver name of the queues offered
    int iOnlyMyPrinter;         // [Default] OnlyMyPrinter: list only queues of that driver
    int iAutoSelect;            // [File] AutoSelect: the file follows media type and size
    int iSelectedMedia;         // [Default] SelectedMedia: media button checked at start
    char aszMediaFile[MEDIA_FILE_COUNT][MEDIA_FILE_SIZE]; // [File] A4 ... MP_Card_Letter
} DirectPrintSettings;

extern DirectPrintSettings g_DirectPrintSettings;
extern HINSTANCE g_hPagesendInstance;

// Send buffer and chunk: one 32 KB buffer, written in chunks of 32752 bytes.
#define SEND_BUFFER_SIZE 32768
#define SEND_CHUNK_SIZE 0x7FF0

// ---- program -------------------------------------------------------------------------------
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
ATOM RegisterDialogClass(HINSTANCE hInstance);
INT_PTR CALLBACK MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CenterDialog(HWND hDlg);
BOOL IsLetterCountry(void);

// Printer list and printing (pagesend_print.cpp).
BOOL FillPrinterList(HWND hDlg);
void ShowSelectedPort(HWND hDlg);
BOOL PrintSelectedFile(HWND hDlg);
BOOL SendFileToPrinter(HWND hDlg, LPSTR pszPrinter, LPCSTR pszPath, LPSTR pszDocName);

// Settings (pagesend_settings.cpp).
BOOL LoadSettings(HWND hDlg);
BOOL SaveSettings(HWND hDlg);
// The program's directory with its last backslash; FALSE when it does not fit.
BOOL GetProgramDirectory(LPSTR pszDir, DWORD cchDir);
// pszDir followed by pszName; FALSE (and "") when it does not fit.
BOOL JoinPath(LPSTR pszOut, DWORD cchOut, LPCSTR pszDir, LPCSTR pszName);
// The file name the settings give for that key ("" when none).
LPCSTR GetMediaFileName(int iMedia, BOOL bLetter);
// Index of the first checked media button, -1 when none is checked.
int GetCheckedMedia(HWND hDlg);

// Message boxes (pagesend_print.cpp): a string resource, optionally
// followed by ": " and a detail, with the caption and flags given.
int ShowStringMessage(HWND hDlg, UINT uID, LPCSTR pszDetail, LPCSTR pszCaption, UINT uType);
