// SPDX-License-Identifier: MIT
// The exports: every record as data in UTF-8, a row of CSV or an object of
// JSON, the JSON inside drinks.html as well.
#include "drinks/export.hpp"

#include "drinks/view_page.hpp"
#include "textfile/file.hpp"
#include "textfile/text_block.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace drinks {

namespace {

using Column = ExportSink::Column;

/// The columns' names, in their order: CSV's header row and JSON's keys.
constexpr std::string_view column_names[] = {"record",   "name",    "codes", "drink_type", "temperature",
                                             "serve_at", "seasons", "text",  "notes"};

/// JSON's key of each column, and what comes before it: `{"record":`, then
/// `,"name":` and so on.
constexpr std::array<textfile::ShortText, std::size(column_names)> json_keys = [] {
    std::array<textfile::ShortText, std::size(column_names)> keys;
    for (std::size_t column = 0; column < keys.size(); ++column) {
        char text[sizeof(textfile::ShortText)] = {};
        std::size_t length = 0;
        const std::string_view opening = column == 0 ? "{\"" : ",\"";
        for (const std::string_view piece : {opening, column_names[column], std::string_view("\":")}) {
            for (const char character : piece) {
                text[length++] = character;
            }
        }
        keys[column] = textfile::short_text({text, length});
    }
    return keys;
}();

constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

/// drinks.html holds its JSON in script elements of this many records
/// each: an engine makes one string of each (Chromium's are at most 2^29
/// characters long), and WebKit parses one long script in a time that grows
/// faster than its length (466 s for 1,000,000 drinks in one, 11 s cut so).
constexpr std::uint64_t records_per_script = 4096;
constexpr std::string_view data_script = "<script type=\"application/json\" class=\"drinks-data\">";

constexpr bool is_blank(unsigned char byte) { return byte == ' ' || byte == '\t'; }

/// A spreadsheet takes a cell that starts with one of these for a formula,
/// and some run what a formula names.
constexpr bool starts_formula(unsigned char byte) {
    return byte == '=' || byte == '+' || byte == '-' || byte == '@';
}

/// `text` less the spaces and tabs at its end.
std::span<const unsigned char> without_trailing_blanks(std::span<const unsigned char> text) {
    std::size_t length = text.size();
    while (length != 0 && is_blank(text[length - 1])) {
        --length;
    }
    return text.first(length);
}

/// How a control character is written inside a JSON string.
std::string_view json_escape(unsigned char control, char (&space)[7]) {
    switch (control) {
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escape[7] = {'\\', 'u', '0', '0', hex[control >> 4], hex[control & 0xF], '\0'};
        std::memcpy(space, escape, sizeof escape);
        return {space, 6};
    }
    }
}

/// How many bytes at the end of `text` begin a UTF-8 character that the
/// bytes after them may finish.
std::size_t unfinished_utf8(std::span<const unsigned char> text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(text.size(), 3); ++back) {
        if (utf8_sequence(text.data() + text.size() - back, back).unfinished) {
            return back;
        }
    }
    return 0;
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

/// Where a field is gathered, and the bytes past it that a scan may look
/// at. Static, so that a sink is small wherever it is made: the page's
/// stack is small.
std::array<unsigned char, field_capacity + textfile::scan_overhang> held_field;

}  // namespace

void RecordNumber::advance() {
    std::size_t digit = length_;
    while (digit != 0 && digits_[digit - 1] == '9') {
        digits_[--digit] = '0';
    }
    if (digit == 0) {
        std::memmove(digits_ + 1, digits_, length_++);
        digits_[0] = '1';
    } else {
        ++digits_[digit - 1];
    }
}

ExportSink::ExportSink(textfile::TextWriter& output, const Choices& choices)
    : output_(output),
      format_(choices.format),
      code_page_(choices.code_page),
      folder_(choices.folder),
      delimiter_(delimiter_character(choices.delimiter)),
      capacity_(std::clamp<std::size_t>(choices.field_capacity, 1, field_capacity)),
      csv_stops_{'"', delimiter_ > ' ' ? delimiter_ : static_cast<unsigned char>('"')},
      held_(held_field.data(), field_capacity) {
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        const Utf8& utf8 = utf8_of(code_page_, static_cast<unsigned char>(byte));
        Piece& piece = pieces_[byte];
        piece = {};
        std::memcpy(piece.text, utf8.bytes, sizeof utf8.bytes);
        piece.length = utf8.length;
    }
    set_escapes();
}

