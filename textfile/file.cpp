// SPDX-License-Identifier: MIT
// Files and folders over the system table: opening, identities, cutting and
// finding a name as DOS wrote it.
#include "textfile/file.hpp"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace textfile {

namespace {

// Turns the plain results of a table of system calls into owned files and errno values. Calls
// whose error is reported set errno to 0 first, so that a value left by an earlier call is not
// taken for theirs. A descriptor that opens goes into a File, which keeps the table it came from
// and closes through it. A look-up by DOS name comes before an open and only chooses the name to
// pass on.
Opened opened(int fd, const SystemIo& io) {
    if (fd < 0) {
        return {File(), failed_call_error()};
    }
    return {File(fd, io), 0};
}

// A name too long for the buffer is cut to fit, and the result is always terminated.
void copy_name(FileName& to, const char* name) {
    const std::size_t length = std::min(std::strlen(name), sizeof to.text - 1);
    std::memcpy(to.text, name, length);
    to.text[length] = '\0';
}

}  // namespace

bool join_path(const char* folder, const char* name, char* path, std::size_t size) {
    const std::size_t folder_length = std::strlen(folder);
    const bool separated = folder_length == 0 || is_path_separator(folder[folder_length - 1]);
    // A NUL as the first character makes the separator an empty string, so an empty folder gives
    // the bare name and a folder ending in a separator gets no second one.
    const char separator[2] = {separated ? '\0' : path_separator(), '\0'};
    const int length = std::snprintf(path, size, "%s%s%s", folder, separator, name);
    // snprintf gives the length it needed without the NUL: "data" and "x" need 6, so a size of 6
    // fails and 7 fits. After false, path may hold a cut name.
    return length >= 0 && static_cast<std::size_t>(length) < size;
}

// The file held before is closed first and its error is dropped; call close() beforehand where
// that error matters.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        io_ = other.io_;
        fd_ = other.release();
    }
    return *this;
}

File::~File() { close(); }

int File::close() {
    if (fd_ < 0) {
        return 0;
    }
    errno = 0;
    // The descriptor is forgotten even when the close fails, so it is never closed twice and a
    // second call gives 0.
    return io_->close(io_->context, std::exchange(fd_, -1)) == 0 ? 0 : failed_call_error();
}

// Needs an open file: a default File has no table to call through.
std::optional<FileIdentity> File::identity() const {
    FileIdentity identity;
    if (io_->identify(io_->context, fd_, &identity) != 0) {
        return std::nullopt;
    }
    return identity;
}

int File::cut_to_empty() const {
    errno = 0;
    return io_->cut_to_empty(io_->context, fd_) == 0 ? 0 : failed_call_error();
}

int File::rewind() const {
    errno = 0;
    return io_->rewind(io_->context, fd_) == 0 ? 0 : failed_call_error();
}

// Gives up ownership without closing, which leaves a moved-from File with nothing to close.
int File::release() { return std::exchange(fd_, -1); }

OpenFolder::~OpenFolder() {
    if (folder_.fd >= 0) {
        io_->close(io_->context, folder_.fd);
    }
}

Found find_dos_name(const Folder& folder, const char* name, const SystemIo& io) {
    Found found;
    found.name.text[0] = '\0';
    // A folder that cannot be listed may still open the name as asked.
    const bool listed = io.find_names(io.context, folder, name, &found.matches) == 0;
    // An exact match wins however many others differ in case. If only "a.dat" exists, "A.DAT"
    // gives "a.dat"; with "a.dat" and "A.dat" the name stays empty, which is what ambiguous()
    // tests.
    if (!listed || found.matches.count == 0 || found.matches.holds(name)) {
        copy_name(found.name, name);
    } else if (found.matches.count == 1) {
        found.name = found.matches.names[0];
    }
    return found;
}

Opened open_for_reading(const Folder& folder, const char* name, const SystemIo& io) {
    errno = 0;
    return opened(io.open_for_reading(io.context, folder, name), io);
}

Opened open_for_writing(const Folder& folder, const char* name, const SystemIo& io) {
    errno = 0;
    return opened(io.open_for_writing(io.context, folder, name), io);
}

int open_folder(const char* path, Folder& folder, const SystemIo& io) {
    errno = 0;
    return io.open_folder(io.context, path, &folder) == 0 ? 0 : failed_call_error();
}

}  // namespace textfile
