// SPDX-License-Identifier: MIT
// Writes generated databases and what the oracle frames in them, for
// export_check.py to compare with what drinkconv exports:
//
//   export_cases FOLDER COUNT SEED
//
// Each case is FOLDER/N/ with drinks1.dat, drinks2.dat and expected.json:
// the oracle's records, their text as the database's bytes, each byte
// written as the JSON escape of the code point of the same value, so that
// the checking script decodes them with a code page of its own.

#include "database_generator.hpp"
#include "oracle.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string json_string(const std::string& bytes) {
    std::string text = "\"";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '"' && value != '\\') {
            text += byte;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", value);
            text += escape;
        }
    }
    return text + "\"";
}

std::string json_list(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (const std::string& label : labels) {
        text += (text.size() > 1 ? "," : "") + json_string(label);
    }
    return text + "]";
}

std::string as_json(const oracle::Records& records) {
    std::string text = "{\"records\": [";
    for (const oracle::Record& record : records.records) {
        text += (&record == records.records.data() ? "\n" : ",\n");
        text += "{\"record\": " + std::to_string(record.number) + ", \"name\": " + json_string(record.name) +
                ", \"codes\": " + json_string(record.codes) + ", \"drink_type\": " + json_list(record.labels[0]) +
                ", \"temperature\": " + json_list(record.labels[1]) + ", \"serve_at\": " +
                json_list(record.labels[2]) + ", \"seasons\": " + json_list(record.labels[3]) +
                ", \"text\": " + json_string(record.text) +
                ", \"notes\": " + (record.notes ? json_string(*record.notes) : "null") + "}";
    }
    text += "], \"trailing_text\": ";
    text += records.trailing_text ? json_string(*records.trailing_text) : "null";
    return text + "}\n";
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int count, char** arguments) {
    if (count != 4) {
        std::fprintf(stderr, "usage: export_cases FOLDER COUNT SEED\n");
        return 2;
    }
    const std::filesystem::path folder = arguments[1];
    testing_support::DatabaseGenerator generator(std::strtoull(arguments[3], nullptr, 10));
    for (int round = 0, last = std::atoi(arguments[2]); round < last; ++round) {
        // Mostly small databases; now and then a larger one, which crosses
        // many buffers of the reader and the writer.
        const auto database = generator.any(round % 50 == 0 ? 100'000 : 2'000);
        const std::filesystem::path place = folder / std::to_string(round);
        std::filesystem::create_directories(place);
        write(place / "drinks1.dat", database.drinks1);
        write(place / "drinks2.dat", database.drinks2);
        write(place / "expected.json", as_json(oracle::records(database.drinks1, database.drinks2)));
    }
    return 0;
}
