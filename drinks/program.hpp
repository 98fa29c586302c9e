// SPDX-License-Identifier: MIT
#pragma once

#include "drinks/conversion.hpp"
#include "textfile/system_io.hpp"

#include <array>
#include <cstddef>

namespace drinks {

inline constexpr const char* drinks1_name = "drinks1.dat";
inline constexpr const char* drinks2_name = "drinks2.dat";
inline constexpr const char* report_name = "drinks.out";
inline constexpr const char* csv_name = "drinks.csv";
inline constexpr const char* json_name = "drinks.json";

/// The file a run of `format` writes.
constexpr const char* output_name(Format format) {
    switch (format) {
    case Format::report: return report_name;
    case Format::csv: return csv_name;
    case Format::json: return json_name;
    }
    return report_name;
}

/// The exit statuses besides 0, the whole report written.
inline constexpr int status_failed = 1;       ///< a file could not be found, opened, read or written
inline constexpr int status_wrong_usage = 2;  ///< the command line asked for what cannot be done

/// One line for standard error, without its line feed. The program's texts
/// are fixed but for a path, a number and the system's reason, so a fixed
/// size holds them all without allocating. Left unset until written.
struct Message {
    char text[textfile::path_capacity + 512];
};

/// How a whole run ended: the exit status, and its messages in order: one
/// line per failure, in the order of the files, then one per warning that
/// the inputs do not line up. Warnings do not change the status.
struct Outcome {
    /// The most a run can say: a failure in each of the three files, then
    /// the three warnings. A run that stops before converting says one line.
    static constexpr std::size_t capacity = 6;

    int exit_status = 0;
    std::size_t message_count = 0;
    std::array<Message, capacity> messages;  ///< the first `message_count` are set
};

/// Converts drinks1.dat and drinks2.dat into drinks.out, or into the export
/// `choices` asks for (drinks.csv, drinks.json), each found under its name
/// in any case, in the folder `operand` names, or in the folder of the
/// database's file it names; `nullptr` means the current folder. The
/// banner and progress go to `console_fd`. Every call to the operating
/// system goes through `io`. Prints nothing itself and never exits.
Outcome run_program(const char* operand, const Choices& choices, int console_fd,
                    const textfile::SystemIo& io = textfile::system_io());

/// The report, as a run without options makes it.
Outcome run_program(const char* operand, int console_fd, const textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
