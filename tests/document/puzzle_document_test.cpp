// The puzzle document's content and formatting, read back from the package.

#include "document/puzzle_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/docx_reader.hpp"
#include "unicode/utf8.hpp"

namespace sopa {
namespace {

using namespace std::string_literals;

using testing::children_named;
using testing::parse_xml;
using testing::read_package;
using testing::text_of;

// A filled grid whose letters run through the alphabet in reading order.
Grid lettered_grid(std::size_t side) {
    Grid grid(side, Row(side));
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            grid[i][j] = static_cast<char32_t>(U'A' + (i * side + j) % 26);
        }
    }
    return grid;
}

// The parsed main part of a built document, with its five blocks and the
// body's closing paragraph.
struct Body {
    std::unique_ptr<pugi::xml_document> xml;
    pugi::xml_node body;
    std::vector<pugi::xml_node> blocks;  // every child but sectPr

    pugi::xml_node title() const { return blocks.at(0); }
    pugi::xml_node grid_table() const { return blocks.at(2); }
    pugi::xml_node word_table() const { return blocks.at(4); }
};

Body build(const Grid& grid, const std::vector<std::u32string>& words, std::u32string_view title) {
    const auto parts = read_package(build_puzzle_document(grid, words, title));
    Body result{parse_xml(parts.at("word/document.xml")), {}, {}};
    result.body = result.xml->child("w:document").child("w:body");
    for (const pugi::xml_node& child : result.body.children()) {
        if (std::string(child.name()) != "w:sectPr") {
            result.blocks.push_back(child);
        }
    }
    return result;
}

std::vector<pugi::xml_node> rows_of(const pugi::xml_node& table) {
    return children_named(table, "w:tr");
}

pugi::xml_node cell_at(const pugi::xml_node& table, std::size_t row, std::size_t column) {
    return children_named(rows_of(table).at(row), "w:tc").at(column);
}

std::string justification(const pugi::xml_node& paragraph) {
    return paragraph.child("w:pPr").child("w:jc").attribute("w:val").value();
}

// The font size of a run in half-points, or "" when it has none of its own.
std::string size_of(const pugi::xml_node& run) {
    return run.child("w:rPr").child("w:sz").attribute("w:val").value();
}

std::vector<std::u32string> numbered_words(std::size_t n) {
    std::vector<std::u32string> words;
    for (std::size_t k = 1; k <= n; ++k) {
        std::u32string word = U"W";
        for (const char c : std::to_string(k)) {
            word += static_cast<char32_t>(c);
        }
        words.push_back(word);
    }
    return words;
}

// After the word table the body closes with an empty paragraph, as Word ends
// every body: LibreOffice's text export hangs on a body that ends with a table.
TEST(PuzzleDocument, HasTheFiveBlocksInOrderThenAnEmptyParagraphAndSectionPropertiesLast) {
    const Body doc = build(lettered_grid(3), {U"ABC"}, U"Title");
    const std::vector<std::string> expected{"w:p", "w:p", "w:tbl", "w:p", "w:tbl", "w:p"};
    std::vector<std::string> names;
    for (const auto& block : doc.blocks) {
        names.emplace_back(block.name());
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(doc.blocks.back().child("w:r")) << "the closing paragraph is empty";
    EXPECT_STREQ(doc.body.last_child().name(), "w:sectPr");
}

TEST(PuzzleDocument, TitleIsCentredWithTwentyFourPointsOnItsFirstRun) {
    const std::u32string title = U"  Sopa de letras: ANIMALES Ñandú  ";
    const Body doc = build(lettered_grid(2), {U"AB"}, title);
    const pugi::xml_node paragraph = doc.title();
    EXPECT_EQ(justification(paragraph), "center");
    EXPECT_EQ(size_of(paragraph.child("w:r")), "48");
    EXPECT_EQ(text_of(paragraph), to_utf8(title));
    for (const auto& t : paragraph.select_nodes(".//w:t")) {
        EXPECT_STREQ(t.node().attribute("xml:space").value(), "preserve");
    }
}

TEST(PuzzleDocument, SpacersAreOneLineFeedWithNoFormatting) {
    const Body doc = build(lettered_grid(2), {U"AB"}, U"T");
    for (const std::size_t index : {1, 3}) {
        const pugi::xml_node spacer = doc.blocks.at(index);
        EXPECT_EQ(text_of(spacer), "\n");
        EXPECT_FALSE(spacer.child("w:pPr"));
        EXPECT_FALSE(spacer.select_node(".//w:rPr"));
    }
}

class GridTable : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GridTable, HoldsEveryLetterCentredAtSixteenPointsAndIsCentred) {
    const std::size_t side = GetParam();
    const Grid grid = lettered_grid(side);
    const Body doc = build(grid, {U"A"}, U"T");
    const pugi::xml_node table = doc.grid_table();

