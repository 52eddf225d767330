// check-puzzle-document FILE TITLE SIDE WORD...: reads a saved puzzle document
// with the tests' package reader and checks it against what the user typed:
// the title, a SIDE by SIDE grid of one capital letter per cell in which every
// WORD stands across, down or diagonally down to the right, and the word
// table listing the words column by column. For documents made outside the
// test suites, such as by the Windows program under Wine. Prints OK, or the
// first fault and exits 1.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/docx_reader.hpp"

namespace {

using Table = std::vector<std::vector<std::string>>;

bool word_at(const Table& grid, const std::string& word, std::size_t row, std::size_t column,
             std::size_t down, std::size_t across) {
    for (std::size_t k = 0; k < word.size(); ++k) {
        const std::size_t i = row + k * down;
        const std::size_t j = column + k * across;
        if (i >= grid.size() || j >= grid[i].size() || grid[i][j] != std::string(1, word[k])) {
            return false;
        }
    }
    return true;
}

bool grid_holds(const Table& grid, const std::string& word) {
    for (std::size_t i = 0; i < grid.size(); ++i) {
        for (std::size_t j = 0; j < grid.size(); ++j) {
            if (word_at(grid, word, i, j, 0, 1) || word_at(grid, word, i, j, 1, 0) ||
                word_at(grid, word, i, j, 1, 1)) {
                return true;
            }
        }
    }
    return false;
}

std::string fault_in(const std::string& bytes, const std::string& title, std::size_t side,
                     const std::vector<std::string>& words) {
    const sopa::testing::PuzzleContents contents = sopa::testing::read_puzzle_package(bytes);
    if (contents.title != title) {
        return "the title is '" + contents.title + "', not '" + title + "'";
    }
    if (contents.grid.size() != side) {
        return "the grid has " + std::to_string(contents.grid.size()) + " rows, not " +
               std::to_string(side);
    }
    for (const auto& row : contents.grid) {
        if (row.size() != side) {
            return "a grid row has " + std::to_string(row.size()) + " cells";
        }
        for (const auto& cell : row) {
            if (cell.size() != 1 || cell[0] < 'A' || cell[0] > 'Z') {
                return "a grid cell holds '" + cell + "', not one capital letter";
            }
        }
    }
    for (const auto& word : words) {
        if (!grid_holds(contents.grid, word)) {
            return "the grid does not hold " + word;
        }
    }
    std::vector<std::string> listed;
    const std::size_t columns = contents.word_table.empty() ? 0 : contents.word_table[0].size();
    for (std::size_t j = 0; j < columns; ++j) {
        for (const auto& row : contents.word_table) {
            if (j < row.size() && !row[j].empty()) {
                listed.push_back(row[j]);
            }
        }
    }
    if (listed != words) {
        return "the word table does not list the words in order";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: check-puzzle-document FILE TITLE SIDE WORD...\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    try {
        const std::string fault = fault_in(sopa::testing::read_file(path), argv[2],
                                           static_cast<std::size_t>(std::stoul(argv[3])),
                                           std::vector<std::string>(argv + 4, argv + argc));
        if (!fault.empty()) {
            std::cerr << path.string() << ": " << fault << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << path.string() << ": " << error.what() << "\n";
        return 1;
    }
    std::cout << "OK\n";
    return 0;
}
