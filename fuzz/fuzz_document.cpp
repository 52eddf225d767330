// The document writer, given any title, words and grid letters (control
// characters, lone surrogates and values beyond Unicode included), always makes
// a package that unzips, whose XML parts all parse, with the puzzle's layout,
// on either paper family; text that XML can hold is written unchanged.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "fuzz_text.hpp"
#include "support/docx_reader.hpp"
#include "support/template_paper.hpp"
#include "unicode/utf8.hpp"

namespace {

char32_t consume_code_point(FuzzedDataProvider& input) {
    if (input.remaining_bytes() == 0) {
        return U'X';  // the rest of a large grid, once the input is used up
    }
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return input.ConsumeIntegralInRange<char32_t>(0x00, 0x1F);  // C0 controls
        case 1:
            return input.ConsumeIntegralInRange<char32_t>(0x7F, 0x9F);  // DEL and C1
        case 2:
            return input.ConsumeIntegralInRange<char32_t>(0xD800, 0xDFFF);  // surrogates
        case 3:
            return input.ConsumeIntegralInRange<char32_t>(0x0300, 0x036F);  // combining marks
        case 4:
            return input.PickValueInArray<char32_t>(
                {U'<', U'>', U'&', U'"', U'\'', U' ', U']', 0xFFFE, 0xFFFF, 0xFEFF});
        case 5:
            return input.ConsumeIntegralInRange<char32_t>(0x80, 0xFFFF);
        case 6:
            return input.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
        case 7:
            return input.ConsumeIntegral<char32_t>();  // anything, beyond Unicode too
        default:
            return input.ConsumeIntegralInRange<char32_t>(U'A', U'Z');
    }
}

std::u32string consume_text(FuzzedDataProvider& input, std::size_t min, std::size_t max) {
    const auto length = input.ConsumeIntegralInRange<std::size_t>(min, max);
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += consume_code_point(input);
    }
    return text;
}

void expect_text(const std::string& found, std::u32string_view written, const std::string& where) {
    if (sopa::fuzz::is_plain_text(written) && found != sopa::to_utf8(written)) {
        sopa::fuzz::finding(where + " reads '" + found + "', written '" + sopa::to_utf8(written) +
                            "'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Mostly small grids, which are quick; now and then one up to the largest
    // side, whose table the writer lays out on a wider page.
    const bool large = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    const auto side = large ? input.ConsumeIntegralInRange<std::size_t>(13, 63)
                            : input.ConsumeIntegralInRange<std::size_t>(1, 12);
    sopa::Grid grid(side, sopa::Row(side));
    for (auto& row : grid) {
        for (auto& cell : row) {
            cell = consume_code_point(input);
        }
    }
    std::vector<std::u32string> words(input.ConsumeIntegralInRange<std::size_t>(1, 24));
    for (auto& word : words) {
        word = consume_text(input, 0, 12);
    }
    const std::u32string title = consume_text(input, 1, 64);
    // Either paper family, drawn last so that a seed that is used up by then
    // keeps the template's A4.
    const sopa::testing::ScopedTemplatePaper paper(
        input.ConsumeBool() ? sopa::ooxml::PaperFamily::letter : sopa::ooxml::PaperFamily::a4);

    const std::string package = sopa::build_puzzle_document(grid, words, title);
    sopa::testing::PuzzleContents contents;
    try {
        contents = sopa::testing::read_puzzle_package(package);
    } catch (const sopa::testing::package_fault& fault) {
        sopa::fuzz::finding(std::string("broken package: ") + fault.what());
    }

    expect_text(contents.title, title, "the title");
    if (contents.grid.size() != side) {
        sopa::fuzz::finding("grid table of " + std::to_string(contents.grid.size()) +
                            " rows for side " + std::to_string(side));
    }
    for (std::size_t r = 0; r < side; ++r) {
        if (contents.grid[r].size() != side) {
            sopa::fuzz::finding("grid row " + std::to_string(r) + " has " +
                                std::to_string(contents.grid[r].size()) + " cells");
        }
        for (std::size_t c = 0; c < side; ++c) {
            expect_text(contents.grid[r][c], std::u32string(1, grid[r][c]),
                        "grid cell " + std::to_string(r) + "," + std::to_string(c));
        }
    }
    const std::size_t rows = (words.size() + 3) / 4;
    if (contents.word_table.size() != rows) {
        sopa::fuzz::finding("word table of " + std::to_string(contents.word_table.size()) +
                            " rows for " + std::to_string(words.size()) + " words");
    }
    for (std::size_t r = 0; r < rows; ++r) {
        if (contents.word_table[r].size() != 4) {
            sopa::fuzz::finding("word table row " + std::to_string(r) + " has " +
                                std::to_string(contents.word_table[r].size()) + " cells");
        }
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t entry = c * rows + r;
            const std::u32string written = entry < words.size() ? words[entry] : U"";
            expect_text(contents.word_table[r][c], written,
                        "word cell " + std::to_string(r) + "," + std::to_string(c));
        }
    }
    return 0;
}
