#include "drinks/program.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

/// A descriptor 0, 1 or 2 left closed by the caller would be handed to the
/// first file opened, and the banner would then land in the report. Holding
/// each one open on /dev/null keeps every file on a descriptor of its own.
void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0) {
            return;
        }
    }
}

}  // namespace

int main() {
    hold_standard_descriptors();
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
