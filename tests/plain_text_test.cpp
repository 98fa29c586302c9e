// SPDX-License-Identifier: MIT
// The scans and the copies of plain text, every scan held to a
// byte-at-a-time reference.
#include "textfile/plain_text.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

namespace {

using testing_support::MemoryFile;
using textfile::ByteRange;
using textfile::Copied;
using textfile::Destination;

// The range is a first byte and a count, so it covers '1' to '9' (0x31 to 0x39). '0' is outside
// it, which is why "Route 00 7" below is copied as far as the 7.
constexpr ByteRange digits{'1', 9};

// The reference every find and move is compared with. It looks at one byte at a time, so no byte
// can influence the verdict on its neighbour, and it returns `end` when nothing stops it, an empty
// range included.
const unsigned char* first_stop_one_by_one(const unsigned char* begin, const unsigned char* end, ByteRange stops) {
    for (const unsigned char* at = begin; at != end; ++at) {
        // Below 0x20 lie carriage return, line feed and Ctrl-Z, which a text file's reader or
        // writer treats specially, and 0xFF is a byte that oracle::as_file_bytes leaves out. A
        // copy that ran over one of them would skip that treatment.
        if (*at < 0x20 || *at == 0xFF || (*at >= stops.first && *at < stops.first + stops.count)) {
            return at;
        }
    }
    return end;
}

// The stricter reference for the exports: DEL (0x7F) and every byte above it stop the scan too, so
// `stops` only has to name the two printable characters a format cares about.
const unsigned char* first_not_ascii_one_by_one(const unsigned char* begin, const unsigned char* end,
                                                textfile::AsciiStops stops) {
    for (const unsigned char* at = begin; at != end; ++at) {
        if (*at < 0x20 || *at >= 0x7F || *at == stops.first || *at == stops.second) {
            return at;
        }
    }
    return end;
}

/// What the exports stop at in JSON and in CSV.
constexpr textfile::AsciiStops ascii_stops[] = {{'"', '\\'}, {'"', ','}};

/// One of the scans, as the three functions that use its looks.
struct Scan {
    const char* name;
    const unsigned char* (*find)(const unsigned char*, const unsigned char*, ByteRange);
    // Takes no end pointer: the source itself must hold a stop, or the scan has nothing to bound
    // it. The result is the length of the run, not counting the stop.
    std::size_t (*move)(const unsigned char*, unsigned char*, ByteRange);
    const unsigned char* (*find_ascii)(const unsigned char*, const unsigned char*, textfile::AsciiStops);
};

// GoogleTest finds this by argument-dependent lookup and shows the scan's name in failure
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Scan& scan, std::ostream* os) { *os << scan.name; }

/// The processor's own scan (SSE2 on x86-64) and the portable one, which
/// every build can call: both must stop where the plain reference stops.
class EveryScan : public ::testing::TestWithParam<Scan> {};

/// Sixty-four bytes of plain text with `value` at `position`, so that every
/// byte value lands at every offset of a few looks of either scan.
std::array<unsigned char, 64 + textfile::scan_overhang> bytes_with(int value, std::size_t position) {
    // The array starts uninitialised and is filled whole before the one byte is set. The extra
    // scan_overhang bytes give a scan that looks at several bytes at once room beyond the 64.
    std::array<unsigned char, 64 + textfile::scan_overhang> bytes;
    bytes.fill('a');
    bytes[position] = static_cast<unsigned char>(value);
    return bytes;
}

// Each value is tried at 40 offsets and three lengths. With length `position` the byte lies just
// outside the range and must be ignored, with `position + 1` it is the last one inside, and with
// 40 plain text follows it. Position 0 with length 0 is the empty range.
TEST_P(EveryScan, FindStopsAtEveryByteThatNeedsCareWhereverItStands) {
    for (const ByteRange stops : {textfile::no_bytes, digits}) {
        // The counter is an int because an unsigned char could never exceed 0xFF and the loop
        // would not end.
        for (int value = 0; value <= 0xFF; ++value) {
            for (std::size_t position = 0; position < 40; ++position) {
                // Stop bytes past the end, in the overhang, must not count.
                auto bytes = bytes_with(value, position);
                std::fill(bytes.begin() + 40, bytes.end(), '\r');
                for (const std::size_t length : {position, position + 1, std::size_t{40}}) {
                    const unsigned char* end = bytes.data() + length;
                    ASSERT_EQ(GetParam().find(bytes.data(), end, stops), first_stop_one_by_one(bytes.data(), end, stops))
                        << "byte " << value << " at " << position << ", length " << length;
                }
            }
        }
    }
}

