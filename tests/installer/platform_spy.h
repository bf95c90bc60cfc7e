// Test stand-ins in front of some platform calls the installer makes: each
// records what it was given and can fail on cue with a chosen error;
// otherwise it passes the call on to the platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windows.h"

enum SpyCall {
    SPY_ADDPRINTERDRIVER,
    SPY_GETDRIVERDIR,     // GetPrinterDriverDirectoryA
    SPY_SYSDIR_SIZE,      // GetSystemDirectoryA without a buffer
    SPY_SYSDIR_READ,      // GetSystemDirectoryA with a buffer
    SPY_UPDATEICM,
    SPY_ADDPRINTER,
    SPY_SETPRINTERDATA,
    SPY_ENUMPORTS_SIZE,   // EnumPortsA without a buffer
    SPY_ENUMPORTS,        // EnumPortsA with a buffer
    SPY_ENUMPRINTERS_SIZE,
    SPY_ENUMPRINTERS,
    SPY_COUNT_
};

// After `skip` more calls of the kind, the next call fails with dwError.
void SpyFail(SpyCall call, int skip, DWORD dwError);
int SpyCallCount(SpyCall call);
// The printer-driver directory GetPrinterDriverDirectoryA reports instead
// of the platform's (empty: the platform's).
void SpyDriverDirectory(const std::string &dir);
// Queues that exist only for the installer's eyes: EnumPrintersA at level 5
// lists these names instead of the spooler's queues, and AddPrinterA of one
// of them fails with ERROR_PRINTER_ALREADY_EXISTS (names compared without
// regard to case). An empty list ends the pretence.
void SpyPretendPrinters(const std::vector<std::string> &names);
void SpyReset();

// What AddPrinterDriverA was given, field by field (nullopt for a NULL).
struct SpyDriverInfo {
    DWORD level = 0;
    DWORD cVersion = 0;
    std::optional<std::string> name, environment, driverPath, dataFile, configFile, helpFile, monitorName,
        defaultDataType;
    std::string dependentFiles; // the bytes up to and including the closing double NUL
    bool dependentFilesNull = false;
    // level 6
    std::optional<std::string> previousNames, mfgName, oemUrl, hardwareId, provider;
    DWORD dateLow = 0, dateHigh = 0;
    DWORDLONG driverVersion = 0;
};
const std::vector<SpyDriverInfo> &SpyDrivers();
const std::vector<std::string> &SpyIcmProfiles(); // paths given to UpdateICMRegKeyA
