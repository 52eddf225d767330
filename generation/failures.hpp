#pragma once

// The typed failures that the puzzle maker raises and catches. They live in the
// lowest layer so that every other library can raise or catch them.

#include <stdexcept>
#include <string>

namespace sopa {

/// A value that cannot be used: a number text that is no whole number, a word
/// longer than the grid side, a draw from an empty range.
class invalid_value : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Access to a file was refused (the document is open elsewhere, read-only, ...).
class permission_denied : public std::runtime_error {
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
