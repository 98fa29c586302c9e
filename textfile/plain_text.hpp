// SPDX-License-Identifier: MIT
// The searches and moves of plain text a scan's width at a time, and the one
// choice of the processor's scan.
#pragma once

#include "textfile/dos_text.hpp"
#include "textfile/portable_scan.hpp"

#include <cstddef>
#include <cstring>

// The one choice of the processor: a wider look at the bytes where there is
// one, else the portable one. DRINKCONV_PORTABLE_SCAN makes an x86-64 build,
// or the page, run the portable scan, as every other processor does.
#if defined(__SSE2__) && !defined(DRINKCONV_PORTABLE_SCAN)
#include "textfile/sse2_scan.hpp"
namespace textfile {
using ProcessorScan = Sse2Scan;
}
#elif defined(__wasm_simd128__) && !defined(DRINKCONV_PORTABLE_SCAN)
#include "textfile/wasm_simd_scan.hpp"
namespace textfile {
using ProcessorScan = WasmSimdScan;
}
#else
namespace textfile {
using ProcessorScan = PortableScan;
}
#endif

namespace textfile {

// A scan finds the end of a run of plain text (dos_text.hpp), a few bytes at
// a time: a Scan (PortableScan, Sse2Scan, WasmSimdScan) looks at `Scan::width` bytes and
// gives a mask of those that stop the run, and the functions below are the
// one algorithm around that look, the same on every processor.

// Every look stays within scan_overhang (dos_text.hpp) past a run's end.
static_assert(PortableScan::width - 1 <= scan_overhang && ProcessorScan::width - 1 <= scan_overhang);

/// The first byte in [begin, end) that `look` flags, or `end`: the one loop
/// of every search. `look(at)` gives the Scan's mask of the bytes among
/// `Scan::width` at `at` that stop the search.
template <class Scan, class Look>
[[gnu::always_inline]] inline const unsigned char* find_first_stop(const unsigned char* begin, const unsigned char* end, Look look) {
    for (const unsigned char* at = begin; at < end; at += Scan::width) {
        if (const typename Scan::Mask mask = look(at)) {
            // A stop found in the overhang is no stop: the run goes to `end`.
            const unsigned char* stop = at + Scan::first_stop(mask);
            return stop < end ? stop : end;
        }
    }
    return end;
}

/// The first byte in [begin, end) that is not plain text or that lies in
/// `stops`, or `end`. The last look may reach `scan_overhang` bytes past
/// `end`: the caller's buffer has room for that.
template <class Scan = ProcessorScan>
const unsigned char* find_not_plain(const unsigned char* begin, const unsigned char* end, ByteRange stops) {
    return find_first_stop<Scan>(begin, end, [stops](const unsigned char* at) { return Scan::stop_mask(at, stops); });
}

/// Two printable ASCII bytes that a run of printable ASCII stops at too.
struct AsciiStops {
    unsigned char first;
    unsigned char second;
};

/// The first byte in [begin, end) that is not printable ASCII or that is
/// one of `stops`, or `end`; the last look may reach as far past `end` as
/// find_not_plain's.
template <class Scan = ProcessorScan>
const unsigned char* find_not_ascii(const unsigned char* begin, const unsigned char* end, AsciiStops stops) {
    return find_first_stop<Scan>(
        begin, end, [stops](const unsigned char* at) { return Scan::ascii_stop_mask(at, stops.first, stops.second); });
}

/// Moves the run at `run` that find_not_plain would find, up to its first
/// stop, to `destination`, and gives its length. There is no bound but the
/// stop: the run must be followed by one (a reader keeps a NUL after its
/// text), and `destination` must have room for the run and for
/// `1 + scan_overhang` bytes past it. Each move takes `Scan::width` bytes,
/// so the last may read up to `scan_overhang` bytes past the stop and write
/// as many past the place of the stop, which it writes too: none of that is
/// text.
template <class Scan = ProcessorScan>
std::size_t move_plain(const unsigned char* run, unsigned char* destination, ByteRange stops) {
    for (std::size_t length = 0;; length += Scan::width) {
        // Through a copy of its own, so that the compiler loads the bytes
        // once: the store might overwrite the run.
        unsigned char bytes[Scan::width];
        std::memcpy(bytes, run + length, Scan::width);
        std::memcpy(destination + length, bytes, Scan::width);
        if (const typename Scan::Mask mask = Scan::stop_mask(bytes, stops)) {
            return length + Scan::first_stop(mask);
        }
    }
}

}  // namespace textfile
