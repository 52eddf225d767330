// Hostile sizes and scripts through the whole request: each press ends at once
// in its exact message, or in the document holding exactly what was typed.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <iostream>
#include <string>
#include <vector>

#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/press.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"

namespace sopa::testing {
namespace {

QString repeated(const QString& piece, qsizetype times) {
    return piece.repeated(times);
}

QString digits_text(char lead, qsizetype count) {
    return QChar(QLatin1Char(lead)) + QString(count - 1, QLatin1Char('0'));
}

void report_time(const std::string& name, const PressOutcome& outcome) {
    std::cout << "[ hostile  ] " << name << ": " << outcome.seconds * 1000 << " ms\n";
    ::testing::Test::RecordProperty("elapsed_ms", std::to_string(outcome.seconds * 1000));
}

class HostileRequest : public ::testing::Test {
  protected:
    PressOutcome press(const std::string& name, const FormValues& texts) {
        const PressOutcome outcome = press_generate(texts, random_);
        report_time(name, outcome);
        return outcome;
    }

    // The press ended in the success message, the opener was asked for the
    // document, and the document is a complete package.
    PuzzleContents expect_document(const PressOutcome& outcome) {
        EXPECT_EQ(outcome.messages, std::vector<std::string>{std::string(success_text)});
        EXPECT_EQ(outcome.opened, std::vector<std::filesystem::path>{document_file});
        EXPECT_EQ(directory_listing(), std::vector<std::string>{std::string(document_file)});
        return read_puzzle_package(read_file(document_file));
    }

    ScratchDir scratch_;
    ScriptedSource random_;
};

struct RefusedCase {
    std::string name;
    FormValues texts;
    std::string message;
};

const QString hundred_thousand_commas(100'000, QLatin1Char(','));
const QString nines = QString(100'000, QLatin1Char('9'));
const std::string power = "1" + std::string(99'999, '0');

TEST_F(HostileRequest, HugeTextsEndInTheirExactMessage) {
    const std::vector<RefusedCase> cases{
        {"10 MB word longer than the side",
         {QStringLiteral("T"), QStringLiteral("10"), QStringLiteral("1"),
          QString(10'000'000, QLatin1Char('a'))},
         std::string(invalid_value_text)},
        {"10 MB of commas, declared 1",
         {QStringLiteral("T"), QStringLiteral("10"), QStringLiteral("1"),
          QString(10'000'000, QLatin1Char(','))},
         count_text("10000001", "1")},
        {"100,000 commas, declared 1",
         {QStringLiteral("T"), QStringLiteral("10"), QStringLiteral("1"), hundred_thousand_commas},
         count_text("100001", "1")},
        {"100,000 commas, side below the count",
         {QStringLiteral("T"), QStringLiteral("100000"), QStringLiteral("100001"),
          hundred_thousand_commas},
         std::string(size_text)},
        {"100,000 commas, side as large as the count",
         {QStringLiteral("T"), QStringLiteral("100001"), QStringLiteral("100001"),
          hundred_thousand_commas},
         std::string(too_large_text)},
        {"100,000-digit side",
         {QStringLiteral("T"), nines, QStringLiteral("1"), QStringLiteral("a")},
         std::string(too_large_text)},
        {"100,000-digit negative side",
         {QStringLiteral("T"), QStringLiteral("-") + nines, QStringLiteral("1"),
          QStringLiteral("a")},
         std::string(size_text)},
        {"100,000-digit side ending in a letter",
         {QStringLiteral("T"), nines + QStringLiteral("x"), QStringLiteral("1"),
          QStringLiteral("a")},
         std::string(invalid_value_text)},
        {"100,000-digit count",
         {QStringLiteral("T"), QStringLiteral("10"), digits_text('1', 100'000),
          QStringLiteral("a")},
         count_text("1", power)},
        {"100,000-digit count with underscores and padding",
         {QStringLiteral("T"), QStringLiteral("10"),
          QStringLiteral(" \t+000") + repeated(QStringLiteral("0_"), 5) + QStringLiteral("1") +
              repeated(QStringLiteral("_0"), 99'999) + QStringLiteral("\n"),
          QStringLiteral("a")},
         count_text("1", power)},
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        const PressOutcome outcome = press(refused.name, refused.texts);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{refused.message});
        EXPECT_TRUE(outcome.opened.empty());
        EXPECT_TRUE(directory_listing().empty());
    }
}

TEST_F(HostileRequest, OneMegabyteTitleIsWrittenWhole) {
    const QString title = repeated(QStringLiteral("Sopa ñ \U0001F600 "), 1'000'000 / 13);
    const auto contents =
        expect_document(press("1 MB title", {title, QStringLiteral("5"), QStringLiteral("2"),
                                             QStringLiteral("gato,sol")}));
    EXPECT_EQ(contents.title, title.toStdString());
    ASSERT_EQ(contents.word_table.size(), 1u);
    EXPECT_EQ(contents.word_table[0], (std::vector<std::string>{"GATO", "SOL", "", ""}));
}

TEST_F(HostileRequest, TenMegabytesOfWhiteSpaceAroundAWordAreTrimmed) {
    const QString words = QString(5'000'000, QLatin1Char(' ')) + QStringLiteral("gato") +
                          repeated(QStringLiteral("\t\u3000"), 2'500'000);
    const auto contents = expect_document(
        press("10 MB of white space around one word",
              {QStringLiteral("T"), QStringLiteral("4"), QStringLiteral("1"), words}));
    ASSERT_EQ(contents.word_table.size(), 1u);
    EXPECT_EQ(contents.word_table[0][0], "GATO");
}

TEST_F(HostileRequest, AWordThatIsOneCombiningMarkFillsOneCell) {
    const auto contents = expect_document(press(
        "single combining mark",
        {QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("\u0301")}));
    EXPECT_EQ(contents.grid, (std::vector<std::vector<std::string>>{{"\u0301"}}));
    ASSERT_EQ(contents.word_table.size(), 1u);
    EXPECT_EQ(contents.word_table[0], (std::vector<std::string>{"\u0301", "", "", ""}));
}

TEST_F(HostileRequest, RightToLeftAndEmojiTextIsKept) {
    const QString title = QStringLiteral("\u202Eשלום עולם \U0001F30D مرحبا");
    const auto contents = expect_document(press(
        "right-to-left and emoji", {title, QStringLiteral("6"), QStringLiteral("4"),
                                    QStringLiteral("مرحبا, שלום ,\U0001F600\U0001F389,e\u0301")}));
    EXPECT_EQ(contents.title, title.toStdString());
    ASSERT_EQ(contents.word_table.size(), 1u);
    EXPECT_EQ(contents.word_table[0],
              (std::vector<std::string>{"مرحبا", "שלום", "\U0001F600\U0001F389", "E\u0301"}));
    // Each emoji is one code point, so it takes one cell of its own.
    ASSERT_EQ(contents.grid.size(), 6u);
    int emoji_cells = 0;
    for (const auto& row : contents.grid) {
        for (const std::string& cell : row) {
            EXPECT_EQ(QString::fromStdString(cell).toUcs4().size(), 1) << cell;
            emoji_cells += cell == "\U0001F600" || cell == "\U0001F389";
        }
    }
    EXPECT_EQ(emoji_cells, 2);
}

}  // namespace
}  // namespace sopa::testing
