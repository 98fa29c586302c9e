// SPDX-License-Identifier: MIT
// The code pages a database may be written in, and the decoding of their
// bytes into Unicode for the exports and the page.
#pragma once

#include <cstddef>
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

}  // namespace drinks
