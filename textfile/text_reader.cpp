// SPDX-License-Identifier: MIT
// The text reader's refills and its slow path, one character at a time.
#include "textfile/text_reader.hpp"

#include <cassert>
#include <cerrno>

namespace textfile {

TextReader::TextReader(int fd, const SystemIo& io, std::size_t capacity)
    : fd_(fd), io_(io), capacity_(capacity) {
    assert(capacity_ >= 1 && capacity_ <= buffer_size);
}

int TextReader::read_slowly() {
    for (;;) {
        if (ended_) {
            return end_of_input;
        }
        if (next_ == end_ && !refill()) {
            return end_text();
        }
        const unsigned char byte = buffer_[next_++];
        if (byte == ctrl_z) {
            return end_text();
        }
        if (byte != carriage_return) {
            return byte;
        }
    }
}

bool TextReader::refill() {
    for (;;) {
        const ssize_t count = io_.read(io_.context, fd_, buffer_.data(), capacity_);
        if (count > 0) {
            hold(static_cast<std::size_t>(count));
            return true;
        }
        if (count == 0) {
            return false;
        }
        if (errno != EINTR) {
            error_ = failed_call_error();
            return false;
        }
    }
}

void TextReader::hold(std::size_t count) {
    next_ = 0;
    end_ = count;
    buffer_[count] = end_stop;
}

int TextReader::end_text() {
    ended_ = true;
    // Whatever follows a Ctrl-Z in the buffer is not text and is never delivered.
    hold(0);
    return end_of_input;
}

}  // namespace textfile
