// SPDX-License-Identifier: MIT
// One whole run: the folder, the three files found and opened in their
// order, the conversion, and its outcome as values.
#include "drinks/program.hpp"

#include "drinks/code_pages.hpp"
#include "drinks/conversion.hpp"
#include "textfile/file.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace drinks {

namespace {

using textfile::File;
using textfile::Folder;
using textfile::SystemIo;

/// Adds a failure of `file`, whose reason is formatted, and sets the status.
[[gnu::format(printf, 6, 7)]] void fail(Outcome& outcome, RunFileRole role, const char* file, int error, int status,
                                        const char* format, ...) {
    outcome.exit_status = status;
    assert(outcome.failure_count < Outcome::most_failures && "a run fails once in each of its files at most");
    if (outcome.failure_count == Outcome::most_failures) {
        return;
    }
    Failure& failure = outcome.failures[outcome.failure_count++];
    failure.role = role;
    failure.error = error;
    std::snprintf(failure.file.text, sizeof failure.file.text, "%s", file);
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failure.reason, sizeof failure.reason, format, arguments);
    va_end(arguments);
}

/// Adds a failure whose reason is the system's words for `error`.
void fail_with_error(Outcome& outcome, RunFileRole role, const char* file, int error, int status = status_failed) {
    fail(outcome, role, file, error, status, "%s", textfile::describe(error));
}

void warn(Outcome& outcome, WarningKind kind, std::uint64_t record, std::uint64_t records_left = 0,
          std::uint64_t lines_left = 0, RunFileRole file = RunFileRole::drinks1) {
    assert(outcome.warning_count < Outcome::most_warnings && "each kind of warning comes once a file at most");
    if (outcome.warning_count < Outcome::most_warnings) {
        outcome.warnings[outcome.warning_count++] = {kind, record, records_left, lines_left, file};
    }
}

// --- The three files -----------------------------------------------------------

/// One of the run's files: the name the folder has it under, how messages
/// name it, and the file itself or why it could not be opened.
struct RunFile {
    explicit RunFile(RunFileRole its_role) : role(its_role) {}

    RunFileRole role;
    textfile::Found found;
    ShownName shown;  ///< set by find()
    File file;
    int standard_output = -1;  ///< for the output: standard output's descriptor, when it goes there
    bool looked_up = false;    ///< found by find(): a placed output is not
    int error = 0;                     ///< errno when it could not be opened
    const RunFile* same_as = nullptr;  ///< for the report: the input it is another name of

    const char* name() const { return found.name.text; }
    int fd() const { return standard_output >= 0 ? standard_output : file.fd(); }
    bool ambiguous() const { return looked_up && found.ambiguous(); }
};

/// Looks `name` up in `folder` and names it as the user would find it:
/// the folder as they wrote it, then the name as the folder spells it.
void find(RunFile& file, const Folder& folder, const char* name, const SystemIo& io) {
    file.found = textfile::find_dos_name(folder, name, io);
    file.looked_up = true;
    // A folder path is shorter than path_capacity and a name than a
    // FileName, so the shown name always fits.
    textfile::join_path(folder.path, file.ambiguous() ? name : file.name(), file.shown.text,
                        sizeof file.shown.text);
}

bool open_input(RunFile& input, const Folder& folder, const char* name, const SystemIo& io) {
    find(input, folder, name, io);
    if (input.ambiguous()) {
        return false;
    }
    textfile::Opened opened = textfile::open_for_reading(folder, input.name(), io);
    input.file = std::move(opened.file);
    input.error = opened.error;
    return input.error == 0;
}

/// Whether the file of `identity` is one of the inputs; if it is, the
/// output says which.
bool is_an_input(RunFile& output, const std::optional<textfile::FileIdentity>& identity, const RunFile& drinks1,
                 const RunFile& drinks2) {
    for (const RunFile* input : {&drinks1, &drinks2}) {
        if (identity && identity == input->file.identity()) {
            output.same_as = input;
            return true;
        }
    }
    return false;
}

