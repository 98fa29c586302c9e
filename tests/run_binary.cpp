// SPDX-License-Identifier: MIT
// Starting the built program as a child, bounded in time and file size,
// through the emulator for a cross build.
#include "run_binary.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

namespace {

/// The user and group id of "nobody" on Debian.
constexpr uid_t nobody = 65534;

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {ends[0], ends[1]};
}

/// The master side of a raw pseudo-terminal and the path of its slave side.
struct Terminal {
    int master = -1;
    std::string slave;
};

Terminal make_terminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        fail("posix_openpt");
    }
    return {master, ::ptsname(master)};
}

/// In the child: connect standard output as asked. Only async-signal-safe
/// calls from here to exec.
void connect_standard_output(StandardOutput kind, int pipe_write_end, const char* terminal) {
    switch (kind) {
    case StandardOutput::pipe:
    case StandardOutput::closed_pipe:
        ::dup2(pipe_write_end, STDOUT_FILENO);
        break;
    case StandardOutput::closed:
        ::close(STDOUT_FILENO);
        break;
    case StandardOutput::terminal: {
        const int slave = ::open(terminal, O_RDWR | O_NOCTTY);
        struct termios mode {};
        ::tcgetattr(slave, &mode);
        ::cfmakeraw(&mode);  // so the terminal passes the program's bytes unchanged
        ::tcsetattr(slave, TCSANOW, &mode);
        ::dup2(slave, STDOUT_FILENO);
        ::close(slave);
        break;
    }
    }
}

using Clock = std::chrono::steady_clock;

/// Reads both descriptors until each reports its end, so that neither side
/// can block on a full pipe, or until `deadline`. Gives false when the
/// deadline came first.
bool drain(int output_fd, int error_fd, std::string& output, std::string& error, Clock::time_point deadline) {
    struct pollfd watched[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
    std::string* sinks[2] = {&output, &error};
    int open_count = (output_fd >= 0) + (error_fd >= 0);
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (::poll(watched, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                // A terminal's master reports EIO once the last slave closed.
                watched[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

/// In the child: become "nobody". Only async-signal-safe calls.
bool drop_privileges() { return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0; }

bool is_root() { return ::geteuid() == 0; }

/// The words of DRINKCONV_EMULATOR, split at spaces: the command that runs
/// the program under test, or nothing to start it directly.
std::vector<std::string> emulator() {
    std::vector<std::string> words;
    const char* variable = std::getenv("DRINKCONV_EMULATOR");
    std::istringstream text(variable != nullptr ? variable : "");
    for (std::string word; text >> word;) {
        words.push_back(word);
    }
    return words;
}

/// A copy of the program in a directory of its own that everybody may
/// enter, for runs as "nobody": the build tree may sit where only root can
/// go (a home directory, a directory made by mktemp -d).
class ReachableCopy {
public:
    ReachableCopy() {
        namespace fs = std::filesystem;
        fs::permissions(directory_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(program_under_test(), path_);
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    const std::string& path() const { return path_; }

private:
    TemporaryDirectory directory_;
    std::string path_ = (directory_.path() / "drinkconv").string();
};

const std::string& reachable_copy() {
    static const ReachableCopy copy;
    return copy.path();
}

/// The program to start: the build's own, or the copy "nobody" can reach.
std::string program_for(const Invocation& invocation) {
    return invocation.unprivileged && is_root() ? reachable_copy() : program_under_test();
}

/// Fails the calling test when the run met a limit that only a runaway
/// program meets.
void check_limits(const Invocation& invocation, const Finished& finished, bool timed_out) {
    if (timed_out) {
        ADD_FAILURE() << "drinkconv was still running after " << invocation.time_limit.count()
                      << " ms and was killed";
    }
    const bool hit_file_size_limit =
        finished.signal == SIGXFSZ || finished.standard_error.find("File too large") != std::string::npos;
    if (invocation.file_size_limit == default_file_size_limit && hit_file_size_limit) {
        ADD_FAILURE() << "drinkconv tried to write a file of more than " << default_file_size_limit
                      << " bytes and was stopped";
    }
}

}  // namespace

Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation) {
    return run_drinkconv(directory, invocation, [](pid_t, int) {});
}

Finished run_drinkconv(const std::filesystem::path& directory, const Invocation& invocation,
                       const std::function<void(pid_t program, int standard_output)>& meanwhile) {
    const Pipe output = make_pipe();
    const Pipe error = make_pipe();
    Terminal terminal;
    if (invocation.standard_output == StandardOutput::terminal) {
        terminal = make_terminal();
    }
    if (invocation.standard_output == StandardOutput::closed_pipe) {
        ::close(output.read_end);
    }

    std::vector<std::string> argument_strings = emulator();
    argument_strings.push_back(program_for(invocation));
    argument_strings.insert(argument_strings.end(), invocation.arguments.begin(), invocation.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argument_strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string directory_name = directory.string();

    const pid_t child = ::fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        // The program must stand on its own: no dispositions inherited from the
        // tests, so SIGXFSZ too is left for the program to deal with.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {invocation.file_size_limit, invocation.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (invocation.unprivileged && is_root() && !drop_privileges()) {
            ::_exit(125);
        }
        if (::chdir(directory_name.c_str()) != 0) {
            ::_exit(126);
        }
        connect_standard_output(invocation.standard_output, output.write_end, terminal.slave.c_str());
        ::dup2(error.write_end, STDERR_FILENO);
        if (invocation.close_standard_input_and_error) {
            ::close(STDIN_FILENO);
            ::close(STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    ::close(output.write_end);
    ::close(error.write_end);
    Finished finished;
    const int output_source = invocation.standard_output == StandardOutput::terminal ? terminal.master
                              : invocation.standard_output == StandardOutput::pipe ? output.read_end
                                                                                   : -1;
    const Clock::time_point deadline = Clock::now() + invocation.time_limit;
    meanwhile(child, output_source);
    const bool timed_out =
        !drain(output_source, error.read_end, finished.standard_output, finished.standard_error, deadline);
    if (timed_out) {
        ::kill(child, SIGKILL);
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (invocation.standard_output != StandardOutput::closed_pipe) {
        ::close(output.read_end);
    }
    ::close(error.read_end);
    if (terminal.master >= 0) {
        ::close(terminal.master);
    }
    if (WIFEXITED(status)) {
        finished.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
    }
    check_limits(invocation, finished, timed_out);
    return finished;
}

std::string program_under_test() {
    const char* program = std::getenv("DRINKCONV_PROGRAM");
    return program != nullptr && *program != '\0' ? program : DRINKCONV_BINARY;
}

bool program_is_for_windows() { return program_under_test().ends_with(".exe"); }

std::string why_unprivileged_runs_are_impossible() {
    if (!is_root()) {
        return {};
    }
    const std::string program = reachable_copy();
    TemporaryDirectory directory;
    std::filesystem::permissions(directory.path(), std::filesystem::perms::all);
    const std::string directory_name = directory.path().string();
    const pid_t child = ::fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        const bool can = drop_privileges() && ::access(program.c_str(), X_OK) == 0 &&
                         ::access(directory_name.c_str(), W_OK | X_OK) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return "the user nobody cannot reach " + program + " and " + directory_name +
           " (is the temporary directory, TMPDIR, closed to other users?)";
}

}  // namespace testing_support
