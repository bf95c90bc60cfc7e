#include "test_machine.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "winemu.h"
#include "temprecord.h"
#include "winspool.h"

namespace fs = std::filesystem;

namespace {

const char kDriverDir3[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\";

} // namespace

TestMachine::TestMachine() : m_root(NewEmuRoot())
{
    if (m_root.empty())
        ADD_FAILURE() << "cannot set up an emulated machine under " << fs::temp_directory_path();
}

TestMachine::~TestMachine() { RemoveHostDir(m_root); }

std::string TestMachine::BinDir() { return TAVREN_BIN_DIR; }
std::string TestMachine::BuiltDriver() { return BinDir() + "/TQTAVRN2.DLL"; }

std::string TestMachine::HostPath(const std::string &winPath) const
{
    char szHost[4096];
    if (!EmuMapPathA(winPath.c_str(), szHost, sizeof(szHost)))
        return std::string();
    return szHost;
}

std::u16string TestMachine::PrinterW() const
{
    return std::u16string(m_setup.printerName.begin(), m_setup.printerName.end());
}

bool TestMachine::AddPrinter() { return AddPrinter(PrinterSetup()); }

bool TestMachine::AddPrinter(const PrinterSetup &setup)
{
    m_setup = setup;
    std::string name = setup.driverName, type = "RAW";
    std::error_code ec;
    if (setup.registerDriver && !RegisterDriver(setup))
        return false;

    std::string portHost = HostPath(setup.portFile);
    fs::create_directories(fs::path(portHost).parent_path(), ec);
    if (!EmuAddFilePort(setup.portName.c_str(), setup.portFile.c_str(), "Test port")) {
        ADD_FAILURE() << "EmuAddFilePort failed with " << GetLastError();
        return false;
    }

    std::string printer = setup.printerName, port = setup.portName, proc = "WinPrint";
    PRINTER_INFO_2A pi = {};
    pi.pPrinterName = printer.data();
    pi.pPortName = port.data();
    pi.pDriverName = name.data();
    pi.pPrintProcessor = proc.data();
    pi.pDatatype = type.data();
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    pi.Priority = 1;
    pi.DefaultPriority = 1;
    std::vector<BYTE> storedDevmode = setup.storedDevmode;
    if (!storedDevmode.empty())
        pi.pDevMode = reinterpret_cast<DEVMODEW *>(storedDevmode.data());
    HANDLE hPrinter = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (hPrinter == nullptr) {
        ADD_FAILURE() << "AddPrinterA failed with " << GetLastError();
        return false;
    }
    bool fOk = true;
    if (!setup.curDevHTInfo.empty()) {
        std::vector<BYTE> data = setup.curDevHTInfo;
        char szValue[] = "CurDevHTInfo";
        DWORD dwErr = SetPrinterDataA(hPrinter, szValue, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        if (dwErr != ERROR_SUCCESS) {
            ADD_FAILURE() << "SetPrinterDataA(CurDevHTInfo) failed with " << dwErr;
            fOk = false;
        }
    }
    ClosePrinter(hPrinter);
    return fOk;
}

// Copies the driver library into the version-3 driver directory, where the
// spooler keeps a registered driver's files, and registers it.
bool TestMachine::RegisterDriver(const PrinterSetup &setup)
{
    std::string source = setup.driverSource.empty() ? BuiltDriver() : setup.driverSource;
    std::string target = HostPath(std::string(kDriverDir3) + setup.driverFile);
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (target.empty() || !fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
        ADD_FAILURE() << "cannot install " << source << " as " << target << ": " << ec.message();
        return false;
    }
    std::string file = setup.driverFile;
    std::string name = setup.driverName, env = "Windows NT x86", type = "RAW";
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = name.data();
    di.pEnvironment = env.data();
    di.pDriverPath = file.data();
    di.pDataFile = file.data();
    di.pConfigFile = file.data();
    di.pDefaultDataType = type.data();
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) {
        ADD_FAILURE() << "AddPrinterDriverA failed with " << GetLastError();
        return false;
    }
    return true;
}

std::vector<BYTE> TestMachine::ReadHostFile(const std::string &hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return {};
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BYTE> TestMachine::ReadMachineFile(const std::string &winPath) const
{
    return ReadHostFile(HostPath(winPath));
}

std::vector<BYTE> TestMachine::ReadPortOutput() const { return ReadMachineFile(m_setup.portFile); }

std::vector<std::string> TestMachine::ListTemp() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(HostPath("C:\\TEMP"), ec)) {
        std::string name = entry.path().filename().string();
        if (strncasecmp(name.c_str(), TEMPRECORD_PREFIX, strlen(TEMPRECORD_PREFIX)) == 0) {
            std::string win = "C:\\TEMP\\" + name;
            HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
                continue;
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
        names.push_back(name);
    }
    return names;
}

DriverDevMode TestMachine::DefaultDevmode(const char16_t *pwszDevice)
{
    DriverDevMode dm;
    DevMode_SetDefaults(&dm, pwszDevice);
    return dm;
}