void ExportSink::set_piece(unsigned char byte, std::string_view text) {
    Piece& piece = pieces_[byte];
    piece = {};
    std::copy(text.begin(), text.end(), piece.text);
    piece.length = static_cast<unsigned char>(text.size());
}

/// The format's escapes, in place of the UTF-8 of the bytes they change.
/// RFC 4180 doubles a quote; RFC 8259 escapes a quote, a backslash and the
/// controls, which are ASCII in every code page. Inside a page, JSON
/// escapes too what could end its element or start markup, and the
/// two characters a script would take for line ends.
void ExportSink::set_escapes() {
    if (csv()) {
        set_piece('"', "\"\"");
        return;
    }
    set_piece('"', "\\\"");
    set_piece('\\', "\\\\");
    for (unsigned char control = 0; control < 0x20; ++control) {
        char space[7];
        set_piece(control, json_escape(control, space));
    }
    if (format_ != Format::html) {
        return;
    }
    set_piece('<', "\\u003c");
    set_piece('>', "\\u003e");
    set_piece('&', "\\u0026");
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const Piece& piece = pieces_[byte];
        const std::string_view text(piece.text, piece.length);
        if (text == "\xE2\x80\xA8" || text == "\xE2\x80\xA9") {
            set_piece(static_cast<unsigned char>(byte), text.back() == '\xA8' ? "\\u2028" : "\\u2029");
        }
    }
}

// --- The file around the records ------------------------------------------------

void ExportSink::start() {
    if (csv()) {
        // A spreadsheet opened with a double-click on Windows takes a file
        // without it for the local code page.
        write({reinterpret_cast<const char*>(byte_order_mark), sizeof byte_order_mark});
        for (std::size_t column = 0; column < std::size(column_names); ++column) {
            open_column(static_cast<Column>(column));
            write(column_names[column]);
        }
    } else {
        if (format_ == Format::html) {
            write_page(view_page_head);
            write_title();
            write_page(view_page_heading);
            write_title();
            write_page(view_page_start);
            write_layout();
            write(data_script);
            output_.put('\n');
        }
        write("{\"format\": \"");
        write(json_format_name);
        write("\", \"code_page\": \"");
        write(code_page_name(code_page_));
        write("\", \"records\": [");
    }
    output_.put('\n');
    start_field(Column::name);
}

/// Text after the last record that is not only white space is kept: in
/// JSON as "trailing_text", in CSV as a last row that is no record. Line
/// feeds are cut from its ends as well, as it has no line of its own.
void ExportSink::finish() {
    if (field_.spilled) {
        // Held text too long to wait for its code digit went out as the
        // name of a record; it is finished as a record with no codes.
        write_coded_run(CodedRun(0, nullptr, 0));
        end_rest_of_line();
        end_record(false);
    }
    const auto is_white = [](unsigned char byte) { return is_blank(byte) || byte == '\n'; };
    const unsigned char* begin = held_.data();
    const unsigned char* end = begin + field_.length;
    begin = std::find_if_not(begin, end, is_white);
    while (end != begin && is_white(end[-1])) {
        --end;
    }
    const std::span<const unsigned char> trailing(begin, end);
    if (csv()) {
        if (!trailing.empty()) {
            open_column(Column::name);
            write_value(trailing);
            for (auto column = static_cast<std::size_t>(Column::codes); column < std::size(column_names); ++column) {
                open_column(static_cast<Column>(column));
            }
            output_.put('\n');
        }
        return;
    }
    if (records_ != 0) {
        output_.put('\n');
    }
    write("], \"trailing_text\": ");
    if (trailing.empty()) {
        write_missing();
    } else {
        write_value(trailing);
    }
    write("}");
    output_.put('\n');
    if (format_ == Format::html) {
        write("</script>");
        write_page(view_page_end);
    }
}

/// What the page's view checks its drinks against, from the program that
/// wrote them: the format's name and how many codes a whole coded run
/// holds.
void ExportSink::write_layout() {
    char positions[4];
    const auto written = std::to_chars(std::begin(positions), std::end(positions), CodedRun::positions);
    write("<script type=\"application/json\" id=\"drinks-layout\">{\"format\": \"");
    write(json_format_name);
    write("\", \"codePositions\": ");
    write({positions, static_cast<std::size_t>(written.ptr - positions)});
    write("}</script>");
    output_.put('\n');
}