/// Opens the output as `name` in `folder` without harming the inputs: an
/// output that is one of the inputs under another name would be cut before
/// it is read, so it is refused before anything is cut.
bool open_and_cut(RunFile& output, const Folder& folder, const char* name, const RunFile& drinks1,
                  const RunFile& drinks2, const SystemIo& io) {
    textfile::Opened opened = textfile::open_for_writing(folder, name, io);
    if (opened.error != 0) {
        output.error = opened.error;
        return false;
    }
    if (is_an_input(output, opened.file.identity(), drinks1, drinks2)) {
        return false;
    }
    output.error = opened.file.cut_to_empty();
    if (output.error != 0) {
        return false;
    }
    output.file = std::move(opened.file);
    return true;
}

/// The report, or the export, named `name` in `folder`, in any case.
bool open_report(RunFile& report, const Folder& folder, const char* name, const RunFile& drinks1,
                 const RunFile& drinks2, const SystemIo& io) {
    find(report, folder, name, io);
    return !report.ambiguous() && open_and_cut(report, folder, report.name(), drinks1, drinks2, io);
}

/// The output where the user put it (Placement::output): standard output,
/// the format's file in a folder, or a file of any name, named in messages
/// as it was given.
bool open_placed(RunFile& output, const char* given, const char* name, int standard_output, const RunFile& drinks1,
                 const RunFile& drinks2, const SystemIo& io) {
    if (is_standard_output(given)) {
        std::snprintf(output.shown.text, sizeof output.shown.text, "standard output");
        textfile::FileIdentity identity;
        const bool known = io.identify(io.context, standard_output, &identity) == 0;
        output.standard_output = standard_output;
        return !is_an_input(output, known ? std::optional(identity) : std::nullopt, drinks1, drinks2);
    }
    std::snprintf(output.shown.text, sizeof output.shown.text, "%s", given);
    char folder_path[textfile::path_capacity];
    if (std::strlen(given) >= sizeof folder_path) {
        output.error = ENAMETOOLONG;
        return false;
    }
    Folder folder;
    if (textfile::open_folder(given, folder, io) == 0) {
        const textfile::OpenFolder open(folder, io);
        return open_report(output, folder, name, drinks1, drinks2, io);
    }
    // A file: its folder, as written, and its name exactly as given.
    const std::size_t base = textfile::name_start(given);
    std::memcpy(folder_path, given, base);
    folder_path[base] = '\0';
    if (given[base] == '\0') {
        output.error = ENOENT;  // a folder that is not there
        return false;
    }
    if (const int error = textfile::open_folder(folder_path, folder, io); error != 0) {
        output.error = error;
        return false;
    }
    const textfile::OpenFolder open(folder, io);
    return open_and_cut(output, folder, given + base, drinks1, drinks2, io);
}

/// Why `file` was not opened.
void tell_not_opened(Outcome& outcome, const RunFile& file) {
    if (file.ambiguous()) {
        char names[sizeof Failure::reason] = "";
        const textfile::NameMatches& matches = file.found.matches;
        for (std::size_t i = 0; i < matches.kept(); ++i) {
            const std::size_t used = std::strlen(names);
            std::snprintf(names + used, sizeof names - used, "%s%s", i == 0 ? "" : ", ", matches.names[i].text);
        }
        const std::size_t more = matches.count - matches.kept();
        fail(outcome, file.role, file.shown.text, 0, status_failed, "more than one file matches: %s%s", names,
             more != 0 ? ", ..." : "");
    } else if (file.same_as != nullptr) {
        fail(outcome, file.role, file.shown.text, 0, status_failed, "is the same file as %s", file.same_as->name());
    } else {
        fail_with_error(outcome, file.role, file.shown.text, file.error);
    }
}

struct Files {
    RunFile drinks1 = RunFile(RunFileRole::drinks1);
    RunFile drinks2 = RunFile(RunFileRole::drinks2);
    RunFile report = RunFile(RunFileRole::output);  ///< or the export
};

/// Opens the two inputs in their order. Gives false, with the reason
/// told, when one cannot be opened.
bool open_inputs(Files& files, const Folder& folder, Outcome& outcome, const SystemIo& io) {
    if (!open_input(files.drinks1, folder, drinks1_name, io)) {
        tell_not_opened(outcome, files.drinks1);
        return false;
    }
    if (!open_input(files.drinks2, folder, drinks2_name, io)) {
        tell_not_opened(outcome, files.drinks2);
        return false;
    }
    return true;
}

