// The spooler's persistent state: text files under <root>/spooler, read
// again on every call and replaced atomically on every change; the table of
// open printer handles; text helpers.
#include "spool_state.h"

#include "../kernel/emu_internal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spool {

// Environment names are matched ignoring case but always returned in these spellings.
const char16_t kEnvNtX86[] = u"Windows NT x86";
const char16_t kEnvWin40[] = u"Windows 4.0";
// A Windows-style root used in paths handed to applications, not a host directory.
const char kDriverRoot[] = "C:\\WINNT\\system32\\spool\\drivers";

// ---------------------------------------------------------------------------
// Text

wstr AtoW(const char *p, size_t cb) { return p ? Emu_AnsiToWide(std::string_view(p, cb)) : wstr(); }

// Null gives an empty string, as it does in WZ.
wstr AtoW(LPCSTR psz) { return psz ? Emu_AnsiToWide(psz) : wstr(); }

std::string WtoA(const wstr &s) { return Emu_WideToAnsi(s); }

// After this, null and empty can no longer be told apart.
wstr WZ(LPCWSTR psz) { return psz ? wstr(psz) : wstr(); }

std::string ToUtf8(const wstr &s) { return Emu_WideToUtf8(s); }

wstr FromUtf8(const std::string &s) { return Emu_Utf8ToWide(s); }

bool EqualNoCase(const wstr &a, const wstr &b) { return Emu_CompareNoCaseW(a, b) == 0; }

// Rejects empty names and any name containing a comma, '!' or a backslash. For example, "HP,1"
// fails.
bool ValidPrinterName(const wstr &name) { return !name.empty() && name.find_first_of(u",!\\") == wstr::npos; }

// Null, empty or NT x86 in any case gives NT x86; Windows 4.0 in any case gives that; anything
// else gives empty, meaning unknown. For example, "windows nt x86" becomes "Windows NT x86".
wstr CanonicalEnvironment(const wstr *pEnv) {
    if (!pEnv || pEnv->empty() || EqualNoCase(*pEnv, kEnvNtX86))
        return kEnvNtX86;
    if (EqualNoCase(*pEnv, kEnvWin40))
        return kEnvWin40;
    return wstr();
}

std::string DriverDirectory(const wstr &env) {
    std::string dir = kDriverRoot;
    // An exact comparison, so callers pass the canonical form. Every environment other than
    // Windows 4.0 maps to w32x86.
    dir += env == kEnvWin40 ? "\\win40" : "\\w32x86";
    return dir;
}

std::string VersionDirectory(const wstr &env, DWORD version) {
    std::string dir = DriverDirectory(env);
    // NT adds a version folder. NT with version 3 ends in "\w32x86\3"; Windows 4.0 stays at
    // "\win40".
    if (env != kEnvWin40)
        dir += "\\" + std::to_string(version);
    return dir;
}

wstr BaseName(const wstr &path) {
    // Accepts either separator. A path without one is returned whole, and a trailing separator
    // gives an empty name.
    size_t p = path.find_last_of(u"\\/");
    return p == wstr::npos ? path : path.substr(p + 1);
}

// ---------------------------------------------------------------------------
// Field encoding

