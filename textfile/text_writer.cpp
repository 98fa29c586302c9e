// SPDX-License-Identifier: MIT
// The text writer's transfers and its slow path, one character at a time.
#include "textfile/text_writer.hpp"

#include <cassert>
#include <cerrno>
#include <cstring>

namespace textfile {

TextWriter::TextWriter(int fd, Destination destination, const SystemIo& io, std::size_t capacity)
    : fd_(fd),
      destination_(destination),
      io_(io),
      capacity_(capacity),
      fast_limit_(destination == Destination::console ? 0 : capacity),
      buffer_(own_buffer_.data()) {
    assert(capacity_ >= 1 && capacity_ <= buffer_size);
}

TextWriter::TextWriter(int fd, Destination destination, std::span<unsigned char> storage, const SystemIo& io)
    : fd_(fd),
      destination_(destination),
      io_(io),
      capacity_(storage.size() - spill_room),
      fast_limit_(destination == Destination::console ? 0 : capacity_),
      buffer_(storage.data()) {
    assert(storage.size() > spill_room);
}

void TextWriter::put(std::string_view text) {
    for (const char character : text) {
        put_translated(static_cast<unsigned char>(character));
    }
    end_call();
}

void TextWriter::put_slowly(unsigned char character) {
    put_translated(character);
    end_call();
}

void TextWriter::put_translated(unsigned char character) {
    if (character == line_feed) {
        // Byte by byte: the two may fall in two transfers.
        for (const unsigned char byte : line_end) {
            push(byte);
        }
    } else if (character != 0xFF || destination_ != Destination::file) {
        push(character);
    }
}

void TextWriter::push(unsigned char byte) {
    if (used_ == capacity_) {
        flush();
    }
    buffer_[used_++] = byte;
}

void TextWriter::end_call() {
    if (destination_ == Destination::console) {
        flush();
    }
}

void TextWriter::spill() {
    while (used_ > capacity_) {
        transfer(capacity_);
        used_ -= capacity_;
        std::memmove(buffer_, buffer_ + capacity_, used_);
    }
    end_call();
}

void TextWriter::flush() {
    transfer(used_);
    // Once failed, what is buffered and all later text is dropped.
    used_ = 0;
}

void TextWriter::transfer(std::size_t size) {
    std::size_t done = 0;
    while (done < size && error_ == 0) {
        const ssize_t count = io_.write(io_.context, fd_, buffer_ + done, size - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count == 0) {
            // A write that takes nothing but claims no error would make this
            // loop spin for ever; it is as good as a refusal.
            error_ = EIO;
        } else if (errno != EINTR) {
            error_ = failed_call_error();
        }
    }
}

}  // namespace textfile
