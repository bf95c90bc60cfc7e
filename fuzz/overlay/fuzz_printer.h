// An emulated machine with one printer for the fuzz targets that run sorter
// jobs: the driver registered from a placeholder file (no device context is
// made, so it is never loaded) and a port that writes into a file, which
// each run removes again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "winemu.h"
#include "winspool.h"

namespace fuzzprinter {

inline const char kPrinter[] = "FUZZ";
inline const char kPortFile[] = "C:\\OUTPUT\\FUZZ.PRN";

inline std::string HostPath(const char *pszWin)
{
    char szHost[4096];
    if (!EmuMapPathA(pszWin, szHost, sizeof(szHost)))
        abort();
    return szHost;
}

inline void WriteFile(const char *pszWin, const void *pData, size_t cb)
{
    std::string host = HostPath(pszWin);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    FILE *f = fopen(host.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (cb != 0)
        fwrite(pData, 1, cb, f);
    fclose(f);
}

// Sets up the machine once per process.
inline void SetUp(const char *pszTag)
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    std::string tmpl = std::string("/tmp/fuzz-") + pszTag + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || !EmuSetRoot(tmpl.c_str()))
        abort();
    WriteFile("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQTAVRN2.DLL", "MZ", 2);
    std::string name = "Quorvalen QR-T5072", env = "Windows NT x86", file = "TQTAVRN2.DLL", type = "RAW";
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = name.data();
    di.pEnvironment = env.data();
    di.pDriverPath = file.data();
    di.pDataFile = file.data();
    di.pConfigFile = file.data();
    di.pDefaultDataType = type.data();
    std::filesystem::create_directories(std::filesystem::path(HostPath(kPortFile)).parent_path());
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di)) ||
        !EmuAddFilePort("FUZZ:", kPortFile, "Fuzz port"))
        abort();
    std::string printer = kPrinter, port = "FUZZ:", proc = "WinPrint";
    PRINTER_INFO_2A pi = {};
    pi.pPrinterName = printer.data();
    pi.pPortName = port.data();
    pi.pDriverName = name.data();
    pi.pPrintProcessor = proc.data();
    pi.pDatatype = type.data();
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE hPrinter = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (hPrinter == nullptr)
        abort();
    ClosePrinter(hPrinter);
}

// Starts a spooler job; returns the printer handle as a JobInfo carries it.
inline DWORD StartSpool(HANDLE *phPrinter)
{
    std::string printer = kPrinter;
    DOC_INFO_1A doc = {};
    std::string docName = "fuzz";
    doc.pDocName = docName.data();
    if (!OpenPrinterA(printer.data(), phPrinter, nullptr) ||
        StartDocPrinterA(*phPrinter, 1, reinterpret_cast<LPBYTE>(&doc)) == 0)
        abort();
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(*phPrinter));
}

inline void EndSpool(HANDLE hPrinter)
{
    EndDocPrinter(hPrinter);
    ClosePrinter(hPrinter);
    std::error_code ec;
    std::filesystem::remove(HostPath(kPortFile), ec);
}

} // namespace fuzzprinter
