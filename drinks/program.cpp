// SPDX-License-Identifier: MIT
#include "drinks/program.hpp"

#include "drinks/conversion.hpp"
#include "textfile/file.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace drinks {

namespace {

using textfile::File;

/// Adds the line "drinkconv: NAME: " and the formatted reason.
[[gnu::format(printf, 3, 4)]] void say(Outcome& outcome, const char* name, const char* format, ...) {
    if (outcome.message_count == Outcome::capacity) {
        return;
    }
    char* text = outcome.messages[outcome.message_count++].text;
    const std::size_t size = sizeof Message::text;
    const int prefix = std::snprintf(text, size, "drinkconv: %s: ", name);
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text + prefix, size - static_cast<std::size_t>(prefix), format, arguments);
    va_end(arguments);
}

void say_error(Outcome& outcome, const char* name, int error) {
    say(outcome, name, "%s", textfile::describe(error));
    outcome.exit_status = 1;
}

/// An open file, or the errno that says why it could not be opened, or,
/// for the report, the input it is another name of.
struct OpenedFile {
    File file;
    int error = 0;
    const char* same_as = nullptr;
};

bool same_file(const File& first, const File& second) {
    const auto first_identity = first.identity();
    return first_identity && first_identity == second.identity();
}

/// Opens the report without harming the inputs: a report that is one of the
/// inputs under another name would be cut before it is read, so it is
/// refused before anything is cut.
OpenedFile open_report(const File& drinks1, const File& drinks2, const textfile::SystemIo& io) {
    textfile::Opened report = textfile::open_for_writing(report_name, io);
    if (report.error != 0) {
        return {File(), report.error};
    }
    for (const auto& [input, name] : {std::pair{&drinks1, drinks1_name}, std::pair{&drinks2, drinks2_name}}) {
        if (same_file(report.file, *input)) {
            return {File(), 0, name};
        }
    }
    if (const int error = report.file.cut_to_empty(); error != 0) {
        return {File(), error};
    }
    return {std::move(report.file)};
}

const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

/// What the user must know to trust the report: where the two inputs stop
/// lining up. The report itself is exactly what the rules give.
void warn_of_misalignment(Outcome& outcome, const Tally& tally, std::uint64_t records_left) {
    if (tally.cut_record != 0) {
        say(outcome, drinks1_name, "record %" PRIu64 " ends inside its codes", tally.cut_record);
    }
    if (tally.unpartnered_record != 0) {
        say(outcome, drinks2_name, "no line for record %" PRIu64, tally.unpartnered_record);
    }
    if (records_left != 0) {
        say(outcome, drinks2_name, "ended before drinks1.dat: %" PRIu64 " record%s not converted", records_left,
            plural(records_left));
    }
}

}  // namespace

Outcome run_program(int console_fd, const textfile::SystemIo& io) {
    Outcome outcome;
    // The order matters: an input that cannot be opened leaves the report
    // as it was, neither created nor cut.
    textfile::Opened drinks1_file = textfile::open_for_reading(drinks1_name, io);
    if (drinks1_file.error != 0) {
        say_error(outcome, drinks1_name, drinks1_file.error);
        return outcome;
    }
    textfile::Opened drinks2_file = textfile::open_for_reading(drinks2_name, io);
    if (drinks2_file.error != 0) {
        say_error(outcome, drinks2_name, drinks2_file.error);
        return outcome;
    }
    OpenedFile report_file = open_report(drinks1_file.file, drinks2_file.file, io);
    if (report_file.same_as != nullptr) {
        say(outcome, report_name, "is the same file as %s", report_file.same_as);
        outcome.exit_status = 1;
        return outcome;
    }
    if (report_file.error != 0) {
        say_error(outcome, report_name, report_file.error);
        return outcome;
    }

    textfile::TextReader drinks1(drinks1_file.file.fd(), io);
    textfile::TextReader drinks2(drinks2_file.file.fd(), io);
    textfile::TextWriter report(report_file.file.fd(), textfile::Destination::file, io);
    const auto console_kind = io.is_console(io.context, console_fd) ? textfile::Destination::console
                                                                    : textfile::Destination::redirected_output;
    textfile::TextWriter console(console_fd, console_kind, io);

    const Tally tally = convert({drinks1, drinks2, report, console});

    report.flush();
    const int report_close_error = report_file.file.close();
    // Standard output carries only the banner and progress; losing it is no
    // reason to fail a run whose report is whole.
    console.flush();

    // Counting what drinks2 left unconverted reads on in drinks1, which
    // can still fail; so it comes before the failures are told.
    const std::uint64_t records_left =
        drinks2.has_ended() && !drinks1.has_ended() ? count_records(drinks1) : 0;
    if (drinks1.error() != 0) {
        say_error(outcome, drinks1_name, drinks1.error());
    }
    if (drinks2.error() != 0) {
        say_error(outcome, drinks2_name, drinks2.error());
    }
    if (const int error = report.failed() ? report.error() : report_close_error; error != 0) {
        say_error(outcome, report_name, error);
    }
    warn_of_misalignment(outcome, tally, records_left);
    return outcome;
}

}  // namespace drinks
