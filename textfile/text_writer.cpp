#include "textfile/text_writer.hpp"

#include <cassert>
#include <cerrno>

namespace textfile {

TextWriter::TextWriter(int fd, Destination destination, SystemIo& io, std::size_t capacity)
    : fd_(fd), destination_(destination), io_(io), capacity_(capacity) {
    assert(capacity_ >= 1 && capacity_ <= buffer_size);
}

void TextWriter::flush() {
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        const ssize_t count = io_.write(fd_, buffer_.data() + done, used_ - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count == 0) {
            // A write that takes nothing but claims no error would make this
            // loop spin for ever; it is as good as a refusal.
            error_ = EIO;
        } else if (errno != EINTR) {
            error_ = errno != 0 ? errno : EIO;
        }
    }
    // Once failed, what is buffered and all later text is dropped.
    used_ = 0;
}

}  // namespace textfile
