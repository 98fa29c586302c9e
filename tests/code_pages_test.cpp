// SPDX-License-Identifier: MIT
// Each code page's table against an independent decoder, for all 256 bytes:
// glibc's iconv, and for windows-1252 the mapping browsers use (WHATWG),
// which is iconv's but for the five bytes 1252 leaves undefined.

#include "drinks/code_pages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define DRINKCONV_HAVE_ICONV 1
#endif

namespace {

using drinks::CodePage;

struct Decoder {
    CodePage code_page;
    const char* iconv_name;
};

void PrintTo(const Decoder& decoder, std::ostream* os) { *os << decoder.iconv_name; }

class CodePageTable : public ::testing::TestWithParam<Decoder> {};

/// The UTF-8 that iconv makes of `byte`, or "" when it has no character for it.
std::string iconv_utf8(const char* from, unsigned char byte) {
#ifdef DRINKCONV_HAVE_ICONV
    iconv_t converter = iconv_open("UTF-8", from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return "(no converter)";
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    iconv_close(converter);
    return done == static_cast<std::size_t>(-1) ? "" : std::string(out, sizeof out - out_left);
#else
    (void)from;
    (void)byte;
    return "(no converter)";
#endif
}

std::string utf8_of_code_point(char32_t character) {
    std::string utf8;
    if (character < 0x80) {
        utf8 += static_cast<char>(character);
    } else if (character < 0x800) {
        utf8 += static_cast<char>(0xC0 | (character >> 6));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (character >> 12));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    }
    return utf8;
}

TEST_P(CodePageTable, DecodesEveryByteAsTheIndependentDecoderDoes) {
    const Decoder& decoder = GetParam();
    if (iconv_utf8(decoder.iconv_name, 'A') != "A") {
        GTEST_SKIP() << "no iconv converter for " << decoder.iconv_name << " here";
    }
    for (int value = 0; value <= 0xFF; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        std::string expected = iconv_utf8(decoder.iconv_name, byte);
        if (expected.empty() && decoder.code_page == CodePage::cp1252) {
            // Undefined in 1252; browsers give the C1 control of that value.
            ASSERT_TRUE(byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) << value;
            expected = utf8_of_code_point(byte);
        }
        const drinks::Utf8& utf8 = drinks::utf8_of(decoder.code_page, byte);
        EXPECT_EQ(std::string(utf8.bytes, utf8.length), expected) << decoder.iconv_name << " byte " << value;
        EXPECT_EQ(utf8_of_code_point(drinks::code_point(decoder.code_page, byte)), expected) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageTable,
                         ::testing::Values(Decoder{CodePage::cp437, "IBM437"}, Decoder{CodePage::cp850, "IBM850"},
                                           Decoder{CodePage::cp1252, "WINDOWS-1252"},
                                           Decoder{CodePage::latin1, "ISO-8859-1"}),
                         [](const auto& param_info) { return std::string(drinks::code_page_name(param_info.param.code_page)); });

TEST(DecodeToUtf8, JoinsTheTableEntriesOfEveryByte) {
    unsigned char bytes[256];
    for (int value = 0; value <= 0xFF; ++value) {
        bytes[value] = static_cast<unsigned char>(value);
    }
    for (const CodePage code_page : {CodePage::cp437, CodePage::cp850, CodePage::cp1252, CodePage::latin1}) {
        std::string expected;
        for (const unsigned char byte : bytes) {
            expected += utf8_of_code_point(drinks::code_point(code_page, byte));
        }
        char utf8[sizeof bytes * drinks::longest_utf8];
        const std::size_t length = drinks::decode_to_utf8(code_page, bytes, sizeof bytes, utf8);
        EXPECT_EQ(std::string(utf8, length), expected) << drinks::code_page_name(code_page);
    }
}

TEST(CodePageNames, AreTheCommandLinesAndNothingElse) {
    for (const CodePage code_page : {CodePage::cp437, CodePage::cp850, CodePage::cp1252, CodePage::latin1}) {
        EXPECT_EQ(drinks::code_page_named(drinks::code_page_name(code_page)), code_page);
    }
    for (const char* wrong : {"", "cp437", "LATIN1", "1252 ", "866"}) {
        EXPECT_FALSE(drinks::code_page_named(wrong)) << wrong;
    }
}

}  // namespace
