// SPDX-License-Identifier: MIT
// The whole program in this process, with faults injected into the
// transfers of one file.

#include "drinks/program.hpp"

#include "oracle.hpp"
#include "test_support.hpp"
#include "textfile/text_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using testing_support::example;
using testing_support::Fault;
using testing_support::MemoryFile;
using testing_support::repeated;
using testing_support::ScriptedIo;
using testing_support::TemporaryDirectory;
using testing_support::WorkingDirectory;

#if defined(_WIN32)
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

const std::string record = "Margarita 21 13  3451234 Tequila, lime\r\n";
const std::string partner = "Shake well.\r\n";

struct ProgramRun {
    drinks::Outcome outcome;
    std::vector<std::string> messages;  // the outcome's lines
    std::string report;
    std::string console;
    std::string drinks1;  // the inputs as the run left them
    std::string drinks2;
};

/// Converts the inputs in a fresh directory, with `io` for every transfer,
/// showing progress on `console_fd` or else on a memory file; `report` is
/// then the file that `choices` writes.
ProgramRun run_in_directory(const std::string& drinks1, const std::string& drinks2, const textfile::SystemIo& io,
                            int console_fd = -1, const drinks::Choices& choices = {}) {
    // In a folder of one name, which drinks.html's title holds, whichever
    // temporary folder holds it.
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path() / "old-disk");
    directory.write("old-disk/drinks1.dat", drinks1);
    directory.write("old-disk/drinks2.dat", drinks2);
    MemoryFile console;
    ProgramRun run;
    {
        WorkingDirectory inside(directory.path() / "old-disk");
        run.outcome = testing_support::run_on(nullptr, console_fd >= 0 ? console_fd : console.fd(), io, choices);
    }
    run.messages = testing_support::lines(run.outcome);
    run.report = directory.read(std::string("old-disk/") + drinks::output_name(choices.format));
    run.drinks1 = directory.read("old-disk/drinks1.dat");
    run.drinks2 = directory.read("old-disk/drinks2.dat");
    run.console = console.contents();
    return run;
}

