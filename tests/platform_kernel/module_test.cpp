// Loading libraries of the machine, decorated look-ups and module paths.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "machine.h"

namespace {

const char kLibDir[] = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3";

class KernelModules : public KernelMachine {
protected:
    void SetUp() override
    {
        KernelMachine::SetUp();
        // The same test module is placed under two names: one in the driver folder, and one in
        // system32 so that bare names can find it.
        std::filesystem::copy_file(KERNEL_TESTMOD, Host(kLibDir) + "/TQCMMN2.dll");
        std::filesystem::copy_file(KERNEL_TESTMOD, Host("C:\\WINNT\\system32") + "/TQTEST.dll");
    }
};

typedef int (*IntProc)(void);

IntProc AsIntProc(FARPROC proc)
{
    // Going through void * converts between function pointer types.
    return reinterpret_cast<IntProc>(reinterpret_cast<void *>(proc));
}

} // namespace

TEST_F(KernelModules, LoadsByWindowsPathAndResolvesDecoratedNames)
{
    HMODULE h = LoadLibraryW(u"C:\\winnt\\SYSTEM32\\spool\\drivers\\W32X86\\3\\tqcmmn2.DLL");
    ASSERT_NE(h, nullptr);
    // Both the decorated and the plain spelling must give the same export.
    IntProc decorated = AsIntProc(GetProcAddress(h, "_CMW_Construct@0"));
    IntProc plain = AsIntProc(GetProcAddress(h, "CMW_Construct"));
    ASSERT_NE(decorated, nullptr);
    EXPECT_EQ(decorated, plain);
    EXPECT_EQ(decorated(), 42);

    // Near misses are a wrong byte count, an empty count, a suffix without the leading underscore,
    // and a function the module only imports.
    for (const char *missing : {"_CMW_Missing@4", "_CMW_Construct@", "CMW_Construct@0", "LocalAlloc"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, missing), nullptr) << missing;   // LocalAlloc: a dependency's, not its own
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND) << missing;
    }

    // The loader ran the entry point once; a second load shares the module.
    IntProc attached = AsIntProc(GetProcAddress(h, "TestMod_Attached"));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached(), 1);
    HMODULE again = LoadLibraryA("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQCMMN2.dll");
    EXPECT_EQ(again, h);
    // The count stays at 1, so the second load did not rerun the entry point. FreeLibrary(again)
    // drops only the extra reference, so h stays loaded.
    EXPECT_EQ(attached(), 1);
    EXPECT_TRUE(FreeLibrary(again));

    char name[MAX_PATH];
    const char loadedBy[] = "C:\\winnt\\SYSTEM32\\spool\\drivers\\W32X86\\3\\tqcmmn2.DLL";
    // The name keeps the case of the path it was loaded by, and the returned length excludes the
    // NUL.
    EXPECT_EQ(GetModuleFileNameA(h, name, sizeof name), (DWORD)strlen(loadedBy));
    EXPECT_STREQ(name, loadedBy);
    // With a size of 8, seven characters plus the NUL are copied, the full size 8 is returned, and
    // the error is set.
    EXPECT_EQ(GetModuleFileNameA(h, name, 8), 8u);   // cut, with its NUL
    EXPECT_STREQ(name, "C:\\winn");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetModuleHandleA("TQCMMN2.DLL"), h);

    EXPECT_TRUE(FreeLibrary(h));
    // After the two frees at 129 and 140, the count is zero, so a third free fails.
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleA("TQCMMN2.DLL"), nullptr);
}

TEST_F(KernelModules, FailuresAndBareNames)
{
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("C:\\WINNT\\missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

    // A file that is not a library gives ERROR_BAD_EXE_FORMAT rather than ERROR_MOD_NOT_FOUND.
    WriteHost(Host(kLibDir) + "/broken.dll", "not a library");
    EXPECT_EQ(LoadLibraryA("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\broken.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);

    // A bare name comes from the system directory.
    HMODULE h = LoadLibraryA("tqtest");
    ASSERT_NE(h, nullptr);
    char name[MAX_PATH];
    GetModuleFileNameA(h, name, sizeof name);
    // ".dll" is appended, and the name keeps the case it was asked for.
    EXPECT_STREQ(name, "C:\\WINNT\\system32\\tqtest.dll");
    FreeLibrary(h);

    // The injected fault makes only the next load fail, as the call at 166 shows.
    EmuFailAfter(EMU_FAULT_LOADLIBRARY, 0, 1);
    EXPECT_EQ(LoadLibraryA("tqtest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    h = LoadLibraryA("tqtest.dll");
    EXPECT_NE(h, nullptr);
    FreeLibrary(h);

    // The variable makes the test module's entry point refuse, and it is unset so that later loads
    // succeed.
    setenv("KERNEL_TESTMOD_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibraryA("tqtest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
    unsetenv("KERNEL_TESTMOD_REFUSE");
}

TEST_F(KernelModules, ProgramPath)
{
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);

    // Outside the machine the program has its host path, with backslashes,
    // which maps back to the same file.
    char name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, name, sizeof name), 0u);
    EXPECT_EQ(name[0], '/');
    EXPECT_NE(strchr(name, '\\'), nullptr);
    EXPECT_EQ(Host(name), std::filesystem::canonical("/proc/self/exe").string());

    EmuSetModulePath("C:\\Program Files\\Tool\\pagesend.exe");
    // The set path is 34 characters long.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), name, sizeof name), 34u);
    EXPECT_STREQ(name, "C:\\Program Files\\Tool\\pagesend.exe");
    // Passing nullptr restores the host path.
    EmuSetModulePath(nullptr);
    GetModuleFileNameA(nullptr, name, sizeof name);
    EXPECT_EQ(name[0], '/');
}
