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

/// Copies characters up to and including the next line feed, or up to the
/// end of the input, which is not written. Gives false when the input had
/// nothing left to copy.
bool copy_line(textfile::TextReader& input, textfile::TextWriter& report) {
    bool copied = false;
    for (;;) {
        const textfile::Copied run = textfile::copy_line_text(input, report);
        if (run == textfile::Copied::line) {
            return true;
        }
        if (run == textfile::Copied::text) {
            copied = true;
        }
        const int character = input.read();
        if (character == end_of_input) {
            return copied;
        }
        report.put(static_cast<unsigned char>(character));
        if (character == '\n') {
            return true;
        }
        copied = true;
    }
}

/// Reads past the rest of a line, or to the end of the input.
void skip_line(textfile::TextReader& input) {
    for (int character = input.read(); character != end_of_input && character != '\n';
         character = input.read()) {
    }
}

}  // namespace

Tally convert(const Streams& streams) {
    Tally tally;
    streams.console.put("\nDrink data converter");
    for (;;) {
        const int first_digit = scan_to_code_digit(streams.drinks1, streams.report);
        if (first_digit == end_of_input) {
            return tally;
        }
        const std::uint64_t record = ++tally.records;
        decode_coded_fields(first_digit, streams.drinks1, streams.report);
        if (streams.drinks1.has_ended()) {
            tally.cut_record = record;
        }
        streams.console.put('.');
        copy_line(streams.drinks1, streams.report);
        if (!copy_line(streams.drinks2, streams.report)) {
            tally.unpartnered_record = record;
        }
        streams.report.put('\n');
        // An input that ended inside this block still let the block finish;
        // the run stops only now, so no block is left half written.
        if (streams.drinks1.has_ended() || streams.drinks2.has_ended()) {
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
