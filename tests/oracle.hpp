// SPDX-License-Identifier: MIT
// The oracle: a second reading of the rules, for the tests alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {

/// A second reading of the conversion rules, written to be checked against
/// the streaming program: whole buffers instead of streams, no code shared
/// with the program, no buffers of any fixed size.

/// The characters a DOS text file delivers: everything before the first
/// Ctrl-Z, with every carriage return taken out.
std::string delivered(std::string_view bytes);

/// The bytes a text writer puts in a file for `text`: CR LF for each line
/// feed, and no 0xFF.
std::string as_file_bytes(std::string_view text);

struct Conversion {
    std::string report;           ///< the bytes of drinks.out
    std::string standard_output;  ///< the bytes of standard output
};

/// What one run makes of the bytes of drinks1.dat and drinks2.dat.
Conversion convert(std::string_view drinks1_bytes, std::string_view drinks2_bytes);

/// One record as the exports give it, its text still the database's bytes.
struct Record {
    std::uint64_t number = 0;
    std::string name;
    std::string codes;
    /// Drink types, temperatures, occasions, seasons, without trailing spaces.
    std::array<std::vector<std::string>, 4> labels;
    std::string text;
    std::optional<std::string> notes;  ///< none when drinks2 had ended
};

struct Records {
    std::vector<Record> records;
    std::optional<std::string> trailing_text;
};

/// The records one run frames in the bytes of drinks1.dat and drinks2.dat,
/// and the text after the last of them.
Records records(std::string_view drinks1_bytes, std::string_view drinks2_bytes);

}  // namespace oracle
