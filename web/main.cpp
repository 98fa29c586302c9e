// SPDX-License-Identifier: MIT
// The browser's entry to the program: the worker script calls
// drinkconv_run() for every file the page makes, which is the command-line
// program's run with the files it reads and writes handed over to the page
// a piece at a time. The two inputs come from the page a slice at a time as
// the program reads on, and what it writes leaves for the page as it is
// written, so that no whole file is ever held here, whatever its size. The
// console goes straight to the page, and the bytes read of drinks1.dat are
// counted so that the page can show how far the run is. drinkconv_decode()
// lends the page the program's code page tables, so the report is shown
// with the very characters the exports hold, and the program's names of its
// files, code pages and delimiters are the page's too, which spells none.

#include "drinks/choice_words.hpp"
#include "drinks/code_pages.hpp"
#include "drinks/export.hpp"
#include "drinks/program.hpp"
#include "textfile/system_io.hpp"

#include <emscripten/emscripten.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Implemented in the worker script (web/worker.js).
EM_JS(void, post_console, (const char* text, std::size_t length), { Module.drinkconv.console(text, length); });
EM_JS(void, post_progress, (double bytes_read), { Module.drinkconv.progress(bytes_read); });
EM_JS(void, post_output, (const unsigned char* bytes, std::size_t length), {
    Module.drinkconv.output(bytes, length);
});
// The next bytes of the input `input` (0 for drinks1.dat, 1 for
// drinks2.dat) into `buffer`: how many, up to `capacity`; 0 at its end, -1
// when the page could not read them. While the page is still reading them,
// the program waits here, and the worker takes its messages meanwhile.
EM_JS(int, take_input, (int input, unsigned char* buffer, std::size_t capacity), {
    return Asyncify.handleSleep(function(wakeUp) { Module.drinkconv.input(input, buffer, capacity, wakeUp); });
});
// The input `input` is to be read again from its start: the worker drops
// what it has of it and asks the page anew.
EM_JS(void, restart_input, (int input), { Module.drinkconv.restart(input); });
EM_JS(void, post_message, (const char* text), { Module.drinkconv.message(UTF8ToString(text)); });
EM_JS(void, post_code_page, (const char* name), { Module.drinkconv.codePage(UTF8ToString(name)); });
EM_JS(void, post_failure, (const char* role, const char* file, int error, const char* reason), {
    Module.drinkconv.failure(UTF8ToString(role), UTF8ToString(file), error, UTF8ToString(reason));
});
// `text` is the program's words for the records left, or "".
EM_JS(void, post_warning, (const char* kind, double record, const char* text), {
    Module.drinkconv.warning(UTF8ToString(kind), record, UTF8ToString(text));
});
EM_JS(void, post_converted, (double records), { Module.drinkconv.converted(records); });

/// The console is a descriptor no file can have, since standard output of
/// the process is never used for the page.
constexpr int page_console = 1;

// Each crossing to the worker script costs far more than a copy here, and
// the program reads and writes a sector at a time: the bytes cross in
// pieces this large instead.
constexpr std::size_t input_piece = 1 << 20;
constexpr std::size_t output_piece = 4 << 20;
constexpr std::size_t console_piece = 16 << 10;

/// What the page has handed over of one input and the program has not
/// read yet.
struct PageInput {
    const char* name;
    int fd;
    std::size_t begin;
    std::size_t end;
    bool ended;
    std::array<unsigned char, input_piece> bytes;
};

/// Bytes on their way to the page, sent once the piece is full.
template <std::size_t capacity>
struct Pending {
    std::size_t length;
    std::array<unsigned char, capacity> bytes;
};

struct PageIo {
    const textfile::SystemIo* system;
    std::array<PageInput, 2> inputs;
    int output_fd;
    Pending<output_piece> output;
    Pending<console_piece> console;
    double drinks1_bytes_read;
};

// Too large for the stack, and one run at a time.
PageIo page_files;

PageIo& page_io(void* context) { return *static_cast<PageIo*>(context); }

void send_console(PageIo& io) {
    if (io.console.length > 0) {
        post_console(reinterpret_cast<const char*>(io.console.bytes.data()), io.console.length);
        io.console.length = 0;
    }
}

