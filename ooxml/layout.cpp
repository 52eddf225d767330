#include "ooxml/layout.hpp"

// The text metrics that estimate how high a paragraph stands, and the choice
// of the page from them and the page rule (paper.hpp).

#include <algorithm>
#include <array>
#include <limits>
#include <variant>

namespace sopa::ooxml {

namespace {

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

// How high `paragraph` stands on a text area `text_width` wide, in twips, as a
// word processor breaks its lines: at each line break, and at the space before
// a word that would pass the margin (a word wider than the line within it).
// Estimated from above, so that a page chosen by it holds the paragraph.
long long paragraph_height(const Paragraph& paragraph, int text_width) {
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
    int largest = 0;
    for (const Run& run : paragraph.runs) {
        const int half_points = run.size_half_points.value_or(template_half_points);
        largest = std::max(largest, half_points);
        const std::u32string& text = run.text;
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
                                        ? template_tab_stop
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
    }
    place_word();
    if (largest == 0) {
        largest = template_half_points;
    }
    // Single spacing: a line of Arial is 1.15 times its size.
    return lines * ((largest * 115 + 9) / 10);
}

}  // namespace

GridPage page_for(const Document& document) {
    const Sheet& smallest = sheets_of(document.paper).front();
    std::size_t widest = 0;
    long long head_height = 0;
    for (const Block& block : document.body) {
        const Table* table = std::get_if<Table>(&block);
        if (table != nullptr && table->square_cells()) {
            widest = std::max(widest, table->columns());
        } else if (const Paragraph* paragraph = std::get_if<Paragraph>(&block);
                   paragraph != nullptr && widest == 0) {
            // Measured on the smallest sheet's lines, which are the shortest.
            head_height += paragraph_height(*paragraph, smallest.text_width());
        }
    }
    if (widest == 0) {
        return {smallest, letter_cell};
    }
    return page_for_letter_grid(
        widest, document.paper,
        static_cast<int>(std::min<long long>(head_height, std::numeric_limits<int>::max())));
}

}  // namespace sopa::ooxml