/// Opens the output once the inputs are open, so that an input that
/// cannot be opened or read first leaves it as it was, neither created
/// nor cut. Gives false, with the reason told, when it cannot be opened.
bool open_output(Files& files, const Folder& folder, Format format, const Placement& placement,
                 const StandardStreams& streams, Outcome& outcome, const SystemIo& io) {
    const bool beside = placement.output == nullptr;
    const bool opened = beside ? open_report(files.report, folder, output_name(format), files.drinks1, files.drinks2, io)
                               : open_placed(files.report, placement.output, output_name(format), streams.output,
                                             files.drinks1, files.drinks2, io);
    if (opened) {
        return true;
    }
    const int error = files.report.error;
    if (beside && (error == EACCES || error == EPERM || error == EROFS)) {
        // A folder on a disc or a share the user may only read: the
        // program can still write elsewhere.
        fail(outcome, files.report.role, files.report.shown.text, error, status_failed,
             "%s; give --output to write elsewhere", textfile::describe(error));
    } else {
        tell_not_opened(outcome, files.report);
    }
    return false;
}

// --- The code page chosen from the text ------------------------------------------

/// What the choosing pass reads at a time: it is the program's own reading,
/// not the conversion's, whose transfers stay those of a DOS text file.
/// Static, as the page's stack is small.
std::array<unsigned char, 64 * 1024> choosing_buffer;

/// Gives the text the file `fd` holds, as the conversion reads it (up to a
/// Ctrl-Z; score_text skips the carriage returns the reader drops), to
/// `scores`, and then the line feed that parts it from the next file's.
/// Gives 0, or the errno of the read that failed.
int score_file(int fd, CodePageScores& scores, const SystemIo& io) {
    for (;;) {
        const ssize_t count = io.read(io.context, fd, choosing_buffer.data(), choosing_buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return textfile::failed_call_error();
        }
        unsigned char* const start = choosing_buffer.data();
        unsigned char* const end = start + count;
        unsigned char* const ctrl_z = std::find(start, end, static_cast<unsigned char>(textfile::ctrl_z));
        score_text(scores, start, static_cast<std::size_t>(ctrl_z - start));
        if (count == 0 || ctrl_z != end) {
            break;
        }
    }
    score_text(scores, &textfile::line_feed, 1);
    return 0;
}

/// Puts `input` at its start, or tells why it cannot be read twice: it is
/// a pipe, say, whose bytes come once.
bool put_back(const RunFile& input, Outcome& outcome) {
    const int error = input.file.rewind();
    if (error != 0) {
        fail(outcome, input.role, input.shown.text, error, status_failed,
             "cannot be read twice to choose its code page: give --code-page");
    }
    return error == 0;
}

/// Reads the text of both inputs through the descriptors the conversion
/// reads, each put back at its start after, and gives the code page that
/// decodes it best. Each is put back before it is read too, so that a pipe
/// is refused with none of its bytes taken. Gives nothing, with the
/// failure told, when one cannot be put back or read.
std::optional<CodePage> choose_code_page(const Files& files, Outcome& outcome, const SystemIo& io) {
    CodePageScores scores;
    for (const RunFile* input : {&files.drinks1, &files.drinks2}) {
        if (!put_back(*input, outcome)) {
            return std::nullopt;
        }
        if (const int error = score_file(input->file.fd(), scores, io); error != 0) {
            fail_with_error(outcome, input->role, input->shown.text, error);
            return std::nullopt;
        }
        if (!put_back(*input, outcome)) {
            return std::nullopt;
        }
    }
    outcome.code_page_chosen = scores.accented;
    return best_code_page(scores);
}

// --- The conversion and what it left to tell ----------------------------------

/// How the conversion of the open files went.
struct Ending {
    Tally tally;
    std::uint64_t records_left = 0;  ///< in drinks1 when drinks2 ended first
    std::uint64_t lines_left = 0;    ///< in drinks2 when drinks1 ended first
    int drinks1_error = 0;
    int drinks2_error = 0;
    int report_error = 0;
    bool drinks1_utf16 = false;
    bool drinks2_utf16 = false;
};

/// The buffer of an export's file. Static, as a stack need not hold it.
textfile::TextWriter::Storage<export_buffer_size> export_buffer;

/// The writer of the file the run writes: the report's transfers are
/// 512 bytes, as they always were; an export's file is the program's own,
/// and is written in fewer, larger transfers.
textfile::TextWriter output_writer(int fd, Format format, const SystemIo& io) {
    if (format == Format::report) {
        return textfile::TextWriter(fd, textfile::Destination::file, io);
    }
    return textfile::TextWriter(fd, textfile::Destination::file, export_buffer, io);
}

