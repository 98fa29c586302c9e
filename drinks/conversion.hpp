// SPDX-License-Identifier: MIT
#pragma once

#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <cstdint>

namespace drinks {

/// The four streams of one run. The run borrows them; whoever opened them
/// closes them.
struct Streams {
    textfile::TextReader& drinks1;
    textfile::TextReader& drinks2;
    textfile::TextWriter& report;
    textfile::TextWriter& console;
};

/// What a run saw of the two inputs lining up. Records are counted from 1;
/// 0 means "none".
struct Tally {
    std::uint64_t records = 0;            ///< blocks written
    std::uint64_t cut_record = 0;         ///< drinks1 ended inside this record's coded run
    std::uint64_t unpartnered_record = 0; ///< drinks2 had ended: this record got no line of it
};

/// Shows the banner, then writes one report block and one progress dot per
/// record of drinks1, each paired with the next line of drinks2, until the
/// scan meets the end of drinks1 or a block has met the end of either input.
/// It never flushes, closes or reports anything: failures stay in the streams.
Tally convert(const Streams& streams);

/// Counts the records still ahead in drinks1, framed as `convert` frames
/// them, and reads to its end; it writes nothing.
std::uint64_t count_records(textfile::TextReader& drinks1);

}  // namespace drinks
