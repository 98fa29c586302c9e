/*
 * Hands reads and writes straight to POSIX, so short counts and EINTR are left to the caller.
 */
#include "textfile/system_io.hpp"

#include <unistd.h>

namespace textfile {

ssize_t SystemIo::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

ssize_t SystemIo::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}

SystemIo& system_io() {
    // Built on the first call, then shared by all callers.
    static SystemIo real;
    return real;
}

}  // namespace textfile
