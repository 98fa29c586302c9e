#include "textfile/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace textfile {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

File::~File() { close(); }

int File::close() {
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(std::exchange(fd_, -1));
    // After EINTR Linux has already released the descriptor; nothing was lost.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int File::release() { return std::exchange(fd_, -1); }

namespace {

Opened open_with(const char* name, int flags) {
    const int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {File(), errno};
    }
    return {File(fd), 0};
}

}  // namespace

Opened open_for_reading(const char* name) {
    Opened opened = open_with(name, O_RDONLY);
    struct stat status {};
    if (opened.file.is_open() && ::fstat(opened.file.fd(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {File(), EISDIR};
    }
    return opened;
}

Opened open_for_writing(const char* name) { return open_with(name, O_WRONLY | O_CREAT); }

int cut_to_empty(const File& file) {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        return errno;
    }
    if (S_ISREG(status.st_mode) && ::ftruncate(file.fd(), 0) != 0) {
        return errno;
    }
    return 0;
}

std::optional<FileIdentity> identity_of(const File& file) {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace textfile
