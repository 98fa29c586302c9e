// SPDX-License-Identifier: MIT
// The text writer: line ends, 0xFF, full buffers, the console, and every
// failure of a transfer.
#include "textfile/text_writer.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/text_block.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testing_support::Fault;
using testing_support::MemoryFile;
using testing_support::ScriptedIo;
using textfile::Destination;
using textfile::TextWriter;

// Checks TextWriter by what reaches the descriptor behind it and by when it gets there. Tables of
// put() calls and expected bytes run at several buffer sizes and under short, interrupted and
// refused transfers, with ScriptedIo in place of the system calls to count and fail them. Blocks,
// reserved room and lines copied from a reader are tested against a second writer that gets the
// same text through put(): transfer counts, contents and, for blocks, errors must match. Pipes
// show when console and redirected output arrive. Text stays in the writer until a buffer must
// make room or flush() is called, so the file tests flush before they read the final contents.
struct WriterCase {
    const char* name;
    // A string of exactly one character goes through the single-character put(), any other through
    // the text one; put_all makes the choice.
    std::vector<std::string> calls;  // one put() per element
    // What the file must hold after the flush, so line feeds appear here as CR LF.
    std::string bytes;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// The lengths around 512 aim at the default buffer: after 511 letters the CR of a line end takes
// the last byte and its LF has to open the next buffer. A lone "\xFF" is its own call so that
// dropping it is tried through the single-character put() as well as inside a text. Literals are
// split after a hex escape where the next letter would otherwise be read as part of it.
const WriterCase writer_cases[] = {
    {"line_feed_becomes_cr_lf", {"X\nY"}, "X\r\nY"},
    {"each_line_feed_of_a_run", {"\n\n", "\n"}, "\r\n\r\n\r\n"},
    {"carriage_return_is_not_doubled", {"a\rb\r\n"}, "a\rb\r\r\n"},
    {"ff_is_dropped_and_writing_goes_on", {"a\xFF" "b", "\xFF", "c"}, "abc"},
    {"other_bytes_unchanged", {std::string("\0\x1A\x7F\x80\xFE", 5)}, std::string("\0\x1A\x7F\x80\xFE", 5)},
    {"nothing_is_appended", {}, ""},
    {"text_longer_than_buffers", {std::string(700, 'a') + "\n" + std::string(600, 'b')},
     std::string(700, 'a') + "\r\n" + std::string(600, 'b')},
    {"line_feed_split_across_buffers", {std::string(511, 'a'), "\n", "z"}, std::string(511, 'a') + "\r\nz"},
};

class WriterCaseTest : public ::testing::TestWithParam<WriterCase> {};

// Splitting by length lets one table exercise both overloads of put(), even within one case, as in
// "\n\n" followed by "\n".
void put_all(TextWriter& writer, const std::vector<std::string>& calls) {
    for (const std::string& text : calls) {
        if (text.size() == 1) {
            // The cast keeps bytes from 0x80 up at 128 to 255 where plain char is signed; 0xFF
            // would otherwise be -1.
            writer.put(static_cast<unsigned char>(text[0]));
        } else {
            writer.put(text);
        }
    }
}

TEST_P(WriterCaseTest, WritesTheBytesAtEveryBufferSize) {
    const WriterCase& c = GetParam();
    // At capacity 1 a CR LF pair can never share a buffer, and at 2 and 3 it falls across the edge
    // for some texts, so the small sizes try the split that the default size meets only at byte
    // 512.
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{3}, textfile::buffer_size}) {
        MemoryFile file;
        TextWriter writer(file.fd(), Destination::file, textfile::system_io(), capacity);
        put_all(writer, c.calls);
        // Without this the last buffer, full or partial, would still be in memory when the
        // contents are compared.
        writer.flush();
        EXPECT_EQ(file.contents(), c.bytes) << "capacity " << capacity;
        EXPECT_FALSE(writer.failed());
    }
}

