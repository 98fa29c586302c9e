// SPDX-License-Identifier: MIT
// The conversion of one database: the run over its records, with the sink
// the choices ask for, the report's or an export's. The one place that
// picks a sink.
#pragma once

#include "drinks/choices.hpp"
#include "drinks/framing.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

namespace drinks {

/// The four streams of one run. The run borrows them; whoever opened them
/// closes them.
struct Streams {
    textfile::TextReader& drinks1;
    textfile::TextReader& drinks2;
    textfile::TextWriter& output;  ///< the report, or the export
    textfile::TextWriter& console;
    /// Whether the run stops after the record during which a write of the
    /// output failed, as for a reader that went away.
    bool stop_when_output_fails = false;
};

/// Shows the banner, then writes one record and one progress dot per
/// record of drinks1, each paired with the next line of drinks2, until the
/// scan meets the end of drinks1 or a record has met the end of either
/// input: a report block, or a row or an object of the export that
/// `choices` asks for. It never flushes, closes or reports anything:
/// failures stay in the streams.
Tally convert(const Streams& streams, const Choices& choices = {});

}  // namespace drinks
