#include "textfile/plain_text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textfile {

namespace {

#if defined(__SSE2__)

/// A mask with one bit for each of the sixteen bytes at `at` that stops the run.
unsigned stop_mask(const unsigned char* at, ByteRange stops) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    // Unsigned saturating subtraction leaves 0 exactly for the bytes up to 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x1F)), zero);
    const __m128i all_ones = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xFF)));
    __m128i stop = _mm_or_si128(control, all_ones);
    if (stops.count != 0) {
        // byte - first, wrapping, is at most count - 1 exactly inside the range.
        const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(stops.first)));
        const __m128i inside =
            _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(stops.count - 1))), zero);
        stop = _mm_or_si128(stop, inside);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

#else

bool stops_at(unsigned char byte, ByteRange stops) { return !is_plain(byte) || stops.contains(byte); }

#endif

}  // namespace

const unsigned char* find_not_plain(const unsigned char* begin, const unsigned char* end, ByteRange stops) {
#if defined(__SSE2__)
    for (const unsigned char* at = begin; at < end; at += 16) {
        if (const unsigned mask = stop_mask(at, stops); mask != 0) {
            // A stop found in the overhang is no stop: the run goes to `end`.
            const unsigned char* stop = at + __builtin_ctz(mask);
            return stop < end ? stop : end;
        }
    }
    return end;
#else
    const unsigned char* at = begin;
    while (at != end && !stops_at(*at, stops)) {
        ++at;
    }
    return at;
#endif
}

}  // namespace textfile
