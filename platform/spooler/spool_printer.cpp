// Printer handles and what a driver asks of its printer: open and close,
// the driver record, printer data, the driver directory, the queue's own
// fields and DEVMODE.
#include "spool_pack.h"
#include "spool_state.h"

#include <winbase.h>
#include <winspool.h>

#include <cstring>

using namespace spool;

namespace {

// Looks the handle's printer up in a freshly read state.
Printer *PrinterOf(HANDLE h, State &st) {
    // PrinterIdOf gives 0 for a handle that is unknown or already closed, and Load never keeps a
    // printer with id 0, so 0 goes straight to null. The returned pointer points into st, so it is
    // valid only while st lives and its printer list is not resized.
    DWORD id = PrinterIdOf(h);
    return id ? FindPrinterById(st, id) : nullptr;
}

// The handle stores only the printer id, not the name, so a later rename through SetPrinterW
// leaves open handles working. Each successful call takes a new slot in the handle table.
BOOL OpenPrinterByName(const wstr &name, LPHANDLE phPrinter) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    // A read-only lookup, so no Lock is taken.
    State st = Load();
    // A null name reaches here as an empty string through WZ or AtoW and is rejected before any
    // lookup.
    Printer *p = name.empty() ? nullptr : FindPrinter(st, name);
    if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // NewHandle returns null only when the slot range is used up.
    HANDLE h = NewHandle(p->id);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *phPrinter = h;
    return TRUE;
}

// Printer data: names compare without regard to case; values keep their
// bytes exactly as set.
DataValue *FindValue(Printer &p, const wstr &name) {
    // Linear search; the first match wins. Because SetData updates through this lookup, one
    // printer holds at most one value per name, ignoring case.
    for (DataValue &v : p.data)
        if (EqualNoCase(v.name, name))
            return &v;
    return nullptr;
}