TEST_P(EveryScan, FindStopsAtTheFirstOfTwoBytesSideBySide) {
    // What one byte does to the test of the next (a carry or a borrow that
    // runs on) must never hide a stop or make one: every pair of values,
    // inside a word and across the boundary of two.
    for (const ByteRange stops : {textfile::no_bytes, digits}) {
        // The high byte of `pair` goes to `position` and the low byte behind it. For 0x201F the
        // space is plain and 0x1F is a control byte, so the scan must stop at position + 1; for
        // 0x1F20 it must stop at `position`.
        for (int pair = 0; pair <= 0xFFFF; ++pair) {
            // Offsets 3 and 4 share an eight-byte word, 7 and 8 straddle two such words, and 15
            // and 16 straddle two sixteen-byte blocks.
            for (const std::size_t position : {std::size_t{3}, std::size_t{7}, std::size_t{15}}) {
                auto bytes = bytes_with(pair >> 8, position);
                bytes[position + 1] = static_cast<unsigned char>(pair);
                const unsigned char* end = bytes.data() + 40;
                ASSERT_EQ(GetParam().find(bytes.data(), end, stops), first_stop_one_by_one(bytes.data(), end, stops))
                    << "bytes " << (pair >> 8) << " and " << (pair & 0xFF) << " at " << position;
            }
        }
    }
}

TEST_P(EveryScan, FindAsciiStopsAtEveryByteThatIsNotPrintableAsciiOrAStop) {
    for (const textfile::AsciiStops stops : ascii_stops) {
        for (int value = 0; value <= 0xFF; ++value) {
            for (std::size_t position = 0; position < 40; ++position) {
                auto bytes = bytes_with(value, position);
                // The double quote is a stop in both pairs of ascii_stops, so a scan that counted
                // bytes past the end would return a pointer beyond it for plain text.
                std::fill(bytes.begin() + 40, bytes.end(), '"');
                for (const std::size_t length : {position, position + 1, std::size_t{40}}) {
                    const unsigned char* end = bytes.data() + length;
                    ASSERT_EQ(GetParam().find_ascii(bytes.data(), end, stops),
                              first_not_ascii_one_by_one(bytes.data(), end, stops))
                        << "byte " << value << " at " << position << ", length " << length;
                }
            }
        }
    }
}

TEST_P(EveryScan, FindAsciiStopsAtTheFirstOfTwoBytesSideBySide) {
    for (const textfile::AsciiStops stops : ascii_stops) {
        // Pair 0x5B5C is '[' before a backslash, two values one apart: the JSON stops must give
        // position + 1, while the CSV stops must let both through and give `end`.
        for (int pair = 0; pair <= 0xFFFF; ++pair) {
            for (const std::size_t position : {std::size_t{3}, std::size_t{7}, std::size_t{15}}) {
                auto bytes = bytes_with(pair >> 8, position);
                bytes[position + 1] = static_cast<unsigned char>(pair);
                const unsigned char* end = bytes.data() + 40;
                ASSERT_EQ(GetParam().find_ascii(bytes.data(), end, stops),
                          first_not_ascii_one_by_one(bytes.data(), end, stops))
                    << "bytes " << (pair >> 8) << " and " << (pair & 0xFF) << " at " << position;
            }
        }
    }
}