TEST_P(WriterCaseTest, ShortAndInterruptedTransfersLoseNothing) {
    const WriterCase& c = GetParam();
    for (const Fault fault : {Fault::one_byte, Fault::interrupt}) {
        MemoryFile file;
        ScriptedIo io(file.fd());
        // The writer has to carry on from the first byte not yet taken, and repeat a call that
        // ended with EINTR; neither may count as a failure.
        io.every_call(fault);
        TextWriter writer(file.fd(), Destination::file, io);
        put_all(writer, c.calls);
        writer.flush();
        EXPECT_EQ(file.contents(), c.bytes);
        EXPECT_FALSE(writer.failed());
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, WriterCaseTest, ::testing::ValuesIn(writer_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextWriter, FileTransfersOnlyFullBuffersUntilFlushed) {
    MemoryFile file;
    ScriptedIo io(file.fd());
    TextWriter writer(file.fd(), Destination::file, io);
    // 1024 characters fill the buffer exactly twice. The first 512 go out when the 513th needs
    // room; the second 512 stay, since nothing comes after them.
    writer.put(std::string(1024, 'x'));
    EXPECT_EQ(io.transfers(), 1u);  // the second full buffer waits for more
    EXPECT_EQ(file.contents().size(), 512u);
    // One more character pushes out the second full buffer and then waits alone, which leaves the
    // third transfer to the flush.
    writer.put('y');
    EXPECT_EQ(io.transfers(), 2u);
    writer.flush();
    EXPECT_EQ(io.transfers(), 3u);
    EXPECT_EQ(file.contents(), std::string(1024, 'x') + "y");
}

TEST(TextWriter, RefusedTransferSilencesTheWriter) {
    MemoryFile file;
    ScriptedIo io(file.fd());
    io.inject(2, Fault::refuse, ENOSPC);
    TextWriter writer(file.fd(), Destination::file, io, 4);
    writer.put("ABCDEFGHIJ");
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.error(), ENOSPC);
    // Taken after the failure, so the refused transfer is already counted and any further attempt
    // would raise the number.
    const std::size_t transfers = io.transfers();
    writer.put("KLMNOPQRSTUVWXYZ");
    writer.flush();
    EXPECT_EQ(io.transfers(), transfers) << "a failed writer must not try again";
    EXPECT_EQ(file.contents(), "ABCD");
}

TEST(TextWriter, ShortTransferThenRefusalKeepsWhatWasTaken) {
    MemoryFile file;
    ScriptedIo io(file.fd());
    // Half of the first four-byte buffer, AB, is taken; the call for the remaining CD is then
    // refused, so CD and all the text after it are lost.
    io.inject(1, Fault::short_then_refuse, EFBIG);
    TextWriter writer(file.fd(), Destination::file, io, 4);
    writer.put("ABCDEFGH");
    writer.flush();
    EXPECT_EQ(file.contents(), "AB");
    EXPECT_EQ(writer.error(), EFBIG);
}

#if !defined(_WIN32)
// POSIX only: Windows has no device that is always full.
TEST(TextWriter, FullDeviceFailsWithItsReason) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextWriter writer(fd, Destination::file);
    // Five bytes once the line feed is CR LF, far below the default capacity, so the device is not
    // touched until the flush.
    writer.put("abc\n");
    EXPECT_FALSE(writer.failed()) << "nothing is transferred before the buffer is full or flushed";
    writer.flush();
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.error(), ENOSPC);
    ::close(fd);
}
#endif

// Blocks and runs moved from a reader are put straight into the buffer, past
// its capacity when they must be; they must still reach the file in the
// transfers that one put() of the same text makes, at the same calls.

/// A writer on a memory file, with its transfers counted.
struct CountedWriter {
    // A refused_transfer of 0 means that no transfer fails, which is free to use because
    // ScriptedIo counts transfers from 1.
    CountedWriter(Destination destination, std::size_t capacity, std::size_t refused_transfer)
        : io(file.fd()), writer(file.fd(), destination, io, capacity) {
        if (refused_transfer != 0) {
            io.inject(refused_transfer, Fault::refuse, ENOSPC);
        }
    }
    // The order of these members matters: io takes its descriptor from file, and writer uses both,
    // so each must be built after what it depends on. Destruction runs the other way, and the
    // writer goes first.
    MemoryFile file;
    ScriptedIo io;
    TextWriter writer;
};

TEST(TextWriter, ReservedRoomTakesAReadersWholeBufferBehindAFullOne) {
    // The room past the capacity, and the scratch past that, let a copy
    // move all that a reader holds with no bound of its own; a write past
    // them is seen by AddressSanitizer, the writer being on the heap.
    auto reserved = std::make_unique<CountedWriter>(Destination::file, textfile::buffer_size, 0);
    CountedWriter puts(Destination::file, textfile::buffer_size, 0);
    const std::string full(textfile::buffer_size, 'a');
    const std::string moved(TextWriter::most_reserved, 'b');
    // This fills the buffer but transfers nothing yet, so the reservation below starts from the
    // fullest state a writer can be left in.
    reserved->writer.put(full);
    puts.writer.put(full);
    unsigned char* room = reserved->writer.reserve(moved.size());
    // Touches every byte a copy may write, the scratch past the reserved room included. The real
    // text then overwrites the start, and because only moved.size() bytes are committed, no '#'
    // may show up in the file.
    std::fill_n(room, moved.size() + 1 + textfile::scan_overhang, '#');
    std::copy(moved.begin(), moved.end(), room);
    reserved->writer.commit(moved.size());
    puts.writer.put(moved);
    // Compared before the flush as well as after it, so that commit() has to transfer at the same
    // moment as put(), not just as often in the end.
    EXPECT_EQ(reserved->io.transfers(), puts.io.transfers());
    reserved->writer.flush();
    puts.writer.flush();
    EXPECT_EQ(reserved->file.contents(), full + moved);
    EXPECT_EQ(reserved->io.transfers(), puts.io.transfers());
}