void send_output(PageIo& io) {
    if (io.output.length > 0) {
        post_output(io.output.bytes.data(), io.output.length);
        io.output.length = 0;
    }
}

/// Appends `count` bytes to `pending`, handing each full piece to `send`.
template <std::size_t capacity, typename Send>
void append(Pending<capacity>& pending, const unsigned char* bytes, std::size_t count, Send send) {
    while (count > 0) {
        const std::size_t room = capacity - pending.length;
        const std::size_t taken = count < room ? count : room;
        std::memcpy(pending.bytes.data() + pending.length, bytes, taken);
        pending.length += taken;
        bytes += taken;
        count -= taken;
        if (pending.length == capacity) {
            send();
        }
    }
}

PageInput* input_of(PageIo& io, int fd) {
    for (PageInput& input : io.inputs) {
        if (input.fd == fd && fd >= 0) {
            return &input;
        }
    }
    return nullptr;
}

// The file is opened where it is, so that the program's own checks (a
// name as DOS wrote it, a file that cannot be read, an output that is an
// input) meet a real file; only its bytes come from the page.
int open_for_reading(void* context, const textfile::Folder& folder, const char* name) {
    PageIo& io = page_io(context);
    const int fd = io.system->open_for_reading(io.system->context, folder, name);
    for (PageInput& input : io.inputs) {
        if (fd >= 0 && std::strcmp(name, input.name) == 0) {
            input.fd = fd;
            input.begin = input.end = 0;
            input.ended = false;
        }
    }
    return fd;
}

int open_for_writing(void* context, const textfile::Folder& folder, const char* name) {
    PageIo& io = page_io(context);
    const int fd = io.system->open_for_writing(io.system->context, folder, name);
    if (fd >= 0) {
        io.output_fd = fd;
        io.output.length = 0;
    }
    return fd;
}

// Saying "console" makes the program hand over the banner and every dot at
// once, which is what lets the page show them live.
bool is_console(void* context, int fd) {
    PageIo& io = page_io(context);
    return fd == page_console || io.system->is_console(io.system->context, fd);
}

/// Takes the next piece of `input` from the page. The page hears how far
/// the run is, and what the console holds, at each piece.
ssize_t refill(PageIo& io, PageInput& input) {
    const int which = &input == io.inputs.data() ? 0 : 1;
    send_console(io);
    const int taken = take_input(which, input.bytes.data(), input.bytes.size());
    if (taken < 0) {
        errno = EIO;
        return -1;
    }
    input.begin = 0;
    input.end = static_cast<std::size_t>(taken);
    input.ended = taken == 0;
    if (which == 0) {
        io.drinks1_bytes_read += taken;
        post_progress(io.drinks1_bytes_read);
    }
    return taken;
}

ssize_t read(void* context, int fd, void* buffer, std::size_t count) {
    PageIo& io = page_io(context);
    PageInput* input = input_of(io, fd);
    if (!input) {
        return io.system->read(io.system->context, fd, buffer, count);
    }
    if (input->begin == input->end && !input->ended && refill(io, *input) < 0) {
        return -1;
    }
    const std::size_t left = input->end - input->begin;
    const std::size_t given = count < left ? count : left;
    std::memcpy(buffer, input->bytes.data() + input->begin, given);
    input->begin += given;
    return static_cast<ssize_t>(given);
}

ssize_t write(void* context, int fd, const void* buffer, std::size_t count) {
    PageIo& io = page_io(context);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (fd == page_console) {
        append(io.console, bytes, count, [&io] { send_console(io); });
        return static_cast<ssize_t>(count);
    }
    if (fd == io.output_fd) {
        append(io.output, bytes, count, [&io] { send_output(io); });
        return static_cast<ssize_t>(count);
    }
    return io.system->write(io.system->context, fd, buffer, count);
}

// The page's files are in a folder of the worker's own making, whose name
// is none of the user's: drinks.html's title names no folder.
int current_folder_name(void*, char* name, std::size_t) {
    name[0] = '\0';
    return 0;
}

