// Helpers that the parts of the emulated platform share (kernel, registry,
// spooler, engine, dialogs). Not a Windows header: the package never
// includes it.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "windef.h"
#include "winbase.h"
#include "winemu.h"

// ---- the machine's root ------------------------------------------------------
// Host directory of the machine, absolute, without a trailing slash. The
// first use without EmuSetRoot takes WINEMU_ROOT or "./winemu".
std::string Emu_Root();
// Appends the root to out (no copy of it is made).
void Emu_AppendRoot(std::string &out);
// Called (without any platform lock held) after EmuSetRoot switched to a new
// root, so that a part can forget what it cached of the old one.
void Emu_AddRootListener(void (*pfnChanged)(void));

// ---- paths ---------------------------------------------------------------------
// Map a Windows path (UTF-8, ANSI or wide) to a host path, as EmuMapPathA
// describes. On failure the last error is set and FALSE returned.
bool Emu_MapPath(std::string_view winUtf8, std::string &host);
bool Emu_MapPathA(LPCSTR pszWin, std::string &host);
bool Emu_MapPathW(LPCWSTR pwszWin, std::string &host);
// The full Windows spelling of a path: drive upper-case, backslashes, "."
// and ".." resolved, relative paths on C:\ ("x.ini" -> "C:\x.ini"). Host
// paths ('/') are returned as they are. UTF-8.
bool Emu_FullWinPath(std::string_view winUtf8, std::string &full);
// The Windows path of a host path: "C:\..." inside the root, else the host
// path with backslashes after its leading slash. UTF-8.
std::string Emu_HostToWinPath(const std::string &host);

// ---- text ----------------------------------------------------------------------------
// Code page 1252 is the machine's ANSI code page. Unmappable characters become
// '?'; invalid UTF-8 and lone surrogates become U+FFFD.
std::string Emu_WideToUtf8(std::u16string_view text);
std::u16string Emu_Utf8ToWide(std::string_view text);
std::string Emu_AnsiToUtf8(std::string_view text);
std::string Emu_Utf8ToAnsi(std::string_view text);
std::u16string Emu_AnsiToWide(std::string_view text);
std::string Emu_WideToAnsi(std::u16string_view text);
size_t Emu_WideLen(LPCWSTR pwsz);
// One code-page-1252 byte as UTF-16, and back (-1 when it has no byte).
WCHAR Emu_Cp1252ToWide(BYTE b);
int Emu_WideToCp1252(WCHAR wc);
// Case-blind comparison as the system does it for names (file, section, key,
// printer names): letters of code page 1252 compare equal to their capitals.
WCHAR Emu_FoldCase(WCHAR wc);
int Emu_CompareNoCaseW(std::u16string_view a, std::u16string_view b);
int Emu_CompareNoCaseA(std::string_view a, std::string_view b);
int Emu_CompareNoCaseUtf8(std::string_view a, std::string_view b);

// ---- faults ---------------------------------------------------------------------------
// Counts one call of the kind and tells whether it must fail now
// (EmuFailAfter). Each faultable platform call counts itself once, naming
// the host path of the file or module it works on when it has one (kept in
// the call records, EmuRecordCalls).
bool Emu_ShouldFail(EmuFault fault, const char *pszTarget = nullptr);
// The same for a call on an open host file descriptor.
bool Emu_ShouldFailOnFd(EmuFault fault, int fd);
// EMU_FAULTMODE_ERROR or EMU_FAULTMODE_SHORT for the kind.
int Emu_FaultMode(EmuFault fault);

// ---- host files ---------------------------------------------------------------------
// Windows error code for an errno value.
DWORD Emu_ErrnoToWin(int err);
// Create a host directory and its missing parents with the given mode.
bool Emu_MakeDirs(const std::string &host, mode_t mode);
// Opens a host file (open(2) flags and mode) that is a regular file, without
// ever waiting: a named pipe, a socket, a device or a folder in a file's
// place would hold an open or a read up for good, or is no file the machine
// reads or writes. Returns the descriptor (close-on-exec, blocking as
// usual), or -1 with errno set (EACCES for anything that is no regular file).
int Emu_OpenFile(const std::string &host, int oflags, mode_t mode = 0);
// Read a whole host file; FALSE with the last error set when it cannot be
// read (ERROR_ACCESS_DENIED when it is no regular file).
bool Emu_ReadWholeFile(const std::string &host, std::string &data);
// Removes a regular file of the machine named by a host path: its folder,
// wherever links lead, is the machine's root or lies under it, and the file
// itself is no link. Anything else is left. The folder is held open while
// its entry is checked and removed, so that no link put in its place
// meanwhile is followed.
bool Emu_RemoveMachineFile(const std::string &host);
// Replace a host file as a whole (a temporary beside it, then a rename), so
// that another process sees either the old or the new contents. New files
// get the given mode. The temporary is ".<name>.~<pid>.XXXXXX", named after
// the writing process; one whose process is gone (killed between the write
// and the rename) is removed by the next write of the same file.
bool Emu_WriteWholeFile(const std::string &host, std::string_view data, mode_t mode = 0600);
// Removes the temporaries of whole-file writes in the host folder dir whose
// process is gone: those of the file name, or of every file when name is
// empty. The temporaries of live processes are left.
void Emu_RemoveDeadWrites(const std::string &dir, const std::string &name);
