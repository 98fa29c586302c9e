// SPDX-License-Identifier: MIT
// Every export read back as a spreadsheet or a script reads it, and compared
// with the oracle's records: in every format, code page and delimiter, on
// the sample, on databases made to break quoting and escaping, and on
// generated ones. In process, so that every platform's suite runs it.

#include "database_generator.hpp"
#include "export_reader.hpp"
#include "oracle.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::example;

/// Every byte from `first` to 0xFF but those that would frame the record
/// otherwise: line ends, Ctrl-Z, and the code digits when it is a name.
std::string every_byte(bool in_a_name) {
    std::string bytes;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const bool digit = byte >= '1' && byte <= '9';
        if (byte != '\n' && byte != '\r' && byte != 0x1A && !(in_a_name && digit)) {
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

struct Database {
    const char* name;
    std::string drinks1;
    std::string drinks2;
};

std::vector<Database> databases() {
    std::vector<Database> all = {
        {"sample", example("drinks1.dat"), example("drinks2.dat")},
        // Formulas, quotes, every delimiter and markup in every text field,
        // a name over two lines, every byte, a record cut inside its codes
        // that drinks2 has no line for.
        {"hostile",
         "=HYPERLINK(\"http://x/\") a, b; c\td 21 13  3451234 +\"quoted\", <b>&amp;</b>\r\n"
         "\t @two\nlines 9 4 12  9999444 -" + every_byte(false) + "\r\n" +
             every_byte(true) + " 11 11  1111111 \t" + every_byte(false) + "\r\nlast 8",
         "@SUM(1+1)\r\n\"\", ;\t\\\r\n" + every_byte(false) + "\r\n"},
        // A name whose line feed is all that calls for quotes in CSV.
        {"line feed alone", "two\nlines 9 4 12  9999444 plain\r\n", "cola\r\n"},
        {"trailing text", "X 11 11  1111111 y\r\n  \r\n =after, \"it\"  \r\n", "z\r\n"},
        {"empty", "", ""},
        // UTF-8 with an editor's mark, the line separator that ends a
        // script's line, a character past U+FFFF, and what is no UTF-8:
        // a Latin-1 byte, a character cut short by the line's end.
        {"utf8", "\xEF\xBB\xBF \tPi\xC3\xB1" "a \xE2\x80\xA8 21 13  3451234 \xF0\x9F\x8D\xB9 caf\xE9 \xE2\x82\r\n",
         "\xE2\x80\x9C" "fine\xE2\x80\x9D \xC3\r\n"},
        {"utf8 mark alone", "\xEF\xBB\xBF\r\n", ""},
    };
    testing_support::DatabaseGenerator generator(31);
    for (int round = 0; round < testing_support::rounds(20); ++round) {
        const auto database = generator.any(4000);
        all.push_back({"generated", database.drinks1, database.drinks2});
    }
    return all;
}

/// Every export a run can write: each format, each code page, CSV by each
/// delimiter.
std::vector<drinks::Choices> every_export() {
    std::vector<drinks::Choices> all;
    for (const drinks::CodePage code_page : drinks::code_pages) {
        for (const drinks::DelimiterName& delimiter : drinks::delimiter_names) {
            all.push_back({.format = drinks::Format::csv, .code_page = code_page, .delimiter = delimiter.delimiter});
        }
        all.push_back({.format = drinks::Format::json, .code_page = code_page});
        all.push_back({.format = drinks::Format::html, .code_page = code_page});
    }
    return all;
}

TEST(ExportReading, EveryExportReadsBackAsTheOraclesRecords) {
    const std::vector<drinks::Choices> exports = every_export();
    for (const Database& database : databases()) {
        const oracle::Records records = oracle::records(database.drinks1, database.drinks2);
        for (const drinks::Choices& choices : exports) {
            const std::string exported =
                testing_support::convert_in_memory(database.drinks1, database.drinks2, choices).report;
            ASSERT_EQ(export_reader::mismatch(exported, choices, records), "")
                << database.name << ", " << drinks::output_name(choices.format) << ", code page "
                << drinks::code_page_name(choices.code_page) << ", delimiter "
                << static_cast<int>(drinks::delimiter_character(choices.delimiter));
        }
    }
}

}  // namespace
