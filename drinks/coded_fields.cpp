// SPDX-License-Identifier: MIT
// The coded run read from drinks1.dat and its four labelled lines written
// into the report.
#include "drinks/coded_fields.hpp"

#include "textfile/text_block.hpp"

#include <cstring>
#include <utility>

namespace drinks {

namespace {

using textfile::ShortText;

constexpr LabelTable make_label_table(const CodedField& field) {
    LabelTable table;
    for (int code = 0; code <= 0xFF; ++code) {
        table.label[code] = textfile::short_text(field.label_of(code).value_or(""));
    }
    return table;
}

constexpr LabelTable drink_types = make_label_table(coded_fields[0]);
constexpr LabelTable temperatures = make_label_table(coded_fields[1]);
constexpr LabelTable serve_at = make_label_table(coded_fields[2]);
constexpr LabelTable seasons = make_label_table(coded_fields[3]);

}  // namespace

const LabelTable& label_table(std::size_t field) {
    switch (field) {
    case 0: return drink_types;
    case 1: return temperatures;
    case 2: return serve_at;
    default: return seasons;
    }
}

namespace {

/// The four lines of a block at their longest: headers, labels, line ends.
constexpr std::size_t longest_fields = 12 + 6 + 10 + 11 + 2 * 12 + 2 * 10 + 3 * 10 + 4 * 7 + 4 * 2;

constexpr ShortText drink_type_header = textfile::short_text("Drink type: ");
constexpr ShortText temperature_header = textfile::short_text("Temp: ");
constexpr ShortText serve_at_header = textfile::short_text("Serve at: ");
constexpr ShortText season_header = textfile::short_text("Season(s): ");

/// The labels of the positions coded_fields gives the field, in code
/// order, each position a look-up of its own, as if written out by hand.
template <std::size_t field, int... offset>
void add_labels(textfile::BlockBuilder& fields, const LabelTable& table, const CodedRun& code,
                std::integer_sequence<int, offset...>) {
    (fields.add(table[code[coded_fields[field].first + offset]]), ...);
}

/// One field's line: the line end that ends the line before it, the header
/// and the labels.
template <std::size_t field>
void add_field(textfile::BlockBuilder& fields, const ShortText& header, const LabelTable& table,
               const CodedRun& code) {
    fields.add_line_end();
    fields.add(header);
    constexpr int positions = coded_fields[field].last - coded_fields[field].first + 1;
    add_labels<field>(fields, table, code, std::make_integer_sequence<int, positions>{});
}

}  // namespace

[[gnu::noinline]] CodedRun read_coded_run_slowly(int first_digit, textfile::TextReader& drinks1, CodedRun::Copy& copy) {
    for (std::size_t read = 0; read < sizeof copy; ++read) {
        const int character = drinks1.read();
        if (character == textfile::end_of_input) {
            // Every later read would yield end of input too, touching nothing.
            std::memset(copy + read, '\0', sizeof copy - read);
            return {first_digit, copy, static_cast<int>(1 + read)};
        }
        copy[read] = static_cast<unsigned char>(character);
    }
    return {first_digit, copy, CodedRun::positions};
}

void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report) {
    CodedRun::Copy copy;
    const CodedRun code = read_coded_run(first_digit, drinks1, copy);
    // The four lines are put together in one piece, in the report's buffer.
    // Whatever the run copies next follows the last label on the same line.
    textfile::BlockBuilder fields = report.start_block<longest_fields>();
    add_field<0>(fields, drink_type_header, drink_types, code);
    add_field<1>(fields, temperature_header, temperatures, code);
    add_field<2>(fields, serve_at_header, serve_at, code);
    add_field<3>(fields, season_header, seasons, code);
    report.end_block(fields);
}

}  // namespace drinks
