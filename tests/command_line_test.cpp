// SPDX-License-Identifier: MIT
// The command line in this process: the window that waits for Enter.

#include "drinks/command_line.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::MemoryFile;
using testing_support::ScriptedIo;

const std::string prompt = "\r\nPress Enter to close this window.";

TEST(OwnWindow, WaitsForEnterOnlyWhenTheConsoleIsTheProgramsAlone) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own console" : "a console it shares");
        MemoryFile keys("\r\nleft for whoever reads next");
        MemoryFile shown;
        ScriptedIo io(-1);
        io.own_console(own);
        drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
        EXPECT_EQ(shown.contents(), own ? prompt : "");
        // It reads up to the end of the line Enter gave, and no further.
        EXPECT_EQ(testing_support::platform::position(keys.fd()), own ? 1 : 0);
    }
}

TEST(OwnWindow, EndOfInputEndsTheWait) {
    MemoryFile keys;
    MemoryFile shown;
    ScriptedIo io(-1);
    io.own_console(true);
    drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
    EXPECT_EQ(shown.contents(), prompt);
}

}  // namespace
