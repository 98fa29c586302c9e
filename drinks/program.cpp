#include "drinks/program.hpp"

#include "drinks/conversion.hpp"
#include "textfile/file.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <sys/stat.h>

#include <cstring>
#include <utility>

namespace drinks {

namespace {

using textfile::File;

std::string diagnostic(const char* name, const std::string& reason) {
    return std::string("drinkconv: ") + name + ": " + reason;
}

std::string diagnostic(const char* name, int error) { return diagnostic(name, std::strerror(error)); }

Outcome failure(std::string message) { return {1, {std::move(message)}}; }

/// The banner and dots appear at once on a terminal; anywhere else they are
/// buffered like any other output.
textfile::Destination console_destination(int console_fd) {
    struct stat status {};
    if (::fstat(console_fd, &status) == 0 && S_ISCHR(status.st_mode)) {
        return textfile::Destination::console;
    }
    return textfile::Destination::redirected_output;
}

bool same_file(const File& first, const File& second) {
    const auto first_identity = textfile::identity_of(first);
    return first_identity && first_identity == textfile::identity_of(second);
}

/// An open file, or the diagnostic that says why it could not be opened.
struct OpenedFile {
    File file;
    std::string failure;
};

OpenedFile open_input(const char* name) {
    textfile::Opened input = textfile::open_for_reading(name);
    if (input.error != 0) {
        return {File(), diagnostic(name, input.error)};
    }
    return {std::move(input.file), {}};
}

/// Opens the report without harming the inputs: a report that is one of the
/// inputs under another name would be cut before it is read, so it is
/// refused before anything is cut.
OpenedFile open_report(const File& drinks1, const File& drinks2) {
    textfile::Opened report = textfile::open_for_writing(report_name);
    if (report.error != 0) {
        return {File(), diagnostic(report_name, report.error)};
    }
    for (const auto& [input, name] : {std::pair{&drinks1, drinks1_name}, std::pair{&drinks2, drinks2_name}}) {
        if (same_file(report.file, *input)) {
            return {File(), diagnostic(report_name, std::string("is the same file as ") + name)};
        }
    }
    if (const int error = textfile::cut_to_empty(report.file); error != 0) {
        return {File(), diagnostic(report_name, error)};
    }
    return {std::move(report.file), {}};
}

}  // namespace

Outcome run_program(int console_fd, textfile::SystemIo& io) {
    // The order matters: an input that cannot be opened leaves the report
    // as it was, neither created nor cut.
    OpenedFile drinks1_file = open_input(drinks1_name);
    if (!drinks1_file.failure.empty()) {
        return failure(std::move(drinks1_file.failure));
    }
    OpenedFile drinks2_file = open_input(drinks2_name);
    if (!drinks2_file.failure.empty()) {
        return failure(std::move(drinks2_file.failure));
    }
    OpenedFile report_file = open_report(drinks1_file.file, drinks2_file.file);
    if (!report_file.failure.empty()) {
        return failure(std::move(report_file.failure));
    }

    textfile::TextReader drinks1(drinks1_file.file.fd(), io);
    textfile::TextReader drinks2(drinks2_file.file.fd(), io);
    textfile::TextWriter report(report_file.file.fd(), textfile::Destination::file, io);
    textfile::TextWriter console(console_fd, console_destination(console_fd), io);

    convert({drinks1, drinks2, report, console});

    report.flush();
    const int report_close_error = report_file.file.close();
    // Standard output carries only the banner and progress; losing it is no
    // reason to fail a run whose report is whole.
    console.flush();

    Outcome outcome;
    if (drinks1.error() != 0) {
        outcome.diagnostics.push_back(diagnostic(drinks1_name, drinks1.error()));
    }
    if (drinks2.error() != 0) {
        outcome.diagnostics.push_back(diagnostic(drinks2_name, drinks2.error()));
    }
    if (const int error = report.failed() ? report.error() : report_close_error; error != 0) {
        outcome.diagnostics.push_back(diagnostic(report_name, error));
    }
    outcome.exit_status = outcome.diagnostics.empty() ? 0 : 1;
    return outcome;
}

}  // namespace drinks
