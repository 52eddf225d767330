#include "document/layout.hpp"

#include <algorithm>
#include <limits>

#include "document/names.hpp"
#include "document/page.hpp"
#include "ooxml/document.hpp"
#include "ooxml/package.hpp"

namespace sopa {

namespace {

constexpr int title_points = 24;
constexpr int letter_points = 16;
constexpr std::size_t num_columns = 4;
constexpr std::u32string_view spacer_text = U"\n";
// The spacers keep the template's size.
constexpr int template_points = ooxml::template_half_points / 2;

// The page of the grid of `side` below the title and the spacer, which are
// measured on the smallest sheet's lines, the shortest.
ooxml::Page page_for_puzzle(std::size_t side, std::u32string_view title,
                            ooxml::PaperFamily family) {
    const int text_width = ooxml::sheets_of(family).front().text_width();
    const long long head_height = paragraph_height(title, title_points, text_width) +
                                  paragraph_height(spacer_text, template_points, text_width);
    return page_for_letter_grid(
        side, family,
        static_cast<int>(std::min<long long>(head_height, std::numeric_limits<int>::max())));
}

}  // namespace

std::string build_puzzle_document(const Grid& grid, const std::vector<std::u32string>& words,
                                  std::u32string_view title) {
    ooxml::Document document = ooxml::new_document();
    document.application = application_name;

    const ooxml::TextParagraph title_paragraph = ooxml::add_paragraph(document, title);
    title_paragraph.paragraph.centred = true;
    ooxml::set_font_size(title_paragraph.run, title_points);

    ooxml::add_paragraph(document, spacer_text);

    const std::size_t side = grid.size();
    ooxml::Table& table = ooxml::add_square_table(document, side);
    table.centred = true;
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            // Setting the text leaves the cell one paragraph, the letter's.
            const ooxml::TextParagraph letter =
                ooxml::set_cell_text(ooxml::cell(table, i, j), std::u32string_view(&grid[i][j], 1));
            letter.paragraph.centred = true;
            ooxml::set_font_size(letter.run, letter_points);
        }
    }

    ooxml::add_paragraph(document, spacer_text);

    // Column k holds entries k·num_rows to (k + 1)·num_rows − 1 (from 0), as
    // far as they exist; four such chunks always hold every entry.
    const std::size_t num_rows = (words.size() + num_columns - 1) / num_columns;
    ooxml::Table& word_table = ooxml::add_table(document, num_rows, num_columns);
    for (std::size_t index = 0; index < words.size(); ++index) {
        ooxml::Cell& cell = ooxml::cell(word_table, index % num_rows, index / num_rows);
        ooxml::set_cell_text(cell, words[index]).paragraph.centred = true;
    }

    return ooxml::package_bytes(document, page_for_puzzle(side, title, document.paper));
}

}  // namespace sopa
