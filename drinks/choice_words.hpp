// SPDX-License-Identifier: MIT
// The words that name a run's choices, as the command line and the page
// give them (--format=csv, "csv"), read by one set of rules.
#pragma once

#include "drinks/choices.hpp"
#include "drinks/program.hpp"

namespace drinks {

/// What a word is given for.
enum class ChoiceKind { format, code_page, delimiter };

/// The choices the words given so far make.
struct ChoiceWords {
    Choices choices = {};
    bool delimiter_given = false;

    /// Takes `word` for `kind`, over what an earlier word of that kind
    /// chose. False, with `mistake` saying what to give, for a word no
    /// table holds.
    bool take(ChoiceKind kind, const char* word, Message& mistake);
    /// Whether the words taken go together: false, with `mistake`, for a
    /// delimiter given with a format other than csv.
    bool agree(Message& mistake) const;
};

}  // namespace drinks
