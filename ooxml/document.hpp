#pragma once

// A small writer of Office Open XML word-processing documents (.docx), in
// layers: this document model (a new document from the default template,
// paragraphs with runs, tables whose cells are reached by row and column in
// constant time); the template's paper and the page a document is written on
// (paper.hpp); the XML of the parts (xml.hpp); and the package (package.hpp).
// It writes whatever page and application name its caller gives it. Only what
// its documents need, and nothing that Word would repair on opening.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ooxml/paper.hpp"

namespace sopa::ooxml {

/// A stretch of text with one set of character properties. A line feed in the
/// text is written as a line break, a tab as a tab.
struct Run {
    std::u32string text;
    /// The font size in half-points; none takes the document's default.
    std::optional<int> size_half_points;
};

/// A paragraph of runs, centred or with the template's justification.
struct Paragraph {
    std::vector<Run> runs;
    bool centred = false;
};

/// A table cell; it always holds at least one paragraph.
struct Cell {
    std::vector<Paragraph> paragraphs{Paragraph{}};
};

struct Document;

/// A table of rows × columns cells, stored row by row. Only add_table and
/// add_square_table make one, so that every table has at least one row and one
/// column and exactly rows × columns cells: the writer divides the text width
/// by the columns.
class Table {
  public:
    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    /// The cells, row by row.
    const std::vector<Cell>& cells() const { return cells_; }
    /// Set by add_square_table: square cells, which the writer prints at the
    /// side and with the margins that the page gives them (Page). Any other
    /// table spans the text width in equal columns and is kept whole on one
    /// page where it fits: no row is split, and each row is kept with the
    /// next.
    bool square_cells() const { return square_cells_; }

    bool centred = false;

  private:
    // Throws std::invalid_argument when `rows` or `columns` is 0.
    Table(std::size_t rows, std::size_t columns, bool square_cells);
    friend Table& add_table(Document& document, std::size_t rows, std::size_t columns);
    friend Table& add_square_table(Document& document, std::size_t side);
    friend Cell& cell(Table& table, std::size_t row, std::size_t column);

    std::size_t rows_;
    std::size_t columns_;
    std::vector<Cell> cells_;
    bool square_cells_;
};

/// One element of the body.
using Block = std::variant<Paragraph, Table>;

/// A document: its body's blocks in order, the paper family of the template
/// it was made from, for its maker to choose its page from, and the name of
/// the application that made it; the styles and the other properties come from
/// the template when the package is written.
struct Document {
    /// A deque keeps references to earlier blocks valid while later ones are
    /// appended.
    std::deque<Block> body;
    PaperFamily paper = PaperFamily::a4;
    /// Written into the package's extended properties; none when empty.
    std::u32string application;
};

/// The default template's font size, in half-points (11 pt Arial), and the
/// distance of its tab stops, in twips.
inline constexpr int template_half_points = 22;
inline constexpr int template_tab_stop = 709;

/// Makes `family` the default template's paper for the documents made from
/// then on; until then it is A4. The program sets it once at start, from the
/// user's region.
void set_template_paper(PaperFamily family);

/// The default template's paper family.
PaperFamily template_paper();

/// A new, empty document from the default template.
Document new_document();

/// A paragraph just given a text, and the one run that holds it. Both stay
/// valid until that paragraph or its cell is given another text.
struct TextParagraph {
    Paragraph& paragraph;
    Run& run;
};

/// Appends a paragraph holding `text` in one run.
TextParagraph add_paragraph(Document& document, std::u32string_view text);

/// Sets the font size of `run` in points.
void set_font_size(Run& run, int points);

/// Appends a table of `rows` × `columns` empty cells (each at least 1) and
/// returns it.
Table& add_table(Document& document, std::size_t rows, std::size_t columns);

/// Appends a table of `side` × `side` empty square cells (at least 1), printed
/// as the page sizes square cells, and returns it.
Table& add_square_table(Document& document, std::size_t side);

/// The cell of `table` in `row` and `column`, both counted from 0.
Cell& cell(Table& table, std::size_t row, std::size_t column);

/// Makes `text` the whole content of `cell`: one paragraph with one run.
TextParagraph set_cell_text(Cell& cell, std::u32string_view text);

}  // namespace sopa::ooxml
