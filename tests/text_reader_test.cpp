// SPDX-License-Identifier: MIT
// The text reader: its byte rules, every buffer boundary and every failure
// of a transfer.
#include "textfile/text_reader.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

namespace {

using testing_support::Fault;
using testing_support::MemoryFile;
using testing_support::ScriptedIo;
using textfile::end_of_input;
using textfile::TextReader;

/// Every character the reader delivers, up to the end of input.
std::string read_text(TextReader& reader) {
    std::string text;
    for (int character = reader.read(); character != end_of_input; character = reader.read()) {
        text.push_back(static_cast<char>(character));
    }
    return text;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::string text;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

const ReaderCase reader_cases[] = {
    {"cr_cr_lf_is_one_line_feed", "A\r\r\nB", "A\nB"},
    {"lone_cr_is_dropped", "A\rB", "AB"},
    {"long_cr_run_is_dropped_whole", "A" + std::string(2000, '\r') + "B", "AB"},
    {"cr_at_very_end", "AB\r", "AB"},
    {"no_final_line_feed", "AB", "AB"},
    {"ctrl_z_ends_text", "A\x1A" "B\n", "A"},
    {"cr_before_ctrl_z", "A\r\x1A" "B", "A"},
    {"ctrl_z_first", "\x1A" "AB", ""},
    {"empty", "", ""},
    {"only_carriage_returns", "\r\r\r", ""},
    {"other_bytes_pass_unchanged", std::string("\0\x01\x7F\x80\xFE\xFF\n\t", 8), std::string("\0\x01\x7F\x80\xFE\xFF\n\t", 8)},
    {"ctrl_z_after_a_full_buffer", std::string(512, 'x') + "\x1A" "y", std::string(512, 'x')},
    {"crs_across_buffers", std::string(511, 'x') + "\r\r\r\ny", std::string(511, 'x') + "\ny"},
};

class ReaderCaseTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCaseTest, DeliversTheTextAtEveryBufferSize) {
    const ReaderCase& c = GetParam();
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, textfile::buffer_size}) {
        MemoryFile file(c.bytes);
        TextReader reader(file.fd(), textfile::system_io(), capacity);
        EXPECT_EQ(read_text(reader), c.text) << "capacity " << capacity;
        EXPECT_TRUE(reader.has_ended());
        EXPECT_EQ(reader.read(), end_of_input);
        EXPECT_EQ(reader.error(), 0);
    }
}

TEST_P(ReaderCaseTest, ShortAndInterruptedReadsChangeNothing) {
    const ReaderCase& c = GetParam();
    for (const Fault fault : {Fault::one_byte, Fault::interrupt}) {
        MemoryFile file(c.bytes);
        ScriptedIo io(file.fd());
        io.every_call(fault);
        TextReader reader(file.fd(), io);
        EXPECT_EQ(read_text(reader), c.text);
        EXPECT_EQ(reader.error(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReaderCaseTest, ::testing::ValuesIn(reader_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextReader, TakesAPlainRunOnlyWhenAllOfItIsBuffered) {
    struct Case {
        std::string bytes;  // after an "X" that a first read takes
        std::size_t capacity;
        const char* run;    // what take_plain_run(5) gives, or null
        int next;
    };
    const Case cases[] = {
        {"21 13rest", textfile::buffer_size, "21 13", 'r'},
        {"21 13", textfile::buffer_size, "21 13", end_of_input},
        {"21 1", textfile::buffer_size, nullptr, '2'},
        {"21\n13 rest", textfile::buffer_size, nullptr, '2'},
        {"21 1\r3", textfile::buffer_size, nullptr, '2'},
        {"2\x1A" "1 13", textfile::buffer_size, nullptr, '2'},
        {"21\xFF" "13", textfile::buffer_size, nullptr, '2'},
        {"21 13", 4, nullptr, '2'},     // the buffer ends inside the run
        {"21 13", 6, "21 13", end_of_input},
    };
    for (const Case& c : cases) {
        MemoryFile file("X" + c.bytes);
        TextReader reader(file.fd(), textfile::system_io(), c.capacity);
        EXPECT_EQ(reader.take_plain_run(5), nullptr) << "nothing is buffered before the first read";
        ASSERT_EQ(reader.read(), 'X');
        const unsigned char* run = reader.take_plain_run(5);
        if (c.run == nullptr) {
            EXPECT_EQ(run, nullptr) << c.bytes;
        } else {
            ASSERT_NE(run, nullptr) << c.bytes;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), 5), c.run);
        }
        EXPECT_EQ(reader.read(), c.next) << c.bytes;
    }
}

TEST(TextReader, BufferedTextStandsAsInTheFileAndIsFollowedByANul) {
    // The fast copies scan the buffered text with no bound but that NUL. A
    // short last refill leaves older bytes behind it, and a Ctrl-Z ends the
    // text inside the buffer: the NUL must follow the text all the same.
    const std::string bytes = "0123456789\r\nab\x1A" "cd";
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{4}, textfile::buffer_size}) {
        MemoryFile file(bytes);
        TextReader reader(file.fd(), textfile::system_io(), capacity);
        for (int character = 0; character != end_of_input;) {
            character = reader.read();
            const std::span<const unsigned char> text = reader.buffered();
            const std::string view(text.begin(), text.end());
            EXPECT_NE(bytes.find(view), std::string::npos) << view;
            ASSERT_EQ(text.data()[text.size()], '\0') << "capacity " << capacity << ", after " << character;
        }
    }
}

