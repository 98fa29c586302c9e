// SPDX-License-Identifier: MIT
// The framing of the records: one pass over drinks1.dat, each record paired
// with the next line of drinks2.dat, handing its pieces to a sink that writes
// them in its own form. The report and the exports are such sinks; this
// header knows none of them.
#pragma once

#include "drinks/coded_fields.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace drinks {

/// What a run saw of the two inputs lining up. Records are counted from 1;
/// 0 means "none".
struct Tally {
    std::uint64_t records = 0;            ///< blocks written
    std::uint64_t cut_record = 0;         ///< drinks1 ended inside this record's coded run
    std::uint64_t unpartnered_record = 0; ///< drinks2 had ended: this record got no line of it
};

/// Where the run puts the pieces of each record, in this order: start()
/// before the first record; for each, the leading text to text(), then
/// coded_run(record, first_digit, drinks1), which reads and writes the
/// record's coded run, the rest of the drinks1 line to text(),
/// end_rest_of_line(), the drinks2 line to text(), and end_record(partnered),
/// the drinks2 line missing unless `partnered`; finish() after the last.
template <class Sink>
concept RecordSink = requires(Sink& sink, std::uint64_t record, int first_digit, textfile::TextReader& drinks1,
                              bool partnered) {
    requires textfile::TextDestination<std::remove_reference_t<decltype(sink.text())>>;
    sink.start();
    sink.coded_run(record, first_digit, drinks1);
    sink.end_rest_of_line();
    sink.end_record(partnered);
    sink.finish();
};

/// Passes the record's leading text to `text` and gives the code digit that
/// ends it, or end of input when drinks1 ends first. Inlined into the run,
/// where most of a database's bytes pass through it.
template <textfile::TextDestination Text>
[[gnu::always_inline]] inline int scan_to_code_digit(textfile::TextReader& drinks1, Text& text) {
    for (;;) {
        text.take_plain(drinks1, code_digits);
        const int character = drinks1.read();
        if (character == textfile::end_of_input || is_code_digit(character)) {
            return character;
        }
        text.put(static_cast<unsigned char>(character));
    }
}

/// The one pass over the records, whatever it writes: shows the banner and
/// one dot per record on `console`, and stops when the scan meets the end
/// of drinks1, or after a record during which either input ended, or
/// `watched`, when given, failed.
template <RecordSink Sink>
Tally run(textfile::TextReader& drinks1, textfile::TextReader& drinks2, textfile::TextWriter& console, Sink& sink,
          const textfile::TextWriter* watched = nullptr) {
    Tally tally;
    console.put("\nDrink data converter");
    sink.start();
    for (;;) {
        const int first_digit = scan_to_code_digit(drinks1, sink.text());
        if (first_digit == textfile::end_of_input) {
            break;
        }
        const std::uint64_t record = ++tally.records;
        sink.coded_run(record, first_digit, drinks1);
        if (drinks1.has_ended()) {
            tally.cut_record = record;
        }
        console.put('.');
        textfile::copy_line(drinks1, sink.text());
        sink.end_rest_of_line();
        const bool partnered = textfile::copy_line(drinks2, sink.text());
        if (!partnered) {
            tally.unpartnered_record = record;
        }
        sink.end_record(partnered);
        // An input that ended inside this record still let it finish; the
        // run stops only now, so no record is left half written.
        if (drinks1.has_ended() || drinks2.has_ended() || (watched != nullptr && watched->failed())) {
            break;
        }
    }
    sink.finish();
    return tally;
}

/// Counts the records still ahead in drinks1, framed as `run` frames them,
/// and reads to its end; it writes nothing.
std::uint64_t count_records(textfile::TextReader& drinks1);

/// Counts the lines still ahead in drinks2, a last one without its line
/// feed too, and reads to its end; it writes nothing.
std::uint64_t count_lines(textfile::TextReader& drinks2);

}  // namespace drinks
