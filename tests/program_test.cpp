// The whole program in this process, with faults injected into the
// transfers of one file.

#include "drinks/program.hpp"

#include "test_support.hpp"
#include "textfile/text_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::Fault;
using testing_support::MemoryFile;
using testing_support::ScriptedIo;
using testing_support::TemporaryDirectory;
using testing_support::WorkingDirectory;

const std::string record = "Margarita 21 13  3451234 Tequila, lime\r\n";
const std::string partner = "Shake well.\r\n";

std::string times(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += text;
    }
    return all;
}

struct ProgramRun {
    drinks::Outcome outcome;
    std::string report;
    std::string console;
};

/// Converts the inputs in a fresh directory, with `io` for every transfer,
/// showing progress on `console_fd` or else on a memory file.
ProgramRun run_in_directory(const std::string& drinks1, const std::string& drinks2, textfile::SystemIo& io,
                     int console_fd = -1) {
    TemporaryDirectory directory;
    directory.write("drinks1.dat", drinks1);
    directory.write("drinks2.dat", drinks2);
    MemoryFile console;
    ProgramRun run;
    {
        WorkingDirectory inside(directory.path());
        run.outcome = drinks::run_program(console_fd >= 0 ? console_fd : console.fd(), io);
    }
    run.report = directory.read("drinks.out");
    run.console = console.contents();
    return run;
}

TEST(Program, ReadFailureOnDrinks2EndsItAndIsReported) {
    ScriptedIo io(std::string("drinks2.dat"));
    io.inject(1, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(times(record, 3), times(partner, 3), io);
    // The first block is finished with an empty partner part, as at its end.
    const ProgramRun cut = run_in_directory(times(record, 3), "", textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.outcome.diagnostics, std::vector<std::string>{"drinkconv: drinks2.dat: Input/output error"});
    EXPECT_EQ(failed.report, cut.report);
    EXPECT_EQ(cut.outcome.exit_status, 0);
}

TEST(Program, ReadFailureOnDrinks1EndsItWhereItStruck) {
    const std::string drinks1 = times(record, 40);
    ScriptedIo io(std::string("drinks1.dat"));
    io.inject(3, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(drinks1, times(partner, 40), io);
    const ProgramRun cut = run_in_directory(drinks1.substr(0, 2 * textfile::buffer_size), times(partner, 40),
                                     textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.outcome.diagnostics, std::vector<std::string>{"drinkconv: drinks1.dat: Input/output error"});
    EXPECT_EQ(failed.report, cut.report);
    EXPECT_EQ(failed.console, cut.console);
}

TEST(Program, RefusedReportWriteIsReportedOnce) {
    ScriptedIo io(std::string("drinks.out"));
    io.inject(2, Fault::refuse, EIO);
    const ProgramRun failed = run_in_directory(times(record, 40), times(partner, 40), io);
    const ProgramRun good = run_in_directory(times(record, 40), times(partner, 40), textfile::system_io());
    EXPECT_EQ(failed.outcome.exit_status, 1);
    EXPECT_EQ(failed.outcome.diagnostics, std::vector<std::string>{"drinkconv: drinks.out: Input/output error"});
    EXPECT_EQ(failed.report, good.report.substr(0, textfile::buffer_size));
    EXPECT_EQ(failed.console, good.console) << "the run goes to its end";
}

TEST(Program, FailedStandardOutputIsNoError) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const ProgramRun failed = run_in_directory(times(record, 3), times(partner, 3), textfile::system_io(), full);
    const ProgramRun good = run_in_directory(times(record, 3), times(partner, 3), textfile::system_io());
    ::close(full);
    EXPECT_EQ(failed.outcome.exit_status, 0);
    EXPECT_TRUE(failed.outcome.diagnostics.empty());
    EXPECT_EQ(failed.report, good.report);
}

}  // namespace
