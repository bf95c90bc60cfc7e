// Installer library devset: registers the printer driver, its files and its
// colour profile with the system and creates a printer queue on it.
#pragma once

#include "windows.h"
#include "winspool.h"
#include "devset_api.h"
#include "uiemu.h"

#define DEVSET_API extern "C" DECLSPEC_EXPORT

// ---- fixed configuration --------------------------------------------------------------
enum {
    CFG_DRIVER_NAME = 0,
    CFG_DRIVER_9X,
    CFG_DRIVER_NT4,
    CFG_DRIVER_W2K,
    CFG_CONFIG_NT4,
    CFG_CONFIG_W2K,
    CFG_MONITOR1_NAME,
    CFG_MONITOR1_DLL,
    CFG_MONITOR2_NAME,
    CFG_MONITOR2_DLL,
    CFG_HELP_9X,
    CFG_HELP_NT4,
    CFG_HELP_W2K,
    CFG_ICM_9X,
    CFG_ICM_NT4,
    CFG_ICM_W2K,
    CFG_DATA_9X,
    CFG_DATA_NT4,
    CFG_DATA_W2K,
    CFG_COUNT
};
extern const char *const InstallConfig[CFG_COUNT];

// A file list: rows of 40 bytes, each a NUL-terminated file name, ended by
// the first row that begins with NUL.
#define PACKAGE_ROW_SIZE 40
typedef char PackageFileRow[PACKAGE_ROW_SIZE];
extern const PackageFileRow PackageFileList9x[];
extern const PackageFileRow PackageFileListNt4[];
extern const PackageFileRow PackageFileListW2k[];

// Sizes of the buffers the lists are joined into.
#define DEPFILES_SIZE_9X 800
#define DEPFILES_SIZE_NT 520

#define ENV_WIN40 "Windows 4.0"
#define ENV_NT_X86 "Windows NT x86"
#define DATATYPE_RAW "RAW"
#define PRINT_PROCESSOR "WinPrint"
#define PROFILE_DIR_9X "Color"
#define PROFILE_DIR_NT5 "spool\\drivers\\Color"
#define MANUFACTURER_NAME "Quorvalen"
#define HARDWARE_ID "lptenum\\QuorvalenQR-T50725D2E"

// The maker's support address and company name are build settings.
#ifndef DEVSET_OEM_URL
#define DEVSET_OEM_URL "http://www.example.com/support"
#endif
#ifndef DEVSET_PROVIDER
#define DEVSET_PROVIDER "Example Printers"
#endif

// String resources of the library.
#define IDS_ERROR_FORMAT 1 // "Error: %u, %lu"
#define IDS_COPY_SUFFIX 2  // " (Copy %u)"

// ---- Windows kind ---------------------------------------------------------------------
typedef WORD WINDOWS_KIND;
#define WINKIND_UNKNOWN 0
#define WINKIND_WIN32S 1
#define WINKIND_WIN95 2
#define WINKIND_NT3 4
#define WINKIND_NT4 5
#define WINKIND_WIN98 6
#define WINKIND_NT5 7

#define IS_WIN9X_KIND(k) ((k) == WINKIND_WIN95 || (k) == WINKIND_WIN98)

// ---- step codes shown in error reports ---------------------------------------------------
#define STEP_ADD_MONITOR 100
#define STEP_ADD_DRIVER 400
#define STEP_SYSDIR_SIZE 401
#define STEP_PROFILE_PATH_MEMORY 402
#define STEP_SYSDIR_READ 403
#define STEP_PROFILE_REGISTER 404
#define STEP_ADD_PRINTER 500
#define STEP_PROFILE_KEY 501
#define STEP_PROFILE_VALUE 502
#define STEP_UNIQUE_STRING 600
#define STEP_UNIQUE_MEMORY 601
#define STEP_UNIQUE_ADD 602
#define STEP_UNIQUE_EXHAUSTED 603
#define STEP_PORTS_SIZE 700
#define STEP_PORTS_MEMORY 701
#define STEP_PORTS_ENUM 702
#define STEP_PORTS_LISTBOX 703
#define STEP_PORTS_NONE 704
#define STEP_NAME_STRING 900
#define STEP_DEPFILES_MEMORY 1000
#define STEP_PRINTERS_SIZE 1100
#define STEP_PRINTERS_MEMORY 1101
#define STEP_PRINTERS_ENUM 1102

