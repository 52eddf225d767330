#include "app/region_paper.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/region_paper_p.hpp"

namespace sopa {

ooxml::PaperFamily paper_family_of_region() {
    return detail::system_paper_family().value_or(ooxml::PaperFamily::a4);
}

ooxml::PaperFamily paper_family_of_sheet(int width_mm, int height_mm) {
    // Letter, Legal and Tabloid, short side first; a millimetre either way, as
    // the inches round.
    constexpr std::array<std::array<int, 2>, 3> us_sheets{{{216, 279}, {216, 356}, {279, 432}}};
    const int short_side = std::min(width_mm, height_mm);
    const int long_side = std::max(width_mm, height_mm);
    const bool us = std::any_of(us_sheets.begin(), us_sheets.end(), [&](const auto& sheet) {
        return std::abs(short_side - sheet[0]) <= 1 && std::abs(long_side - sheet[1]) <= 1;
    });
    return us ? ooxml::PaperFamily::letter : ooxml::PaperFamily::a4;
}

ooxml::PaperFamily paper_family_of_windows_code(unsigned code) {
    // DMPAPER_LETTER, LETTERSMALL, TABLOID, LEDGER, LEGAL, STATEMENT,
    // EXECUTIVE, 11X17, NOTE, CSHEET, DSHEET, ESHEET and FANFOLD_US.
    constexpr std::array<unsigned, 13> us_codes{1, 2, 3, 4, 5, 6, 7, 17, 18, 24, 25, 26, 39};
    return std::find(us_codes.begin(), us_codes.end(), code) != us_codes.end()
               ? ooxml::PaperFamily::letter
               : ooxml::PaperFamily::a4;
}

}  // namespace sopa
