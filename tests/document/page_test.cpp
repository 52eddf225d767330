// The page rule: which upright sheet of a paper family a letter grid takes,
// and at what cell.

#include "document/page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace sopa {
namespace {

using ooxml::PaperFamily;
using ooxml::Sheet;
using ooxml::sheets_of;

// What a one-line title at 24 pt and a spacer of two 11 pt lines take.
constexpr int puzzle_head = 552 + 506;

struct PageCase {
    std::size_t side;
    PaperFamily family;
    int head_height;
    std::string sheet;
    int cell;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << "side " << c.side << (c.family == PaperFamily::letter ? " Letter" : " A4") << " head "
         << c.head_height;
}

class PageRule : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageRule, TakesTheSmallestUprightSheetThatHoldsTheGridAtAReadableCell) {
    const PageCase& c = GetParam();
    const ooxml::Page page = page_for_letter_grid(c.side, c.family, c.head_height);
    EXPECT_EQ(page.sheet.name, c.sheet);
    EXPECT_EQ(page.square_cell, c.cell);
    EXPECT_LT(page.sheet.width, page.sheet.height) << "upright";
}

INSTANTIATE_TEST_SUITE_P(
    SidesAndFamilies, PageRule,
    ::testing::Values(
        // A4 holds the full cell up to 20 columns and the readable one up to 27;
        // A3, with 1 cm margins, up to 32 and 44; A2 the rest.
        PageCase{1, PaperFamily::a4, puzzle_head, "A4", 480},
        PageCase{20, PaperFamily::a4, puzzle_head, "A4", 480},
        PageCase{21, PaperFamily::a4, puzzle_head, "A4", 458},
        PageCase{27, PaperFamily::a4, puzzle_head, "A4", 356},
        PageCase{28, PaperFamily::a4, puzzle_head, "A3", 480},
        PageCase{33, PaperFamily::a4, puzzle_head, "A3", 475},
        PageCase{44, PaperFamily::a4, puzzle_head, "A3", 356},
        PageCase{45, PaperFamily::a4, puzzle_head, "A2", 480},
        PageCase{63, PaperFamily::a4, puzzle_head, "A2", 355},
        // Letter is wider and shorter than A4: 28 columns, the last at a cell
        // whose rows are still taller than wide; Tabloid to 42, ANSI C beyond.
        PageCase{1, PaperFamily::letter, puzzle_head, "Letter", 480},
        PageCase{20, PaperFamily::letter, puzzle_head, "Letter", 480},
        PageCase{21, PaperFamily::letter, puzzle_head, "Letter", 474},
        PageCase{28, PaperFamily::letter, puzzle_head, "Letter", 356},
        PageCase{29, PaperFamily::letter, puzzle_head, "Tabloid", 480},
        PageCase{42, PaperFamily::letter, puzzle_head, "Tabloid", 350},
        PageCase{43, PaperFamily::letter, puzzle_head, "ANSI C", 480},
        PageCase{63, PaperFamily::letter, puzzle_head, "ANSI C", 365},
        // The text above the grid counts: 27 rows of 440 with the top line
        // leave 2680 twips of A4's 14570 for it, and a twip more takes A3.
        PageCase{27, PaperFamily::a4, 2680, "A4", 356},
        PageCase{27, PaperFamily::a4, 2681, "A3", 480},
        PageCase{10, PaperFamily::letter, 0, "Letter", 480},
        // A grid too tall at the full cell narrows its rows before it takes
        // a larger sheet.
        PageCase{20, PaperFamily::letter, 4000, "Letter", 478},
        PageCase{20, PaperFamily::letter, 5000, "Tabloid", 480},
        // A head that no sheet holds: the largest sheet, the cell by its width.
        PageCase{10, PaperFamily::a4, 100'000'000, "A2", 480},
        PageCase{63, PaperFamily::letter, 100'000'000, "ANSI C", 365}));

// Every side the form allows lies whole within the text area of its sheet, at
// a cell no narrower than a 16 pt W, and no smaller sheet would hold it.
TEST(PageRule, HoldsEverySideUpTo63WholeOnItsSheet) {
    for (const PaperFamily family : {PaperFamily::a4, PaperFamily::letter}) {
        const auto sheets = sheets_of(family);
        for (std::size_t side = 1; side <= 63; ++side) {
            SCOPED_TRACE(std::to_string(side) + (family == PaperFamily::a4 ? " A4" : " Letter"));
            const ooxml::Page page = page_for_letter_grid(side, family, puzzle_head);
            const int rows =
                static_cast<int>(side) * std::max(page.square_cell, letter_row_floor) + 10;
            EXPECT_GE(page.square_cell, narrowest_letter_cell);
            // The margins make the rows as tall as the cells are wide, or the
            // letter's own height, to the twip below.
            EXPECT_NEAR(2 * page.square_cell_margin + letter_line,
                        std::max(page.square_cell, letter_row_floor) - 0.5, 0.5);
            EXPECT_LE(page.square_cell, letter_cell);
            EXPECT_LE(page.square_cell * static_cast<int>(side), page.sheet.text_width());
            EXPECT_LE(puzzle_head + rows, page.sheet.text_height());
            const auto index = &page.sheet - sheets.data();
            ASSERT_GE(index, 0);
            ASSERT_LT(index, static_cast<std::ptrdiff_t>(sheets.size()));
            if (index > 0) {
                // Neither at the narrowest cell, whose rows are the floor
                // with the grid's top line.
                const Sheet& smaller = sheets[static_cast<std::size_t>(index - 1)];
                const int n = static_cast<int>(side);
                EXPECT_TRUE(n * narrowest_letter_cell > smaller.text_width() ||
                            puzzle_head + n * letter_row_floor + 10 > smaller.text_height());
            }
        }
    }
}

// The estimate of a paragraph's height that the page is chosen by: its lines
// at Arial's widths, broken at line breaks, at spaces and within a word wider
// than the line, each line 1.15 times the size.
TEST(PageRule, EstimatesAParagraphsHeightFromItsLines) {
    struct Case {
        const char* name;
        std::u32string text;
        int points;
        int text_width;
        long long height;
    };
    const int a4 = sheets_of(PaperFamily::a4).front().text_width();
    for (const Case& c : {
             Case{"a title line", U"T", 24, a4, 552},
             Case{"a spacer", U"\n", 11, a4, 506},
             Case{"CR LF as one break", U"\r\n", 11, a4, 506},
             Case{"CR alone", U"\r", 11, a4, 506},
             // 21 W of 24 pt fill a line of A4: 100 take five.
             Case{"a word wider than the line", std::u32string(100, U'W'), 24, a4, 5 * 552},
             Case{"at the space", U"WW WW", 24, 1000, 2 * 552},
             Case{"after a tab stop", U"W\tW", 24, 1000, 2 * 552},
         }) {
        EXPECT_EQ(paragraph_height(c.text, c.points, c.text_width), c.height) << c.name;
    }
    // What the puzzle's head takes above its grid, as the rule's cases assume.
    EXPECT_EQ(paragraph_height(U"T", 24, a4) + paragraph_height(U"\n", 11, a4), puzzle_head);
}

}  // namespace
}  // namespace sopa
