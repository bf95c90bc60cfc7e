// A fresh emulated machine for one test, as a member of a fixture: its own
// root under the host's temporary directory, a registered printer driver
// and a printer whose port writes into a file of the machine. The root is
// removed at the end.
#pragma once

#include <string>
#include <vector>

#include "devmode.h"
#include "emu_root.h"
#include "windows.h"


class TestMachine {
public:
    // What AddPrinter registers. The defaults give the package's printer:
    // driver "Quorvalen QR-T5072" from the built TQTAVRN2.DLL on a queue
    // "QR-T5072" whose port writes to C:\OUTPUT\QR-T5072.PRN.
    struct PrinterSetup {
        std::string printerName = "QR-T5072";
        std::string driverName = "Quorvalen QR-T5072";
        std::string driverSource;                 // host file to install; empty: the built TQTAVRN2.DLL
        std::string driverFile = "TQTAVRN2.DLL";  // its name in the driver directory
        bool registerDriver = true;               // false: the driver is registered already
        std::string portName = "QRFILE:";
        std::string portFile = "C:\\OUTPUT\\QR-T5072.PRN";
        std::vector<BYTE> curDevHTInfo;           // preloaded printer data "CurDevHTInfo" when not empty
        std::vector<BYTE> storedDevmode;          // the printer's stored DEVMODE when not empty
    };

    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine &) = delete;
    TestMachine &operator=(const TestMachine &) = delete;

    // Installs the driver file, registers the driver and creates the printer.
    // Reports a test failure and returns false when a step fails.
    bool AddPrinter(const PrinterSetup &setup);
    bool AddPrinter();

    const std::string &Root() const { return m_root; }
    // Host path of a Windows path of the machine.
    std::string HostPath(const std::string &winPath) const;
    // The printer name of the last AddPrinter, wide.
    std::u16string PrinterW() const;
    const PrinterSetup &Setup() const { return m_setup; }

    // Bytes of a file of the machine (empty when there is none).
    std::vector<BYTE> ReadMachineFile(const std::string &winPath) const;
    // Bytes the spooler delivered to the port file (empty when none).
    std::vector<BYTE> ReadPortOutput() const;
    // Names of the files in the machine's temporary directory C:\TEMP,
    // except the records of temporary files that running jobs hold (a record
    // that nobody holds is listed: it is left over).
    std::vector<std::string> ListTemp() const;

    // The driver DEVMODE (702 bytes) with the driver's defaults, as the
    // printer's user-interface library hands it to applications.
    static DriverDevMode DefaultDevmode(const char16_t *pwszDevice = u"QR-T5072");

    // The built driver library.
    static std::string BuiltDriver();
    static std::string BinDir();

    static std::vector<BYTE> ReadHostFile(const std::string &hostPath);

private:
    bool RegisterDriver(const PrinterSetup &setup);

    std::string m_root;
    PrinterSetup m_setup;
};
