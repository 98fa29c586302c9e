// SPDX-License-Identifier: MIT
// The run over records in memory: the framing and pairing of records and
// their edge cases.
#include "drinks/conversion.hpp"

#include "test_support.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using testing_support::dos;
using testing_support::convert_in_memory;
using testing_support::Converted;
using testing_support::MemoryFile;
using testing_support::repeated;
using namespace std::string_literals;

// Runs the conversion on databases held in memory and compares the report, the console and how the
// records are counted. The converter copies drinks1 up to a code digit, decodes fourteen positions
// from there, copies the rest of that line, then adds the next line of drinks2 and a line feed of
// its own. The rows of conversion_cases go through it as they stand and again with altered line
// ends; the later tests look at what remains of drinks2 or drinks1 when a run stops.
const std::string banner = "\r\nDrink data converter";

/// The labelled lines that "21 13  3451234" decodes to.
const std::string margarita_fields =
    "\nDrink type: Cocktail Blender \nTemp: Cold Hot \nServe at: Cocktails Aperitif Dinner "
    "\nSeason(s): Spring Summer Fall Winter ";

struct ConversionCase {
    const char* name;
    std::string drinks1;
    std::string drinks2;
    std::string report;  // with plain line feeds
    // One for each record written, counting one that finds no partner line in drinks2; a trailer
    // without codes adds none.
    int dots;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

// A run starts at the first digit from 1 to 9, even one inside a name. In "Route 07 21 13  3451234
// Tequila, lime" it is "7 21 13  34512": 7 gives Punch, the 2 falls on an ignored position, 1
// gives Cold, 3 Cocktails, then 4, 1 and 2 Winter, Spring and Summer, and "34 Tequila, lime" is
// the rest. The line feed after the rest comes from drinks1, so a last line without one runs
// straight into its partner.
const ConversionCase conversion_cases[] = {
    {"empty_database", "", "", "", 0},
    {"one_record", "Margarita 21 13  3451234 Tequila, lime\n", "Shake well.\n",
     "Margarita " + margarita_fields + " Tequila, lime\nShake well.\n\n", 1},
    {"dos_line_ends_and_ctrl_z", "Margarita 21 13  3451234 Tequila, lime\r\n\x1A", "Shake well.\r\n\x1A",
     "Margarita " + margarita_fields + " Tequila, lime\nShake well.\n\n", 1},
    {"zeros_stay_in_the_name", "Route 00 21 13  3451234 x\n", "p\n",
     "Route 00 " + margarita_fields + " x\np\n\n", 1},
    {"code_digit_inside_the_name", "Route 07 21 13  3451234 Tequila, lime\n", "p\n",
     "Route 0\nDrink type: Punch \nTemp: Cold \nServe at: Cocktails \nSeason(s): Winter Spring Summer "
     "34 Tequila, lime\np\n\n",
     1},
    {"empty_rest_of_line", "Margarita 21 13  3451234\n", "Shake well.\n",
     "Margarita " + margarita_fields + "\nShake well.\n\n", 1},
    {"last_line_without_line_feed", "Margarita 21 13  3451234 Tequila, lime", "Shake well.\n",
     "Margarita " + margarita_fields + " Tequila, limeShake well.\n\n", 1},
    {"input_ends_inside_the_coded_run", "Negroni 8", "Stir.\n",
     "Negroni " + "\nDrink type: Sour \nTemp: \nServe at: \nSeason(s): "s + "Stir.\n\n", 1},
    {"empty_drinks2_ends_after_first_block",
     "Margarita 21 13  3451234 A\nMargarita 21 13  3451234 B\n", "",
     "Margarita " + margarita_fields + " A\n\n", 1},
    {"drinks2_shorter_ends_after_first_unpaired_block",
     "Margarita 21 13  3451234 A\nMargarita 21 13  3451234 B\nMargarita 21 13  3451234 C\n", "first\n",
     "Margarita " + margarita_fields + " A\nfirst\n\n" + "Margarita " + margarita_fields + " B\n\n", 2},
    {"partner_line_without_line_feed_ends_the_run",
     "Margarita 21 13  3451234 A\nMargarita 21 13  3451234 B\n", "a",
     "Margarita " + margarita_fields + " A\na\n", 1},
    {"trailer_without_codes_is_echoed", "Margarita 21 13  3451234 x\n\nThe end.\n", "p\nq\n",
     "Margarita " + margarita_fields + " x\np\n\n" + "\nThe end.\n", 1},
    {"ctrl_z_inside_rest_of_line",
     "Margarita 21 13  3451234 Tequ\x1Ala, lime\nMargarita 21 13  3451234 B\n", "Shake well.\nx\n",
     "Margarita " + margarita_fields + " TequShake well.\n\n", 1},
    {"ff_is_dropped_from_copied_text", "Mar\xFFgarita 21 13  3451234 Tequila\xFF, lime\n", "Sha\xFFke\n",
     "Margarita " + margarita_fields + " Tequila, lime\nShake\n\n", 1},
    {"leading_lines_and_two_records",
     "Title\nMargarita 21 13  3451234 A\nSour Route 0 91 40  9  12 3 B\n", "first\nsecond\n",
     "Title\nMargarita " + margarita_fields + " A\nfirst\n\n" +
         "Sour Route 0 \nDrink type: Wine Blender \nTemp: Room temp \nServe at: Party "
         "\nSeason(s): Spring Summer Fall  B\nsecond\n\n",
     2},
    {"nul_and_high_bytes_are_copied", "Caf\xE9\x00 21 13  3451234 \x80\n"s, "\x01\xFE\n",
     "Caf\xE9\x00 "s + margarita_fields + " \x80\n\x01\xFE\n\n", 1},
};

class ConversionCaseTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionCaseTest, WritesTheReportAndProgress) {
    const ConversionCase& c = GetParam();
    const Converted converted = convert_in_memory(c.drinks1, c.drinks2);
    EXPECT_EQ(converted.report, dos(c.report));
    EXPECT_EQ(converted.console, banner + std::string(static_cast<std::size_t>(c.dots), '.'));
}

