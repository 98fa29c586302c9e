// SPDX-License-Identifier: MIT
// The looks of the scan side by side in one WebAssembly program under node:
// the portable one, the SSE2 one through emscripten's SSE2 headers, and the
// one written with wasm_simd128.h. Each walks the whole of a drinks1.dat
// held in memory from stop to stop, as the conversion's copies do, in
// turns, and the best of the rounds is printed. Built and run by hand:
//
//   em++ -std=c++20 -O2 -msse2 -msimd128 -I. -sNODERAWFS=1 -sENVIRONMENT=node \
//        -sALLOW_MEMORY_GROWTH=1 bench/scan_timing.cpp -o build-bench/scan_timing.js
//   node build-bench/scan_timing.js build-bench/db/drinks1.dat
#include "textfile/plain_text.hpp"
#include "textfile/sse2_scan.hpp"
#include "textfile/wasm_simd_scan.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// The stops of a walk over the text, so that no walk can be optimised away.
struct Walk {
    std::size_t stops = 0;
    double seconds = 0;
};

/// From stop to stop through the text: plain text and the code digits, as
/// the report reads drinks1.dat; printable ASCII and a CSV's stops, as the
/// export writes it.
template <class Scan>
Walk walk(const std::vector<unsigned char>& text, std::size_t length, bool ascii) {
    const unsigned char* at = text.data();
    const unsigned char* const end = text.data() + length;
    Walk result;
    const Clock::time_point start = Clock::now();
    while (at < end) {
        at = ascii ? textfile::find_not_ascii<Scan>(at, end, {'"', ','})
                   : textfile::find_not_plain<Scan>(at, end, {'1', 9});
        ++at;
        ++result.stops;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

struct Contender {
    const char* name;
    Walk (*walk)(const std::vector<unsigned char>&, std::size_t, bool);
    double best[2] = {1e9, 1e9};
    std::size_t stops[2] = {0, 0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_timing DRINKS1\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<unsigned char> text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t length = text.size();
    text.resize(length + 1 + textfile::scan_overhang, 0);

    Contender contenders[] = {
        {"portable", &walk<textfile::PortableScan>},
        {"sse2 through emscripten's headers", &walk<textfile::Sse2Scan>},
        {"wasm_simd128.h", &walk<textfile::WasmSimdScan>},
    };
    for (int round = 0; round < 7; ++round) {
        for (Contender& contender : contenders) {
            for (int ascii = 0; ascii < 2; ++ascii) {
                const Walk result = contender.walk(text, length, ascii != 0);
                contender.best[ascii] = std::min(contender.best[ascii], result.seconds);
                contender.stops[ascii] = result.stops;
            }
        }
    }
    const double mib = static_cast<double>(length) / (1024.0 * 1024.0);
    std::printf("%.0f MiB, best of 7 rounds, MiB/s:\n", mib);
    for (const Contender& contender : contenders) {
        std::printf("  %-36s plain and digits %7.0f (%zu stops)   ascii and CSV %7.0f (%zu stops)\n", contender.name,
                    mib / contender.best[0], contender.stops[0], mib / contender.best[1], contender.stops[1]);
    }
}
