#pragma once

#include <sys/resource.h>

#include <sys/types.h>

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

struct Invocation {
    std::vector<std::string> arguments;
    StandardOutput standard_output = StandardOutput::pipe;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool close_standard_input_and_error = false;
    /// Run as the unprivileged user "nobody" when the tests run as root, so
    /// that file permissions mean something; the directory must let it in.
    bool unprivileged = false;
};

struct Finished {
    int exit_status = -1;  ///< -1 when it ended by a signal
    int signal = 0;
    std::string standard_output;
    std::string standard_error;
};

/// Runs the built program in `directory` and collects what it showed.
Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation = {});

/// The same, but first hands the running program's process id and its
/// standard output to `meanwhile`, which may read some of it (that part is
/// not collected) and signal the program.
Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation,
                       const std::function<void(pid_t program, int standard_output)>& meanwhile);

}  // namespace testing_support
