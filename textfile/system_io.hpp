#pragma once

#include <sys/types.h>

#include <cstddef>

namespace textfile {

/// The two system calls through which every transfer of a text reader or
/// text writer goes. The program uses `system_io()`, which calls ::read and
/// ::write; tests substitute an object that fails, shortens or interrupts the
/// Nth transfer, so every failure path runs without touching the rest of the
/// code. Both functions keep the POSIX contract: a count, or -1 with errno.
class SystemIo {
public:
    virtual ~SystemIo() = default;
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
};

/// The real system calls.
SystemIo& system_io();

}  // namespace textfile
