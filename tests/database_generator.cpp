// SPDX-License-Identifier: MIT
// Random databases of every shape the rules allow, for the differential,
// export and fuzz tests.
#include "database_generator.hpp"

namespace testing_support {

namespace {

// Builds pairs of texts, drinks1 and drinks2, by drawing characters from fixed alphabets with one
// seeded random engine. Small line builders feed clean, while any picks between clean pairs, clean
// pairs with bytes salted in and plain noise, then sometimes gives both texts DOS line ends. Each
// draw advances the shared engine, so adding, removing or reordering a draw changes what later
// calls produce for the same seed.
const std::string name_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ '-.,0";
const std::string free_text = "abcdefghijklmnopqrstuvwxyz ,.;0123456789";
const std::string code_characters = "0123456789 ";
// The bytes the reader, the scan and the decoder treat specially.
const std::string special_bytes = std::string("0123456789 \r\n\x1A\xFF\x80\xE9\t", 15) + std::string(1, '\0');

}  // namespace

std::string DatabaseGenerator::record() {
    std::string line;
    const std::size_t name_length = 1 + below(30);
    for (std::size_t i = 0; i < name_length; ++i) {
        line += pick(name_letters);
    }
    line += ' ';
    // The alphabet for names has 0 but none of 1 to 9, so this is the first such digit in the
    // line; the loop below adds 13 characters to make 14 codes.
    line += static_cast<char>('1' + below(9));
    for (int position = 2; position <= 14; ++position) {
        line += pick(code_characters);
    }
    const std::size_t rest = below(40);
    for (std::size_t i = 0; i < rest; ++i) {
        line += pick(free_text);
    }
    return line + "\n";
}

std::string DatabaseGenerator::partner_line() {
    std::string line;
    const std::size_t length = below(60);
    for (std::size_t i = 0; i < length; ++i) {
        line += pick(free_text);
    }
    return line + "\n";
}

std::string DatabaseGenerator::noise(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        // About one byte in four may take any value; the rest come from the special set.
        bytes += below(4) == 0 ? static_cast<char>(below(256)) : pick(special_bytes);
    }
    return bytes;
}

std::string DatabaseGenerator::salted(std::string text) {
    const std::size_t hits = text.empty() ? 0 : below(8);
    for (std::size_t i = 0; i < hits; ++i) {
        // Position size() is allowed, so bytes can also land at the end; at most 7 hits of 3 bytes
        // add 21.
        text.insert(below(text.size() + 1), noise(1 + below(3)));
    }
    return text;
}

DatabaseGenerator::Database DatabaseGenerator::clean(std::size_t records, std::size_t partner_lines) {
    Database database;
    for (std::size_t i = 0; i < records; ++i) {
        database.drinks1 += record();
    }
    if (below(4) == 0) {
        database.drinks1 += "Trailer text without codes\n";
    }
    for (std::size_t i = 0; i < partner_lines; ++i) {
        database.drinks2 += partner_line();
    }
    return database;
}

DatabaseGenerator::Database DatabaseGenerator::any(std::size_t largest) {
    // Records are about 50 bytes long.
    const std::size_t records = below(largest / 50 + 1);
    Database database;
    switch (below(4)) {
    case 0:
        database = clean(records, records);
        break;
    case 1:
        // Draws 0 to records + 1 lines, so drinks2 may fall short of drinks1 or have one line to
        // spare.
        database = clean(records, below(records + 2));
        break;
    case 2:
        database = clean(records, records + below(20));
        database.drinks1 = salted(database.drinks1);
        database.drinks2 = salted(database.drinks2);
        break;
    default:
        database.drinks1 = noise(below(largest + 1) / 4);
        database.drinks2 = noise(below(largest + 1) / 8);
        break;
    }
    if (below(3) == 0) {
        // A DOS editor's line ends and end-of-text mark.
        for (std::string* text : {&database.drinks1, &database.drinks2}) {
            std::string dos;
            for (const char character : *text) {
                // A CR already in salted text or noise stays, so CR LF becomes CR CR LF here.
                dos += character == '\n' ? "\r\n" : std::string(1, character);
            }
            *text = dos + "\x1A";
        }
    }
    return database;
}

}  // namespace testing_support
