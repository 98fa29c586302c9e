// SPDX-License-Identifier: MIT
// The command line: reading the options and the folder, the help, the
// version, and the mistakes and messages on standard error.
#include "drinks/command_line.hpp"

#include "drinks/choice_words.hpp"
#include "drinks/program.hpp"
#include "textfile/file.hpp"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace drinks {

namespace {

constexpr const char* usage_start =
    "Usage: drinkconv [OPTION]... [FOLDER]...\n"
    "Convert the drinks database in FOLDER, or in the current folder, into a\n"
    "readable report, or into data for other tools.\n"
    "\n"
    "Reads drinks1.dat and drinks2.dat and writes drinks.out beside them, with\n"
    "every code replaced by its label. The names may be in any case, as DOS\n"
    "wrote them (DRINKS1.DAT). FOLDER may also be one of those three files.\n"
    "Several folders are converted in turn, each as if alone.\n"
    "\n"
    "      --format=FORMAT    ";

/// What follows the list of formats.
constexpr const char* usage_end =
    "      --code-page=PAGE   what the database's text is decoded from for csv,\n"
    "                         json and html: 437 (the default, as DOS wrote it),\n"
    "                         850, 1252, latin1, utf8, or auto (the one of these\n"
    "                         its accented letters read best in); the report\n"
    "                         keeps the bytes as they are\n"
    "      --delimiter=SEP    what separates the fields of csv: comma (the default),\n"
    "                         semicolon (for a spreadsheet whose decimal separator\n"
    "                         is a comma) or tab\n"
    "  -o, --output=PATH      write there instead of beside the data: into a\n"
    "                         folder under the format's own file name (with\n"
    "                         several folders, each named after its folder),\n"
    "                         made when PATH ends in / or several folders are\n"
    "                         given, into a file of any name, or with - to\n"
    "                         standard output (the banner and the dots then\n"
    "                         go to standard error)\n"
    "  -q, --quiet            show neither the banner nor the dots\n"
    "  -h, --help             show this help and exit (on Windows also /?)\n"
    "      --version          show the version and exit\n"
    "  --                     take what follows as the folder, even if it starts with -\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when a file could not be\n"
    "found, opened, read or written, 2 when the command line is wrong.\n"
    "The manual: 'man drinkconv', or README.md beside the program.\n";

constexpr const char* version_text =
    "drinkconv " DRINKCONV_VERSION "\n"
    "Copyright (c) 2026 The drinkconv project\n"
    "MIT License: you may use, copy, change and share it; there is NO WARRANTY.\n";

/// Writes all of `text`, or as much as the system takes: 0, or the errno
/// of the write that failed.
int show(const textfile::SystemIo& io, int fd, const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        errno = 0;
        const ssize_t written = io.write(io.context, fd, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? textfile::failed_call_error() : EIO;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

/// Shows one formatted line on `fd`, with its line feed.
[[gnu::format(printf, 3, 0)]] void complain_with(const textfile::SystemIo& io, int fd, const char* format,
                                                 std::va_list arguments) {
    Message line;
    std::vsnprintf(line.text, sizeof line.text - 1, format, arguments);
    std::strcat(line.text, "\n");
    show(io, fd, line.text);
}

[[gnu::format(printf, 3, 4)]] void complain(const textfile::SystemIo& io, int fd, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    complain_with(io, fd, format, arguments);
    va_end(arguments);
}

Command asking_for(Request request) {
    Command command;
    command.request = request;
    return command;
}

/// A mistake in an option, and where to learn the right use.
[[gnu::format(printf, 1, 2)]] Command refuse(const char* format, ...) {
    Command command = asking_for(Request::mistake);
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(command.mistake.text, sizeof command.mistake.text, format, arguments);
    va_end(arguments);
    command.points_to_help = true;
    return command;
}

bool asks_for_help_natively(int count, char** arguments) {
    const char* native = textfile::native_help_option();
    for (int i = 1; native != nullptr && i < count && std::strcmp(arguments[i], "--") != 0; ++i) {
        if (std::strcmp(arguments[i], native) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

Command parse_command_line(int count, char** arguments) {
    if (asks_for_help_natively(count, arguments)) {
        return asking_for(Request::help);
    }
    // The long options answer with values no short option has, so a
    // mistake in one is told as the long option it is.
    enum : int {
        help_option = 256,
        version_option,
        format_option,
        code_page_option,
        delimiter_option,
        output_option,
        quiet_option,
    };
    static const option options[] = {
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {"format", required_argument, nullptr, format_option},
        {"code-page", required_argument, nullptr, code_page_option},
        {"delimiter", required_argument, nullptr, delimiter_option},
        {"output", required_argument, nullptr, output_option},
        {"quiet", no_argument, nullptr, quiet_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // its own words are not the program's
    optind = 0;  // from the start, however often it is called
    Command command;
    ChoiceWords words;
    Message mistake;
    // The leading ':' has a missing value told apart from an unknown option.
    for (int got; (got = getopt_long(count, arguments, ":ho:q", options, nullptr)) != -1;) {
        switch (got) {
        case 'o':
        case output_option:
            if (optarg[0] == '\0') {
                return refuse("drinkconv: option '--output' needs a folder, a file or -");
            }
            command.placement.output = optarg;
            break;
        case 'q':
        case quiet_option:
            command.placement.quiet = true;
            break;
        case 'h':
        case help_option:
            return asking_for(Request::help);
        case version_option:
            return asking_for(Request::version);
        case format_option:
        case code_page_option:
        case delimiter_option:
            if (!words.take(got == format_option      ? ChoiceKind::format
                            : got == code_page_option ? ChoiceKind::code_page
                                                      : ChoiceKind::delimiter,
                            optarg, mistake)) {
                return refuse("%s", mistake.text);
            }
            break;
        case ':':
            // MinGW's getopt_long also answers ':' for a value given to an
            // option that takes none (--help=all), where glibc's answers '?'.
            // Told by its letter: where getopt leaves optind after a short
            // option differs from one C library to the next.
            if (optopt == 'o') {
                return refuse("drinkconv: option '-%c' needs a value", optopt);
            }
            if (optopt == format_option || optopt == code_page_option || optopt == delimiter_option ||
                optopt == output_option) {
                return refuse("drinkconv: option '%s' needs a value", arguments[optind - 1]);
            }
            [[fallthrough]];
        default:
            if (optopt == 0 || optopt >= help_option) {
                return refuse("drinkconv: unknown option '%s'", arguments[optind - 1]);
            }
            return refuse("drinkconv: unknown option '-%c'", optopt);
        }
    }
    // Told once all the options are read, as --format may come after --delimiter.
    if (!words.agree(mistake)) {
        return refuse("%s", mistake.text);
    }
    command.choices = words.choices;
    command.operands = {arguments + optind, static_cast<std::size_t>(count - optind)};
    return command;
}

namespace {

/// The help, its list of formats made from their table and laid out as the
/// other options' words are: lines of at most 79 columns, each after the
/// first indented to the descriptions' column.
int show_help(const textfile::SystemIo& io, int fd) {
    char sentence[512] = "what to write:";
    const std::size_t count = std::size(formats);
    for (std::size_t i = 0; i < count; ++i) {
        const char* before = i == 0 ? "" : i + 1 == count ? " or" : ",";
        const std::size_t used = std::strlen(sentence);
        // Each format with its file on one line: '\x01' stands for a space
        // no line breaks at.
        std::snprintf(sentence + used, sizeof sentence - used, "%s %s\x01" "(%s%s)", before, formats[i].value,
                      formats[i].file_name, i == 0 ? ",\x01" "the\x01" "default" : "");
    }
    std::strcat(sentence, ", all but the report in UTF-8");
    constexpr int indent = 25;
    constexpr std::size_t room = 79 - indent;
    char text[4096];
    int used = std::snprintf(text, sizeof text, "%s", usage_start);
    for (const char* line = sentence; *line != '\0';) {
        std::size_t length = std::strlen(line);
        if (length > room) {
            length = room;
            while (length > 0 && line[length] != ' ') {
                --length;
            }
        }
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%*s%.*s\n",
                              line == sentence ? 0 : indent, "", static_cast<int>(length), line);
        line += length;
        line += *line == ' ' ? 1 : 0;
    }
    std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%s", usage_end);
    for (char* joined = std::strchr(text, '\x01'); joined != nullptr; joined = std::strchr(joined, '\x01')) {
        *joined = ' ';
    }
    return show(io, fd, text);
}

/// The most folders a batch takes: more than a Windows command line holds.
constexpr std::size_t most_folders = 1 << 15;

/// The folders of a batch, each by the first operand that stands for it.
/// Static, as a stack need not hold it.
Operand batch_folders[most_folders];

/// Whether any operand of the folders' named the folder itself, not one
/// of its files.
bool given_as_folder[most_folders];

/// Puts `operand` among the `count` folders so far: a new one, or merged
/// into the one it stands for too. Gives false, with `mistake`, for a
/// folder given twice as a folder: two spellings of one, most likely a
/// slip.
bool gather(const Operand& operand, std::size_t& count, Message& mistake) {
    for (std::size_t i = 0; i < count; ++i) {
        if (batch_folders[i].same_folder(operand)) {
            if (given_as_folder[i] && !operand.names_file) {
                std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: %s: the same folder twice",
                              operand.shown());
                return false;
            }
            given_as_folder[i] = given_as_folder[i] || !operand.names_file;
            return true;
        }
    }
    batch_folders[count] = operand;
    given_as_folder[count] = !operand.names_file;
    ++count;
    return true;
}

/// Why the `count` folders of a batch cannot be written into the folder
/// `output`, or "": each needs a name of its own there.
Message naming_mistake(std::size_t count, const char* output) {
    Message mistake{};
    for (std::size_t i = 0; i < count; ++i) {
        const Operand& folder = batch_folders[i];
        if (folder.error != 0) {
            continue;  // told when its turn comes
        }
        if (folder.name.empty()) {
            std::snprintf(mistake.text, sizeof mistake.text,
                          "drinkconv: %s: give the folder by its name, which its output in %s is named by",
                          folder.shown(), output);
            return mistake;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (batch_folders[j].error == 0 && batch_folders[j].name == folder.name) {
                std::snprintf(mistake.text, sizeof mistake.text,
                              "drinkconv: %s and %s: folders of the same name, whose outputs in %s would be one file",
                              batch_folders[j].shown(), folder.shown(), output);
                return mistake;
            }
        }
    }
    return mistake;
}

/// Readies the folder `--output` names before anything is read: one that
/// ends in a separator, or any with several folders, is a folder, made
/// when it is missing. Gives 0, or the status of the mistake told.
int ready_output(const char* output, bool several, const StandardStreams& streams, const textfile::SystemIo& io) {
    const bool standard_output = is_standard_output(output);
    const bool names_folder = textfile::is_path_separator(output[std::strlen(output) - 1]);
    if (standard_output && several) {
        complain(io, streams.error, "drinkconv: %s: with several folders, --output must be a folder", output);
        return status_wrong_usage;
    }
    if (standard_output || (!names_folder && !several)) {
        return 0;
    }
    textfile::Folder folder;
    int error = textfile::open_folder(output, folder, io);
    if (error == 0) {
        const textfile::OpenFolder open(folder, io);
        return 0;
    }
    if (error == ENOENT) {
        errno = 0;
        error = io.make_folder(io.context, output) == 0 ? 0 : textfile::failed_call_error();
    }
    if (error == ENOTDIR || error == EEXIST) {
        complain(io, streams.error,
                 names_folder ? "drinkconv: %s: is a file, not a folder"
                              : "drinkconv: %s: with several folders, --output must be a folder",
                 output);
        return status_wrong_usage;
    }
    if (error == ENOENT) {
        complain(io, streams.error, "drinkconv: %s: the folder to make it in is missing", output);
    } else if (error != 0) {
        complain(io, streams.error, "drinkconv: %s: %s", output, textfile::describe(error));
    }
    return error == 0 ? 0 : status_failed;
}

/// Shows what `outcome` has for standard error, and gives its status. The
/// code page chosen is told after the dots, unless the run is quiet.
int tell(const Outcome& outcome, bool quiet, const StandardStreams& streams, const textfile::SystemIo& io) {
    for (std::size_t i = 0; i < message_count(outcome); ++i) {
        complain(io, streams.error, "%s", message(outcome, i).text);
    }
    if (const Message choice = choice_line(outcome); choice.text[0] != '\0' && !quiet) {
        complain(io, streams.error, "%s", choice.text);
    }
    return outcome.exit_status;
}

/// Converts one folder as a run of its own, and tells its outcome: its
/// status. Never inlined, so that the stack holds one outcome, which is
/// large, whether one folder runs or a batch.
[[gnu::noinline]] int convert_folder(const Operand& folder, const Choices& choices, const Placement& placement,
                                     const StandardStreams& streams, const textfile::SystemIo& io) {
    return tell(run_program(folder, choices, placement, streams, io), placement.quiet, streams, io);
}

/// Where a batch's folder's output goes, in the folder --output names.
/// Static, as a stack need not hold it.
char batch_output[textfile::path_capacity];

/// Converts each of the `count` folders in turn, each as a run of its
/// own, on after one fails: 0 when all converted, else 1. With --output,
/// each folder's output is named after the folder (disk1.out, disk1.csv,
/// ...). Each folder's dots end their line, so that the next banner or a
/// message starts one of its own.
int run_batch(std::size_t count, const Command& command, const StandardStreams& streams,
              const textfile::SystemIo& io) {
    const std::string_view extension = std::strrchr(output_name(command.choices.format), '.');
    int status = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Operand& folder = batch_folders[i];
        Placement placement = command.placement;
        placement.end_progress_line = true;
        if (placement.output != nullptr) {
            char name[sizeof textfile::FileName::text];
            std::snprintf(name, sizeof name, "%.*s%.*s", static_cast<int>(folder.name.size()), folder.name.data(),
                          static_cast<int>(extension.size()), extension.data());
            textfile::join_path(placement.output, name, batch_output, sizeof batch_output);
            placement.output = batch_output;
        }
        status = convert_folder(folder, command.choices, placement, streams, io) != 0 ? status_failed : status;
    }
    return status;
}

/// Puts the folders the operands stand for in `batch_folders`, `count` of
/// them, the operands that stand for one folder taken as one, and readies
/// the output: 0, or the status of the mistake told. Never inlined, so
/// that its message is off the stack when the folders convert.
[[gnu::noinline]] int gather_folders(const Command& command, std::size_t& count, const StandardStreams& streams,
                                     const textfile::SystemIo& io) {
    if (command.operands.size() > most_folders) {
        complain(io, streams.error, "drinkconv: more than %u folders: give them in several runs",
                 static_cast<unsigned>(most_folders));
        return status_wrong_usage;
    }
    count = 0;
    Message mistake{};
    if (command.operands.empty()) {
        batch_folders[count++] = resolve_operand(nullptr, io);
    }
    for (const char* given : command.operands) {
        if (!gather(resolve_operand(given, io), count, mistake)) {
            complain(io, streams.error, "%s", mistake.text);
            return status_wrong_usage;
        }
    }
    const char* output = command.placement.output;
    if (output != nullptr) {
        if (const int status = ready_output(output, count > 1, streams, io); status != 0) {
            return status;
        }
        if (count > 1) {
            mistake = naming_mistake(count, output);
        }
    }
    if (mistake.text[0] != '\0') {
        complain(io, streams.error, "%s", mistake.text);
        return status_wrong_usage;
    }
    return 0;
}

/// Converts what the operands stand for: the folder each names, the
/// operands that stand for one folder taken as one.
int run_operands(const Command& command, const StandardStreams& streams, const textfile::SystemIo& io) {
    std::size_t count = 0;
    if (const int status = gather_folders(command, count, streams, io); status != 0) {
        return status;
    }
    if (count == 1) {
        return convert_folder(batch_folders[0], command.choices, command.placement, streams, io);
    }
    return run_batch(count, command, streams, io);
}

/// The status of the help or the version once shown, from the error of
/// its write: a standard output that took none of it is told, a failure.
int shown_status(int error, const StandardStreams& streams, const textfile::SystemIo& io) {
    if (error != 0) {
        complain(io, streams.error, "drinkconv: standard output: %s", textfile::describe(error));
        return status_failed;
    }
    return 0;
}

}  // namespace

int run_command(int count, char** arguments, const StandardStreams& streams, const textfile::SystemIo& io) {
    const Command command = parse_command_line(count, arguments);
    switch (command.request) {
    case Request::help:
        return shown_status(show_help(io, streams.output), streams, io);
    case Request::version:
        return shown_status(show(io, streams.output, version_text), streams, io);
    case Request::mistake:
        complain(io, streams.error, "%s", command.mistake.text);
        if (command.points_to_help) {
            complain(io, streams.error, "Try 'drinkconv --help'.");
        }
        return status_wrong_usage;
    case Request::convert:
        break;
    }
    return run_operands(command, streams, io);
}

void hold_own_window(const StandardStreams& streams, const textfile::SystemIo& io) {
    if (!io.console_is_its_own(io.context) || !io.started_by_file_manager(io.context)) {
        return;
    }
    show(io, streams.output, "\r\nPress Enter to close this window.");
    for (char key = 0; key != '\n' && key != '\r';) {
        const ssize_t got = io.read(io.context, streams.input, &key, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
    }
}

}  // namespace drinks
