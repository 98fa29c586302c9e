// SPDX-License-Identifier: MIT
// The four code pages' upper halves and their UTF-8 forms, made into tables
// when the program is compiled, and the scores that choose among them.
#include "drinks/code_pages.hpp"

#include "textfile/system_io.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace drinks {

namespace {

/// The characters of the bytes 0x80 to 0xFF, in byte order; below them every
/// code page is ASCII.
using UpperHalf = std::array<char16_t, 128>;

// DOS, as the database was written: box drawing, Greek, symbols.
constexpr UpperHalf cp437_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// DOS in Western Europe: more accented letters, fewer box-drawing characters.
constexpr UpperHalf cp850_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Windows: the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are
// the C1 controls of the same value, as browsers decode them.
constexpr UpperHalf cp1252_upper = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr UpperHalf latin1_upper = [] {
    UpperHalf upper{};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        upper[i] = static_cast<char16_t>(0x80 + i);
    }
    return upper;
}();

// In UTF-8 a byte above 0x7F is a piece of a character: alone it stands for
// the replacement character.
constexpr UpperHalf utf8_upper = [] {
    UpperHalf upper{};
    upper.fill(0xFFFD);
    return upper;
}();

const UpperHalf& upper_half(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return cp437_upper;
    case CodePage::cp850: return cp850_upper;
    case CodePage::cp1252: return cp1252_upper;
    case CodePage::latin1: return latin1_upper;
    case CodePage::utf8: return utf8_upper;
    }
    return cp437_upper;
}

constexpr char32_t code_point_in(const UpperHalf& upper, unsigned char byte) {
    return byte < 0x80 ? byte : upper[byte - 0x80u];
}

constexpr Utf8 encode(char32_t character) {
    Utf8 utf8{};
    if (character < 0x80) {
        utf8.bytes[0] = static_cast<char>(character);
        utf8.length = 1;
    } else if (character < 0x800) {
        utf8.bytes[0] = static_cast<char>(0xC0 | (character >> 6));
        utf8.bytes[1] = static_cast<char>(0x80 | (character & 0x3F));
        utf8.length = 2;
    } else {
        // No code page here reaches past the Basic Multilingual Plane.
        utf8.bytes[0] = static_cast<char>(0xE0 | (character >> 12));
        utf8.bytes[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8.bytes[2] = static_cast<char>(0x80 | (character & 0x3F));
        utf8.length = 3;
    }
    return utf8;
}

using Utf8Table = std::array<Utf8, 256>;

constexpr Utf8Table make_utf8_table(const UpperHalf& upper) {
    Utf8Table table{};
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        table[byte] = encode(code_point_in(upper, static_cast<unsigned char>(byte)));
    }
    return table;
}

constexpr Utf8Table cp437_utf8 = make_utf8_table(cp437_upper);
constexpr Utf8Table cp850_utf8 = make_utf8_table(cp850_upper);
constexpr Utf8Table cp1252_utf8 = make_utf8_table(cp1252_upper);
constexpr Utf8Table latin1_utf8 = make_utf8_table(latin1_upper);
constexpr Utf8Table utf8_utf8 = make_utf8_table(utf8_upper);

const Utf8Table& utf8_table(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return cp437_utf8;
    case CodePage::cp850: return cp850_utf8;
    case CodePage::cp1252: return cp1252_utf8;
    case CodePage::latin1: return latin1_utf8;
    case CodePage::utf8: return utf8_utf8;
    }
    return cp437_utf8;
}

// --- How plausible a character is where it stands -------------------------------

/// What a character is to the characters beside it.
enum Neighbour : unsigned char {
    gap,               ///< a space, a line end, the start or end of the text
    mark,              ///< punctuation, a sign
    digit,
    accented_small,    ///< a small letter past ASCII
    accented_capital,  ///< a capital past ASCII
    small,             ///< a small ASCII letter that is no vowel
    vowel,             ///< a small ASCII vowel
    capital,           ///< an ASCII capital
};

constexpr bool is_letter(unsigned char neighbour) { return neighbour >= accented_small; }
constexpr bool is_ascii_letter(unsigned char neighbour) { return neighbour >= small; }
constexpr bool is_small(unsigned char neighbour) {
    return neighbour == small || neighbour == vowel || neighbour == accented_small;
}
constexpr bool is_capital(unsigned char neighbour) { return neighbour == capital || neighbour == accented_capital; }

