// A written document opened by a real office suite: LibreOffice, headless,
// converts it to plain text, in which the grid's letters and the words must
// stand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/puzzle_document.hpp"
#include "generation/text.hpp"
#include "support/scratch_dir.hpp"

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

TEST(OfficeSuite, LibreOfficeReadsTheGridAndTheWords) {
#ifdef _WIN32
    GTEST_SKIP() << "drives LibreOffice through a POSIX shell; the Windows build runs none";
#endif
    if (!have_soffice()) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    testing::ScratchDir scratch;
    const std::size_t side = 12;
    Grid grid(side, Row(side));
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            grid[i][j] = static_cast<char32_t>(U'A' + (i * 7 + j * 3) % 26);
        }
    }
    grid[0][0] = U'Ñ';
    const std::vector<std::u32string> words{U"CIGÜEÑA", U"SAN JOSÉ", U"A&B<C>", U"PERRO", U"GATO"};
    save_word_search_to_word(grid, words, U"Sopa de letras: pruebas",
                             DesktopServices{[](const std::string&) {}, [](const fs::path&) {}});

    // A private profile, so that no other LibreOffice and no user profile
    // interferes, and a time limit, so that a hung suite fails the test.
    const fs::path dir = scratch.path();
    const std::string command =
        "cd '" + dir.string() + "' && HOME='" + dir.string() +
        "' timeout 240 soffice -env:UserInstallation=file://" + (dir / "profile").string() +
        " --headless --norestore --convert-to 'txt:Text (encoded):UTF8' --outdir '" + dir.string() +
        "' '" + (dir / std::string(doc_name)).string() + "' > office.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(dir / "Sopa_de_Letras.txt", std::ios::binary);
    ASSERT_TRUE(in) << "no text written";
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const std::string compact = without_white_space(text);

    EXPECT_NE(text.find("Sopa de letras: pruebas"), std::string::npos) << text;
    std::string letters;
    for (const Row& row : grid) {
        letters += to_utf8(std::u32string(row.begin(), row.end()));
    }
    EXPECT_NE(compact.find(letters), std::string::npos) << text;
    for (const auto& word : words) {
        EXPECT_NE(text.find(to_utf8(word)), std::string::npos) << to_utf8(word) << "\n" << text;
    }
}

}  // namespace
}  // namespace sopa
