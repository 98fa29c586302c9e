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

/// UTF-8 passes through; what is not UTF-8 becomes one U+FFFD for each
/// start of a character that went wrong, as Python's and the browsers'
/// decoders give it (tests/export_check.py holds the exports to Python's).
TEST(DecodeToUtf8, FromUtf8KeepsCharactersAndReplacesWhatIsNone) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Pi\xC3\xB1" "a \xE2\x82\xAC" "5 \xF0\x9F\x8D\xB9", "Pi\xC3\xB1" "a \xE2\x82\xAC" "5 \xF0\x9F\x8D\xB9"},
        {"Caf\xE9", "Caf" + replacement},                                // a Latin-1 byte
        {"\xC0\xAF", replacement + replacement},                         // an overlong slash
        {"\xED\xA0\x80", replacement + replacement + replacement},       // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
        {"\xE2\x82" "5", replacement + "5"},                              // a character cut short
        {"\xE2\x82", replacement},                                        // at the end
        {"\x80\xBF", replacement + replacement},                         // lone continuations
    };
    for (const Case& c : cases) {
        std::string utf8(c.bytes.size() * drinks::longest_utf8, '\0');
        const std::size_t length = drinks::decode_to_utf8(
            CodePage::utf8, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), utf8.data());
        EXPECT_EQ(utf8.substr(0, length), c.text) << testing::PrintToString(c.bytes);
    }
}

TEST(CodePageNames, AreTheProgramsAndIconvsInAnyCase) {
    for (const CodePage code_page : drinks::code_pages) {
        EXPECT_EQ(drinks::code_page_named(drinks::code_page_name(code_page)), code_page);
    }
    const std::pair<const char*, CodePage> aliases[] = {
        {"cp437", CodePage::cp437},          {"IBM437", CodePage::cp437},   {"CP850", CodePage::cp850},
        {"ibm850", CodePage::cp850},         {"cp1252", CodePage::cp1252},  {"windows-1252", CodePage::cp1252},
        {"WINDOWS-1252", CodePage::cp1252},  {"Latin1", CodePage::latin1},  {"ISO-8859-1", CodePage::latin1},
        {"iso8859-1", CodePage::latin1},     {"latin-1", CodePage::latin1}, {"UTF8", CodePage::utf8},
        {"utf-8", CodePage::utf8},
    };
    for (const auto& [name, code_page] : aliases) {
        EXPECT_EQ(drinks::code_page_named(name), code_page) << name;
    }
    for (const char* wrong : {"", "cp", "1252 ", "866", "auto", "utf-16", "windows1252", "utf-8x", "cp4370"}) {
        EXPECT_FALSE(drinks::code_page_named(wrong)) << wrong;
    }
}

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

std::string decoded(CodePage code_page, const std::string& bytes) {
    std::string utf8(bytes.size() * drinks::longest_utf8, '\0');
    utf8.resize(drinks::decode_to_utf8(code_page, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       utf8.data()));
    return utf8;
}

/// `text`, in UTF-8, as a database written in `code_page` holds it, by
/// the tables that the test above holds to iconv.
std::string encoded(CodePage code_page, const std::string& text) {
    if (code_page == CodePage::utf8) {
        return text;
    }
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        const auto* start = reinterpret_cast<const unsigned char*>(text.data()) + at;
        const drinks::Utf8Sequence sequence = drinks::utf8_sequence(start, text.size() - at);
        int found = -1;
        for (int byte = 0; byte <= 0xFF && found < 0; ++byte) {
            found = sequence.well_formed && drinks::code_point(code_page, static_cast<unsigned char>(byte)) == sequence.character ? byte : -1;
        }
        EXPECT_GE(found, 0) << "code page " << drinks::code_page_name(code_page) << " has no " << text.substr(at, sequence.length);
        bytes += static_cast<char>(found);
        at += sequence.length;
    }
    return bytes;
}

/// A database's text as someone wrote it, and the code page they saved it in.
struct Database {
    const char* name;
    CodePage written_in;
    std::string text;  ///< in UTF-8
};

void PrintTo(const Database& database, std::ostream* os) { *os << database.name; }

class CodePageChoice : public ::testing::TestWithParam<Database> {};

/// The page chosen reads every character back as it was written, whatever
/// pieces the text comes in; where two pages read it alike either will do.
TEST_P(CodePageChoice, ReadsTheTextBackAsItWasWrittenGivenInAnyPieces) {
    const Database& database = GetParam();
    const std::string bytes = encoded(database.written_in, database.text);
    const CodePage code_page = chosen(bytes, bytes.size() + 1);
    EXPECT_EQ(decoded(code_page, bytes), database.text) << "chose " << drinks::code_page_name(code_page);
    // A piece may end anywhere: between a byte and the letter after it,
    // inside a UTF-8 character, or at the text's last byte, which is
    // scored once the text ends.
    for (std::size_t piece = 1; piece <= std::min<std::size_t>(bytes.size(), 64); ++piece) {
        ASSERT_EQ(chosen(bytes, piece), code_page) << "in pieces of " << piece;
    }
}