/// A table whose writes take everything and do nothing: the console of a
/// quiet run.
SystemIo discarding(const SystemIo& io) {
    SystemIo quiet = io;
    quiet.write = [](void*, int, const void*, std::size_t count) { return static_cast<ssize_t>(count); };
    return quiet;
}

Ending convert_files(Files& files, const Choices& choices, const Placement& placement,
                     const StandardStreams& streams, const SystemIo& io) {
    textfile::TextReader drinks1(files.drinks1.file.fd(), io);
    textfile::TextReader drinks2(files.drinks2.file.fd(), io);
    textfile::TextWriter report = output_writer(files.report.fd(), choices.format, io);
    // With the data on standard output, the banner and the dots go to
    // standard error, shown as they would have been.
    const bool on_standard_output = files.report.standard_output >= 0;
    const int progress_fd = on_standard_output ? streams.error : streams.output;
    const auto console_kind = io.is_console(io.context, progress_fd) ? textfile::Destination::console
                                                                     : textfile::Destination::redirected_output;
    const SystemIo quiet = discarding(io);
    textfile::TextWriter console(progress_fd, console_kind, placement.quiet ? quiet : io);

    Ending ending;
    // Standard output's reader may go away (a pipe to `head`): converting
    // the rest would be for no one. A file's failed write is told once the
    // run has ended, as it always was.
    ending.tally = convert({drinks1, drinks2, report, console, on_standard_output}, choices);
    if (placement.end_progress_line) {
        console.put('\n');
    }

    report.flush();
    const int report_close_error = files.report.file.close();
    // Standard output carries only the banner and progress; losing it is no
    // reason to fail a run whose report is whole.
    console.flush();

    // Counting what drinks2 left unconverted reads on in drinks1, which
    // can still fail; so it comes before the errors are taken.
    if (drinks2.has_ended() && !drinks1.has_ended()) {
        ending.records_left = count_records(drinks1);
    }
    // As a record lost in drinks1 shifts every line after it, lines left
    // in drinks2 say that the notes may belong to other drinks.
    if (drinks1.has_ended() && !drinks2.has_ended()) {
        ending.lines_left = count_lines(drinks2);
    }
    ending.drinks1_error = drinks1.error();
    ending.drinks2_error = drinks2.error();
    ending.drinks1_utf16 = drinks1.looks_like_utf16();
    ending.drinks2_utf16 = drinks2.looks_like_utf16();
    ending.report_error = report.failed() ? report.error() : report_close_error;
    return ending;
}

/// The failures, then what the user must know to trust the report: where
/// the two inputs stop lining up. The report itself is exactly what the
/// rules give.
void tell(Outcome& outcome, const Files& files, const Ending& ending) {
    outcome.records_converted = ending.tally.records;
    for (const auto& [file, error] : {std::pair{&files.drinks1, ending.drinks1_error},
                                      std::pair{&files.drinks2, ending.drinks2_error},
                                      std::pair{&files.report, ending.report_error}}) {
        if (error != 0) {
            fail_with_error(outcome, file->role, file->shown.text, error);
        }
    }
    outcome.drinks1 = files.drinks1.shown;
    outcome.drinks2 = files.drinks2.shown;
    std::snprintf(outcome.drinks1_name.text, sizeof outcome.drinks1_name.text, "%s", files.drinks1.name());
    if (ending.tally.cut_record != 0) {
        warn(outcome, WarningKind::codes_cut_short, ending.tally.cut_record);
    }
    if (ending.tally.unpartnered_record != 0) {
        warn(outcome, WarningKind::no_partner_line, ending.tally.unpartnered_record);
    }
    if (ending.records_left != 0) {
        warn(outcome, WarningKind::records_left, 0, ending.records_left);
    }
    if (ending.lines_left != 0) {
        warn(outcome, WarningKind::lines_left, 0, 0, ending.lines_left);
    }
    for (const auto& [role, utf16] : {std::pair{RunFileRole::drinks1, ending.drinks1_utf16},
                                      std::pair{RunFileRole::drinks2, ending.drinks2_utf16}}) {
        if (utf16) {
            warn(outcome, WarningKind::utf16_text, 0, 0, 0, role);
        }
    }
}

const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