#define COPY_NUMBER_FIRST 2
#define COPY_NUMBER_LAST 255

// Fixed buffers.
#define PROFILE_NAME_SIZE 260
#define DEVICE_LINE_SIZE 260
#define PORT_ENTRY_SIZE 260
#define WANTED_NAME_SIZE 516
#define STRING_RES_SIZE 256
#define MESSAGE_SIZE 1025 // wsprintfA writes at most 1024 characters

// ---- the library's module handle ------------------------------------------------------
extern HINSTANCE g_hDevsetModule;

// ---- exports ----------------------------------------------------------------------------
DEVSET_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
DEVSET_API BOOL WINAPI InstallDrivers(HWND hWnd, DWORD dwReserved);
DEVSET_API BOOL WINAPI InstallPrinter(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszPortName);
DEVSET_API BOOL WINAPI SetAvailablePorts(HWND hDlg, int idListBox, LPCSTR pszCurrentPort);
DEVSET_API BOOL WINAPI bIsNameUsed(HWND hWnd, LPCSTR pszPrinterName);
DEVSET_API BOOL WINAPI SetPrinterName(HWND hDlg, LPCSTR pszWantedName, int idEdit, int idShow, int idEnable);
// The string resources, found by LoadStringA through this export.
DEVSET_API const EMU_RESOURCES *EmuModuleResources(void);

// ---- internal steps ----------------------------------------------------------------------
WINDOWS_KIND GetWindowsKind(void);
BOOL IsIcmInstallSupported(void);
BOOL AddPortMonitor(HWND hWnd, LPCSTR pszMonitorName, LPCSTR pszMonitorDll);
BOOL AddDriver(HWND hWnd, LPCSTR pszDriverName, LPCSTR pszDriverPath, LPCSTR pszDependentFiles,
               LPCSTR pszMonitorName, LPCSTR pszIcmProfile, LPCSTR pszHelpPath, LPCSTR pszDataPath,
               LPCSTR pszConfigPath);
void ShowError(HWND hWnd, UINT uStep, DWORD dwError);
LPCSTR FindChar(LPCSTR pszText, char ch);
UINT JoinFileList(const PackageFileRow *pRows, LPSTR pszOut, UINT cbOut);

BOOL CreatePrinter(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszDriverName, LPCSTR pszPortName,
                   LPCSTR pszProfileName);
BOOL AddPrinterUniqueName(HWND hWnd, PRINTER_INFO_2A *pPrinterInfo, LPCSTR pszPrinterName);
BOOL AppendCopySuffix(HWND hWnd, LPSTR pszName, UINT cbName, UINT uNumber);
BOOL BuildDeviceLine(LPSTR pszLine, UINT cbLine, LPCSTR pszPrinterName, LPCSTR pszOldLine, LPCSTR pszPortName);
BOOL BuildPortEntry(LPSTR pszEntry, UINT cbEntry, LPCSTR pszPortName, LPCSTR pszDescription);
BOOL IsSkippedComPort(LPCSTR pszPortName);

// Bounded text helpers: FALSE (and the buffer unchanged) when the text
// does not fit.
BOOL AppendText(LPSTR pszBuffer, UINT cbBuffer, LPCSTR pszText);
BOOL CopyText(LPSTR pszBuffer, UINT cbBuffer, LPCSTR pszText);

// Global memory, allocated zero-filled and locked.
LPVOID AllocLocked(SIZE_T cbSize);
void FreeLocked(LPVOID pMemory);