/// What a character above U+007F is in Western European text.
enum class Kind : unsigned char {
    small_letter,
    capital_letter,
    opening,     ///< a quote or mark that opens: before a word
    closing,     ///< a quote that closes: after one
    guillemet_opening,  ///< « and ‹, which French sets apart by a space
    guillemet_closing,
    apostrophe,  ///< in a word, or closing a single quote
    en_dash,     ///< between spaces or numbers
    em_dash,     ///< between spaces or words
    currency,    ///< by a number
    ellipsis,    ///< after a word
    symbol,      ///< by a number or apart, not inside a word
    space,
    byte_order_mark,
    foreign,     ///< no such text holds it: Greek, boxes, math, superscript n
    control,
};

/// Where in a word a small letter may stand; a capital starts a word or
/// stands among capitals, and only À alone.
enum Places : unsigned char {
    inside = 1,
    starting = 2,
    ending = 4,
    alone = 8,
    after_vowel = 16,  ///< and only there
};

struct Reading {
    Kind kind;
    signed char weight;    ///< of a letter: 3 if common, 1 if rare
    unsigned char places;  ///< Places, of a letter
    unsigned char as;      ///< the Neighbour it is to others
};

constexpr bool among(std::u16string_view set, char32_t character) {
    return character <= 0xFFFF && set.find(static_cast<char16_t>(character)) != std::u16string_view::npos;
}

/// ASCII is never scored: only what it is beside a character above it counts.
constexpr Reading ascii_reading(char32_t character) {
    if (character == ' ' || character < 0x20 || character == 0x7F) {
        return {Kind::space, 0, 0, gap};
    }
    if (character >= '0' && character <= '9') {
        return {Kind::symbol, 0, 0, digit};
    }
    if (character >= 'A' && character <= 'Z') {
        return {Kind::capital_letter, 3, 0, capital};
    }
    if (character >= 'a' && character <= 'z') {
        return {Kind::small_letter, 3, inside, among(u"aeiouy", character) ? vowel : small};
    }
    return {Kind::symbol, 0, 0, mark};
}

/// The accented letters of the languages of Western Europe, the places
/// their words put them, and the punctuation their typed text holds.
constexpr Reading reading_of(char32_t character) {
    if (character < 0x80) {
        return ascii_reading(character);
    }
    if (character <= 0x9F) {
        return {Kind::control, 0, 0, mark};
    }
    constexpr std::u16string_view common_small = u"àáâãäåæçèéêëìíîïñòóôõöøùúûüß";
    constexpr std::u16string_view rare_small = u"ðýþÿœšž";
    if (among(common_small, character) || among(rare_small, character)) {
        const auto place = [character](std::u16string_view set, Places where) { return among(set, character) ? where : 0; };
        const auto places = static_cast<unsigned char>(
            (character == U'ß' ? after_vowel | inside | ending : inside) | place(u"áàäåæèéêíîóöøúüœ", starting) |
            place(u"àáâãåèéêëíìòóôöøùúûýÿ", ending) | place(u"àèéåöø", alone));
        return {Kind::small_letter, static_cast<signed char>(among(common_small, character) ? 3 : 1), places,
                accented_small};
    }
    constexpr std::u16string_view common_capital = u"ÀÁÂÄÅÆÇÈÉÊÍÑÓÔÖØÚÜ";
    if (among(common_capital, character) || among(u"ÃËÌÎÏÒÕÙÛÝÐÞŒŠŽŸ", character)) {
        return {Kind::capital_letter, static_cast<signed char>(among(common_capital, character) ? 3 : 1),
                static_cast<unsigned char>(character == U'À' ? alone : 0), accented_capital};
    }
    const auto punctuation = [](Kind kind, int weight) { return Reading{kind, static_cast<signed char>(weight), 0, mark}; };
    if (among(u"“‘„‚¿¡", character)) {
        return punctuation(Kind::opening, 3);
    }
    if (among(u"«‹", character)) {
        return punctuation(Kind::guillemet_opening, 3);
    }
    if (among(u"»›", character)) {
        return punctuation(Kind::guillemet_closing, 3);
    }
    switch (character) {
    case U'”': return punctuation(Kind::closing, 3);
    case U'’': return punctuation(Kind::apostrophe, 3);
    case U'–': return punctuation(Kind::en_dash, 2);
    case U'—': return punctuation(Kind::em_dash, 2);
    case U'…': return punctuation(Kind::ellipsis, 2);
    case 0xA0: return {Kind::space, 0, 0, gap};
    case 0xFEFF: return punctuation(Kind::byte_order_mark, 9);
    default: break;
    }
    if (among(u"€£¥¢", character)) {
        return punctuation(Kind::currency, 3);
    }
    if (among(u"°±²³¹´µ¶·¸ºª¼½¾×÷©®™§¨¯¦¬¤\u00AD•", character)) {
        return punctuation(Kind::symbol, 0);
    }
    return punctuation(Kind::foreign, 0);
}

