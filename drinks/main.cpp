#include "drinks/program.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>

int main() {
    // A reader that went away from standard output, or a file size limit on
    // the report, must not kill the run: the first is no error, the second
    // is reported, and both are seen as failed writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    const drinks::Outcome outcome = drinks::run_program(STDOUT_FILENO);
    for (const std::string& line : outcome.diagnostics) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return outcome.exit_status;
}
