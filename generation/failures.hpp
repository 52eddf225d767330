#pragma once

// The typed failures of reading a request and making its grid. They live in
// the lowest layer so that the request handling above can raise and catch
// them; saving declares its own beside the code that raises them
// (save/atomic_file.hpp).

#include <stdexcept>
#include <string>

namespace sopa {

/// A value that cannot be used: a number text that is no whole number, a word
/// longer than the grid side, a draw from an empty range.
class invalid_value : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A word that fits the side but finds no free position in the grid.
class no_room : public std::runtime_error {
  public:
    /// `word_utf8` is the word that found no position, in UTF-8.
    explicit no_room(std::string word_utf8)
        : std::runtime_error("no position fits the word " + word_utf8),
          word_(std::move(word_utf8)) {}

    /// The word that found no position, in UTF-8.
    const std::string& word() const noexcept { return word_; }

  private:
    std::string word_;
};

}  // namespace sopa
