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

TEST(OwnWindow, WaitsForEnterOnlyInAConsoleOfItsOwnStartedFromTheFileManager) {
    // A console of its own is not enough: a scheduler, a script's "start"
    // and a terminal give one too, with nobody to press Enter.
    for (const bool own : {true, false}) {
        for (const bool from_file_manager : {true, false}) {
            SCOPED_TRACE(std::string(own ? "its own console" : "a console it shares") +
                         (from_file_manager ? ", started by the file manager" : ", started otherwise"));
            MemoryFile keys("\r\nleft for whoever reads next");
            MemoryFile shown;
            ScriptedIo io(-1);
            io.own_console(own);
            io.from_file_manager(from_file_manager);
            drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
            const bool waits = own && from_file_manager;
            EXPECT_EQ(shown.contents(), waits ? prompt : "");
            // It reads up to the end of the line Enter gave, and no further.
            EXPECT_EQ(testing_support::platform::position(keys.fd()), waits ? 1 : 0);
        }
    }
}

TEST(OwnWindow, EndOfInputEndsTheWait) {
    MemoryFile keys;
    MemoryFile shown;
    ScriptedIo io(-1);
    io.own_console(true);
    io.from_file_manager(true);
    drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
    EXPECT_EQ(shown.contents(), prompt);
}

}  // namespace
