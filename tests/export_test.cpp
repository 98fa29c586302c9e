// SPDX-License-Identifier: MIT
// The exports in process: each format's bytes for a table of record shapes,
// and fields longer than the sink holds.
#include "drinks/export.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

using testing_support::convert_in_memory;

/// Which field of the record is too long to be held whole.
enum class LongField { name, text, notes };

struct LongFieldCase {
    const char* name;
    drinks::Format format;
    LongField field;
    std::size_t capacity;
    /// Put before the long field, after blanks that the field loses.
    const char* start = "";
};

void PrintTo(const LongFieldCase& c, std::ostream* os) { *os << c.name; }

/// Text that every format must change: a code page 437 byte (e with an
/// acute accent), a tab, quotes and a comma. No code digit, so that it can
/// be a name; it ends in a space, which the field loses at its end.
const std::string piece = "Caf\x82\t\"o,k\" ";
constexpr int pieces = 20;

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

/// The long field as each format writes it, quotes around it included.
std::string written(drinks::Format format) {
    const std::string decoded = format == drinks::Format::json ? "Caf\xC3\xA9\\t\\\"o,k\\\" " : "Caf\xC3\xA9\t\"\"o,k\"\" ";
    std::string all = repeated(decoded, pieces);
    all.pop_back();
    return "\"" + all + "\"";
}

class LongFieldTest : public ::testing::TestWithParam<LongFieldCase> {};

// A field longer than the sink can hold is written as it comes, by another
// path than a whole one: the file must come out the same, every byte of the
// field decoded, in its place.
TEST_P(LongFieldTest, IsWrittenWholeAndInItsPlace) {
    const LongFieldCase& c = GetParam();
    const std::string text = " \t" + std::string(c.start) + repeated(piece, pieces);
    ASSERT_GT(text.size(), c.capacity);
    // The other fields, with the blanks held after them, fit the smallest
    // capacity, so that they are written whole in both runs.
    const std::string name = c.field == LongField::name ? text : "Sour";
    const std::string rest = c.field == LongField::text ? text : "iced";
    const std::string notes = c.field == LongField::notes ? text : "salt";
    const std::string drinks1 = name + " 21 13  3451234 " + rest + "\r\nPunch 11 11  1111111 last\r\n";
    const std::string drinks2 = notes + "\r\nbowl\r\n";

    drinks::Choices small{.format = c.format, .field_capacity = c.capacity};
    const std::string spilled = convert_in_memory(drinks1, drinks2, small).report;
    const std::string whole = convert_in_memory(drinks1, drinks2, {.format = c.format}).report;
    EXPECT_EQ(spilled, whole);

    const bool json = c.format == drinks::Format::json;
    const char* before[] = {json ? "\"name\":" : "\r\n1,", json ? "\"text\":" : "Spring; Summer; Fall; Winter,",
                            json ? "\"notes\":" : "iced,"};
    const char* after[] = {json ? ",\"codes\"" : ",21 13", json ? ",\"notes\"" : ",salt", json ? "}" : "\r\n"};
    const auto field = static_cast<std::size_t>(c.field);
    // CSV puts an apostrophe before a formula's start, inside the quotes.
    std::string field_text = written(c.format);
    field_text.insert(1, std::string(c.format == drinks::Format::csv && *c.start != '\0' ? "'" : "") + c.start);
    EXPECT_NE(spilled.find(before[field] + field_text + after[field]), std::string::npos) << spilled;
}

constexpr drinks::Format csv = drinks::Format::csv;
constexpr drinks::Format json = drinks::Format::json;

const LongFieldCase long_field_cases[] = {
    {"csv_name_held_six_bytes", csv, LongField::name, 6},
    {"csv_name", csv, LongField::name, 7},
    {"csv_text", csv, LongField::text, 7},
    {"csv_notes", csv, LongField::notes, 7},
    {"csv_notes_nearly_held", csv, LongField::notes, 200},
    {"json_name_held_six_bytes", json, LongField::name, 6},
    {"json_name", json, LongField::name, 7},
    {"json_text", json, LongField::text, 7},
    {"json_notes", json, LongField::notes, 7},
    {"json_text_nearly_held", json, LongField::text, 200},
    // The sink must tell a formula from the first bytes it held, when it
    // starts to write the field.
    {"csv_name_starting_a_formula_held_six_bytes", csv, LongField::name, 6, "="},
    {"csv_text_starting_a_formula", csv, LongField::text, 7, "+"},
    {"csv_notes_starting_a_formula", csv, LongField::notes, 7, "@"},
    {"csv_notes_starting_a_formula_nearly_held", csv, LongField::notes, 200, "-"},
    {"json_text_starting_a_formula", json, LongField::text, 7, "="},
};

