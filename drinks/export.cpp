// SPDX-License-Identifier: MIT
// The CSV and JSON exports: every record as data in UTF-8, by one table of
// each format's strings and rules.
#include "drinks/export.hpp"

#include "textfile/plain_text.hpp"
#include "textfile/text_block.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace drinks {

namespace {

constexpr unsigned char quote = '"';

constexpr bool is_blank(unsigned char byte) { return byte == ' ' || byte == '\t'; }

/// A spreadsheet takes a cell that starts with one of these for a formula
/// (and some run what a formula names), so CSV puts an apostrophe, the
/// spreadsheets' own mark of text, before it. A field's leading tabs are
/// already cut, and no CR reaches one.
constexpr std::array<bool, 256> formula_starts = [] {
    std::array<bool, 256> starts = {};
    for (const char byte : std::string_view("=+-@")) {
        starts[static_cast<unsigned char>(byte)] = true;
    }
    return starts;
}();

/// By a table: one look where four comparisons would each take a branch.
constexpr bool starts_formula(unsigned char byte) { return formula_starts[byte]; }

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

/// The text of `byte` inside a field of `format`: RFC 8259 escapes a quote,
/// a backslash and the controls; RFC 4180 doubles a quote, and a field
/// that holds one is quoted. Inside a page, JSON escapes too what could end
/// its script element or start markup, and the two characters a script
/// takes for line ends.
std::string_view field_text(Format format, CodePage code_page, unsigned char byte, char (&space)[7]) {
    const char32_t character = code_point(code_page, byte);
    if (format == Format::html) {
        switch (character) {
        case '<': return "\\u003c";
        case '>': return "\\u003e";
        case '&': return "\\u0026";
        case 0x2028: return "\\u2028";
        case 0x2029: return "\\u2029";
        default: break;
        }
    }
    if (format == Format::json || format == Format::html) {
        if (character == '"') {
            return "\\\"";
        }
        if (character == '\\') {
            return "\\\\";
        }
        if (character < 0x20) {
            return json_escape(static_cast<unsigned char>(character), space);
        }
    } else if (character == '"') {
        return "\"\"";
    }
    const Utf8& utf8 = utf8_of(code_page, byte);
    return {utf8.bytes, utf8.length};
}

constexpr std::string_view csv_columns[] = {"record", "name",     "codes", "drink_type", "temperature",
                                             "serve_at", "seasons", "text",  "notes"};
constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

/// What a scan of CSV text stops at besides the bytes that are not printable
/// ASCII: a quote and the delimiter, unless that is a tab, which the scan
/// stops at anyway, as at every control character.
constexpr textfile::AsciiStops csv_stops(unsigned char delimiter) {
    return {quote, delimiter > ' ' ? delimiter : quote};
}

/// What joins several labels in one CSV field.
constexpr std::string_view label_separator = "; ";

constexpr ExportSink::Token quote_token = textfile::short_text("\"");

/// Puts CSV's opening quote at `to`, and when `length` is 2 the apostrophe
/// of a formula after it.
void open_quotes(unsigned char* to, std::size_t length) {
    to[0] = quote;
    if (length == 2) {
        to[1] = '\'';
    }
}

}  // namespace

/// Bytes put straight into the writer's buffer, then committed in one go:
/// at most `most_reserved`, and each move may reach sixteen bytes past
/// its piece, into the scratch that reserve() promises.
class ExportSink::Room {
public:
    Room(textfile::TextWriter& writer, std::size_t size) : writer_(writer), begin_(writer.reserve(size)), end_(begin_) {}
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    void add(const textfile::ShortText& text) {
        std::memcpy(end_, text.text, sizeof text);
        end_ += text.length;
    }
    void add(const LabelsText& text) {
        std::memcpy(end_, text.text, sizeof text);
        end_ += text.length;
    }
    unsigned char*& end() { return end_; }
    void commit() { writer_.commit(static_cast<std::size_t>(end_ - begin_)); }

private:
    textfile::TextWriter& writer_;
    unsigned char* begin_;
    unsigned char* end_;
};

