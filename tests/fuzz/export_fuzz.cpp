// SPDX-License-Identifier: MIT
// The export sink fed from memory files, in every format, against the
// oracle's records. The input is one byte that chooses the code page (its
// low two bits) and the CSV delimiter (the next ones), then what the
// conversion target takes: a 4-byte little-endian length of drinks1.dat,
// its bytes, then the bytes of drinks2.dat.
//
// Each export is read back by the tests' own RFC 4180 reader and RFC 8259
// parser (export_reader.hpp), so that a divergence in quoting, escaping,
// the delimiter or the apostrophe before a formula's start is a finding.

#include "../export_reader.hpp"
#include "../oracle.hpp"
#include "../test_support.hpp"
#include "drinks/code_pages.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    constexpr std::size_t pages = std::size(drinks::code_pages);
    const drinks::CodePage code_page = drinks::code_pages[data[0] % pages];
    const drinks::DelimiterName& delimiter =
        drinks::delimiter_names[data[0] / pages % std::size(drinks::delimiter_names)];
    ++data;
    --size;
    std::size_t declared = 0;
    for (int at = 3; at >= 0; --at) {
        declared = declared << 8 | data[at];
    }
    const std::size_t first_size = std::min(declared, size - 4);
    const std::string drinks1(reinterpret_cast<const char*>(data + 4), first_size);
    const std::string drinks2(reinterpret_cast<const char*>(data + 4 + first_size), size - 4 - first_size);
    const oracle::Records records = oracle::records(drinks1, drinks2);

    drinks::Choices choices{.format = drinks::Format::csv, .code_page = code_page, .delimiter = delimiter.delimiter};
    const testing_support::Converted csv = testing_support::convert_in_memory(drinks1, drinks2, choices);
    const auto require_records = [&records](const std::string& exported, const drinks::Choices& made_by) {
        const std::string mismatch = export_reader::mismatch(exported, made_by, records);
        if (!mismatch.empty()) {
            std::fprintf(stderr, "%s\n", mismatch.c_str());
            std::abort();
        }
    };
    require_records(csv.report, choices);
    choices.format = drinks::Format::json;
    const testing_support::Converted json = testing_support::convert_in_memory(drinks1, drinks2, choices);
    require_records(json.report, choices);
    choices.format = drinks::Format::html;
    require_records(testing_support::convert_in_memory(drinks1, drinks2, choices).report, choices);
    // Each is the same run: the console shows the records it framed.
    fuzz_support::require_equal(csv.console, oracle::convert(drinks1, drinks2).standard_output, "CSV's console");
    fuzz_support::require_equal(json.console, csv.console, "JSON's console");
    return 0;
}
