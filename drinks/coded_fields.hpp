// SPDX-License-Identifier: MIT
// The coded fields: the code digits, the four code tables, the layout of a
// coded run and its reading.
#pragma once

#include "textfile/text_block.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace drinks {

/// A code digit is "1" to "9"; "0" is not one, so it stays in the free text.
inline constexpr textfile::ByteRange code_digits{'1', 9};

constexpr bool is_code_digit(int character) {
    return character != textfile::end_of_input && code_digits.contains(static_cast<unsigned char>(character));
}

// The four code tables. Each gives the label of a code character, with the
// label's own trailing space, or nothing for a character outside the table
// (end of input included). They live here so that the decoder's calls are
// inlined into table look-ups.

constexpr std::optional<std::string_view> drink_type_label(int code) {
    switch (code) {
    case '1': return "Blender ";
    case '2': return "Cocktail ";
    case '3': return "Coffee ";
    case '4': return "Cordial ";
    case '5': return "Creme ";
    case '6': return "Pousse Cafe ";
    case '7': return "Punch ";
    case '8': return "Sour ";
    case '9': return "Wine ";
    default: return std::nullopt;
    }
}

constexpr std::optional<std::string_view> temperature_label(int code) {
    switch (code) {
    case '1': return "Cold ";
    case '2': return "Frozen ";
    case '3': return "Hot ";
    case '4': return "Room temp ";
    default: return std::nullopt;
    }
}

constexpr std::optional<std::string_view> serve_at_label(int code) {
    switch (code) {
    case '1': return "Brunch ";
    case '2': return "Lunch ";
    case '3': return "Cocktails ";
    case '4': return "Aperitif ";
    case '5': return "Dinner ";
    case '6': return "Dessert ";
    case '7': return "Evening ";
    case '8': return "Nightcap ";
    case '9': return "Party ";
    default: return std::nullopt;
    }
}

constexpr std::optional<std::string_view> season_label(int code) {
    switch (code) {
    case '1': return "Spring ";
    case '2': return "Summer ";
    case '3': return "Fall ";
    case '4': return "Winter ";
    default: return std::nullopt;
    }
}

/// One of the four coded fields: the positions of the coded run that hold
/// its codes, counted from 1, and its code table.
struct CodedField {
    int first;
    int last;
    std::optional<std::string_view> (*label_of)(int);
};

/// The layout of a coded run, in the order the fields are written. The
/// positions between them (3, 6 and 7) are gaps that hold no code.
inline constexpr CodedField coded_fields[] = {
    {1, 2, drink_type_label},
    {4, 5, temperature_label},
    {8, 10, serve_at_label},
    {11, 14, season_label},
};

/// A code table turned into a look-up by byte value, made when the program
/// is compiled: a character outside the table gets an empty label.
struct LabelTable {
    textfile::ShortText label[256];

    const textfile::ShortText& operator[](unsigned char code) const { return label[code]; }
};

/// The table of coded_fields[field].
const LabelTable& label_table(std::size_t field);

/// The fourteen characters of a coded run, counted from 1 as in the layout:
/// the code digit that ended the scan, then the thirteen the decoder reads.
/// A position past the end of the input holds NUL, which like end of input
/// has no label in any table.
class CodedRun {
public:
    static constexpr int positions = 14;

    /// Space for the thirteen characters when they are not all in the
    /// reader's buffer.
    using Copy = unsigned char[positions - 1];

    CodedRun(int first_digit, const unsigned char* rest, int length)
        : first_(static_cast<unsigned char>(first_digit)), length_(length), rest_(rest) {}

    unsigned char operator[](int position) const { return position == 1 ? first_ : rest_[position - 2]; }

    /// How many of the positions the input filled: fewer than fourteen
    /// when it ended inside the run. A line feed fills one like any other.
    int length() const { return length_; }

    /// Puts the fourteen positions at `to` in one go, NUL where the input
    /// filled none (nothing after a run made of no input at all).
    void copy_to(unsigned char* to) const {
        to[0] = first_;
        if (rest_ != nullptr) {
            std::memcpy(to + 1, rest_, positions - 1);
        }
    }

private:
    unsigned char first_;
    int length_;
    const unsigned char* rest_;
};

/// read_coded_run's way for a run that is not all plain text in the buffer,
/// out of line so that the usual case needs few registers.
CodedRun read_coded_run_slowly(int first_digit, textfile::TextReader& drinks1, CodedRun::Copy& copy);

/// Performs the decoder's thirteen reads. The usual run of digits and spaces
/// is taken from the reader's buffer in one go and read where it stands,
/// valid until the next read; a run with anything else in it (a line feed,
/// a carriage return), or cut by the end of the buffer or of the input, is
/// read one character at a time into `copy`. Reading the whole run before
/// writing changes no byte of either file.
inline CodedRun read_coded_run(int first_digit, textfile::TextReader& drinks1, CodedRun::Copy& copy) {
    if (const unsigned char* rest = drinks1.take_plain_run(sizeof copy)) {
        return {first_digit, rest, CodedRun::positions};
    }
    return read_coded_run_slowly(first_digit, drinks1, copy);
}

/// Writes the four labelled lines of one record's coded run to the report.
/// `first_digit` is the code digit that ended the scan; the other thirteen
/// positions are read from `drinks1`, read as read_coded_run reads them.
void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report);

}  // namespace drinks
