// SPDX-License-Identifier: MIT
// The program's entry: readies the process, runs the command line and ends
// with its status.
#include "drinks/command_line.hpp"

int main(int count, char** arguments) {
    constexpr drinks::StandardStreams standard_streams{.input = 0, .output = 1, .error = 2};
    textfile::prepare_process();
    const int status = drinks::run_command(count, arguments, standard_streams);
    drinks::hold_own_window(standard_streams);
    return status;
}
