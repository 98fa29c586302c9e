// SPDX-License-Identifier: MIT
// Runs the built program in a fresh directory and compares the exact bytes
// of drinks.out, standard output, standard error and the exit status.

#include "oracle.hpp"
#include "run_binary.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testing_support::example;
using testing_support::Finished;
using testing_support::Invocation;
using testing_support::repeated;
using testing_support::run_drinkconv;
using testing_support::StandardOutput;
using testing_support::TemporaryDirectory;

namespace fs = std::filesystem;

const std::string banner = "\r\nDrink data converter";
const std::string margarita = "Margarita 21 13  3451234 Tequila, lime\r\n";
const std::string partner = "Shake well.\r\n";
const std::string margarita_report =
    "Margarita \r\nDrink type: Cocktail Blender \r\nTemp: Cold Hot \r\nServe at: Cocktails Aperitif Dinner "
    "\r\nSeason(s): Spring Summer Fall Winter  Tequila, lime\r\nShake well.\r\n\r\n";

Invocation writing_to(StandardOutput output) {
    Invocation invocation;
    invocation.standard_output = output;
    return invocation;
}

/// Cases that only make sense on POSIX, skipped when the program under test
/// is a Windows program (run under Wine); the README lists them.
#define SKIP_FOR_WINDOWS(why)                                  \
    if (testing_support::program_is_for_windows()) {           \
        GTEST_SKIP() << "POSIX only: " << (why);               \
    }

/// What the program wrote to a terminal, without the sequences that hide
/// and show the cursor, which Wine's console puts around each write it
/// passes on to a Unix terminal; the program itself writes none.
std::string without_wine_cursor_sequences(std::string shown) {
    for (const std::string sequence : {"\x1B[?25l", "\x1B[?25h"}) {
        for (std::size_t at = shown.find(sequence); at != std::string::npos; at = shown.find(sequence, at)) {
            shown.erase(at, sequence.size());
        }
    }
    return shown;
}

class EndToEnd : public ::testing::Test {
protected:
    void write_inputs(const std::string& drinks1, const std::string& drinks2) {
        directory.write("drinks1.dat", drinks1);
        directory.write("drinks2.dat", drinks2);
    }
    fs::path path(const char* name) const { return directory.path() / name; }
    std::string report() const { return directory.read("drinks.out"); }

    TemporaryDirectory directory;
};

TEST_F(EndToEnd, ConvertsTheBundledSampleExactly) {
    write_inputs(example("drinks1.dat"), example("drinks2.dat"));
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, banner + std::string(24, '.'));
    EXPECT_EQ(report(), example("expected.out"));
}

Invocation with_arguments(std::vector<std::string> arguments) {
    Invocation invocation;
    invocation.arguments = std::move(arguments);
    return invocation;
}

/// Every file of a directory with its bytes, to show that nothing changed.
std::map<std::string, std::string> everything_in(const TemporaryDirectory& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
        const std::string name = fs::relative(entry.path(), directory.path()).generic_string();
        files[name] = entry.is_regular_file() ? directory.read(name) : "(folder)";
    }
    return files;
}

/// The command line that asks for `format`: none for the report, which is
/// what a run without options writes.
Invocation asking_for(const drinks::FormatName& format) {
    if (format.format == drinks::Format::report) {
        return {};
    }
    return with_arguments({std::string("--format=") + format.value});
}

/// A case of a table that holds for every format, named after both.
template <class Case>
std::string named_for_each_format(const ::testing::TestParamInfo<std::tuple<Case, drinks::FormatName>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).value;
}

/// The files of a database as they come off an old disk, in some case, and
/// what a run must make of them.
struct NameCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    const char* report;         // the file that must hold the report, or nullptr for none
    std::string standard_error;
    int exit_status;
    /// Two names that differ only in case, which a Windows folder cannot hold.
    bool posix_only = false;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NamesAsDosWroteThem : public EndToEnd, public ::testing::WithParamInterface<NameCase> {};

/// Only what the case names is there afterwards: the report under its one
/// name, and every other file as it was.
TEST_P(NamesAsDosWroteThem, AreFoundInAnyCaseAndNeverTwice) {
    const NameCase& c = GetParam();
    if (c.posix_only) {
        SKIP_FOR_WINDOWS("a Windows folder holds no two names that differ only in case");
    }
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : c.files) {
        if (name.back() == '/') {
            fs::create_directory(path(name.c_str()));
            expected[name.substr(0, name.size() - 1)] = "(folder)";
        } else {
            directory.write(name, bytes);
            expected[name] = bytes;
        }
    }
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.standard_error, c.standard_error);
    if (c.report != nullptr) {
        expected[c.report] = margarita_report + margarita_report;
    }
    EXPECT_EQ(everything_in(directory), expected);
}

const std::string two_margaritas = repeated(margarita, 2);
const std::string two_partners = repeated(partner, 2);