// The block in the test below has 67 characters and three line ends, 73 bytes with CR LF, so it
// fits with room to spare.
constexpr std::size_t block_capacity = 200;

/// Puts `pieces` (each at most fifteen bytes, "\n" for a line end) as one block.
void put_block(TextWriter& writer, const std::vector<std::string_view>& pieces) {
    textfile::BlockBuilder block = writer.start_block<block_capacity>();
    for (const std::string_view piece : pieces) {
        // Only a piece that is exactly "\n" becomes a line end; a line feed inside a longer piece
        // would go to add() like any other character.
        if (piece == "\n") {
            block.add_line_end();
        } else {
            block.add(textfile::short_text(piece));
        }
    }
    writer.end_block(block);
}

TEST(TextWriter, BlockIsTransferredAsOnePutOfItsText) {
    const std::vector<std::string_view> pieces = {"\n", "Drink type: ", "Pousse Cafe ", "Cocktail ", "\n",
                                                  "Temp: ", "Room temp ", "\n", "Season(s): ", "Winter "};
    // The same text for the comparison writer, with bare line feeds that its put() turns into CR
    // LF.
    std::string text;
    for (const std::string_view piece : pieces) {
        text += piece == "\n" ? "\n" : piece;
    }
    for (const Destination destination : {Destination::file, Destination::console}) {
        for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{16}, textfile::buffer_size}) {
            // 0 refuses nothing; 2 lets one transfer through and fails the next, after which both
            // writers must have stopped at the same byte and stay silent.
            for (const std::size_t refused : {std::size_t{0}, std::size_t{2}}) {
                SCOPED_TRACE("capacity " + std::to_string(capacity) + ", refused transfer " + std::to_string(refused) +
                             (destination == Destination::file ? ", file" : ", console"));
                CountedWriter blocks(destination, capacity, refused);
                CountedWriter puts(destination, capacity, refused);
                // Text before each block moves it to every position in the buffer.
                for (std::size_t lead = 0; lead < 20; ++lead) {
                    // The lead grows by seven characters a round, from none to 133, and what
                    // earlier rounds left in the buffer shifts the block further.
                    const std::string before(lead * 7, 'x');
                    blocks.writer.put(before);
                    puts.writer.put(before);
                    put_block(blocks.writer, pieces);
                    puts.writer.put(text);
                    // Checking after each round pins a difference to the block that caused it;
                    // totals compared at the end could hide a transfer made too early or too late.
                    ASSERT_EQ(blocks.io.transfers(), puts.io.transfers()) << "lead " << lead;
                    ASSERT_EQ(blocks.file.contents(), puts.file.contents()) << "lead " << lead;
                }
                blocks.writer.flush();
                puts.writer.flush();
                EXPECT_EQ(blocks.io.transfers(), puts.io.transfers());
                EXPECT_EQ(blocks.file.contents(), puts.file.contents());
                EXPECT_EQ(blocks.writer.error(), puts.writer.error());
            }
        }
    }
}

/// What copy_line does, a character at a time.
bool put_line(textfile::TextReader& reader, TextWriter& writer) {
    // The result is false only when the input ends before any character was read. For a last line
    // "ab" with no line feed, the first call puts both letters and returns true, and the next
    // returns false.
    for (bool copied = false;; copied = true) {
        const int character = reader.read();
        if (character == textfile::end_of_input) {
            return copied;
        }
        writer.put(static_cast<unsigned char>(character));
        if (character == '\n') {
            return true;
        }
    }
}

