#include "document/page.hpp"

#include <algorithm>
#include <array>

#include "ooxml/document.hpp"

namespace sopa {

namespace {

// The grid's top line adds half a point to its rows.
constexpr int grid_top_line = 10;

// The widest cell up to letter_cell at which `side` columns fit the text width
// and `side` rows fit the height left below `head_height`, and whether they do
// at all.
struct Fit {
    int cell;
    bool holds;
};

Fit fit(const ooxml::Sheet& sheet, std::size_t side, int head_height) {
    const auto n = static_cast<long long>(side);
    const long long room =
        static_cast<long long>(sheet.text_height()) - head_height - grid_top_line;
    long long cell =
        std::clamp<long long>(sheet.text_width() / n, narrowest_letter_cell, letter_cell);
    // Rows as tall as their cells are wide: a grid too tall at the widest
    // cell narrows, as far as rows of the letter's own height.
    if (cell * n > room && room / n >= letter_row_floor) {
        cell = std::min(cell, room / n);
    }
    const bool holds = head_height >= 0 && cell * n <= sheet.text_width() &&
                       std::max<long long>(cell, letter_row_floor) * n <= room;
    return {static_cast<int>(cell), holds};
}

// The margins above and below a letter that make its row as tall as the cell
// is wide, and letter_row_floor at least: the letter's line and the row's
// line take the rest. A row sized by its content comes out the same in every
// reader, where a w:trHeight does not: Word and LibreOffice up to 7 count it
// as the whole row, LibreOffice 26 as the room inside the cell margins, which
// it then adds (rows of 0.85 cm cells some 3 pt taller, and their grid no
// longer square).
ooxml::Page page_of(const ooxml::Sheet& sheet, int cell) {
    return {sheet, cell, std::max(0, (std::max(cell, letter_row_floor) - letter_line) / 2)};
}

// Advance widths of Arial, and of the metric-compatible Liberation Sans that
// stands in for it, for the printable ASCII characters from the space on, in
// thousandths of an em.
constexpr std::array<short, 95> ascii_widths{{
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' to /
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P to _
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // ` to o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // p to ~
}};

// The width of `c` in thousandths of an em, from above: the accented letters
// of Latin-1 as the widest of their capitals, anything else a full em.
int width_of(char32_t c) {
    if (c >= 0x20 && c < 0x7F) {
        return ascii_widths[c - 0x20];
    }
    return c < 0x100 ? 778 : 1000;
}

}  // namespace

ooxml::Page page_for_letter_grid(std::size_t side, ooxml::PaperFamily family, int head_height) {
    side = std::max<std::size_t>(side, 1);
    const std::span<const ooxml::Sheet> sheets = ooxml::sheets_of(family);
    for (const ooxml::Sheet& sheet : sheets) {
        const Fit result = fit(sheet, side, head_height);
        if (result.holds) {
            return page_of(sheet, result.cell);
        }
    }
    return page_of(sheets.back(), fit(sheets.back(), side, head_height).cell);
}

long long paragraph_height(std::u32string_view text, int points, int text_width) {
    const int half_points = points * 2;
    long long lines = 1;
    long long line = 0;  // the width taken on the current line
    long long word = 0;  // the width of the word being read, not yet placed
    const auto place_word = [&] {
        if (line > 0 && line + word > text_width) {
            ++lines;
            line = 0;
        }
        line += word;
        word = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            continue;
        }
        if (c == U'\n' || c == U'\r') {
            place_word();
            ++lines;
            line = 0;
            continue;
        }
        // An em is ten twips for each half-point; a tab takes at most a
        // whole tab stop.
        const long long width = c == U'\t'
                                    ? ooxml::template_tab_stop
                                    : static_cast<long long>(width_of(c)) * half_points / 100;
        if (c == U' ' || c == U'\t') {
            place_word();
            line += width;
        } else {
            if (word > 0 && word + width > text_width) {
                place_word();
                ++lines;
                line = 0;
            }
            word += width;
        }
    }
    place_word();
    // Single spacing: a line of Arial is 1.15 times its size.
    return lines * ((half_points * 115 + 9) / 10);
}

}  // namespace sopa
