#include "run_binary.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

/// Reads both descriptors until each reports its end, so that neither side
/// can block on a full pipe.
void drain(int output_fd, int error_fd, std::string& output, std::string& error) {
    struct pollfd watched[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
    std::string* sinks[2] = {&output, &error};
    int open_count = (output_fd >= 0) + (error_fd >= 0);
    while (open_count > 0) {
        if (::poll(watched, 2, -1) < 0) {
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

    std::vector<std::string> argument_strings{DRINKCONV_BINARY};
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
        if (invocation.file_size_limit != RLIM_INFINITY) {
            const struct rlimit limit = {invocation.file_size_limit, invocation.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (invocation.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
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
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    ::close(output.write_end);
    ::close(error.write_end);
    Finished finished;
    const int output_source = invocation.standard_output == StandardOutput::terminal ? terminal.master
                              : invocation.standard_output == StandardOutput::pipe ? output.read_end
                                                                                   : -1;
    meanwhile(child, output_source);
    drain(output_source, error.read_end, finished.standard_output, finished.standard_error);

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
    return finished;
}

}  // namespace testing_support
