// The page rule: which upright sheet of a paper family a letter grid takes,
// and at what cell.

#include "ooxml/paper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace sopa::ooxml {
namespace {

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
    const GridPage page = page_for_letter_grid(c.side, c.family, c.head_height);
    EXPECT_EQ(page.sheet.name, c.sheet);
    EXPECT_EQ(page.cell, c.cell);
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
            const GridPage page = page_for_letter_grid(side, family, puzzle_head);
            const int rows = static_cast<int>(side) * std::max(page.cell, letter_row_floor) + 10;
            EXPECT_GE(page.cell, narrowest_letter_cell);
            EXPECT_LE(page.cell, letter_cell);
            EXPECT_LE(page.cell * static_cast<int>(side), page.sheet.text_width());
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

TEST(PageRule, SheetsAreUprightAndGrowWithinTheirFamily) {
    struct Family {
        PaperFamily family;
        std::vector<std::string> names;
    };
    for (const Family& f : {Family{PaperFamily::a4, {"A4", "A3", "A2"}},
                            Family{PaperFamily::letter, {"Letter", "Tabloid", "ANSI C"}}}) {
        const auto sheets = sheets_of(f.family);
        ASSERT_EQ(sheets.size(), f.names.size());
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            EXPECT_EQ(sheets[i].name, f.names[i]);
            EXPECT_LT(sheets[i].width, sheets[i].height) << sheets[i].name;
            EXPECT_GT(sheets[i].text_width(), i > 0 ? sheets[i - 1].text_width() : 0);
            // Scaled to fit the smallest sheet, the margins stay 6 mm at least.
            const double scale = std::min(static_cast<double>(sheets[0].width) / sheets[i].width,
                                          static_cast<double>(sheets[0].height) / sheets[i].height);
            EXPECT_GE(sheets[i].margin * scale, 6 * 1440 / 25.4) << sheets[i].name;
        }
    }
    // The sheets' sizes in millimetres, as their twentieths of a point round.
    const auto mm = [](int twips) { return (twips * 254 + 7200) / 14400; };
    EXPECT_EQ(mm(sheets_of(PaperFamily::a4)[0].width), 210);
    EXPECT_EQ(mm(sheets_of(PaperFamily::a4)[2].height), 594);
    EXPECT_EQ(mm(sheets_of(PaperFamily::letter)[0].width), 216);
    EXPECT_EQ(mm(sheets_of(PaperFamily::letter)[2].width), 432);
}

}  // namespace
}  // namespace sopa::ooxml
