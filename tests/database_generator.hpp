// SPDX-License-Identifier: MIT
// Random databases for the tests, from a seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace testing_support {

/// Makes drinks databases from a seed: realistic records, or realistic
/// records shot through with the bytes that matter to the format (code
/// digits, spaces, CR, LF, Ctrl-Z, 0xFF, NUL, high bytes), or nothing but
/// such bytes. The same seed always gives the same databases.
class DatabaseGenerator {
public:
    explicit DatabaseGenerator(std::uint64_t seed) : random_(seed) {}

    struct Database {
        std::string drinks1;
        std::string drinks2;
    };

    /// A database of about `records` records, with line feeds only (no CR,
    /// no Ctrl-Z), so that the changes the format promises to ignore can be
    /// made to it. `partner_lines` lines of drinks2.
    Database clean(std::size_t records, std::size_t partner_lines);

    /// A database of any kind, from empty to `largest` bytes of drinks1.
    Database any(std::size_t largest);

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

private:
    char pick(const std::string& choices) { return choices[below(choices.size())]; }
    std::string record();
    std::string partner_line();
    std::string noise(std::size_t length);
    std::string salted(std::string text);

    std::mt19937_64 random_;
};

}  // namespace testing_support
