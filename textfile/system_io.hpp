// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace textfile {

/// Which file on which volume an open file is: two names for one file give
/// the same identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// Every call the program makes to the operating system, as one table of
/// functions. `system_io()` gives the platform's own, implemented once per
/// platform (posix/, windows/); tests hand the program a table that fails,
/// shortens or interrupts any call they choose, so every failure path runs
/// without touching the rest of the code. A table of plain functions, not a
/// class with virtual functions, keeps the program free of the C++ runtime.
///
/// Descriptors are small integers on every platform, and each call keeps the
/// POSIX contract: a result, or -1 with errno set.
struct SystemIo {
    /// Handed back to every function; the platform's own table ignores it.
    void* context;

    /// Opens an existing file for reading. A directory is refused with EISDIR.
    int (*open_for_reading)(void* context, const char* name);
    /// Opens a file for writing, creating it if it is missing, but does not
    /// cut it: the caller first makes sure it is not one of its inputs.
    int (*open_for_writing)(void* context, const char* name);
    /// Cuts a file opened for writing to length 0; devices and pipes are
    /// left as they are, as opening them with truncation would. 0 or -1.
    int (*cut_to_empty)(void* context, int fd);
    /// Fills `identity` and gives 0, or -1 when the system cannot say.
    int (*identify)(void* context, int fd, FileIdentity* identity);
    /// Whether the descriptor is a console (a terminal), where progress must
    /// show at once.
    bool (*is_console)(void* context, int fd);

    ssize_t (*read)(void* context, int fd, void* buffer, std::size_t count);
    ssize_t (*write)(void* context, int fd, const void* buffer, std::size_t count);
    /// Releases the descriptor. 0 or -1; a failed close can be the first
    /// news of a lost write.
    int (*close)(void* context, int fd);
};

/// The platform's own calls.
const SystemIo& system_io();

/// The system's reason for the errno `error`, in words, as the messages
/// give it. One platform's C library words a few reasons differently from
/// another's, or not at all; the program's messages read the same on each.
const char* describe(int error);

/// Readies the process for a run before any file is touched: whatever the
/// platform needs so that standard output carries bytes unchanged and a
/// failed write is seen as one, not as the end of the process.
void prepare_process();

}  // namespace textfile
