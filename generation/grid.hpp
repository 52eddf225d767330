#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "generation/random_source.hpp"

namespace sopa {

/// One cell holds one Unicode code point.
using Cell = char32_t;
/// One row of the grid, its cells from the left (column 0) to the right.
using Row = std::vector<Cell>;
/// A square letter grid: rows from the top (row 0), addressed row first.
using Grid = std::vector<Row>;

/// Marks a cell that no word has taken.
inline constexpr Cell BLANK = U' ';

/// The ways a word may run, and no others: a word never runs backwards.
enum class Direction { horizontal, vertical, diagonal };

/// The directions in the order a placement attempt chooses among them.
inline constexpr std::array<Direction, 3> all_directions{Direction::horizontal, Direction::vertical,
                                                         Direction::diagonal};

/// The capital letters the filler draws from, in alphabetical order.
inline constexpr std::u32string_view filler_letters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/// Random placement attempts a word gets before the exhaustive test of whether
/// any start fits. On a grid with room a word is placed far sooner nearly
/// always; after the test the attempts go on, and end, because some start is
/// known to fit.
inline constexpr int attempts_before_room_check = 64;

/// A new grid of `size` rows of `size` cells, every cell BLANK.
Grid generate_empty_grid(std::size_t size);

/// Lays `word` into `grid` at a random start in a random direction, crossing
/// letters already there only where they agree. Throws InvalidValue, leaving
/// the grid as it was, when the word is longer than the side, and NoRoom when
/// no start in any direction fits (known after attempts_before_room_check
/// attempts).
void place_word_in_grid(Grid& grid, std::u32string_view word,
                        RandomSource& source = program_random_source());

/// Replaces every BLANK cell, in reading order, with a random capital letter.
void fill_empty_spaces(Grid& grid, RandomSource& source = program_random_source());

}  // namespace sopa
