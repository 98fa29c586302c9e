// SPDX-License-Identifier: MIT
// The text reader: a DOS text file read as characters, CRs dropped, ended
// by Ctrl-Z or the end of the file.
#pragma once

#include "textfile/dos_text.hpp"
#include "textfile/plain_text.hpp"
#include "textfile/system_io.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>

namespace textfile {

/// Whether the `count` bytes at `text`, the start of a file, are UTF-16, as
/// an editor saves "Unicode" text: a byte order mark (FF FE or FE FF), or a
/// NUL beside most ASCII letters.
bool is_utf16(const unsigned char* text, std::size_t count);

/// Reads a DOS text file as the characters it holds: every carriage return
/// is dropped wherever it stands, and a Ctrl-Z ends the text. The reader does
/// not own the file descriptor.
class TextReader {
public:
    explicit TextReader(int fd, const SystemIo& io = system_io(), std::size_t capacity = buffer_size);

    /// The next character (0 to 255), or `end_of_input`. Once the text has
    /// ended every later call yields `end_of_input` without touching the file.
    int read() {
        if (next_ != end_) {
            const unsigned char byte = buffer_[next_];
            if (byte != carriage_return && byte != ctrl_z) {
                ++next_;
                return byte;
            }
            // A DOS line end with both bytes buffered: the carriage return
            // is dropped here, not one call later in the slow path.
            if (end_ - next_ >= sizeof line_end && is_line_end(buffer_.data() + next_)) {
                next_ += sizeof line_end;
                return line_feed;
            }
        }
        return read_slowly();
    }

    /// The text ahead in the buffer, as it stands in the file: a carriage
    /// return or a Ctrl-Z is still in it. It is always followed by a NUL,
    /// which is not plain text (dos_text.hpp), so that a scan for the end
    /// of a plain run needs no other bound; past the NUL, `scan_overhang`
    /// bytes more may be read, whatever they hold. Valid until the next call.
    std::span<const unsigned char> buffered() const { return {buffer_.data() + next_, end_ - next_}; }

    /// Takes the first `count` bytes of `buffered()`, which the caller has
    /// taken for the characters they stand for, as `read()` would deliver
    /// them: a carriage return for none, a CR LF for one line feed. None of
    /// them may be a Ctrl-Z, which ends the text: `read()` must meet it.
    void consume(std::size_t count) {
        assert(count <= end_ - next_ && std::memchr(buffer_.data() + next_, ctrl_z, count) == nullptr);
        next_ += count;
    }

    /// Takes the next `count` characters (at most sixteen) when they are all
    /// plain and all buffered, and gives them as they stand in the buffer,
    /// valid until the next call; or else takes nothing and gives null.
    const unsigned char* take_plain_run(std::size_t count) {
        assert(count <= 16);
        const unsigned char* run = buffer_.data() + next_;
        if (end_ - next_ < count || find_not_plain(run, run + count, no_bytes) != run + count) {
            return nullptr;
        }
        next_ += count;
        return run;
    }

    /// True once a read has yielded `end_of_input`.
    bool has_ended() const { return ended_; }

    /// The errno of the failed read that ended the text, or 0 when the text
    /// ended by itself (end of file or Ctrl-Z) or has not ended.
    int error() const { return error_; }

    /// Whether the first transfer read looked like UTF-16 (is_utf16), which
    /// no code page of one or two bytes a character reads.
    bool looks_like_utf16() const { return utf16_; }

private:
    int read_slowly();
    bool refill();
    /// Makes the first `count` bytes of the buffer the text ahead.
    void hold(std::size_t count);
    int end_text();

    int fd_;
    const SystemIo& io_;
    std::size_t capacity_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    int error_ = 0;
    bool first_fill_ = true;
    bool utf16_ = false;
    // The text ahead is always followed by `end_stop` and the overhang (see
    // buffered()). All of it starts zeroed so that nothing a scan looks at
    // is undefined.
    static constexpr unsigned char end_stop = '\0';
    static_assert(!is_plain(end_stop));
    std::array<unsigned char, buffer_size + 1 + scan_overhang> buffer_{};
};

}  // namespace textfile
