// Modules: libraries of the machine are shared objects loaded with dlopen.
// An HMODULE is the dlopen handle of the library; the running program has a
// pseudo handle of its own.

#include <climits>
#include <cstring>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emu_internal.h"
#include "kernel_private.h"

namespace {

typedef BOOL(WINAPI *DllEntryProc)(HINSTANCE, DWORD, LPVOID);

struct Module {
    std::string winPath;   // full Windows path the module was loaded by (UTF-8)
    int refs;
};

std::mutex g_modLock;
std::map<void *, Module> g_modules;
std::string g_programPath;   // EmuSetModulePath, UTF-8; empty: the executable's path

// The program's handle (the customary load address of an executable).
HMODULE const kProgramModule = reinterpret_cast<HMODULE>((uintptr_t)0x400000);

// A symbol of the module itself, not of a library it depends on, as the
// system looks up only a module's own exports.
void *OwnSymbol(void *handle, const char *name)
{
    void *sym = dlsym(handle, name);
    if (sym == nullptr)
        return nullptr;
    struct link_map *own = nullptr;
    struct link_map *where = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(sym, &info, reinterpret_cast<void **>(&where), RTLD_DL_LINKMAP) == 0 || own != where)
        return nullptr;
    return sym;
}

DllEntryProc EntryOf(void *handle)
{
    void *sym = OwnSymbol(handle, "DllMain");
    if (sym == nullptr)
        sym = OwnSymbol(handle, "DllEntryPoint");
    return reinterpret_cast<DllEntryProc>(sym);
}

// "_Name@N" -> "Name"; empty when the name is not decorated so.
std::string Undecorate(const char *name)
{
    const char *at = strrchr(name, '@');
    if (name[0] != '_' || at == nullptr || at == name + 1 || at[1] == '\0')
        return std::string();
    for (const char *p = at + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return std::string();
    }
    return std::string(name + 1, (size_t)(at - name - 1));
}

bool HasSeparator(std::string_view s)
{
    return s.find_first_of("\\/") != std::string_view::npos;
}

std::string LastComponent(const std::string &path)
{
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// A bare name is looked for in the system directory; a name without an
// extension gets ".dll", as the system's loader does.
std::string LibraryWinPath(std::string name)
{
    std::string last = LastComponent(name);
    if (last.find('.') == std::string::npos)
        name += ".dll";
    else if (!last.empty() && last.back() == '.')
        name.pop_back();
    if (!HasSeparator(name))
        name = "C:\\WINNT\\system32\\" + name;
    return name;
}

HMODULE LoadLibraryUtf8(const std::string &name)
{
    if (Emu_ShouldFail(EMU_FAULT_LOADLIBRARY, name.c_str())) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string winPath = LibraryWinPath(name);
    std::string full, host;
    if (!Emu_FullWinPath(winPath, full) || !Emu_MapPath(winPath, host))
        return nullptr;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_modLock);
        auto it = g_modules.find(handle);
        if (it != g_modules.end()) {
            ++it->second.refs;
            dlclose(handle);   // the table holds one reference per module
            return static_cast<HMODULE>(handle);
        }
        g_modules[handle] = Module{full, 1};
    }
    HMODULE hModule = static_cast<HMODULE>(handle);
    DllEntryProc entry = EntryOf(handle);
    if (entry != nullptr && !entry(hModule, DLL_PROCESS_ATTACH, nullptr)) {
        {
            std::lock_guard<std::mutex> lock(g_modLock);
            g_modules.erase(handle);
        }
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return hModule;
}

bool IsLoaded(HMODULE hModule)
{
    std::lock_guard<std::mutex> lock(g_modLock);
    return g_modules.find(hModule) != g_modules.end();
}

std::string ProgramPath()
{
    {
        std::lock_guard<std::mutex> lock(g_modLock);
        if (!g_programPath.empty())
            return g_programPath;
    }
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    exe[n] = '\0';
    return Emu_HostToWinPath(exe);
}

} // namespace