/// The strings and rules of `format`; CSV's values are separated by
/// `delimiter`.
ExportSink::Rules ExportSink::rules_of(Format format, unsigned char delimiter) {
    Rules rules;
    if (format == Format::json || format == Format::html) {
        constexpr std::string_view keys[] = {"{\"record\":",   ",\"name\":",     ",\"codes\":",
                                             ",\"drink_type\":", ",\"temperature\":", ",\"serve_at\":",
                                             ",\"seasons\":",    ",\"text\":",       ",\"notes\":"};
        for (std::size_t column = 0; column < std::size(keys); ++column) {
            rules.before[column] = textfile::short_text(keys[column]);
        }
        rules.labels_open = textfile::short_text("[");
        rules.after_labels = textfile::short_text("]");
        rules.missing = textfile::short_text("null");
        rules.record_end = textfile::short_text("}");
        rules.between_records = textfile::short_text(",");
        rules.label_quote = quote_token;
        rules.label_separator = textfile::short_text(",");
        rules.rows = false;
        rules.quotes_every_value = true;
        rules.marks_formulas = false;
        rules.quotes_joined_labels = false;
        // In a page the text is looked at byte by byte: a scan has room for
        // two stops besides the controls, and the page's escapes need five.
        rules.moves_ascii = format == Format::json;
        if (format == Format::html) {
            rules.before_document = &view_page_start;
            rules.after_document = &view_page_end;
        }
        return rules;
    }
    const char separator[] = {static_cast<char>(delimiter), '\0'};
    for (std::size_t column = 1; column < std::size(rules.before); ++column) {
        rules.before[column] = textfile::short_text(separator);
    }
    rules.label_separator = textfile::short_text(label_separator);
    rules.rows = true;
    rules.quotes_every_value = false;
    rules.marks_formulas = true;
    rules.quotes_joined_labels = delimiter == label_separator[0];
    rules.moves_ascii = true;
    return rules;
}

ExportSink::ExportSink(textfile::TextWriter& output, const Choices& choices)
    : output_(output),
      code_page_(choices.code_page),
      capacity_(std::clamp<std::size_t>(choices.field_capacity, 1, field_capacity)),
      delimiter_(delimiter_character(choices.delimiter)),
      rules_(rules_of(choices.format, delimiter_)),
      stops_(choices.format == Format::csv ? csv_stops(delimiter_) : json_stops) {
    const Format format = choices.format;
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        char space[7];
        const std::string_view text = field_text(format, code_page_, static_cast<unsigned char>(byte), space);
        Piece& piece = pieces_[byte];
        std::memset(piece.text, 0, sizeof piece.text);
        std::memcpy(piece.text, text.data(), text.size());
        piece.length = static_cast<unsigned char>(text.size());
        // write_decoded moves what the scan passes as it stands.
        assert(!rules_.moves_ascii || byte < 0x20 || byte >= 0x7F || byte == stops_.first || byte == stops_.second ||
               (piece.length == 1 && static_cast<unsigned char>(piece.text[0]) == byte));
    }
    std::size_t first = 0;
    for (std::size_t field = 0; field < std::size(coded_fields); ++field) {
        const CodedField& layout = coded_fields[field];
        // The labels by their places, as the format writes one alone.
        LabelPieces labels = {};
        unsigned char place = 0;
        for (int code = 0; code <= 0xFF; ++code) {
            const std::optional<std::string_view> label = layout.label_of(code);
            code_places_[field][static_cast<unsigned char>(code)] = label ? ++place : 0;
            if (label) {
                labels[place] = label_piece(*label);
            }
        }
        first_combination_[field] = first;
        const std::size_t count = code_combinations(layout);
        for (std::size_t combination = 0; combination < count; ++combination) {
            labels_[first + combination] = labels_text(layout, labels, place + std::size_t{1}, combination);
        }
        first += count;
    }
}

/// A label as the format writes it in a list, in JSON's quotes; without
/// its own trailing space.
ExportSink::Token ExportSink::label_piece(std::string_view label) const {
    const auto token = [](const Token& piece) { return std::string_view(piece.text, piece.length); };
    char text[sizeof(Token)];
    std::size_t length = 0;
    for (const std::string_view piece : {token(rules_.label_quote), label.substr(0, label.size() - 1),
                                         token(rules_.label_quote)}) {
        std::memcpy(text + length, piece.data(), piece.size());
        length += piece.size();
    }
    return textfile::short_text({text, length});
}

