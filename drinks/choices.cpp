// SPDX-License-Identifier: MIT
// Look-ups in the tables of formats and delimiters, by the names the
// command line and the page give.

#include "drinks/choices.hpp"

#include <cstring>

namespace drinks {

std::optional<Format> format_named(const char* value) {
    for (const FormatName& named : formats) {
        if (std::strcmp(value, named.value) == 0) {
            return named.format;
        }
    }
    return std::nullopt;
}

std::optional<Delimiter> delimiter_named(const char* name) {
    for (const DelimiterName& named : delimiter_names) {
        if (std::strcmp(name, named.name) == 0) {
            return named.delimiter;
        }
    }
    return std::nullopt;
}

}  // namespace drinks
