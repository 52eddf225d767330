// The teacher's guide (docs/guia.txt) against the program: the document's
// name and folders, the sheet for each side of the grid as the puzzle
// document gets it, and every message word for word as the program shows it.
// A fact changed on one side only fails here.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/start_folder.hpp"
#include "document/puzzle_document.hpp"
#include "form/request.hpp"
#include "generation/grid.hpp"
#include "ooxml/document.hpp"
#include "ooxml/paper.hpp"
#include "support/docx_reader.hpp"
#include "support/recording_desktop.hpp"
#include "support/scratch_dir.hpp"
#include "support/template_paper.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Read before any test enters a scratch folder: the path is the source
// tree's, which under Wine is on the drive of the build folder.
const std::string& guide() {
    static const std::string text = testing::read_file(SOPA_TEACHER_GUIDE);
    return text;
}

// Runs of white space (a line break, the indent of the next line) as one space.
std::string one_line(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// The lines of the guide's section headed `heading` (a line of capitals), up
// to the next heading.
std::string section(const std::string& heading) {
    const std::regex heading_line(R"((^|\n)([A-Z0-9ÁÉÍÓÚÑ«», ]+)\n)");
    std::string found;
    bool inside = false;
    std::size_t at = 0;
    for (std::sregex_iterator it(guide().begin(), guide().end(), heading_line), end; it != end;
         ++it) {
        const std::size_t start = static_cast<std::size_t>(it->position(0) + it->length(0));
        if (inside) {
            return guide().substr(at, static_cast<std::size_t>(it->position(0)) - at);
        }
        if ((*it)[2] == heading) {
            inside = true;
            at = start;
        }
    }
    if (!inside) {
        ADD_FAILURE() << "the guide has no section " << heading;
        return {};
    }
    return guide().substr(at);
}

TEST(TeacherGuide, NamesTheDocumentAndTheFoldersWhereTheProgramSavesIt) {
    EXPECT_NE(guide().find(std::string(doc_name)), std::string::npos);
    const std::string where = one_line(section("DÓNDE SE GUARDA"));
    // Windows: from its own folder (the Start menu's shortcut starts it
    // there) into Documents; from any other folder, it stays there.
    EXPECT_NE(where.find("Windows: en la carpeta Documentos de cada usuario"), std::string::npos)
        << where;
    EXPECT_NE(where.find("Iniciado desde otra carpeta, lo guarda en esa carpeta"),
              std::string::npos)
        << where;
    const std::filesystem::path own = "C:/Programas/Sopa de Letras";
    const std::filesystem::path documents = "C:/Users/Ana/Documents";
    EXPECT_EQ(folder_to_enter({own, own, documents}), documents);
    EXPECT_EQ(folder_to_enter({"C:/Users/Ana/Clase", own, documents}), std::nullopt);
    // Linux: where it was started, as no Documents is looked for there.
    EXPECT_NE(where.find("Linux: en la carpeta desde la que se inició el programa"),
              std::string::npos)
        << where;
#ifndef _WIN32
    EXPECT_EQ(current_start_folders().documents, std::nullopt);
#endif
}

// One line of the guide's table: a range of sides and the sheet it gets.
struct SheetRange {
    std::string family;  // as the guide heads it: "A4", "Carta"
    std::size_t first;
    std::size_t last;
    std::string sheet;  // the sheet's name in Spanish, then its size in cm
    friend bool operator==(const SheetRange&, const SheetRange&) = default;
    friend void PrintTo(const SheetRange& r, std::ostream* out) {
        *out << r.family << ": " << r.first << "-" << r.last << " " << r.sheet;
    }
};

std::vector<SheetRange> ranges_in_guide() {
    const std::string table = section("EL TAMAÑO DE LA HOJA");
    const std::regex line(
        R"((?:Papel (\S+):)?\s+lados (\d+) a (\d+): ([^(\n]+ \([\d,]+ × [\d,]+ cm\)))");
    std::vector<SheetRange> ranges;
    std::string family;
    for (std::sregex_iterator it(table.begin(), table.end(), line), end; it != end; ++it) {
        if ((*it)[1].matched) {
            family = (*it)[1];
        }
        ranges.push_back({family, std::stoul((*it)[2]), std::stoul((*it)[3]), (*it)[4]});
    }
    return ranges;
}

// A length in twentieths of a point as the guide writes it: centimetres,
// with a decimal comma and no ",0".
std::string centimetres(int twips) {
    const long tenths = std::lround(twips * 2.54 / 144.0);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += ',';
        text += std::to_string(tenths % 10);
    }
    return text;
}

std::string spanish_name(std::string_view sheet) {
    if (sheet == "Letter") {
        return "Carta";
    }
    if (sheet == "Tabloid") {
        return "Tabloide";
    }
    return std::string(sheet);
}

