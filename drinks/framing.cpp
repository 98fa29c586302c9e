// SPDX-License-Identifier: MIT
// The records left in drinks1.dat, framed as the run frames them.

#include "drinks/framing.hpp"

namespace drinks {

// Both counters repeat the reading steps of run, with a SkippedText in place of the sink's text,
// so a change to the framing there must be made here too.
std::uint64_t count_records(textfile::TextReader& drinks1) {
    textfile::SkippedText skipped;
    std::uint64_t records = 0;
    for (int first_digit; (first_digit = scan_to_code_digit(drinks1, skipped)) != textfile::end_of_input;) {
        // Counted before the rest is read, so a record that drinks1 ends inside still counts, as
        // in run.
        ++records;
        CodedRun::Copy copy;
        read_coded_run(first_digit, drinks1, copy);
        textfile::copy_line(drinks1, skipped);
        if (drinks1.has_ended()) {
            break;
        }
    }
    return records;
}

std::uint64_t count_lines(textfile::TextReader& drinks2) {
    textfile::SkippedText skipped;
    std::uint64_t lines = 0;
    while (textfile::copy_line(drinks2, skipped)) {
        ++lines;
    }
    return lines;
}

}  // namespace drinks
