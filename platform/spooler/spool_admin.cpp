// Registration and enumeration: port monitors, printer drivers, printers,
// ports; and the emulation calls that bind ports to files.
#include "spool_pack.h"
#include "spool_state.h"

#include "../kernel/emu_internal.h"

#include <winbase.h>
#include <winemu.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace spool;

namespace {

bool ServerIsLocal(LPCSTR pName) { return !pName || !*pName; }

bool IsRegularFile(const std::string &host) {
    struct stat sb;
    return stat(host.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool IsAbsoluteWinPath(const wstr &p) {
    return (p.size() >= 2 && p[1] == u':') || (!p.empty() && (p[0] == u'\\' || p[0] == u'/'));
}

// The spooler keeps a driver's files in the version folder of the driver
// directory. Each file the caller names is taken from where it names it: a
// full path, or a bare name in the driver directory, where the setup program
// copied it; a file that an earlier registration already keeps in the
// version folder counts as well.
struct DriverFile {
    std::string hostSource, hostTarget; // equal when the file is in the version folder only
};

// Where the file is. FALSE with the last error set when it is nowhere:
// ERROR_FILE_NOT_FOUND, or the error of a path that cannot be mapped.
bool FindDriverFile(const Driver &d, const wstr &file, DriverFile &found) {
    std::string driverDir = DriverDirectory(d.environment);
    std::string versionDir = VersionDirectory(d.environment, d.version);
    bool absolute = IsAbsoluteWinPath(file);
    std::string source = absolute ? WtoA(file) : driverDir + "\\" + WtoA(file);
    std::string target = versionDir + "\\" + WtoA(absolute ? BaseName(file) : file);
    if (!Emu_MapPathA(source.c_str(), found.hostSource) || !Emu_MapPathA(target.c_str(), found.hostTarget))
        return false;
    if (IsRegularFile(found.hostSource))
        return true;
    if (IsRegularFile(found.hostTarget)) {
        found.hostSource = found.hostTarget;
        return true;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// Copies a found file into the version folder, replacing an older copy (the
// caller has just placed the new one). FALSE with the last error set.
bool CopyIntoVersionFolder(const DriverFile &f) {
    if (f.hostSource == f.hostTarget)
        return true;
    std::string data;
    size_t slash = f.hostTarget.find_last_of('/');
    if (slash != std::string::npos && !Emu_MakeDirs(f.hostTarget.substr(0, slash), 0755))
        return false;
    return Emu_ReadWholeFile(f.hostSource, data) && Emu_WriteWholeFile(f.hostTarget, data, 0644);
}

std::vector<wstr> ParseMultiSz(LPCSTR p) {
    std::vector<wstr> out;
    while (p && *p) {
        out.push_back(AtoW(p));
        p += strlen(p) + 1;
    }
    return out;
}

} // namespace

extern "C" {

BOOL WINAPI AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors) {
    if (!ServerIsLocal(pName)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const MONITOR_INFO_2A *mi = (const MONITOR_INFO_2A *)pMonitors;
    if (!mi || !mi->pName || !*mi->pName || !mi->pDLLName || !*mi->pDLLName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wstr given = AtoW(mi->pEnvironment);
    wstr env = CanonicalEnvironment(mi->pEnvironment ? &given : nullptr);
    if (env.empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    Lock lock;
    State st = Load();
    wstr name = AtoW(mi->pName);
    for (const Monitor &m : st.monitors)
        if (EqualNoCase(m.name, name)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    st.monitors.push_back(Monitor{name, env, AtoW(mi->pDLLName)});
    return SaveOrFail(st);
}

// Levels 2, 3 and 6 share their leading fields. A driver already registered
// under the same name, environment and version is replaced. A file the
// description names that is not in place fails the call with
// ERROR_FILE_NOT_FOUND, and nothing is registered or copied.
BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    if (!ServerIsLocal(pName)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (Level != 2 && Level != 3 && Level != 6) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const DRIVER_INFO_6A *di = (const DRIVER_INFO_6A *)pDriverInfo;
    if (!di || !di->pName || !*di->pName || !di->pDriverPath || !*di->pDriverPath || !di->pDataFile ||
        !*di->pDataFile || !di->pConfigFile || !*di->pConfigFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wstr given = AtoW(di->pEnvironment);
    Driver d;
    d.environment = CanonicalEnvironment(di->pEnvironment ? &given : nullptr);
    if (d.environment.empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    d.version = di->cVersion;
    if (d.environment == kEnvNtX86 && d.version > 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    d.name = AtoW(di->pName);
    d.driverPath = AtoW(di->pDriverPath);
    d.dataFile = AtoW(di->pDataFile);
    d.configFile = AtoW(di->pConfigFile);
    if (Level >= 3) {
        d.helpFile = AtoW(di->pHelpFile);
        d.dependentFiles = ParseMultiSz(di->pDependentFiles);
        d.monitor = AtoW(di->pMonitorName);
        d.defaultDataType = AtoW(di->pDefaultDataType);
    }
    if (Level == 6) {
        d.mfgName = AtoW(di->pszMfgName);
        d.oemUrl = AtoW(di->pszOEMUrl);
        d.hardwareId = AtoW(di->pszHardwareID);
        d.provider = AtoW(di->pszProvider);
    }
    if (d.defaultDataType.empty())
        d.defaultDataType = u"RAW";

    // Every file the driver names must be in place before anything is
    // registered or copied: a driver missing one of them could not print.
    std::vector<const wstr *> names = {&d.driverPath, &d.dataFile, &d.configFile};
    if (!d.helpFile.empty())
        names.push_back(&d.helpFile);
    for (const wstr &f : d.dependentFiles)
        names.push_back(&f);
    std::vector<DriverFile> files(names.size());
    for (size_t i = 0; i < names.size(); i++)
        if (!FindDriverFile(d, *names[i], files[i]))
            return FALSE;
    for (const DriverFile &f : files)
        if (!CopyIntoVersionFolder(f))
            return FALSE;

    Lock lock;
    State st = Load();
    bool replaced = false;
    for (Driver &old : st.drivers)
        if (old.environment == d.environment && old.version == d.version && EqualNoCase(old.name, d.name)) {
            old = d;
            replaced = true;
            break;
        }
    if (!replaced)
        st.drivers.push_back(d);
    return SaveOrFail(st);
}

// Creates a local queue and returns a handle open on it.
HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter) {
    if (!ServerIsLocal(pName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    const PRINTER_INFO_2A *pi = (const PRINTER_INFO_2A *)pPrinter;
    if (!pi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Printer p;
    p.name = AtoW(pi->pPrinterName);
    if (!ValidPrinterName(p.name)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    DWORD id;
    {
        Lock lock;
        State st = Load();
        if (FindPrinter(st, p.name)) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return nullptr;
        }
        Driver *d = pi->pDriverName ? FindDriver(st, AtoW(pi->pDriverName), nullptr) : nullptr;
        if (!d) {
            SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
            return nullptr;
        }
        Port *port = pi->pPortName ? FindPort(st, AtoW(pi->pPortName)) : nullptr;
        if (!port) {
            SetLastError(ERROR_UNKNOWN_PORT);
            return nullptr;
        }
        p.id = id = st.nextPrinterId++;
        p.driverName = d->name;
        p.portName = port->name;
        p.shareName = AtoW(pi->pShareName);
        p.comment = AtoW(pi->pComment);
        p.location = AtoW(pi->pLocation);
        p.sepFile = AtoW(pi->pSepFile);
        p.printProcessor = pi->pPrintProcessor && *pi->pPrintProcessor ? AtoW(pi->pPrintProcessor) : u"WinPrint";
        p.datatype = pi->pDatatype && *pi->pDatatype ? AtoW(pi->pDatatype) : u"RAW";
        p.parameters = AtoW(pi->pParameters);
        p.attributes = pi->Attributes;
        p.priority = pi->Priority;
        p.defaultPriority = pi->DefaultPriority;
        p.startTime = pi->StartTime;
        p.untilTime = pi->UntilTime;
        if (pi->pDevMode) {
            const BYTE *dm = (const BYTE *)pi->pDevMode;
            p.devmode.assign(dm, dm + pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra);
        }
        st.printers.push_back(p);
        if (!SaveOrFail(st))
            return nullptr;
    }
    HANDLE h = NewHandle(id);
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcbNeeded = *pcReturned = 0;
    if (!ServerIsLocal(pName)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    State st = Load();
    const std::vector<Port> &ports = st.ports;
    switch (Level) {
    case 1:
        return PackRecords<PORT_INFO_1A>(
            ports.size(), [&](size_t i, PORT_INFO_1A &r, Packer &pk) { r.pName = pk.Put<char>(ports[i].name); },
            pPorts, cbBuf, pcbNeeded, pcReturned);
    case 2:
        return PackRecords<PORT_INFO_2A>(
            ports.size(),
            [&](size_t i, PORT_INFO_2A &r, Packer &pk) {
                r.pPortName = pk.Put<char>(ports[i].name);
                r.pMonitorName = pk.Put<char>(ports[i].monitor);
                r.pDescription = pk.Put<char>(ports[i].description);
                r.fPortType = ports[i].type;
                r.Reserved = 0;
            },
            pPorts, cbBuf, pcbNeeded, pcReturned);
    default:
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
}

// Local queues in the order they were created. Connections to other
// machines do not exist here, so PRINTER_ENUM_CONNECTIONS adds none.
BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcbNeeded = *pcReturned = 0;
    if (Level != 1 && Level != 2 && Level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!ServerIsLocal(Name)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    State st = Load();
    std::vector<const Printer *> list;
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME))
        for (const Printer &p : st.printers)
            list.push_back(&p);
    return PackPrinters<char>(list, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

BOOL EmuAddFilePort(LPCSTR pszPortName, LPCSTR pszWinPath, LPCSTR pszDescription) {
    wstr name = AtoW(pszPortName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock;
    State st = Load();
    Port *port = FindPort(st, name);
    if (!port) {
        st.ports.push_back(Port());
        port = &st.ports.back();
        port->name = name;
        port->monitor = u"Local Port";
        port->type = PORT_TYPE_WRITE;
        port->description = u"Local Port";
    }
    port->target = pszWinPath ? pszWinPath : "";
    if (pszDescription)
        port->description = AtoW(pszDescription);
    return SaveOrFail(st);
}

BOOL EmuRemovePort(LPCSTR pszPortName) {
    Lock lock;
    State st = Load();
    if (!pszPortName) {
        st.ports.clear();
    } else {
        Port *port = FindPort(st, AtoW(pszPortName));
        if (!port) {
            SetLastError(ERROR_UNKNOWN_PORT);
            return FALSE;
        }
        st.ports.erase(st.ports.begin() + (port - st.ports.data()));
    }
    return SaveOrFail(st);
}

BOOL EmuSetDriverDataFile(LPCSTR pszDriverName, LPCSTR pszDataFile) {
    Lock lock;
    State st = Load();
    bool found = false;
    for (Driver &d : st.drivers) {
        if (EqualNoCase(d.name, AtoW(pszDriverName))) {
            d.dataFile = AtoW(pszDataFile);
            found = true;
        }
    }
    if (!found) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    return SaveOrFail(st);
}

BOOL EmuGetPortFile(LPCSTR pszPortName, char *pszHost, size_t cbHost) {
    State st = Load();
    Port *port = FindPort(st, AtoW(pszPortName));
    if (!port) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return FALSE;
    }
    std::string path = PortHostPath(*port);
    if (path.empty())
        return FALSE;
    return CopyHostPath(path, pszHost, cbHost);
}

} // extern "C"