// These are the types whose stored bytes are wide text, so only they are converted for ANSI
// callers on both get and set.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Returns a Win32 error code instead of setting the last error. Once the value is found,
// *pcbNeeded is always set, even when the call ends with ERROR_MORE_DATA.
DWORD GetData(HANDLE hPrinter, const wstr &name, bool ansi, LPDWORD pType, LPBYTE pData, DWORD nSize,
              LPDWORD pcbNeeded) {
    if (!pcbNeeded)
        return ERROR_INVALID_PARAMETER;
    State st = Load();
    Printer *p = PrinterOf(hPrinter, st);
    if (!p)
        return ERROR_INVALID_HANDLE;
    DataValue *v = FindValue(*p, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // A copy, so the ANSI conversion below works on its own bytes.
    std::vector<BYTE> bytes = v->bytes;
    if (ansi && IsStringType(v->type)) {
        // Strings are kept wide; the ANSI call hands them out in the code page.
        wstr w(bytes.size() / 2, u'\0');
        memcpy(w.data(), bytes.data(), w.size() * 2);
        std::string a = WtoA(w);
        bytes.assign(a.begin(), a.end());
    }
    if (pType)
        *pType = v->type;
    *pcbNeeded = (DWORD)bytes.size();
    // For example, a 10-byte value with nSize 8 sets *pcbNeeded to 10, returns ERROR_MORE_DATA and
    // copies nothing. An empty value succeeds even when pData is null.
    if (bytes.size() > nSize || (!pData && !bytes.empty()))
        return ERROR_MORE_DATA;
    if (!bytes.empty())
        memcpy(pData, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

// ANSI string data is widened before it is stored, so what is kept is always wide and GetData can
// rely on that.
DWORD SetData(HANDLE hPrinter, const wstr &name, bool ansi, DWORD type, const BYTE *pData, DWORD cbData) {
    // Null data with size 0 is allowed and stores an empty value.
    if (!pData && cbData)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes(pData, pData + cbData);
    if (ansi && IsStringType(type)) {
        // The explicit length means all cbData bytes are converted, including any NULs they
        // contain.
        wstr w = AtoW((const char *)pData, cbData);
        // Two bytes for each wide character.
        bytes.resize(w.size() * 2);
        if (!w.empty())
            memcpy(bytes.data(), w.data(), bytes.size());
    }
    DWORD id = PrinterIdOf(hPrinter);
    if (!id)
        return ERROR_INVALID_HANDLE;
    // Load, change and Save all happen while the lock is held, so another caller that takes the
    // Lock cannot slip a write in between.
    Lock lock;
    State st = Load();
    Printer *p = FindPrinterById(st, id);
    if (!p)
        return ERROR_INVALID_HANDLE;
    DataValue *v = FindValue(*p, name);
    // For an existing value, the type and bytes are replaced but the stored name keeps its
    // original case.
    if (v) {
        v->type = type;
        v->bytes = bytes;
    } else {
        // New values are appended, and Save writes them in this order.
        p->data.push_back(DataValue{name, type, bytes});
    }
    return Save(st) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Only level 1 exists. A null or empty environment means Windows NT x86. The result is the
// Windows-style path string, not a host path.
template <class C>
BOOL DriverDirectoryT(const wstr *env, DWORD Level, LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    wstr canon = CanonicalEnvironment(env);
    if (canon.empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    // DriverDirectory yields narrow text. For char the result goes to wide and back to the ANSI
    // code page.
    std::basic_string<C> dir = Convert<C>(AtoW(spool::DriverDirectory(canon).c_str()));
    // The count includes the terminating NUL. For NT x86 the path is 38 characters, so the wide
    // call needs 78 bytes and the ANSI call 39.
    DWORD cb = (DWORD)((dir.size() + 1) * sizeof(C));
    if (pcbNeeded)
        *pcbNeeded = cb;
    // *pcbNeeded is already set at this point, so the caller can allocate and retry.
    if (!pBuf || cbBuf < cb) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pBuf, dir.c_str(), cb);
    return TRUE;
}

// Only an empty server name counts as local, so a null name passes and any given name fails.
bool ServerIsLocal(const wstr &server) { return server.empty(); }

} // namespace

// The fields of one queue at level 1, 2 or 5, shared by GetPrinter and
// EnumPrinters.
namespace spool {

// Maps char to the A structures and char16_t to the W ones, so each fill template serves both.
template <class C> struct PrinterLevels;
template <> struct PrinterLevels<char> {
    typedef PRINTER_INFO_1A I1;
    typedef PRINTER_INFO_2A I2;
    typedef PRINTER_INFO_5A I5;
};
template <> struct PrinterLevels<char16_t> {
    typedef PRINTER_INFO_1W I1;
    typedef PRINTER_INFO_2W I2;
    typedef PRINTER_INFO_5W I5;
};

// The order of Put calls sets the layout. It comes out the same in the sizing and writing passes
// because both fill from the same Printer. The description joins name, driver and location with
// commas: "Laser", "PS", "Hall" gives "Laser,PS,Hall".
template <class C> void FillPrinter1(const Printer &p, typename PrinterLevels<C>::I1 &r, Packer &pk) {
    r.Flags = PRINTER_ENUM_ICON8;
    r.pDescription = pk.Put<C>(p.name + u"," + p.driverName + u"," + p.location);
    r.pName = pk.Put<C>(p.name);
    r.pComment = pk.Put<C>(p.comment);
}

// The server name and security descriptor are always null, and status, job count and AveragePPM
// are reported as 0.
template <class C> void FillPrinter2(const Printer &p, typename PrinterLevels<C>::I2 &r, Packer &pk) {
    r.pServerName = nullptr;
    r.pPrinterName = pk.Put<C>(p.name);
    r.pShareName = pk.Put<C>(p.shareName);
    r.pPortName = pk.Put<C>(p.portName);
    r.pDriverName = pk.Put<C>(p.driverName);
    r.pComment = pk.Put<C>(p.comment);
    r.pLocation = pk.Put<C>(p.location);
    // Null when no DEVMODE is stored. Otherwise it is aligned to 8 and placed between the location
    // and separator strings.
    r.pDevMode = pk.PutDevmode(p.devmode);
    r.pSepFile = pk.Put<C>(p.sepFile);
    r.pPrintProcessor = pk.Put<C>(p.printProcessor);
    r.pDatatype = pk.Put<C>(p.datatype);
    r.pParameters = pk.Put<C>(p.parameters);
    r.pSecurityDescriptor = nullptr;
    r.Attributes = p.attributes;
    r.Priority = p.priority;
    r.DefaultPriority = p.defaultPriority;
    r.StartTime = p.startTime;
    r.UntilTime = p.untilTime;
    r.Status = 0;
    r.cJobs = 0;
    r.AveragePPM = 0;
}

template <class C> void FillPrinter5(const Printer &p, typename PrinterLevels<C>::I5 &r, Packer &pk) {
    r.pPrinterName = pk.Put<C>(p.name);
    r.pPortName = pk.Put<C>(p.portName);
    r.Attributes = p.attributes;
    // Fixed values, not stored per printer.
    r.DeviceNotSelectedTimeout = 15000;
    r.TransmissionRetryTimeout = 45000;
}

// Selects the record type from the level. PackRecords calls each lambda twice, once to size and
// once to write, so list and the printers it points to must stay unchanged for the whole call.
template <class C>
BOOL PackPrinters(const std::vector<const Printer *> &list, DWORD Level, LPBYTE pBuf, DWORD cbBuf,
                  LPDWORD pcbNeeded, LPDWORD pcReturned) {
    typedef PrinterLevels<C> L;
    switch (Level) {
    case 1:
        return PackRecords<typename L::I1>(
            list.size(), [&](size_t i, typename L::I1 &r, Packer &pk) { FillPrinter1<C>(*list[i], r, pk); }, pBuf,
            cbBuf, pcbNeeded, pcReturned);
    case 2:
        return PackRecords<typename L::I2>(
            list.size(), [&](size_t i, typename L::I2 &r, Packer &pk) { FillPrinter2<C>(*list[i], r, pk); }, pBuf,
            cbBuf, pcbNeeded, pcReturned);
    case 5:
        return PackRecords<typename L::I5>(
            list.size(), [&](size_t i, typename L::I5 &r, Packer &pk) { FillPrinter5<C>(*list[i], r, pk); }, pBuf,
            cbBuf, pcbNeeded, pcReturned);
    // An unknown level fails before *pcbNeeded or the buffer is touched.
    default:
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
}

// An explicit instantiation, so other files can call PackPrinters<char> although its definition is
// here.
template BOOL PackPrinters<char>(const std::vector<const Printer *> &, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);

} // namespace spool

namespace {

// The handle is checked before the level, so a bad handle is reported even for a bad level. st
// stays alive through PackPrinters, which keeps p valid.
template <class C> BOOL GetPrinterT(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    State st = Load();
    Printer *p = PrinterOf(hPrinter, st);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 1 && Level != 2 && Level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // One record only, so no returned count is needed.
    return PackPrinters<C>(std::vector<const Printer *>{p}, Level, pPrinter, cbBuf, pcbNeeded, nullptr);
}

} // namespace

extern "C" {

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    // pDefault is not passed on.
    return OpenPrinterByName(WZ(pPrinterName), phPrinter);
}

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
    // A null ANSI name becomes empty and fails as an invalid printer name.
    return OpenPrinterByName(AtoW(pPrinterName), phPrinter);
}

// The entry is copied out and freed under the table mutex before any job is finished, so the
// handle is already invalid while its job is delivered.
BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    OpenPrinterEntry e;
    if (!CloseHandleEntry(hPrinter, &e)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A document still open is ended and delivered, as EndDocPrinter would.
    if (e.job)
        FinishJob(e.job, e.printerId, true);
    return TRUE;
}

// Only level 2 is served. With a null environment, FindDriver picks among all environments: NT x86
// first, then the highest version.
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
    State st = Load();
    Printer *p = PrinterOf(hPrinter, st);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    wstr env;
    if (pEnvironment) {
        // An empty string given here also becomes NT x86.
        wstr given = pEnvironment;
        env = CanonicalEnvironment(&given);
        if (env.empty()) {
            SetLastError(ERROR_INVALID_ENVIRONMENT);
            return FALSE;
        }
    }
    Driver *d = FindDriver(st, p->driverName, pEnvironment ? &env : nullptr);
    if (!d) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // The files are named where the spooler keeps them: the version folder
    // of the driver directory.
    wstr dir = AtoW(VersionDirectory(d->environment, d->version).c_str()) + u"\\";
    return PackRecords<DRIVER_INFO_2W>(
        1,
        [&](size_t, DRIVER_INFO_2W &r, Packer &pk) {
            r.cVersion = d->version;
            r.pName = pk.Put<char16_t>(d->name);
            r.pEnvironment = pk.Put<char16_t>(d->environment);
            r.pDriverPath = pk.Put<char16_t>(dir + BaseName(d->driverPath));
            // An empty data file gives null rather than the bare directory.
            r.pDataFile = d->dataFile.empty() ? nullptr : pk.Put<char16_t>(dir + BaseName(d->dataFile));
            r.pConfigFile = pk.Put<char16_t>(dir + BaseName(d->configFile));
        },
        pDriverInfo, cbBuf, pcbNeeded, nullptr);
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
    return GetData(hPrinter, WZ(pValueName), false, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
    // The ANSI call converts the name and asks GetData to hand out string values in the code page.
    return GetData(hPrinter, AtoW(pValueName), true, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    // A null name is rejected when setting, while the get calls pass a null name on as an empty
    // one.
    if (!pValueName)
        return ERROR_INVALID_PARAMETER;
    return SetData(hPrinter, pValueName, false, Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    if (!pValueName)
        return ERROR_INVALID_PARAMETER;
    return SetData(hPrinter, AtoW(pValueName), true, Type, pData, cbData);
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
    // A null server name becomes empty and so counts as local.
    if (!ServerIsLocal(WZ(pName))) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    wstr env = WZ(pEnvironment);
    // Null stays null so the default environment applies. An empty string gives the same default
    // through CanonicalEnvironment.
    return DriverDirectoryT<char16_t>(pEnvironment ? &env : nullptr, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!ServerIsLocal(AtoW(pName))) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    wstr env = AtoW(pEnvironment);
    return DriverDirectoryT<char>(pEnvironment ? &env : nullptr, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    return GetPrinterT<char16_t>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}

BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    return GetPrinterT<char>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}

// Level 2 replaces the queue's fields and its DEVMODE (none given: the stored
// one stays). The name, port and driver are checked as AddPrinter checks them.
BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    // Only level 2 with Command 0 is accepted.
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const PRINTER_INFO_2W *pi = (const PRINTER_INFO_2W *)pPrinter;
    if (!pi || Command != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The id is read from the handle table before the file lock is taken. The printer is then
    // found again in state read under the lock.
    DWORD id = PrinterIdOf(hPrinter);
    Lock lock;
    State st = Load();
    Printer *p = id ? FindPrinterById(st, id) : nullptr;
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null or empty name keeps the current one. A name that differs only in case skips both
    // checks and is stored as given at the assignment below.
    wstr name = WZ(pi->pPrinterName);
    if (!name.empty() && !EqualNoCase(name, p->name)) {
        if (!ValidPrinterName(name)) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        // The name differs from this printer's own, ignoring case, so any match here is another
        // printer.
        if (FindPrinter(st, name)) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return FALSE;
        }
    }
    // The driver may be in any environment.
    if (pi->pDriverName && !FindDriver(st, pi->pDriverName, nullptr)) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // The stored port's name is used below, so the saved name keeps the port's own case.
    Port *port = pi->pPortName ? FindPort(st, pi->pPortName) : nullptr;
    if (pi->pPortName && !port) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return FALSE;
    }
    // All checks come before the first change, and a failed call saves nothing.
    if (!name.empty())
        p->name = name;
    if (port)
        p->portName = port->name;
    if (pi->pDriverName)
        p->driverName = pi->pDriverName;
    // A null pointer clears these fields. For name, port, driver, processor and data type, a null
    // pointer keeps the old value instead.
    p->shareName = WZ(pi->pShareName);
    p->comment = WZ(pi->pComment);
    p->location = WZ(pi->pLocation);
    p->sepFile = WZ(pi->pSepFile);
    if (pi->pPrintProcessor)
        p->printProcessor = pi->pPrintProcessor;
    if (pi->pDatatype)
        p->datatype = pi->pDatatype;
    p->parameters = WZ(pi->pParameters);
    // Numeric fields are always overwritten.
    p->attributes = pi->Attributes;
    p->priority = pi->Priority;
    p->defaultPriority = pi->DefaultPriority;
    p->startTime = pi->StartTime;
    p->untilTime = pi->UntilTime;
    if (pi->pDevMode) {
        const BYTE *dm = (const BYTE *)pi->pDevMode;
        // Stores dmSize plus dmDriverExtra bytes read from the caller's DEVMODE. For example, 220
        // and 0 store 220 bytes.
        p->devmode.assign(dm, dm + pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra);
    }
    // On failure the last error is ERROR_WRITE_FAULT.
    return SaveOrFail(st);
}

} // extern "C"
