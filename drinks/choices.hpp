// SPDX-License-Identifier: MIT
// What a run is asked to write, and the one table of the formats: each by
// the value the command line and the page give it and the file it writes.
// Everything else in drinks/ builds on this header; it builds on nothing but
// the code pages.
#pragma once

#include "drinks/code_pages.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace drinks {

/// What a run writes.
enum class Format {
    report,  ///< drinks.out, the DOS text report
    csv,     ///< drinks.csv, one row per record
    json,    ///< drinks.json, one object per record
    html,    ///< drinks.html, the records as drinks.json has them, in a page that shows them
};

/// A format, the value that names it (--format=VALUE) and its file.
struct FormatName {
    Format format;
    const char* value;
    const char* file_name;
};

inline constexpr FormatName formats[] = {
    {Format::report, "report", "drinks.out"},
    {Format::csv, "csv", "drinks.csv"},
    {Format::json, "json", "drinks.json"},
    {Format::html, "html", "drinks.html"},
};

/// The entry of `format` in the table of formats.
constexpr const FormatName& format_entry(Format format) {
    for (const FormatName& named : formats) {
        if (named.format == format) {
            return named;
        }
    }
    return formats[0];
}

/// The file a run of `format` writes.
constexpr const char* output_name(Format format) { return format_entry(format).file_name; }

/// The format that `value` names on the command line, in any case, or nothing.
std::optional<Format> format_named(const char* value);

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
    return delimiter_names[0].character;
}

/// The delimiter `name` stands for (as delimiter_names has it, in any case),
/// or nothing.
std::optional<Delimiter> delimiter_named(const char* name);

/// The most text of one field (a name, the rest of a line, a drinks2
/// line) that an export holds before it writes the field. Up to this many
/// bytes a field is written exactly by its rules; a longer one is written
/// as it comes, see doc/design.md.
inline constexpr std::size_t field_capacity = 64 * 1024;

/// The buffer of an export's file, and so its transfers: the report and
/// standard output keep the 512 bytes of a DOS text file's.
inline constexpr std::size_t export_buffer_size = 64 * 1024;

/// How a run writes what it converts.
struct Choices {
    Format format = Format::report;
    /// What the exports decode the database's bytes from; the report keeps
    /// the bytes as they are.
    CodePage code_page = CodePage::cp437;
    /// Whether the run first reads the database's text and decodes it from
    /// the code page that decodes it best (best_code_page) instead, as
    /// --code-page=auto asks. The report, which decodes nothing, reads
    /// nothing first.
    bool code_page_from_text = false;
    /// Between the fields of CSV; no other format has one.
    Delimiter delimiter = Delimiter::comma;
    /// Tests give a smaller one, at most field_capacity, to reach its limit
    /// with short inputs.
    std::size_t field_capacity = drinks::field_capacity;
    /// The own name of the folder the database came from (Operand::name),
    /// "" where it has none: drinks.html's title names it.
    std::string_view folder = {};
};

}  // namespace drinks
