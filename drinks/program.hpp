// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/system_io.hpp"

#include <array>
#include <cstddef>

namespace drinks {

inline constexpr const char* drinks1_name = "drinks1.dat";
inline constexpr const char* drinks2_name = "drinks2.dat";
inline constexpr const char* report_name = "drinks.out";

/// One line for standard error, without its line feed. The program's texts
/// are short and fixed but for a number and the system's reason, so a fixed
/// size holds them all without allocating.
struct Message {
    char text[192];
};

/// How a whole run ended: the exit status, and its messages in order: one
/// line per failure, in the order of the files, then one per warning that
/// the inputs do not line up. Warnings do not change the status.
struct Outcome {
    /// A failure in each of the three files, and at most two warnings.
    static constexpr std::size_t capacity = 5;

    int exit_status = 0;
    std::size_t message_count = 0;
    std::array<Message, capacity> messages{};
};

/// Converts drinks1.dat and drinks2.dat in the current directory into
/// drinks.out, with the banner and progress on `console_fd`. Every call to
/// the operating system goes through `io`. Prints nothing itself and never
/// exits.
Outcome run_program(int console_fd, const textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
