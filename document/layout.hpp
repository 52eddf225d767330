#pragma once

// The puzzle document's layout: five blocks, the title, a spacer, the letter
// grid, a spacer and the word list in four columns, on the page that the page
// rule gives the grid below its title (page.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "generation/grid.hpp"

namespace sopa {

/// The complete puzzle document for `grid`, `words` and `title`, as the bytes
/// of a .docx package, without saving it. Text goes in as typed, except that
/// characters XML 1.0 cannot hold (C0 controls other than tab, line feed and
/// carriage return; U+FFFE, U+FFFF; surrogates and values above U+10FFFF) are
/// left out, and a line feed, a carriage return or the pair CR LF becomes one
/// line break.
std::string build_puzzle_document(const Grid& grid, const std::vector<std::u32string>& words,
                                  std::u32string_view title);

}  // namespace sopa
