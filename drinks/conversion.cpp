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

/// The rest of copy_line, one character at a time, after a run that was not
/// a whole line: `copied` tells whether that run had any text.
[[gnu::noinline]] bool finish_line(textfile::TextReader& input, textfile::TextWriter& report, bool copied) {
    for (;;) {
        const int character = input.read();
        if (character == end_of_input) {
            return copied;
        }
        report.put(static_cast<unsigned char>(character));
        if (character == '\n') {
            return true;
        }
        copied = true;
        const textfile::Copied run = textfile::copy_line_text(input, report);
        if (run == textfile::Copied::line) {
            return true;
        }
    }
}

/// Copies characters up to and including the next line feed, or up to the
/// end of the input, which is not written. Gives false when the input had
/// nothing left to copy. Usually the whole line is in one run.
bool copy_line(textfile::TextReader& input, textfile::TextWriter& report) {
    const textfile::Copied run = textfile::copy_line_text(input, report);
    return run == textfile::Copied::line || finish_line(input, report, run == textfile::Copied::text);
}

/// Reads past the rest of a line, or to the end of the input.
void skip_line(textfile::TextReader& input) {
    for (int character = input.read(); character != end_of_input && character != '\n';
         character = input.read()) {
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
        copy_line(drinks1, report);
        if (!copy_line(drinks2, report)) {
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
        skip_line(drinks1);
        if (drinks1.has_ended()) {
            return records;
        }
    }
}

}  // namespace drinks
