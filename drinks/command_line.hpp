// SPDX-License-Identifier: MIT
// The command line's side of the program: what it asks for, the run it
// starts, and the window that waits for Enter.
#pragma once

#include "drinks/choices.hpp"
#include "drinks/program.hpp"
#include "textfile/system_io.hpp"

#include <span>

namespace drinks {

/// What the command line asks for.
enum class Request { convert, help, version, mistake };

struct Command {
    Request request = Request::convert;
    std::span<char* const> operands;  ///< every folder given, in order
    Choices choices = {};
    Placement placement = {};       ///< where the output goes, and whether progress shows
    Message mistake;                ///< for a mistake: what is wrong, in one line
    bool points_to_help = false;    ///< for a mistake in an option: "Try 'drinkconv --help'." follows

};

/// Reads the command line as every command-line user expects it: options
/// as getopt_long reads them, then the folders. Writes nothing.
Command parse_command_line(int count, char** arguments);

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