// Choosing the code page from the text reads each input through and then
// again from its start: the page hands it over anew.
int rewind(void* context, int fd) {
    PageIo& io = page_io(context);
    PageInput* input = input_of(io, fd);
    if (!input) {
        return io.system->rewind(io.system->context, fd);
    }
    const int which = input == io.inputs.data() ? 0 : 1;
    restart_input(which);
    input->begin = input->end = 0;
    input->ended = false;
    if (which == 0) {
        io.drinks1_bytes_read = 0;
    }
    return 0;
}

int close(void* context, int fd) {
    PageIo& io = page_io(context);
    if (fd == io.output_fd) {
        send_output(io);
        io.output_fd = -1;
    }
    if (PageInput* input = input_of(io, fd)) {
        input->fd = -1;
    }
    return io.system->close(io.system->context, fd);
}

// The page reads what happened from these names, never from the wording
// of a message.
const char* role_name(drinks::RunFileRole role) {
    switch (role) {
    case drinks::RunFileRole::folder: return "folder";
    case drinks::RunFileRole::drinks1: return "drinks1";
    case drinks::RunFileRole::drinks2: return "drinks2";
    case drinks::RunFileRole::output: return "output";
    }
    return "folder";
}

const char* kind_name(drinks::WarningKind kind) {
    switch (kind) {
    case drinks::WarningKind::codes_cut_short: return "codes-cut-short";
    case drinks::WarningKind::no_partner_line: return "no-partner-line";
    case drinks::WarningKind::records_left: return "records-left";
    case drinks::WarningKind::lines_left: return "lines-left";
    case drinks::WarningKind::utf16_text: return "utf16-text";
    }
    return "records-left";
}

/// Hands the page what happened: the records converted, each failure and
/// warning as values, and the lines the command line would show.
void post_outcome(const drinks::Outcome& outcome) {
    post_converted(static_cast<double>(outcome.records_converted));
    for (std::size_t i = 0; i < outcome.failure_count; ++i) {
        const drinks::Failure& failure = outcome.failures[i];
        post_failure(role_name(failure.role), failure.file.text, failure.error, failure.reason);
    }
    for (std::size_t i = 0; i < outcome.warning_count; ++i) {
        const drinks::Warning& warning = outcome.warnings[i];
        const bool left = warning.kind == drinks::WarningKind::records_left;
        post_warning(kind_name(warning.kind), static_cast<double>(warning.record),
                     left ? drinks::records_left_text(warning.records_left).text : "");
    }
    for (std::size_t i = 0; i < drinks::message_count(outcome); ++i) {
        post_message(drinks::message(outcome, i).text);
    }
    post_code_page(drinks::code_page_name(outcome.code_page));
}

/// Runs the program in the current directory with `choices`; what happened
/// goes to the page, and the exit status is the result.
int run(const drinks::Choices& choices) {
    page_files.system = &textfile::system_io();
    page_files.inputs[0].name = drinks::drinks1_name;
    page_files.inputs[1].name = drinks::drinks2_name;
    for (PageInput& input : page_files.inputs) {
        input.fd = -1;
    }
    page_files.output_fd = -1;
    page_files.console.length = 0;
    page_files.drinks1_bytes_read = 0;
    // The platform's own calls, but for the few the page watches or takes.
    textfile::SystemIo table = textfile::system_io();
    table.context = &page_files;
    table.open_for_reading = open_for_reading;
    table.open_for_writing = open_for_writing;
    table.is_console = is_console;
    table.read = read;
    table.write = write;
    table.rewind = rewind;
    table.close = close;
    table.current_folder_name = current_folder_name;
    const drinks::Outcome outcome =
        drinks::run_program(drinks::resolve_operand(nullptr, table), choices, {}, {.output = page_console}, table);
    send_console(page_files);
    post_outcome(outcome);
    return outcome.exit_status;
}

}  // namespace

