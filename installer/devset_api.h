// The installer library devset as a setup program sees it: the five
// exported installation steps, looked up by name.
#pragma once

#include "windows.h"

#define DEVSET_EXPORT_INSTALLDRIVERS "InstallDrivers"
#define DEVSET_EXPORT_INSTALLPRINTER "InstallPrinter"
#define DEVSET_EXPORT_SETAVAILABLEPORTS "SetAvailablePorts"
#define DEVSET_EXPORT_BISNAMEUSED "bIsNameUsed"
#define DEVSET_EXPORT_SETPRINTERNAME "SetPrinterName"

typedef BOOL(WINAPI *PFN_INSTALLDRIVERS)(HWND hWnd, DWORD dwReserved);
typedef BOOL(WINAPI *PFN_INSTALLPRINTER)(HWND hWnd, LPCSTR pszPrinterName, LPCSTR pszPortName);
typedef BOOL(WINAPI *PFN_SETAVAILABLEPORTS)(HWND hDlg, int idListBox, LPCSTR pszCurrentPort);
typedef BOOL(WINAPI *PFN_BISNAMEUSED)(HWND hWnd, LPCSTR pszPrinterName);
typedef BOOL(WINAPI *PFN_SETPRINTERNAME)(HWND hDlg, LPCSTR pszWantedName, int idEdit, int idShow, int idEnable);
