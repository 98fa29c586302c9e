// SPDX-License-Identifier: MIT
// The report's sink, and the choice between it and an export's.

#include "drinks/conversion.hpp"

#include "drinks/coded_fields.hpp"
#include "drinks/export.hpp"
#include "textfile/plain_copy.hpp"

namespace drinks {

namespace {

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

static_assert(RecordSink<ReportSink> && RecordSink<ExportSink>);

}  // namespace

Tally convert(const Streams& streams, const Choices& choices) {
    const textfile::TextWriter* watched = streams.stop_when_output_fails ? &streams.output : nullptr;
    if (choices.format == Format::report) {
        ReportSink report(streams.output);
        return run(streams.drinks1, streams.drinks2, streams.console, report, watched);
    }
    ExportSink exported(streams.output, choices);
    return run(streams.drinks1, streams.drinks2, streams.console, exported, watched);
}

}  // namespace drinks
