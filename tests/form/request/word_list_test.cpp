#include "form/request/word_list.hpp"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <string>
#include <vector>

#include "unicode/utf8.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;
using Words = std::vector<std::u32string>;

struct WordsCase {
    QString text;
    Words words;
    friend void PrintTo(const WordsCase& c, std::ostream* os) {
        *os << '\'' << c.text.toStdString() << '\'';
    }
};

class BuildWordList : public ::testing::TestWithParam<WordsCase> {};

TEST_P(BuildWordList, CutsAtCommasTrimsAndUpperCases) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(build_word_list(c.text), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuildWordList,
    ::testing::Values(
        WordsCase{u" gato , Perro ,SOL"_s, {U"GATO", U"PERRO", U"SOL"}},
        // Empty words stay wherever commas meet or end the text; repeats stay.
        WordsCase{u"a,b,"_s, {U"A", U"B", U""}}, WordsCase{u"a,,b"_s, {U"A", U"", U"B"}},
        WordsCase{u","_s, {U"", U""}}, WordsCase{u" "_s, {U""}},
        WordsCase{u"sol,mar,sol"_s, {U"SOL", U"MAR", U"SOL"}},
        // Only U+002C cuts.
        WordsCase{u"a;b"_s, {U"A;B"}}, WordsCase{u"a\uFF0Cb"_s, {U"A\uFF0CB"}},
        // Inside a piece only the case changes.
        WordsCase{u"buenos aires"_s, {U"BUENOS AIRES"}}, WordsCase{u"r2-d2!"_s, {U"R2-D2!"}},
        // Full upper-case mapping: a word may grow.
        WordsCase{u"straße"_s, {U"STRASSE"}}, WordsCase{u"\uFB01n"_s, {U"FIN"}},
        WordsCase{u"ñandú"_s, {U"ÑANDÚ"}}, WordsCase{u"\u0131i"_s, {U"II"}},
        // A combining mark stays a code point of its own.
        WordsCase{u"n\u0303"_s, {U"N\u0303"}},
        // Unicode white space is trimmed too, inner white space is not.
        WordsCase{u"\t sol\u3000\u00A0,\u2028mar\r\n"_s, {U"SOL", U"MAR"}},
        WordsCase{u"a\tb"_s, {U"A\tB"}},
        // A surrogate pair is one code point; a lone surrogate becomes U+FFFD.
        WordsCase{u"\U00010428x"_s, {U"\U00010400X"}},
        WordsCase{QString(QChar(0xD800)) + u"a,"_s + QChar(0xDC00), {U"\uFFFDA", U"\uFFFD"}}));

TEST(BuildWordList, UpperCasesTheSameInEveryLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const Words words = build_word_list(u"iı"_s);
    QLocale::setDefault(previous);
    EXPECT_EQ(words, Words{U"II"});
}

}  // namespace
}  // namespace sopa