INSTANTIATE_TEST_SUITE_P(
    Names, NamesAsDosWroteThem,
    ::testing::Values(
        NameCase{"exact", {{"drinks1.dat", two_margaritas}, {"drinks2.dat", two_partners}}, "drinks.out", "", 0},
        NameCase{"upper_case_with_an_old_report",
                 {{"DRINKS1.DAT", two_margaritas}, {"DRINKS2.DAT", two_partners}, {"DRINKS.OUT", "an old report"}},
                 "DRINKS.OUT", "", 0},
        NameCase{"mixed_case", {{"Drinks1.Dat", two_margaritas}, {"dRINKS2.dAT", two_partners}}, "drinks.out", "", 0},
        NameCase{"exact_name_wins",
                 {{"drinks1.dat", two_margaritas},
                  {"DRINKS1.DAT", "Negroni 2  4   4570000\n"},
                  {"drinks2.dat", two_partners},
                  {"drinks.out", "old"},
                  {"DRINKS.OUT", "another old report"}},
                 "drinks.out", "", 0, true},
        NameCase{"two_other_case_inputs",
                 {{"Drinks1.dat", two_margaritas},
                  {"DRINKS1.DAT", two_margaritas},
                  {"drinks2.dat", two_partners},
                  {"DRINKS.OUT", "the last good report"}},
                 nullptr, "drinkconv: drinks1.dat: more than one file matches: DRINKS1.DAT, Drinks1.dat\n", 1,
                 true},
        NameCase{"two_other_case_reports",
                 {{"drinks1.dat", two_margaritas},
                  {"drinks2.dat", two_partners},
                  {"Drinks.Out", "one"},
                  {"DRINKS.OUT", "two"}},
                 nullptr, "drinkconv: drinks.out: more than one file matches: DRINKS.OUT, Drinks.Out\n", 1,
                 true},
        NameCase{"a_folder_in_the_way", {{"DRINKS1.DAT", two_margaritas}, {"DRINKS2.DAT/", ""}}, nullptr,
                 "drinkconv: DRINKS2.DAT: Is a directory\n", 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EndToEnd, WarningsNameTheFilesAsOnDisk) {
    directory.write("DRINKS1.DAT", repeated(margarita, 3) + "Negroni 8");
    directory.write("Drinks2.Dat", partner);
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error,
              "drinkconv: Drinks2.Dat: no line for record 2\n"
              "drinkconv: Drinks2.Dat: ended before DRINKS1.DAT: 2 records not converted\n");
    EXPECT_EQ(directory.read("drinks.out"), oracle::convert(repeated(margarita, 3) + "Negroni 8", partner).report);
}

/// UTF-16, as Windows editors save "Unicode" text, is converted byte by
/// byte as ever, with one warning for each file that says what to do.
TEST_F(EndToEnd, Utf16InputsAreConvertedAsBytesAndSaidSo) {
    const auto utf16 = [](const std::string& text, bool mark, bool little_end) {
        std::string bytes = mark ? (little_end ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (const char character : text) {
            bytes += little_end ? std::string{character, '\0'} : std::string{'\0', character};
        }
        return bytes;
    };
    const std::string drinks1 = utf16(margarita, true, true);
    const std::string drinks2 = utf16(partner, false, false);
    write_inputs(drinks1, drinks2);
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error,
              "drinkconv: drinks1.dat: saved as UTF-16, which drinkconv cannot read: save it as DOS or UTF-8 text\n"
              "drinkconv: drinks2.dat: saved as UTF-16, which drinkconv cannot read: save it as DOS or UTF-8 text\n");
    EXPECT_EQ(directory.read("drinks.out"), oracle::convert(drinks1, drinks2).report);
}

TEST_F(EndToEnd, UpperCaseReportThatIsAnInputIsRefused) {
    write_inputs(two_margaritas, two_partners);
    fs::create_hard_link(path("drinks1.dat"), path("DRINKS.OUT"));
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: DRINKS.OUT: is the same file as drinks1.dat\n");
    EXPECT_EQ(directory.read("drinks1.dat"), two_margaritas);
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

/// How a message names a file of the folder the user wrote: as written,
/// with the platform's separator when the user gave none.
std::string in_folder(const std::string& folder, const std::string& name) {
    const char separator = testing_support::program_is_for_windows() ? '\\' : '/';
    return folder.back() == '/' ? folder + name : folder + separator + name;
}

/// A database in a folder of its own, converted by naming it from outside.
class FolderOperand : public EndToEnd {
protected:
    void make_database(const std::string& folder) {
        fs::create_directory(path(folder.c_str()));
        directory.write(folder + "/DRINKS1.DAT", drinks1);
        directory.write(folder + "/drinks2.dat", drinks2);
    }
    const std::string drinks1 = repeated(margarita, 3) + "Negroni 8";
    const std::string drinks2 = repeated(partner, 4);
};

TEST_F(FolderOperand, GivesWhatARunInsideTheFolderGives) {
    make_database("inside");
    const Finished inside = run_drinkconv(path("inside"));
    const std::string expected = directory.read("inside/drinks.out");
    ASSERT_EQ(inside.exit_status, 0);
    for (const std::string folder : {"old disk", "caf\xC3\xA9 cr\xC3\xA8me"}) {
        make_database(folder);
        for (const std::string& operand :
             {folder, folder + "/", folder + "/DRINKS1.DAT", folder + "/drinks2.dat", folder + "/Drinks.Out"}) {
            SCOPED_TRACE(operand);
            fs::remove(path((folder + "/drinks.out").c_str()));
            const Finished run = run_drinkconv(directory.path(), with_arguments({operand}));
            EXPECT_EQ(run.exit_status, inside.exit_status);
            EXPECT_EQ(run.standard_output, inside.standard_output);
            EXPECT_EQ(directory.read(folder + "/drinks.out"), expected);
        }
    }
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

// drinks.html is titled by the folder the user named, however they named
// it, and by its code page; the current folder by its own name.
TEST_F(FolderOperand, TitlesDrinksHtmlByTheFolder) {
    // A name every platform's folders may hold, with what markup must escape.
    make_database("Tom & Jerry's");
    const std::string title = "Drinks of Tom &amp; Jerry&#39;s (code page 850)";
    for (const std::string operand : {"Tom & Jerry's", "Tom & Jerry's/", "Tom & Jerry's/drinks2.dat"}) {
        SCOPED_TRACE(operand);
        const Finished run =
            run_drinkconv(directory.path(), with_arguments({"--format=html", "--code-page=850", operand}));
        EXPECT_EQ(run.standard_output, banner + "....");
        const std::string page = directory.read("Tom & Jerry's/drinks.html");
        EXPECT_NE(page.find("\r\n<title>" + title + "</title>\r\n"), std::string::npos);
        EXPECT_NE(page.find("\r\n<h1>" + title + "</h1>\r\n"), std::string::npos);
    }
    // Run in the folder, the commonest way, the title names it too.
    run_drinkconv(path("Tom & Jerry's"), with_arguments({"--format=html"}));
    EXPECT_NE(directory.read("Tom & Jerry's/drinks.html")
                  .find("\r\n<title>Drinks of Tom &amp; Jerry&#39;s (code page 437)</title>\r\n"),
              std::string::npos);
}

TEST_F(FolderOperand, MessagesGiveThePathAsWritten) {
    make_database("old-disk");
    for (const std::string& operand : {std::string("old-disk"), std::string("old-disk/")}) {
        const Finished run = run_drinkconv(directory.path(), with_arguments({operand}));
        const std::string expected = "drinkconv: " + in_folder(operand, "DRINKS1.DAT") +
                                     ": record 4 ends inside its codes\n";
        EXPECT_EQ(run.standard_error, expected) << operand;
    }
    fs::remove(path("old-disk/drinks2.dat"));
    const Finished run = run_drinkconv(directory.path(), with_arguments({"old-disk/drinks1.dat"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: old-disk/drinks2.dat: No such file or directory\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string standard_output;  // what it must start with
    std::string standard_error;
    int exit_status;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public EndToEnd, public ::testing::WithParamInterface<UsageCase> {};

/// Help, the version and every mistake on the command line touch no file:
/// the database and its old report stay exactly as they were.
TEST_P(CommandLine, AnswersAndTouchesNothing) {
    const UsageCase& c = GetParam();
    write_inputs(margarita, partner);
    directory.write("drinks.out", "the last good report");
    directory.write("notes.txt", "not a folder");
    const auto before = everything_in(directory);
    const Finished run = run_drinkconv(directory.path(), with_arguments(c.arguments));
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.standard_output.substr(0, c.standard_output.size()), c.standard_output);
    EXPECT_EQ(run.standard_output.empty(), c.standard_output.empty());
    EXPECT_EQ(run.standard_error, c.standard_error);
    EXPECT_EQ(everything_in(directory), before);
}

const std::string usage_line = "Usage: drinkconv [OPTION]... [FOLDER]...\n";
const std::string try_help = "Try 'drinkconv --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        UsageCase{"help", {"--help"}, usage_line, "", 0},
        UsageCase{"help_short", {"-h"}, usage_line, "", 0},
        UsageCase{"help_wins_over_a_folder", {".", "--help"}, usage_line, "", 0},
        UsageCase{"version", {"--version"}, "drinkconv " DRINKCONV_VERSION "\nCopyright (c) 2026 The drinkconv project\n", "", 0},
        UsageCase{"unknown_long_option", {"--x"}, "", "drinkconv: unknown option '--x'\n" + try_help, 2},
        UsageCase{"unknown_short_option", {"-x"}, "", "drinkconv: unknown option '-x'\n" + try_help, 2},
        UsageCase{"help_given_a_value", {"--help=all"}, "", "drinkconv: unknown option '--help=all'\n" + try_help, 2},
        UsageCase{"option_after_the_end_of_options", {"--", "--help"}, "",
                  "drinkconv: --help: No such file or directory\n", 2},
        // On Windows "/?" asks for help, but not after the end of options.
        UsageCase{"windows_help_after_the_end_of_options", {"--", "/?"}, "",
                  "drinkconv: /?: No such file or directory\n", 2},
        UsageCase{"missing_folder", {"nowhere"}, "", "drinkconv: nowhere: No such file or directory\n", 2},
        UsageCase{"empty_folder_name", {""}, "", "drinkconv: '': the folder's name is empty\n", 2},
        UsageCase{"not_a_folder", {"notes.txt"}, "", "drinkconv: notes.txt: Not a directory\n", 2},
        UsageCase{"a_file_of_a_missing_folder", {"nowhere/DRINKS1.DAT"}, "",
                  "drinkconv: nowhere/DRINKS1.DAT: No such file or directory\n", 2},
        UsageCase{"one_folder_twice", {".", "."}, "", "drinkconv: .: the same folder twice\n", 2},
        UsageCase{"unknown_format", {"--format=xml"}, "",
                  "drinkconv: unknown format 'xml': give report, csv, json or html\n" + try_help, 2},
        UsageCase{"unknown_code_page", {"--format=csv", "--code-page", "866"}, "",
                  "drinkconv: unknown code page '866': give auto, 437, 850, 1252, latin1 or utf8\n" + try_help, 2},
        UsageCase{"unknown_format_in_capitals", {"--format=JSN"}, "",
                  "drinkconv: unknown format 'JSN': give report, csv, json or html\n" + try_help, 2},
        UsageCase{"format_without_a_value", {"--format"}, "",
                  "drinkconv: option '--format' needs a value\n" + try_help, 2},
        UsageCase{"code_page_without_a_value", {"--format=csv", "--code-page"}, "",
                  "drinkconv: option '--code-page' needs a value\n" + try_help, 2},
        UsageCase{"unknown_delimiter", {"--format=csv", "--delimiter=pipe"}, "",
                  "drinkconv: unknown delimiter 'pipe': give comma, semicolon or tab\n" + try_help, 2},
        UsageCase{"delimiter_without_a_value", {"--format=csv", "--delimiter"}, "",
                  "drinkconv: option '--delimiter' needs a value\n" + try_help, 2},
        // Only CSV has fields to separate; the format may come after it.
        UsageCase{"delimiter_for_the_report", {"--delimiter=semicolon"}, "",
                  "drinkconv: option '--delimiter' goes with --format=csv alone\n" + try_help, 2},
        UsageCase{"delimiter_for_json", {"--delimiter=tab", "--format=json"}, "",
                  "drinkconv: option '--delimiter' goes with --format=csv alone\n" + try_help, 2},
        UsageCase{"delimiter_for_csv_given_last", {"--format=json", "--delimiter=tab", "--format=report"}, "",
                  "drinkconv: option '--delimiter' goes with --format=csv alone\n" + try_help, 2},
        UsageCase{"version_given_a_value", {"--version=1"}, "",
                  "drinkconv: unknown option '--version=1'\n" + try_help, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EndToEnd, HelpTheWindowsWay) {
    write_inputs(margarita, partner);
    const Finished run = run_drinkconv(directory.path(), with_arguments({"/?"}));
    if (testing_support::program_is_for_windows()) {
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.standard_output.substr(0, usage_line.size()), usage_line);
    } else {
        // Elsewhere it is a path like any other.
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.standard_error, "drinkconv: /?: No such file or directory\n");
    }
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

TEST_F(EndToEnd, EndOfOptionsLetsAFolderStartWithADash) {
    fs::create_directory(path("-old"));
    directory.write("-old/drinks1.dat", margarita);
    directory.write("-old/drinks2.dat", partner);
    const Finished run = run_drinkconv(directory.path(), with_arguments({"--", "-old"}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(directory.read("-old/drinks.out"), margarita_report);
}

TEST_F(EndToEnd, EmptyDatabaseCutsAnExistingReportToNothing) {
    write_inputs("", "");
    directory.write("drinks.out", "an old report");
    const Finished run = run_drinkconv(directory.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, banner);
    EXPECT_EQ(report(), "");
}

TEST_F(EndToEnd, TerminalGetsTheBannerAndDotsUnchanged) {
    write_inputs(repeated(margarita, 3), repeated(partner, 3));
    // On Windows the terminal is a console, and what shows there at once is
    // what Wine's console passes on.
    const Finished run = run_drinkconv(directory.path(), writing_to(StandardOutput::terminal));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(testing_support::program_is_for_windows() ? without_wine_cursor_sequences(run.standard_output)
                                                        : run.standard_output,
              banner + "...");
    EXPECT_EQ(report(), repeated(margarita_report, 3));
}

/// Two inputs that may not line up, and what standard error must say.
struct Alignment {
    const char* name;
    std::string drinks1;
    std::string drinks2;
    std::string warnings;
};

void PrintTo(const Alignment& c, std::ostream* os) { *os << c.name; }

class InputsLiningUp : public EndToEnd, public ::testing::WithParamInterface<Alignment> {};

/// The warnings add to what the run says; the report, standard output and
/// exit status stay exactly what the rules give.
TEST_P(InputsLiningUp, WarnExactlyWhereTheReportIsIncomplete) {
    const Alignment& c = GetParam();
    write_inputs(c.drinks1, c.drinks2);
    const Finished run = run_drinkconv(directory.path());
    const oracle::Conversion expected = oracle::convert(c.drinks1, c.drinks2);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, c.warnings);
    EXPECT_EQ(run.standard_output, expected.standard_output);
    EXPECT_EQ(report(), expected.report);
}

const std::string negroni = "Negroni 2  4   4570000 Gin, Campari\n";

INSTANTIATE_TEST_SUITE_P(
    Warnings, InputsLiningUp,
    ::testing::Values(
        Alignment{"aligned", repeated(margarita, 3), repeated(partner, 3), ""},
        Alignment{"aligned_with_trailer_and_surplus_lines", repeated(margarita, 3) + "The end.\r\n\r\n",
                  repeated(partner, 5), "drinkconv: drinks2.dat: 2 lines after the last drink's\n"},
        Alignment{"empty_database", "", "", ""},
        Alignment{"drinks2_empty", repeated(margarita, 3), "",
                  "drinkconv: drinks2.dat: no line for record 1\n"
                  "drinkconv: drinks2.dat: ended before drinks1.dat: 2 records not converted\n"},
        Alignment{"drinks2_short_by_one", repeated(margarita, 3), repeated(partner, 2),
                  "drinkconv: drinks2.dat: no line for record 3\n"},
        Alignment{"drinks2_short_by_two", repeated(margarita, 4) + "trailer without codes\n", repeated(partner, 2),
                  "drinkconv: drinks2.dat: no line for record 3\n"
                  "drinkconv: drinks2.dat: ended before drinks1.dat: 1 record not converted\n"},
        Alignment{"drinks2_ends_without_line_feed", repeated(margarita, 4), partner + "Stir.",
                  "drinkconv: drinks2.dat: ended before drinks1.dat: 2 records not converted\n"},
        Alignment{"drinks2_ended_by_ctrl_z", repeated(negroni, 2), "\x1A" + partner,
                  "drinkconv: drinks2.dat: no line for record 1\n"
                  "drinkconv: drinks2.dat: ended before drinks1.dat: 1 record not converted\n"},
        Alignment{"drinks1_ends_inside_the_codes", margarita + "Negroni 8", repeated(partner, 3),
                  "drinkconv: drinks1.dat: record 2 ends inside its codes\n"
                  "drinkconv: drinks2.dat: 1 line after the last drink's\n"},
        Alignment{"drinks1_cut_at_ctrl_z_inside_the_codes", margarita + "Negroni 2  4\x1A   4570000\n" + negroni,
                  repeated(partner, 2), "drinkconv: drinks1.dat: record 2 ends inside its codes\n"},
        Alignment{"drinks2_with_lines_left_to_its_end_without_line_feed", repeated(margarita, 2),
                  repeated(partner, 3) + "Stir.\x1A" + partner,
                  "drinkconv: drinks2.dat: 2 lines after the last drink's\n"},
        Alignment{"both_warnings_for_one_record", "Negroni 8", "",
                  "drinkconv: drinks1.dat: record 1 ends inside its codes\n"
                  "drinkconv: drinks2.dat: no line for record 1\n"},
        Alignment{"last_record_without_line_feed", margarita + "Negroni 2  4   4570000 Gin", repeated(partner, 2),
                  ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct InputFailure {
    const char* name;
    const char* file;     // the input that cannot be opened
    bool make_directory;  // a directory instead of a missing file
    const char* reason;
};

void PrintTo(const InputFailure& c, std::ostream* os) { *os << c.name; }

class InputOpenFailure : public EndToEnd,
                         public ::testing::WithParamInterface<std::tuple<InputFailure, drinks::FormatName>> {};

TEST_P(InputOpenFailure, IsReportedAndLeavesTheOutputAlone) {
    const auto& [c, format] = GetParam();
    write_inputs(margarita, "Shake well.\r\n");
    fs::remove(path(c.file));
    if (c.make_directory) {
        fs::create_directory(path(c.file));
    }
    // With no output yet, none is created.
    Finished run = run_drinkconv(directory.path(), asking_for(format));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, std::string("drinkconv: ") + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(fs::exists(path(format.file_name)));
    // An existing output is neither cut nor changed.
    directory.write(format.file_name, "the last good output");
    run = run_drinkconv(directory.path(), asking_for(format));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(directory.read(format.file_name), "the last good output");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputOpenFailure,
    ::testing::Combine(::testing::Values(InputFailure{"drinks1_missing", "drinks1.dat", false, "No such file or directory"},
                                         InputFailure{"drinks2_missing", "drinks2.dat", false, "No such file or directory"},
                                         InputFailure{"drinks1_directory", "drinks1.dat", true, "Is a directory"},
                                         InputFailure{"drinks2_directory", "drinks2.dat", true, "Is a directory"}),
                       ::testing::ValuesIn(drinks::formats)),
    named_for_each_format<InputFailure>);

/// As root, the program runs as "nobody", who must be able to enter the
/// directory and create files in it.
Invocation without_privileges(const fs::path& directory) {
    fs::permissions(directory, fs::perms::all);
    Invocation invocation;
    invocation.unprivileged = true;
    return invocation;
}

/// Permissions mean nothing to root, so these cases drop to "nobody" and
/// need a place it can reach.
#define SKIP_UNLESS_UNPRIVILEGED_RUNS_CAN_BE_MADE()                                        \
    if (const std::string why = testing_support::why_unprivileged_runs_are_impossible(); \
        !why.empty()) {                                                                    \
        GTEST_SKIP() << why;                                                               \
    }

TEST_F(EndToEnd, UnreadableInputIsReported) {
    SKIP_FOR_WINDOWS("Windows keeps who may read a file in access lists, not in modes, and Wine enforces none");
    SKIP_UNLESS_UNPRIVILEGED_RUNS_CAN_BE_MADE();
    write_inputs(margarita, "Shake well.\r\n");
    fs::permissions(path("drinks2.dat"), fs::perms::none);
    const Finished run = run_drinkconv(directory.path(), without_privileges(directory.path()));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: drinks2.dat: Permission denied\n");
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

class EveryFormat : public EndToEnd, public ::testing::WithParamInterface<drinks::FormatName> {};

TEST_P(EveryFormat, OutputThatIsADirectoryIsReported) {
    const drinks::FormatName& format = GetParam();
    write_inputs(margarita, "Shake well.\r\n");
    fs::create_directory(path(format.file_name));
    const Finished run = run_drinkconv(directory.path(), asking_for(format));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, std::string("drinkconv: ") + format.file_name + ": Is a directory\n");
    EXPECT_EQ(run.standard_output, "");
}

TEST_P(EveryFormat, FullDeviceIsReportedAfterTheRunEnds) {
    const drinks::FormatName& format = GetParam();
    write_inputs(repeated(margarita, 20), repeated(partner, 20));
    fs::create_symlink("/dev/full", path(format.file_name));
    const Finished run = run_drinkconv(directory.path(), asking_for(format));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, std::string("drinkconv: ") + format.file_name + ": No space left on device\n");
    EXPECT_EQ(run.standard_output, banner + std::string(20, '.')) << "the run still goes to its end";
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(drinks::formats),
                         [](const auto& param_info) { return std::string(param_info.param.value); });

TEST_F(EndToEnd, ReportThatCannotBeWrittenIsReported) {
    // A file without write permission is a read-only file on Windows, which
    // nobody may write, the administrator included: no need to drop to
    // "nobody" there (nor a way, as Wine runs only as its prefix's owner).
    const bool windows = testing_support::program_is_for_windows();
    if (!windows) {
        SKIP_UNLESS_UNPRIVILEGED_RUNS_CAN_BE_MADE();
    }
    write_inputs(margarita, "Shake well.\r\n");
    directory.write("drinks.out", "kept");
    fs::permissions(path("drinks.out"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Finished run =
        run_drinkconv(directory.path(), windows ? Invocation{} : without_privileges(directory.path()));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: drinks.out: Permission denied; give --output to write elsewhere\n");
    EXPECT_EQ(report(), "kept");
}

struct SameFile {
    const char* name;
    const char* input;
    bool symbolic;
};

void PrintTo(const SameFile& c, std::ostream* os) { *os << c.name; }

class OutputIsAnInput : public EndToEnd,
                        public ::testing::WithParamInterface<std::tuple<SameFile, drinks::FormatName>> {};

TEST_P(OutputIsAnInput, IsRefusedBeforeAnythingIsCut) {
    const auto& [c, format] = GetParam();
    const std::string drinks1 = repeated(margarita, 40);
    const std::string drinks2 = repeated(partner, 40);
    write_inputs(drinks1, drinks2);
    if (c.symbolic) {
        fs::create_symlink(c.input, path(format.file_name));
    } else {
        fs::create_hard_link(path(c.input), path(format.file_name));
    }
    const Finished run = run_drinkconv(directory.path(), asking_for(format));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error,
              std::string("drinkconv: ") + format.file_name + ": is the same file as " + c.input + "\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(directory.read("drinks1.dat"), drinks1);
    EXPECT_EQ(directory.read("drinks2.dat"), drinks2);
}

INSTANTIATE_TEST_SUITE_P(Links, OutputIsAnInput,
                         ::testing::Combine(::testing::Values(SameFile{"hard_link_to_drinks1", "drinks1.dat", false},
                                                              SameFile{"symbolic_link_to_drinks1", "drinks1.dat", true},
                                                              SameFile{"hard_link_to_drinks2", "drinks2.dat", false},
                                                              SameFile{"symbolic_link_to_drinks2", "drinks2.dat", true}),
                                            ::testing::ValuesIn(drinks::formats)),
                         named_for_each_format<SameFile>);

TEST_F(EndToEnd, FileSizeLimitKeepsExactlyTheBytesTransferred) {
    SKIP_FOR_WINDOWS("Windows has no limit on the size of the files a process writes");
    const int records = 20;
    write_inputs(repeated(margarita, records), repeated(partner, records));
    const std::string whole = repeated(margarita_report, records);
    // Not a multiple of the buffer size, so the last transfer is taken in part.
    const rlim_t limit = 1000;
    ASSERT_GT(whole.size(), limit);
    Invocation invocation;
    invocation.file_size_limit = limit;
    const Finished run = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: drinks.out: File too large\n");
    EXPECT_EQ(report(), whole.substr(0, limit));
}

TEST_F(EndToEnd, ClosedPipeOnStandardOutputStillGivesTheWholeReport) {
    const int records = 3000;
    write_inputs(repeated(margarita, records), repeated(partner, records));
    const Finished run = run_drinkconv(directory.path(), writing_to(StandardOutput::closed_pipe));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(report(), repeated(margarita_report, records));
}

TEST_F(EndToEnd, ClosedStandardDescriptorsDoNotLeakIntoTheReport) {
    write_inputs(repeated(margarita, 2), repeated(partner, 2));
    Invocation invocation = writing_to(StandardOutput::closed);
    invocation.close_standard_input_and_error = true;
    const Finished run = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(report(), repeated(margarita_report, 2));
}

/// Opens the writing end of a FIFO once the program has opened it for
/// reading, or gives -1 after a while: a blocking open would wait for ever
/// on a program that never opens it.
int open_fifo_for_writing(const fs::path& fifo) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO) {
            return -1;
        }
        ::usleep(10'000);
    }
    return -1;
}

/// Reads from `fd` until `count` bytes have come, or gives up after a while.
std::string read_bytes(int fd, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 10'000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

TEST_F(EndToEnd, InterruptEndsTheRunAtOnceKeepingWhatWasTransferred) {
    SKIP_FOR_WINDOWS("Windows has no FIFOs, and Ctrl-C reaches a program there as a console event, not SIGINT");
    // drinks2.dat is a pipe that gives ten lines and then nothing, so the
    // run stops in record eleven, waiting, when the interrupt comes.
    const int records = 200;
    directory.write("drinks1.dat", repeated(margarita, records));
    ASSERT_EQ(::mkfifo(path("drinks2.dat").c_str(), 0600), 0);
    std::string shown;
    const Finished run = run_drinkconv(directory.path(), writing_to(StandardOutput::terminal), [&](pid_t program, int output) {
        const int partner_lines = open_fifo_for_writing(path("drinks2.dat"));
        ASSERT_GE(partner_lines, 0) << "the program never opened drinks2.dat";
        const std::string ten = repeated(partner, 10);
        EXPECT_EQ(::write(partner_lines, ten.data(), ten.size()), static_cast<ssize_t>(ten.size()));
        // Each dot reaches the terminal at once: the eleventh means the run waits.
        shown = read_bytes(output, banner.size() + 11);
        ::kill(program, SIGINT);
        // Were the interrupt ignored, the end of drinks2 would let the run
        // finish, and the checks below would fail rather than hang.
        ::close(partner_lines);
    });
    EXPECT_EQ(shown, banner + std::string(11, '.'));
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.standard_error, "");
    // Only whole buffers were transferred: the text still in the buffer is lost.
    const std::size_t written = 10 * margarita_report.size() + margarita_report.size() - std::string("Shake well.\r\n\r\n").size();
    const std::string report_bytes = report();
    EXPECT_EQ(report_bytes.size(), written / 512 * 512);
    EXPECT_EQ(report_bytes, repeated(margarita_report, 11).substr(0, report_bytes.size()));
}

const std::string margarita_csv =
    "\xEF\xBB\xBFrecord,name,codes,drink_type,temperature,serve_at,seasons,text,notes\r\n"
    "1,Margarita,21 13  3451234,Cocktail; Blender,Cold; Hot,Cocktails; Aperitif; Dinner,"
    "Spring; Summer; Fall; Winter,\"Tequila, lime\",Shake well.\r\n";
const std::string margarita_json =
    "{\"format\": \"drinkconv-1\", \"code_page\": \"437\", \"records\": [\r\n"
    "{\"record\":1,\"name\":\"Margarita\",\"codes\":\"21 13  3451234\",\"drink_type\":[\"Cocktail\","
    "\"Blender\"],\"temperature\":[\"Cold\",\"Hot\"],\"serve_at\":[\"Cocktails\",\"Aperitif\","
    "\"Dinner\"],\"seasons\":[\"Spring\",\"Summer\",\"Fall\",\"Winter\"],\"text\":\"Tequila, lime\","
    "\"notes\":\"Shake well.\"}\r\n"
    "], \"trailing_text\": null}\r\n";

/// The same with a delimiter: the labels hold "; ", so a semicolon has
/// them quoted; a tab has nothing to quote but the comma no longer does.
const std::string margarita_csv_semicolon =
    "\xEF\xBB\xBFrecord;name;codes;drink_type;temperature;serve_at;seasons;text;notes\r\n"
    "1;Margarita;21 13  3451234;\"Cocktail; Blender\";\"Cold; Hot\";\"Cocktails; Aperitif; Dinner\";"
    "\"Spring; Summer; Fall; Winter\";Tequila, lime;Shake well.\r\n";
const std::string margarita_csv_tab =
    "\xEF\xBB\xBFrecord\tname\tcodes\tdrink_type\ttemperature\tserve_at\tseasons\ttext\tnotes\r\n"
    "1\tMargarita\t21 13  3451234\tCocktail; Blender\tCold; Hot\tCocktails; Aperitif; Dinner\t"
    "Spring; Summer; Fall; Winter\tTequila, lime\tShake well.\r\n";

struct ExportCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* file;    // the name the output must have
    const char* old;     // an old output already there, or nullptr
    std::string bytes;   // what it must hold
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class Exports : public EndToEnd, public ::testing::WithParamInterface<ExportCase> {};

/// An export is written beside the report's place, under its name in any
/// case, with the report's banner and dots; the report is left alone.
TEST_P(Exports, WriteTheirOwnFileAndNothingElse) {
    const ExportCase& c = GetParam();
    write_inputs(margarita, partner);
    directory.write("drinks.out", "the last good report");
    if (c.old != nullptr) {
        directory.write(c.old, "an old export");
    }
    const Finished run = run_drinkconv(directory.path(), with_arguments(c.arguments));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, banner + ".");
    std::map<std::string, std::string> expected = {
        {"drinks1.dat", margarita}, {"drinks2.dat", partner}, {"drinks.out", "the last good report"}, {c.file, c.bytes}};
    EXPECT_EQ(everything_in(directory), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Exports,
    ::testing::Values(ExportCase{"csv", {"--format=csv"}, "drinks.csv", nullptr, margarita_csv},
                      ExportCase{"json", {"--format=json"}, "drinks.json", nullptr, margarita_json},
                      ExportCase{"old_csv_in_upper_case", {"--format=csv"}, "DRINKS.CSV", "DRINKS.CSV", margarita_csv},
                      ExportCase{"old_json_in_mixed_case", {"--format=json"}, "Drinks.Json", "Drinks.Json",
                                 margarita_json},
                      ExportCase{"csv_by_commas", {"--delimiter=comma", "--format=csv"}, "drinks.csv", nullptr,
                                 margarita_csv},
                      ExportCase{"csv_by_semicolons", {"--format=csv", "--delimiter=semicolon"}, "drinks.csv", nullptr,
                                 margarita_csv_semicolon},
                      ExportCase{"csv_by_tabs", {"--format=csv", "--delimiter", "tab"}, "drinks.csv", nullptr,
                                 margarita_csv_tab}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// A database written in one code page, and the page --code-page=auto must
/// take for it.
struct WrittenIn {
    const char* name;
    std::string drinks1;
    std::string drinks2;
    const char* code_page;
};

void PrintTo(const WrittenIn& c, std::ostream* os) { *os << c.name; }

class CodePageFromText : public EndToEnd,
                         public ::testing::WithParamInterface<std::tuple<WrittenIn, drinks::FormatName>> {};

/// Every format with --code-page=auto is byte for byte what it is with the
/// page chosen given, and the JSON names it; the report, which decodes
/// nothing, is what it is without the option.
TEST_P(CodePageFromText, GivesWhatThePageItChoosesGives) {
    const auto& [c, format] = GetParam();
    write_inputs(c.drinks1, c.drinks2);
    const std::vector<std::string> to_standard_output = {std::string("--format=") + format.value, "-q", "-o", "-"};
    std::vector<std::string> chosen = to_standard_output;
    chosen.push_back("--code-page=auto");
    std::vector<std::string> given = to_standard_output;
    if (format.format != drinks::Format::report) {
        given.push_back(std::string("--code-page=") + c.code_page);
    }
    const Finished by_text = run_drinkconv(directory.path(), with_arguments(chosen));
    const Finished by_name = run_drinkconv(directory.path(), with_arguments(given));
    EXPECT_EQ(by_text.exit_status, 0);
    EXPECT_EQ(by_text.standard_error, "");
    ASSERT_FALSE(by_name.standard_output.empty());
    EXPECT_EQ(by_text.standard_output, by_name.standard_output);
    if (format.format == drinks::Format::json || format.format == drinks::Format::html) {
        EXPECT_NE(by_text.standard_output.find(std::string("\"code_page\": \"") + c.code_page + "\""),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CodePageFromText,
    ::testing::Combine(
        ::testing::Values(
            WrittenIn{"sample", example("drinks1.dat"), example("drinks2.dat"), "437"},
            WrittenIn{"no_byte_above_7f", margarita, partner, "437"},
            WrittenIn{"latin1", "Pi\xF1" "a Colada 12 2   9311200 Rum, cr\xE8me de coco\r\n", "Gl\xF6gg.\r\n",
                      "latin1"},
            WrittenIn{"1252", "Planter\x92s Punch 21 13  3451234 Cr\xE8me br\xFBl\xE9" "e\r\n", partner, "1252"},
            WrittenIn{"850", "Lim\xC6o 21 13  3451234 Cacha\x87" "a\r\n", "Sm\x9Brrebr\x9B" "d.\r\n", "850"},
            // A Ctrl-Z ends the text: what follows it is not read.
            WrittenIn{"latin1_after_ctrl_z", margarita + "\x1A" "Pi\xF1" "a Colada 12 2   9311200 Rum\r\n",
                      partner + "\x1A" "Gl\xF6gg\r\n", "437"}),
        ::testing::ValuesIn(drinks::formats)),
    named_for_each_format<WrittenIn>);

TEST_F(EndToEnd, CodePageFromTextDecodesALatin1Database) {
    write_inputs("Pi\xF1" "a Colada 12 2   9311200 Rum, cr\xE8me de coco\r\n", "Shake.\r\n");
    const Finished run = run_drinkconv(directory.path(), with_arguments({"--format=json", "--code-page=auto"}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "drinkconv: chose code page latin1 (ISO 8859-1) for the accented letters\n");
    EXPECT_EQ(run.standard_output, banner + ".");
    EXPECT_EQ(directory.read("drinks.json"),
              "{\"format\": \"drinkconv-1\", \"code_page\": \"latin1\", \"records\": [\r\n"
              "{\"record\":1,\"name\":\"Pi\xC3\xB1" "a Colada\",\"codes\":\"12 2   9311200\",\"drink_type\":[\"Blender\","
              "\"Cocktail\"],\"temperature\":[\"Frozen\"],\"serve_at\":[\"Party\",\"Cocktails\",\"Brunch\"],"
              "\"seasons\":[\"Spring\",\"Summer\"],\"text\":\"Rum, cr\xC3\xA8me de coco\",\"notes\":\"Shake.\"}\r\n"
              "], \"trailing_text\": null}\r\n");
}

/// A database and what --code-page=auto makes of it: the page the JSON
/// names, and what the run says of it.
struct ChoiceCase {
    const char* name;
    std::string drinks1;
    std::string drinks2;
    std::vector<std::string> options;
    const char* code_page;
    std::string standard_error;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class CodePageChosen : public EndToEnd, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CodePageChosen, NamesThePageAndSaysSoOnceWhereTheTextHasAccents) {
    const ChoiceCase& c = GetParam();
    write_inputs(c.drinks1, c.drinks2);
    std::vector<std::string> arguments = {"--format=json", "--code-page=auto"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Finished run = run_drinkconv(directory.path(), with_arguments(arguments));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, c.standard_error);
    EXPECT_NE(directory.read("drinks.json").find(std::string("\"code_page\": \"") + c.code_page + "\""), std::string::npos)
        << directory.read("drinks.json");
}

INSTANTIATE_TEST_SUITE_P(
    Databases, CodePageChosen,
    ::testing::Values(
        ChoiceCase{"windows_quotes", "Le Caf\xE9 21 13  3451234 \x93Grand\x94 cru\r\n", "Costs \x80" "5\r\n", {}, "1252",
                   "drinkconv: chose code page 1252 (Windows) for the accented letters\n"},
        ChoiceCase{"utf8", "Cr\xC3\xA8me 21 13  3451234 x\r\n", "Pi\xC3\xB1" "a\r\n", {}, "utf8",
                   "drinkconv: chose code page utf8 (Unicode) for the accented letters\n"},
        ChoiceCase{"quiet", "Cr\xC3\xA8me 21 13  3451234 x\r\n", "y\r\n", {"--quiet"}, "utf8", ""},
        ChoiceCase{"nothing_to_choose", "Margarita 21 13  3451234 x\r\n", "y\r\n", {}, "437", ""},
        // drinks1's last line has no line end: its last word ends there,
        // and drinks2's first is a word of its own. Run together, 437's o
        // with diaeresis (Malmo) would stand before a capital, and 1252's
        // closing quote that it is elsewhere would read better.
        ChoiceCase{"the_two_files_apart", "Malm\x94 21 13  3451234 Malm\x94", "Gin\r\n", {}, "437",
                   "drinkconv: chose code page 437 (DOS) for the accented letters\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// An input that cannot be opened is told before any page is chosen, and
/// the export is left as it was.
TEST_F(EndToEnd, CodePageFromTextOfAMissingInputTouchesNothing) {
    directory.write("drinks1.dat", margarita);
    directory.write("drinks.csv", "the last good export");
    const Finished run =
        run_drinkconv(directory.path(), with_arguments({"--code-page=auto", "--format=csv"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: drinks2.dat: No such file or directory\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(directory.read("drinks.csv"), "the last good export");
}

/// A FIFO gives its bytes once, so the page cannot be chosen from them and
/// the export made of them too: the run is refused before it takes any,
/// and no export is made.
TEST_F(EndToEnd, CodePageFromTextRefusesAFifoTakingNothing) {
    SKIP_FOR_WINDOWS("Windows has no FIFOs");
    directory.write("drinks2.dat", partner);
    ASSERT_EQ(::mkfifo(path("drinks1.dat").c_str(), 0600), 0);
    // The test holds both ends (Linux opens a FIFO so without waiting), so
    // that the program's open never waits for a writer, what it leaves can
    // be read back, and a program that read on would wait, to be stopped
    // at its time limit, rather than end happy with a part.
    const int fifo = ::open(path("drinks1.dat").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, margarita.data(), margarita.size()), static_cast<ssize_t>(margarita.size()));
    const Finished run = run_drinkconv(directory.path(), with_arguments({"--format=json", "--code-page=auto"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error,
              "drinkconv: drinks1.dat: cannot be read twice to choose its code page: give --code-page\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(fs::exists(path("drinks.json")));
    char left[256];
    const ssize_t count = ::read(fifo, left, sizeof left);
    EXPECT_EQ(std::string(left, count > 0 ? static_cast<std::size_t>(count) : 0), margarita);
    ::close(fifo);
}

TEST_F(EndToEnd, ExportThatIsAnInputIsRefusedBeforeAnythingIsCut) {
    write_inputs(two_margaritas, two_partners);
    fs::create_hard_link(path("drinks2.dat"), path("DRINKS.JSON"));
    const Finished run = run_drinkconv(directory.path(), with_arguments({"--format=json"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: DRINKS.JSON: is the same file as drinks2.dat\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(directory.read("drinks2.dat"), two_partners);
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

// --- The output put elsewhere -------------------------------------------------

/// Each file under `folder`, with its bytes and its time, to show that a
/// run left it as it was.
std::map<std::string, std::string> bytes_and_times(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files[entry.path().filename().string()] =
            bytes + "@" + std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    return files;
}

/// A database on a folder the program may only read converts into another
/// folder, and its own is left as it was; without --output the run says
/// why it cannot, as it always did.
TEST_F(EndToEnd, ReadOnlyDatabaseConvertsIntoAnotherFolder) {
    SKIP_FOR_WINDOWS("Windows keeps who may write a folder in access lists, not in modes, and Wine enforces none");
    SKIP_UNLESS_UNPRIVILEGED_RUNS_CAN_BE_MADE();
    fs::create_directory(path("disk"));
    fs::create_directory(path("out"));
    directory.write("disk/drinks1.dat", example("drinks1.dat"));
    directory.write("disk/drinks2.dat", example("drinks2.dat"));
    Invocation invocation = without_privileges(directory.path());
    fs::permissions(path("out"), fs::perms::all);
    fs::permissions(path("disk"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto before = bytes_and_times(path("disk"));

    invocation.arguments = {"--output=out", "disk"};
    const Finished converted = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(converted.standard_error, "");
    EXPECT_EQ(converted.standard_output, banner + std::string(24, '.'));
    EXPECT_EQ(directory.read("out/drinks.out"), example("expected.out"));
    EXPECT_EQ(bytes_and_times(path("disk")), before);

    invocation.arguments = {"disk"};
    const Finished refused = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.standard_error,
              "drinkconv: disk" + std::string(1, fs::path::preferred_separator) +
                  "drinks.out: Permission denied; give --output to write elsewhere\n");
    EXPECT_EQ(bytes_and_times(path("disk")), before);
}

/// With -o -, standard output carries the file's bytes alone, and the
/// banner and the dots go to standard error as they would have gone to
/// standard output; the data's folder gets nothing.
TEST_P(EveryFormat, OutputToStandardOutputIsTheFileByteForByte) {
    const drinks::FormatName& format = GetParam();
    write_inputs(example("drinks1.dat"), example("drinks2.dat"));
    const Finished in_place = run_drinkconv(directory.path(), asking_for(format));
    const std::string file = directory.read(format.file_name);
    fs::remove(path(format.file_name));

    Invocation invocation = asking_for(format);
    invocation.arguments.insert(invocation.arguments.begin(), {"-o", "-"});
    const Finished piped = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.standard_output, file);
    EXPECT_EQ(piped.standard_error, in_place.standard_output);
    EXPECT_FALSE(fs::exists(path(format.file_name)));

    invocation.arguments.insert(invocation.arguments.begin(), "--quiet");
    const Finished quiet = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.standard_output, file);
    EXPECT_EQ(quiet.standard_error, "");
}

/// Standard output that no one reads any more is a failure of the output,
/// told once, after the banner and the dots; the run ends at once, with
/// the record whose write failed, as the rest would be for no one.
TEST_F(EndToEnd, ClosedPipeForTheOutputIsReportedOnce) {
    const std::size_t records = 3000;
    write_inputs(repeated(margarita, records), repeated(partner, records));
    Invocation invocation = writing_to(StandardOutput::closed_pipe);
    invocation.arguments = {"-o", "-"};
    const Finished run = run_drinkconv(directory.path(), invocation);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    const std::string message = "drinkconv: standard output: Broken pipe\n";
    ASSERT_TRUE(run.standard_error.starts_with(banner + ".")) << run.standard_error;
    ASSERT_TRUE(run.standard_error.ends_with(".drinkconv: standard output: Broken pipe\n")) << run.standard_error;
    // The first transfer of 512 bytes fails: a few records' worth.
    EXPECT_LT(run.standard_error.size() - banner.size() - message.size(), std::size_t{10});
}

/// An output that is one of the inputs, by its own path, a hard link or a
/// symbolic link, is refused before anything is cut.
TEST_F(EndToEnd, OutputNamingAnInputIsRefusedBeforeAnythingIsCut) {
    const std::string drinks1 = repeated(margarita, 40);
    const std::string drinks2 = repeated(partner, 40);
    write_inputs(drinks1, drinks2);
    fs::create_directory(path("elsewhere"));
    fs::create_hard_link(path("drinks1.dat"), path("elsewhere") / "hard.csv");
    std::vector<std::pair<std::string, std::string>> outputs = {{"drinks2.dat", "drinks2.dat"},
                                                                {"elsewhere/hard.csv", "drinks1.dat"}};
    if (!testing_support::program_is_for_windows()) {
        fs::create_symlink("../drinks2.dat", path("elsewhere") / "soft.csv");
        outputs.emplace_back("elsewhere/soft.csv", "drinks2.dat");
    }
    for (const auto& [output, input] : outputs) {
        const Finished run = run_drinkconv(directory.path(), with_arguments({"--format=csv", "--output=" + output}));
        EXPECT_EQ(run.exit_status, 1) << output;
        EXPECT_EQ(run.standard_error, "drinkconv: " + output + ": is the same file as " + input + "\n");
        EXPECT_EQ(run.standard_output, "") << output;
        EXPECT_EQ(directory.read("drinks1.dat"), drinks1) << output;
        EXPECT_EQ(directory.read("drinks2.dat"), drinks2) << output;
    }
}

/// An output given that the system refuses to hold is reported as the
/// report's own is, named as it was given.
TEST_F(EndToEnd, FullDeviceGivenAsTheOutputIsReported) {
    SKIP_FOR_WINDOWS("Windows has no /dev/full");
    write_inputs(repeated(margarita, 40), repeated(partner, 40));
    const Finished run = run_drinkconv(directory.path(), with_arguments({"--output=/dev/full"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: /dev/full: No space left on device\n");
    EXPECT_FALSE(fs::exists(path("drinks.out")));
}

/// --quiet: nothing at all is shown when the run goes well.
TEST_F(EndToEnd, QuietShowsNothingOnSuccess) {
    write_inputs(example("drinks1.dat"), example("drinks2.dat"));
    const Finished run = run_drinkconv(directory.path(), with_arguments({"-q"}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(report(), example("expected.out"));
}

// --- Several folders ------------------------------------------------------------

class SeveralFolders : public EndToEnd {
protected:
    void SetUp() override {
        for (const char* folder : {"a", "c", "x/a"}) {
            fs::create_directories(path(folder));
            directory.write(std::string(folder) + "/drinks1.dat", example("drinks1.dat"));
            directory.write(std::string(folder) + "/drinks2.dat", example("drinks2.dat"));
        }
        fs::create_directory(path("out"));
    }
};

/// Each folder converts as if run alone on it, in the order given, and the
/// batch goes on after one fails, whose message names it: status 1.
TEST_F(SeveralFolders, ConvertEachAndGoOnAfterOneFails) {
    const Finished run = run_drinkconv(directory.path(), with_arguments({"a", "missing", "c"}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "drinkconv: missing: No such file or directory\n");
    // Each folder's dots end their line, so that no message is left at
    // their end.
    EXPECT_EQ(run.standard_output, repeated(banner + std::string(24, '.') + "\r\n", 2));
    EXPECT_EQ(directory.read("a/drinks.out"), example("expected.out"));
    EXPECT_EQ(directory.read("c/drinks.out"), example("expected.out"));

    const Finished all = run_drinkconv(directory.path(), with_arguments({"a", "c"}));
    EXPECT_EQ(all.exit_status, 0);
    EXPECT_EQ(all.standard_error, "");
}

/// With --output, each folder's output there is named after the folder, so
/// that none overwrites another; a database's file stands for its folder.
TEST_F(SeveralFolders, OutputsInOneFolderAreNamedAfterTheirFolders) {
    const Finished run =
        run_drinkconv(directory.path(), with_arguments({"--format=csv", "-q", "-o", "out", "a", "c/DRINKS1.DAT"}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, "");
    const std::string csv = directory.read("out/a.csv");
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(directory.read("out/c.csv"), csv);
    EXPECT_FALSE(fs::exists(path("a/drinks.csv")));
}

/// Operands, and what they convert: each folder they stand for once.
struct OperandsCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    std::size_t runs;                  ///< banners shown
    std::vector<std::string> written;  ///< every file or folder the run adds, in order
    std::string standard_error = "";
};

void PrintTo(const OperandsCase& c, std::ostream* os) { *os << c.name; }

class SeveralOperands : public SeveralFolders, public ::testing::WithParamInterface<OperandsCase> {};

/// What the operands stand for is converted once for each folder: a file
/// of the database, or both, dropped on the program with or without its
/// folder, are that folder. `--output` ending in a separator is a folder,
/// made when missing, as is a missing one for several folders.
TEST_P(SeveralOperands, ConvertEachFolderOnce) {
    const OperandsCase& c = GetParam();
    const auto before = everything_in(directory);
    const Finished run = run_drinkconv(directory.path(), with_arguments(c.arguments));
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.standard_error, c.standard_error);
    const std::string one_run = banner + std::string(24, '.');
    EXPECT_EQ(run.standard_output, c.runs == 1 ? one_run : repeated(one_run + "\r\n", static_cast<int>(c.runs)));
    std::vector<std::string> written;
    for (const auto& [name, bytes] : everything_in(directory)) {
        if (!before.contains(name)) {
            written.push_back(name);
            EXPECT_TRUE(bytes == "(folder)" || bytes == example("expected.out")) << name;
        }
    }
    EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, SeveralOperands,
    ::testing::Values(
        OperandsCase{"a_folder_and_one_of_its_files", {"a", "a/drinks1.dat"}, 0, 1, {"a/drinks.out"}},
        OperandsCase{"both_files", {"a/drinks1.dat", "a/drinks2.dat"}, 0, 1, {"a/drinks.out"}},
        OperandsCase{"both_files_and_the_folder", {"a/drinks2.dat", "./a/", "a/drinks1.dat"}, 0, 1,
                     {"a/drinks.out"}},
        OperandsCase{"a_file_of_one_folder_and_another", {"a/drinks2.dat", "c"}, 0, 2,
                     {"a/drinks.out", "c/drinks.out"}},
        OperandsCase{"both_files_into_a_folder", {"-o", "out", "a/drinks1.dat", "a/drinks2.dat"}, 0, 1,
                     {"out/drinks.out"}},
        OperandsCase{"both_files_into_a_file", {"-o", "out/disk.out", "a/drinks1.dat", "a/drinks2.dat"}, 0, 1,
                     {"out/disk.out"}},
        OperandsCase{"a_file_and_another_folder_into_a_folder", {"-o", "out", "c/drinks1.dat", "a"}, 0, 2,
                     {"out/a.out", "out/c.out"}},
        OperandsCase{"a_missing_folder_ending_in_a_separator", {"-o", "new/", "a"}, 0, 1,
                     {"new", "new/drinks.out"}},
        OperandsCase{"a_missing_path_for_one_folder", {"-o", "new", "a"}, 0, 1, {"new"}},
        OperandsCase{"a_missing_path_for_several", {"-o", "new", "a", "c"}, 0, 2,
                     {"new", "new/a.out", "new/c.out"}},
        OperandsCase{"a_missing_folder_in_a_missing_one", {"-o", "missing/new/", "a", "c"}, 1, 0, {},
                     "drinkconv: missing/new/: the folder to make it in is missing\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// A file manager hands a program the whole path of each file dropped on
/// it: both files of one database are its folder, converted once.
TEST_F(SeveralFolders, BothFilesDroppedByTheirWholePathsConvertOnce) {
    const std::string folder = (directory.path() / "a").string();
    const std::string separator(1, fs::path::preferred_separator);
    const Finished run = run_drinkconv(
        directory.path(), with_arguments({folder + separator + "drinks1.dat", folder + separator + "drinks2.dat"}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, banner + std::string(24, '.'));
    EXPECT_EQ(directory.read("a/drinks.out"), example("expected.out"));
}

struct BatchMistake {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
    bool by_identity = false;  ///< told only by the folders' identity, which the Windows table does not read
};

void PrintTo(const BatchMistake& c, std::ostream* os) { *os << c.name; }

class SeveralFoldersMistake : public SeveralFolders, public ::testing::WithParamInterface<BatchMistake> {};

/// A batch that cannot be done as asked is a wrong command line: status 2,
/// and nothing runs.
TEST_P(SeveralFoldersMistake, IsRefusedAndNothingRuns) {
    if (GetParam().by_identity) {
        SKIP_FOR_WINDOWS("the Windows table opens a folder by its path and reads no identity of it");
    }
    const auto before = everything_in(directory);
    const Finished run = run_drinkconv(directory.path(), with_arguments(GetParam().arguments));
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, GetParam().message);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(everything_in(directory), before);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, SeveralFoldersMistake,
    ::testing::Values(
        BatchMistake{"the_same_folder_twice", {"a", "c", "a/"}, "drinkconv: a/: the same folder twice\n"},
        BatchMistake{"the_same_folder_by_another_path", {"./a", "c", "x/../a"},
                     "drinkconv: x/../a: the same folder twice\n", true},
        BatchMistake{"the_same_folder_twice_with_an_output", {"-o", "out", "a", "./a"},
                     "drinkconv: ./a: the same folder twice\n"},
        BatchMistake{"the_same_folder_after_one_of_its_files", {"a/drinks1.dat", "a", "a/"},
                     "drinkconv: a/: the same folder twice\n"},
        BatchMistake{"two_folders_of_one_name", {"-o", "out", "a", "x/a"},
                     "drinkconv: a and x/a: folders of the same name, whose outputs in out would be one file\n"},
        BatchMistake{"output_a_file", {"--output=a/drinks1.dat", "a", "c"},
                     "drinkconv: a/drinks1.dat: with several folders, --output must be a folder\n"},
        BatchMistake{"output_a_file_named_as_a_folder", {"--output=a/drinks1.dat/", "c"},
                     "drinkconv: a/drinks1.dat/: is a file, not a folder\n"},
        BatchMistake{"output_to_standard_output", {"-o", "-", "a", "c"},
                     "drinkconv: -: with several folders, --output must be a folder\n"},
        BatchMistake{"a_folder_without_a_name", {"-o", "out", "x/a/..", "c"},
                     "drinkconv: x/a/..: give the folder by its name, which its output in out is named by\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