TEST(Program, ReadFailureOnDrinks2EndsItAndIsReported) {
    ScriptedIo io(std::string("drinks2.dat"));
    io.inject(1, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(repeated(record, 3), repeated(partner, 3), io);
    // The first block is finished with an empty partner part, as at its end.
    const ProgramRun cut = run_in_directory(repeated(record, 3), "", textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.messages, (std::vector<std::string>{"drinkconv: drinks2.dat: Input/output error",
                                                         "drinkconv: drinks2.dat: no line for record 1",
                                                         "drinkconv: drinks2.dat: ended before drinks1.dat: 2 records not converted"}));
    EXPECT_EQ(failed.report, cut.report);
    EXPECT_EQ(cut.outcome.exit_status, 0);
}

/// What the page reads instead of the lines: each failure's file and code,
/// each warning's kind and numbers, and the records converted.
TEST(Program, OutcomeSaysWhatHappenedAsValues) {
    const ProgramRun whole = run_in_directory(example("drinks1.dat"), example("drinks2.dat"), textfile::system_io());
    EXPECT_EQ(whole.outcome.records_converted, 24u);
    EXPECT_EQ(whole.outcome.failure_count, 0u);
    EXPECT_EQ(whole.outcome.warning_count, 0u);

    ScriptedIo io(std::string("drinks2.dat"));
    io.inject(1, Fault::refuse, EIO);
    const drinks::Outcome failed = run_in_directory(repeated(record, 3), repeated(partner, 3), io).outcome;
    EXPECT_EQ(failed.records_converted, 1u);
    ASSERT_EQ(failed.failure_count, 1u);
    EXPECT_EQ(failed.failures[0].role, drinks::RunFileRole::drinks2);
    EXPECT_STREQ(failed.failures[0].file.text, "drinks2.dat");
    EXPECT_EQ(failed.failures[0].error, EIO);
    EXPECT_STREQ(failed.failures[0].reason, "Input/output error");
    ASSERT_EQ(failed.warning_count, 2u);
    EXPECT_EQ(failed.warnings[0].kind, drinks::WarningKind::no_partner_line);
    EXPECT_EQ(failed.warnings[0].record, 1u);
    EXPECT_EQ(failed.warnings[1].kind, drinks::WarningKind::records_left);
    EXPECT_EQ(failed.warnings[1].records_left, 2u);

    const ProgramRun cut = run_in_directory(record.substr(0, 20), partner, textfile::system_io());
    ASSERT_EQ(cut.outcome.warning_count, 1u);
    EXPECT_EQ(cut.outcome.warnings[0].kind, drinks::WarningKind::codes_cut_short);
    EXPECT_EQ(cut.outcome.warnings[0].record, 1u);
    EXPECT_EQ(cut.messages, std::vector<std::string>{"drinkconv: drinks1.dat: record 1 ends inside its codes"});

    MemoryFile console;
    const drinks::Outcome no_folder = testing_support::run_on("no-such-folder", console.fd());
    EXPECT_EQ(no_folder.exit_status, 2);
    ASSERT_EQ(no_folder.failure_count, 1u);
    EXPECT_EQ(no_folder.failures[0].role, drinks::RunFileRole::folder);
    EXPECT_EQ(no_folder.failures[0].error, ENOENT);
    EXPECT_EQ(testing_support::lines(no_folder),
              std::vector<std::string>{"drinkconv: no-such-folder: No such file or directory"});
}

/// The folder's path is held in a buffer of path_capacity bytes, its NUL
/// included: an operand that fills it is refused before any call, one
/// byte less is a folder like any other.
TEST(Program, OperandAsLongAsThePathBufferIsTooLong) {
    TemporaryDirectory directory;
    directory.write("drinks1.dat", record);
    directory.write("drinks2.dat", partner);
    std::string longest = ".";  // the current folder, spelt out at length
    while (longest.size() + 2 <= textfile::path_capacity - 1) {
        longest += "/.";
    }
    ASSERT_EQ(longest.size(), textfile::path_capacity - 1);
    const std::string too_long = longest + ".";  // "..", one byte more
    MemoryFile console;
    WorkingDirectory inside(directory.path());
    // Refused by the program itself, not by the system after a copy into
    // the buffer, which would give the same message.
    ScriptedIo io{std::string()};
    const drinks::Outcome refused = testing_support::run_on(too_long.c_str(), console.fd(), io);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(testing_support::lines(refused), std::vector<std::string>{"drinkconv: " + too_long + ": File name too long"});
    EXPECT_EQ(io.folders_opened(), 0u);
    EXPECT_EQ(console.contents(), "");
    if (on_windows) {
        GTEST_SKIP() << "Windows opens no path of that length without its long-path prefix";
    }
    const drinks::Outcome converted = testing_support::run_on(longest.c_str(), console.fd());
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(testing_support::lines(converted), std::vector<std::string>{});
    EXPECT_EQ(converted.records_converted, 1u);
}

/// Windows lists every case of a name that a folder holds; the name
/// exactly as asked wins over the others, as where it is found alone.
TEST(Program, TheExactNameWinsOverOtherCasesInTheListing) {
    ScriptedIo io{std::string()};
    io.also_list("DRINKS1.DAT");
    io.also_list("Drinks2.Dat");
    const ProgramRun run = run_in_directory(record, partner, io);
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    EXPECT_EQ(run.outcome.records_converted, 1u);
    EXPECT_STREQ(run.outcome.drinks1_name.text, "drinks1.dat");
}

/// A system call that fails without saying why is a failure all the same:
/// neither the end of an input nor a transfer to try again.
TEST(Program, RefusalWithoutAReasonIsAnInputOutputError) {
    for (const char* file : {"drinks1.dat", "drinks.out"}) {
        ScriptedIo io{std::string(file)};
        io.inject(1, Fault::refuse, 0);
        const ProgramRun run = run_in_directory(repeated(record, 3), repeated(partner, 3), io);
        EXPECT_EQ(run.outcome.exit_status, 1) << file;
        // drinks1.dat refused at once ends before its first record.
        std::vector<std::string> expected{"drinkconv: " + std::string(file) + ": Input/output error"};
        if (file == std::string("drinks1.dat")) {
            expected.push_back("drinkconv: drinks2.dat: 3 lines after the last drink's");
        }
        EXPECT_EQ(run.messages, expected) << file;
        EXPECT_EQ(io.refusals(), 1u) << file << ": the refused call was made again";
    }
}

TEST(Program, ReadFailureOnDrinks1EndsItWhereItStruck) {
    const std::string drinks1 = repeated(record, 40);
    ScriptedIo io(std::string("drinks1.dat"));
    io.inject(3, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(drinks1, repeated(partner, 40), io);
    const ProgramRun cut = run_in_directory(drinks1.substr(0, 2 * textfile::buffer_size), repeated(partner, 40),
                                     textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    std::vector<std::string> expected{"drinkconv: drinks1.dat: Input/output error"};
    expected.insert(expected.end(), cut.messages.begin(), cut.messages.end());
    EXPECT_EQ(failed.messages, expected);
    EXPECT_EQ(failed.report, cut.report);
    EXPECT_EQ(failed.console, cut.console);
}

/// With the output on standard output, a write that fails (its reader went
/// away) ends the run with the record it struck in: the rest of drinks1.dat
/// is not read for no one. The message and the status are a failed write's.
TEST(Program, FailedWriteToStandardOutputEndsTheRunAtOnce) {
    TemporaryDirectory directory;
    directory.write("drinks1.dat", repeated(record, 2000));
    directory.write("drinks2.dat", repeated(partner, 2000));
    MemoryFile output;
    MemoryFile console;
    ScriptedIo io{std::string("drinks1.dat")};
    io.refuse_writes(output.fd(), EPIPE);
    const WorkingDirectory inside(directory.path());
    const drinks::Outcome outcome = drinks::run_program(drinks::resolve_operand(nullptr, io), {}, {.output = "-"},
                                                        {.output = output.fd(), .error = console.fd()}, io);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(testing_support::lines(outcome), std::vector<std::string>{"drinkconv: standard output: Broken pipe"});
    // The first 512 bytes of the report fail: one read of drinks1.dat
    // holds the records they come from.
    EXPECT_EQ(io.transfers(), 1u);
    EXPECT_LT(outcome.records_converted, 20u);
}

TEST(Program, RefusedReportWriteIsReportedOnce) {
    ScriptedIo io(std::string("drinks.out"));
    io.inject(2, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(repeated(record, 40), repeated(partner, 40), io);
    const ProgramRun good = run_in_directory(repeated(record, 40), repeated(partner, 40), textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.messages, std::vector<std::string>{"drinkconv: drinks.out: Input/output error"});
    EXPECT_EQ(failed.report, good.report.substr(0, textfile::buffer_size));
    EXPECT_EQ(failed.console, good.console) << "the run goes to its end";
}

/// The report and standard output are written 512 bytes a transfer, as a
/// DOS text file always was; an export's file, the program's own, 64 KiB
/// a transfer. Only the last transfer of each may be shorter.
TEST(Program, EachFileIsWrittenInTransfersOfItsBuffersSize) {
    const std::string drinks1 = repeated(record, 3000);
    const std::string drinks2 = repeated(partner, 3000);
    const auto transfers = [](std::size_t bytes, std::size_t size) { return (bytes + size - 1) / size; };
    for (const auto& [format, size] : {std::pair{drinks::Format::report, textfile::buffer_size},
                                       std::pair{drinks::Format::csv, drinks::export_buffer_size},
                                       std::pair{drinks::Format::json, drinks::export_buffer_size},
                                       std::pair{drinks::Format::html, drinks::export_buffer_size}}) {
        ScriptedIo io(std::string(drinks::output_name(format)));
        const ProgramRun run = run_in_directory(drinks1, drinks2, io, -1, {.format = format});
        ASSERT_GT(run.report.size(), 3 * size) << drinks::output_name(format);
        EXPECT_EQ(io.bytes_moved(), run.report.size()) << drinks::output_name(format);
        EXPECT_EQ(io.transfers(), transfers(run.report.size(), size)) << drinks::output_name(format);
    }
    MemoryFile console;
    ScriptedIo console_io(console.fd());
    run_in_directory(drinks1, drinks2, console_io, console.fd(), {.format = drinks::Format::csv});
    const std::string shown = console.contents();
    ASSERT_GT(shown.size(), 3 * textfile::buffer_size);
    EXPECT_EQ(console_io.transfers(), transfers(shown.size(), textfile::buffer_size));
}

/// Choosing the code page reads each input once more, in the program's own
/// 64 KiB transfers; the conversion's reads are those of a run that is given
/// the page, 512 bytes each.
TEST(Program, ChoosingTheCodePageReadsEachInputOnceMoreIn64KiBTransfers) {
    const std::string drinks1 = repeated(record, 6000);
    const std::string drinks2 = repeated(partner, 6000);
    ASSERT_GT(drinks1.size(), 3 * 64 * 1024u);
    for (const char* input : {"drinks1.dat", "drinks2.dat"}) {
        ScriptedIo given_io((std::string(input)));
        run_in_directory(drinks1, drinks2, given_io, -1, {.format = drinks::Format::json});
        ScriptedIo chosen_io((std::string(input)));
        run_in_directory(drinks1, drinks2, chosen_io, -1, {.format = drinks::Format::json, .code_page_from_text = true});
        const std::size_t size = std::string(input) == "drinks1.dat" ? drinks1.size() : drinks2.size();
        EXPECT_EQ(given_io.bytes_moved(), size) << input;
        EXPECT_EQ(chosen_io.bytes_moved(), 2 * size) << input;
        EXPECT_GE(given_io.transfers(), size / textfile::buffer_size) << input;
        // The last read of each pass may be the one that meets the end.
        EXPECT_LE(chosen_io.transfers() - given_io.transfers(), (size + 64 * 1024 - 1) / (64 * 1024) + 1) << input;
    }
}

/// Some file systems report a lost write only when the file is closed.
TEST(Program, FailedCloseOfTheReportIsReported) {
    ScriptedIo io(std::string("drinks.out"));
    io.refuse_close(EIO);
    const ProgramRun failed = run_in_directory(repeated(record, 3), repeated(partner, 3), io);
    const ProgramRun good = run_in_directory(repeated(record, 3), repeated(partner, 3), textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.messages, std::vector<std::string>{"drinkconv: drinks.out: Input/output error"});
    EXPECT_EQ(failed.report, good.report);
}

/// A report that cannot be cut would keep the tail of the old one behind
/// the new text, so the run stops before writing anything.
TEST(Program, FailedCutOfAnOldReportIsReported) {
    TemporaryDirectory directory;
    directory.write("drinks1.dat", repeated(record, 3));
    directory.write("drinks2.dat", repeated(partner, 3));
    const std::string old_report = repeated("an old and much longer report\r\n", 100);
    directory.write("drinks.out", old_report);
    ScriptedIo io(std::string("drinks.out"));
    io.refuse_cut(EIO);
    MemoryFile console;
    drinks::Outcome outcome;
    {
        WorkingDirectory inside(directory.path());
        outcome = testing_support::run_on(nullptr, console.fd(), io);
    }
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(testing_support::lines(outcome), std::vector<std::string>{"drinkconv: drinks.out: Input/output error"});
    EXPECT_EQ(directory.read("drinks.out"), old_report);
    EXPECT_EQ(console.contents(), "");
}

/// The names of one database, and what the run says when the look-up of
/// names goes wrong under it.
struct LookUp {
    const char* name;
    const char* drinks1_name;  // as the folder holds it
    bool listing_fails;
    bool found_names_vanish;
    std::vector<std::string> messages;
    int exit_status;
};

void PrintTo(const LookUp& c, std::ostream* os) { *os << c.name; }

/// Windows' own open is blind to case, so the name as asked opens whatever
/// case the folder has it in.
constexpr bool opens_blind_to_case = on_windows;

class NameLookUp : public ::testing::TestWithParam<LookUp> {};

TEST_P(NameLookUp, FailsSafely) {
    const LookUp& c = GetParam();
    TemporaryDirectory directory;
    directory.write(c.drinks1_name, record);
    directory.write("drinks2.dat", partner);
    ScriptedIo io(std::string("drinks.out"));
    if (c.listing_fails) {
        io.refuse_listing(EACCES);
    }
    if (c.found_names_vanish) {
        io.remove_what_is_found();
    }
    MemoryFile console;
    drinks::Outcome outcome;
    {
        WorkingDirectory inside(directory.path());
        outcome = testing_support::run_on(nullptr, console.fd(), io);
    }
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(testing_support::lines(outcome), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NameLookUp,
    ::testing::Values(
        // A folder that cannot be listed still opens the names as asked.
        LookUp{"unlistable_folder_with_exact_names", "drinks1.dat", true, false, {}, 0},
        LookUp{"unlistable_folder_with_other_case_names", "DRINKS1.DAT", true, false,
               opens_blind_to_case ? std::vector<std::string>{}
                                   : std::vector<std::string>{"drinkconv: drinks1.dat: No such file or directory"},
               opens_blind_to_case ? 0 : 1},
        // Another program removes the file between the look-up and the open.
        LookUp{"name_gone_before_it_is_opened", "DRINKS1.DAT", false, true,
               {"drinkconv: DRINKS1.DAT: No such file or directory"}, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

/// Nothing is lost when closing an input fails: the run stands.
TEST(Program, FailedCloseOfAnInputIsNoError) {
    for (const char* input : {drinks::drinks1_name, drinks::drinks2_name}) {
        ScriptedIo io{std::string(input)};
        io.refuse_close(EIO);
        const ProgramRun run = run_in_directory(repeated(record, 3), repeated(partner, 3), io);
        EXPECT_EQ(run.outcome.exit_status, 0) << input;
        EXPECT_TRUE(run.messages.empty()) << input;
    }
}

#if !defined(_WIN32)
// POSIX only: Windows has no device that is always full.
TEST(Program, FailedStandardOutputIsNoError) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const ProgramRun failed = run_in_directory(repeated(record, 3), repeated(partner, 3), textfile::system_io(), full);
    const ProgramRun good = run_in_directory(repeated(record, 3), repeated(partner, 3), textfile::system_io());
    ::close(full);
    EXPECT_EQ(failed.outcome.exit_status, 0);
    EXPECT_TRUE(failed.messages.empty());
    EXPECT_EQ(failed.report, good.report);
}
#endif

/// What a run that chooses the code page of drinks.json left: the export
/// that was there before it, and the console.
struct ChoosingRun {
    drinks::Outcome outcome;
    std::vector<std::string> messages;  // the outcome's lines
    std::string export_bytes;
    std::string console;
};

ChoosingRun run_choosing(const textfile::SystemIo& io) {
    TemporaryDirectory directory;
    // Each input longer than two buffers, so that a later read can fail too.
    directory.write("drinks1.dat", repeated("Pi\xA4" "a Colada 12 2   9311200 Rum\r\n", 40));
    directory.write("drinks2.dat", repeated(partner, 40));
    directory.write("drinks.json", "the last good export");
    MemoryFile console;
    ChoosingRun run;
    {
        WorkingDirectory inside(directory.path());
        run.outcome = testing_support::run_on(nullptr, console.fd(), io,
                                              {.format = drinks::Format::json, .code_page_from_text = true});
    }
    run.messages = testing_support::lines(run.outcome);
    run.export_bytes = directory.read("drinks.json");
    run.console = console.contents();
    return run;
}

/// Choosing the code page reads both inputs through before the export is
/// opened: a read that fails there is told as any failed read and ends
/// the run, the export as it was and nothing shown.
TEST(Program, ReadFailureWhileChoosingTheCodePageLeavesTheExportAlone) {
    for (const char* input : {drinks::drinks1_name, drinks::drinks2_name}) {
        for (const std::size_t at : {1u, 2u}) {
            SCOPED_TRACE(std::string(input) + ", read " + std::to_string(at));
            ScriptedIo io{std::string(input)};
            io.inject(at, Fault::refuse, EIO);
            const ChoosingRun run = run_choosing(io);
            EXPECT_EQ(run.outcome.exit_status, 1);
            EXPECT_EQ(run.messages, std::vector<std::string>{std::string("drinkconv: ") + input + ": Input/output error"});
            EXPECT_EQ(run.export_bytes, "the last good export");
            EXPECT_EQ(run.console, "");
        }
    }
}

/// Choosing the code page reads each input through the descriptor the
/// conversion reads, and puts it at its start before and after: one that
/// cannot be put there (a pipe) cannot be read twice, and ends the run
/// with what to do, before any more of it is read and before the export
/// is opened.
TEST(Program, InputThatCannotBeReadTwiceLeavesTheExportAlone) {
    for (const char* input : {drinks::drinks1_name, drinks::drinks2_name}) {
        for (const std::size_t at : {1u, 2u}) {  // before it is read, after
            SCOPED_TRACE(std::string(input) + ", rewind " + std::to_string(at));
            ScriptedIo io{std::string(input)};
            io.refuse_rewind(ESPIPE, at);
            const ChoosingRun run = run_choosing(io);
            EXPECT_EQ(run.outcome.exit_status, 1);
            EXPECT_EQ(run.messages,
                      std::vector<std::string>{std::string("drinkconv: ") + input +
                                               ": cannot be read twice to choose its code page: give --code-page"});
            ASSERT_EQ(run.outcome.failure_count, 1u);
            EXPECT_EQ(run.outcome.failures[0].error, ESPIPE);
            EXPECT_EQ(run.export_bytes, "the last good export");
            EXPECT_EQ(run.console, "");
            EXPECT_EQ(io.rewinds(), at);
            if (at == 1) {
                EXPECT_EQ(io.transfers(), 0u) << "a pipe is refused with none of its bytes taken";
            }
        }
    }
}

/// The report decodes nothing, so asking it to choose a code page reads
/// nothing first: a read that fails strikes the conversion, as without.
TEST(Program, TheReportReadsNothingToChooseACodePage) {
    for (const char* input : {drinks::drinks1_name, drinks::drinks2_name}) {
        ScriptedIo io{std::string(input)};
        io.inject(1, Fault::refuse, EIO);
        const ProgramRun asked = run_in_directory(repeated(record, 3), repeated(partner, 3), io, -1,
                                                  {.code_page_from_text = true});
        ScriptedIo plain_io{std::string(input)};
        plain_io.inject(1, Fault::refuse, EIO);
        const ProgramRun plain = run_in_directory(repeated(record, 3), repeated(partner, 3), plain_io);
        EXPECT_EQ(asked.messages, plain.messages) << input;
        EXPECT_EQ(asked.report, plain.report) << input;
        EXPECT_EQ(asked.console, plain.console) << input;
        EXPECT_EQ(io.rewinds(), 0u) << input;
    }
}

struct Database {
    const char* name;
    std::string drinks1;
    std::string drinks2;
};

void PrintTo(const Database& database, std::ostream* os) { *os << database.name; }

/// What the run writes: the report or an export, whose sink writes by
/// another path (a semicolon has CSV quote other fields than a comma).
struct Output {
    const char* name;
    drinks::Choices choices;
};

void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }

class FaultInjection : public ::testing::TestWithParam<std::tuple<Database, Output>> {};

/// For each file, each kind of fault, and each transfer the good run makes on
/// that file: the fault strikes there, and the run must say so once, keep
/// every byte it could, and leave the inputs alone. A failed close of the
/// output is the last news of a lost write.
TEST_P(FaultInjection, EveryTransferCanFail) {
    const Database& database = std::get<0>(GetParam());
    const drinks::Choices& choices = std::get<1>(GetParam()).choices;
    const char* const output = drinks::output_name(choices.format);
    const auto run_with = [&](const std::string& drinks1, const std::string& drinks2, const textfile::SystemIo& io) {
        return run_in_directory(drinks1, drinks2, io, -1, choices);
    };
    const ProgramRun good = run_with(database.drinks1, database.drinks2, textfile::system_io());
    ASSERT_EQ(good.outcome.exit_status, 0);
    ASSERT_FALSE(good.report.empty());
    {
        ScriptedIo io{std::string(output)};
        io.refuse_close(EIO);
        const ProgramRun failed = run_with(database.drinks1, database.drinks2, io);
        EXPECT_EQ(failed.outcome.exit_status, 1);
        std::vector<std::string> expected{std::string("drinkconv: ") + output + ": Input/output error"};
        expected.insert(expected.end(), good.messages.begin(), good.messages.end());
        EXPECT_EQ(failed.messages, expected);
        EXPECT_EQ(failed.report, good.report);
    }
    for (const char* file : {drinks::drinks1_name, drinks::drinks2_name, output}) {
        ScriptedIo counting{std::string(file)};
        run_with(database.drinks1, database.drinks2, counting);
        ASSERT_GT(counting.transfers(), 0u) << file;
        for (const Fault fault : {Fault::refuse, Fault::short_then_refuse}) {
            for (std::size_t at = 1; at <= counting.transfers(); ++at) {
                SCOPED_TRACE(std::string(file) + (fault == Fault::refuse ? ", refused" : ", short then refused") +
                             " at transfer " + std::to_string(at));
                ScriptedIo io{std::string(file)};
                io.inject(at, fault, EIO);
                const ProgramRun run = run_with(database.drinks1, database.drinks2, io);
                if (io.refusals() == 0) {
                    // The short transfer was the last one: nothing was refused.
                    EXPECT_EQ(run.outcome.exit_status, 0);
                    EXPECT_EQ(run.report, good.report);
                    continue;
                }
                const std::string& drinks1 = database.drinks1;
                const std::string& drinks2 = database.drinks2;
                const std::size_t moved = io.bytes_moved();
                // A failed read ends an input as its end would: the run
                // must give what the input cut there gives, warnings included.
                const ProgramRun& cut = file == output ? good
                                        : file == drinks::drinks1_name
                                            ? run_with(drinks1.substr(0, moved), drinks2, textfile::system_io())
                                            : run_with(drinks1, drinks2.substr(0, moved), textfile::system_io());
                std::vector<std::string> expected{std::string("drinkconv: ") + file + ": Input/output error"};
                expected.insert(expected.end(), cut.messages.begin(), cut.messages.end());
                EXPECT_EQ(run.outcome.exit_status, 1);
                EXPECT_EQ(run.messages, expected);
                if (file == output) {
                    // Every byte the system took, in order, and the fault
                    // struck before the end of the file.
                    EXPECT_EQ(run.report, good.report.substr(0, moved));
                    EXPECT_LT(moved, good.report.size());
                } else if (choices.format != drinks::Format::report) {
                    EXPECT_EQ(run.report, cut.report);
                } else if (file == drinks::drinks1_name) {
                    EXPECT_EQ(run.report, oracle::convert(drinks1.substr(0, moved), drinks2).report);
                } else {
                    EXPECT_EQ(run.report, oracle::convert(drinks1, drinks2.substr(0, moved)).report);
                }
                EXPECT_EQ(run.drinks1, drinks1);
                EXPECT_EQ(run.drinks2, drinks2);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Databases, FaultInjection,
    ::testing::Combine(
        ::testing::Values(Database{"sample", example("drinks1.dat"), example("drinks2.dat")},
                          Database{"margaritas", repeated(record, 60), repeated(partner, 60)},
                          Database{"fewer_partner_lines", repeated(record, 30), repeated(partner, 12)},
                          Database{"trailer_and_bare_line_feeds",
                                   repeated("Negroni 2  4   4570000 Gin, Campari\n", 25) + "The end.\n",
                                   repeated("Stir.\n", 30)}),
        ::testing::Values(Output{"report", {}}, Output{"csv", {.format = drinks::Format::csv}},
                          Output{"csv_by_semicolons",
                                 {.format = drinks::Format::csv, .delimiter = drinks::Delimiter::semicolon}},
                          Output{"json", {.format = drinks::Format::json}},
                          Output{"html", {.format = drinks::Format::html}})),
    [](const auto& param_info) {
        return std::string(std::get<0>(param_info.param).name) + "_" + std::get<1>(param_info.param).name;
    });

}  // namespace
