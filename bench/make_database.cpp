// SPDX-License-Identifier: MIT
// Writes a realistic drinks database of a given size into a directory:
// drinks1.dat of at least SIZE bytes and drinks2.dat with one line per
// record, both with CR LF line ends. The same size always gives the same
// bytes, so runs on different machines measure the same work.
//
//   make_database SIZE DIRECTORY

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

class Records {
public:
    explicit Records(std::uint64_t seed) : random_(seed) {}

    std::string drinks1_line() {
        std::string line = text(10 + below(31), name_letters);
        line += ' ';
        line += code("123456789", false);                       // first drink type: always a code digit
        line += code("123456789", true);
        line += ' ';
        line += code("1234", true);
        line += code("1234", true);
        line += "  ";
        for (int i = 0; i < 3; ++i) {
            line += code("123456789", true);
        }
        for (int i = 0; i < 4; ++i) {
            line += code("1234", true);
        }
        const std::size_t rest = below(61);
        if (rest > 0) {
            line += ' ' + text(rest - 1, free_text);
        }
        return line + "\r\n";
    }

    std::string drinks2_line() { return text(10 + below(71), free_text) + "\r\n"; }

private:
    static constexpr const char* name_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ  '-";
    static constexpr const char* free_text = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ,.;0123456789";

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    std::string text(std::size_t length, const std::string& letters) {
        std::string result;
        for (std::size_t i = 0; i < length; ++i) {
            result += letters[below(letters.size())];
        }
        return result;
    }

    /// A code from `codes`, or now and then (when allowed) a blank or a zero.
    char code(const std::string& codes, bool may_be_empty) {
        if (may_be_empty && below(5) == 0) {
            return below(2) == 0 ? ' ' : '0';
        }
        return codes[below(codes.size())];
    }

    std::mt19937_64 random_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_database SIZE DIRECTORY\n");
        return 2;
    }
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    const std::string directory = argv[2];
    std::ofstream drinks1(directory + "/drinks1.dat", std::ios::binary | std::ios::trunc);
    std::ofstream drinks2(directory + "/drinks2.dat", std::ios::binary | std::ios::trunc);
    Records records(size);
    for (std::size_t written = 0; written < size;) {
        const std::string line = records.drinks1_line();
        drinks1 << line;
        drinks2 << records.drinks2_line();
        written += line.size();
    }
    drinks1.close();
    drinks2.close();
    if (!drinks1 || !drinks2) {
        std::fprintf(stderr, "make_database: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
