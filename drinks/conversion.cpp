#include "drinks/conversion.hpp"

#include "drinks/coded_fields.hpp"

namespace drinks {

namespace {

using textfile::end_of_input;

/// Echoes the record's leading text to the report and gives the code digit
/// that ends it, or end of input when drinks1 ends first.
int scan_to_code_digit(textfile::TextReader& drinks1, textfile::TextWriter& report) {
    for (;;) {
        report.put_plain(drinks1.take_plain(code_digits));
        const int character = drinks1.read();
        if (character == end_of_input || is_code_digit(character)) {
            return character;
        }
        report.put(static_cast<unsigned char>(character));
    }
}

/// Copies characters up to and including the next line feed, or up to the
/// end of the input, which is not written.
void copy_line(textfile::TextReader& input, textfile::TextWriter& report) {
    for (;;) {
        report.put_plain(input.take_plain(textfile::no_bytes));
        const int character = input.read();
        if (character == end_of_input) {
            return;
        }
        report.put(static_cast<unsigned char>(character));
        if (character == '\n') {
            return;
        }
    }
}

}  // namespace

void convert(const Streams& streams) {
    streams.console.put("\nDrink data converter");
    for (;;) {
        const int first_digit = scan_to_code_digit(streams.drinks1, streams.report);
        if (first_digit == end_of_input) {
            return;
        }
        decode_coded_fields(first_digit, streams.drinks1, streams.report);
        streams.console.put('.');
        copy_line(streams.drinks1, streams.report);
        copy_line(streams.drinks2, streams.report);
        streams.report.put('\n');
        // An input that ended inside this block still let the block finish;
        // the run stops only now, so no block is left half written.
        if (streams.drinks1.has_ended() || streams.drinks2.has_ended()) {
            return;
        }
    }
}

}  // namespace drinks
