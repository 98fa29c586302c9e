// SPDX-License-Identifier: MIT
// The suite's main: GoogleTest's, with SIGPIPE ignored as the program ignores it.
#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    // The program ignores SIGPIPE so that a reader gone from standard output
    // shows up as a failed write; the tests do the same to see that failure.
    // Windows has no such signal: a write to a closed pipe simply fails there.
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