/// Each line feed of the text as CR LF, the way a DOS editor stores it.
std::string with_cr_lf(const std::string& text) { return dos(text); }

/// Carriage returns scattered through the text, runs of them included.
std::string with_stray_carriage_returns(const std::string& text) {
    std::string scattered;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Puts 0, 1, 2, then again 0 carriage returns before the characters: "abcd" becomes a, CR,
        // b, CR, CR, c, d, with one more CR at the end. Some fall inside a coded run, where a byte
        // that counted would shift the positions after it.
        scattered.append(at % 3, '\r');
        scattered.push_back(text[at]);
    }
    return scattered + "\r";
}

/// A Ctrl-Z and bytes that would change the report if they were read.
std::string with_junk_after_ctrl_z(const std::string& text) {
    // The junk is a whole record with its line feed, so reading past the Ctrl-Z would give drinks1
    // another drink and drinks2 another partner line.
    return text + "\x1AMargarita 21 13  3451234 junk\n";
}

TEST_P(ConversionCaseTest, LineEndsCarriageReturnsAndTrailingJunkChangeNothing) {
    const ConversionCase& c = GetParam();
    const Converted plain = convert_in_memory(c.drinks1, c.drinks2);
    // Both files are changed at once, and the result is held against the unchanged run, not the
    // expected report, so a failure here points at the line ends and not at the framing of
    // records.
    for (const auto change : {with_cr_lf, with_stray_carriage_returns, with_junk_after_ctrl_z}) {
        const Converted changed = convert_in_memory(change(c.drinks1), change(c.drinks2));
        EXPECT_EQ(changed.report, plain.report);
        EXPECT_EQ(changed.console, plain.console);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ConversionCaseTest, ::testing::ValuesIn(conversion_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Conversion, SurplusLinesOfDrinks2AreNeverRead) {
    std::string surplus;
    while (surplus.size() < 4 * textfile::buffer_size) {
        surplus += "A line that belongs to no drink.\n";
    }
    const std::string drinks1 = "Margarita 21 13  3451234 Tequila, lime\n";
    const Converted paired = convert_in_memory(drinks1, "Shake well.\n");
    const Converted with_surplus = convert_in_memory(drinks1, "Shake well.\n" + surplus);
    EXPECT_EQ(with_surplus.report, paired.report);
    // One drink needs one line, which the first fill of the buffer holds. The reader may have
    // taken in surplus text along with it, so the offset is allowed one buffer out of the four and
    // more that the file has.
    EXPECT_LE(with_surplus.drinks2_offset, static_cast<std::int64_t>(textfile::buffer_size));
}

/// The records a run converts before drinks2 gives out after `partners`
/// lines, and those that count_records then finds left in drinks1.
struct Framed {
    std::uint64_t converted;
    std::uint64_t left;
};

Framed convert_then_count(const std::string& drinks1_bytes, int partners) {
    MemoryFile drinks1_file(drinks1_bytes);
    MemoryFile drinks2_file(repeated("Shake well.\n", partners));
    MemoryFile report_file;
    MemoryFile console_file;
    textfile::TextReader drinks1(drinks1_file.fd());
    textfile::TextReader drinks2(drinks2_file.fd());
    textfile::TextWriter report(report_file.fd(), textfile::Destination::file);
    textfile::TextWriter console(console_file.fd(), textfile::Destination::redirected_output);
    const drinks::Tally tally = drinks::convert({drinks1, drinks2, report, console});
    // Counts with the same reader, which goes on from where the conversion stopped; a new reader
    // on the file would miss the bytes this one has already buffered.
    return {tally.records, drinks::count_records(drinks1)};
}

/// count_records frames the records that drinks2 left unconverted on its
/// own; the warning's number is right only if it frames them as the
/// conversion would have, wherever drinks2 gave out.
TEST(CountRecords, FramesTheRecordsLeftAsTheConversionDoes) {
    struct Case {
        const char* name;
        std::string drinks1;
        std::uint64_t records;
    };
    const std::string margarita = "Margarita 21 13  3451234 Tequila, lime\n";
    // In line_feed_early_in_the_run the line feed is position 2 and the space before Gin is
    // position 14, so the 1 in "Gin 1" belongs to the rest of the line and starts no record: two,
    // this one and the last make 4.
    const Case cases[] = {
        {"a_record_a_line", repeated(margarita, 4), 4},
        // Position 14 is the line feed, so the next line is that record's
        // rest, code digits and all.
        {"run_ends_at_a_line_feed_in_position_14",
         repeated(margarita, 2) + "Negroni 2  4   457000\nGin 1 and Campari, stirred\n" + margarita, 4},
        {"line_feed_early_in_the_run", repeated(margarita, 2) + "Negroni 2\n4   4570000 Gin 1\n" + margarita, 4},
        {"trailer_without_codes", repeated(margarita, 3) + "The end.\n", 3},
        {"last_record_ends_inside_its_run", repeated(margarita, 2) + "Negroni 8", 3},
    };
    for (const Case& c : cases) {
        // A run converts one record more than it has partner lines, unless drinks1 ends first.
        // Four records therefore split into 1 and 3, 2 and 2, 3 and 1, then 4 and 0, and
        // count_records has to take over at a different record each time while the sum stays the
        // same.
        for (const int partners : {0, 1, 2, 100}) {
            const Framed framed = convert_then_count(c.drinks1, partners);
            EXPECT_EQ(framed.converted + framed.left, c.records) << c.name << ", " << partners << " lines of drinks2";
        }
    }
}

}  // namespace
