// SPDX-License-Identifier: MIT
// Copies of plain text from a reader to a destination in whole runs: the
// report's writer, an export's field, or nothing.
#pragma once

#include "textfile/plain_text.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <concepts>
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

/// The copies of a line below serve every destination of text: the report's
/// writer, a field of an export, or nothing at all when records are only
/// counted. So every way through a file frames its lines alike. A
/// destination takes the run that copy_plain would (take_plain), what
/// copy_line_text would (take_line_text), one character of the text (put),
/// and the line feed that ends a line (end_line).
template <class To>
concept TextDestination = requires(To& to, TextReader& from, ByteRange stops, unsigned char character) {
    { to.take_plain(from, stops) } -> std::same_as<bool>;
    { to.take_line_text(from) } -> std::same_as<Copied>;
    to.put(character);
    to.end_line();
};

/// The report's writer as a destination of text: every character, the line
/// feed that ends a line included, goes into the report.
struct WriterText {
    TextWriter& writer;

    bool take_plain(TextReader& from, ByteRange stops) { return copy_plain(from, writer, stops); }
    Copied take_line_text(TextReader& from) { return copy_line_text(from, writer); }
    void put(unsigned char character) { writer.put(character); }
    void end_line() { writer.put(line_feed); }
};

/// A destination that keeps nothing: the text is only read past.
struct SkippedText {
    bool take_plain(TextReader& from, ByteRange stops) { return skip_plain(from, stops) != 0; }
    Copied take_line_text(TextReader& from) {
        const std::size_t length = skip_plain(from, no_bytes);
        if (is_line_end(from.buffered().data())) {
            from.consume(sizeof line_end);
            return Copied::line;
        }
        return length != 0 ? Copied::text : Copied::nothing;
    }
    void put(unsigned char) {}
    void end_line() {}

    /// Takes the run of plain characters ahead that holds no byte of
    /// `stops`, and gives its length.
    static std::size_t skip_plain(TextReader& from, ByteRange stops) {
        const std::span<const unsigned char> text = from.buffered();
        const std::size_t length =
            static_cast<std::size_t>(find_not_plain(text.data(), text.data() + text.size(), stops) - text.data());
        from.consume(length);
        return length;
    }
};

/// The rest of copy_line, one character at a time, after a run that was not
/// a whole line: `copied` tells whether that run had any text. Out of line,
/// so that the usual whole line copies with few registers.
template <TextDestination To>
[[gnu::noinline]] bool finish_line(TextReader& input, To& output, bool copied) {
    for (;;) {
        const int character = input.read();
        if (character == end_of_input) {
            return copied;
        }
        if (character == line_feed) {
            output.end_line();
            return true;
        }
        output.put(static_cast<unsigned char>(character));
        copied = true;
        if (output.take_line_text(input) == Copied::line) {
            return true;
        }
    }
}

/// Copies characters up to and including the next line feed, or up to the
/// end of the input, which is not written. Gives false when the input had
/// nothing left to copy. Usually the whole line is in one run.
template <TextDestination To>
bool copy_line(TextReader& input, To& output) {
    const Copied run = output.take_line_text(input);
    return run == Copied::line || finish_line(input, output, run == Copied::text);
}

inline bool copy_line(TextReader& input, TextWriter& output) {
    WriterText text{output};
    return copy_line(input, text);
}

}  // namespace textfile
