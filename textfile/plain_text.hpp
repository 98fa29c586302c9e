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

/// Moves the run of printable ASCII at `from` that find_not_ascii would
/// find before `end` to `to`, and gives its length. Each move takes
/// `Scan::width` bytes, so the last may read up to `scan_overhang` bytes
/// past where the run ends, and write as many past its place in `to`,
/// which must have room for them: none of that is text.
template <class Scan = ProcessorScan>
std::size_t move_ascii(const unsigned char* from, const unsigned char* end, unsigned char* to, AsciiStops stops) {
    const std::size_t count = static_cast<std::size_t>(end - from);
    for (std::size_t length = 0;; length += Scan::width) {
        // Through a copy of its own, as in move_plain.
        unsigned char bytes[Scan::width];
        std::memcpy(bytes, from + length, Scan::width);
        std::memcpy(to + length, bytes, Scan::width);
        const typename Scan::Mask mask = Scan::ascii_stop_mask(bytes, stops.first, stops.second);
        const std::size_t ahead = count - length;
        if (mask != 0 || ahead <= Scan::width) {
            const std::size_t plain = mask != 0 ? Scan::first_stop(mask) : Scan::width;
            return length + (plain < ahead ? plain : ahead);
        }
    }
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

/// The bytes a move notes the run it moves for: two sets, each what
/// find_not_ascii would stop at with those stops.
struct Notes {
    AsciiStops first;
    AsciiStops second;
};

/// What a move found of each set of its Notes in the runs it moved: set
/// when a run holds one of its bytes, and never cleared.
struct Noted {
    bool first = false;
    bool second = false;
};

/// Moves the run of plain text at `from` that find_not_plain would find
/// before `end` to `to`, and gives its length, as move_ascii moves its
/// run: the last move may read and write up to `scan_overhang` bytes past
/// where the run ends. Notes besides whether the run holds a byte of each
/// set of `notes`, from the same looks: an export then knows, once a field
/// is whole, whether it must look at its bytes again. Inlined, so that
/// the stops of each call are known where it is compiled.
template <class Scan = ProcessorScan>
[[gnu::always_inline]] inline std::size_t move_plain_noting(const unsigned char* from, const unsigned char* end,
                                                            unsigned char* to, ByteRange stops, Notes notes,
                                                            Noted& noted) {
    const std::size_t count = static_cast<std::size_t>(end - from);
    // Kept apart from `noted` until the end: a store into `to` might
    // overwrite that as far as the compiler knows.
    typename Scan::Mask whole_first = 0;
    typename Scan::Mask whole_second = 0;
    for (std::size_t length = 0;; length += Scan::width) {
        unsigned char bytes[Scan::width];
        std::memcpy(bytes, from + length, Scan::width);
        std::memcpy(to + length, bytes, Scan::width);
        const typename Scan::Mask stop = Scan::stop_mask(bytes, stops);
        const typename Scan::Mask first = Scan::ascii_stop_mask(bytes, notes.first.first, notes.first.second);
        const typename Scan::Mask second = Scan::ascii_stop_mask(bytes, notes.second.first, notes.second.second);
        const std::size_t ahead = count - length;
        if (stop != 0 || ahead <= Scan::width) {
            const std::size_t plain = stop != 0 ? Scan::first_stop(stop) : Scan::width;
            const std::size_t run = plain < ahead ? plain : ahead;
            // The ASCII masks are exact in every byte, so their first byte
            // tells whether any of the run's bytes here is one; a mask of
            // none gives a place past the look, and so past the run.
            noted.first = noted.first | (whole_first != 0) | (Scan::first_stop(first) < run);
            noted.second = noted.second | (whole_second != 0) | (Scan::first_stop(second) < run);
            return length + run;
        }
        whole_first |= first;
        whole_second |= second;
    }
}

}  // namespace textfile
