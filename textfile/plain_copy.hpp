// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/plain_text.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <cstddef>
#include <span>

namespace textfile {

// Most text a conversion writes is a run of plain characters copied from an
// input. These move such a run straight from the reader's buffered text into
// room the writer reserves, a scan's width at a time, finding its end as
// they go, so each byte is looked at once. The reserved room takes all that
// the reader holds, and the writer transfers its full buffers when the run
// is committed, as put() would have.

/// What copy_line_text moved.
enum class Copied {
    nothing,
    text,  ///< a run of plain characters, not its line end
    line,  ///< a run and the line end after it
};

/// Copies the run of plain characters ahead in the reader's buffer that
/// holds no byte of `stops`; what follows is left to `read()`. Gives true
/// when it copied anything.
inline bool copy_plain(TextReader& from, TextWriter& to, ByteRange stops) {
    const std::span<const unsigned char> text = from.buffered();
    const std::size_t length = move_plain(text.data(), to.reserve(text.size()), stops);
    from.consume(length);
    to.commit(length);
    return length != 0;
}

/// Does what copy_plain does with no stops and, when the run ends in a DOS
/// line end, moves that too. A CR LF in the input is what the reader gives
/// as one line feed and what the writer makes of it again, so it is moved
/// as it stands; it must be whole in the reader's buffer, or it is left to
/// `read()`.
inline Copied copy_line_text(TextReader& from, TextWriter& to) {
    const std::span<const unsigned char> text = from.buffered();
    const unsigned char* run = text.data();
    unsigned char* destination = to.reserve(text.size());
    std::size_t length = move_plain(run, destination, no_bytes);
    Copied copied = length != 0 ? Copied::text : Copied::nothing;
    // The NUL after the reader's text is neither CR nor LF, so a CR LF seen
    // here is whole in the buffer.
    if (is_line_end(run + length)) {
        put_line_end(destination + length);
        length += sizeof line_end;
        copied = Copied::line;
    }
    from.consume(length);
    to.commit(length);
    return copied;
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
