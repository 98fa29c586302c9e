// SPDX-License-Identifier: MIT
#include "drinks/conversion.hpp"

#include "drinks/coded_fields.hpp"
#include "textfile/plain_copy.hpp"

namespace drinks {

namespace {

using textfile::end_of_input;

/// Echoes the record's leading text to the report and gives the code digit
/// that ends it, or end of input when drinks1 ends first.
int scan_to_code_digit(textfile::TextReader& drinks1, textfile::TextWriter& report) {
    for (;;) {
        textfile::copy_plain(drinks1, report, code_digits);
        const int character = drinks1.read();
        if (character == end_of_input || is_code_digit(character)) {
            return character;
        }
        report.put(static_cast<unsigned char>(character));
    }
}

}  // namespace

Tally convert(const Streams& streams) {
    textfile::TextReader& drinks1 = streams.drinks1;
    textfile::TextReader& drinks2 = streams.drinks2;
    textfile::TextWriter& report = streams.report;
    textfile::TextWriter& console = streams.console;
    Tally tally;
    console.put("\nDrink data converter");
    for (;;) {
        const int first_digit = scan_to_code_digit(drinks1, report);
        if (first_digit == end_of_input) {
            return tally;
        }
        const std::uint64_t record = ++tally.records;
        decode_coded_fields(first_digit, drinks1, report);
        if (drinks1.has_ended()) {
            tally.cut_record = record;
        }
        console.put('.');
        textfile::copy_line(drinks1, report);
        if (!textfile::copy_line(drinks2, report)) {
            tally.unpartnered_record = record;
        }
        report.put('\n');
        // An input that ended inside this block still let the block finish;
        // the run stops only now, so no block is left half written.
        if (drinks1.has_ended() || drinks2.has_ended()) {
            return tally;
        }
    }
}

std::uint64_t count_records(textfile::TextReader& drinks1) {
    std::uint64_t records = 0;
    for (;;) {
        int character = drinks1.read();
        while (character != end_of_input && !is_code_digit(character)) {
            character = drinks1.read();
        }
        if (character == end_of_input) {
            return records;
        }
        ++records;
        for (int position = 2; position <= 14; ++position) {
            drinks1.read();
        }
        textfile::skip_line(drinks1);
        if (drinks1.has_ended()) {
            return records;
        }
    }
}

}  // namespace drinks
