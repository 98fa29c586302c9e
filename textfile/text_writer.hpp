#pragma once

#include "textfile/system_io.hpp"
#include "textfile/text_reader.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace textfile {

/// Where a text writer's bytes go, which decides when they are transferred
/// and whether 0xFF may pass.
enum class Destination {
    /// A file: buffered, transferred when the buffer is full and at flush;
    /// the byte 0xFF is never written.
    file,
    /// Standard output on a character device: the text of each call is
    /// transferred at the end of that call, so progress shows at once.
    console,
    /// Standard output redirected: buffered like a file, flushed at exit.
    redirected_output,
};

/// Writes characters as DOS text: every line feed becomes CR LF. Nothing is
/// ever appended. The first transfer the system refuses makes the writer
/// failed; from then on it drops everything, and the owner reads `error()`
/// once at the end. The writer does not own the file descriptor.
class TextWriter {
public:
    TextWriter(int fd, Destination destination, SystemIo& io = system_io(),
               std::size_t capacity = buffer_size);

    void put(unsigned char character) {
        put_translated(character);
        end_call();
    }

    void put(std::string_view text) {
        for (const char character : text) {
            put_translated(static_cast<unsigned char>(character));
        }
        end_call();
    }

    /// Transfers what is buffered. A short transfer is continued until every
    /// byte is taken; EINTR is retried; any other refusal fails the writer.
    void flush();

    bool failed() const { return error_ != 0; }

    /// The errno of the refused transfer, or 0.
    int error() const { return error_; }

private:
    void put_translated(unsigned char character) {
        if (character == '\n') {
            push(carriage_return);
            push('\n');
        } else if (character != 0xFF || destination_ != Destination::file) {
            push(character);
        }
    }

    void push(unsigned char byte) {
        if (used_ == capacity_) {
            flush();
        }
        buffer_[used_++] = byte;
    }

    void end_call() {
        if (destination_ == Destination::console) {
            flush();
        }
    }

    int fd_;
    Destination destination_;
    SystemIo& io_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::array<unsigned char, buffer_size> buffer_;
};

}  // namespace textfile
