// The package that Word and LibreOffice open: its parts, their content types
// and relationships, and the rules Word checks beyond well-formedness.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ooxml.hpp"
#include "document/puzzle_document.hpp"
#include "support/docx_reader.hpp"

namespace sopa {
namespace {

using testing::parse_xml;
using testing::read_package;

Grid filled_grid(std::size_t side) {
    return Grid(side, Row(side, U'Q'));
}

const std::string relationships = "http://schemas.openxmlformats.org/";

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        parts = read_package(build_puzzle_document(
            filled_grid(7), {U"UNO", U"", U"TRES", U"CUATRO", U"CINCO"}, U" Título "));
    }
    std::map<std::string, std::string> parts;
};

TEST_F(Package, EveryPartIsWellFormedAndHasItsContentType) {
    const std::map<std::string, std::string> expected_types{
        {"/word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml",
         "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    const auto types = parse_xml(parts.at("[Content_Types].xml"));
    std::map<std::string, std::string> overrides;
    for (const auto& node : types->child("Types").children("Override")) {
        overrides[node.attribute("PartName").value()] = node.attribute("ContentType").value();
    }
    for (const auto& [part, type] : expected_types) {
        EXPECT_EQ(overrides[part], type) << part;
    }
    std::set<std::string> defaults;
    for (const auto& node : types->child("Types").children("Default")) {
        defaults.insert(node.attribute("Extension").value());
    }
    for (const auto& [name, content] : parts) {
        EXPECT_NO_THROW(parse_xml(content)) << name;
        // Markup-compatibility extensions are for Word's own additions, not ours.
        EXPECT_EQ(content.find("markup-compatibility"), std::string::npos) << name;
        const std::string extension = name.substr(name.rfind('.') + 1);
        EXPECT_TRUE(overrides.count("/" + name) == 1 || defaults.count(extension) == 1) << name;
    }
}

TEST_F(Package, RelationshipsReachTheMainPartPropertiesAndStyles) {
    const auto package_rels = parse_xml(parts.at("_rels/.rels"));
    std::map<std::string, std::string> targets;
    for (const auto& r : package_rels->child("Relationships").children("Relationship")) {
        targets[r.attribute("Type").value()] = r.attribute("Target").value();
    }
    EXPECT_EQ(targets[relationships + "officeDocument/2006/relationships/officeDocument"],
              "word/document.xml");
    EXPECT_EQ(targets[relationships + "package/2006/relationships/metadata/core-properties"],
              "docProps/core.xml");
    EXPECT_EQ(targets[relationships + "officeDocument/2006/relationships/extended-properties"],
              "docProps/app.xml");

    const auto document_rels = parse_xml(parts.at("word/_rels/document.xml.rels"));
    std::set<std::string> document_targets;
    for (const auto& r : document_rels->child("Relationships").children("Relationship")) {
        document_targets.insert(r.attribute("Target").value());
        EXPECT_EQ(parts.count("word/" + std::string(r.attribute("Target").value())), 1u);
    }
    EXPECT_EQ(document_targets.count("styles.xml"), 1u);
}

TEST_F(Package, StylesGiveDefaultsAndADefaultTableStyleWithCellLines) {
    const auto styles = parse_xml(parts.at("word/styles.xml"));
    const pugi::xml_node root = styles->child("w:styles");
    EXPECT_STREQ(root.first_child().name(), "w:docDefaults");
    EXPECT_STREQ(root.select_node("w:docDefaults/w:rPrDefault/w:rPr/w:rFonts")
                     .node()
                     .attribute("w:ascii")
                     .value(),
                 "Arial");
    const auto table_style = root.select_node("w:style[@w:type='table' and @w:default='1']");
    ASSERT_TRUE(table_style);
    EXPECT_STREQ(table_style.node()
                     .select_node("w:tblPr/w:tblBorders/w:insideV")
                     .node()
                     .attribute("w:val")
                     .value(),
                 "single");
}

TEST_F(Package, TablesHaveGridsRowsMatchingThemAndCellsEndingWithAParagraph) {
    const auto document = parse_xml(parts.at("word/document.xml"));
    const auto tables = document->select_nodes("//w:tbl");
    ASSERT_EQ(tables.size(), 2u);
    for (const auto& table : tables) {
        const std::size_t columns = table.node().select_nodes("w:tblGrid/w:gridCol").size();
        for (const auto& column : table.node().select_nodes("w:tblGrid/w:gridCol")) {
            EXPECT_GT(column.node().attribute("w:w").as_int(), 0);
        }
        // Each table shows cell lines of its own as well, for readers that
        // ignore a default table style.
        EXPECT_TRUE(table.node().select_node("w:tblPr/w:tblBorders"));
        for (const auto& row : table.node().select_nodes("w:tr")) {
            EXPECT_EQ(row.node().select_nodes("w:tc").size(), columns);
            for (const auto& cell : row.node().select_nodes("w:tc")) {
                EXPECT_STREQ(cell.node().last_child().name(), "w:p");
            }
        }
    }
}

// Up to side 20 the grid prints as squares of the full cell on A4 portrait;
// wider grids narrow their cells down to one that still holds a 16 pt W, and
// beyond that turn the page (A4, then A3 landscape), so that even side 63 lies
// whole inside the margins.
TEST(Layout, LetterGridPrintsAsSquaresWithinTheMarginsAtEverySide) {
    struct Case {
        std::size_t side;
        int page_width;
        bool full_cell;
    };
    for (const Case& c : {Case{5, 11906, true}, Case{20, 11906, true}, Case{27, 11906, false},
                          Case{28, 16838, true}, Case{41, 16838, false}, Case{42, 23811, true},
                          Case{63, 23811, false}}) {
        const auto document =
            parse_xml(read_package(build_puzzle_document(filled_grid(c.side), {U"A"}, U"T"))
                          .at("word/document.xml"));
        const pugi::xml_node table = document->select_node("//w:tbl").node();
        const int width = table.select_node("w:tblGrid/w:gridCol").node().attribute("w:w").as_int();
        const int height =
            table.select_node("w:tr/w:trPr/w:trHeight").node().attribute("w:val").as_int();
        const pugi::xml_node section = document->select_node("//w:sectPr").node();
        const pugi::xml_node page = section.child("w:pgSz");
        const int text_width = page.attribute("w:w").as_int() -
                               section.child("w:pgMar").attribute("w:left").as_int() -
                               section.child("w:pgMar").attribute("w:right").as_int();
        EXPECT_EQ(page.attribute("w:w").as_int(), c.page_width) << c.side;
        EXPECT_EQ(page.attribute("w:orient").as_string() == std::string("landscape"),
                  c.page_width != 11906)
            << c.side;
        EXPECT_EQ(width, height) << c.side;
        EXPECT_LE(width * static_cast<int>(c.side), text_width) << c.side;
        EXPECT_GE(width, 350) << c.side;
        EXPECT_EQ(width == 480, c.full_cell) << c.side;
    }
}

TEST(Layout, WordTableSpansTheTextWidthEvenForOneLetterWords) {
    for (const auto& words :
         {std::vector<std::u32string>{U"A"}, std::vector<std::u32string>(16, U"B"),
          std::vector<std::u32string>{U"CIGÜEÑA", U"SAN JOSÉ"}}) {
        const auto document =
            parse_xml(read_package(build_puzzle_document(filled_grid(4), words, U"T"))
                          .at("word/document.xml"));
        const pugi::xml_node table = document->select_nodes("//w:tbl")[1].node();
        const pugi::xml_node section = document->select_node("//w:sectPr").node();
        const int text_width = section.child("w:pgSz").attribute("w:w").as_int() -
                               section.child("w:pgMar").attribute("w:left").as_int() -
                               section.child("w:pgMar").attribute("w:right").as_int();
        int total = 0;
        for (const auto& column : table.select_nodes("w:tblGrid/w:gridCol")) {
            total += column.node().attribute("w:w").as_int();
        }
        EXPECT_GT(total, text_width - 4) << words.size() << " words";
        EXPECT_LE(total, text_width) << words.size() << " words";
    }
}

// A table prints as a letter grid because its maker declared it one, not
// because of what its cells hold: a centred square table of single letters
// that is not declared spans the text width on the default page, and a
// declared grid keeps square cells and turns the page whatever its cells hold.
TEST(Writer, PrintsATableAsALetterGridOnlyWhenDeclaredSo) {
    struct Case {
        bool declared;
        std::u32string text;
        int column_width;
        bool row_height;
        int page_width;
    };
    for (const Case& c : {Case{false, U"Q", (11906 - 2 * 1134) / 30, false, 11906},
                          Case{true, U"WWW", 480, true, 16838}}) {
        SCOPED_TRACE(c.declared ? "declared" : "not declared");
        ooxml::Document document = ooxml::new_document();
        ooxml::Table& table =
            c.declared ? ooxml::add_letter_grid(document, 30) : ooxml::add_table(document, 30, 30);
        table.centred = true;
        for (std::size_t i = 0; i < 30; ++i) {
            for (std::size_t j = 0; j < 30; ++j) {
                ooxml::set_cell_text(ooxml::cell(table, i, j), c.text).paragraph.centred = true;
            }
        }
        const auto xml = parse_xml(ooxml::document_xml(document));
        const pugi::xml_node written = xml->select_node("//w:tbl").node();
        EXPECT_EQ(written.select_node("w:tblGrid/w:gridCol").node().attribute("w:w").as_int(),
                  c.column_width);
        const pugi::xml_node height = written.select_node("w:tr/w:trPr/w:trHeight").node();
        EXPECT_EQ(static_cast<bool>(height), c.row_height);
        if (height) {
            EXPECT_EQ(height.attribute("w:val").as_int(), c.column_width);
        }
        EXPECT_EQ(xml->select_node("//w:sectPr/w:pgSz").node().attribute("w:w").as_int(),
                  c.page_width);
    }
}

// Whatever its blocks, a body ends with a paragraph before its section
// properties; one that already does gets no second.
TEST(Writer, EndsTheBodyWithAParagraph) {
    struct Case {
        const char* name;
        std::vector<bool> tables;  // the blocks in order: a table, or a paragraph
        std::size_t paragraphs;    // expected in the body, closing one included
    };
    for (const Case& c :
         {Case{"empty", {}, 1}, Case{"a table", {true}, 1}, Case{"a paragraph", {false}, 1},
          Case{"table last", {false, true}, 2}, Case{"paragraph last", {true, false}, 1}}) {
        SCOPED_TRACE(c.name);
        ooxml::Document document = ooxml::new_document();
        for (const bool table : c.tables) {
            if (table) {
                ooxml::add_table(document, 1, 1);
            } else {
                ooxml::add_paragraph(document, U"text");
            }
        }
        const auto xml = parse_xml(ooxml::document_xml(document));
        const pugi::xml_node body = xml->child("w:document").child("w:body");
        EXPECT_STREQ(body.last_child().name(), "w:sectPr");
        EXPECT_STREQ(body.last_child().previous_sibling().name(), "w:p");
        EXPECT_EQ(body.select_nodes("w:p").size(), c.paragraphs);
    }
}

TEST(Writer, RefusesCellsOutsideTheTableAndEmptyTables) {
    ooxml::Document document = ooxml::new_document();
    ooxml::Table& table = ooxml::add_table(document, 2, 3);
    EXPECT_NO_THROW(ooxml::cell(table, 1, 2));
    EXPECT_THROW(ooxml::cell(table, 2, 0), std::out_of_range);
    EXPECT_THROW(ooxml::cell(table, 0, 3), std::out_of_range);
    EXPECT_THROW(ooxml::add_table(document, 0, 3), std::invalid_argument);
}

TEST(Writer, KeepsEarlierBlocksInPlaceWhileAppending) {
    ooxml::Document document = ooxml::new_document();
    ooxml::Paragraph& first = ooxml::add_paragraph(document, U"first").paragraph;
    for (int i = 0; i < 100; ++i) {
        ooxml::add_table(document, 1, 1);
    }
    first.centred = true;  // a dangling reference would be caught by the sanitizers
    EXPECT_NE(ooxml::document_xml(document).find("<w:p><w:pPr><w:jc w:val=\"center\"/>"),
              std::string::npos);
}

}  // namespace
}  // namespace sopa
