// SPDX-License-Identifier: MIT
// Helpers the tests share: temporary folders, memory files and a system
// table that fails on demand.
#include "test_support.hpp"

#include "drinks/conversion.hpp"
#include "test_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testing_support {

namespace {

// A single write may take fewer bytes than it was given, so the loop drops what was taken and
// offers the rest. Empty input makes no call at all. Every error throws, EINTR included.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = textfile::system_io().write(nullptr, fd, bytes.data(), bytes.size());
        if (count < 0) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

}  // namespace

// Writing leaves the position at the end of the file, where a reader given this descriptor would
// find nothing. The rewind puts it back before the first byte.
MemoryFile::MemoryFile(std::string_view bytes) : fd_(platform::make_anonymous_file()) {
    write_all(fd_, bytes);
    platform::rewind(fd_);
}

MemoryFile::~MemoryFile() { textfile::system_io().close(nullptr, fd_); }

std::string MemoryFile::contents() const { return platform::whole_contents(fd_); }

// Runs a whole conversion on anonymous files. The last value returned is the second input's file
// position, which tells how far that file was read. The export buffer is static and so shared by
// all calls: two calls must not run at the same time.
Converted convert_in_memory(const std::string& drinks1_bytes, const std::string& drinks2_bytes,
                            const drinks::Choices& choices) {
    MemoryFile drinks1_file(drinks1_bytes);
    MemoryFile drinks2_file(drinks2_bytes);
    MemoryFile report_file;
    MemoryFile console_file;
    textfile::TextReader drinks1(drinks1_file.fd());
    textfile::TextReader drinks2(drinks2_file.fd());
    // The program's own writers: 512 bytes for the report, 64 KiB for an
    // export's file.
    static textfile::TextWriter::Storage<drinks::export_buffer_size> export_buffer;
    textfile::TextWriter report_writer(report_file.fd(), textfile::Destination::file);
    textfile::TextWriter export_writer(report_file.fd(), textfile::Destination::file, export_buffer);
    // Both writers sit on the same descriptor, but only the one picked here is handed to the
    // conversion and flushed.
    textfile::TextWriter& report = choices.format == drinks::Format::report ? report_writer : export_writer;
    textfile::TextWriter console(console_file.fd(), textfile::Destination::redirected_output);
    drinks::convert({drinks1, drinks2, report, console}, choices);
    // The contents are read from the files, not from the writers, so whatever the writers still
    // hold must go out first.
    report.flush();
    console.flush();
    return {report_file.contents(), console_file.contents(), platform::position(drinks2_file.fd())};
}

// Collects bytes until the end of the file. An interrupted read is tried again; any other error
// ends the loop as the end would, and the caller gets what came before it. On a blocking pipe this
// returns only once every writing end is closed.
std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = textfile::system_io().read(nullptr, fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += text;
    }
    return all;
}

// The same table serves to resolve the operand and to run the program, so a scripted failure can
// strike in either step.
drinks::Outcome run_on(const char* operand, int console_fd, const textfile::SystemIo& io,
                       const drinks::Choices& choices) {
    return drinks::run_program(drinks::resolve_operand(operand, io), choices, {}, {.output = console_fd}, io);
}

std::vector<std::string> lines(const drinks::Outcome& outcome) {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < drinks::message_count(outcome); ++i) {
        all.emplace_back(drinks::message(outcome, i).text);
    }
    return all;
}

// Shortens long loops when the variable holds a divisor above 1: with 50, 1000 rounds become 20,
// and 10 rounds become 1 rather than 0, so the loop still tests something. Unset, non-numeric,
// zero and negative values leave the full count.
int rounds(int full) {
    const char* divisor = std::getenv("DRINKCONV_TEST_ROUNDS_DIVISOR");
    const int by = divisor != nullptr ? std::atoi(divisor) : 1;
    return by > 1 ? std::max(1, full / by) : full;
}

