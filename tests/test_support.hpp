// SPDX-License-Identifier: MIT
// Helpers the tests share, and ScriptedIo, the system table that fails on
// demand.
#pragma once

#include "drinks/conversion.hpp"
#include "drinks/program.hpp"
#include "textfile/system_io.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// A memory file holding `bytes`, positioned at its start; closed on destruction.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes = {});
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();
    int fd() const { return fd_; }
    /// Everything the file holds now, whatever its position.
    std::string contents() const;

private:
    int fd_;
};

/// A fresh directory, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// Makes the current directory `directory` for its lifetime.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& directory);
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory();

private:
    std::filesystem::path previous_;
};

std::string read_all(int fd);

/// `text` written `count` times over.
std::string repeated(const std::string& text, int count);

/// The run of the program on `operand` (nullptr: the current folder) as
/// the command line starts it, its banner and dots on `console_fd`.
drinks::Outcome run_on(const char* operand, int console_fd, const textfile::SystemIo& io = textfile::system_io(),
                       const drinks::Choices& choices = {});

/// The lines a run's outcome has for standard error, in order.
std::vector<std::string> lines(const drinks::Outcome& outcome);

/// How many rounds a test of generated cases makes: `full`, or a share of
/// it when DRINKCONV_TEST_ROUNDS_DIVISOR asks for fewer (under an
/// emulator, where every round is many times slower). Never below 1.
int rounds(int full);

/// The bytes of a file of the bundled sample database, examples/NAME.
std::string example(const std::string& name);

/// The text with each line feed as CR LF, as the writer puts it on disk.
std::string dos(std::string text);

/// What one conversion of two memory files gave.
struct Converted {
    std::string report;
    std::string console;
    std::int64_t drinks2_offset;  ///< how far drinks2 was read
};

/// Runs the streaming conversion on memory files holding the two inputs,
/// with standard output buffered, and collects what it wrote: the report,
/// or the export that `choices` asks for, each through the writer the
/// program gives it.
Converted convert_in_memory(const std::string& drinks1_bytes, const std::string& drinks2_bytes,
                            const drinks::Choices& choices = {});

/// What a scripted transfer does instead of the real one.
enum class Fault {
    none,
    refuse,               ///< -1 with the given errno, nothing moved
    short_then_refuse,    ///< half the bytes (at least one), then -1 on the next call
    one_byte,             ///< moves a single byte
    interrupt,            ///< -1 with EINTR, nothing moved
};

/// The platform's own system calls, except for the transfers on one file,
/// which can be made to fail at a chosen call, and its cut, rewind and
/// close, which can be refused; the look-up of names can fail or lose what
/// it found, and the console can be one made for the program alone, and
/// the program one the file manager started. Counts every transfer and
/// rewind on that file. The file is named by its descriptor, or by its name
/// when the code under test opens it itself. Hand it to the code under test
/// wherever a `textfile::SystemIo` goes.
class ScriptedIo {
public:
    explicit ScriptedIo(int fd);
    explicit ScriptedIo(std::string file_name);
    ScriptedIo(const ScriptedIo&) = delete;
    ScriptedIo& operator=(const ScriptedIo&) = delete;

    operator const textfile::SystemIo&() const { return table_; }

    /// Transfer number `at` (counted from 1) on the file does `fault`.
    /// After `refuse` or `short_then_refuse` every later transfer is refused,
    /// with `error`; past the thousandth refusal with ENOSPC, so that a
    /// caller that retries for ever ends, and shows it.
    void inject(std::size_t at, Fault fault, int error = EIO);
    /// Every transfer on the file does `fault` (`one_byte` or `interrupt`).
    void every_call(Fault fault) { every_ = fault; }
    /// Closing the file releases it but fails with `error`.
    void refuse_close(int error) { close_error_ = error; }
    /// Cutting the file to length 0 fails with `error`.
    void refuse_cut(int error) { cut_error_ = error; }
    /// Putting the file back at its start fails with `error`, from its
    /// rewind number `at` (counted from 1) on.
    void refuse_rewind(int error, std::size_t at = 1) {
        rewind_error_ = error;
        refused_rewind_ = at;
    }
    /// How many times the file was put back at its start, refused or not.
    std::size_t rewinds() const { return rewinds_; }
    /// Every look-up of a name in a folder fails with `error`.
    void refuse_listing(int error) { listing_error_ = error; }
    /// Every file a look-up finds is removed before the caller can open it.
    void remove_what_is_found() { vanish_after_listing_ = true; }
    /// Every look-up of a name that `name` matches in any case lists it
    /// too, as Windows lists every case a folder holds.
    void also_list(std::string name) { also_listed_.push_back(std::move(name)); }
    /// Every write to the descriptor `fd`, another file than the one
    /// scripted, is refused with `error`: a reader that went away.
    void refuse_writes(int fd, int error) {
        refused_writes_fd_ = fd;
        refused_writes_error_ = error;
    }
    /// Making a folder fails with `error`.
    void refuse_make_folder(int error) { make_folder_error_ = error; }
    /// How many folders were opened.
    std::size_t folders_opened() const { return folders_opened_; }
    /// Whether the console window is the program's alone.
    void own_console(bool own) { own_console_ = own; }
    /// Whether the process was started by the desktop's file manager.
    void from_file_manager(bool from) { from_file_manager_ = from; }

    std::size_t transfers() const { return transfers_; }
    std::size_t bytes_moved() const { return bytes_; }
    /// How many transfers were refused (a short transfer is not a refusal).
    std::size_t refusals() const { return refusals_; }

private:
    static ScriptedIo& self(void* context) { return *static_cast<ScriptedIo*>(context); }
    int find(const textfile::Folder& folder, const char* name, textfile::NameMatches* matches);
    int cut(int fd);
    int rewind(int fd);
    int opened(const char* name, int fd);
    int close(int fd);
    Fault fault_for_this_call() const;
    template <typename Transfer>
    ssize_t transfer(int fd, std::size_t count, Transfer real);

    textfile::SystemIo table_;
    int fd_ = -1;
    std::string file_name_;
    std::size_t at_ = 0;
    Fault fault_ = Fault::none;
    Fault every_ = Fault::none;
    int error_ = EIO;
    int close_error_ = 0;
    int cut_error_ = 0;
    int rewind_error_ = 0;
    std::size_t refused_rewind_ = 0;
    std::size_t rewinds_ = 0;
    int listing_error_ = 0;
    bool vanish_after_listing_ = false;
    std::vector<std::string> also_listed_;
    std::size_t folders_opened_ = 0;
    int make_folder_error_ = 0;
    int refused_writes_fd_ = -1;
    int refused_writes_error_ = 0;
    bool own_console_ = false;
    bool from_file_manager_ = false;
    bool refusing_ = false;
    bool interrupted_last_ = false;
    std::size_t transfers_ = 0;
    std::size_t bytes_ = 0;
    std::size_t refusals_ = 0;
};

}  // namespace testing_support