/// The text of one combination of codes of `layout`, a number in `base`
/// as first_combination_ tells, given the labels by place: the labels of
/// those codes that have one, in the order of their positions. Made of
/// padded pieces, each one move of its size: a sink is made for every run,
/// a fuzz target's thousands a second too.
ExportSink::LabelsText ExportSink::labels_text(const CodedField& layout, const LabelPieces& by_place,
                                               std::size_t base, std::size_t combination) const {
    std::size_t places[CodedRun::positions];
    std::size_t count = 0;
    for (int position = layout.first; position <= layout.last; ++position, combination /= base) {
        if (const std::size_t place = combination % base; place != 0) {
            places[count++] = place;
        }
    }
    // Labels hold no semicolon, so two joined by "; " hold CSV's delimiter
    // when that is the semicolon.
    const bool quoted = rules_.quotes_joined_labels && count > 1;
    unsigned char room[sizeof(LabelsText) + sizeof(Token)] = {};
    unsigned char* end = room;
    const auto add = [&end](const Token& piece) {
        std::memcpy(end, &piece, sizeof piece);
        end += piece.length;
    };
    add(rules_.labels_open);
    if (quoted) {
        add(quote_token);
    }
    for (std::size_t label = 0; label < count; ++label) {
        if (label != 0) {
            add(rules_.label_separator);
        }
        add(by_place[places[label]]);
    }
    add(rules_.after_labels);
    if (quoted) {
        add(quote_token);
    }
    LabelsText text;
    const auto length = static_cast<std::size_t>(end - room);
    assert(length <= sizeof text.text);
    std::memcpy(text.text, room, sizeof text.text);
    text.length = static_cast<unsigned char>(length);
    return text;
}

// --- The file around the records ----------------------------------------------

void ExportSink::start() {
    if (rules_.rows) {
        // A spreadsheet opened with a double-click on Windows takes a file
        // without it for the local code page.
        unsigned char* room = output_.reserve(sizeof byte_order_mark);
        std::memcpy(room, byte_order_mark, sizeof byte_order_mark);
        output_.commit(sizeof byte_order_mark);
        for (std::size_t column = 0; column < std::size(csv_columns); ++column) {
            write_token(rules_.before[column]);
            write_ascii(csv_columns[column]);
        }
    } else {
        write_page(rules_.before_document);
        write_ascii("{\"format\": \"drinkconv-1\", \"code_page\": \"");
        write_ascii(code_page_name(code_page_));
        write_ascii("\", \"records\": [");
    }
    output_.put('\n');
    start_field(Column::name);
}

/// Text after the last record that is not only white space is kept: in
/// JSON as "trailing_text", in CSV as a last row that is no record. Line
/// feeds are cut from its ends as well, as it has no line of its own.
void ExportSink::finish() {
    // The room holds the start of a record that never came.
    leave_room();
    if (spilled_) {
        // Held text too long to wait for its code digit went out as the
        // name of a record; it is finished as a record with no codes.
        write_coded_run(CodedRun(0, nullptr, 0));
        end_rest_of_line();
        end_record(false);
        leave_room();
    }
    const auto is_white = [](unsigned char byte) { return is_blank(byte) || byte == '\n'; };
    const unsigned char* begin = held_.data();
    const unsigned char* end = begin + held_length_;
    begin = std::find_if_not(begin, end, is_white);
    while (end != begin && is_white(end[-1])) {
        --end;
    }
    const std::size_t length = static_cast<std::size_t>(end - begin);
    if (rules_.rows) {
        if (length != 0) {
            write_token(rules_.before_value(Column::name));
            write_value(begin, length);
            for (std::size_t column = 2; column < columns; ++column) {
                write_token(rules_.before[column]);
            }
            output_.put('\n');
        }
        return;
    }
    if (records_ != 0) {
        output_.put('\n');
    }
    write_ascii("], \"trailing_text\": ");
    if (length != 0) {
        write_value(begin, length);
    } else {
        write_token(rules_.missing);
    }
    write_ascii("}");
    output_.put('\n');
    if (rules_.after_document != nullptr) {
        write_page(&view_page_middle);
        write_ascii(output_name(Format::json));
        write_page(rules_.after_document);
    }
}

