// SPDX-License-Identifier: MIT
// A file or folder held open, and the look-up of a name in any case.
#pragma once

#include "textfile/system_io.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace textfile {

/// Owns one open file descriptor and closes it once, through the seam it
/// was opened with.
class File {
public:
    File() = default;
    File(int fd, const SystemIo& io) : fd_(fd), io_(&io) {}
    File(File&& other) noexcept : fd_(other.release()), io_(other.io_) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    /// Closes the descriptor; gives 0 or the errno of a failed close, which
    /// on some file systems is the first news of a lost write.
    int close();

    /// The identity of the open file, or nothing when the system cannot say.
    std::optional<FileIdentity> identity() const;

    /// Cuts the file to length 0 (see SystemIo::cut_to_empty); 0 or an errno.
    int cut_to_empty() const;

    /// Puts the file back at its start (see SystemIo::rewind); 0 or an errno.
    int rewind() const;

private:
    int release();

    int fd_ = -1;
    const SystemIo* io_ = nullptr;
};

/// The folder of a run, open for look-ups, and closed once, through the
/// seam it was opened with.
class OpenFolder {
public:
    OpenFolder(const Folder& folder, const SystemIo& io) : folder_(folder), io_(&io) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    const Folder& folder() const { return folder_; }

private:
    Folder folder_;
    const SystemIo* io_;
};

/// Where a folder keeps the file that DOS calls by a name: the name exactly
/// as asked when the folder has it, or else the one name that differs from
/// it only in case. With no match at all it is the asked name, so that
/// opening it says what is wrong; with several and no exact one, nothing is
/// chosen and `matches` holds them all.
struct Found {
    FileName name;
    NameMatches matches;
    bool ambiguous() const { return name.text[0] == '\0'; }
};

Found find_dos_name(const Folder& folder, const char* name, const SystemIo& io = system_io());

/// A file that could be opened, or the errno that says why not.
struct Opened {
    File file;
    int error = 0;
};

Opened open_for_reading(const Folder& folder, const char* name, const SystemIo& io = system_io());

/// Opens a file for writing, creating it if it is missing; it is not cut.
Opened open_for_writing(const Folder& folder, const char* name, const SystemIo& io = system_io());

/// Where the last part of `path` (the name after its last separator) starts.
inline std::size_t name_start(std::string_view path) {
    std::size_t start = path.size();
    while (start > 0 && !is_path_separator(path[start - 1])) {
        --start;
    }
    return start;
}

/// Opens the folder at `path`, "" being the current one; 0 or an errno.
int open_folder(const char* path, Folder& folder, const SystemIo& io = system_io());

}  // namespace textfile
