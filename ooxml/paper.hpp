#pragma once

// The default template's paper: two families of upright sheets, and the page
// that a document is written on.

#include <span>
#include <string_view>

namespace sopa::ooxml {

/// A family of paper sizes, as a region prints on them: each sheet of a
/// family is the next larger one.
enum class PaperFamily {
    a4,      ///< A4, A3, A2
    letter,  ///< US Letter, Tabloid (11 × 17 in), ANSI C (17 × 22 in)
};

/// An upright sheet with the margins the template gives it on all four
/// sides, in twentieths of a point.
struct Sheet {
    std::string_view name;
    int width;
    int height;
    int margin;

    int text_width() const { return width - 2 * margin; }
    int text_height() const { return height - 2 * margin; }
};

/// The sheets of `family`, smallest first.
std::span<const Sheet> sheets_of(PaperFamily family);

/// The page a document is written on, as its maker chose it: the sheet,
/// always upright, and the square cells of its square tables (add_square_table):
/// their side and the margin above and below their text, which makes their
/// rows' height. In twentieths of a point.
struct Page {
    const Sheet& sheet;
    int square_cell;
    int square_cell_margin;
};

}  // namespace sopa::ooxml
