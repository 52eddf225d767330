#include "form/request/word_list.hpp"

#include <QList>
#include <QStringList>

namespace sopa {

std::vector<std::u32string> build_word_list(const QString& text) {
    std::vector<std::u32string> words;
    // Empty pieces are kept: each one is an (empty) word of the list.
    const QStringList pieces = text.split(u',', Qt::KeepEmptyParts);
    words.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString& piece : pieces) {
        // toUpper is the locale-independent full mapping (ß gives SS); toUcs4
        // turns a lone surrogate into U+FFFD, so every element is valid text.
        const QList<uint> code_points = piece.trimmed().toUpper().toUcs4();
        words.emplace_back(code_points.begin(), code_points.end());
    }
    return words;
}

}  // namespace sopa