static std::string Escape(const std::string &s) {
    // Escapes the characters that would break the tab- and newline-separated records, plus '%'
    // itself so decoding is unambiguous. Digits are upper case: a tab becomes "%09".
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c == 0) {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes %XX only when two hex digits follow. A lone or malformed '%' is kept as it is: "%41"
// gives "A", while a trailing "%4" stays.
static std::string Unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += (char)(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Converts to UTF-8 first, then escapes.
static std::string Text(const wstr &s) { return Escape(ToUtf8(s)); }

// Two lower-case digits per byte.
static std::string Hex(const std::vector<BYTE> &v) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(v.size() * 2);
    for (BYTE b : v) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

static std::vector<BYTE> Unhex(const std::string &s) {
    std::vector<BYTE> out;
    // Stops at the first pair that is not hex, and an odd trailing digit is dropped: "0a1" gives
    // one byte, 0x0a.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out.push_back((BYTE)(hi * 16 + lo));
    }
    return out;
}

// A NUL-separated list goes into one field as its items joined by NUL.
static std::string List(const std::vector<wstr> &items) {
    std::string joined;
    for (size_t i = 0; i < items.size(); i++) {
        if (i)
            joined += '\0';
        joined += ToUtf8(items[i]);
    }
    // Escaping turns each joining NUL into "%00", so {"a","b"} is written as "a%00b".
    return Escape(joined);
}

// One parsed record: fields by position, absent ones empty.
struct Record {
    // Fields as they appear in the file, still escaped.
    std::vector<std::string> f;
    wstr W(size_t i) const { return i < f.size() ? FromUtf8(Unescape(f[i])) : wstr(); }
    // Decimal. An absent or non-numeric field gives 0, and parsing stops at the first non-digit.
    DWORD N(size_t i) const { return i < f.size() ? (DWORD)strtoul(f[i].c_str(), nullptr, 10) : 0; }
    std::vector<BYTE> B(size_t i) const { return i < f.size() ? Unhex(f[i]) : std::vector<BYTE>(); }
    // Unescapes first, then splits on NUL. An absent or empty field gives an empty list.
    std::vector<wstr> L(size_t i) const {
        std::vector<wstr> out;
        if (i >= f.size() || f[i].empty())
            return out;
        std::string raw = Unescape(f[i]);
        size_t start = 0;
        for (;;) {
            size_t z = raw.find('\0', start);
            out.push_back(FromUtf8(raw.substr(start, z == std::string::npos ? std::string::npos : z - start)));
            if (z == std::string::npos)
                break;
            start = z + 1;
        }
        return out;
    }
};

// Splits on newline, skips empty lines and lines starting with '#', then splits each line on tabs.
// A last line without a newline is still read.
static std::vector<Record> ParseRecords(const std::string &text) {
    std::vector<Record> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        Record r;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            r.f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Joins with tabs and ends with a newline. The fields must already be escaped so that they contain
// neither.
static std::string Line(std::initializer_list<std::string> fields) {
    std::string out;
    bool first = true;
    for (const std::string &f : fields) {
        if (!first)
            out += '\t';
        out += f;
        first = false;
    }
    out += '\n';
    return out;
}

static std::string Num(DWORD v) { return std::to_string(v); }

// ---------------------------------------------------------------------------
// Files

std::string SpoolDir() { return Emu_Root() + "/spooler"; }

std::string JobsDir() { return SpoolDir() + "/jobs"; }

BOOL SaveOrFail(const State &st) {
    if (!Save(st)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

// Needs room for the path plus its NUL: a 20-character path needs cbHost of at least 21.
BOOL CopyHostPath(const std::string &path, char *pszHost, size_t cbHost) {
    if (!pszHost || path.size() + 1 > cbHost) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pszHost, path.c_str(), path.size() + 1);
    return TRUE;
}

static void MakeDirs(const std::string &path) { Emu_MakeDirs(path, 0700); }

// Reads a state file; a missing one is no error of the caller's, so the last
// error stays as it was.
static bool ReadFileText(const std::string &path, std::string &out) {
    // Saves the last error and restores it after the read, so a missing file does not change it.
    DWORD err = GetLastError();
    bool ok = Emu_ReadWholeFile(path, out);
    SetLastError(err);
    return ok;
}

// Replaces the file as a whole, so another process reads either the old or
// the new state.
static bool ReplaceFile(const std::string &path, const std::string &text) {
    return Emu_WriteWholeFile(path, text, 0600);
}

Lock::Lock() : m_fd(-1) {
    std::string dir = SpoolDir();
    MakeDirs(dir);
    // When open fails, m_fd stays -1, no lock is held, and the destructor does nothing.
    m_fd = open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

// Releases the flock before closing the descriptor.
Lock::~Lock() {
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
}

// Eight ports, all on the "Local Port" monitor. FILE: is write-only; the others are read and
// write.
static void DefaultPorts(State &st) {
    static const char *const names[] = {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:", "FILE:"};
    for (const char *n : names) {
        Port p;
        p.name = AtoW(n);
        p.monitor = u"Local Port";
        bool file = strcmp(n, "FILE:") == 0;
        p.description = file ? u"Print to File" : u"Local Port";
        p.type = file ? PORT_TYPE_WRITE : (PORT_TYPE_WRITE | PORT_TYPE_READ);
        st.ports.push_back(p);
    }
}

// A missing monitors or ports file gives the defaults, and missing driver or printer files give
// none. A ports file that exists but is empty yields no ports at all.
State Load() {
    State st;
    std::string dir = SpoolDir(), text;

    if (ReadFileText(dir + "/monitors.txt", text)) {
        for (const Record &r : ParseRecords(text))
            st.monitors.push_back(Monitor{r.W(0), r.W(1), r.W(2)});
    } else {
        st.monitors.push_back(Monitor{u"Local Port", kEnvNtX86, u"localspl.dll"});
    }

    if (ReadFileText(dir + "/drivers.txt", text)) {
        for (const Record &r : ParseRecords(text)) {
            Driver d;
            d.environment = r.W(0);
            d.version = r.N(1);
            d.name = r.W(2);
            d.driverPath = r.W(3);
            d.dataFile = r.W(4);
            d.configFile = r.W(5);
            d.helpFile = r.W(6);
            d.dependentFiles = r.L(7);
            d.monitor = r.W(8);
            d.defaultDataType = r.W(9);
            d.mfgName = r.W(10);
            d.oemUrl = r.W(11);
            d.hardwareId = r.W(12);
            d.provider = r.W(13);
            // Drivers without a name are dropped.
            if (!d.name.empty())
                st.drivers.push_back(d);
        }
    }

    if (ReadFileText(dir + "/ports.txt", text)) {
        for (const Record &r : ParseRecords(text)) {
            Port p;
            p.name = r.W(0);
            p.monitor = r.W(1);
            p.description = r.W(2);
            p.type = r.N(3);
            // The target is kept as unescaped bytes, not converted from UTF-8.
            p.target = Unescape(r.f.size() > 4 ? r.f[4] : std::string());
            if (!p.name.empty())
                st.ports.push_back(p);
        }
    } else {
        DefaultPorts(st);
    }

    // Lines are told apart by their first field: "next", "data" or "printer". Others are skipped.
    if (ReadFileText(dir + "/printers.txt", text)) {
        for (const Record &r : ParseRecords(text)) {
            if (r.f.empty())
                continue;
            if (r.f[0] == "next") {
                st.nextPrinterId = r.N(1);
                continue;
            }
            // A data line is attached only to a printer already read. Save writes each printer's
            // data lines after the printer line, so Load finds the owner.
            if (r.f[0] == "data") {
                Printer *p = FindPrinterById(st, r.N(1));
                if (p)
                    p->data.push_back(DataValue{r.W(2), r.N(3), r.B(4)});
                continue;
            }
            if (r.f[0] != "printer")
                continue;
            Printer p;
            p.id = r.N(1);
            p.name = r.W(2);
            p.shareName = r.W(3);
            p.portName = r.W(4);
            p.driverName = r.W(5);
            p.comment = r.W(6);
            p.location = r.W(7);
            p.sepFile = r.W(8);
            p.printProcessor = r.W(9);
            p.datatype = r.W(10);
            p.parameters = r.W(11);
            p.attributes = r.N(12);
            p.priority = r.N(13);
            p.defaultPriority = r.N(14);
            p.startTime = r.N(15);
            p.untilTime = r.N(16);
            p.devmode = r.B(17);
            p.lastJob = r.N(18);
            p.lastJobFile = Unescape(r.f.size() > 19 ? r.f[19] : std::string());
            // Records with id 0 or an empty name are dropped.
            if (p.id != 0 && !p.name.empty())
                st.printers.push_back(p);
        }
    }
    // Raises the counter above every loaded id. For example, "next" 3 with a printer of id 5 gives
    // 6.
    for (const Printer &p : st.printers)
        if (p.id >= st.nextPrinterId)
            st.nextPrinterId = p.id + 1;
    return st;
}

// Rewrites all four files every time. The && chain stops at the first failed write, and files
// replaced before it keep their new content.
bool Save(const State &st) {
    std::string dir = SpoolDir();
    MakeDirs(dir);

    std::string mon = "# monitors: name, environment, library\n";
    for (const Monitor &m : st.monitors)
        mon += Line({Text(m.name), Text(m.environment), Text(m.dll)});

    std::string drv = "# drivers: environment, version, name, driver, data, config, help, dependent files, "
                      "monitor, data type, manufacturer, OEM URL, hardware id, provider\n";
    for (const Driver &d : st.drivers)
        drv += Line({Text(d.environment), Num(d.version), Text(d.name), Text(d.driverPath), Text(d.dataFile),
                     Text(d.configFile), Text(d.helpFile), List(d.dependentFiles), Text(d.monitor),
                     Text(d.defaultDataType), Text(d.mfgName), Text(d.oemUrl), Text(d.hardwareId),
                     Text(d.provider)});

    std::string prt = "# ports: name, monitor, description, type, file (Windows path; empty: ports/<name>.prn)\n";
    for (const Port &p : st.ports)
        prt += Line({Text(p.name), Text(p.monitor), Text(p.description), Num(p.type), Escape(p.target)});

    std::string pri = "# printers in creation order: printer, id, name, share, port, driver, comment, location, "
                      "separator, processor, data type, parameters, attributes, priority, default priority, "
                      "start, until, DEVMODE, last job, its file (host path); data, printer id, value, type, bytes\n";
    // The "next" line comes first, before any printer line.
    pri += Line({"next", Num(st.nextPrinterId)});
    for (const Printer &p : st.printers) {
        pri += Line({"printer", Num(p.id), Text(p.name), Text(p.shareName), Text(p.portName), Text(p.driverName),
                     Text(p.comment), Text(p.location), Text(p.sepFile), Text(p.printProcessor), Text(p.datatype),
                     Text(p.parameters), Num(p.attributes), Num(p.priority), Num(p.defaultPriority),
                     Num(p.startTime), Num(p.untilTime), Hex(p.devmode), Num(p.lastJob), Escape(p.lastJobFile)});
        for (const DataValue &v : p.data)
            pri += Line({"data", Num(p.id), Text(v.name), Num(v.type), Hex(v.bytes)});
    }

    return ReplaceFile(dir + "/monitors.txt", mon) && ReplaceFile(dir + "/drivers.txt", drv) &&
           ReplaceFile(dir + "/ports.txt", prt) && ReplaceFile(dir + "/printers.txt", pri);
}

// True for a target of "NUL" or "NUL:" in any case, such as "nul:".
bool IsNullPort(const Port &port) {
    std::string t = port.target;
    if (!t.empty() && t.back() == ':')
        t.pop_back();
    return t.size() == 3 && toupper((unsigned char)t[0]) == 'N' && toupper((unsigned char)t[1]) == 'U' &&
           toupper((unsigned char)t[2]) == 'L';
}

// A NUL target gives kNullDevice. Any other target is mapped with Emu_MapPathA, which yields an
// empty string if mapping fails. Otherwise the default is used, for example "LPT1:" becomes
// <root>/ports/LPT1.prn.
std::string PortHostPath(const Port &port) {
    std::string host;
    if (IsNullPort(port))
        return kNullDevice;
    if (!port.target.empty())
        return Emu_MapPathA(port.target.c_str(), host) ? host : std::string();
    // Default binding: <root>/ports/<name>.prn, the colon and any character
    // a host file name cannot take dropped or replaced.
    std::string name;
    for (char c : ToUtf8(port.name)) {
        if (c == ':')
            continue;
        name += (c == '/' || c == '\\') ? '_' : c;
    }
    // "." becomes "_." and ".." becomes "_..", and an empty name becomes "_".
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return Emu_Root() + "/ports/" + name + ".prn";
}

// Reads and advances the counter under the Lock. A missing or zero value starts at 1: a file
// holding "7" returns 7 and writes "8". A failed write returns 0.
DWORD NextJobId() {
    Lock lock;
    std::string path = SpoolDir() + "/nextjob", text;
    DWORD id = 1;
    if (ReadFileText(path, text)) {
        id = (DWORD)strtoul(text.c_str(), nullptr, 10);
        if (id == 0)
            id = 1;
    }
    if (!ReplaceFile(path, std::to_string(id + 1) + "\n"))
        return 0;
    return id;
}

// The first match ignoring case wins.
Printer *FindPrinter(State &st, const wstr &name) {
    for (Printer &p : st.printers)
        if (EqualNoCase(p.name, name))
            return &p;
    return nullptr;
}

Printer *FindPrinterById(State &st, DWORD id) {
    for (Printer &p : st.printers)
        if (p.id == id)
            return &p;
    return nullptr;
}

Port *FindPort(State &st, const wstr &name) {
    for (Port &p : st.ports)
        if (EqualNoCase(p.name, name))
            return &p;
    return nullptr;
}

// The environment is compared exactly, so callers pass the canonical form. NT x86 is preferred,
// then the higher version, and ties keep the first one found. NT v2 beats Windows 4.0 v5, and NT
// v3 beats NT v2.
Driver *FindDriver(State &st, const wstr &name, const wstr *env) {
    Driver *best = nullptr;
    for (Driver &d : st.drivers) {
        if (!EqualNoCase(d.name, name) || (env && d.environment != *env))
            continue;
        if (!best) {
            best = &d;
            continue;
        }
        bool dNt = d.environment == kEnvNtX86, bestNt = best->environment == kEnvNtX86;
        if ((dNt && !bestNt) || (dNt == bestNt && d.version > best->version))
            best = &d;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Handles: value = kHandleBase + slot, so every handle fits 32 bits, is never
// 0 and lies above 0xFFFF (a handle cut to 16 bits is caught at once).

static const uintptr_t kHandleBase = 0x10000;
// Guards g_table and every entry in it.
static std::mutex g_tableMutex;
// slot -> entry (null: free). Never destroyed: handles an application
// leaves open stay with their jobs, reachable, until the process is gone.
static std::vector<OpenPrinterEntry *> &g_table = *new std::vector<OpenPrinterEntry *>();

// For callers that use LookupLocked directly.
void TableLock() { g_tableMutex.lock(); }
void TableUnlock() { g_tableMutex.unlock(); }

// The caller must hold the table mutex. Returns null below the base, past the table's end, or for
// a freed slot; slot 0 is never filled.
OpenPrinterEntry *LookupLocked(HANDLE h) {
    uintptr_t v = (uintptr_t)h;
    if (v < kHandleBase || v - kHandleBase >= g_table.size())
        return nullptr;
    return g_table[v - kHandleBase];
}

DWORD PrinterIdOf(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_tableMutex);
    OpenPrinterEntry *e = LookupLocked(h);
    return e ? e->printerId : 0;
}

// Reuses the lowest free slot from 1 up, so a closed handle's value can come back. With an empty
// table, the first handle is 0x10001.
HANDLE NewHandle(DWORD printerId) {
    std::lock_guard<std::mutex> guard(g_tableMutex);
    size_t slot = 1; // slot 0 unused
    while (slot < g_table.size() && g_table[slot])
        slot++;
    if (slot + kHandleBase > 0x7FFFFFFF)
        return nullptr;
    // The table grows by one slot at a time.
    if (slot >= g_table.size())
        g_table.resize(slot + 1, nullptr);
    OpenPrinterEntry *e = new OpenPrinterEntry;
    e->printerId = printerId;
    g_table[slot] = e;
    return (HANDLE)(kHandleBase + slot);
}

// The entry is copied out before it is freed. Its slot is left null, so closing the same handle
// again fails.
bool CloseHandleEntry(HANDLE h, OpenPrinterEntry *out) {
    std::lock_guard<std::mutex> guard(g_tableMutex);
    OpenPrinterEntry *e = LookupLocked(h);
    if (!e)
        return false;
    *out = *e;
    delete e;
    g_table[(uintptr_t)h - kHandleBase] = nullptr;
    return true;
}

} // namespace spool
