// SPDX-License-Identifier: MIT
// The POSIX table's close when the system interrupts it. Linked with
// -Wl,--wrap=close, so that the tests decide what close answers while the
// descriptor is released for real, as Linux releases it even when it
// answers EINTR.

#include "drinks/program.hpp"
#include "test_support.hpp"
#include "textfile/system_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

/// The closes of files whose path ends in this name answer `answer_error`.
std::string interrupted_name;
int answer_error = 0;
int interrupted_count = 0;

bool names(int fd, const std::string& name) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
    return length > 0 && std::string(link, static_cast<std::size_t>(length)).ends_with("/" + name);
}

}  // namespace

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd);

extern "C" int __wrap_close(int fd) {
    const bool interrupt = !interrupted_name.empty() && names(fd, interrupted_name);
    const int result = __real_close(fd);
    if (interrupt && result == 0) {
        ++interrupted_count;
        errno = answer_error;
        return -1;
    }
    return result;
}

namespace {

using testing_support::MemoryFile;
using testing_support::TemporaryDirectory;
using testing_support::WorkingDirectory;

/// Every close of `name` answers `error` until the end of the scope.
struct InterruptedClose {
    InterruptedClose(const std::string& name, int error) {
        interrupted_name = name;
        answer_error = error;
        interrupted_count = 0;
    }
    ~InterruptedClose() { interrupted_name.clear(); }
    InterruptedClose(const InterruptedClose&) = delete;
    InterruptedClose& operator=(const InterruptedClose&) = delete;
};

TEST(PosixClose, InterruptedIsClosedAndAnyOtherFailureIsOne) {
    TemporaryDirectory directory;
    const std::string path = (directory.path() / "scratch").string();
    for (const auto& [error, expected] : {std::pair{EINTR, 0}, std::pair{EIO, -1}}) {
        SCOPED_TRACE(error);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const InterruptedClose interrupted("scratch", error);
        EXPECT_EQ(textfile::system_io().close(nullptr, fd), expected);
        EXPECT_EQ(interrupted_count, 1);
        // Released either way: closing it again would close whatever file
        // took its number since.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    }
}

/// A report whose close was interrupted was still written whole.
TEST(PosixClose, InterruptedCloseOfTheReportIsNoFailure) {
    TemporaryDirectory directory;
    directory.write("drinks1.dat", "Margarita 21 13  3451234 Tequila, lime\r\n");
    directory.write("drinks2.dat", "Shake well.\r\n");
    MemoryFile console;
    drinks::Outcome outcome;
    {
        const InterruptedClose interrupted("drinks.out", EINTR);
        WorkingDirectory inside(directory.path());
        outcome = testing_support::run_on(nullptr, console.fd());
        EXPECT_EQ(interrupted_count, 1);
    }
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(testing_support::lines(outcome), std::vector<std::string>{});
    EXPECT_EQ(directory.read("drinks.out"),
              "Margarita \r\nDrink type: Cocktail Blender \r\nTemp: Cold Hot \r\nServe at: Cocktails Aperitif "
              "Dinner \r\nSeason(s): Spring Summer Fall Winter  Tequila, lime\r\nShake well.\r\n\r\n");
}

}  // namespace
