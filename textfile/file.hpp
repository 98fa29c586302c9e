#pragma once

#include <sys/types.h>

#include <optional>

namespace textfile {

/// Owns one open file descriptor and closes it once.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    /// Closes the descriptor; gives 0 or the errno of a failed close, which
    /// on some file systems is the first news of a lost write.
    int close();

private:
    int release();

    int fd_ = -1;
};

/// A file that could be opened, or the errno that says why not.
struct Opened {
    File file;
    int error = 0;
};

/// Opens an existing file for reading. A directory is refused with EISDIR,
/// since it opens but yields only read errors.
Opened open_for_reading(const char* name);

/// Opens a file for writing, creating it if it is missing. It is not cut
/// yet, so the caller can first make sure it is not one of its inputs.
Opened open_for_writing(const char* name);

/// Cuts a file opened for writing to length 0 (devices and pipes are left
/// as they are, as opening them with truncation would). Gives 0 or an errno.
int cut_to_empty(const File& file);

/// Which file on which device an open descriptor names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of an open file, or nothing when the system cannot say.
std::optional<FileIdentity> identity_of(const File& file);

}  // namespace textfile
