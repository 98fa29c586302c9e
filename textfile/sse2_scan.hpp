// SPDX-License-Identifier: MIT
// The same look as the portable scan, at sixteen bytes with SSE2.
#pragma once

#include "textfile/dos_text.hpp"

#include <emmintrin.h>

#include <bit>
#include <cstddef>

namespace textfile {

/// The scan's look at the bytes ahead with SSE2: what PortableScan does, on
/// sixteen bytes at once. Only included where the processor has SSE2.
struct Sse2Scan {
    static constexpr std::size_t width = 16;
    using Mask = unsigned;

    /// A mask with one bit for each of the sixteen bytes at `at` that is
    /// not plain or lies in `stops`.
    static Mask stop_mask(const unsigned char* at, ByteRange stops) {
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
        return static_cast<Mask>(_mm_movemask_epi8(stop));
    }

    /// A mask with one bit for each of the sixteen bytes at `at` that is not
    /// printable ASCII (below 0x20, or from 0x7F up) or is `first` or `second`.
    static Mask ascii_stop_mask(const unsigned char* at, unsigned char first, unsigned char second) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Compared as signed bytes, those from 0x80 up lie below 0x20 too.
        __m128i stop = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(first))));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(second))));
        return static_cast<Mask>(_mm_movemask_epi8(stop));
    }

    static std::size_t first_stop(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
};

}  // namespace textfile
