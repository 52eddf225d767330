// The teacher's guide against the program, in both copies as they ship (the
// Windows one and the .deb's, made from docs/guia.txt at configure time): the
// window's texts, the rules that refuse a request, the filler letters, the
// document's name and folders, the sheet for each side of the grid as the
// puzzle document gets it, and every message word for word as the program
// shows it. A fact changed on one side only fails here.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/start_folder.hpp"
#include "document/puzzle_document.hpp"
#include "form/request/request.hpp"
#include "form/window/main_window.hpp"
#include "form/window/message_recorder.hpp"
#include "generation/grid.hpp"
#include "ooxml/document.hpp"
#include "ooxml/paper.hpp"
#include "save/atomic_file.hpp"
#include "support/docx_reader.hpp"
#include "support/recording_desktop.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"
#include "support/template_paper.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;

// The two copies: Windows' and the .deb's.
enum class Copy { windows, deb };

void PrintTo(Copy copy, std::ostream* out) {
    *out << (copy == Copy::windows ? "the Windows copy" : "the .deb's copy");
}

// Read before any test enters a scratch folder: the paths are the build
// tree's, which under Wine is on a drive of its own.
const std::string& guide(Copy copy) {
    static const std::string windows = testing::read_file(SOPA_TEACHER_GUIDE_WINDOWS);
    static const std::string deb = testing::read_file(SOPA_TEACHER_GUIDE_LINUX);
    return copy == Copy::windows ? windows : deb;
}

// Runs of white space (a line break, the indent of the next line) as one space.
std::string one_line(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A heading: a line of capitals.
const std::regex& heading_line() {
    static const std::regex line(R"((^|\n)([A-Z0-9ÁÉÍÓÚÑ«», ]+)\n)");
    return line;
}

std::vector<std::string> headings(const std::string& text) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), heading_line()), end; it != end; ++it) {
        found.push_back((*it)[2]);
    }
    return found;
}

// The lines of the section headed `heading`, up to the next heading.
std::string section(Copy copy, const std::string& heading) {
    const std::string& text = guide(copy);
    std::optional<std::size_t> at;
    for (std::sregex_iterator it(text.begin(), text.end(), heading_line()), end; it != end; ++it) {
        if (at) {
            return text.substr(*at, static_cast<std::size_t>(it->position(0)) - *at);
        }
        if ((*it)[2] == heading) {
            at = static_cast<std::size_t>(it->position(0) + it->length(0));
        }
    }
    if (!at) {
        ADD_FAILURE() << "the guide has no section " << heading;
        return {};
    }
    return text.substr(*at);
}

