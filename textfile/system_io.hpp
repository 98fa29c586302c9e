// SPDX-License-Identifier: MIT
// The one table of system calls every file and console transfer goes
// through, so that tests can make any of them fail.
#pragma once

#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textfile {

/// Which file on which volume an open file is: two names for one file give
/// the same identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The longest path the program opens or names, folder and file together.
inline constexpr std::size_t path_capacity = 4096;

/// One name in a folder, as the folder holds it. Left unset until filled:
/// a run holds several, and clearing them would cost more than finding them.
struct FileName {
    char text[256];
};

/// Whether two names are the same to DOS, which never told case apart:
/// equal once ASCII letters are folded, every other byte as it stands.
inline bool same_dos_name(const char* first, const char* second) {
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++first, ++second) {
        const unsigned char a = static_cast<unsigned char>(*first);
        const unsigned char b = static_cast<unsigned char>(*second);
        if (fold(a) != fold(b)) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
}

/// The names a folder holds for one DOS name, in byte order. A folder on a
/// file system that tells case apart can hold several (`DRINKS1.DAT` and
/// `Drinks1.dat`); the first `capacity` in order are kept, all are counted.
struct NameMatches {
    static constexpr std::size_t capacity = 8;

    std::size_t count = 0;
    std::array<FileName, capacity> names;  ///< the first `kept()` are set

    std::size_t kept() const { return count < capacity ? count : capacity; }

    void add(const char* name) {
        const std::size_t length = std::strlen(name);
        if (length >= sizeof FileName::text) {
            return;  // no file system the program meets has such a name
        }
        std::size_t at = kept();
        if (at == capacity) {
            --at;  // the last place goes to this name if it sorts before it
            if (std::strcmp(name, names[at].text) >= 0) {
                ++count;
                return;
            }
        }
        for (; at > 0 && std::strcmp(name, names[at - 1].text) < 0; --at) {
            names[at] = names[at - 1];
        }
        std::memcpy(names[at].text, name, length + 1);
        ++count;
    }

    bool holds(const char* name) const {
        for (std::size_t i = 0; i < kept(); ++i) {
            if (std::strcmp(names[i].text, name) == 0) {
                return true;
            }
        }
        return false;
    }
};

/// The folder a run's files are looked up and opened in.
struct Folder {
    /// As the user wrote it, or "" for the current folder.
    const char* path = "";
    /// The platform's descriptor of the folder where it has one (POSIX, for
    /// opening by a name relative to it), or -1. Closed through the table
    /// when it is not negative.
    int fd = -1;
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

    /// Opens the folder at `path` ("" is the current folder, which never
    /// fails) and fills `folder`. Something that is not a folder is refused
    /// with ENOTDIR. 0 or -1.
    int (*open_folder)(void* context, const char* path, Folder* folder);
    /// Makes the folder `path`, one level, as `mkdir` does: its parent must
    /// exist, and a file or folder already there is refused with EEXIST.
    /// 0 or -1.
    int (*make_folder)(void* context, const char* path);
    /// Writes the last part of the current folder's path (its own name) to
    /// `name`, which holds `size` bytes: "" for a root. 0 or -1.
    int (*current_folder_name)(void* context, char* name, std::size_t size);
    /// Adds to `matches` every name `folder` holds that is `name` to DOS
    /// (see same_dos_name). Where the name exists exactly as asked, that
    /// may be the only one given. 0 or -1 when the folder cannot be read.
    int (*find_names)(void* context, const Folder& folder, const char* name, NameMatches* matches);
    /// Opens an existing file of `folder` for reading. A directory is
    /// refused with EISDIR.
    int (*open_for_reading)(void* context, const Folder& folder, const char* name);
    /// Opens a file of `folder` for writing, creating it if it is missing,
    /// but does not cut it: the caller first makes sure it is not one of
    /// its inputs.
    int (*open_for_writing)(void* context, const Folder& folder, const char* name);
    /// Cuts a file opened for writing to length 0; devices and pipes are
    /// left as they are, as opening them with truncation would. 0 or -1.
    int (*cut_to_empty)(void* context, int fd);
    /// Puts a file opened for reading back at its start, so that it is read
    /// again from its first byte; a pipe or a console, whose bytes come
    /// once, is refused with ESPIPE. 0 or -1.
    int (*rewind)(void* context, int fd);
    /// Fills `identity` and gives 0, or -1 when the system cannot say.
    int (*identify)(void* context, int fd, FileIdentity* identity);
    /// Whether the descriptor is a console (a terminal), where progress must
    /// show at once.
    bool (*is_console)(void* context, int fd);
    /// Whether the process's console window was made for it alone and goes
    /// when it ends, as when a program is started from a file manager: then
    /// nobody could read what it showed unless it waits to be dismissed.
    bool (*console_is_its_own)(void* context);
    /// Whether the process was started by the desktop's file manager
    /// (Explorer, on Windows), which is still running: a double click, not
    /// a script, a scheduler or a terminal, which may have a console made
    /// for the process too but nobody before it to read it.
    bool (*started_by_file_manager)(void* context);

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

/// Whether `c` ends a folder's part of a path on this platform.
bool is_path_separator(char c);

/// What goes between a folder and a name to make a path on this platform.
char path_separator();

/// Writes the path of `name` in the folder `folder` (as written, "" for the
/// current one) to `path`, which holds `size` bytes: a separator goes
/// between them only when the folder does not end in one. False, with the
/// path cut short, when it does not fit.
bool join_path(const char* folder, const char* name, char* path, std::size_t size);

/// The error code of the call that has just failed: errno, and never 0, so
/// that a failure always reads as one.
inline int failed_call_error() { return errno != 0 ? errno : EIO; }

/// The platform's own way of asking a program for help besides `--help`
/// ("/?" on Windows), or nullptr.
const char* native_help_option();

}  // namespace textfile
