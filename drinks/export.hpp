// SPDX-License-Identifier: MIT
// The sink that writes the records of a run as CSV, JSON or the JSON of a
// page.
#pragma once

#include "drinks/choices.hpp"
#include "drinks/coded_fields.hpp"
#include "drinks/code_pages.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/plain_text.hpp"
#include "textfile/text_block.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace drinks {

struct PageText;

/// The name the JSON gives its own format, which the drinks view checks
/// before it lists a file. A change that a reader of the old format would
/// misread needs a new name.
inline constexpr char json_format_name[] = "drinkconv-1";

/// A record's number in decimal, kept as text: a record costs a digit's
/// increment rather than a division per digit.
class RecordNumber {
public:
    std::string_view text() const { return {digits_, length_}; }
    void advance();

private:
    char digits_[20] = {'1'};  ///< enough for every std::uint64_t
    std::size_t length_ = 1;
};

/// Writes the records a run frames as CSV or JSON in UTF-8, or as the JSON
/// inside drinks.html: the run's sink for an export (RecordSink in
/// framing.hpp says what a sink is).
///
/// A text field (a name, the rest of a line, a drinks2 line) is gathered
/// whole, less its leading spaces and tabs, so that its trailing ones can
/// be cut and, in CSV, its quoting chosen; then it is written by one
/// routine, write_text_field. A field that outgrows what the sink holds is
/// written as it comes (spill). The codes and labels are written as they
/// are read. Everything goes to the writer as bytes that stand as they are
/// (a line feed inside a CSV field stays one byte), but for the line ends
/// between rows and objects, which the writer makes CR LF.
///
/// The field's buffer is static storage, so a sink is small enough for
/// any stack; only one sink may live at a time.
class ExportSink {
public:
    ExportSink(textfile::TextWriter& output, const Choices& choices);
    ExportSink(const ExportSink&) = delete;
    ExportSink& operator=(const ExportSink&) = delete;

    // The sink.
    void start();
    ExportSink& text() { return *this; }
    void coded_run(std::uint64_t record, int first_digit, textfile::TextReader& drinks1);
    void end_rest_of_line();
    void end_record(bool partnered);
    void finish();

    // The destination of text (plain_copy.hpp): the field being gathered.
    bool take_plain(textfile::TextReader& from, textfile::ByteRange stops);
    textfile::Copied take_line_text(textfile::TextReader& from);
    void put(unsigned char character) { gather({&character, 1}); }
    void end_line() {}

    /// The values of a record, in the order both formats write them.
    enum class Column { record, name, codes, drink_type, temperature, serve_at, seasons, text, notes };

private:
    /// The text field being gathered.
    struct Field {
        Column column = Column::name;
        std::size_t length = 0;  ///< bytes held
        bool started = false;    ///< its leading spaces and tabs are behind it
        bool spilled = false;    ///< its start is written already, opening quote and all
    };

    /// What one byte of the database becomes inside a value: its character
    /// in UTF-8, escaped as the format wants. Padded for one eight-byte move.
    struct Piece {
        char text[7];
        unsigned char length;
    };

    bool csv() const { return format_ == Format::csv; }
    void set_piece(unsigned char byte, std::string_view text);
    void set_escapes();
    void start_field(Column column);
    void gather(std::span<const unsigned char> text);
    void spill();
    void drop_utf8_mark();
    void write_text_field();
    void write_coded_run(const CodedRun& run);
    void write_labels(std::size_t field, const CodedRun& run);
    void open_field();
    void open_column(Column column);
    bool open_value(std::span<const unsigned char> value, bool whole);
    void write_value(std::span<const unsigned char> value);
    void write_decoded(std::span<const unsigned char> bytes);
    void write_pieces(std::span<const unsigned char> bytes);
    void write_missing();
    void write_page(const PageText& text);
    void write_title();
    void write_layout();
    void write_short(const textfile::ShortText& text, std::size_t length);
    void write_byte(unsigned char byte);
    void write(std::string_view bytes);

    textfile::TextWriter& output_;
    Format format_;
    CodePage code_page_;
    std::string_view folder_;  ///< where the database came from, for drinks.html's title
    unsigned char delimiter_;  ///< between CSV's fields
    std::size_t capacity_;     ///< the most of a field held whole
    /// What a scan of CSV text stops at besides the bytes that are not
    /// printable ASCII: a quote and the delimiter, unless that is a tab,
    /// which the scan stops at anyway.
    textfile::AsciiStops csv_stops_;
    std::span<unsigned char> held_;
    std::array<Piece, 256> pieces_;
    Field field_;
    RecordNumber number_;
    std::uint64_t records_ = 0;  ///< records written whole
    bool at_start_ = true;       ///< the first field, whose text may start with a mark of UTF-8
};

}  // namespace drinks
