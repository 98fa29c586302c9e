#include "drinks/coded_fields.hpp"

namespace drinks {

std::optional<std::string_view> drink_type_label(int code) {
    switch (code) {
    case '1': return "Blender ";
    case '2': return "Cocktail ";
    case '3': return "Coffee ";
    case '4': return "Cordial ";
    case '5': return "Creme ";
    case '6': return "Pousse Cafe ";
    case '7': return "Punch ";
    case '8': return "Sour ";
    case '9': return "Wine ";
    default: return std::nullopt;
    }
}

std::optional<std::string_view> temperature_label(int code) {
    switch (code) {
    case '1': return "Cold ";
    case '2': return "Frozen ";
    case '3': return "Hot ";
    case '4': return "Room temp ";
    default: return std::nullopt;
    }
}

std::optional<std::string_view> serve_at_label(int code) {
    switch (code) {
    case '1': return "Brunch ";
    case '2': return "Lunch ";
    case '3': return "Cocktails ";
    case '4': return "Aperitif ";
    case '5': return "Dinner ";
    case '6': return "Dessert ";
    case '7': return "Evening ";
    case '8': return "Nightcap ";
    case '9': return "Party ";
    default: return std::nullopt;
    }
}

std::optional<std::string_view> season_label(int code) {
    switch (code) {
    case '1': return "Spring ";
    case '2': return "Summer ";
    case '3': return "Fall ";
    case '4': return "Winter ";
    default: return std::nullopt;
    }
}

namespace {

using LabelTable = std::optional<std::string_view> (*)(int);

void write_label(LabelTable table, int code, textfile::TextWriter& report) {
    if (const auto label = table(code)) {
        report.put(*label);
    }
}

void decode_next(LabelTable table, textfile::TextReader& drinks1, textfile::TextWriter& report) {
    write_label(table, drinks1.read(), report);
}

void skip_next(textfile::TextReader& drinks1) { drinks1.read(); }

}  // namespace

void decode_coded_fields(int first_digit, textfile::TextReader& drinks1, textfile::TextWriter& report) {
    // Positions 1 to 3: two drink types and a gap.
    report.put("\nDrink type: ");
    write_label(drink_type_label, first_digit, report);
    decode_next(drink_type_label, drinks1, report);
    skip_next(drinks1);

    // Positions 4 to 7: two temperatures and a gap of two.
    report.put("\nTemp: ");
    decode_next(temperature_label, drinks1, report);
    decode_next(temperature_label, drinks1, report);
    report.put('\n');
    skip_next(drinks1);
    skip_next(drinks1);

    // Positions 8 to 10: three occasions.
    report.put("Serve at: ");
    for (int position = 8; position <= 10; ++position) {
        decode_next(serve_at_label, drinks1, report);
    }

    // Positions 11 to 14: four seasons. Whatever the run copies next follows
    // the last label on the same line.
    report.put("\nSeason(s): ");
    for (int position = 11; position <= 14; ++position) {
        decode_next(season_label, drinks1, report);
    }
}

}  // namespace drinks
