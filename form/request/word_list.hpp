#pragma once

#include <QString>
#include <string>
#include <vector>

namespace sopa {

/// The word list of a words text: cut at every comma (U+002C), each piece
/// trimmed of white space at both ends and upper-cased by the Unicode default
/// full mapping. One element more than the text has commas; empty words and
/// repeats stay in order.
std::vector<std::u32string> build_word_list(const QString& text);

}  // namespace sopa