void Kernel_ResetModulePath()
{
    std::lock_guard<std::mutex> lock(g_modLock);
    g_programPath.clear();
}

extern "C" void EmuSetModulePath(LPCSTR pszWinPath)
{
    std::string full;
    if (pszWinPath != nullptr && !Emu_FullWinPath(Emu_AnsiToUtf8(pszWinPath), full))
        full.clear();
    std::lock_guard<std::mutex> lock(g_modLock);
    g_programPath = full;
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    if (lpLibFileName == nullptr || *lpLibFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryUtf8(Emu_AnsiToUtf8(lpLibFileName));
}

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (lpLibFileName == nullptr || *lpLibFileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryUtf8(Emu_WideToUtf8(std::u16string_view(lpLibFileName, Emu_WideLen(lpLibFileName))));
}

// Looks the name up among the module's own symbols. Decorated names: the
// colour library and other stdcall libraries are looked up by names such as
// "_CMW_Construct@0"; an ELF library cannot well export such a name, so when
// no symbol carries the decorated name, "_Name@N" (N decimal digits) resolves
// to the plain symbol "Name". Look-ups by ordinal are not supported.
extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (lpProcName == nullptr || reinterpret_cast<uintptr_t>(lpProcName) <= 0xFFFF) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void *sym = nullptr;
    if (hModule == nullptr || hModule == kProgramModule) {
        void *self = dlopen(nullptr, RTLD_NOW);
        sym = dlsym(self, lpProcName);
        if (sym == nullptr) {
            std::string plain = Undecorate(lpProcName);
            if (!plain.empty())
                sym = dlsym(self, plain.c_str());
        }
        dlclose(self);
    } else {
        if (!IsLoaded(hModule)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        sym = OwnSymbol(hModule, lpProcName);
        if (sym == nullptr) {
            std::string plain = Undecorate(lpProcName);
            if (!plain.empty())
                sym = OwnSymbol(hModule, plain.c_str());
        }
    }
    if (sym == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    {
        std::lock_guard<std::mutex> lock(g_modLock);
        auto it = g_modules.find(hLibModule);
        if (it == g_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second.refs > 0)
            return TRUE;
        g_modules.erase(it);
    }
    DllEntryProc entry = EntryOf(hLibModule);
    if (entry != nullptr)
        entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    dlclose(hLibModule);
    return TRUE;
}

// A buffer too small gets the path cut to nSize - 1 characters and a NUL;
// the result is then nSize with ERROR_INSUFFICIENT_BUFFER.
extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string path;
    if (hModule == nullptr || hModule == kProgramModule) {
        path = ProgramPath();
    } else {
        std::lock_guard<std::mutex> lock(g_modLock);
        auto it = g_modules.find(hModule);
        if (it != g_modules.end())
            path = it->second.winPath;
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string ansi = Emu_Utf8ToAnsi(path);
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (ansi.size() < nSize) {
        memcpy(lpFilename, ansi.c_str(), ansi.size() + 1);
        return (DWORD)ansi.size();
    }
    memcpy(lpFilename, ansi.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

// NULL gives the program's handle; a name gives a module that LoadLibrary
// loaded, matched by its full path or its file name without regard to case.
extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    if (lpModuleName == nullptr)
        return kProgramModule;
    std::string want = LibraryWinPath(Emu_AnsiToUtf8(lpModuleName));
    bool bByPath = HasSeparator(Emu_AnsiToUtf8(lpModuleName));
    std::string full;
    if (bByPath && !Emu_FullWinPath(want, full))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_modLock);
    for (const auto &entry : g_modules) {
        const std::string &have = entry.second.winPath;
        bool bMatch = bByPath ? Emu_CompareNoCaseUtf8(have, full) == 0
                              : Emu_CompareNoCaseUtf8(LastComponent(have), LastComponent(want)) == 0;
        if (bMatch)
            return static_cast<HMODULE>(entry.first);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}
