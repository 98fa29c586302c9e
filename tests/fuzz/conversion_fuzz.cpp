// SPDX-License-Identifier: MIT
// The whole conversion fed from memory files, against the oracle. The input
// is a 4-byte little-endian length of drinks1.dat, its bytes, then the bytes
// of drinks2.dat.

#include "../oracle.hpp"
#include "../test_support.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::size_t declared = 0;
    for (int at = 3; at >= 0; --at) {
        declared = declared << 8 | data[at];
    }
    const std::size_t first_size = std::min(declared, size - 4);
    const std::string drinks1_bytes(reinterpret_cast<const char*>(data + 4), first_size);
    const std::string drinks2_bytes(reinterpret_cast<const char*>(data + 4 + first_size), size - 4 - first_size);

    const testing_support::Converted actual = testing_support::convert_in_memory(drinks1_bytes, drinks2_bytes);
    const oracle::Conversion expected = oracle::convert(drinks1_bytes, drinks2_bytes);
    fuzz_support::require_equal(actual.report, expected.report, "drinks.out");
    fuzz_support::require_equal(actual.console, expected.standard_output, "standard output");
    return 0;
}
