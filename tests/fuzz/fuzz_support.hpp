// SPDX-License-Identifier: MIT
// What the fuzz targets share: a divergence from the oracle stops the run as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

/// A divergence from the oracle is a finding like a crash: say what differs
/// and stop, so that libFuzzer keeps the input.
inline void require_equal(const std::string& actual, const std::string& expected, const char* what) {
    if (actual != expected) {
        std::fprintf(stderr, "%s differs from the oracle (%zu bytes, expected %zu)\n", what, actual.size(),
                     expected.size());
        std::abort();
    }
}

}  // namespace fuzz_support
