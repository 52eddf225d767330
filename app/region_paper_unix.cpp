#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "app/region_paper.hpp"
#include "app/region_paper_p.hpp"

namespace sopa::detail {

namespace {

// glibc hands the paper's numbers back through nl_langinfo's pointer, as its
// own locale program reads them: the number in the pointer's first bytes.
int paper_number(nl_item item, locale_t locale) {
    const char* value = nl_langinfo_l(item, locale);
    unsigned int number = 0;
    std::memcpy(&number, static_cast<const void*>(&value), sizeof number);
    return static_cast<int>(number);
}

}  // namespace

std::optional<ooxml::PaperFamily> system_paper_family() {
    // The user's LC_PAPER as the environment names it, read into a locale of
    // its own: the program's locale stays as it is.
    const locale_t locale = newlocale(LC_PAPER_MASK, "", nullptr);
    if (locale == nullptr) {
        return std::nullopt;
    }
    const int width = paper_number(_NL_PAPER_WIDTH, locale);
    const int height = paper_number(_NL_PAPER_HEIGHT, locale);
    freelocale(locale);
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return paper_family_of_sheet(width, height);
}

}  // namespace sopa::detail
