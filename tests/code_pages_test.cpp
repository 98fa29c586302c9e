// SPDX-License-Identifier: MIT
// Each code page's table against an independent decoder, for all 256 bytes:
// glibc's iconv, and for windows-1252 the mapping browsers use (WHATWG),
// which is iconv's but for the five bytes 1252 leaves undefined. Then the
// choice of the code page a database's text reads best in.

#include "drinks/code_pages.hpp"
#include "test_support.hpp"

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
    for (const char* wrong : {"", "cp437", "LATIN1", "1252 ", "866", "auto"}) {
        EXPECT_FALSE(drinks::code_page_named(wrong)) << wrong;
    }
}

/// A database's text and the code page it must be read in.
struct Database {
    const char* name;
    std::string text;
    CodePage code_page;
};

void PrintTo(const Database& database, std::ostream* os) { *os << database.name; }

/// The page chosen for `text` given in pieces of `piece` bytes (the last
/// shorter).
CodePage chosen(const std::string& text, std::size_t piece) {
    drinks::CodePageScores scores;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size(); at += piece) {
        drinks::score_text(scores, bytes + at, std::min(piece, text.size() - at));
    }
    return drinks::best_code_page(scores);
}

class CodePageChoice : public ::testing::TestWithParam<Database> {};

TEST_P(CodePageChoice, IsTheOneTheTextReadsBestInGivenInAnyPieces) {
    const Database& database = GetParam();
    EXPECT_STREQ(drinks::code_page_name(chosen(database.text, database.text.size() + 1)),
                 drinks::code_page_name(database.code_page));
    // A piece may end anywhere: between a byte and the letter after it, or
    // at the text's last byte, which is scored once the text ends.
    for (std::size_t piece = 1; piece <= std::min<std::size_t>(database.text.size(), 64); ++piece) {
        ASSERT_EQ(chosen(database.text, piece), database.code_page) << "in pieces of " << piece;
    }
}

/// The text of both files, as the run gives it: a line feed after each.
std::string sample_text() {
    return testing_support::example("drinks1.dat") + "\n" + testing_support::example("drinks2.dat") + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CodePageChoice,
    ::testing::Values(
        // 0xA4 is n with tilde in 437 and 850 alike, a currency sign in
        // 1252 and latin1: the tie goes to 437.
        Database{"the_sample", sample_text(), CodePage::cp437},
        Database{"no_byte_above_7f", "Margarita 21 13  3451234 Tequila, lime\r\nShake well.\r\n", CodePage::cp437},
        // In 437 these are a plus-minus sign, Greek letters and signs.
        Database{"latin1", "Pi\xF1" "a Colada 12 2   9311200 Cr\xE8me br\xFBl\xE9" "e\r\nGl\xF6gg\r\n", CodePage::latin1},
        // 0x92 is a right quote in 1252 and a control in latin1, which
        // otherwise decode it alike; 437 has an AE there.
        Database{"1252_by_its_quotes", "Planter\x92s Punch 21 13  3451234 Cr\xE8me br\xFBl\xE9" "e\r\n",
                 CodePage::cp1252},
        Database{"1252", "\x8Cufs 21 13  3451234 Caf\xE9 \x96 hot\r\n", CodePage::cp1252},
        // a with tilde and o with stroke are boxes and a cent sign in 437.
        Database{"850", "Lim\xC6o 21 13  3451234 Cacha\x87" "a\r\nSm\x9Brrebr\x9B" "d, caf\x82\r\n",
                 CodePage::cp850},
        // A capital straight after a small letter is no letter of the
        // word: latin1's AE where 850 has a with tilde, 437's AE where 1252
        // has a right quote.
        Database{"850_small_where_latin1_has_a_capital", "Lim\xC6o\r\n", CodePage::cp850},
        Database{"1252_quote_where_437_has_a_capital", "Pi\xF1" "a Colada, Planter\x92s Punch\r\n",
                 CodePage::cp1252},
        // A line of 0xCD is double lines in 437 and 850, latin1's I with
        // acute: letters, but next to no ASCII letter.
        Database{"box_lines_apart_from_words", "\xCD\xCD\xCD\xCD\xCD\xCD\r\nMargarita 21 13  3451234 x\r\n",
                 CodePage::cp437},
        // The last byte of the text has only the end after it; a carriage
        // return is no character and parts no letters.
        Database{"last_byte_of_the_text", "Gl\xF6", CodePage::latin1},
        Database{"carriage_return_between", "Gl\r\xF6\rgg", CodePage::latin1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
