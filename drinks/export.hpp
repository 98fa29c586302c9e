// SPDX-License-Identifier: MIT
// The sink that writes the records of a run as CSV or JSON.
#pragma once

#include "drinks/choices.hpp"
#include "drinks/coded_fields.hpp"
#include "drinks/code_pages.hpp"
#include "drinks/view_page.hpp"
#include "textfile/plain_copy.hpp"
#include "textfile/plain_text.hpp"
#include "textfile/text_block.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace drinks {

/// Writes the records a run frames as CSV or JSON, in UTF-8: the run's
/// sink for an export (RecordSink in framing.hpp says what a sink is). The text of a
/// field (a name, the rest of a line, a drinks2 line) is held until it is
/// whole, so that its trailing spaces can be cut and, in CSV, its quoting
/// chosen; the rest is written as it comes. A field is held where it will
/// be written, in the writer's reserved room behind what comes before it,
/// as long as it fits there, and is committed once whole; a longer one is
/// held in the sink's own buffer. Everything goes through the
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
    // Inline, so that the run's calls know their stops.
    bool take_plain(textfile::TextReader& from, textfile::ByteRange stops) {
        const std::span<const unsigned char> text = from.buffered();
        const std::size_t length = take(text, stops);
        from.consume(length);
        return length != 0;
    }
    textfile::Copied take_line_text(textfile::TextReader& from) {
        const std::span<const unsigned char> text = from.buffered();
        const std::size_t length = take(text, textfile::no_bytes);
        // The line end is no part of the field; a CR LF seen here is whole
        // in the buffer, since a NUL follows the reader's text.
        if (textfile::is_line_end(text.data() + length)) {
            from.consume(length + sizeof textfile::line_end);
            return textfile::Copied::line;
        }
        from.consume(length);
        return length != 0 ? textfile::Copied::text : textfile::Copied::nothing;
    }
    void put(unsigned char character) { hold(&character, 1); }
    void end_line() {}

    /// A piece of the format's own text, padded so that one sixteen-byte
    /// move copies it, whatever its length.
    using Token = textfile::ShortText;