// The texts quoted «like this» in `text`, each on one line.
std::set<std::string> quotes_in(const std::string& text) {
    std::set<std::string> quoted;
    const std::regex quote("«([^»]*)»");
    for (std::sregex_iterator it(text.begin(), text.end(), quote), end; it != end; ++it) {
        quoted.insert(one_line((*it)[1]));
    }
    return quoted;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// What each copy shares with the other, in one table of two rows.
class BothCopies : public ::testing::TestWithParam<Copy> {};

INSTANTIATE_TEST_SUITE_P(TeacherGuide, BothCopies, ::testing::Values(Copy::windows, Copy::deb),
                         [](const auto& info) {
                             return info.param == Copy::windows ? "Windows" : "Linux";
                         });

// Each copy is one system's: its own sections once each, and no word of the
// other system.
TEST(TeacherGuide, EachCopySpeaksOfItsOwnSystemOnly) {
    const std::vector<std::pair<Copy, std::vector<std::string>>> foreign{
        {Copy::windows, {"Linux", "Debian", "apt ", "Raspberry", "Chromebook", ".deb"}},
        {Copy::deb, {"Windows", "menú Inicio", ".exe", "ZIP", "OneDrive"}}};
    for (const auto& [copy, words] : foreign) {
        const std::string& text = guide(copy);
        for (const std::string& word : words) {
            EXPECT_FALSE(has(text, word)) << word;
        }
        EXPECT_FALSE(std::regex_search(text, std::regex(R"( \[[A-Za-z]+\]\n)")))
            << "a system's mark left in the copy";
        std::vector<std::string> found = headings(text);
        std::sort(found.begin(), found.end());
        const auto twice = std::adjacent_find(found.begin(), found.end());
        EXPECT_EQ(twice, found.end()) << "a section twice: " << *twice;
        // The same rules and messages in both.
        for (const char* shared : {"LA VENTANA", "LO QUE EL PROGRAMA NO ACEPTA", "LOS MENSAJES",
                                   "TABLA DE LAS HOJAS", "SI NO SE ABRE EL DOCUMENTO"}) {
            EXPECT_NE(std::find(found.begin(), found.end(), shared), found.end()) << shared;
        }
    }
}

// How to start it names the entries as the packages make them: the Start
// menu's program and guide on Windows, the desktop entry on Linux.
TEST(TeacherGuide, StartsTheProgramFromTheEntriesThePackagesMake) {
    const std::set<std::string> on_windows =
        quotes_in(section(Copy::windows, "CÓMO SE ABRE EL PROGRAMA"));
    EXPECT_TRUE(on_windows.contains(SOPA_PROGRAM_NAME));
    EXPECT_TRUE(on_windows.contains(SOPA_GUIDE_TITLE));
    const std::set<std::string> on_deb = quotes_in(section(Copy::deb, "CÓMO SE INSTALA Y SE ABRE"));
    EXPECT_TRUE(on_deb.contains(SOPA_PROGRAM_NAME));
}

TEST(TeacherGuide, NamesTheFoldersWhereTheProgramSavesOnEachSystem) {
    EXPECT_TRUE(has(guide(Copy::windows), std::string(doc_name)));
    EXPECT_TRUE(has(guide(Copy::deb), std::string(doc_name)));
    const std::string windows = one_line(section(Copy::windows, "DÓNDE SE GUARDA"));
    // From its own folder (the Start menu's shortcut starts it there) into
    // Documents; from any other folder, it stays there.
    EXPECT_TRUE(has(windows, "En la carpeta Documentos de cada usuario")) << windows;
    EXPECT_TRUE(has(windows, "desde el menú Inicio o desde su propia carpeta")) << windows;
    EXPECT_TRUE(has(windows, "Iniciado desde otra carpeta")) << windows;
    const std::filesystem::path own = "C:/Programas/Sopa de Letras";
    const std::filesystem::path documents = "C:/Users/Ana/Documents";
    EXPECT_EQ(folder_to_enter({own, own, documents}), documents);
    EXPECT_EQ(folder_to_enter({"C:/Users/Ana/Clase", own, documents}), std::nullopt);
    // Linux: where it was started, as no Documents is looked for there.
    const std::string deb = one_line(section(Copy::deb, "DÓNDE SE GUARDA"));
    EXPECT_TRUE(has(deb, "En la carpeta desde la que se inició el programa")) << deb;
#ifndef _WIN32
    EXPECT_EQ(current_start_folders().documents, std::nullopt);
#endif
}

// The window's own texts, as it shows them: its title, the four labels (each
// without its closing colon), the buttons, and the button of the message box
// that a press ends in.
std::set<std::string> texts_of_the_window() {
    MainWindow window([](const std::filesystem::path&) {});
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::set<std::string> texts{utf8(window.windowTitle())};
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            QString text = label->text();
            if (text.endsWith(u':')) {
                text.chop(1);
            }
            texts.insert(utf8(text));
        }
    }
    QPushButton* generate = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        texts.insert(utf8(button->text()));
        if (button->text() == u"Generar"_s) {
            generate = button;
        }
    }
    // All four inputs empty: the press ends in a message, refusing it.
    testing::MessageRecorder recorder;
    if (generate != nullptr) {
        generate->click();
    }
    EXPECT_EQ(recorder.messages().size(), 1u);
    for (const testing::ShownMessage& message : recorder.messages()) {
        for (const QString& button : message.buttons) {
            texts.insert(utf8(button));
        }
    }
    return texts;
}