/// Formats "drinkconv: FILE: " and the reason into `line`.
[[gnu::format(printf, 3, 4)]] void format_line(Message& line, const char* file, const char* format, ...) {
    const std::size_t size = sizeof line.text;
    const int prefix = std::snprintf(line.text, size, "drinkconv: %s: ", file);
    if (prefix < 0 || static_cast<std::size_t>(prefix) >= size) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.text + prefix, size - static_cast<std::size_t>(prefix), format, arguments);
    va_end(arguments);
}

Message warning_line(const Outcome& outcome, const Warning& warning) {
    Message line;
    switch (warning.kind) {
    case WarningKind::codes_cut_short:
        format_line(line, outcome.drinks1.text, "record %" PRIu64 " ends inside its codes", warning.record);
        break;
    case WarningKind::no_partner_line:
        format_line(line, outcome.drinks2.text, "no line for record %" PRIu64, warning.record);
        break;
    case WarningKind::records_left:
        format_line(line, outcome.drinks2.text, "ended before %s: %s", outcome.drinks1_name.text,
                    records_left_text(warning.records_left).text);
        break;
    case WarningKind::utf16_text:
        format_line(line, warning.file == RunFileRole::drinks1 ? outcome.drinks1.text : outcome.drinks2.text,
                    "saved as UTF-16, which drinkconv cannot read: save it as DOS or UTF-8 text");
        break;
    case WarningKind::lines_left:
        format_line(line, outcome.drinks2.text, "%" PRIu64 " line%s after the last drink's", warning.lines_left,
                    plural(warning.lines_left));
        break;
    }
    return line;
}

}  // namespace

bool is_database_file(const char* name) {
    return textfile::same_dos_name(name, drinks1_name) || textfile::same_dos_name(name, drinks2_name) ||
           textfile::same_dos_name(name, report_name);
}

Outcome run_program(const Operand& operand, const Choices& choices, const Placement& placement,
                    const StandardStreams& streams, const SystemIo& io) {
    Outcome outcome;
    if (operand.empty()) {
        fail(outcome, RunFileRole::folder, "''", 0, status_wrong_usage, "the folder's name is empty");
        return outcome;
    }
    if (operand.error != 0) {
        fail_with_error(outcome, RunFileRole::folder, operand.shown(), operand.error, status_wrong_usage);
        return outcome;
    }
    char folder_path[textfile::path_capacity];
    operand.path(folder_path);
    Folder folder;
    if (const int error = textfile::open_folder(folder_path, folder, io); error != 0) {
        fail_with_error(outcome, RunFileRole::folder, operand.shown(), error, status_wrong_usage);
        return outcome;
    }
    const textfile::OpenFolder open_folder(folder, io);
    Files files;
    if (!open_inputs(files, folder, outcome, io)) {
        return outcome;
    }
    Choices chosen = choices;
    chosen.folder = operand.name;
    if (choices.code_page_from_text && choices.format != Format::report) {
        const std::optional<CodePage> code_page = choose_code_page(files, outcome, io);
        if (!code_page) {
            return outcome;
        }
        chosen.code_page = *code_page;
    }
    outcome.code_page = chosen.code_page;
    if (!open_output(files, folder, chosen.format, placement, streams, outcome, io)) {
        return outcome;
    }
    tell(outcome, files, convert_files(files, chosen, placement, streams, io));
    return outcome;
}

Message records_left_text(std::uint64_t records_left) {
    Message text;
    std::snprintf(text.text, sizeof text.text, "%" PRIu64 " record%s not converted", records_left,
                  plural(records_left));
    return text;
}

std::size_t message_count(const Outcome& outcome) { return outcome.failure_count + outcome.warning_count; }

Message message(const Outcome& outcome, std::size_t index) {
    if (index < outcome.failure_count) {
        const Failure& failure = outcome.failures[index];
        Message line;
        format_line(line, failure.file.text, "%s", failure.reason);
        return line;
    }
    return warning_line(outcome, outcome.warnings[index - outcome.failure_count]);
}

Message choice_line(const Outcome& outcome) {
    Message line{};
    if (outcome.code_page_chosen) {
        std::snprintf(line.text, sizeof line.text, "drinkconv: chose code page %s (%s) for the accented letters",
                      code_page_name(outcome.code_page), code_page_origin(outcome.code_page));
    }
    return line;
}

}  // namespace drinks