/// The page around the records, which holds its line ends as the file has
/// them.
void ExportSink::write_page(const PageText& text) {
    for (std::size_t part = 0; part < text.count; ++part) {
        write(text.parts[part]);
    }
}

/// drinks.html's title: "Drinks of old-disk (code page 437)", or without
/// the folder's name where it has none. The name is the user's bytes: the
/// characters that markup gives a meaning to are written as references,
/// and a control or a byte that is no UTF-8 as U+FFFD.
void ExportSink::write_title() {
    const std::string_view name = folder_;
    write("Drinks");
    if (!name.empty()) {
        write(" of ");
    }
    for (std::size_t at = 0; at < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        const Utf8Sequence sequence =
            utf8_sequence(reinterpret_cast<const unsigned char*>(name.data()) + at, name.size() - at);
        switch (!sequence.well_formed || byte < 0x20 || byte == 0x7F ? '\0' : name[at]) {
        case '\0': write(replacement_character); break;
        case '&': write("&amp;"); break;
        case '<': write("&lt;"); break;
        case '>': write("&gt;"); break;
        case '"': write("&quot;"); break;
        case '\'': write("&#39;"); break;
        default: write({name.data() + at, sequence.length});
        }
        at += sequence.length;
    }
    write(" (code page ");
    write(code_page_name(code_page_));
    write(")");
}

// --- The records ------------------------------------------------------------------

void ExportSink::coded_run(std::uint64_t, int first_digit, textfile::TextReader& drinks1) {
    CodedRun::Copy copy;
    write_coded_run(read_coded_run(first_digit, drinks1, copy));
}

/// The name, which the run's code digit has made a record's, then the codes
/// as they stand and the labels of each coded field.
void ExportSink::write_coded_run(const CodedRun& run) {
    write_text_field();
    // Scans look past the codes.
    unsigned char codes[CodedRun::positions + textfile::scan_overhang] = {};
    run.copy_to(codes);
    open_column(Column::codes);
    write_value({codes, static_cast<std::size_t>(run.length())});
    for (std::size_t field = 0; field < std::size(coded_fields); ++field) {
        open_column(static_cast<Column>(static_cast<std::size_t>(Column::drink_type) + field));
        write_labels(field, run);
    }
    start_field(Column::text);
}

/// The labels of the field's codes, in code order, without their trailing
/// spaces: a list in JSON, joined by "; " in CSV.
void ExportSink::write_labels(std::size_t field, const CodedRun& run) {
    const LabelTable& labels = label_table(field);
    const int last = std::min(coded_fields[field].last, run.length());
    if (!csv()) {
        write_byte('[');
        bool first = true;
        for (int position = coded_fields[field].first; position <= last; ++position) {
            const textfile::ShortText& label = labels[run[position]];
            if (label.length != 0) {
                if (!first) {
                    write_byte(',');
                }
                write_byte('"');
                write_short(label, label.length - 1u);
                write_byte('"');
                first = false;
            }
        }
        write_byte(']');
        return;
    }
    // Serve at's three longest labels, joined, fit, and the bytes past them
    // that a scan looks at.
    char joined[64] = {};
    std::size_t length = 0;
    for (int position = coded_fields[field].first; position <= last; ++position) {
        const textfile::ShortText& label = labels[run[position]];
        if (label.length != 0) {
            if (length != 0) {
                joined[length++] = ';';
                joined[length++] = ' ';
            }
            std::memcpy(joined + length, label.text, label.length - 1u);
            length += label.length - 1u;
        }
    }
    // Labels are ASCII that no format changes: only the quoting is CSV's to
    // choose.
    const bool closing = open_value(bytes_of({joined, length}), true);
    write({joined, length});
    if (closing) {
        write_byte('"');
    }
}

void ExportSink::end_rest_of_line() {
    write_text_field();
    start_field(Column::notes);
}

void ExportSink::end_record(bool partnered) {
    if (partnered) {
        write_text_field();
    } else {
        open_column(Column::notes);
        write_missing();
    }
    if (csv()) {
        output_.put('\n');
    } else {
        write("}");
    }
    ++records_;
    number_.advance();
    start_field(Column::name);
}

// --- The text field being gathered -----------------------------------------------

