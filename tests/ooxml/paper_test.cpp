// The template's paper: the sheets of each family, upright and growing.

#include "ooxml/paper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sopa::ooxml {
namespace {

TEST(Paper, SheetsAreUprightAndGrowWithinTheirFamily) {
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