/// The page around the records, as it stands but for its line ends.
void ExportSink::write_page(const PageText* text) {
    for (std::size_t part = 0; text != nullptr && part < text->count; ++part) {
        output_.put(text->parts[part]);
    }
}

// --- The records -----------------------------------------------------------------

void ExportSink::coded_run(std::uint64_t, int first_digit, textfile::TextReader& drinks1) {
    CodedRun::Copy copy;
    write_coded_run(read_coded_run(first_digit, drinks1, copy));
}

void ExportSink::write_coded_run(const CodedRun& run) {
    write_field();
    // The codes, at most seven bytes each, and the labels with their keys,
    // fit one room, each piece's move past its end included.
    static_assert(2 * sizeof(Token) + CodedRun::positions * sizeof(Piece) +
                      std::size(coded_fields) * (sizeof(Token) + sizeof(LabelsText)) <=
                  textfile::TextWriter::most_reserved - 16);
    Room room(output_, textfile::TextWriter::most_reserved - 16);
    // The scans and the move look past the codes, into bytes that are
    // there but no code.
    unsigned char codes[CodedRun::positions + textfile::scan_overhang] = {};
    run.copy_to(codes);
    const std::size_t length = static_cast<std::size_t>(run.length());
    // Codes are digits and spaces, which need neither decoding nor quotes,
    // unless the database is damaged; the page's escapes no scan finds.
    const bool as_they_stand =
        rules_.moves_ascii && textfile::find_not_ascii(codes, codes + length, stops_) == codes + length;
    const bool quoted = rules_.quotes_every_value || (!as_they_stand && needs_quotes(codes, length));
    room.add(rules_.before_value(Column::codes));
    if (quoted) {
        room.add(quote_token);
    }
    if (as_they_stand) {
        std::memcpy(room.end(), codes, CodedRun::positions);
        room.end() += length;
    } else {
        room.end() = decode(codes, length, room.end());
    }
    if (quoted) {
        room.add(quote_token);
    }
    add_fields(room, codes, std::make_index_sequence<std::size(coded_fields)>{});
    room.commit();
    start_field(Column::text);
}

/// The four coded fields, each after its key or delimiter, each a call of
/// its own, so that its positions are known when it is compiled.
template <std::size_t... field>
void ExportSink::add_fields(Room& room, const unsigned char* codes, std::index_sequence<field...>) const {
    ((room.add(rules_.before[static_cast<std::size_t>(Column::drink_type) + field]), add_labels<field>(room, codes)),
     ...);
}

/// The labels of the field, in code order, as one piece: the one for the
/// combination of its codes. A position past the end of the run holds
/// NUL, which has no label.
template <std::size_t field>
void ExportSink::add_labels(Room& room, const unsigned char* codes) const {
    constexpr CodedField layout = coded_fields[field];
    constexpr std::size_t base = labelled_codes(layout) + 1;
    std::size_t combination = 0;
    for (int position = layout.last; position >= layout.first; --position) {
        combination = combination * base + code_places_[field][codes[position - 1]];
    }
    room.add(labels_[first_combination_[field] + combination]);
}

void ExportSink::end_rest_of_line() {
    write_field();
    start_field(Column::notes);
}

void ExportSink::end_record(bool partnered) {
    if (partnered) {
        write_field();
    } else if (in_room_) {
        // Nothing was gathered: the value is dropped, and JSON's opening
        // quote with it, for the mark of a missing one.
        pending_ = value_at_ - (rules_.quotes_every_value ? 1 : 0);
        output_.commit(pending_);
        in_room_ = false;
        write_token(rules_.missing);
    } else {
        // Flagged as missing: JSON has null, and CSV has nothing to say it
        // with but the empty field.
        open_field();
        write_token(rules_.missing);
    }
    write_token(rules_.record_end);
    if (rules_.rows) {
        output_.put('\n');
    }
    ++records_;
    // The next record's number, one digit's increment as a rule.
    std::size_t digit = number_length_;
    while (digit != 0 && number_[digit - 1] == '9') {
        number_[--digit] = '0';
    }
    if (digit == 0) {
        std::memmove(number_ + 1, number_, number_length_++);
        number_[0] = '1';
    } else {
        ++number_[digit - 1];
    }
    start_field(Column::name);
}