/// How much a letter speaks for a page, by the place in a word it stands in.
constexpr int letter_plausibility(const Reading& reading, unsigned char before, unsigned char after) {
    if (reading.kind == Kind::capital_letter) {
        // A capital starts a word or stands among capitals.
        if (is_small(before) || (is_capital(before) && is_small(after)) || after == digit) {
            return -2;
        }
        // À stands alone at the start of a French sentence.
        return is_letter(before) || is_letter(after) || reading.places == alone ? reading.weight : 0;
    }
    // No small letter comes straight before a capital: ôGrandö is “Grand”.
    if (is_capital(after) || ((reading.places & after_vowel) != 0 && before != vowel && before != accented_small)) {
        return -2;
    }
    const Places place =
        is_letter(before) ? (is_letter(after) ? inside : ending) : (is_letter(after) ? starting : alone);
    return (reading.places & place) != 0 ? reading.weight : -2;
}

/// How much `reading` speaks for a page that decodes a byte into it, between
/// a `before` and an `after` (Neighbour).
constexpr int plausibility(const Reading& reading, unsigned char before, unsigned char after) {
    const bool apart = !is_letter(before) && !is_letter(after);
    switch (reading.kind) {
    case Kind::small_letter:
    case Kind::capital_letter: {
        const int score = letter_plausibility(reading, before, after);
        // A word of letters past ASCII alone is a line of boxes, say, in
        // another page; a letter alone is a word of its own.
        return score > 0 && !apart && !is_ascii_letter(before) && !is_ascii_letter(after) ? 0 : score;
    }
    case Kind::opening:
        return (before == gap || before == mark) && after != gap ? reading.weight : -1;
    case Kind::closing:
        return before != gap && (after == gap || after == mark) ? reading.weight : -1;
    case Kind::guillemet_opening: return before == gap || before == mark ? reading.weight : -1;
    case Kind::guillemet_closing: return after == gap || after == mark ? reading.weight : -1;
    case Kind::apostrophe:
        return (is_letter(before) && after != digit) || (!is_letter(before) && is_letter(after)) ? reading.weight : -1;
    case Kind::en_dash:
        return (before == gap && after == gap) || (before == digit && after == digit) ? reading.weight : -1;
    case Kind::em_dash:
        return (before == gap && after == gap) || (is_letter(before) && is_letter(after)) ? reading.weight : -1;
    case Kind::currency:
        return before == digit || after == digit || (before == gap && after == gap) ? reading.weight : -1;
    case Kind::ellipsis: return after == gap || after == mark ? reading.weight : -1;
    case Kind::symbol: return is_letter(before) && is_letter(after) ? -1 : 0;
    case Kind::space: return 0;
    case Kind::byte_order_mark: return before == gap ? reading.weight : 0;
    // A box or a Greek letter may stand apart, in a drawing, but not by a word.
    case Kind::foreign: return is_letter(before) || is_letter(after) ? -3 : 0;
    case Kind::control: return -6;
    }
    return 0;
}

using Readings = std::array<Reading, 128>;

constexpr Readings readings_of(const UpperHalf& upper) {
    Readings readings{};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        readings[i] = reading_of(upper[i]);
    }
    return readings;
}

constexpr Readings cp437_readings = readings_of(cp437_upper);
constexpr Readings cp850_readings = readings_of(cp850_upper);
constexpr Readings cp1252_readings = readings_of(cp1252_upper);
constexpr Readings latin1_readings = readings_of(latin1_upper);

/// The code pages of one byte a character.
constexpr CodePage single_byte_pages[] = {CodePage::cp437, CodePage::cp850, CodePage::cp1252, CodePage::latin1};

const Readings& readings(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return cp437_readings;
    case CodePage::cp850: return cp850_readings;
    case CodePage::cp1252: return cp1252_readings;
    case CodePage::latin1: return latin1_readings;
    case CodePage::utf8: break;
    }
    return cp437_readings;
}

constexpr std::array<unsigned char, 128> ascii_neighbours = [] {
    std::array<unsigned char, 128> neighbours{};
    for (unsigned byte = 0; byte < neighbours.size(); ++byte) {
        neighbours[byte] = ascii_reading(byte).as;
    }
    return neighbours;
}();

