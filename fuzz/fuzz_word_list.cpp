// The word-list builder never crashes; it gives one word more than the text
// has commas, every word trimmed of white space and upper-cased, in order.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "form/request/word_list.hpp"
#include "fuzz_text.hpp"
#include "unicode/utf8.hpp"

namespace {

// Code points with every one that is no scalar value read as U+FFFD, so that a
// lone surrogate compares equal however the builder chose to carry it.
std::u32string scalars(std::u32string text) {
    for (char32_t& c : text) {
        if (!sopa::is_scalar_value(c)) {
            c = 0xFFFD;
        }
    }
    return text;
}

std::u32string code_points(const QString& text) {
    std::u32string out;
    for (const char32_t c : text.toUcs4()) {
        out += c;
    }
    return out;
}

// The reference: cut at commas, trim Unicode white space, upper-case.
std::u32string reference_word(QString piece) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && sopa::fuzz::is_white_space(piece[begin].unicode())) {
        ++begin;
    }
    while (end > begin && sopa::fuzz::is_white_space(piece[end - 1].unicode())) {
        --end;
    }
    return scalars(code_points(piece.mid(begin, end - begin).toUpper()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = sopa::fuzz::qstring_from_bytes(data, size);
    const std::string input = "'" + sopa::fuzz::describe(text) + "'";
    const std::vector<std::u32string> words = sopa::build_word_list(text);

    const auto commas = static_cast<std::size_t>(text.count(QChar(u',')));
    if (words.size() != commas + 1) {
        sopa::fuzz::finding(std::to_string(words.size()) + " words for " + std::to_string(commas) +
                            " commas in " + input);
    }
    const QStringList pieces = text.split(QChar(u','));
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::u32string& word = words[i];
        if (!word.empty() &&
            (sopa::fuzz::is_white_space(word.front()) || sopa::fuzz::is_white_space(word.back()))) {
            sopa::fuzz::finding("word " + std::to_string(i) + " is not trimmed, from " + input);
        }
        if (word.find(U',') != std::u32string::npos) {
            sopa::fuzz::finding("word " + std::to_string(i) + " holds a comma, from " + input);
        }
        const QString as_text = QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size()));
        if (scalars(code_points(as_text.toUpper())) != scalars(word)) {
            sopa::fuzz::finding("word " + std::to_string(i) + " is not upper case, from " + input);
        }
        const std::u32string expected = reference_word(pieces[static_cast<qsizetype>(i)]);
        if (scalars(word) != expected) {
            sopa::fuzz::finding("word " + std::to_string(i) + " is '" + sopa::to_utf8(word) +
                                "', the reference '" + sopa::to_utf8(expected) + "', from " +
                                input);
        }
    }
    return 0;
}
