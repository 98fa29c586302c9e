// SPDX-License-Identifier: MIT
// The same look as the portable scan, at sixteen bytes with WebAssembly SIMD.
#pragma once

#include "textfile/dos_text.hpp"

#include <wasm_simd128.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace textfile {

/// The scan's look at the bytes ahead with WebAssembly's 128-bit SIMD: what
/// PortableScan does, on sixteen bytes at once. Only included where the
/// compiler targets it (-msimd128). The engines turn each operation into one
/// or two of the processor's own, so the tests below keep to the signed
/// comparisons that x86-64 and aarch64 both have as one instruction.
struct WasmSimdScan {
    static constexpr std::size_t width = 16;
    using Mask = std::uint32_t;

    /// A mask with one bit for each of the sixteen bytes at `at` that is
    /// not plain or lies in `stops`.
    static Mask stop_mask(const unsigned char* at, ByteRange stops) {
        const v128_t bytes = wasm_v128_load(at);
        // Adding 0x60 (wrapping) carries exactly the bytes that are not plain,
        // 0x00 to 0x1F and 0xFF, to 0x5F to 0x7F, the top of the signed range.
        v128_t stop = wasm_i8x16_gt(wasm_i8x16_add(bytes, each(0x60)), each(0x5E));
        if (stops.count != 0) {
            // Moved so that the range starts at the bottom of the signed
            // range, the bytes inside it are those below its count from there.
            const v128_t offset = wasm_i8x16_add(bytes, each(0x80 - stops.first));
            stop = wasm_v128_or(stop, wasm_i8x16_lt(offset, each(0x80 + stops.count)));
        }
        return wasm_i8x16_bitmask(stop);
    }

    /// A mask with one bit for each of the sixteen bytes at `at` that is not
    /// printable ASCII (below 0x20, or from 0x7F up) or is `first` or `second`.
    static Mask ascii_stop_mask(const unsigned char* at, unsigned char first, unsigned char second) {
        const v128_t bytes = wasm_v128_load(at);
        // Adding 0x60 takes printable ASCII, 0x20 to 0x7E, to the bottom of
        // the signed range, -128 to -34; every other byte lands above it.
        v128_t stop = wasm_i8x16_gt(wasm_i8x16_add(bytes, each(0x60)), each(0xDE));
        stop = wasm_v128_or(stop, wasm_i8x16_eq(bytes, each(first)));
        stop = wasm_v128_or(stop, wasm_i8x16_eq(bytes, each(second)));
        return wasm_i8x16_bitmask(stop);
    }

    static std::size_t first_stop(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }

private:
    /// `byte`, taken modulo 256, in each of the sixteen lanes.
    static v128_t each(unsigned byte) { return wasm_u8x16_splat(static_cast<std::uint8_t>(byte)); }
};

}  // namespace textfile
