// SPDX-License-Identifier: MIT
#include "drinks/coded_fields.hpp"

#include "textfile/text_block.hpp"

#include <cstring>

namespace drinks {

namespace {

using textfile::ShortText;

/// A code table (coded_fields.hpp) turned into a look-up by byte value, made
/// when the program is compiled: a character outside the table gets an
/// empty label.
struct LabelTable {
    ShortText label[256];

    const ShortText& operator[](unsigned char code) const { return label[code]; }
};

template <std::optional<std::string_view> (*label_of)(int)>
constexpr LabelTable make_label_table() {
    LabelTable table;
    for (int code = 0; code <= 0xFF; ++code) {
        table.label[code] = textfile::short_text(label_of(code).value_or(""));
    }
    return table;
}

constexpr LabelTable drink_types = make_label_table<drink_type_label>();
constexpr LabelTable temperatures = make_label_table<temperature_label>();
constexpr LabelTable serve_at = make_label_table<serve_at_label>();
constexpr LabelTable seasons = make_label_table<season_label>();

/// The four lines of a block at their longest: headers, labels, line ends.
constexpr std::size_t longest_fields = 12 + 6 + 10 + 11 + 2 * 12 + 2 * 10 + 3 * 10 + 4 * 7 + 4 * 2;

/// Starts a field line: the line end ends the line before it.
void start_field(textfile::BlockBuilder& fields, const ShortText& header) {
    fields.add_line_end();
    fields.add(header);
}

constexpr ShortText drink_type_header = textfile::short_text("Drink type: ");
constexpr ShortText temperature_header = textfile::short_text("Temp: ");
constexpr ShortText serve_at_header = textfile::short_text("Serve at: ");
constexpr ShortText season_header = textfile::short_text("Season(s): ");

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
    textfile::BlockBuilder fields = report.start_block<longest_fields>();

    // Positions 1 and 2: drink types; 3 is a gap.
    start_field(fields, drink_type_header);
    fields.add(drink_types[code[1]]);
    fields.add(drink_types[code[2]]);

    // Positions 4 and 5: temperatures; 6 and 7 are a gap.
    start_field(fields, temperature_header);
    fields.add(temperatures[code[4]]);
    fields.add(temperatures[code[5]]);

    // Positions 8 to 10: occasions.
    start_field(fields, serve_at_header);
    for (int position = 8; position <= 10; ++position) {
        fields.add(serve_at[code[position]]);
    }

    // Positions 11 to 14: seasons. Whatever the run copies next follows the
    // last label on the same line.
    start_field(fields, season_header);
    for (int position = 11; position <= 14; ++position) {
        fields.add(seasons[code[position]]);
    }

    report.end_block(fields);
}

}  // namespace drinks
