// SPDX-License-Identifier: MIT
// The test helpers' Windows side: memory files, pipes and folders.
#include "test_platform.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace testing_support::platform {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

/// A name no other test of any process uses: the process id and a count.
std::filesystem::path unique_name(const char* stem) {
    static std::atomic<unsigned> count{0};
    return std::filesystem::temp_directory_path() /
           (std::string(stem) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++));
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int make_anonymous_file() {
    // Windows has no nameless files; a temporary one kept in memory where it
    // can be, deleted when its last handle closes, comes closest.
    const std::filesystem::path name = unique_name("drinkconv-test-");
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("CreateFile " + name.string());
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        fail("_open_osfhandle");
    }
    return fd;
}

std::string whole_contents(int fd) {
    // Windows has no read at an offset that leaves the position alone on a
    // synchronous handle, so the position is put back afterwards.
    const std::int64_t kept = position(fd);
    rewind(fd);
    const HANDLE handle = handle_of(fd);
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        bytes.append(buffer, count);
    }
    LARGE_INTEGER back{};
    back.QuadPart = kept;
    SetFilePointerEx(handle, back, nullptr, FILE_BEGIN);
    return bytes;
}

std::int64_t position(int fd) {
    LARGE_INTEGER here{};
    const LARGE_INTEGER nowhere{};
    SetFilePointerEx(handle_of(fd), nowhere, &here, FILE_CURRENT);
    return here.QuadPart;
}

void rewind(int fd) {
    const LARGE_INTEGER start{};
    SetFilePointerEx(handle_of(fd), start, nullptr, FILE_BEGIN);
}

void make_pipe(int ends[2]) {
    if (_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) {
        fail("_pipe");
    }
}

std::string take_available(int read_end) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(handle_of(read_end), nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) {
        return {};
    }
    std::string bytes(waiting, '\0');
    DWORD count = 0;
    ReadFile(handle_of(read_end), bytes.data(), waiting, &count, nullptr);
    bytes.resize(count);
    return bytes;
}

std::filesystem::path make_temporary_directory() {
    const std::filesystem::path name = unique_name("drinkconv-test-");
    if (!CreateDirectoryW(name.c_str(), nullptr)) {
        fail("CreateDirectory " + name.string());
    }
    return name;
}

}  // namespace testing_support::platform
