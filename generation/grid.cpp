#include "generation/grid.hpp"

#include <cstddef>
#include <cstdint>

#include "generation/failures.hpp"

namespace sopa {
namespace {

struct Step {
    std::int64_t row;
    std::int64_t col;
};

Step step_of(Direction direction) {
    switch (direction) {
        case Direction::horizontal:
            return {0, 1};
        case Direction::vertical:
            return {1, 0};
        case Direction::diagonal:
            break;
    }
    return {1, 1};
}

// Highest start row and column that keep the whole word inside the grid; a
// negative bound means the word is longer than the side.
Step highest_start(Direction direction, std::int64_t size, std::int64_t length) {
    const Step step = step_of(direction);
    return {size - 1 - step.row * (length - 1), size - 1 - step.col * (length - 1)};
}

// An index of the grid or the word from a position that highest_start keeps
// inside them: never negative.
std::size_t at(std::int64_t position) {
    return static_cast<std::size_t>(position);
}

bool fits(const Grid& grid, std::u32string_view word, std::int64_t row, std::int64_t col,
          Step step) {
    const auto length = static_cast<std::int64_t>(word.size());
    for (std::int64_t i = 0; i < length; ++i) {
        const Cell cell = grid[at(row + step.row * i)][at(col + step.col * i)];
        if (cell != BLANK && cell != word[at(i)]) {
            return false;
        }
    }
    return true;
}

// The exhaustive test behind the bound on the search: does any start in any
// direction fit? Only run once the random attempts have failed many times.
bool any_start_fits(const Grid& grid, std::u32string_view word) {
    const auto size = static_cast<std::int64_t>(grid.size());
    const auto length = static_cast<std::int64_t>(word.size());
    for (const Direction direction : all_directions) {
        const Step high = highest_start(direction, size, length);
        for (std::int64_t row = 0; row <= high.row; ++row) {
            for (std::int64_t col = 0; col <= high.col; ++col) {
                if (fits(grid, word, row, col, step_of(direction))) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

Grid generate_empty_grid(std::size_t size) {
    return Grid(size, Row(size, BLANK));
}

void place_word_in_grid(Grid& grid, std::u32string_view word, RandomSource& source) {
    const auto size = static_cast<std::int64_t>(grid.size());
    const auto length = static_cast<std::int64_t>(word.size());
    for (int attempt = 0;; ++attempt) {
        if (attempt == attempts_before_room_check && !any_start_fits(grid, word)) {
            throw NoRoom(std::u32string(word));
        }
        const Direction direction = choose(source, std::span(all_directions));
        const Step high = highest_start(direction, size, length);
        // Each draw refuses an empty range, so a word longer than the side
        // fails here, before any cell is read.
        const std::int64_t row = source.uniform_int(0, high.row);
        const std::int64_t col = source.uniform_int(0, high.col);
        const Step step = step_of(direction);
        if (fits(grid, word, row, col, step)) {
            for (std::int64_t i = 0; i < length; ++i) {
                grid[at(row + step.row * i)][at(col + step.col * i)] = word[at(i)];
            }
            return;
        }
    }
}

void fill_empty_spaces(Grid& grid, RandomSource& source) {
    for (Row& row : grid) {
        for (Cell& cell : row) {
            if (cell == BLANK) {
                cell = filler_letters[source.choice_index(filler_letters.size())];
            }
        }
    }
}

}  // namespace sopa
