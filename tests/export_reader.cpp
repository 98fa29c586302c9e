// SPDX-License-Identifier: MIT
// The exports read back and compared with the oracle's records. The oracle's
// text is the database's bytes; it is made UTF-8 with the program's code page
// tables, which code_pages_test pins to iconv. A reader stops at the first
// fault it meets and says what it was.

#include "export_reader.hpp"

#include "drinks/code_pages.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace export_reader {

namespace {

/// The first fault met, kept by whoever meets it; later ones are not.
class Fault {
public:
    /// False, with `what` kept, when `condition` fails.
    bool require(bool condition, const std::string& what) {
        // Only the first message is kept, yet the result is the condition of this call alone. A
        // true result therefore doesn't mean that no earlier fault was kept, which is why loops
        // ask met() as well.
        if (!condition && what_.empty()) {
            what_ = what;
        }
        return condition;
    }
    bool met() const { return !what_.empty(); }
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

// The order matters: it is the header row of the CSV, the order of keys wanted in each JSON
// record, and the source of the column names in fault messages. Entries 3 to 6 line up with the
// four tables of Record::labels.
constexpr std::string_view columns[] = {"record",   "name",    "codes", "drink_type", "temperature",
                                        "serve_at", "seasons", "text",  "notes"};

/// UTF-8 as Python's and the browsers' decoders read it, with U+FFFD for
/// each start of a character that goes wrong (Unicode's Table 3-7 of
/// well-formed sequences, written out).
std::string well_formed_utf8(const std::string& bytes) {
    // The range of the second byte depends on the lead: after E0 it starts at A0, which refuses
    // overlong forms, after ED it stops at 9F, which refuses surrogates, and after F4 it stops at
    // 8F, which ends at U+10FFFF. Third and fourth bytes are 80 to BF in all forms.
    struct Form {
        unsigned char lead_first, lead_last, second_first, second_last;
        std::size_t length;
    };
    constexpr Form forms[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
                              {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                              {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        if (at(i) < 0x80) {
            text += bytes[i++];
            continue;
        }
        const Form* form = nullptr;
        for (const Form& each : forms) {
            // The lead ranges don't overlap, so at most one form matches. A lead in none of them,
            // 80 to C1 or F5 to FF, leaves the pointer null and becomes one U+FFFD by itself.
            form = at(i) >= each.lead_first && at(i) <= each.lead_last ? &each : form;
        }
        // Counts the bytes accepted so far, the lead included. Starting at 1 makes the outer loop
        // advance even over a byte that can't start a character.
        std::size_t good = 1;
        while (form != nullptr && good < form->length && i + good < bytes.size()) {
            const unsigned char first = good == 1 ? form->second_first : 0x80;
            const unsigned char last = good == 1 ? form->second_last : 0xBF;
            if (at(i + good) < first || at(i + good) > last) {
                break;
            }
            ++good;
        }
        // A sequence cut short gives one U+FFFD for all the bytes accepted, and the byte that
        // broke it is read afresh. E2 82 41 accepts two bytes, so it becomes U+FFFD and then A,
        // while C0 AF becomes two U+FFFD.
        text += form != nullptr && good == form->length ? bytes.substr(i, good) : "\xEF\xBF\xBD";
        i += good;
    }
    return text;
}

std::string utf8(drinks::CodePage code_page, const std::string& bytes) {
    // Only UTF-8 needs neighbouring bytes to decode a character. In the other code pages each byte
    // is looked up by itself, so no sequence can go wrong there.
    if (code_page == drinks::CodePage::utf8) {
        return well_formed_utf8(bytes);
    }
    std::string text;
    for (const char byte : bytes) {
        const drinks::Utf8& character = drinks::utf8_of(code_page, static_cast<unsigned char>(byte));
        text.append(character.bytes, character.length);
    }
    return text;
}

// --- CSV ---------------------------------------------------------------------------

/// A text field of CSV: what a spreadsheet would take for a formula has an
/// apostrophe before it.
std::string csv_text(const std::string& text) {
    // Only the first character decides: -5 becomes '-5, while 5-3 stays as it is. Empty text is
    // tested first because it has no first character.
    const bool formula = !text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos;
    return formula ? "'" + text : text;
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) {
        text += (text.empty() ? "" : "; ") + label;
    }
    return text;
}

using Row = std::vector<std::string>;

std::vector<Row> expected_rows(const oracle::Records& records, drinks::CodePage code_page) {
    // The header is row 0, so the first record is row 1 in the fault messages.
    std::vector<Row> rows = {Row(std::begin(columns), std::end(columns))};
    for (const oracle::Record& record : records.records) {
        // The apostrophe rule applies to name, text and notes, but not to codes or labels. Notes
        // that are absent and notes that are empty both give an empty field here; the JSON
        // comparison is the one that tells them apart.
        rows.push_back({std::to_string(record.number), csv_text(utf8(code_page, record.name)),
                        utf8(code_page, record.codes), joined(record.labels[0]), joined(record.labels[1]),
                        joined(record.labels[2]), joined(record.labels[3]), csv_text(utf8(code_page, record.text)),
                        record.notes ? csv_text(utf8(code_page, *record.notes)) : ""});
    }
    if (records.trailing_text) {
        // Trailing text belongs to no record, so its row has an empty number and carries the text
        // in the name column. The empty fields keep it at the nine columns of the other rows.
        rows.push_back({"", csv_text(utf8(code_page, *records.trailing_text)), "", "", "", "", "", "", ""});
    }
    return rows;
}

/// Rows of CRLF-ended records whose fields are split at `delimiter`; a
/// quoted field may hold anything, its quotes doubled. Anything else is a
/// fault: a quote inside a field that is not quoted, a CR that ends no
/// row, text after a closing quote, a last row without its CRLF.
std::vector<Row> read_csv(std::string_view data, char delimiter, Fault& fault) {
    std::vector<Row> rows;
    // On data shorter than three bytes substr gives what there is, so an empty export fails here
    // as a mismatch instead of reading past the end.
    if (!fault.require(data.substr(0, 3) == "\xEF\xBB\xBF", "CSV: no byte-order mark")) {
        return rows;
    }
    data.remove_prefix(3);
    Row row;
    std::size_t at = 0;
    // Each turn reads one field and then what follows it: a delimiter keeps the row open, CR LF
    // closes it. On a fault the rows closed so far are returned, and the caller must look at the
    // fault before using them.
    while (at < data.size()) {
        std::string field;
        if (data[at] == '"') {
            for (++at;; ++at) {
                if (!fault.require(at < data.size(), "CSV: a quoted field is not closed")) {
                    return rows;
                }
                if (data[at] == '"') {
                    // A doubled quote stands for one: this step passes the first and the loop's
                    // own ++at the second, so "a""b" reads as a"b. A single quote closes the field
                    // and leaves the position just after it, for the checks below.
                    if (at + 1 < data.size() && data[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += data[at];
            }
        } else {
            // A carriage return ends the field here without being judged; the check for CR LF
            // below decides whether it really ends a row.
            for (; at < data.size() && data[at] != delimiter && data[at] != '\r'; ++at) {
                if (!fault.require(data[at] != '"' && data[at] != '\n', "CSV: a quote or a line feed in a field not quoted")) {
                    return rows;
                }
                field += data[at];
            }
        }
        row.push_back(field);
        if (!fault.require(at < data.size(), "CSV: the last row has no line end")) {
            return rows;
        }
        if (data[at] == delimiter) {
            ++at;
            continue;
        }
        // Reached after quoted and unquoted fields alike, so it catches both text after a closing
        // quote and a CR without its LF.
        if (!fault.require(data.substr(at, 2) == "\r\n", "CSV: a field is followed by neither the delimiter nor CR LF")) {
            return rows;
        }
        at += 2;
        rows.push_back(std::move(row));
        // A moved-from vector is valid but its contents are unspecified, so it is cleared before
        // it collects the next row.
        row.clear();
    }
    return rows;
}

void compare_csv(std::string_view data, char delimiter, const oracle::Records& records, drinks::CodePage code_page,
                 Fault& fault) {
    const std::vector<Row> rows = read_csv(data, delimiter, fault);
    const std::vector<Row> expected = expected_rows(records, code_page);
    // Running to the larger of the two counts reports a missing or an extra row at the first index
    // that one side lacks. With three rows expected and two read, row 2 fails. A fault from
    // read_csv keeps the loop from starting.
    for (std::size_t row = 0; !fault.met() && row < std::max(rows.size(), expected.size()); ++row) {
        const std::string where = "CSV row " + std::to_string(row);
        // The order of the two checks matters: the first proves that both rows exist before the
        // second indexes them. Equal sizes then make the field loop below valid for both sides.
        if (!fault.require(row < rows.size() && row < expected.size(), where + ": not the oracle's number of rows") ||
            !fault.require(rows[row].size() == expected[row].size(), where + ": not nine fields")) {
            return;
        }
        for (std::size_t field = 0; field < expected[row].size(); ++field) {
            fault.require(rows[row][field] == expected[row][field],
                          where + ", " + std::string(columns[field]) + ": '" + rows[row][field] + "', the oracle's '" +
                              expected[row][field] + "'");
        }
    }
}

// --- JSON --------------------------------------------------------------------------

struct Json {
    // A default Json is a null. The parser also returns one when it finds no value, so the kind
    // alone can't tell a real null from a failure; the Fault does.
    enum class Kind { null, number, string, array, object } kind = Kind::null;
    std::uint64_t number = 0;
    std::string text;
    std::vector<Json> items;
    // Keys and values are parallel, with the value of keys[i] in values[i]. Repeated keys are kept
    // as they come and not merged, so a count or an order that differs stays visible to the
    // comparison.
    std::vector<std::string> keys;  ///< in the file's order
    std::vector<Json> values;       ///< of the keys
};

class JsonParser {
public:
    // Holds a view of the text and a reference to the fault, so both must outlive the parser. The
    // Json values it returns own their strings and don't depend on it.
    JsonParser(std::string_view text, Fault& fault) : text_(text), fault_(fault) {}

    Json document() {
        Json value = parse();
        skip_space();
        fault_.require(at_ == text_.size(), "JSON: text after the document");
        return value;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }
    /// The next character, or NUL, a fault, past the end.
    char next() {
        // At the end the position stays where it is and NUL is returned. No caller takes NUL for a
        // character it wants, and the fault now kept ends the loops that call this.
        if (!fault_.require(at_ < text_.size(), "JSON: the document ends early")) {
            return '\0';
        }
        return text_[at_++];
    }
    // The character is consumed even when it is the wrong one. At the end of the text the message
    // kept is that of next(), because it came first.
    bool expect(char character) { return fault_.require(next() == character, "JSON: not the character the grammar wants"); }

    Json parse() {
        skip_space();
        Json value;
        if (!fault_.require(at_ < text_.size(), "JSON: no value")) {
            return value;
        }
        // The first character chooses the kind of value and is only looked at here, since list()
        // and string() step over their own opening character.
        const char first = text_[at_];
        if (first == '{' || first == '[') {
            return list(first == '{');
        }
        if (first == '"') {
            value.kind = Json::Kind::string;
            value.text = string();
            return value;
        }
        if (text_.substr(at_, 4) == "null") {
            at_ += 4;
            return value;
        }
        value.kind = Json::Kind::number;
        // Numbers are plain digits that start with 1 to 9, so a sign, a zero, true and false are
        // all refused here. Of 12.5 the loop takes 12, and the point then fails in the caller,
        // which wants a comma or a closing character.
        fault_.require(first >= '1' && first <= '9', "JSON: not a value");
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value.number = value.number * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
        }
        return value;
    }

    /// An object or an array, its opening character next.
    Json list(bool object) {
        Json value;
        value.kind = object ? Json::Kind::object : Json::Kind::array;
        const char closing = object ? '}' : ']';
        ++at_;
        skip_space();
        // An empty list has to be recognised before the loop, which wants a value on each turn.
        // For the same reason a comma before the closing character is a fault: in [1,] the next
        // parse() meets the bracket.
        if (at_ < text_.size() && text_[at_] == closing) {
            ++at_;
            return value;
        }
        while (!fault_.met()) {
            skip_space();
            if (object) {
                // A key and a value are both added on each turn, even when reading one of them
                // fails, so the two vectors keep the same length, on which member() relies.
                value.keys.push_back(string());
                skip_space();
                expect(':');
                value.values.push_back(parse());
            } else {
                value.items.push_back(parse());
            }
            skip_space();
            const char after = next();
            if (after == closing) {
                break;
            }
            fault_.require(after == ',', "JSON: no comma between two values");
        }
        return value;
    }

    std::string string() {
        std::string text;
        if (!expect('"')) {
            return text;
        }
        while (!fault_.met()) {
            // Unsigned, so that bytes from 0x80 up count as above 0x20 and pass through unchanged
            // as parts of raw UTF-8. The NUL that next() gives at the end fails the test and ends
            // the loop.
            const auto character = static_cast<unsigned char>(next());
            if (!fault_.require(character >= 0x20, "JSON: a control character in a string") || character == '"') {
                break;
            }
            if (character != '\\') {
                text += static_cast<char>(character);
                continue;
            }
            const char escape = next();
            // The two strings match place by place: n is at index 5 of the first, and index 5 of
            // the second is a line feed.
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const std::size_t which = simple.find(escape); which != std::string_view::npos) {
                text += meaning[which];
                continue;
            }
            if (fault_.require(escape == 'u', "JSON: an unknown escape")) {
                append_utf8(text, code_unit());
            }
        }
        return text;
    }

    /// The four hex digits of a \u escape.
    unsigned code_unit() {
        unsigned code = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const char hex = next();
            // Setting bit 0x20 turns A to F into a to f and leaves the digits 0 to 9 as they are,
            // because they have that bit already.
            const std::size_t value = std::string_view("0123456789abcdef").find(static_cast<char>(hex | 0x20));
            if (!fault_.require(value != std::string_view::npos, "JSON: a \\u escape without four hex digits")) {
                return 0;
            }
            // Each digit adds four bits at the low end: 00e9 goes through 0, 0 and 0xE to 0xE9.
            code = code << 4 | static_cast<unsigned>(value);
        }
        // Surrogate pairs are not joined, so an escape reaches U+FFFF at most and append_utf8
        // needs no form of four bytes. Characters above that are read only as raw UTF-8.
        fault_.require(code < 0xD800 || code > 0xDFFF, "JSON: a surrogate, which no code page has");
        return code;
    }

    static void append_utf8(std::string& text, unsigned code) {
        // U+00E9 takes the second form and gives C3 A9; U+20AC takes the third and gives E2 82 AC.
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Fault& fault_;
};

/// The member `index` of `object`, which must be named `key`; a null when
/// it is not there.
const Json& member(const Json& object, std::size_t index, std::string_view key, Fault& fault) {
    // Static, because the function returns a reference and needs something that outlives the call
    // when the key is not there. The comparison that follows may fail on this null too, but the
    // fault about the key is already kept.
    static const Json none;
    // The kind and the index are tested before the key is read. A key present at another index
    // counts as missing, so the order of keys is part of what is compared.
    const bool there = object.kind == Json::Kind::object && index < object.keys.size() && object.keys[index] == key;
    return fault.require(there, "JSON: the key " + std::string(key) + " is missing or out of its place")
               ? object.values[index]
               : none;
}

void require_string(const Json& value, const std::string& expected, const std::string& what, Fault& fault) {
    // The kind is compared as well as the text, since a null has empty text and would otherwise
    // pass for an empty string.
    fault.require(value.kind == Json::Kind::string && value.text == expected,
                  "JSON " + what + ": '" + value.text + "', the oracle's '" + expected + "'");
}

void compare_record(const Json& object, const oracle::Record& record, drinks::CodePage code_page, Fault& fault) {
    const std::string where = "record " + std::to_string(record.number) + " ";
    // With exactly nine keys, and each of the nine then looked up at its own index, no extra or
    // repeated key can go unnoticed.
    fault.require(object.keys.size() == std::size(columns), "JSON: " + where + "has not nine keys");
    const Json& number = member(object, 0, columns[0], fault);
    fault.require(number.kind == Json::Kind::number && number.number == record.number, "JSON: " + where + "number");
    require_string(member(object, 1, columns[1], fault), utf8(code_page, record.name), where + "name", fault);
    require_string(member(object, 2, columns[2], fault), utf8(code_page, record.codes), where + "codes", fault);
    for (std::size_t table = 0; table < record.labels.size(); ++table) {
        const std::string_view column = columns[3 + table];
        const Json& labels = member(object, 3 + table, column, fault);
        // The sizes must agree before the loop below, which uses one index for both lists.
        if (!fault.require(labels.kind == Json::Kind::array && labels.items.size() == record.labels[table].size(),
                           "JSON: " + where + std::string(column) + ": not the oracle's labels")) {
            return;
        }
        for (std::size_t label = 0; label < labels.items.size(); ++label) {
            // Labels are compared just as the oracle gives them, without the conversion by utf8()
            // that the database's own text goes through.
            require_string(labels.items[label], record.labels[table][label], where + std::string(column), fault);
        }
    }
    require_string(member(object, 7, columns[7], fault), utf8(code_page, record.text), where + "text", fault);
    const Json& notes = member(object, 8, columns[8], fault);
    // Notes that are present but empty must be an empty string, and only absent notes may be null.
    if (record.notes) {
        require_string(notes, utf8(code_page, *record.notes), where + "notes", fault);
    } else {
        fault.require(notes.kind == Json::Kind::null, "JSON: " + where + "notes that drinks2 never gave are not null");
    }
}

void compare_json(std::string_view data, const oracle::Records& records, drinks::CodePage code_page, Fault& fault) {
    const Json document = JsonParser(data, fault).document();
    // A document that is no object has no keys, so this check refuses it too. A parse that failed
    // stops here, before its partial value is compared.
    if (fault.met() || !fault.require(document.keys.size() == 4, "JSON: not the four keys of the document")) {
        return;
    }
    require_string(member(document, 0, "format", fault), "drinkconv-1", "format", fault);
    require_string(member(document, 1, "code_page", fault), drinks::code_page_name(code_page), "code page", fault);
    const Json& list = member(document, 2, "records", fault);
    if (!fault.require(list.kind == Json::Kind::array && list.items.size() == records.records.size(),
                       "JSON: not the oracle's number of records")) {
        return;
    }
    for (std::size_t i = 0; i < list.items.size() && !fault.met(); ++i) {
        compare_record(list.items[i], records.records[i], code_page, fault);
    }
    const Json& trailing = member(document, 3, "trailing_text", fault);
    if (records.trailing_text) {
        require_string(trailing, utf8(code_page, *records.trailing_text), "trailing text", fault);
    } else {
        fault.require(trailing.kind == Json::Kind::null, "JSON: trailing text the oracle has not");
    }
}

/// The records of drinks.html: the texts of its script elements of data,
/// one after another, which nothing of the database may end early.
std::string page_records(std::string_view page, Fault& fault) {
    // Matched character for character, so a change in the page's script tag, even in the order of
    // its attributes, has to be made here as well.
    constexpr std::string_view opening = "<script type=\"application/json\" class=\"drinks-data\">";
    std::string records;
    std::size_t start = page.find(opening);
    fault.require(start != std::string_view::npos, "HTML: no element of records");
    while (start != std::string_view::npos && !fault.met()) {
        // The first closing tag after the opening one ends the element, as it does in a browser.
        // Record text that held such a tag would cut the JSON short here.
        const std::size_t end = page.find("</script>", start);
        if (!fault.require(end != std::string_view::npos, "HTML: an element of records not ended")) {
            break;
        }
        // The pieces are joined with nothing between them, so together they must form one JSON
        // document; a single element need not be valid JSON by itself.
        records.append(page.substr(start + opening.size(), end - start - opening.size()));
        start = page.find(opening, end);
    }
    // Nothing in the records may look like markup to the page's parser.
    fault.require(records.find_first_of("<>&") == std::string::npos, "HTML: markup characters among the records");
    return records;
}

/// The records as an export of UTF-8 has them: an editor's mark at the
/// start of the text is none of it, nor are the spaces after it.
oracle::Records without_utf8_mark(oracle::Records records) {
    const std::string mark = "\xEF\xBB\xBF";
    const auto drop = [&mark](std::string& text, const char* white) {
        // With position 0, rfind tests only whether the text starts with the mark. White space is
        // dropped only after a mark, so text without one keeps its leading spaces. A mark, two
        // spaces and Mocha become Mocha.
        if (text.rfind(mark, 0) == 0) {
            text.erase(0, mark.size());
            text.erase(0, text.find_first_not_of(white) == std::string::npos ? text.size() : text.find_first_not_of(white));
        }
    };
    // The start of the database's text is the name of the first record or, when there are no
    // records, the trailing text. Only in the second case are line feeds dropped along with the
    // spaces and tabs.
    if (!records.records.empty()) {
        drop(records.records.front().name, " \t");
    } else if (records.trailing_text) {
        drop(*records.trailing_text, " \t\n");
        if (records.trailing_text->empty()) {
            // Trailing text left empty becomes absent, so the comparison expects a null in the
            // JSON and no extra row in the CSV.
            records.trailing_text.reset();
        }
    }
    return records;
}

}  // namespace

// Returns an empty string when the export agrees with the oracle, otherwise the first fault met.
// The records given are copied, so dropping the mark doesn't change the caller's.
std::string mismatch(std::string_view exported, const drinks::Choices& choices, const oracle::Records& given) {
    const oracle::Records records = choices.code_page == drinks::CodePage::utf8 ? without_utf8_mark(given) : given;
    Fault fault;
    switch (choices.format) {
    case drinks::Format::csv:
        compare_csv(exported, static_cast<char>(drinks::delimiter_character(choices.delimiter)), records,
                    choices.code_page, fault);
        break;
    case drinks::Format::json:
        compare_json(exported, records, choices.code_page, fault);
        break;
    case drinks::Format::html: {
        const std::string json = page_records(exported, fault);
        // A page without sound elements of records keeps the fault that says so, and its text is
        // not parsed. Otherwise the joined records go through the same comparison as a JSON
        // export.
        if (!fault.met()) {
            compare_json(json, records, choices.code_page, fault);
        }
        break;
    }
    case drinks::Format::report:
        fault.require(false, "the report is no export");
        break;
    }
    // The text is copied into the returned string before the local Fault goes away.
    return fault.what();
}

}  // namespace export_reader
