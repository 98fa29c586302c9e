// SPDX-License-Identifier: MIT
// The look at eight bytes in a 64-bit word, with integer arithmetic alone,
// that every processor can run.
#pragma once

#include "textfile/dos_text.hpp"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textfile {

/// The scan's look at the bytes ahead (plain_text.hpp), eight at a time in
/// a 64-bit word with nothing but integer arithmetic, so that it gives the
/// same answers on every processor. A processor with a wider compare only
/// replaces this look.
struct PortableScan {
    static constexpr std::size_t width = 8;
    using Mask = std::uint64_t;

    /// The top bit of a byte's place is set when that byte, of the eight at
    /// `at`, is not plain or lies in `stops`, which must lie below 0x80.
    /// Only the first stop is sure: past it the mask may flag bytes that do
    /// not stop the run, and no caller looks there.
    static Mask stop_mask(const unsigned char* at, ByteRange stops) {
        const std::uint64_t bytes = load_in_order(at);
        // One more on every byte wraps 0xFF to 0x00 and takes the control
        // characters to 0x01 to 0x20, so that every byte that is not plain
        // lies below 0x21; then the classic test for a byte below a bound.
        // The carry out of a byte, and the borrow, run into the byte after
        // it, and the first byte that gives one is itself a stop: they can
        // only touch the bytes past the first stop.
        const std::uint64_t raised = bytes + each(0x01);
        Mask stop = (raised - each(0x21)) & ~raised;
        if (stops.count != 0) {
            stop |= in_range(bytes, stops);
        }
        return stop & top_bits;
    }

    /// The top bit of a byte's place is set when that byte, of the eight at
    /// `at`, is not printable ASCII (it lies below 0x20 or from 0x7F up) or
    /// is `first` or `second`, which are printable ASCII. Exact in every
    /// byte: the sums below never carry out of a byte.
    static Mask ascii_stop_mask(const unsigned char* at, unsigned char first, unsigned char second) {
        const std::uint64_t bytes = load_in_order(at);
        const std::uint64_t low = bytes & ~top_bits;
        // Adding 0x60 to the low seven bits reaches the top bit from 0x20
        // up, and adding 0x01 only at 0x7F.
        const std::uint64_t printable = (low + each(0x60)) & ~(low + each(0x01)) & ~bytes;
        return (~printable | equal(low, first) | equal(low, second)) & top_bits;
    }

    /// Where in the eight bytes the first stop of a mask that has one is.
    static std::size_t first_stop(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }

private:
    /// `byte` in each of the eight bytes of a word.
    static constexpr std::uint64_t each(unsigned byte) { return 0x0101010101010101u * byte; }

    static constexpr std::uint64_t top_bits = 0x8080808080808080u;

    /// Eight bytes with the first in the lowest byte of the word on every
    /// processor, so that carries run from a byte to the one after it and
    /// the first stop is the lowest bit of the mask.
    static std::uint64_t load_in_order(const unsigned char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        return word;
    }

    /// In the top bit of each byte, exactly whether its low seven bits
    /// `low` are `value`: any other value, added to 0x7F, reaches the top bit.
    static std::uint64_t equal(std::uint64_t low, unsigned char value) { return ~((low ^ each(value)) + each(0x7F)); }

    /// In the top bit of each byte, exactly whether the byte lies in `range`,
    /// which lies below 0x80. Added to a byte's low seven bits, 0x80 less a
    /// bound carries into the top bit when the byte reaches the bound and
    /// never further; with the byte's own top bit or'ed in, that tells
    /// whether the byte reaches the bound. Reaching the first bound but not
    /// the end is lying in the range.
    static std::uint64_t in_range(std::uint64_t bytes, ByteRange range) {
        const unsigned end = range.first + range.count;
        assert(end <= 0x80);
        const std::uint64_t low = bytes & ~top_bits;
        const std::uint64_t reaches_first = (low + each(0x80 - range.first)) | bytes;
        const std::uint64_t reaches_end = (low + each(0x80 - end)) | bytes;
        return reaches_first ^ reaches_end;
    }
};

}  // namespace textfile
