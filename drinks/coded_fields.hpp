// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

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

/// Writes the four labelled lines of one record's coded run to the report.
/// `first_digit` is the code digit that ended the scan; the other thirteen
/// positions are read from `drinks1`, always exactly thirteen reads.
void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report);

}  // namespace drinks
