// A written document opened by a real office suite: LibreOffice, headless,
// converts it to plain text, in which the grid's letters and the words must
// stand, and prints it to PDF, whose pages poppler's tools read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "ooxml/document.hpp"
#include "support/scratch_dir.hpp"
#include "support/template_paper.hpp"
#include "unicode/utf8.hpp"

namespace sopa {
namespace {

namespace fs = std::filesystem;

bool have_soffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

std::string without_white_space(const std::string& text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](unsigned char c) { return std::isspace(c) == 0; });
    return out;
}

// Converts `files` in `dir` with LibreOffice to `format`, beside them. A
// private profile, so that no other LibreOffice and no user profile
// interferes, and a time limit, so that a hung suite fails the test.
void convert(const fs::path& dir, const std::string& format,
             const std::vector<std::string>& files) {
    std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                          "' timeout 240 soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() + " --headless --norestore --convert-to '" +
                          format + "' --outdir '" + dir.string() + "'";
    for (const std::string& file : files) {
        command += " '" + (dir / file).string() + "'";
    }
    command += " > office.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// What `command` prints, run in `dir`, or nothing when it fails.
std::optional<std::string> output_of(const fs::path& dir, const std::string& command) {
    const fs::path output = dir / "command.out";
    if (std::system(
            ("cd '" + dir.string() + "' && " + command + " > '" + output.string() + "'").c_str()) !=
        0) {
        return std::nullopt;
    }
    return file_text(output);
}

// A grid whose letters run in a pattern that no row repeats.
Grid patterned_grid(std::size_t side) {
    Grid grid(side, Row(side));
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            grid[i][j] = static_cast<char32_t>(U'A' + (i * 7 + j * 3) % 26);
        }
    }
    return grid;
}

std::string letters_of(const Grid& grid) {
    std::string letters;
    for (const Row& row : grid) {
        letters += to_utf8(std::u32string(row.begin(), row.end()));
    }
    return letters;
}

TEST(OfficeSuite, LibreOfficeReadsTheGridAndTheWords) {
#ifdef _WIN32
    GTEST_SKIP() << "drives LibreOffice through a POSIX shell; the Windows build runs none";
#endif
    if (!have_soffice()) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    testing::ScratchDir scratch;
    Grid grid = patterned_grid(12);
    grid[0][0] = U'Ñ';
    const std::vector<std::u32string> words{U"CIGÜEÑA", U"SAN JOSÉ", U"A&B<C>", U"PERRO", U"GATO"};
    save_word_search_to_word(grid, words, U"Sopa de letras: pruebas",
                             DesktopServices{[](const std::string&) {}, [](const fs::path&) {}});

    const fs::path dir = scratch.path();
    convert(dir, "txt:Text (encoded):UTF8", {std::string(doc_name)});
    ASSERT_TRUE(fs::exists(dir / "Sopa_de_Letras.txt")) << "no text written";
    const std::string text = file_text(dir / "Sopa_de_Letras.txt");
    const std::string compact = without_white_space(text);

    EXPECT_NE(text.find("Sopa de letras: pruebas"), std::string::npos) << text;
    EXPECT_NE(compact.find(letters_of(grid)), std::string::npos) << text;
    for (const auto& word : words) {
        EXPECT_NE(text.find(to_utf8(word)), std::string::npos) << to_utf8(word) << "\n" << text;
    }
}

// Printed as LibreOffice prints it: the largest grid stands whole on the first
// upright page of the family's largest sheet, and its word list whole on the
// next; a small puzzle is one page.
TEST(OfficeSuite, LibreOfficePrintsTheWholeGridOnOneUprightPage) {
#ifdef _WIN32
    GTEST_SKIP() << "drives LibreOffice through a POSIX shell; the Windows build runs none";
#endif
    if (!have_soffice() || std::system("command -v pdfinfo pdftotext >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils (pdfinfo, pdftotext) is missing";
    }
    struct Case {
        std::string name;
        ooxml::PaperFamily family;
        std::size_t side;
        std::string page_size;  // as pdfinfo gives it, in points
        int pages;
    };
    const std::vector<Case> cases{
        {"a4-63", ooxml::PaperFamily::a4, 63, "1190.55 x 1683.81", 2},
        {"letter-63", ooxml::PaperFamily::letter, 63, "1224 x 1584", 2},
        {"letter-20", ooxml::PaperFamily::letter, 20, "612 x 792", 1},
    };
    testing::ScratchDir scratch;
    const fs::path dir = scratch.path();
    std::vector<std::string> files;
    std::vector<std::u32string> words;
    for (const Case& c : cases) {
        const testing::ScopedTemplatePaper paper(c.family);
        words.assign(c.side, U"PALABRA");
        std::ofstream(dir / (c.name + ".docx"), std::ios::binary)
            << build_puzzle_document(patterned_grid(c.side), words, U"Sopa de letras");
        files.push_back(c.name + ".docx");
    }
    convert(dir, "pdf", files);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = (dir / (c.name + ".pdf")).string();
        const auto info = output_of(dir, "pdfinfo '" + pdf + "'");
        ASSERT_TRUE(info) << "no PDF written";
        EXPECT_NE(info->find("Page size:       " + c.page_size + " pts"), std::string::npos)
            << *info;
        EXPECT_NE(info->find("Pages:           " + std::to_string(c.pages) + "\n"),
                  std::string::npos)
            << *info;
        const auto page = [&](int number) {
            const std::string n = std::to_string(number);
            return output_of(dir, "pdftotext -layout -f " + n + " -l " + n + " '" + pdf + "' -")
                .value_or("");
        };
        const std::string first = page(1);
        EXPECT_NE(first.find("Sopa de letras"), std::string::npos) << first;
        EXPECT_NE(without_white_space(first).find(letters_of(patterned_grid(c.side))),
                  std::string::npos)
            << first;
        // The list, all of it on one page: the grid's, or the next.
        const std::string list = page(c.pages);
        std::size_t count = 0;
        for (std::size_t at = list.find("PALABRA"); at != std::string::npos;
             at = list.find("PALABRA", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, c.side) << list;
    }
}

}  // namespace
}  // namespace sopa
