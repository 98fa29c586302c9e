// SPDX-License-Identifier: MIT
// The code pages a database may be written in, the decoding of their
// bytes into Unicode for the exports and the page, and the choice of the
// one a database's text reads best in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace drinks {

/// The character sets a database may have been written in. The codes and
/// the report never depend on it; only text decoded into Unicode does.
enum class CodePage {
    cp437,   ///< what DOS wrote in most of the world
    cp850,   ///< DOS in Western Europe
    cp1252,  ///< Windows
    latin1,  ///< ISO 8859-1
    utf8,    ///< what editors save today; a byte may be part of a character
};

/// Every code page, in the order the help and the mistakes list them.
inline constexpr CodePage code_pages[] = {CodePage::cp437, CodePage::cp850, CodePage::cp1252, CodePage::latin1,
                                          CodePage::utf8};

/// What --code-page takes, and the page passes, for "choose it from the
/// text" (best_code_page).
inline constexpr const char* auto_code_page_name = "auto";

/// The name a user gives for it, as the command line takes it and the JSON
/// export records it: "437", "850", "1252", "latin1" or "utf8".
const char* code_page_name(CodePage code_page);

/// A few words on where text in it comes from, for a person: "Windows".
const char* code_page_origin(CodePage code_page);

/// The code page `name` stands for, in any case: the name code_page_name
/// gives, or one of those iconv, Python and editors give it ("cp850",
/// "IBM437", "windows-1252", "ISO-8859-1", "utf-8"); or nothing.
std::optional<CodePage> code_page_named(const char* name);

/// Whether `a` and `b` are the same in ASCII, whatever the case of their
/// letters: the command line's and the page's values are.
bool same_ignoring_case(const char* a, const char* b);

/// The Unicode character that `byte` stands for. The bytes 0x00 to 0x7F are
/// ASCII in every code page, the controls included. In UTF-8 a byte above
/// 0x7F is a piece of a character, and alone stands for U+FFFD.
char32_t code_point(CodePage code_page, unsigned char byte);

/// The UTF-8 sequence at the start of some bytes, as utf8_sequence finds it.
struct Utf8Sequence {
    /// The bytes of the character, or of the start of one that went wrong
    /// (at least one), which stand for one U+FFFD, as browsers and Python
    /// decode.
    std::size_t length;
    bool well_formed;
    /// The bytes ended inside a character that could still be whole.
    bool unfinished;
    char32_t character;  ///< when well_formed
};

/// The sequence that starts at `bytes`, of which `count` (at least one)
/// are known.
Utf8Sequence utf8_sequence(const unsigned char* bytes, std::size_t count);

/// The longest UTF-8 form of one byte of any of the code pages.
inline constexpr std::size_t longest_utf8 = 3;

/// One byte's character in UTF-8.
struct Utf8 {
    char bytes[longest_utf8];
    unsigned char length;
};

/// The UTF-8 form of `byte` in `code_page`, from a table made when the
/// program is compiled.
const Utf8& utf8_of(CodePage code_page, unsigned char byte);

/// Writes the `count` bytes at `bytes` as UTF-8 to `utf8`, which has room
/// for `longest_utf8 * count` bytes, and gives how many it wrote. Nothing
/// is dropped or changed: a control character is written as itself. From
/// UTF-8, a sequence that is not well formed is written as U+FFFD.
std::size_t decode_to_utf8(CodePage code_page, const unsigned char* bytes, std::size_t count, char* utf8);

/// How the text given so far reads in UTF-8: a character is scored once
/// the one after it is known.
struct Utf8Reading {
    unsigned char sequence[4] = {};  ///< the bytes of the character begun
    unsigned char length = 0;        ///< how many of them are known
    /// Whether the last character is above U+007F, still to be scored.
    bool pending = false;
    char32_t pending_character = 0;
    unsigned char before_pending = 0;  ///< the kind of what came before it
    unsigned char last = 0;            ///< the kind of the last character
    bool malformed = false;            ///< a sequence went wrong
    bool multibyte = false;            ///< a character above U+007F was whole
};

/// How well each code page decodes the text given so far: start from `{}`,
/// give it the text with score_text, then ask best_code_page. It holds no
/// pointer and makes no call to the system, so text may come in pieces of
/// any size, from a file or from memory.
struct CodePageScores {
    /// By CodePage: how plausible each character above 0x7F that the page
    /// decodes is as Western European text between the characters around
    /// it (doc/design.md): an accented letter in a place of a word where
    /// the languages put it, a quote around a word, a euro by a number, for
    /// it; a Greek letter, a box, a sign between letters, a control,
    /// against it.
    std::array<std::int64_t, std::size(code_pages)> scores{};
    /// The last two bytes given, oldest first: a byte is scored once the
    /// byte after it is known.
    unsigned char before_last = '\n';
    unsigned char last = '\n';
    Utf8Reading utf8;
    /// Whether any byte above 0x7F was given: else the choice is no choice.
    bool accented = false;
};

/// Scores the `count` bytes at `text`, which follow the text `scores` was
/// given before. A carriage return is skipped, so a DOS line end scores as
/// the line feed a text reader makes of it. The text of several files is
/// given one after the other, a line feed between them.
void score_text(CodePageScores& scores, const unsigned char* text, std::size_t count);

/// The code page that decodes the text given to `scores` best. UTF-8 when
/// the text is well-formed UTF-8 with a character past ASCII, unless
/// another page reads it better still (as it may a short Windows text that
/// is UTF-8 by chance); else the highest score. A tie goes to the first of
/// 437, latin1, 1252, 850: text with no byte above 0x7F is 437, the
/// default; text that latin1 and 1252 decode alike is latin1, which 1252
/// only adds to; and text that 850 reads no better than 437 or latin1 has
/// none of the letters only 850 has.
CodePage best_code_page(const CodePageScores& scores);

}  // namespace drinks
