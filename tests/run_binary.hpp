// SPDX-License-Identifier: MIT
// The end-to-end tests' runner of the built program.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

/// What the program's standard output is connected to.
enum class StandardOutput {
    pipe,         ///< a pipe the test reads
    closed_pipe,  ///< a pipe whose reading end is already closed
    closed,       ///< no descriptor 1 at all
    terminal,     ///< a pseudo-terminal in raw mode, which the test reads
};

/// A program that regressed into a loop, or into reading its own report as
/// it writes it, must fail its test within seconds and fill no disk: every
/// run is killed after `time_limit`, and may write no file larger than
/// `file_size_limit`. Both are far beyond what any test needs.
inline constexpr std::chrono::seconds default_time_limit{20};
inline constexpr rlim_t default_file_size_limit = 4 << 20;

struct Invocation {
    std::vector<std::string> arguments;
    StandardOutput standard_output = StandardOutput::pipe;
    std::chrono::milliseconds time_limit = default_time_limit;
    /// A test that sets another limit expects the program to meet it.
    rlim_t file_size_limit = default_file_size_limit;
    bool close_standard_input_and_error = false;
    /// Run as the unprivileged user "nobody" when the tests run as root, so
    /// that file permissions mean something; the directory must let it in.
    /// The program then runs from a copy that "nobody" can reach, wherever
    /// the build tree is.
    bool unprivileged = false;
};

struct Finished {
    int exit_status = -1;  ///< -1 when it ended by a signal
    int signal = 0;
    std::string standard_output;
    std::string standard_error;
};

/// Runs the built program in `directory` and collects what it showed. A run
/// that outlives its time limit is killed, and one that meets the default
/// file size limit is stopped by it; either fails the calling test.
Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation = {});

/// The same, but first hands the running program's process id and its
/// standard output to `meanwhile`, which may read some of it (that part is
/// not collected) and signal the program; it must not block for long.
Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation,
                       const std::function<void(pid_t program, int standard_output)>& meanwhile);

/// The program the runs start: DRINKCONV_PROGRAM when it is set (a cross
/// build's program, started through the command in DRINKCONV_EMULATOR,
/// such as Wine or qemu-user), or else the program of this build.
std::string program_under_test();

/// Whether the program under test is a Windows program (run under Wine).
bool program_is_for_windows();

/// Why runs as "nobody" cannot be made here, or empty when they can: the
/// tests are not run by root (nothing to drop), or "nobody" can reach a
/// copy of the program and a fresh temporary directory.
std::string why_unprivileged_runs_are_impossible();

}  // namespace testing_support
