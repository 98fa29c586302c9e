// SPDX-License-Identifier: MIT
// The operating-system layer on Windows. Files are opened and moved with the
// Win32 calls themselves, so the C runtime never translates a byte; each
// handle is wrapped in a C runtime descriptor only so that the rest of the
// program can name it by a small integer, as on POSIX.

#include "textfile/system_io.hpp"
#include "textfile/windows/file_manager.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace textfile {

namespace {

/// The errno that says the same as a Win32 error, so that every message
/// reads as it does on POSIX.
int errno_for(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine gives for a pipe that no one reads
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

/// -1 with errno set from the thread's last Win32 error.
int failed() {
    errno = errno_for(GetLastError());
    return -1;
}

/// The path of `name` in `folder`, in `path`; false, with errno set, when
/// it is too long.
bool join(const Folder& folder, const char* name, char (&path)[path_capacity]) {
    if (!join_path(folder.path, name, path, sizeof path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

bool is_directory(const char* name) {
    const DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

/// Opens `name` and gives it a descriptor. Other programs may read, write,
/// rename or delete the file meanwhile, as on POSIX; a file some other
/// program holds exclusively is refused as in use. The handle is not
/// inherited by child processes.
int open_with(const char* name, DWORD access, DWORD disposition, int descriptor_flags) {
    const HANDLE handle =
        CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A directory cannot be opened as a file; Windows says only "access denied".
        const DWORD error = GetLastError();
        errno = error == ERROR_ACCESS_DENIED && is_directory(name) ? EISDIR : errno_for(error);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), descriptor_flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

int open_folder(void*, const char* path, Folder* folder) {
    folder->path = path;
    folder->fd = -1;
    if (path[0] == '\0') {
        return 0;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return failed();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

int make_folder(void*, const char* path) { return CreateDirectoryA(path, nullptr) ? 0 : failed(); }

int current_folder_name(void*, char* name, std::size_t size) {
    char path[path_capacity];
    const DWORD length = GetCurrentDirectoryA(sizeof path, path);
    if (length == 0) {
        return failed();
    }
    if (length >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::size_t start = length;
    while (start > 0 && !is_path_separator(path[start - 1])) {
        --start;
    }
    if (length - start >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, path + start, length - start + 1);
    return 0;
}

/// Windows looks names up without regard to case itself, and says how the
/// folder spells each one it finds.
int find_names(void*, const Folder& folder, const char* name, NameMatches* matches) {
    char path[path_capacity];
    if (!join(folder, name, path)) {
        return -1;
    }
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : failed();
    }
    do {
        // A short 8.3 alias can match too; only the name itself counts.
        if (same_dos_name(found.cFileName, name)) {
            matches->add(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return 0;
}

int open_for_reading(void*, const Folder& folder, const char* name) {
    char path[path_capacity];
    if (!join(folder, name, path)) {
        return -1;
    }
    return open_with(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
}

int open_for_writing(void*, const Folder& folder, const char* name) {
    char path[path_capacity];
    if (!join(folder, name, path)) {
        return -1;
    }
    // Windows refuses to write a read-only file to everyone, administrators
    // included; say so before asking, since not every layer beneath enforces
    // it (Wine run by root, for one, would open it).
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    return open_with(path, GENERIC_WRITE, OPEN_ALWAYS, _O_WRONLY);
}

int cut_to_empty(void*, int fd) {
    const HANDLE handle = handle_of(fd);
    // Consoles, pipes and devices are left as they are.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return 0;
    }
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        return failed();
    }
    return 0;
}

int rewind(void*, int fd) {
    const HANDLE handle = handle_of(fd);
    // Windows leaves moving the pointer of a pipe or a console undefined;
    // their bytes come once.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        errno = ESPIPE;
        return -1;
    }
    const LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ? 0 : failed();
}

int identify(void*, int fd, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_of(fd), &information)) {
        return failed();
    }
    const std::uint64_t index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    *identity = {information.dwVolumeSerialNumber, index};
    return 0;
}

bool is_console(void*, int fd) {
    DWORD mode = 0;
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

/// A console that only this process is attached to was made for it when it
/// started (by Explorer, say) and closes when it ends. Redirected standard
/// input or output means a script, which must never be kept waiting.
bool console_is_its_own(void*) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ||
        !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        return false;
    }
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

/// What `snapshot` and the system say of process `id`, its name kept in
/// `name`; false when the snapshot does not list it. A process whose times
/// cannot be read counts as not running.
bool facts_of(HANDLE snapshot, DWORD id, windows::ProcessFacts& facts, char (&name)[MAX_PATH]) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID != id) {
            continue;
        }
        std::memcpy(name, entry.szExeFile, sizeof name);
        name[sizeof name - 1] = '\0';
        facts = {.id = id, .parent = entry.th32ParentProcessID, .name = name, .running = false, .started = 0};
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
            FILETIME started{}, unused{};
            DWORD status = 0;
            if (GetProcessTimes(process, &started, &unused, &unused, &unused) && GetExitCodeProcess(process, &status)) {
                facts.running = status == STILL_ACTIVE;
                facts.started = std::uint64_t{started.dwHighDateTime} << 32 | started.dwLowDateTime;
            }
            CloseHandle(process);
        }
        return true;
    }
    return false;
}

/// A double click in Explorer starts the program as a child of Explorer's
/// own process. Task Scheduler, "start" in a script and Wine started from a
/// terminal give a console of the program's own too, from another parent.
bool started_by_file_manager(void*) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    // This process and its parent are all the decision looks at.
    windows::ProcessFacts processes[2];
    char names[2][MAX_PATH];
    const DWORD own = GetCurrentProcessId();
    std::size_t count = 0;
    if (facts_of(snapshot, own, processes[0], names[0])) {
        count = facts_of(snapshot, processes[0].parent, processes[1], names[1]) ? 2 : 1;
    }
    CloseHandle(snapshot);
    return windows::started_by_explorer(own, std::span(processes, count));
}

/// Each transfer is at most one buffer, far below what a DWORD holds.
DWORD transfer_size(std::size_t count) { return count > 0x7FFF'FFFF ? 0x7FFF'FFFF : static_cast<DWORD>(count); }

ssize_t read(void*, int fd, void* buffer, std::size_t count) {
    DWORD moved = 0;
    if (!ReadFile(handle_of(fd), buffer, transfer_size(count), &moved, nullptr)) {
        // A pipe whose writer has gone has ended, as on POSIX.
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        errno = errno_for(error);
        return -1;
    }
    return static_cast<ssize_t>(moved);
}

ssize_t write(void*, int fd, const void* buffer, std::size_t count) {
    DWORD moved = 0;
    if (!WriteFile(handle_of(fd), buffer, transfer_size(count), &moved, nullptr)) {
        return failed();
    }
    return static_cast<ssize_t>(moved);
}

int close(void*, int fd) { return _close(fd); }

constexpr SystemIo windows_io{
    .context = nullptr,
    .open_folder = open_folder,
    .make_folder = make_folder,
    .current_folder_name = current_folder_name,
    .find_names = find_names,
    .open_for_reading = open_for_reading,
    .open_for_writing = open_for_writing,
    .cut_to_empty = cut_to_empty,
    .rewind = rewind,
    .identify = identify,
    .is_console = is_console,
    .console_is_its_own = console_is_its_own,
    .started_by_file_manager = started_by_file_manager,
    .read = read,
    .write = write,
    .close = close,
};

/// A descriptor the process does not have (standard output closed by
/// whoever started it) must give EBADF, not end the process.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

}  // namespace

const SystemIo& system_io() { return windows_io; }

bool windows::started_by_explorer(unsigned long own, std::span<const ProcessFacts> processes) {
    const auto find = [processes](unsigned long id) -> const ProcessFacts* {
        for (const ProcessFacts& process : processes) {
            if (process.id == id) {
                return &process;
            }
        }
        return nullptr;
    };
    const ProcessFacts* const self = find(own);
    const ProcessFacts* const parent = self != nullptr && self->parent != 0 ? find(self->parent) : nullptr;
    return parent != nullptr && lstrcmpiA(parent->name, "explorer.exe") == 0 && parent->running &&
           parent->started <= self->started;
}

const char* describe(int error) {
    // The C runtime's own texts differ from one runtime to the next; these
    // are the ones the program can meet, worded as on POSIX.
    switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case EISDIR: return "Is a directory";
    case EBUSY: return "File is in use by another program";
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    case EIO: return "Input/output error";
    case EPIPE: return "Broken pipe";
    case EBADF: return "Bad file descriptor";
    case EMFILE: return "Too many open files";
    case ENOMEM: return "Cannot allocate memory";
    case ENOTDIR: return "Not a directory";
    case ENAMETOOLONG: return "File name too long";
    case EEXIST: return "File exists";
    default: return std::strerror(error);
    }
}

bool is_path_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

char path_separator() { return '\\'; }

const char* native_help_option() { return "/?"; }

void prepare_process() {
    // Every byte the program writes, messages included, goes to WriteFile
    // through the system table and never meets the C runtime's line-end
    // translation. The runtime's own streams are made binary all the same,
    // so that nothing it might write itself differs from POSIX either.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _set_invalid_parameter_handler(ignore_invalid_parameter);
    // A missing disk or a failed device is reported as a failed call, never
    // in a dialog box that waits for someone to click it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace textfile