TEST(TextWriter, RunsMovedFromAReaderAreTransferredAsTheirCharactersWouldBe) {
    // Lines of every length up to past two buffers, DOS and Unix line ends,
    // characters that stop a run, and a last line that the end of the
    // input ends.
    std::string input;
    // Lengths run 0, 37, 74 up to 1073, and even ones end in CR LF, odd ones in LF.
    for (std::size_t length = 0; length < 1100; length += 37) {
        input += std::string(length, static_cast<char>('a' + length % 26)) + (length % 2 == 0 ? "\r\n" : "\n");
        // Every fifth line is followed by a tab, a CR and 0xFF. With no line feed of their own
        // they open the next line; the reader drops the CR and the writer the 0xFF, so only the
        // tab reaches the file.
        input += length % 5 == 0 ? "\t\r\xFF" : "";
    }
    input += "a last line with no line feed";
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{16}, textfile::buffer_size}) {
        // A reader of seven bytes breaks nearly all the lines, and some CR LF pairs, across
        // refills, so a copy has to resume in the middle of a line.
        for (const std::size_t read_capacity : {std::size_t{7}, textfile::buffer_size}) {
            for (const std::size_t refused : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
                SCOPED_TRACE("capacity " + std::to_string(capacity) + ", reader capacity " +
                             std::to_string(read_capacity) + ", refused transfer " + std::to_string(refused));
                // Each reader needs a file of its own, because reading moves the position of the
                // descriptor.
                MemoryFile copied_input(input);
                MemoryFile put_input(input);
                textfile::TextReader copied_reader(copied_input.fd(), textfile::system_io(), read_capacity);
                textfile::TextReader put_reader(put_input.fd(), textfile::system_io(), read_capacity);
                CountedWriter copies(Destination::file, capacity, refused);
                CountedWriter puts(Destination::file, capacity, refused);
                // Line by line, each writer's transfers are the same so far.
                for (std::size_t line = 1;; ++line) {
                    const bool more = textfile::copy_line(copied_reader, copies.writer);
                    // Equal results also keep the two sides in step: both see the end of the input
                    // in the same round, and the loop stops there.
                    ASSERT_EQ(more, put_line(put_reader, puts.writer));
                    ASSERT_EQ(copies.io.transfers(), puts.io.transfers()) << "line " << line;
                    if (!more) {
                        break;
                    }
                }
                EXPECT_EQ(copies.io.transfers(), puts.io.transfers()) << "before the flush";
                copies.writer.flush();
                puts.writer.flush();
                EXPECT_EQ(copies.io.transfers(), puts.io.transfers());
                EXPECT_EQ(copies.file.contents(), puts.file.contents());
            }
        }
    }
}

// Gives each test a fresh pipe, with ends_[0] for reading and ends_[1] for writing, so a test can
// see what has been transferred so far without flushing the writer.
class PipeWriter : public ::testing::Test {
protected:
    void SetUp() override { testing_support::platform::make_pipe(ends_); }
    void TearDown() override {
        for (const int fd : ends_) {
            // A test that closes an end itself must set it to -1, or it would be closed a second
            // time here. The initial -1 values also leave nothing to close if the pipe was never
            // made.
            if (fd >= 0) {
                textfile::system_io().close(nullptr, fd);
            }
        }
    }
    std::string take() { return testing_support::platform::take_available(ends_[0]); }
    int ends_[2] = {-1, -1};
};

TEST_F(PipeWriter, ConsoleTransfersEachCallAtItsEnd) {
    TextWriter console(ends_[1], Destination::console);
    console.put("\nDrink data converter");
    // No flush comes before this: a console writer sends its text by the time put() returns, even
    // a single character, and still turns line feeds into CR LF.
    EXPECT_EQ(take(), "\r\nDrink data converter");
    console.put('.');
    EXPECT_EQ(take(), ".");
}

TEST_F(PipeWriter, RedirectedOutputWaitsForFlush) {
    TextWriter output(ends_[1], Destination::redirected_output);
    output.put("\nDrink data converter");
    output.put('.');
    // The empty result shows that output sent elsewhere than a console is held back like a file's,
    // across both calls.
    EXPECT_EQ(take(), "");
    output.flush();
    EXPECT_EQ(take(), "\r\nDrink data converter.");
}

TEST_F(PipeWriter, ClosedReaderFailsTheWriterQuietly) {
    textfile::system_io().close(nullptr, ends_[0]);
    ends_[0] = -1;
    // The tests ignore SIGPIPE as the program does, so the write reports EPIPE
    // (on Windows, the pipe's own error, which the seam gives as EPIPE).
    TextWriter console(ends_[1], Destination::console);
    // The transfer happens inside this call, so the error can be read straight after it with no
    // flush.
    console.put("abc");
    EXPECT_EQ(console.error(), EPIPE);
}

}  // namespace
