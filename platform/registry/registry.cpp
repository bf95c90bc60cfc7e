// The registry, kept in files under the machine's root so that every process
// of the machine sees the same keys:
//   <root>/registry/<HKLM|HKCU|HKCR|HKU>/<key>/<subkey>/...
// one folder per key, its values in the file ".values" of that folder:
//   a first line "TAVREG 1", then per value "<type hex>\t<name>\t<data hex>",
//   where the name has '%', tab, CR, LF and other control bytes as %XX.
// A key name in a folder name has '%', '/' and a leading '.' (and control
// bytes) as %XX, so no key can be taken for the values file. Names are ANSI
// (code page 1252) and stored as UTF-8; keys and values are found without
// regard to case. An open key is a small nonzero number that remembers the
// key's folder; a key deleted meanwhile gives ERROR_KEY_DELETED.
//
// Also UpdateICMRegKeyA, which records colour profiles in the registry.

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../kernel/emu_internal.h"
#include "wingdi.h"
#include "winreg.h"

namespace {

const char kValuesFile[] = ".values";
const char kValuesHeader[] = "TAVREG 1";

// Guards g_keys and g_nextKey, and keeps one values file from being read and rewritten at once by
// two threads of this process. Every Reg* entry point below takes it, so helpers that call those
// entry points must not hold it.
std::mutex g_regLock;

// The access mask stored here is samDesired exactly as the caller passed it. It is not checked at
// open time. It is only compared later by LoadKeyValues.
struct OpenKey {
    std::string dir;
    REGSAM access;
};
// Maps a handle number to its open key. An entry leaves only through RegCloseKey, so a handle
// whose folder is deleted stays here until it is closed.
std::map<uintptr_t, OpenKey> g_keys;
// AddKey shifts this counter left by two, so handles are 4, 8, 12 and so on.
uintptr_t g_nextKey = 1;

// One line of a values file. The data is raw bytes and the type is kept as given, so nothing is
// implied about the data's layout.
struct Value {
    std::string name;   // ANSI
    DWORD type;
    std::string data;
};

// Any handle other than these four gives nullptr, and callers then look it up in g_keys instead.
const char *HiveFolder(HKEY hKey)
{
    if (hKey == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (hKey == HKEY_CURRENT_USER)
        return "HKCU";
    if (hKey == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (hKey == HKEY_USERS)
        return "HKU";
    return nullptr;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences survive, and escapes use upper-case hex.
// Example with bKeyName: ".a/b%" becomes "%2Ea%2Fb%25". Only a leading dot is escaped, so "a.b"
// stays as it is. For value names, '/' and '.' are kept.
std::string EscapeBytes(std::string_view text, bool bKeyName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        bool bEscape = c < 0x20 || c == '%' || c == 0x7F || (bKeyName ? (c == '/' || (i == 0 && c == '.'))
                                                                       : (c == '\t'));
        if (bEscape) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Accepts both cases, so Unescape reads upper-case key escapes as well as any hand-edited
// lower-case ones.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hex digits at text[i], or -1.
int HexByte(std::string_view text, size_t i)
{
    // Fails when fewer than two characters remain at i. A trailing "%" or "%A" is therefore kept
    // literally by Unescape.
    if (i + 1 >= text.size())
        return -1;
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

// A '%' that is not followed by two hex digits is copied as is. For example "%2E" gives '.', while
// "%zz" stays "%zz".
std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int b = text[i] == '%' ? HexByte(text, i + 1) : -1;
        if (b >= 0) {
            out += (char)b;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Folder name of a key name (ANSI in, UTF-8 out).
std::string KeyFolderName(std::string_view ansi)
{
    return EscapeBytes(Emu_AnsiToUtf8(ansi), true);
}

// An exact directory match (lstat, which does not follow links) is taken first. Otherwise the
// folder is scanned, dot names are skipped, and among case-insensitive matches the lowest in byte
// order wins. That makes the choice independent of readdir's order.
bool FindFolderNoCase(const std::string &dir, const std::string &name, std::string &found)
{
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        found = name;
        return true;
    }
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    bool bHave = false;
    while (struct dirent *ent = readdir(d)) {
        if (ent->d_name[0] == '.')
            continue;
        if (Emu_CompareNoCaseUtf8(ent->d_name, name) == 0 && (!bHave || found > ent->d_name)) {
            found = ent->d_name;
            bHave = true;
        }
    }
    closedir(d);
    return bHave;
}

// Unlike the exact check in FindFolderNoCase, stat follows links.
bool IsDir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Folder of an open or predefined key, with the access it was opened for.
LONG BaseOf(HKEY hKey, std::string &dir, REGSAM &access)
{
    // A predefined hive always has full access, and its folder is made on first use, so callers
    // never create hives.
    if (const char *hive = HiveFolder(hKey)) {
        dir = Emu_Root() + "/registry/" + hive;
        access = KEY_ALL_ACCESS;
        if (!Emu_MakeDirs(dir, 0700))
            return (LONG)GetLastError();
        return ERROR_SUCCESS;
    }
    auto it = g_keys.find(reinterpret_cast<uintptr_t>(hKey));
    // A null handle, an unknown handle and a closed handle all give ERROR_INVALID_HANDLE.
    if (hKey == nullptr || it == g_keys.end())
        return ERROR_INVALID_HANDLE;
    dir = it->second.dir;
    access = it->second.access;
    // The folder is checked on every use, which is how a key removed by RegDeleteKeyA shows up
    // through handles that are still open.
    return IsDir(dir) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Walks (and with bCreate makes) the subkey path below a key's folder.
LONG Resolve(HKEY hKey, LPCSTR lpSubKey, bool bCreate, std::string &dir, bool *pbCreated)
{
    // The access mask is not needed here; only LoadKeyValues checks rights.
    REGSAM access;
    LONG err = BaseOf(hKey, dir, access);
    if (err != ERROR_SUCCESS)
        return err;
    if (pbCreated)
        *pbCreated = false;
    // A null or empty subkey resolves to the base key's own folder. Parts are split on '\\' and
    // empty parts are skipped, so "a\\\\b\\" walks the same folders as "a\\b". With bCreate, a
    // failure part-way leaves the folders already made in place.
    std::string_view rest = lpSubKey != nullptr ? lpSubKey : "";
    while (!rest.empty()) {
        size_t sep = rest.find('\\');
        std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (part.empty())
            continue;
        // The 255 limit counts ANSI bytes before any escaping.
        if (part.size() > 255)
            return ERROR_INVALID_PARAMETER;
        std::string name = KeyFolderName(part), found;
        if (FindFolderNoCase(dir, name, found)) {
            dir += "/" + found;
        } else if (bCreate) {
            dir += "/" + name;
            if (mkdir(dir.c_str(), 0700) != 0)
                return (LONG)Emu_ErrnoToWin(errno);
            if (pbCreated)
                *pbCreated = true;
        } else {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    return ERROR_SUCCESS;
}

// The counter wraps from 0x0FFFFFFF back to 1, so the largest handle is 0x3FFFFFFC. Assigning into
// g_keys replaces any entry already held under that number.
HKEY AddKey(const std::string &dir, REGSAM access)
{
    uintptr_t h = g_nextKey << 2;
    g_nextKey = g_nextKey >= 0x0FFFFFFF ? 1 : g_nextKey + 1;
    g_keys[h] = OpenKey{dir, access};
    return reinterpret_cast<HKEY>(h);
}

// A missing values file means a key with no values and counts as success. Any other defect fails
// the whole key: a wrong first line, a line without two tabs, or a data field with an odd or
// non-hex digit. Example: "1\tName\t616200" reads as type 1, name "Name" and data "ab\0". The type
// field goes through strtoul, so a non-hex type reads as 0.
bool LoadValues(const std::string &dir, std::vector<Value> &values)
{
    values.clear();
    std::string data;
    if (!Emu_ReadWholeFile(dir + "/" + kValuesFile, data))
        return true;   // no values yet
    size_t pos = data.find('\n');
    if (pos == std::string::npos || data.compare(0, pos, kValuesHeader) != 0)
        return false;
    ++pos;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string line = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? data.size() : nl + 1;
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? std::string::npos : line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            return false;
        Value v;
        v.type = (DWORD)strtoul(line.substr(0, t1).c_str(), nullptr, 16);
        v.name = Emu_Utf8ToAnsi(Unescape(std::string_view(line).substr(t1 + 1, t2 - t1 - 1)));
        std::string_view hex = std::string_view(line).substr(t2 + 1);
        for (size_t i = 0; i < hex.size(); i += 2) {
            int b = HexByte(hex, i);
            if (b < 0)
                return false;
            v.data += (char)b;
        }
        values.push_back(std::move(v));
    }
    return true;
}

// The folder and values of an open or predefined key, for a call that needs
// the access right samNeeded.
LONG LoadKeyValues(HKEY hKey, REGSAM samNeeded, std::string &dir, std::vector<Value> &values)
{
    // The check passes when the mask shares any bit with samNeeded. Hives carry KEY_ALL_ACCESS and
    // so always pass. A values file that cannot be parsed is reported as ERROR_BADKEY.
    REGSAM access;
    LONG err = BaseOf(hKey, dir, access);
    if (err != ERROR_SUCCESS)
        return err;
    if ((access & samNeeded) == 0)
        return ERROR_ACCESS_DENIED;
    if (!LoadValues(dir, values))
        return ERROR_BADKEY;
    return ERROR_SUCCESS;
}

// The file is rebuilt whole in vector order. Types are written as unpadded lower-case hex and data
// as two lower-case digits per byte, so a value with empty data ends right after the second tab.
LONG SaveValues(const std::string &dir, const std::vector<Value> &values)
{
    static const char hex[] = "0123456789abcdef";
    std::string data = std::string(kValuesHeader) + "\n";
    for (const auto &v : values) {
        char type[16];
        snprintf(type, sizeof type, "%x", (unsigned)v.type);
        data += type;
        data += '\t';
        data += EscapeBytes(Emu_AnsiToUtf8(v.name), false);
        data += '\t';
        for (unsigned char c : v.data) {
            data += hex[c >> 4];
            data += hex[c & 15];
        }
        data += '\n';
    }
    if (!Emu_WriteWholeFile(dir + "/" + kValuesFile, data, 0600))
        return (LONG)GetLastError();
    return ERROR_SUCCESS;
}

// A null name means the value with the empty name. The first case-insensitive match counts,
// compared as ANSI.
std::vector<Value>::iterator FindValue(std::vector<Value> &values, LPCSTR lpValueName)
{
    std::string_view name = lpValueName != nullptr ? lpValueName : "";
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (Emu_CompareNoCaseA(it->name, name) == 0)
            return it;
    }
    return values.end();
}

// *phkResult is cleared first, so every failure after the null check leaves a null handle. The
// injected fault is checked before the lock is taken.
LONG OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool bCreate, PHKEY phkResult,
                  LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (Emu_ShouldFail(EMU_FAULT_REGCREATEKEY))
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(g_regLock);
    std::string dir;
    bool bCreated = false;
    LONG err = Resolve(hKey, lpSubKey, bCreate, dir, &bCreated);
    if (err != ERROR_SUCCESS)
        return err;
    *phkResult = AddKey(dir, samDesired);
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = bCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

} // namespace

// Reserved, lpClass, dwOptions and the security attributes are not used; every key is a folder on
// disk.
extern "C" LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                       REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

// ulOptions is not used. Opening never creates folders, so a missing part gives
// ERROR_FILE_NOT_FOUND.
extern "C" LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                     PHKEY phkResult)
{
    return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

// dwType is stored without a check, and the data is kept byte for byte, so REG_SZ data without a
// NUL stays without one. A new value goes at the end of the file. An existing one keeps its place
// and its stored name spelling. Every call rewrites the whole values file.
extern "C" LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE *lpData, DWORD cbData)
{
    if (lpData == nullptr && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    if (Emu_ShouldFail(EMU_FAULT_REGSETVALUE))
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(g_regLock);
    std::string dir;
    std::vector<Value> values;
    LONG err = LoadKeyValues(hKey, KEY_SET_VALUE, dir, values);
    if (err != ERROR_SUCCESS)
        return err;
    auto it = FindValue(values, lpValueName);
    if (it == values.end()) {
        values.push_back(Value{lpValueName != nullptr ? lpValueName : "", 0, std::string()});
        it = values.end() - 1;
    }
    it->type = dwType;
    // Null data with a zero size stores empty data.
    it->data.assign(reinterpret_cast<const char *>(lpData), lpData != nullptr ? cbData : 0);
    return SaveValues(dir, values);
}

// lpData NULL asks for the size only; a buffer too small gives ERROR_MORE_DATA
// with the size needed in *lpcbData.
extern "C" LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData)
{
    // When both lpData and lpcbData are null, the call only reports whether the value exists, as
    // UpdateICMRegKeyA uses it. *lpType is written even when the buffer is too small. Example:
    // with 10 stored bytes and *lpcbData of 4, the buffer is left untouched, *lpcbData becomes 10
    // and ERROR_MORE_DATA is returned.
    if (lpData != nullptr && lpcbData == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_regLock);
    std::string dir;
    std::vector<Value> values;
    LONG err = LoadKeyValues(hKey, KEY_QUERY_VALUE, dir, values);
    if (err != ERROR_SUCCESS)
        return err;
    auto it = FindValue(values, lpValueName);
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    if (lpType != nullptr)
        *lpType = it->type;
    DWORD size = (DWORD)it->data.size();
    if (lpData == nullptr) {
        if (lpcbData != nullptr)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    memcpy(lpData, it->data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// Needs KEY_SET_VALUE on the handle. Removing the last value leaves a values file that holds only
// the header line.
extern "C" LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    std::lock_guard<std::mutex> lock(g_regLock);
    std::string dir;
    std::vector<Value> values;
    LONG err = LoadKeyValues(hKey, KEY_SET_VALUE, dir, values);
    if (err != ERROR_SUCCESS)
        return err;
    auto it = FindValue(values, lpValueName);
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    values.erase(it);
    return SaveValues(dir, values);
}

// Only a key with no subkeys is removed. Dot entries, which include the values file, are unlinked
// first; any other entry counts as a subkey and gives ERROR_ACCESS_DENIED. Handles still open on
// the key then get ERROR_KEY_DELETED from BaseOf.
extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (lpSubKey == nullptr || *lpSubKey == '\0')
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_regLock);
    std::string dir;
    LONG err = Resolve(hKey, lpSubKey, false, dir, nullptr);
    if (err != ERROR_SUCCESS)
        return err;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return (LONG)Emu_ErrnoToWin(errno);
    std::vector<std::string> files;
    bool bHasSubkeys = false;
    while (struct dirent *ent = readdir(d)) {
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
            continue;
        if (ent->d_name[0] == '.')
            files.push_back(ent->d_name);
        else
            bHasSubkeys = true;
    }
    closedir(d);
    if (bHasSubkeys)
        return ERROR_ACCESS_DENIED;
    for (const auto &f : files)
        unlink((dir + "/" + f).c_str());
    if (rmdir(dir.c_str()) != 0)
        return (LONG)Emu_ErrnoToWin(errno);
    return ERROR_SUCCESS;
}

// Predefined handles are never stored in g_keys, so closing them always succeeds. Closing any
// other handle a second time gives ERROR_INVALID_HANDLE.
extern "C" LONG WINAPI RegCloseKey(HKEY hKey)
{
    if (HiveFolder(hKey) != nullptr)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_regLock);
    return g_keys.erase(reinterpret_cast<uintptr_t>(hKey)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---- colour profiles -------------------------------------------------------------------------

// ICM_ADDPROFILE records a profile file that exists in the machine as the
// value <file name> = <full Windows path> (REG_SZ) of the key
//   HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ICM\<class>
// where <class> is the device class of the file's ICC header ("prtr",
// "mntr", ...), or "unknown" when the file has no ICC header. The file is
// not copied. ICM_DELETEPROFILE removes the record, ICM_QUERYPROFILE tells
// whether there is one. The device name (lpszCMID) is not used.
namespace {

const char kIcmKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM";

// Reads the first 40 bytes of the file. The ICC profile signature "acsp" sits at offset 36 and the
// device class at offsets 12 to 15. The class must be letters, digits or spaces, and trailing
// spaces are dropped, so "ab  " gives "ab". A short read or an all-space class gives "unknown".
std::string DeviceClassOf(const std::string &host)
{
    unsigned char header[40];
    int fd = Emu_OpenFile(host, O_RDONLY);
    if (fd < 0)
        return "unknown";
    ssize_t n = read(fd, header, sizeof header);
    close(fd);
    if (n != (ssize_t)sizeof header || memcmp(header + 36, "acsp", 4) != 0)
        return "unknown";
    std::string cls(reinterpret_cast<const char *>(header + 12), 4);
    for (char c : cls) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
            return "unknown";
    }
    while (!cls.empty() && cls.back() == ' ')
        cls.pop_back();
    return cls.empty() ? "unknown" : cls;
}

// Runs fn(classKey) for every class key under ICM; stops at the first TRUE.
template <typename Fn>
bool ForEachClassKey(Fn fn)
{
    // The handle was just opened, so its g_keys entry exists. The lock is held only to copy the
    // folder, because RegOpenKeyExA and RegCloseKey take g_regLock themselves and std::mutex is
    // not recursive. A missing ICM key gives false.
    HKEY hIcm;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIcmKey, 0, KEY_ALL_ACCESS, &hIcm) != ERROR_SUCCESS)
        return false;
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(g_regLock);
        dir = g_keys[reinterpret_cast<uintptr_t>(hIcm)].dir;
    }
    std::vector<std::string> classes;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *ent = readdir(d)) {
            // Folder names are unescaped back to ANSI key names so they can be reopened through
            // RegOpenKeyExA. Dot names are skipped; key folders never start with '.', so only
            // non-key entries such as the values file are left out.
            if (ent->d_name[0] != '.')
                classes.push_back(Emu_Utf8ToAnsi(Unescape(ent->d_name)));
        }
        closedir(d);
    }
    bool bDone = false;
    for (const auto &cls : classes) {
        HKEY hClass;
        if (RegOpenKeyExA(hIcm, cls.c_str(), 0, KEY_ALL_ACCESS, &hClass) != ERROR_SUCCESS)
            continue;
        bDone = fn(hClass);
        RegCloseKey(hClass);
        if (bDone)
            break;
    }
    RegCloseKey(hIcm);
    return bDone;
}

} // namespace