INSTANTIATE_TEST_SUITE_P(Fields, LongFieldTest, ::testing::ValuesIn(long_field_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A long field of UTF-8 is written as it comes too, in pieces that may end
// inside a character: no character may be split into replacements. (CSV
// quotes a field it writes so; JSON writes it as a whole one.)
TEST(LongUtf8Field, KeepsEveryCharacterWhereverThePiecesEnd) {
    const std::string text = repeated("\xC3\x91" "and\xC3\xBA \xF0\x9F\x8D\xB9 \xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D ", 6);
    const std::string drinks1 = text + " 21 13  3451234 " + text + "\r\n";
    const std::string drinks2 = text + "\r\n";
    const std::string kept = text.substr(0, text.size() - 1);
    for (const drinks::Format format : {csv, json}) {
        const drinks::Choices whole{.format = format, .code_page = drinks::CodePage::utf8};
        const std::string expected = convert_in_memory(drinks1, drinks2, whole).report;
        // The longest character, four bytes, fits the smallest.
        for (std::size_t capacity = 4; capacity <= 20; ++capacity) {
            drinks::Choices small = whole;
            small.field_capacity = capacity;
            const std::string spilled = convert_in_memory(drinks1, drinks2, small).report;
            EXPECT_EQ(spilled.find("\xEF\xBF\xBD"), std::string::npos) << "holding " << capacity << ": " << spilled;
            EXPECT_NE(spilled.find("\"" + kept + "\""), std::string::npos) << "holding " << capacity << ": " << spilled;
            if (format == json) {
                EXPECT_EQ(spilled, expected) << "holding " << capacity;
            }
        }
    }
}

/// A format and the records it must write for `escaped_drinks1` and
/// `escaped_drinks2`, line ends included: the first two, then the third.
struct EscapeCase {
    const char* name;
    drinks::Choices choices;
    const char* records;
    const char* third;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

/// Every byte that some format changes or quotes, in every place a value
/// stands: the name, the codes, the rest of the line and the notes; then a
/// record of plain ASCII that only CSV quotes (a delimiter, a formula's
/// start) or leaves bare, a tab among the blanks cut from its end; then
/// codes that only the page escapes.
const std::string escaped_drinks1 = "N<a> \"q\",\\ 2<>&\",\\ 1 3 4  <i>&\"x\",\\ \r\n"
                                    "=plain, name 11 11  1111111 just text \t \r\n"
                                    "third 3<>&, 1 3 4 1  x\r\n";
const std::string escaped_drinks2 = "notes <&> \"n\",\\\r\na, b\r\ny\r\n";

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Values are gathered and written by other paths when they hold only
// printable ASCII than when they hold a byte the format changes, and the
// codes by a path of their own: each must come out as the format wants.
TEST_P(EscapeTest, EveryValueIsEscapedAndQuotedWhereverItStands) {
    const EscapeCase& c = GetParam();
    const std::string file = convert_in_memory(escaped_drinks1, escaped_drinks2, c.choices).report;
    EXPECT_NE(file.find(c.records), std::string::npos) << file;
    EXPECT_NE(file.find(c.third), std::string::npos) << file;
}

const EscapeCase escape_cases[] = {
    {"json", {.format = json},
     R"({"record":1,"name":"N<a> \"q\",\\","codes":"2<>&\",\\ 1 3 4 ","drink_type":["Cocktail"],"temperature":[],)"
     R"("serve_at":["Brunch"],"seasons":["Fall","Winter"],"text":"<i>&\"x\",\\","notes":"notes <&> \"n\",\\"},)"
     "\r\n"
     R"({"record":2,"name":"=plain, name","codes":"11 11  1111111","drink_type":["Blender","Blender"],)"
     R"("temperature":["Cold","Cold"],"serve_at":["Brunch","Brunch","Brunch"],)"
     R"("seasons":["Spring","Spring","Spring","Spring"],"text":"just text","notes":"a, b"},)"
     "\r\n",
     R"({"record":3,"name":"third","codes":"3<>&, 1 3 4 1 ","drink_type":["Coffee"],"temperature":[],)"
     R"("serve_at":["Cocktails"],"seasons":["Winter","Spring"],"text":"x","notes":"y"})"
     "\r\n"},
    {"html", {.format = drinks::Format::html},
     R"({"record":1,"name":"N\u003ca\u003e \"q\",\\","codes":"2\u003c\u003e\u0026\",\\ 1 3 4 ",)"
     R"("drink_type":["Cocktail"],"temperature":[],"serve_at":["Brunch"],"seasons":["Fall","Winter"],)"
     R"("text":"\u003ci\u003e\u0026\"x\",\\","notes":"notes \u003c\u0026\u003e \"n\",\\"},)",
     R"({"record":3,"name":"third","codes":"3\u003c\u003e\u0026, 1 3 4 1 ","drink_type":["Coffee"],)"
     R"("temperature":[],"serve_at":["Cocktails"],"seasons":["Winter","Spring"],"text":"x","notes":"y"})"},
    {"csv_by_commas", {.format = csv},
     "\r\n"
     R"(1,"N<a> ""q"",\","2<>&"",\ 1 3 4 ",Cocktail,,Brunch,Fall; Winter,"<i>&""x"",\","notes <&> ""n"",\")"
     "\r\n"
     R"(2,"'=plain, name",11 11  1111111,Blender; Blender,Cold; Cold,Brunch; Brunch; Brunch,)"
     R"(Spring; Spring; Spring; Spring,just text,"a, b")"
     "\r\n",
     "\r\n3,third,\"3<>&, 1 3 4 1 \",Coffee,,Cocktails,Winter; Spring,x,y\r\n"},
    {"csv_by_semicolons", {.format = csv, .delimiter = drinks::Delimiter::semicolon},
     "\r\n"
     R"(1;"N<a> ""q"",\";"2<>&"",\ 1 3 4 ";Cocktail;;Brunch;"Fall; Winter";"<i>&""x"",\";"notes <&> ""n"",\")"
     "\r\n"
     R"(2;"'=plain, name";11 11  1111111;"Blender; Blender";"Cold; Cold";"Brunch; Brunch; Brunch";)"
     R"("Spring; Spring; Spring; Spring";just text;a, b)"
     "\r\n",
     "\r\n3;third;3<>&, 1 3 4 1 ;Coffee;;Cocktails;\"Winter; Spring\";x;y\r\n"},
    {"csv_by_tabs", {.format = csv, .delimiter = drinks::Delimiter::tab},
     "\r\n"
     "1\t\"N<a> \"\"q\"\",\\\"\t\"2<>&\"\",\\ 1 3 4 \"\tCocktail\t\tBrunch\tFall; Winter\t\"<i>&\"\"x\"\",\\\"\t"
     "\"notes <&> \"\"n\"\",\\\"\r\n"
     "2\t\"'=plain, name\"\t11 11  1111111\tBlender; Blender\tCold; Cold\tBrunch; Brunch; Brunch\t"
     "Spring; Spring; Spring; Spring\tjust text\ta, b\r\n",
     "\r\n3\tthird\t3<>&, 1 3 4 1 \tCoffee\t\tCocktails\tWinter; Spring\tx\ty\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Formats, EscapeTest, ::testing::ValuesIn(escape_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct TitleCase {
    const char* name;
    drinks::Choices choices;
    std::string title;  // what <title> and the heading hold
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

// drinks.html names the folder the database came from (its own name, as
// resolve_operand gives it) and its code page,
// in its title and its heading; the name is the user's bytes, which never
// become markup nor make the page's UTF-8 wrong.
TEST_P(TitleTest, NamesTheFolderAndTheCodePageSafely) {
    const TitleCase& c = GetParam();
    const std::string file = convert_in_memory(escaped_drinks1, escaped_drinks2, c.choices).report;
    EXPECT_NE(file.find("\r\n<title>" + c.title + "</title>\r\n"), std::string::npos) << file.substr(0, 600);
    EXPECT_NE(file.find("\r\n<h1>" + c.title + "</h1>\r\n"), std::string::npos);
}

constexpr drinks::Format html = drinks::Format::html;
const std::string replacement = "\xEF\xBF\xBD";

const TitleCase title_cases[] = {
    {"the_current_folder", {.format = html}, "Drinks (code page 437)"},
    {"a_folder", {.format = html, .folder = "old-disk"}, "Drinks of old-disk (code page 437)"},
    {"another_code_page", {.format = html, .code_page = drinks::CodePage::cp850, .folder = "old-disk"},
     "Drinks of old-disk (code page 850)"},
    {"markup", {.format = html, .folder = "<script>x('&\"')<\u2215script>"},
     "Drinks of &lt;script&gt;x(&#39;&amp;&quot;&#39;)&lt;\u2215script&gt; (code page 437)"},
    {"utf8_kept", {.format = html, .folder = "caf\xC3\xA9 \xF0\x9F\x8D\xB8 \xE2\x82\xAC"},
     "Drinks of caf\xC3\xA9 \xF0\x9F\x8D\xB8 \xE2\x82\xAC (code page 437)"},
    {"controls", {.format = html, .folder = "a\tb\x01\x7F"},
     "Drinks of a" + replacement + "b" + replacement + replacement + " (code page 437)"},
    // A Latin-1 byte, an overlong slash, a surrogate, past U+10FFFF, a
    // lone continuation and a sequence cut short: each byte replaced, but
    // the start of a character cut short, which is one, as browsers read it.
    {"no_utf8", {.format = html, .folder = "caf\xE9 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \x80 \xE2\x82"},
     "Drinks of caf" + replacement + " " + replacement + replacement + " " + replacement + replacement +
         replacement + " " + replacement + replacement + replacement + replacement + " " + replacement + " " +
         replacement + " (code page 437)"},
};

INSTANTIATE_TEST_SUITE_P(Html, TitleTest, ::testing::ValuesIn(title_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
