// SPDX-License-Identifier: MIT
// What an operand stands for: its folder, its own name, whether it named a
// file, and which operands are one folder.

#include "drinks/operand.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedIo;
using testing_support::TemporaryDirectory;
using testing_support::WorkingDirectory;

// One row of the table: the operand given and what resolve_operand must make of it. When `error`
// is not 0, only the error and the count of opened folders are compared, so such rows leave the
// other results empty.
struct Resolution {
    const char* name;
    const char* given;  // nullptr: none
    std::string folder;
    std::string own_name;
    bool names_file;
    int error;
    std::size_t folders_opened;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails.
void PrintTo(const Resolution& c, std::ostream* os) { *os << c.name; }

class OperandResolution : public ::testing::TestWithParam<Resolution> {};

/// Runs inside "old-disk", which holds a database, "backups/1994/disk2"
/// and "a".
TEST_P(OperandResolution, GivesTheFolderItsNameAndWhetherAFileWasNamed) {
    const Resolution& c = GetParam();
    TemporaryDirectory directory;
    // The fixed name gives the rows without a folder name of their own, such as no operand or ".",
    // a known name to expect.
    const fs::path here = directory.path() / "old-disk";
    fs::create_directories(here / "backups/1994/disk2");
    fs::create_directories(here / "a");
    directory.write("old-disk/drinks1.dat", "");
    directory.write("old-disk/backups/1994/disk2/DRINKS1.DAT", "");
    WorkingDirectory inside(here);
    ScriptedIo io{std::string()};
    const drinks::Operand operand = drinks::resolve_operand(c.given, io);
    EXPECT_EQ(operand.error, c.error);
    // Compared before the early return, so that rows that fail are held to their count too: 1 for
    // "missing", 0 for the empty operand.
    EXPECT_EQ(io.folders_opened(), c.folders_opened);
    if (c.error != 0) {
        return;
    }
    EXPECT_EQ(operand.folder, c.folder);
    EXPECT_EQ(operand.name, c.own_name);
    EXPECT_EQ(operand.names_file, c.names_file);
}

// A folder is expected as it was written, slashes included, while its name drops them:
// "backups/1994/disk2//" keeps both slashes but is named "disk2". A path ending in ".." and the
// root have no name. "./a/drinks.out" counts as naming a file although "a" is empty.
const Resolution resolutions[] = {
    {"none", nullptr, "", "old-disk", false, 0, 1},
    {"dot", ".", ".", "old-disk", false, 0, 1},
    {"dot_slash", "./", "./", "old-disk", false, 0, 1},
    {"a_file_of_the_current_folder", "drinks1.dat", "", "old-disk", true, 0, 2},
    {"its_last_part", "backups/1994/disk2//", "backups/1994/disk2//", "disk2", false, 0, 1},
    {"a_file_in_any_case", "backups/1994/disk2/Drinks1.Dat", "backups/1994/disk2/", "disk2", true, 0, 2},
    {"the_report_of_one", "./a/drinks.out", "./a/", "a", true, 0, 2},
    {"dot_dot", "a/..", "a/..", "", false, 0, 1},
    {"a_root", "/", "/", "", false, 0, 1},
    {"missing", "missing", "", "", false, ENOENT, 1},
    {"a_file_of_a_missing_folder", "missing/drinks2.dat", "", "", false, ENOENT, 2},
    {"another_file", "a/notes.txt", "", "", false, ENOENT, 1},
    {"empty", "", "", "", false, ENOENT, 0},
};

// The row names become part of the test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(Operands, OperandResolution, ::testing::ValuesIn(resolutions),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Two spellings of one folder are one where the system identifies folders,
// and one folder as written everywhere.
TEST(Operand, SameFolderByIdentityOrAsWritten) {
    TemporaryDirectory directory;
    fs::create_directories(directory.path() / "x");
    fs::create_directories(directory.path() / "a");
    fs::create_directories(directory.path() / "b");
    WorkingDirectory inside(directory.path());
    const drinks::Operand a = drinks::resolve_operand("a");
    for (const char* same : {"a", "./a", "a/", "./a//", "a/drinks1.dat"}) {
        EXPECT_TRUE(a.same_folder(drinks::resolve_operand(same))) << same;
    }
    EXPECT_FALSE(a.same_folder(drinks::resolve_operand("b")));
    // This spelling differs by more than dots and slashes, so it matches only if the folder was
    // identified. "x" exists so that the path can be followed.
    EXPECT_EQ(a.same_folder(drinks::resolve_operand("x/../a")), a.identified);
}

}  // namespace
