// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace detail {

inline bool stops_at(unsigned char byte, ByteRange stops) { return !is_plain(byte) || stops.contains(byte); }

#if defined(__SSE2__)

/// A mask with one bit for each of the sixteen bytes at `at` that stops the run.
inline unsigned stop_mask(const unsigned char* at, ByteRange stops) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Adding 0x60 (wrapping) carries exactly the bytes that are not plain,
    // 0x00 to 0x1F and 0xFF, to 0x5F to 0x7F, the top of the signed range:
    // one signed comparison finds them all.
    const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(0x60));
    __m128i stop = _mm_cmpgt_epi8(shifted, _mm_set1_epi8(0x5E));
    if (stops.count != 0) {
        // byte - first, wrapping, is below count exactly inside the range;
        // moved down by 0x80 the unsigned test becomes a signed one.
        const __m128i offset = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - stops.first)));
        const __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(stops.count - 0x80)), offset);
        stop = _mm_or_si128(stop, inside);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

#endif

}  // namespace detail

/// find_not_plain one byte at a time: the path of processors without a
/// sixteen-byte scan, kept callable everywhere so that the tests can hold
/// the fast path to it on the same cases. It never looks past `end`.
inline const unsigned char* find_not_plain_bytewise(const unsigned char* begin, const unsigned char* end,
                                                    ByteRange stops) {
    const unsigned char* at = begin;
    while (at != end && !detail::stops_at(*at, stops)) {
        ++at;
    }
    return at;
}

/// The first byte in [begin, end) that is not plain text or that lies in
/// `stops`, or `end`. It looks at sixteen bytes at a time where the
/// processor allows, so the last look may reach `scan_overhang` bytes past
/// `end`: the caller's buffer has room for that.
inline const unsigned char* find_not_plain(const unsigned char* begin, const unsigned char* end, ByteRange stops) {
#if defined(__SSE2__)
    for (const unsigned char* at = begin; at < end; at += 16) {
        if (const unsigned mask = detail::stop_mask(at, stops); mask != 0) {
            // A stop found in the overhang is no stop: the run goes to `end`.
            const unsigned char* stop = at + __builtin_ctz(mask);
            return stop < end ? stop : end;
        }
    }
    return end;
#else
    return find_not_plain_bytewise(begin, end, stops);
#endif
}

}  // namespace textfile
