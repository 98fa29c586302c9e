// SPDX-License-Identifier: MIT
// Runs two commands in pairs, one right after the other, and prints one
// line per pair: the wall, user and system seconds of the first command,
// then of the second. Each pair swaps the order of the one before it, so a
// drift in the machine's speed, or a cache the first run warms for the
// second, touches both alike; the ratio of each pair then compares two runs
// made under the same conditions, and the median of those ratios is stable
// where the ratio of two separate medians is not.
//
//   paired_runs PAIRS OUTPUT -- COMMAND A... -- COMMAND B...
//
// Both commands run in the current directory, without a shell (a shell
// would add its own start-up to programs that take a millisecond), with
// standard output cut and redirected to OUTPUT. Two pairs are run first and
// not printed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Times {
    double wall = 0;
    double user = 0;
    double system = 0;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

double now() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

Times run(char* const* command, const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const double start = now();
    pid_t child;
    if (const int error = posix_spawnp(&child, command[0], &actions, nullptr, command, environ); error != 0) {
        std::fprintf(stderr, "paired_runs: %s: %s\n", command[0], std::strerror(error));
        std::exit(1);
    }
    int status;
    rusage usage;
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Times times;
    times.wall = now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "paired_runs: %s failed\n", command[0]);
        std::exit(1);
    }
    times.user = seconds(usage.ru_utime);
    times.system = seconds(usage.ru_stime);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> commands[2];
    int which = -1;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && which < 1) {
            ++which;
        } else if (which >= 0) {
            commands[which].push_back(argv[i]);
        }
    }
    if (argc < 3 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: paired_runs PAIRS OUTPUT -- COMMAND A... -- COMMAND B...\n");
        return 2;
    }
    commands[0].push_back(nullptr);
    commands[1].push_back(nullptr);
    const long pairs = std::atol(argv[1]);
    const char* output = argv[2];
    const long warmup = 2;
    for (long pair = 0; pair < warmup + pairs; ++pair) {
        Times times[2];
        const int first = static_cast<int>(pair % 2);
        times[first] = run(commands[first].data(), output);
        times[1 - first] = run(commands[1 - first].data(), output);
        if (pair >= warmup) {
            std::printf("%.9f %.9f %.6f %.6f %.6f %.6f\n", times[0].wall, times[1].wall, times[0].user, times[1].user,
                        times[0].system, times[1].system);
        }
    }
    return 0;
}