bool ExportSink::take_plain(textfile::TextReader& from, textfile::ByteRange stops) {
    const std::span<const unsigned char> text = from.buffered();
    const std::size_t length =
        static_cast<std::size_t>(textfile::find_not_plain(text.data(), text.data() + text.size(), stops) - text.data());
    gather(text.first(length));
    from.consume(length);
    return length != 0;
}

textfile::Copied ExportSink::take_line_text(textfile::TextReader& from) {
    const std::span<const unsigned char> text = from.buffered();
    const std::size_t length = static_cast<std::size_t>(
        textfile::find_not_plain(text.data(), text.data() + text.size(), textfile::no_bytes) - text.data());
    gather(text.first(length));
    // The line end is no part of the field; a CR LF seen here is whole in
    // the buffer, since a NUL follows the reader's text.
    if (textfile::is_line_end(text.data() + length)) {
        from.consume(length + sizeof textfile::line_end);
        return textfile::Copied::line;
    }
    from.consume(length);
    return length != 0 ? textfile::Copied::text : textfile::Copied::nothing;
}

void ExportSink::start_field(Column column) { field_ = Field{.column = column}; }

/// Holds text of the field, less its leading spaces and tabs; what does not
/// fit is written.
void ExportSink::gather(std::span<const unsigned char> text) {
    if (!field_.started) {
        text = text.subspan(static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), is_blank) - text.begin()));
        field_.started = !text.empty();
    }
    while (text.size() > capacity_ - field_.length) {
        const std::size_t fits = capacity_ - field_.length;
        std::memcpy(held_.data() + field_.length, text.data(), fits);
        field_.length += fits;
        text = text.subspan(fits);
        spill();
    }
    std::memcpy(held_.data() + field_.length, text.data(), text.size());
    field_.length += text.size();
    if (at_start_ && field_.length >= 3) {
        drop_utf8_mark();
    }
}

/// An editor's mark of UTF-8 at the start of the file is no text: it goes,
/// with the spaces and tabs after it, as if the text started after it.
void ExportSink::drop_utf8_mark() {
    at_start_ = false;
    constexpr unsigned char utf8_mark[] = {0xEF, 0xBB, 0xBF};
    if (code_page_ != CodePage::utf8 || std::memcmp(held_.data(), utf8_mark, sizeof utf8_mark) != 0) {
        return;
    }
    const std::span<const unsigned char> rest = held_.first(field_.length).subspan(sizeof utf8_mark);
    const auto blanks = static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), is_blank) - rest.begin());
    field_.length = rest.size() - blanks;
    std::memmove(held_.data(), rest.data() + blanks, field_.length);
    field_.started = field_.length != 0;
}

/// A field that outgrows what the sink holds is written as it comes: quoted
/// in CSV whatever it holds, since what follows is not known. Its last
/// spaces and tabs are held back, as they may be its end; a run of them
/// that fills the buffer alone is written too.
void ExportSink::spill() {
    const std::span<const unsigned char> held = held_.first(field_.length);
    if (!field_.spilled) {
        open_field();
        open_value(held, false);
        field_.spilled = true;
    }
    std::size_t written = without_trailing_blanks(held).size();
    if (code_page_ == CodePage::utf8) {
        written -= unfinished_utf8(held.first(written));
    }
    if (written == 0) {
        written = held.size();
    }
    write_decoded(held.first(written));
    field_.length = held.size() - written;
    std::memmove(held_.data(), held.data() + written, field_.length);
}

/// Writes the field gathered, less its trailing spaces and tabs, after
/// what comes before it; or, when its start is written already, the rest
/// of it and its closing quote.
void ExportSink::write_text_field() {
    const std::span<const unsigned char> value = without_trailing_blanks(held_.first(field_.length));
    if (field_.spilled) {
        write_decoded(value);
        write("\"");
        return;
    }
    open_field();
    write_value(value);
}

/// What comes before the value of the field being gathered: for a name, the
/// start of its record too.
void ExportSink::open_field() {
    at_start_ = false;
    if (field_.column == Column::name) {
        if (records_ != 0 && !csv()) {
            write(",");
            output_.put('\n');
            if (format_ == Format::html && records_ % records_per_script == 0) {
                write("</script>");
                output_.put('\n');
                write(data_script);
                output_.put('\n');
            }
        }
        open_column(Column::record);
        write(number_.text());
    }
    open_column(field_.column);
}

// --- Values ----------------------------------------------------------------------------

