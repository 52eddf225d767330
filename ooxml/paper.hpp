#pragma once

// The default template's paper: two families of sheets, and the page rule
// that gives a letter grid the smallest upright sheet of a family on which it
// prints whole, below the text that heads it, at a readable cell.

#include <cstddef>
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

/// A letter grid's cells are squares of this side (0.85 cm) as long as the
/// grid fits the text width; wider grids share the text width down to the
/// narrowest cell that still holds a 16 pt capital W with its cell margins.
inline constexpr int letter_cell = 480;
inline constexpr int narrowest_letter_cell = 350;

/// The height that one row of a letter grid of 16 pt letters takes at least,
/// however narrow its cells: the letter's line with the cell margins and the
/// cell line, rounded up.
inline constexpr int letter_row_floor = 440;

/// The height of a 16 pt letter's line in a grid row, with the row's cell
/// line: 1.15 times its size as Word sets Arial, 18.5 pt as LibreOffice sets
/// it, and half a point, rounded up. What a row holds besides its margins.
inline constexpr int letter_line = 380;

/// Where a letter grid prints: its sheet, always upright, and the side of its
/// square cells, both in twentieths of a point.
struct GridPage {
    const Sheet& sheet;
    int cell;
};

/// The page of a letter grid of `side` columns and rows (at least 1) below
/// `head_height` twips of text: the smallest sheet of `family` whose text area
/// holds the text and the whole grid, at a cell between the narrowest and
/// letter_cell with rows at least letter_row_floor high; the cell as wide as
/// that sheet allows. When no sheet holds them, the family's largest sheet.
GridPage page_for_letter_grid(std::size_t side, PaperFamily family, int head_height);

}  // namespace sopa::ooxml