    EXPECT_STREQ(table.child("w:tblPr").child("w:jc").attribute("w:val").value(), "center");
    EXPECT_FALSE(table.child("w:tblPr").child("w:tblStyle"));
    const auto columns = children_named(table.child("w:tblGrid"), "w:gridCol");
    ASSERT_EQ(columns.size(), side);
    for (const auto& column : columns) {
        EXPECT_GT(column.attribute("w:w").as_int(), 0);
    }
    const auto rows = rows_of(table);
    ASSERT_EQ(rows.size(), side);
    for (std::size_t i = 0; i < side; ++i) {
        const auto cells = children_named(rows[i], "w:tc");
        ASSERT_EQ(cells.size(), side);
        for (std::size_t j = 0; j < side; ++j) {
            EXPECT_EQ(text_of(cells[j].child("w:p")), to_utf8(std::u32string(1, grid[i][j])));
            const auto paragraphs = children_named(cells[j], "w:p");
            ASSERT_FALSE(paragraphs.empty());
            for (const auto& paragraph : paragraphs) {
                EXPECT_EQ(justification(paragraph), "center");
                EXPECT_EQ(size_of(paragraph.child("w:r")), "32");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, GridTable, ::testing::Values(1, 5, 20, 63));

struct WordTableCase {
    std::vector<std::u32string> words;
    // The expected word table, row by row; "-" marks a cell that is not touched.
    std::vector<std::vector<std::string>> cells;
};

class WordTable : public ::testing::TestWithParam<WordTableCase> {};

TEST_P(WordTable, FillsColumnsInChunksCentringOnlyFilledCellsWithoutSizes) {
    const WordTableCase& test = GetParam();
    const Body doc = build(lettered_grid(2), test.words, U"T");
    const pugi::xml_node table = doc.word_table();

    EXPECT_FALSE(table.child("w:tblPr").child("w:jc"));
    EXPECT_FALSE(table.child("w:tblPr").child("w:tblStyle"));
    EXPECT_EQ(children_named(table.child("w:tblGrid"), "w:gridCol").size(), 4u);
    EXPECT_FALSE(table.select_node(".//w:sz")) << "the words take the default size";
    const auto rows = rows_of(table);
    ASSERT_EQ(rows.size(), test.cells.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto cells = children_named(rows[r], "w:tc");
        ASSERT_EQ(cells.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) {
            const std::string& expected = test.cells[r][c];
            const pugi::xml_node first = cells[c].child("w:p");
            ASSERT_TRUE(first) << "row " << r << " column " << c;
            EXPECT_STREQ(cells[c].last_child().name(), "w:p");
            if (expected == "-") {
                EXPECT_EQ(text_of(cells[c]), "");
                EXPECT_EQ(justification(first), "") << "row " << r << " column " << c;
            } else {
                EXPECT_EQ(text_of(first), expected) << "row " << r << " column " << c;
                EXPECT_EQ(justification(first), "center") << "row " << r << " column " << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, WordTable,
    ::testing::Values(
        WordTableCase{numbered_words(1), {{"W1", "-", "-", "-"}}},
        WordTableCase{numbered_words(2), {{"W1", "W2", "-", "-"}}},
        WordTableCase{numbered_words(5), {{"W1", "W3", "W5", "-"}, {"W2", "W4", "-", "-"}}},
        WordTableCase{numbered_words(9),
                      {{"W1", "W4", "W7", "-"}, {"W2", "W5", "W8", "-"}, {"W3", "W6", "W9", "-"}}},
        WordTableCase{
            numbered_words(10),
            {{"W1", "W4", "W7", "W10"}, {"W2", "W5", "W8", "-"}, {"W3", "W6", "W9", "-"}}},
        WordTableCase{numbered_words(13),
                      {{"W1", "W5", "W9", "W13"},
                       {"W2", "W6", "W10", "-"},
                       {"W3", "W7", "W11", "-"},
                       {"W4", "W8", "W12", "-"}}},
        // An empty word keeps its place: centred, showing nothing.
        WordTableCase{{U"SOL", U"", U"LUNA"}, {{"SOL", "", "LUNA", "-"}}},
        // Repeats stand once for each occurrence; inner spaces are kept.
        WordTableCase{{U"SOL", U"SOL", U"SAN  JOSÉ", U"SOL", U"MAR"},
                      {{"SOL", "SAN  JOSÉ", "MAR", "-"}, {"SOL", "SOL", "-", "-"}}}));

// The word list moves to the next page whole rather than break: no row
// splits and every row but the last keeps with the next. The grid keeps its
// own rows as they were.
TEST(PuzzleDocument, WordTableIsKeptWholeRowByRowAndTheGridIsNot) {
    const Body doc = build(lettered_grid(4), numbered_words(10), U"T");
    const auto rows = rows_of(doc.word_table());
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_TRUE(rows[r].child("w:trPr").child("w:cantSplit")) << "row " << r;
        for (const auto& paragraph : rows[r].select_nodes("w:tc/w:p")) {
            EXPECT_EQ(static_cast<bool>(paragraph.node().child("w:pPr").child("w:keepNext")),
                      r + 1 < rows.size())
                << "row " << r;
        }
    }
    EXPECT_FALSE(doc.grid_table().select_node(".//w:cantSplit"));
    EXPECT_FALSE(doc.grid_table().select_node(".//w:keepNext"));
}

struct TextCase {
    const char* name;
    std::u32string typed;
    std::string read;  // what a reader of the document gets
};

void PrintTo(const TextCase& test, std::ostream* out) {
    *out << test.name;
}
void PrintTo(const WordTableCase& test, std::ostream* out) {
    *out << test.words.size() << " words";
}

class DocumentText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DocumentText, ReachesTitleAndWordsIntactOrWithoutWhatXmlCannotHold) {
    const TextCase& test = GetParam();
    const Body doc = build(lettered_grid(1), {U"A", test.typed}, test.typed);
    EXPECT_EQ(text_of(doc.title()), test.read);
    EXPECT_EQ(text_of(cell_at(doc.word_table(), 0, 1).child("w:p")), test.read);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DocumentText,
    ::testing::Values(TextCase{"special", U"<a & b> \"c\" 'd' ]]>", "<a & b> \"c\" 'd' ]]>"},
                      TextCase{"spaces", U"   two  spaces   ", "   two  spaces   "},
                      TextCase{"only spaces", U"   ", "   "},
                      TextCase{"line feed and tab", U"A\nB\tC", "A\nB\tC"},
                      TextCase{"carriage returns", U"A\r\nB\rC", "A\nB\nC"},
                      TextCase{"c0 controls", U"A\u0001B\u0008C\u000BD\u000CE\u001FF\u0000G"s,
                               "ABCDEFG"},
                      TextCase{"noncharacters", U"A\uFFFEB\uFFFFC", "ABC"},
                      TextCase{"surrogates and beyond",
                               std::u32string{U'A', char32_t{0xD800}, U'B', char32_t{0xDFFF}, U'C',
                                              char32_t{0x110000}, U'D'},
                               "ABCD"},
                      TextCase{"unicode kept", U"ÑANDÚ 🦤 \u0085\u00A0\u200B",
                               "ÑANDÚ 🦤 \u0085\u00A0\u200B"}));

TEST(PuzzleDocument, GridLetterThatXmlCannotHoldStillLeavesARunToSize) {
    Grid grid = lettered_grid(2);
    grid[0][1] = U'\u0001';
    const Body doc = build(grid, {U"A"}, U"T");
    const pugi::xml_node paragraph = cell_at(doc.grid_table(), 0, 1).child("w:p");
    EXPECT_EQ(text_of(paragraph), "");
    EXPECT_EQ(size_of(paragraph.child("w:r")), "32");
}

}  // namespace
}  // namespace sopa
