// SPDX-License-Identifier: MIT
// The command line in this process: how it is read, and the window that
// waits for Enter.

#include "drinks/command_line.hpp"

#include "test_platform.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::MemoryFile;
using testing_support::ScriptedIo;

// It opens with CR LF, so it starts on a fresh line below whatever the console shows, and it ends
// without one. The tests on the window compare the whole output with it, so a second prompt or an
// added line end would fail them.
const std::string prompt = "\r\nPress Enter to close this window.";

/// One command line and what it asks for.
struct Reading {
    // Also the test's name in gtest, through the lambda at the end of the table. It must therefore
    // be unique in the table and hold letters, digits and underscores alone.
    const char* name;
    // The words after the program's name; the test puts "drinkconv" in front itself.
    std::vector<std::string> arguments;
    drinks::Request request;
    // Compared with the first operand alone, and only for a conversion. A row for help or a
    // mistake may hold whatever reads well here.
    const char* operand;  // nullptr: the current folder
    // An empty {} in a row stands for the defaults of drinks::Choices, so such a row also holds
    // the parser to leaving those defaults alone.
    drinks::Choices choices;
    // The exact text, without a line end. Rows that are no mistake leave it "", and it is not
    // looked at for them.
    std::string mistake;  // the mistake's line, for a mistake
    bool points_to_help;
    // This and `quiet` have initializers, so a row may stop after points_to_help and still mean no
    // --output and no --quiet. A field added before them would have to be given in every row.
    const char* output = nullptr;  // nullptr: beside the data
    bool quiet = false;
};

// gtest finds this by its name and argument type when it prints a parameter. Without it a failing
// row would show as a dump of the structure's bytes.
void PrintTo(const Reading& c, std::ostream* os) { *os << c.name; }

// The default arguments are those the parser is expected to use when an option is missing, so a
// row names just what its line changes: choosing(Format::json) expects 437 and comma too.
drinks::Choices choosing(drinks::Format format, drinks::CodePage code_page = drinks::CodePage::cp437,
                         drinks::Delimiter delimiter = drinks::Delimiter::comma) {
    drinks::Choices choices;
    choices.format = format;
    choices.code_page = code_page;
    choices.delimiter = delimiter;
    return choices;
}

/// The code page to be chosen from the text, as --code-page=auto asks.
drinks::Choices choosing_from_text(drinks::Format format) {
    // The code page stays at choosing's default here, but with the flag set the test does not
    // compare it.
    drinks::Choices choices = choosing(format);
    choices.code_page_from_text = true;
    return choices;
}

// The fixture has no state of its own; it ties the rows of Reading to the TEST_P below.
class CommandLineReading : public ::testing::TestWithParam<Reading> {};