std::string example(const std::string& name) {
    std::ifstream file(std::filesystem::path(DRINKCONV_EXAMPLES) / name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read the example " + name);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The search resumes two places on, behind the inserted pair; one place on it would find the same
// line feed again and never end. In "a\nb\n" the first is found at 1, the search goes on from 3
// and finds the second at 4. A line end that already has its carriage return gets another one.
std::string dos(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    return text;
}

TemporaryDirectory::TemporaryDirectory() : path_(platform::make_temporary_directory()) {}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests take permissions away; give them back so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Replaces a file that exists. After a failed open the stream ignores the write and stays failed,
// so the one check afterwards covers both steps.
void TemporaryDirectory::write(const std::string& name, std::string_view bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + (path_ / name).string());
    }
}

std::string TemporaryDirectory::read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + (path_ / name).string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The current directory belongs to the whole process, so relative paths change meaning everywhere
// while this object lives. Nested objects must end in reverse order for the first directory to
// come back.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

// The empty name matches no open, so the watched descriptor stays the one given here until it is
// closed.
ScriptedIo::ScriptedIo(int fd) : ScriptedIo(std::string()) { fd_ = fd; }

// Starts from a copy of the real table, so an entry not replaced below keeps its real function.
// The lambdas capture nothing and find their state through the context, which points to this
// object: the table is good only while the object lives and stays in place.
ScriptedIo::ScriptedIo(std::string file_name) : table_(textfile::system_io()), file_name_(std::move(file_name)) {
    table_.context = this;
    table_.open_folder = [](void* context, const char* path, textfile::Folder* folder) {
        ++self(context).folders_opened_;
        return textfile::system_io().open_folder(nullptr, path, folder);
    };
    table_.make_folder = [](void* context, const char* path) {
        if (self(context).make_folder_error_ != 0) {
            errno = self(context).make_folder_error_;
            return -1;
        }
        return textfile::system_io().make_folder(nullptr, path);
    };
    table_.find_names = [](void* context, const textfile::Folder& folder, const char* name,
                           textfile::NameMatches* matches) { return self(context).find(folder, name, matches); };
    table_.open_for_reading = [](void* context, const textfile::Folder& folder, const char* name) {
        return self(context).opened(name, textfile::system_io().open_for_reading(nullptr, folder, name));
    };
    table_.open_for_writing = [](void* context, const textfile::Folder& folder, const char* name) {
        return self(context).opened(name, textfile::system_io().open_for_writing(nullptr, folder, name));
    };
    table_.cut_to_empty = [](void* context, int fd) { return self(context).cut(fd); };
    table_.rewind = [](void* context, int fd) { return self(context).rewind(fd); };
    table_.console_is_its_own = [](void* context) { return self(context).own_console_; };
    table_.started_by_file_manager = [](void* context) { return self(context).from_file_manager_; };
    table_.read = [](void* context, int fd, void* buffer, std::size_t count) {
        return self(context).transfer(fd, count, [&](std::size_t n) {
            return textfile::system_io().read(nullptr, fd, buffer, n);
        });
    };
    // This refusal comes before the transfer is counted, so it neither uses up an injected fault
    // nor adds to the transfers.
    table_.write = [](void* context, int fd, const void* buffer, std::size_t count) -> ssize_t {
        if (fd >= 0 && fd == self(context).refused_writes_fd_) {
            errno = self(context).refused_writes_error_;
            return -1;
        }
        return self(context).transfer(fd, count, [&](std::size_t n) {
            return textfile::system_io().write(nullptr, fd, buffer, n);
        });
    };
    table_.close = [](void* context, int fd) { return self(context).close(fd); };
}

// Transfers are counted before the comparison, so the first one is number 1: with 3, two pass and
// the third meets the fault. Reads and writes of the watched file share one count, which is not
// reset here.
void ScriptedIo::inject(std::size_t at, Fault fault, int error) {
    at_ = at;
    fault_ = fault;
    error_ = error;
}

