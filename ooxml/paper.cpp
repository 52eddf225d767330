#include "ooxml/paper.hpp"

#include <algorithm>
#include <array>

namespace sopa::ooxml {

namespace {

// The smallest sheet of each family keeps the template's 2 cm margins. The
// larger ones print whole on the smaller paper only scaled to fit, and so
// have narrower margins, chosen to come out at 6 to 7 mm once scaled to A4 or
// Letter: still wider than the edge that a printer cannot reach, and the room
// they leave is what lets A3 and Tabloid hold some forty columns and A2 and
// ANSI C all sixty-three.
constexpr std::array<Sheet, 3> iso_sheets{{
    {"A4", 11906, 16838, 1134},
    {"A3", 16838, 23811, 567},  // 1 cm: 7 mm on A4
    {"A2", 23811, 33676, 720},  // 1.27 cm: 6.4 mm on A4
}};
constexpr std::array<Sheet, 3> us_sheets{{
    {"Letter", 12240, 15840, 1134},
    {"Tabloid", 15840, 24480, 567},  // 1 cm: 6.5 mm on Letter
    {"ANSI C", 24480, 31680, 720},   // 0.5 in: 6.4 mm on Letter
}};

// The grid's top line adds half a point to its rows.
constexpr int grid_top_line = 10;

// The widest cell up to letter_cell at which `side` columns fit the text width
// and `side` rows fit the height left below `head_height`, and whether they do
// at all.
struct Fit {
    int cell;
    bool holds;
};

Fit fit(const Sheet& sheet, std::size_t side, int head_height) {
    const auto n = static_cast<long long>(side);
    const long long room =
        static_cast<long long>(sheet.text_height()) - head_height - grid_top_line;
    long long cell =
        std::clamp<long long>(sheet.text_width() / n, narrowest_letter_cell, letter_cell);
    // Rows as tall as their cells are wide: a grid too tall at the widest
    // cell narrows, as far as rows of the letter's own height.
    if (cell * n > room && room / n >= letter_row_floor) {
        cell = std::min(cell, room / n);
    }
    const bool holds = head_height >= 0 && cell * n <= sheet.text_width() &&
                       std::max<long long>(cell, letter_row_floor) * n <= room;
    return {static_cast<int>(cell), holds};
}

}  // namespace

std::span<const Sheet> sheets_of(PaperFamily family) {
    return family == PaperFamily::letter ? std::span<const Sheet>(us_sheets)
                                         : std::span<const Sheet>(iso_sheets);
}

GridPage page_for_letter_grid(std::size_t side, PaperFamily family, int head_height) {
    side = std::max<std::size_t>(side, 1);
    const std::span<const Sheet> sheets = sheets_of(family);
    for (const Sheet& sheet : sheets) {
        const Fit result = fit(sheet, side, head_height);
        if (result.holds) {
            return {sheet, result.cell};
        }
    }
    return {sheets.back(), fit(sheets.back(), side, head_height).cell};
}

}  // namespace sopa::ooxml