/// The run that writes the format `format` names as the command line takes
/// it ("report", "csv", "json", "html"), with the text decoded from the code
/// page `code_page` names ("437", "850", "1252", "latin1", "utf8", or "auto" for the
/// one the text reads best in, which the outcome names), and for csv the
/// fields separated by the delimiter `delimiter` names ("comma",
/// "semicolon", "tab"), each word read as the command line reads its
/// option's value. "" leaves the program's default of the last two, so that
/// ("report", "", "") is the program run without arguments. A name the
/// program does not know, or a delimiter for another format, is wrong usage,
/// and nothing runs.
extern "C" EMSCRIPTEN_KEEPALIVE int drinkconv_run(const char* format, const char* code_page, const char* delimiter) {
    drinks::ChoiceWords words;
    drinks::Message mistake;
    if (!words.take(drinks::ChoiceKind::format, format, mistake)) {
        return drinks::status_wrong_usage;
    }
    const std::pair<drinks::ChoiceKind, const char*> optional[] = {
        {drinks::ChoiceKind::code_page, code_page},
        {drinks::ChoiceKind::delimiter, delimiter},
    };
    for (const auto& [kind, word] : optional) {
        if (word[0] != '\0' && !words.take(kind, word, mistake)) {
            return drinks::status_wrong_usage;
        }
    }
    return words.agree(mistake) ? run(words.choices) : drinks::status_wrong_usage;
}

/// The program's files, for the page, which spells none of their names:
/// `which` 0 and 1 are the two inputs, then one for each format in the
/// table of formats. Past the end, nullptr.
struct ProgramFile {
    const char* role;  ///< how the page knows it: "drinks1", "drinks2", or the format's value
    const char* name;
};

ProgramFile program_file(int which) {
    constexpr ProgramFile inputs[] = {{"drinks1", drinks::drinks1_name}, {"drinks2", drinks::drinks2_name}};
    constexpr int input_count = static_cast<int>(std::size(inputs));
    if (which < 0) {
        return {nullptr, nullptr};
    }
    if (which < input_count) {
        return inputs[which];
    }
    const auto format = static_cast<std::size_t>(which - input_count);
    if (format < std::size(drinks::formats)) {
        return {drinks::formats[format].value, drinks::formats[format].file_name};
    }
    return {nullptr, nullptr};
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_file_role(int which) { return program_file(which).role; }

extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_file_name(int which) { return program_file(which).name; }

/// The name of the program's code page `which`, in the order of its table
/// (the first is the default); past the end, nullptr.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_code_page(int which) {
    const bool known = which >= 0 && static_cast<std::size_t>(which) < std::size(drinks::code_pages);
    return known ? drinks::code_page_name(drinks::code_pages[which]) : nullptr;
}

/// The name of the program's delimiter `which`, in the order of its table
/// (the first is the default); past the end, nullptr.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_delimiter(int which) {
    const bool known = which >= 0 && static_cast<std::size_t>(which) < std::size(drinks::delimiter_names);
    return known ? drinks::delimiter_names[which].name : nullptr;
}

/// The format whose fields the delimiter separates.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_delimited_format() {
    return drinks::format_entry(drinks::Format::csv).value;
}

/// The format the drinks view lists: the drinks as data, in the one format
/// the view reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_listed_format() {
    return drinks::format_entry(drinks::Format::json).value;
}

/// The name of the listed format's own format, which the view checks.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_listed_format_name() { return drinks::json_format_name; }

/// How many codes a whole coded run holds: the view marks a drink with
/// fewer as cut short.
extern "C" EMSCRIPTEN_KEEPALIVE int drinkconv_code_positions() { return drinks::CodedRun::positions; }

/// The code page's name that has the program choose it from the text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* drinkconv_auto_code_page() { return drinks::auto_code_page_name; }

/// How many bytes of UTF-8 drinkconv_decode() may write for `count` bytes.
extern "C" EMSCRIPTEN_KEEPALIVE std::size_t drinkconv_utf8_capacity(std::size_t count) {
    return drinks::longest_utf8 * count;
}

/// Writes the `count` bytes at `bytes`, read in the code page `code_page`
/// names, as UTF-8 to `utf8` (room for drinkconv_utf8_capacity(count)
/// bytes), and gives how many it wrote, or -1 for a name it does not know.
extern "C" EMSCRIPTEN_KEEPALIVE long drinkconv_decode(const char* code_page, const unsigned char* bytes,
                                                      std::size_t count, char* utf8) {
    const std::optional<drinks::CodePage> page = drinks::code_page_named(code_page);
    if (!page) {
        return -1;
    }
    return static_cast<long>(drinks::decode_to_utf8(*page, bytes, count, utf8));
}
