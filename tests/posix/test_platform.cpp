// SPDX-License-Identifier: MIT
// The test helpers' POSIX side: memory files, pipes and folders.
#include "test_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace testing_support::platform {

namespace {

// Reads errno, so call it straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

int make_anonymous_file() {
#if defined(__EMSCRIPTEN__)
    // WebAssembly has no memfd_create: a file removed as soon as it is open
    // is as anonymous.
    std::string name = (std::filesystem::temp_directory_path() / "drinkconv-test-XXXXXX").string();
    // mkstemp fills in the X's inside the string itself, so the unlink below gets the real name.
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
        ::unlink(name.c_str());
    }
#else
    const int fd = ::memfd_create("drinkconv-test", MFD_CLOEXEC);
#endif
    if (fd < 0) {
        fail("memfd_create");
    }
    return fd;
}

// pread takes its own offset and leaves the descriptor's position alone, so position() answers the
// same before and after. 5000 bytes come as 4096, 904, then 0, which ends the loop; a read error
// also ends it, returning what was gathered.
std::string whole_contents(int fd) {
    std::string bytes;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}

// Gives -1 for a descriptor that cannot seek, such as a pipe.
std::int64_t position(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

void rewind(int fd) { ::lseek(fd, 0, SEEK_SET); }

void make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
}

std::string take_available(int read_end) {
    // The zero timeout keeps an empty pipe from blocking the test.
    struct pollfd ready = {read_end, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) {
        return {};
    }
    char buffer[4096];
    // One read takes at most 4096 bytes; any more wait for the next call.
    const ssize_t count = ::read(read_end, buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

std::filesystem::path make_temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drinkconv-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    return pattern;
}

}  // namespace testing_support::platform
