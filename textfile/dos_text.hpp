// SPDX-License-Identifier: MIT
// The rules of a DOS text file in one place: the buffer size, the control
// bytes, the CR LF line end and what counts as plain text.
#pragma once

#include <cstddef>
#include <cstring>

namespace textfile {

/// Every transfer moves at most this many bytes. The number fixes how many
/// system calls a conversion makes, so it is the same for readers and writers
/// and the program never uses another; tests pass smaller capacities to cross
/// buffer boundaries with short inputs.
inline constexpr std::size_t buffer_size = 512;

/// What `TextReader::read` yields once the text is over; never a byte value.
inline constexpr int end_of_input = -1;

inline constexpr unsigned char carriage_return = 0x0D;
inline constexpr unsigned char line_feed = 0x0A;
inline constexpr unsigned char ctrl_z = 0x1A;

/// A line end as DOS text stores it: what the writer makes of a line feed,
/// and what the reader gives as one.
inline constexpr unsigned char line_end[2] = {carriage_return, line_feed};

/// Puts a DOS line end at `to`, which has room for it, and gives the place after it.
inline unsigned char* put_line_end(unsigned char* to) {
    std::memcpy(to, line_end, sizeof line_end);
    return to + sizeof line_end;
}

/// True when a DOS line end starts at `at`, which has two readable bytes.
inline bool is_line_end(const unsigned char* at) { return std::memcmp(at, line_end, sizeof line_end) == 0; }

/// Plain text is what the reader delivers and the writer puts exactly as it
/// stands: every byte but the control characters (below 0x20, which takes in
/// CR, LF and Ctrl-Z) and 0xFF. Stopping at every control character, not
/// only at the three that matter, keeps the test to two comparisons; the
/// rare tab or NUL simply takes the one-character path.
constexpr bool is_plain(unsigned char byte) { return byte >= 0x20 && byte != 0xFF; }

/// How many bytes past the end of a run a scan (plain_text.hpp) may look
/// at, so how many a buffer keeps readable past its text: they must be
/// initialised, but whatever they hold does not matter. The same on every
/// processor, so that every build has the same buffers.
inline constexpr std::size_t scan_overhang = 15;

/// A range of byte values, `first` to `first + count - 1`; empty when count is 0.
struct ByteRange {
    unsigned char first = 0;
    unsigned char count = 0;

    constexpr bool contains(unsigned char byte) const {
        return static_cast<unsigned char>(byte - first) < count;
    }
};

inline constexpr ByteRange no_bytes{};

}  // namespace textfile
