// SPDX-License-Identifier: MIT
#pragma once

#include "drinks/code_pages.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace drinks {

/// The four streams of one run. The run borrows them; whoever opened them
/// closes them.
struct Streams {
    textfile::TextReader& drinks1;
    textfile::TextReader& drinks2;
    textfile::TextWriter& output;  ///< the report, or the export
    textfile::TextWriter& console;
};

/// What a run writes.
enum class Format {
    report,  ///< drinks.out, the DOS text report
    csv,     ///< drinks.csv, one row per record
    json,    ///< drinks.json, one object per record
};

/// The most text of one field (a name, the rest of a line, a drinks2
/// line) that an export holds before it writes the field. Up to this many
/// bytes a field is written exactly by its rules; a longer one is written
/// as it comes, see doc/design.md.
inline constexpr std::size_t field_capacity = 64 * 1024;

/// What separates the fields of a CSV row. A spreadsheet in a locale whose
/// decimal separator is a comma splits at semicolons.
enum class Delimiter { comma, semicolon, tab };

/// Each delimiter by the name the command line and the page give it.
struct DelimiterName {
    Delimiter delimiter;
    const char* name;
    unsigned char character;
};

inline constexpr DelimiterName delimiter_names[] = {
    {Delimiter::comma, "comma", ','},
    {Delimiter::semicolon, "semicolon", ';'},
    {Delimiter::tab, "tab", '\t'},
};

/// The character that `delimiter` writes between fields.
constexpr unsigned char delimiter_character(Delimiter delimiter) {
    for (const DelimiterName& named : delimiter_names) {
        if (named.delimiter == delimiter) {
            return named.character;
        }
    }
    return ',';
}

/// The delimiter `name` stands for (as delimiter_names has it), or nothing.
std::optional<Delimiter> delimiter_named(const char* name);

/// How a run writes what it converts.
struct Choices {
    Format format = Format::report;
    /// What the exports decode the database's bytes from; the report keeps
    /// the bytes as they are.
    CodePage code_page = CodePage::cp437;
    /// Between the fields of CSV; no other format has one.
    Delimiter delimiter = Delimiter::comma;
    /// Tests give a smaller one, at most field_capacity, to reach its limit
    /// with short inputs.
    std::size_t field_capacity = drinks::field_capacity;
};

/// What a run saw of the two inputs lining up. Records are counted from 1;
/// 0 means "none".
struct Tally {
    std::uint64_t records = 0;            ///< blocks written
    std::uint64_t cut_record = 0;         ///< drinks1 ended inside this record's coded run
    std::uint64_t unpartnered_record = 0; ///< drinks2 had ended: this record got no line of it
};

/// Shows the banner, then writes one record and one progress dot per
/// record of drinks1, each paired with the next line of drinks2, until the
/// scan meets the end of drinks1 or a record has met the end of either
/// input: a report block, or a row or an object of the export that
/// `choices` asks for. It never flushes, closes or reports anything:
/// failures stay in the streams.
Tally convert(const Streams& streams, const Choices& choices = {});

/// Counts the records still ahead in drinks1, framed as `convert` frames
/// them, and reads to its end; it writes nothing.
std::uint64_t count_records(textfile::TextReader& drinks1);

}  // namespace drinks
