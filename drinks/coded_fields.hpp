#pragma once

#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <optional>
#include <string_view>

namespace drinks {

/// A code digit is "1" to "9"; "0" is not one, so it stays in the free text.
constexpr bool is_code_digit(int character) { return character >= '1' && character <= '9'; }

// The four code tables. Each gives the label of a code character, with the
// label's own trailing space, or nothing for a character outside the table
// (end of input included).
std::optional<std::string_view> drink_type_label(int code);
std::optional<std::string_view> temperature_label(int code);
std::optional<std::string_view> serve_at_label(int code);
std::optional<std::string_view> season_label(int code);

/// Writes the four labelled lines of one record's coded run to the report.
/// `first_digit` is the code digit that ended the scan; the other thirteen
/// positions are read from `drinks1`, always exactly thirteen reads.
void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report);

}  // namespace drinks
