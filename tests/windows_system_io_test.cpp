// SPDX-License-Identifier: MIT
// Windows only: what the Windows system layer adds to the POSIX contract,
// with files as Windows has them (held by another program, hard links, one
// handle per open).

#include "drinks/program.hpp"

#include "test_support.hpp"
#include "textfile/file.hpp"
#include "textfile/windows/file_manager.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::MemoryFile;
using testing_support::TemporaryDirectory;
using testing_support::WorkingDirectory;

// Input for the drinks files of the in-use test, with the CR LF line ends of DOS text. No
// expectation quotes these bytes, since every run there must be refused before a report is
// written.
const std::string record = "Margarita 21 13  3451234 Tequila, lime\r\n";
const std::string partner = "Shake well.\r\n";

/// A file of the directory opened by "another program" that lets no one else
/// read, write or delete it while it holds it.
class HeldExclusively {
public:
    // Share mode 0 is what makes every later open of the file fail until this handle closes.
    // OPEN_ALWAYS takes the file as it is, or creates it when missing. A failed open does not
    // throw, so callers check `held()` first.
    explicit HeldExclusively(const std::filesystem::path& name)
        : handle_(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    // A copy would close the same handle a second time.
    HeldExclusively(const HeldExclusively&) = delete;
    HeldExclusively& operator=(const HeldExclusively&) = delete;
    ~HeldExclusively() { CloseHandle(handle_); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Each pass holds one of the three files and expects the same refusal, so the order in which the
// program opens them must not matter.
TEST(WindowsFiles, FileInUseByAnotherProgramIsSaidSoAndNothingIsTouched) {
    for (const char* name : {drinks::drinks1_name, drinks::drinks2_name, drinks::report_name}) {
        // New for each pass, so nothing an earlier run did can decide a later one.
        TemporaryDirectory directory;
        directory.write("drinks1.dat", record);
        directory.write("drinks2.dat", partner);
        directory.write("drinks.out", "the last good report");
        MemoryFile console;
        drinks::Outcome outcome;
        {
            // The inner block gives the file up before the checks: when the report is the one
            // held, reading `drinks.out` back would otherwise meet the same refusal.
            const HeldExclusively other(directory.path() / name);
            ASSERT_TRUE(other.held()) << name;
            WorkingDirectory inside(directory.path());
            outcome = testing_support::run_on(nullptr, console.fd());
        }
        EXPECT_EQ(outcome.exit_status, 1) << name;
        EXPECT_EQ(testing_support::lines(outcome),
                  std::vector<std::string>{std::string("drinkconv: ") + name + ": File is in use by another program"})
            << name;
        // This also holds when only an input is in use, so the old report may not be cut before
        // both inputs are open.
        EXPECT_EQ(directory.read("drinks.out"), "the last good report") << name;
        EXPECT_EQ(console.contents(), "") << name;
    }
}

TEST(WindowsFiles, HardLinksAreOneFileAndDistinctFilesNeverAre) {
    TemporaryDirectory directory;
    directory.write("first", "one");
    directory.write("second", "one");  // the same bytes, another file
    ASSERT_TRUE(CreateHardLinkW((directory.path() / "link").c_str(), (directory.path() / "first").c_str(), nullptr));
    const std::string path = directory.path().string();
    textfile::Folder folder;
    ASSERT_EQ(textfile::open_folder(path.c_str(), folder), 0);
    const textfile::Opened first = textfile::open_for_reading(folder, "first");
    // Opening for writing does not cut, and it must succeed while `first` still has the same file
    // open for reading.
    const textfile::Opened link = textfile::open_for_writing(folder, "link");
    const textfile::Opened second = textfile::open_for_reading(folder, "second");
    ASSERT_EQ(first.error, 0);
    ASSERT_EQ(link.error, 0);
    ASSERT_EQ(second.error, 0);
    // Two empty optionals compare equal, so without this the link check could pass with no
    // identity at all.
    ASSERT_TRUE(first.file.identity().has_value());
    EXPECT_EQ(first.file.identity(), link.file.identity());
    EXPECT_NE(first.file.identity(), second.file.identity());
}

TEST(WindowsFiles, BytesGoToDiskUntranslatedAndTheCutLeavesNothing) {
    TemporaryDirectory directory;
    directory.write("report", "an old report that is longer");
    const std::string path = directory.path().string();
    textfile::Folder folder;
    ASSERT_EQ(textfile::open_folder(path.c_str(), folder), 0);
    const textfile::SystemIo& io = textfile::system_io();
    const textfile::Opened report = textfile::open_for_writing(folder, "report");
    ASSERT_EQ(report.error, 0);
    // The old text has 28 bytes and the new one 8; without the cut, 20 old bytes would stay behind
    // it.
    ASSERT_EQ(report.file.cut_to_empty(), 0);
    // Eight bytes that text mode could alter: a CR put before both line feeds would make them ten.
    // The literal is split because `\x1Ac` would be read as one hex escape.
    const std::string bytes("a\nb\r\n\x1A" "c\xFF", 8);
    ASSERT_EQ(io.write(nullptr, report.file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(directory.read("report"), bytes);
}

TEST(WindowsFiles, ReasonsReadAsOnPosix) {
    EXPECT_STREQ(textfile::describe(ENOENT), "No such file or directory");
    EXPECT_STREQ(textfile::describe(EACCES), "Permission denied");
    EXPECT_STREQ(textfile::describe(EISDIR), "Is a directory");
    EXPECT_STREQ(textfile::describe(ENOSPC), "No space left on device");
    EXPECT_STREQ(textfile::describe(EIO), "Input/output error");
}

/// The processes a decision is made from, and what it must decide.
struct ParentCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    std::vector<textfile::windows::ProcessFacts> processes;  ///< this process is id 7
    bool from_explorer;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }

class StartedByExplorer : public ::testing::TestWithParam<ParentCase> {};

TEST_P(StartedByExplorer, OnlyFromAnExplorerOlderThanThisProcess) {
    EXPECT_EQ(textfile::windows::started_by_explorer(7, GetParam().processes), GetParam().from_explorer);
}

// Each false case changes one thing in the first: there process 7 names parent 3, an Explorer with
// start 100, before 200. Start 300 makes it younger, and `notexplorer.exe` rules out comparing
// only the end of the name.
INSTANTIATE_TEST_SUITE_P(
    Parents, StartedByExplorer,
    ::testing::Values(
        ParentCase{"older_explorer", {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "explorer.exe", true, 100}}, true},
        ParentCase{"explorer_in_another_case", {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "Explorer.EXE", true, 100}},
                   true},
        // The parent ended, and a later Explorer took its id.
        ParentCase{"younger_explorer_under_the_parents_id",
                   {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "explorer.exe", true, 300}}, false},
        ParentCase{"explorer_that_has_ended", {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "explorer.exe", false, 100}},
                   false},
        ParentCase{"another_program", {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "taskeng.exe", true, 100}}, false},
        ParentCase{"a_name_that_only_ends_so", {{7, 3, "drinkconv.exe", true, 200}, {3, 1, "notexplorer.exe", true, 100}},
                   false},
        ParentCase{"no_parent_listed", {{7, 3, "drinkconv.exe", true, 200}}, false},
        ParentCase{"not_listed_itself", {{3, 1, "explorer.exe", true, 100}}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
