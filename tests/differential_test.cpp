// SPDX-License-Identifier: MIT
// The streaming conversion against the whole-buffer oracle, on generated
// databases, and the changes the format promises to ignore.

#include "database_generator.hpp"
#include "oracle.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::DatabaseGenerator;

// Checks the conversion on generated databases in two ways: against the oracle's result for the
// same input, and against its own result after edits that should change nothing. Both tests pass
// their texts through stream, which puts the outcome in the oracle's type so that report and
// console text compare field by field. Each test's generator runs on from round to round, so a
// failing round is reached again by repeating the rounds before it.
constexpr std::uint64_t seed = 20261220;

oracle::Conversion stream(const std::string& drinks1, const std::string& drinks2) {
    const testing_support::Converted converted = testing_support::convert_in_memory(drinks1, drinks2);
    return {converted.report, converted.console};
}

TEST(Differential, StreamingConversionAgreesWithTheOracle) {
    DatabaseGenerator generator(seed);
    for (int round = 0, last = testing_support::rounds(3000); round < last; ++round) {
        // Mostly small databases, which cross every path; now and then one of
        // a few hundred kilobytes, which crosses many buffers.
        const std::size_t largest = round % 200 == 0 ? 300'000 : 2'000;
        const auto database = generator.any(largest);
        const oracle::Conversion expected = oracle::convert(database.drinks1, database.drinks2);
        const oracle::Conversion actual = stream(database.drinks1, database.drinks2);
        ASSERT_EQ(actual.report, expected.report) << "seed " << seed << ", round " << round;
        ASSERT_EQ(actual.standard_output, expected.standard_output) << "seed " << seed << ", round " << round;
    }
}

// Expects text without CR, as clean makes it; an existing CR LF would come out as CR CR LF.
std::string with_cr_lf(const std::string& text) {
    std::string dos;
    for (const char character : text) {
        dos += character == '\n' ? "\r\n" : std::string(1, character);
    }
    return dos;
}

TEST(Differential, ChangesTheFormatIgnoresLeaveTheReportAlone) {
    DatabaseGenerator generator(seed + 1);
    for (int round = 0, last = testing_support::rounds(1000); round < last; ++round) {
        const std::size_t records = generator.below(30);
        // More partner lines than there could be records, so surplus lines stay surplus.
        const auto database = generator.clean(records, records + 1 + generator.below(3));
        const oracle::Conversion plain = stream(database.drinks1, database.drinks2);
        // A failed ASSERT_EQ returns from this lambda alone, so the changes after it are still
        // tried.
        const auto same = [&](const std::string& drinks1, const std::string& drinks2, const char* change) {
            const oracle::Conversion changed = stream(drinks1, drinks2);
            ASSERT_EQ(changed.report, plain.report) << change << ", seed " << seed + 1 << ", round " << round;
            ASSERT_EQ(changed.standard_output, plain.standard_output) << change;
        };

        same(with_cr_lf(database.drinks1), with_cr_lf(database.drinks2), "CR LF line ends");

        std::string scattered1 = database.drinks1;
        std::string scattered2 = database.drinks2;
        for (int i = 0; i < 10; ++i) {
            // The + 1 allows an insert at the end and keeps the bound above zero when drinks1 is
            // empty, as it can be with 0 records.
            scattered1.insert(generator.below(scattered1.size() + 1), std::string(1 + generator.below(3), '\r'));
            scattered2.insert(generator.below(scattered2.size() + 1), "\r");
        }
        same(scattered1, scattered2, "carriage returns inserted");

        // Three well-formed records follow the first Ctrl-Z, so reading past that mark could show
        // in the report.
        const std::string junk = "\x1A" + generator.clean(3, 3).drinks1 + "\xFF\x1A\r";
        same(database.drinks1 + junk, database.drinks2 + junk, "Ctrl-Z and junk appended");

        // Only drinks2 of this new pair is used, so a trailer that clean may put in its drinks1
        // has no effect.
        same(database.drinks1, database.drinks2 + generator.clean(0, 5).drinks2, "surplus partner lines");
    }
}

}  // namespace
