// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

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

}  // namespace oracle