TEST_P(BothCopies, QuotesTheWindowAsItShowsItself) {
    const std::set<std::string> texts = texts_of_the_window();
    ASSERT_EQ(texts.size(), 8u) << "not the window of a title, four labels and three buttons";
    EXPECT_EQ(quotes_in(section(GetParam(), "LA VENTANA")), texts);
    EXPECT_TRUE(has(section(GetParam(), "LA VENTANA"), "de 1 a " + std::to_string(max_grid_size)));
}

// The messages of the requests given, one for each, in order.
std::vector<std::string> messages_for(const std::vector<FormValues>& requests) {
    testing::ScratchDir scratch;
    testing::RecordingDesktop recorder;
    const DesktopServices desktop = recorder.services();
    for (const FormValues& values : requests) {
        handle_generate_request(values, desktop);
    }
    return recorder.messages;
}

TEST_P(BothCopies, StatesTheRulesThatRefuseARequest) {
    const std::string rules = one_line(section(GetParam(), "LO QUE EL PROGRAMA NO ACEPTA"));
    EXPECT_TRUE(has(rules, "de más de " + std::to_string(max_grid_size))) << rules;
    // Three words and a comma after the last, which counts as a fourth, as
    // do two commas in a row.
    const std::vector<std::string> shown = messages_for({{.title = u"Animales"_s,
                                                          .grid_size = u"10"_s,
                                                          .num_words = u"3"_s,
                                                          .words = u"perro, gato, vaca,"_s},
                                                         {.title = u"Animales"_s,
                                                          .grid_size = u"10"_s,
                                                          .num_words = u"2"_s,
                                                          .words = u"perro,,gato"_s}});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(quotes_in(rules), std::set{shown[0]});
    EXPECT_TRUE(has(shown[1], "Has ingresado 3 palabras")) << shown[1];
    EXPECT_TRUE(has(rules, "dos comas seguidas")) << rules;
}