/// What comes before a column's value: CSV's delimiter, JSON's key.
void ExportSink::open_column(Column column) {
    if (!csv()) {
        const textfile::ShortText& key = json_keys[static_cast<std::size_t>(column)];
        write_short(key, key.length);
    } else if (column != Column::record) {
        write_byte(delimiter_);
    }
}

/// Writes what opens a value, and tells whether a closing quote is due.
/// JSON quotes every value. CSV quotes one that holds the delimiter, a
/// quote or a line feed, or that is not `whole`, since what follows is not
/// known; and puts an apostrophe, the spreadsheets' own mark of text,
/// before one that a spreadsheet would take for a formula. Every CSV value
/// is quoted by this one rule.
bool ExportSink::open_value(std::span<const unsigned char> value, bool whole) {
    if (!csv()) {
        write("\"");
        return true;
    }
    const bool formula = !value.empty() && starts_formula(value[0]);
    bool quoted = formula || !whole;
    // The scan passes printable ASCII but a quote and the delimiter, and
    // stops at every other byte, which is looked at here.
    const unsigned char* const end = value.data() + value.size();
    for (const unsigned char* at = value.data(); !quoted && (at = textfile::find_not_ascii(at, end, csv_stops_)) != end;
         ++at) {
        quoted = *at == delimiter_ || *at == '"' || *at == '\n';
    }
    if (quoted) {
        write(formula ? "\"'" : "\"");
    }
    return quoted;
}

void ExportSink::write_value(std::span<const unsigned char> value) {
    const bool closing = open_value(value, true);
    write_decoded(value);
    if (closing) {
        write("\"");
    }
}

/// A value that is not there: JSON's null; CSV has nothing to say it with
/// but the empty field.
void ExportSink::write_missing() {
    if (!csv()) {
        write("null");
    }
}

/// The bytes decoded from the code page and escaped. From UTF-8, a run of
/// ASCII takes the pieces, a character is written as it stands, and what is
/// not UTF-8 as U+FFFD.
void ExportSink::write_decoded(std::span<const unsigned char> bytes) {
    if (code_page_ != CodePage::utf8) {
        write_pieces(bytes);
        return;
    }
    while (!bytes.empty()) {
        const auto ascii = static_cast<std::size_t>(
            std::find_if(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte > 0x7F; }) - bytes.begin());
        write_pieces(bytes.first(ascii));
        bytes = bytes.subspan(ascii);
        if (bytes.empty()) {
            break;
        }
        const Utf8Sequence sequence = utf8_sequence(bytes.data(), bytes.size());
        if (!sequence.well_formed) {
            write(replacement_character);
        } else if (format_ == Format::html && (sequence.character == 0x2028 || sequence.character == 0x2029)) {
            write(sequence.character == 0x2028 ? "\\u2028" : "\\u2029");
        } else {
            write({reinterpret_cast<const char*>(bytes.data()), sequence.length});
        }
        bytes = bytes.subspan(sequence.length);
    }
}

/// Each byte's piece, straight into the writer's buffer: one eight-byte
/// move a byte.
void ExportSink::write_pieces(std::span<const unsigned char> bytes) {
    constexpr std::size_t room = textfile::TextWriter::most_reserved;
    constexpr std::size_t per_room = room / sizeof(Piece);
    while (!bytes.empty()) {
        const std::span<const unsigned char> now = bytes.first(std::min(bytes.size(), per_room));
        unsigned char* const start = output_.reserve(room);
        unsigned char* to = start;
        for (const unsigned char byte : now) {
            const Piece& piece = pieces_[byte];
            std::memcpy(to, &piece, sizeof piece);
            to += piece.length;
        }
        output_.commit(static_cast<std::size_t>(to - start));
        bytes = bytes.subspan(now.size());
    }
}

/// The first `length` bytes of `text`, by one move of all of it: the writer
/// has room past what it reserves.
void ExportSink::write_short(const textfile::ShortText& text, std::size_t length) {
    std::memcpy(output_.reserve(length), &text, sizeof text);
    output_.commit(length);
}

void ExportSink::write_byte(unsigned char byte) {
    *output_.reserve(1) = byte;
    output_.commit(1);
}

/// Bytes as they stand: text of the format's own, or UTF-8.
void ExportSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t now = std::min(bytes.size(), textfile::TextWriter::most_reserved);
        std::memcpy(output_.reserve(now), bytes.data(), now);
        output_.commit(now);
        bytes.remove_prefix(now);
    }
}

}  // namespace drinks