TEST_P(EveryScan, MoveCopiesUpToTheFirstStopAndWritesNoFurtherThanTheOverhang) {
    for (const ByteRange stops : {textfile::no_bytes, digits}) {
        for (int value = 0; value <= 0xFF; ++value) {
            for (std::size_t position = 0; position < 48; ++position) {
                // A second byte of the same value behind the first, and the
                // NUL that ends a reader's text, bound the run.
                auto bytes = bytes_with(value, position);
                // The highest position is 47, so this copy lands at 50 at most and stays clear of
                // the NUL at 56.
                bytes[position + 3] = static_cast<unsigned char>(value);
                bytes[56] = '\0';
                // The reference's end is 57 so that it includes the NUL, which is below 0x20 and
                // always stops it. A plain value such as 'b' gives 56; a '7' at position 5 gives 5
                // with `digits` and 56 without.
                const std::size_t expected = static_cast<std::size_t>(
                    first_stop_one_by_one(bytes.data(), bytes.data() + 57, stops) - bytes.data());
                // With a length of at most 56, the untouched part begins no later than 57 +
                // scan_overhang, so at least 8 + scan_overhang guard bytes are left to check in
                // every round.
                std::array<unsigned char, bytes.size() + 1 + textfile::scan_overhang> destination;
                destination.fill('#');
                const std::size_t length = GetParam().move(bytes.data(), destination.data(), stops);
                ASSERT_EQ(length, expected) << "byte " << value << " at " << position;
                ASSERT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
                                       destination.begin()))
                    << "byte " << value << " at " << position;
                // The move may leave anything in the 1 + scan_overhang bytes after the run, since
                // it can store whole blocks. Callers must have that much room behind the text;
                // only what lies further on has to keep its '#'.
                const auto untouched = destination.begin() + static_cast<std::ptrdiff_t>(length + 1 + textfile::scan_overhang);
                ASSERT_TRUE(std::all_of(untouched, destination.end(), [](unsigned char c) { return c == '#'; }))
                    << "byte " << value << " at " << position;
            }
        }
    }
}

// Both scans go through the same three templates, so a case that fails for one alone points at
// that scan's looks. The last argument turns the name into a test name suffix, which GoogleTest
// limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scans, EveryScan,
    ::testing::Values(Scan{"processor", &textfile::find_not_plain<textfile::ProcessorScan>,
                           &textfile::move_plain<textfile::ProcessorScan>,
                           &textfile::find_not_ascii<textfile::ProcessorScan>},
                      Scan{"portable", &textfile::find_not_plain<textfile::PortableScan>,
                           &textfile::move_plain<textfile::PortableScan>,
                           &textfile::find_not_ascii<textfile::PortableScan>}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// A writer on a memory file, and what it wrote once flushed.
struct WrittenFile {
    explicit WrittenFile(std::size_t capacity = textfile::buffer_size)
        : writer(file.fd(), Destination::file, textfile::system_io(), capacity) {}
    // Flushing first matters because the writer may still hold text in its buffer that the file
    // has not received.
    std::string contents() {
        writer.flush();
        return file.contents();
    }
    // Must stay declared before `writer`: members are initialised in declaration order, and the
    // writer's constructor needs file.fd().
    MemoryFile file;
    textfile::TextWriter writer;
};

TEST(CopyPlain, CopiesTheRunAndLeavesTheRestToRead) {
    struct Case {
        std::string bytes;  // after an "X" that a first read takes, filling the buffer
        ByteRange stops;
        std::string run;
        int next;
    };
    // `next` is what an ordinary read gives after the copy, so it shows where the reader was left.
    // After "Tequila, lime" that is the line feed, because the read drops the carriage return. The
    // literals are split after \x1A and \xFF because a hex escape would otherwise swallow the
    // letters that follow.
    const Case cases[] = {
        {"Margarita 21 13", digits, "Margarita ", '2'},
        {"Route 00 7", digits, "Route 00 ", '7'},
        {"Tequila, lime\r\nNext", textfile::no_bytes, "Tequila, lime", '\n'},
        {"ab\x1A" "cd", textfile::no_bytes, "ab", textfile::end_of_input},
        {"\xFF" "ab", textfile::no_bytes, "", 0xFF},
        {"a\tb", textfile::no_bytes, "a", '\t'},
        {"", textfile::no_bytes, "", textfile::end_of_input},
    };
    for (const Case& c : cases) {
        MemoryFile input("X" + c.bytes);
        textfile::TextReader reader(input.fd());
        WrittenFile output;
        EXPECT_FALSE(textfile::copy_plain(reader, output.writer, c.stops)) << "nothing is buffered before the first read";
        EXPECT_EQ(reader.read(), 'X');
        // The result tells whether anything was copied: a run that is empty because a stop comes
        // first, as with 0xFF, gives false.
        EXPECT_EQ(textfile::copy_plain(reader, output.writer, c.stops), !c.run.empty()) << c.bytes;
        EXPECT_EQ(reader.read(), c.next) << c.bytes;
        EXPECT_EQ(output.contents(), c.run) << c.bytes;
    }
}

TEST(CopyPlain, NeverCrossesTheEndOfTheReadersBuffer) {
    MemoryFile input(std::string(10, 'x'));
    textfile::TextReader reader(input.fd(), textfile::system_io(), 4);
    WrittenFile output;
    // With a buffer of four, this read takes one x and the copy the other three. The next read
    // refills the buffer and the second copy again takes three, which makes eight written and
    // leaves the ninth for the last read.
    output.writer.put(static_cast<unsigned char>(reader.read()));
    textfile::copy_plain(reader, output.writer, textfile::no_bytes);
    output.writer.put(static_cast<unsigned char>(reader.read()));
    textfile::copy_plain(reader, output.writer, textfile::no_bytes);
    EXPECT_EQ(reader.read(), 'x');
    EXPECT_EQ(output.contents(), "xxxxxxxx");
}

TEST(CopyPlain, CopiesWholeAcrossBuffersAndTransfersEachCallOnTheConsole) {
    // A reader of seven bytes hands the writer runs of up to seven.
    const std::string text = "Pousse Cafe Room temp Cocktails Winter " + std::string(600, 'z');
    // The capacities run from smaller than a reader's run to larger than the whole text, so a run
    // may overfill the writer's buffer, fill part of it or fit many times over.
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{16}, textfile::buffer_size}) {
        MemoryFile input(text);
        textfile::TextReader reader(input.fd(), textfile::system_io(), 7);
        WrittenFile output(capacity);
        // The copy never refills the reader, so its result is ignored here: each read brings in
        // the next buffer, and only a read can report the end of the input.
        for (int character = reader.read(); character != textfile::end_of_input; character = reader.read()) {
            output.writer.put(static_cast<unsigned char>(character));
            textfile::copy_plain(reader, output.writer, textfile::no_bytes);
        }
        EXPECT_EQ(output.contents(), text) << "capacity " << capacity;
    }
    // Read without waiting, so that a console writer that kept the text
    // would fail this test instead of hanging it.
    MemoryFile input("XWinter ");
    textfile::TextReader reader(input.fd());
    int ends[2];
    testing_support::platform::make_pipe(ends);
    textfile::TextWriter console(ends[1], Destination::console);
    // Fills the reader's buffer and discards the X, leaving exactly "Winter " for the copy.
    reader.read();
    textfile::copy_plain(reader, console, textfile::no_bytes);
    // No flush comes before this, so the text is in the pipe only if the console writer passed it
    // on during the call.
    EXPECT_EQ(testing_support::platform::take_available(ends[0]), "Winter ");
    textfile::system_io().close(nullptr, ends[0]);
    textfile::system_io().close(nullptr, ends[1]);
}