// The filler is A to Z alone: a word's Ñ, accented letter or diaeresis is the
// only one in the grid, and a space in a word is filled like any free cell.
TEST_P(BothCopies, AdvisesWordsThatTheFillerCannotHide) {
    const std::string advice =
        one_line(section(GetParam(), "PARA QUE LAS PALABRAS NO SE VEAN A SIMPLE VISTA"));
    EXPECT_TRUE(has(advice, "de la A a la Z")) << advice;
    std::u32string a_to_z;
    for (char32_t letter = U'A'; letter <= U'Z'; ++letter) {
        a_to_z += letter;
    }
    std::u32string filler(filler_letters);
    std::sort(filler.begin(), filler.end());
    EXPECT_EQ(filler, a_to_z);

    const std::vector<std::string> words{"NIÑO", "CAMIÓN", "PINGÜINO", "OSO PANDA"};
    for (const std::string& word : words) {
        EXPECT_TRUE(has(advice, word)) << word;
    }
    testing::ScratchDir scratch;
    testing::RecordingDesktop recorder;
    testing::ScriptedSource random;
    handle_generate_request({.title = u"Animales"_s,
                             .grid_size = u"10"_s,
                             .num_words = u"4"_s,
                             .words = u"niño, camión, pingüino, oso panda"_s},
                            recorder.services(), random);
    ASSERT_EQ(recorder.messages, std::vector{std::string(success_message)});
    const testing::PuzzleContents puzzle =
        testing::read_puzzle_package(testing::read_file(std::string(doc_name)));
    std::vector<std::string> listed;
    for (const auto& row : puzzle.word_table) {
        for (const std::string& cell : row) {
            if (!cell.empty()) {
                listed.push_back(cell);
            }
        }
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> sorted_words = words;
    std::sort(sorted_words.begin(), sorted_words.end());
    EXPECT_EQ(listed, sorted_words) << "the list shows each word as typed, in capitals";
    std::multiset<std::string> outside_a_to_z;
    for (const auto& row : puzzle.grid) {
        for (const std::string& cell : row) {
            const bool a_to_z_letter = cell.size() == 1 && cell[0] >= 'A' && cell[0] <= 'Z';
            if (!a_to_z_letter) {
                outside_a_to_z.insert(cell);
            }
        }
    }
    EXPECT_EQ(outside_a_to_z, (std::multiset<std::string>{"Ñ", "Ó", "Ü"}))
        << "not the words' own Ñ, Ó and Ü alone, nor a space left blank";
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

std::vector<SheetRange> ranges_in_guide(Copy copy) {
    const std::string table = section(copy, "TABLA DE LAS HOJAS");
    const std::regex line(
        R"((?:Papel (\S+):)?\s+tamaños (\d+) a (\d+): ([^(\n]+ \([\d,]+ × [\d,]+ cm\)))");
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
const std::vector<SheetRange>& ranges_in_documents() {
    static const std::vector<SheetRange> ranges = [] {
        std::vector<SheetRange> found;
        for (const auto& [family, name] : {std::pair{ooxml::PaperFamily::a4, "A4"},
                                           std::pair{ooxml::PaperFamily::letter, "Carta"}}) {
            for (std::size_t side = 1; side <= static_cast<std::size_t>(max_grid_size); ++side) {
                const ooxml::Sheet& sheet = sheet_of_document(side, family);
                const std::string described = spanish_name(sheet.name) + " (" +
                                              centimetres(sheet.width) + " × " +
                                              centimetres(sheet.height) + " cm)";
                if (!found.empty() && found.back().family == name &&
                    found.back().sheet == described) {
                    found.back().last = side;
                } else {
                    found.push_back({name, side, side, described});
                }
            }
        }
        return found;
    }();
    return ranges;
}

TEST_P(BothCopies, GivesTheSheetOfEachSideAsTheDocumentGetsIt) {
    const std::vector<SheetRange>& program = ranges_in_documents();
    EXPECT_EQ(ranges_in_guide(GetParam()), program);
    // The sentence before the table: the largest side on a common sheet.
    const auto common = [&](const std::string& family) {
        const auto it = std::find_if(program.begin(), program.end(),
                                     [&](const SheetRange& r) { return r.family == family; });
        return it == program.end() ? std::string("?") : std::to_string(it->last);
    };
    const std::string sentence = "hasta el tamaño " + common("A4") + " en A4 y " + common("Carta") +
                                 " en Carta cabe en una hoja común";
    const std::string sizes = one_line(section(GetParam(), "EL TAMAÑO DE LA HOJA"));
    EXPECT_TRUE(has(sizes, sentence)) << sizes;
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
    recorder.on_open = [](const auto&) { throw PermissionDenied("in use"); };
    press(u"10"_s, u"1"_s, u"sol"_s, diagonal);  // refused
    recorder.on_open = [](const auto&) { throw SaveFailed("No queda espacio en el dispositivo"); };
    press(u"10"_s, u"1"_s, u"sol"_s, diagonal);  // another failure
    // The first press and the last two save, and say so first.
    std::set<std::string> messages(shown.begin(), shown.end());
    EXPECT_EQ(shown.size(), 11u);
    EXPECT_EQ(messages.size(), 9u) << "a request that did not end in its own message";
    return messages;
}

TEST_P(BothCopies, QuotesEveryMessageAsTheProgramShowsIt) {
    std::set<std::string> shown;
    for (const std::string& message : messages_of_the_program()) {
        shown.insert(one_line(message));
    }
    EXPECT_EQ(quotes_in(section(GetParam(), "LOS MENSAJES")), shown);
}

}  // namespace
}  // namespace sopa