// --- The field being gathered ------------------------------------------------

/// What take() does with a run that does not fit the room: found, then
/// held by hold().
std::size_t ExportSink::hold_run(const unsigned char* run, std::size_t available, textfile::ByteRange stops) {
    const std::size_t length = static_cast<std::size_t>(textfile::find_not_plain(run, run + available, stops) - run);
    hold(run, length);
    return length;
}

/// Starts to gather `field` in the room, behind what comes before its
/// value: for a name, the record's start and its number too.
void ExportSink::start_field(Column field) {
    field_ = field;
    started_ = false;
    spilled_ = false;
    held_length_ = 0;
    Room room(output_, room_size);
    if (field == Column::name) {
        if (records_ != 0 && rules_.between_records.length != 0) {
            room.add(rules_.between_records);
            room.end() = textfile::put_line_end(room.end());
        }
        room.add(rules_.before_value(Column::record));
        add_record_number(room);
    }
    room.add(rules_.before_value(field));
    if (rules_.quotes_every_value) {
        room.add(quote_token);
    }
    value_at_ = static_cast<std::size_t>(room.end() - output_.reserve(room_size));
    pending_ = value_at_;
    room_end_ = std::min(room_text, value_at_ + capacity_);
    in_room_ = true;
    noted_ = {};
}

void ExportSink::add_record_number(Room& room) {
    static_assert(sizeof number_ > std::numeric_limits<std::uint64_t>::digits10);
    std::memcpy(room.end(), number_, sizeof number_);
    room.end() += number_length_;
}

/// The field as the sink holds it when it does not fit the room: its text
/// so far in `held_`, and nothing written of what comes before it.
void ExportSink::leave_room() {
    if (!in_room_) {
        return;
    }
    held_length_ = pending_ - value_at_;
    std::memcpy(held_.data(), output_.reserve(room_size) + value_at_, held_length_);
    pending_ = 0;
    in_room_ = false;
}

/// Holds text of the field, less its leading spaces and tabs; what does not
/// fit is written.
void ExportSink::hold(const unsigned char* bytes, std::size_t count) {
    if (!started_) {
        const unsigned char* text = std::find_if_not(bytes, bytes + count, is_blank);
        count -= static_cast<std::size_t>(text - bytes);
        bytes = text;
        started_ = count != 0;
    }
    if (in_room_) {
        if (fits_room(count)) {
            // Noted by a scan of the copy, which has room for it to look
            // past the end; a delimiter is noted as a byte the format
            // changes, which write_changed_in_room then looks at again.
            unsigned char* const copy = output_.reserve(room_size) + pending_;
            std::memcpy(copy, bytes, count);
            std::memset(copy + count, 0, textfile::scan_overhang);
            const unsigned char* const end = copy + count;
            noted_.first = noted_.first || textfile::find_not_ascii(copy, end, stops_) != end;
            pending_ += count;
            return;
        }
        leave_room();
    }
    while (count > capacity_ - held_length_) {
        const std::size_t fits = capacity_ - held_length_;
        std::memcpy(held_.data() + held_length_, bytes, fits);
        held_length_ += fits;
        bytes += fits;
        count -= fits;
        spill();
    }
    std::memcpy(held_.data() + held_length_, bytes, count);
    held_length_ += count;
}

/// A field that outgrows the room to hold it is written as it comes: quoted
/// in CSV whatever it holds, since what follows is not known. Its last
/// spaces and tabs are held back, as they may be its end; a run of them
/// that fills the room alone is written too.
void ExportSink::spill() {
    if (!spilled_) {
        open_field();
        write_ascii("\"");
        // The leading blanks are never held, so the field starts here.
        if (rules_.marks_formulas && held_length_ != 0 && starts_formula(held_[0])) {
            write_ascii("'");
        }
        spilled_ = true;
    }
    const unsigned char* begin = held_.data();
    const unsigned char* end = begin + held_length_;
    const unsigned char* blanks = end;
    while (blanks != begin && is_blank(blanks[-1])) {
        --blanks;
    }
    if (blanks == begin) {
        blanks = end;
    }
    write_decoded(begin, static_cast<std::size_t>(blanks - begin));
    held_length_ = static_cast<std::size_t>(end - blanks);
    std::memmove(held_.data(), blanks, held_length_);
}

