// SPDX-License-Identifier: MIT
#pragma once

// What the test helpers need of the operating system beyond the program's
// own seam, once per platform (posix/, windows/).

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support::platform {

/// A new, empty file open for reading and writing that no name reaches and
/// that goes away when it is closed; gives its descriptor or throws.
int make_anonymous_file();

/// Everything the file holds, whatever its position, which stays as it was.
std::string whole_contents(int fd);

/// Where the next transfer on the file starts.
std::int64_t position(int fd);

/// Moves the position back to the start.
void rewind(int fd);

/// An anonymous pipe, blocking at both ends: its reading end in `ends[0]`,
/// its writing end in `ends[1]`. Throws when it cannot be made.
void make_pipe(int ends[2]);

/// The bytes that wait in the pipe's reading end now, without waiting for more.
std::string take_available(int read_end);

/// A new, empty directory of the tests' own; throws when it cannot be made.
std::filesystem::path make_temporary_directory();

}  // namespace testing_support::platform
