// SPDX-License-Identifier: MIT
// The command line: reading the options and the folder, the help, the
// version, and the mistakes and messages on standard error.
#include "drinks/command_line.hpp"

#include "drinks/program.hpp"
#include "textfile/file.hpp"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace drinks {

namespace {

constexpr const char* usage_text =
    "Usage: drinkconv [OPTION]... [FOLDER]...\n"
    "Convert the drinks database in FOLDER, or in the current folder, into a\n"
    "readable report, or into data for other tools.\n"
    "\n"
    "Reads drinks1.dat and drinks2.dat and writes drinks.out beside them, with\n"
    "every code replaced by its label. The names may be in any case, as DOS\n"
    "wrote them (DRINKS1.DAT). FOLDER may also be one of those three files.\n"
    "Several folders are converted in turn, each as if alone.\n"
    "\n"
    "      --format=FORMAT    what to write: report (drinks.out, the default),\n"
    "                         csv (drinks.csv), json (drinks.json) or\n"
    "                         html (drinks.html, a page to search and print\n"
    "                         them), all but the report in UTF-8\n"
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
    "                         into a file of any name, or with - to standard\n"
    "                         output (the banner and the dots then go to\n"
    "                         standard error)\n"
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

/// A few names, joined for a message.
struct ShortList {
    char text[128] = "";
};

/// Writes all of `text`, or as much as the system takes.
void show(const textfile::SystemIo& io, int fd, const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = io.write(io.context, fd, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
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

/// The values a table names, as a mistake lists them: "a, b or c".
template <class Table, class Name>
ShortList list_of(const Table& table, Name name_of) {
    ShortList list;
    const std::size_t count = std::size(table);
    for (std::size_t i = 0; i < count; ++i) {
        const char* separator = i == 0 ? "" : i + 1 == count ? " or " : ", ";
        const std::size_t used = std::strlen(list.text);
        std::snprintf(list.text + used, sizeof list.text - used, "%s%s", separator, name_of(table[i]));
    }
    return list;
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
    bool delimiter_given = false;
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
            if (const std::optional<Format> format = format_named(optarg)) {
                command.choices.format = *format;
                break;
            }
            return refuse("drinkconv: unknown format '%s': give %s", optarg,
                          list_of(formats, [](const FormatName& named) { return named.value; }).text);
        case code_page_option:
            command.choices.code_page_from_text = same_ignoring_case(optarg, auto_code_page_name);
            if (command.choices.code_page_from_text) {
                break;
            }
            if (const std::optional<CodePage> code_page = code_page_named(optarg)) {
                command.choices.code_page = *code_page;
                break;
            }
            return refuse("drinkconv: unknown code page '%s': give %s, %s", optarg, auto_code_page_name,
                          list_of(code_pages, code_page_name).text);
        case delimiter_option:
            if (const std::optional<Delimiter> delimiter = delimiter_named(optarg)) {
                command.choices.delimiter = *delimiter;
                delimiter_given = true;
                break;
            }
            return refuse("drinkconv: unknown delimiter '%s': give %s", optarg,
                          list_of(delimiter_names, [](const DelimiterName& named) { return named.name; }).text);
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
    // Told once all the options are read, as --format may come after it.
    if (delimiter_given && command.choices.format != Format::csv) {
        return refuse("drinkconv: option '--delimiter' goes with --format=csv alone");
    }
    command.operands = {arguments + optind, static_cast<std::size_t>(count - optind)};
    return command;
}

namespace {

/// `path` without the separators at its end.
std::string_view without_end_separators(std::string_view path) {
    while (path.size() > 1 && textfile::is_path_separator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

/// The name of the folder `operand` stands for, which its output in a
/// folder of outputs is named by: its last part, or the part before the
/// database's file it names. Empty when it gives none (".", "..", a root,
/// a file of the current folder).
std::string_view folder_name(const char* operand) {
    std::string_view folder = without_end_separators(operand);
    std::size_t start = textfile::name_start(folder);
    // As a name of its own, NUL and all; a part too long is no database's.
    char last[sizeof textfile::FileName::text] = "";
    std::snprintf(last, sizeof last, "%.*s", static_cast<int>(folder.size() - start), folder.data() + start);
    if (is_database_file(last)) {
        folder = without_end_separators({folder.data(), start});
        start = textfile::name_start(folder);
    }
    const std::string_view name(folder.data() + start, folder.size() - start);
    return name == "." || name == ".." || name.empty() || textfile::is_path_separator(name[0]) ? "" : name;
}

/// `operand` without what names nothing more: "./" before it, separators
/// after it.
std::string_view as_written(const char* operand) {
    std::string_view folder = without_end_separators(operand);
    while (folder.size() > 2 && folder[0] == '.' && textfile::is_path_separator(folder[1])) {
        folder.remove_prefix(2);
    }
    return folder;
}

/// Whether two operands name one folder: by the folders' identity where
/// the system gives one, else as they are written.
bool same_folder(const char* first, const char* second, const textfile::SystemIo& io) {
    if (as_written(first) == as_written(second)) {
        return true;
    }
    textfile::FileIdentity identities[2];
    int known = 0;
    for (const char* operand : {first, second}) {
        textfile::Folder folder;
        if (textfile::open_folder(operand, folder, io) == 0) {
            const textfile::OpenFolder open(folder, io);
            known += folder.fd >= 0 && io.identify(io.context, folder.fd, &identities[known]) == 0 ? 1 : 0;
        }
    }
    return known == 2 && identities[0] == identities[1];
}

/// Why the folders of a batch cannot be converted as asked, or "": each
/// must be given once, and with --output each needs a name of its own.
Message batch_mistake(const Command& command, const textfile::SystemIo& io) {
    Message mistake{};
    const char* output = command.placement.output;
    if (output != nullptr) {
        textfile::Folder folder;
        if (std::strcmp(output, standard_output_operand) == 0 || textfile::open_folder(output, folder, io) != 0) {
            std::snprintf(mistake.text, sizeof mistake.text,
                          "drinkconv: %s: with several folders, --output must be a folder", output);
            return mistake;
        }
        const textfile::OpenFolder open(folder, io);
    }
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        const char* operand = command.operands[i];
        if (output != nullptr && folder_name(operand).empty()) {
            std::snprintf(mistake.text, sizeof mistake.text,
                          "drinkconv: %s: give the folder by its name, which its output in %s is named by", operand,
                          output);
            return mistake;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_folder(command.operands[j], operand, io)) {
                std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: %s: the same folder twice", operand);
                return mistake;
            }
            if (output != nullptr && folder_name(command.operands[j]) == folder_name(operand)) {
                std::snprintf(mistake.text, sizeof mistake.text,
                              "drinkconv: %s and %s: folders of the same name, whose outputs in %s would be one file",
                              command.operands[j], operand, output);
                return mistake;
            }
        }
    }
    return mistake;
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

/// Converts each folder in turn, each as a run of its own, on after one
/// fails: 0 when all converted, else 1. With --output, each folder's
/// output is named after the folder (disk1.out, disk1.csv, ...).
int run_batch(const Command& command, const StandardStreams& streams, const textfile::SystemIo& io) {
    if (const Message mistake = batch_mistake(command, io); mistake.text[0] != '\0') {
        complain(io, streams.error, "%s", mistake.text);
        return status_wrong_usage;
    }
    const std::string_view extension = std::strrchr(output_name(command.choices.format), '.');
    int status = 0;
    for (const char* operand : command.operands) {
        Placement placement = command.placement;
        placement.error_fd = streams.error;
        char output[textfile::path_capacity];
        if (placement.output != nullptr) {
            const std::string_view folder = folder_name(operand);
            char name[sizeof textfile::FileName::text];
            std::snprintf(name, sizeof name, "%.*s%.*s", static_cast<int>(folder.size()), folder.data(),
                          static_cast<int>(extension.size()), extension.data());
            textfile::join_path(placement.output, name, output, sizeof output);
            placement.output = output;
        }
        const Outcome outcome = run_program(operand, command.choices, placement, streams.output, io);
        status = tell(outcome, command.placement.quiet, streams, io) != 0 ? status_failed : status;
    }
    return status;
}

}  // namespace

int run_command(int count, char** arguments, const StandardStreams& streams, const textfile::SystemIo& io) {
    const Command command = parse_command_line(count, arguments);
    switch (command.request) {
    case Request::help:
        show(io, streams.output, usage_text);
        return 0;
    case Request::version:
        show(io, streams.output, version_text);
        return 0;
    case Request::mistake:
        complain(io, streams.error, "%s", command.mistake.text);
        if (command.points_to_help) {
            complain(io, streams.error, "Try 'drinkconv --help'.");
        }
        return status_wrong_usage;
    case Request::convert:
        break;
    }
    if (command.operands.size() > 1) {
        return run_batch(command, streams, io);
    }
    Placement placement = command.placement;
    placement.error_fd = streams.error;
    return tell(run_program(command.operand(), command.choices, placement, streams.output, io), placement.quiet, streams, io);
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