/// Writes the field held in the sink's own buffer, less its trailing
/// spaces and tabs.
void ExportSink::write_held_field() {
    std::size_t length = held_length_;
    while (length != 0 && is_blank(held_[length - 1])) {
        --length;
    }
    if (spilled_) {
        write_decoded(held_.data(), length);
        write_ascii("\"");
        return;
    }
    open_field();
    write_value(held_.data(), length);
}

/// Writes the field gathered in the room where it stands, as write_value
/// would write it: one that holds nothing the format changes is committed
/// there, quoted as CSV wants it; any other is written by
/// write_changed_in_room.
void ExportSink::write_field_in_room() {
    in_room_ = false;
    unsigned char* const room = output_.reserve(room_size);
    unsigned char* const value = room + value_at_;
    unsigned char* end = room + pending_;
    while (end != value && is_blank(end[-1])) {
        --end;
    }
    if (!rules_.moves_ascii || noted_.first) {
        write_changed_in_room(room, value, end);
        return;
    }
    // Printable ASCII that the format keeps as it is: only CSV's quotes may
    // be wanted, when it holds the delimiter (no tab, here) or starts a
    // formula.
    std::size_t opening = 0;
    if (!rules_.quotes_every_value) {
        const bool formula = rules_.marks_formulas && end != value && starts_formula(*value);
        opening = formula ? 2 : noted_.second ? 1 : 0;
        if (opening != 0) {
            std::memmove(value + opening, value, static_cast<std::size_t>(end - value));
            open_quotes(value, opening);
            end += opening;
        }
    }
    if (rules_.quotes_every_value || opening != 0) {
        *end++ = quote;
    }
    output_.commit(static_cast<std::size_t>(end - room));
}

/// Writes the field gathered in the room, from `value` to `end`, that holds
/// a byte the format may change: from the first such byte it is decoded
/// from a copy of its own; before that byte it stays in place. Out of line,
/// so that the usual field is written with few registers.
[[gnu::noinline]] void ExportSink::write_changed_in_room(unsigned char* room, unsigned char* value, unsigned char* end) {
    // The scans look past the value, into bytes that must be there.
    std::memset(end, 0, textfile::scan_overhang);
    const unsigned char* tail = rules_.moves_ascii ? textfile::find_not_ascii(value, end, stops_) : value;
    bool quoted = rules_.quotes_every_value;  // and then opened already
    std::size_t opening = 0;
    if (!rules_.quotes_every_value) {
        // A delimiter or a line feed stays as it stands, but quoted.
        const bool formula = rules_.marks_formulas && end != value && starts_formula(*value);
        quoted = formula;
        while (tail != end && pieces_[*tail].length == 1 && static_cast<unsigned char>(pieces_[*tail].text[0]) == *tail) {
            quoted = quoted || *tail == delimiter_ || *tail == '\n';
            tail = textfile::find_not_ascii(tail + 1, end, stops_);
        }
        quoted = quoted || needs_quotes(tail, static_cast<std::size_t>(end - tail));
        opening = !quoted ? 0 : formula ? 2 : 1;
    }
    // The copy comes first: the opening quote moves the text over it.
    const std::size_t tail_length = static_cast<std::size_t>(end - tail);
    std::memcpy(held_.data(), tail, tail_length);
    if (opening != 0) {
        std::memmove(value + opening, value, static_cast<std::size_t>(tail - value));
        open_quotes(value, opening);
    }
    std::size_t written = static_cast<std::size_t>(tail - room) + opening;
    if (tail_length == 0) {
        if (quoted) {
            room[written++] = quote;
        }
        output_.commit(written);
        return;
    }
    output_.commit(written);
    write_decoded(held_.data(), tail_length);
    if (quoted) {
        write_ascii("\"");
    }
}

/// Writes what comes before the value of the field being gathered: for a
/// name, the record's start and its number too.
void ExportSink::open_field() {
    if (field_ != Column::name) {
        write_token(rules_.before_value(field_));
        return;
    }
    if (records_ != 0 && rules_.between_records.length != 0) {
        write_token(rules_.between_records);
        output_.put('\n');
    }
    Room room(output_, 64);
    room.add(rules_.before_value(Column::record));
    add_record_number(room);
    room.add(rules_.before_value(Column::name));
    room.commit();
}