private:
    class Room;

    /// The values of a record, in the order both formats write them.
    enum class Column { record, name, codes, drink_type, temperature, serve_at, seasons, text, notes };
    static constexpr std::size_t columns = 9;

    /// What the format writes around the values, and how it quotes them:
    /// the one place where CSV and JSON differ, chosen in the constructor.
    struct Rules {
        Token before[columns];     ///< JSON's key, or CSV's delimiter
        Token labels_open;         ///< the start of JSON's list
        Token after_labels;        ///< the end of JSON's list
        Token missing;             ///< a value that is not there: JSON's null
        Token record_end;          ///< JSON's "}"
        Token between_records;     ///< JSON's ",", before a line end
        Token label_quote;         ///< around each label: JSON's quote
        Token label_separator;     ///< after each label but a field's last: JSON's ",", CSV's "; "
        bool rows;                 ///< CSV: each record a row, ended by a line end
        bool quotes_every_value;   ///< JSON: every value a string
        bool marks_formulas;       ///< CSV: an apostrophe before a value a spreadsheet would run
        bool quotes_joined_labels; ///< CSV by semicolons: labels joined by "; " hold the delimiter
        bool moves_ascii;          ///< printable ASCII goes out as it stands, a scan's width at a time
        const PageText* before_document = nullptr;  ///< HTML: the page up to the records
        const PageText* after_document = nullptr;   ///< HTML: the page after them

        const Token& before_value(Column column) const { return before[static_cast<std::size_t>(column)]; }
    };

    /// What one byte of the database becomes inside a field: its character
    /// in UTF-8, escaped as the format wants. Padded for one eight-byte move.
    struct Piece {
        char text[7];
        unsigned char length;
    };

    void hold(const unsigned char* bytes, std::size_t count);
    void spill();
    /// Writes the field gathered so far, less its trailing spaces and tabs.
    void write_field() {
        if (in_room_) {
            write_field_in_room();
        } else {
            write_held_field();
        }
    }
    void write_held_field();
    void open_field();
    void write_coded_run(const CodedRun& run);
    template <std::size_t... field>
    void add_fields(Room& room, const unsigned char* codes, std::index_sequence<field...>) const;
    template <std::size_t field>
    void add_labels(Room& room, const unsigned char* codes) const;
    unsigned char* decode(const unsigned char* bytes, std::size_t count, unsigned char* to) const;
    void write_value(const unsigned char* bytes, std::size_t count);
    void write_decoded(const unsigned char* bytes, std::size_t count);
    static Rules rules_of(Format format, unsigned char delimiter);
    void write_ascii(std::string_view text);
    void write_page(const PageText* text);
    void write_decoded_bytewise(const unsigned char* bytes, std::size_t count);
    void write_token(const Token& token);
    bool needs_quotes(const unsigned char* bytes, std::size_t count) const;
    void start_field(Column field);
    /// The writer's room that a field is gathered in, and how much of it
    /// its text may take: a move may write a scan's width and its stop
    /// past that.
    static constexpr std::size_t room_size = textfile::TextWriter::most_reserved;
    static constexpr std::size_t room_text = room_size - textfile::scan_overhang - 1;

    /// Takes the field's text at the start of `text`, the reader's buffered
    /// text, up to the first byte that is not plain or lies in `stops`,
    /// and gives how many bytes it took, the leading blanks it cut
    /// included. In the room the run is found, moved and noted in one
    /// pass, as the report's text is moved.
    std::size_t take(std::span<const unsigned char> text, textfile::ByteRange stops) {
        std::size_t blanks = 0;
        while (!started_ && blanks != text.size() && (text[blanks] == ' ' || text[blanks] == '\t')) {
            ++blanks;
        }
        const unsigned char* const run = text.data() + blanks;
        const std::size_t available = text.size() - blanks;
        if (!in_room_) {
            return blanks + hold_run(run, available, stops);
        }
        const std::size_t room_left = room_end_ - pending_;
        const std::size_t length = move_noting(run, std::min(available, room_left), stops);
        pending_ += length;
        started_ = started_ || length != 0;
        if (length != room_left) {
            return blanks + length;
        }
        // The run may go on past what the room holds: the field is held
        // from here on, and the rest of the run with it.
        leave_room();
        return blanks + length + hold_run(run + length, available - length, stops);
    }
    /// Moves a run of the field's text into the room, as take() wants it,
    /// noting what write_field_in_room must know of it. Each format's
    /// notes are spelled out, so that the compiler knows all of them but
    /// CSV's delimiter.
    [[gnu::always_inline]] std::size_t move_noting(const unsigned char* run, std::size_t bound,
                                                   textfile::ByteRange stops) {
        unsigned char* const to = output_.reserve(room_size) + pending_;
        if (rules_.rows) {
            constexpr textfile::AsciiStops quotes = {'"', '"'};
            return textfile::move_plain_noting(run, run + bound, to, stops, {quotes, {delimiter_, delimiter_}}, noted_);
        }
        return textfile::move_plain_noting(run, run + bound, to, stops, {json_stops, json_stops}, noted_);
    }
    std::size_t hold_run(const unsigned char* run, std::size_t available, textfile::ByteRange stops);
    /// True when `count` more bytes of the field fit the room and the
    /// field's capacity.
    bool fits_room(std::size_t count) const {
        return count <= room_end_ - pending_;
    }
    void leave_room();
    void write_field_in_room();
    void write_changed_in_room(unsigned char* room, unsigned char* value, unsigned char* end);
    void add_record_number(Room& room);

    textfile::TextWriter& output_;
    CodePage code_page_;
    std::size_t capacity_;
    unsigned char delimiter_;  ///< between CSV's fields
    Rules rules_;
    /// What JSON changes among the printable ASCII bytes.
    static constexpr textfile::AsciiStops json_stops = {'"', '\\'};
    /// The printable ASCII bytes that the format changes.
    textfile::AsciiStops stops_;
    /// What the field's text was noted for as it was gathered in the room
    /// (move_noting): first the bytes that the format changes, then CSV's
    /// delimiter. A field with neither is written as it stands, and one
    /// with only the delimiter too, quoted.
    textfile::Noted noted_;
    std::array<Piece, 256> pieces_;
    /// A coded field's labels as the format writes them, for one
    /// combination of its codes: in JSON a list, in CSV joined by "; " and
    /// quoted when that holds the delimiter. Padded for three sixteen-byte
    /// moves.
    struct LabelsText {
        char text[47];
        unsigned char length;
    };
    /// Each code's place in its table, counted from 1 in code order; 0 for
    /// a code with no label.
    using CodePlaces = std::array<unsigned char, 256>;
    std::array<CodePlaces, std::size(coded_fields)> code_places_ = {};
    /// The text of every combination of every coded field: each field's
    /// from `first_combination_` on, in the order of the places of its
    /// codes read as a number in base `labelled_codes + 1`, its first
    /// position the lowest digit.
    std::array<std::size_t, std::size(coded_fields)> first_combination_ = {};
    std::array<LabelsText, all_code_combinations()> labels_;  ///< each made by the constructor
    /// A coded field's labels by their places in its table, from 1.
    using LabelPieces = std::array<Token, 10>;
    static_assert(most_labelled_codes() < std::tuple_size_v<LabelPieces>);
    Token label_piece(std::string_view label) const;
    LabelsText labels_text(const CodedField& layout, const LabelPieces& by_place, std::size_t base,
                           std::size_t combination) const;
    std::uint64_t records_ = 0;  ///< records written whole
    /// The next record's number in decimal, kept as text so that a record
    /// costs a digit's increment rather than a division per digit; padded
    /// for a fixed-size move.
    char number_[24] = {'1'};
    std::size_t number_length_ = 1;
    /// The field is gathered in the writer's reserved room: `pending_`
    /// bytes there, what comes before its value (its key or delimiter, and
    /// for a name the record's start) and from `value_at_` on its text.
    /// Otherwise it is in `held_`, and what comes before it is written
    /// when it is.
    bool in_room_ = false;
    std::size_t pending_ = 0;
    std::size_t value_at_ = 0;
    /// Where the field's text must end in the room: at the room's end, or
    /// at the field's capacity.
    std::size_t room_end_ = 0;
    Column field_ = Column::name;  ///< the field whose text is gathered: name, text or notes
    bool started_ = false;       ///< the field's leading spaces and tabs are behind
    bool spilled_ = false;       ///< part of the field is written, opening quote and all
    std::size_t held_length_ = 0;
    /// The scans read up to scan_overhang bytes past the field.
    std::array<unsigned char, field_capacity + textfile::scan_overhang> held_ = {};
};

}  // namespace drinks
