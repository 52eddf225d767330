// Building the puzzle document, and building and saving it, by grid side.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "support/scratch_dir.hpp"

namespace {

sopa::Grid bench_grid(std::size_t side) {
    sopa::Grid grid(side, sopa::Row(side));
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            grid[i][j] = static_cast<char32_t>(U'A' + (i * 31 + j * 17) % 26);
        }
    }
    return grid;
}

// As many words as a full puzzle of that side might list.
std::vector<std::u32string> bench_words(std::size_t side) {
    std::vector<std::u32string> words;
    for (std::size_t k = 0; k < side; ++k) {
        words.push_back(std::u32string(side / 2 + 1, static_cast<char32_t>(U'A' + k % 26)));
    }
    return words;
}

void BM_BuildPuzzleDocument(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const sopa::Grid grid = bench_grid(side);
    const auto words = bench_words(side);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string package = sopa::build_puzzle_document(grid, words, U"Sopa de letras");
        bytes = package.size();
        benchmark::DoNotOptimize(package.data());
    }
    state.counters["package_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildPuzzleDocument)->Arg(10)->Arg(30)->Arg(63)->Unit(benchmark::kMillisecond);

// The whole call, with the atomic save into a scratch directory (fsync and
// all) and a desktop that shows and opens nothing.
void BM_SaveWordSearchToWord(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const sopa::Grid grid = bench_grid(side);
    const auto words = bench_words(side);
    const sopa::testing::ScratchDir scratch;
    const sopa::DesktopServices desktop{[](const std::string&) {},
                                        [](const std::filesystem::path&) {}};
    for (auto _ : state) {
        sopa::save_word_search_to_word(grid, words, U"Sopa de letras", desktop);
    }
}
BENCHMARK(BM_SaveWordSearchToWord)->Arg(10)->Arg(30)->Arg(63)->Unit(benchmark::kMillisecond);

}  // namespace
