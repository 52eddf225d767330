#include <zip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "generation/text.hpp"
#include "ooxml/document.hpp"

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

constexpr int default_half_points = 22;
constexpr int default_tab_stop = 709;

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
        const int half_points = run.size_half_points.value_or(default_half_points);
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
                                        ? default_tab_stop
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
        largest = default_half_points;
    }
    // Single spacing: a line of Arial is 1.15 times its size.
    return lines * ((largest * 115 + 9) / 10);
}

// The page of `document`: for its widest letter grid, below the paragraphs that
// stand before its first one, as page_for_letter_grid picks it; the family's
// smallest sheet when it has none.
GridPage page_for(const Document& document) {
    const Sheet& smallest = sheets_of(document.paper).front();
    std::size_t widest = 0;
    long long head_height = 0;
    for (const Block& block : document.body) {
        const Table* table = std::get_if<Table>(&block);
        if (table != nullptr && table->letter_grid()) {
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

int column_width(const Table& table, const GridPage& page) {
    if (!table.letter_grid()) {
        // Any other table spans the text width in equal columns.
        return page.sheet.text_width() / static_cast<int>(table.columns());
    }
    return page.cell;
}

// Characters that XML 1.0 can hold: no C0 control but tab, line feed and
// carriage return, no surrogate, nothing above U+10FFFF, not U+FFFE or U+FFFF.
bool is_xml_char(char32_t c) {
    if (c < 0x20) {
        return c == U'\t' || c == U'\n' || c == U'\r';
    }
    return is_scalar_value(c) && c != 0xFFFE && c != 0xFFFF;
}

void append_number(std::string& out, long long value) {
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

// `keep_with_next` keeps the paragraph on the page of the next one; in a
// table, the row on the page of the next row.
void append_paragraph(std::string& out, const Paragraph& paragraph, bool keep_with_next = false) {
    out += "<w:p>";
    if (paragraph.centred || keep_with_next) {
        out += "<w:pPr>";
        if (keep_with_next) {
            out += "<w:keepNext/>";
        }
        if (paragraph.centred) {
            out += "<w:jc w:val=\"center\"/>";
        }
        out += "</w:pPr>";
    }
    for (const Run& run : paragraph.runs) {
        out += "<w:r>";
        if (run.size_half_points) {
            out += "<w:rPr><w:sz w:val=\"";
            append_number(out, *run.size_half_points);
            out += "\"/></w:rPr>";
        }
        append_run_content(out, run.text);
        out += "</w:r>";
    }
    out += "</w:p>";
}

constexpr std::string_view table_borders =
    "<w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders>";

constexpr int cell_side_margin = 20;
constexpr int cell_top_margin = 28;

// Cell margins of `top` twips above and below the text, and cell_side_margin
// either side of it.
std::string cell_margins(int top) {
    std::string out = "<w:tblCellMar><w:top w:w=\"";
    append_number(out, top);
    out += "\" w:type=\"dxa\"/><w:left w:w=\"";
    append_number(out, cell_side_margin);
    out += "\" w:type=\"dxa\"/><w:bottom w:w=\"";
    append_number(out, top);
    out += "\" w:type=\"dxa\"/><w:right w:w=\"";
    append_number(out, cell_side_margin);
    out += "\" w:type=\"dxa\"/></w:tblCellMar>";
    return out;
}

const std::string table_cell_margins = cell_margins(cell_top_margin);

// The margins above and below a letter that make its row `row_height` high:
// the letter's line and the row's line take the rest. A row sized by its
// content comes out the same in every reader, where a w:trHeight does not:
// Word and LibreOffice up to 7 count it as the whole row, LibreOffice 26 as
// the room inside the cell margins, which it then adds (rows of 0.85 cm cells
// some 3 pt taller, and their grid no longer square).
int letter_margin(int row_height) {
    return std::max(0, (row_height - letter_line) / 2);
}

void append_table(std::string& out, const Table& table, const GridPage& page) {
    const int width = column_width(table, page);
    std::string width_text;
    append_number(width_text, width);

    out += "<w:tbl><w:tblPr><w:tblW w:w=\"";
    append_number(out, static_cast<long long>(width) * static_cast<long long>(table.columns()));
    out += "\" w:type=\"dxa\"/>";
    if (table.centred) {
        out += "<w:jc w:val=\"center\"/>";
    }
    // The cell lines and margins of the default table style, repeated on the
    // table itself for readers that ignore a default table style; a letter
    // grid's margins make its rows as tall as its cells are wide, and at
    // least letter_row_floor.
    out += table_borders;
    out += "<w:tblLayout w:type=\"fixed\"/>";
    out += table.letter_grid() ? cell_margins(letter_margin(std::max(width, letter_row_floor)))
                               : table_cell_margins;
    out += "</w:tblPr>";
    out += "<w:tblGrid>";
    for (std::size_t c = 0; c < table.columns(); ++c) {
        out += "<w:gridCol w:w=\"" + width_text + "\"/>";
    }
    out += "</w:tblGrid>";
    // A letter grid's rows take their height from their margins. Any other
    // table is kept whole: no row splits, and every row but the last keeps
    // with the next, so that the table moves to the next page whole rather
    // than break.
    const bool kept_whole = !table.letter_grid();
    const std::string row_start =
        kept_whole ? std::string("<w:tr><w:trPr><w:cantSplit/></w:trPr>") : std::string("<w:tr>");
    const std::string cell_start = "<w:tc><w:tcPr><w:tcW w:w=\"" + width_text +
                                   "\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr>";
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const bool keep_with_next = kept_whole && r + 1 < table.rows();
        out += row_start;
        for (std::size_t c = 0; c < table.columns(); ++c) {
            out += cell_start;
            const Cell& content = table.cells()[r * table.columns() + c];
            // Word requires every cell to end with a paragraph.
            if (content.paragraphs.empty()) {
                append_paragraph(out, Paragraph{}, keep_with_next);
            }
            for (const Paragraph& p : content.paragraphs) {
                append_paragraph(out, p, keep_with_next);
            }
            out += "</w:tc>";
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
}

constexpr std::string_view xml_declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

constexpr std::string_view w_namespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string content_types_xml() {
    std::string out(xml_declaration);
    out +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>";
    return out;
}

std::string package_rels_xml() {
    std::string out(xml_declaration);
    out +=
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>";
    return out;
}

std::string document_rels_xml() {
    std::string out(xml_declaration);
    out +=
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/settings\" Target=\"settings.xml\"/>"
        "</Relationships>";
    return out;
}

// The default template's styles: Arial 11 pt in Spanish, single line spacing
// with no space between paragraphs (which would also stretch every table
// row), and a default table style with thin cell lines, so that a letter grid
// prints as a puzzle.
std::string styles_xml() {
    std::string out(xml_declaration);
    out += "<w:styles ";
    out += w_namespace;
    out +=
        "><w:docDefaults><w:rPrDefault><w:rPr>"
        "<w:rFonts w:ascii=\"Arial\" w:eastAsia=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
        "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
        "<w:lang w:val=\"es-ES\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/>"
        "</w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
        "</w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
        "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableGrid\">"
        "<w:name w:val=\"Table Grid\"/><w:uiPriority w:val=\"39\"/>"
        "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>";
    out += table_borders;
    out += table_cell_margins;
    out +=
        "</w:tblPr></w:style>"
        "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"NoList\">"
        "<w:name w:val=\"No List\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/></w:style>"
        "</w:styles>";
    return out;
}

// Word 2013 and later layout, so that Word opens the document without its
// compatibility mode.
std::string settings_xml() {
    std::string out(xml_declaration);
    out += "<w:settings ";
    out += w_namespace;
    out += "><w:defaultTabStop w:val=\"";
    append_number(out, default_tab_stop);
    out +=
        "\"/><w:compat><w:compatSetting "
        "w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
        "w:val=\"15\"/></w:compat></w:settings>";
    return out;
}

std::string core_xml() {
    std::string out(xml_declaration);
    out +=
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
    return out;
}

std::string app_xml() {
    std::string out(xml_declaration);
    out +=
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "extended-properties\"><Application>Generador de Sopa de Letras</Application>"
        "</Properties>";
    return out;
}

[[noreturn]] void fail_zip(std::string_view what, zip_error_t* error) {
    std::string message = "cannot build the document package: ";
    message += what;
    if (error != nullptr) {
        message += ": ";
        message += zip_error_strerror(error);
    }
    throw std::runtime_error(message);
}

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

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

Table::Table(std::size_t rows, std::size_t columns, bool letter_grid)
    : rows_(rows), columns_(columns), letter_grid_(letter_grid) {
    if (rows == 0 || columns == 0) {
        throw std::invalid_argument("a table needs at least one row and one column");
    }
    cells_.resize(rows * columns);
}

Table& add_table(Document& document, std::size_t rows, std::size_t columns) {
    return std::get<Table>(document.body.emplace_back(Table(rows, columns, false)));
}

Table& add_letter_grid(Document& document, std::size_t side) {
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

void append_run_content(std::string& out, std::u32string_view text) {
    bool in_text = false;
    const auto close_text = [&] {
        if (in_text) {
            out += "</w:t>";
            in_text = false;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (!is_xml_char(c)) {
            continue;
        }
        if (c == U'\n' || c == U'\r') {
            // A carriage return breaks the line like a line feed, and the pair
            // CR LF is one break: XML would fold a raw CR away, and a CR kept
            // as a character reference is a control character to Word.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                continue;
            }
            close_text();
            out += "<w:br/>";
            continue;
        }
        if (c == U'\t') {
            close_text();
            out += "<w:tab/>";
            continue;
        }
        if (!in_text) {
            out += "<w:t xml:space=\"preserve\">";
            in_text = true;
        }
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            default:
                append_utf8(out, c);
        }
    }
    close_text();
}

std::string document_xml(const Document& document) {
    std::string out(xml_declaration);
    std::size_t cells = 0;
    for (const Block& block : document.body) {
        if (const Table* table = std::get_if<Table>(&block)) {
            cells += table->cells().size();
        }
    }
    out.reserve(4096 + cells * 200);
    out += "<w:document ";
    out += w_namespace;
    out += "><w:body>";
    const GridPage page = page_for(document);
    for (const Block& block : document.body) {
        if (const Paragraph* paragraph = std::get_if<Paragraph>(&block)) {
            append_paragraph(out, *paragraph);
        } else {
            append_table(out, std::get<Table>(block), page);
        }
    }
    // Word requires the body to end with a paragraph before its section
    // properties, and LibreOffice's text export never finishes a body that
    // ends with a table. One point high, so that a table that ends at the
    // foot of a page leaves no blank page after it.
    if (document.body.empty() || std::holds_alternative<Table>(document.body.back())) {
        out +=
            "<w:p><w:pPr><w:spacing w:line=\"20\" w:lineRule=\"exact\"/>"
            "<w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr></w:p>";
    }
    // Upright always: a square grid needs the height as much as the width.
    const Sheet& sheet = page.sheet;
    out += "<w:sectPr><w:pgSz w:w=\"";
    append_number(out, sheet.width);
    out += "\" w:h=\"";
    append_number(out, sheet.height);
    out += "\"/><w:pgMar w:top=\"";
    append_number(out, sheet.margin);
    out += "\" w:right=\"";
    append_number(out, sheet.margin);
    out += "\" w:bottom=\"";
    append_number(out, sheet.margin);
    out += "\" w:left=\"";
    append_number(out, sheet.margin);
    out += "\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return out;
}

namespace {

// The parts of a package, by name, in the order a reader expects them:
// content types first.
using Parts = std::array<std::pair<const char*, std::string>, 8>;

Parts package_parts(const Document& document) {
    return {{
        {"[Content_Types].xml", content_types_xml()},
        {"_rels/.rels", package_rels_xml()},
        {"word/document.xml", document_xml(document)},
        {"word/_rels/document.xml.rels", document_rels_xml()},
        {"word/styles.xml", styles_xml()},
        {"word/settings.xml", settings_xml()},
        {"docProps/core.xml", core_xml()},
        {"docProps/app.xml", app_xml()},
    }};
}

using Buffer = std::unique_ptr<zip_source_t, SourceFree>;

// Writes `parts` as a zip archive into a new in-memory buffer. The parts must
// outlive the call: the archive reads them only when it is closed.
Buffer zip_into_buffer(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    Buffer buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        fail_zip("in-memory buffer", &error);
    }
    std::unique_ptr<zip_t, ArchiveDiscard> archive(
        zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        fail_zip("archive", &error);
    }
    // The archive owns the buffer from here on; keep it alive for reading back.
    zip_source_keep(buffer.get());

    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (source == nullptr) {
            fail_zip(name, zip_get_error(archive.get()));
        }
        const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail_zip(name, zip_get_error(archive.get()));
        }
        // The main part with the fastest deflate: its XML is repetitive enough
        // to shrink some fortyfold all the same. The other parts are too small
        // to be worth a compressor's set-up.
        const bool main_part = std::string_view(name) == "word/document.xml";
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                     main_part ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     main_part ? 1 : 0) != 0) {
            fail_zip(name, zip_get_error(archive.get()));
        }
    }
    if (zip_close(archive.get()) != 0) {
        fail_zip("closing", zip_get_error(archive.get()));
    }
    archive.release();  // zip_close freed it.
    return buffer;
}

// The whole content of `buffer`.
std::string read_back(zip_source_t* buffer) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        fail_zip("size", zip_source_error(buffer));
    }
    std::string bytes(stat.size, '\0');
    if (zip_source_open(buffer) != 0) {
        fail_zip("reading back", zip_source_error(buffer));
    }
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        fail_zip("reading back", zip_source_error(buffer));
    }
    return bytes;
}

}  // namespace

std::string package_bytes(const Document& document) {
    const Parts parts = package_parts(document);
    const Buffer buffer = zip_into_buffer(parts);
    return read_back(buffer.get());
}

}  // namespace sopa::ooxml
