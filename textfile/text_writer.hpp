#pragma once

#include "textfile/system_io.hpp"
#include "textfile/text_reader.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    TextWriter(int fd, Destination destination, const SystemIo& io = system_io(),
               std::size_t capacity = buffer_size);

    void put(unsigned char character) {
        if (is_plain(character) && used_ < fast_limit_) {
            buffer_[used_++] = character;
        } else if (character == '\n' && used_ + 2 <= fast_limit_) {
            buffer_[used_++] = carriage_return;
            buffer_[used_++] = '\n';
        } else {
            put_slowly(character);
        }
    }

    void put(std::string_view text);

    /// Puts text made only of plain characters (plain_text.hpp), such as a
    /// label or a run from `TextReader::take_plain`. Nothing in it needs
    /// translating, so it is copied whole: one bounds check, one copy.
    void put_plain(std::string_view text) {
        assert(std::all_of(text.begin(), text.end(), [](char c) { return is_plain(static_cast<unsigned char>(c)); }));
        if (used_ + text.size() <= fast_limit_) {
            copy(buffer_.data() + used_, text);
            used_ += text.size();
        } else {
            put_plain_slowly(text);
        }
    }

    /// Transfers what is buffered. A short transfer is continued until every
    /// byte is taken; EINTR is retried; any other refusal fails the writer.
    void flush();

    bool failed() const { return error_ != 0; }

    /// The errno of the refused transfer, or 0.
    int error() const { return error_; }

private:
    /// Labels and headers are 4 to 12 bytes long: two overlapping moves of
    /// 4 or 8 bytes copy them without a call into the library.
    static void copy(unsigned char* to, std::string_view text) {
        const std::size_t length = text.size();
        if (length >= 8 && length <= 16) {
            copy_ends<std::uint64_t>(to, text.data(), length);
        } else if (length >= 4 && length < 8) {
            copy_ends<std::uint32_t>(to, text.data(), length);
        } else {
            std::memcpy(to, text.data(), length);
        }
    }

    template <typename Word>
    static void copy_ends(unsigned char* to, const char* from, std::size_t length) {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
    }

    void put_slowly(unsigned char character);
    void put_plain_slowly(std::string_view text);
    void put_translated(unsigned char character);
    void push(unsigned char byte);
    void end_call();

    int fd_;
    Destination destination_;
    const SystemIo& io_;
    std::size_t capacity_;
    // How far the inline paths above may fill the buffer: all of it for a
    // buffered writer; nothing on the console, so that every call there
    // takes the out-of-line path, which transfers the text at its end. The
    // inline paths thus need no test of the destination.
    std::size_t fast_limit_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::array<unsigned char, buffer_size> buffer_;
};

}  // namespace textfile
