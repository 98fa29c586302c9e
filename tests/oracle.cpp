// SPDX-License-Identifier: MIT
// A second, whole-buffer reading of the rules that shares no code with the
// program: the reference the differential and fuzz tests compare with.
#include "oracle.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace oracle {

namespace {

constexpr std::size_t run_length = 14;

// Labels by code, "1" first; each table's own length is its code range.
const std::vector<std::string> drink_types = {"Blender", "Cocktail", "Coffee", "Cordial", "Creme",
                                              "Pousse Cafe", "Punch", "Sour", "Wine"};
const std::vector<std::string> temperatures = {"Cold", "Frozen", "Hot", "Room temp"};
const std::vector<std::string> occasions = {"Brunch", "Lunch", "Cocktails", "Aperitif", "Dinner",
                                            "Dessert", "Evening", "Nightcap", "Party"};
const std::vector<std::string> seasons = {"Spring", "Summer", "Fall", "Winter"};

/// What each of the fourteen positions of a coded run is looked up in.
const std::array<const std::vector<std::string>*, run_length> position_tables = {
    &drink_types, &drink_types, nullptr,  &temperatures, &temperatures, nullptr,  nullptr,
    &occasions,   &occasions,   &occasions, &seasons,    &seasons,      &seasons, &seasons};

/// The label for the code at `position` of the run (0-based), or "".
std::string label(std::size_t position, std::string_view run) {
    const std::vector<std::string>* table = position_tables[position];
    if (table == nullptr || position >= run.size()) {
        return "";
    }
    const int index = static_cast<unsigned char>(run[position]) - '1';
    if (index < 0 || index >= static_cast<int>(table->size())) {
        return "";
    }
    return (*table)[static_cast<std::size_t>(index)] + " ";
}

std::string labels(std::string_view run, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t position = first; position <= last; ++position) {
        text += label(position, run);
    }
    return text;
}

/// The four field lines for a run (which is shorter than fourteen when the
/// input ended inside it).
std::string field_lines(std::string_view run) {
    return "\nDrink type: " + labels(run, 0, 1) + "\nTemp: " + labels(run, 3, 4) + "\nServe at: " +
           labels(run, 7, 9) + "\nSeason(s): " + labels(run, 10, 13);
}

/// A line taken from `text` at `at`: up to and including a line feed, or to
/// the end. `ends` is set when taking it had to look past the end of text.
std::string_view take_line(std::string_view text, std::size_t& at, bool& ends) {
    const std::size_t line_feed = text.find('\n', at);
    const std::size_t stop = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    ends = ends || line_feed == std::string_view::npos;
    const std::string_view line = text.substr(at, stop - at);
    at = stop;
    return line;
}

}  // namespace

std::string delivered(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes.substr(0, bytes.find('\x1A'))) {
        if (byte != '\r') {
            text.push_back(byte);
        }
    }
    return text;
}

std::string as_file_bytes(std::string_view text) {
    std::string bytes;
    for (const char character : text) {
        if (character == '\n') {
            bytes += "\r\n";
        } else if (character != '\xFF') {
            bytes.push_back(character);
        }
    }
    return bytes;
}

Conversion convert(std::string_view drinks1_bytes, std::string_view drinks2_bytes) {
    const std::string first = delivered(drinks1_bytes);
    const std::string second = delivered(drinks2_bytes);
    std::string report;
    std::size_t records = 0;
    std::size_t at = 0;
    std::size_t partner_at = 0;
    bool first_ended = false;
    bool second_ended = false;
    for (;;) {
        const std::size_t digit = first.find_first_of("123456789", at);
        if (digit == std::string::npos) {
            report += first.substr(at);
            break;
        }
        report += first.substr(at, digit - at);
        const std::string_view run = std::string_view(first).substr(digit, run_length);
        // The decoder reads thirteen characters after the digit; when fewer
        // are there, one of its reads met the end.
        first_ended = run.size() < run_length;
        report += field_lines(run);
        ++records;
        at = digit + run.size();
        if (!first_ended) {
            report += take_line(first, at, first_ended);
        }
        report += take_line(second, partner_at, second_ended);
        report += "\n";
        if (first_ended || second_ended) {
            break;
        }
    }
    return {as_file_bytes(report), "\r\nDrink data converter" + std::string(records, '.')};
}

namespace {

/// `text` without the characters of `cut` at either end.
std::string trimmed(std::string_view text, std::string_view cut) {
    const std::size_t first = text.find_first_not_of(cut);
    if (first == std::string_view::npos) {
        return "";
    }
    return std::string(text.substr(first, text.find_last_not_of(cut) - first + 1));
}

std::vector<std::string> label_list(std::string_view run, std::size_t first, std::size_t last) {
    std::vector<std::string> list;
    for (std::size_t position = first; position <= last; ++position) {
        const std::string with_space = label(position, run);
        if (!with_space.empty()) {
            list.push_back(with_space.substr(0, with_space.size() - 1));
        }
    }
    return list;
}

std::string without_line_end(std::string_view line) {
    return std::string(!line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
}

}  // namespace

Records records(std::string_view drinks1_bytes, std::string_view drinks2_bytes) {
    const std::string first = delivered(drinks1_bytes);
    const std::string second = delivered(drinks2_bytes);
    Records result;
    std::size_t at = 0;
    std::size_t partner_at = 0;
    bool second_ended = false;
    for (;;) {
        const std::size_t digit = first.find_first_of("123456789", at);
        if (digit == std::string::npos) {
            const std::string rest = trimmed(std::string_view(first).substr(at), " \t\n");
            if (!rest.empty()) {
                result.trailing_text = rest;
            }
            return result;
        }
        Record record;
        record.number = result.records.size() + 1;
        record.name = trimmed(std::string_view(first).substr(at, digit - at), " \t");
        const std::string_view run = std::string_view(first).substr(digit, run_length);
        record.codes = std::string(run);
        record.labels = {label_list(run, 0, 1), label_list(run, 3, 4), label_list(run, 7, 9), label_list(run, 10, 13)};
        bool first_ended = run.size() < run_length;
        at = digit + run.size();
        if (!first_ended) {
            record.text = trimmed(without_line_end(take_line(first, at, first_ended)), " \t");
        }
        const bool partnered = partner_at < second.size();
        const std::string_view line = take_line(second, partner_at, second_ended);
        if (partnered) {
            record.notes = trimmed(without_line_end(line), " \t");
        }
        result.records.push_back(record);
        if (first_ended || second_ended) {
            return result;
        }
    }
}

}  // namespace oracle
