// SPDX-License-Identifier: MIT
// The run of the program on one folder, and what happened as values: the
// records converted, the failures and the warnings.
#pragma once

#include "drinks/conversion.hpp"
#include "drinks/operand.hpp"
#include "textfile/system_io.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace drinks {

inline constexpr const char* drinks1_name = "drinks1.dat";
inline constexpr const char* drinks2_name = "drinks2.dat";
/// The report, the file a run without options writes.
inline constexpr const char* report_name = output_name(Format::report);

/// Whether `name` is one of the database's three names, in any case: a
/// folder's file that stands for the folder.
bool is_database_file(const char* name);

/// The exit statuses besides 0, the whole report written.
inline constexpr int status_failed = 1;       ///< a file could not be found, opened, read or written
inline constexpr int status_wrong_usage = 2;  ///< the command line asked for what cannot be done

/// One line for standard error, without its line feed. The program's texts
/// are fixed but for a path, a number and the system's reason, so a fixed
/// size holds them all without allocating.
struct Message {
    char text[textfile::path_capacity + 512];
};

/// A file as messages name it: the folder as the user wrote it, then the
/// name as the folder spells it.
struct ShownName {
    char text[textfile::path_capacity + sizeof textfile::FileName::text];
};

/// Which of the run's files something is about.
enum class RunFileRole {
    folder,   ///< the operand, which names no folder
    drinks1,
    drinks2,
    output,   ///< drinks.out, or the export
};

/// A file the run could not use, and why.
struct Failure {
    RunFileRole role;
    ShownName file;
    /// The errno-style code of the failed call; 0 when the reason is the
    /// program's own (two names match, the output is an input).
    int error;
    /// The system's words for `error`, or the program's: room for every
    /// name that matches when more than one does.
    char reason[textfile::NameMatches::capacity * sizeof textfile::FileName::text + 64];
};

/// Where the two inputs stop lining up. None changes the exit status.
enum class WarningKind {
    codes_cut_short,      ///< drinks1 ended inside the codes of `record`
    no_partner_line,      ///< drinks2 had ended: `record` got no line of it
    records_left,         ///< drinks2 ended first: `records_left` records of drinks1 not converted
    lines_left,           ///< drinks1 ended first: `lines_left` lines of drinks2 left over
    utf16_text,           ///< `file` was saved as UTF-16, which the conversion reads as bytes
};

struct Warning {
    WarningKind kind;
    std::uint64_t record;        ///< for codes_cut_short and no_partner_line
    std::uint64_t records_left;  ///< for records_left
    std::uint64_t lines_left;    ///< for lines_left
    RunFileRole file = RunFileRole::drinks1;  ///< for utf16_text
};

/// How a whole run ended, as values: the exit status, the records
/// converted, the failures in the order of the files, then the warnings.
/// Fixed in size: the program allocates nothing.
struct Outcome {
    /// A failure in each of the three files at most; a run that stops
    /// before converting has one. Records or lines are left over in one
    /// input at most.
    static constexpr std::size_t most_failures = 3;
    static constexpr std::size_t most_warnings = 5;

    int exit_status = 0;
    std::uint64_t records_converted = 0;
    std::size_t failure_count = 0;
    std::array<Failure, most_failures> failures;  ///< the first `failure_count` are set
    std::size_t warning_count = 0;
    std::array<Warning, most_warnings> warnings;  ///< the first `warning_count` are set
    ShownName drinks1;  ///< the inputs as the warnings name them
    ShownName drinks2;
    textfile::FileName drinks1_name;  ///< drinks1 as its folder spells it
    /// What the text was decoded from: the one chosen from the text with
    /// --code-page=auto, which the page shows the report in.
    CodePage code_page = CodePage::cp437;
    /// Whether that page was chosen from text with a byte above 0x7F, a
    /// choice worth telling: text without one reads alike in every page.
    bool code_page_chosen = false;
};

/// How many lines `outcome` has for standard error: one per failure, then
/// one per warning.
std::size_t message_count(const Outcome& outcome);

/// Line `index` of those, "drinkconv: FILE: REASON".
Message message(const Outcome& outcome, std::size_t index);

/// "N records not converted" (or "1 record"), as the line of a
/// records_left warning ends and the page's summary tells it.
Message records_left_text(std::uint64_t records_left);

/// The line that tells which code page the text was read in, when it was
/// chosen (Outcome::code_page_chosen); else an empty one.
Message choice_line(const Outcome& outcome);

/// Whether `output`, as `Placement::output` has it, is standard output:
/// "-", as every command-line user writes it.
constexpr bool is_standard_output(const char* output) {
    return output != nullptr && output[0] == '-' && output[1] == '\0';
}

/// Where a run puts what it writes, besides what its choices say.
struct Placement {
    /// The output as the user gave it: nullptr for the format's file in the
    /// data's folder; "-" for standard output; an existing folder for the
    /// format's file in it; any other path for that file.
    const char* output = nullptr;
    /// Neither the banner nor the dots are shown.
    bool quiet = false;
    /// The dots end with a line end, as each folder's of a batch do, so
    /// that what follows starts a line of its own.
    bool end_progress_line = false;
};

/// The program's standard streams, by descriptor. The banner and the dots
/// go to `output`, or to `error` when the data goes to standard output.
struct StandardStreams {
    int input = 0;
    int output = 1;
    int error = 2;
};

/// Converts drinks1.dat and drinks2.dat into drinks.out, or into the export
/// `choices` asks for (drinks.csv, drinks.json, drinks.html), each found
/// under its name in any case, in the folder `operand` stands for, and
/// writes it where `placement` says: by default beside them, else the
/// data's folder is only read. An export whose code page is to be chosen
/// from the text reads both inputs through first, before the output is
/// opened, and puts each back at its start; an input that cannot be put
/// back, a pipe, ends the run there. Every call to the operating system
/// goes through `io`. Prints nothing itself and never exits.
Outcome run_program(const Operand& operand, const Choices& choices = {}, const Placement& placement = {},
                    const StandardStreams& streams = {}, const textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
