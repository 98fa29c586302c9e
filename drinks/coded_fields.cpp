#include "drinks/coded_fields.hpp"

#include <cstring>

namespace drinks {

namespace {

/// The fourteen characters of a coded run, counted from 1 as in the layout.
/// A position past the end of the input holds NUL, which like end of input
/// has no label in any table.
struct CodedRun {
    unsigned char position[15];
};

/// Performs the decoder's thirteen reads. The usual run of digits and spaces
/// is taken from the reader's buffer in one go; whatever stops that (a line
/// feed, a carriage return, the end of the buffer or of the input) is read
/// one character at a time. Reading the whole run before writing changes no
/// byte of either file.
CodedRun read_coded_run(int first_digit, textfile::TextReader& drinks1) {
    CodedRun run{};
    run.position[1] = static_cast<unsigned char>(first_digit);
    const std::string_view plain = drinks1.take_plain(textfile::no_bytes, 13);
    std::memcpy(run.position + 2, plain.data(), plain.size());
    for (std::size_t position = 2 + plain.size(); position <= 14; ++position) {
        const int character = drinks1.read();
        run.position[position] = character == textfile::end_of_input ? '\0' : static_cast<unsigned char>(character);
    }
    return run;
}

void write_label(std::optional<std::string_view> label, textfile::TextWriter& report) {
    if (label) {
        report.put_plain(*label);
    }
}

/// Starts a field line: the line feed ends the line before it.
void start_field(std::string_view header, textfile::TextWriter& report) {
    report.put('\n');
    report.put_plain(header);
}

}  // namespace

void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report) {
    const CodedRun run = read_coded_run(first_digit, drinks1);
    const unsigned char* code = run.position;

    // Positions 1 and 2: drink types; 3 is a gap.
    start_field("Drink type: ", report);
    write_label(drink_type_label(code[1]), report);
    write_label(drink_type_label(code[2]), report);

    // Positions 4 and 5: temperatures; 6 and 7 are a gap.
    start_field("Temp: ", report);
    write_label(temperature_label(code[4]), report);
    write_label(temperature_label(code[5]), report);
    report.put('\n');

    // Positions 8 to 10: occasions.
    report.put_plain("Serve at: ");
    for (int position = 8; position <= 10; ++position) {
        write_label(serve_at_label(code[position]), report);
    }

    // Positions 11 to 14: seasons. Whatever the run copies next follows the
    // last label on the same line.
    start_field("Season(s): ", report);
    for (int position = 11; position <= 14; ++position) {
        write_label(season_label(code[position]), report);
    }
}

}  // namespace drinks
