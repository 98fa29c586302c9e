// SPDX-License-Identifier: MIT
// The four code pages' upper halves and their UTF-8 forms, made into tables
// when the program is compiled, and the scores that choose among them.
#include "drinks/code_pages.hpp"

#include <array>
#include <cstring>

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

const UpperHalf& upper_half(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return cp437_upper;
    case CodePage::cp850: return cp850_upper;
    case CodePage::cp1252: return cp1252_upper;
    case CodePage::latin1: return latin1_upper;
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

const Utf8Table& utf8_table(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return cp437_utf8;
    case CodePage::cp850: return cp850_utf8;
    case CodePage::cp1252: return cp1252_utf8;
    case CodePage::latin1: return latin1_utf8;
    }
    return cp437_utf8;
}

bool is_ascii_letter(unsigned char byte) {
    const unsigned char lower = byte | 0x20;
    return lower >= 'a' && lower <= 'z';
}

bool is_ascii_small_letter(unsigned char byte) { return byte >= 'a' && byte <= 'z'; }

/// The letters of Latin-1 and Latin Extended-A and B, the script of the
/// ASCII letters around them: not Greek, not a box, a sign or a symbol.
bool is_latin_letter(char32_t character) {
    return character >= 0xC0 && character <= 0x24F && character != 0xD7 && character != 0xF7;
}

/// The capitals among the Latin letters of the four pages: Latin-1's, and
/// the four 1252 adds (the rest it adds, and 850's dotless i, are small).
bool is_latin_capital(char32_t character) {
    return (character >= 0xC0 && character <= 0xDE && character != 0xD7) || character == 0x152 ||
           character == 0x160 || character == 0x178 || character == 0x17D;
}

/// No text holds the C1 controls: where a page decodes a byte into one,
/// the text was written in another.
bool is_control(char32_t character) { return character >= 0x80 && character <= 0x9F; }

/// Scores `byte`, above 0x7F, between the bytes `before` and `after`. A
/// capital straight after a small letter is no letter of the word: 850
/// has capitals where latin1 and 1252 have the small letters of words.
void score_byte(CodePageScores& scores, unsigned char before, unsigned char byte, unsigned char after) {
    const bool by_a_letter = is_ascii_letter(before) || is_ascii_letter(after);
    for (const CodePage code_page : code_pages) {
        const char32_t character = code_point(code_page, byte);
        std::int64_t& score = scores.scores[static_cast<std::size_t>(code_page)];
        if (is_control(character)) {
            --score;
        } else if (by_a_letter && is_latin_letter(character) &&
                   !(is_latin_capital(character) && is_ascii_small_letter(before))) {
            ++score;
        }
    }
}

}  // namespace

const char* code_page_name(CodePage code_page) {
    switch (code_page) {
    case CodePage::cp437: return "437";
    case CodePage::cp850: return "850";
    case CodePage::cp1252: return "1252";
    case CodePage::latin1: return "latin1";
    }
    return "437";
}

std::optional<CodePage> code_page_named(const char* name) {
    for (const CodePage code_page : code_pages) {
        if (std::strcmp(name, code_page_name(code_page)) == 0) {
            return code_page;
        }
    }
    return std::nullopt;
}

char32_t code_point(CodePage code_page, unsigned char byte) { return code_point_in(upper_half(code_page), byte); }

const Utf8& utf8_of(CodePage code_page, unsigned char byte) { return utf8_table(code_page)[byte]; }

std::size_t decode_to_utf8(CodePage code_page, const unsigned char* bytes, std::size_t count, char* utf8) {
    const Utf8Table& table = utf8_table(code_page);
    char* end = utf8;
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
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char byte = text[i];
        if (byte == '\r') {
            continue;
        }
        if (last > 0x7F) {
            score_byte(scores, before_last, last, byte);
        }
        before_last = last;
        last = byte;
    }
    scores.before_last = before_last;
    scores.last = last;
}

CodePage best_code_page(const CodePageScores& scores) {
    // The last byte has the end of the text after it, as a line end would be.
    CodePageScores ended = scores;
    const unsigned char line_feed = '\n';
    score_text(ended, &line_feed, 1);
    // Not the order of code_pages: see the header.
    constexpr CodePage in_a_tie[] = {CodePage::cp437, CodePage::latin1, CodePage::cp1252, CodePage::cp850};
    CodePage best = in_a_tie[0];
    for (const CodePage code_page : in_a_tie) {
        if (ended.scores[static_cast<std::size_t>(code_page)] > ended.scores[static_cast<std::size_t>(best)]) {
            best = code_page;
        }
    }
    return best;
}

}  // namespace drinks
