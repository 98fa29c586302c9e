// SPDX-License-Identifier: MIT
#include "drinks/conversion.hpp"

#include "drinks/coded_fields.hpp"
#include "drinks/export.hpp"
#include "textfile/plain_copy.hpp"

#include <cstring>

namespace drinks {

namespace {

using textfile::end_of_input;

/// Passes the record's leading text to `text` and gives the code digit that
/// ends it, or end of input when drinks1 ends first.
template <class Text>
int scan_to_code_digit(textfile::TextReader& drinks1, Text& text) {
    for (;;) {
        text.take_plain(drinks1, code_digits);
        const int character = drinks1.read();
        if (character == end_of_input || is_code_digit(character)) {
            return character;
        }
        text.put(static_cast<unsigned char>(character));
    }
}

/// Where the run puts the pieces of each record. A sink has
///   text()                                the destination (plain_copy.hpp) of the
///                                         leading text, the rest of the line and
///                                         the drinks2 line, each in its turn
///   coded_run(record, first_digit, drinks1)  after the leading text: reads and
///                                         writes the record's coded run
///   end_rest_of_line()                    after the rest of the drinks1 line
///   end_record(partnered)                 after the drinks2 line, which was
///                                         missing unless `partnered`
///   start(), finish()                     before the first record, after the last
/// The report's sink writes each piece where it stands in the block.
class ReportSink {
public:
    explicit ReportSink(textfile::TextWriter& report) : text_{report} {}

    textfile::WriterText& text() { return text_; }
    void coded_run(std::uint64_t, int first_digit, textfile::TextReader& drinks1) {
        decode_coded_fields(first_digit, drinks1, text_.writer);
    }
    void end_rest_of_line() {}
    void end_record(bool) { text_.writer.put('\n'); }
    void start() {}
    void finish() {}

private:
    textfile::WriterText text_;
};

/// The one pass over the records, whatever it writes.
template <class Sink>
Tally run(textfile::TextReader& drinks1, textfile::TextReader& drinks2, textfile::TextWriter& console, Sink& sink) {
    Tally tally;
    console.put("\nDrink data converter");
    sink.start();
    for (;;) {
        const int first_digit = scan_to_code_digit(drinks1, sink.text());
        if (first_digit == end_of_input) {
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
        if (drinks1.has_ended() || drinks2.has_ended()) {
            break;
        }
    }
    sink.finish();
    return tally;
}

}  // namespace

Tally convert(const Streams& streams, const Choices& choices) {
    if (choices.format == Format::report) {
        ReportSink report(streams.output);
        return run(streams.drinks1, streams.drinks2, streams.console, report);
    }
    ExportSink exported(streams.output, choices);
    return run(streams.drinks1, streams.drinks2, streams.console, exported);
}

std::optional<Delimiter> delimiter_named(const char* name) {
    for (const DelimiterName& named : delimiter_names) {
        if (std::strcmp(name, named.name) == 0) {
            return named.delimiter;
        }
    }
    return std::nullopt;
}

std::uint64_t count_records(textfile::TextReader& drinks1) {
    textfile::SkippedText skipped;
    std::uint64_t records = 0;
    for (int first_digit; (first_digit = scan_to_code_digit(drinks1, skipped)) != end_of_input;) {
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

}  // namespace drinks
