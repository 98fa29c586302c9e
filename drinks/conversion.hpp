#pragma once

#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

namespace drinks {

/// The four streams of one run. The run borrows them; whoever opened them
/// closes them.
struct Streams {
    textfile::TextReader& drinks1;
    textfile::TextReader& drinks2;
    textfile::TextWriter& report;
    textfile::TextWriter& console;
};

/// Shows the banner, then writes one report block and one progress dot per
/// record of drinks1, each paired with the next line of drinks2, until the
/// scan meets the end of drinks1 or a block has met the end of either input.
/// It never flushes, closes or reports anything: failures stay in the streams.
void convert(const Streams& streams);

}  // namespace drinks
