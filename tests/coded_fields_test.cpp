// SPDX-License-Identifier: MIT
// The four code tables and the decoder of the coded run, position by
// position.
#include "drinks/coded_fields.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using drinks::decode_coded_fields;
using testing_support::dos;
using testing_support::MemoryFile;
using textfile::end_of_input;
using namespace std::string_literals;

// Checks the decoder of a drink's coded run and the label tables behind it. Each row of
// decode_cases goes through files in memory: the first code digit is handed to decode_coded_fields
// as an argument, the reader supplies the rest, and both the lines written and the next byte left
// in drinks1 are compared. The later tests call the four tables and is_code_digit directly, over
// the whole byte range and the end of input.
struct DecodeCase {
    const char* name;
    std::string run;    // the bytes of drinks1 from the first code digit on
    std::string lines;  // what the decoder writes, with plain line feeds
    int next;           // what drinks1 yields after the thirteen reads
};

// GoogleTest finds this through the namespace of DecodeCase, so it has to stay there; without it a
// failure would print the row as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// A run has fourteen positions: 1 and 2 hold drink types, 4 and 5 temperatures, 8 to 10 serving
// times, 11 to 14 seasons; 3, 6 and 7 are read and ignored. In "21 13  3451234#" the 2 and 1 give
// Cocktail and Blender, 1 and 3 Cold and Hot, 345 the serving times, 1234 the seasons, and # is
// left to read. A line feed counts as a position and shifts what follows it.
const DecodeCase decode_cases[] = {
    {"every_position_set", "21 13  3451234#",
     "\nDrink type: Cocktail Blender \nTemp: Cold Hot \nServe at: Cocktails Aperitif Dinner "
     "\nSeason(s): Spring Summer Fall Winter ",
     '#'},
    {"only_first_code_set", "10 00  0000000 rest",
     "\nDrink type: Blender \nTemp: \nServe at: \nSeason(s): ", ' '},
    {"spaces_have_no_label", "9             x", "\nDrink type: Wine \nTemp: \nServe at: \nSeason(s): ", 'x'},
    {"digits_in_ignored_positions_write_nothing", "2191399345123499",
     "\nDrink type: Cocktail Blender \nTemp: Cold Hot \nServe at: Cocktails Aperitif Dinner "
     "\nSeason(s): Spring Summer Fall Winter ",
     '9'},
    {"temperature_and_season_5_to_9_have_no_label", "67 59  9995678.",
     "\nDrink type: Pousse Cafe Punch \nTemp: \nServe at: Party Party Party \nSeason(s): ", '.'},
    {"repeated_code_repeats_label", "11 44  8884444",
     "\nDrink type: Blender Blender \nTemp: Room temp Room temp \nServe at: Nightcap Nightcap Nightcap "
     "\nSeason(s): Winter Winter Winter Winter ",
     end_of_input},
    {"every_remaining_label", "35 22  6721230",
     "\nDrink type: Coffee Creme \nTemp: Frozen Frozen \nServe at: Dessert Evening Lunch "
     "\nSeason(s): Spring Summer Fall ",
     end_of_input},
    {"line_feed_takes_a_position", "21 1\n3  3451234",
     "\nDrink type: Cocktail Blender \nTemp: Cold \nServe at: Cocktails Aperitif "
     "\nSeason(s): Spring Summer Fall ",
     '4'},
    {"carriage_return_takes_no_position", "2\r1 13  3451234\n",
     "\nDrink type: Cocktail Blender \nTemp: Cold Hot \nServe at: Cocktails Aperitif Dinner "
     "\nSeason(s): Spring Summer Fall Winter ",
     '\n'},
    {"input_ends_inside_the_run", "8", "\nDrink type: Sour \nTemp: \nServe at: \nSeason(s): ", end_of_input},
    {"input_ends_after_some_seasons", "41 21  56712", "\nDrink type: Cordial Blender \nTemp: Frozen Cold "
     "\nServe at: Dinner Dessert Evening \nSeason(s): Spring Summer ", end_of_input},
    {"high_bytes_have_no_label", "4\xB1\xFF\x00\xB1\x80\x81\x82\x83\xFE\xFF\xFE\xFF\xFE"s,
     "\nDrink type: Cordial \nTemp: \nServe at: \nSeason(s): ", end_of_input},
};

class DecodeCaseTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCaseTest, WritesTheLabelledLinesAfterThirteenReads) {
    const DecodeCase& c = GetParam();
    MemoryFile input(c.run.substr(1));
    MemoryFile output;
    textfile::TextReader drinks1(input.fd());
    textfile::TextWriter report(output.fd(), textfile::Destination::file);
    decode_coded_fields(static_cast<unsigned char>(c.run[0]), drinks1, report);
    // Thirteen reads take positions 2 to 14, so this one shows that the decoder neither stopped
    // short nor went too far, even where the input ended inside the run.
    EXPECT_EQ(drinks1.read(), c.next);
    report.flush();
    EXPECT_EQ(output.contents(), dos(c.lines));
}

INSTANTIATE_TEST_SUITE_P(Runs, DecodeCaseTest, ::testing::ValuesIn(decode_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CodeTables, OnlyTheTableRangesHaveLabels) {
    using Table = std::optional<std::string_view> (*)(int);
    const struct {
        Table table;
        char last_code;
    } tables[] = {{drinks::drink_type_label, '9'},
                  {drinks::temperature_label, '4'},
                  {drinks::serve_at_label, '9'},
                  {drinks::season_label, '4'}};
    for (const auto& [table, last_code] : tables) {
        // Starting at end_of_input covers what the reader gives once a run is cut short. '0' must
        // come back empty too, and so must '5' to '9' from the temperature and season tables.
        for (int character = end_of_input; character <= 0xFF; ++character) {
            const bool in_range = character >= '1' && character <= last_code;
            EXPECT_EQ(table(character).has_value(), in_range) << "character " << character;
        }
    }
}

TEST(CodeTables, LabelsAreTheSystemsTexts) {
    const char* drink_types[] = {"Blender ", "Cocktail ", "Coffee ", "Cordial ", "Creme ",
                                 "Pousse Cafe ", "Punch ", "Sour ", "Wine "};
    const char* serve_at[] = {"Brunch ", "Lunch ", "Cocktails ", "Aperitif ", "Dinner ",
                              "Dessert ", "Evening ", "Nightcap ", "Party "};
    const char* temperatures[] = {"Cold ", "Frozen ", "Hot ", "Room temp "};
    const char* seasons[] = {"Spring ", "Summer ", "Fall ", "Winter "};
    for (int code = 0; code < 9; ++code) {
        // An empty optional is unequal to a text, so a missing label fails here too. Code '6' is
        // entry 5, "Pousse Cafe "; the space at its end counts, since the decoder writes labels
        // one after another with nothing between.
        EXPECT_EQ(drinks::drink_type_label('1' + code), drink_types[code]);
        EXPECT_EQ(drinks::serve_at_label('1' + code), serve_at[code]);
    }
    for (int code = 0; code < 4; ++code) {
        EXPECT_EQ(drinks::temperature_label('1' + code), temperatures[code]);
        EXPECT_EQ(drinks::season_label('1' + code), seasons[code]);
    }
}

// Zero is no code digit, which lets a name such as Route 00 pass without starting a run.
TEST(CodeDigit, IsOneToNineOnly) {
    for (int character = end_of_input; character <= 0xFF; ++character) {
        EXPECT_EQ(drinks::is_code_digit(character), character >= '1' && character <= '9') << character;
    }
}

}  // namespace