// Extra names join only a listing that succeeded, and only when they match the wanted name and are
// not already held.
int ScriptedIo::find(const textfile::Folder& folder, const char* name, textfile::NameMatches* matches) {
    if (listing_error_ != 0) {
        errno = listing_error_;
        return -1;
    }
    const int result = textfile::system_io().find_names(nullptr, folder, name, matches);
    for (const std::string& listed : also_listed_) {
        if (result == 0 && textfile::same_dos_name(listed.c_str(), name) && !matches->holds(listed.c_str())) {
            matches->add(listed.c_str());
        }
    }
    // Whatever was found goes before it can be opened, as when another
    // program removes it at that moment.
    if (vanish_after_listing_) {
        // The matches still name the removed files, so the caller goes on to open something that
        // is gone. A name that was only added to the listing has no file, which remove reports
        // without throwing.
        for (std::size_t i = 0; i < matches->kept(); ++i) {
            std::filesystem::remove(std::filesystem::path(folder.path) / matches->names[i].text);
        }
    }
    return result;
}

int ScriptedIo::cut(int fd) {
    if (fd == fd_ && cut_error_ != 0) {
        errno = cut_error_;
        return -1;
    }
    return textfile::system_io().cut_to_empty(nullptr, fd);
}

// Refused rewinds count too, so with a refusal from the second on, the first passes and all later
// ones fail.
int ScriptedIo::rewind(int fd) {
    if (fd != fd_ || fd < 0) {
        return textfile::system_io().rewind(nullptr, fd);
    }
    ++rewinds_;
    if (rewind_error_ != 0 && rewinds_ >= refused_rewind_) {
        errno = rewind_error_;
        return -1;
    }
    return textfile::system_io().rewind(nullptr, fd);
}

// Starts the watch when the named file is opened. A failed open changes nothing, and opening the
// name again moves the watch to the new descriptor.
int ScriptedIo::opened(const char* name, int fd) {
    if (fd >= 0 && !file_name_.empty() && file_name_ == name) {
        fd_ = fd;
    }
    return fd;
}

// The real close comes first, so a scripted error does not leave the descriptor open.
int ScriptedIo::close(int fd) {
    const int result = textfile::system_io().close(nullptr, fd);
    if (fd != fd_) {
        return result;
    }
    // The descriptor is gone either way; a number used again later is
    // another file.
    fd_ = -1;
    if (close_error_ != 0) {
        errno = close_error_;
        return -1;
    }
    return result;
}

// A refusal, once begun, outranks everything; then comes the fault for this one transfer, then the
// one for every transfer. With one byte for every call and a refusal at 3, calls 1 and 2 move a
// byte each and all from the third on fail.
Fault ScriptedIo::fault_for_this_call() const {
    if (refusing_) {
        return Fault::refuse;
    }
    return transfers_ == at_ ? fault_ : every_;
}

template <typename Transfer>
ssize_t ScriptedIo::transfer(int fd, std::size_t count, Transfer real) {
    if (fd < 0 || fd != fd_) {
        return real(count);
    }
    ++transfers_;
    ssize_t result = 0;
    switch (fault_for_this_call()) {
    case Fault::none:
        result = real(count);
        break;
    case Fault::refuse:
        refusing_ = true;
        ++refusals_;
        // The first 1000 refusals give the chosen error, later ones ENOSPC, so a caller that
        // retries on the chosen error still comes to an end.
        errno = refusals_ <= 1000 ? error_ : ENOSPC;
        return -1;
    case Fault::short_then_refuse:
        refusing_ = true;
        // Of 10 bytes 5 pass, and the next call is refused. A single byte cannot be halved without
        // becoming an empty transfer, so it passes whole.
        result = real(count > 1 ? count / 2 : count);
        break;
    case Fault::one_byte:
        result = real(count > 0 ? 1 : 0);
        break;
    case Fault::interrupt:
        // Interrupting every call would make a retry loop spin for ever, so
        // an interrupt on every call lets each retry through.
        interrupted_last_ = !interrupted_last_;
        // With an interrupt on every call, the flag makes calls 1, 3 and 5 fail and 2 and 4 pass.
        // A single injected interrupt fails whatever the flag says.
        if (every_ == Fault::interrupt && !interrupted_last_) {
            result = real(count);
            break;
        }
        errno = EINTR;
        return -1;
    }
    // A failed real call gives -1, which would become a huge number in the unsigned sum.
    if (result > 0) {
        bytes_ += static_cast<std::size_t>(result);
    }
    return result;
}

}  // namespace testing_support
