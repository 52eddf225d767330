// The package that Word and LibreOffice open: its parts, their content types
// and relationships, and the rules Word checks beyond well-formedness.

#include "ooxml/package.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/page.hpp"
#include "document/puzzle_document.hpp"
#include "ooxml/document.hpp"
#include "ooxml/xml.hpp"
#include "support/docx_reader.hpp"
#include "support/template_paper.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#include <filesystem>
#endif

namespace sopa {
namespace {

using testing::parse_xml;
using testing::read_package;

Grid filled_grid(std::size_t side) {
    return Grid(side, Row(side, U'Q'));
}

const std::string relationships = "http://schemas.openxmlformats.org/";

// A page for the writer's own tests: the smallest A4 sheet, and square cells
// of 300 twips with margins of 40.
const ooxml::Page any_page{ooxml::sheets_of(ooxml::PaperFamily::a4).front(), 300, 40};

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

TEST_F(Package, NamesTheProgramAsItsApplication) {
    EXPECT_STREQ(parse_xml(parts.at("docProps/app.xml"))
                     ->select_node("/Properties/Application")
                     .node()
                     .child_value(),
                 "Generador de Sopa de Letras");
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

// The margin above the text in the cells of `table`, as the table sets it.
int margin_above(const pugi::xml_node& table) {
    return table.select_node("w:tblPr/w:tblCellMar/w:top").node().attribute("w:w").as_int();
}

// How tall the rows of letter grid `table` stand: the letter's line between
// the margins above and below it. No row asks for a height of its own, which
// readers would take in different ways.
int grid_row_height(const pugi::xml_node& table) {
    EXPECT_TRUE(table.select_nodes("w:tr/w:trPr/w:trHeight").empty());
    return margin_above(table) +
           table.select_node("w:tblPr/w:tblCellMar/w:bottom").node().attribute("w:w").as_int() +
           letter_line;
}

// The page a puzzle document asks for: upright, the sheet of the template's
// paper family that page_for_letter_grid picks, its margins, and the grid's
// square cells within them.
TEST(Layout, PuzzleTakesAnUprightSheetOfTheTemplatesPaperThatHoldsTheGrid) {
    struct Case {
        ooxml::PaperFamily family;
        std::size_t side;
        std::u32string title;
        int width;
        int height;
        int margin;
        int cell;
    };
    const std::u32string long_title(100, U'W');
    for (const Case& c : {
             Case{ooxml::PaperFamily::a4, 5, U"T", 11906, 16838, 1134, 480},
             Case{ooxml::PaperFamily::a4, 28, U"T", 16838, 23811, 567, 480},
             Case{ooxml::PaperFamily::a4, 63, U"T", 23811, 33676, 720, 355},
             Case{ooxml::PaperFamily::letter, 20, U"T", 12240, 15840, 1134, 480},
             Case{ooxml::PaperFamily::letter, 29, U"T", 15840, 24480, 567, 480},
             Case{ooxml::PaperFamily::letter, 63, U"T", 24480, 31680, 720, 365},
             // A title of several lines takes its room above the grid.
             Case{ooxml::PaperFamily::a4, 27, long_title, 16838, 23811, 567, 480},
         }) {
        const testing::ScopedTemplatePaper paper(c.family);
        SCOPED_TRACE(std::to_string(c.side) +
                     (c.family == ooxml::PaperFamily::a4 ? " A4" : " Letter") +
                     (c.title.size() > 1 ? " long title" : ""));
        const auto document =
            parse_xml(read_package(build_puzzle_document(filled_grid(c.side), {U"A"}, c.title))
                          .at("word/document.xml"));
        const pugi::xml_node section = document->select_node("//w:sectPr").node();
        const pugi::xml_node size = section.child("w:pgSz");
        EXPECT_EQ(size.attribute("w:w").as_int(), c.width);
        EXPECT_EQ(size.attribute("w:h").as_int(), c.height);
        EXPECT_FALSE(size.attribute("w:orient"));
        for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) {
            EXPECT_EQ(section.child("w:pgMar").attribute(side).as_int(), c.margin) << side;
        }
        const pugi::xml_node table = document->select_node("//w:tbl").node();
        for (const auto& column : table.select_nodes("w:tblGrid/w:gridCol")) {
            EXPECT_EQ(column.node().attribute("w:w").as_int(), c.cell);
        }
        // Square cells, or rows of the letter's height, to the twip below.
        EXPECT_NEAR(grid_row_height(table), std::max(c.cell, letter_row_floor) - 0.5, 0.5);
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
// that is not declared spans the text width of the page, and a declared grid
// keeps the page's square cells whatever its cells hold. Both on the page that
// the page rule gives 30 columns, an A3.
TEST(Writer, PrintsATableAsALetterGridOnlyWhenDeclaredSo) {
    struct Case {
        bool declared;
        std::u32string text;
        int column_width;
        bool row_height;
    };
    const ooxml::Page page = page_for_letter_grid(30, ooxml::PaperFamily::a4, 0);
    ASSERT_EQ(page.sheet.width, 16838);
    for (const Case& c :
         {Case{false, U"Q", (16838 - 2 * 567) / 30, false}, Case{true, U"WWW", 480, true}}) {
        SCOPED_TRACE(c.declared ? "declared" : "not declared");
        ooxml::Document document = ooxml::new_document();
        ooxml::Table& table =
            c.declared ? ooxml::add_square_table(document, 30) : ooxml::add_table(document, 30, 30);
        table.centred = true;
        for (std::size_t i = 0; i < 30; ++i) {
            for (std::size_t j = 0; j < 30; ++j) {
                ooxml::set_cell_text(ooxml::cell(table, i, j), c.text).paragraph.centred = true;
            }
        }
        const auto xml = parse_xml(ooxml::document_xml(document, page));
        const pugi::xml_node written = xml->select_node("//w:tbl").node();
        EXPECT_EQ(written.select_node("w:tblGrid/w:gridCol").node().attribute("w:w").as_int(),
                  c.column_width);
        // A declared grid's rows are as tall as its cells are wide, by their
        // margins; any other table's keep the default margins.
        if (c.row_height) {
            EXPECT_EQ(grid_row_height(written), c.column_width);
        } else {
            EXPECT_EQ(margin_above(written), 28);
        }
        EXPECT_EQ(xml->select_node("//w:sectPr/w:pgSz").node().attribute("w:w").as_int(),
                  page.sheet.width);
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
        const auto xml = parse_xml(ooxml::document_xml(document, any_page));
        const pugi::xml_node body = xml->child("w:document").child("w:body");
        EXPECT_STREQ(body.last_child().name(), "w:sectPr");
        EXPECT_STREQ(body.last_child().previous_sibling().name(), "w:p");
        EXPECT_EQ(body.select_nodes("w:p").size(), c.paragraphs);
    }
}

// The page and the application's name are written as given: the sheet, its
// margins and the square cells of the page, the name escaped, and no name at
// all when it is empty.
TEST(Writer, WritesThePageAndTheApplicationItIsGiven) {
    struct Case {
        std::u32string application;
        const char* written;  // nullptr: no Application element
    };
    for (const Case& c : {Case{U"", nullptr}, Case{U"Sopa & <Letras> ñ", "Sopa & <Letras> ñ"}}) {
        ooxml::Document document = ooxml::new_document();
        document.application = c.application;
        ooxml::add_square_table(document, 2);
        const auto parts = read_package(ooxml::package_bytes(document, any_page));
        const auto app = parse_xml(parts.at("docProps/app.xml"));
        const pugi::xml_node name = app->select_node("/Properties/Application").node();
        if (c.written == nullptr) {
            EXPECT_FALSE(name);
        } else {
            EXPECT_STREQ(name.child_value(), c.written);
        }
        const auto xml = parse_xml(parts.at("word/document.xml"));
        const pugi::xml_node section = xml->select_node("//w:sectPr").node();
        EXPECT_EQ(section.child("w:pgSz").attribute("w:w").as_int(), any_page.sheet.width);
        EXPECT_EQ(section.child("w:pgSz").attribute("w:h").as_int(), any_page.sheet.height);
        EXPECT_EQ(section.child("w:pgMar").attribute("w:left").as_int(), any_page.sheet.margin);
        const pugi::xml_node table = xml->select_node("//w:tbl").node();
        EXPECT_EQ(table.select_node("w:tblGrid/w:gridCol").node().attribute("w:w").as_int(), 300);
        EXPECT_EQ(margin_above(table), 40);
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
    EXPECT_NE(ooxml::document_xml(document, any_page).find("<w:p><w:pPr><w:jc w:val=\"center\"/>"),
              std::string::npos);
}

#ifdef _WIN32

// The folder that `module` was loaded from, in lower case.
std::wstring folder_of_module(HMODULE module) {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size())));
    std::wstring folder = std::filesystem::path(name).parent_path().wstring();
    for (wchar_t& c : folder) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return folder;
}

// The package is written by the libzip and zlib that the program ships, not
// by a copy of the system's: Wine has a zlib1.dll of its own in System32, and
// the Wine runs load the shipped DLLs in its place (script/lib/wine.env).
TEST(Writer, WritesWithTheShippedLibrariesNotTheSystems) {
    ASSERT_FALSE(read_package(build_puzzle_document(filled_grid(3), {U"SOL"}, U"Sol")).empty());
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size())));
    for (wchar_t& c : system) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    for (const wchar_t* name : {L"zlib1.dll", L"libzip.dll", L"libstdc++-6.dll",
                                L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"}) {
        SCOPED_TRACE(std::filesystem::path(name).string());
        const HMODULE module = GetModuleHandleW(name);
        ASSERT_NE(module, nullptr) << "not loaded";
        EXPECT_NE(folder_of_module(module), system);
    }
}

#endif

}  // namespace
}  // namespace sopa
