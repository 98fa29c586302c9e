// SPDX-License-Identifier: MIT
// The export sink fed from memory files, in both formats, against the
// oracle's records. The input is one byte that chooses the code page (its
// low two bits) and the CSV delimiter (the next ones), then what the
// conversion target takes: a 4-byte little-endian length of drinks1.dat,
// its bytes, then the bytes of drinks2.dat.
//
// The CSV is read back by a minimal RFC 4180 reader of this file's own and
// the JSON by a minimal RFC 8259 parser, so that a divergence in quoting,
// escaping, the delimiter or the apostrophe before a formula's start is a
// finding. The oracle's text is the database's bytes; it is made UTF-8
// with the program's code page tables, which code_pages_test pins to iconv.

#include "../oracle.hpp"
#include "../test_support.hpp"
#include "drinks/code_pages.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) {
        finding(what);
    }
}

// --- What the oracle's records must be in the files --------------------------

std::string utf8(drinks::CodePage code_page, const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        const drinks::Utf8& character = drinks::utf8_of(code_page, static_cast<unsigned char>(byte));
        text.append(character.bytes, character.length);
    }
    return text;
}

/// A text field of CSV: what a spreadsheet would take for a formula has an
/// apostrophe before it.
std::string csv_text(const std::string& text) {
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

using Rows = std::vector<std::vector<std::string>>;

Rows expected_rows(const oracle::Records& records, drinks::CodePage code_page) {
    Rows rows = {{"record", "name", "codes", "drink_type", "temperature", "serve_at", "seasons", "text", "notes"}};
    for (const oracle::Record& record : records.records) {
        rows.push_back({std::to_string(record.number), csv_text(utf8(code_page, record.name)),
                        utf8(code_page, record.codes), joined(record.labels[0]), joined(record.labels[1]),
                        joined(record.labels[2]), joined(record.labels[3]), csv_text(utf8(code_page, record.text)),
                        record.notes ? csv_text(utf8(code_page, *record.notes)) : ""});
    }
    if (records.trailing_text) {
        rows.push_back({"", csv_text(utf8(code_page, *records.trailing_text)), "", "", "", "", "", "", ""});
    }
    return rows;
}

// --- A minimal RFC 4180 reader -----------------------------------------------

/// Rows of CRLF-ended records whose fields are split at `delimiter`; a
/// quoted field may hold anything, its quotes doubled. Anything else is a
/// finding: a quote inside a field that is not quoted, a CR that ends no
/// row, text after a closing quote, a last row without its CRLF.
Rows read_csv(std::string_view data, char delimiter) {
    require(data.substr(0, 3) == "\xEF\xBB\xBF", "CSV: no byte-order mark");
    data.remove_prefix(3);
    Rows rows;
    std::vector<std::string> row;
    std::size_t at = 0;
    while (at < data.size()) {
        std::string field;
        if (data[at] == '"') {
            for (++at;; ++at) {
                require(at < data.size(), "CSV: a quoted field is not closed");
                if (data[at] == '"') {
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
            for (; at < data.size() && data[at] != delimiter && data[at] != '\r'; ++at) {
                require(data[at] != '"' && data[at] != '\n', "CSV: a quote or a line feed in a field not quoted");
                field += data[at];
            }
        }
        row.push_back(field);
        require(at < data.size(), "CSV: the last row has no line end");
        if (data[at] == delimiter) {
            ++at;
            continue;
        }
        require(data.substr(at, 2) == "\r\n", "CSV: a field is followed by neither the delimiter nor CR LF");
        at += 2;
        rows.push_back(std::move(row));
        row.clear();
    }
    return rows;
}

// --- A minimal RFC 8259 parser -----------------------------------------------

struct Json {
    enum class Kind { null, number, string, array, object } kind = Kind::null;
    std::uint64_t number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::string> keys;  ///< in the file's order
    std::vector<Json> values;       ///< of the keys
};

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    Json document() {
        Json value = parse();
        skip_space();
        require(at_ == text_.size(), "JSON: text after the document");
        return value;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }
    char next() {
        require(at_ < text_.size(), "JSON: the document ends early");
        return text_[at_++];
    }
    void expect(char character) { require(next() == character, "JSON: not the character the grammar wants"); }

    Json parse() {
        skip_space();
        require(at_ < text_.size(), "JSON: no value");
        Json value;
        const char first = text_[at_];
        if (first == '{') {
            value.kind = Json::Kind::object;
            ++at_;
            skip_space();
            if (text_.substr(at_, 1) == "}") {
                ++at_;
                return value;
            }
            for (;;) {
                skip_space();
                std::string key = string();
                skip_space();
                expect(':');
                value.keys.push_back(std::move(key));
                value.values.push_back(parse());
                skip_space();
                if (next() == '}') {
                    return value;
                }
                --at_;
                expect(',');
            }
        }
        if (first == '[') {
            value.kind = Json::Kind::array;
            ++at_;
            skip_space();
            if (text_.substr(at_, 1) == "]") {
                ++at_;
                return value;
            }
            for (;;) {
                value.items.push_back(parse());
                skip_space();
                if (next() == ']') {
                    return value;
                }
                --at_;
                expect(',');
            }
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
        require(first >= '1' && first <= '9', "JSON: not a value");
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value.number = value.number * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
        }
        return value;
    }

    std::string string() {
        expect('"');
        std::string text;
        for (;;) {
            const auto character = static_cast<unsigned char>(next());
            require(character >= 0x20, "JSON: a control character in a string");
            if (character == '"') {
                return text;
            }
            if (character != '\\') {
                text += static_cast<char>(character);
                continue;
            }
            const char escape = next();
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const std::size_t which = simple.find(escape); which != std::string_view::npos) {
                text += meaning[which];
                continue;
            }
            require(escape == 'u', "JSON: an unknown escape");
            unsigned code = 0;
            for (int digit = 0; digit < 4; ++digit) {
                const char hex = next();
                const std::size_t value = std::string_view("0123456789abcdef").find(static_cast<char>(hex | 0x20));
                require(value != std::string_view::npos, "JSON: a \\u escape without four hex digits");
                code = code << 4 | static_cast<unsigned>(value);
            }
            require(code < 0xD800 || code > 0xDFFF, "JSON: a surrogate, which no code page has");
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
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

const Json& member(const Json& object, std::size_t index, const char* key) {
    require(object.kind == Json::Kind::object && index < object.keys.size() && object.keys[index] == key,
            "JSON: a key missing or out of its place");
    return object.values[index];
}

void require_string(const Json& value, const std::string& expected, const char* what) {
    require(value.kind == Json::Kind::string, "JSON: a field that should be a string is not");
    fuzz_support::require_equal(value.text, expected, what);
}

void check_json(const std::string& data, const oracle::Records& records, drinks::CodePage code_page) {
    const Json document = JsonParser(data).document();
    require(document.keys.size() == 4, "JSON: not the four keys of the document");
    require_string(member(document, 0, "format"), "drinkconv-1", "JSON format");
    require_string(member(document, 1, "code_page"), drinks::code_page_name(code_page), "JSON code page");
    const Json& list = member(document, 2, "records");
    require(list.kind == Json::Kind::array && list.items.size() == records.records.size(),
            "JSON: not the oracle's number of records");
    static const char* const keys[] = {"record",      "name",     "codes",   "drink_type", "temperature",
                                       "serve_at",    "seasons",  "text",    "notes"};
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const Json& object = list.items[i];
        const oracle::Record& record = records.records[i];
        require(object.keys.size() == std::size(keys), "JSON: a record without its nine keys");
        const Json& number = member(object, 0, keys[0]);
        require(number.kind == Json::Kind::number && number.number == record.number, "JSON: a record's number");
        require_string(member(object, 1, keys[1]), utf8(code_page, record.name), "JSON name");
        require_string(member(object, 2, keys[2]), utf8(code_page, record.codes), "JSON codes");
        for (std::size_t table = 0; table < 4; ++table) {
            const Json& labels = member(object, 3 + table, keys[3 + table]);
            require(labels.kind == Json::Kind::array && labels.items.size() == record.labels[table].size(),
                    "JSON: not the oracle's labels");
            for (std::size_t label = 0; label < labels.items.size(); ++label) {
                require_string(labels.items[label], record.labels[table][label], "JSON label");
            }
        }
        require_string(member(object, 7, keys[7]), utf8(code_page, record.text), "JSON text");
        const Json& notes = member(object, 8, keys[8]);
        if (record.notes) {
            require_string(notes, utf8(code_page, *record.notes), "JSON notes");
        } else {
            require(notes.kind == Json::Kind::null, "JSON: notes that drinks2 never gave are not null");
        }
    }
    const Json& trailing = member(document, 3, "trailing_text");
    if (records.trailing_text) {
        require_string(trailing, utf8(code_page, *records.trailing_text), "JSON trailing text");
    } else {
        require(trailing.kind == Json::Kind::null, "JSON: trailing text the oracle has not");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    constexpr drinks::CodePage code_pages[] = {drinks::CodePage::cp437, drinks::CodePage::cp850,
                                               drinks::CodePage::cp1252, drinks::CodePage::latin1};
    const drinks::CodePage code_page = code_pages[data[0] & 3];
    const drinks::DelimiterName& delimiter = drinks::delimiter_names[(data[0] >> 2) % std::size(drinks::delimiter_names)];
    ++data;
    --size;
    std::size_t declared = 0;
    for (int at = 3; at >= 0; --at) {
        declared = declared << 8 | data[at];
    }
    const std::size_t first_size = std::min(declared, size - 4);
    const std::string drinks1(reinterpret_cast<const char*>(data + 4), first_size);
    const std::string drinks2(reinterpret_cast<const char*>(data + 4 + first_size), size - 4 - first_size);
    const oracle::Records records = oracle::records(drinks1, drinks2);

    drinks::Choices choices{.format = drinks::Format::csv, .code_page = code_page, .delimiter = delimiter.delimiter};
    const testing_support::Converted csv = testing_support::convert_in_memory(drinks1, drinks2, choices);
    if (read_csv(csv.report, static_cast<char>(delimiter.character)) != expected_rows(records, code_page)) {
        finding("CSV differs from the oracle's records");
    }
    choices.format = drinks::Format::json;
    const testing_support::Converted json = testing_support::convert_in_memory(drinks1, drinks2, choices);
    check_json(json.report, records, code_page);
    // Each is the same run: the console shows the records it framed.
    fuzz_support::require_equal(csv.console, oracle::convert(drinks1, drinks2).standard_output, "CSV's console");
    fuzz_support::require_equal(json.console, csv.console, "JSON's console");
    return 0;
}
