#pragma once

#include <cstddef>

namespace textfile {

/// A range of byte values, `first` to `first + count - 1`; empty when count is 0.
struct ByteRange {
    unsigned char first = 0;
    unsigned char count = 0;

    constexpr bool contains(unsigned char byte) const {
        return static_cast<unsigned char>(byte - first) < count;
    }
};

inline constexpr ByteRange no_bytes{};

/// Plain text is what the reader delivers and the writer puts exactly as it
/// stands: every byte but the control characters (below 0x20, which takes in
/// CR, LF and Ctrl-Z) and 0xFF. Stopping at every control character, not
/// only at the three that matter, keeps the test to two comparisons; the
/// rare tab or NUL simply takes the one-character path.
constexpr bool is_plain(unsigned char byte) { return byte >= 0x20 && byte != 0xFF; }

/// How many bytes past `end` find_not_plain may look at; they must be
/// readable (and initialised), but whatever they hold does not matter.
inline constexpr std::size_t scan_overhang = 15;

/// The first byte in [begin, end) that is not plain text or that lies in
/// `stops`, or `end`. It looks at sixteen bytes at a time where the
/// processor allows, so the last look may reach `scan_overhang` bytes past
/// `end`: the caller's buffer has room for that.
const unsigned char* find_not_plain(const unsigned char* begin, const unsigned char* end, ByteRange stops);

}  // namespace textfile