/// A whole value: always a string in JSON; in CSV quoted only when it holds
/// the delimiter, a quote or a line feed, or when it would start a formula
/// and so takes an apostrophe first.
void ExportSink::write_value(const unsigned char* bytes, std::size_t count) {
    const bool formula = rules_.marks_formulas && count != 0 && starts_formula(bytes[0]);
    const bool quoted = rules_.quotes_every_value || formula || needs_quotes(bytes, count);
    if (quoted) {
        write_ascii(formula ? "\"'" : "\"");
    }
    write_decoded(bytes, count);
    if (quoted) {
        write_ascii("\"");
    }
}

/// The scan stops at the delimiter and a quote, and at every line feed and
/// tab among the rest that it stops at, bytes that are not printable ASCII.
/// Reads up to scan_overhang bytes past the field.
bool ExportSink::needs_quotes(const unsigned char* bytes, std::size_t count) const {
    const unsigned char* const end = bytes + count;
    for (const unsigned char* at = bytes; (at = textfile::find_not_ascii(at, end, stops_)) != end; ++at) {
        if (*at == delimiter_ || *at == quote || *at == '\n') {
            return true;
        }
    }
    return false;
}

/// Puts the bytes decoded from the code page and escaped at `to`, which has
/// room for seven bytes each and one more, and gives the end.
unsigned char* ExportSink::decode(const unsigned char* bytes, std::size_t count, unsigned char* to) const {
    for (std::size_t i = 0; i < count; ++i) {
        const Piece& piece = pieces_[bytes[i]];
        std::memcpy(to, &piece, sizeof piece);
        to += piece.length;
    }
    return to;
}

/// The bytes decoded and escaped, straight into the writer's buffer: a run
/// of printable ASCII that needs no escape, the most of the text, is moved
/// as it stands (move_ascii), and only the byte that stops it is looked up.
/// Reads up to scan_overhang bytes past the text.
void ExportSink::write_decoded(const unsigned char* bytes, std::size_t count) {
    if (!rules_.moves_ascii) {
        write_decoded_bytewise(bytes, count);
        return;
    }
    const unsigned char* const end = bytes + count;
    while (bytes != end) {
        Room room(output_, textfile::TextWriter::most_reserved);
        unsigned char* to = room.end();
        // A run moved up to `full`, and a piece put there, write no further
        // than the room and the scratch past it.
        unsigned char* const full = to + textfile::TextWriter::most_reserved - textfile::scan_overhang;
        while (bytes != end && to <= full) {
            const std::size_t room_left = static_cast<std::size_t>(full - to) + 1;
            const unsigned char* const stop = bytes + std::min(static_cast<std::size_t>(end - bytes), room_left);
            const std::size_t moved = textfile::move_ascii(bytes, stop, to, stops_);
            bytes += moved;
            to += moved;
            if (bytes != stop) {
                const Piece& piece = pieces_[*bytes++];
                std::memcpy(to, &piece, sizeof piece);
                to += piece.length;
            }
        }
        room.end() = to;
        room.commit();
    }
}

/// The bytes decoded and escaped one by one, for a format whose escapes
/// no scan can find.
void ExportSink::write_decoded_bytewise(const unsigned char* bytes, std::size_t count) {
    // Seven bytes at most for each, and the eight-byte move of the last.
    constexpr std::size_t most = (textfile::TextWriter::most_reserved - 1) / sizeof(Piece);
    while (count != 0) {
        const std::size_t now = std::min(count, most);
        Room room(output_, textfile::TextWriter::most_reserved);
        room.end() = decode(bytes, now, room.end());
        room.commit();
        bytes += now;
        count -= now;
    }
}

void ExportSink::write_token(const Token& token) {
    unsigned char* room = output_.reserve(sizeof token);
    std::memcpy(room, &token, sizeof token);
    output_.commit(token.length);
}

/// Text of the file's own, which is ASCII with no line end.
void ExportSink::write_ascii(std::string_view text) {
    unsigned char* room = output_.reserve(text.size());
    std::memcpy(room, text.data(), text.size());
    output_.commit(text.size());
}

}  // namespace drinks
