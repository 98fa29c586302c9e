// SPDX-License-Identifier: MIT
// The text writer: characters written as a DOS text file, CR LF line ends,
// in full buffers, or at once on the console.
#pragma once

#include "textfile/dos_text.hpp"
#include "textfile/system_io.hpp"
#include "textfile/text_block.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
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
    /// A writer whose buffer of `capacity` bytes, at most `buffer_size`, is
    /// its own.
    TextWriter(int fd, Destination destination, const SystemIo& io = system_io(),
               std::size_t capacity = buffer_size);
    /// A writer whose buffer is `storage`, which outlives it: for a buffer
    /// larger than a stack should hold. It buffers all of the storage but
    /// the room that reserve() promises past what it holds (Storage).
    TextWriter(int fd, Destination destination, std::span<unsigned char> storage, const SystemIo& io = system_io());
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void put(unsigned char character) {
        // `used` is read once: a store into the byte buffer could alias the
        // member as far as the compiler knows, and would make it read again.
        const std::size_t used = used_;
        if (is_plain(character) && used < fast_limit_) {
            buffer_[used] = character;
            used_ = used + 1;
        } else if (character == line_feed && used + sizeof line_end <= fast_limit_) {
            put_line_end(buffer_ + used);
            used_ = used + sizeof line_end;
        } else {
            put_slowly(character);
        }
    }

    void put(std::string_view text);

    /// The most that `reserve` gives at once: all that a reader's buffer holds.
    static constexpr std::size_t most_reserved = buffer_size;

    /// Room for `size` bytes (at most `most_reserved`) straight in the
    /// buffer, behind what it holds, for the caller to fill and `commit`;
    /// nothing may be put in between. Past the `size` bytes the caller may
    /// write `1 + scan_overhang` more, which are never transferred, so that
    /// a copy may move whole blocks of bytes whatever its length.
    unsigned char* reserve([[maybe_unused]] std::size_t size) {
        assert(size <= most_reserved);
        return buffer_ + used_;
    }

    /// Puts the first `count` bytes of the reserved room as they stand,
    /// with no translation: they must be plain text (dos_text.hpp) but
    /// for CR LF line ends, already in that form. They are transferred as
    /// put() would transfer them: full buffers at once, the rest kept for
    /// the next, and on the console all of it at the end of the call.
    void commit(std::size_t count) {
        used_ += count;
        if (used_ > fast_limit_) {
            spill();
        }
    }

    /// Starts a block of at most `capacity` bytes (text_block.hpp), built
    /// in reserved room; `end_block` then commits it.
    template <std::size_t capacity>
    BlockBuilder start_block() {
        // The reserved room takes the block, and the scratch past it the
        // sixteen-byte moves of its last piece.
        static_assert(capacity <= most_reserved && scan_overhang + 1 >= sizeof(ShortText));
        return BlockBuilder(reserve(capacity), capacity);
    }

    void end_block(const BlockBuilder& block) { commit(block.size()); }

    /// Transfers what is buffered. A short transfer is continued until every
    /// byte is taken; EINTR is retried; any other refusal fails the writer.
    void flush();

    bool failed() const { return error_ != 0; }

    /// The errno of the refused transfer, or 0.
    int error() const { return error_; }

private:
    void spill();
    void put_slowly(unsigned char character);
    void put_translated(unsigned char character);
    void push(unsigned char byte);
    void end_call();
    void transfer(std::size_t size);

    int fd_;
    Destination destination_;
    const SystemIo& io_;
    std::size_t capacity_;
    // How far the inline paths above may fill the buffer: all of it for a
    // buffered writer; nothing on the console, so that every call there
    // takes the out-of-line path, which transfers the text at its end. The
    // inline paths thus need no test of the destination, and neither does
    // commit, which transfers whatever was committed past this limit.
    std::size_t fast_limit_;
    std::size_t used_ = 0;
    int error_ = 0;
    // Room past the capacity for what is reserved, and past that the
    // scratch that reserve() promises.
    static constexpr std::size_t spill_room = most_reserved + 1 + scan_overhang;
    std::array<unsigned char, buffer_size + spill_room> own_buffer_;
    unsigned char* buffer_;

public:
    /// Storage for a writer's buffer of `capacity` bytes.
    template <std::size_t capacity>
    using Storage = std::array<unsigned char, capacity + spill_room>;
};

}  // namespace textfile
