// SPDX-License-Identifier: MIT
#pragma once

#include "drinks/choices.hpp"
#include "drinks/coded_fields.hpp"
#include "drinks/code_pages.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/text_block.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drinks {

/// Writes the records a run frames as CSV or JSON, in UTF-8: the run's
/// sink for an export (RecordSink in framing.hpp says what a sink is). The text of a
/// field (a name, the rest of a line, a drinks2 line) is held until it is
/// whole, so that its trailing spaces can be cut and, in CSV, its quoting
/// chosen; the rest is written as it comes. Everything goes through the
/// writer's byte path (reserve and commit), UTF-8 as it stands, but for
/// the line ends between rows and objects, which are line feeds put as
/// such, so the writer makes them CR LF. The text of the database never
/// holds a carriage return (the reader drops them), and a line feed inside
/// a field is written as a bare line feed in CSV and as \n in JSON, so no
/// CR is ever doubled; UTF-8 never holds 0xFF, so none is dropped.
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
    void put(unsigned char character) { hold(&character, 1); }
    void end_line() {}

private:
    class Room;

    /// The fields whose text is gathered from the inputs.
    enum class Field { name, text, notes };

    /// What one byte of the database becomes inside a field: its character
    /// in UTF-8, escaped as the format wants. Padded for one eight-byte move.
    struct Piece {
        char text[7];
        unsigned char length;
    };

    void hold(const unsigned char* bytes, std::size_t count);
    void spill();
    void write_field();
    void open_field();
    void write_coded_run(const CodedRun& run);
    void add_labels(Room& room, std::size_t table, const CodedRun& run, int first, int last) const;
    unsigned char* decode(const unsigned char* bytes, std::size_t count, unsigned char* to) const;
    void write_value(const unsigned char* bytes, std::size_t count);
    void write_decoded(const unsigned char* bytes, std::size_t count);
    void write_ascii(std::string_view text);
    void write_delimiter();
    /// The delimiter as text, for a room.
    std::string_view delimiter() const { return {reinterpret_cast<const char*>(&delimiter_), 1}; }
    bool needs_quotes(const unsigned char* bytes, std::size_t count) const;
    void start_field(Field field);

    textfile::TextWriter& output_;
    Format format_;
    CodePage code_page_;
    std::size_t capacity_;
    unsigned char delimiter_;  ///< between CSV's fields
    /// The printable ASCII bytes that the format changes.
    textfile::AsciiStops stops_;
    std::array<Piece, 256> pieces_;
    /// Each code table's labels as the format writes them: the first of a
    /// field alone, a later one after its separator; empty for no label.
    struct Labels {
        std::array<textfile::ShortText, 256> first;
        std::array<textfile::ShortText, 256> later;
    };
    std::array<Labels, 4> labels_ = {};
    std::uint64_t records_ = 0;  ///< records written whole
    Field field_ = Field::name;
    bool started_ = false;       ///< the field's leading spaces and tabs are behind
    bool spilled_ = false;       ///< part of the field is written, opening quote and all
    std::size_t held_length_ = 0;
    /// The scans read up to scan_overhang bytes past the field.
    std::array<unsigned char, field_capacity + textfile::scan_overhang> held_ = {};
};

}  // namespace drinks