/// The text of both files, as the run gives it: a line feed after each.
std::string sample_text() {
    return testing_support::example("drinks1.dat") + "\n" + testing_support::example("drinks2.dat") + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CodePageChoice,
    ::testing::Values(
        Database{"the_sample", CodePage::cp437, decoded(CodePage::cp437, sample_text())},
        Database{"no_byte_above_7f", CodePage::cp437, "Margarita 21 13  3451234 Tequila, lime\r\nShake well.\r\n"},
        // Windows text: its quotes sit by letters, where DOS has ô and ö,
        // and its letters are Greek and signs in DOS.
        Database{"french_1252_quotes", CodePage::cp1252, "Le Café 21 13  3451234 “Grand” cru\r\nServi frais.\r\n"},
        Database{"french_1252_lower_case_quotes", CodePage::cp1252, "Vin 21 13  3451234 un “fine” rouge\r\n"},
        Database{"english_1252_apostrophe_and_euro", CodePage::cp1252,
                 "Barkeeper’s Choice 21 13  3451234 Costs €5\r\nOr 4,50 € – ask\r\n"},
        Database{"german_1252_dash", CodePage::cp1252,
                 "Crème de menthe 21 13  3451234 a “fine” drink – sweet\r\nGlühwein, heiß…\r\n"},
        Database{"spanish_1252", CodePage::cp1252, "Piña Colada 21 13  3451234 ¿Más? ¡Sí!\r\nEstá rica.\r\n"},
        Database{"spanish_1252_one_letter", CodePage::cp1252, "Está 21 13  3451234 x\r\n"},
        Database{"french_1252_guillemets", CodePage::cp1252, "Kir 21 13  3451234 « l’apéritif »\r\n"},
        Database{"portuguese_1252", CodePage::cp1252, "Caipirinha de maçã 21 13  3451234 Limão\r\n"},
        Database{"windows_text_that_is_utf8_by_its_bytes", CodePage::cp1252, "NOËL” 21 13  3451234 x\r\n"},
        // DOS text: 1252 has quotes and signs where DOS has letters.
        Database{"spanish_437", CodePage::cp437, "Señor 21 13  3451234 Piña, limón\r\nAquí está.\r\n"},
        Database{"german_437", CodePage::cp437, "Glühwein 21 13  3451234 Straße, Fuß\r\nKöln\r\n"},
        Database{"swedish_437_word_ending_in_o_umlaut", CodePage::cp437, "Malmö 21 13  3451234 Glögg\r\n"},
        Database{"swedish_437", CodePage::cp437, "Glögg 21 13  3451234 Kryddor på vinet\r\nSkål!\r\n"},
        Database{"italian_437", CodePage::cp437, "Caffè 21 13  3451234 più così\r\nperò\r\n"},
        Database{"french_437_one_letter_word", CodePage::cp437, "Café 21 13  3451234 à la carte\r\n"},
        Database{"danish_850", CodePage::cp850, "Smørrebrød 21 13  3451234 Øl og æble\r\n"},
        Database{"portuguese_850", CodePage::cp850, "Caipirinha de maçã 21 13  3451234 Limões\r\nMãe\r\n"},
        Database{"portuguese_850_one_word", CodePage::cp850, "Mãe 21 13  3451234 x\r\n"},
        // French sets guillemets apart by spaces, and starts a sentence
        // with À alone.
        Database{"french_437_guillemets", CodePage::cp437, "Kir 21 13  3451234 Pour « six » personnes.\r\n"},
        Database{"french_850_capital_alone", CodePage::cp850, "Kir 21 13  3451234 À consommer avec modération.\r\n"},
        Database{"latin1", CodePage::latin1, "Piña Colada 12 2   9311200 Crème brûlée\r\nGlögg\r\n"},
        // UTF-8, as an editor saves it today, with and without its mark.
        Database{"utf8", CodePage::utf8, "Crème 21 13  3451234 Piña “fine”\r\n"},
        Database{"utf8_one_letter", CodePage::utf8, "Café 21 13  3451234 x\r\n"},
        Database{"utf8_with_its_mark", CodePage::utf8, "\xEF\xBB\xBFMargarita 21 13  3451234 x\r\n"},
        Database{"utf8_german", CodePage::utf8, "Glühwein 21 13  3451234 Straße, heiß\r\n"},
        // A line of 0xCD is double lines in 437 and 850, latin1's I with
        // acute: letters, but beside no ASCII letter.
        Database{"box_lines_apart_from_words", CodePage::cp437, "══════\r\nMargarita 21 13  3451234 x\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// Bytes whose choice is what they are, not what they read back as.
struct Bytes {
    const char* name;
    std::string text;
    CodePage code_page;
};

void PrintTo(const Bytes& bytes, std::ostream* os) { *os << bytes.name; }

class CodePageOfBytes : public ::testing::TestWithParam<Bytes> {};

TEST_P(CodePageOfBytes, IsTheOneTheyReadBestIn) {
    const Bytes& bytes = GetParam();
    EXPECT_STREQ(drinks::code_page_name(chosen(bytes.text, bytes.text.size() + 1)),
                 drinks::code_page_name(bytes.code_page));
}

/// Text that is UTF-8 but for one byte, or whose last character is cut
/// short, is no UTF-8, however many characters are UTF-8.
TEST(CodePageChoice, IsNoUtf8WhereASequenceGoesWrong) {
    const std::string utf8 = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, Pi\xC3\xB1" "a \xE2\x80\x9C" "fine\xE2\x80\x9D\r\n";
    ASSERT_EQ(chosen(utf8, utf8.size()), CodePage::utf8);
    for (const std::string& wrong : {utf8 + "caf\xE9\r\n", utf8 + "\xC3", utf8 + "\xE2\x80", utf8 + "\xC0\xAF"}) {
        EXPECT_NE(chosen(wrong, wrong.size()), CodePage::utf8) << testing::PrintToString(wrong);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodePageOfBytes,
    ::testing::Values(
        // The last byte of the text has only the end after it; a carriage
        // return is no character and parts no letters.
        Bytes{"last_byte_of_the_text", "Gl\xF6", CodePage::latin1},
        Bytes{"carriage_return_between", "Gl\r\xF6\rgg", CodePage::latin1},
        Bytes{"no_byte_above_7f_is_437", "abc", CodePage::cp437}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
