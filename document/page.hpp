#pragma once

// The puzzle's page rule: the smallest upright sheet of the template's paper
// family on which the letter grid prints whole, below the text that heads it,
// at a readable cell; and the height of that text, estimated from the font's
// metrics.

#include <cstddef>
#include <string_view>

#include "ooxml/paper.hpp"

namespace sopa {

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

/// The page of a letter grid of `side` columns and rows (at least 1) below
/// `head_height` twips of text: the smallest sheet of `family` whose text area
/// holds the text and the whole grid, at a cell between the narrowest and
/// letter_cell with rows at least letter_row_floor high; the cell as wide as
/// that sheet allows, and the margins that make its rows as tall as it is
/// wide (letter_row_floor at least). When no sheet holds them, the family's
/// largest sheet.
ooxml::Page page_for_letter_grid(std::size_t side, ooxml::PaperFamily family, int head_height);

/// How high a paragraph of `text` at `points` (the writer's default
/// template's Arial) stands on a text area `text_width` twips wide, as a word
/// processor breaks its lines: at each line break, and at the space before a
/// word that would pass the margin (a word wider than the line within it).
/// Estimated from above, so that a page chosen by it holds the paragraph.
long long paragraph_height(std::u32string_view text, int points, int text_width);

}  // namespace sopa
