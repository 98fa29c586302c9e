// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/system_io.hpp"

namespace drinks {

/// The program's standard streams, by descriptor.
struct StandardStreams {
    int input;
    int output;
    int error;
};

/// Does what the command line `arguments` (as `main` has them) asks: the
/// conversion, the help or the version. Writes what there is to show on
/// `streams`, through `io`, and gives the exit status.
int run_command(int count, char** arguments, const StandardStreams& streams,
                const textfile::SystemIo& io = textfile::system_io());

/// When the console window was made for this process alone and the process
/// was started from the file manager, asks for Enter and waits for it, so
/// that what the run showed can be read before the window goes. Otherwise
/// (a prompt, a script, a scheduler, a terminal) does nothing.
void hold_own_window(const StandardStreams& streams, const textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