TEST(TextReader, ConsumedTextIsNotReadAgain) {
    MemoryFile file("XMargarita\r\n21");
    TextReader reader(file.fd());
    ASSERT_EQ(reader.read(), 'X');
    ASSERT_EQ(reader.buffered().size(), 13u);
    reader.consume(9);
    EXPECT_EQ(reader.read(), '\n');
    reader.consume(1);
    EXPECT_EQ(reader.read(), '1');
    EXPECT_EQ(reader.read(), end_of_input);
}

TEST(TextReader, HasEndedOnlyOnceAReadYieldedEndOfInput) {
    MemoryFile file("AB");
    TextReader reader(file.fd());
    EXPECT_EQ(reader.read(), 'A');
    EXPECT_EQ(reader.read(), 'B');
    EXPECT_FALSE(reader.has_ended());
    EXPECT_EQ(reader.read(), end_of_input);
    EXPECT_TRUE(reader.has_ended());
}

TEST(TextReader, TransfersAtMostOneBufferAtATime) {
    MemoryFile file(std::string(1025, 'x'));
    ScriptedIo io(file.fd());
    TextReader reader(file.fd(), io);
    EXPECT_EQ(read_text(reader).size(), 1025u);
    // Three full or partial buffers and the empty read that ends the file.
    EXPECT_EQ(io.transfers(), 4u);
}

TEST(TextReader, NeverTouchesTheFileAgainOnceEnded) {
    // A Ctrl-Z in the first buffer, with more text behind it than one buffer holds.
    MemoryFile file("A\x1A" + std::string(4000, 'B'));
    ScriptedIo io(file.fd());
    TextReader reader(file.fd(), io, 4);
    EXPECT_EQ(read_text(reader), "A");
    const std::size_t transfers = io.transfers();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(reader.read(), end_of_input);
    }
    EXPECT_EQ(io.transfers(), transfers);
    EXPECT_EQ(transfers, 1u);
}

TEST(TextReader, ReadFailureEndsTheTextAndIsKept) {
    for (const Fault fault : {Fault::refuse, Fault::short_then_refuse}) {
        MemoryFile file("ABCDEFGHIJ");
        ScriptedIo io(file.fd());
        io.inject(2, fault, EIO);
        TextReader reader(file.fd(), io, 4);
        // The first transfer brings ABCD; the second nothing, or EF before the refusal.
        EXPECT_EQ(read_text(reader), fault == Fault::refuse ? "ABCD" : "ABCDEF");
        EXPECT_TRUE(reader.has_ended());
        EXPECT_EQ(reader.error(), EIO);
        EXPECT_EQ(reader.read(), end_of_input);
    }
}

#if !defined(_WIN32)
// POSIX only: a directory opens there as a descriptor; on Windows it cannot
// be opened as a file at all (the end-to-end tests check the message).
TEST(TextReader, DirectoryDescriptorEndsAtOnceWithItsError) {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextReader reader(fd);
    EXPECT_EQ(reader.read(), end_of_input);
    EXPECT_EQ(reader.error(), EISDIR);
    ::close(fd);
}
#endif

TEST(TextReader, ReadsAPipeAsItArrives) {
    const textfile::SystemIo& io = textfile::system_io();
    int ends[2];
    testing_support::platform::make_pipe(ends);
    ASSERT_EQ(io.write(nullptr, ends[1], "A\r", 2), 2);
    TextReader reader(ends[0]);
    EXPECT_EQ(reader.read(), 'A');
    // The carriage return was the last byte so far: the reader waits for more.
    ASSERT_EQ(io.write(nullptr, ends[1], "\nB", 2), 2);
    io.close(nullptr, ends[1]);
    EXPECT_EQ(read_text(reader), "\nB");
    io.close(nullptr, ends[0]);
}

/// A file put back at its start is read again from its first byte; a pipe,
/// whose bytes come once, cannot be put back.
TEST(TextReader, ReadsAFileAgainOnceRewoundWhereAPipeRefuses) {
    const textfile::SystemIo& io = textfile::system_io();
    const MemoryFile file(std::string(600, 'x') + "\r\nB");
    TextReader first(file.fd());
    const std::string text = read_text(first);
    EXPECT_EQ(text, std::string(600, 'x') + "\nB");
    ASSERT_EQ(io.rewind(nullptr, file.fd()), 0);
    TextReader again(file.fd());
    EXPECT_EQ(read_text(again), text);

    int ends[2];
    testing_support::platform::make_pipe(ends);
    ASSERT_EQ(io.write(nullptr, ends[1], "A", 1), 1);
    errno = 0;
    EXPECT_EQ(io.rewind(nullptr, ends[0]), -1);
    EXPECT_EQ(errno, ESPIPE);
    io.close(nullptr, ends[1]);
    io.close(nullptr, ends[0]);
}

/// UTF-16 by its mark in either order, or by the NULs beside its letters;
/// DOS and Windows text, a NUL here and there among it, is not.
TEST(Utf16, IsToldByItsMarkOrTheNulsBesideItsLetters) {
    struct Case {
        std::string text;
        bool utf16;
    };
    const Case cases[] = {
        {"\xFF\xFEM\0a\0", true},
        {"\xFE\xFF\0M\0a", true},
        {std::string("M\0a\0r\0g\0a\0r\0i\0t\0a\0", 18), true},
        {std::string("\0M\0a\0r\0g\0a", 10), true},
        {"Margarita 21 13  3451234 Tequila\r\n", false},
        {std::string("Margarita\0 21 13  3451234 Tequila\0\r\n", 37), false},
        {"\xFFMargarita", false},
        {"", false},
        {std::string("a\0", 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textfile::is_utf16(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size()), c.utf16)
            << testing::PrintToString(c.text);
    }
}

}  // namespace
