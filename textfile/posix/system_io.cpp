// SPDX-License-Identifier: MIT
// The operating-system layer on POSIX systems (Linux, and the browser's
// emulated file system).

#include "textfile/system_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace textfile {

namespace {

int open_with(const char* name, int flags) { return ::open(name, flags | O_CLOEXEC, 0666); }

int open_for_reading(void*, const char* name) {
    const int fd = open_with(name, O_RDONLY);
    struct stat status {};
    // A directory opens on POSIX but yields only read errors; say so at once.
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

int open_for_writing(void*, const char* name) { return open_with(name, O_WRONLY | O_CREAT); }

int cut_to_empty(void*, int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return -1;
    }
    return S_ISREG(status.st_mode) ? ::ftruncate(fd, 0) : 0;
}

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

ssize_t read(void*, int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

ssize_t write(void*, int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }

int close(void*, int fd) {
    const int result = ::close(fd);
    // After EINTR Linux has already released the descriptor; nothing was lost.
    return result == 0 || errno == EINTR ? 0 : -1;
}

constexpr SystemIo posix_io{
    nullptr, open_for_reading, open_for_writing, cut_to_empty, identify, is_console, read, write, close,
};

}  // namespace

const SystemIo& system_io() { return posix_io; }

const char* describe(int error) { return std::strerror(error); }

void prepare_process() {
    // A reader that went away from standard output, or a file size limit on
    // the report, must not kill the run: the first is no error, the second
    // is reported, and both are seen as failed writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace textfile
