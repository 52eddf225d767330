#include "ooxml/xml.hpp"

// The XML of every part of the package: the main part from the document on
// the page it is given, and the template's parts.

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "unicode/utf8.hpp"

namespace sopa::ooxml {

namespace {

int column_width(const Table& table, const Page& page) {
    if (!table.square_cells()) {
        // Any other table spans the text width in equal columns.
        return page.sheet.text_width() / static_cast<int>(table.columns());
    }
    return page.square_cell;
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

void append_table(std::string& out, const Table& table, const Page& page) {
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
    // table itself for readers that ignore a default table style; square
    // cells take the page's margins, which make their rows' height.
    out += table_borders;
    out += "<w:tblLayout w:type=\"fixed\"/>";
    out += table.square_cells() ? cell_margins(page.square_cell_margin) : table_cell_margins;
    out += "</w:tblPr>";
    out += "<w:tblGrid>";
    for (std::size_t c = 0; c < table.columns(); ++c) {
        out += "<w:gridCol w:w=\"" + width_text + "\"/>";
    }
    out += "</w:tblGrid>";
    // A table of square cells takes its rows' height from their margins. Any other
    // table is kept whole: no row splits, and every row but the last keeps
    // with the next, so that the table moves to the next page whole rather
    // than break.
    const bool kept_whole = !table.square_cells();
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
// row), and a default table style with thin cell lines, so that every table
// prints with them.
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
    append_number(out, template_tab_stop);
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

// Appends `c` as XML character content: escaped where it must be, left out
// where XML 1.0 cannot hold it.
void append_text_char(std::string& out, char32_t c) {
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
            if (is_xml_char(c)) {
                append_utf8(out, c);
            }
    }
}

std::string app_xml(std::u32string_view application) {
    std::string out(xml_declaration);
    out +=
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "extended-properties\"";
    if (application.empty()) {
        out += "/>";
        return out;
    }
    out += "><Application>";
    for (const char32_t c : application) {
        append_text_char(out, c);
    }
    out += "</Application></Properties>";
    return out;
}

}  // namespace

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
        append_text_char(out, c);
    }
    close_text();
}

std::string document_xml(const Document& document, const Page& page) {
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

Parts package_parts(const Document& document, const Page& page) {
    return {{
        {"[Content_Types].xml", content_types_xml()},
        {"_rels/.rels", package_rels_xml()},
        {"word/document.xml", document_xml(document, page)},
        {"word/_rels/document.xml.rels", document_rels_xml()},
        {"word/styles.xml", styles_xml()},
        {"word/settings.xml", settings_xml()},
        {"docProps/core.xml", core_xml()},
        {"docProps/app.xml", app_xml(document.application)},
    }};
}

}  // namespace sopa::ooxml
