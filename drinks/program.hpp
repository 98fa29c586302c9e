#pragma once

#include "textfile/system_io.hpp"

#include <string>
#include <vector>

namespace drinks {

inline constexpr const char* drinks1_name = "drinks1.dat";
inline constexpr const char* drinks2_name = "drinks2.dat";
inline constexpr const char* report_name = "drinks.out";

/// How a whole run ended: the exit status, and one diagnostic line (without
/// its line feed) per failure, in the order of the files.
struct Outcome {
    int exit_status = 0;
    std::vector<std::string> diagnostics;
};

/// Converts drinks1.dat and drinks2.dat in the current directory into
/// drinks.out, with the banner and progress on `console_fd`. Every transfer
/// goes through `io`. Prints nothing itself and never exits.
Outcome run_program(int console_fd, textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
