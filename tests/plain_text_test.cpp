// SPDX-License-Identifier: MIT
#include "textfile/plain_text.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using testing_support::MemoryFile;
using textfile::ByteRange;

constexpr ByteRange digits{'1', 9};

const unsigned char* first_stop_one_by_one(const unsigned char* begin, const unsigned char* end, ByteRange stops) {
    for (const unsigned char* at = begin; at != end; ++at) {
        if (*at < 0x20 || *at == 0xFF || (*at >= stops.first && *at < stops.first + stops.count)) {
            return at;
        }
    }
    return end;
}

using Finder = const unsigned char* (*)(const unsigned char*, const unsigned char*, ByteRange);

/// The processor's own path (sixteen bytes at a time on x86-64, the
/// byte-at-a-time path elsewhere) and the byte-at-a-time path, which every
/// build can call: both must stop where the plain reference stops.
class FindNotPlain : public ::testing::TestWithParam<Finder> {};

TEST_P(FindNotPlain, StopsAtEveryByteThatNeedsCareWhereverItStands) {
    const Finder find = GetParam();
    // Every byte value at every offset of a few sixteen-byte blocks, with
    // stop bytes in the overhang that must not count.
    for (const ByteRange stops : {textfile::no_bytes, digits}) {
        for (int value = 0; value <= 0xFF; ++value) {
            for (std::size_t position = 0; position < 40; ++position) {
                std::array<unsigned char, 40 + textfile::scan_overhang> bytes;
                bytes.fill('a');
                std::fill(bytes.begin() + 40, bytes.end(), '\r');
                bytes[position] = static_cast<unsigned char>(value);
                for (const std::size_t length : {position, position + 1, std::size_t{40}}) {
                    const unsigned char* end = bytes.data() + length;
                    ASSERT_EQ(find(bytes.data(), end, stops), first_stop_one_by_one(bytes.data(), end, stops))
                        << "byte " << value << " at " << position << ", length " << length;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FindNotPlain,
                         ::testing::Values(&textfile::find_not_plain, &textfile::find_not_plain_bytewise),
                         [](const auto& param_info) {
                             return std::string(param_info.index == 0 ? "processor" : "bytewise");
                         });

std::string taken(textfile::TextReader& reader, ByteRange stops, std::size_t most = textfile::buffer_size) {
    return std::string(reader.take_plain(stops, most));
}

TEST(TakePlain, TakesTheRunAndLeavesTheRestToRead) {
    struct Case {
        std::string bytes;  // after an "X" that a first read takes, filling the buffer
        ByteRange stops;
        std::size_t most;
        std::string run;
        int next;
    };
    const Case cases[] = {
        {"Margarita 21 13", digits, 512, "Margarita ", '2'},
        {"Route 00 7", digits, 512, "Route 00 ", '7'},
        {"Tequila, lime\r\nNext", textfile::no_bytes, 512, "Tequila, lime", '\n'},
        {"ab\x1A" "cd", textfile::no_bytes, 512, "ab", textfile::end_of_input},
        {"\xFF" "ab", textfile::no_bytes, 512, "", 0xFF},
        {"a\tb", textfile::no_bytes, 512, "a", '\t'},
        {"21 13  3451234 rest", textfile::no_bytes, 13, "21 13  345123", '4'},
        {"", textfile::no_bytes, 512, "", textfile::end_of_input},
    };
    for (const Case& c : cases) {
        MemoryFile file("X" + c.bytes);
        textfile::TextReader reader(file.fd());
        EXPECT_EQ(taken(reader, c.stops), "") << "nothing is buffered before the first read";
        EXPECT_EQ(reader.read(), 'X');
        EXPECT_EQ(taken(reader, c.stops, c.most), c.run) << c.bytes;
        EXPECT_EQ(reader.read(), c.next) << c.bytes;
    }
}

TEST(TakePlain, NeverCrossesTheEndOfTheBuffer) {
    MemoryFile file(std::string(10, 'x'));
    textfile::TextReader reader(file.fd(), textfile::system_io(), 4);
    std::string text(1, static_cast<char>(reader.read()));
    text += taken(reader, textfile::no_bytes);
    EXPECT_EQ(text, "xxxx");
    text += static_cast<char>(reader.read());
    text += taken(reader, textfile::no_bytes);
    EXPECT_EQ(text, "xxxxxxxx");
}

TEST(PutPlain, CopiesWholeAcrossBuffersAndTransfersEachCallOnTheConsole) {
    const std::string text = "Pousse Cafe Room temp Cocktails Winter " + std::string(600, 'z');
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{16}, textfile::buffer_size}) {
        MemoryFile file;
        textfile::TextWriter writer(file.fd(), textfile::Destination::file, textfile::system_io(), capacity);
        for (std::size_t at = 0; at < text.size(); at += 7) {
            writer.put_plain(std::string_view(text).substr(at, 7));
        }
        writer.flush();
        EXPECT_EQ(file.contents(), text) << "capacity " << capacity;
    }
    // Read without waiting, so that a console writer that kept the text
    // would fail this test instead of hanging it.
    int ends[2];
    testing_support::platform::make_pipe(ends);
    textfile::TextWriter console(ends[1], textfile::Destination::console);
    console.put_plain("Winter ");
    EXPECT_EQ(testing_support::platform::take_available(ends[0]), "Winter ");
    textfile::system_io().close(nullptr, ends[0]);
    textfile::system_io().close(nullptr, ends[1]);
}

}  // namespace
