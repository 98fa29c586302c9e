// SPDX-License-Identifier: MIT
// The rules of the words that name the choices, and their mistakes.
#include "drinks/choice_words.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace drinks {

namespace {

/// A few names, joined for a message.
struct ShortList {
    // Starts empty, so the first strlen in list_of finds 0; text past 127 characters is cut off,
    // still terminated.
    char text[128] = "";
};

/// The values a table names, as a mistake lists them: "a, b or c".
template <class Table, class Name>
ShortList list_of(const Table& table, Name name_of) {
    ShortList list;
    const std::size_t count = std::size(table);
    for (std::size_t i = 0; i < count; ++i) {
        // Four formats give "report", ", csv", ", json", " or html"; a lone name gets no
        // separator.
        const char* separator = i == 0 ? "" : i + 1 == count ? " or " : ", ";
        const std::size_t used = std::strlen(list.text);
        std::snprintf(list.text + used, sizeof list.text - used, "%s%s", separator, name_of(table[i]));
    }
    return list;
}

}  // namespace

bool ChoiceWords::take(ChoiceKind kind, const char* word, Message& mistake) {
    switch (kind) {
    case ChoiceKind::format:
        if (const std::optional<Format> format = format_named(word)) {
            choices.format = *format;
            return true;
        }
        // The list is a temporary that lives until this statement ends, so its text may be used
        // only within the call.
        std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: unknown format '%s': give %s", word,
                      list_of(formats, [](const FormatName& named) { return named.value; }).text);
        return false;
    case ChoiceKind::code_page:
        // Set by every code page word, so a later "437" undoes an earlier "auto".
        choices.code_page_from_text = same_ignoring_case(word, auto_code_page_name);
        if (choices.code_page_from_text) {
            return true;
        }
        if (const std::optional<CodePage> code_page = code_page_named(word)) {
            choices.code_page = *code_page;
            return true;
        }
        std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: unknown code page '%s': give %s, %s", word,
                      auto_code_page_name, list_of(code_pages, code_page_name).text);
        return false;
    case ChoiceKind::delimiter:
        if (const std::optional<Delimiter> delimiter = delimiter_named(word)) {
            choices.delimiter = *delimiter;
            // Comma is also the default, so choices.delimiter alone could not tell agree that a
            // delimiter was asked for.
            delimiter_given = true;
            return true;
        }
        std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: unknown delimiter '%s': give %s", word,
                      list_of(delimiter_names, [](const DelimiterName& named) { return named.name; }).text);
        return false;
    }
    // Reached only by a kind outside the enumerators; mistake is then left as it was.
    return false;
}

bool ChoiceWords::agree(Message& mistake) const {
    // Judged once all words are taken, since the format may follow the delimiter: tab and then csv
    // passes, while csv, tab and then json fails.
    if (delimiter_given && choices.format != Format::csv) {
        std::snprintf(mistake.text, sizeof mistake.text, "drinkconv: option '--delimiter' goes with --format=csv alone");
        return false;
    }
    return true;
}

}  // namespace drinks