TEST(CopyLineText, TakesALineEndOnlyWhenBothBytesAreBuffered) {
    struct Case {
        std::string bytes;  // after an "X" that a first read takes
        std::size_t capacity;
        Copied copied;
        std::string written;
        int next;
    };
    // A line end is taken only as carriage return and line feed directly after the text. In
    // "lime\r\r\nNext" a second carriage return follows the first, so only the text goes and the
    // read skips both. With capacity 4 the buffer holds X, a, b and the carriage return, so the
    // line feed cannot be seen yet. An empty line still counts as a line, not as nothing.
    const Case cases[] = {
        {"Tequila, lime\r\nNext", textfile::buffer_size, Copied::line, "Tequila, lime\r\n", 'N'},
        {"\r\nNext", textfile::buffer_size, Copied::line, "\r\n", 'N'},
        {"Tequila, lime\nNext", textfile::buffer_size, Copied::text, "Tequila, lime", '\n'},
        {"lime\r\r\nNext", textfile::buffer_size, Copied::text, "lime", '\n'},
        {"lime\r", textfile::buffer_size, Copied::text, "lime", textfile::end_of_input},
        {"ab\r\ncd", 4, Copied::text, "ab", '\n'},  // the buffer ends between CR and LF
        {"\tab", textfile::buffer_size, Copied::nothing, "", '\t'},
        {"", textfile::buffer_size, Copied::nothing, "", textfile::end_of_input},
    };
    for (const Case& c : cases) {
        MemoryFile input("X" + c.bytes);
        textfile::TextReader reader(input.fd(), textfile::system_io(), c.capacity);
        WrittenFile output;
        ASSERT_EQ(reader.read(), 'X');
        EXPECT_EQ(textfile::copy_line_text(reader, output.writer), c.copied) << c.bytes;
        EXPECT_EQ(reader.read(), c.next) << c.bytes;
        EXPECT_EQ(output.contents(), c.written) << c.bytes;
    }
}

}  // namespace