// The file name, without its folder, becomes the value name. Delete and query therefore match by
// name alone across every class key, and the folder part of the argument does not matter to them.
extern "C" BOOL WINAPI UpdateICMRegKeyA(DWORD reserved, LPSTR lpszCMID, LPSTR lpszFileName, UINT command)
{
    if (lpszFileName == nullptr || *lpszFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string utf8 = Emu_AnsiToUtf8(lpszFileName);
    std::string full;
    if (!Emu_FullWinPath(utf8, full))
        return FALSE;
    size_t sep = full.find_last_of("\\/");
    // The last component after either separator, converted back to ANSI to serve as a value name.
    std::string fileName = Emu_Utf8ToAnsi(sep == std::string::npos ? full : full.substr(sep + 1));

    switch (command) {
    case ICM_ADDPROFILE: {
        std::string host;
        if (!Emu_MapPath(utf8, host))
            return FALSE;
        struct stat st;
        // Only an existing regular file can be added; a directory gives ERROR_FILE_NOT_FOUND.
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        std::string key = std::string(kIcmKey) + "\\" + DeviceClassOf(host);
        HKEY hKey;
        LONG err = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (err == ERROR_SUCCESS) {
            std::string ansiPath = Emu_Utf8ToAnsi(full);
            err = RegSetValueExA(hKey, fileName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(ansiPath.c_str()),
                                 (DWORD)ansiPath.size() + 1);
            RegCloseKey(hKey);
        }
        if (err != ERROR_SUCCESS) {
            SetLastError((DWORD)err);
            return FALSE;
        }
        return TRUE;
    }
    case ICM_DELETEPROFILE:
    case ICM_QUERYPROFILE: {
        bool bDelete = command == ICM_DELETEPROFILE;
        // The walk stops at the first class key holding the name. Delete therefore removes one
        // record, even when other classes hold the same file name.
        bool bFound = ForEachClassKey([&](HKEY hClass) {
            if (RegQueryValueExA(hClass, fileName.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                return false;
            if (bDelete)
                RegDeleteValueA(hClass, fileName.c_str());
            return true;
        });
        if (!bFound)
            SetLastError(ERROR_FILE_NOT_FOUND);
        return bFound ? TRUE : FALSE;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}
