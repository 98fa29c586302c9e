// SPDX-License-Identifier: MIT
// The text reader's refills and its slow path, one character at a time.
#include "textfile/text_reader.hpp"

#include <cassert>
#include <cerrno>

namespace textfile {

// Refills the reader's buffer and delivers what the inline read() leaves over, such as a lone
// carriage return or a Ctrl-Z. read_slowly() calls refill() once next_ reaches end_, and refill()
// hands each transfer to hold(), which resets both. End of file, a failed read and Ctrl-Z all
// finish in end_text(), which sets ended_ so that no further transfer is tried.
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
        // A carriage return goes round again, since the byte after it may need a refill.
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
    // The constructor bounds count by buffer_size, so this extra byte still fits.
    buffer_[count] = end_stop;
    if (first_fill_) {
        first_fill_ = false;
        utf16_ = is_utf16(buffer_.data(), count);
    }
}

bool is_utf16(const unsigned char* text, std::size_t count) {
    if (count >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF))) {
        return true;
    }
    std::size_t letters = 0;
    std::size_t beside_nul = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Setting bit 0x20 folds case: 'A' (0x41) becomes 'a' (0x61).
        const unsigned char lower = text[i] | 0x20;
        if (lower >= 'a' && lower <= 'z') {
            ++letters;
            // Looking on both sides catches either byte order.
            beside_nul += (i + 1 < count && text[i + 1] == '\0') || (i > 0 && text[i - 1] == '\0') ? 1 : 0;
        }
    }
    // With four letters, three must touch a NUL (6 > 4); two are not enough (4 > 4 fails).
    return letters >= 4 && beside_nul * 2 > letters;
}

int TextReader::end_text() {
    ended_ = true;
    // Whatever follows a Ctrl-Z in the buffer is not text and is never delivered.
    hold(0);
    return end_of_input;
}

}  // namespace textfile
