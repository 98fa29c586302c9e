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
};

/// Every code page, in the order the help and the mistakes list them.
inline constexpr CodePage code_pages[] = {CodePage::cp437, CodePage::cp850, CodePage::cp1252, CodePage::latin1};

/// What --code-page takes, and the page passes, for "choose it from the
/// text" (best_code_page).
inline constexpr const char* auto_code_page_name = "auto";

/// The name a user gives for it, as the command line takes it and the JSON
/// export records it: "437", "850", "1252" or "latin1".
const char* code_page_name(CodePage code_page);

/// The code page `name` stands for (as code_page_name gives it), or nothing.
std::optional<CodePage> code_page_named(const char* name);

/// The Unicode character that `byte` stands for. The bytes 0x00 to 0x7F are
/// ASCII in every code page, the controls included.
char32_t code_point(CodePage code_page, unsigned char byte);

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
/// is dropped or changed: a control character is written as itself.
std::size_t decode_to_utf8(CodePage code_page, const unsigned char* bytes, std::size_t count, char* utf8);

/// How well each code page decodes the text given so far: start from `{}`,
/// give it the text with score_text, then ask best_code_page. It holds no
/// pointer and makes no call to the system, so text may come in pieces of
/// any size, from a file or from memory.
struct CodePageScores {
    /// By CodePage: each byte above 0x7F next to an ASCII letter that the
    /// page decodes into a Latin letter counts one for it (a capital
    /// straight after a small ASCII letter does not), and each byte it
    /// decodes into a control (U+0080 to U+009F) one against it.
    std::array<std::int64_t, std::size(code_pages)> scores{};
    /// The last two bytes given, oldest first: a byte is scored once the
    /// byte after it is known.
    unsigned char before_last = '\n';
    unsigned char last = '\n';
};

/// Scores the `count` bytes at `text`, which follow the text `scores` was
/// given before. A carriage return is skipped, so a DOS line end scores as
/// the line feed a text reader makes of it. The text of several files is
/// given one after the other, a line feed between them.
void score_text(CodePageScores& scores, const unsigned char* text, std::size_t count);

/// The code page that decodes the text given to `scores` into letters of
/// one script best: the highest score. A tie goes to the first of 437,
/// latin1, 1252, 850: text with no byte above 0x7F is 437, the default;
/// text that latin1 and 1252 decode alike is latin1, which 1252 only adds
/// to; and text that 850 reads no better than latin1 has none of the small
/// accented letters 850 keeps at 0x80 to 0x9F, where latin1 has controls.
CodePage best_code_page(const CodePageScores& scores);

}  // namespace drinks