unsigned char neighbour(const Readings& page, unsigned char byte) {
    return byte < 0x80 ? ascii_neighbours[byte] : page[byte - 0x80u].as;
}

/// Scores `byte`, above 0x7F, between the bytes `before` and `after`, for
/// each page of one byte a character.
void score_byte(CodePageScores& scores, unsigned char before, unsigned char byte, unsigned char after) {
    for (const CodePage code_page : single_byte_pages) {
        const Readings& page = readings(code_page);
        scores.scores[static_cast<std::size_t>(code_page)] +=
            plausibility(page[byte - 0x80u], neighbour(page, before), neighbour(page, after));
    }
}

/// Takes the character that UTF-8 has read whole: the one before it, if
/// above U+007F, is scored now that what follows it is known.
void take_character(Utf8Reading& utf8, std::int64_t& score, char32_t character) {
    const unsigned char as = character < 0x80 ? ascii_neighbours[character] : reading_of(character).as;
    if (utf8.pending) {
        score += plausibility(reading_of(utf8.pending_character), utf8.before_pending, as);
        utf8.pending = false;
    }
    if (character > 0x7F) {
        utf8.pending = true;
        utf8.pending_character = character;
        utf8.before_pending = utf8.last;
        utf8.multibyte = true;
    }
    utf8.last = as;
}

/// Reads `byte` as UTF-8. Once a sequence went wrong, the text is no
/// UTF-8 and the rest is not looked at.
void take_utf8(Utf8Reading& utf8, std::int64_t& score, unsigned char byte) {
    if (utf8.malformed) {
        return;
    }
    if (utf8.length == 0 && byte < 0x80) {
        take_character(utf8, score, byte);
        return;
    }
    utf8.sequence[utf8.length++] = byte;
    const Utf8Sequence sequence = utf8_sequence(utf8.sequence, utf8.length);
    if (sequence.unfinished) {
        return;
    }
    utf8.length = 0;
    utf8.malformed = !sequence.well_formed;
    if (sequence.well_formed) {
        take_character(utf8, score, sequence.character);
    }
}

/// Where the ASCII at `at` ends, or nearly: whole words of eight bytes at a
/// time, none past `end`. Every page reads ASCII alike.
const unsigned char* ascii_end(const unsigned char* at, const unsigned char* end) {
    constexpr std::uint64_t top_bits = 0x8080808080808080u;
    for (std::uint64_t word = 0; end - at >= 8; at += 8) {
        std::memcpy(&word, at, sizeof word);
        if ((word & top_bits) != 0) {
            break;
        }
    }
    return at;
}

}  // namespace

const char* code_page_name(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return "437";
    case CodePage::cp850: return "850";
    case CodePage::cp1252: return "1252";
    case CodePage::latin1: return "latin1";
    case CodePage::utf8: return "utf8";
    }
    return "437";
}

const char* code_page_origin(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return "DOS";
    case CodePage::cp850: return "DOS in Western Europe";
    case CodePage::cp1252: return "Windows";
    case CodePage::latin1: return "ISO 8859-1";
    case CodePage::utf8: return "Unicode";
    }
    return "DOS";
}

bool same_ignoring_case(const char* a, const char* b) {
    // Option words fold as DOS names do: ASCII letters alone.
    return textfile::same_dos_name(a, b);
}

std::optional<CodePage> code_page_named(const char* name) {
    // Besides the names code_page_name gives, those of iconv and Python.
    struct Alias {
        const char* name;
        CodePage code_page;
    };
    constexpr Alias aliases[] = {
        {"cp437", CodePage::cp437},         {"ibm437", CodePage::cp437},      {"cp850", CodePage::cp850},
        {"ibm850", CodePage::cp850},        {"cp1252", CodePage::cp1252},     {"windows-1252", CodePage::cp1252},
        {"iso-8859-1", CodePage::latin1},   {"iso8859-1", CodePage::latin1},  {"latin-1", CodePage::latin1},
        {"utf-8", CodePage::utf8},
    };
    for (const CodePage code_page : code_pages) {
        if (same_ignoring_case(name, code_page_name(code_page))) {
            return code_page;
        }
    }
    for (const Alias& alias : aliases) {
        if (same_ignoring_case(name, alias.name)) {
            return alias.code_page;
        }
    }
    return std::nullopt;
}

char32_t code_point(CodePage code_page, unsigned char byte) { return code_point_in(upper_half(code_page), byte); }

const Utf8& utf8_of(CodePage code_page, unsigned char byte) { return utf8_table(code_page)[byte]; }