TEST_P(CommandLineReading, GivesWhatTheLineAsksFor) {
    const Reading& c = GetParam();
    // The parser takes char* and not const char*, so the words are copied into strings this test
    // owns. argv[0] is the program's name, as main would get it.
    std::vector<std::string> words = {"drinkconv"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> arguments;
    // The pointers are taken once `words` is complete: a later insertion could move the strings
    // and leave the pointers dangling. The loop goes by reference for the same reason, since a
    // copy's data would be gone after its turn.
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    // argv ends in a null pointer that argc does not count, so the count below comes from `words`:
    // {"--format", "json"} gives argc 3 and four pointers.
    arguments.push_back(nullptr);
    const drinks::Command command = drinks::parse_command_line(static_cast<int>(words.size()), arguments.data());
    // Fatal, because which fields are worth comparing depends on the request; going on with the
    // wrong one would add failures that explain nothing.
    ASSERT_EQ(command.request, c.request);
    // A mistake is held to its text and whether it points to the help. What was read of the line
    // before it is left open.
    if (c.request == drinks::Request::mistake) {
        EXPECT_EQ(command.mistake.text, c.mistake);
        EXPECT_EQ(command.points_to_help, c.points_to_help);
        return;
    }
    // Help and version are settled by the request alone. So "-h --x" is help although --x is
    // unknown, and "--version d" may keep or drop its operand.
    if (c.request != drinks::Request::convert) {
        return;
    }
    // An expected nullptr means that no operand was given at all; the parser leaves the list empty
    // and does not fill in a name for the current folder.
    EXPECT_EQ(command.operands.empty(), c.operand == nullptr);
    // The expectation above does not stop the test, so front() needs this guard against an empty
    // list. The row with "a" and "b" is checked for "a" here; the order of several has a test of
    // its own.
    if (!command.operands.empty() && c.operand != nullptr) {
        EXPECT_STREQ(command.operands.front(), c.operand);
    }
    EXPECT_EQ(command.choices.format, c.choices.format);
    EXPECT_EQ(command.choices.code_page_from_text, c.choices.code_page_from_text);
    // When the text is to choose, the code page field means nothing yet. After "--code-page=850
    // --code-page auto" it may still hold 850 or not; the flag is what counts. The other way
    // round, a page named after auto must clear the flag, which the line above checks.
    if (!c.choices.code_page_from_text) {
        EXPECT_EQ(command.choices.code_page, c.choices.code_page);
    }
    EXPECT_EQ(command.choices.delimiter, c.choices.delimiter);
    // First whether both are null or neither, then the characters: EXPECT_STREQ compares the text,
    // where EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_EQ(command.placement.output == nullptr, c.output == nullptr);
    if (command.placement.output != nullptr && c.output != nullptr) {
        EXPECT_STREQ(command.placement.output, c.output);
    }
    EXPECT_EQ(command.placement.quiet, c.quiet);
}

using drinks::CodePage;
using drinks::Delimiter;
using drinks::Format;
using drinks::Request;

/// "/?" is help on Windows alone, and a folder's name elsewhere.
const bool slash_question_is_help = textfile::native_help_option() != nullptr;

// The rows that fix an order are easy to break. Of repeated options the last wins, be it format,
// code page or output. --delimiter may come before --format=csv, so whether the two go together
// can be judged only once the line has been read. In "-qo out.csv" the q is a flag and the o takes
// the next word. After "--" a word is a folder even if it looks like an option, and "-" as the
// value of -o is a value, not an option.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineReading,
    ::testing::Values(
        Reading{"nothing", {}, Request::convert, nullptr, {}, "", false},
        Reading{"a_folder", {"old-disk"}, Request::convert, "old-disk", {}, "", false},
        Reading{"every_choice", {"--format=csv", "--code-page=850", "--delimiter=semicolon", "d"}, Request::convert,
                "d", choosing(Format::csv, CodePage::cp850, Delimiter::semicolon), "", false},
        Reading{"values_as_next_words", {"--format", "json", "--code-page", "latin1"}, Request::convert, nullptr,
                choosing(Format::json, CodePage::latin1), "", false},
        Reading{"code_page_from_the_text", {"--format=csv", "--code-page=auto"}, Request::convert, nullptr,
                choosing_from_text(Format::csv), "", false},
        Reading{"auto_after_a_code_page", {"--code-page=850", "--code-page", "auto", "--format=html"},
                Request::convert, nullptr, choosing_from_text(Format::html), "", false},
        Reading{"a_code_page_after_auto", {"--code-page=auto", "--format=json", "--code-page=1252"}, Request::convert,
                nullptr, choosing(Format::json, CodePage::cp1252), "", false},
        Reading{"auto_with_the_report", {"--code-page=auto"}, Request::convert, nullptr,
                choosing_from_text(Format::report), "", false},
        Reading{"the_last_format_wins", {"--format=json", "--format=report"}, Request::convert, nullptr,
                choosing(Format::report), "", false},
        Reading{"tab_after_the_format", {"--delimiter=tab", "--format=csv"}, Request::convert, nullptr,
                choosing(Format::csv, CodePage::cp437, Delimiter::tab), "", false},
        Reading{"folder_before_the_options", {"d", "--format=csv"}, Request::convert, "d", choosing(Format::csv), "",
                false},
        Reading{"a_dash_folder_after_the_end", {"--", "-old"}, Request::convert, "-old", {}, "", false},
        Reading{"windows_help_after_the_end", {"--", "/?"}, Request::convert, "/?", {}, "", false},
        Reading{"windows_help", {"/?"}, slash_question_is_help ? Request::help : Request::convert, "/?", {}, "",
                false},
        Reading{"help", {"--help"}, Request::help, nullptr, {}, "", false},
        Reading{"help_short", {"-h", "--x"}, Request::help, nullptr, {}, "", false},
        Reading{"version", {"--version", "d"}, Request::version, nullptr, {}, "", false},
        Reading{"unknown_long_option", {"--x"}, Request::mistake, nullptr, {}, "drinkconv: unknown option '--x'",
                true},
        Reading{"unknown_short_option", {"-x"}, Request::mistake, nullptr, {}, "drinkconv: unknown option '-x'", true},
        Reading{"output_and_quiet", {"--output=out", "--quiet", "d"}, Request::convert, "d", {}, "", false, "out",
                true},
        Reading{"short_output_and_quiet", {"-qo", "out.csv", "--format=csv"}, Request::convert, nullptr,
                choosing(Format::csv), "", false, "out.csv", true},
        Reading{"output_to_standard_output", {"-o", "-", "d"}, Request::convert, "d", {}, "", false, "-"},
        Reading{"the_last_output_wins", {"-o", "a", "--output", "b"}, Request::convert, nullptr, {}, "", false, "b"},
        Reading{"output_without_a_value", {"-o"}, Request::mistake, nullptr, {}, "drinkconv: option '-o' needs a value",
                true},
        Reading{"output_without_a_long_value", {"--output"}, Request::mistake, nullptr, {},
                "drinkconv: option '--output' needs a value", true},
        Reading{"output_empty", {"--output="}, Request::mistake, nullptr, {},
                "drinkconv: option '--output' needs a folder, a file or -", true},
        Reading{"quiet_given_a_value", {"--quiet=yes"}, Request::mistake, nullptr, {},
                "drinkconv: unknown option '--quiet=yes'", true},
        Reading{"help_given_a_value", {"--help=all"}, Request::mistake, nullptr, {},
                "drinkconv: unknown option '--help=all'", true},
        Reading{"unknown_format", {"--format=xml"}, Request::mistake, nullptr, {},
                "drinkconv: unknown format 'xml': give report, csv, json or html", true},
        Reading{"unknown_code_page", {"--code-page=866"}, Request::mistake, nullptr, {},
                "drinkconv: unknown code page '866': give auto, 437, 850, 1252, latin1 or utf8", true},
        // The names iconv and Python give are the names of the
        // program's own, in any case; a near miss is still a mistake.
        Reading{"auto_in_capitals", {"--code-page=AUTO", "--format=JSON"}, Request::convert, nullptr,
                choosing_from_text(Format::json), "", false},
        Reading{"iconvs_names", {"--format=Csv", "--code-page=Windows-1252", "--delimiter=TAB"}, Request::convert,
                nullptr, choosing(Format::csv, CodePage::cp1252, Delimiter::tab), "", false},
        Reading{"utf8_as_editors_spell_it", {"--format=html", "--code-page=UTF-8"}, Request::convert, nullptr,
                choosing(Format::html, CodePage::utf8), "", false},
        Reading{"a_near_miss", {"--code-page=cp-850"}, Request::mistake, nullptr, {},
                "drinkconv: unknown code page 'cp-850': give auto, 437, 850, 1252, latin1 or utf8", true},
        Reading{"unknown_delimiter", {"--format=csv", "--delimiter=pipe"}, Request::mistake, nullptr, {},
                "drinkconv: unknown delimiter 'pipe': give comma, semicolon or tab", true},
        Reading{"delimiter_without_csv", {"--delimiter=tab", "--format=json"}, Request::mistake, nullptr, {},
                "drinkconv: option '--delimiter' goes with --format=csv alone", true},
        Reading{"format_without_a_value", {"--format"}, Request::mistake, nullptr, {},
                "drinkconv: option '--format' needs a value", true},
        Reading{"several_folders", {"a", "-o", "out", "b"}, Request::convert, "a", {}, "", false, "out"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// Every folder given is one to convert, in the order given.
TEST(CommandLine, EveryFolderIsTakenInItsOrder) {
    // Arrays and not literals, since argv's pointers are to writable characters and a string
    // literal does not convert to char*.
    char program[] = "drinkconv";
    char a[] = "a";
    char quiet[] = "-q";
    char b[] = "b";
    char end[] = "--";
    char dashed[] = "-c";
    char* arguments[] = {program, a, quiet, b, end, dashed, nullptr};
    // 6 counts the program and five words and leaves out the closing nullptr. "-q" and "--" are
    // taken as options, so three operands remain, and "-c" is one of them because it follows "--".
    const drinks::Command command = drinks::parse_command_line(6, arguments);
    ASSERT_EQ(command.request, Request::convert);
    ASSERT_EQ(command.operands.size(), 3u);
    EXPECT_STREQ(command.operands[0], "a");
    EXPECT_STREQ(command.operands[1], "b");
    EXPECT_STREQ(command.operands[2], "-c");
    EXPECT_TRUE(command.placement.quiet);
}

/// The help names every format and its file as the table has them, and
/// every code page and delimiter, so that it cannot drift from the table.
TEST(CommandLine, HelpNamesEveryValueTheTablesHave) {
    // Standard output is a file in memory; the -1 on either side of it gives the run no input and
    // no error stream.
    MemoryFile shown;
    ScriptedIo io(-1);
    char program[] = "drinkconv";
    char help[] = "--help";
    char* arguments[] = {program, help, nullptr};
    ASSERT_EQ(drinks::run_command(2, arguments, {-1, shown.fd(), -1}, io), 0);
    const std::string text = shown.contents();
    // The value and its file must stand together, as in "csv (" and then the file's name, so a
    // format listed beside another's file fails too.
    for (const drinks::FormatName& named : drinks::formats) {
        EXPECT_NE(text.find(std::string(named.value) + " (" + named.file_name), std::string::npos) << named.value;
    }
    for (const drinks::CodePage code_page : drinks::code_pages) {
        EXPECT_NE(text.find(drinks::code_page_name(code_page)), std::string::npos) << drinks::code_page_name(code_page);
    }
    // auto is a value of the option but no entry of drinks::code_pages, so the loop above does not
    // cover it.
    EXPECT_NE(text.find("or auto ("), std::string::npos);
    // This holds the line break and the indent as well: rewrapping the help's text means changing
    // this string with it.
    EXPECT_NE(text.find("for csv,\n                         json and html"), std::string::npos);
    for (const drinks::DelimiterName& named : drinks::delimiter_names) {
        EXPECT_NE(text.find(named.name), std::string::npos) << named.name;
    }
}

/// GNU's rule: the help or the version that standard output does not take
/// is a failure, told on standard error.
TEST(CommandLine, HelpAndVersionOnAFailingStandardOutputFail) {
    // A std::string by value, not a const char*, because argv needs writable characters from
    // data(). The files and the io are made anew for each option, so nothing is carried from one
    // to the next.
    for (std::string option : {"--help", "--version"}) {
        MemoryFile shown;
        MemoryFile told;
        ScriptedIo io(shown.fd());
        // ENOSPC is the system's "No space left on device", the reason the message below must end
        // with.
        io.inject(1, testing_support::Fault::refuse, ENOSPC);
        char program[] = "drinkconv";
        char* arguments[] = {program, option.data(), nullptr};
        EXPECT_EQ(drinks::run_command(2, arguments, {-1, shown.fd(), told.fd()}, io), 1) << option;
        EXPECT_EQ(told.contents(), "drinkconv: standard output: No space left on device\n") << option;
    }
}

/// A batch resolves each operand once and compares the folders in memory:
/// each folder is opened a bounded number of times, not once per pair.
TEST(CommandLine, BatchOpensEachFolderABoundedNumberOfTimes) {
    // Enough to tell the two ways apart: opening twice per folder makes 400, while comparing pair
    // by pair would come to 200 * 199 / 2 = 19900 pairs.
    constexpr int folders = 200;
    testing_support::TemporaryDirectory directory;
    std::vector<std::string> words{"drinkconv", "-q"};
    for (int i = 0; i < folders; ++i) {
        const std::string name = "disk" + std::to_string(i);
        std::filesystem::create_directory(directory.path() / name);
        directory.write(name + "/drinks1.dat", "Margarita 21 13  3451234 Tequila\r\n");
        directory.write(name + "/drinks2.dat", "Shake.\r\n");
        // A relative name, which resolves only because the test later works inside the temporary
        // directory.
        words.push_back(name);
    }
    // Built after the last push_back to `words`, which could have moved the strings these pointers
    // lead to.
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    MemoryFile shown;
    MemoryFile told;
    ScriptedIo io{std::string()};
    // Declared after `directory`, so it is destroyed before it. It has to be in place before
    // run_command, as the operands are names relative to it.
    const testing_support::WorkingDirectory inside(directory.path());
    EXPECT_EQ(drinks::run_command(static_cast<int>(words.size()), arguments.data(), {-1, shown.fd(), told.fd()}, io),
              0);
    EXPECT_EQ(told.contents(), "");
    // Once to tell it apart from the others, once to convert it.
    EXPECT_EQ(io.folders_opened(), 2u * folders);
    // disk199 is the last operand, so its report shows that the batch ran to its end; "Margarita"
    // is the nine characters compared.
    EXPECT_EQ(directory.read("disk199/drinks.out").substr(0, 9), "Margarita");
}

/// An --output folder that cannot be made is told with the system's
/// reason before anything is read: nothing converts.
TEST(CommandLine, OutputFolderThatCannotBeMadeEndsTheRunFirst) {
    testing_support::TemporaryDirectory directory;
    // Both data files are there and in order, so the failure can come from the output folder
    // alone.
    directory.write("drinks1.dat", "Margarita 21 13  3451234 Tequila\r\n");
    directory.write("drinks2.dat", "Shake.\r\n");
    char program[] = "drinkconv";
    // The value is joined to its option: -o with "new/". The message repeats it as given, slash
    // included.
    char output[] = "-onew/";
    char* arguments[] = {program, output, nullptr};
    MemoryFile shown;
    MemoryFile told;
    ScriptedIo io{std::string("drinks1.dat")};
    io.refuse_make_folder(EACCES);
    const testing_support::WorkingDirectory inside(directory.path());
    EXPECT_EQ(drinks::run_command(2, arguments, {-1, shown.fd(), told.fd()}, io), 1);
    EXPECT_EQ(told.contents(), "drinkconv: new/: Permission denied\n");
    EXPECT_EQ(shown.contents(), "");
    // Together with the empty standard output this holds the order of the run: the output folder
    // is made before a byte of the data is transferred.
    EXPECT_EQ(io.transfers(), 0u);
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "new"));
}

/// A batch holds its folders in a table of fixed size, more than a Windows
/// command line can name: past it the run is refused before any folder
/// is looked at.
TEST(CommandLine, MoreFoldersThanABatchHoldsAreRefused) {
    char program[] = "drinkconv";
    char folder[] = "a";
    std::vector<char*> arguments{program};
    // The limit is 32768, or 1 << 15, and this is one more: 32769 operands. They are one pointer
    // repeated, so the refusal has to come from the count, before folders are compared with each
    // other.
    arguments.insert(arguments.end(), (1 << 15) + 1, folder);
    arguments.push_back(nullptr);
    MemoryFile told;
    ScriptedIo io{std::string()};
    // The vector holds the program, 32769 folders and the nullptr, 32771 in all, so argc is 32770.
    // The status is 2 here, where a run that fails on its output gives 1.
    EXPECT_EQ(drinks::run_command(static_cast<int>(arguments.size() - 1), arguments.data(), {-1, -1, told.fd()}, io),
              2);
    EXPECT_EQ(told.contents(), "drinkconv: more than 32768 folders: give them in several runs\n");
    EXPECT_EQ(io.folders_opened(), 0u);
}

TEST(OwnWindow, WaitsForEnterOnlyInAConsoleOfItsOwnStartedFromTheFileManager) {
    // A console of its own is not enough: a scheduler, a script's "start"
    // and a terminal give one too, with nobody to press Enter.
    for (const bool own : {true, false}) {
        // With the loop around it this tries the four combinations; the prompt is expected in one
        // of them, and in the other three neither stream is touched.
        for (const bool from_file_manager : {true, false}) {
            SCOPED_TRACE(std::string(own ? "its own console" : "a console it shares") +
                         (from_file_manager ? ", started by the file manager" : ", started otherwise"));
            // The position checked at the end is 1, just past the carriage return, so that
            // character ends the wait. A reader that took more at once would move the position
            // into the text after it.
            MemoryFile keys("\r\nleft for whoever reads next");
            MemoryFile shown;
            ScriptedIo io(-1);
            io.own_console(own);
            io.from_file_manager(from_file_manager);
            drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
            const bool waits = own && from_file_manager;
            EXPECT_EQ(shown.contents(), waits ? prompt : "");
            // It reads up to the end of the line Enter gave, and no further.
            EXPECT_EQ(testing_support::platform::position(keys.fd()), waits ? 1 : 0);
        }
    }
}

// The empty file gives end of input at the first read. The prompt is still shown, once, and the
// call has to return; a wait that looked for a line end alone would hang this test.
TEST(OwnWindow, EndOfInputEndsTheWait) {
    MemoryFile keys;
    MemoryFile shown;
    ScriptedIo io(-1);
    io.own_console(true);
    io.from_file_manager(true);
    drinks::hold_own_window({keys.fd(), shown.fd(), -1}, io);
    EXPECT_EQ(shown.contents(), prompt);
}

}  // namespace
