#include "ooxml/document.hpp"

#include <atomic>
#include <stdexcept>

namespace sopa::ooxml {

namespace {

std::atomic<PaperFamily> default_paper{PaperFamily::a4};

}  // namespace

void set_template_paper(PaperFamily family) {
    default_paper.store(family);
}

PaperFamily template_paper() {
    return default_paper.load();
}

Document new_document() {
    Document document;
    document.paper = template_paper();
    return document;
}

namespace {

Paragraph paragraph_of(std::u32string_view text) {
    Paragraph paragraph;
    paragraph.runs.push_back(Run{std::u32string(text), std::nullopt});
    return paragraph;
}

TextParagraph text_paragraph(Paragraph& paragraph) {
    return {paragraph, paragraph.runs.front()};
}

}  // namespace

TextParagraph add_paragraph(Document& document, std::u32string_view text) {
    return text_paragraph(std::get<Paragraph>(document.body.emplace_back(paragraph_of(text))));
}

void set_font_size(Run& run, int points) {
    run.size_half_points = points * 2;
}

Table::Table(std::size_t rows, std::size_t columns, bool square_cells)
    : rows_(rows), columns_(columns), square_cells_(square_cells) {
    if (rows == 0 || columns == 0) {
        throw std::invalid_argument("a table needs at least one row and one column");
    }
    cells_.resize(rows * columns);
}

Table& add_table(Document& document, std::size_t rows, std::size_t columns) {
    return std::get<Table>(document.body.emplace_back(Table(rows, columns, false)));
}

Table& add_square_table(Document& document, std::size_t side) {
    return std::get<Table>(document.body.emplace_back(Table(side, side, true)));
}

Cell& cell(Table& table, std::size_t row, std::size_t column) {
    if (row >= table.rows_ || column >= table.columns_) {
        throw std::out_of_range("no table cell at that row and column");
    }
    return table.cells_[row * table.columns_ + column];
}

TextParagraph set_cell_text(Cell& cell, std::u32string_view text) {
    cell.paragraphs.clear();
    return text_paragraph(cell.paragraphs.emplace_back(paragraph_of(text)));
}

}  // namespace sopa::ooxml
