// SPDX-License-Identifier: MIT
// The operating-system layer on POSIX systems (Linux, and the browser's
// emulated file system).

#include "textfile/system_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace textfile {

namespace {

int open_with(const Folder& folder, const char* name, int flags) {
    return ::openat(folder.fd, name, flags | O_CLOEXEC, 0666);
}

int open_folder(void*, const char* path, Folder* folder) {
    folder->path = path;
    if (path[0] == '\0') {
        folder->fd = AT_FDCWD;
        return 0;
    }
    folder->fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder->fd >= 0 ? 0 : -1;
}

int make_folder(void*, const char* path) { return ::mkdir(path, 0777); }

int current_folder_name(void*, char* name, std::size_t size) {
    char path[path_capacity];
    if (::getcwd(path, sizeof path) == nullptr) {
        return -1;
    }
    const char* last = std::strrchr(path, '/');
    const char* own = last != nullptr ? last + 1 : path;
    if (std::strlen(own) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(name, own);
    return 0;
}

int find_names(void*, const Folder& folder, const char* name, NameMatches* matches) {
    // The name as asked always wins, so the folder is read only without it.
    struct stat status {};
    if (::fstatat(folder.fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        matches->add(name);
        return 0;
    }
    const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (same_dos_name(entry->d_name, name)) {
            matches->add(entry->d_name);
        }
    }
    const int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0 ? 0 : -1;
}

int open_for_reading(void*, const Folder& folder, const char* name) {
    const int fd = open_with(folder, name, O_RDONLY);
    struct stat status {};
    // A directory opens on POSIX but yields only read errors; say so at once.
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

int open_for_writing(void*, const Folder& folder, const char* name) {
    return open_with(folder, name, O_WRONLY | O_CREAT);
}

int cut_to_empty(void*, int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return -1;
    }
    return S_ISREG(status.st_mode) ? ::ftruncate(fd, 0) : 0;
}

// lseek itself refuses a pipe, a FIFO and a terminal with ESPIPE.
int rewind(void*, int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1; }

int identify(void*, int fd, FileIdentity* identity) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return -1;
    }
    *identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return 0;
}

bool is_console(void*, int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

// A POSIX terminal belongs to whoever opened it, and stays when the program ends.
bool console_is_its_own(void*) { return false; }

bool started_by_file_manager(void*) { return false; }

ssize_t read(void*, int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

ssize_t write(void*, int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }

int close(void*, int fd) {
    const int result = ::close(fd);
    // After EINTR Linux has already released the descriptor; nothing was lost.
    return result == 0 || errno == EINTR ? 0 : -1;
}

constexpr SystemIo posix_io{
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

}  // namespace

const SystemIo& system_io() { return posix_io; }

const char* describe(int error) { return std::strerror(error); }

bool is_path_separator(char c) { return c == '/'; }

char path_separator() { return '/'; }

const char* native_help_option() { return nullptr; }

void prepare_process() {
    // A reader that went away from standard output, or a file size limit on
    // the report, must not kill the run: the first is no error, the second
    // is reported, and both are seen as failed writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace textfile
