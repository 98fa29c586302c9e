// SPDX-License-Identifier: MIT
// Look-ups in the tables of formats and delimiters, by the names the
// command line and the page give, in any case.

#include "drinks/choices.hpp"

namespace drinks {

std::optional<Format> format_named(const char* value) {
    for (const FormatName& named : formats) {
        if (same_ignoring_case(value, named.value)) {
            return named.format;
        }
    }
    return std::nullopt;
}

std::optional<Delimiter> delimiter_named(const char* name) {
    for (const DelimiterName& named : delimiter_names) {
        if (same_ignoring_case(name, named.name)) {
            return named.delimiter;
        }
    }
    return std::nullopt;
}

}  // namespace drinks