Utf8Sequence utf8_sequence(const unsigned char* bytes, std::size_t count) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return {1, true, false, lead};
    }
    const std::size_t length = lead < 0xC2 || lead > 0xF4 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0) {
        return {1, false, false, 0};
    }
    // Neither a longer form than needed, nor a surrogate, nor past U+10FFFF:
    // the second byte's range says so.
    const unsigned char second_least = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char second_most = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    char32_t character = lead & (0x7F >> length);
    for (std::size_t at = 1; at < length; ++at) {
        if (at == count) {
            return {at, false, true, 0};
        }
        const unsigned char byte = bytes[at];
        const unsigned char least = at == 1 ? second_least : 0x80;
        const unsigned char most = at == 1 ? second_most : 0xBF;
        if (byte < least || byte > most) {
            return {at, false, false, 0};
        }
        character = character << 6 | (byte & 0x3Fu);
    }
    return {length, true, false, character};
}

std::size_t decode_to_utf8(CodePage code_page, const unsigned char* bytes, std::size_t count, char* utf8) {
    char* end = utf8;
    if (code_page == CodePage::utf8) {
        for (std::size_t at = 0; at < count;) {
            const Utf8Sequence sequence = utf8_sequence(bytes + at, count - at);
            const std::string_view character = sequence.well_formed
                                                   ? std::string_view(reinterpret_cast<const char*>(bytes + at), sequence.length)
                                                   : std::string_view("\xEF\xBF\xBD");
            std::memcpy(end, character.data(), character.size());
            end += character.size();
            at += sequence.length;
        }
        return static_cast<std::size_t>(end - utf8);
    }
    const Utf8Table& table = utf8_table(code_page);
    for (std::size_t i = 0; i < count; ++i) {
        const Utf8& character = table[bytes[i]];
        std::memcpy(end, character.bytes, character.length);
        end += character.length;
    }
    return static_cast<std::size_t>(end - utf8);
}

void score_text(CodePageScores& scores, const unsigned char* text, std::size_t count) {
    // In locals, as the text's bytes could alias the struct's: the compiler
    // would load and store them again for every byte.
    unsigned char before_last = scores.before_last;
    unsigned char last = scores.last;
    std::int64_t& utf8_score = scores.scores[static_cast<std::size_t>(CodePage::utf8)];
    const unsigned char* at = text;
    const unsigned char* const end = text + count;
    while (at != end) {
        // Between two characters, a run of ASCII changes nothing but what
        // its last two bytes, carriage returns aside, are to the next.
        if (last < 0x80 && !scores.utf8.pending && scores.utf8.length == 0) {
            const unsigned char* const run_end = ascii_end(at, end);
            if (run_end != at) {
                unsigned char tail[2];
                int found = 0;
                for (const unsigned char* back = run_end; back != at && found < 2;) {
                    if (*--back != '\r') {
                        tail[found++] = *back;
                    }
                }
                before_last = found == 2 ? tail[1] : found == 1 ? last : before_last;
                last = found != 0 ? tail[0] : last;
                // Text that went wrong as UTF-8 is not read as UTF-8 again.
                scores.utf8.last = scores.utf8.malformed ? scores.utf8.last : ascii_neighbours[last];
                at = run_end;
                continue;
            }
        }
        const unsigned char byte = *at++;
        if (byte == '\r') {
            continue;
        }
        if (last > 0x7F) {
            score_byte(scores, before_last, last, byte);
        }
        take_utf8(scores.utf8, utf8_score, byte);
        scores.accented = scores.accented || byte > 0x7F;
        before_last = last;
        last = byte;
    }
    scores.before_last = before_last;
    scores.last = last;
}

CodePage best_code_page(const CodePageScores& scores) {
    // The last character has the end of the text after it, as a line end
    // would be; a sequence it leaves unfinished is no UTF-8.
    CodePageScores ended = scores;
    const unsigned char line_feed = '\n';
    score_text(ended, &line_feed, 1);
    const auto score = [&ended](CodePage code_page) { return ended.scores[static_cast<std::size_t>(code_page)]; };
    // Not the order of code_pages: see the header.
    constexpr CodePage in_a_tie[] = {CodePage::cp437, CodePage::latin1, CodePage::cp1252, CodePage::cp850};
    CodePage best = in_a_tie[0];
    for (const CodePage code_page : in_a_tie) {
        if (score(code_page) > score(best)) {
            best = code_page;
        }
    }
    const bool utf8 = ended.utf8.multibyte && !ended.utf8.malformed;
    return utf8 && score(CodePage::utf8) >= score(best) ? CodePage::utf8 : best;
}

}  // namespace drinks
