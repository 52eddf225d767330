#include "ooxml/paper.hpp"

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

}  // namespace

std::span<const Sheet> sheets_of(PaperFamily family) {
    return family == PaperFamily::letter ? std::span<const Sheet>(us_sheets)
                                         : std::span<const Sheet>(iso_sheets);
}

}  // namespace sopa::ooxml
