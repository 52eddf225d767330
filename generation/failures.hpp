#pragma once

// The typed failures of reading a request and making its grid. They live
// here, below the request handling, so that it can raise and catch them;
// saving declares its own beside the code that raises them
// (save/atomic_file.hpp).

#include <stdexcept>
#include <string>
#include <utility>

#include "unicode/utf8.hpp"

namespace sopa {

/// A value that cannot be used: a number text that is no whole number, a word
/// longer than the grid side, a draw from an empty range.
class InvalidValue : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A word that fits the side but finds no free position in the grid.
class NoRoom : public std::runtime_error {
  public:
    /// `word` is the word that found no position, as the grid holds letters.
    explicit NoRoom(std::u32string word)
        : std::runtime_error("no position fits the word " + to_utf8(word)),
          word_(std::move(word)) {}

    /// The word that found no position, one code point a letter.
    const std::u32string& word() const noexcept { return word_; }

  private:
    std::u32string word_;
};

}  // namespace sopa
