// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/plain_text.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace textfile {

// Most text a conversion writes is a run of plain characters copied from an
// input. These move such a run straight from the reader's buffer into the
// writer's, sixteen bytes at a time, finding its end as they go, so each
// byte is looked at once. The writer has room for all that the reader holds
// behind whatever it holds itself, and transfers its full buffers after the
// move, as put_plain would have.

/// What copy_line_text moved.
enum class Copied {
    nothing,
    text,  ///< a run of plain characters, not its line end
    line,  ///< a run and the line end after it
};

#if defined(__SSE2__)
/// Moves the plain run at `run` to `destination` and gives its length. The
/// run ends at the latest at the NUL that a reader keeps after its text, and
/// the room that a writer reserves takes all that a reader holds, so nothing
/// else bounds the move. Every move takes sixteen bytes, so the last may
/// read past the NUL and write into the scratch past the reserved room;
/// neither is text.
inline std::size_t move_plain(const unsigned char* run, unsigned char* destination, ByteRange stops) {
    for (std::size_t length = 0;; length += 16) {
        // Through a copy of its own, so that the compiler loads the
        // sixteen bytes once: the store might overwrite the run.
        unsigned char bytes[16];
        std::memcpy(bytes, run + length, 16);
        std::memcpy(destination + length, bytes, 16);
        if (const unsigned mask = detail::stop_mask(bytes, stops); mask != 0) {
            return length + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
}
#endif

/// The slow way, one call each, for a processor without sixteen-byte moves.
inline bool take_and_put(TextReader& from, TextWriter& to, ByteRange stops) {
    const std::string_view run = from.take_plain(stops);
    to.put_plain(run);
    return !run.empty();
}

/// Does what `to.put_plain(from.take_plain(stops))` does, in one pass.
/// Gives true when it copied anything.
inline bool copy_plain(TextReader& from, TextWriter& to, ByteRange stops) {
#if defined(__SSE2__)
    const std::span<const unsigned char> text = from.buffered();
    const std::size_t length = move_plain(text.data(), to.reserve(text.size()), stops);
    from.consume(length);
    to.commit(length);
    return length != 0;
#else
    return take_and_put(from, to, stops);
#endif
}

/// Does what copy_plain does with no stops and, when the run ends in a DOS
/// line end, moves that too. A CR LF in the input is what the reader gives
/// as one line feed and what the writer makes of it again, so it is moved
/// as it stands; it must be whole in the reader's buffer, or it is left to
/// `read()`.
inline Copied copy_line_text(TextReader& from, TextWriter& to) {
#if defined(__SSE2__)
    const std::span<const unsigned char> text = from.buffered();
    const unsigned char* run = text.data();
    unsigned char* destination = to.reserve(text.size());
    std::size_t length = move_plain(run, destination, no_bytes);
    Copied copied = length != 0 ? Copied::text : Copied::nothing;
    // The stop after the reader's text is neither CR nor LF, so a CR LF seen
    // here is whole in the buffer.
    if (is_line_end(run + length)) {
        put_line_end(destination + length);
        length += sizeof line_end;
        copied = Copied::line;
    }
    from.consume(length);
    to.commit(length);
    return copied;
#else
    return take_and_put(from, to, no_bytes) ? Copied::text : Copied::nothing;
#endif
}

/// The rest of copy_line, one character at a time, after a run that was not
/// a whole line: `copied` tells whether that run had any text.
bool finish_line(TextReader& input, TextWriter& output, bool copied);

/// Copies characters up to and including the next line feed, or up to the
/// end of the input, which is not written. Gives false when the input had
/// nothing left to copy. Usually the whole line is in one run.
inline bool copy_line(TextReader& input, TextWriter& output) {
    const Copied run = copy_line_text(input, output);
    return run == Copied::line || finish_line(input, output, run == Copied::text);
}

/// Reads past the rest of a line, or to the end of the input.
void skip_line(TextReader& input);

}  // namespace textfile