// The sheet of the puzzle document of side `side` with a one-line title, as
// its page size reads in the package.
const ooxml::Sheet& sheet_of_document(std::size_t side, ooxml::PaperFamily family) {
    const testing::ScopedTemplatePaper paper(family);
    Grid grid = generate_empty_grid(side);
    for (Row& row : grid) {
        std::fill(row.begin(), row.end(), U'A');
    }
    const std::string xml = testing::read_package(build_puzzle_document(grid, {U"A"}, U"Animales"))
                                .at("word/document.xml");
    // The section's page size closes the body, after the grid's many cells.
    const std::size_t at = xml.rfind("<w:pgSz ");
    std::smatch size;
    const std::string element = at == std::string::npos ? "" : xml.substr(at, 64);
    if (!std::regex_search(element, size, std::regex(R"re(w:w="(\d+)" w:h="(\d+)")re"))) {
        throw std::runtime_error("no page size in the document");
    }
    for (const ooxml::Sheet& sheet : ooxml::sheets_of(family)) {
        if (sheet.width == std::stoi(size[1]) && sheet.height == std::stoi(size[2])) {
            return sheet;
        }
    }
    throw std::runtime_error("a page size of no sheet: " + element);
}

// What the program gives, side by side, in the guide's terms.
std::vector<SheetRange> ranges_in_documents() {
    std::vector<SheetRange> ranges;
    for (const auto& [family, name] : {std::pair{ooxml::PaperFamily::a4, "A4"},
                                       std::pair{ooxml::PaperFamily::letter, "Carta"}}) {
        for (std::size_t side = 1; side <= static_cast<std::size_t>(max_grid_size); ++side) {
            const ooxml::Sheet& sheet = sheet_of_document(side, family);
            const std::string described = spanish_name(sheet.name) + " (" +
                                          centimetres(sheet.width) + " × " +
                                          centimetres(sheet.height) + " cm)";
            if (!ranges.empty() && ranges.back().family == name &&
                ranges.back().sheet == described) {
                ranges.back().last = side;
            } else {
                ranges.push_back({name, side, side, described});
            }
        }
    }
    return ranges;
}

TEST(TeacherGuide, GivesTheSheetOfEachSideAsTheDocumentGetsIt) {
    EXPECT_EQ(ranges_in_guide(), ranges_in_documents());
    EXPECT_NE(guide().find("de 1 a " + std::to_string(max_grid_size)), std::string::npos);
}

// Places every word on the diagonal from the top-left cell: a second word
// that shares no letter with the first at the same place finds no room.
class DiagonalOnly final : public RandomSource {
  public:
    std::int64_t uniform_int(std::int64_t low, std::int64_t) override { return low; }
    std::size_t choice_index(std::size_t count) override { return count - 1; }
};

// Every message the program can show, each from a request that ends in it,
// with the values that the guide gives as its examples.
std::set<std::string> messages_of_the_program() {
    testing::ScratchDir scratch;
    testing::RecordingDesktop recorder;
    const DesktopServices desktop = recorder.services();
    const std::vector<std::string>& shown = recorder.messages;
    const auto press = [&](const QString& side, const QString& count, const QString& words,
                           RandomSource& random) {
        handle_generate_request(
            {.title = u"Animales"_s, .grid_size = side, .num_words = count, .words = words},
            desktop, random);
    };
    DiagonalOnly diagonal;
    press(u"10"_s, u"1"_s, u"sol"_s, diagonal);                // saved
    press(u""_s, u"1"_s, u"sol"_s, diagonal);                  // a field empty
    press(u"10"_s, u"8"_s, u"a,b,c,d,e,f,g,h,i"_s, diagonal);  // 9 words, not 8
    press(u"2"_s, u"3"_s, u"a,b,c"_s, diagonal);               // side too small
    press(u"64"_s, u"1"_s, u"sol"_s, diagonal);                // side too large
    press(u"diez"_s, u"1"_s, u"sol"_s, diagonal);              // not a number
    press(u"8"_s, u"2"_s, u"abcdefgh,mariposa"_s, diagonal);   // no room
    recorder.on_open = [](const auto&) { throw permission_denied("in use"); };
    press(u"10"_s, u"1"_s, u"sol"_s, diagonal);  // refused
    recorder.on_open = [](const auto&) { throw save_failed("No queda espacio en el dispositivo"); };
    press(u"10"_s, u"1"_s, u"sol"_s, diagonal);  // another failure
    // The first press and the last two save, and say so first.
    std::set<std::string> messages(shown.begin(), shown.end());
    EXPECT_EQ(shown.size(), 11u);
    EXPECT_EQ(messages.size(), 9u) << "a request that did not end in its own message";
    return messages;
}

TEST(TeacherGuide, QuotesEveryMessageAsTheProgramShowsIt) {
    const std::string quoted_section = section("LOS MENSAJES");
    std::set<std::string> quoted;
    const std::regex quote("«([^»]*)»");
    for (std::sregex_iterator it(quoted_section.begin(), quoted_section.end(), quote), end;
         it != end; ++it) {
        quoted.insert(one_line((*it)[1]));
    }
    std::set<std::string> shown;
    for (const std::string& message : messages_of_the_program()) {
        shown.insert(one_line(message));
    }
    EXPECT_EQ(quoted, shown);
}

}  // namespace
}  // namespace sopa
