// How the systems' paper settings map to a paper family: a sheet in
// millimetres (glibc's LC_PAPER) and a Windows paper code.

#include <gtest/gtest.h>

#include "app/region_paper.hpp"

namespace sopa {
namespace {

using ooxml::PaperFamily;

TEST(RegionPaper, SheetSizesInMillimetresMapToTheirFamily) {
    struct Case {
        int width;
        int height;
        PaperFamily family;
    };
    for (const Case& c : {
             Case{216, 279, PaperFamily::letter},  // es_MX, en_US
             Case{279, 216, PaperFamily::letter},  // either way up
             Case{215, 280, PaperFamily::letter},  // a millimetre off, as inches round
             Case{216, 356, PaperFamily::letter},  // Legal
             Case{279, 432, PaperFamily::letter},  // Tabloid
             Case{210, 297, PaperFamily::a4},      // es_ES, C
             Case{297, 420, PaperFamily::a4},      // A3
             Case{216, 330, PaperFamily::a4},      // Folio: no US size
             Case{213, 279, PaperFamily::a4},
             Case{0, 0, PaperFamily::a4},
         }) {
        EXPECT_EQ(paper_family_of_sheet(c.width, c.height), c.family)
            << c.width << " x " << c.height;
    }
}

TEST(RegionPaper, WindowsPaperCodesMapToTheirFamily) {
    struct Case {
        unsigned code;
        PaperFamily family;
    };
    for (const Case& c :
         {Case{1, PaperFamily::letter}, Case{5, PaperFamily::letter}, Case{3, PaperFamily::letter},
          Case{7, PaperFamily::letter}, Case{24, PaperFamily::letter}, Case{9, PaperFamily::a4},
          Case{8, PaperFamily::a4}, Case{11, PaperFamily::a4}, Case{0, PaperFamily::a4},
          Case{4000, PaperFamily::a4}}) {
        EXPECT_EQ(paper_family_of_windows_code(c.code), c.family) << c.code;
    }
}

}  // namespace
}  // namespace sopa
